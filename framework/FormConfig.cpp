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

// One way of the window (its start and size) on its monitor's span [Own,
// Own + OwnSize), where it fits there: whole within it when Whole, else
// only where it reaches beyond it onto another monitor; Beyond gives the
// area past the monitor's edge from a start and a size along the way.
template <class BeyondFn>
void KeepOnOwnMonitor(int32_t& Start, int32_t Size, int32_t Own, int32_t OwnSize, bool Whole,
                      const std::vector<platform::ScreenArea>& Monitors, BeyondFn Beyond) {
  if (Size > OwnSize) return;
  const int64_t end = int64_t{Start} + Size, ownEnd = int64_t{Own} + OwnSize;
  if (Start < Own && (Whole || OnAMonitor(Monitors, Beyond(Start, Own - Start))))
    Start = Own;
  else if (end > ownEnd &&
           (Whole || OnAMonitor(Monitors, Beyond(static_cast<int32_t>(ownEnd), static_cast<int32_t>(end - ownEnd)))))
    Start = static_cast<int32_t>(ownEnd - Size);
}

// One way of an area (start, size) moved the least to stand within
// [From, From + Span), or at From where it is larger.
int32_t WithinSpan(int32_t Start, int32_t Size, int32_t From, int32_t Span) {
  const int64_t last = int64_t{From} + Span - std::max(0, Size);
  if (Start > last) Start = static_cast<int32_t>(last);
  return std::max(Start, From);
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

bool OnAMonitor(const std::vector<platform::ScreenArea>& Monitors, platform::ScreenArea Area) {
  // (An area of no size is taken as its corner pixel.)
  Area.Width = std::max(1, Area.Width);
  Area.Height = std::max(1, Area.Height);
  for (const platform::ScreenArea& m : Monitors)
    if (platform::SharedPixels(m, Area) > 0) return true;
  return false;
}

platform::ScreenArea WholeOn(platform::ScreenArea Area, const platform::ScreenArea& Monitor) {
  Area.Left = WithinSpan(Area.Left, Area.Width, Monitor.Left, Monitor.Width);
  Area.Top = WithinSpan(Area.Top, Area.Height, Monitor.Top, Monitor.Height);
  return Area;
}

TFormBounds FitWindowBounds(const platform::ScreenArea& Outer, int32_t ClientWidth, int32_t ClientHeight,
                            int32_t OutputWidth, int32_t OutputHeight,
                            const std::vector<platform::ScreenArea>& Monitors) {
  // A window that already shows the picture has nothing to fit: it stays
  // where it is, so a saved placement comes back to the pixel.
  if (ClientWidth == OutputWidth && ClientHeight == OutputHeight) {
    const platform::ScreenArea kept = ClampWindowPosition(Outer, Monitors);
    return {kept.Left, kept.Top, OutputWidth, OutputHeight};
  }
  // The frame keeps its size around the new client area, and its centre
  // pixel: the middle one of the outer rectangle (Left, Top)-(Left + W - 1,
  // Top + H - 1), rounded down, is the same pixel before and after. Taken the
  // same way both times, a zoom in and back out returns the window to the
  // pixel it stood on, whatever the sizes.
  const int32_t w = Outer.Width + OutputWidth - ClientWidth;
  const int32_t h = Outer.Height + OutputHeight - ClientHeight;
  int32_t left = Outer.Left + HalfDown(Outer.Width - 1) - HalfDown(w - 1);
  int32_t top = Outer.Top + HalfDown(Outer.Height - 1) - HalfDown(h - 1);
  // The window stays on the monitor it stands on where it fits there:
  // grown, whole on it, so no zoom in puts the picture past an edge;
  // shrunk, off the next monitor rather than reaching across onto it.
  const platform::ScreenArea own = platform::MonitorOf(Monitors, Outer);
  KeepOnOwnMonitor(left, w, own.Left, own.Width, w > Outer.Width, Monitors,
                   [&](int32_t from, int32_t size) { return platform::ScreenArea{from, top, size, h}; });
  KeepOnOwnMonitor(top, h, own.Top, own.Height, h > Outer.Height, Monitors,
                   [&](int32_t from, int32_t size) { return platform::ScreenArea{left, from, w, size}; });
  const platform::ScreenArea kept = ClampWindowPosition({left, top, w, h}, Monitors);
  return {kept.Left, kept.Top, OutputWidth, OutputHeight};
}

platform::ScreenArea ClampWindowPosition(platform::ScreenArea Outer,
                                         const std::vector<platform::ScreenArea>& Monitors) {
  ClampTo(Outer.Left, Outer.Top, platform::DesktopOf(Monitors));
  if (!Monitors.empty() && !OnAMonitor(Monitors, Outer))
    ClampTo(Outer.Left, Outer.Top, platform::MonitorOf(Monitors, Outer));
  return Outer;
}

platform::ScreenArea PlaceSavedWindow(platform::ScreenArea Outer,
                                      const std::vector<platform::ScreenArea>& Monitors) {
  if (!Monitors.empty() && !OnAMonitor(Monitors, Outer)) return WholeOn(Outer, platform::MonitorOf(Monitors, Outer));
  return ClampWindowPosition(Outer, Monitors);
}

TFormBounds TFitPlaces::Fit(const TFormBounds& Now, const TFormBounds& Fitted,
                            const std::vector<platform::ScreenArea>& Monitors) {
  if (!FAny || Now != FLast || Monitors != FMonitors) {
    FPlaces.clear();
    FMonitors = Monitors;
  }
  auto placeOf = [&](int32_t w, int32_t h) {
    return std::find_if(FPlaces.begin(), FPlaces.end(),
                        [&](const TFormBounds& b) { return b.ClientWidth == w && b.ClientHeight == h; });
  };
  if (auto at = placeOf(Now.ClientWidth, Now.ClientHeight); at != FPlaces.end())
    *at = Now;
  else
    FPlaces.push_back(Now);
  TFormBounds to = Fitted;
  if (Fitted.ClientWidth != Now.ClientWidth || Fitted.ClientHeight != Now.ClientHeight)
    if (auto at = placeOf(Fitted.ClientWidth, Fitted.ClientHeight); at != FPlaces.end()) to = *at;
  FLast = to;
  FAny = true;
  return to;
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
  // One save of the whole record, so a failed write never leaves half a placement.
  return FormIniSave(FileName, Config).Write();
}

platform::IniSave FormIniSave(const std::string& FileName, const BasicGameFormConfig& Config) {
  platform::IniSave save{FileName, {}};
  if (!Config.Valid) return save;
  auto number = [](int32_t v) { return std::to_string(v); };
  save.Values = {{"ID", "Name", Config.ID},
                 {"Form", "Left", number(Config.Left)},
                 {"Form", "Top", number(Config.Top)},
                 {"Form", "ClientWidth", number(Config.ClientWidth)},
                 {"Form", "ClientHeight", number(Config.ClientHeight)},
                 {"Form", "FullScreen", Config.FullScreen ? "1" : "0"},
                 {"Form", "FullScreenZoom", number(Config.FullScreenZoom)},
                 {"Form", "WindowState", number(WindowStateToInt(Config.WindowState))}};
  return save;
}
