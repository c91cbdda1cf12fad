#include "platform/WindowGone.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <string>

#include "platform/Display.h"
#include "platform/WindowFrame.h"
#include "platform/XErrors.h"

namespace platform {
namespace {
::Window gWin = 0;
std::string gDisplayName;
bool gTold = false;
}  // namespace

void WatchWindowGone(SDL_Window* Win) {
  Display* dpy = nullptr;
  ::Window win = 0;
  if (!WindowFrame::X11Of(Win, dpy, win)) return;
  gWin = win;
  gDisplayName = XDisplayString(dpy);
  gTold = false;
  WatchXWindow(dpy, gWin);
  // The server's events as they come, among them the window's destroy.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool WindowGone(const SDL_Event* Event) {
  if (!gWin) return false;
  if (Event && Event->type == SDL_SYSWMEVENT && Event->syswm.msg && Event->syswm.msg->subsystem == SDL_SYSWM_X11) {
    const XEvent& x = Event->syswm.msg->msg.x11.event;
    // Any client may send a notice naming the window (send_event set): only
    // the server's own tells that it has gone.
    if (x.type == DestroyNotify && !x.xany.send_event && x.xdestroywindow.window == gWin) XWindowDestroyed();
  }
  if (!XWindowGone()) return false;
  if (!gTold) {
    gTold = true;
    std::fprintf(stderr, "The game's window on %s was destroyed by another program: the game closes.\n",
                 DisplayTitle({NamedDisplay::Protocol::X11, gDisplayName}).c_str());
    std::fflush(stderr);
  }
  return true;
}

void HideWithoutWaiting(SDL_Window* Win) {
  if (!Win || !(SDL_GetWindowFlags(Win) & SDL_WINDOW_SHOWN)) return;
  Display* dpy = nullptr;
  ::Window win = 0;
  if (WindowFrame::X11Of(Win, dpy, win)) {
    // The word the hide waits for, first in the queue: the hide takes it
    // at once, and the server's own, where one comes, is read as any event.
    XEvent unmapped{};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.send_event = True;
    unmapped.xunmap.display = dpy;
    unmapped.xunmap.event = win;
    unmapped.xunmap.window = win;
    XPutBackEvent(dpy, &unmapped);
  }
  SDL_HideWindow(Win);
}

}  // namespace platform
