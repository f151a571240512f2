#pragma once

#include <dlfcn.h>

namespace tessaline::test
{

/** JUCE installs no X error handler inside a plug-in (as in the test binary and the benchmarks),
    and Xlib's default one ends the process; under Xvfb without a window manager some window
    properties fail harmlessly. The handler is set through libX11 itself, so no X11 headers are
    needed. */
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetErrorHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

} // namespace tessaline::test
