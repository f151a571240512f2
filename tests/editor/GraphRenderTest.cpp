/*
 * Renders a Graph display's background and full picture into images and checks chosen pixels. The
 * checks cover the gradient and grid, the dB and frequency labels at each zoom, the analyzer
 * scale, which curve groups each monitor mode shows, handles while the mouse is inside, and that
 * updates made step by step match a freshly built display. The helpers find label ink by colour,
 * measure text in a fixed font, and map a frequency to the column the tests expect, starting at 16
 * Hz at x 32. backgroundAtZoom sets the zoom entry, re-renders the background and copies it, so
 * earlier images survive later renders.
 */
#include "GraphTestSupport.h"
#include "EditorPictures.h"
#include "LookAndFeelTestSupport.h"

#include <cmath>

namespace tessaline
{
namespace
{

using test::BandValues;
using test::pixelIs;

const juce::Colour gridColour (Graph::gridColour);

bool isLabelPixel (juce::Colour c)
{
    // The gradient's top is 0x808080 grey and gets darker downward, so its pixels stay below these
    // thresholds and are never taken for label ink.
    return c.getRed() > 0xa0 && c.getGreen() > 0xa0;
}

/** The columns of an area that hold label-coloured pixels: first and last, or (-1, -1). */
juce::Range<int> labelExtent (const juce::Image& image, juce::Rectangle<int> area)
{
    // Columns are scanned left to right and each column top to bottom. The break after the first
    // label pixel moves on to the next column, because only whether a column holds ink matters. If
    // no column holds ink the result stays (-1, -1).
    int first = -1, last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (isLabelPixel (image.getPixelAt (x, y)))
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last };
}

int textWidth (const juce::String& text)
{
    // Rounded to whole pixels. The label checks assume the display draws its labels in this font
    // and size.
    return juce::roundToInt (juce::Font ("Source Sans Pro", 12.0f, juce::Font::plain).getStringWidthFloat (text));
}

int frequencyX (const Graph& g, double hz)
{
    // Worked example: 16 Hz gives 32, and each decade above it adds 1 / getDecadesPerPixel()
    // pixels, truncated toward zero.
    return 32 + (int) ((std::log10 (hz) - std::log10 (16.0)) / g.getDecadesPerPixel());
}

struct GraphRenderTest : test::GraphFixture
{
    // The row of the line for n dB above the centre. The cast truncates toward zero, so positive
    // and negative levels round toward the centre.
    int dbLineY (int n) const { return graph->getCentreY() - (int) (graph->getPixelsPerDb() * (float) n); }

    juce::Image backgroundAtZoom (float zoom)
    {
        setEntry (entryResol, zoom);
        graph->renderBackground();
        // A copy, because the display's own image is overwritten by the next renderBackground
        // call, and the label test keeps a zoom 1 reference while rendering other zooms.
        return graph->getBackgroundImage().createCopy();
    }
};

TEST_F (GraphRenderTest, GridLinesLieOnTheGradientAtTheirRowsAndColumns)
{
    const auto image = backgroundAtZoom (1.0f);
    test::saveArtefact (image, "graph-background-zoom1");
    ASSERT_EQ (image.getWidth(), width);
    ASSERT_EQ (image.getHeight(), height);

    // The gradient runs from grey at the top to black at the bottom inside a 1-pixel frame.
    EXPECT_TRUE (pixelIs (image, 0, 50, juce::Colour (Graph::backgroundColour)));
    // The top row inside the frame is the gradient's grey, within 3 per channel.
    EXPECT_TRUE (pixelIs (image, 40, 1, juce::Colour (0xff808080), 3));
    EXPECT_GT (image.getPixelAt (40, 30).getBrightness(), image.getPixelAt (40, 110).getBrightness());

    for (int n : { 0, 6, 12, 18, -6, -12, -18 })
    {
        const int y = dbLineY (n);
        // A grid row is the pixel below it with the grid colour laid over it, which assumes lines
        // are one pixel thick with an unlined row beneath.
        EXPECT_TRUE (pixelIs (image, 40, y, image.getPixelAt (40, y + 1).overlaidWith (gridColour), 3)) << n;
        // The lines stop short of the right edge, where the clip ends.
        EXPECT_TRUE (pixelIs (image, width - 1, y, juce::Colour (Graph::backgroundColour))) << n;
    }

    for (double hz : { 20.0, 50.0, 100.0, 1000.0, 10000.0, 20000.0 })
    {
        const int x = frequencyX (*graph, hz);
        const int y = graph->getCentreY() + 5;
        // Frequency lines are sampled 5 pixels below the centre row and compared with the column
        // to their left.
        EXPECT_TRUE (pixelIs (image, x, y, image.getPixelAt (x - 1, y).overlaidWith (gridColour), 3)) << hz;
    }
}

TEST_F (GraphRenderTest, DbLabelsFollowTheZoomWhileTheLinesStay)
{
    // The texts are each level divided by the zoom, for example 18 dB at zoom 4 reads 4.5.
    struct Labels { float zoom; const char* texts[6]; };
    const Labels table[] = {
        { 1.0f, { "6", "12", "18", "-6", "-12", "-18" } },
        { 2.0f, { "3", "6", "9", "-3", "-6", "-9" } },
        { 4.0f, { "1.5", "3", "4.5", "-1.5", "-3", "-4.5" } },
    };
    const int levels[] = { 6, 12, 18, -6, -12, -18 };

    const auto reference = backgroundAtZoom (1.0f);
    for (const auto& row : table)
    {
        const auto image = backgroundAtZoom (row.zoom);
        test::saveArtefact (image, "graph-background-zoom" + juce::String ((int) row.zoom));

        juce::RectangleList<int> labelAreas;
        for (int i = 0; i < 6; ++i)
        {
            // A 32 by 11 box that starts inside the 1-pixel frame and ends just above the line's
            // row.
            const juce::Rectangle<int> area (1, dbLineY (levels[i]) - 11, 32, 11);
            labelAreas.add (area);
            const auto extent = labelExtent (image, area);
            EXPECT_NEAR (extent.getStart(), 1, 4) << row.texts[i]; // a minus sign has a side bearing
            // The label's right end must lie within 2 pixels of its measured width, so labels are
            // left-aligned from x 1.
            EXPECT_NEAR (extent.getEnd(), 1 + textWidth (row.texts[i]), 2) << row.texts[i];
        }

        // Outside the labels the background is the same at every zoom.
        for (int y = 0; y < height; y += 3)
            for (int x = 0; x < width; x += 3)
                if (! labelAreas.containsPoint ({ x, y }))
                    ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << ", " << y;
    }
}

TEST_F (GraphRenderTest, FrequencyLabelsSitRightOfTheirLines)
{
    const auto image = backgroundAtZoom (1.0f);
    const std::pair<double, const char*> labels[] = { { 20, "20" }, { 100, "100" }, { 1000, "1k" }, { 5000, "5k" }, { 10000, "10k" } };
    for (const auto& [hz, text] : labels)
    {
        const int x = frequencyX (*graph, hz);
        // The bottom strip from 24 to 2 pixels above the display's bottom edge, starting 2 pixels
        // right of the line.
        const auto extent = labelExtent (image, { x + 2, height - 24, 32, 22 });
        EXPECT_NEAR (extent.getStart(), x + 2, 2) << text;
        EXPECT_NEAR (extent.getEnd(), x + 2 + textWidth (text), 2) << text;
    }
}

TEST_F (GraphRenderTest, TheLastFrequencyLabelShowsWholeBesideItsLine)
{
    // At the two smaller sizes the 20 kHz line lies only 12 or 13 pixels left of the display's
    // right edge: the label keeps its place 2 pixels right of the line and its whole text is
    // fitted between there and the grid's clip (2 pixels short of the edge).
    for (const auto& size : { std::pair { 440, 116 }, std::pair { 482, 141 }, std::pair { 864, 361 } })
    {
        const int w = size.first, h = size.second;
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        graph->setSize (w, h);
        const auto image = backgroundAtZoom (1.0f);
        const int line = frequencyX (*graph, 20000.0);
        const int left = line + 2, right = w - 2;

        // The text drawn on the same ground on a canvas that cuts nothing. The gradient changes
        // with y only: the column right of the line is the ground the text lies on.
        const auto expected = test::drawInto (w + 40, h, [&] (juce::Graphics& g)
        {
            for (int y = 0; y < h; ++y)
            {
                g.setColour (image.getPixelAt (line + 1, y));
                g.fillRect (0, y, w + 40, 1);
            }
            g.setColour (juce::Colour (Graph::labelColour));
            g.setFont (juce::Font ("Source Sans Pro", 12.0f, juce::Font::plain));
            // One line, centred vertically and left-aligned; drawFittedText may squeeze the text
            // to fit the given width.
            g.drawFittedText ("20k", left, h - 24, right - left, 24, juce::Justification::centredLeft, 1);
        });

        int inked = 0;
        // Inside the clip each pixel must match the fitted text within 1. From the clip outward
        // the expected canvas must hold no ink, so the fitted text itself must end before the
        // clip.
        for (int y = h - 24; y < h - 2; ++y)
            for (int x = left; x < w + 40; ++x)
            {
                const auto wanted = expected.getPixelAt (x, y);
                const bool ink = wanted != image.getPixelAt (line + 1, y);
                inked += ink ? 1 : 0;
                if (x < right)
                    ASSERT_TRUE (pixelIs (image, x, y, wanted, 1));
                else
                    ASSERT_FALSE (ink) << "text beyond the clip at " << x << ", " << y;
            }
        // Guards against an empty result: without enough ink both branches above would pass
        // trivially.
        EXPECT_GT (inked, 15);
    }
}

TEST_F (GraphRenderTest, AnalyzerScaleLabelsOnlyWhileTheAnalyzerIsOn)
{
    // The row 24 dB below the centre. The analyzer labels pin 0 to the top, -60 to the centre and
    // -120 to this row.
    const int bottom = graph->getCentreY() + (int) (24.0f * graph->getPixelsPerDb());
    const std::pair<int, const char*> labels[] = { { 1, "0" }, { graph->getCentreY() - 11, "-60" }, { bottom - 11, "-120" } };

    {
        test::ScopedAnalyzerSetting on (true);
        const auto image = backgroundAtZoom (1.0f);
        test::saveArtefact (image, "graph-background-analyzer");
        for (const auto& [top, text] : labels)
        {
            // Right-aligned in (1, top, 30, 11); the dB labels sit at the left of the same column.
            const auto extent = labelExtent (image, { 16, top, 16, 11 });
            // The right half of the label column is scanned, and its ink ending near x 30 shows
            // right alignment.
            EXPECT_NEAR (extent.getEnd(), 30, 2) << text;
        }
    }

    // Lasts to the end of the test; the destructor then restores the earlier setting.
    test::ScopedAnalyzerSetting off (false);
    const auto image = backgroundAtZoom (1.0f);
    // The dB labels have no entry for 0, so the centre row's box holds ink only when the analyzer
    // scale draws its -60 there.
    EXPECT_EQ (labelExtent (image, { 16, graph->getCentreY() - 11, 16, 11 }).getStart(), -1);
}

TEST_F (GraphRenderTest, MonitorModeChoosesTheGroupsAndLrIsInFront)
{
    setBand (0, { 0, 1000.0, 12.0, 1.0, 0, 1 });
    setBand (1, { 0, 1000.0, 12.0, 1.0, 0, 5 });
    setBand (2, { 0, 5000.0, 12.0, 1.0, 0, 3 });

    const int x1k = frequencyX (*graph, 1000.0);
    // Two pixels right of the 5 kHz grid line.
    const int x5k = frequencyX (*graph, 5000.0) + 2;
    // Eight pixels above the centre, below the peaks of the +12 dB bands.
    const int y = graph->getCentreY() - 8;
    const auto& background = graph->getBackgroundImage();
    // Each group's colour at half alpha, as the expected pixels compose them.
    auto group = [] (int g) { return juce::Colour (Graph::groupColours[g]).withAlpha ((juce::uint8) 0x80); };

    setParameter (*plugin.fxModeParameter, 0.0f);
    // setParameter only updates the cache, so the display must be told to recompute every curve
    // after a monitor change.
    graph->updateCurves (-1);
    auto image = test::render (*graph, "graph-monitor-all");
    // With all groups shown, the S colour lies on the background and the LR colour on top of it,
    // so LR is in front.
    EXPECT_TRUE (pixelIs (image, x1k, y, background.getPixelAt (x1k, y).overlaidWith (group (Graph::groupS)).overlaidWith (group (Graph::groupLR)), 3));
    EXPECT_TRUE (pixelIs (image, x5k, y, background.getPixelAt (x5k, y).overlaidWith (group (Graph::groupR)), 3));

    setParameter (*plugin.fxModeParameter, 3.0f);
    graph->updateCurves (-1);
    image = test::render (*graph, "graph-monitor-r");
    // Mode 3 hides both 1 kHz bands and shows the 5 kHz band's group.
    EXPECT_TRUE (pixelIs (image, x1k, y, background.getPixelAt (x1k, y), 2));
    EXPECT_TRUE (pixelIs (image, x5k, y, background.getPixelAt (x5k, y).overlaidWith (group (Graph::groupR)), 3));

    setParameter (*plugin.fxModeParameter, 5.0f);
    graph->updateCurves (-1);
    image = test::render (*graph);
    // Mode 5 shows the S group only, so the 5 kHz band disappears.
    EXPECT_TRUE (pixelIs (image, x1k, y, background.getPixelAt (x1k, y).overlaidWith (group (Graph::groupS)), 3));
    EXPECT_TRUE (pixelIs (image, x5k, y, background.getPixelAt (x5k, y), 2));
}

TEST_F (GraphRenderTest, HandlesAppearWhileTheMouseIsInsideForBandsThatAreOn)
{
    setEntry (entryResol, 2.0f);
    graph->renderBackground();
    setBand (0, { 0, 200.0, 6.0, 1.0, 0, 1 });
    // Routing 0: this band is off and is expected to get no handle.
    setBand (1, { 0, 3000.0, -6.0, 1.0, 0, 0 });
    setBand (6, { 1, 8000.0, 0.0, 1.0, 2, 4 });

    const auto without = test::render (*graph);
    const juce::MouseEvent inside (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   graph.get(), graph.get(), {}, {}, {}, 1, false);
    graph->mouseEnter (inside);
    const auto with = test::render (*graph, "graph-handles-zoom2");

    auto differs = [&] (int band)
    {
        // A 13 by 13 box centred on the handle; the count is how many pixels the handles changed.
        const auto area = juce::Rectangle<int> (graph->getHandleX (band) - 6, graph->getHandleY (band) - 6, 13, 13);
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += with.getPixelAt (x, y) != without.getPixelAt (x, y) ? 1 : 0;
        return count;
    };

    EXPECT_GT (differs (0), 100);
    EXPECT_GT (differs (6), 100);
    EXPECT_EQ (differs (1), 0);

    // A bright body with the band number in white at its centre.
    const int hx = graph->getHandleX (0), hy = graph->getHandleY (0);
    // Four pixels above the handle's centre, above the number, the body is bright.
    EXPECT_GT (with.getPixelAt (hx, hy - 4).getBrightness(), 0.7f);

    graph->mouseExit (inside);
    const auto after = test::render (*graph);
    // After the mouse leaves, every second pixel must match the picture drawn before the handles
    // appeared.
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            ASSERT_EQ (after.getPixelAt (x, y), without.getPixelAt (x, y));
}

TEST_F (GraphRenderTest, TheCurvesShowEveryChangeAsAFreshDisplayWould)
{
    const juce::MouseEvent mouse (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  graph.get(), graph.get(), {}, {}, {}, 1, false);
    auto matchesAFreshDisplay = [&]
    {
        // Built from the same cache, processor and analyzer, then given the same handle colour,
        // size, designs, curves and mouse state. Any difference in the pictures, with zero
        // tolerance, shows a step the incremental path missed.
        Graph fresh (cache, plugin, analyzer);
        for (const auto id : { juce::TextButton::buttonColourId })
            if (graph->isColourSpecified (id))
                fresh.setColour (id, graph->findColour (id));
        fresh.setSize (graph->getWidth(), graph->getHeight());
        fresh.designPrototypes (-1);
        fresh.updateCurves (-1);
        if (graph->isMouseInside())
            fresh.mouseEnter (mouse);
        return test::picturesMatch (test::render (*graph), test::render (fresh), 0);
    };

    setBand (1, { 0, 500.0, 6.0, 1.0, 0, 1 });
    setBand (4, { 3, 200.0, -4.0, 1.0, 0, 3 });
    ASSERT_TRUE (matchesAFreshDisplay()) << "bands";

    graph->mouseEnter (mouse);
    ASSERT_TRUE (matchesAFreshDisplay()) << "handles";
    setBand (1, { 0, 800.0, 9.0, 1.0, 0, 1 });
    ASSERT_TRUE (matchesAFreshDisplay()) << "a band moved under the mouse";

    setParameter (*plugin.fxModeParameter, 3.0f);
    graph->updateCurves (-1);
    ASSERT_TRUE (matchesAFreshDisplay()) << "monitor";

    // The steps this test uses after a zoom change: set the entry, re-render the background, then
    // update the curves.
    setEntry (entryResol, 2.0f);
    graph->renderBackground();
    graph->updateCurves (255);
    ASSERT_TRUE (matchesAFreshDisplay()) << "zoom";

    graph->setColour (juce::TextButton::buttonColourId, juce::Colours::orange);
    ASSERT_TRUE (matchesAFreshDisplay()) << "handle colour";

    graph->mouseExit (mouse);
    ASSERT_TRUE (matchesAFreshDisplay()) << "mouse left";

    // Resized with no further calls, so the display itself must bring its picture up to date.
    graph->setSize (width + 40, height + 20);
    ASSERT_TRUE (matchesAFreshDisplay()) << "resized";
}

TEST_F (GraphRenderTest, AnalyzerAreaIsDrawnBehindTheCurvesWhileOn)
{
    test::ScopedAnalyzerSetting on (true);
    analyzer.updateRate (44100.0);
    graph->renderBackground();

    // Noise at about -47 dB per bin, with a tone on bin 100, handed over until the smoothed
    // spectrum has risen to it (the rising factor leaves 0.586^40 of the distance).
    for (int window = 0; window < 40; ++window)
    {
        // Seeded the same on every pass, so all 40 windows carry identical data.
        juce::Random random (42);
        for (int n = 0; n < 2048; ++n)
            plugin.analyzerBuffer[n] = 0.3 * (2.0 * random.nextDouble() - 1.0)
                                     + 0.5 * std::sin (2.0 * 3.14159265358979323846 * 100.0 * n / 2048.0);
        // Marks the buffer as ready before takeWindow reads it.
        plugin.analyzerDataReady.store (1);
        analyzer.takeWindow (plugin);
    }
    // Rebuilds the analyzer path from the smoothed spectrum before rendering.
    graph->updateAnalyzerPath();

    const auto image = test::render (*graph, "graph-analyzer");
    // Deep inside the area, between the 5k and 10k lines and above the labels.
    const int x = frequencyX (*graph, 7000.0);
    const int y = height - 12;
    const auto& background = graph->getBackgroundImage();
    // The area is white at alpha 0x26, about 15 percent, laid over the background.
    EXPECT_TRUE (pixelIs (image, x, y, background.getPixelAt (x, y).overlaidWith (juce::Colour (0x26ffffff)), 3));

    test::ScopedAnalyzerSetting off (false);
    // With the setting off, the next render shows the bare background at the same point.
    EXPECT_TRUE (pixelIs (test::render (*graph), x, y, background.getPixelAt (x, y), 2));
}

} // namespace
} // namespace tessaline
