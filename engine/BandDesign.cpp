#include "engine/BandDesign.h"

namespace tessaline
{

BandCoefficients designBand (double, double, double, int, int, bool, double) noexcept
{
    return {}; // identity until the designs land
}

} // namespace tessaline
