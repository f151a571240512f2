#pragma once

#include <cstdint>

namespace tessaline
{

/** One band's designed section and how many identical copies of it the band cascades. */
struct BandCoefficients
{
    double coefficients[5] { 1.0, 0.0, 0.0, 0.0, 0.0 }; ///< b0, b1, b2, a1, a2 (a0 = 1)
    int32_t count = 1;                                  ///< 1, 2 or 4
};

/**
    A cascade of direct-form-I biquad sections in double precision, with a fixed capacity
    of four sections so that it never allocates. Copies are by value: a copy continues
    exactly where the original stands.
*/
class QuorvelIIRFilter
{
public:
    static constexpr int maxSections = 4;

    explicit QuorvelIIRFilter (int sections = 1) noexcept { setNumSections (sections); }
    virtual ~QuorvelIIRFilter() = default;
    QuorvelIIRFilter (const QuorvelIIRFilter&) = default;
    QuorvelIIRFilter& operator= (const QuorvelIIRFilter&) = default;

    /** Runs x through the sections in order and returns the last section's output.
        Each section sums ((b0 x + b1 x1) + b2 x2) - a1 y1 - a2 y2 in this order. */
    double processSample (double x) noexcept
    {
        for (int s = 0; s < numSections; ++s)
        {
            const double* c = coefficients[s];
            double* z = state[s];
            const double y = ((c[0] * x + c[1] * z[0]) + c[2] * z[1]) - c[3] * z[2] - c[4] * z[3];
            z[1] = z[0];
            z[0] = x;
            z[3] = z[2];
            z[2] = y;
            x = y;
        }
        return numSections > 0 ? x : 0.0;
    }

    /** Sets the number of sections (0 counts as 1, more than the capacity is limited to it).
        The states are left as they are; the owner zeroes them before the next sample. */
    void setNumSections (int n) noexcept
    {
        if (n <= 0)
            n = 1;
        numSections = n > maxSections ? maxSections : n;
    }

    int getNumSections() const noexcept { return numSections; }

    /** Loads a band's section into every section. A reconfiguration also resizes the
        cascade to the record's count and zeroes all states; a plain value change keeps them. */
    void load (const BandCoefficients& band, bool reconfigure) noexcept
    {
        if (reconfigure)
        {
            setNumSections (band.count);
            reset();
        }
        for (int s = 0; s < numSections; ++s)
            for (int i = 0; i < 5; ++i)
                coefficients[s][i] = band.coefficients[i];
    }

    /** Loads five coefficients into every section, first resizing the cascade to count
        sections when it has another number; sections added that way start from zero. */
    void loadResizing (const double* c, int count) noexcept
    {
        const int before = numSections;
        setNumSections (count);
        for (int s = before; s < numSections; ++s)
            state[s][0] = state[s][1] = state[s][2] = state[s][3] = 0.0;
        for (int s = 0; s < numSections; ++s)
            for (int i = 0; i < 5; ++i)
                coefficients[s][i] = c[i];
    }

    /** True when every section holds these five coefficients and the count matches. */
    bool holds (const double* c, int count) const noexcept
    {
        if (count != numSections)
            return false;
        for (int s = 0; s < numSections; ++s)
            for (int i = 0; i < 5; ++i)
                if (coefficients[s][i] != c[i])
                    return false;
        return true;
    }

    /** Zeroes every section's state. */
    void reset() noexcept
    {
        for (auto& z : state)
            z[0] = z[1] = z[2] = z[3] = 0.0;
    }

    alignas (16) double coefficients[maxSections][5] {}; ///< b0, b1, b2, a1, a2 per section
    alignas (16) double state[maxSections][4] {};        ///< x1, x2, y1, y2 per section

private:
    int32_t numSections = 1;
};

} // namespace tessaline
