#include "engine/Algo.h"

#include "dsp/DenormalGuard.h"
#include "dsp/StereoPairs.h"

#include <algorithm>
#include <cmath>

namespace tessaline
{

Algo::Algo (EngineHost& h) : host (h)
{
    host.clearAnalyzerWindow();
    output.setAnalyzerTarget (host);
    rebuild (true);
}

Algo::~Algo()
{
    setup.stopWorker();
}

//==============================================================================
void Algo::prepare (double sampleRate)
{
    const juce::ScopedLock sl (setup.getLock());
    hostRate = sampleRate;

    // Targets posted before now are superseded by the parameters' current values.
    follower.reset (host, sampleRate);
    setup.setAutomaticCode (sampleRate);

    output.reset();
    stretch.decimator.clear();
    host.clearAnalyzerWindow();

    for (int b = 0; b < numBands; ++b)
    {
        auto& p = bands.path[(size_t) b];
        p = BandPath();
        p.updateFlags (juce::roundToInt (host.plainValue (bandEntry (kindRouting, b))));
    }

    currentLatency = host.reportedLatency();
    rebuild (true);

    // A new start of the cycle: the list's old contents are never played.
    linear.restart();

    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        bands.lastLinP[i] = host.plainValue (bandEntry (kindLinearPhase, b)) >= 0.5f;
        bands.lastSlope[i] = juce::roundToInt (host.plainValue (bandEntry (kindSlope, b)));
        bands.lastType[i] = juce::roundToInt (host.plainValue (bandEntry (kindType, b)));
        bands.lastRouting[i] = juce::roundToInt (host.plainValue (bandEntry (kindRouting, b)));
    }
    output.setLastBypass (host.bypassOn());
}

//==============================================================================
void Algo::parameterValueChanged (int entry, float)
{
    if (ParameterFollower::follows (entry))
    {
        follower.follow (host, entry);
        return;
    }
    if (entry != entryProcessingMode && entry != entryUpsampling)
        return;

    if (! setup.differsFromBuilt (setup.choose()))
        return; // nothing would change

    // On the changing thread where that thread may wait for the lock and allocate; anywhere
    // else (host automation on whichever thread processes) it is handed on.
    if (threadRole::mayBlock())
        updateProcessingSetup();
    else
        setup.request();
}

void Algo::answerOnMessageThread()
{
    threadRole::noteMessageLoop();
    if (! host.isOffline())
        handlePendingRebuild();

    // A set-up that a block took over from the worker: the host learns its latency here, on the
    // message thread, where the framework's client expects latency changes.
    setup.reportLatency();
}

void Algo::handlePendingRebuild()
{
    if (setup.isPending())
        rebuild (false);
}

void Algo::updateProcessingSetup()
{
    rebuild (false);
}

void Algo::rebuild (bool force)
{
    {
        const juce::ScopedLock sl (setup.getLock());
        rebuildLocked (force);
    }
    setup.reportLatency();
    setup.afterRebuild();
}

void Algo::rebuildLocked (bool force)
{
    setup.takeRequest();
    setup.endWait();
    applySetup (setup.choose(), force, nullptr);
}

bool Algo::needsNewStorage (const SetupChoice& choice) const noexcept
{
    const int n = choice.blockLength;
    return n != blockLength || (n > 0 && choice.factor * n != nodeCount);
}

void Algo::applySetup (const SetupChoice& choice, bool force, LinearPhaseCycle::Storage* prepared)
{
    const auto [code, factor, mode, n] = choice;

    // A state restore or an A/B switch that leaves all three alone must not zero the filters.
    if (! force && factor == upsamplingFactor && n == blockLength && hostRate == setupRate)
        return;

    follower.takePendingTargets();

    upsamplingCode = code;
    upsamplingFactor = factor;
    output.setMultiplier ((double) factor * (double) std::exp (host.plainValue (entryVolGain) * 0.115129254758358f));

    if (needsNewStorage (choice))
    {
        if (prepared != nullptr)
            linear.swapStorage (*prepared);
        else
            linear.replaceStorage (n, factor);
    }
    nodeCount = n * factor;
    blockLength = n;
    minimumPhase = mode == modeMinimumPhase;

    const int latency = 2 * nodeCount / factor + (code != upsamplingOff ? 32 / factor : 0);
    if (latency != currentLatency)
        output.startMute (std::max (host.maximumBlockSize(), latency));
    currentLatency = latency;

    // The list's snapshots keep the countdowns in 16 bits: 0.01 s up to 6.5 MHz.
    bands.fadeLength = std::min ((int) (hostRate * Bands::fadeSeconds), 65535);
    setupRate = hostRate;
    setup.noteBuilt (factor, n, latency);

    follower.setDesignTarget (hostRate * upsamplingFactor, minimumPhase);
    designBands (-1);
    forward.loadAll (bands, true);
    linear.loadReverseFilters (true);
}

bool Algo::takePreparedSetup() noexcept
{
    auto* storage = setup.takePrepared();
    if (storage == nullptr)
        return false;

    setup.takeRequest();
    const auto choice = setup.choose();
    if (needsNewStorage (choice) && ! storage->fits (choice.blockLength, choice.factor))
    {
        setup.putBack (storage);
        return false;
    }

    setup.endWait();
    applySetup (choice, false, storage);
    setup.retire (storage); // now the old storage, or the new one where none was needed
    return true;
}

//==============================================================================
void Algo::designBands (int band)
{
    if (band < 0)
        follower.readBandSettings (host);
    const int first = band < 0 ? 0 : band;
    const int last = band < 0 ? numBands - 1 : band;
    for (int k = first; k <= last; ++k)
        follower.design (bands, k);
}

void Algo::noteBandChanges (int band, bool linP, int slope, int type, int routing) noexcept
{
    const auto b = (size_t) band;
    auto& p = bands.path[b];

    if (linear.isActive())
        linear.noteBandChange (band, linP, slope, type);
    else if (slope != bands.lastSlope[b] || type != bands.lastType[b])
    {
        follower.design (bands, band);
        forward.replaceDesign (b, bands.coef[b]);
        if (p.fadeCoef == 0)
            p.fadeCoef = (uint32_t) bands.fadeLength;
        bands.lastSlope[b] = slope;
        bands.lastType[b] = type;
    }

    if (routing != bands.lastRouting[b])
    {
        p.startRoutingFades (bands.lastRouting[b], routing, (uint32_t) bands.fadeLength);
        bands.lastRouting[b] = routing;
    }
}

//==============================================================================
void Algo::process (juce::AudioBuffer<float>& buffer, bool bypassedCall)
{
    processBlock (buffer, bypassedCall);
}

void Algo::process (juce::AudioBuffer<double>& buffer, bool bypassedCall)
{
    processBlock (buffer, bypassedCall);
}

void Algo::readBlockState (BlockState& block, bool bypassedCall) noexcept
{
    block.bypassedCall = bypassedCall;
    block.subsamples = upsamplingCode != upsamplingOff ? upsamplingFactor : 1;
    block.taps = decimation::tapsForFactor (upsamplingFactor);

    for (int b = 0; b < numBands; ++b)
    {
        const int slope = juce::roundToInt (host.plainValue (bandEntry (kindSlope, b)));
        const int type = juce::roundToInt (host.plainValue (bandEntry (kindType, b)));
        block.routing[(size_t) b] = juce::roundToInt (host.plainValue (bandEntry (kindRouting, b)));
        block.linP[(size_t) b] = host.plainValue (bandEntry (kindLinearPhase, b)) >= 0.5f;
        follower.setBandSettings (b, slope, type, block.linP[(size_t) b]);
        noteBandChanges (b, block.linP[(size_t) b], slope, type, block.routing[(size_t) b]);
    }

    block.monitor = host.monitorMode();
    block.bypassOn = host.bypassOn();
    block.analyzerOn = host.analyzerEnabled();

    // A band without a running crossfade keeps its flags and weights for the whole block, so
    // only the fading bands need the per-sample bookkeeping, and only bands on a path run.
    bool anyRamp = false;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        auto& p = bands.path[b];
        const bool fading = p.isFading();
        block.fading[b] = fading;
        if (fading)
            block.fadingBands[block.numFading++] = b;
        else
            p.updateFlags (block.routing[b]);
        block.chainPath[b] = p;
        if (fading || p.isActive())
            block.chainBands[block.numChain++] = b;
        anyRamp = anyRamp || follower.isRamping (b);
    }
    block.anyRamp = anyRamp;
}

template <typename Sample>
void Algo::processBlock (juce::AudioBuffer<Sample>& buffer, bool bypassedCall)
{
    const dsp::DenormalGuard denormalGuard;

    if (buffer.getNumChannels() < 2)
    {
        buffer.clear();
        return;
    }

    const juce::ScopedTryLock tryLock (setup.getLock());
    if (! tryLock.isLocked() || hostRate <= 0.0)
    {
        buffer.clear();
        return;
    }

    if (setup.isPending())
    {
        // Offline nothing waits for the message thread: the rebuild runs here, before the
        // block it was asked for. In real time the message thread has it; once the audio has
        // waited long enough, the worker makes the new storage, and a block takes it over.
        if (host.isOffline())
        {
            rebuildLocked (false);
            setup.reportLatency();
        }
        else if (! takePreparedSetup())
        {
            setup.waitSilently (buffer.getNumSamples(), hostRate);
            buffer.clear();
            return;
        }
    }

    Sample* const left = buffer.getWritePointer (0);
    Sample* const right = buffer.getWritePointer (1);
    const int numSamples = buffer.getNumSamples();

    follower.takePendingTargets();

    BlockState block;
    readBlockState (block, bypassedCall);

    float peakL = -1.0f, peakR = -1.0f;
    for (int start = 0, count = 0; start < numSamples; start += count)
    {
        // In the linear-phase modes a stretch ends at the end of the list's cycle at the latest.
        count = std::min (block.anyRamp ? ForwardChain::maxRampStretch : Stretch::maxLength, numSamples - start);
        if (linear.isActive())
            count = std::min (count, linear.remainingInCycle());

        dsp::interleave (left + start, right + start, count, &stretch.in[0].a);
        for (int i = 0; i < std::min (count, output.getMuteCountdown()); ++i)
            stretch.in[i] = StereoSample();

        if (linear.isActive())
            linear.run (block, count, output.getMuteCountdown());
        else if (stretchesEnabled)
            forward.runMinimumPhase (block, stretch, bands, follower, count);
        else
            forward.runSampleBySample (block, stretch, bands, follower, count);

        output.run (block, stretch, count, upsamplingFactor, bands.fadeLength, stretchesEnabled, left + start, right + start, peakL, peakR);
    }

    if (numSamples > 0)
        host.raisePeaks (peakL, peakR);
}

template void Algo::processBlock (juce::AudioBuffer<float>&, bool);
template void Algo::processBlock (juce::AudioBuffer<double>&, bool);

} // namespace tessaline
