/*
 * Flies one golem wave from its launch until it has covered its range, met a block or touched the
 * player, and then returns it to the idle pool. The golem calls LaunchGolemShot on a wave that
 * answered msgIsFreeGolemShot; Tick then drives WaveState and checks for blocks after each step.
 */
#include <cmath>

#include "enemies/GeltoEnemies.h"
#include "enemies/Golems.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"

namespace {

constexpr int32_t kWaveRadius = 2;
// The radius a wave feels blocks with.
constexpr int32_t kBlockProbeRadius = 6;

}  // namespace

TGolemShot::TGolemShot() : TShadowedShot(otGolemShot) {}

void TGolemShot::Added() {
  TShadowedShot::Added();
  Chips = Osara->GetChips("boss1.spr");
  ShadowChips = Osara->GetChips("shadows.spr");
  ShadowSprite->SetChip(ChipOf(ShadowChips, "shadow3"));
  ShadowSprite->SetAlpha(30);
}

void TGolemShot::StageStart() {
  ResetShot(kWaveRadius);
  WaveState = gwIdle;
}

// Only stores the flight data; SpeedX and SpeedY are worked out from Angle and WaveSpeed on the
// first Tick. MoveStart is the point ReachedRange measures from.
void TGolemShot::LaunchGolemShot(uint8_t Kind, int32_t PX, int32_t PY, double NewAngle, double Speed,
                                 int32_t NewRange) {
  X = PX;
  ShadowX = PX;
  Y = PY;
  ShadowY = PY;
  MoveStart = {PX, PY};
  ArcOffset = {};
  WaveKind = Kind;
  Angle = NewAngle;
  WaveSpeed = Speed;
  Range = NewRange;
  SetFrames("golemwave1", lmOnce);
  UpdateSprites();
  WaveState = gwLaunch;
  SetVisible(1);
}

// Angle is in radians with 0 to the right; since Y grows downwards, larger angles turn towards the
// bottom of the picture.
void TGolemShot::SetWaveVelocity() {
  SpeedX = WaveSpeed * std::cos(Angle);
  SpeedY = WaveSpeed * std::sin(Angle);
}

// Straight distance from the launch point. At 1.5 pixels a frame a range of 55 takes about 37
// flying frames.
bool TGolemShot::ReachedRange() const {
  return PointDistance(MoveStart.X, MoveStart.Y, RoundInt(X), RoundInt(Y)) >= Range;
}

void TGolemShot::StartErase() {
  WaveState = gwErase;
  SetFrames("gs_erase", lmOnce);
  if (ShadowSprite) ShadowSprite->SetChip(ChipOf(ShadowChips, "shadow3"));
  WaveState = gwErasing;
}

void TGolemShot::Tick() {
  if (!Active) return;
  RunState();
  // Runs after the state step, so a wave launched against a block is already erased on its first
  // tick, before it moves.
  BlockCheck();
}

void TGolemShot::RunState() {
  switch (WaveState) {
    case gwIdle: return;
    case gwLaunch:
      SetWaveVelocity();
      SetFrames("golemwave1", lmOnce);
      WaveState = gwAppear;
      // Runs the next state in the same tick, so the launch costs no frame of its own.
      RunState();
      return;
    case gwAppear:
      AnimateInPlace();
      if (AnimationEnded()) {
        SetFrames("golemwave1", lmLoop);
        WaveState = gwFlying;
        RunState();
      }
      return;
    case gwFlying:
      FlyOneFrame();
      if (ReachedRange()) StartErase();
      return;
    case gwErase: StartErase(); return;
    case gwErasing:
      AnimateInPlace();
      if (AnimationEnded()) WaveState = gwDone;
      return;
    case gwDone:
      SetVisible(0);
      WaveState = gwIdle;
      return;
    default: return;
  }
}

void TGolemShot::BlockCheck() {
  if (Visible != 1 || (WaveState != gwAppear && WaveState != gwFlying) || !Board) return;
  // The wider radius holds only for the block query; it must go back to 2 afterwards, or the wave
  // would hit other movers from too far away.
  HitRadius = kBlockProbeRadius;
  if (TouchingOfType(otBlock)) StartErase();
  HitRadius = kWaveRadius;
}

bool TGolemShot::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact: StartErase(); return true;
    case msgLoadStageSounds: LoadStageSounds(); return true;
    case msgIsFreeGolemShot: return WaveState == gwIdle;
    default: return false;
  }
}

int TGolemShot::HitTest(TMover* Other, int& Key) {
  if (WaveState == gwErase || WaveState == gwErasing || WaveState == gwDone) return -1;
  return EnemyHitTest(Other, Key, true, true, true, HitRadius);
}
