/*
 * Tests the editor's level meters and clip lamps through updateMeters, which the fixture drives
 * the way the editor's timer would. tick writes new peaks into two atomics and runs one update;
 * tickWithoutData runs one with whatever the atomics already hold. Each update consumes a stored
 * peak by writing -1 back. It maps the peak to a bar level over 60 dB, lights a lamp for peaks
 * above 1.0, and keeps count of empty ticks in idleTicks from call to call. The drawing tests
 * paint the components off-screen and find the cut between the lit and unlit strips; the last test
 * checks that scaled images take nothing from leftover heap memory.
 */
#include "ControlTestSupport.h"
#include "MessageLoop.h"
#include "editor/MeterUpdate.h"
#include "editor/QuorvelLookAndFeel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tessaline
{
namespace
{

// These are the same channel values the plug-in's lamp images show in red (checked near the end of
// the file), here in green, so firstLitRow can tell lit from unlit pixels within a tolerance of 2.
const juce::Colour litColour (41, 215, 41), unlitColour (23, 123, 23);

juce::Image solidImage (int width, int height, juce::Colour colour)
{
    // The image is created uncleared and then filled over its whole bounds, so every pixel holds
    // the colour.
    juce::Image image (juce::Image::RGB, width, height, false);
    image.clear (image.getBounds(), colour);
    return image;
}

/** Two level meters and two lamps as the editor builds them, with single-colour strips. */
struct MeterFixture : ::testing::Test
{
    // Each meter gets the editor's per-update decay and the 6 x 300 size the drawing tests assume
    // unless they resize. reset() makes every test start from an empty bar: level 0, bar top 300.
    MeterFixture()
    {
        for (auto* m : { &left, &right })
        {
            m->setDecay (meterDecayPerUpdate);
            m->setBounds (0, 0, 6, 300);
            m->reset();
        }

        // Lamps are 6 x 20, much smaller than their 30 x 70 images, so painting scales the images
        // down.
        for (auto* lamp : { &leftClip, &rightClip })
            lamp->setBounds (0, 0, 6, 20);
    }

    void tick (float newLeft, float newRight, double sampleRate = 44100.0, int blockSize = 512)
    {
        // Stores the peaks as the audio side would; the update then replaces each one it reads
        // with -1.
        peakLeft = newLeft;
        peakRight = newRight;
        tickWithoutData (sampleRate, blockSize);
    }

    void tickWithoutData (double sampleRate = 44100.0, int blockSize = 512)
    {
        // idleTicks survives between calls. It returns to 0 whenever either channel brings data
        // and otherwise counts up to a limit that depends on the block length.
        updateMeters (peakLeft, peakRight, sampleRate, blockSize, { left, right, leftClip, rightClip }, idleTicks);
    }

    // The strips are 30 x 645 against a 6 x 300 meter, so the painted bar is a scaled strip.
    LevelMeter left { solidImage (30, 645, litColour), solidImage (30, 645, unlitColour) };
    LevelMeter right { solidImage (30, 645, litColour), solidImage (30, 645, unlitColour) };
    PeakMeter leftClip { solidImage (30, 70, juce::Colours::red), solidImage (30, 70, juce::Colours::darkred) };
    PeakMeter rightClip { solidImage (30, 70, juce::Colours::red), solidImage (30, 70, juce::Colours::darkred) };
    // This is the peak store updateMeters reads. A negative or non-finite value means no new data
    // for that channel.
    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
    int idleTicks = 0;
};

TEST (MeterDecayTest, IsATenthPerSecondInSinglePrecision)
{
    // pow (0.1, 0.033) is about 0.9268, and thirty such steps come to about 0.102. The expected
    // value is rounded through float before widening, so the constant must match it at float
    // precision.
    EXPECT_EQ (meterDecayPerUpdate, static_cast<double> (static_cast<float> (std::pow (0.1, 0.033))));
}

TEST_F (MeterFixture, PeakLevelsAndClipping)
{
    struct Case
    {
        float peak;
        float level;
        bool clips;
    };

    // Levels follow 1 + dB / 60. A peak of 0.5 is -6.02 dB, giving 1 - 0.1003 = 0.8997; 0.001 is
    // -60 dB and gives 0. Peaks above 1 hold the level at 1 and light the lamp, while exactly 1.0
    // does not light it.
    for (const auto& c : { Case { 1.0f, 1.0f, false },
                           Case { 1.0001f, 1.0f, true },
                           Case { 0.5f, 1.0f + 20.0f * std::log10 (0.5f) / 60.0f, false },
                           Case { 0.001f, 0.0f, false },
                           Case { 0.0f, 0.0f, false },
                           Case { 4.0f, 1.0f, true } })
    {
        SCOPED_TRACE (c.peak);
        for (auto* m : { &left, &right })
        {
            // Decay 0 lets the bar take the new level in one tick. The reset and the clears drop
            // whatever the previous case left behind.
            m->setDecay (0.0);
            m->reset();
        }
        leftClip.clear();
        rightClip.clear();

        tick (c.peak, c.peak);
        EXPECT_NEAR (left.getLevel(), c.level, 1.0e-5);
        EXPECT_NEAR (right.getLevel(), c.level, 1.0e-5);
        EXPECT_EQ (leftClip.isLit(), c.clips);
        EXPECT_EQ (rightClip.isLit(), c.clips);
        // Each peak that was read is replaced by -1, so the next tick sees no new data unless the
        // engine writes again.
        EXPECT_EQ (peakLeft.load(), -1.0f);
        EXPECT_EQ (peakRight.load(), -1.0f);
    }

    EXPECT_NEAR (meterLevelForPeak (0.5f), 0.8997f, 5.0e-5);
}

TEST_F (MeterFixture, OnlyTheChannelThatClippedLights)
{
    tick (1.2f, 0.9f);
    EXPECT_TRUE (leftClip.isLit());
    EXPECT_FALSE (rightClip.isLit());

    // Lamps stay lit without new clipping.
    tick (0.5f, 0.5f);
    EXPECT_TRUE (leftClip.isLit());
}

TEST_F (MeterFixture, DecayPerTick)
{
    tick (1.0f, 1.0f);
    ASSERT_EQ (left.getLevel(), 1.0f);

    // Target 0 on every tick.
    left.setLevel (0.0f);
    // One fall from 1 multiplies by the decay: 1 x 0.9268 is about 0.927.
    EXPECT_NEAR (left.getLevel(), 0.927f, 5.0e-4);

    // Twenty-nine more falls give decay to the power 30, about 0.102.
    for (int i = 1; i < 30; ++i)
        left.setLevel (0.0f);

    EXPECT_NEAR (left.getLevel(), std::pow (meterDecayPerUpdate, 30.0), 1.0e-6);
    EXPECT_NEAR (left.getLevel(), 0.102f, 5.0e-4);

    // A rise shows in the same tick.
    left.setLevel (0.6f);
    EXPECT_EQ (left.getLevel(), 0.6f);
}

TEST_F (MeterFixture, IdleRuleFallsAfterAboutTwoBlocks)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        int countingTicks; // ticks without data that only count before the bars fall
    };

    // countingTicks grows with the block length: 11.6 ms gives 1 and 185.8 ms gives 12. A sample
    // rate and block size of 0 still give a finite count of 2.
    for (const auto& c : { Case { 44100.0, 512, 1 },   // 11.6 ms: t = 12
                           Case { 0.0, 0, 2 },         // 1024000 / 44100: t = 23, 66 > 46
                           Case { 48000.0, 2048, 3 },  // 42.7 ms: t = 43, 99 > 86
                           Case { 44100.0, 8192, 12 } }) // 185.8 ms: t = 186, 396 > 372
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.blockSize));
        left.setDecay (meterDecayPerUpdate);
        // Each case begins with real data, which sets idleTicks back to 0 and the bar to 1 before
        // the counting starts.
        tick (1.0f, 1.0f, c.sampleRate, c.blockSize);
        EXPECT_EQ (idleTicks, 0);

        // While the ticks only count, the bar holds at 1 and idleTicks rises by one per tick.
        for (int i = 0; i < c.countingTicks; ++i)
        {
            tickWithoutData (c.sampleRate, c.blockSize);
            EXPECT_EQ (left.getLevel(), 1.0f);
            EXPECT_EQ (idleTicks, i + 1);
        }

        // The next empty tick is the first to fall, by one decay step to about 0.9268. idleTicks
        // stays at the count instead of rising further.
        tickWithoutData (c.sampleRate, c.blockSize);
        EXPECT_NEAR (left.getLevel(), meterDecayPerUpdate, 1.0e-6);
        EXPECT_NEAR (right.getLevel(), meterDecayPerUpdate, 1.0e-6);
        EXPECT_EQ (idleTicks, c.countingTicks);

        // Every later empty tick falls one more step.
        tickWithoutData (c.sampleRate, c.blockSize);
        EXPECT_NEAR (left.getLevel(), meterDecayPerUpdate * meterDecayPerUpdate, 1.0e-6);
    }
}

TEST_F (MeterFixture, ChannelWithoutNewDataKeepsItsBar)
{
    tick (0.5f, 0.5f);
    const auto rightBefore = right.getLevel();

    // The engine has raised the left channel but not yet the right one.
    tick (1.0f, -1.0f);
    EXPECT_EQ (left.getLevel(), 1.0f);
    // The right channel's -1 means no data. Because the left channel has data the tick is not
    // idle, so the right bar neither falls nor rises.
    EXPECT_EQ (right.getLevel(), rightBefore);
    EXPECT_EQ (idleTicks, 0);

    // Non-finite peaks count as no data and light nothing.
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), -0.5f })
    {
        // The right channel keeps supplying 0.5, so no tick is idle. Left keeps its bar at 1.0,
        // and its bad value is still consumed to -1.
        tick (bad, 0.5f);
        EXPECT_EQ (left.getLevel(), 1.0f);
        EXPECT_FALSE (leftClip.isLit());
        EXPECT_EQ (peakLeft.load(), -1.0f);
    }

    // With no usable data on either side, the tick counts as idle.
    tick (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (idleTicks, 1);
}

TEST_F (MeterFixture, ClickOnEitherLampClearsBoth)
{
    tick (2.0f, 2.0f);
    ASSERT_TRUE (leftClip.isLit() && rightClip.isLit());

    // A click only marks the lamp. It stays lit until the next update, which clears both lamps and
    // the click mark.
    leftClip.mouseDown (test::mouseEventOn (leftClip, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE (leftClip.isLit());
    tickWithoutData();
    EXPECT_FALSE (leftClip.isLit());
    EXPECT_FALSE (rightClip.isLit());
    EXPECT_FALSE (leftClip.wasClicked());

    // The left channel clips again before the tick: it relights and forgets its click.
    tick (2.0f, 2.0f);
    // The left lamp is clicked and then the left channel clips again within the same interval. The
    // click is dropped, and the right lamp, which did not clip this time, stays lit from before.
    leftClip.mouseDown (test::mouseEventOn (leftClip, {}));
    tick (2.0f, 0.5f);
    EXPECT_TRUE (leftClip.isLit());
    EXPECT_TRUE (rightClip.isLit());

    // A click on the right lamp in the same interval still clears both.
    leftClip.mouseDown (test::mouseEventOn (leftClip, {}));
    // The right lamp's click clears both lamps, even though the left channel clipped again.
    rightClip.mouseDown (test::mouseEventOn (rightClip, {}));
    tick (2.0f, 0.5f);
    EXPECT_FALSE (leftClip.isLit());
    EXPECT_FALSE (rightClip.isLit());
}

TEST_F (MeterFixture, ResetEmptiesAtOnceAndZeroedStoreReadsAsSilence)
{
    tick (1.0f, 1.0f);
    // reset empties the bar without decay: level 0 and bar top at the full height of 300.
    left.reset();
    EXPECT_EQ (left.getLevel(), 0.0f);
    EXPECT_EQ (left.getBarTop(), 300);

    // After the processor zeroes the store the first tick reads it as new data at level 0.
    right.setDecay (0.0);
    // A peak of 0 is not negative, so it counts as data. idleTicks stays 0, and with decay 0 the
    // right bar drops straight to 0.
    tick (0.0f, 0.0f);
    EXPECT_EQ (right.getLevel(), 0.0f);
    EXPECT_EQ (idleTicks, 0);
}

TEST_F (MeterFixture, LevelMeterClickSendsAChangeMessage)
{
    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } listener;

    left.addChangeListener (&listener);
    left.mouseDown (test::mouseEventOn (left, {}));
    // The change message arrives asynchronously, so the loop runs until the listener sees it.
    // Delivering the remaining posted messages afterwards shows that exactly one was sent.
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return listener.calls > 0; }));
    EXPECT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (listener.calls, 1);
    left.removeChangeListener (&listener);
}

//==============================================================================
/** The first row of an image whose pixel in the given column is the lit colour. */
int firstLitRow (const juce::Image& image, int column)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (test::colourDistance (image.getPixelAt (column, y), litColour) <= 2)
            return y;

    // When no pixel is lit, as at level 0 where the cut sits at the bottom, the height is
    // returned, for example 300.
    return image.getHeight();
}

TEST_F (MeterFixture, DrawingCutsAtTheLevel)
{
    struct Case
    {
        float level;
        int height;
    };

    // Decay 0 lets each setLevel land exactly, even when it falls from the previous case's level.
    left.setDecay (0.0);

    for (const auto& c : { Case { 0.8997f, 300 }, Case { 0.0f, 300 }, Case { 1.0f, 300 }, Case { 0.5f, 455 }, Case { 0.25f, 123 } })
    {
        SCOPED_TRACE (juce::String (c.level) + " at " + juce::String (c.height));
        left.setSize (6, c.height);
        left.setLevel (c.level);

        // The cut rounds (1 - level) x height. 0.5 at 455 gives 228; 0.25 at 123 gives 92.75,
        // which truncates to 92; 0.8997 at 300 gives 30; level 1 gives 0 and level 0 gives 300.
        const auto expectedCut = static_cast<int> ((1.0f - c.level) * static_cast<float> (c.height) + 0.5f);
        EXPECT_EQ (left.getBarTop(), expectedCut);

        const auto image = test::render (left);
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ (firstLitRow (image, column), expectedCut);

        // The row just above the cut must be unlit. With the cut at 0 there is no such row.
        if (expectedCut > 0)
            EXPECT_LE (test::colourDistance (image.getPixelAt (3, expectedCut - 1), unlitColour), 2);
    }

    left.setSize (6, 300);
    left.setLevel (0.8997f);
    test::render (left, "level-meter-0.8997");
}

TEST_F (MeterFixture, ResizeKeepsTheLevelAndMovesTheCut)
{
    left.setDecay (0.0);
    left.setLevel (0.5f);
    // The bar top follows both the level and the current height: 0.5 x 300 = 150, then 0.5 x 200 =
    // 100 after setSize, with the level unchanged.
    EXPECT_EQ (left.getBarTop(), 150);

    left.setSize (6, 200);
    EXPECT_EQ (left.getLevel(), 0.5f);
    EXPECT_EQ (left.getBarTop(), 100);
}

TEST_F (MeterFixture, LampShowsItsImageScaledToItsSize)
{
    auto image = test::render (leftClip);
    EXPECT_LE (test::colourDistance (image.getPixelAt (3, 10), juce::Colours::darkred), 3);

    // A left peak of 1.5 lights the left lamp. Corners and centre must all be red, so the scaled
    // image covers the whole lamp.
    tick (1.5f, 0.0f);
    image = test::render (leftClip);
    for (const auto p : { juce::Point<int> (0, 0), juce::Point<int> (3, 10), juce::Point<int> (5, 19) })
        EXPECT_LE (test::colourDistance (image.getPixelAt (p.x, p.y), juce::Colours::red), 3) << p.toString();
}

TEST (MeterDrawingTest, PluginStripsCutBetweenDarkAndBright)
{
    LevelMeter meter (EmbeddedImages::load (EmbeddedImages::brightMeterStrip()),
                      EmbeddedImages::load (EmbeddedImages::darkMeterStrip()));
    meter.setBounds (0, 0, 6, 300);
    meter.reset();
    meter.setLevel (meterLevelForPeak (0.5f));

    const auto cut = meter.getBarTop();
    // 0.8997 at a height of 300 rounds to a cut of 30, as in DrawingCutsAtTheLevel.
    EXPECT_EQ (cut, 30);

    const auto image = test::render (meter, "level-meter-plugin-strips-0.5");

    // The bright strip's colours reach 215 in some channel, the dark strip's stay at 123.
    auto brightest = [] (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); };

    // Rows above the cut must come from the dark strip, with no channel above 130. Rows from the
    // cut down must come from the bright strip, with some channel at 200 or more.
    for (int y = 0; y < 300; ++y)
    {
        const auto value = brightest (image.getPixelAt (3, y));
        if (y < cut)
            EXPECT_LE (value, 130) << y;
        else
            EXPECT_GE (value, 200) << y;
    }

    PeakMeter lamp (EmbeddedImages::load (EmbeddedImages::litLamp()), EmbeddedImages::load (EmbeddedImages::unlitLamp()));
    lamp.setBounds (0, 0, 6, 20);
    EXPECT_LE (test::colourDistance (test::render (lamp).getPixelAt (3, 10), juce::Colour (123, 23, 23)), 2);
    lamp.light();
    EXPECT_LE (test::colourDistance (test::render (lamp).getPixelAt (3, 10), juce::Colour (215, 41, 41)), 2);
}

/** Frees blocks of the given size filled with one byte value; the next allocations of that size
    are likely to receive them. */
void leaveFreedMemory (size_t bytes, unsigned char value, int blocks)
{
    // All the blocks are held before any is freed, so they are distinct. Freeing them leaves
    // several blocks of that size holding the value.
    std::vector<void*> taken;
    for (int i = 0; i < blocks; ++i)
    {
        taken.push_back (std::malloc (bytes));
        std::memset (taken.back(), value, bytes);
    }
    for (auto* block : taken)
        std::free (block);
}

TEST (MeterDrawingTest, ScaledImagesTakeNothingFromLeftoverMemory)
{
    const auto lit = EmbeddedImages::load (EmbeddedImages::litLamp());
    const auto unlit = EmbeddedImages::load (EmbeddedImages::unlitLamp());
    const auto bright = EmbeddedImages::load (EmbeddedImages::brightMeterStrip());
    const auto dark = EmbeddedImages::load (EmbeddedImages::darkMeterStrip());

    // An RGB image 6 pixels wide keeps 20 bytes per row (3 per pixel, rounded up to 4) in one block.
    constexpr size_t rowBytes = 20;
    // The lamp is sized before the leftover memory is laid down, so only allocations made while
    // rendering can reuse it; the block size is 20 rows of 20 bytes.
    auto lampWith = [&] (unsigned char leftover)
    {
        PeakMeter lamp (lit, unlit);
        lamp.setBounds (0, 0, 6, 20);
        lamp.light();
        leaveFreedMemory (rowBytes * 20, leftover, 4);
        return test::render (lamp);
    };
    // Here the leftover memory comes before setBounds, so images made for the new 6 x 223 size may
    // land in blocks filled with the value.
    auto meterWith = [&] (unsigned char leftover)
    {
        LevelMeter meter (bright, dark);
        meter.setLevel (0.5f);
        leaveFreedMemory (rowBytes * 223, leftover, 4);
        meter.setBounds (0, 0, 6, 223);
        return test::render (meter);
    };

    for (const auto& [what, draw] : { std::pair<const char*, std::function<juce::Image (unsigned char)>> { "lamp", lampWith },
                                      { "meter", meterWith } })
    {
        // The same drawing is rendered over zero bytes and over 0xff bytes. Any pixel that differs
        // must come from memory the scaled image never wrote.
        const auto zeros = draw (0x00), ones = draw (0xff);
        for (int y = 0; y < zeros.getHeight(); ++y)
            for (int x = 0; x < zeros.getWidth(); ++x)
                ASSERT_EQ (zeros.getPixelAt (x, y), ones.getPixelAt (x, y)) << what << " at " << x << ", " << y;
    }
}

} // namespace
} // namespace tessaline
