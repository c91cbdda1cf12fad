#pragma once
// What any other client of an X display may do to the game's windows: end
// one, send the notice of its end or of its unmap to whoever hears of the
// window's structure (the game among them), as a client may send any
// event, or ask it to close as a window manager's close button does.
#include <cstdlib>
#include <string>

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xlib.h>

namespace another {

enum class Act { Destroy, SendDestroyNotice, SendUnmapNotice, AskToClose };

// Does Act to the window Id (a number as xwininfo writes it) on the
// display; false where the display could not be opened.
inline bool Client(const std::string& Display, const std::string& Id, Act What = Act::Destroy) {
  ::Display* dpy = XOpenDisplay(Display.c_str());
  if (!dpy) return false;
  const ::Window win = std::strtoul(Id.c_str(), nullptr, 0);
  XEvent e{};
  switch (What) {
    case Act::SendDestroyNotice:
    case Act::SendUnmapNotice:
      // The two notices name the window alike: the window told, then the
      // window it is about.
      e.type = What == Act::SendDestroyNotice ? DestroyNotify : UnmapNotify;
      e.xunmap.event = win;
      e.xunmap.window = win;
      XSendEvent(dpy, win, False, StructureNotifyMask, &e);
      break;
    case Act::AskToClose:
      // WM_DELETE_WINDOW: the window's owner hears it after every event
      // the server had for it before.
      e.xclient.type = ClientMessage;
      e.xclient.window = win;
      e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(dpy, win, False, NoEventMask, &e);
      break;
    case Act::Destroy:
      XDestroyWindow(dpy, win);
      break;
  }
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return true;
}

}  // namespace another
