#include "platform/WindowFrame.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/XErrors.h"

namespace platform {

namespace {
// A manager that has not carried a request out within these has refused it,
// or keeps the window where it wants it (a tiling manager): the window is
// left there.
constexpr int kMostAsks = 4;
constexpr auto kGiveUpAfter = std::chrono::seconds(3);
// A window that has stood still this long is where the manager puts it.
constexpr auto kSettled = std::chrono::milliseconds(100);
// A manager frames a window it maps within this, or not at all (one that
// does not put windows into frames).
constexpr auto kFramingTime = std::chrono::seconds(1);
// A manager that takes a window into full screen does it at once.
constexpr auto kFullScreenTime = std::chrono::seconds(1);
}  // namespace

struct WindowFrame::X {
  Display* Dpy = nullptr;
  ::Window Win = 0;
  ::Window Root = 0;
  // Until its first map, or the game's first move or resize of it, the
  // window has the place and size it was made with. The start asks for
  // them often, and each answer of the server is a round trip.
  bool AsMade = true;
  int MadeX = 0, MadeY = 0, MadeW = 0, MadeH = 0;
  // Until its first map no manager has framed the window, whatever the game
  // asked of it meanwhile: its frame is the border the video library gave
  // it, none.
  bool NeverMapped = true;
  // The window's size hints as the game last read or wrote them, kept while
  // no one else can have written them since: until the first map the video
  // library writes them only for a full screen it is asked for, and no
  // manager writes a client's hints. Each read is a round trip, and the
  // start moves and sizes the window several times.
  bool HintsKeepable = true;
  mutable bool HintsKept = false;
  mutable XSizeHints Hints{};

  Atom Intern(const char* Name) const { return XInternAtom(Dpy, Name, False); }

  // The 32-bit items of a property of a window: false when it is not set,
  // or the window has gone.
  bool Cardinals(::Window Of, const char* Name, Atom Type, long* Out, int Count, int* Got = nullptr) const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XErrorTrap trap(Dpy);
    const bool read = XGetWindowProperty(Dpy, Of, Intern(Name), 0, Count, False, Type, &type, &format, &items,
                                         &after, &data) == Success;
    const bool found = read && !trap.Caught() && data && format == 32 && type == Type;
    if (found) {
      const long* values = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < items && i < static_cast<unsigned long>(Count); ++i) Out[i] = values[i];
    }
    if (Got) *Got = found ? static_cast<int>(items) : 0;
    if (data) XFree(data);
    return found && items > 0;
  }

  // The window the root names as the manager's own; 0 for none.
  ::Window CheckWindow() const {
    long check = 0;
    return Cardinals(Root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check, 1) ? static_cast<::Window>(check) : 0;
  }

  bool Redirected() const {
    XWindowAttributes a;
    return XGetWindowAttributes(Dpy, Root, &a) && (a.all_event_masks & SubstructureRedirectMask) != 0;
  }

  // Whether the atom list Property of window Of holds the atom Name.
  bool Lists(::Window Of, const char* Property, const char* Name) const {
    long atoms[256] = {};
    int got = 0;
    if (!Cardinals(Of, Property, XA_ATOM, atoms, 256, &got)) return false;
    const Atom atom = Intern(Name);
    return std::any_of(atoms, atoms + got, [&](long a) { return static_cast<Atom>(a) == atom; });
  }

  // Whether the root lists the state among those the manager supports.
  bool Supported(const char* State) const { return Lists(Root, "_NET_SUPPORTED", State); }

  // A manager runs that keeps the desktop conventions: one redirects the
  // root, and the window the root names as the manager's own names itself
  // (one that died leaves the root naming a window that has gone). A root
  // that names no such window at all while a manager redirects it and
  // lists the full screen among what it supports is such a manager too: a
  // replaced mutter leaves it so, and would take a window covering the
  // screen by itself for an old program's full screen it keeps.
  bool KeepsConventions() const {
    if (!Redirected()) return false;
    const ::Window check = CheckWindow();
    if (check == 0) return Supported("_NET_WM_STATE_FULLSCREEN");
    long self = 0;
    return Cardinals(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &self, 1) && static_cast<::Window>(self) == check;
  }

  bool Viewable() const {
    XWindowAttributes a;
    return XGetWindowAttributes(Dpy, Win, &a) && a.map_state == IsViewable;
  }

  // The window the manager put the client into, directly under the root;
  // the client itself where it stands in none.
  ::Window TopLevel() const { return WindowFrame::TopLevelOf(Dpy, Win); }

  bool HasState(const char* Name) const { return Lists(Win, "_NET_WM_STATE", Name); }
  bool FullScreenState() const { return HasState("_NET_WM_STATE_FULLSCREEN"); }
  bool MaximizedState() const {
    return HasState("_NET_WM_STATE_MAXIMIZED_VERT") || HasState("_NET_WM_STATE_MAXIMIZED_HORZ");
  }

  // The window's size hints; false where it has none (or has gone).
  bool ReadHints(XSizeHints& Out) const {
    if (HintsKept) {
      Out = Hints;
      return true;
    }
    long given = 0;
    Out = XSizeHints{};
    if (!XGetWMNormalHints(Dpy, Win, &Out, &given)) return false;
    Keep(Out);
    return true;
  }
  void WriteHints(const XSizeHints& Given) const {
    XSizeHints written = Given;
    XSetWMNormalHints(Dpy, Win, &written);
    Keep(Given);
  }
  void Keep(const XSizeHints& Now) const {
    if (!HintsKeepable) return;
    Hints = Now;
    HintsKept = true;
  }
  // What another may write from now on: the hints are read afresh.
  void LetHintsGo() {
    HintsKeepable = false;
    HintsKept = false;
  }

  // The window's size hints: fixed at Width x Height, or with Width 0 free.
  void HoldSize(int32_t Width, int32_t Height) const {
    XSizeHints hints;
    if (!ReadHints(hints)) return;
    if (Width > 0) {
      hints.min_width = hints.max_width = Width;
      hints.min_height = hints.max_height = Height;
      hints.flags |= PMinSize | PMaxSize;
    } else {
      hints.flags &= ~(PMinSize | PMaxSize);
    }
    WriteHints(hints);
  }

  bool ClientOnRoot(int& X, int& Y) const {
    if (AsMade) {
      X = MadeX;
      Y = MadeY;
      return true;
    }
    ::Window child = 0;
    X = Y = 0;
    XErrorTrap trap(Dpy);
    return XTranslateCoordinates(Dpy, Win, Root, 0, 0, &X, &Y, &child) && !trap.Caught();
  }

  bool ClientSize(int& W, int& H) const {
    if (AsMade) {
      W = MadeW;
      H = MadeH;
      return true;
    }
    XWindowAttributes a;
    if (!XGetWindowAttributes(Dpy, Win, &a)) return false;
    W = a.width;
    H = a.height;
    return true;
  }

  // The frame as the manager reports it: false where no manager of the
  // conventions runs (one that died leaves its report on the window) or
  // the report is missing or damaged.
  bool Reported(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom) const {
    long e[4] = {};
    int got = 0;
    // (A frame is never as wide as the screen: a value past that is damage.)
    if (!KeepsConventions() || !Cardinals(Win, "_NET_FRAME_EXTENTS", XA_CARDINAL, e, 4, &got) || got != 4 ||
        !std::all_of(e, e + 4, [](long v) { return v >= 0 && v <= 4096; }))
      return false;
    Left = static_cast<int32_t>(e[0]);
    Right = static_cast<int32_t>(e[1]);
    Top = static_cast<int32_t>(e[2]);
    Bottom = static_cast<int32_t>(e[3]);
    return true;
  }

  void Extents(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom) const {
    Left = Top = Right = Bottom = 0;
    if (NeverMapped) return;
    const ::Window top = TopLevel();
    if (top == Win) {
      // A window the manager put into no window of its own: compiz draws
      // the frame round it where it stands and reports it (the manager's
      // list of what it supports names the report, so a report left by a
      // manager before is not taken for a frame of the one that runs).
      // Else only a border of its own is its frame (bspwm and xmonad give
      // it one rather than a frame window).
      if (Supported("_NET_FRAME_EXTENTS") && Reported(Left, Top, Right, Bottom) &&
          (Left | Top | Right | Bottom) != 0)
        return;
      Left = Top = Right = Bottom = 0;
      XWindowAttributes own;
      if (XGetWindowAttributes(Dpy, Win, &own) && own.border_width > 0 && own.border_width <= 4096)
        Left = Top = Right = Bottom = own.border_width;
      return;
    }
    if (Reported(Left, Top, Right, Bottom)) return;
    // A manager that reports no frame: the frame is the window it put the
    // client into, its border included.
    XWindowAttributes outer, inner;
    int cx = 0, cy = 0;
    {
      XErrorTrap trap(Dpy);
      if (!XGetWindowAttributes(Dpy, top, &outer) || trap.Caught()) return;
    }
    if (!XGetWindowAttributes(Dpy, Win, &inner) || !ClientOnRoot(cx, cy)) return;
    Left = cx - outer.x;
    Top = cy - outer.y;
    Right = outer.width + 2 * outer.border_width - inner.width - Left;
    Bottom = outer.height + 2 * outer.border_width - inner.height - Top;
    if (Left < 0 || Top < 0 || Right < 0 || Bottom < 0) Left = Top = Right = Bottom = 0;
  }

  bool Outer(int32_t& X, int32_t& Y) const {
    int cx = 0, cy = 0;
    if (!ClientOnRoot(cx, cy)) return false;
    int32_t l, t, r, b;
    Extents(l, t, r, b);
    X = cx - l;
    Y = cy - t;
    return true;
  }
};

bool WindowFrame::X11Of(SDL_Window* Win, _XDisplay*& Dpy, unsigned long& XWin) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!Win || !SDL_GetWindowWMInfo(Win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Dpy = info.info.x11.display;
  XWin = info.info.x11.window;
  return true;
}

std::unique_ptr<WindowFrame> WindowFrame::Of(SDL_Window* Win) {
  Display* dpy = nullptr;
  ::Window win = 0;
  if (!X11Of(Win, dpy, win)) return nullptr;
  std::unique_ptr<WindowFrame> f(new WindowFrame());
  f->FX = std::make_unique<X>(X{dpy, win, DefaultRootWindow(dpy)});
  X& x = *f->FX;
  // The window as made, and the names the frame reads and writes by: one
  // wait on the server for all of them (each alone is a round trip, and
  // Xlib keeps a name once it has it). The place and size are asked as xcb
  // asks, so that their answer comes in with the names'.
  xcb_connection_t* c = XGetXCBConnection(dpy);
  const xcb_get_geometry_cookie_t asked = xcb_get_geometry(c, static_cast<xcb_drawable_t>(win));
  char* names[] = {const_cast<char*>("COMPOUND_TEXT"), const_cast<char*>("UTF8_STRING"),
                   const_cast<char*>("_NET_SUPPORTED"), const_cast<char*>("_NET_SUPPORTING_WM_CHECK"),
                   const_cast<char*>("_NET_FRAME_EXTENTS"), const_cast<char*>("_NET_WM_STATE"),
                   const_cast<char*>("_NET_WM_STATE_FULLSCREEN"), const_cast<char*>("_NET_WM_STATE_MAXIMIZED_VERT"),
                   const_cast<char*>("_NET_WM_STATE_MAXIMIZED_HORZ"),
                   const_cast<char*>("_NET_WM_FULLSCREEN_MONITORS")};
  Atom atoms[std::size(names)];
  XInternAtoms(dpy, names, static_cast<int>(std::size(names)), False, atoms);
  xcb_generic_error_t* refused = nullptr;
  if (xcb_get_geometry_reply_t* made = xcb_get_geometry_reply(c, asked, &refused)) {
    x.MadeX = made->x + made->border_width;
    x.MadeY = made->y + made->border_width;
    x.MadeW = made->width;
    x.MadeH = made->height;
    std::free(made);
  } else {
    x.AsMade = false;  // the server is asked each time
  }
  std::free(refused);
  return f;
}

std::unique_ptr<WindowFrame> WindowFrame::OfShown(_XDisplay* Dpy, unsigned long Win) {
  std::unique_ptr<WindowFrame> f(new WindowFrame());
  f->FX = std::make_unique<X>(X{Dpy, Win, DefaultRootWindow(Dpy), false});
  f->FX->NeverMapped = false;
  f->FX->LetHintsGo();
  f->FMapped = true;
  f->FMappedAt = Clock::now();
  return f;
}

void WindowFrame::NameRequests(SDL_Window* Win) {
  Display* dpy = nullptr;
  ::Window win = 0;
  if (X11Of(Win, dpy, win)) NameXExtensions(dpy);
}

void WindowFrame::PreferDefaultVisual(SDL_Window* Win) {
  Display* dpy = nullptr;
  ::Window win = 0;
  if (!X11Of(Win, dpy, win)) return;
  const char* named = SDL_GetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
  if (named && *named) return;
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", XVisualIDFromVisual(DefaultVisual(dpy, DefaultScreen(dpy))));
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
}

unsigned long WindowFrame::TopLevelOf(_XDisplay* Dpy, unsigned long Win) {
  XErrorTrap trap(Dpy);
  ::Window at = Win;
  for (int depth = 0; depth < 16; ++depth) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(Dpy, at, &root, &parent, &children, &count) || trap.Caught()) return Win;
    if (children) XFree(children);
    if (parent == 0 || parent == root) break;
    at = parent;
  }
  return at;
}

WindowFrame::~WindowFrame() = default;

bool WindowFrame::ManagerKeepsConventions() const { return FX->KeepsConventions(); }

bool WindowFrame::ManagerRuns() const { return FX->Redirected(); }

void WindowFrame::Extents(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom) const {
  FX->Extents(Left, Top, Right, Bottom);
}

void WindowFrame::Place(int32_t& X, int32_t& Y) const {
  if (FGoal.Place) {
    OuterGoal(X, Y);
    return;
  }
  X = Y = 0;
  FX->Outer(X, Y);
}

void WindowFrame::ClientSize(int32_t& Width, int32_t& Height) const {
  if (FGoal.Size) {
    Width = FGoal.W;
    Height = FGoal.H;
    return;
  }
  int w = 0, h = 0;
  FX->ClientSize(w, h);
  Width = w;
  Height = h;
}

bool WindowFrame::ClientNow(int32_t& X, int32_t& Y, int32_t& Width, int32_t& Height) const {
  int x = 0, y = 0, w = 0, h = 0;
  if (!FX->ClientOnRoot(x, y) || !FX->ClientSize(w, h)) return false;
  X = x;
  Y = y;
  Width = w;
  Height = h;
  return true;
}

void WindowFrame::OuterGoal(int32_t& X, int32_t& Y) const {
  X = FGoal.X;
  Y = FGoal.Y;
  if (!FGoal.OfClient) return;
  int32_t l, t, r, b;
  Extents(l, t, r, b);
  X -= l;
  Y -= t;
}

void WindowFrame::Ask() {
  FX->AsMade = false;
  const X& x = *FX;
  int32_t gx = 0, gy = 0;
  OuterGoal(gx, gy);
  const int32_t askX = gx - FShiftX, askY = gy - FShiftY;
  if (XSizeHints hints; x.ReadHints(hints)) {
    if (FGoal.Place) {
      // The place in the size hints too: a manager may take the window's
      // first place from there as it maps it, and the video library wrote
      // the place the window was made at.
      hints.x = askX;
      hints.y = askY;
      hints.flags |= USPosition;
    }
    if (FGoal.Size) {
      // The window keeps a fixed size: the manager holds it to the hints.
      hints.min_width = hints.max_width = FGoal.W;
      hints.min_height = hints.max_height = FGoal.H;
      hints.flags |= PMinSize | PMaxSize;
    }
    x.WriteHints(hints);
  }
  // A window the manager frames keeps its frame's top-left where it is
  // asked for (the window's gravity is north-west); without a manager the
  // client area is the outer rectangle.
  if (FGoal.Place && FGoal.Size)
    XMoveResizeWindow(x.Dpy, x.Win, askX, askY, static_cast<unsigned>(FGoal.W), static_cast<unsigned>(FGoal.H));
  else if (FGoal.Place)
    XMoveWindow(x.Dpy, x.Win, askX, askY);
  else if (FGoal.Size)
    XResizeWindow(x.Dpy, x.Win, static_cast<unsigned>(FGoal.W), static_cast<unsigned>(FGoal.H));
  XFlush(x.Dpy);
  ++FGoal.Asks;
  FGoal.LastAsk = Clock::now();
}

void WindowFrame::MoveOuter(int32_t X, int32_t Y) {
  if (!FGoal.Place && !FGoal.Size) FGoal.Set = Clock::now();
  FGoal.Place = true;
  FGoal.OfClient = false;
  FGoal.X = X;
  FGoal.Y = Y;
  FGoal.Asks = 0;
  // A manager that still holds the window as full screen would take the
  // move for the full screen's, or undo it: Tend asks once it has let go
  // (and of a maximized state asked away).
  if (!FDropping && !HeldAsFullScreen()) Ask();
}

void WindowFrame::ResizeClient(int32_t Width, int32_t Height) {
  if (!FGoal.Place && !FGoal.Size) FGoal.Set = Clock::now();
  FGoal.Size = true;
  FGoal.W = std::max(1, Width);
  FGoal.H = std::max(1, Height);
  FGoal.Asks = 0;
  if (!FDropping && !HeldAsFullScreen()) Ask();
}

bool WindowFrame::HeldAsFullScreen() const {
  // No manager holds a window it has never mapped, unless the game asked it
  // to take the window into full screen.
  if (!FMapAsked && !FFullAsked) return false;
  return FX->FullScreenState() && FX->KeepsConventions();
}

void WindowFrame::Cover(int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  // The video library sizes the window in full screen itself.
  FX->LetHintsGo();
  FGoal = Goal();
  FGoal.Set = Clock::now();
  FGoal.Place = FGoal.Size = true;
  // The client area at the monitor's corner, whatever frame the manager
  // puts round it (none yet, for a window not yet shown).
  FGoal.OfClient = true;
  FGoal.X = X;
  FGoal.Y = Y;
  FGoal.W = std::max(1, Width);
  FGoal.H = std::max(1, Height);
  Ask();
}

void WindowFrame::Forget() {
  FX->LetHintsGo();
  FGoal = Goal();
  FFullAsked = true;
  FFullAskedAt = Clock::now();
}

bool WindowFrame::LetPlaceGo() {
  if (!FGoal.Place) return false;
  FGoal.Place = false;
  FGoal.OfClient = false;
  if (!FGoal.Size) FGoal = Goal();
  return true;
}

void WindowFrame::FullScreenOn(int Monitor) {
  const X& x = *FX;
  const Atom monitors = x.Intern("_NET_WM_FULLSCREEN_MONITORS");
  // The one monitor as the window's top, bottom, left and right edges.
  long edges[4] = {Monitor, Monitor, Monitor, Monitor};
  // A window not yet shown tells it itself, as the manager reads it at
  // the map; a shown one asks the manager.
  if (!FMapped)
    XChangeProperty(x.Dpy, x.Win, monitors, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(edges), 4);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x.Win;
  e.xclient.message_type = monitors;
  e.xclient.format = 32;
  for (int i = 0; i < 4; ++i) e.xclient.data.l[i] = edges[i];
  e.xclient.data.l[4] = 1;  // from an application
  XSendEvent(x.Dpy, x.Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(x.Dpy);
}

bool WindowFrame::NamesFullScreenMonitor() const { return FX->Supported("_NET_WM_FULLSCREEN_MONITORS"); }

WindowFrame::FullScreenAnswer WindowFrame::FullScreenGiven(int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  const struct X& x = *FX;
  if (!FMapped) return FullScreenAnswer::Waiting;
  int w = 0, h = 0, cx = 0, cy = 0;
  // (By its size and place: a manager busy at the bound may mark the state
  // late.)
  if (x.ClientSize(w, h) && w == Width && h == Height && x.ClientOnRoot(cx, cy) && cx == X && cy == Y)
    return FullScreenAnswer::Given;
  if (Clock::now() - std::max(FFullAskedAt, FMappedAt) < kFullScreenTime) return FullScreenAnswer::Waiting;
  FFullRefusedBy = x.CheckWindow();
  return FullScreenAnswer::Refused;
}

bool WindowFrame::RefusedFullScreen() const { return FFullRefusedBy != 0 && FFullRefusedBy == FX->CheckWindow(); }

void WindowFrame::DropMaximized() {
  const X& x = *FX;
  // Only a state the window has: each change of the size hints changes
  // what the manager lets the window do, and has compiz draw the frame's
  // buttons anew; three in a moment on the way out of full screen were
  // seen to stop compiz, drawing in software, for ten seconds.
  if (!x.MaximizedState()) return;
  // kwin holds a window of a fixed size in the state it has: the size is
  // let loose until the manager has let the state go (Tend).
  x.HoldSize(0, 0);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x.Win;
  e.xclient.message_type = x.Intern("_NET_WM_STATE");
  e.xclient.format = 32;
  e.xclient.data.l[0] = 0;  // remove
  e.xclient.data.l[1] = static_cast<long>(x.Intern("_NET_WM_STATE_MAXIMIZED_VERT"));
  e.xclient.data.l[2] = static_cast<long>(x.Intern("_NET_WM_STATE_MAXIMIZED_HORZ"));
  e.xclient.data.l[3] = 1;  // from an application
  XSendEvent(x.Dpy, x.Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(x.Dpy);
  FDropping = true;
  FDropAskedAt = Clock::now();
}

void WindowFrame::Map() {
  XMapRaised(FX->Dpy, FX->Win);
  XFlush(FX->Dpy);
  FX->AsMade = false;
  FX->NeverMapped = false;
  FX->LetHintsGo();
  FMapAsked = true;
  FMapAskedAt = Clock::now();
}

void WindowFrame::Shown(Clock::time_point At) {
  FMapped = true;
  FMappedAt = At;
  FSeenW = FSeenH = -1;
  // A manager of the desktop conventions gives a window it maps the
  // keyboard; without one the window takes it (keys would go to the window
  // under the pointer).
  if (!FX->KeepsConventions()) {
    XErrorTrap trap(FX->Dpy);
    XSetInputFocus(FX->Dpy, FX->Win, RevertToParent, CurrentTime);
    XSync(FX->Dpy, False);
  }
}

bool WindowFrame::Tend() {
  const X& x = *FX;
  const auto now = Clock::now();
  if (FMapAsked && !FMapped) {
    if (!x.Viewable()) {
      // A manager that was starting as the window was mapped may have lost
      // the request (it maps the windows it finds shown, and this one was
      // not yet): it is asked again.
      if (now - FMapAskedAt > std::chrono::milliseconds(500)) Map();
      return false;
    }
    Shown(now);
  }
  if (FDropping) {
    // The manager lets the maximized state go, or has not within the time
    // a move is given: the window keeps its size again.
    if (x.MaximizedState() && now - FDropAskedAt < kGiveUpAfter) return false;
    FDropping = false;
    int w = 0, h = 0;
    if (FGoal.Size) {
      w = FGoal.W;
      h = FGoal.H;
    } else {
      x.ClientSize(w, h);
    }
    x.HoldSize(std::max(1, w), std::max(1, h));
    XFlush(x.Dpy);
  }
  if (!FGoal.Place && !FGoal.Size) return false;
  // Asked before the window was shown: there is nothing to judge yet.
  if (!FMapped) return false;
  const auto giveUp = [&] {
    const bool sizeLeft = FGoal.Size;
    FGoal = Goal();
    return sizeLeft;
  };
  if (now - std::max(FGoal.Set, FMappedAt) > kGiveUpAfter) return giveUp();
  const bool conventions = x.KeepsConventions();
  const ::Window manager = conventions ? x.CheckWindow() : 0;
  if (manager != FShiftManager) {
    // Another manager: what was learned of the one before holds no more.
    FShiftManager = manager;
    FShiftX = FShiftY = 0;
  }
  if (conventions && x.FullScreenState()) return false;
  const bool framed = x.TopLevel() != x.Win;
  if (!framed && now - FMappedAt < kFramingTime && x.Redirected()) return false;

  int32_t ox = 0, oy = 0;
  int w = 0, h = 0;
  if (!x.Outer(ox, oy) || !x.ClientSize(w, h)) return false;
  if (ox != FSeenX || oy != FSeenY || w != FSeenW || h != FSeenH) {
    FSeenX = ox;
    FSeenY = oy;
    FSeenW = w;
    FSeenH = h;
    FSeenSince = now;
    return false;
  }
  if (now - FSeenSince < kSettled || (FGoal.Asks > 0 && now - FGoal.LastAsk < kSettled)) return false;
  int32_t gx = 0, gy = 0;
  OuterGoal(gx, gy);
  const bool placed = !FGoal.Place || (ox == gx && oy == gy);
  const bool sized = !FGoal.Size || (w == FGoal.W && h == FGoal.H);
  if (placed && sized) {
    FGoal = Goal();
    return false;
  }
  if (FGoal.Asks >= kMostAsks) return giveUp();
  if (!placed && FGoal.Asks > 0) {
    // Off by no more than a frame: a manager that puts the frame off by a
    // fixed amount (one that takes the place asked for as the client
    // area's, or its frame's inside). Further off is the manager's own
    // choice, or a move it has not carried out yet: asked again as it is.
    int32_t l, t, r, b;
    x.Extents(l, t, r, b);
    const int32_t shiftX = FShiftX + (ox - gx), shiftY = FShiftY + (oy - gy);
    if (std::abs(shiftX) <= l + r && std::abs(shiftY) <= t + b) {
      FShiftX = shiftX;
      FShiftY = shiftY;
    }
  }
  Ask();
  return false;
}

void WindowFrame::SetLegacyTitle(const std::string& Utf8) {
  const X& x = *FX;
  bool ascii = true;
  for (unsigned char c : Utf8) ascii = ascii && c < 0x80;
  XTextProperty prop{};
  char* list[1] = {const_cast<char*>(Utf8.c_str())};
  if (ascii || Xutf8TextListToTextProperty(x.Dpy, list, 1, XStdICCTextStyle, &prop) != Success) {
    if (prop.value) XFree(prop.value);
    prop.value = reinterpret_cast<unsigned char*>(list[0]);
    prop.encoding = ascii ? XA_STRING : x.Intern("UTF8_STRING");
    prop.format = 8;
    prop.nitems = Utf8.size();
    XSetWMName(x.Dpy, x.Win, &prop);
  } else {
    XSetWMName(x.Dpy, x.Win, &prop);
    XFree(prop.value);
  }
  XFlush(x.Dpy);
}

}  // namespace platform
