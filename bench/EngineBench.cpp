// The engine's cost against its floor, in seconds of audio per CPU second.
//
// Stereo 48 kHz, blocks of 512, seven bands: a 12 dB high-pass at 30 Hz, a low shelf, three
// peaking bands, a high shelf and a 12 dB low-pass at 18 kHz: seven sections per channel.
//
//   Floor/<code>          a bare scalar cascade of those sections, one after another, over the
//                         same number of subsamples, plus the decimator's dot products;
//   PairedCascade/<code>  the floor's work with both channels of a section in one vector;
//   Design/<band>         one band design (0 high-pass, 1 low shelf, 2 peaking);
//   DesignRamp/<band>/<moving>  one design of a band's kept designer while its gain (0), its
//                         frequency (1), its bandwidth (2) or all three (3) move;
//   Engine/<code>/<ramp>  the plug-in's processBlock with those bands set through its
//                         parameters (upsampling code 0 = off, 1 = x2, 2 = x4, 3 = x8), in
//                         steady state (ramp 0) or with all seven bands ramping (ramp 1).
//   Path/<path>/<width>   the four paths of the instruction counts (0 Minimum Phase without
//                         upsampling, 1 Minimum Phase at 8x, 2 "Linear Phase Low" without
//                         upsampling, 3 "Linear Phase Best" at 8x; the linear-phase ones with
//                         all seven bands linear phase) with the engine's vectors forced to 2,
//                         4 or 8 doubles (SSE2, AVX2, AVX-512), in steady state over whole cycles.
//   CycleEnd/<ramp>/<width>  "Linear Phase Best" at 8x: the worst and the median of the ten
//                         callbacks that end a cycle in ten cycles, steady (ramp 0) or with all
//                         seven bands moving (ramp 1).
//   Wavefront/<width>/<every>  the wavefront of the seven bands alone over 4096 pairs, with new
//                         designs for every band every <every> pairs (0 none).
//   Callbacks/<mode>/<code>  every processing mode (0 Best, 1 Good, 2 Medium, 3 Low,
//                         5 Minimum Phase) with all seven bands linear phase, timed callback
//                         by callback over whole cycles of the block list: worst_ms and
//                         median_ms of one 512-sample callback, worst_budget and
//                         median_budget as fractions of its real-time budget (512 / 48000 s),
//                         list_MB the block list's memory, cycle_end_ms the median of the
//                         callbacks that end a cycle; ramp 1 keeps all seven bands
//                         ramping (x8 only). With TESSALINE_BENCH_TOP set, the eight longest
//                         callbacks of each case go to stderr.
//
// The vector width can be forced only for the engine linked into this program; the bundle that
// "host" loads runs the widest its processor has (AVX2 under valgrind, which lacks AVX-512).
//
// "--callbacks <mode> <code> <callback size> <seconds> <ramp> [width]" runs the engine linked here
// paced as a host's audio thread, one callback per budget, and prints its worst callbacks
// (TESSALINE_BENCH_SPIN set: the thread waits busy between callbacks instead of sleeping).
//
// "--profile <floor|engine|host> <upsampling code> <ramp 0..3> <blocks> [mode [width]]" runs one case for a fixed
// number of blocks without the benchmark library, for valgrind --tool=callgrind with
// --toggle-collect on runFloorBlock, runEngineBlock or runHostedBlock (the built bundle through
// JUCE's VST3 hosting, past its mute and warm-up); ramp 0 is steady, 1 moves every band's gain,
// frequency and bandwidth, 2 the gains alone, 3 the frequencies alone. Instructions per host sample are the
// collected instructions divided by blocks x 512 (bench/callgrind.sh). With a linear-phase mode
// "engine" also prints the times of the callbacks that end a cycle. A width (2, 4 or 8) forces the
// vectors of "engine", so that a profiler (perf record, callgrind) sees the code a processor
// without the wider ones runs.
//
// "--memory" prints the block list's resident bytes (as the kernel counts its pages) in "Linear
// Phase Low" and "Linear Phase Best" at every upsampling factor: at rest, after three cycles with
// all seven bands ramping at every sample, and three cycles after that; beside them the floor of
// 144 bytes per node (input, reversed output and ringing of three blocks, as doubles) and the
// resident memory that one whole engine adds to the process.

#include "dsp/DenormalGuard.h"
#include "dsp/VectorWidth.h"
#include "engine/BandDesign.h"
#include "engine/Decimator.h"
#include "engine/StageProgram.h"
#include "engine/TestEngineHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tessaline;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;

struct BandSetting
{
    int type, slope;
    double gainDb, frequencyHz, bandwidthOctaves;
};

const std::array<BandSetting, numBands> bandSettings { {
    { filterHighPass, 1, 0.0, 30.0, 1.3 },
    { filterLowShelf, 1, 4.0, 120.0, 1.3 },
    { filterPeaking, 1, -3.0, 400.0, 1.0 },
    { filterPeaking, 1, 2.5, 2000.0, 1.5 },
    { filterPeaking, 1, -4.0, 6000.0, 0.8 },
    { filterHighShelf, 1, 3.0, 10000.0, 1.3 },
    { filterLowPass, 1, 0.0, 18000.0, 1.3 },
} };

int factorOfCode (int upsamplingCode) { return upsamplingCode == 0 ? 1 : 1 << upsamplingCode; }

/** Two channels of noise at -12 dBFS, the input of every block. */
struct Noise
{
    Noise()
    {
        std::mt19937 rng (48000);
        std::uniform_real_distribution<float> sample (-0.25f, 0.25f);
        for (auto* channel : { &left, &right })
            for (auto& x : *channel)
                x = sample (rng);
    }
    std::array<float, blockSize> left {}, right {};
};

const Noise& noise()
{
    static const Noise n;
    return n;
}

//==============================================================================
/** The floor: plain scalar biquads, one section after another, then the decimator. */
class FloorRig
{
public:
    explicit FloorRig (int upsamplingCode) : factor (factorOfCode (upsamplingCode))
    {
        for (size_t b = 0; b < numSections; ++b)
        {
            const auto& s = bandSettings[b];
            const auto band = designBand (s.gainDb, s.frequencyHz, s.bandwidthOctaves, s.type, s.slope, false, hostRate * factor);
            std::memcpy (coefficients[b], band.coefficients, sizeof coefficients[b]);
        }
        taps = decimation::tapsForFactor (factor);
    }

    static constexpr size_t numSections = numBands;

    double cascade (double (&z)[numSections][4], double x) noexcept
    {
        for (size_t s = 0; s < numSections; ++s)
        {
            const double* c = coefficients[s];
            const double y = ((c[0] * x + c[1] * z[s][0]) + c[2] * z[s][1]) - c[3] * z[s][2] - c[4] * z[s][3];
            z[s][1] = z[s][0];
            z[s][0] = x;
            z[s][3] = z[s][2];
            z[s][2] = y;
            x = y;
        }
        return x;
    }

    /** Both channels at once, one lane each: the same operations in the same order. */
    using Pair = double __attribute__ ((vector_size (16)));

    Pair cascadePair (Pair x) noexcept
    {
        for (size_t s = 0; s < numSections; ++s)
        {
            const double* c = coefficients[s];
            Pair* z = pairedState[s];
            const Pair y = ((c[0] * x + c[1] * z[0]) + c[2] * z[1]) - c[3] * z[2] - c[4] * z[3];
            z[1] = z[0];
            z[0] = x;
            z[3] = z[2];
            z[2] = y;
            x = y;
        }
        return x;
    }

    int factor;
    double coefficients[numSections][5] {};
    double stateLeft[numSections][4] {}, stateRight[numSections][4] {};
    Pair pairedState[numSections][4] {};
    Decimator decimator;
    const double* taps = nullptr;
    std::array<float, blockSize> outLeft {}, outRight {};
};

__attribute__ ((noinline)) void runFloorBlock (FloorRig& rig)
{
    const dsp::DenormalGuard noDenormals;
    const auto& in = noise();
    for (int n = 0; n < blockSize; ++n)
    {
        double outA = 0.0, outB = 0.0, dryA = 0.0, dryB = 0.0;
        for (int j = 0; j < rig.factor; ++j)
        {
            const double xl = j == 0 ? (double) in.left[(size_t) n] : 0.0;
            const double xr = j == 0 ? (double) in.right[(size_t) n] : 0.0;
            const double yl = rig.cascade (rig.stateLeft, xl);
            const double yr = rig.cascade (rig.stateRight, xr);
            if (rig.factor == 1)
            {
                outA = yl;
                outB = yr;
                continue;
            }
            rig.decimator.write (yl, yr, xl, xr);
            if (j == 0)
                rig.decimator.read (rig.taps, outA, outB, dryA, dryB);
        }
        rig.outLeft[(size_t) n] = (float) (outA * rig.factor);
        rig.outRight[(size_t) n] = (float) (outB * rig.factor);
    }
}

/** The same work with the two channels of every section in one vector: what the engine
    can gain by pairing its channels. */
__attribute__ ((noinline)) void runPairedBlock (FloorRig& rig)
{
    const dsp::DenormalGuard noDenormals;
    const auto& in = noise();
    for (int n = 0; n < blockSize; ++n)
    {
        double outA = 0.0, outB = 0.0, dryA = 0.0, dryB = 0.0;
        for (int j = 0; j < rig.factor; ++j)
        {
            const FloorRig::Pair x = j == 0 ? FloorRig::Pair { in.left[(size_t) n], in.right[(size_t) n] }
                                            : FloorRig::Pair { 0.0, 0.0 };
            const FloorRig::Pair y = rig.cascadePair (x);
            if (rig.factor == 1)
            {
                outA = y[0];
                outB = y[1];
                continue;
            }
            rig.decimator.write (y[0], y[1], x[0], x[1]);
            if (j == 0)
                rig.decimator.read (rig.taps, outA, outB, dryA, dryB);
        }
        rig.outLeft[(size_t) n] = (float) (outA * rig.factor);
        rig.outRight[(size_t) n] = (float) (outB * rig.factor);
    }
}

//==============================================================================
/** A processor with the seven bands set through its parameters, fed the same noise in every
    block. The derived rigs say how a parameter is set and who processes the block. */
class BandRig
{
public:
    virtual ~BandRig() = default;

    /** What moves: nothing (0), every band's gain, frequency and bandwidth (1), the gains
        alone (2) or the frequencies alone (3). */
    enum Ramp : int { still = 0, everything = 1, gains = 2, frequencies = 3 };

    /** New smoother targets for every band: alternating between two settings every block
        keeps all of them ramping (a ramp lasts 20 ms, longer than a block). */
    void nextTargets()
    {
        if (! ramp)
            return;
        flip = ! flip;
        setTargets (flip);
        targetsSet();
    }

    void process()
    {
        const auto& in = noise();
        const auto n = (size_t) buffer.getNumSamples();
        std::memcpy (buffer.getWritePointer (0), in.left.data() + offset, sizeof (float) * n);
        std::memcpy (buffer.getWritePointer (1), in.right.data() + offset, sizeof (float) * n);
        offset = (offset + n) % blockSize;
        processBlock (buffer);
    }

    int callbackSize() const noexcept { return buffer.getNumSamples(); }

protected:
    /** Callbacks of `size` samples (a divisor of 512): a smaller size takes the noise in turn. */
    explicit BandRig (int ramping, int size = blockSize) : buffer (2, size), ramp (ramping) {}

    /** Sets the mode, the upsampling and the seven bands, and prepares the processor. */
    void setUp (int upsamplingCode, int mode, bool linearPhase)
    {
        setPlain (entryProcessingMode, (float) mode);
        setPlain (entryUpsampling, (float) upsamplingCode);
        setPlain (entryVolGain, 0.0f);
        for (int b = 0; b < numBands; ++b)
        {
            const auto& s = bandSettings[(size_t) b];
            setPlain (bandEntry (kindType, b), (float) s.type);
            setPlain (bandEntry (kindSlope, b), (float) s.slope);
            setPlain (bandEntry (kindRouting, b), 1.0f);
            setPlain (bandEntry (kindLinearPhase, b), linearPhase ? 1.0f : 0.0f);
        }
        setTargets (false);
        targetsSet();
        prepare();
    }

    virtual void prepare() = 0;
    virtual void processBlock (juce::AudioBuffer<float>& buffer) = 0;
    virtual void setPlain (int entry, float plain) = 0;
    virtual void targetsSet() {}

private:
    void setTargets (bool alternate)
    {
        for (int b = 0; b < numBands; ++b)
        {
            const auto& s = bandSettings[(size_t) b];
            const bool gain = alternate && (ramp == everything || ramp == gains);
            const bool frequency = alternate && (ramp == everything || ramp == frequencies);
            const bool bandwidth = alternate && ramp == everything;
            setPlain (bandEntry (kindGain, b), (float) (s.gainDb + (gain ? 2.0 : 0.0)));
            setPlain (bandEntry (kindFrequency, b), (float) (s.frequencyHz * (frequency ? 0.8 : 1.0)));
            setPlain (bandEntry (kindBandwidth, b), (float) (s.bandwidthOctaves + (bandwidth ? 0.3 : 0.0)));
        }
    }

    juce::AudioBuffer<float> buffer;
    size_t offset = 0;
    int ramp = still;
    bool flip = false;
};

/** The engine linked into this program, against the test host. */
class EngineRig : public BandRig
{
public:
    EngineRig (int upsamplingCode, int ramping, int mode = modeMinimumPhase, bool linearPhase = false, int size = blockSize)
        : BandRig (ramping, size)
    {
        setUp (upsamplingCode, mode, linearPhase);
    }

    Algo& engine() { return *host.engine; }

private:
    void prepare() override { host.prepareToPlay (hostRate, callbackSize()); }
    void processBlock (juce::AudioBuffer<float>& b) override { host.engine->process (b, false); }

    void setPlain (int entry, float plain) override
    {
        auto* p = host.parameterTable[(size_t) entry];
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    test::TestEngineHost host;
};

__attribute__ ((noinline)) void runEngineBlock (EngineRig& rig)
{
    rig.process();
}

/** The built bundle loaded through JUCE's VST3 hosting: the plug-in as a host runs it, the
    parameter changes arriving through the VST3 process call. */
class HostedRig : public BandRig
{
public:
    HostedRig (int upsamplingCode, int ramping, int mode, bool linearPhase) : BandRig (ramping)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, juce::File (TESSALINE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName());
        juce::String error;
        if (! found.isEmpty())
            instance = format.createInstanceFromDescription (*found[0], hostRate, blockSize, error);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "could not load the bundle: %s\n", error.toRawUTF8());
            std::exit (1);
        }

        setUp (upsamplingCode, mode, linearPhase);
        // The set-up parameters reach the plug-in with the first process calls; its rebuild
        // runs on the message thread.
        for (int i = 0; i < 4; ++i)
        {
            process();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }

    int latency() const { return instance->getLatencySamples(); }

private:
    void prepare() override
    {
        instance->setRateAndBufferSizeDetails (hostRate, blockSize);
        instance->prepareToPlay (hostRate, blockSize);
    }

    void processBlock (juce::AudioBuffer<float>& b) override { instance->processBlock (b, midi); }

    void setPlain (int entry, float plain) override
    {
        // The host index and the value mapping of the entry's parameter, from the table.
        const auto& table = parameterInfoTable();
        for (int i = 0; i < numParameters; ++i)
        {
            if (table[(size_t) i].tableEntry == entry)
            {
                const auto mapping = createParameter (table[(size_t) i], table[(size_t) i].defaultValue);
                instance->getParameters()[i]->setValueNotifyingHost (mapping->convertTo0to1 (plain));
                return;
            }
        }
    }

    juce::MidiBuffer midi;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

__attribute__ ((noinline)) void runHostedBlock (HostedRig& rig)
{
    rig.process();
}

//==============================================================================
void reportAudioRate (benchmark::State& state)
{
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter ((double) state.iterations() * blockSize / hostRate,
                                                              benchmark::Counter::kIsRate);
}

void floorBenchmark (benchmark::State& state)
{
    FloorRig rig ((int) state.range (0));
    for (auto _ : state)
    {
        runFloorBlock (rig);
        benchmark::DoNotOptimize (rig.outLeft.data());
        benchmark::ClobberMemory();
    }
    reportAudioRate (state);
}

void pairedBenchmark (benchmark::State& state)
{
    FloorRig rig ((int) state.range (0));
    for (auto _ : state)
    {
        runPairedBlock (rig);
        benchmark::DoNotOptimize (rig.outLeft.data());
        benchmark::ClobberMemory();
    }
    reportAudioRate (state);
}

void engineBenchmark (benchmark::State& state)
{
    EngineRig rig ((int) state.range (0), state.range (1) != 0);
    for (int i = 0; i < 20; ++i) // past the mute that follows the set-up's latency
        rig.process();

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.nextTargets();
        state.ResumeTiming();
        runEngineBlock (rig);
        benchmark::ClobberMemory();
    }
    reportAudioRate (state);
}

/** The worst and the median of some callbacks' times (sorted here), in milliseconds and as
    fractions of a callback's real-time budget (512 / 48000 s). */
void reportWorstAndMedian (benchmark::State& state, std::vector<double>& seconds, const std::string& prefix)
{
    std::sort (seconds.begin(), seconds.end());
    const double budget = blockSize / hostRate;
    const double worst = seconds.back(), median = seconds[seconds.size() / 2];
    state.counters[prefix + "worst_ms"] = worst * 1000.0;
    state.counters[prefix + "median_ms"] = median * 1000.0;
    state.counters["worst_budget"] = worst / budget;
    state.counters["median_budget"] = median / budget;
}

/** Callback by callback over whole cycles of the list, past the mute and the warm-up. */
void callbackBenchmark (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    EngineRig rig ((int) state.range (1), state.range (2) != 0, mode, true);
    const int latency = rig.engine().getCurrentLatency();
    for (int i = 0; i < (2 * latency) / blockSize + 4; ++i)
        rig.process();

    std::vector<double> seconds;
    seconds.reserve ((size_t) state.max_iterations);
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.nextTargets();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        runEngineBlock (rig);
        benchmark::ClobberMemory();
        seconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    reportWorstAndMedian (state, seconds, "");
    if (std::getenv ("TESSALINE_BENCH_TOP") != nullptr)
        for (size_t i = seconds.size() - std::min<size_t> (8, seconds.size()); i < seconds.size(); ++i)
            std::fprintf (stderr, "%.3f ms\n", seconds[i] * 1000.0);
    state.counters["list_MB"] = (double) rig.engine().getListMemoryBytes() / (1024.0 * 1024.0);

    // The callbacks that end a cycle are the longest, one per cycle: the median of those is
    // steadier than the worst on a busy machine.
    const size_t cycleEnds = (size_t) latency / 2 >= blockSize ? seconds.size() * blockSize / ((size_t) latency / 2) : 0;
    if (cycleEnds > 0)
        state.counters["cycle_end_ms"] = seconds[seconds.size() - 1 - cycleEnds / 2] * 1000.0;
    reportAudioRate (state);
}

void registerCallbackBenchmarks()
{
    // Six cycles of the list, or 200 callbacks for the shorter ones and Minimum Phase.
    auto add = [&] (int mode, int code, int ramp)
    {
        benchmark::RegisterBenchmark ("Callbacks", callbackBenchmark)
            ->Args ({ mode, code, ramp })
            ->ArgNames ({ "mode", "upsampling", "ramp" })
            ->Iterations (std::max (200, 6 * blockLengthOfMode (mode, false) / blockSize))
            ->Unit (benchmark::kMillisecond);
    };
    for (int mode : { modeLinearPhaseBest, modeLinearPhaseGood, modeLinearPhaseMedium, modeLinearPhaseLow, modeMinimumPhase })
        for (int code = upsamplingOff; code <= upsampling8x; ++code)
            add (mode, code, 0);
    // All seven bands ramping all the time: a design per band at every input sample.
    for (int mode : { modeLinearPhaseBest, modeLinearPhaseGood, modeLinearPhaseLow, modeMinimumPhase })
        add (mode, upsampling8x, 1);
}

//==============================================================================
/** The four paths that the instruction counts follow: Minimum Phase without upsampling and
    at 8x, and "Linear Phase Low" without upsampling and "Linear Phase Best" at 8x with all
    seven bands linear phase. */
struct PathSetting
{
    int mode, upsamplingCode;
};
constexpr PathSetting paths[] = { { modeMinimumPhase, upsamplingOff }, { modeMinimumPhase, upsampling8x },
                                  { modeLinearPhaseLow, upsamplingOff }, { modeLinearPhaseBest, upsampling8x } };

/** Forces a vector width for the engine in this process, and goes back to the widest. */
struct Width
{
    explicit Width (int w) { dsp::vectorWidth::force (w); }
    ~Width() { dsp::vectorWidth::force (0); }
};

/** Seconds of audio per CPU second of one path, with vectors of one width, in steady state
    over whole cycles of the list. */
void pathBenchmark (benchmark::State& state)
{
    const auto path = paths[state.range (0)];
    const int width = (int) state.range (1);
    if (! dsp::vectorWidth::isSupported (width))
    {
        state.SkipWithError ("the processor lacks this width");
        return;
    }
    const Width forced (width);
    EngineRig rig (path.upsamplingCode, false, path.mode, path.mode != modeMinimumPhase);
    for (int i = 0; i < (2 * rig.engine().getCurrentLatency()) / blockSize + 20; ++i)
        rig.process();
    for (auto _ : state)
    {
        runEngineBlock (rig);
        benchmark::ClobberMemory();
    }
    reportAudioRate (state);
}

/** "Linear Phase Best" at 8x, seven linear-phase bands, steady (ramp 0) or with all of them
    moving (ramp 1): every callback of ten cycles of the list timed, and the worst and the
    median of the ten callbacks that end a cycle, as fractions of the budget too. */
void cycleEndBenchmark (benchmark::State& state)
{
    const bool ramping = state.range (0) != 0;
    const int width = (int) state.range (1);
    if (! dsp::vectorWidth::isSupported (width))
    {
        state.SkipWithError ("the processor lacks this width");
        return;
    }
    const Width forced (width);
    constexpr int cycleBlocks = 32768 / blockSize, cycles = 10;
    EngineRig rig (upsampling8x, ramping, modeLinearPhaseBest, true);

    // Callbacks since the list started: the list's cycles start at its first sample.
    int callbacks = 0;
    for (; callbacks < 3 * cycleBlocks; ++callbacks)
    {
        rig.nextTargets();
        rig.process();
    }

    std::vector<double> cycleEnds;
    for (auto _ : state)
    {
        cycleEnds.clear();
        for (int i = 0; i < cycles * cycleBlocks; ++i, ++callbacks)
        {
            state.PauseTiming();
            rig.nextTargets();
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            runEngineBlock (rig);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            if ((callbacks + 1) % cycleBlocks == 0)
                cycleEnds.push_back (seconds);
        }
    }

    reportWorstAndMedian (state, cycleEnds, "cycle_end_");
}

/** The wavefront alone: the seven bands' stages over 4096 pairs, with vectors of a given
    width, and with new designs for every band every `every` pairs (0: none), as the
    time-reversed pass of "Linear Phase Best" meets them at 8x while all bands ramp. */
void wavefrontBenchmark (benchmark::State& state)
{
    const int width = (int) state.range (0), every = (int) state.range (1);
    if (! dsp::vectorWidth::isSupported (width))
    {
        state.SkipWithError ("the processor lacks this width");
        return;
    }
    dsp::vectorWidth::force (width);

    constexpr int length = 4096;
    std::array<QuorvelIIRFilter, numBands> a, b;
    std::vector<double> designs;
    for (size_t k = 0; k < numBands; ++k)
    {
        const auto& s = bandSettings[k];
        const auto d = designBand (s.gainDb, s.frequencyHz, s.bandwidthOctaves, s.type, s.slope, true, hostRate * 8);
        a[k].load (d, true);
        b[k].load (d, true);
    }
    std::vector<StageProgram::CoefficientChange> changes;
    if (every > 0)
    {
        for (int c = 0; c < length / every; ++c)
            for (size_t k = 0; k < numBands; ++k)
            {
                const auto& s = bandSettings[k];
                const auto d = designBand (s.gainDb + 0.001 * c, s.frequencyHz, s.bandwidthOctaves, s.type, s.slope, true, hostRate * 8);
                designs.insert (designs.end(), d.coefficients, d.coefficients + 5);
            }
        for (int c = 0; c < length / every; ++c)
            changes.push_back ({ -c * every, 0x7f, designs.data() + 35 * c });
    }

    StageProgram program;
    BandPath stereo;
    stereo.updateFlags (routingStereo);
    for (size_t k = 0; k < numBands; ++k)
        program.addBand ((int) k, stereo, a[k], b[k]);
    std::vector<StereoSample> x (length);
    const auto& in = noise();
    for (auto _ : state)
    {
        for (int n = 0; n < length; ++n)
            x[(size_t) n] = { in.left[(size_t) n % blockSize], in.right[(size_t) n % blockSize] };
        program.run (x.data(), length, changes.data(), (int) changes.size(), 0);
        benchmark::DoNotOptimize (x.data());
    }
    dsp::vectorWidth::force (0);
    state.counters["ns_per_pair"] = benchmark::Counter ((double) state.iterations() * length,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** One band design per call, with the inputs moving as in a ramp. */
void designBenchmark (benchmark::State& state)
{
    const auto& s = bandSettings[(size_t) state.range (0)];
    double offset = 0.0;
    for (auto _ : state)
    {
        offset = offset > 2.0 ? 0.0 : offset + 0.001;
        auto band = designBand (s.gainDb + offset, s.frequencyHz * (1.0 + 0.1 * offset), s.bandwidthOctaves + offset,
                                s.type, s.slope, false, hostRate);
        benchmark::DoNotOptimize (band);
    }
}

/** One band design per call through the designer that a moving band keeps: the gain moving
    alone (0), the frequency alone (1), the bandwidth alone (2) or all three (3), by the steps of
    a 20 ms ramp at 48 kHz; the others stay where they are. */
void designRampBenchmark (benchmark::State& state)
{
    const auto& s = bandSettings[(size_t) state.range (0)];
    const int moving = (int) state.range (1);
    const bool gain = moving == 0 || moving == 3, frequency = moving == 1 || moving == 3, bandwidth = moving == 2 || moving == 3;
    BandDesigner designer;
    double g = s.gainDb, f = s.frequencyHz, bw = s.bandwidthOctaves;
    int step = 0;
    for (auto _ : state)
    {
        if (++step == 960)
        {
            step = 0;
            g = s.gainDb, f = s.frequencyHz, bw = s.bandwidthOctaves;
        }
        g += gain ? 0.002 : 0.0;
        f *= frequency ? 1.0001 : 1.0;
        bw *= bandwidth ? 1.0002 : 1.0;
        benchmark::DoNotOptimize (designer.design (g, f, bw, s.type, s.slope, false, hostRate));
    }
}

BENCHMARK (designBenchmark)->Name ("Design")->ArgName ("band")->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (designRampBenchmark)->Name ("DesignRamp")->ArgNames ({ "band", "moving" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 } });
BENCHMARK (floorBenchmark)->Name ("Floor")->ArgName ("upsampling")->DenseRange (0, 3);
BENCHMARK (pairedBenchmark)->Name ("PairedCascade")->ArgName ("upsampling")->DenseRange (0, 3);
BENCHMARK (pathBenchmark)->Name ("Path")->ArgNames ({ "path", "width" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 2, 4, 8 } })->Iterations (10 * 32768 / blockSize);
BENCHMARK (cycleEndBenchmark)->Name ("CycleEnd")->ArgNames ({ "ramp", "width" })->ArgsProduct ({ { 0, 1 }, { 2, 4, 8 } })->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (wavefrontBenchmark)->Name ("Wavefront")->ArgNames ({ "width", "every" })->ArgsProduct ({ { 2, 4, 8 }, { 0, 8, 1 } });
BENCHMARK (engineBenchmark)->Name ("Engine")->ArgNames ({ "upsampling", "ramp" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } });

//==============================================================================
/** The process's resident bytes, as the kernel counts them. */
size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (size_t) resident * (size_t) sysconf (_SC_PAGESIZE);
}

/** Runs a rig for some cycles of its list, ramping or at rest. */
void runCycles (EngineRig& rig, int cycles, bool ramping)
{
    const int blocks = cycles * std::max (1, rig.engine().getCurrentLatency() / 2 / blockSize);
    for (int i = 0; i < blocks; ++i)
    {
        if (ramping)
            rig.nextTargets();
        rig.process();
    }
}

/** "--memory": the block list's resident bytes per mode and factor, at rest, while and after
    all seven bands ramp at every sample for three cycles, against the floor that the audio of
    its three slots needs (input, reversed output and tail per node as doubles: 144 bytes a
    node), and what one engine adds to the process's resident memory. */
int memoryReport()
{
    // Large blocks straight from the kernel and back to it when freed, so that what one
    // engine adds does not hide in what an earlier one left to the allocator.
    mallopt (M_MMAP_THRESHOLD, 64 * 1024);
    mallopt (M_TRIM_THRESHOLD, 64 * 1024);
    {
        EngineRig warmUp (upsamplingOff, false); // what the first engine brings once
        runCycles (warmUp, 2, false);
    }
    // An engine without a list, whose memory the others share.
    size_t withoutList = 0;
    {
        const size_t before = residentBytes();
        EngineRig rig (upsamplingOff, true, modeMinimumPhase, true);
        runCycles (rig, 4, true);
        withoutList = residentBytes() - before;
    }
    std::printf ("Resident bytes. An engine in Minimum Phase adds %zu to the process; engine_rest and engine_ramp are what "
                 "one engine adds in the mode, at rest and while all bands ramp.\n",
                 withoutList);
    std::printf ("%-5s %2s %6s %9s %9s %7s %9s %7s %9s %11s %11s\n", "mode", "x", "N", "floor_B", "rest_B", "rest/fl",
                 "ramped_B", "ramp/fl", "after_B", "engine_rest", "engine_ramp");
    for (const int mode : { modeLinearPhaseLow, modeLinearPhaseBest })
    {
        for (int code = upsamplingOff; code <= upsampling8x; ++code)
        {
            const size_t before = residentBytes();
            EngineRig rig (code, true, mode, true);
            runCycles (rig, 4, false); // past the mute and the two silent cycles
            const size_t rest = rig.engine().getListMemoryBytes();
            const size_t engineAdded = residentBytes() - before;
            runCycles (rig, 3, true);
            const size_t ramped = rig.engine().getListMemoryBytes();
            const size_t engineRamped = residentBytes() - before;
            runCycles (rig, 3, false);
            const size_t after = rig.engine().getListMemoryBytes();

            const int n = blockLengthOfMode (mode, false);
            const size_t floor = (size_t) n * (size_t) factorOfCode (code) * 144;
            std::printf ("%-5s %2d %6d %9zu %9zu %7.3f %9zu %7.3f %9zu %11zu %11zu\n", mode == modeLinearPhaseLow ? "Low" : "Best",
                         factorOfCode (code), n, floor, rest, (double) rest / (double) floor, ramped, (double) ramped / (double) floor,
                         after, engineAdded, engineRamped);
        }
    }
    return 0;
}

int profile (int argc, char** argv)
{
    if (argc < 6)
        return 2;
    const bool engine = std::strcmp (argv[2], "engine") == 0;
    const int code = std::atoi (argv[3]);
    const int ramping = std::atoi (argv[4]);
    const int blocks = std::atoi (argv[5]);
    const int mode = argc > 6 ? std::atoi (argv[6]) : 5; // a linear-phase mode sets every band linear phase
    const Width forced (argc > 7 ? std::atoi (argv[7]) : 0); // the engine linked here only

    if (std::strcmp (argv[2], "host") == 0)
    {
        HostedRig rig (code, ramping, mode, mode != modeMinimumPhase);
        // Past the mute and the list's two silent cycles.
        for (int i = 0; i < (2 * rig.latency()) / blockSize + 20; ++i)
        {
            rig.nextTargets();
            rig.process();
        }
        for (int i = 0; i < blocks; ++i)
        {
            rig.nextTargets();
            runHostedBlock (rig);
        }
    }
    else if (engine)
    {
        EngineRig rig (code, ramping, mode, mode != modeMinimumPhase);
        for (int i = 0; i < 20; ++i)
            rig.process();
        std::vector<double> seconds;
        seconds.reserve ((size_t) std::max (blocks, 0));
        for (int i = 0; i < blocks; ++i)
        {
            rig.nextTargets();
            const auto start = std::chrono::steady_clock::now();
            runEngineBlock (rig);
            seconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }

        // The longest callbacks, one per cycle of the list in the linear-phase modes: the
        // fastest of them shows their cost with the least disturbance from the machine.
        const int halfLatency = rig.engine().getCurrentLatency() / 2;
        std::sort (seconds.begin(), seconds.end());
        if (halfLatency >= blockSize && ! seconds.empty())
        {
            const size_t cycleEnds = std::max<size_t> (1, seconds.size() * blockSize / (size_t) halfLatency);
            std::printf ("cycle-end callbacks: fastest %.3f ms, median %.3f ms; other callbacks: median %.3f ms\n",
                         seconds[seconds.size() - cycleEnds] * 1000.0, seconds[seconds.size() - 1 - cycleEnds / 2] * 1000.0,
                         seconds[(seconds.size() - cycleEnds) / 2] * 1000.0);
        }
    }
    else
    {
        FloorRig rig (code);
        for (int i = 0; i < blocks; ++i)
            runFloorBlock (rig);
    }
    return 0;
}
} // namespace

/** "--callbacks <mode> <upsampling code> <callback size> <seconds> <ramp 0|1> [width]": the
    engine linked here as a host's audio thread runs it in real time: each callback starts at
    its time and the thread sleeps until the next one. Prints the worst and the median callback
    as fractions of the budget, the worst callback that ends no cycle of the list, how many
    callbacks took more than half the budget, and the page faults and context switches of the
    run (after three cycles of warming up). */
int pacedCallbacks (int argc, char** argv)
{
    if (argc < 7)
        return 2;
    const int mode = std::atoi (argv[2]), code = std::atoi (argv[3]), size = std::atoi (argv[4]);
    const double runSeconds = std::atof (argv[5]);
    const int ramping = std::atoi (argv[6]); // the kinds of --profile
    const Width forced (argc > 7 ? std::atoi (argv[7]) : 0);
    if (size < 1 || blockSize % size != 0)
        return 2;

    EngineRig rig (code, ramping, mode, mode != modeMinimumPhase, size);
    const int cycleCallbacks = std::max (1, blockLengthOfMode (mode, false) / size);
    long callback = 0;
    for (; callback < 3L * cycleCallbacks + (2L * rig.engine().getCurrentLatency()) / size; ++callback)
    {
        rig.nextTargets();
        rig.process();
    }

    using clock = std::chrono::steady_clock;
    const double budget = size / hostRate;
    const auto period = std::chrono::duration_cast<clock::duration> (std::chrono::duration<double> (budget));
    const long count = (long) (runSeconds / budget);
    std::vector<double> seconds ((size_t) count);
    double worstOther = 0.0;
    std::vector<double> cycleEnds;
    cycleEnds.reserve ((size_t) (count / cycleCallbacks + 1));
    long overHalf = 0;
    const bool spin = std::getenv ("TESSALINE_BENCH_SPIN") != nullptr; // wait busy, never sleep
    rusage before {}, after {};
    getrusage (RUSAGE_THREAD, &before);
    auto deadline = clock::now();
    for (long i = 0; i < count; ++i, ++callback)
    {
        if (spin)
            while (clock::now() < deadline) {}
        else
            std::this_thread::sleep_until (deadline);
        deadline += period;
        rig.nextTargets();
        const auto start = clock::now();
        runEngineBlock (rig);
        const double took = std::chrono::duration<double> (clock::now() - start).count();
        seconds[(size_t) i] = took;
        overHalf += took > 0.5 * budget ? 1 : 0;
        if ((callback + 1) % cycleCallbacks != 0)
            worstOther = std::max (worstOther, took);
        else
            cycleEnds.push_back (took);
    }
    getrusage (RUSAGE_THREAD, &after);

    std::sort (seconds.begin(), seconds.end());
    std::sort (cycleEnds.begin(), cycleEnds.end());
    if (! cycleEnds.empty())
        std::printf ("  callbacks that end a cycle: median %.3f ms, worst %.3f ms (%.2f of the budget)\n",
                     cycleEnds[cycleEnds.size() / 2] * 1000.0, cycleEnds.back() * 1000.0, cycleEnds.back() / budget);
    std::printf ("mode %d, upsampling code %d, %d-sample callbacks at 48 kHz (budget %.3f ms), %s, %ld callbacks:\n"
                 "  worst %.3f ms (%.2f of the budget), median %.4f ms, worst not ending a cycle %.3f ms (%.2f); "
                 "over half the budget: %ld; page faults %ld, context switches %ld voluntary %ld involuntary\n",
                 mode, code, size, budget * 1000.0, ramping == 0 ? "at rest" : ramping == 1 ? "all bands moving" : ramping == 2 ? "gains moving" : "frequencies moving", count,
                 seconds.back() * 1000.0, seconds.back() / budget, seconds[seconds.size() / 2] * 1000.0, worstOther * 1000.0,
                 worstOther / budget, overHalf, after.ru_minflt + after.ru_majflt - before.ru_minflt - before.ru_majflt,
                 after.ru_nvcsw - before.ru_nvcsw, after.ru_nivcsw - before.ru_nivcsw);
    return 0;
}

int main (int argc, char** argv)
{
    // The plug-in reads and writes the user settings store: keep it away from the real one.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaline-bench", "", false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        if (argc > 1 && std::strcmp (argv[1], "--profile") == 0)
        {
            result = profile (argc, argv);
        }
        else if (argc > 1 && std::strcmp (argv[1], "--memory") == 0)
        {
            result = memoryReport();
        }
        else if (argc > 1 && std::strcmp (argv[1], "--callbacks") == 0)
        {
            result = pacedCallbacks (argc, argv);
        }
        else
        {
            benchmark::Initialize (&argc, argv);
            registerCallbackBenchmarks();
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
    }
    home.deleteRecursively();
    return result;
}
