#pragma once
// The game window as the X server and its window manager see it: where its
// frame stands, moves that put the frame's top-left where they are asked to,
// and the window's title in the property older tools read. Only for a window
// on X; Of gives null for any other.
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace platform {

class WindowFrame {
 public:
  static std::unique_ptr<WindowFrame> Of(SDL_Window* Win);
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

  // A manager that follows the desktop conventions runs (it covers the
  // screen with a window asked to be full screen).
  bool Managed() const;
  // The frame round the client area as the manager reports it; all 0 where
  // no manager frames the window (or has not framed it yet).
  void Extents(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom) const;
  // The outer top-left: the client area's place on the screen less the frame.
  void Outer(int32_t& X, int32_t& Y) const;
  // Puts the outer top-left at X, Y and waits a moment for the manager to
  // carry the move out; a manager that puts the window off by a fixed amount
  // is answered with one move that makes up for it.
  void MoveOuter(int32_t X, int32_t Y);
  // After the window is mapped: waits a moment, where a manager runs, until
  // it has framed the window and reported the frame.
  void WaitForFrame();
  // After full screen was asked off: waits a moment, where a manager runs,
  // until it has taken the window out of full screen and framed it again.
  void WaitForNormalFrame();
  // The window's title in WM_NAME, as older tools and managers read it:
  // plain text where it is ASCII, else compound text, or UTF-8 marked so.
  void SetLegacyTitle(const std::string& Utf8);

 private:
  WindowFrame() = default;
  void Settle() const;
  struct X;
  std::unique_ptr<X> FX;
};

}  // namespace platform
