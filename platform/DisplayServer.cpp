/*
 * Finds the process serving a window's display: takes the connection's socket from SDL's X11 or
 * Wayland handle and asks the kernel for its peer's credentials.
 */
#include "platform/DisplayServer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/socket.h>
#include <wayland-client.h>

namespace platform {

pid_t DisplayServerOf(SDL_Window* Win) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills info, so it must be set ahead of the call.
  SDL_VERSION(&info.version);
  if (!Win || !SDL_GetWindowWMInfo(Win, &info)) return 0;
  int fd = -1;
  if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
    fd = ConnectionNumber(info.info.x11.display);
  else if (info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.display)
    fd = wl_display_get_fd(info.info.wl.display);
  // Still -1 under another video driver or with a null display handle.
  if (fd < 0) return 0;
  // The process that listened there (for a network display, none).
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return 0;
  return peer.pid > 0 ? peer.pid : 0;
}

}  // namespace platform
