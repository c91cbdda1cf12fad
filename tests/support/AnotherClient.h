#pragma once
// What any other client of an X display may do to the game's windows: end
// one, or only send the notice of its end to whoever hears of the window's
// structure (the game among them), as a client may send any event.
#include <cstdlib>
#include <string>

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xlib.h>

namespace another {

enum class Act { Destroy, SendDestroyNotice };

// Does Act to the window Id (a number as xwininfo writes it) on the
// display; false where the display could not be opened.
inline bool Client(const std::string& Display, const std::string& Id, Act What = Act::Destroy) {
  ::Display* dpy = XOpenDisplay(Display.c_str());
  if (!dpy) return false;
  const ::Window win = std::strtoul(Id.c_str(), nullptr, 0);
  if (What == Act::SendDestroyNotice) {
    XEvent e{};
    e.xdestroywindow.type = DestroyNotify;
    e.xdestroywindow.event = win;
    e.xdestroywindow.window = win;
    XSendEvent(dpy, win, False, StructureNotifyMask, &e);
  } else {
    XDestroyWindow(dpy, win);
  }
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return true;
}

}  // namespace another
