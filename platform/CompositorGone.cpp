/*
 * Reads the error held by the window's Wayland connection and words it as one line, titled with
 * the display the environment names.
 */
#include "platform/CompositorGone.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

#include "platform/Display.h"

namespace platform {

std::string WaylandConnectionLost(SDL_Window* Win) {
  SDL_SysWMinfo info;
  // SDL reads this version before it fills info, so it is set first.
  SDL_VERSION(&info.version);
  if (!Win || !SDL_GetWindowWMInfo(Win, &info) || info.subsystem != SDL_SYSWM_WAYLAND || !info.info.wl.display)
    return {};
  // A connection's error is fatal and stays set, so a late call still finds it.
  const int error = wl_display_get_error(info.info.wl.display);
  if (error == 0) return {};
  NamedDisplay named{NamedDisplay::Protocol::Wayland, "wayland-0"};
  for (const NamedDisplay& d : ChosenDisplay().Displays)
    if (d.Is == NamedDisplay::Protocol::Wayland) named = d;
  std::string what = DisplayTitle(named);
  if (error == EPIPE || error == ECONNRESET)
    what += " went away (its compositor ended or the connection broke)";
  else
    what += std::string(" failed: ") + std::strerror(error);
  return what;
}

}  // namespace platform
