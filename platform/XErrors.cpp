#include "platform/XErrors.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Display.h"

// Xlib names a type "Display" and a value "None": its headers come after ours.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XI2proto.h>
#include <xcb/xcb.h>

namespace platform {
// The traps of this thread, innermost first (XErrorTrap::FOuter links them).
thread_local XErrorTrap* tInnermost = nullptr;

struct XErrorTraps {
  // The innermost trap on Dpy made before the request Serial counts its
  // refusal; false when none does.
  static bool Take(Display* Dpy, unsigned long Serial) {
    for (XErrorTrap* t = tInnermost; t; t = t->FOuter)
      if (t->FDpy == Dpy && Serial >= t->FFirst) {
        ++t->FCaught;
        return true;
      }
    return false;
  }
};

namespace {
// The display's extensions by their request numbers (NameXExtensions).
struct Extension {
  int Major = 0;
  char Name[32] = "";
};
constexpr int kExtensionsKept = 64;
Extension gExtensions[kExtensionsKept];
int gExtensionCount = 0;

const char* ExtensionOf(int major) {
  for (int i = 0; i < gExtensionCount; ++i)
    if (gExtensions[i].Major == major) return gExtensions[i].Name;
  return nullptr;
}

// The requests of version 2 of the input extension, which Xlib's database of
// names stops short of (it names those of version 1 only).
struct NamedRequest {
  int Minor;
  const char* Name;
};
#define GELTO_XI2_REQUEST(name) {name, #name}
constexpr NamedRequest kXInput2Requests[] = {
    GELTO_XI2_REQUEST(X_XIQueryPointer),      GELTO_XI2_REQUEST(X_XIWarpPointer),
    GELTO_XI2_REQUEST(X_XIChangeCursor),      GELTO_XI2_REQUEST(X_XIChangeHierarchy),
    GELTO_XI2_REQUEST(X_XISetClientPointer),  GELTO_XI2_REQUEST(X_XIGetClientPointer),
    GELTO_XI2_REQUEST(X_XISelectEvents),      GELTO_XI2_REQUEST(X_XIQueryVersion),
    GELTO_XI2_REQUEST(X_XIQueryDevice),       GELTO_XI2_REQUEST(X_XISetFocus),
    GELTO_XI2_REQUEST(X_XIGetFocus),          GELTO_XI2_REQUEST(X_XIGrabDevice),
    GELTO_XI2_REQUEST(X_XIUngrabDevice),      GELTO_XI2_REQUEST(X_XIAllowEvents),
    GELTO_XI2_REQUEST(X_XIPassiveGrabDevice), GELTO_XI2_REQUEST(X_XIPassiveUngrabDevice),
    GELTO_XI2_REQUEST(X_XIListProperties),    GELTO_XI2_REQUEST(X_XIChangeProperty),
    GELTO_XI2_REQUEST(X_XIDeleteProperty),    GELTO_XI2_REQUEST(X_XIGetProperty),
    GELTO_XI2_REQUEST(X_XIGetSelectedEvents), GELTO_XI2_REQUEST(X_XIBarrierReleasePointer),
};
#undef GELTO_XI2_REQUEST

// An extension's request by the name Xlib's database does not give:
// "X_XIQueryDevice", or else "XInputExtension request 48".
std::string ExtensionRequestName(const char* Extension, int Minor) {
  if (std::strcmp(Extension, "XInputExtension") == 0)
    for (const NamedRequest& r : kXInput2Requests)
      if (r.Minor == Minor) return r.Name;
  return std::string(Extension) + " request " + std::to_string(Minor);
}

// The game's process, which said it watches: a process forked from it (the
// one that shows the message box) inherits the handler, and its refusals
// are not the game's.
pid_t gWatchingPid = 0;

// The game's window (WatchXWindow), and whether it has gone.
Display* gWatchedDpy = nullptr;
unsigned long gWatchedWin = 0;
std::atomic<bool> gWatchedGone{false};

// The kinds said so far: each is said once.
struct Kind {
  unsigned char Error, Request, Minor;
};
constexpr int kKindsKept = 32;
Kind gSaid[kKindsKept];
int gSaidCount = 0;

bool SaidBefore(const XErrorEvent& e) {
  for (int i = 0; i < gSaidCount; ++i)
    if (gSaid[i].Error == e.error_code && gSaid[i].Request == e.request_code && gSaid[i].Minor == e.minor_code)
      return true;
  // Past the list's room nothing more is said: a server that refuses that
  // many kinds has been told of enough.
  if (gSaidCount == kKindsKept) return true;
  gSaid[gSaidCount++] = {e.error_code, e.request_code, e.minor_code};
  return false;
}

// Xlib's own default ends the process with several lines of its own. This
// one says the refusal in a line and returns, so play goes on. It asks the
// server nothing: only Xlib's own tables are read.
extern "C" int XRequestRefused(Display* Dpy, XErrorEvent* E) {
  // The box's own requests (drawing on a box that another program has
  // destroyed) are no game's that plays on.
  if (getpid() != gWatchingPid) return 0;
  const bool watched = gWatchedDpy && gWatchedDpy == Dpy;
  // Only a window that is no more is refused as no window or drawable.
  if (watched && E->resourceid == gWatchedWin && (E->error_code == BadWindow || E->error_code == BadDrawable))
    gWatchedGone = true;
  if (XErrorTraps::Take(Dpy, E->serial)) return 0;
  if (watched && gWatchedGone) return 0;
  if (SaidBefore(*E)) return 0;
  char error[160] = "";
  XGetErrorText(Dpy, E->error_code, error, sizeof error);
  char request[96] = "";
  if (E->request_code < 128) {
    const std::string code = std::to_string(E->request_code);
    XGetErrorDatabaseText(Dpy, "XRequest", code.c_str(), "", request, sizeof request);
  } else if (const char* extension = ExtensionOf(E->request_code)) {
    const std::string code = std::string(extension) + "." + std::to_string(E->minor_code);
    XGetErrorDatabaseText(Dpy, "XRequest", code.c_str(), "", request, sizeof request);
    if (!request[0])
      std::snprintf(request, sizeof request, "%s", ExtensionRequestName(extension, E->minor_code).c_str());
  }
  std::string what = DisplayTitle({NamedDisplay::Protocol::X11, Dpy ? XDisplayString(Dpy) : ""});
  what[0] = 'T';  // "The X display ..."
  what += " refused a request (" + std::string(error) + " in ";
  what += request[0] ? std::string(request)
                     : "request " + std::to_string(E->request_code) + "." + std::to_string(E->minor_code);
  what += "): the game plays on.";
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fflush(stderr);
  return 0;
}
}  // namespace

void WatchXProtocolErrors() {
  gWatchingPid = getpid();
  XSetErrorHandler(XRequestRefused);
}

void WatchXWindow(_XDisplay* Dpy, unsigned long Win) {
  gWatchedDpy = Dpy;
  gWatchedWin = Win;
  gWatchedGone = false;
}

void XWindowDestroyed() { gWatchedGone = true; }

bool XWindowGone() { return gWatchedGone; }

void NameXExtensions(_XDisplay* Dpy) {
  // Asked on the library's connection as xcb asks: every extension's
  // question sent at once and the answers read after, two waits on the
  // server in all rather than one for each extension (a display far away
  // answers each a round trip later).
  xcb_connection_t* c = XGetXCBConnection(Dpy);
  xcb_list_extensions_reply_t* list = xcb_list_extensions_reply(c, xcb_list_extensions(c), nullptr);
  if (!list) return;
  struct Asked {
    std::string Name;
    xcb_query_extension_cookie_t Cookie;
  };
  std::vector<Asked> asked;
  for (xcb_str_iterator_t i = xcb_list_extensions_names_iterator(list); i.rem > 0; xcb_str_next(&i)) {
    std::string name(xcb_str_name(i.data), static_cast<size_t>(xcb_str_name_length(i.data)));
    const xcb_query_extension_cookie_t cookie =
        xcb_query_extension(c, static_cast<uint16_t>(name.size()), name.c_str());
    asked.push_back({std::move(name), cookie});
  }
  std::free(list);
  gExtensionCount = 0;
  for (const Asked& a : asked) {
    xcb_query_extension_reply_t* r = xcb_query_extension_reply(c, a.Cookie, nullptr);
    if (r && r->present && gExtensionCount < kExtensionsKept) {
      Extension& e = gExtensions[gExtensionCount++];
      e.Major = r->major_opcode;
      std::snprintf(e.Name, sizeof e.Name, "%s", a.Name.c_str());
    }
    std::free(r);
  }
}

namespace {
// Waits for the server's answer to every request sent on Dpy, unless the
// last of them had a reply (the server answers in order: every refusal of
// the requests before it has come in already).
void Answered(Display* Dpy) {
  if (LastKnownRequestProcessed(Dpy) + 1 < NextRequest(Dpy)) XSync(Dpy, False);
}
}  // namespace

XErrorTrap::XErrorTrap(_XDisplay* Dpy) : FDpy(Dpy), FFirst(NextRequest(Dpy)), FOuter(tInnermost) {
  tInnermost = this;
}

XErrorTrap::~XErrorTrap() {
  Answered(FDpy);
  // Traps end in the order they were made (they live on the stack).
  tInnermost = FOuter;
}

bool XErrorTrap::Caught() const {
  Answered(FDpy);
  return FCaught > 0;
}

}  // namespace platform
