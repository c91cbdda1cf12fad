#include "game/Shake.h"

namespace {
// The offsets of a round, each measured from the home position.
constexpr int32_t kLongRound[] = {-2, 1, -1, 1, -1, 2, -1};
constexpr int32_t kShortRound[] = {-2, 2, -2, 1};
constexpr int32_t kRoundDelay = 2;
}  // namespace

void TPlayfieldShake::StartShake(int32_t Cycles) {
  if (ShakeCycles < 0) ShakeHome = ShakeScroll();
  ShakeCycles = Cycles;
  ShakePhase = 0;
  ShakeDelay = kRoundDelay;
}

void TPlayfieldShake::EndShake() {
  SetScroll(ShakeHome);
  ShakeCycles = -1;
}

void TPlayfieldShake::ShakeStep() {
  if (ShakeCycles < 0) return;
  if (ShakeDelay > 0) {
    --ShakeDelay;
    return;
  }
  const bool last = ShakeCycles == 0;
  const int32_t length = last ? 4 : 7;
  if (ShakePhase >= 0 && ShakePhase < length) {
    const int32_t offset = last ? kShortRound[ShakePhase] : kLongRound[ShakePhase];
    SetScroll({ShakeHome.X, ShakeHome.Y + offset});
    ++ShakePhase;
    return;
  }
  // The round has run out: this frame only ends it.
  ShakeDelay = kRoundDelay;
  ShakePhase = 0;
  --ShakeCycles;
  if (ShakeCycles < 0) EndShake();
}
