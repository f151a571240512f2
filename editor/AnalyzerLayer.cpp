#include "editor/AnalyzerLayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tessaline
{

AnalyzerLayer::AnalyzerLayer (juce::Colour areaColour, juce::Colour outlineColour)
    : fillColour (areaColour), lineColour (outlineColour)
{
}

void AnalyzerLayer::setBounds (int w, int h, juce::Rectangle<int> r, juce::Point<int> o)
{
    width = w;
    height = h;
    region = r;
    origin = { juce::jmax (0, o.x), juce::jmax (0, o.y) };
    const int strips = (region.getWidth() + stripColumns - 1) / stripColumns;
    outdated.assign ((size_t) juce::jmax (0, strips), {});
    segments.clear();
    pictureOutdated = pathOutdated = true;
}

void AnalyzerLayer::invalidate()
{
    pictureOutdated = true;
}

namespace
{
juce::Rectangle<int> pixelsAround (juce::Rectangle<float> r, int distance)
{
    return r.getSmallestIntegerContainer().withTrimmedRight (-1).withTrimmedBottom (-1).expanded (distance);
}
} // namespace

void AnalyzerLayer::buildSegments (const std::vector<juce::Point<int>>& points)
{
    segments.clear();
    const float bottom = (float) (height + 3);
    juce::Point<float> cursor (0.0f, bottom);
    auto add = [this, &cursor] (juce::Point<float> control, juce::Point<float> end, bool curve)
    {
        const auto hull = juce::Rectangle<float>::findAreaContainingPoints (std::array { cursor, control, end }.data(), 3);
        float lowest = juce::MathConstants<float>::pi, highest = -lowest;
        for (const auto d : { control - cursor, end - control })
        {
            if (d.isOrigin())
                continue;
            const float angle = std::atan2 (d.y, d.x);
            lowest = juce::jmin (lowest, angle);
            highest = juce::jmax (highest, angle);
        }
        segments.push_back ({ cursor, control, end, curve, pixelsAround (hull, 0), {}, lowest, highest });
        cursor = end;
    };

    // The first point is reached by a line, then each segment runs from the midpoint before a
    // point, bending toward it, to the midpoint after it; the last one ends on the last point.
    const auto count = points.size();
    for (size_t n = 0; n < count; ++n)
    {
        const auto point = points[n].toFloat();
        if (n == 0)
        {
            add (point, point, false);
            continue;
        }
        const auto previous = points[n - 1];
        if (n == count - 1)
            add (previous.toFloat(), point, true);
        else if (n >= 2)
            add (previous.toFloat(), juce::Point<int> ((previous.x + points[n].x) / 2, (previous.y + points[n].y) / 2).toFloat(), true);
    }
    const juce::Point<float> corner ((float) (width + 5), bottom);
    add (corner, corner, false);

    for (size_t i = 0; i < segments.size(); ++i)
        segments[i].reached = reachedBy (i);
    pathOutdated = true;
}

juce::Rectangle<int> AnalyzerLayer::reachedBy (size_t index) const
{
    const auto& s = segments[index];
    const auto hull = s.hull.toFloat();
    const float length = s.start.getDistanceFrom (s.end);
    if (! s.curve && length > 0.0f)
    {
        // A mitred joint's tip lies on the line's edge carried on past its end, at most three
        // line widths: the joints add a short run beyond each end.
        const auto beyond = (s.end - s.start) * (float) (miterWidths * 2) / length;
        return pixelsAround (hull, lineReach)
            .getUnion (pixelsAround ({ s.end, s.end + beyond }, lineReach))
            .getUnion (pixelsAround ({ s.start - beyond, s.start }, lineReach));
    }

    // The flattened lines of a curve point between its tangents at either end. Where those of
    // this segment and its neighbours lie within a right angle, no joint turns further, and a
    // mitre then ends within 1.5 pixels of its corner.
    float lowest = juce::MathConstants<float>::pi, highest = -lowest;
    for (size_t n = index == 0 ? 0 : index - 1; n <= index + 1 && n < segments.size(); ++n)
    {
        lowest = juce::jmin (lowest, segments[n].lowestAngle);
        highest = juce::jmax (highest, segments[n].highestAngle);
    }
    const bool gentle = s.curve && highest - lowest <= juce::MathConstants<float>::halfPi;
    return pixelsAround (hull, gentle ? gentleReach : reach);
}

const juce::Path& AnalyzerLayer::getPath() const
{
    if (pathOutdated)
    {
        const float bottom = (float) (height + 3);
        path.clear();
        path.startNewSubPath (0.0f, bottom);
        for (const auto& s : segments)
        {
            if (s.curve)
                path.quadraticTo (s.control, s.end);
            else
                path.lineTo (s.end);
        }
        path.lineTo (27.0f, bottom);
        path.closeSubPath();
        pathOutdated = false;
    }
    return path;
}

juce::RectangleList<int> AnalyzerLayer::setPoints (const std::vector<juce::Point<int>>& points)
{
    std::swap (segments, previousSegments);
    buildSegments (points);

    const bool sameColumns = segments.size() == previousSegments.size()
                          && std::equal (segments.begin(), segments.end(), previousSegments.begin(), [] (const auto& a, const auto& b)
                                         { return a.curve == b.curve && a.start.x == b.start.x && a.control.x == b.control.x && a.end.x == b.end.x; });
    if (! sameColumns)
        pictureOutdated = true;
    if (pictureOutdated)
        return region;

    juce::RectangleList<int> changes;
    for (int strip = 0; strip < (int) outdated.size(); ++strip)
    {
        const auto columns = stripColumnsOf (strip);
        const auto near = segmentsNear (columns);
        juce::Rectangle<int> moved;
        for (int s = near.getStart(); s < near.getEnd(); ++s)
        {
            const auto& now = segments[(size_t) s];
            const auto& before = previousSegments[(size_t) s];
            if (! (now == before))
                moved = moved.getUnion (now.reached.getUnion (before.reached)
                                            .getIntersection (region.withLeft (columns.getStart()).withRight (columns.getEnd())));
        }
        if (moved.isEmpty())
            continue;
        auto& strip_ = outdated[(size_t) strip];
        strip_ = strip_.isEmpty() ? moved : strip_.getUnion (moved);
        changes.addWithoutMerging (moved);
    }
    return changes;
}

juce::Range<int> AnalyzerLayer::stripColumnsOf (int strip) const noexcept
{
    const int start = region.getX() + strip * stripColumns;
    return { start, juce::jmin (region.getRight(), start + stripColumns) };
}

juce::Range<int> AnalyzerLayer::segmentsNear (juce::Range<int> columns) const noexcept
{
    // The segments run from left to right: both sides of their hulls rise along the list (what
    // they reach need not), and none reaches further than selectionMargin beside its hull.
    const auto first = std::partition_point (segments.begin(), segments.end(), [columns] (const Segment& s)
                                             { return s.hull.getRight() + selectionMargin <= columns.getStart(); });
    const auto end = std::partition_point (first, segments.end(), [columns] (const Segment& s)
                                           { return s.hull.getX() - selectionMargin < columns.getEnd(); });
    return { (int) (first - segments.begin()), (int) (end - segments.begin()) };
}

const juce::Image& AnalyzerLayer::getPicture (const juce::Image& background)
{
    const int pictureWidth = origin.x + juce::jmax (1, width), pictureHeight = origin.y + juce::jmax (1, height);
    if (picture.getWidth() != pictureWidth || picture.getHeight() != pictureHeight)
    {
        picture = juce::Image (juce::Image::RGB, pictureWidth, pictureHeight, false);
        pictureOutdated = true;
    }

    if (pictureOutdated)
    {
        copyBackground (background, background.getBounds());
        for (int strip = 0; strip < (int) outdated.size(); ++strip)
            outdated[(size_t) strip] = region.withLeft (stripColumnsOf (strip).getStart()).withRight (stripColumnsOf (strip).getEnd());
        pictureOutdated = false;
    }

    // A run of neighbouring strips is drawn at once, within their outdated rectangles: the
    // paths and their edge tables are made once per run, not per strip.
    const int strips = (int) outdated.size();
    for (int strip = 0; strip < strips;)
    {
        if (outdated[(size_t) strip].isEmpty())
        {
            ++strip;
            continue;
        }
        runAreas.clear();
        const int firstStrip = strip;
        for (; strip < strips && ! outdated[(size_t) strip].isEmpty(); ++strip)
        {
            auto& area = outdated[(size_t) strip];
            copyBackground (background, area);
            runAreas.push_back (area + origin);
            area = {};
        }
        drawColumns (stripColumnsOf (firstStrip).getUnionWith (stripColumnsOf (strip - 1)));
    }
    return picture;
}

void AnalyzerLayer::copyBackground (const juce::Image& background, juce::Rectangle<int> area)
{
    // Row by row: drawn through a clip, the renderer's work would follow the whole image.
    area = area.getIntersection (background.getBounds()).getIntersection ({ width, height });
    if (area.isEmpty() || background.getFormat() != picture.getFormat())
        return;
    const juce::Image::BitmapData from (background, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    const juce::Image::BitmapData to (picture, area.getX() + origin.x, area.getY() + origin.y, area.getWidth(), area.getHeight(),
                                      juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (area.getWidth() * from.pixelStride));
}

namespace
{
/** Blends a colour into an RGB picture where an edge table covers it, within some rectangles
    only (side by side, left to right): pixel for pixel as the renderer blends a solid fill. */
class ClippedFill
{
public:
    ClippedFill (const juce::Image::BitmapData& d, juce::Colour c, const std::vector<juce::Rectangle<int>>& a,
                 std::vector<juce::Range<int>>& spans)
        : data (d), colour (c.getPixelARGB()), areas (a), active (spans)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        line = data.getLinePointer (y);
        active.clear();
        for (const auto& area : areas)
            if (y >= area.getY() && y < area.getBottom())
                active.push_back (area.getHorizontalRange());
    }

    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        if (covers (x))
            pixel (x)->blend (colour, (juce::uint32) alphaLevel);
    }

    void handleEdgeTablePixelFull (int x) const noexcept
    {
        if (covers (x))
            pixel (x)->blend (colour);
    }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto p = colour;
        p.multiplyAlpha (alphaLevel);
        fillRun (x, width, p);
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { fillRun (x, width, colour); }

private:
    juce::PixelRGB* pixel (int x) const noexcept { return reinterpret_cast<juce::PixelRGB*> (line + x * data.pixelStride); }

    bool covers (int x) const noexcept
    {
        return std::any_of (active.begin(), active.end(), [x] (juce::Range<int> r) { return r.contains (x); });
    }

    void fillRun (int x, int width, juce::PixelARGB p) const noexcept
    {
        const bool opaque = p.getAlpha() >= 0xff;
        for (const auto r : active)
        {
            const auto run = r.getIntersectionWith ({ x, x + width });
            auto* dest = pixel (run.getStart());
            for (int i = run.getLength(); --i >= 0; dest = juce::addBytesToPointer (dest, data.pixelStride))
            {
                if (opaque)
                    dest->set (p);
                else
                    dest->blend (p);
            }
        }
    }

    const juce::Image::BitmapData& data;
    const juce::PixelARGB colour;
    const std::vector<juce::Rectangle<int>>& areas;
    std::vector<juce::Range<int>>& active;
    juce::uint8* line = nullptr;
};
} // namespace

void AnalyzerLayer::drawColumns (juce::Range<int> columns)
{
    const auto near = segmentsNear (columns);
    if (near.isEmpty())
        return;

    // The columns' own part of the area: their segments, closed along the bottom outside the
    // columns; the outline strokes the same segments, and near the last corner the line along
    // the bottom too, whose joint reaches up.
    const float bottom = (float) (height + 3);
    const auto& first = segments[(size_t) near.getStart()];
    const auto& last = segments[(size_t) near.getEnd() - 1];
    // The paths are kept between drawings: cleared, they keep their memory.
    fill.clear();
    line.clear();
    fill.startNewSubPath (first.start.x, bottom);
    fill.lineTo (first.start);
    line.startNewSubPath (first.start);
    for (int s = near.getStart(); s < near.getEnd(); ++s)
    {
        const auto& segment = segments[(size_t) s];
        for (auto* p : { &fill, &line })
        {
            if (segment.curve)
                p->quadraticTo (segment.control, segment.end);
            else
                p->lineTo (segment.end);
        }
    }
    if (near.getEnd() == (int) segments.size())
        line.lineTo (27.0f, bottom);
    fill.lineTo (last.end.x, bottom);
    fill.closeSubPath();

    juce::PathStrokeType (2.0f).createStrokedPath (outline, line);

    // Both are rendered as a fill through a clip would render them: an edge table over the
    // run's rectangles, in the picture's pixels.
    if (picture.getFormat() != juce::Image::RGB)
        return;
    juce::Rectangle<int> bounds;
    for (const auto& area : runAreas)
        bounds = bounds.isEmpty() ? area : bounds.getUnion (area);
    const auto toPicture = juce::AffineTransform::translation ((float) origin.x, (float) origin.y);
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readWrite);
    for (const auto& [shape, colour] : { std::pair<const juce::Path&, juce::Colour> { fill, fillColour }, { outline, lineColour } })
    {
        if (! shape.getBoundsTransformed (toPicture).getSmallestIntegerContainer().intersects (bounds))
            continue;
        ClippedFill filler (data, colour, runAreas, activeSpans);
        juce::EdgeTable (bounds, shape, toPicture).iterate (filler);
    }
}

} // namespace tessaline
