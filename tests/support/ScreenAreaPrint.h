#pragma once
// How a test's failure tells a rectangle of the screen: its size and place.
#include <ostream>

#include "platform/Monitors.h"

namespace platform {
inline void PrintTo(const ScreenArea& A, std::ostream* Os) {
  *Os << A.Width << " x " << A.Height << " at " << A.Left << "," << A.Top;
}
}  // namespace platform
