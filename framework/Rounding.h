#pragma once
// Number rules that the whole game shares.
#include <cmath>
#include <cstdint>

// A real to an integer: halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline int64_t RoundHalfEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }
inline int RoundInt(double v) { return static_cast<int>(std::nearbyint(v)); }

// Frames a straight move takes: Trunc(distance / speed), divided in extended
// precision as the game always did. 12 px at 0.8 takes 14 frames (a plain
// double division gives 15).
inline int TruncFrames(double distance, double speed) {
  long double q = static_cast<long double>(distance) / static_cast<long double>(speed);
  return static_cast<int>(q);
}

// Trunc towards zero of a real, as an integer.
inline int TruncInt(double v) { return static_cast<int>(v); }
