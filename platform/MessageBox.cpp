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
// screen. The video library places it off: it takes the window's place
// within its parent and counts it again from the window's own corner (with
// no manager the box's corner lands near the screen's centre, the box
// reaching into its bottom-right corner), and a third of the way down.
// The box runs in a process of its own, and the call waits for it: a
// thread here watches the screen for it on a connection of its own and
// moves it once it is shown. Nothing off X, or where no connection is had.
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
          Place(w);
          return;
        }
      }
      pollfd fds[2] = {{ConnectionNumber(FDpy), POLLIN, 0}, {FStop[0], POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(FIdleLock);
        FIdle = true;
      }
      FIdleSeen.notify_all();
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
    }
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

  void Place(::Window box) const {
    XErrorTrap trap(FDpy);
    XWindowAttributes over, self, frame;
    int px = 0, py = 0, bx = 0, by = 0;
    ::Window child = 0;
    const ::Window top = WindowFrame::TopLevelOf(FDpy, box);
    if (!XGetWindowAttributes(FDpy, FParent, &over) || !XGetWindowAttributes(FDpy, box, &self) ||
        !XGetWindowAttributes(FDpy, top, &frame) ||
        !XTranslateCoordinates(FDpy, FParent, FRoot, 0, 0, &px, &py, &child) ||
        !XTranslateCoordinates(FDpy, box, FRoot, 0, 0, &bx, &by, &child) || trap.Caught())
      return;
    const int w = self.width + 2 * self.border_width, h = self.height + 2 * self.border_width;
    // The manager's frame round the box, if any.
    const int left = top == box ? 0 : bx - frame.x, topEdge = top == box ? 0 : by - frame.y;
    const int right = top == box ? 0 : frame.width + 2 * frame.border_width - w - left;
    const int bottom = top == box ? 0 : frame.height + 2 * frame.border_width - h - topEdge;
    int x = px + (over.width - w) / 2, y = py + (over.height - h) / 2;
    const int screenW = DisplayWidth(FDpy, DefaultScreen(FDpy)), screenH = DisplayHeight(FDpy, DefaultScreen(FDpy));
    x = std::max(left, std::min(x, screenW - w - right));
    y = std::max(topEdge, std::min(y, screenH - h - bottom));
    // A manager puts the frame's corner where a move of the box asks.
    XMoveWindow(FDpy, box, x - left, y - topEdge);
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
