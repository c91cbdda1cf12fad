/*
 * Works out edges, overlaps and distances of screen rectangles, so that a window or box can be
 * matched to a monitor. Edges are half-open and summed in 64 bits, and SharedPixels and both
 * monitor searches build on them. MonitorOf ranks by overlap first and measures distance only when
 * no monitor shares a pixel.
 */
#include "platform/Monitors.h"

#include <algorithm>

namespace platform {

namespace {
// Left is widened before the addition, which could pass the 32-bit range; a negative width counts
// as zero, so the right edge is never left of Left.
int64_t RightOf(const ScreenArea& A) { return int64_t{A.Left} + std::max(0, A.Width); }
int64_t BottomOf(const ScreenArea& A) { return int64_t{A.Top} + std::max(0, A.Height); }

// How far a point lies outside the span [From, To) on one axis.
int64_t Outside(int64_t V, int64_t From, int64_t To) { return V < From ? From - V : V >= To ? V - To + 1 : 0; }
}  // namespace

int64_t SharedPixels(const ScreenArea& A, const ScreenArea& B) {
  const int64_t w = std::min(RightOf(A), RightOf(B)) - std::max<int64_t>(A.Left, B.Left);
  const int64_t h = std::min(BottomOf(A), BottomOf(B)) - std::max<int64_t>(A.Top, B.Top);
  // Both spans must be positive: areas apart on both axes would otherwise multiply two negatives
  // into an overlap.
  return w > 0 && h > 0 ? w * h : 0;
}

ScreenArea DesktopOf(const std::vector<ScreenArea>& Monitors) {
  if (Monitors.empty()) return {};
  int64_t left = Monitors[0].Left, top = Monitors[0].Top, right = RightOf(Monitors[0]), bottom = BottomOf(Monitors[0]);
  for (const ScreenArea& m : Monitors) {
    left = std::min<int64_t>(left, m.Left);
    top = std::min<int64_t>(top, m.Top);
    right = std::max(right, RightOf(m));
    bottom = std::max(bottom, BottomOf(m));
  }
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
          static_cast<int32_t>(bottom - top)};
}

ScreenArea MonitorOf(const std::vector<ScreenArea>& Monitors, const ScreenArea& Area) {
  if (Monitors.empty()) return {};
  const ScreenArea* best = &Monitors[0];
  int64_t most = -1;
  for (const ScreenArea& m : Monitors)
    if (const int64_t shared = SharedPixels(m, Area); shared > most) {
      most = shared;
      best = &m;
    }
  if (most > 0) return *best;
  // On none of them (an empty area, or one off every monitor): the nearest.
  const int64_t x = int64_t{Area.Left} + std::max(0, Area.Width) / 2;
  const int64_t y = int64_t{Area.Top} + std::max(0, Area.Height) / 2;
  double nearest = -1;
  for (const ScreenArea& m : Monitors) {
    // For a monitor spanning 0 to 1920, x = 1919 gives 0 and x = 1920 gives 1.
    const double dx = static_cast<double>(Outside(x, m.Left, RightOf(m)));
    const double dy = static_cast<double>(Outside(y, m.Top, BottomOf(m)));
    const double d = dx * dx + dy * dy;
    if (nearest < 0 || d < nearest) {
      nearest = d;
      best = &m;
    }
  }
  return *best;
}

}  // namespace platform
