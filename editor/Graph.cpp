/*
 * Draws the equaliser's response display and turns drags on band handles into action messages.
 * Each band's analog prototype is designed from the parameter cache as second-order numerator and
 * denominator coefficients. Each prototype is evaluated once per pixel column along a
 * log-frequency axis, and the results are summed in dB into one curve per routing group. The
 * stroked outlines of the group paths are cached and rebuilt only after a change or at a new pixel
 * scale. A background image holds the grid and labels, the analyzer layer puts the spectrum over
 * it, and a curves-layer image caches the curves and handles at the window's own scale. resized
 * sets the column count, the axis scales and the per-band curve storage that the curve and
 * analyzer code read.
 */
#include "editor/Graph.h"
#include "engine/BandDesign.h"
#include "processor/JucePlugin.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaline
{

namespace
{
// Later groups paint over earlier ones, so the stereo group is drawn over the rest.
constexpr int groupDrawOrder[] = { Graph::groupS, Graph::groupM, Graph::groupR, Graph::groupL, Graph::groupLR };

/** Truncation toward zero that stays defined for values no pixel could have. */
int truncatedPixel (double value) noexcept
{
    // NaN gives 0. Other values are clamped to plus or minus a million before truncation so the
    // conversion stays defined: 12.9 gives 12 and -3.7 gives -3.
    if (std::isnan (value))
        return 0;
    return (int) juce::jlimit (-1.0e6, 1.0e6, value);
}

/** A group is the bands of one routing (stereo, left, right, mid, side); each monitor mode
    but "all" shows the group of the routing with its code. */
bool groupShown (int group, int monitorMode) noexcept
{
    // A monitor mode of routingStereo + 2 shows only group 2.
    return monitorMode == monitorAll || monitorMode == group + routingStereo;
}

/** The sum in dB of the given stored column of every band routed to a group. */
void sumGroups (const std::array<std::vector<float>, numBands>& curves, const ParameterCache& cache,
                int column, float (&sums)[Graph::numGroups]) noexcept
{
    for (auto& s : sums)
        s = 0.0f;
    for (int b = 0; b < numBands; ++b)
    {
        // ena holds the band's routing code, and codes outside the group range add to no sum.
        // Adding dB values multiplies the bands' magnitudes, just as filters in series do.
        const int routing = cache.ena[(size_t) b];
        if (routing >= routingStereo && routing < routingStereo + (int) Graph::numGroups)
            sums[routing - routingStereo] += curves[(size_t) b][(size_t) column];
    }
}
} // namespace

// processor is null when p is not a JucePlugin, and mouseDrag then reads type and zoom from the
// cache instead.
Graph::Graph (const ParameterCache& c, juce::AudioProcessor& p, const Analyzer& a)
    : cache (c),
      processor (dynamic_cast<JucePlugin*> (&p)),
      analyzer (a),
      labelFont ("Source Sans Pro", 12.0f, juce::Font::plain)
{
    // The pre-rendered background covers the whole display: nothing beneath it need be drawn.
    setOpaque (true);
    // The analyzer path is built here once; resized builds it again for the real size.
    redrawAnalyzer();
}

Graph::~Graph() = default;

float Graph::getZoom() const noexcept
{
    // A zoom of 0 (reachable from the host or a stored state) would flatten every curve and
    // divide the labels and the gain drag by zero; the display then draws as at zoom 1.
    return cache.resol > 0.0f && std::isfinite (cache.resol) ? cache.resol : 1.0f;
}

double Graph::columnFrequency (int column) const noexcept
{
    // Adds the step column by column instead of multiplying, the same accumulation that
    // updateCurves and updateAnalyzerPath use, so this frequency matches theirs exactly.
    double exponent = logMinFrequency;
    for (int i = 0; i < column; ++i)
        exponent += decadesPerPixel;
    return std::pow (10.0, exponent);
}

//==============================================================================
void Graph::designPrototypes (int band)
{
    // -1 designs every band; any other index outside the bands does nothing.
    if (band < -1 || band >= numBands)
        return;

    const int first = band == -1 ? 0 : band;
    const int last = band == -1 ? numBands - 1 : band;

    for (int b = first; b <= last; ++b)
    {
        const auto i = (size_t) b;
        const double g = cache.gain[i];
        const double f = cache.freq[i];
        const double B = cache.bw[i];
        const double w0 = twoPi * f;

        double n2 = 0.0, n1 = 0.0, n0 = 0.0, d2 = 0.0, d1 = 0.0, d0 = 0.0;

        switch (cache.type[i])
        {
            case filterPeaking:
            {
                // A peaking band at 0 dB keeps its earlier coefficients. updateCurves treats it as
                // inactive and stores 0 dB for it.
                if (g == 0.0)
                    continue;

                constexpr double piSquared = 9.869604401089338;
                constexpr double halfLn2 = 0.34657359027997264;

                // G is the linear gain and GB the gain at the band edges. Beyond 6 dB the edges
                // lie 3 dB in from the peak: g = 12 gives GB = 10^(9/20), about 2.82. Otherwise
                // they take half the dB: g = 4 gives 10^0.1, about 1.26.
                const double G = std::pow (10.0, g / 20.0);
                const double GB = std::abs (g) > 6.0 ? std::pow (10.0, (g - 3.0 * (g > 0.0 ? 1.0 : -1.0)) / 20.0)
                                                     : std::pow (10.0, g / 40.0);
                // Dw is the bandwidth for B octaves. At B = 1, sinh(0.3466) is about 0.3536, so Dw
                // is about 0.707 w0.
                const double Dw = 2.0 * w0 * std::sinh (halfLn2 * B);
                const double G2 = G * G, GB2 = GB * GB, Dw2 = Dw * Dw;

                const double F = std::abs (G2 - GB2);
                const double G00 = std::abs (G2 - 1.0);
                const double F00 = std::abs (GB2 - 1.0);
                const double K = (w0 * w0 - piSquared) * (w0 * w0 - piSquared);

                const double G1 = std::sqrt ((K + G2 * F00 * piSquared * Dw2 / F) / (K + F00 * piSquared * Dw2 / F));
                const double G11 = std::abs (G2 - G1 * G1);
                const double F11 = std::abs (GB2 - G1 * G1);
                const double G01 = std::abs (G2 - G1);
                const double F01 = std::abs (GB2 - G1);

                const double W2 = std::sqrt (G11 / G00) * w0 * w0;
                const double C = F11 * Dw2 - 2.0 * W2 * (F01 - std::sqrt (F00 * F11));
                const double D = 2.0 * W2 * (G01 - std::sqrt (G00 * G11));
                const double A = std::sqrt ((C + D) / F);
                const double Bn = std::sqrt ((G2 * C + GB2 * D) / F);

                // Stored as G1 s^2 + Bn s + W2 over s^2 + A s + W2.
                n2 = G1; n1 = Bn; n0 = W2;
                d2 = 1.0; d1 = A; d0 = W2;
                break;
            }

            case filterLowPass:
                // The 6 dB slope is the first-order 1 / (1 + s/w0). Other slopes use the second
                // order with Q 1/sqrt2, which evaluateBand squares for 24 dB and raises to the
                // fourth power for 48 dB.
                if (cache.slope[i] == slope6dB)
                {
                    n0 = 1.0;
                    d1 = 1.0 / w0;
                    d0 = 1.0;
                }
                else
                {
                    n0 = 1.0;
                    d2 = 1.0 / (w0 * w0);
                    d1 = 1.0 / (w0 / juce::MathConstants<double>::sqrt2);
                    d0 = 1.0;
                }
                break;

            case filterHighPass:
            {
                // The corner moves for the display only, so the steep slopes meet at the band's frequency.
                const int slope = cache.slope[i];
                // At 1 kHz a 24 dB slope puts the drawn corner at 800 Hz and a 48 dB slope at 670
                // Hz.
                const double wc = slope == slope24dB ? w0 * 0.8 : (slope == slope48dB ? w0 * 0.67 : w0);
                if (slope == slope6dB)
                {
                    // First-order high pass: (s/wc) / (1 + s/wc).
                    n1 = 1.0 / wc;
                    d1 = 1.0 / wc;
                    d0 = 1.0;
                }
                else
                {
                    n2 = d2 = 1.0 / (wc * wc);
                    d1 = 1.0 / (wc / juce::MathConstants<double>::sqrt2);
                    d0 = 1.0;
                }
                break;
            }

            default:
            {
                // A is the square root of the linear gain: at +12 dB A is about 1.995, and A
                // squared is the full gain.
                const double A = std::pow (10.0, g / 40.0);
                const double S = 0.675 * B;
                // Inside the parameter ranges the radicand stays above 0.002 (4 octaves,
                // +-18 dB); beyond them it falls below 0, where the floor keeps the curve defined.
                const double radicand = juce::jmax ((1.0 / S - 1.0) * (A + 1.0 / A) + 2.0, minimumShelfRadicand / A);
                const double t = std::sqrt (radicand) * std::sqrt (A) / w0;

                if (cache.type[i] == filterLowShelf)
                {
                    // At DC the low shelf gives n0/d0 = A squared, the full gain, and at high
                    // frequencies n2/d2 = 1. The high shelf below is the mirror: 1 at DC and A
                    // squared at the top.
                    n2 = A / (w0 * w0); n1 = A * t; n0 = A * A;
                    d2 = A / (w0 * w0); d1 = t;     d0 = 1.0;
                }
                else
                {
                    n2 = A * A / (w0 * w0); n1 = A * t; n0 = A;
                    d2 = 1.0 / (w0 * w0);   d1 = t;     d0 = A;
                }
                break;
            }
        }

        // Coefficients are kept per band and per power of s. evaluateBand reads them, so a band
        // must be designed before its curve is evaluated.
        num2[i] = n2; num1[i] = n1; num0[i] = n0;
        den2[i] = d2; den1[i] = d1; den0[i] = d0;
    }
}

double Graph::evaluateBand (int band, double w) const noexcept
{
    const auto i = (size_t) band;
    // With s = jw, s^2 becomes -w^2, so each polynomial is its s^0 term minus its s^2 term times
    // w^2, plus j times its s^1 term times w.
    const std::complex<double> jw (0.0, w);
    const double minusW2 = -w * w;

    const auto d = den2[i] * minusW2 + den1[i] * jw + den0[i];
    const auto n = num2[i] * minusW2 + num1[i] * jw + num0[i];

    // A zero denominator gives magnitude 0, which the floor below then handles.
    double m = std::norm (d) == 0.0 ? 0.0 : std::abs (n / d);

    if (isPass (cache.type[i]))
    {
        // One stage's magnitude is raised to the slope's power: squared for 24 dB and to the
        // fourth power for 48 dB. A linear-phase band then squares that result once more.
        if (cache.slope[i] == slope24dB)
            m = m * m;
        else if (cache.slope[i] == slope48dB)
            m = (m * m) * (m * m);

        // The backward pass of a linear-phase band applies the magnitude once more.
        if (cache.linP[i])
            m = m * m;
    }

    const float magnitude = (float) m;
    // Zero has no logarithm, so it draws at the analyzer floor.
    if (magnitude == 0.0f)
        return analyzerFloorDb;

    const float db = 20.0f * std::log10 (magnitude);
    // Any non-finite dB value draws as 0 dB.
    return std::isfinite (db) ? db : 0.0f;
}

// With band -1 every band is evaluated again; with one band only that band is. Either way all
// groups are summed again, every path is rebuilt and every handle is placed again.
void Graph::updateCurves (int band)
{
    const float top = (float) centreY;
    for (auto& path : fillPaths)
    {
        path.clear();
        // Each fill starts on the 0 dB line at the left edge, so the closed path encloses the area
        // between the curve and the centre line.
        path.startNewSubPath (0.0f, top);
    }

    bool evaluate[numBands];
    bool active[numBands];
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        evaluate[b] = band == -1 || band == b;
        // Bands that are off and flat peaking bands store 0 dB without being evaluated.
        active[b] = cache.ena[i] != 0 && (cache.gain[i] != 0.0 || cache.type[i] != filterPeaking);
    }

    const float scale = pixelsPerDb * getZoom();
    double exponent = logMinFrequency;

    for (int column = 0; column < numColumns; ++column)
    {
        const double w = twoPi * std::pow (10.0, exponent);

        for (int b = 0; b < numBands; ++b)
            if (evaluate[b])
                bandCurves[(size_t) b][(size_t) column] = active[b] ? (float) evaluateBand (b, w) : 0.0f;

        float sums[numGroups];
        sumGroups (bandCurves, cache, column, sums);

        const float x = (float) (leftMargin + column);
        for (int g = 0; g < numGroups; ++g)
            fillPaths[(size_t) g].lineTo (x, top - sums[g] * scale);

        exponent += decadesPerPixel;
    }

    // Both paths end 5 pixels past the right edge, so the closing line back to the start runs
    // along the 0 dB line outside the visible area.
    const float right = (float) (getWidth() + 5);
    for (int g = 0; g < numGroups; ++g)
    {
        auto& fill = fillPaths[(size_t) g];
        const auto end = fill.getCurrentPosition();
        fill.lineTo (end.x + 5.0f, end.y);
        fill.lineTo (right, top);
        // The line path is copied before closing, so its thick stroke has no segment along the 0
        // dB line.
        linePaths[(size_t) g] = fill;
        fill.closeSubPath();
    }

    curveOutlinesOutdated = true;
    curvesLayerOutdated = true;

    for (int b = 0; b < numBands; ++b)
        updateHandlePosition (b);
}

void Graph::updateHandlePosition (int band)
{
    if (band < 0 || band >= numBands)
        return;

    const auto i = (size_t) band;
    curvesLayerOutdated = true;
    // This is the same truncated mapping as the frequency grid lines, so a handle lands on the
    // pixel of its frequency's line.
    handleX[i] = leftMargin + truncatedPixel ((std::log10 (cache.freq[i]) - logMinFrequency) / decadesPerPixel);
    // Gain is scaled by zoom. At zoom 2 a +6 dB band sits 12 * pixelsPerDb above the centre, on
    // the grid line the background labels 6.
    handleY[i] = centreY - truncatedPixel ((double) pixelsPerDb * ((double) getZoom() * cache.gain[i]));
}

//==============================================================================
void Graph::renderBackground()
{
    const int W = getWidth();
    const int H = getHeight();
    analyzerLayer.invalidate(); // drawn on the background
    if (W <= 0 || H <= 0)
    {
        backgroundImage = {};
        return;
    }

    // Opaque throughout: an RGB image, which the display copies rather than blends.
    juce::Image image (juce::Image::RGB, W, H, false);
    {
        juce::Graphics g (image);

        g.setColour (juce::Colour (backgroundColour));
        g.fillAll();

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff808080), 1.0f, 1.0f,
                                                 juce::Colour (0xff000000), 1.0f, (float) (H - 1), false));
        g.fillRect (1, 1, W - 2, H - 2);

        // Grid and labels are clipped to 2 pixels inside the top and bottom edges, the same area
        // as the curves.
        g.reduceClipRegion (0, 2, W - 2, H - 4);
        g.setFont (labelFont);

        g.setColour (juce::Colour (gridColour));
        g.fillRect (0, centreY, W, 1);

        const float zoom = getZoom();
        // The lines are fixed at 6, 12 and 18 dB of display height, and only their labels follow
        // the zoom. At zoom 2 the top line reads 9. At zoom 4 it reads 4.5, which is why those
        // labels get one decimal there.
        for (int n : { 6, 12, 18, -6, -12, -18 })
        {
            const int y = centreY - (int) (pixelsPerDb * (float) n);
            g.setColour (juce::Colour (gridColour));
            g.fillRect (0, y, W, 1);

            const float value = (float) n / zoom;
            const bool fraction = zoom == 4.0f && (n == 6 || n == 18 || n == -6 || n == -18);
            g.setColour (juce::Colour (labelColour));
            g.drawFittedText (juce::String::formatted (fraction ? "%.1f" : "%.0f", (double) value),
                              1, y - 11, 32, 11, juce::Justification::centredLeft, 1);
        }

        if (analyzerSettingOn())
        {
            g.setColour (juce::Colour (labelColour));
            // The analyzer scale labels 0 at the top, -60 at the centre and -120 at 24 dB of
            // display height below the centre.
            const int bottom = centreY + (int) (24.0f * pixelsPerDb);
            g.drawFittedText ("0", 1, 1, 30, 11, juce::Justification::centredRight, 1);
            g.drawFittedText ("-60", 1, centreY - 11, 30, 11, juce::Justification::centredRight, 1);
            g.drawFittedText ("-120", 1, bottom - 11, 30, 11, juce::Justification::centredRight, 1);
        }

        static const double frequencies[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
        static const char* const labels[] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
        for (int k = 0; k < 10; ++k)
        {
            const int x = leftMargin + truncatedPixel ((std::log10 (frequencies[k]) - logMinFrequency) / decadesPerPixel);
            g.setColour (juce::Colour (gridColour));
            g.fillRect (x, 0, 1, H);
            g.setColour (juce::Colour (labelColour));
            // Near the right edge a label's box would reach past the grid's clip, which would cut
            // its text ("20k" at the smaller sizes); the box ends at the clip instead, and the
            // text is fitted into what is left.
            const int boxX = x + 2;
            g.drawFittedText (labels[k], boxX, H - 24, juce::jmin (32, W - 2 - boxX), 24, juce::Justification::centredLeft, 1);
        }
    }
    backgroundImage = image;
}

void Graph::paint (juce::Graphics& g)
{
    // At the window's own scale the background and the analyzer come from the analyzer's
    // picture, drawn again only where the area moved, and the curves from their layer.
    const bool ownScale = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    if (ownScale && analyzerSettingOn() && backgroundImage.isValid())
    {
        const auto& picture = analyzerLayer.getPicture (backgroundImage);
        const auto part = g.getClipBounds().getIntersection (getLocalBounds());
        // The picture is laid out in the parent's coordinates, so the clipped part is shifted by
        // the component's position.
        g.drawImageAt (picture.getClippedImage (part + getPosition()), part.getX(), part.getY());
        g.reduceClipRegion (analyzerArea());
        // The analyzer outline is not made here because the picture already holds the analyzer.
        updateOutlines (1.0f, false);
        drawCurvesLayer (g);
        return;
    }
    drawDisplay (g);
}

void Graph::drawDisplay (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    // The curves are clipped to the same area as the grid, starting at leftMargin.
    g.reduceClipRegion (leftMargin, 2, W - 2, H - 4);
    updateOutlines (g.getInternalContext().getPhysicalPixelScaleFactor(), analyzerSettingOn());

    // A stroke is drawn as the filling of its outline, which is made only when its path changes.
    if (analyzerSettingOn())
    {
        g.setColour (juce::Colour (analyzerColour).withAlpha ((juce::uint8) 0x26));
        g.fillPath (analyzerLayer.getPath());
        g.setColour (juce::Colour (analyzerColour));
        g.fillPath (analyzerOutline);
    }

    // At the window's own scale the curves come from their layer. At another scale the layer's
    // pixels would be resampled: the curves are drawn as they are.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
        drawCurvesLayer (g);
    else
        drawCurves (g);
}

void Graph::drawCurvesLayer (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    // The layer is drawn again only when marked outdated or when the size has changed; otherwise
    // its pixels are reused.
    if (curvesLayerOutdated || curvesLayer.getWidth() != W || curvesLayer.getHeight() != H)
    {
        curvesLayer = juce::Image (juce::Image::ARGB, W, H, true);
        {
            juce::Graphics layer (curvesLayer);
            layer.reduceClipRegion (leftMargin, 2, W - 2, H - 4);
            drawCurves (layer);
        }

        // Rows are grouped into strips of layerStripRows, and each strip keeps the union of its
        // rows' inked column ranges. Rows inked over 10..40 and 30..90 give 10..91, and a strip
        // left empty draws nothing.
        curvesLayerColumns.assign ((size_t) ((H + layerStripRows - 1) / layerStripRows), {});
        const juce::Image::BitmapData pixels (curvesLayer, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < H; ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
            int first = 0, last = W - 1;
            // These find the first and last non-transparent pixels of the row. A row with no ink
            // leaves first at W and adds nothing.
            while (first < W && row[first].getAlpha() == 0)
                ++first;
            while (last > first && row[last].getAlpha() == 0)
                --last;
            if (first < W)
            {
                auto& columns = curvesLayerColumns[(size_t) (y / layerStripRows)];
                const juce::Range<int> inked (first, last + 1);
                columns = columns.isEmpty() ? inked : columns.getUnionWith (inked);
            }
        }
        curvesLayerOutdated = false;
    }

    // Where the layer is transparent, drawing it would change no pixel.
    const auto clip = g.getClipBounds();
    g.setOpacity (1.0f);
    for (size_t strip = 0; strip < curvesLayerColumns.size(); ++strip)
    {
        const auto& columns = curvesLayerColumns[strip];
        const auto area = juce::Rectangle<int> (columns.getStart(), (int) strip * layerStripRows, columns.getLength(), layerStripRows)
                              .getIntersection (clip);
        if (! area.isEmpty())
        {
            // Only the part within the area: the renderer's work for an image follows its
            // size, however little of it the clip lets through.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (area);
            g.drawImageAt (curvesLayer.getClippedImage (area), area.getX(), area.getY());
        }
    }
}

void Graph::drawCurves (juce::Graphics& g)
{
    // The fill is drawn at half alpha, then its thin outline and the thick line at full colour.
    for (int group : groupDrawOrder)
    {
        if (! groupShown (group, cache.monitorMode))
            continue;

        const juce::Colour colour (groupColours[group]);
        g.setColour (colour.withAlpha ((juce::uint8) 0x80));
        g.fillPath (fillPaths[(size_t) group]);
        g.setColour (colour);
        g.fillPath (fillOutlines[(size_t) group]);
        g.fillPath (lineOutlines[(size_t) group]);
    }

    // Handles appear only while the mouse is inside, which is why entering and leaving mark the
    // layer outdated.
    if (mouseInside)
        drawHandles (g);
}

void Graph::updateOutlines (float pixelScale, bool withAnalyzer)
{
    // Stroked outlines are made for a given pixel scale, so a new scale marks every outline
    // outdated.
    if (pixelScale != outlineScale)
    {
        outlineScale = pixelScale;
        curveOutlinesOutdated = analyzerOutlineOutdated = true;
    }

    if (curveOutlinesOutdated)
    {
        const juce::PathStrokeType thin (0.75f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        const juce::PathStrokeType thick (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        for (size_t group = 0; group < (size_t) numGroups; ++group)
        {
            thin.createStrokedPath (fillOutlines[group], fillPaths[group], {}, pixelScale);
            thick.createStrokedPath (lineOutlines[group], linePaths[group], {}, pixelScale);
        }
        curveOutlinesOutdated = false;
    }

    if (withAnalyzer && analyzerOutlineOutdated)
    {
        juce::PathStrokeType (2.0f).createStrokedPath (analyzerOutline, analyzerLayer.getPath(), {}, pixelScale);
        analyzerOutlineOutdated = false;
    }
}

void Graph::drawHandles (juce::Graphics& g)
{
    // The handle colours come from the button colour and its alpha. With alpha 200, k1 gets alpha
    // 140 and the rim alpha 100.
    const auto c = findColour (juce::TextButton::buttonColourId);
    const int a = c.getAlpha();
    const float size = (float) handleSize;
    const float radius = size * 0.5f;

    const auto k2 = juce::Colours::white.overlaidWith (c);
    const auto k1 = juce::Colours::white.overlaidWith (c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (0.7 * a))));
    const auto rim = juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (255.0 * ((a / 255.0) * 0.5)));

    g.setFont (labelFont);

    for (int b = 0; b < numBands; ++b)
    {
        // A routing code of 0 or below draws no handle for the band.
        if (cache.ena[(size_t) b] <= 0)
            continue;

        const float hx = (float) handleX[(size_t) b];
        const float hy = (float) handleY[(size_t) b];
        const float x0 = hx - radius;
        const float y0 = hy - radius;

        juce::ColourGradient body (k1, 0.0f, y0, k1, 0.0f, y0 + size, false);
        body.addColour (0.4, k2);
        g.setGradientFill (body);
        g.fillEllipse (x0, y0, size, size);

        juce::ColourGradient shade (juce::Colours::transparentBlack, hx, hy, rim, hx + radius, hy, true);
        shade.addColour (0.7, juce::Colours::transparentBlack);
        shade.addColour (0.8, juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
        g.setGradientFill (shade);
        g.fillEllipse (x0, y0, size, size);

        g.setColour (c);
        g.drawEllipse (x0, y0, size, size, 1.0f);

        g.setColour (juce::Colours::white);
        // Handles are labelled from 1, while band indices in the messages start at 0.
        g.drawFittedText (juce::String (b + 1), (int) x0, (int) y0, handleSize, handleSize,
                          juce::Justification::centred, 1);
    }
}

void Graph::lookAndFeelChanged()
{
    curvesLayerOutdated = true; // the handles take the look-and-feel's button colour
}

void Graph::colourChanged()
{
    // The handles read their colour through findColour, so a colour change means the layer must be
    // drawn again.
    curvesLayerOutdated = true;
}

void Graph::moved()
{
    // The analyzer layer is placed by the component's position, so a move rebuilds the path. The
    // full repaint makes the pending partial areas unneeded.
    analyzerLayer.setBounds (getWidth(), getHeight(), analyzerArea(), getPosition());
    updateAnalyzerPath();
    analyzerChanges.clear();
    repaint();
}

void Graph::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    // H 201 gives centreY 101; H 200 gives 100.
    centreY = (H + 1) / 2;
    // The whole decade range is spread over the columns: 3 decades over 600 columns is 0.005
    // decades per column.
    decadesPerPixel = (logMaxFrequency - logMinFrequency) / (double) (W - leftMargin);
    pixelsPerDb = (float) H / (float) (2.0 * dbHalfRange);
    // A width at or below leftMargin leaves 0 columns.
    numColumns = juce::jmax (0, W - leftMargin);

    for (auto& curve : bandCurves)
        curve.assign ((size_t) numColumns, 0.0f);
    analyzerPoints.reserve ((size_t) numColumns + 2);
    analyzerLayer.setBounds (W, H, analyzerArea(), getPosition());

    // The background goes first because it invalidates the analyzer layer. The curves follow,
    // sized to the new column count they index.
    renderBackground();
    updateCurves (-1);
    updateAnalyzerPath();
    analyzerChanges.clear();
    repaint();
}

//==============================================================================
void Graph::mouseEnter (const juce::MouseEvent&)
{
    for (int b = 0; b < numBands; ++b)
        updateHandlePosition (b);
    mouseInside = true;
    curvesLayerOutdated = true;
    repaint();
}

void Graph::mouseExit (const juce::MouseEvent&)
{
    mouseInside = false;
    curvesLayerOutdated = true;
    repaint();
}

void Graph::mouseDown (const juce::MouseEvent& e)
{
    draggedBand = -1;

    // Positions are rounded to the nearest pixel. A hit needs both to lie within handleSize of the
    // handle's centre, a box twice the drawn handle's width, and the lowest band index wins where
    // handles overlap.
    const int x = (int) std::nearbyint (e.position.x);
    const int y = (int) std::nearbyint (e.position.y);

    for (int b = 0; b < numBands; ++b)
    {
        const int hx = handleX[(size_t) b];
        const int hy = handleY[(size_t) b];
        if (hx - handleSize <= x && x <= hx + handleSize && hy - handleSize <= y && y <= hy + handleSize)
        {
            sendActionMessage ("select band#" + juce::String (b));
            draggedBand = b;
            return;
        }
    }

    // A click on no handle sends a change message instead of a band selection.
    sendChangeMessage();
}

void Graph::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedBand < 0)
        return;

    const int b = draggedBand;
    const juce::String prefix = juce::String (b) + "#";
    const bool control = e.mods.isCtrlDown();
    const bool shift = e.mods.isShiftDown();
    const int H = getHeight();

    if (! control)
    {
        // This inverts the column mapping. The result is clamped into the frequency range, and NaN
        // becomes the minimum.
        const auto f = (float) std::pow (10.0, (double) (e.x - leftMargin) * decadesPerPixel + logMinFrequency);
        const float clamped = std::isnan (f) ? (float) minFrequency : juce::jlimit ((float) minFrequency, (float) maxFrequency, f);
        sendActionMessage ("set frequency#" + prefix + juce::String ((double) clamped));
        // No modifier sets frequency and gain, Shift sets frequency only, Control sets gain only,
        // and Control with Shift sets slope.
        if (shift)
            return;
    }

    if (control && shift)
    {
        if (H <= 0)
            return;
        const float dy = (float) std::nearbyint (e.position.y - e.mouseDownPosition.y);
        // This uses the distance from the click, not the position: no movement gives 0.5 and
        // dragging up by half the height gives 1, both clamped into 0..1.
        const float v = juce::jlimit (0.0f, 1.0f, (0.5f * (float) H - dy) / (float) H);
        sendActionMessage ("set slope#" + prefix + juce::String ((double) v));
        return;
    }

    // The current type comes from the processor when there is one. Pass filters have no gain to
    // drag.
    const int type = processor != nullptr ? juce::roundToInt (processor->plainValue (bandEntry (kindType, b)))
                                          : cache.type[(size_t) b];
    if (isPass (type))
        return;

    // Zoom is rounded, and 0 or below counts as 1.
    int zoom = processor != nullptr ? juce::roundToInt (processor->plainValue (entryResol)) : juce::roundToInt (cache.resol);
    if (zoom <= 0)
        zoom = 1;

    const float unit = pixelsPerDb * (float) zoom;
    if (! (unit > 0.0f))
        return;

    const int yc = juce::jlimit (0, H, e.y);
    // At zoom 2 with pixelsPerDb 5, the mouse 30 pixels above the centre gives 3 dB; the result is
    // clamped to plus or minus 18.
    const float gain = juce::jlimit (-18.0f, 18.0f, (float) (centreY - yc) / unit);
    sendActionMessage ("set gain#" + prefix + juce::String ((double) gain));
}

//==============================================================================
int Graph::analyzerY (double db) const noexcept
{
    // A window with non-finite samples must not turn into undefined integer conversions.
    const double v = std::isnan (db) ? (double) analyzerFloorDb : juce::jlimit (-1.0e4, 1.0e4, db);
    // The value is cast to int before scaling, so -60.7 dB becomes -60. With H 244, -60 gives -60
    // * 240 / -120 + 2 = 122, and -120 gives 242, which is H - 2.
    return (int) v * (getHeight() - 4) / (-120) + 2;
}

void Graph::updateAnalyzerPath()
{
    if (! analyzerSettingOn())
        return;

    // The version is recorded so refreshAnalyzer rebuilds the path only when the spectrum has
    // changed.
    drawnAnalyzerVersion = analyzer.getVersion();
    lastBin = 0;
    analyzerPoints.clear();

    const float binWidth = analyzer.getBinWidth();
    const auto& spectrum = analyzer.getSmoothedSpectrum();
    if (binWidth > 0.0f)
    {
        // Each column's frequency and bin are cached and recomputed only when the column count,
        // the bin width or the axis scale changes.
        if (columnBins.size() != (size_t) numColumns || columnBinsWidth != binWidth || columnBinsDecades != decadesPerPixel)
        {
            columnBins.clear();
            double exponent = logMinFrequency;
            for (int column = 0; column < numColumns; ++column)
            {
                const double f = std::pow (10.0, exponent);
                exponent += decadesPerPixel;
                const double binPosition = f / (double) binWidth;
                // The bin is the frequency over the bin width, truncated and capped at a million
                // so the conversion stays defined.
                columnBins.push_back ({ f, binPosition > 1.0e6 ? 1000000 : (int) binPosition });
            }
            columnBinsWidth = binWidth;
            columnBinsDecades = decadesPerPixel;
        }

        for (int column = 0; column < numColumns; ++column)
        {
            const double f = columnBins[(size_t) column].frequency;
            const int k = columnBins[(size_t) column].bin;
            // A column whose bin was already used is skipped, so at low frequencies, where many
            // columns share a bin, each bin gives one point.
            if (k <= lastBin)
                continue;

            const int x = leftMargin + column;
            // Columns past the spectrum's last bin draw at the floor.
            if (k > Analyzer::halfSize)
            {
                analyzerPoints.push_back ({ x, analyzerY (analyzerFloorDb) });
                continue;
            }

            const double v = spectrum[(size_t) k];
            // Before the first point comes a lead-in point at x 30, blended between the bin below
            // and this one by 16 / f. k is at least 1 here, so k - 1 is a valid bin.
            if (lastBin == 0)
            {
                const double p = spectrum[(size_t) k - 1];
                analyzerPoints.push_back ({ 30, analyzerY (p + (16.0 / f) * (v - p)) });
            }
            analyzerPoints.push_back ({ x, analyzerY (v) });
            lastBin = k;
        }
    }

    // setPoints gives the area the new path affects, and refreshAnalyzer repaints only the
    // collected areas.
    analyzerChanges.add (analyzerLayer.setPoints (analyzerPoints));
    analyzerOutlineOutdated = true;
}

bool Graph::refreshAnalyzer()
{
    if (! analyzerSettingOn())
        return false;

    if (drawnAnalyzerVersion != analyzer.getVersion())
        updateAnalyzerPath();

    if (analyzerChanges.isEmpty())
        return false;

    for (const auto& area : analyzerChanges)
        repaint (area);
    analyzerChanges.clear();
    // true tells the caller that something was repainted.
    return true;
}

juce::Rectangle<int> Graph::analyzerArea() const noexcept
{
    // This is the same area the curves are clipped to, limited to the component's bounds.
    return juce::Rectangle<int> (leftMargin, 2, getWidth() - 2, getHeight() - 4).getIntersection (getLocalBounds());
}

void Graph::redrawAnalyzer()
{
    updateAnalyzerPath();
    // Pending areas are dropped because the full repaint covers them.
    analyzerChanges.clear();
    repaint();
}

} // namespace tessaline
