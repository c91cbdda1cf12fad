#include "platform/WindowFrame.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {
// Waits up to Ms milliseconds until Done holds, looking every 5 ms.
template <class F>
bool WaitUntil(int Ms, F Done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (true) {
    if (Done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
}  // namespace

struct WindowFrame::X {
  Display* Dpy = nullptr;
  ::Window Win = 0;
  ::Window Root = 0;

  Atom Intern(const char* Name) const { return XInternAtom(Dpy, Name, False); }

  // The 32-bit items of a property of the window (or of the root): false
  // when it is not set.
  bool Cardinals(::Window Of, const char* Name, Atom Type, long* Out, int Count, int* Got = nullptr) const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(Dpy, Of, Intern(Name), 0, Count, False, Type, &type, &format, &items,
                                         &after, &data) == Success;
    const bool found = read && data && format == 32 && type == Type;
    if (found) {
      const long* values = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < items && i < static_cast<unsigned long>(Count); ++i) Out[i] = values[i];
    }
    if (Got) *Got = found ? static_cast<int>(items) : 0;
    if (data) XFree(data);
    return found && items > 0;
  }

  // A manager that follows the desktop conventions runs on the screen.
  bool ManagerRuns() const {
    long check = 0;
    return Cardinals(Root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check, 1) && check != 0;
  }

  bool Mapped() const {
    XWindowAttributes a;
    return XGetWindowAttributes(Dpy, Win, &a) && a.map_state == IsViewable;
  }

  // The window the manager put the client into, directly under the root;
  // the client itself where it was not put into one.
  ::Window TopLevel() const {
    ::Window at = Win;
    for (int depth = 0; depth < 16; ++depth) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(Dpy, at, &root, &parent, &children, &count)) break;
      if (children) XFree(children);
      if (parent == 0 || parent == root) break;
      at = parent;
    }
    return at;
  }

  bool FullScreenState() const {
    long states[16] = {};
    int got = 0;
    if (!Cardinals(Win, "_NET_WM_STATE", XA_ATOM, states, 16, &got)) return false;
    const Atom full = Intern("_NET_WM_STATE_FULLSCREEN");
    for (int i = 0; i < got; ++i)
      if (static_cast<Atom>(states[i]) == full) return true;
    return false;
  }

  void ClientOnRoot(int& X, int& Y) const {
    ::Window child = 0;
    X = Y = 0;
    XTranslateCoordinates(Dpy, Win, Root, 0, 0, &X, &Y, &child);
  }
};

// Waits, up to a second, until the client area has stood at the same place
// and size for a tenth of a second: the manager has done what it does.
void WindowFrame::Settle() const {
  const X& x = *FX;
  int lastX = 0, lastY = 0, lastW = -1, lastH = -1;
  auto since = std::chrono::steady_clock::now();
  WaitUntil(1000, [&] {
    int cx = 0, cy = 0;
    x.ClientOnRoot(cx, cy);
    XWindowAttributes a;
    const int w = XGetWindowAttributes(x.Dpy, x.Win, &a) ? a.width : 0;
    const int h = w ? a.height : 0;
    const auto now = std::chrono::steady_clock::now();
    if (cx != lastX || cy != lastY || w != lastW || h != lastH) {
      lastX = cx;
      lastY = cy;
      lastW = w;
      lastH = h;
      since = now;
    }
    return now - since >= std::chrono::milliseconds(100);
  });
}


std::unique_ptr<WindowFrame> WindowFrame::Of(SDL_Window* Win) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!Win || !SDL_GetWindowWMInfo(Win, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  std::unique_ptr<WindowFrame> f(new WindowFrame());
  f->FX = std::make_unique<X>();
  f->FX->Dpy = info.info.x11.display;
  f->FX->Win = info.info.x11.window;
  f->FX->Root = DefaultRootWindow(f->FX->Dpy);
  return f;
}

WindowFrame::~WindowFrame() = default;

bool WindowFrame::Managed() const { return FX->ManagerRuns(); }

void WindowFrame::Extents(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom) const {
  Left = Top = Right = Bottom = 0;
  const X& x = *FX;
  long e[4] = {};
  int got = 0;
  if (x.Cardinals(x.Win, "_NET_FRAME_EXTENTS", XA_CARDINAL, e, 4, &got) && got == 4) {
    // A frame is never as wide as the screen: a value past that is damage.
    for (long v : e)
      if (v < 0 || v > 4096) return;
    Left = static_cast<int32_t>(e[0]);
    Right = static_cast<int32_t>(e[1]);
    Top = static_cast<int32_t>(e[2]);
    Bottom = static_cast<int32_t>(e[3]);
    return;
  }
  // A manager that frames windows without reporting it: the frame is the
  // window it put the client into.
  const ::Window top = x.TopLevel();
  if (top == x.Win) return;
  XWindowAttributes outer, inner;
  if (!XGetWindowAttributes(x.Dpy, top, &outer) || !XGetWindowAttributes(x.Dpy, x.Win, &inner)) return;
  int cx = 0, cy = 0;
  x.ClientOnRoot(cx, cy);
  Left = cx - outer.x - outer.border_width;
  Top = cy - outer.y - outer.border_width;
  Right = outer.width - inner.width - Left;
  Bottom = outer.height - inner.height - Top;
  if (Left < 0 || Top < 0 || Right < 0 || Bottom < 0) Left = Top = Right = Bottom = 0;
}

void WindowFrame::Outer(int32_t& X, int32_t& Y) const {
  int cx = 0, cy = 0;
  FX->ClientOnRoot(cx, cy);
  int32_t l, t, r, b;
  Extents(l, t, r, b);
  X = cx - l;
  Y = cy - t;
}

void WindowFrame::MoveOuter(int32_t X, int32_t Y) {
  const struct X& x = *FX;
  // A window the manager frames keeps its outer top-left where it is asked
  // for (the window's gravity is north-west); without a manager the client
  // area is the outer rectangle.
  XMoveWindow(x.Dpy, x.Win, X, Y);
  // The place in the size hints too: a manager may take the window's first
  // place from there as it maps it (openbox does, now and then), and the
  // video library wrote the place the window was made at.
  XSizeHints* hints = XAllocSizeHints();
  long given = 0;
  if (hints && XGetWMNormalHints(x.Dpy, x.Win, hints, &given)) {
    hints->x = X;
    hints->y = Y;
    hints->flags |= USPosition;
    XSetWMNormalHints(x.Dpy, x.Win, hints);
  }
  if (hints) XFree(hints);
  XSync(x.Dpy, False);
  if (!x.ManagerRuns()) return;
  auto at = [&](int32_t wantX, int32_t wantY) {
    int32_t ox, oy;
    Outer(ox, oy);
    return ox == wantX && oy == wantY;
  };
  if (WaitUntil(400, [&] { return at(X, Y); })) return;
  if (!x.Mapped()) return;
  // The manager put it elsewhere: once it has settled, it is asked again.
  // A manager that was busy placing the window takes the move now; one that
  // puts it off by the same amount again is asked for a place off by as
  // much the other way.
  Settle();
  int32_t firstX = 0, firstY = 0;
  Outer(firstX, firstY);
  XMoveWindow(x.Dpy, x.Win, X, Y);
  XSync(x.Dpy, False);
  if (WaitUntil(400, [&] { return at(X, Y); })) return;
  Settle();
  int32_t againX = 0, againY = 0;
  Outer(againX, againY);
  const int32_t offX = againX - X, offY = againY - Y;
  // Not the same place twice, or further off than a frame: the manager's
  // own choice, left to it.
  int32_t l, t, r, b;
  Extents(l, t, r, b);
  if (againX != firstX || againY != firstY || std::abs(offX) > l + r || std::abs(offY) > t + b) return;
  XMoveWindow(x.Dpy, x.Win, X - offX, Y - offY);
  XSync(x.Dpy, False);
  WaitUntil(400, [&] { return at(X, Y); });
}

void WindowFrame::WaitForFrame() {
  const X& x = *FX;
  XSync(x.Dpy, False);
  if (!x.ManagerRuns()) return;
  long e[4];
  WaitUntil(1000, [&] {
    return x.TopLevel() != x.Win && x.Cardinals(x.Win, "_NET_FRAME_EXTENTS", XA_CARDINAL, e, 4);
  });
  // The manager may report the frame before it places the window.
  Settle();
}

void WindowFrame::WaitForNormalFrame() {
  const X& x = *FX;
  XSync(x.Dpy, False);
  if (!x.ManagerRuns()) return;
  if (!WaitUntil(1000, [&] { return !x.FullScreenState(); })) return;
  // The frame comes back after the state: a manager that frames the window
  // reports a frame again.
  WaitUntil(500, [&] {
    int32_t l, t, r, b;
    Extents(l, t, r, b);
    return l + t + r + b > 0;
  });
  // Some managers then put back the place the window had as full screen
  // began: a move before that one would be undone by it.
  Settle();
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
