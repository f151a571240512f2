#pragma once

// Which sanitizer this test build runs under: clang says so through __has_feature, GCC through
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer)
  #define TESSALINE_TEST_ASAN 1
 #endif
 #if __has_feature (thread_sanitizer)
  #define TESSALINE_TEST_TSAN 1
 #endif
#endif

#if defined (__SANITIZE_ADDRESS__) && ! defined (TESSALINE_TEST_ASAN)
 #define TESSALINE_TEST_ASAN 1
#endif

#if defined (__SANITIZE_THREAD__) && ! defined (TESSALINE_TEST_TSAN)
 #define TESSALINE_TEST_TSAN 1
#endif
