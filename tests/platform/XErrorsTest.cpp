// Requests the X server refuses: said once each in a line, and the program
// goes on; inside a trap, the trap's own and not said.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/XErrors.h"
#include "support/ProgramRun.h"
#include "support/Xvfb.h"

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xlib.h>

namespace {
namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
}  // namespace

// A window that is no window, asked for twice over and once more by another
// request, then inside a trap, then after it: the process lives through all
// of it (Xlib's own handler would end it with status 1 at the first), each
// kind is said once, and what the trap caught is not said.
TEST(XErrors, ARefusedRequestIsSaidOnceInALineAndTheProgramGoesOn) {
  program::RunFolder run;
  xvfb::VirtualDisplay display;
  std::string why;
  if (!display.Start(run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
  const fs::path log = run.Path / "errors.log";
  const pid_t pid = fork();
  if (pid == 0) {
    if (FILE* f = std::fopen(log.c_str(), "w")) dup2(fileno(f), 2);
    Display* dpy = XOpenDisplay(display.Display.c_str());
    if (!dpy) _exit(10);
    platform::WatchXProtocolErrors();
    constexpr ::Window kGone = 0x7ffffff0;
    XMapWindow(dpy, kGone);
    XMapWindow(dpy, kGone);
    XSync(dpy, False);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, kGone, &a);
    bool caught = false;
    {
      platform::XErrorTrap trap(dpy);
      XQueryTree(dpy, kGone, nullptr, nullptr, nullptr, nullptr);
      caught = trap.Caught();
    }
    XUnmapWindow(dpy, kGone);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    _exit(caught ? 0 : 11);
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(xvfb::WaitExit(pid, 30), 0) << "0: it went on; 11: the trap caught nothing; 1: Xlib ended it\n"
                                        << program::Contents(log);
  const std::string text = program::Contents(log);
  const std::string head = "The X display \"" + display.Display + "\" refused a request (";
  EXPECT_EQ(Count(text, head), 3u) << text;
  EXPECT_EQ(Count(text, "in X_MapWindow): the game plays on.\n"), 1u) << text;
  EXPECT_EQ(Count(text, "in X_GetWindowAttributes): the game plays on.\n"), 1u) << text;
  EXPECT_EQ(Count(text, "in X_UnmapWindow): the game plays on.\n"), 1u) << text;
  EXPECT_EQ(Count(text, "X_QueryTree"), 0u) << "the trap's own: " << text;
  EXPECT_EQ(Count(text, "BadWindow (invalid Window parameter)"), 3u) << text;
  EXPECT_EQ(Count(text, "X Error of failed request"), 0u) << text;
}
