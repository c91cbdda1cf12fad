/*
 * Runs a stationary shooter and the flames that all such shooters share. TFirePole steps through
 * PoleState in Tick: it counts down while waiting, and at one point of its firing animation it
 * looks on the board for an idle flame and launches it. TFirePoleShot goes from idle through
 * muzzle and flight to erasure and back to idle, so the flames made in TFirePole::StageStart are
 * reused during the stage. The roster places a pillar first and calls StageStart afterwards, which
 * resets the rhythm but keeps the position. A ball hit leads to Defeat, which reports to the
 * roster, and FallStep then runs until the cell is freed.
 */
#include "enemies/FirePoles.h"

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

constexpr int32_t kPoleRadius = 6;
constexpr int32_t kShotRadius = 5;
constexpr int32_t kShotRadiusForBall = 8;
// ShotHitsSomething probes with this radius under the qkShot key, two pixels wider than its
// obstacle probe of 5.
constexpr int32_t kBallProbeRadius = 7;
constexpr int kShotsPerPole = 3;
// A flame is gone once it is this far beyond the picture's edges.
constexpr double kLeftEdge = -20.0;
constexpr double kRightEdge = 170.0;

}  // namespace

// ---------------------------------------------------------------- TFirePole

TFirePole::TFirePole() {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = otFirePole;
  Gravity = 1.0;
  OwnerRoster = nullptr;
}

uint8_t TFirePole::FacingFromName(const std::string& Name) {
  return Name == "right" ? dirRight : dirLeft;
}

void TFirePole::Added() { AddHidden(false); }

// The name is picked by Direction at the moment of the call, so Direction has to be set first, as
// PlaceFirePole does. Without a scene or a sprite nothing changes.
void TFirePole::LoadFrames(const char* Left, const char* Right, uint8_t LoopMode) {
  if (!Osara || !Sprite) return;
  if (!Chips) Chips = Osara->GetChips("enemy3.spr");
  Sprite->SetChip(ChipOf(Chips, Direction == dirRight ? Right : Left));
  Sprite->LoopMode = LoopMode;
}

bool TFirePole::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                                  const std::string& /*ParamB*/) {
  // A second placement is refused before the count below is raised, so a placed pillar adds one to
  // RemainingCount and Defeat takes that one off again.
  if (Placed == 1) return false;
  HomeCell = {Col, Row};
  PlaceFirePole(Col, Row, FacingFromName(ParamA));
  SetVisible(1);
  Placed = 1;
  if (OwnerRoster) ++OwnerRoster->RemainingCount;
  return true;
}

void TFirePole::PlaceFirePole(int32_t Col, int32_t Row, uint8_t Facing) {
  Heading = Facing;
  Direction = Facing;
  Cell = {Col, Row};
  TargetCell = {Col, Row};
  TPoint a;
  // The anchor is the cell's corner plus (6, 8); after the shift below, the pillar's point lies at
  // the corner plus (5, 8).
  CellToAnchor(Cell, a);
  // The pillar stands one pixel left of its anchor.
  X = a.X - 1;
  Y = a.Y;
  ArcOffset = {};
  BounceOffset = {};
  ShadowX = RoundInt(X);
  ShadowY = RoundInt(Y);
  SpeedX = 0;
  SpeedY = 0;
  if (Osara && !ShadowChips) ShadowChips = Osara->GetChips("shadows.spr");
  if (ShadowSprite) ShadowSprite->SetChip(ChipOf(ShadowChips, "shadow8"));
  LoadFrames("firepole_ls", "firepole_rs", lmLoop);
  if (Sprite) Sprite->ResetAnimation();
  if (ShadowSprite) ShadowSprite->ResetAnimation();
  UpdateSprites();
  if (Sprite) Sprite->SetVisible(1);
  if (ShadowSprite) ShadowSprite->SetVisible(0);
}

void TFirePole::StageStart() {
  Activate();
  HitRadius = kPoleRadius;
  // Reopens PlaceAtWithParams, which refuses while Placed is 1. The position from the earlier
  // placement stays.
  Placed = 0;
  Dying = 0;
  if (Sprite) Sprite->ResetAnimation();
  if (ShadowSprite) ShadowSprite->ResetAnimation();
  PoleState = fpWaiting;
  FirePeriod = 120;
  // The random first wait sets pillars that start together out of step; later waits use
  // FirePeriod.
  FireCountdown = Random(480);
  ShotSpeed = 4.8;
  SetVisible(1);
  if (!OwnerRoster) return;
  // The roster's start loop runs to the member count it took beforehand, so it does not reach
  // flames added here; they are reset on the spot instead.
  for (int i = 0; i < kShotsPerPole; ++i) {
    OwnerRoster->AddPooledMember<TFirePoleShot>()->StageStart();
  }
}

void TFirePole::LoadStageSounds() {
  if (Osara && Osara->QD)
    Osara->QD->LoadSound("polefire", platform::JoinPath(Osara->SoundDir, "polefire.wav"), 1, 0, "STAGE");
}

void TFirePole::Tick() {
  if (!Active) return;
  switch (PoleState) {
    case fpWaiting:
      UpdateSprites();
      if (Sprite) Sprite->Animate();
      if (ShadowSprite) ShadowSprite->Animate();
      // The cases below fall through, so firing begins in the same tick the countdown runs out. A
      // starting value of 0 or 1 therefore begins firing on the first tick.
      --FireCountdown;
      if (FireCountdown > 0) break;
      FireCountdown = FirePeriod;
      PoleState = fpStartFiring;
      [[fallthrough]];
    case fpStartFiring:
      LoadFrames("firepole_l", "firepole_r", lmOnce);
      PoleState = fpFiring;
      [[fallthrough]];
    case fpFiring:
      if (!Sprite) break;
      Sprite->Animate();
      // Testing the timer as well as the frame picks one moment of frame 4; the frame alone would
      // launch a flame on each tick it stays up.
      if (Sprite->FrameIndex == 4 && Sprite->FrameTimer == 1) FireShot();
      // Without its chip the firing has nothing to play and ends at once.
      if (Sprite->AnimEnded || !Sprite->Chip) PoleState = fpEndFiring;
      break;
    case fpEndFiring:
      LoadFrames("firepole_ls", "firepole_rs", lmOnce);
      // Restarts the wait from the end of the firing, so the length of the firing animation comes
      // on top of FirePeriod between two flames.
      FireCountdown = FirePeriod;
      PoleState = fpWaiting;
      break;
    case fpHit: Defeat(); break;
    case fpFalling: FallStep(); break;
    default: break;
  }
}

// Asks the movers in board order and takes the first that answers as idle; the cast confirms its
// class before the launch. The flame starts 7 pixels out on the facing side and 2 above the
// pillar's point: from (60, 40) facing left that is (53, 38).
void TFirePole::FireShot() {
  if (!Board) return;
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    if (!m->HandleMessage(msgIsIdleFireShot)) continue;
    auto* shot = dynamic_cast<TFirePoleShot*>(m);
    if (!shot) continue;
    const int32_t dx = Direction == dirRight ? 7 : -7;
    shot->LaunchShot(RoundInt(X) + dx, RoundInt(Y) - 2, ShotSpeed, Direction == dirRight ? dirRight : dirLeft);
    return;
  }
}

bool TFirePole::HandleMessage(int Code) {
  switch (Code) {
    case msgBallHit:
      PoleState = fpHit;
      Defeat();
      HitReaction = hrDefeated;
      return true;
    case msgLoadStageSounds:
      LoadStageSounds();
      return true;
    default: return false;
  }
}

// The roster report balances the count raised at placement and may broadcast the all-defeated
// message before this method returns. The first fall step runs at once, in the frame of the hit.
void TFirePole::Defeat() {
  LoadFrames("firepoledmg_l", "firepoledmg_r", lmOnce);
  PoleState = fpFalling;
  StartKnockUp();
  Dying = 1;
  if (TEnemyCounter* counter = EnemyCounter()) counter->OnEnemyDefeated(*this);
  if (OwnerRoster) OwnerRoster->EnemyDefeated();
  PlaySound("enemydamaged");
  FallStep();
}

// Until FallFrame answers true the cell stays blocked, so a pillar still in the air keeps walkers
// out.
void TFirePole::FallStep() {
  if (FallFrame()) {
    PoleState = fpGone;
    SetVisible(0);
    // The pillar's object chip goes: walkers may enter its cell from now on.
    if (Board) Board->ReleaseObstacleCell(PixelCell({RoundInt(X), RoundInt(Y)}));
  }
}

void TFirePole::UpdateSprites() {
  if (Sprite) {
    Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx));
    Sprite->SetY(RoundInt(Y + ArcOffset.dy + BounceOffset.dy));
  }
  if (ShadowSprite && ShadowSprite->Visible) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    ShadowSprite->SetY(RoundInt(ShadowY));
  }
}

void TFirePole::SetVisible(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
  // The pillar's shadow is never shown.
  if (ShadowSprite) ShadowSprite->SetVisible(0);
}

void TFirePole::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 6;
  P.Y += 8;
}

int TFirePole::HitTest(TMover* Other, int& Key) { return EnemyHitTest(Other, Key, true, true, true, HitRadius); }

void TFirePole::SetDrawOrder(int32_t Z) { DrawOverShadow(Z); }


// ---------------------------------------------------------------- TFirePoleShot

TFirePoleShot::TFirePoleShot() : TShadowedShot(otFirePoleShot) {}

void TFirePoleShot::StageStart() {
  ResetShot(kShotRadius);
  ShotState = fsIdle;
}

void TFirePoleShot::LoadFrames(const char* Left, const char* Right, uint8_t LoopMode) {
  if (!Osara || !Sprite) return;
  if (!Chips) Chips = Osara->GetChips("enemy3.spr");
  const bool right = Direction == dirRight;
  Sprite->SetChip(ChipOf(Chips, right ? Right : Left));
  Sprite->LoopMode = LoopMode;
  ShadowSprite->SetChip(ChipOf(Chips, right ? "fireshadow_r" : "fireshadow_l"));
}

// Direction is set before LoadFrames, which picks the picture from it, and SpeedY stays 0 so the
// flame keeps to its row. ShotState leaves fsIdle here, so the next FireShot passes over this
// flame.
void TFirePoleShot::LaunchShot(int32_t PX, int32_t PY, double Speed, uint8_t Facing) {
  X = PX;
  ShadowX = PX;
  Y = PY;
  ShadowY = PY;
  Heading = Facing;
  Direction = Facing;
  // The flame is drawn 5 pixels above its point, its shadow at it.
  ArcOffset = {0.0, -5.0};
  SpeedX = Facing == dirRight ? Speed : -Speed;
  SpeedY = 0;
  LoadFrames("firemuzzle_l", "firemuzzle_r", lmOnce);
  UpdateSprites();
  ShotState = fsMuzzle;
  SetVisible(1);
  PlaySound("polefire");
}

void TFirePoleShot::Tick() {
  if (!Active) return;
  switch (ShotState) {
    // The muzzle flash stands still; on the tick it ends the flame already takes its first flight
    // step.
    case fsMuzzle:
      AnimateInPlace();
      if (!AnimationEnded()) break;
      LoadFrames("fire_l", "fire_r", lmLoop);
      ShotState = fsFlying;
      FlightStep();
      break;
    case fsFlying: FlightStep(); break;
    case fsErase:
      LoadFrames("fireerase_l", "fireerase_r", lmOnce);
      ShotState = fsErasing;
      [[fallthrough]];
    case fsErasing:
      AnimateInPlace();
      if (AnimationEnded()) ShotState = fsDone;
      break;
    // The flame is hidden one tick after its erase animation ended, and from then on FireShot can
    // pick it again.
    case fsDone:
      SetVisible(0);
      ShotState = fsIdle;
      break;
    default: break;
  }
}

void TFirePoleShot::FlightStep() {
  FlyOneFrame();
  if (ShotHitsSomething()) ShotState = fsErase;
}

bool TFirePoleShot::ShotHitsSomething() {
  // An edge counts only for a flame flying towards it, since the other one lies behind it.
  if (Direction == dirLeft && X < kLeftEdge) return true;
  if (Direction == dirRight && X > kRightEdge) return true;
  if (!Board) return false;
  const int32_t kept = HitRadius;
  bool hit = false;
  for (int i = 0; i < Board->MoverCount() && !hit; ++i) {
    TMover* m = Board->GetMover(i);
    HitRadius = kShotRadius;
    int key = qkObstacle;
    const int a = m->HitTest(this, key);
    // The flame is on the board too and answers this obstacle query with its own ID at distance 0,
    // so that answer is ignored. Another visible flame in flight does count as a hit.
    if (a != -1 && a != ID) {
      hit = true;
      break;
    }
    HitRadius = kBallProbeRadius;
    key = qkShot;
    if (m->HitTest(this, key) != -1) hit = true;
  }
  // The probes borrowed HitRadius; the break above also lands here, so the flame's own radius
  // comes back on either way out of the loop.
  HitRadius = kept;
  return hit;
}

bool TFirePoleShot::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact:
      ShotState = fsErase;
      return true;
    case msgCanJumpOver: return true;
    case msgIsIdleFireShot: return ShotState == fsIdle;
    default: return false;
  }
}

// A fading flame touches nothing. Otherwise contact means the distance is at most the sum of both
// radii: against a mover of radius 6 that is 6 + 5 = 11 pixels, or 6 + 8 = 14 when its TypeCode is
// 3.
int TFirePoleShot::HitTest(TMover* Other, int& Key) {
  if (Visible != 1 || Dying != 0 || !Other) return -1;
  if (Key != hgEnemy && Key != qkObstacle && Key != qkPlayerBody) return -1;
  if (ShotState == fsErase || ShotState == fsErasing || ShotState == fsDone) return -1;
  const int32_t kept = HitRadius;
  HitRadius = Other->TypeCode == 3 ? kShotRadiusForBall : kShotRadius;
  TPoint a, b;
  GetHitPosition(a);
  Other->GetHitPosition(b);
  const int answer = PointDistance(a.X, a.Y, b.X, b.Y) <= static_cast<double>(Other->HitRadius) + HitRadius ? ID : -1;
  HitRadius = kept;
  return answer;
}
