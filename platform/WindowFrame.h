#pragma once
// The game window as the X server and its window manager see it: where its
// frame stands, moves and resizes that the frame loop carries on until the
// manager has done them, a full screen of the game's own where no manager
// covers the screen, and the window's title in the property older tools
// read. Only for a window on X; Of gives null for any other.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;
struct _XDisplay;

namespace platform {

class WindowFrame {
 public:
  static std::unique_ptr<WindowFrame> Of(SDL_Window* Win);
  // Any window Win on Dpy that shows already (another program's, seen on a
  // connection of the caller's own): only its frame, moves and Tend.
  static std::unique_ptr<WindowFrame> OfShown(_XDisplay* Dpy, unsigned long Win);
  // The X display and window of Win; false off X (or for no window).
  static bool X11Of(SDL_Window* Win, _XDisplay*& Dpy, unsigned long& XWin);
  // Learns the requests of the window's display by name, so a refusal of
  // one is told by its name (platform/XErrors.h); nothing off X.
  static void NameRequests(SDL_Window* Win);
  // Has the video library make the window it makes for its renderer with
  // the display's default visual, unless one is named already: it would
  // take a DirectColor one for the renderer, and a manager that makes the
  // frame with the window's visual (mutter) then paints it black, the
  // title and its buttons unseen.
  static void PreferDefaultVisual(SDL_Window* Win);
  // The window directly under the root that holds Win on Dpy (its
  // manager's frame), or Win itself, also when a window on the way has gone.
  static unsigned long TopLevelOf(_XDisplay* Dpy, unsigned long Win);
  ~WindowFrame();
  WindowFrame(const WindowFrame&) = delete;
  WindowFrame& operator=(const WindowFrame&) = delete;

  // A manager runs that follows the desktop conventions: the window the
  // root names as the manager's own exists and names itself. Such a manager
  // covers the screen with a window asked to be full screen. One that died
  // leaves the root naming a window that has gone.
  bool ManagerKeepsConventions() const;
  // Any manager runs (a client redirects the root's windows), which may
  // move the window itself.
  bool ManagerRuns() const;
  // The frame round the client area: as the manager reports it, or else as
  // the window it put the client into stands; all 0 while the window stands
  // in no frame (no manager, or none any more).
  void Extents(int32_t& Left, int32_t& Top, int32_t& Right, int32_t& Bottom) const;
  // Where the window is headed: the outer top-left (the frame's border's
  // outer corner) and the client size last asked for, while the manager has
  // not carried that out; else where it stands.
  void Place(int32_t& X, int32_t& Y) const;
  void ClientSize(int32_t& Width, int32_t& Height) const;
  // Where the client area stands now and its size, as the server has them,
  // whatever is asked; false when they cannot be read (the window gone).
  bool ClientNow(int32_t& X, int32_t& Y, int32_t& Width, int32_t& Height) const;

  // Asks for the outer top-left at X, Y, or for a client size. Nothing is
  // waited for: Tend carries the request on.
  void MoveOuter(int32_t X, int32_t Y);
  void ResizeClient(int32_t Width, int32_t Height);
  // A monitor, Width x Height at X, Y, as the client area, with the frame,
  // if any, beyond its edges: full screen where no manager covers the
  // screen itself.
  void Cover(int32_t X, int32_t Y, int32_t Width, int32_t Height);
  // What was asked and not yet done is dropped: full screen is asked of
  // the manager, which takes the window there (FullScreenGiven tells).
  void Forget();
  // The monitors changed: a place asked before is no longer chased (the
  // manager may be bringing the window onto a monitor there is, and the
  // game looks at the place once it has had its time); a size asked stays.
  // Whether there was such a place.
  bool LetPlaceGo();
  // Names the monitor full screen is to cover, by its place in the
  // server's list (XMonitorsOf), before it is asked of the manager: where
  // monitors overlap, a manager's own choice may be another. Whether the
  // manager lists that among what it supports (openbox does not).
  void FullScreenOn(int Monitor);
  bool NamesFullScreenMonitor() const;
  // How the manager answers the full screen asked since Forget: Given once
  // the client area is Width x Height at X, Y; Refused where it is not
  // within a second of the ask (or of the map, for a window asked before
  // it showed): fvwm3 refuses a window of a fixed size, and openbox, which
  // takes no monitor named, covers another where monitors overlap. A
  // manager that refused is not asked again (RefusedFullScreen), one that
  // replaces it is.
  enum class FullScreenAnswer { Waiting, Given, Refused };
  FullScreenAnswer FullScreenGiven(int32_t X, int32_t Y, int32_t Width, int32_t Height);
  bool RefusedFullScreen() const;
  // A move or a resize is asked that the manager has not carried out yet
  // (nor has it been given up).
  bool Asking() const { return FGoal.Place || FGoal.Size; }
  // Asks the manager to take the window out of the maximized state (one
  // that took a window covering the screen for maximized).
  void DropMaximized();
  // Maps the window (raised). Not waited for: a manager that is still
  // starting may lose the request, and Tend asks again until the window
  // shows.
  void Map();
  // Once a frame: whether the manager has carried out what was asked. Where
  // it has put the window elsewhere and settled there, it is asked again
  // (once it is seen to put the window off by a fixed amount, for a place
  // off by as much the other way); after a few asks, or a few seconds, the
  // window is left where the manager keeps it. Never waits. True when a
  // client size asked for was given up, so the caller lays out anew.
  bool Tend();

  // The window's title in WM_NAME, as older tools and managers read it:
  // plain text where it is ASCII, else compound text, or UTF-8 marked so.
  void SetLegacyTitle(const std::string& Utf8);

 private:
  WindowFrame() = default;
  using Clock = std::chrono::steady_clock;
  // One move or resize the manager has not carried out yet.
  struct Goal {
    bool Place = false, Size = false;
    bool OfClient = false;       // X, Y is the client area's place, not the frame's
    int32_t X = 0, Y = 0, W = 0, H = 0;
    int Asks = 0;                // asks sent since it was set
    Clock::time_point Set;       // when it was set
    Clock::time_point LastAsk;   // when it was last sent
  };
  void Ask();
  // The frame's top-left the goal asks for, with the frame as it is now.
  void OuterGoal(int32_t& X, int32_t& Y) const;
  void Shown(Clock::time_point At);
  // The manager holds the window as full screen, as it shows it now.
  bool HeldAsFullScreen() const;
  struct X;
  std::unique_ptr<X> FX;
  Goal FGoal;
  // The fixed amount by which the manager puts the frame off where it is
  // asked to stand, once seen, and the manager it was seen under.
  int32_t FShiftX = 0, FShiftY = 0;
  unsigned long FShiftManager = 0;
  // How the window last stood, and since when.
  int32_t FSeenX = 0, FSeenY = 0, FSeenW = -1, FSeenH = -1;
  Clock::time_point FSeenSince;
  bool FDropping = false;          // a maximized state asked away, the size let loose
  Clock::time_point FDropAskedAt;
  bool FFullAsked = false;
  Clock::time_point FFullAskedAt;  // full screen last asked of the manager
  unsigned long FFullRefusedBy = 0;  // the manager that refused it, by its check window
  bool FMapped = false;            // seen shown since Map
  bool FMapAsked = false;
  Clock::time_point FMappedAt, FMapAskedAt;
};

}  // namespace platform
