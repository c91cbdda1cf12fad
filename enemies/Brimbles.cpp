/*
 * Walks an enemy over the ground in straight legs. ChooseStep draws a direction, length and speed,
 * StepMove advances the leg and turns it back when something blocks it, and ArriveAtTarget leads
 * to the next choice. Cell stays at the leg's start until arrival or a reversal, while X and Y
 * follow the walk. A ball hit leaves this cycle through BeginDefeat, which reports the defeat at
 * once and lets the enemy fall until it is hidden.
 */
#include "enemies/Brimbles.h"

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

constexpr int32_t kAliveRadius = 6;

}  // namespace

const TWalkerLook TBrimble::kLook = {
    "enemy.spr", "enemy1", {"Walker1L", "Walker1U", "Walker1R", "Walker1D"}, "shadow7", 60, -3, 2, 0.3, 1.0,
    "brimbledmg"};

TBrimble::TBrimble() : TWalkerPattern(kLook) { TypeCode = otBrimble; }

// Look is kept as a reference, so the values passed in must outlive the walker; a static kLook
// does.
TWalkerPattern::TWalkerPattern(const TWalkerLook& L) : Look(L) {
  Priority = 15;
  HitGroup = hgEnemy;
  Gravity = L.Gravity;
  OwnerRoster = nullptr;
}

// ------------------------------------------------------------ creation

void TWalkerPattern::Added() {
  TMover::Added();
  Chips = Osara->GetChips(Look.ChipSet);
  ShadowChips = Osara->GetChips("shadows.spr");
  Sprite->SetChip(ChipOf(Chips, Look.FirstChip));
  Sprite->LoopMode = lmLoop;
  ShadowSprite->SetChip(ChipOf(ShadowChips, Look.ShadowChip));
  PutSpritesOnScreen(Look.ShadowOpacity);
  ResetUnplaced(1, {}, 4);
}

bool TWalkerPattern::PlaceAt(int32_t Col, int32_t Row) {
  // Placed guards the count: a second call in the same stage is refused before the roster's
  // RemainingCount rises again.
  if (Placed == 1) return false;
  HomeCell = {Col, Row};
  PlaceOnCell(Col, Row);
  SetVisible(1);
  Placed = 1;
  if (OwnerRoster) ++OwnerRoster->RemainingCount;
  return true;
}

void TWalkerPattern::PlaceOnCell(int32_t Col, int32_t Row) {
  Cell = {Col, Row};
  TargetCell = {Col, Row};
  Heading = dirDown;
  Direction = dirDown;
  MoveToCellAnchor();
  ClearOffsets();
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  SpeedX = 0;
  SpeedY = 0;
  if (Sprite) Sprite->ResetAnimation();
  if (ShadowSprite) ShadowSprite->ResetAnimation();
  UpdateSprites();
}

void TWalkerPattern::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 6;
  P.Y += 10;
}

void TWalkerPattern::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

void TWalkerPattern::StageStart() {
  Activate();
  HitRadius = kAliveRadius;
  Placed = 0;
  Dying = 0;
  State = wsIdle;
  GraceFlag = 0;
  GraceFrames = 0;
  ForcedMove = 0;
  ReverseToggle = 0;
  for (uint8_t& a : AllowedDirections) a = 1;
  Heading = dirDown;
  Direction = dirDown;
  SetWalkFrame(dirDown);
  if (Sprite) Sprite->ResetAnimation();
  SetVisible(1);
}

void TWalkerPattern::StageEnd() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  TCustomEnemy::StageEnd();
}

// ------------------------------------------------------------ drawing

void TWalkerPattern::UpdateSprites() {
  if (Sprite) {
    // Height belongs to the main sprite alone, so the shadow stays on the ground: with Y 100, Lift
    // -3 and a bounce of -10 the sprite is drawn at 87, while the shadow stays at 97.
    Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx));
    Sprite->SetY(RoundInt(Y + ArcOffset.dy + Look.Lift + BounceOffset.dy));
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    ShadowSprite->SetY(RoundInt(ShadowY));
  }
}

void TWalkerPattern::SetVisible(uint8_t Value) { ShowBothSprites(Value); }

void TWalkerPattern::SetDrawOrder(int32_t Z) { DrawOverShadow(Z); }

void TWalkerPattern::SetWalkFrame(uint8_t Dir) {
  if (Dir < dirLeft || Dir > dirDown || !Sprite) return;
  Sprite->SetChip(ChipOf(Chips, Look.WalkChips[Dir - 1]));
}

void TWalkerPattern::ClearOffsets() {
  ArcOffset = {};
  BounceOffset = {};
}

// ------------------------------------------------------------ messages

bool TWalkerPattern::HandleMessage(int Code) { return WalkerMessage(Code, wsDefeat); }

bool TWalkerPattern::WalkerMessage(int Code, uint8_t DefeatState) {
  switch (Code) {
    case msgPlayerContact: return true;
    case msgBallHit:
      // The basic walker's Tick has no case for wsDefeat, so StartDefeat has to move the state on
      // to the fall.
      State = DefeatState;
      StartDefeat();
      HitReaction = hrDefeated;
      return true;
    case msgLoadStageSounds:
      LoadStageSounds();
      return true;
    default: return false;
  }
}

int TWalkerPattern::HitTest(TMover* Other, int& Key) {
  return EnemyHitTest(Other, Key, true, true, true, Look.BodyRadius);
}

// ------------------------------------------------------------ the walk

void TWalkerPattern::Tick() {
  if (!Active) return;
  switch (State) {
    case wsIdle:
      ClearOffsets();
      // A number is drawn here that no decision depends on.
      Random(100);
      UpdateSprites();
      State = wsReady;
      [[fallthrough]];
    case wsReady:
      ClearOffsets();
      State = wsChoose;
      [[fallthrough]];
    case wsChoose: ChooseStep(); break;
    case wsWalk: StepMove(); break;
    case wsArrive: ArriveAtTarget(); break;
    case wsFalling: DefeatFall(); break;
    default: break;
  }
}

// A leg takes its first step in the frame it is chosen. A failed choice puts Heading and Direction
// back, whatever an override of ChooseMove did to them, and the next frame tries again.
void TWalkerPattern::ChooseStep() {
  ForcedMove = 0;
  if (Sprite) Sprite->LoopMode = lmLoop;
  const uint8_t keptHeading = Heading, keptDirection = Direction;
  if (ChooseMove()) {
    ReverseToggle = 0;
    LegStartCell = Cell;
    LegTargetCell = TargetCell;
    // With Random(2) giving 0 or 1, a Speed of 0.3 makes a leg of 0.3 or 0.6.
    const double s = (Random(2) + 1) * Look.Speed;
    StartMove(TargetCell, Direction, s);
    StepMove();
  } else {
    Heading = keptHeading;
    Direction = keptDirection;
    State = wsIdle;
  }
  SetWalkFrame(Direction);
}

bool TWalkerPattern::ChooseMove() {
  CollectFreeDirections();
  uint8_t d = PickFreeDirection();
  TPoint t = Cell;
  if (d != dirNone) {
    t = RandomMoveTarget(d);
    if (t == Cell) d = dirNone;
  }
  if (d == dirNone) return false;
  TargetCell = t;
  Direction = d;
  return true;
}

// Makes up to five draws of a length within the free run; a run of 0 still tries the neighbouring
// cell. Returning Cell itself means that no draw hit walkable ground, which ChooseMove takes as
// failure.
TPoint TWalkerPattern::RandomMoveTarget(uint8_t D) {
  const int n = OwnRunLength(D);
  for (int i = 0; i < 5; ++i) {
    const int k = n < 1 ? 1 : 1 + Random(n);
    TPoint c = Cell;
    OffsetPoint(D, Cell, k, c);
    if (IsWalkableCell(c)) return c;
  }
  return Cell;
}

void TWalkerPattern::StartMove(const TPoint& Target, uint8_t D, double S) {
  BeginStraightMove(Target, D, S);
  State = wsWalk;
  for (uint8_t& a : AllowedDirections) a = 1;
}

void TWalkerPattern::BeginStraightMove(const TPoint& Target, uint8_t D, double S) {
  Heading = D;
  TargetCell = Target;
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(Target, MoveEnd);
  BounceVelocity = {};
  MoveSpeed = S;
  MoveStep = 0;
  MoveStepCount = MoveFrameCount();
}

bool TWalkerPattern::PathBlocked(int32_t Radius, int32_t ObstacleRadius) {
  if (!Board) return false;
  const int32_t kept = HitRadius;
  bool blocked = false;
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    // The radius is set on this walker because the other mover's HitTest is handed the walker
    // itself. The guard passes 6 and 3, the basic walker 3 for both.
    HitRadius = m->TypeCode == otBlock || m->TypeCode == otFirePole ? ObstacleRadius : Radius;
    int key = qkObstacle;
    const int a = m->HitTest(this, key);
    // An answer of -1 means no hit, and the walker's own ID is skipped because the board's list
    // may hold it too.
    if (a != -1 && a != ID && IsAhead(m)) {
      blocked = true;
      break;
    }
  }
  // The loop is left by break and not by return, so the kept radius is put back however the search
  // ends.
  HitRadius = kept;
  return blocked;
}

void TWalkerPattern::StepMove() {
  const double keptX = X, keptY = Y;
  StepAlongMove();
  if (GraceFlag == 1) {
    --GraceFrames;
    if (GraceFrames < 1) GraceFlag = 0;
  }
  bool blocked = PathBlocked(kProbeRadius, kProbeRadius);
  if (!blocked) {
    GraceFlag = 0;
    GraceFrames = 0;
  }
  if (GraceFlag == 1 || ForcedMove == 1) blocked = false;
  if (blocked) {
    // The step is undone first, so a walker never stands inside what blocked it.
    X = keptX;
    Y = keptY;
    GraceFlag = 1;
    // Two, because the next frame takes one off before it looks at the flag: 1 is left, the flag
    // holds and the first step back goes through even if still blocked. That step clears the
    // grace, so a block in the frame after it reverses the walker again.
    GraceFrames = 2;
    ReverseMove();
    return;
  }
  GraceFlag = 0;
  GraceFrames = 0;
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  ++MoveStep;
  if (MoveStep > MoveStepCount) State = wsArrive;
  if (Sprite) Sprite->Animate();
  UpdateSprites();
}

void TWalkerPattern::ArriveAtTarget() {
  Cell = TargetCell;
  Heading = Direction;
  MoveStart = MoveEnd;
  State = wsIdle;
}

void TWalkerPattern::ReverseMove() {
  // A leg from column 2 to column 5 that is blocked in column 4 heads for column 2; blocked again
  // on the way back, it heads for column 5, and so on in turn.
  const TPoint target = ReverseToggle == 0 ? LegStartCell : LegTargetCell;
  TargetCell = target;
  CellToAnchor(target, MoveEnd);
  MoveStart = {RoundInt(X), RoundInt(Y)};
  TPoint hit;
  GetHitPosition(hit);
  // The walker is between the two ends now, so Cell is taken from where it stands.
  Cell = PixelCell(hit);
  Heading = Direction;
  Direction = OppositeDir(Direction);
  SetWalkFrame(Direction);
  MoveStep = 0;
  MoveStepCount = MoveFrameCount();
  ReverseToggle = ReverseToggle == 0 ? 1 : 0;
}

// ------------------------------------------------------------ defeat

void TWalkerPattern::ReportDefeat() {
  if (TEnemyCounter* counter = EnemyCounter()) counter->OnEnemyDefeated(*this);
  if (OwnerRoster) OwnerRoster->EnemyDefeated();
}

void TWalkerPattern::StartDefeat() { BeginDefeat(wsFalling); }

void TWalkerPattern::DefeatFall() { FallTo(wsGone); }

// DefeatFall is virtual, so a member ends in its own gone state. StartKnockUp has to come before
// it, since the first frame of the fall is done in this call.
void TWalkerPattern::BeginDefeat(uint8_t FallingState) {
  if (Sprite) {
    Sprite->SetChip(ChipOf(Chips, Look.DefeatChip));
    Sprite->LoopMode = lmOnce;
  }
  State = FallingState;
  StartKnockUp();
  Dying = 1;
  ReportDefeat();
  PlaySound("enemydamaged");
  DefeatFall();
}

void TWalkerPattern::FallTo(uint8_t GoneState) {
  if (FallFrame()) {
    State = GoneState;
    SetVisible(0);
  }
}

// ------------------------------------------------------------ hops

bool TWalkerPattern::StepArc(int32_t& Step, int32_t Frames) {
  TPoint p;
  PointAlongLine(MoveStart.X, MoveStart.Y, MoveEnd.X, MoveEnd.Y, Step, Frames, p);
  X = p.X;
  Y = p.Y;
  ShadowX = RoundInt(X);
  ShadowY = RoundInt(Y) - 3;
  // The offset takes the speed before gravity changes it: a start speed of -4 and a gravity of 1
  // give -4, -7, -9, -10, -10, -9, -7, -4, 0, nine frames that fit a hop with Frames at 8.
  ArcOffset.dy += ArcVelocity.dy;
  ArcVelocity.dy += Gravity;
  ++Step;
  // Counted from 0, Step runs up to and including Frames, so a hop takes one call more than
  // Frames.
  if (Step <= Frames) return false;
  ArcOffset.dy = 0;
  ArcVelocity.dy = 0;
  return true;
}
