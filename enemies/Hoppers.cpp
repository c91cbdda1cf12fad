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


// A defeat goes to the tally first, then to the roster; then its sound.
void ReportDefeat(TCustomEnemy& E) {
  if (TEnemyCounter* counter = E.EnemyCounter()) counter->OnEnemyDefeated(E);
  if (E.OwnerRoster) E.OwnerRoster->EnemyDefeated();
  E.PlaySound("enemydamaged");
}

}  // namespace

THopper::THopper() {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = 9;
  Gravity = 0.5;
  OwnerRoster = nullptr;
}

THopper2::THopper2() {
  TypeCode = 10;
  HopCells = 2;
  FrontFrame = "front2";
  HopFrame = "hop2";
  DamageFrame = "hopperdmg2";
  StepMode = 1;
}

THopper::~THopper() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  if (Board) Board->RemoveMover(ID);
  ShadowChips.reset();
}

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

void THopper::Added() {
  TMover::Added();
  Chips = Osara->GetChips("enemy2.spr");
  ShadowChips = Osara->GetChips("shadows.spr");
  SetChip(HopFrame);
  Sprite->SetVisible(0);
  Sprite->SetPriority(5);
  Sprite->SetAlpha(100);
  Sprite->LoopMode = lmLoop;
  ShadowSprite->SetChip(ShadowChips ? ShadowChips->ChipByName("shadow8") : nullptr);
  ShadowSprite->SetVisible(0);
  ShadowSprite->SetPriority(6);
  ShadowSprite->SetAlpha(60);
  if (Osara->Screen) {
    Osara->Screen->AddItem(Sprite.get());
    Osara->Screen->AddItem(ShadowSprite.get());
  }
  Cell = {0, 0};
  TargetCell = {0, 0};
  ArcOffset = {0, 0};
  BounceOffset = {0, 0};
  ShadowX = X;
  ShadowY = Y - 4;
  SpeedX = 0;
  SpeedY = 0;
  Sprite->ResetAnimation();
  ShadowSprite->ResetAnimation();
  UpdateSprites();
  Placed = 0;
  SetVisible(1);
}

bool THopper::PlaceAt(int Col, int Row) {
  if (Placed == 1) return false;
  HomeCell = {Col, Row};
  PlaceOnCell(Col, Row);
  SetVisible(1);
  Placed = 1;
  if (OwnerRoster) OwnerRoster->RemainingCount += 1;
  return true;
}

void THopper::PlaceOnCell(int Col, int Row) {
  Cell = {Col, Row};
  TargetCell = Cell;
  Heading = dirDown;
  Direction = dirDown;
  TPoint p;
  CellToAnchor(Cell, p);
  X = p.X;
  Y = p.Y;
  ArcOffset = {0, 0};
  BounceOffset = {0, 0};
  ShadowX = RoundInt(X);
  ShadowY = RoundInt(Y) - 3;
  SpeedX = 0;
  SpeedY = 0;
  Sprite->ResetAnimation();
  ShadowSprite->ResetAnimation();
  UpdateSprites();
}

void THopper::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 6;
  P.Y += 10;
}

void THopper::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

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

void THopper::StageEnd() { TCustomEnemy::StageEnd(); }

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

void THopper::SetVisible(uint8_t Value) {
  Visible = Value;
  Sprite->SetVisible(Value);
  ShadowSprite->SetVisible(Value);
}

void THopper::SetDrawOrder(int32_t Z) {
  Sprite->SetPriority(Z);
  ShadowSprite->SetPriority(500);
}

int THopper::HitTest(TMover* Other, int& Key) {
  if (!(ArcOffset.dy > kUntouchableLift)) return -1;
  return EnemyHitTest(Other, Key, true, true, true, 3);
}

bool THopper::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact: return true;
    case msgBallHit:
      State = hpDefeat;
      StartDefeat();
      HitReaction = 0;
      return true;
    case msgLoadStageSounds: LoadStageSounds(); return true;
    default: return false;
  }
}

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
    case hpFlight: {
      TPoint p;
      PointAlongLine(MoveStart.X, MoveStart.Y, MoveEnd.X, MoveEnd.Y, HopStep, HopFrames, p);
      X = p.X;
      Y = p.Y;
      ShadowX = RoundInt(X);
      ShadowY = RoundInt(Y) - 3;
      ArcOffset.dy += ArcVelocity.dy;
      ArcVelocity.dy += Gravity;
      ++HopStep;
      if (HopStep > HopFrames) {
        ArcOffset.dy = 0;
        ArcVelocity.dy = 0;
        State = hpLanding;
      }
      UpdateSprites();
      return;
    }
    case hpLanding:
      Cell = TargetCell;
      Heading = Direction;
      MoveStart = MoveEnd;
      State = hpWait;
      return;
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
  ReportDefeat(*this);
  DefeatFall();
}

void THopper::DefeatFall() {
  Sprite->Animate();
  BounceOffset.dy += BounceVelocity.dy;
  BounceVelocity.dy += Gravity;
  UpdateSprites();
  if (BounceOffset.dy >= 0) {
    State = hpGone;
    SetVisible(0);
  }
}
