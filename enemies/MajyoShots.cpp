/*
 * Implements the witch's fireball, a pooled shot that is used again and again. LaunchMajyoShot
 * takes an idle one through a muzzle animation into flight; a golem, a big ball, the player or the
 * bottom of the field starts its burst, after which it hides and turns idle. Only in that idle
 * state does it answer msgIsFreeWitchShot, which is how a witch finds one to fire. Tick advances
 * the state first and then tests for collisions.
 */
#include "enemies/GeltoEnemies.h"
#include "enemies/Majyos.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/OhaGeltoDama.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"

namespace {

constexpr int32_t kShotRadius = 4;
constexpr int32_t kGolemProbeRadius = 6;
constexpr int32_t kFlyingBallProbeRadius = 7;
// Below the field: the fireball bursts.
constexpr double kBottom = 140.0;

}  // namespace

TMajyoShot::TMajyoShot() : TShadowedShot(otMajyoShot) {}

void TMajyoShot::Added() {
  TShadowedShot::Added();
  Chips = Osara->GetChips("enemy3.spr");
  ShadowChips = Chips;
  ShadowSprite->SetChip(ChipOf(ShadowChips, "mjfire_shadow"));
}

void TMajyoShot::StageStart() {
  ResetShot(kShotRadius);
  ShotState = wfIdle;
  HitBallID = -1;
  EraseKind = 0;
}

void TMajyoShot::SetFrames(const char* Name, uint8_t LoopMode) {
  if (!Sprite) return;
  TShadowedShot::SetFrames(Name, LoopMode);
  Sprite->SetPriority(5);
  Sprite->SetAlpha(100);
  if (ShadowSprite) {
    ShadowSprite->SetPriority(6);
    ShadowSprite->SetAlpha(60);
  }
}

// Dir is merely recorded in Heading and Direction; the speed set here is vertical whatever its
// value.
void TMajyoShot::LaunchMajyoShot(int32_t PX, int32_t PY, double Speed, uint8_t Dir) {
  X = PX;
  Y = PY;
  ShadowX = PX;
  ShadowY = PY;
  Heading = Dir;
  Direction = Dir;
  // The ball of fire is drawn 5 pixels above its point.
  ArcOffset = {0.0, -5.0};
  SpeedY = Speed;
  SpeedX = 0;
  SetFrames("mjfiremuzzle", lmOnce);
  UpdateSprites();
  ShotState = wfMuzzle;
  SetVisible(1);
  PlaySound("mjshot");
}

void TMajyoShot::Tick() {
  if (!Active) return;
  switch (ShotState) {
    case wfMuzzle:
      AnimateInPlace();
      if (AnimationEnded()) {
        SetFrames("mjfire1", lmLoop);
        ShotState = wfFlying;
        FlightStep();
      }
      break;
    case wfFlying: FlightStep(); break;
    case wfEraseStart: StartErase(); break;
    case wfErasing:
      AnimateInPlace();
      if (AnimationEnded()) ShotState = wfDone;
      break;
    case wfDone:
      SetVisible(0);
      ShotState = wfIdle;
      EraseKind = 0;
      break;
    default: break;
  }
  // Runs after the state step, so a shot that has just burst below the field is already in
  // wfErasing and is not tested again.
  ShotCollisions();
}

void TMajyoShot::FlightStep() {
  FlyOneFrame();
  if (Y > kBottom) {
    ShotState = wfEraseStart;
    StartErase();
  }
}

void TMajyoShot::StartErase() {
  // EraseKind has to be set before this call; 1 stands for a burst on a flying ball.
  SetFrames(EraseKind == 1 ? "mjfire_erase2" : "mjfire_erase1", lmOnce);
  ShotState = wfErasing;
}

void TMajyoShot::ShotCollisions() {
  if (Visible != 1 || (ShotState != wfMuzzle && ShotState != wfFlying) || !Board) return;
  // The golem swallows it; other obstacles are passed over.
  HitRadius = kGolemProbeRadius;
  if (TouchingOfType(otGolem)) {
    EraseKind = 0;
    StartErase();
    HitRadius = kShotRadius;
    return;
  }
  // A flying big ball bursts it and flies on; a ball that is not flying is erased by it.
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    auto* ball = dynamic_cast<TOhaGeltoDama*>(m);
    // Each mover is probed twice, with radius 7 and qkShot for a ball in flight, then with radius
    // 4 and hgBigBall. HitTest takes the key by reference, so it is set afresh for each probe.
    HitRadius = kFlyingBallProbeRadius;
    int key = qkShot;
    if (m->HitTest(this, key) != -1 && ball && ball->IsFlying()) {
      HitBallID = m->ID;
      EraseKind = 1;
      StartErase();
      break;
    }
    HitRadius = kShotRadius;
    key = hgBigBall;
    // Erase comes last in the condition, so it is tried only on a ball that is touched; if it
    // returns false the shot flies on.
    if (m->HitTest(this, key) != -1 && ball && ball->Erase()) {
      EraseKind = 0;
      StartErase();
      break;
    }
  }
  // HitTest passes HitRadius on, so a probe radius left behind would change the size at which
  // others meet the shot.
  HitRadius = kShotRadius;
}

bool TMajyoShot::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact:
      ShotState = wfEraseStart;
      StartErase();
      return true;
    case msgCanJumpOver: return true;
    case msgIsFreeWitchShot: return ShotState == wfIdle;
    case msgLoadStageSounds: return true;  // the witch registers "mjshot"
    default: return false;
  }
}

int TMajyoShot::HitTest(TMover* Other, int& Key) {
  if (ShotState == wfEraseStart || ShotState == wfErasing || ShotState == wfDone) return -1;
  return EnemyHitTest(Other, Key, true, true, true, HitRadius);
}
