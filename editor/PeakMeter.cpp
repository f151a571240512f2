#include "editor/PeakMeter.h"
#include "editor/LevelMeter.h"

namespace tessaline
{

PeakMeter::PeakMeter (const juce::Image& lit_, const juce::Image& unlit_)
    : litImage (lit_), unlitImage (unlit_), litScaled (lit_), unlitScaled (unlit_)
{
    // Its opaque image, scaled to its size, covers the lamp.
    setOpaque (true);
}

PeakMeter::~PeakMeter() = default;

void PeakMeter::light()
{
    clicked = false;
    if (! lit)
    {
        lit = true;
        repaint();
    }
}

void PeakMeter::clear()
{
    clicked = false;
    if (lit)
    {
        lit = false;
        repaint();
    }
}

void PeakMeter::mouseDown (const juce::MouseEvent&)
{
    clicked = true;
}

void PeakMeter::paint (juce::Graphics& g)
{
    auto& source = lit ? litImage : unlitImage;
    auto& scaled = lit ? litScaled : unlitScaled;

    // Scaled lazily, and again only when the lamp's size has changed.
    if (getWidth() > 0 && getHeight() > 0 && (scaled.getWidth() != getWidth() || scaled.getHeight() != getHeight()))
        scaled = scaledToSize (source, getWidth(), getHeight());

    g.drawImageAt (scaled, 0, 0);
}

} // namespace tessaline
