#pragma once

// The vector types and compiler spellings that the engine's vector code is written with, the
// same for Clang and GCC.

namespace tessaline::dsp
{

/** The GNU vector of N elements of T. Named through a specialisation, so that no template
    spells out a vector size that depends on its parameters (GCC drops such an attribute). */
template <typename T, int N>
struct VectorType;

#define TESSALINE_DECLARE_VECTOR_TYPE(T, N)                                  \
    template <>                                                              \
    struct VectorType<T, N>                                                  \
    {                                                                        \
        using type = T __attribute__ ((vector_size (N * sizeof (T))));       \
    };

TESSALINE_DECLARE_VECTOR_TYPE (double, 2)
TESSALINE_DECLARE_VECTOR_TYPE (double, 4)
TESSALINE_DECLARE_VECTOR_TYPE (double, 8)
TESSALINE_DECLARE_VECTOR_TYPE (float, 2)
TESSALINE_DECLARE_VECTOR_TYPE (float, 4)
TESSALINE_DECLARE_VECTOR_TYPE (float, 8)
TESSALINE_DECLARE_VECTOR_TYPE (unsigned int, 2)
TESSALINE_DECLARE_VECTOR_TYPE (unsigned int, 4)
TESSALINE_DECLARE_VECTOR_TYPE (unsigned int, 8)
TESSALINE_DECLARE_VECTOR_TYPE (long long, 2)
TESSALINE_DECLARE_VECTOR_TYPE (long long, 4)
TESSALINE_DECLARE_VECTOR_TYPE (long long, 8)

#undef TESSALINE_DECLARE_VECTOR_TYPE

template <typename T, int N>
using Vector = typename VectorType<T, N>::type;

} // namespace tessaline::dsp

#if defined(__clang__)
 /** A copy of a size known at compile time that never becomes a library call. */
 #define TESSALINE_COPY_INLINE __builtin_memcpy_inline
 /** A function whose loops must not become calls of memcpy or memset. */
 #define TESSALINE_NO_LIBRARY_COPIES __attribute__ ((no_builtin ("memcpy", "memset")))
 /** Unrolls the loop that follows completely. */
 #define TESSALINE_UNROLL_FULLY _Pragma ("clang loop unroll(full)")
#else
 #define TESSALINE_COPY_INLINE __builtin_memcpy
 #define TESSALINE_NO_LIBRARY_COPIES __attribute__ ((optimize ("no-tree-loop-distribute-patterns")))
 #define TESSALINE_UNROLL_FULLY _Pragma ("GCC unroll 64")
#endif
