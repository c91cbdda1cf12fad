#pragma once
// The game window's sizing rules and its saved placement ("Form.ini"), as
// plain functions over sizes so they hold without a window.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Monitors.h"

// Window states as "Form.ini" stores them.
enum class TWindowState : int32_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// 0 normal, 1 minimized, 2 maximized; any other code counts as normal.
TWindowState IntToWindowState(int32_t Code);
int32_t WindowStateToInt(TWindowState State);

// The saved window placement.
struct BasicGameFormConfig {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  TWindowState WindowState = TWindowState::wsNormal;
  bool FullScreen = false;     // the window was borderless
  int32_t FullScreenZoom = 0;  // zoom to restore in full screen; 0 none
  bool Valid = false;          // the record holds a complete placement
  std::string ID;              // the settings id

  friend bool operator==(const BasicGameFormConfig&, const BasicGameFormConfig&) = default;
};

// A window's position and client size: the placement remembered while the
// window was normal, as "Form.ini" keeps it. Not a rectangle of the screen
// (platform::ScreenArea): its corner is the frame's outer one and its size
// the client area's, with the frame round the client between the two.
struct TFormBounds {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  friend bool operator==(const TFormBounds&, const TFormBounds&) = default;
};

// The settings id "Form.ini" must carry.
inline constexpr const char* kFormConfigId = "Gelto";

// The largest whole zoom at which a picture fits the area, at least 1.
int32_t ZoomFor(int32_t AreaWidth, int32_t AreaHeight, int32_t PictureWidth, int32_t PictureHeight);

// Where the window goes when it is fitted round a zoomed picture, from its
// Outer rectangle (the frame included) and its client size: the outer
// frame keeps its size and its centre pixel (the middle one, rounded
// down); grown, it is kept whole on the monitor it stands on, along each
// way it fits there (a zoom in at an edge, in a corner, beside a seam);
// shrunk, it is kept off the other monitors where it reaches onto one and
// fits on its own; then ClampWindowPosition, and the client area becomes
// the picture. A window whose client area is the picture already only
// gets the clamp.
TFormBounds FitWindowBounds(const platform::ScreenArea& Outer, int32_t ClientWidth, int32_t ClientHeight,
                            int32_t OutputWidth, int32_t OutputHeight,
                            const std::vector<platform::ScreenArea>& Monitors);

// A window's outer top-left (Outer, its frame included) raised to the
// desktop's top-left and lowered to its far edges less 50 (the desktop:
// the area round all the Monitors), so part of the window stays on the
// desktop. One that then stands on no monitor (where monitors of unlike
// sizes leave a corner of the desktop that none shows) is kept so on the
// nearest monitor. Outer moved so.
platform::ScreenArea ClampWindowPosition(platform::ScreenArea Outer,
                                         const std::vector<platform::ScreenArea>& Monitors);

// Where a saved place (Outer) opens: on no monitor there is now (one that
// has gone since), whole on the nearest; anywhere else, as the clamp keeps
// it (a window the player left partly off a monitor stays so).
platform::ScreenArea PlaceSavedWindow(platform::ScreenArea Outer,
                                      const std::vector<platform::ScreenArea>& Monitors);

// Whether any monitor shows some of Area.
bool OnAMonitor(const std::vector<platform::ScreenArea>& Monitors, platform::ScreenArea Area);

// Area moved the least way to stand whole within Monitor; one larger than
// the monitor, at the monitor's top-left that way.
platform::ScreenArea WholeOn(platform::ScreenArea Area, const platform::ScreenArea& Monitor);

// Where the window stood at each client size since it was last put
// anywhere but by a fit: a zoom back to a size returns the window to the
// pixel it stood on with it, whatever the fits between did to keep it on
// its monitor. A window moved otherwise (the player, its manager), or
// monitors changed, start it afresh.
class TFitPlaces {
 public:
  // Where a fit takes the window that stands at Now: where it stood with
  // the size Fitted gives, else Fitted (the fit's own rule).
  TFormBounds Fit(const TFormBounds& Now, const TFormBounds& Fitted, const std::vector<platform::ScreenArea>& Monitors);

 private:
  std::vector<TFormBounds> FPlaces;  // one a client size
  std::vector<platform::ScreenArea> FMonitors;
  TFormBounds FLast;  // where the last fit put the window
  bool FAny = false;
};

// What the window is when it closes, for the record it saves.
struct TFormSnapshot {
  bool Borderless = false;  // full screen
  TWindowState State = TWindowState::wsNormal;
  TFormBounds Current;      // position and client size now
  TFormBounds SavedBounds;  // remembered while normal
  int32_t Zoom = 1;
  std::string ConfigId;
  // The display tells no place (Wayland): the place saved before is kept.
  bool PlaceKnown = true;
  int32_t KeptLeft = 0;
  int32_t KeptTop = 0;
};

// The placement the window stores on closing: the current bounds when it is
// normal with its border, else the remembered ones; the zoom only in full
// screen or maximized; a minimized window is stored as normal and not full
// screen. Where the window's place is not known, the place kept is stored.
BasicGameFormConfig MakeFormConfig(const TFormSnapshot& Form);

// Reads "Form.ini": Valid only when [ID] Name is exactly the settings id and
// both client sizes are above 0. Every fault leaves Valid false.
BasicGameFormConfig ReadFormIni(const std::string& FileName);
// Writes the record's keys in their order as one save of the file; nothing
// and false when the record is not Valid, false (the file as it was) when the
// save fails.
bool WriteFormIni(const std::string& FileName, const BasicGameFormConfig& Config);
// That save: the file and the record's keys in their order (no values when
// the record is not Valid).
platform::IniSave FormIniSave(const std::string& FileName, const BasicGameFormConfig& Config);
