#include "platform/MessageBox.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Display.h"
#include "platform/WindowFrame.h"
#include "platform/XErrors.h"

namespace platform {
namespace {
std::function<void(const std::string&, const std::string&)>& Sink() {
  static std::function<void(const std::string&, const std::string&)> sink;
  return sink;
}

// Puts the box of a window on X centred over that window, whole on the
// screen: the frame the player sees round the box (its manager's, as the
// manager reports it or as its frame window stands) centred over the
// window's frame. The video library places it off: it takes the window's
// place within its parent and counts it again from the window's own corner
// (with no manager the box's corner lands near the screen's centre, the box
// reaching into its bottom-right corner), and a third of the way down.
// The box runs in a process of its own, and the call waits for it: a
// thread here watches the screen for it on a connection of its own, moves
// it once it is shown, and for a few seconds after follows it up as a
// move of the game's window is (WindowFrame::Tend): a manager may frame it
// and report the frame late, or put it where it likes first. Nothing off
// X, or where no connection is had.
class BoxPlacer {
 public:
  explicit BoxPlacer(SDL_Window* Parent) {
    Display* parentDpy = nullptr;
    if (!WindowFrame::X11Of(Parent, parentDpy, FParent)) return;
    FDpy = XOpenDisplay(XDisplayString(parentDpy));
    if (!FDpy) return;
    if (pipe2(FStop, O_CLOEXEC) != 0) {
      XCloseDisplay(FDpy);
      FDpy = nullptr;
      return;
    }
    FRoot = DefaultRootWindow(FDpy);
    // Every window made on the screen from now on is heard of, the box too.
    XSelectInput(FDpy, FRoot, SubstructureNotifyMask);
    XSync(FDpy, False);
    try {
      FThread = std::thread([this] { Watch(); });
      // The video library forks the box's process as soon as this returns;
      // a thread busy in the allocator at that moment would leave its lock
      // held in the child (the sanitizers' allocator has no fork handler),
      // so the box is asked for once the watch sleeps. It wakes only when
      // the server has something to tell, which the box's own making is.
      std::unique_lock<std::mutex> lock(FIdleLock);
      FIdleSeen.wait_for(lock, std::chrono::seconds(1), [this] { return FIdle; });
    } catch (...) {
      // No thread to be had (memory short): the box still shows, where the
      // video library puts it.
      close(FStop[0]);
      close(FStop[1]);
      XCloseDisplay(FDpy);
      FDpy = nullptr;
    }
  }
  ~BoxPlacer() {
    if (!FDpy) return;
    const char stop = 1;
    if (write(FStop[1], &stop, 1) < 0) {
    }
    FThread.join();
    close(FStop[0]);
    close(FStop[1]);
    XCloseDisplay(FDpy);
  }
  BoxPlacer(const BoxPlacer&) = delete;
  BoxPlacer& operator=(const BoxPlacer&) = delete;

 private:
  // Until the box is placed, or the call has ended. Xlib is asked nothing
  // until the server has something to say: the video library forks the
  // box's process meanwhile.
  void Watch() {
    for (;;) {
      while (XPending(FDpy)) {
        XEvent e;
        XNextEvent(FDpy, &e);
        ::Window w = 0;
        if (e.type == CreateNotify && e.xcreatewindow.parent == FRoot) {
          w = e.xcreatewindow.window;
          XErrorTrap trap(FDpy);
          // Its own map is heard of wherever a manager puts it.
          XSelectInput(FDpy, w, StructureNotifyMask);
        } else if (e.type == MapNotify) {
          w = e.xmap.window;
        }
        if (w && Shown(w) && OfParent(w)) {
          Follow(w);
          return;
        }
      }
      {
        std::lock_guard<std::mutex> lock(FIdleLock);
        FIdle = true;
      }
      FIdleSeen.notify_all();
      if (!Sleep(-1)) return;
    }
  }

  // Until the server has something to say, or TimeoutMs have passed (-1:
  // no end but the call's); false once the call has ended.
  bool Sleep(int TimeoutMs) const {
    pollfd fds[2] = {{ConnectionNumber(FDpy), POLLIN, 0}, {FStop[0], POLLIN, 0}};
    if (poll(fds, 2, TimeoutMs) < 0 && errno != EINTR) return false;
    return !fds[1].revents;
  }

  // Moves the box where it belongs and follows it up for a few seconds, or
  // until the call ends: where the frame the manager puts round it grows,
  // or the manager puts it elsewhere, it is asked again. A manager that
  // keeps putting it elsewhere wins (a tiling one, or a player's move).
  void Follow(::Window box) {
    constexpr auto kFollowing = std::chrono::seconds(3);
    constexpr int kMostMoves = 4;
    XErrorTrap trap(FDpy);
    const std::unique_ptr<WindowFrame> boxFrame = WindowFrame::OfShown(FDpy, box);
    const std::unique_ptr<WindowFrame> over = WindowFrame::OfShown(FDpy, FParent);
    const auto until = std::chrono::steady_clock::now() + kFollowing;
    int moves = 0;
    int32_t askedX = 0, askedY = 0;
    while (std::chrono::steady_clock::now() < until) {
      int32_t x = 0, y = 0;
      if (!Where(*boxFrame, *over, x, y)) return;
      int32_t atX = 0, atY = 0;
      boxFrame->Place(atX, atY);
      if (moves == 0 ||
          (moves < kMostMoves && (x != askedX || y != askedY || (!boxFrame->Asking() && (atX != x || atY != y))))) {
        boxFrame->MoveOuter(x, y);
        askedX = x;
        askedY = y;
        ++moves;
      }
      boxFrame->Tend();
      if (!Sleep(50)) return;
      while (XPending(FDpy)) {
        XEvent e;
        XNextEvent(FDpy, &e);
      }
    }
  }

  // Where the box's frame belongs: its top-left for its middle over the
  // window's frame's, whole on the screen. False once either has gone.
  bool Where(const WindowFrame& box, const WindowFrame& over, int32_t& X, int32_t& Y) const {
    int32_t ol = 0, ot = 0, orr = 0, ob = 0, ox = 0, oy = 0, ow = 0, oh = 0;
    int32_t bl = 0, bt = 0, br = 0, bb = 0, bw = 0, bh = 0;
    over.Extents(ol, ot, orr, ob);
    over.Place(ox, oy);
    over.ClientSize(ow, oh);
    box.Extents(bl, bt, br, bb);
    box.ClientSize(bw, bh);
    if (ow <= 0 || bw <= 0) return false;
    ow += ol + orr;
    oh += ot + ob;
    bw += bl + br;
    bh += bt + bb;
    const int screenW = DisplayWidth(FDpy, DefaultScreen(FDpy)), screenH = DisplayHeight(FDpy, DefaultScreen(FDpy));
    X = std::max(0, std::min(ox + (ow - bw) / 2, screenW - bw));
    Y = std::max(0, std::min(oy + (oh - bh) / 2, screenH - bh));
    return true;
  }

  bool Shown(::Window w) const {
    XErrorTrap trap(FDpy);
    XWindowAttributes a;
    return XGetWindowAttributes(FDpy, w, &a) && !trap.Caught() && a.map_state != IsUnmapped;
  }

  bool OfParent(::Window w) const {
    XErrorTrap trap(FDpy);
    ::Window of = 0;
    return XGetTransientForHint(FDpy, w, &of) && !trap.Caught() && of == FParent;
  }

  Display* FDpy = nullptr;
  ::Window FParent = 0, FRoot = 0;
  int FStop[2] = {-1, -1};
  std::thread FThread;
  std::mutex FIdleLock;
  std::condition_variable FIdleSeen;
  bool FIdle = false;  // the watch has slept once: the box may be forked
};

// Whether the box was seen: shown, and dismissed with its button.
bool Shown(const std::string& title, const std::string& text, void* parentWindow) {
  const DisplayChoice choice = ChosenDisplay();
  if (!choice.Seen()) return false;
  // Without a window of the game's to stand over, the video library's box
  // opens the display itself, and where it cannot it falls back on zenity,
  // which cannot open it either and exits as a box dismissed does (with a
  // warning of its own on standard error): the box is shown only where a
  // display named answers. (A window's box is on the window's display.)
  if (!parentWindow && choice.Is == DisplayChoice::Kind::Displays) {
    bool answered = false;
    for (const NamedDisplay& d : choice.Displays) answered = answered || DisplayProbe(d).Answered();
    if (!answered) return false;
  }
  constexpr int kOk = 1;
  const SDL_MessageBoxButtonData ok = {
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kOk, "OK"};
  const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, static_cast<SDL_Window*>(parentWindow),
                                  title.c_str(), text.c_str(), 1, &ok, nullptr};
  int pressed = -1;
  BoxPlacer placer(static_cast<SDL_Window*>(parentWindow));
  // Only its button tells that the box was seen: zenity failing to show it
  // answers as a box closed without it does, so a box closed so leaves its
  // text to standard error as well.
  return SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == kOk;
}
}  // namespace

void ShowMessageBox(const std::string& title, const std::string& text, void* parentWindow) {
  if (auto& sink = Sink()) {
    sink(title, text);
    return;
  }
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  if (Shown(title, plain, parentWindow)) return;
  std::fprintf(stderr, "%s\n%s\n", title.c_str(), plain.c_str());
}

void SetMessageBoxSink(std::function<void(const std::string&, const std::string&)> sink) {
  Sink() = std::move(sink);
}
}  // namespace platform
