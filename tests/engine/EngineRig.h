#pragma once

#include "engine/TestEngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tessaline::test
{

/** An engine against a test host, driven as the host's set-up and audio threads would drive it. */
class EngineRig
{
public:
    EngineRig() = default;

    /** Sets a parameterTable entry to a plain value, as the editor does (message thread). */
    void set (int entry, float plainValue)
    {
        auto* p = host.parameterTable[(size_t) entry];
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** Announces a parameter's unchanged value to its listeners again. */
    void renotify (int entry)
    {
        auto* p = host.parameterTable[(size_t) entry];
        p->setValueNotifyingHost (p->getValue());
    }

    void setBand (int kind, int band, float plainValue) { set (bandEntry (kind, band), plainValue); }
    void setBypass (bool on) { host.fxBypassParameter->setValueNotifyingHost (on ? 1.0f : 0.0f); }
    void setMonitor (int code) { host.fxModeParameter->setValueNotifyingHost (host.fxModeParameter->convertTo0to1 ((float) code)); }

    /** Minimum Phase with the given upsampling code, every band off, then prepared. */
    void prepareMinimumPhase (double rate, int upsampling, int blockSize = 512)
    {
        set (entryProcessingMode, (float) modeMinimumPhase);
        set (entryUpsampling, (float) upsampling);
        prepare (rate, blockSize);
    }

    void prepare (double rate, int blockSize = 512)
    {
        sampleRate = rate;
        host.prepareToPlay (rate, blockSize);
    }

    Algo& engine() { return *host.engine; }

    /** Processes a block given as two channels in place. */
    template <typename Sample>
    void process (std::vector<Sample>& left, std::vector<Sample>& right, bool bypassedCall = false)
    {
        Sample* channels[] = { left.data(), right.data() };
        juce::AudioBuffer<Sample> buffer (channels, 2, (int) left.size());
        host.engine->process (buffer, bypassedCall);
    }

    /** Processes a whole signal in blocks of blockSize; returns the output. */
    template <typename Sample>
    std::pair<std::vector<Sample>, std::vector<Sample>> run (std::vector<Sample> left, std::vector<Sample> right,
                                                             int blockSize, bool bypassedCall = false)
    {
        std::vector<Sample> outL, outR;
        for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
        {
            const size_t end = std::min (left.size(), start + (size_t) blockSize);
            std::vector<Sample> l (left.begin() + (long) start, left.begin() + (long) end);
            std::vector<Sample> r (right.begin() + (long) start, right.begin() + (long) end);
            process (l, r, bypassedCall);
            outL.insert (outL.end(), l.begin(), l.end());
            outR.insert (outR.end(), r.begin(), r.end());
        }
        return { outL, outR };
    }

    /** Feeds silence until the mute after a latency change has run out. */
    void runOutMute()
    {
        while (engine().getMuteCountdown() > 0)
        {
            std::vector<double> l ((size_t) std::min (engine().getMuteCountdown(), 4096)), r (l.size());
            process (l, r);
        }
    }

    TestEngineHost host;
    double sampleRate = 0.0;
};

/** Uniform noise in [-amplitude, amplitude], reproducible. */
template <typename Sample = double>
std::vector<Sample> noise (size_t length, unsigned seed, double amplitude = 0.5)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    std::vector<Sample> v (length);
    for (auto& x : v)
        x = (Sample) dist (gen);
    return v;
}

} // namespace tessaline::test
