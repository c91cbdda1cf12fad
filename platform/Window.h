#pragma once
// The game window: a fixed-size window that shows a 24-bit picture centred on
// black, reports keys and window events, and goes full screen over the
// monitor it stands on. A headless window has no window at all: it keeps its
// sizes and the last picture so the game runs and is tested without a
// display.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Monitors.h"

namespace platform {

// Key codes as the game knows them (the Windows virtual-key numbers): letters
// are 'A' … 'Z', digits '0' … '9'.
namespace vk {
inline constexpr uint16_t Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11,
                          Menu = 0x12, Pause = 0x13, Escape = 0x1B, Space = 0x20, Prior = 0x21,
                          Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27,
                          Down = 0x28, Insert = 0x2D, Delete = 0x2E, Numpad0 = 0x60, F1 = 0x70,
                          F2 = 0x71, F3 = 0x72, F4 = 0x73, F12 = 0x7B;
}  // namespace vk

// Shift state bits of a key press.
inline constexpr uint8_t kShift = 1, kAlt = 2, kCtrl = 4;

enum class WindowShow { Normal, Minimized, Maximized };

struct WindowEvent {
  enum class Kind {
    KeyDown,      // Key, Shift, Repeat
    Close,        // the close button or the system's close
    Expose,       // the picture must be painted again
    FocusGained,
    FocusLost,
    Moved,        // X, Y: the new outer top-left
    Resized,      // X, Y: the new client width and height
    Minimized,
    Maximized,
    Restored,
    Gone,         // another program destroyed the window: nothing is shown any more
    MonitorsChanged,  // the display tells of a change of its monitors (Monitors() answers anew)
  };
  Kind Type = Kind::Expose;
  uint16_t Key = 0;
  uint8_t Shift = 0;
  bool Repeat = false;
  int32_t X = 0;
  int32_t Y = 0;
};

// There is no display to show a window on: none is named (DISPLAY,
// WAYLAND_DISPLAY, or SDL_VIDEODRIVER naming a driver), or the one named
// cannot be reached or used. What() says which display and why.
class NoDisplay : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Window {
 public:
  // A hidden window with the given client size, centred on the desktop, that
  // cannot be resized, on the display ChosenDisplay (platform/Display.h)
  // gives. Throws NoDisplay when there is no display or it cannot be used,
  // and std::runtime_error when no window can be made; a display that
  // refuses is asked again for about a second first. A video driver that
  // shows nothing (offscreen, dummy) is taken only when SDL_VIDEODRIVER
  // names it. On X, a display lost later ends the program
  // (SetDisplayLostHandler). Headless: no window; the desktop is one
  // monitor of 1024 x 768 unless set. Ahead, when given, is work the caller
  // would do after Open anyway and that needs nothing of the video library:
  // it runs on a thread of its own while the video library makes the
  // renderer, which takes most of the start, and Open returns once it is
  // done. A fault in it is dropped (the caller's own work meets it again);
  // where the video library does not start or no thread can be made it is
  // not run.
  static std::unique_ptr<Window> Open(const std::string& Title, int32_t ClientWidth,
                                      int32_t ClientHeight, bool Headless,
                                      const std::function<void()>& Ahead = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool Headless() const { return FHeadless; }
  // The system's window (for a message box that belongs to it); null when
  // headless, or once it has gone.
  void* NativeHandle() const;
  void Show();
  // Once a frame: carries on a move or a resize the window manager has not
  // carried out yet (it was busy, or puts windows off where they are asked
  // to stand). Never waits.
  void Tend();
  // Takes the window off the screen (it closes before the game has ended).
  void Hide();
  void SetTitle(const std::string& Utf8);
  std::string Title() const { return FTitle; }

  // The monitors' areas of the screen, the primary one first.
  std::vector<ScreenArea> Monitors() const;
  // The monitor the window stands on (most of its outer rectangle); in full
  // screen, the one it covers.
  ScreenArea Monitor() const;
  // Whether the display tells where the window stands: Wayland tells a
  // window nothing of its place (Left and Top answer 0 there).
  bool PlaceKnown() const;
  // Whether a window manager runs, which may move the window itself as the
  // monitors change: on X, one that redirects the root's windows; a
  // compositor elsewhere; none for a headless window.
  bool ManagerRuns() const;
  // Outer top-left corner (the frame included) and outer size.
  int32_t Left() const;
  int32_t Top() const;
  int32_t OuterWidth() const;
  int32_t OuterHeight() const;
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  // The outer top-left and the client size as the display last told them
  // or the game last asked for them, without asking the display again: what
  // a close saves, whether or not the display still answers.
  struct Bounds {
    int32_t Left = 0, Top = 0, ClientWidth = 0, ClientHeight = 0;
  };
  Bounds KnownBounds() const;
  // Moves the outer top-left corner.
  void SetPosition(int32_t Left, int32_t Top);
  void SetClientSize(int32_t Width, int32_t Height);

  // Full screen over the monitor the window stands on, borderless; off
  // restores the frame.
  void SetFullScreen(bool On);
  bool FullScreen() const;
  // After a change of the monitors, in full screen: the cover kept on a
  // monitor there is. The game's own, over a monitor that has gone, covers
  // the one that now holds the window, or the nearest, as full screen
  // chooses one; one the manager holds follows the monitor the manager put
  // it over, and, with Settled (the manager has had its time), one it
  // keeps over none is asked of it anew over the monitor that holds the
  // window, or the nearest (a manager that refuses leaves it to the game's
  // own). True where the monitor covered changed: the picture is laid out
  // anew for it.
  bool KeepCovering(bool Settled);
  WindowShow State() const;
  void Minimize();
  void Maximize();
  void Restore();
  void SetCursorVisible(bool Visible);
  bool CursorVisible() const { return FCursorVisible; }
  // True while the window has the keyboard focus.
  bool Active() const;

  // Shows a picture of 24-bit pixels (bytes blue, green, red; Pitch bytes a
  // row) unscaled with its top-left at (X, Y) of the client area; the rest of
  // the client area is black.
  void Present(const uint8_t* Pixels, int32_t Width, int32_t Height, int32_t Pitch, int32_t X, int32_t Y);

  // Takes the pending system events; false when none is left. Keys the game
  // has no code for are not reported. The keyboard and joystick states that the
  // input devices read are current after this returns false.
  bool PollEvent(WindowEvent& Event);
  // Queues an event ahead of the system's (scripted input, tests).
  void PushEvent(const WindowEvent& Event) { FQueued.push_back(Event); }

  // Headless only: the monitors (a window that is not full screen is
  // centred on the first anew; a full screen stays over the monitor it
  // covers until KeepCovering), whether its place is told (where it is not,
  // Left and Top answer 0, as on Wayland), and the client area as last
  // presented (24-bit, blue-green-red, ClientWidth * 3 bytes a row).
  void SetHeadlessMonitors(std::vector<ScreenArea> Monitors);
  void SetHeadlessPlaceKnown(bool Known) { FPlaceKnown = Known; }
  // Headless only: a frame round the client area out of full screen, as a
  // manager draws one (none unless set), and the most a full screen gives
  // the client area, as a manager that keeps a dock's strip clear (0: the
  // whole monitor).
  void SetHeadlessFrame(int32_t Width, int32_t Height) {
    FFrameW = Width;
    FFrameH = Height;
  }
  void SetHeadlessFullScreenLimit(int32_t Width, int32_t Height) {
    FFullLimitW = Width;
    FFullLimitH = Height;
  }
  const std::vector<uint8_t>& HeadlessPicture() const { return FPicture; }
  int32_t PresentCount() const { return FPresents; }

 private:
  Window() = default;
  bool NextEvent(WindowEvent& Event);
  struct Sdl;
  std::unique_ptr<Sdl> FSdl;
  bool FHeadless = false;
  std::string FTitle;
  std::deque<WindowEvent> FQueued;
  bool FCursorVisible = true;
  int32_t FPresents = 0;
  // The headless window's state.
  std::vector<ScreenArea> FMonitors{{0, 0, 1024, 768}};
  ScreenArea FCovered;  // the monitor full screen covers
  int32_t FLeft = 0, FTop = 0, FClientW = 0, FClientH = 0;
  bool FFull = false;
  bool FPlaceKnown = true;
  WindowShow FShow = WindowShow::Normal;
  int32_t FNormalW = 0, FNormalH = 0;  // client size before full screen
  int32_t FFrameW = 0, FFrameH = 0;
  int32_t FFullLimitW = 0, FFullLimitH = 0;
  std::vector<uint8_t> FPicture;
};

// Count pixels of three bytes (blue, green, red) as 32-bit pixels 0xFFRRGGBB,
// the way the window writes a picture into its texture.
void Pixels24To32(const uint8_t* Src, uint32_t* Dst, size_t Count);

}  // namespace platform
