#include "platform/XMonitors.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/XErrors.h"

namespace platform {
namespace {
// The first of RandR's event numbers on the display watched; -1 none.
int gRandrEvents = -1;
}  // namespace

std::vector<ScreenArea> XMonitorsOf(_XDisplay* Dpy) {
  std::vector<ScreenArea> all;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!Dpy || !XRRQueryExtension(Dpy, &event, &error) || !XRRQueryVersion(Dpy, &major, &minor) ||
      (major == 1 && minor < 5) || major < 1)
    return all;
  // The monitors as the server lists them now: not its answer of the
  // outputs, which it keeps from its last probe of them.
  XErrorTrap trap(Dpy);
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(Dpy, DefaultRootWindow(Dpy), True, &count);
  for (int i = 0; monitors && i < count; ++i)
    all.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
  if (monitors) XRRFreeMonitors(monitors);
  if (trap.Caught()) all.clear();
  return all;
}

void WatchXMonitors(_XDisplay* Dpy) {
  int event = 0, error = 0;
  if (!Dpy || !XRRQueryExtension(Dpy, &event, &error)) return;
  gRandrEvents = event;
  // The selection is the connection's own, shared with the video library:
  // its notices of the outputs stay.
  XRRSelectInput(Dpy, DefaultRootWindow(Dpy),
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  // The server's events as they come.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool XMonitorsNotice(const SDL_Event& Event) {
  if (gRandrEvents < 0 || Event.type != SDL_SYSWMEVENT || !Event.syswm.msg ||
      Event.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const int type = Event.syswm.msg->msg.x11.event.type;
  return type == gRandrEvents + RRScreenChangeNotify || type == gRandrEvents + RRNotify;
}

}  // namespace platform
