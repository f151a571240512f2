// The engine library on its own: linked with JUCE's core and audio-basics modules and nothing
// of the plug-in, an engine runs against a host of a few lines. A peaking band of +6 dB at
// 1 kHz must double a 1 kHz sine (Minimum Phase, no upsampling), and leave a 100 Hz one nearly
// alone. Exit status 0 when it does.

#include "engine/Algo.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace
{
using namespace tessaline;

class BareHost : public EngineHost
{
public:
    BareHost()
    {
        values.fill (0.0f);
        for (int b = 0; b < numBands; ++b)
        {
            values[(size_t) bandEntry (kindFrequency, b)] = 1000.0f;
            values[(size_t) bandEntry (kindBandwidth, b)] = 1.0f;
            values[(size_t) bandEntry (kindSlope, b)] = slope12dB;
        }
        values[(size_t) bandEntry (kindGain, 0)] = 6.0f;
        values[(size_t) bandEntry (kindRouting, 0)] = routingStereo;
        values[entryProcessingMode] = modeMinimumPhase;
        values[entryUpsampling] = upsamplingOff;
    }

    float plainValue (int entry) const noexcept override { return values[(size_t) entry]; }
    int monitorMode() const noexcept override { return monitorAll; }
    bool bypassOn() const noexcept override { return false; }
    bool analyzerEnabled() const noexcept override { return false; }
    void raisePeaks (float, float) noexcept override {}
    double* analyzerWindow() noexcept override { return nullptr; }
    void analyzerWindowFilled() noexcept override {}
    void clearAnalyzerWindow() noexcept override {}
    int reportedLatency() const noexcept override { return latency; }
    void reportLatency (int samples) override { latency = samples; }
    bool isOffline() const noexcept override { return false; }
    int maximumBlockSize() const noexcept override { return 512; }
    bool wakeMessageThread() noexcept override { return false; }

private:
    std::array<float, numTableEntries> values {};
    int latency = 0;
};

/** The amplitude of a sine of this frequency through the engine, after it has settled. */
double amplitudeThrough (double frequencyHz)
{
    BareHost host;
    Algo engine (host);
    constexpr double rate = 48000.0;
    engine.prepare (rate);

    juce::AudioBuffer<float> buffer (2, 512);
    double peak = 0.0;
    long n = 0;
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 512; ++i, ++n)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float) (0.25 * std::sin (2.0 * 3.141592653589793 * frequencyHz * (double) n / rate)));
        engine.process (buffer, false);
        if (block >= 150)
            for (int i = 0; i < 512; ++i)
                peak = std::max (peak, (double) std::abs (buffer.getSample (0, i)));
    }
    return peak / 0.25;
}
} // namespace

int main()
{
    const double atCentre = amplitudeThrough (1000.0), below = amplitudeThrough (100.0);
    std::printf ("gain at 1 kHz %.4f (expected 1.9953), at 100 Hz %.4f\n", atCentre, below);
    const bool ok = std::abs (atCentre - std::pow (10.0, 6.0 / 20.0)) < 0.005 && below > 0.99 && below < 1.1;
    return ok ? 0 : 1;
}
