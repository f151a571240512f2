#pragma once

#include "ControlTestSupport.h"
#include "JuceEditorTestSupport.h"
#include "LookAndFeelTestSupport.h"
#include "MessageLoop.h"

#include <cmath>

namespace tessaline::test
{

/** A state of the editor whose picture is kept in tests/editor/pictures/<name>.png. */
struct PictureState
{
    const char* name;
    int width, height;
    bool analyzer, linearPhase, dragging;
};

inline void PrintTo (const PictureState& state, std::ostream* os)
{
    *os << state.name;
}

/** Every size with each pairing of the analyzer, the phase mode and a drag once. */
inline const PictureState pictureStates[] = {
    { "smallest-plain", 600, 345, false, false, false },
    { "smallest-analyzer-linear", 600, 345, true, true, false },
    { "smallest-analyzer-drag", 600, 345, true, false, true },
    { "smallest-linear-drag", 600, 345, false, true, true },
    { "default-plain", 642, 370, false, false, false },
    { "default-analyzer-linear", 642, 370, true, true, false },
    { "default-analyzer-drag", 642, 370, true, false, true },
    { "default-linear-drag", 642, 370, false, true, true },
    { "largest-plain", 1024, 590, false, false, false },
    { "largest-analyzer-linear", 1024, 590, true, true, false },
    { "largest-analyzer-drag", 1024, 590, true, false, true },
    { "largest-linear-drag", 1024, 590, false, true, true },
};

inline juce::File referencePictureFolder()
{
    return juce::File (TESSALINE_TEST_PICTURES);
}

/** The largest difference of two colours in any channel. */
inline int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

/** Compares two pictures pixel by pixel: equal when no channel of any pixel differs by more than
    the tolerance. The message counts the pixels that differ at all and the largest difference. */
inline ::testing::AssertionResult picturesMatch (const juce::Image& actual, const juce::Image& expected, int tolerance)
{
    if (actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "sizes differ: " << actual.getWidth() << " x " << actual.getHeight()
                                             << " against " << expected.getWidth() << " x " << expected.getHeight();
    int differing = 0, largest = 0;
    juce::Point<int> worst;
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const int d = channelDifference (actual.getPixelAt (x, y), expected.getPixelAt (x, y));
            differing += d > 0 ? 1 : 0;
            if (d > largest)
            {
                largest = d;
                worst = { x, y };
            }
        }
    auto result = largest <= tolerance ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    return result << differing << " pixels differ, by at most " << largest << " (at " << worst.x << ", " << worst.y << ")";
}

/** Compares a picture with its reference in tests/editor/pictures. The channels may differ by 2
    levels (anti-aliasing of a layer drawn again); the picture and, where they differ, a map of the
    differences go to the test artefacts. Without a reference the picture is saved there only. */
inline ::testing::AssertionResult matchesReferencePicture (const juce::Image& picture, const juce::String& name)
{
    constexpr int tolerance = 2;
    const auto file = referencePictureFolder().getChildFile (name + ".png");
    const auto opaque = picture.convertedToFormat (juce::Image::RGB);
    if (! file.existsAsFile())
    {
        saveArtefact (opaque, "picture-" + name);
        return ::testing::AssertionFailure() << "no reference picture " << file.getFullPathName()
                                             << "; this one is in the test artefacts";
    }

    const auto reference = juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::RGB);
    auto result = picturesMatch (opaque, reference, tolerance);
    if (! result)
    {
        saveArtefact (opaque, "picture-" + name);
        juce::Image map (juce::Image::RGB, picture.getWidth(), picture.getHeight(), true);
        for (int y = 0; y < map.getHeight() && y < reference.getHeight(); ++y)
            for (int x = 0; x < map.getWidth() && x < reference.getWidth(); ++x)
                map.setPixelAt (x, y, juce::Colour::greyLevel (std::min (1.0f, (float) channelDifference (opaque.getPixelAt (x, y), reference.getPixelAt (x, y)) / 8.0f)));
        saveArtefact (map, "picture-" + name + "-differences");
    }
    return result << " (" << name << ")";
}

/**
    An editor brought into one of the picture states by the same road as a user's: parameters
    written as the host does, analyzer windows and peaks handed over as the engine does, a drag
    on the display, refresh ticks driven by hand (the editor's own timer is stopped, so nothing
    moves between the steps).
*/
class EditorPicture : public EditorTest
{
protected:
    void SetUp() override {}

    void showState (const PictureState& state)
    {
        setting (SettingsKeys::analyzer, state.analyzer ? "1" : "0");
        plugin->prepareToPlay (48000.0, 512);
        plugin->editorWidth = state.width;
        plugin->editorHeight = state.height;
        openEditor();
        editor->stopTimer (0);

        setBands (state.linearPhase);
        tick();
        if (state.dragging)
            dragBand (3, { 60.0f, -15.0f });
        if (state.analyzer)
            for (int window = 0; window < 24; ++window)
                handOverWindow (window);
        tick();
        handOverPeaks (1.25f, 0.3f);
        tick();
    }

    /** Seven bands over every group, one of them selected; zoom 1, monitor all, output -3 dB. */
    void setBands (bool linearPhase)
    {
        struct Band { int type; float freqHz, gainDb, bandwidth; int slope, routing; bool linP; };
        const Band bands[numBands] = {
            { 2, 40.0f, 0.0f, 1.3f, 2, 1, true },      // high-pass
            { 3, 150.0f, 4.0f, 1.3f, 1, 1, false },    // low shelf
            { 0, 900.0f, -6.0f, 1.0f, 1, 2, false },   // peaks in L, R and M
            { 0, 3000.0f, 5.0f, 0.7f, 1, 3, false },
            { 0, 2000.0f, 3.0f, 2.0f, 1, 4, false },
            { 4, 9000.0f, -3.0f, 1.3f, 1, 1, false },  // high shelf
            { 1, 16000.0f, 0.0f, 1.3f, 3, 5, true },   // low-pass in S
        };
        for (int b = 0; b < numBands; ++b)
        {
            const auto& v = bands[b];
            hostSets (hostFirstType + b, (float) v.type);
            hostSets (hostFirstFreq + b, v.freqHz);
            hostSets (hostFirstGain + b, v.gainDb);
            hostSets (hostFirstBW + b, v.bandwidth);
            hostSets (hostFirstSlope + b, (float) v.slope);
            hostSets (hostFirstEna + b, (float) v.routing);
            hostSets (hostFirstLinP + b, v.linP ? 1.0f : 0.0f);
        }
        hostSets (hostResol, 1.0f);
        hostSets (hostMonitorMode, (float) monitorAll);
        hostSets (hostVolGain, -3.0f);
        hostSets (hostProcessingMode, linearPhase ? 2.0f : 5.0f);
        hostSets (hostSelectedBand, 6.0f);
    }

    /** The mouse enters the display, presses on a band's handle and drags it by an offset; the
        display's messages arrive and the next tick shows the band where it was dragged. */
    void dragBand (int band, juce::Point<float> offset)
    {
        auto& graph = editor->getGraph();
        const juce::Point<float> handle ((float) graph.getHandleX (band), (float) graph.getHandleY (band));
        const auto now = juce::Time::getCurrentTime();
        auto event = [&] (juce::Point<float> at)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &graph, &graph, now, handle, now, 1, true);
        };
        graph.mouseEnter (event (handle));
        graph.mouseDown (event (handle));
        graph.mouseDrag (event (handle + offset));
        ASSERT_TRUE (deliverPostedMessages());
        tick();
    }

    /** A window of two tones and a little noise, different for each number, as the engine
        hands it over. */
    void handOverWindow (int number)
    {
        juce::Random random (number + 1);
        for (int n = 0; n < JucePlugin::analyzerSize; ++n)
            plugin->analyzerBuffer[n] = 0.3 * std::sin (0.07 * (n + number * 1024)) + 0.05 * std::sin (0.9 * n)
                                      + 0.02 * (2.0 * random.nextDouble() - 1.0);
        plugin->analyzerDataReady = 1;
        editor->updateAnalyzerSpectrum();
    }

    void handOverPeaks (float left, float right)
    {
        plugin->peakLeft = left;
        plugin->peakRight = right;
    }

    ScopedPluginLook look;
};

/**
    Holds a component as a window holds its content and records every area that the component or
    its children ask to be repainted, in the component's coordinates. It also keeps the picture
    such a window would show: the areas asked for, and only those, painted again after each step.
*/
class RepaintRecorder : public juce::Component
{
public:
    explicit RepaintRecorder (juce::Component& c) : content (c)
    {
        setBounds (content.getLocalBounds());
        addAndMakeVisible (content);
        setCachedComponentImage (new Recorder (*this));
        setVisible (true);
        screen = render (content);
    }

    ~RepaintRecorder() override { setCachedComponentImage (nullptr); }

    /** The areas asked for since the last call, and forgets them. */
    juce::RectangleList<int> takeAreas()
    {
        auto taken = areas;
        areas.clear();
        return taken;
    }

    /** Paints the areas asked for since the last call into the kept picture, as a window does
        (cleared, then the content painted within them alone), and returns them. */
    juce::RectangleList<int> paintAreasAskedFor()
    {
        const auto asked = takeAreas();
        {
            juce::Graphics g (screen);
            for (const auto& area : asked)
                screen.clear (area);
            g.reduceClipRegion (asked);
            if (! asked.isEmpty())
                content.paintEntireComponent (g, true);
        }
        return asked;
    }

    const juce::Image& getScreen() const noexcept { return screen; }

private:
    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder (RepaintRecorder& r) : owner (r) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            owner.areas.add (area);
            return false;
        }
        void releaseResources() override {}
        RepaintRecorder& owner;
    };

    juce::Component& content;
    juce::RectangleList<int> areas;
    juce::Image screen;
};

} // namespace tessaline::test
