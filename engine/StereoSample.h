#pragma once

namespace tessaline
{

/** A stereo pair of samples, kept together so that both channels move as one vector. */
struct alignas (16) StereoSample
{
    double a = 0.0, b = 0.0;
};

} // namespace tessaline
