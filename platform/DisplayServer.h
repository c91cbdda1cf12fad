#pragma once
// The process at the other end of a window's connection to its display: the
// X server or the compositor that serves it.
#include <sys/types.h>

struct SDL_Window;

namespace platform {

// As the connection's socket names it; 0 where it names none (a display
// over the network, a server this process cannot see, no such window).
pid_t DisplayServerOf(SDL_Window* Win);

}  // namespace platform
