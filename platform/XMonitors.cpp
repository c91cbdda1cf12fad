#include "platform/XMonitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/XErrors.h"

namespace platform {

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

}  // namespace platform
