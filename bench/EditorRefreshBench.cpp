// The open editor's cost on the message thread, in per cent of one core.
//
// The editor is put on screen in a window of its own (run it under a display: xvfb-run -a -s
// "-screen 0 1280x1024x24"), and a thread of this program plays the host's audio thread: it
// feeds pink noise at about -20 dBFS through processBlock in blocks of 512 at 48 kHz, each
// block waiting for its time. The main thread is the message thread and runs JUCE's own
// blocking message loop. Four bands are on, so the display shows curves.
//
// Each case runs in a process of its own: the window is opened and the audio plays for a
// warm-up, then the message thread's CPU time (CLOCK_THREAD_CPUTIME_ID, so other programs on
// the machine do not count) is read over the measurement, divided by the wall time.
//   playing  the audio runs through the warm-up and the measurement;
//   stopped  the audio runs through the warm-up, then stops (the host stopped: no blocks at
//            all), and the measurement starts once the meters and the analyzer have had
//            time to settle.
// Two rows for reference, with the host stopped: the processor alone without a window (its
// engine's own message-thread timer), and the processor with an empty JUCE window of the
// largest size instead of the editor (what any window costs: JUCE's window polls its repaints
// at the display's refresh rate, 100 Hz under Xvfb, which reports none).
//
//   EditorRefreshBench [seconds per case, default 10] [repeats, default 1]
// prints one row per case (the median of the repeats and their range).
//   EditorRefreshBench --case <editor|empty|none> <width> <height> <analyzer 0|1> <playing|stopped> <seconds>
// runs one case and prints its figure alone.

#include "engine/BandDesign.h"
#include "processor/JucePlugin.h"
#include "settings/GlobalSettings.h"
#include "XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tessaline;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double warmUpSeconds = 4.0;
constexpr double settleSeconds = 6.0; // meters fall in about 2 s; JUCE's repaint timer stops 3 s after the last paint

/** What the case puts on screen. */
enum class Window
{
    editor,
    empty,
    none
};

struct Case
{
    const char* name;
    Window window;
    int width, height;
    bool analyzer, playing;
};

const Case cases[] = {
    { "642 x 370, analyzer off, playing", Window::editor, 642, 370, false, true },
    { "642 x 370, analyzer on, playing", Window::editor, 642, 370, true, true },
    { "1024 x 590, analyzer off, playing", Window::editor, 1024, 590, false, true },
    { "1024 x 590, analyzer on, playing", Window::editor, 1024, 590, true, true },
    { "642 x 370, analyzer off, stopped", Window::editor, 642, 370, false, false },
    { "642 x 370, analyzer on, stopped", Window::editor, 642, 370, true, false },
    { "1024 x 590, analyzer off, stopped", Window::editor, 1024, 590, false, false },
    { "1024 x 590, analyzer on, stopped", Window::editor, 1024, 590, true, false },
    { "reference: no window, stopped", Window::none, 1024, 590, false, false },
    { "reference: empty window 1024 x 590, stopped", Window::empty, 1024, 590, false, false },
};

const char* const windowNames[] = { "editor", "empty", "none" };

double threadCpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void setPlain (JucePlugin& plugin, int entry, float plain)
{
    auto* p = plugin.parameterTable[(size_t) entry];
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

/** A low shelf, two peaks and a high-pass: curves in three groups. */
void setBands (JucePlugin& plugin)
{
    struct Band { int band, type, routing; float freqHz, gainDb; };
    const Band bands[] = { { 0, filterHighPass, 1, 40.0f, 0.0f }, { 1, filterLowShelf, 1, 150.0f, 3.0f },
                           { 3, filterPeaking, 2, 1200.0f, -4.5f }, { 5, filterPeaking, 4, 6000.0f, 2.0f } };
    for (const auto& b : bands)
    {
        setPlain (plugin, bandEntry (kindType, b.band), (float) b.type);
        setPlain (plugin, bandEntry (kindFrequency, b.band), b.freqHz);
        setPlain (plugin, bandEntry (kindGain, b.band), b.gainDb);
        setPlain (plugin, bandEntry (kindRouting, b.band), (float) b.routing);
    }
    setPlain (plugin, entryResol, 1.0f);
}

/** Paul Kellet's filter of white noise: pink within 0.05 dB from 10 Hz up. */
class PinkNoise
{
public:
    float next()
    {
        const double white = dist (rng);
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        return (float) (pink * 0.03);
    }

private:
    std::mt19937 rng { 1 };
    std::uniform_real_distribution<double> dist { -1.0, 1.0 };
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

/** One case in this process: the message thread's CPU share in per cent. */
double runCase (Window window, int width, int height, bool analyzer, bool playing, double seconds)
{
    test::ignoreXErrors();
    const juce::ScopedJuceInitialiser_GUI juceGui;

    if (auto store = GlobalSettings::getInstance())
        store->setValue (SettingsKeys::analyzer, analyzer ? "1" : "0");

    JucePlugin plugin;
    setBands (plugin);
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    plugin.editorWidth = width;
    plugin.editorHeight = height;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Component empty;
    juce::Component* onScreen = nullptr;
    if (window == Window::editor)
    {
        editor.reset (plugin.createEditorIfNeeded());
        onScreen = editor.get();
    }
    else if (window == Window::empty)
    {
        empty.setSize (width, height);
        onScreen = &empty;
    }
    if (onScreen != nullptr)
    {
        onScreen->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        onScreen->setVisible (true);
    }

    std::atomic<bool> audioRuns { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        PinkNoise noise;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> (blockSize / sampleRate));
        auto deadline = std::chrono::steady_clock::now();
        while (audioRuns.load())
        {
            for (int n = 0; n < blockSize; ++n)
            {
                const float s = noise.next();
                buffer.setSample (0, n, s);
                buffer.setSample (1, n, s);
            }
            plugin.processBlock (buffer, midi);
            deadline += period;
            std::this_thread::sleep_until (deadline);
        }
    });

    clockid_t messageThreadClock {};
    pthread_getcpuclockid (pthread_self(), &messageThreadClock);

    double share = 0.0;
    std::thread control ([&]
    {
        auto sleepFor = [] (double s) { std::this_thread::sleep_for (std::chrono::duration<double> (s)); };
        sleepFor (warmUpSeconds);
        if (! playing)
        {
            audioRuns = false;
            sleepFor (settleSeconds);
        }

        const double cpu0 = threadCpuSeconds (messageThreadClock);
        const auto wall0 = std::chrono::steady_clock::now();
        sleepFor (seconds);
        const double cpu1 = threadCpuSeconds (messageThreadClock);
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();
        share = 100.0 * (cpu1 - cpu0) / wall;

        audioRuns = false;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    control.join();
    audio.join();

    if (editor != nullptr)
        plugin.editorBeingDeleted (editor.get());
    editor.reset();
    return share;
}

/** Runs one case in a child process of this program and reads its figure; negative on failure. */
double runCaseInChild (const Case& c, double seconds)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess child;
    juce::StringArray args { self, "--case", windowNames[(int) c.window], juce::String (c.width), juce::String (c.height),
                             c.analyzer ? "1" : "0", c.playing ? "playing" : "stopped", juce::String (seconds) };
    if (! child.start (args, juce::ChildProcess::wantStdOut))
        return -1.0;
    const auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    const auto lines = juce::StringArray::fromLines (out.trim());
    return lines.isEmpty() ? -1.0 : lines[lines.size() - 1].getDoubleValue();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 8 && std::string (argv[1]) == "--case")
    {
        // The plug-in reads and writes the user settings store: keep it away from the real one.
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("tessaline-editor-bench", "", false);
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        const std::string window = argv[2];
        const double share = runCase (window == "empty" ? Window::empty : window == "none" ? Window::none : Window::editor,
                                      std::atoi (argv[3]), std::atoi (argv[4]), std::atoi (argv[5]) != 0,
                                      std::string (argv[6]) == "playing", std::atof (argv[7]));
        home.deleteRecursively();
        std::printf ("%.3f\n", share);
        return 0;
    }

    const double seconds = argc >= 2 ? std::atof (argv[1]) : 10.0;
    const int repeats = argc >= 3 ? std::max (1, std::atoi (argv[2])) : 1;

    std::printf ("message thread, %% of one core (%.0f s per case, %d run%s each)\n", seconds, repeats, repeats > 1 ? "s" : "");
    for (const auto& c : cases)
    {
        std::vector<double> shares;
        for (int r = 0; r < repeats; ++r)
            shares.push_back (runCaseInChild (c, seconds));
        std::sort (shares.begin(), shares.end());
        std::printf ("  %-44s %6.2f", c.name, shares[shares.size() / 2]);
        if (repeats > 1)
            std::printf ("   (%.2f .. %.2f)", shares.front(), shares.back());
        std::printf ("\n");
        std::fflush (stdout);
    }
    return 0;
}
