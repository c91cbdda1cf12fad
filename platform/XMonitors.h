#pragma once
// The monitors as the X server shows them now (its RandR answer): the video
// library reads the layout once, and a change of it in play (xrandr, a
// monitor plugged or moved) would go unseen. Only for the window code on X.
#include <vector>

#include "platform/Monitors.h"

struct _XDisplay;

namespace platform {

// The active monitors of Dpy's default screen, asked afresh, in the
// server's order: the primary first, the order a window manager numbers
// them by (_NET_WM_FULLSCREEN_MONITORS). Empty where the server tells
// none (no RandR 1.5).
std::vector<ScreenArea> XMonitorsOf(_XDisplay* Dpy);

}  // namespace platform
