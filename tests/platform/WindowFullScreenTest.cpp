// The picture laid out for the full screen shows as soon as the window
// covers the screen: the frame loop's tending of the window (which waits
// for it to stand still a moment) is not waited for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Window.h"
#include "support/ProgramRun.h"
#include "support/Xvfb.h"

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
namespace fs = std::filesystem;

// The colour of the root's pixel at X, Y as 0xRRGGBB; -1 where it cannot be read.
long RootPixel(Display* dpy, int x, int y) {
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  const long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return pixel;
}

// The program's part, in a process of its own: a window shown as the
// frame loop shows it, then F4's full screen with no manager, and the
// full-screen picture (red) presented on every event the window reports,
// the window never tended again. The status tells what the screen showed.
[[noreturn]] void ShowFullScreenUntended(const std::string& display, const fs::path& home) {
  xvfb::UseXDisplay(display, home);
  std::unique_ptr<platform::Window> w;
  try {
    w = platform::Window::Open("full screen", 624, 480, false);
  } catch (...) {
    _exit(10);
  }
  Display* probe = XOpenDisplay(display.c_str());
  if (!probe) _exit(11);
  w->Show();
  platform::WindowEvent e;
  // Shown and settled where it was made, as the frame loop leaves it.
  const auto shownBy = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < shownBy) {
    while (w->PollEvent(e)) {
    }
    w->Tend();
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
  }
  w->SetFullScreen(true);
  if (w->ClientWidth() != 1024 || w->ClientHeight() != 768) _exit(12);
  std::vector<uint8_t> picture(1024 * 768 * 3, 0);
  for (size_t i = 2; i < picture.size(); i += 3) picture[i] = 0xFF;  // blue, green, red
  // Long enough for any server to carry the cover out; the frame loop
  // would have tended the window some sixty times meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    while (w->PollEvent(e)) {
    }
    w->Present(picture.data(), 1024, 768, 1024 * 3, 0, 0);
    if (RootPixel(probe, 2, 2) == 0xFF0000 && RootPixel(probe, 1021, 765) == 0xFF0000) _exit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  _exit(13);
}
}  // namespace

// Under no manager the game covers the screen itself: the picture comes as
// soon as the server has the window over the whole screen and the video
// library counts its new size, at the next present.
TEST(WindowFullScreen, ThePictureShowsOnceTheWindowCoversTheScreenWithoutTheFrameLoopsTending) {
  program::RunFolder run;
  xvfb::VirtualDisplay display;
  std::string why;
  if (!display.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
  const fs::path log = run.Path / "window.log";
  const pid_t pid = fork();
  if (pid == 0) {
    if (FILE* f = std::fopen(log.c_str(), "w")) dup2(fileno(f), 2);
    ShowFullScreenUntended(display.Display, run.Path / "home");
  }
  ASSERT_GT(pid, 0);
  const int rc = xvfb::WaitExit(pid, 60);
  if (rc == -1) xvfb::Kill(pid);
  EXPECT_EQ(rc, 0) << "10: no window; 11: no connection of the test's own; 12: not laid out for the screen; "
                      "13: the full-screen picture never showed\n"
                   << program::Contents(log);
}
