// The frame round the game's window as the start meets it: until the window
// is first mapped no manager has framed it or moved it, so its frame, place
// and size need no word from the server (the start asks for them often, and
// each ask is a round trip); from the map on, the server is asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <string>

#include "platform/WindowFrame.h"
#include "support/ProgramRun.h"
#include "support/Xvfb.h"

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xlib.h>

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
