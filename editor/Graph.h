#pragma once

#include "editor/Analyzer.h"
#include "editor/AnalyzerLayer.h"
#include "editor/ParameterCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace tessaline
{

class JucePlugin;

/**
    The editor's large display: the equaliser's magnitude response per channel group over a
    logarithmic frequency axis, on a pre-rendered grid, optionally over the analyzer's
    smoothed spectrum, which it only reads. Bands are dragged by their numbered handles.

    The display changes no parameter itself: it tells its listener (the editor) what the user
    did through action messages ("select band#b", "set frequency#b#Hz", "set gain#b#dB",
    "set slope#b#0..1") and sends a change message for a click away from the handles.

    The curves come from analog prototypes of the bands evaluated at each pixel column, read
    from the editor's parameter cache. Message thread only.
*/
class Graph : public juce::Component,
              public juce::SettableTooltipClient,
              public juce::ChangeBroadcaster,
              public juce::ActionBroadcaster
{
public:
    /** Channel groups, by routing code - 1. */
    enum Group : int
    {
        groupLR = 0,
        groupL,
        groupR,
        groupM,
        groupS,
        numGroups
    };

    static constexpr int leftMargin = 32;         ///< the curves start this many pixels from the left edge
    static constexpr double dbHalfRange = 24.0;   ///< dB between the 0 dB line and the top edge at zoom 1
    static constexpr int handleSize = 13;         ///< handle diameter and half-width of its hit square
    static constexpr double minFrequency = 16.0;  ///< Hz at the left end of the axis
    static constexpr double maxFrequency = 25000.0;
    static constexpr double logMinFrequency = 1.2041199826559248;
    static constexpr double logMaxFrequency = 4.3979400086720375;
    static constexpr double twoPi = 6.28318530717958;           ///< the display's own 2 pi, Hz to rad/s
    static constexpr float analyzerFloorDb = Analyzer::floorDb;

    static constexpr juce::uint32 backgroundColour = 0xff555555;
    static constexpr juce::uint32 gridColour = 0x55bbbbbb;
    static constexpr juce::uint32 labelColour = 0xffdddddd;
    static constexpr juce::uint32 analyzerColour = 0x77ffffff;
    static constexpr juce::uint32 groupColours[numGroups] = { 0xfff04a6e, 0xff6ac8fa, 0xffd377dd, 0xffe8dd89, 0xff89e8ad };

    /** The display reads the band values from the cache and the spectrum from the analyzer,
        which must both outlive it; the processor gives the drag rules. */
    Graph (const ParameterCache& cache, juce::AudioProcessor& processor, const Analyzer& analyzer);
    ~Graph() override;

    /** Computes the analog prototype of a band 0..6 from the cache, or of all bands for -1.
        Any other value changes nothing. A peaking band at exactly 0 dB keeps its prototype. */
    void designPrototypes (int band);

    /** Evaluates a band 0..6 (or all for -1) at every pixel column, then rebuilds all group
        paths from the stored columns and moves all handles. Any other value (255) evaluates
        no band. */
    void updateCurves (int band);

    /** Renders the grid and its labels into a new background image of the display's size. */
    void renderBackground();

    /** Sets a band's handle centre from its frequency and gain in the cache. */
    void updateHandlePosition (int band);

    /** Rebuilds the analyzer's area from the smoothed spectrum, while the analyzer is on, and
        notes where on the display the area moved. */
    void updateAnalyzerPath();

    /** While the analyzer is on: rebuilds the analyzer's area if the spectrum, the analyzer's
        rate or the display's size changed since it was last built, then repaints the parts of
        the display where the area moved. Asks for no repaint when nothing visible moved, and
        returns whether it asked for any. */
    bool refreshAnalyzer();

    /** After the analyzer's spectrum restarted: rebuilds the analyzer's area at once, forgets
        where it moved and repaints the whole display. */
    void redrawAnalyzer();

    void lookAndFeelChanged() override;
    void colourChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;

    //==============================================================================
    /** y of the 0 dB line. */
    int getCentreY() const noexcept { return centreY; }
    /** Decades of frequency per pixel column. */
    double getDecadesPerPixel() const noexcept { return decadesPerPixel; }
    /** Pixels per dB at zoom 1. */
    float getPixelsPerDb() const noexcept { return pixelsPerDb; }
    /** Number of evaluated pixel columns (width - 32, at least 0). */
    int getNumColumns() const noexcept { return numColumns; }
    /** A band's stored magnitude in dB at a column. */
    float getBandCurve (int band, int column) const noexcept { return bandCurves[(size_t) band][(size_t) column]; }
    int getHandleX (int band) const noexcept { return handleX[(size_t) band]; }
    int getHandleY (int band) const noexcept { return handleY[(size_t) band]; }
    /** The band being dragged, -1 for none. */
    int getDraggedBand() const noexcept { return draggedBand; }
    bool isMouseInside() const noexcept { return mouseInside; }
    const juce::Path& getFillPath (int group) const noexcept { return fillPaths[(size_t) group]; }
    const juce::Path& getLinePath (int group) const noexcept { return linePaths[(size_t) group]; }
    const juce::Path& getAnalyzerPath() const noexcept { return analyzerLayer.getPath(); }
    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }
    /** The vertical zoom the display draws with: the cache's zoom, or 1 for a zoom of 0. */
    float getZoom() const noexcept;
    /** The frequency of a pixel column in Hz. */
    double columnFrequency (int column) const noexcept;

private:
    juce::Rectangle<int> analyzerArea() const noexcept;
    void drawDisplay (juce::Graphics&);
    void drawCurves (juce::Graphics&);
    void drawCurvesLayer (juce::Graphics&);
    void updateOutlines (float pixelScale, bool withAnalyzer);
    double evaluateBand (int band, double w) const noexcept;
    void drawHandles (juce::Graphics&);
    int analyzerY (double db) const noexcept;

    const ParameterCache& cache;
    JucePlugin* processor = nullptr;
    const Analyzer& analyzer;

    int centreY = 0;
    int numColumns = 0;
    double decadesPerPixel = 0.0;
    float pixelsPerDb = 0.0f;
    std::array<std::vector<float>, numBands> bandCurves;
    std::array<std::complex<double>, numBands> num2 {}, num1 {}, num0 {}, den2 {}, den1 {}, den0 {};
    std::array<int, numBands> handleX {}, handleY {};
    int draggedBand = -1;
    bool mouseInside = false;
    int lastBin = 0;

    juce::Font labelFont;
    std::array<juce::Path, numGroups> fillPaths, linePaths;
    std::vector<juce::Point<int>> analyzerPoints;
    // Each column's frequency and the bin it falls in, for the bin width and the columns they
    // were worked out for.
    struct ColumnBin
    {
        double frequency;
        int bin;
    };
    std::vector<ColumnBin> columnBins;
    float columnBinsWidth = 0.0f;
    double columnBinsDecades = 0.0;
    std::uint64_t drawnAnalyzerVersion = 0; // the analyzer's version that the area shows
    juce::RectangleList<int> analyzerChanges; // where the area moved since the last refresh
    AnalyzerLayer analyzerLayer { juce::Colour (analyzerColour).withAlpha ((juce::uint8) 0x26), juce::Colour (analyzerColour) };

    // The outlines that the strokes fill, made when their paths change (at the pixel scale of
    // the last paint).
    std::array<juce::Path, numGroups> fillOutlines, lineOutlines;
    juce::Path analyzerOutline;
    float outlineScale = 0.0f;
    bool curveOutlinesOutdated = true, analyzerOutlineOutdated = true;

    // The curves and the handles drawn once into a layer of their own, drawn again only when
    // they change; for each strip of layerStripRows rows, the columns the layer covers there.
    static constexpr int layerStripRows = 8;
    juce::Image curvesLayer;
    std::vector<juce::Range<int>> curvesLayerColumns;
    bool curvesLayerOutdated = true;
    juce::Image backgroundImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Graph)
};

} // namespace tessaline
