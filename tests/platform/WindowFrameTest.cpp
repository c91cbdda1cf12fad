// The frame round the game's window as the start meets it: until the window
// is first mapped no manager has framed it or moved it, so its frame, place
// and size need no word from the server (the start asks for them often, and
// each ask is a round trip); from the map on, the server is asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <string>

#include "platform/WindowFrame.h"
#include "support/ProgramRun.h"
#include "support/SlowRelay.h"
#include "support/Xvfb.h"

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

TEST(WindowFrame, BeforeItsFirstMapTheWindowsFramePlaceAndSizeAreToldWithoutAskingTheServer) {
  program::RunFolder run;
  xvfb::VirtualDisplay display;
  std::string why;
  if (!display.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
  const pid_t pid = fork();
  if (pid == 0) {
    xvfb::UseXDisplay(display.Display, run.Path / "home");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(10);
    SDL_Window* game = SDL_CreateWindow("game", 40, 30, 64, 48, SDL_WINDOW_HIDDEN);
    Display* dpy = nullptr;
    unsigned long win = 0;
    if (!game || !platform::WindowFrame::X11Of(game, dpy, win)) _exit(11);
    const std::unique_ptr<platform::WindowFrame> frame = platform::WindowFrame::Of(game);
    if (!frame) _exit(12);
    int32_t l = -1, t = -1, r = -1, b = -1, x = -1, y = -1, w = -1, h = -1;
    XSync(dpy, False);
    const unsigned long before = XNextRequest(dpy);
    frame->Extents(l, t, r, b);
    frame->Place(x, y);
    frame->ClientSize(w, h);
    if (XNextRequest(dpy) != before) _exit(13);
    if (l != 0 || t != 0 || r != 0 || b != 0) _exit(14);
    if (x != 40 || y != 30 || w != 64 || h != 48) _exit(17);
    // The game's own resize before the map: the window is as made no more.
    frame->ResizeClient(100, 80);
    XSync(dpy, False);
    if (!frame->ClientNow(x, y, w, h) || w != 100 || h != 80) _exit(18);
    frame->Map();
    XSync(dpy, False);
    const unsigned long mapped = XNextRequest(dpy);
    l = t = r = b = -1;
    frame->Extents(l, t, r, b);
    if (XNextRequest(dpy) == mapped) _exit(15);
    _exit(l == 0 && t == 0 && r == 0 && b == 0 ? 0 : 16);
  }
  ASSERT_GT(pid, 0);
  const int rc = xvfb::WaitExit(pid, 30);
  if (rc == -1) xvfb::Kill(pid);
  EXPECT_EQ(rc, 0) << "13: the server was asked before the map; 14, 16: a frame told where the window stands in "
                      "none; 15: the server was not asked once the window was mapped; 17: not the place and size "
                      "the window was made with; 18: not the size the game gave the window before its map";
}

// The start moves and sizes the window again and again before its first
// map, and sets its title: none of it waits on the server but for the size
// hints, read once, and the frame is still none. The window as made is asked
// for with the names the frame goes by, in one wait. What the server has at
// the end, the place, the size and the hints, is the last that was asked,
// with the rest of the hints as the video library wrote them.
TEST(WindowFrame, BeforeItsFirstMapTheGamesMovesAndSizesWaitOnTheServerOnceInAll) {
  program::RunFolder run;
  xvfb::VirtualDisplay display;
  std::string why;
  if (!display.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
  const pid_t pid = fork();
  if (pid == 0) {
    slow::FarDisplay far;
    if (!far.Start(display.Display, std::chrono::milliseconds(2))) _exit(10);
    const slow::Relay& relay = far.Through;
    xvfb::UseXDisplay(far.Name(), run.Path / "home");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(11);
    SDL_Window* game = SDL_CreateWindow("game", 40, 30, 64, 48, SDL_WINDOW_HIDDEN);
    Display* dpy = nullptr;
    unsigned long win = 0;
    if (!game || !platform::WindowFrame::X11Of(game, dpy, win)) _exit(12);
    XSizeHints made{}, now{};
    long given = 0;
    if (!XGetWMNormalHints(dpy, win, &made, &given)) _exit(13);
    int waits = relay.Waits();
    const std::unique_ptr<platform::WindowFrame> frame = platform::WindowFrame::Of(game);
    if (!frame) _exit(14);
    if (relay.Waits() - waits != 1) _exit(15);
    waits = relay.Waits();
    int32_t l = 0, t = 0, r = 0, b = 0, x = 0, y = 0, w = 0, h = 0;
    for (int i = 0; i < 3; ++i) {
      frame->MoveOuter(50 + i, 60);
      frame->ResizeClient(100 + i, 80);
      frame->Extents(l, t, r, b);
      if (l != 0 || t != 0 || r != 0 || b != 0) _exit(16);
      frame->Place(x, y);
      frame->ClientSize(w, h);
    }
    frame->SetLegacyTitle("ぽてりと月のかけら");
    if (relay.Waits() - waits != 1) _exit(17);
    if (x != 52 || y != 60 || w != 102 || h != 80) _exit(18);
    if (!frame->ClientNow(x, y, w, h) || x != 52 || y != 60 || w != 102 || h != 80) _exit(19);
    if (!XGetWMNormalHints(dpy, win, &now, &given)) _exit(20);
    if (now.x != 52 || now.y != 60 || now.min_width != 102 || now.max_width != 102 || now.min_height != 80 ||
        now.max_height != 80 || (now.flags & (USPosition | PMinSize | PMaxSize)) != (USPosition | PMinSize | PMaxSize) ||
        (now.flags & ~(USPosition | PMinSize | PMaxSize)) != (made.flags & ~(USPosition | PMinSize | PMaxSize)) ||
        now.win_gravity != made.win_gravity || now.base_width != made.base_width)
      _exit(21);
    frame->Map();
    XSync(dpy, False);
    waits = relay.Waits();
    frame->Extents(l, t, r, b);
    _exit(relay.Waits() > waits ? 0 : 22);
  }
  ASSERT_GT(pid, 0);
  const int rc = xvfb::WaitExit(pid, 60);
  if (rc == -1) xvfb::Kill(pid);
  EXPECT_EQ(rc, 0) << "10: no relay; 11, 12: no window; 13, 20: no size hints; 14: no frame; 15: the window as made "
                      "did not come in one wait; 16: a frame before the map; 17: the moves, sizes and title waited on "
                      "the server more than once; 18: not the place and size last asked; 19: the server has another; "
                      "21: the hints are not the last asked over the video library's; 22: the frame was not asked "
                      "of the server once the window was mapped";
}
