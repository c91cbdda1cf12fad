#pragma once
// Notices of the game window's structure that another client sends: any
// client may send one naming any window (its send_event set), and only the
// server's own tells what became of the window. The video library takes
// every unmap it hears of for a minimize. Only for the window code on X.
struct SDL_Window;

namespace platform {

// From now on an unmap of Win that another client sent never reaches the
// video library: it is dropped as the display's connection reads it, and
// the window stays as the server has it. Nothing off X.
void HearOnlyTheServersUnmaps(SDL_Window* Win);

}  // namespace platform
