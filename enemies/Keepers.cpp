/*
 * Moves a walker to and fro on one row and decides whether a ball hit ends it or is turned away.
 * Tick runs one State per frame: a pause leads into the choice of a leg, StepMove carries it out,
 * and arrival or an obstacle flips the direction for the next one. HandleMessage breaks into that
 * loop, either for a block that later puts the saved state back or for the fall. StageStart has to
 * run first, since it sets the ends, the heading and the first pause.
 */
#include "enemies/Keepers.h"

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/OhaGeltoDama.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"

namespace {

constexpr int32_t kAliveRadius = 6;
constexpr int32_t kEndPause = 20;  // frames it stands at each end
constexpr double kSpeed = 0.3;     // a leg goes at this speed or twice it

}  // namespace

const TWalkerLook TKeeper::kLook = {
    "enemy2.spr", "keeper1", {"keeper1", nullptr, "keeper1", nullptr}, "shadow8", 60, -3, 3, kSpeed, 1.0,
    "keeper_dmg"};

TKeeper::TKeeper() : TWalkerPattern(kLook) { TypeCode = otKeeper; }

void TKeeper::StageStart() {
  Activate();
  HitRadius = kAliveRadius;
  Placed = 0;
  Dying = 0;
  State = ksIdle;
  ComputePatrolEnds();
  Cell = HomeCell;
  Heading = RandomLeftRight();
  // Heading stands for the leg already done, so the leg to come is its opposite: a Heading of left
  // makes the first leg go right, and the chip set below already fits it.
  Direction = OppositeDir(Heading);
  SetWalkFrame(Direction);
  // Both 0 and 1 let it walk on the first tick, because ksIdle decrements before it tests; 29
  // holds it for 28 ticks.
  WaitFrames = Random(30);
  if (Sprite) {
    Sprite->LoopMode = lmLoop;
    Sprite->ResetAnimation();
  }
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  UpdateSprites();
  SetVisible(1);
}

void TKeeper::ComputePatrolEnds() {
  LeftEnd = {Cell.X - OwnRunLength(dirLeft), Cell.Y};
  RightEnd = {Cell.X + OwnRunLength(dirRight), Cell.Y};
}

void TKeeper::SetWalkFrame(uint8_t Dir) {
  if ((Dir == dirLeft || Dir == dirRight) && Sprite) Sprite->SetChip(ChipOf(Chips, "keeper1"));
}

double TKeeper::BallSpeedY() const {
  auto* ball = Board ? dynamic_cast<TOhaGeltoDama*>(Board->FindBigBall()) : nullptr;
  // Without a ball the speed reads as 0, which HandleMessage treats as not rising, so the hit
  // defeats the keeper.
  return ball ? ball->GetSpeedY() : 0.0;
}

bool TKeeper::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact: return true;
    case msgBallHit:
      // Only a ball on its way up is turned away.
      if (BallSpeedY() >= 0) {
        State = ksDefeat;
        StartDefeat();
        HitReaction = hrDefeated;
      } else {
        // Must be taken before State is overwritten: BlockAnimation puts it back, so a block
        // during a pause returns to the rest of that pause.
        SavedState = State;
        State = ksBlockStart;
        StartBlocking();
        HitReaction = hrBlocked;
      }
      return true;
    case msgLoadStageSounds:
      LoadStageSounds();
      return true;
    default: return false;
  }
}

int TKeeper::HitTest(TMover* Other, int& Key) {
  if (Visible == 0) return -1;
  const bool blocking = State == ksBlockBounce || State == ksBlockAnim;
  return EnemyHitTest(Other, Key, !blocking, true, !blocking, Look.BodyRadius);
}

// ------------------------------------------------------------ the patrol

void TKeeper::Tick() {
  if (!Active) return;
  switch (State) {
    case ksIdle:
      ClearOffsets();
      ShadowX = RoundInt(X);
      ShadowY = Y - 3;
      if (Sprite) Sprite->Animate();
      if (ShadowSprite) ShadowSprite->Animate();
      UpdateSprites();
      --WaitFrames;
      if (WaitFrames > 0) break;
      // The fallthroughs make the frame that ends the pause also choose the leg and take its first
      // step.
      State = ksReady;
      [[fallthrough]];
    case ksReady:
      ClearOffsets();
      State = ksChoose;
      [[fallthrough]];
    case ksChoose: ChooseStep(); break;
    case ksWalk: StepMove(); break;
    case ksArrive: ArriveAtTarget(); break;
    case ksBlockBounce: BlockBounce(); break;
    case ksBlockAnim: BlockAnimation(); break;
    case ksFalling: DefeatFall(); break;
    default: break;
  }
}

void TKeeper::ChooseStep() {
  AimAtOtherEnd();
  if (Sprite) Sprite->LoopMode = lmLoop;
  StartMove(TargetCell, Direction, (Random(2) + 1) * kSpeed);
  StepMove();
  SetWalkFrame(Direction);
}

// After a leg to the right ArriveAtTarget leaves Heading at dirRight, so this picks LeftEnd. A
// Heading that is neither left nor right keeps the old target.
void TKeeper::AimAtOtherEnd() {
  if (Heading == dirLeft) {
    Direction = dirRight;
    TargetCell = RightEnd;
  } else if (Heading == dirRight) {
    Direction = dirLeft;
    TargetCell = LeftEnd;
  }
}

void TKeeper::ArriveAtTarget() {
  Cell = TargetCell;
  Heading = Direction;
  MoveStart = MoveEnd;
  WaitFrames = kEndPause;
  State = ksIdle;
}

void TKeeper::StepMove() {
  // The step is taken first and tested at its new place, so the old position is needed to undo it.
  const double keptX = X, keptY = Y;
  StepAlongMove();
  // Anything that blocks within reach, on any side.
  const bool blocked = !CanStandAt(X, Y);
  if (blocked) {
    // It turns in the same frame, without a pause.
    X = keptX;
    Y = keptY;
    ArriveAtTarget();
    AimAtOtherEnd();
    StartMove(TargetCell, Direction, (Random(2) + 1) * kSpeed);
    SetWalkFrame(Direction);
  }
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  if (!blocked) {
    ++MoveStep;
    // The test is strict and follows the increment, so MoveStep runs one past MoveStepCount before
    // the leg ends. The arrival itself is handled on the next tick.
    if (MoveStep > MoveStepCount) State = ksArrive;
    if (Sprite) Sprite->Animate();
  }
  UpdateSprites();
}

// ------------------------------------------------------------ the block

void TKeeper::StartBlocking() {
  PlaySound("block");
  if (Sprite) {
    Sprite->SetChip(ChipOf(Chips, "keeper_bl"));
    Sprite->LoopMode = lmOnce;
  }
  State = ksBlockBounce;
  StartKnockUp();
  if (TEnemyCounter* counter = EnemyCounter()) counter->OnBallMissed();
  BlockBounce();
}

void TKeeper::BlockBounce() {
  if (!BounceFrame()) return;
  State = ksBlockAnim;
  if (Sprite) {
    Sprite->SetChip(ChipOf(Chips, "keeper_bl"));
    Sprite->LoopMode = lmOnce;
  }
  BounceOffset = {};
  BounceVelocity = {};
}

void TKeeper::BlockAnimation() {
  if (Sprite) Sprite->Animate();
  UpdateSprites();
  if (!Sprite || Sprite->AnimEnded != 1) return;
  // A state such as ksWalk is resumed without passing ChooseStep, so the walking chip and the loop
  // mode changed by StartBlocking have to be restored here.
  State = SavedState;
  Sprite->SetChip(ChipOf(Chips, "keeper1"));
  Sprite->LoopMode = lmLoop;
}

// ------------------------------------------------------------ defeat

void TKeeper::StartDefeat() { BeginDefeat(ksFalling); }

void TKeeper::DefeatFall() { FallTo(ksGone); }
