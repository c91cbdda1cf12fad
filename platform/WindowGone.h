#pragma once
// The game window destroyed under the game by another client (on X, a
// broken manager or a hostile client destroying the window's frame takes the
// window with it). Nothing can be shown any more: the game closes.
struct SDL_Window;
union SDL_Event;

namespace platform {

// From now on the window's end is watched; nothing off X.
void WatchWindowGone(SDL_Window* Win);
// True once the window watched has gone: told by the server's word of it,
// which Event (one the video library handed on, or null) may be, or by a
// refusal that names the window as none. The first time it is so, one line
// on standard error says it.
bool WindowGone(const SDL_Event* Event);

// Takes the window off the screen (SDL_HideWindow) without waiting on the
// server, also when the window has gone: the video library's hide on X asks
// whether the window is mapped and then waits for the server's word that it
// was unmapped, and of a window another program destroyed (or whose frame
// it destroyed) the question has no answer and the word never comes.
void HideWithoutWaiting(SDL_Window* Win);

}  // namespace platform
