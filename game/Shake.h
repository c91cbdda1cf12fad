#pragma once
// The playfield shake: the playfield screen jolts up and down in a fixed
// pattern for a number of rounds (the golem's shock waves start it). The game
// scene holds it as its own and steps it once per frame at the end of its tick.
#include <cstdint>

#include "framework/BasicGames.h"

class TPlayfieldShake {
 public:
  virtual ~TPlayfieldShake() = default;

  int32_t ShakeCycles = -1;  // remaining rounds; -1 no shake
  int32_t ShakePhase = 0;    // step within the round
  int32_t ShakeDelay = 0;    // frames to wait before the round's steps
  TPoint ShakeHome;          // the scroll position to return to

  // A shake of Cycles long rounds and one short one; a second start while one
  // runs keeps the first home position.
  void StartShake(int32_t Cycles);
  // The screen back home; no shake.
  void EndShake();
  // One frame of the shake.
  void ShakeStep();

  // The playfield screen's scroll position.
  virtual TPoint ShakeScroll() const = 0;
  virtual void SetScroll(const TPoint& P) = 0;
};
