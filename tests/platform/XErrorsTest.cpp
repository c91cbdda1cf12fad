// Requests the X server refuses: said once each in a line, and the program
// goes on; inside a trap, the trap's own and not said.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <thread>

#include "platform/Display.h"
#include "platform/XErrors.h"
#include "support/ProgramRun.h"
#include "support/SlowRelay.h"
#include "support/Xvfb.h"

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {
namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each test asks its X requests in a child process, on a virtual display
// of its own: the process's error handler and traps are its own.
class XErrors : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!Server.Start(Run.Path, why)) GTEST_SKIP() << "no virtual X display: " << why;
  }
  // Body's status, run in a child with its standard error into Log; -1
  // where no child was had, or it did not end.
  int InAChild(const std::function<int()>& Body) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (FILE* f = std::fopen(Log.c_str(), "w")) dup2(fileno(f), 2);
      _exit(Body());
    }
    return pid < 0 ? -1 : xvfb::WaitExit(pid, 30);
  }
  // What the child said.
  std::string Said() const { return program::Contents(Log); }

  program::RunFolder Run;
  xvfb::VirtualDisplay Server;
  fs::path Log = Run.Path / "errors.log";
};
}  // namespace

// A window that is no window, asked for twice over and once more by another
// request, then inside a trap, then after it: the process lives through all
// of it (Xlib's own handler would end it with status 1 at the first), each
// kind is said once, and what the trap caught is not said.
TEST_F(XErrors, ARefusedRequestIsSaidOnceInALineAndTheProgramGoesOn) {
  const int status = InAChild([&] {
    Display* dpy = XOpenDisplay(Server.Display.c_str());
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
    return caught ? 0 : 11;
  });
  EXPECT_EQ(status, 0) << "0: it went on; 11: the trap caught nothing; 1: Xlib ended it\n"
                                        << Said();
  const std::string text = Said();
  const std::string head = "The X display \"" + Server.Display + "\" refused a request (";
  EXPECT_EQ(Count(text, head), 3u) << text;
  EXPECT_EQ(Count(text, "in X_MapWindow): the game plays on.\n"), 1u) << text;
  EXPECT_EQ(Count(text, "in X_GetWindowAttributes): the game plays on.\n"), 1u) << text;
  EXPECT_EQ(Count(text, "in X_UnmapWindow): the game plays on.\n"), 1u) << text;
  EXPECT_EQ(Count(text, "X_QueryTree"), 0u) << "the trap's own: " << text;
  EXPECT_EQ(Count(text, "BadWindow (invalid Window parameter)"), 3u) << text;
  EXPECT_EQ(Count(text, "X Error of failed request"), 0u) << text;
}

// A process forked from the game (the one that shows the message box)
// inherits the handler, but what is refused to it is not the game's: it
// says nothing (a box another program destroyed had its drawing refused,
// and told "the game plays on" as the game ended). The game itself still
// says its own, the same kind included.
TEST_F(XErrors, AProcessForkedFromTheGameSaysNothingOfItsRefusals) {
  const int status = InAChild([&] {
    platform::WatchXProtocolErrors();
    constexpr ::Window kGone = 0x7ffffff0;
    const pid_t box = fork();
    if (box == 0) {
      Display* dpy = XOpenDisplay(Server.Display.c_str());
      if (!dpy) _exit(10);
      XMapWindow(dpy, kGone);
      XSync(dpy, False);
      XCloseDisplay(dpy);
      _exit(0);
    }
    if (box < 0 || xvfb::WaitExit(box, 20) != 0) return 11;
    Display* dpy = XOpenDisplay(Server.Display.c_str());
    if (!dpy) return 12;
    XMapWindow(dpy, kGone);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
  });
  EXPECT_EQ(status, 0) << "11: the forked process did not end as it should; 1: Xlib ended the game\n" << Said();
  EXPECT_EQ(Count(Said(), "refused a request ("), 1u) << "the game's own alone: " << Said();
}

// A trap waits for the server's answer before it ends and before it says
// what it caught: a refusal of a request that has no reply (a map) is the
// trap's, and not said after it. Traps nest, each keeping its own: an
// inner trap does not take what the outer one asked before it was made,
// and the outer one does not lose its own to the inner one's end.
TEST_F(XErrors, ATrapKeepsTheRefusalsOfRequestsWithoutAReplyAndTrapsNest) {
  const int status = InAChild([&] {
    Display* dpy = XOpenDisplay(Server.Display.c_str());
    if (!dpy) _exit(10);
    platform::WatchXProtocolErrors();
    constexpr ::Window kGone = 0x7ffffff0;
    int fault = 0;
    {
      platform::XErrorTrap trap(dpy);
      XMapWindow(dpy, kGone);
      if (!trap.Caught()) fault |= 1;
    }
    {
      platform::XErrorTrap trap(dpy);
      XMapRaised(dpy, kGone);
    }
    {
      platform::XErrorTrap outer(dpy);
      XUnmapWindow(dpy, kGone);  // the outer trap's, answered only later
      {
        platform::XErrorTrap inner(dpy);
        if (inner.Caught()) fault |= 2;
        XQueryTree(dpy, kGone, nullptr, nullptr, nullptr, nullptr);
        if (!inner.Caught()) fault |= 4;
      }
      if (!outer.Caught()) fault |= 8;
    }
    {
      platform::XErrorTrap outer(dpy);
      {
        platform::XErrorTrap inner(dpy);
        XDestroyWindow(dpy, kGone);
      }
      if (outer.Caught()) fault |= 16;
      XRaiseWindow(dpy, kGone);  // the outer one's, after the inner one ended
      if (!outer.Caught()) fault |= 32;
    }
    XSync(dpy, False);
    XLowerWindow(dpy, kGone);  // no trap: said
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 20 + fault;
  });
  EXPECT_EQ(status, 20) << "20 + 1: a map in a trap not caught; + 2: an inner trap took the outer one's refusal; "
                           "+ 4: the inner one missed its own; + 8: the outer one lost its own; + 16: the outer "
                           "one took the inner one's; + 32: the outer one missed its own after the inner one\n"
                        << Said();
  const std::string text = Said();
  EXPECT_EQ(Count(text, "refused a request ("), 1u) << text;
  EXPECT_EQ(Count(text, "in X_ConfigureWindow): the game plays on.\n"), 1u) << "the lower, outside every trap: " << text;
}

// Each thread has traps of its own, as the box's placer keeps its own
// connection on a thread of its own beside the game's: a trap made on one
// thread while another thread's trap lives keeps its refusals after that
// one has ended, and the other's end leaves it in place; the other took
// its own refusal meanwhile. Nothing is said.
TEST_F(XErrors, TrapsOnTwoThreadsAtOnceKeepTheirOwn) {
  const int status = InAChild([&] {
    platform::WatchXProtocolErrors();
    constexpr ::Window kGone = 0x7ffffff0;
    std::atomic<int> fault{0};
    std::latch firstTrapped(1), secondTrapped(1), firstEnded(1);
    std::thread first([&] {
      Display* dpy = XOpenDisplay(Server.Display.c_str());
      if (!dpy) _exit(10);
      {
        platform::XErrorTrap trap(dpy);
        firstTrapped.count_down();
        secondTrapped.wait();
        XMapWindow(dpy, kGone);
        if (!trap.Caught()) fault |= 1;
      }
      firstEnded.count_down();
      XCloseDisplay(dpy);
    });
    std::thread second([&] {
      Display* dpy = XOpenDisplay(Server.Display.c_str());
      if (!dpy) _exit(11);
      firstTrapped.wait();
      {
        platform::XErrorTrap trap(dpy);
        secondTrapped.count_down();
        firstEnded.wait();
        XMapWindow(dpy, kGone);
        if (!trap.Caught()) fault |= 2;
        {
          platform::XErrorTrap inner(dpy);
          XRaiseWindow(dpy, kGone);
          if (!inner.Caught()) fault |= 4;
        }
      }
      XCloseDisplay(dpy);
    });
    first.join();
    second.join();
    return 20 + fault;
  });
  EXPECT_EQ(status, 20)
      << "20 + 1: the first thread's trap missed its own; + 2: the second's lost its own once the first's ended; "
         "+ 4: a trap nested in it missed its own\n"
      << Said();
  EXPECT_EQ(Count(Said(), "refused a request ("), 0u) << Said();
}

// A refused request of an extension is named as Xlib's database names it
// (the input extension's first version: X_OpenDevice), and a request of
// the input extension's second version, which the database leaves out, by
// its protocol name (X_XIPassiveUngrabDevice, not "XInputExtension request
// 55"). The input library is the one the video library loads.
TEST_F(XErrors, AnExtensionsRefusedRequestIsNamed) {
  void* xi = dlopen("libXi.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!xi) GTEST_SKIP() << "no libXi.so.6: " << dlerror();
  using OpenDevice = void* (*)(Display*, XID);
  using UngrabButton = int (*)(Display*, int, int, ::Window, int, XIGrabModifiers*);
  auto openDevice = reinterpret_cast<OpenDevice>(dlsym(xi, "XOpenDevice"));
  auto ungrabButton = reinterpret_cast<UngrabButton>(dlsym(xi, "XIUngrabButton"));
  ASSERT_TRUE(openDevice && ungrabButton);
  const int status = InAChild([&] {
    Display* dpy = XOpenDisplay(Server.Display.c_str());
    if (!dpy) _exit(10);
    platform::WatchXProtocolErrors();
    platform::NameXExtensions(dpy);
    constexpr ::Window kGone = 0x7ffffff0;
    openDevice(dpy, 250);
    XSync(dpy, False);
    XIGrabModifiers any{static_cast<int>(XIAnyModifier), 0};
    ungrabButton(dpy, XIAllMasterDevices, 1, kGone, 1, &any);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
  });
  EXPECT_EQ(status, 0) << Said();
  const std::string text = Said();
  EXPECT_EQ(Count(text, "refused a request ("), 2u) << text;
  EXPECT_EQ(Count(text, " in X_OpenDevice): the game plays on.\n"), 1u) << text;
  EXPECT_EQ(Count(text, "BadWindow (invalid Window parameter) in X_XIPassiveUngrabDevice): the game plays on.\n"), 1u)
      << text;
}

// The extensions are named in two waits on the server however many it has:
// every extension is asked after before any answer is read (over a display
// far away, each wait is a round trip of it).
TEST_F(XErrors, TheExtensionsAreNamedInTwoWaitsOnTheServer) {
  const int status = InAChild([&] {
    slow::FarDisplay far;
    if (!far.Start(Server.Display, std::chrono::milliseconds(2))) return 100;
    Display* dpy = XOpenDisplay(far.Name().c_str());
    if (!dpy) return 101;
    int count = 0;
    if (char** names = XListExtensions(dpy, &count)) XFreeExtensionList(names);
    if (count < 10) return 102;
    XSync(dpy, False);
    const int before = far.Through.Waits();
    platform::NameXExtensions(dpy);
    const int waits = far.Through.Waits() - before;
    XCloseDisplay(dpy);
    return waits;
  });
  EXPECT_EQ(status, 2) << "100: no relay; 101: no connection through it; 102: a server of fewer than ten "
                          "extensions; else the waits\n"
                       << Said();
}

// Xlib's own call when it gives the connection up.
extern "C" int _XIOError(Display*);

// The connection lost is told by what became of it, whatever errno the
// thread that found it out last left (a server that ended is a read of
// nothing, which sets none): under load the game said "failed: No such
// file or directory" of a server killed during play, a file looked for and
// not found a while before. The server ended is said to have gone; the
// library that gives up a connection the server still holds says so. Each
// is the one line, with status 1.
TEST_F(XErrors, ALostConnectionIsToldByWhatBecameOfItNotByTheLastErrno) {
  struct Row {
    const char* what;
    int stale;  // errno as the thread left it
    bool serverEnds;
  } rows[] = {{"the server ended, errno as a file not found left it", ENOENT, true},
              {"the server ended, errno as a refused permission left it", EACCES, true},
              {"the server ended, errno as a read that would wait left it", EAGAIN, true},
              {"the server ended, no errno", 0, true},
              {"the library gives up, errno as a file not found left it", ENOENT, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    xvfb::VirtualDisplay own;
    std::string why;
    if (row.serverEnds) {
      ASSERT_TRUE(own.Start(Run.Path, why)) << why;
    }
    const std::string name = row.serverEnds ? own.Display : Server.Display;
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      if (FILE* f = std::fopen(Log.c_str(), "w")) dup2(fileno(f), 2);
      Display* dpy = XOpenDisplay(name.c_str());
      if (!dpy) _exit(10);
      platform::WatchXConnection();
      XSync(dpy, False);
      char c = 0;
      if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(11);
      errno = row.stale;
      if (row.serverEnds)
        XPending(dpy);  // reads what the server sent: its end
      else
        _XIOError(dpy);
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    close(ready[1]);
    close(go[0]);
    char c = 0;
    const bool up = read(ready[0], &c, 1) == 1;
    if (up && row.serverEnds) {
      xvfb::StopGroup(own.Pid, SIGKILL);
      own.Pid = -1;
    }
    if (up) {
      EXPECT_EQ(write(go[1], &c, 1), 1);
    }
    close(ready[0]);
    close(go[1]);
    const int status = xvfb::WaitExit(pid, 30);
    if (status == -1) xvfb::Kill(pid);
    ASSERT_TRUE(up) << "the child did not connect: " << Said();
    EXPECT_EQ(status, 1) << "0: the loss went unseen; 10, 11: no connection";
    const std::string title = "the X display \"" + name + "\"";
    EXPECT_EQ(Said(), title + (row.serverEnds ? " went away (its server ended or the connection broke)\n"
                                              : " failed: the X library gave up its connection, which the server "
                                                "still holds\n"));
  }
}
