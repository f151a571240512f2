#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaline
{

/** A copy of an image scaled to the given size with high resampling quality. Unlike
    juce::Image::rescaled, which leaves an RGB copy's memory uncleared while the scaled picture does
    not quite cover its last column and row, no pixel takes leftover memory. */
juce::Image scaledToSize (const juce::Image& image, int width, int height);

/** A vertical bar meter drawn by cutting between a lit and an unlit image of the same strip:
    unlit above the cut, lit below. The bar rises at once and falls by a decay factor per update. */
class LevelMeter : public juce::Component,
                   public juce::ChangeBroadcaster,
                   public juce::SettableTooltipClient
{
public:
    /** Creates an empty meter; the images are used unscaled until the first layout. */
    LevelMeter (const juce::Image& lit, const juce::Image& unlit);
    ~LevelMeter() override;

    /** Moves the bar toward a level 0 (empty) to 1 (full): up at once, down by the decay. */
    void setLevel (float target);

    /** Empties the bar at once. */
    void reset();

    /** The factor that pulls the level toward a lower target at each setLevel (0: at once). */
    void setDecay (double factorPerUpdate) noexcept { decay = factorPerUpdate; }

    /** The displayed level, 0 to 1. */
    float getLevel() const noexcept { return level; }

    /** The y of the cut between the unlit and the lit part, in pixels from the top. */
    int getBarTop() const noexcept { return barTop; }

    /** Whether no lit pixel shows: the bar cannot fall any further on screen. */
    bool isEmpty() const noexcept { return barTop >= unlitScaled.getHeight(); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Image litImage, unlitImage, litScaled, unlitScaled;
    int barTop = 0;
    int previousBarTop = 0;
    float level = 0.0f;
    double decay = 0.0;
    double smoothedLevel = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace tessaline
