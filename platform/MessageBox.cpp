#include "platform/MessageBox.h"

// Before Xlib's headers, which name a type "Window" and make macros of the
// window's event kinds.
#include "platform/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Display.h"
#include "platform/Monitors.h"
#include "platform/WindowFrame.h"
#include "platform/XErrors.h"

namespace platform {
namespace {
std::function<void(const std::string&, const std::string&)>& Sink() {
  static std::function<void(const std::string&, const std::string&)> sink;
  return sink;
}

// The write end of a pipe while a box is asked for: the process the video
// library forks to show it tells its pid there as it starts.
std::atomic<int> gBoxPidPipe{-1};

extern "C" void TellBoxProcess() {
  const int fd = gBoxPidPipe.load();
  if (fd < 0) return;
  const pid_t pid = getpid();
  if (write(fd, &pid, sizeof pid) < 0) {
  }
}

// Puts the box of a window on X centred over that window, whole on the
// window's monitor: the frame the player sees round the box (its manager's,
// as the manager reports it or as its frame window stands) centred over the
// window's frame. The video library places it off: it takes the window's
// place within its parent and counts it again from the window's own corner
// (with no manager the box's corner lands near the screen's centre, the box
// reaching into its bottom-right corner), and a third of the way down.
// The box runs in a process of its own, and the call waits for it: a
// thread here watches the screen for it on a connection of its own, moves
// it once it is shown, and for a few seconds after follows it up as a
// move of the game's window is (WindowFrame::Tend): a manager may frame it
// and report the frame late, or put it where it likes first. It gives the
// box the pid of the process that shows it, and watches it to the call's
// end: a box another program destroys (or its frame, which takes the box
// with it) is answered, its process ended, where it would wait for ever on
// a window that is no more. Nothing off X, or where no connection is had.
class BoxPlacer {
 public:
  BoxPlacer(SDL_Window* Parent, std::vector<ScreenArea> Monitors) : FMonitors(std::move(Monitors)) {
    Display* parentDpy = nullptr;
    if (!WindowFrame::X11Of(Parent, parentDpy, FParent)) return;
    FDpy = XOpenDisplay(XDisplayString(parentDpy));
    if (!FDpy) return;
    if (pipe2(FStop, O_CLOEXEC) != 0) {
      XCloseDisplay(FDpy);
      FDpy = nullptr;
      return;
    }
    static std::once_flag atFork;
    std::call_once(atFork, [] { pthread_atfork(nullptr, nullptr, TellBoxProcess); });
    if (pipe2(FPid, O_CLOEXEC | O_NONBLOCK) != 0) FPid[0] = FPid[1] = -1;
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
      gBoxPidPipe = FPid[1];
    } catch (...) {
      // No thread to be had (memory short): the box still shows, where the
      // video library puts it.
      CloseAll();
    }
  }
  ~BoxPlacer() {
    if (!FDpy) return;
    Stop();
    CloseAll();
  }
  BoxPlacer(const BoxPlacer&) = delete;
  BoxPlacer& operator=(const BoxPlacer&) = delete;

  // Once the call has ended: another program destroyed the box, and its
  // process was ended.
  bool Destroyed() {
    Stop();
    return FDestroyed;
  }

 private:
  void Stop() {
    if (!FDpy || !FThread.joinable()) return;
    gBoxPidPipe = -1;
    const char stop = 1;
    if (write(FStop[1], &stop, 1) < 0) {
    }
    FThread.join();
  }

  void CloseAll() {
    for (int fd : {FStop[0], FStop[1], FPid[0], FPid[1]})
      if (fd >= 0) close(fd);
    XCloseDisplay(FDpy);
    FDpy = nullptr;
  }

  // Until the box shows, then while it is placed and followed up, and on
  // until it goes or the call ends. Xlib is asked nothing until the server
  // has something to say: the video library forks the box's process
  // meanwhile.
  void Watch() {
    while (!FBox) {
      while (XPending(FDpy)) {
        XEvent e;
        XNextEvent(FDpy, &e);
        ::Window w = 0;
        if (e.type == CreateNotify && e.xcreatewindow.parent == FRoot) {
          w = e.xcreatewindow.window;
          XErrorTrap trap(FDpy);
          // Its own map is heard of wherever a manager puts it, and so is
          // its end.
          XSelectInput(FDpy, w, StructureNotifyMask);
        } else if (e.type == MapNotify) {
          w = e.xmap.window;
        }
        if (w && Shown(w) && OfParent(w)) {
          FBox = w;
          break;
        }
      }
      if (FBox) break;
      {
        std::lock_guard<std::mutex> lock(FIdleLock);
        FIdle = true;
      }
      FIdleSeen.notify_all();
      if (!Sleep(-1)) return;
    }
    GivePid();
    if (!Follow() || FGone) return;
    while (Sleep(-1))
      if (BoxGone()) return;
  }

  // Until the server has something to say, or TimeoutMs have passed (-1:
  // no end but the call's); false once the call has ended. The pid of the
  // box's process is taken as it comes.
  bool Sleep(int TimeoutMs) {
    // What Xlib has read already (with a reply) wakes no poll of the socket.
    if (XQLength(FDpy) > 0) TimeoutMs = 0;
    pollfd fds[3] = {{ConnectionNumber(FDpy), POLLIN, 0}, {FStop[0], POLLIN, 0}, {FPid[0], POLLIN, 0}};
    if (poll(fds, FPid[0] >= 0 ? 3 : 2, TimeoutMs) < 0 && errno != EINTR) return false;
    if (fds[2].revents) TakePid();
    return !fds[1].revents;
  }

  void TakePid() {
    pid_t pid = 0;
    // The first told: the box's. (No more are forked during the call.)
    while (FPid[0] >= 0 && read(FPid[0], &pid, sizeof pid) == sizeof pid)
      if (FBoxPid <= 0) FBoxPid = pid;
    GivePid();
  }

  // The box's window carries the pid of the process that shows it, and the
  // machine that runs it, beside which the desktop conventions read a pid.
  void GivePid() {
    if (FPidGiven || !FBox || FBoxPid <= 0) return;
    FPidGiven = true;
    XErrorTrap trap(FDpy);
    const long pid = FBoxPid;
    XChangeProperty(FDpy, FBox, XInternAtom(FDpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = "";
    char* hosts[] = {host};
    XTextProperty machine{};
    if (gethostname(host, sizeof host - 1) == 0 && XStringListToTextProperty(hosts, 1, &machine)) {
      XSetWMClientMachine(FDpy, FBox, &machine);
      XFree(machine.value);
    }
  }

  // Reads what the server has said; true once it has said the box's window
  // has gone (FGone) and the box has been answered.
  bool BoxGone() {
    while (!FGone && XPending(FDpy)) {
      XEvent e;
      XNextEvent(FDpy, &e);
      if (e.type == UnmapNotify && e.xunmap.send_event && e.xunmap.window == FBox) FWithdrawn = true;
      // Only the server's own word: any client may send one.
      if (e.type == DestroyNotify && !e.xany.send_event && e.xdestroywindow.window == FBox) FGone = true;
    }
    if (!FGone) return false;
    // A box that withdraws before it goes takes itself down (its button,
    // or the manager's close asked of it): its process ends on its own, and
    // the call with it. One destroyed without its word went to another
    // program, and its process waits for ever on a window that is no more.
    if (FWithdrawn && CallEndsWithin(std::chrono::seconds(1))) return true;
    TakePid();
    FDestroyed = FBoxPid > 0 && kill(FBoxPid, SIGKILL) == 0;
    return true;
  }

  // True where the call ends within Wait; what the server says meanwhile
  // is passed over.
  bool CallEndsWithin(std::chrono::milliseconds Wait) {
    const auto until = std::chrono::steady_clock::now() + Wait;
    for (auto left = Wait; left.count() > 0;
         left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())) {
      if (!Sleep(static_cast<int>(left.count()))) return true;
      while (XPending(FDpy)) {
        XEvent e;
        XNextEvent(FDpy, &e);
      }
    }
    return false;
  }

  // Moves the box where it belongs and follows it up for a few seconds, or
  // until the call ends (false) or the box goes: where the frame the
  // manager puts round it grows, or the manager puts it elsewhere, it is
  // asked again. A manager that keeps putting it elsewhere wins (a tiling
  // one, or a player's move).
  bool Follow() {
    constexpr auto kFollowing = std::chrono::seconds(3);
    constexpr int kMostMoves = 4;
    XErrorTrap trap(FDpy);
    const std::unique_ptr<WindowFrame> boxFrame = WindowFrame::OfShown(FDpy, FBox);
    const std::unique_ptr<WindowFrame> over = WindowFrame::OfShown(FDpy, FParent);
    const auto until = std::chrono::steady_clock::now() + kFollowing;
    int moves = 0;
    int32_t askedX = 0, askedY = 0;
    while (std::chrono::steady_clock::now() < until) {
      int32_t x = 0, y = 0;
      if (!Where(*boxFrame, *over, x, y)) return true;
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
      if (!Sleep(50)) return false;
      if (BoxGone()) return true;
    }
    return true;
  }

  // Where the box's frame belongs: its top-left for its middle over the
  // window's frame's, whole on the window's monitor (the one that holds
  // most of its frame; the screen where none is known). False once either
  // has gone.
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
    const ScreenArea on = FMonitors.empty() ? ScreenArea{0, 0, DisplayWidth(FDpy, DefaultScreen(FDpy)),
                                                         DisplayHeight(FDpy, DefaultScreen(FDpy))}
                                            : MonitorOf(FMonitors, {ox, oy, ow, oh});
    X = std::max(on.Left, std::min(ox + (ow - bw) / 2, on.Left + on.Width - bw));
    Y = std::max(on.Top, std::min(oy + (oh - bh) / 2, on.Top + on.Height - bh));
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

  const std::vector<ScreenArea> FMonitors;  // the game's, as its window tells them
  Display* FDpy = nullptr;
  ::Window FParent = 0, FRoot = 0;
  int FStop[2] = {-1, -1};
  int FPid[2] = {-1, -1};  // where the box's process tells its pid
  // The watch's own, on its thread: the box, its process, what was seen.
  ::Window FBox = 0;
  pid_t FBoxPid = 0;
  bool FPidGiven = false, FWithdrawn = false, FGone = false;
  bool FDestroyed = false;  // read once the watch has ended
  std::thread FThread;
  std::mutex FIdleLock;
  std::condition_variable FIdleSeen;
  bool FIdle = false;  // the watch has slept once: the box may be forked
};

// Whether the box was seen: shown, and dismissed with its button, or
// destroyed by another program (nothing is left to answer).
bool Shown(const std::string& title, const std::string& text, const Window* parent) {
  void* parentWindow = parent ? parent->NativeHandle() : nullptr;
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
  BoxPlacer placer(static_cast<SDL_Window*>(parentWindow),
                   parentWindow ? parent->Monitors() : std::vector<ScreenArea>());
  // Only its button tells that the box was seen: zenity failing to show it
  // answers as a box closed without it does, so a box closed so leaves its
  // text to standard error as well.
  const bool answered = SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == kOk;
  return answered || placer.Destroyed();
}
}  // namespace

void ShowMessageBox(const std::string& title, const std::string& text, const Window* parentWindow) {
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
