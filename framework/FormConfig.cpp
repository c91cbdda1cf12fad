#include "framework/FormConfig.h"

#include <algorithm>
#include <string>

#include "platform/IniFile.h"

TWindowState IntToWindowState(int32_t Code) {
  switch (Code) {
    case 1: return TWindowState::wsMinimized;
    case 2: return TWindowState::wsMaximized;
    default: return TWindowState::wsNormal;
  }
}

int32_t WindowStateToInt(TWindowState State) { return static_cast<int32_t>(State); }

int32_t ZoomFor(int32_t AreaWidth, int32_t AreaHeight, int32_t PictureWidth, int32_t PictureHeight) {
  if (PictureWidth <= 0 || PictureHeight <= 0) return 1;
  return std::max(1, std::min(AreaWidth / PictureWidth, AreaHeight / PictureHeight));
}

namespace {
// Half of V rounded down, below 0 too.
int32_t HalfDown(int32_t V) { return V >= 0 ? V / 2 : -((1 - V) / 2); }

// Whether any monitor holds some of the area.
bool OnAMonitor(const std::vector<platform::ScreenArea>& Monitors, const platform::ScreenArea& Area) {
  for (const platform::ScreenArea& m : Monitors)
    if (platform::SharedPixels(m, Area) > 0) return true;
  return false;
}

// One axis of the window (its start and size) kept within its monitor's
// span [Own, Own + OwnSize) where it fits there and reaches beyond it onto
// another monitor; Beyond gives the area past the monitor's edge from a
// start and a size along the axis.
template <class BeyondFn>
void KeepOnOwnMonitor(int32_t& Start, int32_t Size, int32_t Own, int32_t OwnSize,
                      const std::vector<platform::ScreenArea>& Monitors, BeyondFn Beyond) {
  if (Size > OwnSize) return;
  const int64_t end = int64_t{Start} + Size, ownEnd = int64_t{Own} + OwnSize;
  if (Start < Own && OnAMonitor(Monitors, Beyond(Start, Own - Start)))
    Start = Own;
  else if (end > ownEnd &&
           OnAMonitor(Monitors, Beyond(static_cast<int32_t>(ownEnd), static_cast<int32_t>(end - ownEnd))))
    Start = static_cast<int32_t>(ownEnd - Size);
}

void ClampTo(int32_t& Left, int32_t& Top, const platform::ScreenArea& Area) {
  // In 64 bits: a saved place may be anywhere an integer reaches.
  const int64_t right = int64_t{Area.Left} + Area.Width - 50;
  const int64_t bottom = int64_t{Area.Top} + Area.Height - 50;
  if (Left < Area.Left) Left = Area.Left;
  if (Left > right) Left = static_cast<int32_t>(right);
  if (Top < Area.Top) Top = Area.Top;
  if (Top > bottom) Top = static_cast<int32_t>(bottom);
}
}  // namespace

TFormBounds FitWindowBounds(int32_t Left, int32_t Top, int32_t OuterWidth, int32_t OuterHeight,
                            int32_t ClientWidth, int32_t ClientHeight, int32_t OutputWidth,
                            int32_t OutputHeight, const std::vector<platform::ScreenArea>& Monitors) {
  // A window that already shows the picture has nothing to fit: it stays
  // where it is, so a saved placement comes back to the pixel.
  if (ClientWidth == OutputWidth && ClientHeight == OutputHeight) {
    ClampWindowPosition(Left, Top, OuterWidth, OuterHeight, Monitors);
    return {Left, Top, OutputWidth, OutputHeight};
  }
  // The frame keeps its size around the new client area, and its centre
  // pixel: the middle one of the outer rectangle (Left, Top)-(Left + W - 1,
  // Top + H - 1), rounded down, is the same pixel before and after. Taken the
  // same way both times, a zoom in and back out returns the window to the
  // pixel it stood on, whatever the sizes.
  const int32_t w = OuterWidth + OutputWidth - ClientWidth;
  const int32_t h = OuterHeight + OutputHeight - ClientHeight;
  int32_t left = Left + HalfDown(OuterWidth - 1) - HalfDown(w - 1);
  int32_t top = Top + HalfDown(OuterHeight - 1) - HalfDown(h - 1);
  // The window stays on the monitor it stands on where it fits there,
  // rather than reaching across onto the next one; past the desktop's own
  // edges only the desktop's rule holds.
  const platform::ScreenArea own = platform::MonitorOf(Monitors, {Left, Top, OuterWidth, OuterHeight});
  KeepOnOwnMonitor(left, w, own.Left, own.Width, Monitors,
                   [&](int32_t from, int32_t size) { return platform::ScreenArea{from, top, size, h}; });
  KeepOnOwnMonitor(top, h, own.Top, own.Height, Monitors,
                   [&](int32_t from, int32_t size) { return platform::ScreenArea{left, from, w, size}; });
  ClampWindowPosition(left, top, w, h, Monitors);
  return {left, top, OutputWidth, OutputHeight};
}

void ClampWindowPosition(int32_t& Left, int32_t& Top, int32_t Width, int32_t Height,
                         const std::vector<platform::ScreenArea>& Monitors) {
  ClampTo(Left, Top, platform::DesktopOf(Monitors));
  const platform::ScreenArea at{Left, Top, std::max(1, Width), std::max(1, Height)};
  if (!Monitors.empty() && !OnAMonitor(Monitors, at)) ClampTo(Left, Top, platform::MonitorOf(Monitors, at));
}

BasicGameFormConfig MakeFormConfig(const TFormSnapshot& Form) {
  BasicGameFormConfig c;
  const TFormBounds& b =
      (!Form.Borderless && Form.State == TWindowState::wsNormal) ? Form.Current : Form.SavedBounds;
  c.Left = b.Left;
  c.Top = b.Top;
  c.ClientWidth = b.ClientWidth;
  c.ClientHeight = b.ClientHeight;
  if (!Form.PlaceKnown) {
    c.Left = Form.KeptLeft;
    c.Top = Form.KeptTop;
  }
  c.FullScreen = Form.Borderless;
  c.FullScreenZoom = (Form.Borderless || Form.State == TWindowState::wsMaximized) ? Form.Zoom : 0;
  c.WindowState = Form.State;
  if (Form.State == TWindowState::wsMinimized) {
    c.WindowState = TWindowState::wsNormal;
    c.FullScreen = false;
  }
  c.Valid = true;
  c.ID = Form.ConfigId;
  return c;
}

BasicGameFormConfig ReadFormIni(const std::string& FileName) {
  BasicGameFormConfig c;
  if (FileName.empty()) return c;
  platform::IniFile ini(FileName);
  c.ID = ini.ReadString("ID", "Name", "");
  if (c.ID != kFormConfigId) return c;
  c.Left = ini.ReadInteger("Form", "Left", 0);
  c.Top = ini.ReadInteger("Form", "Top", 0);
  c.ClientWidth = ini.ReadInteger("Form", "ClientWidth", 0);
  c.ClientHeight = ini.ReadInteger("Form", "ClientHeight", 0);
  // A client area of no size (or a negative one) is no placement.
  if (c.ClientWidth <= 0 || c.ClientHeight <= 0) return c;
  c.WindowState = IntToWindowState(ini.ReadInteger("Form", "WindowState", 0));
  c.FullScreen = ini.ReadBool("Form", "FullScreen", false);
  c.FullScreenZoom = ini.ReadInteger("Form", "FullScreenZoom", 0);
  c.Valid = true;
  return c;
}

bool WriteFormIni(const std::string& FileName, const BasicGameFormConfig& Config) {
  if (!Config.Valid || FileName.empty()) return false;
  platform::IniFile ini(FileName);
  // One save of the whole record, so a failed write never leaves half a placement.
  auto number = [](int32_t v) { return std::to_string(v); };
  return ini.WriteValues({{"ID", "Name", Config.ID},
                          {"Form", "Left", number(Config.Left)},
                          {"Form", "Top", number(Config.Top)},
                          {"Form", "ClientWidth", number(Config.ClientWidth)},
                          {"Form", "ClientHeight", number(Config.ClientHeight)},
                          {"Form", "FullScreen", Config.FullScreen ? "1" : "0"},
                          {"Form", "FullScreenZoom", number(Config.FullScreenZoom)},
                          {"Form", "WindowState", number(WindowStateToInt(Config.WindowState))}});
}
