#include "platform/Window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/CompositorGone.h"
#include "platform/Cpu.h"
#include "platform/Display.h"
#include "platform/DisplayServer.h"
#include "platform/Faults.h"
#include "platform/SentNotices.h"
#include "platform/WindowFrame.h"
#include "platform/WindowGone.h"
#include "platform/XErrors.h"
#include "platform/XMonitors.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform {

struct Window::Sdl {
  SDL_Window* Win = nullptr;
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Texture = nullptr;
  // The window on X: where its frame stands, the moves the manager has not
  // carried out yet, and the title older tools read.
  std::unique_ptr<WindowFrame> Frame;
  bool CoveredByManager = false;  // full screen left to the manager alone
  bool CoveredByGame = false;     // full screen of the game's own, on X
  bool MaximizedBefore = false;   // the state the window had before full screen
  ScreenArea Covered;             // the monitor full screen covers
  // Full screen asked, and the window does not cover the screen yet: the
  // picture laid out for the screen is not drawn into the smaller window.
  bool FullWaiting = false;
  bool GoneTold = false;          // the window's end reported (WindowEvent::Kind::Gone)
  // The monitors as the X server listed them since the game last looked at
  // its events (empty: not asked since, or no list): what the game does in
  // answer to one event, or at the start, is placed by one answer, not a
  // round trip for each look.
  mutable std::vector<ScreenArea> MonitorsSeen;
  // Where the window stood as last asked for or answered: what it answers
  // once it has gone.
  mutable int32_t LastLeft = 0, LastTop = 0, LastW = 0, LastH = 0;
  int32_t TextureW = 0, TextureH = 0;
  // A 32-bit format the renderer takes as it stands, so no frame is converted
  // on its way to the screen: bytes blue, green, red, then alpha or unused.
  Uint32 TextureFormat = SDL_PIXELFORMAT_ARGB8888;

  ~Sdl() {
    if (Texture) SDL_DestroyTexture(Texture);
    if (Renderer) SDL_DestroyRenderer(Renderer);
    if (Win) {
      // Its end hides it first: without the wait for the server that a
      // window gone would make endless.
      HideWithoutWaiting(Win);
      SDL_DestroyWindow(Win);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The game's own full screen on X: the client area over the whole of
  // Monitor, and the frame, if any, beyond its edges.
  void Cover(const ScreenArea& Monitor) {
    SDL_SetWindowBordered(Win, SDL_FALSE);
    Frame->Cover(Monitor.Left, Monitor.Top, Monitor.Width, Monitor.Height);
    CoveredByGame = true;
    FullWaiting = true;
  }

  // The window covers the monitor it was laid out for: as the server has
  // it (the whole monitor where the game covers it itself, the monitor's
  // size where the manager does), and as the video library counts it, by
  // which it sets the picture.
  bool Covering() const {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(Renderer, &w, &h) != 0 || w != Covered.Width || h != Covered.Height) return false;
    int32_t x = 0, y = 0, cw = 0, ch = 0;
    if (!Frame || !Frame->ClientNow(x, y, cw, ch)) return false;
    return cw == Covered.Width && ch == Covered.Height && (!CoveredByGame || (x == Covered.Left && y == Covered.Top));
  }

  // The monitors as the X server shows them (XMonitorsOf); none off X.
  const std::vector<ScreenArea>& ServerMonitors() const {
    if (MonitorsSeen.empty() && Frame) {
      _XDisplay* dpy = nullptr;
      unsigned long xwin = 0;
      if (WindowFrame::X11Of(Win, dpy, xwin)) MonitorsSeen = XMonitorsOf(dpy);
    }
    return MonitorsSeen;
  }

  void Borders(int& top, int& left, int& bottom, int& right) const {
    top = left = bottom = right = 0;
    if (CoveredByGame || (SDL_GetWindowFlags(Win) & SDL_WINDOW_FULLSCREEN)) return;
    // On X the manager's report is read as it stands: the video library's
    // copy lags it (it is empty straight after the frame comes back).
    if (Frame) {
      Frame->Extents(left, top, right, bottom);
      return;
    }
    if (SDL_GetWindowBordersSize(Win, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  }
};

namespace {
// The game's key code for an SDL key; 0 for keys it has no code for.
uint16_t KeyCode(const SDL_Keysym& k) {
  SDL_Keycode c = k.sym;
  if (c >= SDLK_a && c <= SDLK_z) return static_cast<uint16_t>('A' + (c - SDLK_a));
  if (c >= SDLK_0 && c <= SDLK_9) return static_cast<uint16_t>('0' + (c - SDLK_0));
  if (c >= SDLK_F1 && c <= SDLK_F12) return static_cast<uint16_t>(vk::F1 + (c - SDLK_F1));
  switch (k.scancode) {
    case SDL_SCANCODE_KP_0: return vk::Numpad0;
    case SDL_SCANCODE_KP_1: return vk::Numpad0 + 1;
    case SDL_SCANCODE_KP_2: return vk::Numpad0 + 2;
    case SDL_SCANCODE_KP_3: return vk::Numpad0 + 3;
    case SDL_SCANCODE_KP_4: return vk::Numpad0 + 4;
    case SDL_SCANCODE_KP_5: return vk::Numpad0 + 5;
    case SDL_SCANCODE_KP_6: return vk::Numpad0 + 6;
    case SDL_SCANCODE_KP_7: return vk::Numpad0 + 7;
    case SDL_SCANCODE_KP_8: return vk::Numpad0 + 8;
    case SDL_SCANCODE_KP_9: return vk::Numpad0 + 9;
    case SDL_SCANCODE_KP_ENTER: return vk::Return;
    default: break;
  }
  switch (c) {
    case SDLK_BACKSPACE: return vk::Back;
    case SDLK_TAB: return vk::Tab;
    case SDLK_RETURN: return vk::Return;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return vk::Shift;
    case SDLK_LCTRL: case SDLK_RCTRL: return vk::Control;
    case SDLK_LALT: case SDLK_RALT: return vk::Menu;
    case SDLK_PAUSE: return vk::Pause;
    case SDLK_ESCAPE: return vk::Escape;
    case SDLK_SPACE: return vk::Space;
    case SDLK_PAGEUP: return vk::Prior;
    case SDLK_PAGEDOWN: return vk::Next;
    case SDLK_END: return vk::End;
    case SDLK_HOME: return vk::Home;
    case SDLK_LEFT: return vk::Left;
    case SDLK_UP: return vk::Up;
    case SDLK_RIGHT: return vk::Right;
    case SDLK_DOWN: return vk::Down;
    case SDLK_INSERT: return vk::Insert;
    case SDLK_DELETE: return vk::Delete;
    default: return 0;
  }
}

// The window's own format when the renderer takes it (the software renderer
// then copies rows), else the first of the two that the renderer lists.
Uint32 PictureFormat(SDL_Window* win, SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return SDL_PIXELFORMAT_ARGB8888;
  auto takes = [&](Uint32 f) {
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
      if (info.texture_formats[i] == f) return true;
    return false;
  };
  const Uint32 own = SDL_GetWindowPixelFormat(win);
  if ((own == SDL_PIXELFORMAT_RGB888 || own == SDL_PIXELFORMAT_ARGB8888) && takes(own)) return own;
  for (Uint32 f : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888})
    if (takes(f)) return f;
  return SDL_PIXELFORMAT_ARGB8888;
}

// How long the video library is given at most to start on a display that
// answered the probe and answers on (to connect, and to make the window and
// its renderer): one far away, or on a busy machine, is waited for.
constexpr std::chrono::milliseconds kVideoStartMost{120'000};
static_assert(kVideoStartMost == std::chrono::seconds(120), "the fatal line says so");
static_assert(kDisplayAnswerWait == std::chrono::seconds(5), "the fatal lines say so");

// Starts the video system where the environment says (ChosenDisplay). A
// display is asked first whether it answers, once for each try, so that a
// display that cannot be used is told by its name and the reason in one line
// (the video library alone would fall back to a driver that shows nothing,
// and Xlib would tell each try's refusal on standard error). A display may
// refuse a connection for a moment (an X server resets when its last client
// leaves, and refuses whoever comes meanwhile): it is asked again, ten times
// 100 ms apart, before the start fails. A driver that shows nothing is taken
// only when SDL_VIDEODRIVER names it. From the video library's start on, a
// termination signal asks the window to close (the library's own handlers
// would queue a quit that nothing reads while it waits on the display). The
// start on a display is bounded by Bound, which the caller keeps until the
// window is made: while it lasts the display is watched on a connection of
// the game's own, and the start ends where the display gives no answer for
// kDisplayAnswerWait, or at kVideoStartMost though it answers. Where no
// thread can watch, nothing can tell a slow display from a mute one: the
// start is given kDisplayAnswerWait in all.
void StartVideo(std::optional<StartDeadline>& Bound) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const DisplayChoice choice = ChosenDisplay();
  switch (choice.Is) {
    case DisplayChoice::Kind::NoneNamed:
      throw NoDisplay("no display: " + choice.Why);
    case DisplayChoice::Kind::ShowsNothing:
    case DisplayChoice::Kind::OtherDriver:
      TerminationAsksTheClose();
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error("no video: the video driver \"" + choice.Driver + "\" did not start: " + SDL_GetError());
      return;
    case DisplayChoice::Kind::Displays:
      break;
  }
  constexpr int kTries = 10;
  std::string why;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    if (attempt > 1) SDL_Delay(100);
    why.clear();
    bool lasting = true;
    for (const NamedDisplay& d : choice.Displays) {
      const DisplayProbe probe(d);
      std::string fault = probe.Why();
      if (probe.Answered()) {
        // The video library is sent to the display that answered.
        const bool x11 = d.Is == NamedDisplay::Protocol::X11;
        if (choice.Driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
        // Before the video library opens the display: its own handler of
        // refused requests hands them on to the one it found.
        if (x11) WatchXProtocolErrors();
        TerminationAsksTheClose();
        // It answered the probe, and may answer the video library's own
        // connection no more (a server that takes one client only, a
        // compositor that hangs after its first round trip), nor the
        // watch's.
        auto watch = std::make_shared<DisplayWatch>(d, StartDeadline::Answered);
        const std::string named = "no display: " + DisplayTitle(d) + ": ";
        if (watch->Running())
          Bound.emplace(named + "it does not answer the video library (no answer came for 5 seconds as the library "
                                "started there)",
                        kDisplayAnswerWait,
                        named + "it answers, but the video library's start there did not end within 120 seconds",
                        kVideoStartMost, std::move(watch));
        else
          Bound.emplace(named + "the video library's start there did not end within 5 seconds (with no thread to "
                                "be had, the game could not ask whether the display still answers)",
                        kDisplayAnswerWait);
        const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!started) {
          Bound.reset();
          // The library's own words miss it when descriptors ran out.
          fault = DescriptorShortage();
          if (fault.empty()) fault = std::string("the video library could not start there: ") + SDL_GetError();
        }
        if (choice.Driver.empty()) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (started) {
          if (x11) WatchXConnection();
          return;
        }
      }
      if (!why.empty()) why += "; ";
      why += DisplayTitle(d) + ": " + fault;
      lasting = lasting && probe.Lasting();
    }
    if (lasting) break;
  }
  throw NoDisplay("no display: " + why);
}

uint8_t ShiftBits(uint16_t mod) {
  uint8_t s = 0;
  if (mod & KMOD_SHIFT) s |= kShift;
  if (mod & KMOD_ALT) s |= kAlt;
  if (mod & KMOD_CTRL) s |= kCtrl;
  return s;
}
}  // namespace

std::unique_ptr<Window> Window::Open(const std::string& Title, int32_t ClientWidth, int32_t ClientHeight,
                                     bool Headless, const std::function<void()>& Ahead) {
  std::unique_ptr<Window> w(new Window());
  w->FTitle = Title;
  w->FHeadless = Headless;
  if (Headless) {
    w->FClientW = ClientWidth;
    w->FClientH = ClientHeight;
    w->FLeft = (w->FMonitors.front().Width - ClientWidth) / 2;
    w->FTop = (w->FMonitors.front().Height - ClientHeight) / 2;
    return w;
  }
  // Joined however Open ends, once the bound on the video library's start
  // is let go: the work ahead is the game's own, and would be done after
  // Open anyway.
  std::jthread ahead;
  // Until the window and its renderer are made: the video library's start.
  std::optional<StartDeadline> starting;
  StartVideo(starting);
  // Begun once the video library has started on a display that answered: a
  // start that ends before does nothing more, and the work ahead takes none
  // of the descriptors the display's probe and the library's connection
  // need.
  if (Ahead) {
    try {
      ahead = std::jthread([&Ahead] {
        try {
          Ahead();
        } catch (...) {
        }
      });
    } catch (const std::system_error&) {
    }
  }
  w->FSdl = std::make_unique<Sdl>();
  Sdl& s = *w->FSdl;
  s.Win = SDL_CreateWindow(Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ClientWidth,
                           ClientHeight, SDL_WINDOW_HIDDEN);
  if (!s.Win) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
  // Before the renderer: a refusal of the graphics driver's requests is
  // named by them.
  WindowFrame::NameRequests(s.Win);
  WindowFrame::PreferDefaultVisual(s.Win);
  // No vsync: the frame loop paces itself.
  s.Renderer = SDL_CreateRenderer(s.Win, -1, 0);
  if (!s.Renderer) s.Renderer = SDL_CreateRenderer(s.Win, -1, SDL_RENDERER_SOFTWARE);
  if (!s.Renderer) throw std::runtime_error(std::string("no renderer: ") + SDL_GetError());
  s.TextureFormat = PictureFormat(s.Win, s.Renderer);
  // After the renderer, which may make the window anew for its own kind.
  s.Frame = WindowFrame::Of(s.Win);
  if (s.Frame) s.Frame->SetLegacyTitle(Title);
  if (s.Frame) {
    WatchWindowGone(s.Win);
    HearOnlyTheServersUnmaps(s.Win);
    _XDisplay* dpy = nullptr;
    unsigned long xwin = 0;
    if (WindowFrame::X11Of(s.Win, dpy, xwin)) WatchXMonitors(dpy);
  }
  // A close held while the game waits on the display is held by silence
  // only while the display's own process does no work either.
  CloseWatchesDisplayServer(DisplayServerOf(s.Win));
  return w;
}

Window::~Window() = default;

void* Window::NativeHandle() const { return FSdl && !FSdl->GoneTold ? FSdl->Win : nullptr; }

void Window::Show() {
  if (!FSdl) return;
  Sdl& s = *FSdl;
  if (!s.Frame) {
    SDL_ShowWindow(s.Win);
    return;
  }
  // On X the window is mapped here and the video library hears of it from
  // the server: it would wait for the map without end, and a manager that
  // is still starting may lose the request. A manager frames the window as
  // it maps it, and may put it elsewhere than it was put: the frame loop
  // puts it back (Tend).
  s.Frame->Map();
}

void Window::Tend() {
  if (!FSdl || !FSdl->Frame) return;
  Sdl& s = *FSdl;
  // A size the manager would not give: the window is laid out for the one
  // it has.
  const bool asking = s.Frame->Asking();
  bool relayout = s.Frame->Tend();
  // Carried out or given up: where the window stands now, as what a close
  // saves (it answered the place asked for until now).
  if (asking && !s.Frame->Asking() && !FullScreen()) {
    Left();
    Top();
    ClientWidth();
    ClientHeight();
  }
  if (s.FullWaiting && s.CoveredByManager) {
    switch (s.Frame->FullScreenGiven(s.Covered.Left, s.Covered.Top, s.Covered.Width, s.Covered.Height)) {
      case WindowFrame::FullScreenAnswer::Waiting: break;
      case WindowFrame::FullScreenAnswer::Given: s.FullWaiting = false; break;
      case WindowFrame::FullScreenAnswer::Refused: {
        // The manager keeps the conventions but does not take the window
        // into full screen (fvwm3): the game covers the screen itself, as
        // where no manager keeps them. The video library's full screen
        // goes first, so that it counts the window's size as it is.
        SDL_SetWindowFullscreen(s.Win, 0);
        s.CoveredByManager = false;
        s.Cover(s.Covered);
        break;
      }
    }
  } else if (s.FullWaiting && !s.Frame->Asking()) {
    // The game's own cover carried out, or given up where the manager keeps
    // the window elsewhere (then laid out for the size it has).
    s.FullWaiting = false;
  }
  if (relayout) {
    WindowEvent e;
    e.Type = WindowEvent::Kind::Resized;
    e.X = ClientWidth();
    e.Y = ClientHeight();
    PushEvent(e);
  }
}

void Window::Hide() {
  if (FSdl) HideWithoutWaiting(FSdl->Win);
}

void Window::SetTitle(const std::string& Utf8) {
  FTitle = Utf8;
  if (!FSdl) return;
  SDL_SetWindowTitle(FSdl->Win, Utf8.c_str());
  // The video library writes WM_NAME in the locale's encoding, and the
  // game runs in the C locale: the title's bytes came out as Latin-1.
  if (FSdl->Frame) FSdl->Frame->SetLegacyTitle(Utf8);
}

std::vector<ScreenArea> Window::Monitors() const {
  if (!FSdl) return FMonitors;
  // On X as the server shows them now: the video library's list is the
  // layout as it was when the game started.
  if (const std::vector<ScreenArea>& now = FSdl->ServerMonitors(); !now.empty()) return now;
  std::vector<ScreenArea> all;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0 && r.w > 0 && r.h > 0) all.push_back({r.x, r.y, r.w, r.h});
  }
  if (all.empty()) all.push_back({0, 0, 640, 480});
  return all;
}

ScreenArea Window::Monitor() const {
  if (!FSdl) return FFull ? FCovered : MonitorOf(FMonitors, {FLeft, FTop, OuterWidth(), OuterHeight()});
  if (FullScreen()) return FSdl->Covered;
  // Off X the video library knows where the window is better than its place
  // tells (a Wayland compositor places windows itself).
  SDL_Rect r;
  const int display = SDL_GetWindowDisplayIndex(FSdl->Win);
  if (!FSdl->Frame && display >= 0 && SDL_GetDisplayBounds(display, &r) == 0) return {r.x, r.y, r.w, r.h};
  return MonitorOf(Monitors(), {Left(), Top(), OuterWidth(), OuterHeight()});
}

bool Window::ManagerRuns() const {
  if (!FSdl) return false;
  return !FSdl->Frame || FSdl->Frame->ManagerRuns();
}

bool Window::PlaceKnown() const {
  if (!FSdl) return FPlaceKnown;
  const char* driver = SDL_GetCurrentVideoDriver();
  return !(driver && std::strcmp(driver, "wayland") == 0);
}

int32_t Window::Left() const {
  if (!FSdl) return FPlaceKnown ? FLeft : 0;
  if (FSdl->GoneTold) return FSdl->LastLeft;
  if (FSdl->Frame && !FullScreen()) {
    int32_t x, y;
    FSdl->Frame->Place(x, y);
    return FSdl->LastLeft = x;
  }
  int x, y, t, l, b, r;
  SDL_GetWindowPosition(FSdl->Win, &x, &y);
  FSdl->Borders(t, l, b, r);
  return FSdl->LastLeft = x - l;
}

int32_t Window::Top() const {
  if (!FSdl) return FPlaceKnown ? FTop : 0;
  if (FSdl->GoneTold) return FSdl->LastTop;
  if (FSdl->Frame && !FullScreen()) {
    int32_t x, y;
    FSdl->Frame->Place(x, y);
    return FSdl->LastTop = y;
  }
  int x, y, t, l, b, r;
  SDL_GetWindowPosition(FSdl->Win, &x, &y);
  FSdl->Borders(t, l, b, r);
  return FSdl->LastTop = y - t;
}

int32_t Window::OuterWidth() const {
  if (!FSdl) return FClientW + (FFull ? 0 : FFrameW);
  int t, l, b, r;
  FSdl->Borders(t, l, b, r);
  return ClientWidth() + l + r;
}

int32_t Window::OuterHeight() const {
  if (!FSdl) return FClientH + (FFull ? 0 : FFrameH);
  int t, l, b, r;
  FSdl->Borders(t, l, b, r);
  return ClientHeight() + t + b;
}

int32_t Window::ClientWidth() const {
  if (!FSdl) return FClientW;
  // The game's own cover answers as a move does: where it is headed, or,
  // once given up, the size the manager keeps.
  if (FullScreen() && !FSdl->CoveredByGame) return FSdl->Covered.Width;
  if (FSdl->GoneTold) return FSdl->LastW;
  if (FSdl->Frame) {
    int32_t w, h;
    FSdl->Frame->ClientSize(w, h);
    return FSdl->LastW = w;
  }
  int w, h;
  SDL_GetWindowSize(FSdl->Win, &w, &h);
  return w;
}

int32_t Window::ClientHeight() const {
  if (!FSdl) return FClientH;
  if (FullScreen() && !FSdl->CoveredByGame) return FSdl->Covered.Height;
  if (FSdl->GoneTold) return FSdl->LastH;
  if (FSdl->Frame) {
    int32_t w, h;
    FSdl->Frame->ClientSize(w, h);
    return FSdl->LastH = h;
  }
  int w, h;
  SDL_GetWindowSize(FSdl->Win, &w, &h);
  return h;
}

Window::Bounds Window::KnownBounds() const {
  // Off X the video library keeps them as the display told them.
  if (!FSdl || !FSdl->Frame) return {Left(), Top(), ClientWidth(), ClientHeight()};
  return {FSdl->LastLeft, FSdl->LastTop, FSdl->LastW, FSdl->LastH};
}

void Window::SetPosition(int32_t Left, int32_t Top) {
  if (!FSdl) {
    FLeft = Left;
    FTop = Top;
    return;
  }
  Sdl& s = *FSdl;
  if (s.Frame && !FullScreen()) {
    s.LastLeft = Left;
    s.LastTop = Top;
    // Xlib moves the outer top-left itself: the video library adds a frame
    // it may not know yet, and waits for the manager.
    s.Frame->MoveOuter(Left, Top);
    return;
  }
  int t, l, b, r;
  s.Borders(t, l, b, r);
  SDL_SetWindowPosition(s.Win, Left + l, Top + t);
}

void Window::SetClientSize(int32_t Width, int32_t Height) {
  Width = std::max(1, Width);
  Height = std::max(1, Height);
  if (!FSdl) {
    if (FFull) {
      FNormalW = Width;
      FNormalH = Height;
    } else {
      FClientW = Width;
      FClientH = Height;
    }
    return;
  }
  Sdl& s = *FSdl;
  if (!s.Frame || FullScreen()) {
    SDL_SetWindowSize(s.Win, Width, Height);
    return;
  }
  // Not through the video library: it also moves the window, to the place
  // it last heard of, and waits for the manager. It hears of the new size
  // from the server.
  s.LastW = Width;
  s.LastH = Height;
  s.Frame->ResizeClient(Width, Height);
}

void Window::SetFullScreen(bool On) {
  if (!FSdl) {
    if (On == FFull) return;
    if (On) {
      FCovered = Monitor();
      FNormalW = FClientW;
      FNormalH = FClientH;
      FClientW = FFullLimitW > 0 ? std::min(FCovered.Width, FFullLimitW) : FCovered.Width;
      FClientH = FFullLimitH > 0 ? std::min(FCovered.Height, FFullLimitH) : FCovered.Height;
    } else {
      FClientW = FNormalW;
      FClientH = FNormalH;
    }
    FFull = On;
    return;
  }
  if (On == FullScreen()) return;
  Sdl& s = *FSdl;
  // Off X the video library puts the pointer back where it stood once the
  // window has switched. With the cursor hidden, on Wayland, it locks the
  // pointer for that, and where the compositor offers no relative pointer
  // (mutter nested) showing the cursor again ends in a crash (it releases
  // a relative pointer it never had). The cursor shows while the window
  // switches.
  const bool hiddenMeanwhile = !s.Frame && !FCursorVisible;
  if (hiddenMeanwhile) SDL_ShowCursor(SDL_ENABLE);
  struct HideAgain {
    bool Hidden;
    ~HideAgain() {
      if (Hidden) SDL_ShowCursor(SDL_DISABLE);
    }
  } hideAgain{hiddenMeanwhile};
  if (On) {
    // Under a manager that keeps the desktop conventions, full screen is
    // asked of it, and the window is left as it is, so the manager keeps
    // the window's own place to put back after (icewm would put back the
    // whole desktop's, and take no move for a while); it covers the monitor
    // the window stands on, and one that has not done it within a second is
    // taken to refuse (Tend). Elsewhere on X (no manager, one that has died,
    // one that keeps no conventions, or one that refused before) no one
    // would act on that request: the game covers that monitor itself, the
    // client area over all of it and a frame, if any, beyond its edges. Off
    // X the video library does what it can.
    s.MaximizedBefore = State() == WindowShow::Maximized;
    const ScreenArea m = Monitor();
    s.Covered = m;
    const std::vector<ScreenArea> all = s.ServerMonitors();
    // Where the monitor meant overlaps another, a manager that takes no
    // monitor named may cover the other (openbox): the game covers it.
    const bool overlaps = std::any_of(all.begin(), all.end(),
                                      [&](const ScreenArea& other) { return other != m && SharedPixels(other, m) > 0; });
    s.CoveredByManager = s.Frame && s.Frame->ManagerKeepsConventions() && !s.Frame->RefusedFullScreen() &&
                         (!overlaps || s.Frame->NamesFullScreenMonitor());
    if (s.CoveredByManager) {
      s.Frame->Forget();
      s.FullWaiting = true;
      if (const auto at = std::find(all.begin(), all.end(), m); at != all.end())
        s.Frame->FullScreenOn(static_cast<int>(at - all.begin()));
      SDL_SetWindowFullscreen(s.Win, SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    if (s.Frame) {
      s.Cover(m);
      return;
    }
    SDL_SetWindowBordered(s.Win, SDL_FALSE);
    SDL_SetWindowPosition(s.Win, m.Left, m.Top);
    SDL_SetWindowSize(s.Win, m.Width, m.Height);
    SDL_SetWindowFullscreen(s.Win, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    // The caller puts the normal position and size back; the frame loop
    // carries them out once the manager has let the window go.
    s.FullWaiting = false;
    if (s.CoveredByGame) {
      s.CoveredByGame = false;
    } else {
      SDL_SetWindowFullscreen(s.Win, 0);
      // The window comes back in the state it had: a manager may mark a
      // window that covers the screen maximized as well (kwin started
      // anew while the game was in full screen), and would keep it so.
      if (s.CoveredByManager && s.Frame && !s.MaximizedBefore) s.Frame->DropMaximized();
    }
    if (!s.CoveredByManager) SDL_SetWindowBordered(s.Win, SDL_TRUE);
  }
}

bool Window::FullScreen() const {
  if (!FSdl) return FFull;
  return FSdl->CoveredByGame || (SDL_GetWindowFlags(FSdl->Win) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool Window::KeepCovering(bool Settled) {
  if (!FSdl) {
    if (!FFull || std::find(FMonitors.begin(), FMonitors.end(), FCovered) != FMonitors.end()) return false;
    FCovered = MonitorOf(FMonitors, FCovered);
    FClientW = FFullLimitW > 0 ? std::min(FCovered.Width, FFullLimitW) : FCovered.Width;
    FClientH = FFullLimitH > 0 ? std::min(FCovered.Height, FFullLimitH) : FCovered.Height;
    return true;
  }
  Sdl& s = *FSdl;
  if (!s.Frame || !FullScreen()) return false;
  const std::vector<ScreenArea> all = s.ServerMonitors();
  if (all.empty()) return false;
  if (s.CoveredByGame) {
    // No one else moves it: left over a monitor that has gone it would
    // stand where no one sees it.
    if (std::find(all.begin(), all.end(), s.Covered) != all.end()) return false;
    s.Covered = MonitorOf(all, s.Covered);
    s.Cover(s.Covered);
    return true;
  }
  if (!s.CoveredByManager) return false;
  ScreenArea now = s.Covered;
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (s.Frame->ClientNow(x, y, w, h)) now = {x, y, w, h};
  if (std::find(all.begin(), all.end(), now) != all.end()) {
    // The manager's own choice of a monitor.
    if (now == s.Covered) return false;
    s.Covered = now;
    return true;
  }
  if (!Settled || (s.FullWaiting && std::find(all.begin(), all.end(), s.Covered) != all.end())) return false;
  // Over no monitor (xfwm4 gives a window named for a monitor that has
  // gone a size of no monitor's): asked anew, as full screen is.
  s.Covered = MonitorOf(all, now);
  s.Frame->Forget();
  s.FullWaiting = true;
  s.Frame->FullScreenOn(static_cast<int>(std::find(all.begin(), all.end(), s.Covered) - all.begin()));
  return true;
}

WindowShow Window::State() const {
  if (!FSdl) return FShow;
  // The window's end unmapped it first, which the video library takes for
  // a minimize: a window that has gone stood where it last stood.
  if (FSdl->GoneTold) return WindowShow::Normal;
  Uint32 f = SDL_GetWindowFlags(FSdl->Win);
  if (f & SDL_WINDOW_MINIMIZED) return WindowShow::Minimized;
  if (f & SDL_WINDOW_MAXIMIZED) return WindowShow::Maximized;
  return WindowShow::Normal;
}

void Window::Minimize() {
  if (!FSdl) {
    FShow = WindowShow::Minimized;
    return;
  }
  SDL_MinimizeWindow(FSdl->Win);
}

void Window::Maximize() {
  if (!FSdl) {
    FShow = WindowShow::Maximized;
    return;
  }
  SDL_MaximizeWindow(FSdl->Win);
}

void Window::Restore() {
  if (!FSdl) {
    FShow = WindowShow::Normal;
    return;
  }
  SDL_RestoreWindow(FSdl->Win);
}

void Window::SetCursorVisible(bool Visible) {
  FCursorVisible = Visible;
  if (FSdl) SDL_ShowCursor(Visible ? SDL_ENABLE : SDL_DISABLE);
}

bool Window::Active() const {
  if (!FSdl) return true;
  return (SDL_GetWindowFlags(FSdl->Win) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Window::SetHeadlessMonitors(std::vector<ScreenArea> Monitors) {
  if (Monitors.empty()) Monitors.push_back({0, 0, 1024, 768});
  FMonitors = std::move(Monitors);
  // A full screen stays over the monitor it covers, as on a display, until
  // KeepCovering moves it.
  if (!FFull) {
    const ScreenArea& first = FMonitors.front();
    FLeft = first.Left + (first.Width - FClientW) / 2;
    FTop = first.Top + (first.Height - FClientH) / 2;
  }
}

void Window::Present(const uint8_t* Pixels, int32_t Width, int32_t Height, int32_t Pitch, int32_t X,
                     int32_t Y) {
  ++FPresents;
  if (Width < 0) Width = 0;
  if (Height < 0) Height = 0;
  if (!Pixels) Width = Height = 0;
  if (!FSdl) {
    // The client area as the screen would show it: black round the picture.
    const int32_t cw = std::max(0, FClientW), ch = std::max(0, FClientH);
    const size_t rowBytes = static_cast<size_t>(cw) * 3;
    FPicture.resize(rowBytes * static_cast<size_t>(ch));
    const int32_t x0 = std::clamp(X, 0, cw), x1 = std::clamp(X + Width, x0, cw);
    const int32_t y0 = std::clamp(Y, 0, ch), y1 = std::clamp(Y + Height, y0, ch);
    uint8_t* pic = FPicture.data();
    if (y0 > 0) std::memset(pic, 0, static_cast<size_t>(y0) * rowBytes);
    if (y1 < ch) std::memset(pic + static_cast<size_t>(y1) * rowBytes, 0, static_cast<size_t>(ch - y1) * rowBytes);
    const size_t left = static_cast<size_t>(x0) * 3, inside = static_cast<size_t>(x1 - x0) * 3;
    for (int32_t ty = y0; ty < y1; ++ty) {
      uint8_t* out = pic + static_cast<size_t>(ty) * rowBytes;
      std::memset(out, 0, left);
      if (inside > 0)
        std::memcpy(out + left, Pixels + static_cast<size_t>(ty - Y) * static_cast<size_t>(Pitch) +
                                    static_cast<size_t>(x0 - X) * 3, inside);
      std::memset(out + left + inside, 0, rowBytes - left - inside);
    }
    return;
  }
  Sdl& s = *FSdl;
  // Laid out for the screen while the window is still smaller (the
  // manager has not taken it there yet, or refuses): drawn, the picture
  // would be cut, and the video library would set it off by the sizes'
  // difference. The window keeps what it showed. Drawn as soon as the
  // window covers the screen, not once the frame loop has seen it settle.
  if (s.FullWaiting) {
    if (!s.Covering()) return;
    s.FullWaiting = false;
  }
  SDL_SetRenderDrawColor(s.Renderer, 0, 0, 0, 255);
  SDL_Rect to{X, Y, Width, Height};
  bool shown = false;
  if (Width > 0 && Height > 0) {
    if (!s.Texture || s.TextureW != Width || s.TextureH != Height) {
      if (s.Texture) SDL_DestroyTexture(s.Texture);
      s.Texture = SDL_CreateTexture(s.Renderer, s.TextureFormat, SDL_TEXTUREACCESS_STREAMING, Width, Height);
      if (s.Texture) SDL_SetTextureBlendMode(s.Texture, SDL_BLENDMODE_NONE);
      s.TextureW = s.Texture ? Width : 0;
      s.TextureH = s.Texture ? Height : 0;
    }
    void* dst = nullptr;
    int dstPitch = 0;
    if (s.Texture && SDL_LockTexture(s.Texture, nullptr, &dst, &dstPitch) == 0) {
      auto* px = static_cast<uint32_t*>(dst);
      const size_t pitchPixels = static_cast<size_t>(dstPitch) / 4;
      // One pass: each row converted straight into the texture.
      for (int32_t row = 0; row < Height; ++row)
        Pixels24To32(Pixels + static_cast<size_t>(row) * static_cast<size_t>(Pitch),
                     px + static_cast<size_t>(row) * pitchPixels, static_cast<size_t>(Width));
      SDL_UnlockTexture(s.Texture);
      shown = SDL_RenderCopy(s.Renderer, s.Texture, nullptr, &to) == 0;
    }
  }
  int cw = 0, ch = 0;
  if (!shown || SDL_GetRendererOutputSize(s.Renderer, &cw, &ch) != 0) {
    SDL_RenderClear(s.Renderer);
    if (shown) SDL_RenderCopy(s.Renderer, s.Texture, nullptr, &to);
  } else {
    // Only the black round the picture: the picture covers the rest.
    const int left = std::clamp(X, 0, cw), right = std::clamp(X + Width, left, cw);
    const int top = std::clamp(Y, 0, ch), bottom = std::clamp(Y + Height, top, ch);
    const SDL_Rect borders[4] = {{0, 0, cw, top},
                                 {0, bottom, cw, ch - bottom},
                                 {0, top, left, bottom - top},
                                 {right, top, cw - right, bottom - top}};
    SDL_Rect fill[4];
    int n = 0;
    for (const SDL_Rect& r : borders)
      if (r.w > 0 && r.h > 0) fill[n++] = r;
    if (n > 0) SDL_RenderFillRects(s.Renderer, fill, n);
  }
  SDL_RenderPresent(s.Renderer);
}

namespace {
#if defined(__x86_64__) || defined(__i386__)
// Four pixels at a time with a byte shuffle: sixteen bytes read (twelve of
// them used), sixteen written. Up to where a whole sixteen-byte read still
// falls inside the pixels; the rest is left to the caller.
__attribute__((target("ssse3"))) size_t Pixels24To32Shuffled(const uint8_t* Src, uint32_t* Dst, size_t Count) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 6 <= Count; i += 4) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + i), _mm_or_si128(_mm_shuffle_epi8(in, spread), alpha));
  }
  return i;
}

// Eight pixels at a time: the two twelve-byte halves moved into the two
// lanes, then the same shuffle in each; thirty-two bytes read, twenty-four used.
__attribute__((target("avx2"))) size_t Pixels24To32Wide(const uint8_t* Src, uint32_t* Dst, size_t Count) {
  const __m256i halves = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                          5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 11 <= Count; i += 8) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src + 3 * i));
    const __m256i px = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(in, halves), spread);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + i), _mm256_or_si256(px, alpha));
  }
  return i;
}

#endif
}  // namespace

void Pixels24To32(const uint8_t* Src, uint32_t* Dst, size_t Count) {
  size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) i = Pixels24To32Wide(Src, Dst, Count);
  if (HasSsse3()) i += Pixels24To32Shuffled(Src + 3 * i, Dst + i, Count - i);
  Src += 3 * i;
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels from three 4-byte words: b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3.
    for (; i + 4 <= Count; i += 4, Src += 12) {
      uint32_t a, b, c;
      std::memcpy(&a, Src, 4);
      std::memcpy(&b, Src + 4, 4);
      std::memcpy(&c, Src + 8, 4);
      Dst[i] = 0xFF000000u | a;
      Dst[i + 1] = 0xFF000000u | (a >> 24) | (b << 8);
      Dst[i + 2] = 0xFF000000u | (b >> 16) | (c << 16);
      Dst[i + 3] = 0xFF000000u | (c >> 8);
    }
  }
  for (; i < Count; ++i, Src += 3)
    Dst[i] = 0xFF000000u | (uint32_t{Src[2]} << 16) | (uint32_t{Src[1]} << 8) | Src[0];
}

#if GELTO_TEST_HOOKS
namespace {
// For the tests of the real program where nothing outside sees the window (a
// Wayland compositor tells no other client of it): a line for each event the
// window hands the game that a test waits on, appended to the file
// GELTO_TEST_WINDOW_EVENTS names: "focus" as the window takes the keyboard,
// "key N" as a key press (its virtual-key code) goes to the game.
void NoteForTests(const WindowEvent& e) {
  static const char* const path = std::getenv("GELTO_TEST_WINDOW_EVENTS");
  if (!path || !*path) return;
  char line[32];
  int n = 0;
  if (e.Type == WindowEvent::Kind::FocusGained)
    n = std::snprintf(line, sizeof line, "focus\n");
  else if (e.Type == WindowEvent::Kind::KeyDown)
    n = std::snprintf(line, sizeof line, "key %u\n", static_cast<unsigned>(e.Key));
  if (n <= 0) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, line, static_cast<size_t>(n));
  close(fd);
}
}  // namespace
#endif

bool Window::PollEvent(WindowEvent& Event) {
  // What comes next answers another event: the monitors are asked afresh.
  if (FSdl) FSdl->MonitorsSeen.clear();
  const bool got = NextEvent(Event);
#if GELTO_TEST_HOOKS
  if (got) NoteForTests(Event);
#endif
  return got;
}

bool Window::NextEvent(WindowEvent& Event) {
  if (!FQueued.empty()) {
    Event = FQueued.front();
    FQueued.pop_front();
    return true;
  }
  if (!FSdl) return false;
  if (TakeCloseRequest()) {
    // SIGTERM, SIGINT or SIGHUP: the system's request for an orderly close.
    Event = WindowEvent();
    Event.Type = WindowEvent::Kind::Close;
    return true;
  }
  SDL_Event e;
  Uint32 id = SDL_GetWindowID(FSdl->Win);
  // Gone: told once, and nothing more is read of the window.
  auto gone = [&](const SDL_Event* from) {
    if (FSdl->GoneTold || !FSdl->Frame || !WindowGone(from)) return false;
    FSdl->GoneTold = true;
    Event = WindowEvent();
    Event.Type = WindowEvent::Kind::Gone;
    return true;
  };
  if (gone(nullptr)) return true;
  while (SDL_PollEvent(&e)) {
    if (gone(&e)) return true;
    Event = WindowEvent();
    switch (e.type) {
      case SDL_QUIT:
        // Nothing can be shown or read any more, and nothing is saved: it
        // ends the program, as a lost X display does.
        if (const std::string lost = WaylandConnectionLost(FSdl->Win); !lost.empty()) DisplayLost(lost);
        Event.Type = WindowEvent::Kind::Close;
        return true;
      case SDL_KEYDOWN:
        if (e.key.windowID != id) break;
        Event.Key = KeyCode(e.key.keysym);
        if (Event.Key == 0) break;
        Event.Type = WindowEvent::Kind::KeyDown;
        Event.Shift = ShiftBits(e.key.keysym.mod);
        Event.Repeat = e.key.repeat != 0;
        return true;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != id) break;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: Event.Type = WindowEvent::Kind::Close; return true;
          case SDL_WINDOWEVENT_EXPOSED: Event.Type = WindowEvent::Kind::Expose; return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED: Event.Type = WindowEvent::Kind::FocusGained; return true;
          case SDL_WINDOWEVENT_FOCUS_LOST: Event.Type = WindowEvent::Kind::FocusLost; return true;
          case SDL_WINDOWEVENT_MINIMIZED: Event.Type = WindowEvent::Kind::Minimized; return true;
          case SDL_WINDOWEVENT_MAXIMIZED: Event.Type = WindowEvent::Kind::Maximized; return true;
          case SDL_WINDOWEVENT_RESTORED: Event.Type = WindowEvent::Kind::Restored; return true;
          case SDL_WINDOWEVENT_MOVED:
            Event.Type = WindowEvent::Kind::Moved;
            Event.X = Left();
            Event.Y = Top();
            return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            Event.Type = WindowEvent::Kind::Resized;
            Event.X = e.window.data1;
            Event.Y = e.window.data2;
            return true;
          default: break;
        }
        break;
      case SDL_SYSWMEVENT:
        if (!XMonitorsNotice(e)) break;
        // A window of the desktop is the manager's to move onto a monitor
        // left: asking again for a place it was moved from as the monitors
        // changed would take it back off them. What it stands at now is
        // what a close saves (until now it saved the place asked for).
        if (FSdl->Frame && !FullScreen() && FSdl->Frame->LetPlaceGo()) {
          Left();
          Top();
        }
        Event.Type = WindowEvent::Kind::MonitorsChanged;
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace platform
