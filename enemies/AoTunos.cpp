/*
 * Runs a walking enemy that rushes sideways at the player, as a state machine moved on by Tick. An
 * idle tick goes straight on to choosing a direction and taking the first step. While it walks,
 * each step that was not turned back looks for the player in the row of the cell ahead; a hit
 * there sets Mode to amRush, and the arrival in that cell then leads to the pause and the rush
 * instead of a new choice. A rush ends at its target or at a block, and after a block the enemy
 * steps back before it walks again. Ball hits come in through HandleMessage.
 */
#include "enemies/AoTunos.h"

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
constexpr double kSlowWalk = 0.4;
constexpr double kHurrySpeed = 1.0;  // after the stun, and the step back after a rush
constexpr double kStunnedRush = 1.2;
constexpr int kRushPast = 3;         // cells past the player a rush may run

// Left, up, right, down.
const char* const kStunChips[4] = {"aotuno_ls", "aotuno_us", "aotuno_rs", "aotuno_ds"};
// Rushes go only left or right, so the up and down places of the pause, push and end tables hold
// the plain walking chips. The order must match the direction codes, as ShowChipOf indexes with
// Dir - 1.
const char* const kPauseChips[4] = {"aopause_l", "aotuno_u", "aopause_r", "aotuno_d"};
const char* const kPushChips[4] = {"aopush_l", "aotuno_u", "aopush_r", "aotuno_d"};
const char* const kEndChips[4] = {"aoend_l", "aotuno_u", "aoend_r", "aotuno_d"};

}  // namespace

const TWalkerLook TAoTuno::kLook = {
    "enemy.spr", "aotuno_d", {"aotuno_l", "aotuno_u", "aotuno_r", "aotuno_d"}, "shadow8", 60, -3, 3, 0.4, 1.0,
    "aotuno_dmg"};

TAoTuno::TAoTuno() : TTwoHitWalker(kLook) { TypeCode = otAoTuno; }

const char* const* TAoTuno::StunChips() const { return kStunChips; }

void TAoTuno::StageStart() {
  Activate();
  HitRadius = kAliveRadius;
  Placed = 0;
  Dying = 0;
  State = atIdle;
  Mode = amWalk;
  ForcedMove = 0;
  IdleCount = 0;
  ReverseToggle = 0;
  GraceFlag = 0;
  GraceFrames = 0;
  for (uint8_t& a : AllowedDirections) a = 1;
  Heading = dirDown;
  Direction = dirDown;
  SetWalkFrame(dirDown);
  if (Sprite) Sprite->ResetAnimation();
  HitPoints = 2;
  WalkSpeed = kSlowWalk;
  // A stun raises this to 1.2 and nothing here lowers it again, so each stage has to set it back.
  RushSpeed = 1.0;
  SetVisible(1);
}

void TAoTuno::LoadStageSounds() {
  if (!Osara || !Osara->QD) return;
  Osara->QD->LoadSound("aopause", platform::JoinPath(Osara->SoundDir, "aopause.wav"), 1, 0, "STAGE");
  Osara->QD->LoadSound("aoattack", platform::JoinPath(Osara->SoundDir, "aoattack.wav"), 1, 0, "STAGE");
}

bool TAoTuno::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact: return true;
    case msgBallHit:
      TakeBallHit(atStunStart, atDefeatStart);
      return true;
    case msgLoadStageSounds:
      LoadStageSounds();
      return true;
    default: return false;
  }
}

int TAoTuno::HitTest(TMover* Other, int& Key) {
  return TwoHitTest(Other, Key, State == atStunFall || State == atStunEnd);
}

// ------------------------------------------------------------ the walk

void TAoTuno::Tick() {
  if (!Active) return;
  switch (State) {
    case atIdle:
      Mode = amWalk;
      ClearOffsets();
      Random(100);  // drawn, and nothing depends on it
      UpdateSprites();
      State = atPrepare;
      [[fallthrough]];
    case atPrepare:
      ClearOffsets();
      State = atChoose;
      [[fallthrough]];
    case atChoose: ChooseStep(); break;
    case atWalk: StepMove(); break;
    case atArrive: ArriveStep(); break;
    case atDefeatFall: DefeatFall(); break;
    case atStunFall: StunFall(); break;
    case atStunEnd: FinishStun(); break;
    case atPauseStart: StartPause(); break;
    case atPause: PauseStep(); break;
    case atRush: RushStep(); break;
    case atRushEnd:
      if (AnimationEnded()) {
        ForcedMove = 0;
        Mode = amWalk;
        State = atIdle;
      }
      break;
    case atRushBlocked:
      if (AnimationEnded()) {
        StepBack(kHurrySpeed);
        ShowChipOf(Look.WalkChips, Direction, lmLoop);
        // The step back has its own speed; this one counts from the next chosen step: 0.4 with
        // both hit points left, 1.0 after a hit.
        WalkSpeed = HitPoints > 1 ? kSlowWalk : kHurrySpeed;
        Mode = amWalk;
        State = atWalk;
      }
      break;
    default: break;
  }
}

void TAoTuno::ChooseStep() {
  ForcedMove = 0;
  if (Sprite) Sprite->LoopMode = lmLoop;
  if (ChooseMove()) {
    IdleCount = 0;
    ReverseToggle = 0;
    LegStartCell = Cell;
    LegTargetCell = TargetCell;
    StartMove(TargetCell, Direction, WalkSpeed);
    StepMove();
  } else {
    // With no way to go it stays idle, and the next tick tries again.
    ++IdleCount;
    State = atIdle;
  }
  SetWalkFrame(Direction);
}

void TAoTuno::StepMove() {
  TWalkerPattern::StepMove();
  // The walker's step leaves its grace flag set only when a block turned it back.
  if (GraceFlag == 0 && Mode == amWalk) CheckRush();
}

void TAoTuno::ArriveStep() {
  Cell = TargetCell;
  Heading = Direction;
  MoveStart = MoveEnd;
  // Mode may have changed in the middle of the walk, so only here does a rush found by CheckRush
  // take over.
  if (Mode == amRush) {
    State = atPauseStart;
  } else {
    Mode = amWalk;
    State = atIdle;
  }
}

// ------------------------------------------------------------ the rush

bool TAoTuno::FindRushTarget(TPoint& Target, uint8_t& Dir) {
  TMover* player = Board ? Board->FindPlayer() : nullptr;
  if (!player) return false;
  TPoint hp;
  player->GetHitPosition(hp);
  const TPoint p = PixelCell(hp);
  // A copy, because NextPatrolCell may write to it and Direction must stay as it is.
  uint8_t ignored = Direction;
  TPoint a;
  NextPatrolCell(ignored, a);
  // The row is compared with the cell ahead, not the present one, since the rush starts from
  // there.
  if (p.Y != a.Y || p.X == a.X) return false;
  const uint8_t d = p.X < a.X ? dirLeft : dirRight;
  const int dist = d == dirLeft ? a.X - p.X : p.X - a.X;
  const int run = RunLength(a, d);
  if (run < dist) return false;
  // With the cell ahead at X 5 and the player at 8, dist is 3. A run of 10 gives a rush of 6
  // cells, a run of 4 gives 4, and a run of 2 gives no rush at all.
  const int n = run < dist + kRushPast ? run : dist + kRushPast;
  if (n < 1) return false;
  Target = a;
  OffsetPoint(d, a, n, Target);
  Dir = d;
  return true;
}

void TAoTuno::CheckRush() {
  if (Mode != amWalk) return;
  TPoint target;
  uint8_t d = dirNone;
  if (!FindRushTarget(target, d)) return;
  // Direction and target are fixed now; a player who moves during the pause is not followed.
  RushDir = d;
  RushTarget = target;
  Mode = amRush;
  // It first finishes walking into the next cell.
  ContinueAhead(MoveSpeed);
}

void TAoTuno::StartPause() {
  ForcedMove = 0;
  SetPauseFrame(RushDir);
  PlaySound("aopause");
  State = atPause;
}

void TAoTuno::PauseStep() {
  if (!AnimationEnded()) return;
  Mode = amRush;
  TPoint hit;
  GetHitPosition(hit);
  Cell = PixelCell(hit);
  // Until now it may still have faced up or down from the walk.
  Direction = RushDir;
  StartMove(RushTarget, RushDir, RushSpeed);
  SetPushFrame(RushDir);
  PlaySound("aoattack");
  State = atRush;
}

void TAoTuno::RushStep() {
  const double keptX = X, keptY = Y;
  StepAlongMove();
  const bool blocked = PathBlocked(kProbeRadius, kProbeRadius);
  if (Sprite) Sprite->SetAlpha(100);
  // The step is tried first and taken back when blocked. Cell is left alone here, because StepBack
  // compares against it.
  if (blocked) {
    X = keptX;
    Y = keptY;
    SetEndFrame(Direction);
    State = atRushBlocked;
    return;
  }
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  ++MoveStep;
  if (Sprite) Sprite->Animate();
  if (MoveStep > MoveStepCount) {
    Cell = TargetCell;
    Heading = Direction;
    MoveStart = MoveEnd;
    SetEndFrame(Direction);
    State = atRushEnd;
  }
  // The body is drawn where the rush has carried it.
  UpdateSprites();
}

void TAoTuno::StepBack(double S) {
  ForcedMove = 1;
  uint8_t d = Direction;
  TPoint c;
  NextPatrolCell(d, c);
  // Turns the cell ahead into the one behind it, but not past Cell. Facing left with Cell.X 10 and
  // c.X 6, it goes right to 7.
  if (Direction == dirLeft && Cell.X >= c.X + 1) {
    c.X += 1;
    d = dirRight;
  } else if (Direction == dirRight && c.X - 1 >= Cell.X) {
    c.X -= 1;
    d = dirLeft;
  }
  StartForcedMove(c, d, S);
}

// ------------------------------------------------------------ chips

void TAoTuno::ShowChipOf(const char* const Chips4[4], uint8_t Dir, uint8_t Loop) {
  if (!Sprite) return;
  // A direction outside the four keeps the chip and changes only the loop mode.
  if (Dir >= dirLeft && Dir <= dirDown) Sprite->SetChip(ChipOf(Chips, Chips4[Dir - 1]));
  Sprite->LoopMode = Loop;
}

void TAoTuno::SetPauseFrame(uint8_t Dir) { ShowChipOf(kPauseChips, Dir, lmOnce); }
void TAoTuno::SetPushFrame(uint8_t Dir) { ShowChipOf(kPushChips, Dir, lmLoop); }
void TAoTuno::SetEndFrame(uint8_t Dir) { ShowChipOf(kEndChips, Dir, lmOnce); }

// Also moves the animation on by one step, so call it once a tick. Without a sprite the answer
// stays false, and the waiting state does not end.
bool TAoTuno::AnimationEnded() {
  if (!Sprite) return false;
  Sprite->Animate();
  return Sprite->AnimEnded == 1;
}

// ------------------------------------------------------------ hits

void TAoTuno::StartStun() {
  PlaySound("enemyhit");
  ShowChipOf(kStunChips, Direction, lmOnce);
  State = atStunFall;
  StartKnockUp();
  // Takes effect when the next rush starts, as PauseStep hands the speed to StartMove.
  RushSpeed = kStunnedRush;
  if (TEnemyCounter* counter = EnemyCounter()) counter->OnEnemyHit(*this);
  StunFall();
}

void TAoTuno::StunFall() {
  if (!StunBounce()) return;
  State = atStunEnd;
  ShowChipOf(Mode == amRush ? kEndChips : kStunChips, Direction, lmOnce);
}

void TAoTuno::FinishStun() {
  if (!AnimationEnded()) return;
  UpdateSprites();
  State = SavedState;
  // Mode is amRush from the sighting on, so a hit during the last walked cell or the pause gives
  // up the rush too.
  if (Mode == amRush) {
    // The rush is given up: the horn steps back as after a blocked rush.
    SetEndFrame(Direction);
    State = atRushBlocked;
    return;
  }
  ShowChipOf(Look.WalkChips, Direction, lmLoop);
  ContinueAhead(kHurrySpeed);
  WalkSpeed = kHurrySpeed;
}

void TAoTuno::StartDefeat() { BeginDefeat(atDefeatFall); }

// Tick does nothing in atGone, so the fall is the last thing it plays.
void TAoTuno::DefeatFall() { FallTo(atGone); }
