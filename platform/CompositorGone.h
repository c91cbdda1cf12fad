#pragma once
// The Wayland compositor gone from under the game window: the video library
// tells a connection that broke as a quit, which is no player's quit.
#include <string>

struct SDL_Window;

namespace platform {

// One line naming the display and what broke ("the Wayland display
// "wayland-0" went away (its compositor ended or the connection broke)");
// empty where the window is on no Wayland display or its connection holds.
std::string WaylandConnectionLost(SDL_Window* Win);

}  // namespace platform
