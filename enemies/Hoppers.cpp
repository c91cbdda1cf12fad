#include "enemies/Hoppers.h"

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

enum : uint8_t {
  hpWait = 0,
  hpCrouchStart = 1,
  hpCrouch = 2,
  hpTakeOff = 3,
  hpFlight = 4,
  hpLanding = 5,
  hpDefeat = 6,
  hpFalling = 7,
  hpGone = 8,
};

// A hopper this high in its arc is out of reach of the ball, the player and
// the other enemies' probes.
constexpr double kUntouchableLift = -8.0;

}  // namespace

// The hop chip stands for every walk chip: a hopper has no walk animation.
const TWalkerLook THopper::kLook = {
    "enemy2.spr", "hop1", {"hop1", "hop1", "hop1", "hop1"}, "shadow8", 60, 0, 3, 0.0, 0.5, "hopperdmg1"};
const TWalkerLook THopper2::kLook = {
    "enemy2.spr", "hop2", {"hop2", "hop2", "hop2", "hop2"}, "shadow8", 60, 0, 3, 0.0, 0.5, "hopperdmg2"};

THopper::THopper() : THopper(kLook) {}

THopper::THopper(const TWalkerLook& L) : TWalkerPattern(L) { TypeCode = 9; }

THopper2::THopper2() : THopper(kLook) {
  TypeCode = 10;
  HopCells = 2;
  FrontFrame = "front2";
  HopFrame = "hop2";
  DamageFrame = "hopperdmg2";
  StepMode = 1;
}

THopper::~THopper() { ShadowChips.reset(); }

int THopper::ArcFrames(double VY, double G) {
  // The arc is a parabola: with a positive gravity it lands within a few
  // dozen frames; the cap only guards against a gravity that never lands it.
  constexpr int kCap = 4096;
  double o = VY;
  double v = VY + G;
  int n = 0;
  while (o < 0 && n < kCap) {
    o += v;
    v += G;
    ++n;
  }
  return n;
}

void THopper::SetChip(const std::string& Name) {
  Sprite->SetChip(Chips ? Chips->ChipByName(Name) : nullptr);
}

void THopper::StageStart() {
  Activate();
  HitRadius = 6;
  IdleWait = Random(100);
  Placed = 0;
  Dying = 0;
  State = hpWait;
  Heading = dirDownLeft;
  Direction = dirDownLeft;
  ShadowX = RoundInt(X);
  ShadowY = RoundInt(Y) - 3;
  Sprite->LoopMode = lmOnce;
  SetChip(HopFrame);
  Sprite->ResetAnimation();
  UpdateSprites();
  SetVisible(1);
}

void THopper::LoadStageSounds() {
  if (Osara && Osara->QD)
    Osara->QD->LoadSound("hopper", platform::JoinPath(Osara->SoundDir, "hopper.wav"), 2, 0, "STAGE");
}

void THopper::UpdateSprites() {
  // Both sprites sit one pixel left of the foot point; the body is not lifted.
  Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx) - 1);
  Sprite->SetY(RoundInt(Y + ArcOffset.dy + BounceOffset.dy));
  ShadowSprite->SetX(RoundInt(ShadowX) - 1);
  ShadowSprite->SetY(RoundInt(ShadowY));
}

int THopper::HitTest(TMover* Other, int& Key) {
  if (!(ArcOffset.dy > kUntouchableLift)) return -1;
  return EnemyHitTest(Other, Key, true, true, true, 3);
}

bool THopper::HandleMessage(int Code) { return WalkerMessage(Code, hpDefeat); }

void THopper::Tick() {
  if (!Active) return;
  switch (State) {
    case hpWait:
      ArcOffset = {0, 0};
      BounceOffset = {0, 0};
      if (IdleWait > 0) {
        --IdleWait;
        if (IdleWait > 0) {
          UpdateSprites();
          return;
        }
      }
      UpdateSprites();
      State = hpCrouchStart;
      [[fallthrough]];
    case hpCrouchStart:
      ArcOffset = {0, 0};
      BounceOffset = {0, 0};
      Gravity = HopGravity;
      State = hpCrouch;
      Sprite->LoopMode = lmOnce;
      SetChip(HopFrame);
      PlaySound("hopper");
      [[fallthrough]];
    case hpCrouch:
      Sprite->Animate();
      if (!Sprite->AnimEnded) return;
      State = hpTakeOff;
      [[fallthrough]];
    case hpTakeOff:
      Sprite->LoopMode = lmOnce;
      SetChip(FrontFrame);
      ChooseHopTarget();
      StartHopArc(TargetCell, HopSpeedY);
      State = hpFlight;
      return;
    case hpFlight:
      if (StepArc(HopStep, HopFrames)) State = hpLanding;
      UpdateSprites();
      return;
    case hpLanding: ArriveAtTarget(); return;
    case hpFalling: DefeatFall(); return;
    default: return;
  }
}

void THopper::ChooseHopTarget() {
  // Only the two draws of this cell remain: the target is chosen below.
  RandomCellNear(Cell.X - 2, Cell.Y - 2, 5, 5, TargetCell);
  const uint8_t first = Direction;
  uint8_t d = Direction;
  int n = HopCells;
  TPoint c = Cell;
  MoveSteps(c, d, n, StepMode);
  if (n == 0) {
    n = HopCells;
    c = Cell;
    MoveSteps(c, d, n, StepMode);
  }
  if (n == 0) {
    d = OppositeDir(first);
    n = HopCells;
    c = Cell;
    MoveSteps(c, d, n, StepMode);
  }
  Direction = d;
  TargetCell = c;
}

void THopper::StartHopArc(const TPoint& Target, double VY) {
  TargetCell = Target;
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(Target, MoveEnd);
  State = hpFlight;
  ArcVelocity.dy = VY;
  HopStep = 0;
  HopFrames = HopArcFrames(VY);
}

void THopper::StartDefeat() {
  Sprite->LoopMode = lmOnce;
  SetChip(DamageFrame);
  State = hpFalling;
  Dying = 1;
  BounceOffset = {0, 0};
  BounceVelocity = {0, -6.0};
  Gravity = 1.0;
  ReportDefeat();
  PlaySound("enemydamaged");
  DefeatFall();
}

void THopper::DefeatFall() { FallTo(hpGone); }
