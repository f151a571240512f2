// The silence that a change of the processing mode or the upsampling costs before its mute.
//
// A host's audio thread is played by a thread of this program that processes blocks of a
// constant signal in real time (each block waits for its time) and automates the change
// before a block, as hosts do; the main thread is the message thread and runs its loop.
// Every band is off, so the output is the input, the new latency late, once the mute of
// max(block size, new latency) has run; the silence before the mute is the silent output
// from the change on, less the mute and the new latency. For each case: median and worst
// over 100 changes, and how many changes cost how many blocks.
//
// The offline part renders the same changes as fast as possible and prints the silence
// after each change: there it must be the mute alone.
//
// Then how long a rebuild holds the engine's lock on the message thread (blocks that meet
// it are silent): Minimum Phase to each linear-phase mode and back at 48 kHz, x8.
//
// Last (or alone, with --pool), a host that processes on a pool of 20 threads in turn and
// automates the processing mode (Minimum Phase <-> Linear Phase Best) and the upsampling
// (Auto <-> off): the longest call on a pool thread (the automation and the block together),
// and per change the silence before the mute.

#include "engine/TestEngineHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tessaline;

namespace
{
struct Setup
{
    int mode, upsampling;
};

struct Case
{
    const char* name;
    double rate;
    int blockSize;
    Setup a, b; // the changes go back and forth between these
    int latencyA, latencyB;
};

const Case cases[] = {
    { "44.1 kHz, blocks of 512, Minimum Phase: upsampling Auto (x8) <-> off", 44100.0, 512, { modeMinimumPhase, upsamplingAuto }, { modeMinimumPhase, upsamplingOff }, 4, 0 },
    { "44.1 kHz, blocks of 64, Minimum Phase: upsampling Auto (x8) <-> off", 44100.0, 64, { modeMinimumPhase, upsamplingAuto }, { modeMinimumPhase, upsamplingOff }, 4, 0 },
    { "44.1 kHz, blocks of 2048, Minimum Phase: upsampling Auto (x8) <-> off", 44100.0, 2048, { modeMinimumPhase, upsamplingAuto }, { modeMinimumPhase, upsamplingOff }, 4, 0 },
    { "48 kHz, blocks of 512, x8: Minimum Phase <-> Linear Phase Low", 48000.0, 512, { modeMinimumPhase, upsampling8x }, { modeLinearPhaseLow, upsampling8x }, 4, 8196 },
};

constexpr int changes = 100;
constexpr int settleBlocks = 3;

void set (test::TestEngineHost& plugin, int entry, int code)
{
    auto* p = plugin.parameterTable[(size_t) entry];
    p->setValueNotifyingHost (p->convertTo0to1 ((float) code));
}

/** Changes what differs between two set-ups, as host automation does. */
void change (test::TestEngineHost& plugin, const Setup& from, const Setup& to)
{
    if (to.mode != from.mode)
        set (plugin, entryProcessingMode, to.mode);
    if (to.upsampling != from.upsampling)
        set (plugin, entryUpsampling, to.upsampling);
}

/** Per change: the silent host samples before its mute, and the mute's length. */
struct Silence
{
    int beforeMute, mute;
};

std::vector<Silence> measure (const Case& c, bool offline)
{
    test::TestEngineHost plugin;
    plugin.setNonRealtime (offline);
    set (plugin, entryProcessingMode, c.a.mode);
    set (plugin, entryUpsampling, c.a.upsampling);
    plugin.prepareToPlay (c.rate, c.blockSize);

    std::vector<Silence> silences;
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, c.blockSize);
        const auto period = std::chrono::duration<double> (c.blockSize / c.rate);
        auto deadline = std::chrono::steady_clock::now();
        // Hosts apply automation in the call that processes the block, right before it.
        auto block = [&] (const std::function<void()>& automation = {})
        {
            if (! offline)
            {
                deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                std::this_thread::sleep_until (deadline);
            }
            if (automation)
                automation();
            for (int ch = 0; ch < 2; ++ch)
                std::fill_n (buffer.getWritePointer (ch), c.blockSize, 0.5f);
            plugin.engine->process (buffer, false);
        };
        auto silentSamples = [&]
        {
            int n = 0;
            while (n < c.blockSize && buffer.getSample (0, n) == 0.0f)
                ++n;
            return n;
        };

        // Settled: the output is the input.
        for (int i = 0; i < 40 || buffer.getSample (0, c.blockSize - 1) == 0.0f; ++i)
            block();

        for (int k = 0; k < changes; ++k)
        {
            const bool toB = k % 2 == 0;
            int silent = 0;
            for (bool first = true;; first = false)
            {
                if (first)
                    block ([&] { change (plugin, toB ? c.a : c.b, toB ? c.b : c.a); });
                else
                    block();
                const int s = silentSamples();
                silent += s;
                if (s < c.blockSize)
                    break;
            }
            const int latency = toB ? c.latencyB : c.latencyA;
            // The mute is counted from the rebuild, which starts a block: whole blocks before it.
            const int mute = std::max (c.blockSize, latency);
            const int before = (silent - latency - mute) / c.blockSize * c.blockSize;
            silences.push_back ({ before, silent - latency - before });
            for (int i = 0; i < settleBlocks; ++i)
                block();
        }
        done = true;
    });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    audio.join();
    return silences;
}

void report (const Case& c, const std::vector<Silence>& measured, bool offline)
{
    std::vector<int> silences, mutes;
    size_t worstChange = 0;
    for (const auto& m : measured)
    {
        if (m.beforeMute > measured[worstChange].beforeMute)
            worstChange = silences.size();
        silences.push_back (m.beforeMute);
        mutes.push_back (m.mute);
    }
    std::sort (silences.begin(), silences.end());
    std::sort (mutes.begin(), mutes.end());
    const int median = silences[silences.size() / 2];
    const int worst = silences.back();
    std::printf ("%s%s\n", c.name, offline ? " (offline)" : "");
    std::printf ("  silence before the mute over %d changes: median %d samples (%.2f ms), worst %d samples (%.2f ms, change %d), best %d\n",
                 (int) silences.size(), median, 1000.0 * median / c.rate, worst, 1000.0 * worst / c.rate, (int) worstChange + 1,
                 silences.front());

    std::map<int, int> byBlocks;
    for (const int s : silences)
        ++byBlocks[s / c.blockSize];
    std::printf ("  changes by silent blocks:");
    for (const auto& [blocks, count] : byBlocks)
        std::printf (" %d: %d", blocks, count);
    const int wait = (int) (c.rate * Algo::rebuildWaitSeconds);
    std::printf ("   (bound: %d blocks)\n", std::max (1, (wait + c.blockSize - 1) / c.blockSize));
    std::printf ("  mute measured: %d to %d samples; max(block size, new latency): %d or %d\n", mutes.front(), mutes.back(),
                 std::max (c.blockSize, c.latencyA), std::max (c.blockSize, c.latencyB));
}
/** Milliseconds that a change from Minimum Phase into a mode, and back, takes on this thread. */
void reportRebuildTimes()
{
    test::TestEngineHost plugin;
    set (plugin, entryProcessingMode, modeMinimumPhase);
    set (plugin, entryUpsampling, upsampling8x);
    plugin.prepareToPlay (48000.0, 512);

    const char* names[] = { "Best", "Good", "Medium", "Low" };
    for (int mode = 0; mode < 4; ++mode)
    {
        std::vector<double> into, back;
        for (int i = 0; i < 7; ++i)
        {
            auto start = std::chrono::steady_clock::now();
            set (plugin, entryProcessingMode, mode);
            into.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            start = std::chrono::steady_clock::now();
            set (plugin, entryProcessingMode, modeMinimumPhase);
            back.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }
        std::sort (into.begin(), into.end());
        std::sort (back.begin(), back.end());
        std::printf ("rebuild holding the lock, 48 kHz x8, Minimum Phase -> Linear Phase %s: median %.2f ms, worst %.2f ms; back: median %.2f ms\n",
                     names[mode], into[into.size() / 2], into.back(), back[back.size() / 2]);
    }
}
/** A host's pool of threads processing the plug-in's blocks in turn, in real time, with
    changes between Minimum Phase and a linear-phase mode, and of the upsampling in both. */
void reportPool (int linearMode, const char* modeName)
{
    constexpr int threads = 20, blockSize = 512;
    constexpr double rate = 48000.0;
    const Setup setups[] = { { 5, 4 }, { linearMode, 4 }, { linearMode, 0 }, { linearMode, 4 }, { modeMinimumPhase, upsamplingAuto }, { modeMinimumPhase, upsamplingOff }, { 5, 4 } };
    constexpr int numChanges = (int) std::size (setups) - 1;

    test::TestEngineHost plugin;
    set (plugin, entryProcessingMode, setups[0].mode);
    set (plugin, entryUpsampling, setups[0].upsampling);
    plugin.prepareToPlay (rate, blockSize);

    std::atomic<int> turn { 0 };
    std::atomic<bool> done { false };
    std::vector<double> callMs;
    std::vector<int> silentAfterChange;
    std::mutex results;
    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration<double> (blockSize / rate);

    // Each change waits until the output has come back and settled for a while.
    int changeIndex = 0, blocksSinceBack = -1, silentRun = 0;
    double worstChangeMs = 0.0; // the calls that carried a change, automation and block together
    bool counting = false;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back ([&, t]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int k = t;; k += threads)
            {
                while (turn.load() != k && ! done.load())
                    std::this_thread::yield();
                if (done.load())
                    return;
                std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (period * k));
                for (int ch = 0; ch < 2; ++ch)
                    std::fill_n (buffer.getWritePointer (ch), blockSize, 0.5f);

                const bool changeNow = blocksSinceBack >= 40 && changeIndex < numChanges;
                const auto before = std::chrono::steady_clock::now();
                if (changeNow)
                    change (plugin, setups[changeIndex], setups[changeIndex + 1]);
                plugin.engine->process (buffer, false);
                const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - before).count();

                int silent = 0;
                while (silent < blockSize && buffer.getSample (0, silent) == 0.0f)
                    ++silent;
                {
                    const std::lock_guard<std::mutex> g (results);
                    callMs.push_back (took);
                    if (changeNow)
                    {
                        worstChangeMs = std::max (worstChangeMs, took);
                        counting = true;
                        silentRun = 0;
                        blocksSinceBack = -1;
                        ++changeIndex;
                    }
                    if (counting)
                    {
                        silentRun += silent;
                        if (silent < blockSize)
                        {
                            counting = false;
                            silentAfterChange.push_back (silentRun);
                            blocksSinceBack = 0;
                        }
                    }
                    else if (blocksSinceBack >= 0)
                        ++blocksSinceBack;
                    else if (silent == 0)
                        blocksSinceBack = 0;
                    if (changeIndex == numChanges && ! counting && blocksSinceBack >= 2)
                        done = true;
                }
                turn.store (k + 1);
            }
        });

    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    for (auto& t : pool)
        t.join();

    auto sorted = callMs;
    std::sort (sorted.begin(), sorted.end());
    std::printf ("pool of %d threads, 48 kHz, blocks of 512 (budget %.2f ms), Minimum Phase <-> %s: %zu calls, median %.3f ms, "
                 "worst %.3f ms; worst call carrying a change %.3f ms\n",
                 threads, 1000.0 * blockSize / rate, modeName, sorted.size(), sorted[sorted.size() / 2], sorted.back(), worstChangeMs);
    for (size_t i = 0; i < silentAfterChange.size(); ++i)
    {
        const auto& to = setups[i + 1];
        const int n = blockLengthOfMode (to.mode, false);
        const int latency = 2 * n + (to.upsampling == 0 ? 0 : 4);
        const int mute = std::max (blockSize, latency);
        const int beforeMute = silentAfterChange[i] - latency - mute;
        std::printf ("  change %zu (mode %d -> %d, upsampling %d -> %d): silent %d samples = mute %d + latency %d + %d before the mute (%d blocks, %.1f ms)\n",
                     i + 1, setups[i].mode, to.mode, setups[i].upsampling, to.upsampling, silentAfterChange[i], mute, latency,
                     beforeMute, beforeMute / blockSize, 1000.0 * beforeMute / rate);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const bool poolOnly = argc > 1 && std::string (argv[1]) == "--pool";
    // The plug-in reads and writes the user settings store: keep it away from the real one.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessaline-bench", "", false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        if (! poolOnly)
        {
            for (const auto& c : cases)
                report (c, measure (c, true), true);
            for (const auto& c : cases)
                report (c, measure (c, false), false);
            reportRebuildTimes();
        }
        reportPool (modeLinearPhaseLow, "Linear Phase Low");
        reportPool (modeLinearPhaseBest, "Linear Phase Best");
    }
    home.deleteRecursively();
    return 0;
}
