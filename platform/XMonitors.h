#pragma once
// The monitors as the X server shows them now (its RandR answer): the video
// library reads the layout once, and a change of it in play (xrandr, a
// monitor plugged or moved) would go unseen. Only for the window code on X.
#include <vector>

#include "platform/Monitors.h"

struct _XDisplay;
union SDL_Event;

namespace platform {

// The active monitors of Dpy's default screen, asked afresh, in the
// server's order: the primary first, the order a window manager numbers
// them by (_NET_WM_FULLSCREEN_MONITORS). Empty where the server tells
// none (no RandR 1.5).
std::vector<ScreenArea> XMonitorsOf(_XDisplay* Dpy);

// From now on the server tells Dpy's connection of each change of its
// monitors: RandR's notices of the screen, its CRTCs and its outputs (the
// video library's own, of the outputs, among them). Nothing without RandR.
void WatchXMonitors(_XDisplay* Dpy);
// Whether Event, one the video library handed on, is such a notice.
bool XMonitorsNotice(const SDL_Event& Event);

}  // namespace platform
