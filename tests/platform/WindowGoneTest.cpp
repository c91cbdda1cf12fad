// The game's window destroyed by another client is told by the server's
// destroy notice itself: the window is known to have gone while nothing
// more is asked of it, so no refusal could have told it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/WindowFrame.h"
#include "platform/WindowGone.h"
#include "support/ProgramRun.h"
#include "support/Xvfb.h"

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xlib.h>

namespace {
namespace fs = std::filesystem;

// Takes the video library's events for a while; true once one of them (or
// none) tells the watched window has gone.
bool GoneWithin(std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (platform::WindowGone(&e)) return true;
    if (platform::WindowGone(nullptr)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
}  // namespace

// Another of the program's windows ending is not the game's window gone,
// nor is a destroy notice another client sends naming it (the window
// lives); the game's window destroyed by another client is, said once. Nothing is
// asked of the window meanwhile, and a refusal would end the process with
// Xlib's own words (status 1): only the destroy notice can tell it.
TEST(WindowGone, TheServersDestroyNoticeAloneTellsTheWindowHasGone) {
  program::RunFolder run;
  xvfb::VirtualDisplay display;
  std::string why;
  if (!display.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
  const fs::path log = run.Path / "gone.log";
  const pid_t pid = fork();
  if (pid == 0) {
    if (FILE* f = std::fopen(log.c_str(), "w")) dup2(fileno(f), 2);
    xvfb::UseXDisplay(display.Display, run.Path / "home");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(10);
    SDL_Window* game = SDL_CreateWindow("game", 0, 0, 64, 64, 0);
    SDL_Window* other = SDL_CreateWindow("other", 100, 0, 64, 64, 0);
    Display* dpy = nullptr;
    unsigned long win = 0;
    if (!game || !other || !platform::WindowFrame::X11Of(game, dpy, win)) _exit(11);
    platform::WatchWindowGone(game);
    if (GoneWithin(std::chrono::milliseconds(300))) _exit(12);
    SDL_DestroyWindow(other);
    if (GoneWithin(std::chrono::milliseconds(300))) _exit(13);
    Display* hostile = XOpenDisplay(display.Display.c_str());
    if (!hostile) _exit(14);
    // Another client sends a destroy notice naming the game's window, as
    // any client may: the window lives.
    XEvent sent{};
    sent.xdestroywindow.type = DestroyNotify;
    sent.xdestroywindow.event = win;
    sent.xdestroywindow.window = win;
    XSendEvent(hostile, win, False, StructureNotifyMask, &sent);
    XSync(hostile, False);
    if (GoneWithin(std::chrono::milliseconds(500))) _exit(16);
    // Another client destroys the game's window.
    XDestroyWindow(hostile, win);
    XSync(hostile, False);
    XCloseDisplay(hostile);
    _exit(GoneWithin(std::chrono::seconds(5)) ? 0 : 15);
  }
  ASSERT_GT(pid, 0);
  const int rc = xvfb::WaitExit(pid, 30);
  if (rc == -1) xvfb::Kill(pid);
  EXPECT_EQ(rc, 0) << "12: gone at once; 13: another window's end taken for it; 16: a notice another client "
                      "sent taken for it; 15: its destroy not seen; 1: a refusal ended it\n"
                   << program::Contents(log);
  EXPECT_EQ(program::Contents(log), "The game's window on the X display \"" + display.Display +
                                        "\" was destroyed by another program: the game closes.\n");
}
