/*
 * Drives a Graph display's mouse handlers directly with built events, then checks the action
 * messages and change notifications it broadcasts. The fixture sets the display to 144 pixels high
 * and registers a MessageLog as both its action and change listener. The press and drag helpers
 * pump posted messages, then return and clear only the actions that arrived, so each call sees
 * just its own messages. The change count is never cleared and adds up over a test. Each press
 * records its position so that later drag events carry it as the mouse-down point.
 */
#include "ControlTestSupport.h"
#include "GraphTestSupport.h"
#include "MessageLoop.h"

namespace tessaline
{
namespace
{

using test::BandValues;

/** Everything the display tells its listener. */
struct MessageLog : juce::ActionListener, juce::ChangeListener
{
    // Actions are kept in arrival order, so tests can compare whole sequences such as frequency
    // before gain.
    void actionListenerCallback (const juce::String& message) override { actions.add (message); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }

    juce::StringArray actions;
    int changes = 0;
};

struct GraphMouseTest : test::GraphFixture
{
    static constexpr int mouseHeight = 144; // 3 pixels per dB at zoom 1, a centre at 72

    // Resizes the fixture's display from its default height, so the display lays itself out for
    // 144 pixels before any handle position is read.
    GraphMouseTest()
    {
        graph->setSize (width, mouseHeight);
        graph->addActionListener (&log);
        graph->addChangeListener (&log);
    }

    // The display belongs to the base fixture and outlives this class's log member, so the log
    // must be unregistered here or the display would keep pointers to a destroyed listener.
    ~GraphMouseTest() override
    {
        graph->removeActionListener (&log);
        graph->removeChangeListener (&log);
    }

    // The display is both the event and originating component. The current time is used for the
    // event and the press, the last press point is the mouse-down position, and the click count is
    // 1 with the dragged flag set.
    juce::MouseEvent event (juce::Point<float> position, juce::ModifierKeys mods) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 graph.get(), graph.get(), now, pressPosition, now, 1, true);
    }

    /** Presses at a point and returns what arrived. */
    juce::StringArray press (juce::Point<float> at)
    {
        // Set before the event is built, so the press event's mouse-down position is its own
        // position and later drags report it too.
        pressPosition = at;
        graph->mouseDown (event (at, juce::ModifierKeys::leftButtonModifier));
        return delivered();
    }

    /** Drags to a point with the given keys held and returns what arrived. */
    juce::StringArray dragTo (juce::Point<float> to, int keys = 0)
    {
        // The left button is always added to the given keys, so every drag is seen with the button
        // held.
        graph->mouseDrag (event (to, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | keys)));
        return delivered();
    }

    juce::StringArray delivered()
    {
        // Action and change messages are posted asynchronously, so the message queue is pumped
        // before the log is read.
        EXPECT_TRUE (test::deliverPostedMessages());
        auto result = log.actions;
        log.actions.clear();
        return result;
    }

    juce::Point<float> handleOf (int band) const
    {
        return { (float) graph->getHandleX (band), (float) graph->getHandleY (band) };
    }

    MessageLog log;
    juce::Point<float> pressPosition;
};

TEST_F (GraphMouseTest, PressOnAHandleSelectsItsBandWithinItsSquare)
{
    setBand (2, { 0, 1000.0, 6.0, 1.0 });
    const auto h = handleOf (2);

    // Offsets of up to 13 pixels in x or y hit, so the handle's square spans 27 pixels; -12.6 is
    // rounded to -13 and still hits.
    for (auto offset : { juce::Point<float> (0, 0), { 13, 13 }, { -13, 13 }, { 13, -13 }, { -12.6f, 0.0f } })
    {
        EXPECT_EQ (press (h + offset), juce::StringArray ("select band#2")) << offset.toString();
        EXPECT_EQ (graph->getDraggedBand(), 2);
    }
    // No hit triggers a change notification.
    EXPECT_EQ (log.changes, 0);

    // Beyond the square the press misses and asks for the next zoom.
    for (auto offset : { juce::Point<float> (14, 0), { 0, -14 } })
    {
        EXPECT_TRUE (press (h + offset).isEmpty()) << offset.toString();
        EXPECT_EQ (graph->getDraggedBand(), -1);
    }
    EXPECT_GE (log.changes, 1);

    // A half pixel goes to the even neighbour: 13.5 away lands on 14 (a miss) from an even
    // handle, on 13 (a hit) from an odd one.
    const bool evenHandle = graph->getHandleX (2) % 2 == 0;
    // Worked example: a handle at x 100 pressed at 113.5 rounds to 114, which is 14 away and
    // misses; a handle at 101 pressed at 114.5 rounds to 114, which is 13 away and hits.
    for (float dx : { 13.5f, -13.5f })
        EXPECT_EQ (press (h + juce::Point<float> (dx, 0.0f)).isEmpty(), evenHandle) << dx;
}

TEST_F (GraphMouseTest, LowerBandWinsOverlappingHandlesAndBandsThatAreOffStillSelect)
{
    setBand (4, { 0, 1000.0, 6.0, 1.0 });
    // Band 1 has routing 0 and sits at the same place as band 4; the press picks band 1.
    setBand (1, { 0, 1000.0, 6.0, 1.0, 0, 0 });
    ASSERT_EQ (handleOf (1), handleOf (4));
    EXPECT_EQ (press (handleOf (4)), juce::StringArray ("select band#1"));
    EXPECT_EQ (graph->getDraggedBand(), 1);
}

TEST_F (GraphMouseTest, APressAwayFromTheHandlesSendsOneChangeMessage)
{
    setBand (0, { 0, 100.0, 0.0, 1.0 });
    EXPECT_TRUE (press ({ 400.0f, 20.0f }).isEmpty());
    // Exactly one change notification arrives for a single press that misses every handle.
    EXPECT_EQ (log.changes, 1);

    // Dragging after such a press sends nothing.
    EXPECT_TRUE (dragTo ({ 300.0f, 30.0f }).isEmpty());
}

TEST_F (GraphMouseTest, PlainDragSendsFrequencyThenGain)
{
    setBand (2, { 0, 1000.0, 0.0, 1.0 });
    press (handleOf (2));

    // A quarter of the way to the top at zoom 1: 12 dB; the 20 kHz column.
    const int x20k = 32 + (int) ((std::log10 (20000.0) - std::log10 (16.0)) / graph->getDecadesPerPixel());
    // The y of 12 dB above the centre, truncated to whole pixels. At zoom 1 with 3 pixels per dB
    // this is 72 - 36 = 36.
    const int y = graph->getCentreY() - (int) (12.0f * graph->getPixelsPerDb());
    const auto messages = dragTo ({ (float) x20k, (float) y });
    ASSERT_EQ (messages.size(), 2);

    EXPECT_TRUE (messages[0].startsWith ("set frequency#2#"));
    // Frequency is checked within about 1.6 percent. Gain is checked within one pixel's worth of
    // dB.
    EXPECT_NEAR (messages[0].fromLastOccurrenceOf ("#", false, false).getDoubleValue(), 20000.0, 20000.0 * 0.0164);
    EXPECT_TRUE (messages[1].startsWith ("set gain#2#"));
    EXPECT_NEAR (messages[1].fromLastOccurrenceOf ("#", false, false).getDoubleValue(), 12.0, 1.0 / graph->getPixelsPerDb());
}

// One drag scenario: the modifier flags held, the band type, the zoom entry and the exact messages
// expected in order.
struct DragCase
{
    const char* what;
    int keys;
    int type;
    float zoom;
    juce::Point<float> to; ///< in display pixels; negative means from the right or bottom edge
    juce::StringArray expected;
};

TEST_F (GraphMouseTest, DragMessagesFollowTheModifiersTheTypeAndTheZoom)
{
    using MK = juce::ModifierKeys;
    // These match mouseHeight's centre row and the pixels per dB at zoom 1, so the rows in the
    // table can be worked out by hand.
    const float cy = 72.0f;
    const float ppd = 3.0f;

    // The press is at band 3's handle (index 2), at 1 kHz and 0 dB.
    const DragCase cases[] = {
        { "far right and above the top", 0, 0, 1.0f, { 2000.0f, -50.0f }, { "set frequency#2#25000", "set gain#2#18" } },
        { "far left and below the bottom", 0, 0, 1.0f, { -100.0f, 1000.0f }, { "set frequency#2#16", "set gain#2#-18" } },
        { "shift: frequency only", MK::shiftModifier, 0, 1.0f, { 2000.0f, -50.0f }, { "set frequency#2#25000" } },
        { "control: gain only", MK::ctrlModifier, 0, 1.0f, { 2000.0f, cy }, { "set gain#2#0" } },
        { "control at zoom 4", MK::ctrlModifier, 0, 4.0f, { 0.0f, cy - 6.0f * ppd * 4.0f }, { "set gain#2#6" } },
        { "control at zoom 2", MK::ctrlModifier, 0, 2.0f, { 0.0f, cy + 3.0f * ppd * 2.0f }, { "set gain#2#-3" } },
        { "lowpass: no gain", 0, 1, 1.0f, { 2000.0f, 0.0f }, { "set frequency#2#25000" } },
        { "highpass with control: nothing", MK::ctrlModifier, 2, 1.0f, { 2000.0f, 0.0f }, {} },
        { "control and shift where it started", MK::ctrlModifier | MK::shiftModifier, 0, 1.0f, { 0.0f, 0.0f }, { "set slope#2#0.5" } },
        { "control and shift a quarter height up", MK::ctrlModifier | MK::shiftModifier, 1, 1.0f, { 0.0f, -36.0f }, { "set slope#2#0.75" } },
        { "control and shift far down", MK::ctrlModifier | MK::shiftModifier, 0, 1.0f, { 0.0f, 1000.0f }, { "set slope#2#0" } },
        { "control and shift far up", MK::ctrlModifier | MK::shiftModifier, 0, 1.0f, { 0.0f, -1000.0f }, { "set slope#2#1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Zoom is set before the band is redesigned, so the handle position read next reflects
        // this case's zoom.
        setEntry (entryResol, c.zoom);
        setBand (2, { c.type, 1000.0, 0.0, 1.0, 2 });
        const auto start = handleOf (2);
        ASSERT_EQ (press (start), juce::StringArray ("select band#2"));

        // Slope drags are relative to the press; the others take the absolute position.
        const bool slope = (c.keys & MK::shiftModifier) != 0 && (c.keys & MK::ctrlModifier) != 0;
        // Slope cases add their offset to the handle. The expected values rise 0.25 for each 36
        // pixels up, start at 0.5 at the press and are clamped to 0 and 1.
        EXPECT_EQ (dragTo (slope ? start + c.to : c.to, c.keys), c.expected);
    }
}

TEST_F (GraphMouseTest, TheDraggedBandStaysAfterTheReleaseUntilTheNextPress)
{
    setBand (5, { 0, 6000.0, 12.0, 1.0 });
    press (handleOf (5));
    // The release is sent with no buttons. The dragged band is then checked to still be band 5,
    // and a later drag with no new press moves it.
    graph->mouseUp (event (handleOf (5), {}));
    EXPECT_EQ (graph->getDraggedBand(), 5);
    // Shift restricts the drag to frequency, and 2000 pixels lies beyond the right edge, so the
    // frequency clamps to 25000.
    EXPECT_EQ (dragTo ({ 2000.0f, 0.0f }, juce::ModifierKeys::shiftModifier), juce::StringArray ("set frequency#5#25000"));
}

TEST_F (GraphMouseTest, EnterAndExitShowAndHideTheHandles)
{
    setBand (0, { 0, 2000.0, 6.0, 1.0 });
    graph->mouseEnter (event ({ 10.0f, 10.0f }, {}));
    EXPECT_TRUE (graph->isMouseInside());
    graph->mouseExit (event ({ 10.0f, 10.0f }, {}));
    EXPECT_FALSE (graph->isMouseInside());
}

} // namespace
} // namespace tessaline
