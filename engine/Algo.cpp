#include "engine/Algo.h"

#include "dsp/DenormalGuard.h"
#include "dsp/StereoPairs.h"
#include "engine/BandDesign.h"
#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"

#include <algorithm>
#include <cmath>

namespace tessaline
{

namespace
{
constexpr int modeMinimumPhase = 5;
constexpr int modeLinearPhaseAuto = 4;

/** N, the block length in host samples, of a processing mode. */
int blockLengthForMode (int mode, bool nonRealtime) noexcept
{
    switch (mode)
    {
        case 0: return 32768;
        case 1: return 16384;
        case 2: return 8192;
        case 3: return 4096;
        case modeLinearPhaseAuto: return nonRealtime ? 32768 : 4096;
        case modeMinimumPhase: return 0;
        default: return 32768;
    }
}

int factorForCode (int code) noexcept
{
    return code <= 0 ? 1 : code == 1 ? 2 : code == 2 ? 4 : 8;
}

float absoluteAsFloat (double x) noexcept
{
    return std::abs ((float) x);
}

void raisePeak (std::atomic<float>& peak, float blockPeak) noexcept
{
    float current = peak.load (std::memory_order_relaxed);
    while (blockPeak > current && ! peak.compare_exchange_weak (current, blockPeak, std::memory_order_relaxed))
    {
    }
}
} // namespace

Algo::Algo (JucePlugin& o) : owner (o)
{
    for (int b = 0; b < numBands; ++b)
    {
        gainSmoother[(size_t) b].setCurrentAndTargetValue (0.0);
        freqSmoother[(size_t) b].setCurrentAndTargetValue (1.0);
        bwSmoother[(size_t) b].setCurrentAndTargetValue (1.0);
    }

    owner.analyzerDataReady.store (0, std::memory_order_release);
    noteMessageThreadIfCurrent();

    // The audio thread posts no messages: it counts analyzer hops that this message-thread
    // timer turns into change messages.
    startTimer (messagePollIntervalMs);

    auto follow = [this] (int entry, Follow kind, int band)
    {
        auto* p = owner.parameterTable[(size_t) entry];
        const int index = p->getParameterIndex();
        jassert (index >= 0 && index < (int) followKind.size());
        followKind[(size_t) index] = kind;
        followBand[(size_t) index] = band;
        p->addListener (this);
    };
    follow (entryVolGain, Follow::outputGain, 0);
    for (int b = 0; b < numBands; ++b)
    {
        follow (bandEntry (kindGain, b), Follow::gain, b);
        follow (bandEntry (kindFrequency, b), Follow::frequency, b);
        follow (bandEntry (kindBandwidth, b), Follow::bandwidth, b);
    }
    follow (entryProcessingMode, Follow::setup, 0);
    follow (entryUpsampling, Follow::setup, 0);

    for (int b = 0; b < numBands; ++b)
        forwardA[(size_t) b] = forwardB[(size_t) b] = reverseA[(size_t) b] = reverseB[(size_t) b] = QuorvelIIRFilter (1);

    rebuild (true);
}

Algo::~Algo()
{
    setupWorker.stop();
    delete preparedStorage.exchange (nullptr);
    for (auto* r = retiredStorage.exchange (nullptr); r != nullptr;)
        delete std::exchange (r, r->next);
    stopTimer();
    for (size_t index = 0; index < followKind.size(); ++index)
        if (followKind[index] != Follow::none)
            owner.getParameters()[(int) index]->removeListener (this);
}

float Algo::plain (int entry) const noexcept
{
    return owner.plainValue (entry);
}

int Algo::rounded (int entry) const noexcept
{
    return juce::roundToInt (owner.plainValue (entry));
}

//==============================================================================
int Algo::rampSteps() const noexcept
{
    return (int) std::floor (rampSeconds * hostRate);
}

template <typename Smoother>
void Algo::resetSmoother (Smoother& s, double value) noexcept
{
    s.setCurrentAndTargetValue (value);
    s.reset (rampSteps());
}

void Algo::prepare (double sampleRate)
{
    noteMessageThreadIfCurrent();
    const juce::ScopedLock sl (setupLock);
    hostRate = sampleRate;

    // Targets posted before now are superseded by the parameters' current values.
    outputGainTarget.request.store (PendingTarget::none);
    for (int b = 0; b < numBands; ++b)
        for (auto* t : { &gainTarget[(size_t) b], &freqTarget[(size_t) b], &bwTarget[(size_t) b] })
            t->request.store (PendingTarget::none);

    resetSmoother (outputGainSmoother, plain (entryVolGain));
    for (int b = 0; b < numBands; ++b)
    {
        resetSmoother (gainSmoother[(size_t) b], plain (bandEntry (kindGain, b)));
        resetSmoother (freqSmoother[(size_t) b], plain (bandEntry (kindFrequency, b)));
        resetSmoother (bwSmoother[(size_t) b], plain (bandEntry (kindBandwidth, b)));
    }

    autoUpsamplingCode = sampleRate < 50000.0 ? 3 : sampleRate < 100000.0 ? 2 : 1;

    muteCountdown = 0;
    decimator.clear();
    owner.analyzerDataReady.store (0, std::memory_order_release);
    std::fill (std::begin (analyzerRing), std::end (analyzerRing), 0.0);
    if (owner.analyzerBuffer != nullptr)
        std::fill (owner.analyzerBuffer, owner.analyzerBuffer + JucePlugin::analyzerSize, 0.0);
    analyzerIndex = 0;
    analyzerHop = 1024;

    for (int b = 0; b < numBands; ++b)
    {
        auto& p = path[(size_t) b];
        p = BandPath();
        p.updateFlags (rounded (bandEntry (kindRouting, b)));
    }
    bypassFade = 0;

    currentLatency = owner.getLatencySamples();
    rebuild (true);

    // A new start of the cycle: the list's old contents are never played.
    if (blockList != nullptr)
        blockList->clear();
    resetCycle();
    savedSerial.fill (0);

    for (int b = 0; b < numBands; ++b)
    {
        lastLinP[(size_t) b] = plain (bandEntry (kindLinearPhase, b)) >= 0.5f;
        lastSlope[(size_t) b] = rounded (bandEntry (kindSlope, b));
        lastType[(size_t) b] = rounded (bandEntry (kindType, b));
        lastRouting[(size_t) b] = rounded (bandEntry (kindRouting, b));
    }
    lastBypass = owner.fxBypassParameter->get();
}

//==============================================================================
void Algo::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex < 0 || parameterIndex >= (int) followKind.size())
        return;

    const int b = followBand[(size_t) parameterIndex];
    switch (followKind[(size_t) parameterIndex])
    {
        case Follow::none:
            return;
        case Follow::outputGain:
            outputGainTarget.post (plain (entryVolGain), false);
            return;
        case Follow::gain:
        {
            // Low and high passes ignore the gain, so it jumps instead of ramping.
            const int type = rounded (bandEntry (kindType, b));
            gainTarget[(size_t) b].post (plain (bandEntry (kindGain, b)), type == filterLowPass || type == filterHighPass);
            return;
        }
        case Follow::frequency:
            freqTarget[(size_t) b].post (plain (bandEntry (kindFrequency, b)), false);
            return;
        case Follow::bandwidth:
            bwTarget[(size_t) b].post (plain (bandEntry (kindBandwidth, b)), false);
            return;
        case Follow::setup:
        {
            const auto choice = chooseSetup();
            if (choice.factor == builtFactor.load() && choice.blockLength == builtBlockLength.load())
                return; // nothing would change

            // On the changing thread where that thread may wait for the lock and allocate;
            // anywhere else (host automation on whichever thread processes) it is handed on.
            if (threadRole::mayBlock())
                updateProcessingSetup();
            else
                requestRebuild();
            return;
        }
    }
}

void Algo::noteMessageThreadIfCurrent()
{
    // Asking JUCE takes a mutex: only here, off the audio thread. The listener asks the
    // calling thread's own record instead.
    if (juce::MessageManager::existsAndIsCurrentThread())
        threadRole::noteMessageLoop();
}

void Algo::requestRebuild() noexcept
{
    if (rebuildPending.exchange (true, std::memory_order_acq_rel))
        return; // already asked for

    // Offline the next block runs it, at the change's sample; a rebuild on the message thread
    // could instead meet a block there and silence it, different in every render.
    if (! owner.isNonRealtime())
        rebuildWakeUp.signal();
}

void Algo::answerWakeUp()
{
    threadRole::noteMessageLoop();
    if (! owner.isNonRealtime())
        handlePendingRebuild();
}

int Algo::rebuildWaitSamples() const noexcept
{
    return std::max (1, (int) (hostRate * rebuildWaitSeconds));
}

void Algo::timerCallback()
{
    // Backs up the wake-up, where the message loop could not be reached when it was set up.
    answerWakeUp();

    // One message per hop: JUCE's asynchronous change messages would merge hops that a
    // tick finds together.
    for (int hops = analyzerHopsPending.exchange (0, std::memory_order_acq_rel); hops > 0; --hops)
        sendSynchronousChangeMessage();
}

template <typename Smoother>
void Algo::takePendingTarget (Smoother& smoother, PendingTarget& pending) noexcept
{
    const int request = pending.request.exchange (PendingTarget::none, std::memory_order_acquire);
    if (request == PendingTarget::none)
        return;

    if ((request & PendingTarget::jump) != 0)
    {
        smoother.setTargetValue (pending.jumpValue.load (std::memory_order_relaxed));
        smoother.reset (rampSteps());
    }
    if ((request & PendingTarget::ramp) != 0)
        smoother.setTargetValue (pending.rampValue.load (std::memory_order_relaxed));
}

void Algo::takePendingTargets() noexcept
{
    takePendingTarget (outputGainSmoother, outputGainTarget);
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        takePendingTarget (gainSmoother[b], gainTarget[b]);
        takePendingTarget (freqSmoother[b], freqTarget[b]);
        takePendingTarget (bwSmoother[b], bwTarget[b]);
    }
}

//==============================================================================
void Algo::updateProcessingSetup()
{
    rebuild (false);
}

Algo::SetupChoice Algo::chooseSetup() const noexcept
{
    const int u = rounded (entryUpsampling);
    const int code = u >= 0 && u <= 3 ? u : autoUpsamplingCode.load (std::memory_order_relaxed);
    const int mode = rounded (entryProcessingMode);
    return { code, factorForCode (code), mode, blockLengthForMode (mode, owner.isNonRealtime()) };
}

void Algo::rebuild (bool force)
{
    {
        const juce::ScopedLock sl (setupLock);
        rebuildLocked (force);
    }
    reportLatency();

    // Storage the worker made for this rebuild is not needed any more.
    if (preparedStorage.load() != nullptr)
        setupWorker.wake();
}

void Algo::reportLatency()
{
    // Told only once the set-up is complete and its lock free: a host that goes on when it
    // learns the new latency must not meet a busy lock and hear a block of silence. Whoever
    // reports last makes sure the host holds the latest set-up's latency.
    for (;;)
    {
        const int latency = latestLatency.load (std::memory_order_acquire);
        if (owner.getLatencySamples() != latency)
            owner.setLatencySamples (latency);
        if (latestLatency.load (std::memory_order_acquire) == latency)
            return;
    }
}

void Algo::rebuildLocked (bool force)
{
    // Taken before the parameters are read: a change that lands after this asks again.
    rebuildPending.exchange (false);
    workerAsked.store (false, std::memory_order_release);
    pendingSilence = 0;
    applySetup (chooseSetup(), force, nullptr);
}

bool Algo::needsNewStorage (const SetupChoice& choice) const noexcept
{
    const int n = choice.blockLength;
    return n != blockLength || (n > 0 && choice.factor * n != nodeCount);
}

void Algo::applySetup (const SetupChoice& choice, bool force, SetupStorage* prepared)
{
    const auto [code, factor, mode, n] = choice;

    // A state restore or an A/B switch that leaves all three alone must not zero the filters.
    if (! force && factor == upsamplingFactor && n == blockLength && hostRate == setupRate)
        return;

    takePendingTargets();

    upsamplingCode = code;
    upsamplingFactor = factor;
    outputMultiplier = (double) factor * (double) std::exp (plain (entryVolGain) * 0.115129254758358f);

    if (needsNewStorage (choice))
    {
        if (prepared != nullptr)
            swapStorage (*prepared);
        else
            replaceList (n, factor);
    }
    nodeCount = n * factor;
    blockLength = n;
    minimumPhase = mode == modeMinimumPhase;

    const int latency = 2 * nodeCount / factor + (code != 0 ? 32 / factor : 0);
    if (latency != currentLatency)
        muteCountdown = std::max (owner.getBlockSize(), latency);
    currentLatency = latency;
    latestLatency.store (latency, std::memory_order_release);

    // The list's snapshots keep the countdowns in 16 bits: 0.01 s up to 6.5 MHz.
    fadeLength = std::min ((int) (hostRate * fadeSeconds), 65535);
    setupRate = hostRate;
    builtFactor.store (factor);
    builtBlockLength.store (n);

    designBands (-1);
    for (size_t b = 0; b < (size_t) numBands; ++b)
        for (auto* f : { &forwardA[b], &forwardB[b], &reverseA[b], &reverseB[b] })
            f->load (bandCoef[b], true);
}

bool Algo::takePreparedSetup() noexcept
{
    auto* storage = preparedStorage.exchange (nullptr);
    if (storage == nullptr)
        return false;

    rebuildPending.exchange (false);
    const auto choice = chooseSetup();
    const bool fits = storage->blockLength == choice.blockLength
                      && (choice.blockLength == 0 || storage->factor == choice.factor);
    if (needsNewStorage (choice) && ! fits)
    {
        // Made for a set-up asked for earlier: the worker makes the one asked for now.
        rebuildPending.store (true);
        retire (storage);
        setupWorker.wake();
        return false;
    }

    workerAsked.store (false, std::memory_order_release);
    pendingSilence = 0;
    applySetup (choice, false, storage);
    retire (storage); // now the old storage, or the new one where none was needed
    setupWorker.wake();
    return true;
}

void Algo::retire (SetupStorage* storage) noexcept
{
    storage->next = retiredStorage.load (std::memory_order_relaxed);
    while (! retiredStorage.compare_exchange_weak (storage->next, storage, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

void Algo::runSetupWorker()
{
    // Release what the block operation let go; the set-up it took over is complete then, so
    // the host learns its latency.
    auto* retired = retiredStorage.exchange (nullptr, std::memory_order_acquire);
    const bool tookOver = retired != nullptr;
    while (retired != nullptr)
        delete std::exchange (retired, retired->next);
    if (tookOver)
        reportLatency();

    if (rebuildPending.load() && workerAsked.load() && ! owner.isNonRealtime())
    {
        const auto choice = chooseSetup();
        delete preparedStorage.exchange (makeStorage (choice.blockLength, choice.factor).release());
    }

    // Storage that nobody waits for any more goes at once: either this sees the rebuild that
    // made it needless, or that rebuild sees the storage and wakes this thread again.
    if (! rebuildPending.load())
        delete preparedStorage.exchange (nullptr);
}

//==============================================================================
void Algo::designBands (int band)
{
    const int first = band < 0 ? 0 : band;
    const int last = band < 0 ? numBands - 1 : band;
    const double rate = hostRate * upsamplingFactor;

    for (int k = first; k <= last; ++k)
    {
        const auto i = (size_t) k;
        const double g = gainSmoother[i].getNextValue();
        const double f = freqSmoother[i].getNextValue();
        const double bw = bwSmoother[i].getNextValue();
        const int slope = rounded (bandEntry (kindSlope, k));
        const int type = rounded (bandEntry (kindType, k));
        const bool linP = plain (bandEntry (kindLinearPhase, k)) >= 0.5f && ! minimumPhase;
        bandCoef[i] = designBand (g, f, bw, type, slope, linP, rate);
    }
}

//==============================================================================
void Algo::detectBandChanges (int band, bool linP, int slope, int type, int routing) noexcept
{
    const auto b = (size_t) band;
    auto& p = path[b];

    if (blockList != nullptr)
        detectLinearBandChanges (band, linP, slope, type);
    else if (slope != lastSlope[b] || type != lastType[b])
    {
        designBands (band);
        previousForwardA[b] = forwardA[b];
        previousForwardB[b] = forwardB[b];
        forwardA[b].load (bandCoef[b], true);
        forwardB[b].load (bandCoef[b], true);
        if (p.fadeCoef == 0)
            p.fadeCoef = (uint32_t) fadeLength;
        lastSlope[b] = slope;
        lastType[b] = type;
    }

    if (routing != lastRouting[b])
    {
        p.startRoutingFades (lastRouting[b], routing, (uint32_t) fadeLength);
        lastRouting[b] = routing;
    }
}

void Algo::feedAnalyzer (double left, double right) noexcept
{
    const int p = analyzerIndex;
    if (p % analyzerHop == 0)
    {
        if (owner.analyzerDataReady.load (std::memory_order_acquire) == 0 && owner.analyzerBuffer != nullptr)
        {
            std::copy (analyzerRing + p, analyzerRing + p + analyzerWindow, owner.analyzerBuffer);
            owner.analyzerDataReady.store (1, std::memory_order_release);
        }
        analyzerHopsPending.fetch_add (1, std::memory_order_acq_rel);
    }
    analyzerRing[p] = analyzerRing[p + analyzerWindow] = (left + right) * 0.5;
    analyzerIndex = p + 1 == analyzerWindow ? 0 : p + 1;
}

void Algo::process (juce::AudioBuffer<float>& buffer, bool bypassedCall)
{
    processBlock (buffer, bypassedCall);
}

void Algo::process (juce::AudioBuffer<double>& buffer, bool bypassedCall)
{
    processBlock (buffer, bypassedCall);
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

    const juce::ScopedTryLock tryLock (setupLock);
    if (! tryLock.isLocked() || hostRate <= 0.0)
    {
        buffer.clear();
        return;
    }

    if (rebuildPending.load (std::memory_order_acquire))
    {
        // Offline nothing waits for the message thread: the rebuild runs here, before the
        // block it was asked for. In real time the message thread has it; once the audio has
        // waited long enough, the worker makes the new storage, and a block takes it over.
        if (owner.isNonRealtime())
        {
            rebuildLocked (false);
            reportLatency();
        }
        else if (! takePreparedSetup())
        {
            pendingSilence += buffer.getNumSamples();
            if (pendingSilence >= rebuildWaitSamples() && ! workerAsked.exchange (true, std::memory_order_acq_rel))
                setupWorker.wake();
            buffer.clear();
            return;
        }
    }

    Sample* const left = buffer.getWritePointer (0);
    Sample* const right = buffer.getWritePointer (1);
    const int numSamples = buffer.getNumSamples();

    takePendingTargets();

    // Per-block reads.
    BlockState block;
    block.bypassedCall = bypassedCall;
    block.subsamples = upsamplingCode != 0 ? upsamplingFactor : 1;
    block.taps = decimation::tapsForFactor (upsamplingFactor);

    const bool linear = blockList != nullptr;
    for (int b = 0; b < numBands; ++b)
    {
        const int slope = rounded (bandEntry (kindSlope, b));
        const int type = rounded (bandEntry (kindType, b));
        block.routing[(size_t) b] = rounded (bandEntry (kindRouting, b));
        block.linP[(size_t) b] = plain (bandEntry (kindLinearPhase, b)) >= 0.5f;
        detectBandChanges (b, block.linP[(size_t) b], slope, type, block.routing[(size_t) b]);
    }

    block.monitor = owner.fxModeParameter->get();
    block.bypassOn = owner.fxBypassParameter->get();
    block.analyzerOn = GlobalSettings::analyzerEnabled();

    // A band without a running crossfade keeps its flags and weights for the whole block, so
    // only the fading bands need the per-sample bookkeeping, and only bands on a path run.
    bool anyRamp = false;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        auto& p = path[b];
        const bool fading = p.isFading();
        block.fading[b] = fading;
        if (fading)
            block.fadingBands[block.numFading++] = b;
        else
            p.updateFlags (block.routing[b]);
        block.chainPath[b] = p;
        if (fading || p.isActive())
            block.chainBands[block.numChain++] = b;
        anyRamp = anyRamp || isRamping (b);
    }
    block.anyRamp = anyRamp;

    float peakL = -1.0f, peakR = -1.0f;
    for (int start = 0, count = 0; start < numSamples; start += count)
    {
        // In the linear-phase modes a stretch ends at the end of the list's cycle at the latest.
        count = std::min (anyRamp ? rampChunkLength : chunkLength, numSamples - start);
        if (linear)
            count = std::min (count, blockList->getBlockLength() - listPosition);

        dsp::interleave (left + start, right + start, count, &chunkIn[0].a);
        for (int i = 0; i < std::min (count, muteCountdown); ++i)
            chunkIn[i] = StereoSample();

        if (linear)
        {
            runLinearChunk (block, count);
            if (listPosition == blockList->getBlockLength())
                reversePass (bypassedCall);
        }
        else if (stretchesEnabled)
        {
            runMinimumPhaseChunk (block, count);
        }
        else
        {
            runBandsPerSample (block, count);
        }

        outputChunk (block, count, left + start, right + start, peakL, peakR);
    }

    if (numSamples > 0)
    {
        raisePeak (owner.peakLeft, peakL);
        raisePeak (owner.peakRight, peakR);
    }
}

bool Algo::isRamping (size_t band) const noexcept
{
    return gainSmoother[band].isSmoothing() || freqSmoother[band].isSmoothing() || bwSmoother[band].isSmoothing();
}

void Algo::redesignRampingBands() noexcept
{
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        if (isRamping (b))
        {
            designBands ((int) b);
            forwardA[b].load (bandCoef[b], false);
            forwardB[b].load (bandCoef[b], false);
        }
    }
}

void Algo::decimateOrPass (const BlockState& block, int i, int j, double a, double b, double dryA, double dryB) noexcept
{
    chunkOutput = chunkOut;
    chunkDryOutput = chunkDry;
    if (block.subsamples > 1)
    {
        decimator.write (a, b, dryA, dryB);
        if (j == 0)
            decimator.read (block.taps, chunkOut[i].a, chunkOut[i].b, chunkDry[i].a, chunkDry[i].b);
    }
    else
    {
        chunkOut[i] = { a, b };
        chunkDry[i] = { dryA, dryB };
    }
}

void Algo::decimateChunk (const BlockState& block, int count, const StereoSample* dryIn) noexcept
{
    if (block.subsamples > 1)
    {
        decimator.process (subsamples(), dryIn, count, block.subsamples, block.taps, chunkOut, chunkDry);
        chunkOutput = chunkOut;
        chunkDryOutput = chunkDry;
    }
    else
    {
        chunkOutput = subsamples();
        chunkDryOutput = dryIn;
    }
}

void Algo::runBandsPerSample (BlockState& block, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        for (size_t n = 0; n < block.numFading; ++n)
        {
            const size_t b = block.fadingBands[n];
            auto& p = path[b];
            p.updateFlags (block.routing[b]);
            block.weights[b].updateForward (p, block.routing[b], fadeLength);
            block.chainPath[b] = p;
            p.countDown();
        }

        redesignRampingBands();

        for (int j = 0; j < block.subsamples; ++j)
        {
            const double subA = j == 0 ? chunkIn[i].a : 0.0;
            const double subB = j == 0 ? chunkIn[i].b : 0.0;
            double a = subA, b = subB;

            if (! block.bypassedCall)
            {
                for (size_t n = 0; n < block.numChain; ++n)
                {
                    const size_t k = block.chainBands[n];
                    runBandForward (a, b, block.chainPath[k], block.weights[k],
                                    { forwardA[k], forwardB[k], previousForwardA[k], previousForwardB[k] });
                }
            }
            decimateOrPass (block, i, j, a, b, subA, subB);
        }
    }
}

bool Algo::designRampingBands (int count) noexcept
{
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        uint32_t mask = 0;
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            if (isRamping (b))
            {
                designBands ((int) b);
                std::copy (bandCoef[b].coefficients, bandCoef[b].coefficients + 5, rampDesigns[i][b]);
                mask |= 1u << b;
            }
        }
        rampMask[i] = mask;
        any = any || mask != 0;
    }
    return any;
}

void Algo::runMinimumPhaseChunk (BlockState& block, int count) noexcept
{
    const int factor = block.subsamples;
    StereoSample* sub = subsamples();
    dsp::stuff (&chunkIn[0].a, count, factor, &sub[0].a);

    // While smoothers move, every band is redesigned before every input sample, as in the
    // sample-by-sample chain; the filters take the designs at their samples.
    const bool ramps = block.anyRamp && designRampingBands (count);

    // The chain in band order: runs of bands without crossfades go through the wavefront
    // together; a band that crossfades runs on its own, sample by sample.
    for (size_t n = 0; n < block.numChain;)
    {
        const size_t b = block.chainBands[n];
        if (block.fading[b])
        {
            runFadingBand (block, b, count, ramps);
            ++n;
            continue;
        }

        // Segments around a fading band are built afresh.
        const size_t first = n;
        while (n < block.numChain && ! block.fading[block.chainBands[n]])
            ++n;
        keepForwardProgram (block.chainBands.data() + first, n - first, block.chainPath.data(), first == 0 && n == block.numChain);

        uint32_t bands = 0;
        for (size_t m = first; m < n; ++m)
            bands |= 1u << block.chainBands[m];
        int numChanges = 0;
        if (ramps)
            for (int i = 0; i < count; ++i)
                if (const uint32_t mask = rampMask[i] & bands)
                    chunkChanges[(size_t) numChanges++] = { -i * factor, mask, &rampDesigns[i][0][0] };
        if (! block.bypassedCall)
            forwardProgram.run (sub, count * factor, chunkChanges.data(), numChanges, 0);
        else if (numChanges > 0)
            forwardProgramKept = false; // the filters take the designs, the program does not
    }

    // The filters keep the last design of the stretch.
    if (ramps)
    {
        uint32_t designed = 0;
        for (int i = 0; i < count; ++i)
            designed |= rampMask[i];
        for (size_t b = 0; b < (size_t) numBands; ++b)
        {
            if (! block.fading[b] && (designed & (1u << b)) != 0)
            {
                forwardA[b].load (bandCoef[b], false);
                forwardB[b].load (bandCoef[b], false);
            }
        }
    }

    decimateChunk (block, count, chunkIn);
}

void Algo::keepForwardProgram (const size_t* bands, size_t numBandsInProgram, const BandPath* paths, bool mayKeep) noexcept
{
    // The program of the last stretch runs on as long as the filters hold what it left in
    // them: nothing else has touched them since.
    int position = 0;
    bool holds = mayKeep && forwardProgramKept;
    for (size_t m = 0; m < numBandsInProgram && holds; ++m)
    {
        const size_t k = bands[m];
        holds = forwardProgram.holdsBand (position, (int) k, paths[k], forwardA[k], forwardB[k]);
    }
    if (! holds || position != forwardProgram.getNumStages())
    {
        forwardProgram.clear();
        for (size_t m = 0; m < numBandsInProgram; ++m)
        {
            const size_t k = bands[m];
            forwardProgram.addBand ((int) k, paths[k], forwardA[k], forwardB[k]);
        }
    }
    forwardProgramKept = mayKeep;
}

void Algo::runFadingBand (BlockState& block, size_t b, int count, bool ramps) noexcept
{
    const int factor = block.subsamples;
    StereoSample* sub = subsamples();
    auto& p = path[b];
    auto& weights = block.weights[b];
    for (int i = 0; i < count; ++i)
    {
        p.updateFlags (block.routing[b]);
        weights.updateForward (p, block.routing[b], fadeLength);
        const BandPath now = p;
        p.countDown();
        block.chainPath[b] = now;

        if (ramps && (rampMask[i] & (1u << b)) != 0)
            for (auto* f : { &forwardA[b], &forwardB[b] })
                f->loadResizing (rampDesigns[i][b], f->getNumSections());

        if (block.bypassedCall)
            continue;
        for (int j = 0; j < factor; ++j)
        {
            auto& s = sub[i * factor + j];
            runBandForward (s.a, s.b, now, weights, { forwardA[b], forwardB[b], previousForwardA[b], previousForwardB[b] });
        }
    }
}

void Algo::outputStage (const BlockState& block, int i, double& l, double& r) noexcept
{
    if (outputGainSmoother.isSmoothing())
        outputMultiplier = (double) upsamplingFactor * std::exp (outputGainSmoother.getNextValue() * 0.115129254);

    const double outA = chunkOutput[i].a, outB = chunkOutput[i].b, dryOutA = chunkDryOutput[i].a, dryOutB = chunkDryOutput[i].b;

    // Monitor matrix and output gain.
    l = outA;
    r = outB;
    if (block.bypassedCall)
    {
        l *= upsamplingFactor;
        r *= upsamplingFactor;
    }
    else
    {
        switch (block.monitor)
        {
            case 2: r = l; break;
            case 3: l = r; break;
            case 4: l = r = (outA + outB) * 0.5; break;
            case 5: l = r = (outA - outB) * 0.5; break;
            default: break;
        }
        l *= outputMultiplier;
        r *= outputMultiplier;
    }
    if (muteCountdown != 0)
        l = r = 0.0;

    // Soft bypass.
    if (block.bypassOn != lastBypass)
    {
        if (bypassFade == 0)
            bypassFade = (uint32_t) fadeLength;
        lastBypass = block.bypassOn;
    }
    if (bypassFade > 0)
    {
        const double fade = (double) fadeLength;
        const double x = block.bypassOn ? bypassFade / fade : 1.0 - bypassFade / fade;
        l = l * x + dryOutA * (1.0 - x);
        r = r * x + dryOutB * (1.0 - x);
        --bypassFade;
    }
    else if (block.bypassOn)
    {
        l = dryOutA;
        r = dryOutB;
    }

    if (block.analyzerOn)
        feedAnalyzer (l, r);

    if (muteCountdown > 0)
        --muteCountdown;
}

template <typename Sample>
void Algo::outputChunk (const BlockState& block, int count, Sample* left, Sample* right, float& peakL, float& peakR) noexcept
{
    // Without a smoothed output gain, a mute or a bypass crossfade, every sample goes through
    // the same matrix and gain.
    const bool plain = stretchesEnabled && ! outputGainSmoother.isSmoothing() && muteCountdown == 0 && bypassFade == 0
                       && block.bypassOn == lastBypass && ! block.bypassOn && ! block.bypassedCall
                       && (block.monitor == 0 || block.monitor == 1);
    if (plain)
    {
        const double m = outputMultiplier;
        const StereoSample* out = chunkOutput;
        dsp::scaleInto (&out[0].a, count, m, left, right, peakL, peakR);
        if (block.analyzerOn)
            for (int i = 0; i < count; ++i)
                feedAnalyzer (out[i].a * m, out[i].b * m);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        double l, r;
        outputStage (block, i, l, r);
        left[i] = (Sample) l;
        right[i] = (Sample) r;
        peakL = std::max (peakL, absoluteAsFloat (l));
        peakR = std::max (peakR, absoluteAsFloat (r));
    }
}

template void Algo::processBlock (juce::AudioBuffer<float>&, bool);
template void Algo::processBlock (juce::AudioBuffer<double>&, bool);

} // namespace tessaline
