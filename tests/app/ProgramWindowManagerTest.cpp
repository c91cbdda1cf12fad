// The real program's window under the window managers players run: the
// frame's top-left where "Form.ini" puts it, back there after full screen,
// saved and opened there again, and its title as every property tells it;
// full screen covering the screen; a manager that dies, one that takes over
// from a dead one, one restarted again and again, one that starts with the
// game; kwin started anew during full screen, mutter with its check window
// unnamed, and what the root names where no manager acts on it; a close
// while minimized, and an unmap another client sent; two monitors, one
// turned off in play; GNOME's Wayland session, through its Xwayland and on
// Wayland itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/FormConfig.h"
#include "support/AnotherClient.h"
#include "support/ProgramRun.h"
#include "support/ScopedEnv.h"
#include "support/Wayland.h"
#include "support/Xvfb.h"

// Xlib names a type "Display" and a value "None": its header comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
using namespace program;

constexpr const char* kTitle = "ぽてりと月のかけら 番外編 - ぶりむ来襲 -";

struct Manager {
  const char* Name;
  std::vector<std::string> Argv;   // empty: a bare X server
  std::vector<std::string> Tools;  // what it needs installed
  bool Conventions = true;         // it names itself on the root window
  const char* Config = nullptr;    // a configuration file's text, given with -c
  // Where the manager reads Config by itself instead, under the run's
  // configuration folder (XDG_CONFIG_HOME).
  const char* ConfigAt = nullptr;
  const char* Package = nullptr;   // a Debian package it needs beside its tools
  // How far the window under the root reaches beyond the frame the manager
  // draws and reports, each side (mutter's edge for resizing, which shows
  // nothing): the frame a player sees stands that much inside.
  int InvisibleBorder = 0;
  // One that keeps no conventions and makes no window of its own is taken
  // as started once it redirects the root.
  bool MakesNoWindow = false;
  // GNOME's Wayland session: mutter the compositor, headless on a screen of
  // 1280 x 1024, with the game through its Xwayland as it starts there
  // (both displays named, X asked first).
  bool OnXwayland = false;
  int ScreenWidth = 1024, ScreenHeight = 768;
  // What the root holds once the manager frames windows as a session's
  // does, beside its own name: compiz's decorator, started beside it,
  // names itself and sets out its frames a moment after compiz (under load
  // the game's window came before them, framed afresh 10 px out of place).
  std::vector<std::string> ReadyOnRoot = {};
};

// A manager of each kind. xfwm4 needs a D-Bus session; icewm and openbox
// frame windows their own ways and report the frame; i3 tiles, floats a
// window of a fixed size, frames it without reporting the frame, and takes
// the place a window asks for as its client area's; twm keeps none of the
// desktop conventions and covers no screen for a window.
const Manager kXfwm4 = {"xfwm4", {"dbus-run-session", "xfwm4", "--compositor=off"}, {"dbus-run-session", "xfwm4"}};
const Manager kIcewm = {"icewm", {"icewm"}, {"icewm"}};
const Manager kOpenbox = {"openbox", {"openbox"}, {"openbox"}};
const Manager kFluxbox = {"fluxbox", {"fluxbox"}, {"fluxbox"}};
const Manager kI3 = {"i3", {"i3"}, {"i3"}, true, "font pango:monospace 8\n"};
const Manager kTwm = {"twm", {"twm"}, {"twm"}, false};
// The desktops most players run, each within a D-Bus session of its own:
// GNOME's mutter on X, and KDE's kwin_x11, which draws no frame without a
// decoration (breeze) and talks to the display through Qt's xcb platform.
// bspwm and xmonad put a window in no frame and give it a border of its
// own; xmonad keeps none of the desktop conventions.
const Manager kMutter = {.Name = "mutter",
                         .Argv = {"dbus-run-session", "mutter", "--x11"},
                         .Tools = {"dbus-run-session", "mutter"},
                         .InvisibleBorder = 1};
const Manager kGnomeWayland = {.Name = "GNOME's Wayland session (mutter, Xwayland)",
                               .Argv = {},
                               .Tools = {},
                               .InvisibleBorder = 1,
                               .OnXwayland = true,
                               .ScreenWidth = 1280,
                               .ScreenHeight = 1024};
const Manager kKwin = {.Name = "kwin_x11",
                       .Argv = {"dbus-run-session", "env", "-u", "KDE_FULL_SESSION", "-u", "WAYLAND_DISPLAY",
                                "QT_QPA_PLATFORM=xcb", "kwin_x11"},
                       .Tools = {"dbus-run-session", "kwin_x11"},
                       .Package = "kwin-style-breeze"};
// (bspwm's configuration is a program: this one has it take over the
// windows already shown, as a session started anew would.)
const Manager kBspwm = {
    .Name = "bspwm", .Argv = {"bspwm"}, .Tools = {"bspwm"}, .Config = "#!/bin/sh\nbspc wm --adopt-orphans\n"};
const Manager kXmonad = {.Name = "xmonad", .Argv = {"xmonad"}, .Tools = {"xmonad"}, .Conventions = false,
                         .MakesNoWindow = true};
// compiz draws the frame round a window where it stands, in no window of
// its own, and reports it; the frame's drawing is its decorator's, started
// beside it in its group (compiz would start its own in a session apart,
// which would outlive the test), within a D-Bus session of its own.
const Manager kCompiz = {.Name = "compiz",
                         .Argv = {"dbus-run-session", "sh", "-c", "gtk-window-decorator --replace & exec compiz --replace"},
                         .Tools = {"dbus-run-session", "compiz", "gtk-window-decorator"},
                         .Config = "[core]\nas_active_plugins = core;ccp;move;resize;place;decoration;\n\n"
                                   "[decoration]\nas_command = true\n",
                         .ConfigAt = "compiz/compizconfig/Default.ini",
                         .ReadyOnRoot = {"_COMPIZ_SUPPORTING_DM_CHECK", "_COMPIZ_WINDOW_DECOR_ACTIVE"}};
// fvwm3 in Debian's default configuration (its panel on the right) keeps
// the conventions and lists the full screen among what it supports, but
// does not take a window of a fixed size there: the game covers the screen
// itself.
const Manager kFvwm3 = {"fvwm3", {"fvwm3"}, {"fvwm3"}};

std::string Missing(const Manager& m) {
  std::string missing;
  for (const std::string& tool : m.Tools)
    if (!Installed(tool)) missing += " " + tool;
  if (m.Package && Shell(std::string("dpkg-query -W -f='${Status}' ") + m.Package + " 2>/dev/null")
                           .find("install ok installed") == std::string::npos)
    missing += std::string(" ") + m.Package;
  return missing;
}

// Whether a client holds the redirection of the root's windows: a window
// manager runs.
bool RootRedirected(const std::string& display) {
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  XWindowAttributes a;
  const bool redirected = XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &a) &&
                          (a.all_event_masks & SubstructureRedirectMask) != 0;
  XCloseDisplay(dpy);
  return redirected;
}

// Starts the manager on the display; its configuration, if any, written into
// Folder first.
// A home of the run's own: no player's settings reach the manager, and
// what it writes stays with the run.
bool StartManager(VirtualDisplay& d, const Manager& m, const fs::path& folder, std::string& why, bool wait = true,
                  const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv = {"env",
                                   "HOME=" + (folder / "home").string(),
                                   "XDG_CONFIG_HOME=" + (folder / "home" / "config").string(),
                                   "XDG_CACHE_HOME=" + (folder / "home" / "cache").string(),
                                   "XDG_DATA_HOME=" + (folder / "home" / "share").string()};
  fs::create_directories(folder / "home");
  argv.insert(argv.end(), m.Argv.begin(), m.Argv.end());
  argv.insert(argv.end(), extra.begin(), extra.end());
  if (m.Config && m.ConfigAt) {
    const fs::path config = folder / "home" / "config" / m.ConfigAt;
    fs::create_directories(config.parent_path());
    std::ofstream(config) << m.Config;
  } else if (m.Config) {
    const fs::path config = folder / (std::string(m.Name) + ".config");
    std::ofstream(config) << m.Config;
    fs::permissions(config, fs::perms::owner_exec, fs::perm_options::add);
    argv.insert(argv.end(), {"-c", config.string()});
  }
  const fs::path log = folder / (std::string(m.Name) + ".log");
  if (!m.MakesNoWindow) {
    if (!d.StartWindowManager(argv, folder, log, why, m.Conventions, wait)) return false;
    for (const std::string& property : m.ReadyOnRoot) {
      bool held = false;
      for (int i = 0; wait && i < 200 && !held; ++i) {
        held = d.X("xprop -root " + property).rfind(property + "(", 0) == 0;  // its type, then its value
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (wait && !held) {
        why = std::string(m.Name) + " did not set " + property + " on the root; its output: " + Contents(log);
        return false;
      }
    }
    return true;
  }
  if (!d.StartWindowManager(argv, folder, log, why, false, false)) return false;
  for (int i = 0; wait && i < 200; ++i) {
    if (RootRedirected(d.Display)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!wait) return true;
  why = std::string(m.Name) + " did not take the screen; its output: " + Contents(log);
  return false;
}

void WriteFormIni(const fs::path& form, bool fullScreen, int windowState = 0, int left = 333, int top = 222) {
  std::ofstream(form, std::ios::trunc) << "[ID]\nName=Gelto\n[Form]\nLeft=" << left << "\nTop=" << top
                                       << "\nClientWidth=624\nClientHeight=480\nFullScreen=" << (fullScreen ? 1 : 0)
                                       << "\nFullScreenZoom=0\nWindowState=" << windowState << "\n";
}

// Waits up to five seconds until the window's outer top-left is at X, Y
// (a manager frames and places windows in its own time); where it stood.
void WaitForPlace(const VirtualDisplay& d, const std::string& id, int x, int y, int& atX, int& atY) {
  for (int i = 0; i < 100; ++i) {
    if (d.OuterPlace(id, atX, atY) && std::abs(atX - x) <= 1 && std::abs(atY - y) <= 1) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The window's WM_NAME as xprop reads it in a UTF-8 locale, once the game
// has given the window its title (up to five seconds).
std::string LegacyTitle(const VirtualDisplay& d, const std::string& id) {
  std::string line;
  for (int i = 0; i < 100; ++i) {
    line = d.X("env LC_ALL=C.UTF-8 xprop -id " + id + " WM_NAME");
    if (line.find(kTitle) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return line;
}

// The windows of the display whose name (_NET_WM_NAME, else WM_NAME) holds
// Name, as a tool that looks windows up by name finds them: their ids, a
// line each. A window that goes while the tree is walked is passed over
// (xdotool's search ends on the X error instead, with nothing said, where a
// manager makes and drops windows of its own meanwhile).
std::string WindowsNamed(const std::string& display, const std::string& name) {
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return "";
  const XErrorHandler before = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False), utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  auto nameOf = [&](::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    std::string s;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &bytes) ==
            Success &&
        bytes && count > 0)
      s.assign(reinterpret_cast<const char*>(bytes), count);
    if (bytes) XFree(bytes);
    XTextProperty legacy{};
    if (s.empty() && XGetWMName(dpy, w, &legacy) && legacy.value) {
      char** list = nullptr;
      int n = 0;
      if (Xutf8TextPropertyToTextList(dpy, &legacy, &list, &n) >= Success && list && n > 0) s = list[0];
      if (list) XFreeStringList(list);
      XFree(legacy.value);
    }
    return s;
  };
  std::string found;
  std::vector<::Window> left = {DefaultRootWindow(dpy)};
  while (!left.empty()) {
    const ::Window w = left.back();
    left.pop_back();
    if (nameOf(w).find(name) != std::string::npos) found += std::to_string(w) + "\n";
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n) && children) {
      left.insert(left.end(), children, children + n);
      XFree(children);
    }
  }
  XSync(dpy, False);
  XSetErrorHandler(before);
  XCloseDisplay(dpy);
  return found;
}

// The key in the game's window, given the focus first (xdotool's own focus
// as well as the manager's, for a manager that has no say in it).
void KeyInWindow(const VirtualDisplay& d, const Geometry& g, const std::string& key) {
  d.X("xdotool windowactivate --sync " + g.Id);
  d.X("xdotool windowfocus --sync " + g.Id);
  d.Key(g, key);
}

// F4 into full screen: the client area covers the whole screen, or the
// monitor given (a border the window has of its own beyond its edges).
void ExpectFullScreen(VirtualDisplay& d, pid_t pid, Geometry& g, const MonitorPlace& covers = {1024, 768, 0, 0}) {
  EXPECT_TRUE(d.WaitForSize(pid, covers.W, covers.H, g)) << g.W << " x " << g.H;
  int x = -1, y = -1;
  for (int i = 0; i < 100 && !(d.ClientCorner(g.Id, x, y) && x == covers.X && y == covers.Y); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(x, covers.X) << "the picture's left edge in full screen";
  EXPECT_EQ(y, covers.Y) << "the picture's top edge in full screen";
}

bool EndsWhenAsked(pid_t pid) { return Terminate(pid) == 0; }

// Up to two seconds until the window's size hints hold it at W x H (its
// least and its most size): the manager lets no one resize it. The hints
// as xprop tells them.
std::string HeldAt(const VirtualDisplay& d, const std::string& id, int w, int h) {
  const std::string size = std::to_string(w) + " by " + std::to_string(h);
  std::string hints;
  for (int i = 0; i < 40; ++i) {
    hints = d.X("xprop -id " + id + " WM_NORMAL_HINTS");
    if (hints.find("minimum size: " + size) != std::string::npos &&
        hints.find("maximum size: " + size) != std::string::npos)
      return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return hints;
}

// F4 into full screen and F4 out again: the 624 x 480 window is back with
// the window under the root at AtX, AtY, held at its size again (a
// maximized state the manager put on it there asked away, the size let
// loose meanwhile).
void FullScreenTrip(VirtualDisplay& d, pid_t pid, Geometry& g, int atX, int atY,
                    const char* what = "back where it stood", const MonitorPlace& covers = {1024, 768, 0, 0}) {
  KeyInWindow(d, g, "F4");
  ExpectFullScreen(d, pid, g, covers);
  KeyInWindow(d, g, "F4");
  EXPECT_TRUE(d.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
  int x = 0, y = 0;
  WaitForPlace(d, g.Id, atX, atY, x, y);
  EXPECT_EQ(x, atX) << what;
  EXPECT_EQ(y, atY) << what;
  EXPECT_EQ(HeldAt(d, g.Id, 624, 480), "") << "the window is held at its size again";
}

// A manager that takes the screen and loses every request to map a window
// it gets, until it goes: what openbox does with a map asked for while it is
// still starting.
class ManagerLosingMaps {
 public:
  explicit ManagerLosingMaps(const std::string& display) : FDpy(XOpenDisplay(display.c_str())) {
    if (!FDpy) return;
    XSelectInput(FDpy, DefaultRootWindow(FDpy), SubstructureRedirectMask);
    XSync(FDpy, False);
  }
  ~ManagerLosingMaps() { Go(); }
  bool Runs() const { return FDpy != nullptr; }
  void Go() {
    if (FDpy) XCloseDisplay(FDpy);
    FDpy = nullptr;
  }

 private:
  ::Display* FDpy;
};

// What the program's log says beyond the refusals of X requests it played
// on after, each kind of refusal said once: the lines that are not such a
// refusal, and a refusal said again.
std::string OtherLines(const std::string& log) {
  std::string other;
  std::map<std::string, int> said;
  size_t at = 0;
  while (at < log.size()) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t open = line.find("refused a request ("), close = line.rfind("): the game plays on.");
    if (open == std::string::npos || close == std::string::npos || close < open)
      other += line + "\n";
    else if (++said[line.substr(open, close - open)] == 2)
      other += "said again: " + line + "\n";
    at = end == std::string::npos ? log.size() : end + 1;
  }
  return other;
}

// How many rows the window under the root adds to the client area's: a
// title bar and the frame's edges, 0 where the window stands in none.
int RowsAdded(const VirtualDisplay& d, const std::string& id) {
  auto height = [&](const std::string& of) {
    const std::string info = d.X("xwininfo -id " + of);
    const size_t at = info.find("Height:");
    const size_t border = info.find("Border width:");
    return at == std::string::npos || border == std::string::npos
               ? 0
               : std::atoi(info.c_str() + at + 7) + 2 * std::atoi(info.c_str() + border + 13);
  };
  const std::string top = d.TopLevel(id);
  return top == id ? 0 : height(top) - height(id);
}

// The window's states as the manager marks them (_NET_WM_STATE).
std::string States(const VirtualDisplay& d, const std::string& id) { return d.X("xprop -id " + id + " _NET_WM_STATE"); }

// Up to five seconds, until the outer top-left has stood still for half a
// second (a manager taking over a window places it in its own time).
void WaitUntilStill(const VirtualDisplay& d, const std::string& id, int& x, int& y) {
  int lastX = -100000, lastY = -100000, still = 0;
  for (int i = 0; i < 100 && still < 10; ++i) {
    if (d.OuterPlace(id, x, y) && x == lastX && y == lastY)
      ++still;
    else
      still = 0;
    lastX = x;
    lastY = y;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Watches the window for a second once it has the client size: every
// place it is seen at on its way, as "X,Y" each, in the order seen.
std::string PlacesOnItsWay(const VirtualDisplay& d, pid_t pid, Geometry& g, int w, int h) {
  std::string seen, last;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  auto backAt = until;
  while (std::chrono::steady_clock::now() < std::min(until, backAt + std::chrono::seconds(1))) {
    int x = 0, y = 0;
    if (backAt == until && d.FindWindow(pid, g) && g.W == w && g.H == h) backAt = std::chrono::steady_clock::now();
    if (backAt != until && d.OuterPlace(g.Id, x, y)) {
      const std::string place = std::to_string(x) + "," + std::to_string(y);
      if (place != last) seen += (seen.empty() ? "" : " ") + place;
      last = place;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return seen;
}

// The test's own clients come and go beside the program's windows: a
// request about one that has gone is nothing to end the test for.
int IgnoreRefusal(::Display*, XErrorEvent*) { return 0; }

// Names the window Check as the manager's own on the root, with the full
// screen among what the manager supports, as a manager of the desktop
// conventions does; Check names itself when Self.
void NameCheckWindow(::Display* dpy, ::Window check, bool self) {
  const ::Window root = DefaultRootWindow(dpy);
  const Atom name = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  if (self) XChangeProperty(dpy, check, name, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
  XChangeProperty(dpy, root, name, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
  long supported[] = {static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE", False)),
                      static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False))};
  XChangeProperty(dpy, root, XInternAtom(dpy, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(supported), 2);
  XSync(dpy, False);
}

// A check window that names itself, and no manager: what a manager that
// died cleanly but left its windows would show. No one acts on a request
// for full screen.
class CheckWindowOfNoManager {
 public:
  explicit CheckWindowOfNoManager(const std::string& display) : FDpy(XOpenDisplay(display.c_str())) {
    if (!FDpy) return;
    XSetErrorHandler(IgnoreRefusal);
    const ::Window check = XCreateSimpleWindow(FDpy, DefaultRootWindow(FDpy), -10, -10, 1, 1, 0, 0, 0);
    NameCheckWindow(FDpy, check, true);
  }
  ~CheckWindowOfNoManager() {
    if (FDpy) XCloseDisplay(FDpy);
  }
  bool Runs() const { return FDpy != nullptr; }

 private:
  ::Display* FDpy;
};

// A manager that redirects the root and carries out what windows ask (maps,
// moves, resizes) and nothing else, while the root names as its own a
// window that does not name itself (a manager's check window left behind).
// With Late, once the screen has shrunk (a monitor turned off), it moves a
// window it mapped that stands beyond the screen's right edge so that 50
// of its columns stand on the screen, Late after the screen's change, as a
// manager slower than openbox would.
class ManagerOfMovesOnly {
 public:
  explicit ManagerOfMovesOnly(const std::string& display, std::chrono::milliseconds late = {})
      : FDpy(XOpenDisplay(display.c_str())), FLate(late) {
    if (!FDpy) return;
    XSetErrorHandler(IgnoreRefusal);
    const ::Window root = DefaultRootWindow(FDpy);
    XSelectInput(FDpy, root, SubstructureRedirectMask | SubstructureNotifyMask | StructureNotifyMask);
    NameCheckWindow(FDpy, XCreateSimpleWindow(FDpy, root, -10, -10, 1, 1, 0, 0, 0), false);
    FServes = std::thread([this] { Serve(); });
  }
  ~ManagerOfMovesOnly() {
    FStop = true;
    if (FServes.joinable()) FServes.join();
    if (FDpy) XCloseDisplay(FDpy);
  }
  bool Runs() const { return FDpy != nullptr; }

 private:
  void Serve() {
    while (!FStop) {
      while (XPending(FDpy) > 0) {
        XEvent e;
        XNextEvent(FDpy, &e);
        if (e.type == MapRequest) {
          XMapWindow(FDpy, e.xmaprequest.window);
          FMapped.push_back(e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
          const XConfigureRequestEvent& r = e.xconfigurerequest;
          XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
          XConfigureWindow(FDpy, r.window, static_cast<unsigned>(r.value_mask), &c);
        } else if (e.type == ConfigureNotify && e.xconfigure.window == DefaultRootWindow(FDpy) &&
                   FLate.count() > 0) {
          FScreenWidth = e.xconfigure.width;
          FBringBackAt = std::chrono::steady_clock::now() + FLate;
        }
        XFlush(FDpy);
      }
      if (FBringBackAt && std::chrono::steady_clock::now() >= *FBringBackAt) {
        FBringBackAt.reset();
        for (const ::Window w : FMapped) {
          ::Window root = 0;
          int x = 0, y = 0;
          unsigned width = 0, height = 0, border = 0, depth = 0;
          if (XGetGeometry(FDpy, w, &root, &x, &y, &width, &height, &border, &depth) && x >= FScreenWidth)
            XMoveWindow(FDpy, w, FScreenWidth - 50, y);
        }
        XFlush(FDpy);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ::Display* FDpy;
  std::chrono::milliseconds FLate;
  std::vector<::Window> FMapped;
  int FScreenWidth = 0;
  std::optional<std::chrono::steady_clock::time_point> FBringBackAt;
  std::atomic<bool> FStop{false};
  std::thread FServes;
};

class ProgramUnderManager : public ProgramFolder {
 protected:
  // A virtual display with the manager on it, Xvfb's or, with Monitors,
  // Xorg's of those monitors; false (the test skipped) where it cannot be
  // had.
  bool Open(VirtualDisplay& display, const Manager* m, bool wait = true,
            const std::vector<MonitorPlace>* monitors = nullptr) {
    std::string why;
    if (monitors ? !display.StartMonitors(Run.Path, why, *monitors) : !display.Start(Run.Path, why)) {
      [&] { GTEST_SKIP() << "no virtual X display" << (monitors ? " of two monitors: " : ": ") << why; }();
      return false;
    }
    if (m) {
      const bool started = StartManager(display, *m, Run.Path, why, wait);
      EXPECT_TRUE(started) << why;
      if (!started) return false;
    }
    Env["DISPLAY"] = display.Display;
    Env["SDL_VIDEODRIVER"] = "x11";
    return true;
  }
  // The manager alone on a virtual display, and the program under it with
  // "Form.ini" putting its 624 x 480 window at 333, 222 (the window under
  // the root there, less the manager's invisible border): the program's
  // process, or -1 (the test skipped where the manager is not installed,
  // else failed).
  pid_t StartPlaced(VirtualDisplay& display, const Manager& m, Geometry& g) {
    if (const std::string missing = Missing(m); !missing.empty()) {
      [&] { GTEST_SKIP() << "not installed:" << missing << " (tools/deps.sh test installs it)"; }();
      return -1;
    }
    if (!Open(display, &m)) return -1;
    WriteFormIni(Form, false);
    std::string why;
    const pid_t pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
    if (pid == -1) {
      ADD_FAILURE() << why;
      return -1;
    }
    const int atX = 333 - m.InvisibleBorder, atY = 222 - m.InvisibleBorder;
    int x = 0, y = 0;
    WaitForPlace(display, g.Id, atX, atY, x, y);
    if (x == atX && y == atY) return pid;
    ADD_FAILURE() << "the window stood at " << x << "," << y << ", not at " << atX << "," << atY;
    Stop(pid);
    return -1;
  }
  fs::path Form = Data / "Form.ini";
};
}  // namespace

// Under each manager: the frame's top-left where "Form.ini" says (a border
// the manager gives the window itself counted as its frame); three trips
// into full screen and out (F4 twice) cover the screen and leave the frame
// there to the pixel; the close saves that place and the next start opens
// the window there; a start in full screen comes out of it there too. A row
// whose manager is not installed is passed over and named; the others run.
TEST_F(ProgramUnderManager, TheFrameStandsWhereFormIniSaysThroughFullScreenAndRestartsUnderWindowManagers) {
  const Manager bare = {"no manager", {}, {}};
  std::string passedOver;
  for (const Manager* m :
       {&bare, &kXfwm4, &kIcewm, &kOpenbox, &kI3, &kTwm, &kMutter, &kKwin, &kBspwm, &kXmonad, &kFvwm3,
        &kCompiz, &kGnomeWayland}) {
    SCOPED_TRACE(m->Name);
    if (const std::string missing = Missing(*m); !missing.empty()) {
      passedOver += std::string(passedOver.empty() ? "" : ", ") + m->Name + " (not installed:" + missing + ")";
      continue;
    }
    VirtualDisplay display;
    wayland::Mutter gnome;
    std::unique_ptr<ScopedEnv> access;  // Xwayland's, for the tools that look at the screen
    auto env = Env;
    if (m->OnXwayland) {
      std::string why;
      if (!gnome.Start(Run.Path, why)) {
        passedOver += std::string(passedOver.empty() ? "" : ", ") + m->Name + " (" + why + ")";
        continue;
      }
      display.Display = gnome.Value("DISPLAY");
      access = std::make_unique<ScopedEnv>("XAUTHORITY", gnome.Value("XAUTHORITY").c_str());
      for (const auto& [name, value] : gnome.ClientEnv()) env[name] = value;
      env["SDL_VIDEODRIVER"] = "";
    } else {
      if (!Open(display, m->Argv.empty() ? nullptr : m)) continue;
      env = Env;
    }
    const int screenW = m->ScreenWidth, screenH = m->ScreenHeight;
    WriteFormIni(Form, false);
    Geometry g;
    std::string why;
    pid_t pid = display.Launch({Program()}, env, Run.Path / "game.log", 624, 480, g, why);
    ASSERT_NE(pid, -1) << why;
    // Where the window under the root stands for a frame at 333, 222.
    const int atX = 333 - m->InvisibleBorder, atY = 222 - m->InvisibleBorder;
    int x = 0, y = 0;
    WaitForPlace(display, g.Id, atX, atY, x, y);
    EXPECT_EQ(x, atX) << "the first placement";
    EXPECT_EQ(y, atY) << "the first placement";

    // Its title, in the property older tools and managers read as well.
    EXPECT_NE(LegacyTitle(display, g.Id).find(std::string("= \"") + kTitle + "\""), std::string::npos)
        << LegacyTitle(display, g.Id);
    EXPECT_EQ(WindowsNamed(display.Display, kTitle), g.Id + "\n");

    for (int trip = 1; trip <= 3; ++trip) {
      SCOPED_TRACE("full-screen trip " + std::to_string(trip));
      // As a player looks a moment before pressing F4: the game has made
      // sure of the place by then (it asks a manager that put the window
      // elsewhere again, a few times), and takes it as it sees it.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      FullScreenTrip(display, pid, g, atX, atY, "back where it stood", {screenW, screenH, 0, 0});
    }
    ASSERT_TRUE(EndsWhenAsked(pid));
    BasicGameFormConfig saved = ReadFormIni(Form.string());
    EXPECT_TRUE(saved.Valid);
    EXPECT_EQ(saved.Left, 333) << "the place saved";
    EXPECT_EQ(saved.Top, 222) << "the place saved";

    pid = display.Launch({Program()}, env, Run.Path / "game.log", 624, 480, g, why);
    ASSERT_NE(pid, -1) << "the next start: " << why;
    WaitForPlace(display, g.Id, atX, atY, x, y);
    EXPECT_EQ(x, atX) << "the next start";
    EXPECT_EQ(y, atY) << "the next start";
    ASSERT_TRUE(EndsWhenAsked(pid));

    // A start in full screen: leaving it puts the window where "Form.ini" says.
    WriteFormIni(Form, true);
    pid = display.Launch({Program()}, env, Run.Path / "game.log", screenW, screenH, g, why);
    ASSERT_NE(pid, -1) << "the start in full screen: " << why;
    ExpectFullScreen(display, pid, g, {screenW, screenH, 0, 0});
    KeyInWindow(display, g, "F4");
    EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
    WaitForPlace(display, g.Id, atX, atY, x, y);
    EXPECT_EQ(x, atX) << "out of the full screen it started in";
    EXPECT_EQ(y, atY) << "out of the full screen it started in";
    ASSERT_TRUE(EndsWhenAsked(pid));
    EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
  }
  // The rows that ran stand as a pass; the managers missing are named.
  if (!passedOver.empty())
    std::printf("[   NOTE   ] passed over: %s (tools/deps.sh test installs them)\n", passedOver.c_str());
}

// A manager that dies during play (a crash, a kill) leaves the window on the
// bare screen where it stood: F4 then covers the screen as without a
// manager, F4 again puts the window back, and the place saved is where it
// stands, not moved by the dead manager's frame.
TEST_F(ProgramUnderManager, AfterItsManagerDiesTheWindowGoesFullScreenAndIsSavedWhereItStands) {
  std::string ran;
  for (const Manager* m : {&kOpenbox, &kIcewm, &kXfwm4}) {
    SCOPED_TRACE(m->Name);
    if (!Missing(*m).empty()) continue;
    ran += m->Name;
    VirtualDisplay display;
    if (!Open(display, m)) continue;
    WriteFormIni(Form, false);
    Geometry g;
    std::string why;
    const pid_t pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
    ASSERT_NE(pid, -1) << why;
    int x = 0, y = 0;
    WaitForPlace(display, g.Id, 333, 222, x, y);
    // Once the game has seen the window there (it follows its place up for
    // a tenth of a second), the manager goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    display.StopWindowManager(true);
    // The server takes the window out of the dead manager's frame.
    for (int i = 0; i < 100 && display.TopLevel(g.Id) != g.Id; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(display.TopLevel(g.Id), g.Id) << "the window is still in a frame";
    int standsX = 0, standsY = 0;
    ASSERT_TRUE(display.Corner(g.Id, standsX, standsY));
    EXPECT_TRUE(standsX != 333 || standsY != 222) << "the window stands where its frame stood";

    FullScreenTrip(display, pid, g, standsX, standsY);
    ASSERT_TRUE(EndsWhenAsked(pid));
    const BasicGameFormConfig saved = ReadFormIni(Form.string());
    EXPECT_TRUE(saved.Valid);
    EXPECT_EQ(saved.Left, standsX) << "the place saved is where the window stands";
    EXPECT_EQ(saved.Top, standsY) << "the place saved is where the window stands";
  }
  if (ran.empty()) GTEST_SKIP() << "none of openbox, icewm and xfwm4 is installed (tools/deps.sh test installs them)";
}

// A manager started and killed again and again during play (a player
// trying settings, a manager restarted with --replace): the requests its
// going refuses are said once each and the game plays on, then quits as
// asked and saves.
TEST_F(ProgramUnderManager, AManagerRestartedAgainAndAgainDuringPlayLeavesTheGamePlaying) {
  if (!Missing(kTwm).empty()) GTEST_SKIP() << "twm is not installed (tools/deps.sh test installs it)";
  VirtualDisplay display;
  if (!Open(display, nullptr)) return;
  WriteFormIni(Form, false);
  Geometry g;
  std::string why;
  const pid_t pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
  ASSERT_NE(pid, -1) << why;
  // Each time twm goes, the frames it made go with it while the game and
  // the video library still ask after them.
  for (int round = 0; round < 20 && !Ended(pid); ++round) {
    ASSERT_TRUE(StartManager(display, kTwm, Run.Path, why, false)) << why;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    display.StopWindowManager();
  }
  EXPECT_FALSE(Ended(pid)) << Contents(Run.Path / "game.log");
  EXPECT_TRUE(EndsWhenAsked(pid));
  EXPECT_TRUE(ReadFormIni(Form.string()).Valid) << "the settings are saved";
  EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
}

// A manager that starts with the game, at the same moment: the focus the
// game gives its window before the manager maps it is refused (fluxbox).
// One that loses the game's request to map its window: once it has gone the
// window still shows. Either way the window shows where "Form.ini" says.
TEST_F(ProgramUnderManager, AManagerStartingWithTheGameStillShowsTheWindowWhereFormIniSays) {
  for (const bool losing : {false, true}) {
    SCOPED_TRACE(losing ? "a manager that loses the map" : "fluxbox starting with the game");
    if (!losing && !Missing(kFluxbox).empty()) {
      std::printf("[   NOTE   ] passed over: fluxbox (not installed; tools/deps.sh test installs it)\n");
      continue;
    }
    VirtualDisplay display;
    if (!Open(display, nullptr)) return;
    WriteFormIni(Form, false);
    std::unique_ptr<ManagerLosingMaps> loser;
    if (losing) {
      loser = std::make_unique<ManagerLosingMaps>(display.Display);
      ASSERT_TRUE(loser->Runs());
    }
    const fs::path log = Run.Path / "game.log";
    const pid_t pid = Spawn({Program()}, Env, log.string());
    std::string why;
    if (losing) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      loser->Go();
    } else {
      ASSERT_TRUE(StartManager(display, kFluxbox, Run.Path, why, false)) << why;
    }
    Geometry g;
    EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << "no window; " << Contents(log);
    int x = 0, y = 0;
    if (!g.Id.empty()) WaitForPlace(display, g.Id, 333, 222, x, y);
    EXPECT_EQ(x, 333);
    EXPECT_EQ(y, 222);
    EXPECT_TRUE(EndsWhenAsked(pid)) << Contents(log);
    EXPECT_EQ(OtherLines(Contents(log)), "");
  }
}

// kwin started anew (--replace) while the game is in full screen marks the
// window maximized beside full screen, as it takes over a window covering
// the screen. F4 out puts the window back where it stood, in the state it
// had (normal), and that is saved, not a maximized state the manager put on
// it; the next start comes up normal, and F3 grows the window round the
// larger picture. A start maximized, as an older save may hold it: kwin
// keeps a window of a fixed size at its size, and F3 keeps the picture
// within that client area (a zoom of 4 at 624 x 480).
TEST_F(ProgramUnderManager, KwinStartedAnewInFullScreenLeavesTheWindowAsItWasBefore) {
  VirtualDisplay display;
  Geometry g;
  pid_t pid = StartPlaced(display, kKwin, g);
  if (pid == -1) return;
  std::string why;
  int x = 0, y = 0;
  KeyInWindow(display, g, "F4");
  ExpectFullScreen(display, pid, g);

  const std::string before = display.X("xprop -root _NET_SUPPORTING_WM_CHECK");
  const pid_t first = display.ManagerPid;
  ASSERT_TRUE(StartManager(display, kKwin, Run.Path, why, false, {"--replace"})) << why;
  bool replaced = false, marked = false;
  for (int i = 0; i < 200 && !marked; ++i) {
    const std::string now = display.X("xprop -root _NET_SUPPORTING_WM_CHECK");
    replaced = replaced || (now != before && now.find("window id") != std::string::npos);
    marked = replaced && States(display, g.Id).find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  StopGroup(first);  // the kwin replaced has gone; its session bus with it
  ASSERT_TRUE(replaced) << "kwin did not start anew: " << Contents(Run.Path / "kwin_x11.log");
  if (!marked) std::printf("[   NOTE   ] the new kwin did not mark the window maximized this time\n");
  // Once kwin has taken the window over (it answers the key then).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  KeyInWindow(display, g, "F4");
  EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
  WaitForPlace(display, g.Id, 333, 222, x, y);
  EXPECT_EQ(x, 333) << "out of full screen";
  EXPECT_EQ(y, 222) << "out of full screen";
  EXPECT_EQ(States(display, g.Id).find("MAXIMIZED"), std::string::npos) << States(display, g.Id);
  ASSERT_TRUE(EndsWhenAsked(pid));
  BasicGameFormConfig saved = ReadFormIni(Form.string());
  EXPECT_EQ(saved.WindowState, TWindowState::wsNormal) << "the state saved";
  EXPECT_FALSE(saved.FullScreen);
  EXPECT_EQ(saved.Left, 333) << "the place saved";
  EXPECT_EQ(saved.Top, 222) << "the place saved";

  pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
  ASSERT_NE(pid, -1) << "the next start: " << why;
  WaitForPlace(display, g.Id, 333, 222, x, y);
  EXPECT_EQ(States(display, g.Id).find("MAXIMIZED"), std::string::npos) << "the next start: " << States(display, g.Id);
  KeyInWindow(display, g, "F3");
  EXPECT_TRUE(display.WaitForSize(pid, 780, 600, g)) << "F3 at the next start: " << g.W << " x " << g.H;
  ASSERT_TRUE(EndsWhenAsked(pid));

  WriteFormIni(Form, false, static_cast<int>(TWindowState::wsMaximized));
  pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
  ASSERT_NE(pid, -1) << "the start maximized: " << why;
  for (int i = 0; i < 100 && States(display, g.Id).find("MAXIMIZED") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  KeyInWindow(display, g, "F3");
  KeyInWindow(display, g, "F3");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(display.FindWindow(pid, g) && g.W == 624 && g.H == 480) << g.W << " x " << g.H;
  ASSERT_TRUE(EndsWhenAsked(pid));
  saved = ReadFormIni(Form.string());
  EXPECT_EQ(saved.WindowState, TWindowState::wsMaximized) << "the player's state, from the save";
  EXPECT_EQ(saved.FullScreenZoom, 4) << "the zoom the maximized window showed";
  EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
}

// The client area's place and size on the screen; false where it is not
// W x H.
bool ClientAt(const VirtualDisplay& d, const std::string& id, int w, int h, int& x, int& y) {
  const std::string info = d.X("xwininfo -id " + id);
  const size_t width = info.find("Width:"), height = info.find("Height:");
  return width != std::string::npos && height != std::string::npos && std::atoi(info.c_str() + width + 6) == w &&
         std::atoi(info.c_str() + height + 7) == h && d.ClientCorner(id, x, y);
}

// A look at the game's picture where the window's client area is W x H
// before and after the screenshot (false: it was on its way): Whole when
// the lit part of the client area stands clear of its edges and centred
// across, as the title's picture does at any zoom; Seen tells where it
// stood.
bool LookAtPicture(const VirtualDisplay& d, const std::string& id, const fs::path& ppm, int w, int h, bool& whole,
                   std::string& seen, int* litWidth = nullptr) {
  int x = 0, y = 0, x2 = 0, y2 = 0;
  if (!ClientAt(d, id, w, h, x, y)) return false;
  d.Screenshot(ppm);
  Picture screen;
  if (!ClientAt(d, id, w, h, x2, y2) || x2 != x || y2 != y || !ReadPpm(ppm, screen)) return false;
  int left = w, right = -1, top = h, bottom = -1;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const int sx = x + col, sy = y + row;
      if (sx < 0 || sy < 0 || sx >= screen.W || sy >= screen.H || screen.Black(sx, sy, 40)) continue;
      left = std::min(left, col);
      right = std::max(right, col);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
    }
  seen = std::to_string(w) + " x " + std::to_string(h) + ", lit from " + std::to_string(left) + "," +
         std::to_string(top) + " to " + std::to_string(right) + "," + std::to_string(bottom);
  whole = right >= 0 && left > 0 && top > 0 && right < w - 1 && bottom < h - 1 && std::abs(left + right - w) <= 24;
  if (litWidth) *litWidth = right >= left ? right - left + 1 : 0;
  return true;
}

// fvwm3 (Debian's default configuration) lists the full screen among what
// it supports and names itself, but does not take the game's window (of a
// fixed size) into full screen: within a short while the game covers the
// screen itself. While it waits, the window keeps the picture it showed
// (the full screen's, drawn into the small window, was cut: 3 of 3), and
// then shows the full screen's whole; F4 puts the window back where it
// stood at its size, and the next F4 covers the screen again.
TEST_F(ProgramUnderManager, AManagerThatDoesNotTakeTheWindowIntoFullScreenLeavesItToTheGame) {
  VirtualDisplay display;
  Geometry g;
  const pid_t pid = StartPlaced(display, kFvwm3, g);
  if (pid == -1) return;
  int x = 0, y = 0;
  // Raised over the manager's panel, which it reaches under.
  display.X("xdotool windowactivate --sync " + g.Id);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const fs::path ppm = Run.Path / "fvwm3.ppm";
  bool whole = false;
  std::string seen;
  ASSERT_TRUE(LookAtPicture(display, g.Id, ppm, 624, 480, whole, seen));
  ASSERT_TRUE(whole) << "before F4: " << seen;
  for (int trip = 1; trip <= 2; ++trip) {
    SCOPED_TRACE("full-screen trip " + std::to_string(trip));
    KeyInWindow(display, g, "F4");
    // Each look while the window is still small: the picture in it whole.
    int looks = 0;
    for (int i = 0; i < 40 && !(display.FindWindow(pid, g) && g.W == 1024); ++i) {
      if (!LookAtPicture(display, g.Id, ppm, 624, 480, whole, seen)) continue;
      ++looks;
      EXPECT_TRUE(whole) << "the small window as the game waits: " << seen;
    }
    if (trip == 1) {
      EXPECT_GT(looks, 0) << "the window was never seen small after F4";
    }
    ExpectFullScreen(display, pid, g);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(LookAtPicture(display, g.Id, ppm, 1024, 768, whole, seen));
    EXPECT_TRUE(whole) << "in full screen: " << seen;
    KeyInWindow(display, g, "F4");
    EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
    WaitForPlace(display, g.Id, 333, 222, x, y);
    EXPECT_EQ(x, 333) << "back where it stood";
    EXPECT_EQ(y, 222) << "back where it stood";
  }
  ASSERT_TRUE(EndsWhenAsked(pid));
  const BasicGameFormConfig saved = ReadFormIni(Form.string());
  EXPECT_EQ(saved.Left, 333) << "the place saved";
  EXPECT_EQ(saved.Top, 222) << "the place saved";
  EXPECT_EQ(saved.ClientWidth, 624) << "the size saved";
  EXPECT_FALSE(saved.FullScreen);
  EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
}

// Watches a window's size hints on a connection of its own from a thread
// of its own: whether they were ever seen letting the size loose (no least
// and most size, or not the same).
class SizeHintsWatch {
 public:
  SizeHintsWatch(const std::string& display, ::Window win) : FDpy(XOpenDisplay(display.c_str())), FWin(win) {
    if (!FDpy) return;
    XSetErrorHandler(IgnoreRefusal);
    XSelectInput(FDpy, FWin, PropertyChangeMask);
    XSync(FDpy, False);
    FWatches = std::thread([this] { Watch(); });
  }
  ~SizeHintsWatch() {
    FStop = true;
    if (FWatches.joinable()) FWatches.join();
    if (FDpy) XCloseDisplay(FDpy);
  }
  bool Runs() const { return FDpy != nullptr; }
  // How many times they changed, and what the loose ones said.
  int Changes() const { return FChanges; }
  std::string Loose() const {
    std::lock_guard<std::mutex> hold(FSaid);
    return FLoose;
  }

 private:
  void Watch() {
    while (!FStop) {
      while (XPending(FDpy) > 0) {
        XEvent e;
        XNextEvent(FDpy, &e);
        if (e.type != PropertyNotify || e.xproperty.atom != XA_WM_NORMAL_HINTS) continue;
        ++FChanges;
        XSizeHints hints{};
        long given = 0;
        if (!XGetWMNormalHints(FDpy, FWin, &hints, &given)) continue;
        const bool least = hints.flags & PMinSize, most = hints.flags & PMaxSize;
        if (least && most && hints.min_width == hints.max_width && hints.min_height == hints.max_height) continue;
        auto size = [](bool given, int w, int h) {
          return given ? std::to_string(w) + "x" + std::to_string(h) : std::string("none");
        };
        std::lock_guard<std::mutex> hold(FSaid);
        FLoose += "change " + std::to_string(FChanges.load()) + ": least " +
                  size(least, hints.min_width, hints.min_height) + ", most " +
                  size(most, hints.max_width, hints.max_height) + "\n";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ::Display* FDpy;
  ::Window FWin;
  std::atomic<bool> FStop{false};
  std::atomic<int> FChanges{0};
  mutable std::mutex FSaid;
  std::string FLoose;
  std::thread FWatches;
};

// Out of the manager's full screen the window is held at its size at
// once, the size never let loose on the way where the manager put no
// maximized state on it to ask away: each change of the hints changes
// what the manager lets the window do, and compiz then has the frame's
// buttons drawn anew.
TEST_F(ProgramUnderManager, OutOfFullScreenTheSizeIsHeldAtOnceWhereNoMaximizedStateIsAskedAway) {
  VirtualDisplay display;
  Geometry g;
  const pid_t pid = StartPlaced(display, kOpenbox, g);
  if (pid == -1) return;
  for (int trip = 1; trip <= 3; ++trip) {
    SCOPED_TRACE("full-screen trip " + std::to_string(trip));
    KeyInWindow(display, g, "F4");
    ExpectFullScreen(display, pid, g);
    SizeHintsWatch watch(display.Display, std::stoul(g.Id));
    ASSERT_TRUE(watch.Runs());
    KeyInWindow(display, g, "F4");
    EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
    EXPECT_EQ(HeldAt(display, g.Id, 624, 480), "") << "the window is held at its size again";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GT(watch.Changes(), 0) << "the hints were never seen change";
    EXPECT_EQ(watch.Loose(), "") << "the size let loose on the way out of full screen";
  }
  ASSERT_TRUE(EndsWhenAsked(pid));
  EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
}

// mutter with no check window named on the root (after mutter --x11
// --replace, or the property removed) still frames windows and redirects
// the root: F4 asks it for full screen, and F4 out puts the window back in
// its frame (a title bar) where it stood, trip after trip; that is saved.
TEST_F(ProgramUnderManager, MutterWithNoCheckWindowNamedKeepsTheFrameThroughFullScreen) {
  VirtualDisplay display;
  Geometry g;
  const pid_t pid = StartPlaced(display, kMutter, g);
  if (pid == -1) return;
  const int atX = 333 - kMutter.InvisibleBorder, atY = 222 - kMutter.InvisibleBorder;
  int x = atX, y = atY;
  const int rows = RowsAdded(display, g.Id);
  ASSERT_GT(rows, 20) << "mutter's frame with its title bar";
  // The title bar as mutter paints it, above the client area: not black,
  // as mutter paints the frame of a window of a DirectColor visual.
  Picture screen;
  display.Screenshot(Run.Path / "mutter.ppm");
  ASSERT_TRUE(ReadPpm(Run.Path / "mutter.ppm", screen));
  EXPECT_FALSE(screen.Black(x + 1 + 624 / 4, y + rows / 4, 40)) << "the title bar is black";
  display.X("xprop -root -remove _NET_SUPPORTING_WM_CHECK");
  ASSERT_EQ(display.X("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id"), std::string::npos);
  for (int trip = 1; trip <= 2; ++trip) {
    SCOPED_TRACE("full-screen trip " + std::to_string(trip));
    FullScreenTrip(display, pid, g, atX, atY);
    EXPECT_EQ(RowsAdded(display, g.Id), rows) << "the frame round the window";
  }
  ASSERT_TRUE(EndsWhenAsked(pid));
  const BasicGameFormConfig saved = ReadFormIni(Form.string());
  EXPECT_EQ(saved.Left, 333) << "the place saved";
  EXPECT_EQ(saved.Top, 222) << "the place saved";
  EXPECT_FALSE(saved.FullScreen);
  EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
}

// GNOME's Wayland session with the game on Wayland itself (no X display,
// as under a compositor without Xwayland). Wayland tells a window no place:
// the place "Form.ini" holds stays as it was through every close, with F3's
// size, and full screen and its zoom, saved beside it (the close saved 0, 0,
// and the next start on X opened in the corner). Every close ends with 0 and
// says nothing (the game released fontconfig at exit while the video
// library's window decorations still held it: fontconfig's assertion, 134,
// at every close). The compositor gone during play ends the game with its
// line and 1, and nothing is saved (it closed as at a quit, with 0).
TEST_F(ProgramUnderManager, OnGnomesWaylandItselfTheSavedPlaceStaysAndEveryCloseEndsWithItsStatus) {
#if !GELTO_TEST_HOOKS
  GTEST_SKIP() << "built without GELTO_TEST_HOOKS: the window tells the test nothing of what it hands on";
#endif
  wayland::Mutter gnome;
  std::string why;
  if (!gnome.Start(Run.Path, why)) GTEST_SKIP() << "no Wayland compositor: " << why;
  wayland::RemoteKeys keys;
  ASSERT_TRUE(keys.Open(gnome, why)) << why;
  auto env = Env;
  for (const auto& [name, value] : gnome.ClientEnv()) env[name] = value;
  env["DISPLAY"] = "";
  env["SDL_VIDEODRIVER"] = "";
  const fs::path log = Run.Path / "game.log";
  // What the window handed on to the game, as its test hook notes it: no
  // other client sees a window on Wayland.
  const fs::path events = Run.Path / "window.events";
  env["GELTO_TEST_WINDOW_EVENTS"] = events.string();
  // Waits up to thirty seconds until Count of the lines handed on begin
  // with Line.
  auto handedOn = [&](const std::string& line, size_t count) {
    for (int i = 0; i < 600; ++i) {
      std::istringstream in(Contents(events));
      size_t n = 0;
      for (std::string l; std::getline(in, l);) n += l.rfind(line, 0) == 0;
      if (n >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  // The game started, its window up and given the keyboard; Keys typed, each
  // once the game has the one before.
  auto play = [&](const std::vector<uint32_t>& typed) {
    std::error_code ec;
    fs::remove(events, ec);
    const pid_t pid = Spawn({Program()}, env, log.string());
    EXPECT_TRUE(handedOn("focus", 1)) << "the window never took the keyboard: " << Contents(log);
    for (size_t i = 0; i < typed.size(); ++i) {
      keys.Key(typed[i]);
      EXPECT_TRUE(handedOn("key ", i + 1)) << "key " << i + 1 << " never reached the game: " << Contents(log);
    }
    return pid;
  };
  using wayland::RemoteKeys;
  struct Round {
    const char* What;
    std::vector<uint32_t> Keys;
    int ClientWidth, ClientHeight;
    bool FullScreen;
    int FullScreenZoom;
  } rounds[] = {
      {"a close", {}, 624, 480, false, 0},
      {"F3", {RemoteKeys::kF3}, 780, 600, false, 0},
      {"F4 into full screen", {RemoteKeys::kF4}, 780, 600, true, 8},
      {"F4 out of the full screen it started in, F2", {RemoteKeys::kF4, RemoteKeys::kF2}, 624, 480, false, 0},
  };
  WriteFormIni(Form, false);
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.What);
    const pid_t pid = play(round.Keys);
    EXPECT_EQ(Terminate(pid), 0) << "134 is fontconfig's assertion";
    EXPECT_EQ(Contents(log), "");
    const BasicGameFormConfig saved = ReadFormIni(Form.string());
    EXPECT_TRUE(saved.Valid);
    EXPECT_EQ(saved.Left, 333) << "the place saved";
    EXPECT_EQ(saved.Top, 222) << "the place saved";
    EXPECT_EQ(saved.ClientWidth, round.ClientWidth);
    EXPECT_EQ(saved.ClientHeight, round.ClientHeight);
    EXPECT_EQ(saved.FullScreen, round.FullScreen);
    EXPECT_EQ(saved.FullScreenZoom, round.FullScreenZoom);
  }

  SCOPED_TRACE("the compositor gone during play, after F3");
  const std::string before = Contents(Form);
  const pid_t pid = play({RemoteKeys::kF3});
  gnome.Crash();
  const int rc = WaitExit(pid, 30);
  if (rc == -1) Stop(pid);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(Contents(log), std::string("Fatal error: the Wayland display \"") + wayland::Mutter::kSocket +
                               "\" went away (its compositor ended or the connection broke)\n");
  EXPECT_EQ(Contents(Form), before) << "nothing is saved";
}

// mutter nested in an X display offers no relative pointer: with the pointer
// over the game's window, F4 into full screen and out again left the video
// library, which had locked the pointer to put it back while the cursor was
// hidden, showing the cursor through a lock it never had, and the game
// crashed (139). Two trips there and back leave it playing, and it closes
// with 0.
TEST_F(ProgramUnderManager, OnWaylandWithoutARelativePointerFullScreenAndBackKeepsTheGamePlaying) {
  VirtualDisplay display;
  if (!Open(display, nullptr)) return;
  wayland::Mutter nested;
  std::string why;
  if (!nested.Start(Run.Path, why, display.Display)) GTEST_SKIP() << "no Wayland compositor: " << why;
  auto env = Env;
  for (const auto& [name, value] : nested.ClientEnv()) env[name] = value;
  env["DISPLAY"] = "";
  env["SDL_VIDEODRIVER"] = "";
  const fs::path log = Run.Path / "game.log";
  const pid_t pid = Spawn({Program()}, env, log.string());
  ASSERT_TRUE(WaitUntilItClosesOnRequest(pid)) << Contents(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // mutter's window on the X display takes its keys and pointer for its seat;
  // the game's window stands inside it, over the point.
  std::string compositor, line;
  std::istringstream windows(display.X("xwininfo -root -children"));
  while (std::getline(windows, line))
    if (line.find(" \"mutter\": ") != std::string::npos) std::istringstream(line) >> compositor;
  ASSERT_FALSE(compositor.empty()) << "no window of mutter's on the X display";
  display.X("xdotool windowfocus --sync " + compositor);
  display.X("xdotool mousemove 300 300");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int trip = 1; trip <= 2 && !Ended(pid); ++trip) {
    display.Hold("F4", 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    display.Hold("F4", 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  EXPECT_FALSE(Ended(pid)) << "139 is a crash";
  EXPECT_EQ(Terminate(pid), 0);
  EXPECT_EQ(Contents(log), "");
}

// What the root names alone decides nothing: a check window that names
// itself while no manager redirects the root (F4 covers the screen, as no
// one would act on a request for it), and a manager that redirects the root
// and carries out moves while the root names a window that does not name
// itself (the game's own full screen, through the moves it asks). Either
// way F4 out puts the window back where it stood.
TEST_F(ProgramUnderManager, WhatTheRootNamesAloneNeitherTakesNorKeepsTheFullScreen) {
  for (const bool redirecting : {false, true}) {
    SCOPED_TRACE(redirecting ? "a manager of moves only, its check window not naming itself"
                             : "a check window naming itself, no manager");
    VirtualDisplay display;
    if (!Open(display, nullptr)) return;
    std::unique_ptr<CheckWindowOfNoManager> check;
    std::unique_ptr<ManagerOfMovesOnly> mover;
    if (redirecting) {
      mover = std::make_unique<ManagerOfMovesOnly>(display.Display);
      ASSERT_TRUE(mover->Runs());
    } else {
      check = std::make_unique<CheckWindowOfNoManager>(display.Display);
      ASSERT_TRUE(check->Runs());
    }
    WriteFormIni(Form, false);
    Geometry g;
    std::string why;
    const pid_t pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
    ASSERT_NE(pid, -1) << why;
    int x = 0, y = 0;
    WaitForPlace(display, g.Id, 333, 222, x, y);
    EXPECT_EQ(x, 333);
    EXPECT_EQ(y, 222);
    FullScreenTrip(display, pid, g, 333, 222);
    EXPECT_TRUE(EndsWhenAsked(pid));
    EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
  }
}

// A manager that takes over from one that died (a player trying another):
// the report of a frame the dead one left on the window (openbox's), and
// the offset the game learnt under it (twm takes the place asked for in
// full screen as its frame's inside), hold no more. Whether the new one
// frames the window (twm, openbox) or gives it a border (bspwm), F4 there
// and back leaves the window where it stands, and F3 moves it as it grows
// in one step, not first where the dead manager would have put it; the
// place it stands at is saved.
TEST_F(ProgramUnderManager, AManagerTakingOverFromADeadOneKeepsTheWindowWhereItStands) {
  struct Case {
    const Manager* Dead;
    const Manager* Next;
  };
  std::string ran;
  for (const Case c : {Case{&kOpenbox, &kTwm}, Case{&kOpenbox, &kBspwm}, Case{&kTwm, &kOpenbox}}) {
    SCOPED_TRACE(std::string(c.Dead->Name) + " then " + c.Next->Name);
    if (!Missing(*c.Dead).empty() || !Missing(*c.Next).empty()) continue;
    ran += c.Dead->Name;
    VirtualDisplay display;
    if (!Open(display, c.Dead)) continue;
    WriteFormIni(Form, false);
    Geometry g;
    std::string why;
    const pid_t pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
    ASSERT_NE(pid, -1) << why;
    int x = 0, y = 0;
    WaitForPlace(display, g.Id, 333, 222, x, y);
    ASSERT_EQ(x, 333);
    ASSERT_EQ(y, 222);
    // Full screen under the manager that is to die: what the game learns
    // of it there.
    KeyInWindow(display, g, "F4");
    ExpectFullScreen(display, pid, g);
    KeyInWindow(display, g, "F4");
    EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
    WaitForPlace(display, g.Id, 333, 222, x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    display.StopWindowManager(true);
    for (int i = 0; i < 100 && display.TopLevel(g.Id) != g.Id; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(display.TopLevel(g.Id), g.Id) << "the window is still in the dead manager's frame";
    ASSERT_TRUE(StartManager(display, *c.Next, Run.Path, why)) << why;
    int standsX = 0, standsY = 0;
    WaitUntilStill(display, g.Id, standsX, standsY);

    FullScreenTrip(display, pid, g, standsX, standsY);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    KeyInWindow(display, g, "F3");
    const std::string grew = PlacesOnItsWay(display, pid, g, 780, 600);
    EXPECT_EQ(grew.find(' '), std::string::npos) << "the places the window stood at as it grew: " << grew;
    WaitUntilStill(display, g.Id, standsX, standsY);
    ASSERT_TRUE(EndsWhenAsked(pid));
    const BasicGameFormConfig saved = ReadFormIni(Form.string());
    EXPECT_EQ(saved.Left, standsX) << "the place saved is where the window stands";
    EXPECT_EQ(saved.Top, standsY) << "the place saved is where the window stands";
    EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
  }
  if (ran.empty()) GTEST_SKIP() << "openbox, i3, twm or bspwm is not installed (tools/deps.sh test installs them)";
}

// Zoomed out (F2), minimized by the manager and then closed (the manager's
// close, which the game hears after the minimize): "Form.ini" gets the
// place and size the window had before the minimize, as a normal window
// not in full screen. It got the start's (333,222, 624 x 480). Under no
// manager a notice of an unmap that another client sends is no minimize:
// the window, moved after it, is saved where it stands (it was saved
// where it stood before the notice, or at the start's place).
TEST_F(ProgramUnderManager, AWindowClosedWhileMinimizedSavesThePlaceAndSizeItHadBefore) {
  const Manager bare = {"no manager, an unmap another client sent", {}, {}};
  std::string passedOver;
  for (const Manager* m : {&bare, &kOpenbox, &kXfwm4, &kIcewm, &kTwm, &kMutter, &kKwin}) {
    SCOPED_TRACE(m->Name);
    if (const std::string missing = Missing(*m); !missing.empty()) {
      passedOver += std::string(passedOver.empty() ? "" : ", ") + m->Name + " (not installed:" + missing + ")";
      continue;
    }
    VirtualDisplay display;
    if (!Open(display, m->Argv.empty() ? nullptr : m)) continue;
    WriteFormIni(Form, false);
    Geometry g;
    std::string why;
    const pid_t pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
    ASSERT_NE(pid, -1) << why;
    int x = 0, y = 0;
    WaitForPlace(display, g.Id, 333 - m->InvisibleBorder, 222 - m->InvisibleBorder, x, y);
    KeyInWindow(display, g, "F2");
    ASSERT_TRUE(display.WaitForSize(pid, 468, 360, g)) << g.W << " x " << g.H;
    WaitUntilStill(display, g.Id, x, y);
    if (m == &bare) {
      ASSERT_TRUE(another::Client(display.Display, g.Id, another::Act::SendUnmapNotice));
      display.X("xdotool windowmove " + g.Id + " 100 100");
      WaitForPlace(display, g.Id, 100, 100, x, y);
      ASSERT_EQ(x, 100) << "moved after the notice";
      ASSERT_EQ(y, 100) << "moved after the notice";
    } else {
      display.X("xdotool windowminimize " + g.Id);
      // Unmapped, or marked hidden (mutter keeps the window mapped): what
      // the game hears of the minimize is on its way before the close.
      bool minimized = false;
      for (int i = 0; i < 100 && !minimized; ++i) {
        minimized = display.X("xwininfo -id " + g.Id).find("IsUnMapped") != std::string::npos ||
                    States(display, g.Id).find("_NET_WM_STATE_HIDDEN") != std::string::npos;
        if (!minimized) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ASSERT_TRUE(minimized) << display.X("xwininfo -id " + g.Id) << States(display, g.Id);
    }
    ASSERT_TRUE(another::Client(display.Display, g.Id, another::Act::AskToClose));
    const int rc = WaitExit(pid, 30);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 0);
    const BasicGameFormConfig saved = ReadFormIni(Form.string());
    EXPECT_TRUE(saved.Valid);
    EXPECT_EQ(saved.Left, x + m->InvisibleBorder) << "the place before the minimize";
    EXPECT_EQ(saved.Top, y + m->InvisibleBorder) << "the place before the minimize";
    EXPECT_EQ(saved.ClientWidth, 468) << "the size before the minimize";
    EXPECT_EQ(saved.ClientHeight, 360) << "the size before the minimize";
    EXPECT_EQ(saved.WindowState, TWindowState::wsNormal);
    EXPECT_FALSE(saved.FullScreen);
    EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
  }
  if (!passedOver.empty())
    std::printf("[   NOTE   ] passed over: %s (tools/deps.sh test installs them)\n", passedOver.c_str());
}

namespace {
// Two monitors of 1280 x 1024, side by side and one above the other.
const std::vector<MonitorPlace> kSideBySide = {{1280, 1024, 0, 0}, {1280, 1024, 1280, 0}};
const std::vector<MonitorPlace> kOneAboveTheOther = {{1280, 1024, 0, 0}, {1280, 1024, 0, 1024}};
// Side by side, the first smaller: a picture that fills the second (zoom
// 8) is too large for the first (zoom 6).
const std::vector<MonitorPlace> kSmallerFirst = {{1024, 768, 0, 0}, {1280, 1024, 1024, 0}};

// The window under the root that holds a window: its outer top-left and
// size, its border included.
Geometry OuterOf(const VirtualDisplay& d, const std::string& id) {
  Geometry o;
  o.Id = d.TopLevel(id);
  const std::string info = d.X("xwininfo -id " + o.Id);
  auto value = [&](const std::string& key) {
    const size_t at = info.find(key);
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + key.size());
  };
  d.Corner(o.Id, o.X, o.Y);
  o.W = value("Width:") + 2 * value("Border width:");
  o.H = value("Height:") + 2 * value("Border width:");
  return o;
}

bool Within(const Geometry& g, const MonitorPlace& m) {
  return g.X >= m.X && g.Y >= m.Y && g.X + g.W <= m.X + m.W && g.Y + g.H <= m.Y + m.H;
}

std::string Told(const Geometry& g) {
  return std::to_string(g.W) + " x " + std::to_string(g.H) + " at " + std::to_string(g.X) + "," + std::to_string(g.Y);
}

bool OnSome(const Geometry& g, const std::vector<MonitorPlace>& monitors) {
  return std::any_of(monitors.begin(), monitors.end(), [&](const MonitorPlace& m) {
    return g.X < m.X + m.W && g.X + g.W > m.X && g.Y < m.Y + m.H && g.Y + g.H > m.Y;
  });
}

// Up to ten seconds until some of the window under the root stands on one
// of the monitors and has stood still there for half a second (a window
// the layout left on none is brought onto one by its manager, or by the
// game); where it stands then.
Geometry WaitOnAMonitor(const VirtualDisplay& d, const std::string& id, const std::vector<MonitorPlace>& monitors) {
  Geometry at = OuterOf(d, id);
  for (int i = 0, still = 0; i < 200 && still < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Geometry now = OuterOf(d, id);
    still = OnSome(now, monitors) && now.X == at.X && now.Y == at.Y ? still + 1 : 0;
    at = now;
  }
  return at;
}

// One start on the monitors: where "Form.ini" puts the window (none: the
// first start), the monitor it stands on, and what F3 is to do there.
struct MonitorRow {
  const char* What;
  bool Saved;             // false: no "Form.ini", the first start
  int Left = 0, Top = 0;  // the place saved: the frame's outer top-left
  int Monitor = 0;        // the one it opens on and full screen covers
  // F3 grows the window round its middle, or against an edge or a seam of
  // its monitor, whole on it.
  enum class Grows { RoundItsMiddle, AgainstAnEdge } F3 = Grows::RoundItsMiddle;
  // Left (Top) is where the frame's right (bottom) edge stands, flush
  // against an edge or a seam: the frame the manager draws counted.
  bool FromRight = false, FromBottom = false;
};
}  // namespace

class ProgramOnTwoMonitors : public ProgramUnderManager {
 protected:
  // Under no manager, xfwm4 and openbox, and the managers Also, each on a
  // display of the Monitors of its own: Rows run there; a manager not
  // installed is passed over and named.
  void UnderEach(const std::vector<MonitorPlace>& monitors,
                 const std::function<void(VirtualDisplay&, const Manager&)>& rows,
                 const std::vector<const Manager*>& also = {}) {
    const Manager bare = {"no manager", {}, {}};
    std::vector<const Manager*> managers = {&bare, &kXfwm4, &kOpenbox};
    managers.insert(managers.end(), also.begin(), also.end());
    std::string passedOver;
    for (const Manager* m : managers) {
      SCOPED_TRACE(m->Name);
      if (const std::string missing = Missing(*m); !missing.empty()) {
        passedOver += std::string(passedOver.empty() ? "" : ", ") + m->Name + " (not installed:" + missing + ")";
        continue;
      }
      VirtualDisplay display;
      if (!Open(display, m->Argv.empty() ? nullptr : m, true, &monitors)) return;
      rows(display, *m);
    }
    if (!passedOver.empty())
      std::printf("[   NOTE   ] passed over: %s (tools/deps.sh test installs them)\n", passedOver.c_str());
  }

  // The program started with "Form.ini" putting its 624 x 480 window at
  // Left, Top (none where Saved is false): its process, -1 where no
  // window came (the test failed, saying why).
  pid_t StartAt(VirtualDisplay& display, bool saved, int left, int top, Geometry& g) {
    std::error_code ec;
    fs::remove(Form, ec);
    if (saved) WriteFormIni(Form, false, 0, left, top);
    std::string why;
    const pid_t pid = display.Launch({Program()}, Env, Run.Path / "game.log", 624, 480, g, why);
    EXPECT_NE(pid, -1) << why;
    return pid;
  }

  // The program started with "Form.ini" putting its window at Left, Top on
  // a monitor, once it stands there still: its process, -1 where it stands
  // elsewhere or no window came (the test failed, saying why).
  pid_t StartStandingAt(VirtualDisplay& display, int left, int top, Geometry& g) {
    const pid_t pid = StartAt(display, true, left, top, g);
    if (pid == -1) return -1;
    int x = 0, y = 0;
    WaitForPlace(display, g.Id, left, top, x, y);
    WaitUntilStill(display, g.Id, x, y);
    if (x == left && y == top) return pid;
    ADD_FAILURE() << "the window stood at " << x << "," << y << ", not at " << left << "," << top;
    Stop(pid);
    return -1;
  }

  // The second monitor turned off in play (xrandr): the screen is Left's.
  static ::testing::AssertionResult TurnOffTheSecond(VirtualDisplay& display, const MonitorPlace& left) {
    display.X("xrandr --output DUMMY1 --off");
    const std::string now = display.X("xrandr");
    if (now.find("current " + std::to_string(left.W) + " x " + std::to_string(left.H) + ",") != std::string::npos)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen is not the first monitor's: " << now;
  }

  // Under no manager, xfwm4 and openbox, each row: the window opens where
  // "Form.ini" put it (a first start: wholly on the first monitor, about
  // its middle; one saved on no monitor there is: whole on the nearest,
  // its frame included); F4 covers the monitor it stands on and F4 again
  // puts it back there; F3 F3 grow it whole on its own monitor (the first
  // round its middle, or against an edge or a seam), F2 F2 put it back on
  // the pixel it stood on; the close saves the place it stands at.
  void Play(const std::vector<MonitorPlace>& monitors, const std::vector<MonitorRow>& rows) {
    UnderEach(monitors, [&](VirtualDisplay& display, const Manager&) {
      // The frame round the client area, as the first window shows it.
      int frameW = -1, frameH = -1;
      for (const MonitorRow& row : rows) {
        SCOPED_TRACE(row.What);
        const MonitorPlace& own = monitors[static_cast<size_t>(row.Monitor)];
        ASSERT_TRUE((!row.FromRight && !row.FromBottom) || frameW >= 0) << "a row flush against an edge comes second";
        const int left = row.FromRight ? row.Left - 624 - frameW : row.Left;
        const int top = row.FromBottom ? row.Top - 480 - frameH : row.Top;
        Geometry g;
        const pid_t pid = StartAt(display, row.Saved, left, top, g);
        ASSERT_NE(pid, -1);
        int atX = 0, atY = 0;
        const bool onItsMonitor = row.Saved && Within({"", left, top, 1, 1}, own);
        if (onItsMonitor) {
          WaitForPlace(display, g.Id, left, top, atX, atY);
          EXPECT_EQ(atX, left) << "where it opens";
          EXPECT_EQ(atY, top) << "where it opens";
        } else {
          WaitUntilStill(display, g.Id, atX, atY);
        }
        const Geometry opened = OuterOf(display, g.Id);
        frameW = opened.W - 624;
        frameH = opened.H - 480;
        if (!row.Saved) {
          EXPECT_TRUE(Within(opened, own)) << "the first start: " << Told(opened);
          EXPECT_LE(std::abs(opened.X + opened.W / 2 - (own.X + own.W / 2)), 40) << Told(opened);
          EXPECT_LE(std::abs(opened.Y + opened.H / 2 - (own.Y + own.H / 2)), 40) << Told(opened);
        } else if (!onItsMonitor) {
          EXPECT_TRUE(Within(opened, own)) << "whole on the nearest monitor: " << Told(opened);
        } else if (row.FromRight || row.FromBottom) {
          EXPECT_TRUE(Within(opened, own)) << "flush against the edge: " << Told(opened);
        }

        FullScreenTrip(display, pid, g, atX, atY, "back where it stood", own);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int zoomedX = 0, zoomedY = 0;
        for (int step = 1; step <= 2; ++step) {
          KeyInWindow(display, g, "F3");
          EXPECT_TRUE(display.WaitForSize(pid, 624 + 156 * step, 480 + 120 * step, g)) << "F3: " << g.W << " x " << g.H;
          WaitUntilStill(display, g.Id, zoomedX, zoomedY);
          const Geometry grown = OuterOf(display, g.Id);
          EXPECT_TRUE(Within(grown, own)) << "F3 " << step << ": whole on its monitor: " << Told(grown);
          if (step == 1 && row.F3 == MonitorRow::Grows::RoundItsMiddle) {
            EXPECT_LE(std::abs(2 * grown.X + grown.W - 2 * opened.X - opened.W), 1) << "F3: " << Told(grown);
            EXPECT_LE(std::abs(2 * grown.Y + grown.H - 2 * opened.Y - opened.H), 1) << "F3: " << Told(grown);
          }
          if (step == 1 && row.F3 == MonitorRow::Grows::AgainstAnEdge) {
            EXPECT_TRUE(grown.X == own.X || grown.Y == own.Y || grown.X + grown.W == own.X + own.W ||
                        grown.Y + grown.H == own.Y + own.H)
                << "F3 against an edge: " << Told(grown);
          }
        }
        for (int step = 1; step >= 0; --step) {
          KeyInWindow(display, g, "F2");
          EXPECT_TRUE(display.WaitForSize(pid, 624 + 156 * step, 480 + 120 * step, g)) << "F2: " << g.W << " x " << g.H;
        }
        int backX = 0, backY = 0;
        WaitForPlace(display, g.Id, atX, atY, backX, backY);
        EXPECT_EQ(backX, atX) << "F3 F3 F2 F2: back on the pixel it stood on";
        EXPECT_EQ(backY, atY) << "F3 F3 F2 F2: back on the pixel it stood on";
        WaitUntilStill(display, g.Id, atX, atY);
        ASSERT_TRUE(EndsWhenAsked(pid));
        const BasicGameFormConfig saved = ReadFormIni(Form.string());
        EXPECT_EQ(saved.Left, atX) << "the place saved is where the window stands";
        EXPECT_EQ(saved.Top, atY) << "the place saved is where the window stands";
        EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
      }
    });
  }
};

// Two monitors side by side (Xorg's dummy driver, a screen of 2560 x 1024):
// a window left on either monitor, beside the seam, flush against it, in
// the far corner, beyond both, and none saved.
TEST_F(ProgramOnTwoMonitors, SideBySideTheWindowOpensWhereItWasLeftAndFullScreenCoversItsMonitor) {
  using G = MonitorRow::Grows;
  Play(kSideBySide, {{"on the first monitor", true, 333, 222, 0},
                     {"on the second monitor", true, 1681, 233, 1},
                     {"on the second beside the seam", true, 1300, 233, 1, G::AgainstAnEdge},
                     {"on the first flush against the seam", true, 1280, 200, 0, G::AgainstAnEdge, true},
                     {"in the bottom-right corner of the second", true, 2560, 1024, 1, G::AgainstAnEdge, true, true},
                     {"beyond both", true, 5000, 3000, 1, G::AgainstAnEdge},
                     {"the first start", false, 0, 0, 0}});
}

// Two monitors one above the other (a screen of 1280 x 2048).
TEST_F(ProgramOnTwoMonitors, OneAboveTheOtherTheWindowOpensWhereItWasLeftAndFullScreenCoversItsMonitor) {
  using G = MonitorRow::Grows;
  Play(kOneAboveTheOther, {{"on the upper monitor", true, 333, 222, 0},
                           {"on the lower monitor", true, 401, 1257, 1},
                           {"on the lower beside the seam", true, 401, 1040, 1, G::AgainstAnEdge},
                           {"on the upper flush against the seam", true, 300, 1024, 0, G::AgainstAnEdge, false, true},
                           {"at the left edge of the lower", true, 0, 1300, 1, G::AgainstAnEdge},
                           {"beyond both", true, 5000, 3000, 1, G::AgainstAnEdge},
                           {"the first start", false, 0, 0, 0}});
}

// One monitor where the window was saved on two: on the right of two side
// by side, on the lower of one above the other, on a larger second monitor,
// and on one beside a 1920-wide one. The window opens whole on the one
// there is (it opened with 50 of its columns, or rows, on it), and comes
// back there from full screen; at the far corner of that one F3 keeps it
// whole there too.
TEST_F(ProgramOnTwoMonitors, OnTheOneMonitorLeftAWindowSavedOnAnotherOpensWholeOnIt) {
  using G = MonitorRow::Grows;
  Play({{1280, 1024, 0, 0}}, {{"on the first", true, 333, 222, 0},
                              {"on the right of two side by side", true, 1580, 200, 0, G::AgainstAnEdge},
                              {"on the lower of one above the other", true, 300, 1300, 0, G::AgainstAnEdge},
                              {"on a larger second (1920 x 1200) beside", true, 2400, 700, 0, G::AgainstAnEdge},
                              {"in the bottom-right corner", true, 1280, 1024, 0, G::AgainstAnEdge, true, true}});
  Play({{1920, 1080, 0, 0}}, {{"on the first", true, 333, 222, 0},
                              {"on a second beside a 1920-wide one", true, 2200, 200, 0, G::AgainstAnEdge}});
}

// Monitors that overlap (the second at +1000+0 on the first's right part):
// F4 covers the one that holds most of the window, whatever a manager
// would choose (openbox covered the second, the window standing 580 of its
// 626 columns on the first), and F4 back puts the window where it stood.
// kwin covers the monitor it is told (_NET_WM_FULLSCREEN_MONITORS); left to
// itself, it covers the first that shows the window's middle: at 900 the
// first, the window standing 524 of its 624 columns on the second.
TEST_F(ProgramOnTwoMonitors, OverlappingFullScreenCoversTheMonitorThatHoldsMostOfTheWindow) {
  const std::vector<MonitorPlace> overlapping = {{1280, 1024, 0, 0}, {1280, 1024, 1000, 0}};
  UnderEach(overlapping, [&](VirtualDisplay& display, const Manager&) {
    struct Case { int left, monitor; } cases[] = {{700, 0}, {900, 1}, {1200, 1}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.left);
      Geometry g;
      const pid_t pid = StartAt(display, true, c.left, 222, g);
      ASSERT_NE(pid, -1);
      int atX = 0, atY = 0;
      WaitForPlace(display, g.Id, c.left, 222, atX, atY);
      FullScreenTrip(display, pid, g, atX, atY, "back where it stood", overlapping[static_cast<size_t>(c.monitor)]);
      ASSERT_TRUE(EndsWhenAsked(pid));
      EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
    }
  }, {&kKwin});
}

// The layout changed while the game runs (xrandr moves the second monitor,
// 1024 x 768, from beside the first to below it) and the window moved onto
// it: F4 covers that monitor where it is now, F3 grows the window whole on
// it and stops at its limit (zoom 6, 936 x 720). The video library's list
// of monitors is the layout as it was at the start: F4 covered the first
// monitor, and the zoom went on to 7.
TEST_F(ProgramOnTwoMonitors, TheLayoutChangedInPlayIsTheOneTheWindowIsPlacedBy) {
  const std::vector<MonitorPlace> start = {{1280, 1024, 0, 0}, {1024, 768, 1280, 0}};
  const MonitorPlace below = {1024, 768, 0, 1024};
  UnderEach(start, [&](VirtualDisplay& display, const Manager&) {
    Geometry g;
    const pid_t pid = StartAt(display, true, 1400, 100, g);
    ASSERT_NE(pid, -1);
    int atX = 0, atY = 0;
    WaitForPlace(display, g.Id, 1400, 100, atX, atY);
    // Settled, so the game's own place is no longer being asked for.
    WaitUntilStill(display, g.Id, atX, atY);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    display.X("xrandr --output DUMMY1 --pos 0x1024");
    ASSERT_NE(display.X("xrandr").find("DUMMY1 connected 1024x768+0+1024"), std::string::npos)
        << display.X("xrandr");
    // Left on neither, it is brought onto one first.
    const Geometry brought = WaitOnAMonitor(display, g.Id, {start[0], below});
    ASSERT_TRUE(OnSome(brought, {start[0], below})) << Told(brought);
    display.X("xdotool windowmove " + g.Id + " 300 1200");
    WaitUntilStill(display, g.Id, atX, atY);
    ASSERT_TRUE(Within(OuterOf(display, g.Id), below)) << Told(OuterOf(display, g.Id));
    FullScreenTrip(display, pid, g, atX, atY, "back where it stood", below);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int step = 1; step <= 3; ++step) {
      KeyInWindow(display, g, "F3");
      const int zoom = std::min(4 + step, 6);
      EXPECT_TRUE(display.WaitForSize(pid, 156 * zoom, 120 * zoom, g)) << "F3: " << g.W << " x " << g.H;
      WaitUntilStill(display, g.Id, atX, atY);
      EXPECT_TRUE(Within(OuterOf(display, g.Id), below)) << "F3 " << step << ": " << Told(OuterOf(display, g.Id));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Geometry last;
    EXPECT_TRUE(display.FindWindow(pid, last) && last.W == 936 && last.H == 720)
        << "the zoom limit of 1024 x 768: " << last.W << " x " << last.H;
    ASSERT_TRUE(EndsWhenAsked(pid));
    EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
  });
}

// Two monitors side by side, the window on the second (at 1681,233), and
// the second turned off in play (xrandr): with no manager, or under one
// that leaves it on no monitor (twm), the window comes whole onto the one
// left, at its nearest edge (the manager given its time first); where the
// manager brings it onto the one left itself, its place is kept (openbox
// and xfwm4 leave some of its columns there, kwin moves it whole). The
// close saves the place it stands at. It stood on no monitor of the
// 1280-wide screen, out of sight, until F4 was pressed blind. Under the
// manager half a second late, turning the monitor off a second or so
// after the window showed, the game took the window back off the monitor
// left (it asked again for the place it had started at, which the
// manager had not kept) and then brought it whole onto it itself.
TEST_F(ProgramOnTwoMonitors, AMonitorTurnedOffInPlayLeavesTheWindowOnTheOneLeft) {
  const Manager bare = {"no manager", {}, {}};
  const Manager late = {"a manager that leaves 50 columns on the one left, half a second late", {}, {}};
  struct Row {
    const Manager* m;
    bool byTheGame;  // the window comes whole onto the monitor left, else where the manager puts it
    bool partlyOff;  // the manager leaves it partly beyond the monitor left
  } rows[] = {{&bare, true, false},     {&kTwm, true, false},  {&late, false, true},
              {&kOpenbox, false, true}, {&kXfwm4, false, true}, {&kKwin, false, false}};
  const MonitorPlace left = kSideBySide[0];
  std::string passedOver;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m->Name);
    if (const std::string missing = Missing(*row.m); !missing.empty()) {
      passedOver += std::string(passedOver.empty() ? "" : ", ") + row.m->Name + " (not installed:" + missing + ")";
      continue;
    }
    VirtualDisplay display;
    if (!Open(display, row.m->Argv.empty() ? nullptr : row.m, true, &kSideBySide)) return;
    std::unique_ptr<ManagerOfMovesOnly> slow;
    if (row.m == &late) {
      slow = std::make_unique<ManagerOfMovesOnly>(display.Display, std::chrono::milliseconds(500));
      ASSERT_TRUE(slow->Runs());
    }
    Geometry g;
    const pid_t pid = StartStandingAt(display, 1681, 233, g);
    ASSERT_NE(pid, -1);
    int x = 0, y = 0;
    const Geometry before = OuterOf(display, g.Id);
    ASSERT_TRUE(TurnOffTheSecond(display, left));
    const Geometry brought = WaitOnAMonitor(display, g.Id, {left});
    if (row.byTheGame) {
      EXPECT_TRUE(Within(brought, left)) << "whole on the monitor left: " << Told(brought);
      EXPECT_EQ(brought.X + brought.W, left.X + left.W) << "at its nearest edge: " << Told(brought);
      EXPECT_EQ(brought.Y, before.Y) << Told(brought);
    } else {
      ASSERT_TRUE(OnSome(brought, {left})) << Told(brought);
      if (row.partlyOff) {
        EXPECT_GT(brought.X + brought.W, left.X + left.W) << "as the manager left it: " << Told(brought);
      }
      if (row.m == &late) {
        EXPECT_EQ(brought.X, left.X + left.W - 50) << Told(brought);
      }
      // The game's time for the manager (three seconds of frames), and a
      // second more: the manager's place stands.
      std::this_thread::sleep_for(std::chrono::seconds(4));
      const Geometry after = OuterOf(display, g.Id);
      EXPECT_EQ(after.X, brought.X) << "the manager's place is kept: " << Told(after) << ", not " << Told(brought);
      EXPECT_EQ(after.Y, brought.Y) << "the manager's place is kept: " << Told(after) << ", not " << Told(brought);
    }
    WaitUntilStill(display, g.Id, x, y);
    ASSERT_TRUE(EndsWhenAsked(pid));
    const BasicGameFormConfig saved = ReadFormIni(Form.string());
    EXPECT_EQ(saved.Left, x) << "the place saved is where the window stands";
    EXPECT_EQ(saved.Top, y) << "the place saved is where the window stands";
    EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
  }
  if (!passedOver.empty())
    std::printf("[   NOTE   ] passed over: %s (tools/deps.sh test installs them)\n", passedOver.c_str());
}

// The window on the second of two monitors minimized, the second turned
// off while it is, and the window shown again: under twm, which puts it
// back where it stood, it comes whole onto the monitor left once twm has
// had its time after the window shows; where the manager moved it onto
// that monitor meanwhile (openbox and xfwm4 leave some of its columns
// there), its place is kept. Under twm it came back off every monitor and
// stayed there: the game had looked at its place while it was minimized,
// and not again.
TEST_F(ProgramOnTwoMonitors, AWindowMinimizedAsItsMonitorGoesShowsAgainOnTheOneLeft) {
  const MonitorPlace left = kSideBySide[0];
  std::string passedOver;
  for (const Manager* m : {&kTwm, &kOpenbox, &kXfwm4}) {
    SCOPED_TRACE(m->Name);
    if (const std::string missing = Missing(*m); !missing.empty()) {
      passedOver += std::string(passedOver.empty() ? "" : ", ") + m->Name + " (not installed:" + missing + ")";
      continue;
    }
    VirtualDisplay display;
    if (!Open(display, m, true, &kSideBySide)) return;
    Geometry g;
    const pid_t pid = StartStandingAt(display, 1681, 233, g);
    ASSERT_NE(pid, -1);
    display.X("xdotool windowminimize " + g.Id);
    bool minimized = false;
    for (int i = 0; i < 100 && !minimized; ++i) {
      minimized = display.X("xwininfo -id " + g.Id).find("IsUnMapped") != std::string::npos;
      if (!minimized) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(minimized) << display.X("xwininfo -id " + g.Id);
    ASSERT_TRUE(TurnOffTheSecond(display, left));
    // Minimized past the manager's time (three seconds of frames) and a
    // second more.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const Geometry minimizedAt = OuterOf(display, g.Id);
    // twm shows a window mapped again; the others one activated.
    display.X(std::string(m->Conventions ? "xdotool windowactivate " : "xdotool windowmap ") + g.Id);
    const Geometry shown = WaitOnAMonitor(display, g.Id, {left});
    if (m == &kTwm) {
      EXPECT_TRUE(Within(shown, left)) << "whole on the monitor left: " << Told(shown);
      EXPECT_EQ(shown.X + shown.W, left.X + left.W) << "at its nearest edge: " << Told(shown);
      EXPECT_EQ(shown.Y, 233) << Told(shown);
    } else {
      // (openbox shows it again moving it in from below the screen: looked
      // at on its way, it was taken for one on no monitor.)
      ASSERT_TRUE(OnSome(minimizedAt, {left})) << "moved by the manager: " << Told(minimizedAt);
      std::this_thread::sleep_for(std::chrono::seconds(4));
      const Geometry after = OuterOf(display, g.Id);
      EXPECT_EQ(after.X, minimizedAt.X) << "the manager's place is kept: " << Told(after) << ", not "
                                        << Told(minimizedAt);
      EXPECT_EQ(after.Y, minimizedAt.Y) << "the manager's place is kept: " << Told(after) << ", not "
                                        << Told(minimizedAt);
    }
    ASSERT_TRUE(EndsWhenAsked(pid));
    EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
  }
  if (!passedOver.empty())
    std::printf("[   NOTE   ] passed over: %s (tools/deps.sh test installs them)\n", passedOver.c_str());
}

// Full screen (F4) on the second of two monitors, and the second turned
// off in play (xrandr): the window covers the monitor left, the picture
// whole and centred on it at the zoom that fits it, and F4 brings the
// window back whole on it, at its nearest edge. With no manager, or one
// that leaves full screen to the game (twm), the game covers the monitor
// left; a manager that covers it itself is followed (openbox and kwin_x11
// move the window there); xfwm4 gives it a size of no monitor's (it reads
// the monitor named for full screen, which has gone) and is asked again
// once it has had its time. The game's own full screen stayed over the
// monitor gone, out of sight; under a manager the picture stayed laid out
// for it (zoom 8, cut in 1024 x 768), under xfwm4 in a window of 57 x 1.
TEST_F(ProgramOnTwoMonitors, AMonitorTurnedOffInFullScreenLeavesItCoveringTheOneLeft) {
  const Manager bare = {"no manager", {}, {}};
  struct Row {
    const Manager* m;
    const std::vector<MonitorPlace>* monitors;
  } rows[] = {{&bare, &kSideBySide},  {&bare, &kSmallerFirst},    {&kTwm, &kSmallerFirst},
              {&kXfwm4, &kSideBySide}, {&kXfwm4, &kSmallerFirst}, {&kOpenbox, &kSmallerFirst},
              {&kKwin, &kSmallerFirst}};
  std::string passedOver;
  for (const Row& row : rows) {
    const MonitorPlace left = (*row.monitors)[0], second = (*row.monitors)[1];
    SCOPED_TRACE(std::string(row.m->Name) + ", the monitor left " + std::to_string(left.W) + " x " +
                 std::to_string(left.H));
    if (const std::string missing = Missing(*row.m); !missing.empty()) {
      passedOver += std::string(passedOver.empty() ? "" : ", ") + row.m->Name + " (not installed:" + missing + ")";
      continue;
    }
    VirtualDisplay display;
    if (!Open(display, row.m->Argv.empty() ? nullptr : row.m, true, row.monitors)) return;
    Geometry g;
    const pid_t pid = StartStandingAt(display, second.X + 401, 233, g);
    ASSERT_NE(pid, -1);
    KeyInWindow(display, g, "F4");
    ExpectFullScreen(display, pid, g, second);
    ASSERT_TRUE(TurnOffTheSecond(display, left));
    ExpectFullScreen(display, pid, g, left);
    // Up to five seconds until the picture drawn for the cover shows.
    bool whole = false;
    int litWidth = 0;
    std::string seen;
    const fs::path ppm = Run.Path / "covered.ppm";
    for (int i = 0; i < 50 && !whole; ++i) {
      if (!LookAtPicture(display, g.Id, ppm, left.W, left.H, whole, seen, &litWidth) || !whole)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(whole) << "the picture whole on the monitor left, centred: " << seen;
    // The title's lit part is some three quarters of the picture's width:
    // more than half the monitor's at the zoom that fits it.
    EXPECT_GT(2 * litWidth, left.W) << "at the zoom that fits the monitor left: " << seen;
    KeyInWindow(display, g, "F4");
    EXPECT_TRUE(display.WaitForSize(pid, 624, 480, g)) << g.W << " x " << g.H;
    int x = 0, y = 0;
    WaitUntilStill(display, g.Id, x, y);
    const Geometry back = OuterOf(display, g.Id);
    EXPECT_TRUE(Within(back, left)) << "out of full screen, whole on the monitor left: " << Told(back);
    EXPECT_EQ(back.X + back.W, left.X + left.W) << "at its nearest edge: " << Told(back);
    EXPECT_EQ(back.Y, 233) << Told(back);
    ASSERT_TRUE(EndsWhenAsked(pid));
    const BasicGameFormConfig saved = ReadFormIni(Form.string());
    EXPECT_EQ(saved.Left, back.X) << "the place saved is where the window stands";
    EXPECT_EQ(saved.Top, back.Y) << "the place saved is where the window stands";
    EXPECT_FALSE(saved.FullScreen);
    EXPECT_EQ(OtherLines(Contents(Run.Path / "game.log")), "");
  }
  if (!passedOver.empty())
    std::printf("[   NOTE   ] passed over: %s (tools/deps.sh test installs them)\n", passedOver.c_str());
}

// The test program killed during a row (a timeout, a person's ^C): the X
// server and the manager it started end with it, as the keeper of their
// process groups sees the test's end of its pipe close. The test runs a
// copy of itself that starts them, and kills it.
TEST(WindowTestHelpers, ATestKilledDuringARowTakesItsXServerAndManagerAlong) {
  if (const char* said = std::getenv("GELTO_TEST_KEEPER_CHILD")) {
    const fs::path folder = fs::path(said).parent_path();
    VirtualDisplay display;
    std::string why;
    if (!display.Start(folder, why)) std::_Exit(2);
    if (Installed("twm")) display.StartWindowManager({"twm"}, folder, folder / "twm.log", why, false, true);
    std::ofstream(said) << display.Pid << " " << display.ManagerPid << "\n";
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path folder = fs::temp_directory_path() / ("gelto_keeper_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path said = folder / "pids";
  const pid_t child = Spawn({"/proc/self/exe", "--gtest_filter=WindowTestHelpers.ATestKilledDuringARow*"},
                            {{"GELTO_TEST_KEEPER_CHILD", said.string()}}, (folder / "child.log").string());
  pid_t server = -1, manager = -1;
  for (int i = 0; i < 200 && server <= 0; ++i) {
    std::ifstream(said) >> server >> manager;
    if (server <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Kill(child);
  ASSERT_GT(server, 0) << "the copy started no X server: " << program::Contents(folder / "child.log");
  // Gone, or a zombie no one has collected yet.
  auto gone = [](pid_t p) {
    if (p <= 0) return true;
    std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
    std::string id, name, state;
    return !(stat >> id >> name >> state) || state == "Z";
  };
  for (int i = 0; i < 100 && !(gone(server) && gone(manager)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(gone(server)) << "the X server still runs";
  EXPECT_TRUE(gone(manager)) << "the manager still runs";
  // Whatever the outcome, nothing is left running.
  for (pid_t group : {server, manager})
    if (group > 0) kill(-group, SIGKILL);
  fs::remove_all(folder);
}
