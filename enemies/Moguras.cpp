/*
 * Runs a mole through a cycle of states that Tick advances: hidden, coming out, running left or
 * right, digging in, hidden again. An unowned mole draws a random wait and a spot near its home
 * cell, while an owned one stays down until EmergeAt gives it a cell, direction, speed and length.
 * Either way Cell, TargetCell, Direction and Heading must be set before EmergeStart. A ball hit in
 * a hittable state leaves the cycle for a fall, after which an owned mole is hidden and ready
 * again and an unowned one is gone.
 */
#include "enemies/Moguras.h"

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"

namespace {

constexpr int32_t kAliveRadius = 6;
constexpr double kOwnSpeed = 1.5;
constexpr double kSlowSpeed = 0.8;
constexpr int kEmergeChance = 30;  // in 100, each frame once the wait is over

}  // namespace

const TWalkerLook TMogura::kLook = {
    "enemy2.spr", "mogura_r", {"mogura_l", nullptr, "mogura_r", nullptr}, "shadow8", 40, 0, 3, kOwnSpeed, 1.0,
    "mogura_dmg"};

TMogura::TMogura() : TWalkerPattern(kLook) {
  TypeCode = otMogura;
  ShadowChips = nullptr;
}

TMogura::~TMogura() { ShadowChips.reset(); }

// ------------------------------------------------------------ set-up

void TMogura::Added() {
  TWalkerPattern::Added();
  // It starts under the ground.
  SetVisible(0);
}

bool TMogura::PlaceAt(int32_t Col, int32_t Row) {
  if (!TWalkerPattern::PlaceAt(Col, Row)) return false;
  // It starts under the ground.
  SetVisible(0);
  return true;
}

void TMogura::PlaceOnCell(int32_t Col, int32_t Row) {
  TWalkerPattern::PlaceOnCell(Col, Row);
  ShadowY = RoundInt(Y);
  // Undoes msgSlowMoles, which leaves the slow speed here; StageStart only copies WalkSpeed and
  // doesn't reset it.
  WalkSpeed = kOwnSpeed;
}

void TMogura::StageStart() {
  Activate();
  HitRadius = kAliveRadius;
  Placed = 0;
  Dying = 0;
  State = mgHidden;
  RunSpeed = WalkSpeed;
  SpeedGiven = 0;
  ClearOffsets();
  EmergeWait = Random(60);
  EmergeSound = 1;
  SetVisible(0);
}

void TMogura::LoadStageSounds() {
  if (Osara && Osara->QD) Osara->QD->LoadSound("mogura", platform::JoinPath(Osara->SoundDir, "mogura.wav"), 2, 0, "STAGE");
}

void TMogura::UpdateSprites() {
  if (Sprite) {
    Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx));
    Sprite->SetY(RoundInt(Y + ArcOffset.dy + BounceOffset.dy));
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    // StepMove puts ShadowY 3 above Y, so the shadow of a running mole is drawn level with Y
    // itself.
    ShadowSprite->SetY(RoundInt(ShadowY) + 3);
  }
}

void TMogura::ShowChip(const char* Left, const char* Right, uint8_t Dir) {
  if (!Sprite) return;
  if (Dir == dirLeft) Sprite->SetChip(ChipOf(Chips, Left));
  else if (Dir == dirRight) Sprite->SetChip(ChipOf(Chips, Right));
}

void TMogura::SetWalkFrame(uint8_t Dir) { ShowChip("mogura_l", "mogura_r", Dir); }

// ------------------------------------------------------------ messages

bool TMogura::Dangerous() const {
  const int frame = Sprite ? Sprite->FrameIndex : 0;
  // Frames 0 to 4 of coming out do no harm; from frame 5 on, touching the mole counts.
  return (State == mgEmerging && frame > 4) || State == mgDigInStart || State == mgWalkStart ||
         State == mgWalking;
}

bool TMogura::Hittable() const {
  const int frame = Sprite ? Sprite->FrameIndex : 0;
  // In frames 0 to 3 of digging in a ball still hits the mole, though touching it no longer
  // counts.
  return Dangerous() || (State == mgDiggingIn && frame < 4);
}

bool TMogura::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact: return Dangerous();
    case msgBallHit:
      if (!Hittable()) return false;
      State = mgDefeat;
      StartDefeat();
      HitReaction = hrDefeated;
      return true;
    case msgLoadStageSounds:
      LoadStageSounds();
      return true;
    case msgAllDefeated:
      EmergeSound = 0;
      return true;
    case msgSlowMoles:
      // A run under way keeps its speed, because RunSpeed takes this value over only when a run
      // starts, and not at all for one set up by EmergeAt.
      WalkSpeed = kSlowSpeed;
      return true;
    default: return false;
  }
}

int TMogura::HitTest(TMover* Other, int& Key) { return EnemyHitTest(Other, Key, true, true, true, Look.BodyRadius); }

// ------------------------------------------------------------ coming out and digging in

void TMogura::Tick() {
  if (!Active) return;
  switch (State) {
    case mgHidden:
      if (Owned) break;
      if (EmergeWait > 0) --EmergeWait;
      // When no spot is found EmergeWait stays below 1, so the draw is repeated in the next frame.
      if (EmergeWait < 1 && Random(100) < kEmergeChance && PickEmergeSpot()) {
        SpeedGiven = 0;
        State = mgEmergeStart;
        EmergeStart();
      }
      break;
    case mgEmerging: EmergeFrame(); break;
    case mgWalkStart:
      if (Sprite) Sprite->LoopMode = lmLoop;
      if (ShadowSprite) ShadowSprite->SetVisible(1);
      State = mgWalking;
      SetWalkFrame(Direction);
      if (SpeedGiven != 1) RunSpeed = WalkSpeed;
      StartMove(TargetCell, Direction, RunSpeed);
      StepMove();
      break;
    case mgWalking: StepMove(); break;
    case mgArrive:
      Cell = TargetCell;
      Heading = Direction;
      MoveStart = MoveEnd;
      State = mgDigInStart;
      break;
    case mgDigInStart: DigInStart(); break;
    case mgDiggingIn: DigInFrame(); break;
    case mgFalling: DefeatFall(); break;
    default: break;
  }
}

void TMogura::EmergeStart() {
  ClearOffsets();
  Dying = 0;
  State = mgComeOut;
  MoveToCellAnchor();
  ShadowX = X;
  ShadowY = Y;
  if (Sprite) Sprite->LoopMode = lmOnce;
  ShowChip("derumogu_l", "derumogu_r", Heading);
  State = mgEmerging;
  SetVisible(1);
  // Comes after SetVisible so that the shadow stays off until mgWalkStart shows it.
  if (ShadowSprite) ShadowSprite->SetVisible(0);
  UpdateSprites();
  EmergeFrame();
  if (EmergeSound == 1) PlaySound("mogura");
}

void TMogura::EmergeFrame() {
  if (Sprite) Sprite->Animate();
  UpdateSprites();
  if (Sprite && Sprite->AnimEnded == 1) State = mgWalkStart;
}

void TMogura::DigInStart() {
  if (Sprite) Sprite->LoopMode = lmOnce;
  ShowChip("irimogu_l", "irimogu_r", Heading);
  State = mgDiggingIn;
  if (ShadowSprite) ShadowSprite->SetVisible(0);
  UpdateSprites();
  DigInFrame();
}

void TMogura::DigInFrame() {
  if (Sprite) Sprite->Animate();
  UpdateSprites();
  if (Sprite && Sprite->AnimEnded == 1) {
    SetVisible(0);
    EmergeWait = Random(60);
    State = mgHidden;
  }
}

bool TMogura::PickEmergeSpot() {
  const uint8_t d = RandomLeftRight();
  TPoint q;
  int l;
  if (d == dirLeft) {
    RandomCellNear(HomeCell.X, HomeCell.Y - 2, 5, 5, q);
    // Makes the full run end four columns left of home: home 8 and q.X 10 give 10 - 8 + 4 = 6, so
    // the target is column 4. The other branch mirrors this to the right.
    l = q.X - HomeCell.X + 4;
  } else {
    RandomCellNear(HomeCell.X - 4, HomeCell.Y - 2, 5, 5, q);
    l = HomeCell.X + 4 - q.X;
  }
  if (!IsWalkableCell(q) || !IsMoleFreeAt(q)) return false;
  Cell = q;
  const int run = OwnRunLength(d);
  if (run < l) l = run;
  if (l < 1) return false;
  TPoint t = q;
  OffsetPoint(d, q, l, t);
  TargetCell = t;
  Direction = d;
  Heading = d;
  return true;
}

// Puts the mole on Q's anchor for a moment so that the other movers' HitTest answers for that
// place, then moves it back.
bool TMogura::IsMoleFreeAt(const TPoint& Q) {
  if (!Board) return true;
  const double keptX = X, keptY = Y;
  TPoint a;
  CellToAnchor(Q, a);
  X = a.X;
  Y = a.Y;
  HitRadius = kAliveRadius;
  bool taken = false;
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    int key = qkObstacle;
    const int answer = m->HitTest(this, key);
    // The mole's own ID is skipped, and other kinds of movers don't count. The loop is left with
    // break, not return, because the position must still be restored below.
    if (answer != -1 && answer != ID && m->TypeCode == otMogura) {
      taken = true;
      break;
    }
  }
  X = keptX;
  Y = keptY;
  HitRadius = kAliveRadius;
  return !taken;
}

bool TMogura::EmergeAt(const TPoint& C, uint8_t Dir, double Speed, int Len) {
  if (State != mgHidden) return false;
  // Keeps mgWalkStart from replacing the given speed with WalkSpeed.
  SpeedGiven = 1;
  RunSpeed = Speed;
  SetUpRun(C, Dir, Len);
  State = mgEmergeStart;
  EmergeStart();
  return true;
}

void TMogura::SetUpRun(const TPoint& Q, uint8_t Dir, int Len) {
  // Limits only the drawn length: from column 10 it is 8 to the left and 4 to the right, so the
  // run ends at column 2 or 14 at the farthest. A given Len is cut by OwnRunLength alone.
  const int most = Dir == dirLeft ? Q.X - 2 : 14 - Q.X;
  Cell = Q;
  int l = Len != 0 ? Len : Random(most) + 1;
  const int run = OwnRunLength(Dir);
  if (run < l) l = run;
  // PickEmergeSpot gives up at this point, but a mole sent out gets at least one cell; if the way
  // is blocked, StepMove holds it in place.
  if (l < 1) l = 1;
  TPoint t = Q;
  OffsetPoint(Dir, Q, l, t);
  TargetCell = t;
  Direction = Dir;
  Heading = Dir;
}

// ------------------------------------------------------------ the run

void TMogura::StartMove(const TPoint& Target, uint8_t D, double S) {
  BeginStraightMove(Target, D, S);
  State = mgWalking;
}

// Takes the step first, tests the new place, and goes back if it is blocked. MoveStep isn't raised
// then, so the mole still has the same number of steps to go.
void TMogura::StepMove() {
  const double keptX = X, keptY = Y;
  StepAlongMove();
  // Anything that blocks within reach, on any side.
  const bool blocked = !CanStandAt(X, Y);
  if (blocked) {
    // It waits in place until the way is clear.
    X = keptX;
    Y = keptY;
  }
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  if (!blocked) {
    ++MoveStep;
    if (MoveStep > MoveStepCount) State = mgArrive;
    if (Sprite) Sprite->Animate();
  }
  UpdateSprites();
}

// ------------------------------------------------------------ defeat

void TMogura::StartDefeat() {
  // An owned mole isn't reported to the roster, but the tally, if there is one, is told of it all
  // the same.
  if (Sprite) {
    Sprite->SetChip(ChipOf(Chips, Look.DefeatChip));
    Sprite->LoopMode = lmOnce;
  }
  State = mgFalling;
  StartKnockUp();
  Dying = 1;
  // The mole tells the roster first, then the tally.
  if (OwnerRoster && Owned == 0) OwnerRoster->EnemyDefeated();
  PlaySound("enemydamaged");
  if (TEnemyCounter* counter = EnemyCounter()) counter->OnMoleDefeated(*this, Direction);
  DefeatFall();
}

void TMogura::DefeatFall() {
  if (FallFrame()) {
    SpeedGiven = 0;
    // Tick does nothing in mgGone, so an unowned mole stays away until StageStart; mgHidden lets
    // EmergeAt send an owned one out again.
    State = Owned == 1 ? mgHidden : mgGone;
    SetVisible(0);
  }
}
