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
}  // namespace

TFormBounds FitWindowBounds(int32_t Left, int32_t Top, int32_t OuterWidth, int32_t OuterHeight,
                            int32_t ClientWidth, int32_t ClientHeight, int32_t OutputWidth,
                            int32_t OutputHeight, int32_t DesktopWidth, int32_t DesktopHeight) {
  // A window that already shows the picture has nothing to fit: it stays
  // where it is, so a saved placement comes back to the pixel.
  if (ClientWidth == OutputWidth && ClientHeight == OutputHeight) {
    ClampWindowPosition(Left, Top, DesktopWidth, DesktopHeight);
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
  ClampWindowPosition(left, top, DesktopWidth, DesktopHeight);
  return {left, top, OutputWidth, OutputHeight};
}

void ClampWindowPosition(int32_t& Left, int32_t& Top, int32_t DesktopWidth, int32_t DesktopHeight) {
  if (Left < 0) Left = 0;
  if (Left > DesktopWidth - 50) Left = DesktopWidth - 50;
  if (Top < 0) Top = 0;
  if (Top > DesktopHeight - 50) Top = DesktopHeight - 50;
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
