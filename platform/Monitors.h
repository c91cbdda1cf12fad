#pragma once
// The monitors of the desktop: each one's area of the screen, the desktop
// round them all, and the monitor an area stands on.
#include <cstdint>
#include <vector>

namespace platform {

// A rectangle of the screen in pixels: its top-left corner and its size.
struct ScreenArea {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// The pixels two areas share.
int64_t SharedPixels(const ScreenArea& A, const ScreenArea& B);
// The desktop: the smallest area round every monitor (none: an empty area).
ScreenArea DesktopOf(const std::vector<ScreenArea>& Monitors);
// The monitor that holds most of Area; where none holds any of it, the one
// nearest to Area's middle; the first of equals. None: an empty area.
ScreenArea MonitorOf(const std::vector<ScreenArea>& Monitors, const ScreenArea& Area);

}  // namespace platform
