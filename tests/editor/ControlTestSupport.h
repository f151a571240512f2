#pragma once

#include "LookAndFeelTestSupport.h"
#include "editor/QuorvelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace tessaline::test
{

/** A mouse event at the component's centre with the given modifiers and time stamp. */
inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys mods,
                                      juce::Time time = juce::Time::getCurrentTime())
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, time, centre, time, 1, false);
}

/** Sets the process's current modifier keys for the lifetime of the object, as the window
    system does while it delivers a mouse event. */
class ScopedCurrentModifiers
{
public:
    explicit ScopedCurrentModifiers (juce::ModifierKeys mods) : previous (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = mods;
    }

    ~ScopedCurrentModifiers() { juce::ModifierKeys::currentModifiers = previous; }

private:
    juce::ModifierKeys previous;
};

/** Makes the plug-in's look-and-feel the default for the lifetime of the object, as the
    processor does, so fonts resolve to the embedded faces. */
class ScopedPluginLook
{
public:
    ScopedPluginLook() : previous (juce::LookAndFeel::getDefaultLookAndFeel())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (QuorvelLookAndFeel::getInstance());
        juce::Typeface::clearTypefaceCache();
    }

    ~ScopedPluginLook()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&previous);
        juce::Typeface::clearTypefaceCache();
    }

private:
    juce::LookAndFeel& previous;
};

/** The largest difference of any channel between two colours. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

} // namespace tessaline::test
