/*
 * Draws a vertical bar meter by cutting between a lit and an unlit strip image at one pixel row.
 * resized scales both images to the component and then recomputes the cut through setLevel.
 * setLevel keeps a smoothed level that jumps up to a higher target and decays toward a lower one,
 * repainting only the rows the cut crossed; reset empties the bar at once. A click sends a change
 * message to listeners.
 */
#include "editor/LevelMeter.h"

#include <cmath>

namespace tessaline
{

juce::Image scaledToSize (const juce::Image& image, int width, int height)
{
    // An invalid image, or one already at the requested size, comes back unchanged.
    if (! image.isValid() || (image.getWidth() == width && image.getHeight() == height))
        return image;

    // The image is created cleared, so any pixel the transformed draw leaves uncovered is
    // transparent rather than leftover memory.
    juce::Image scaled (image.getFormat(), width, height, true);
    juce::Graphics g (scaled);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) width / (float) image.getWidth(),
                                                                 (float) height / (float) image.getHeight()), false);
    return scaled;
}

LevelMeter::LevelMeter (const juce::Image& lit, const juce::Image& unlit)
    : litImage (lit), unlitImage (unlit), litScaled (lit), unlitScaled (unlit),
      barTop (unlit.getHeight()), previousBarTop (unlit.getHeight())
{
    // Laid out, the two opaque strips cover the meter between them.
    setOpaque (true);
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::setLevel (float target)
{
    target = std::isnan (target) ? 0.0f : juce::jlimit (0.0f, 1.0f, target);

    // Example with decay 0.9: smoothed 0.5 and target 0.1 give (0.5 - 0.1) * 0.9 + 0.1 = 0.46.
    if (target > level)
        smoothedLevel = target;
    else
        smoothedLevel = (smoothedLevel - target) * decay + target;

    level = static_cast<float> (smoothedLevel);

    const auto height = static_cast<float> (unlitScaled.getHeight());
    // Rounds to the nearest row: with height 200 and level 0.46, (0.54 * 200 + 0.5) truncates to
    // 108.
    barTop = static_cast<int> ((1.0f - level) * height + 0.5f);

    // Only the strip between the old and the new cut changes.
    if (barTop != previousBarTop)
        repaint (0, juce::jmin (barTop, previousBarTop), unlitScaled.getWidth(),
                 std::abs (barTop - previousBarTop));

    previousBarTop = barTop;
}

void LevelMeter::reset()
{
    level = 0.0f;
    smoothedLevel = 0.0;
    barTop = unlitScaled.getHeight();
    repaint();
    previousBarTop = barTop;
}

void LevelMeter::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto width = unlitScaled.getWidth();
    const auto unlitHeight = juce::jmin (barTop, unlitScaled.getHeight());
    const auto litHeight = litScaled.getHeight() - barTop;

    if (unlitHeight > 0)
        g.drawImage (unlitScaled, 0, 0, width, unlitHeight, 0, 0, width, unlitHeight);

    if (litHeight > 0)
        g.drawImage (litScaled, 0, barTop, width, litHeight, 0, barTop, width, litHeight);
}

void LevelMeter::resized()
{
    if (getWidth() > 0 && getHeight() > 0)
    {
        litScaled = scaledToSize (litImage, getWidth(), getHeight());
        unlitScaled = scaledToSize (unlitImage, getWidth(), getHeight());
    }

    // Passing the current level leaves the smoothed value where it is, because the distance to the
    // target is zero, so only the cut moves to the new height.
    setLevel (level);
}

} // namespace tessaline
