#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tessaline
{

/**
    The analyzer's area on the display, and a picture of the display's background with the area
    drawn on it (filled, then its outline stroked 2 pixels wide), kept up to date where the area
    moves.

    The area is the path through its points: a line up from the bottom-left corner to the first
    point, quadratic segments through the midpoints between the points, and lines back along
    the bottom. When the points move, only the segments that changed are drawn again: the
    picture is out of date per strip of stripColumns columns, and each run of neighbouring
    outdated strips is drawn at once, through their outdated rectangles, from the segments that
    reach into it: the path and its outline are built for those segments alone, so the
    renderer's work grows with what moved, not with the whole curve. The pixels are those of
    the whole area drawn at once; where a run ends inside a partly covered pixel run, the
    renderer's edge there may differ by a level.

    Message thread only.
*/
class AnalyzerLayer
{
public:
    static constexpr int stripColumns = 64;
    /** How far from a joint the outline reaches: the 2-pixel line's mitred joints stop within
        three line widths beyond its edge, and anti-aliasing adds one. A curve segment is
        flattened into lines joined the same way anywhere along it; a straight line's outline
        reaches no further than a pixel and a half beside it, but for the joints at its ends. */
    static constexpr int reach = 7, lineReach = 2, miterWidths = 3;
    /** The same where no joint turns by more than a right angle. */
    static constexpr int gentleReach = 3;
    /** How far beside its hull a segment reaches at most (a line's joints: its reach and the
        mitre's run past its end). */
    static constexpr int selectionMargin = reach + lineReach;

    AnalyzerLayer (juce::Colour areaColour, juce::Colour outlineColour);

    /** The display's size, the region the area is drawn in and the display's position in the
        window: the paths are rendered where a paint of the whole window renders them, with the
        same rounding. The picture is drawn anew. */
    void setBounds (int width, int height, juce::Rectangle<int> region, juce::Point<int> origin);

    /** The background has changed: the picture is drawn anew. */
    void invalidate();

    /** Builds the area from new points (x strictly rising) and returns where on the display
        the picture changes: the whole region when the points lie in other columns than before,
        else a rectangle per strip around the segments that moved, none when nothing moved. */
    juce::RectangleList<int> setPoints (const std::vector<juce::Point<int>>& points);

    /** The whole area as one path (made when asked for). */
    const juce::Path& getPath() const;

    /** The picture, first brought up to date where the area moved since the last call: the
        background, with the area drawn within the region. The background must be the
        display's size. The display's pixel (0, 0) lies at the origin given to setBounds. */
    const juce::Image& getPicture (const juce::Image& background);

private:
    struct Segment
    {
        juce::Point<float> start, control, end;
        bool curve;
        juce::Rectangle<int> hull;    // the pixels its start, control and end points lie in
        juce::Rectangle<int> reached; // the pixels its fill and outline can touch
        float lowestAngle, highestAngle; // of the directions from its start to its control point and on to its end

        bool operator== (const Segment& o) const noexcept
        {
            return start == o.start && control == o.control && end == o.end && curve == o.curve;
        }
    };

    void buildSegments (const std::vector<juce::Point<int>>& points);
    juce::Rectangle<int> reachedBy (size_t segment) const;
    juce::Range<int> stripColumnsOf (int strip) const noexcept;
    juce::Range<int> segmentsNear (juce::Range<int> columns) const noexcept;
    void drawColumns (juce::Range<int> columns);
    void copyBackground (const juce::Image& background, juce::Rectangle<int> area);

    const juce::Colour fillColour, lineColour;
    int width = 0, height = 0;
    juce::Rectangle<int> region;
    juce::Point<int> origin;
    std::vector<Segment> segments, previousSegments;
    mutable juce::Path path;
    mutable bool pathOutdated = true;
    std::vector<juce::Rectangle<int>> outdated; // per strip, where the picture is out of date
    bool pictureOutdated = true;                 // everything is
    juce::Image picture;
    juce::Path fill, line, outline; // the drawn columns' own, kept for their memory
    std::vector<juce::Rectangle<int>> runAreas; // a run's outdated rectangles, in the picture's pixels
    std::vector<juce::Range<int>> activeSpans;  // those of them a pixel row crosses
};

} // namespace tessaline
