#include "platform/XErrors.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Display.h"

// Xlib names a type "Display" and a value "None": its headers come after ours.
#include <X11/Xlib.h>

namespace platform {
namespace {
// The trap in force, if any. Xlib calls the handler on the thread that made
// the request, which for the game's window is always the main thread.
struct Trap {
  Display* Dpy = nullptr;
  unsigned long First = 0;
  int Caught = 0;
};
Trap* gTrap = nullptr;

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
  if (gTrap && gTrap->Dpy == Dpy && E->serial >= gTrap->First) {
    ++gTrap->Caught;
    return 0;
  }
  if (SaidBefore(*E)) return 0;
  char error[160] = "";
  XGetErrorText(Dpy, E->error_code, error, sizeof error);
  char request[96] = "";
  if (E->request_code < 128) {
    const std::string code = std::to_string(E->request_code);
    XGetErrorDatabaseText(Dpy, "XRequest", code.c_str(), "", request, sizeof request);
  } else if (const char* extension = ExtensionOf(E->request_code)) {
    const std::string code = std::string(extension) + "." + std::to_string(E->minor_code);
    const std::string otherwise = std::string(extension) + " request " + std::to_string(E->minor_code);
    XGetErrorDatabaseText(Dpy, "XRequest", code.c_str(), otherwise.c_str(), request, sizeof request);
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

void WatchXProtocolErrors() { XSetErrorHandler(XRequestRefused); }

void NameXExtensions(_XDisplay* Dpy) {
  int count = 0;
  char** names = XListExtensions(Dpy, &count);
  if (!names) return;
  gExtensionCount = 0;
  for (int i = 0; i < count && gExtensionCount < kExtensionsKept; ++i) {
    int major = 0, event = 0, error = 0;
    if (!XQueryExtension(Dpy, names[i], &major, &event, &error)) continue;
    Extension& e = gExtensions[gExtensionCount++];
    e.Major = major;
    std::snprintf(e.Name, sizeof e.Name, "%s", names[i]);
  }
  XFreeExtensionList(names);
}

XErrorTrap::XErrorTrap(_XDisplay* Dpy) {
  static Trap trap;
  trap = {Dpy, NextRequest(Dpy), 0};
  gTrap = &trap;
}

XErrorTrap::~XErrorTrap() { gTrap = nullptr; }

bool XErrorTrap::Caught() const { return gTrap && gTrap->Caught > 0; }

}  // namespace platform
