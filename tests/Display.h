#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessaline::test
{

/** True when there is a display to open windows on (a desktop, or xvfb-run). Without one,
    JUCE's alert windows, menus and its own file dialog cannot open: tests of them skip. */
inline bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

} // namespace tessaline::test
