#include "framework/FormConfig.h"

#include <algorithm>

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

TFormBounds FitWindowBounds(int32_t Left, int32_t Top, int32_t OuterWidth, int32_t OuterHeight,
                            int32_t ClientWidth, int32_t ClientHeight, int32_t OutputWidth,
                            int32_t OutputHeight, int32_t DesktopWidth, int32_t DesktopHeight) {
  // The centre of the outer rectangle (Left, Top)-(Left + W - 1, Top + H - 1).
  int32_t cx = Left + (OuterWidth - 1) / 2;
  int32_t cy = Top + (OuterHeight - 1) / 2;
  // The frame keeps its size around the new client area.
  int32_t w = OuterWidth + OutputWidth - ClientWidth;
  int32_t h = OuterHeight + OutputHeight - ClientHeight;
  int32_t left = cx - w / 2;
  int32_t top = cy - h / 2;
  if (left < 0) left = 0;
  if (left > DesktopWidth - 50) left = DesktopWidth - 50;
  if (top < 0) top = 0;
  if (top > DesktopHeight - 50) top = DesktopHeight - 50;
  return {left, top, OutputWidth, OutputHeight};
}

BasicGameFormConfig MakeFormConfig(const TFormSnapshot& Form) {
  BasicGameFormConfig c;
  const TFormBounds& b =
      (!Form.Borderless && Form.State == TWindowState::wsNormal) ? Form.Current : Form.SavedBounds;
  c.Left = b.Left;
  c.Top = b.Top;
  c.ClientWidth = b.ClientWidth;
  c.ClientHeight = b.ClientHeight;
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
