#include "platform/SentNotices.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

#include "platform/WindowFrame.h"

// Xlib's header of its internals (XESetWireToEvent, the wire's events)
// defines min and max as macros: it comes last.
#include <X11/Xlibint.h>

namespace platform {
namespace {
std::atomic<unsigned long> gWin{0};
// Xlib's own reading of an unmap off the wire, which the one below wraps.
Bool (*gReadUnmap)(Display*, XEvent*, xEvent*) = nullptr;

// Called by Xlib, its display locked, for each unmap the connection reads
// (before it is queued): false drops it. No Xlib call is made here.
Bool ReadServersUnmap(Display* Dpy, XEvent* Event, xEvent* Wire) {
  if (!gReadUnmap(Dpy, Event, Wire)) return False;
  return !(Event->xunmap.send_event && Event->xunmap.window == gWin.load());
}
}  // namespace

void HearOnlyTheServersUnmaps(SDL_Window* Win) {
  Display* dpy = nullptr;
  ::Window win = 0;
  if (!WindowFrame::X11Of(Win, dpy, win)) return;
  gWin = win;
  Bool (*before)(Display*, XEvent*, xEvent*) = XESetWireToEvent(dpy, UnmapNotify, ReadServersUnmap);
  if (before != ReadServersUnmap) gReadUnmap = before;
}

}  // namespace platform
