/*
 * Drives an enemy that survives one ball hit: first the pieces it shares with another such enemy,
 * then the guard itself. Tick runs the states; a leg is chosen, StepMove walks it and ArriveStep
 * uses Mode to decide what follows. While wandering, a free step also looks for the player ahead
 * and may turn the leg into a charge. TakeBallHit parks the running state in SavedState, and
 * FinishStun takes it back with Mode set to bmChase, so the next arrival leads to ChasePlayer.
 */
#include "enemies/Banpeis.h"

#include <cstdlib>

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"

namespace {

constexpr int32_t kAliveRadius = 6;
constexpr int32_t kObstacleProbeRadius = 3;  // against blocks and fire pillars
constexpr double kChargeSpeed = 0.8;
constexpr double kHurrySpeed = 1.0;          // after the stun
constexpr int32_t kBlockWait = 20;
// A step blocked in frame 1 is tried again in frame 21, since one wait lasts 20 frames. If it is
// still blocked, the count reaches 31 in frame 31 and the guard gives up in frame 32.
constexpr int32_t kGiveUpFrames = 30;        // standing longer than this turns or pushes on

const char* const kBanpeiStunChips[4] = {"banpei_ls", "banpei_us", "banpei_rs", "banpei_ds"};

}  // namespace

// ------------------------------------------------------------ the shared pieces

TTwoHitWalker::TTwoHitWalker(const TWalkerLook& L) : TWalkerPattern(L) {}

uint8_t TTwoHitWalker::RandomDirection() {
  // The draw is repeated while it gives the heading and fewer than 11 idle
  // frames have passed; the only caller comes here from the 11th on.
  uint8_t d;
  do {
    const int r = Random(100);
    d = r < 26 ? dirLeft : r <= 50 ? dirUp : r <= 75 ? dirRight : dirDown;
  } while (d == Heading && IdleCount <= 10);
  return d;
}

// After eleven failed tries the twelfth takes a random direction, even if a free one was found.
// TargetCell and Direction are written only on success, so a caller that gets false keeps its old
// leg.
bool TTwoHitWalker::ChooseMove() {
  CollectFreeDirections();
  uint8_t d = PickFreeDirection();
  if (IdleCount >= 11) d = RandomDirection();
  TPoint t = Cell;
  if (d != dirNone) {
    t = RandomMoveTarget(d);
    // RandomMoveTarget hands back Cell itself when it finds no walkable cell.
    if (t == Cell) d = dirNone;
  }
  if (d == dirNone) return false;
  TargetCell = t;
  Direction = d;
  return true;
}

// With ForcedMove at 1 StepMove drops the probe's result. The guard clears the flag in bsChoose.
// State is not touched, so the caller must already be in its walking state.
void TTwoHitWalker::ContinueAhead(double S) {
  ForcedMove = 1;
  uint8_t d = Direction;
  TPoint c;
  NextPatrolCell(d, c);
  StartForcedMove(c, d, S);
}

void TTwoHitWalker::StartForcedMove(const TPoint& C, uint8_t D, double S) {
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(C, MoveEnd);
  TargetCell = C;
  Cell = PixelCell(MoveEnd);
  Heading = Direction;
  Direction = D;
  MoveSpeed = S;
  MoveStep = 0;
  MoveStepCount = MoveFrameCount();
}

void TTwoHitWalker::SetStunFrame(uint8_t Dir) {
  if (Dir < dirLeft || Dir > dirDown || !Sprite) return;
  Sprite->SetChip(ChipOf(Chips, StunChips()[Dir - 1]));
}

// With two hit points the first hit leaves 1 and stuns, the second leaves 0 and defeats. The state
// is saved before StunState replaces it. StartStun and StartDefeat must move on from the state set
// here, because the guard's Tick has no case for it.
void TTwoHitWalker::TakeBallHit(uint8_t StunState, uint8_t DefeatState) {
  --HitPoints;
  if (HitPoints > 0) {
    SavedState = State;
    State = StunState;
    StartStun();
    HitReaction = hrSurvived;
  } else {
    State = DefeatState;
    StartDefeat();
    HitReaction = hrDefeated;
  }
}

bool TTwoHitWalker::StunBounce() {
  if (!BounceFrame()) return false;
  BounceOffset = {};
  BounceVelocity = {};
  return true;
}


// A hidden enemy answers -1, which PathBlocked reads as no obstacle.
int TTwoHitWalker::TwoHitTest(TMover* Other, int Key, bool Stunned) {
  if (Visible == 0) return -1;
  return EnemyHitTest(Other, Key, !Stunned, true, !Stunned, Look.BodyRadius);
}

// ------------------------------------------------------------ the guard

const TWalkerLook TBanpei::kLook = {
    "enemy3.spr", "banpei_d", {"banpei_l", "banpei_u", "banpei_r", "banpei_d"}, "shadow8", 60, -3, 4, 0.4, 1.0,
    "banpei_dmg"};

TBanpei::TBanpei() : TTwoHitWalker(kLook) { TypeCode = otBanpei; }

const char* const* TBanpei::StunChips() const { return kBanpeiStunChips; }

// Restores what a past stage may have changed: ChasePlayer leaves WalkSpeed at 1.0 and hits use up
// HitPoints. Placed goes back to 0 so that PlaceAt accepts the guard again.
void TBanpei::StageStart() {
  Activate();
  HitRadius = kAliveRadius;
  Placed = 0;
  Dying = 0;
  State = bsIdle;
  BlockWait = 0;
  BlockedFrames = 0;
  BlockWaitFrames = 0;
  ForcedMove = 0;
  IdleCount = 0;
  for (uint8_t& a : AllowedDirections) a = 1;
  Heading = dirDown;
  Direction = dirDown;
  SetWalkFrame(dirDown);
  if (Sprite) Sprite->ResetAnimation();
  Mode = bmWander;
  HitPoints = 2;
  WalkSpeed = 0.4;
  SetVisible(1);
}

bool TBanpei::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact: return true;
    case msgBallHit:
      TakeBallHit(bsStunStart, bsDefeat);
      return true;
    case msgLoadStageSounds:
      LoadStageSounds();
      return true;
    default: return false;
  }
}

int TBanpei::HitTest(TMover* Other, int& Key) {
  return TwoHitTest(Other, Key, State == bsStunBounce || State == bsStunAnim);
}

// bsIdle, bsReady and bsChoose run through in one frame, and a chosen leg takes its first step in
// that same frame. A failed choice goes back to bsIdle, so IdleCount rises once a frame.
void TBanpei::Tick() {
  if (!Active) return;
  switch (State) {
    case bsIdle:
      Mode = bmWander;
      ClearOffsets();
      Random(100);  // drawn, and nothing depends on it
      UpdateSprites();
      State = bsReady;
      [[fallthrough]];
    case bsReady:
      ClearOffsets();
      State = bsChoose;
      [[fallthrough]];
    case bsChoose:
      ForcedMove = 0;
      if (Sprite) Sprite->LoopMode = lmLoop;
      if (ChooseMove()) {
        IdleCount = 0;
        StartMove(TargetCell, Direction, WalkSpeed);
        StepMove();
      } else {
        ++IdleCount;
        State = bsIdle;
      }
      SetWalkFrame(Direction);
      break;
    case bsWalk: StepMove(); break;
    case bsArrive: ArriveStep(); break;
    case bsFalling: DefeatFall(); break;
    case bsStunBounce: StunFall(); break;
    case bsStunAnim: FinishStun(); break;
    default: break;
  }
}

void TBanpei::ArriveStep() {
  Cell = TargetCell;
  Heading = Direction;
  MoveStart = MoveEnd;
  if (Mode == bmChase) {
    ChasePlayer();
  } else {
    Mode = bmWander;
    State = bsIdle;
  }
}

void TBanpei::StartMove(const TPoint& Target, uint8_t D, double S) {
  BlockWait = 0;
  BlockWaitFrames = 0;
  // The base sets State to wsWalk, which works here because wsWalk and bsWalk are both 3.
  TWalkerPattern::StartMove(Target, D, S);
}

// Moves first and probes from the new position, so a blocked step has to be put back. During a
// wait the probe is skipped and the guard is held at its old position.
void TBanpei::StepMove() {
  const double keptX = X, keptY = Y;
  StepAlongMove();
  // Blocks and fire pillars are probed closer than other enemies.
  bool blocked = BlockWait == 0 && PathBlocked(kAliveRadius, kObstacleProbeRadius);
  if (ForcedMove == 1) blocked = false;
  if (blocked) {
    X = keptX;
    Y = keptY;
  }
  if (BlockedFrames > kGiveUpFrames) {
    if (!PickAxisDirection()) ContinueAhead(WalkSpeed);
    // Neither way out goes through StartMove, so the wait is cleared here; left at 1 it would hold
    // the guard in place even on a forced move.
    BlockWait = 0;
    BlockedFrames = 0;
    BlockWaitFrames = 0;
    return;
  }
  if (blocked && BlockWait == 0) {
    BlockWait = 1;
    BlockWaitFrames = kBlockWait;
  }
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  if (!blocked && BlockWait == 0) {
    ++MoveStep;
    BlockedFrames = 0;
    // A leg with a step count of 10 ends with its eleventh free step.
    if (MoveStep > MoveStepCount) State = bsArrive;
    if (Sprite) Sprite->Animate();
  }
  if (BlockWait == 1) {
    X = keptX;
    Y = keptY;
    ShadowX = RoundInt(X);
    ShadowY = Y - 3;
    --BlockWaitFrames;
    if (BlockWaitFrames < 1) BlockWait = 0;
    ++BlockedFrames;
  }
  UpdateSprites();
  if (Mode == bmWander && BlockWait == 0 && ForcedMove == 0) CheckCharge();
}

bool TBanpei::PickAxisDirection() {
  const bool horizontal = Direction == dirLeft || Direction == dirRight;
  // Left, right, up, down.
  AllowedDirections[0] = AllowedDirections[1] = horizontal ? 1 : 0;
  AllowedDirections[2] = AllowedDirections[3] = horizontal ? 0 : 1;
  CollectFreeDirections();
  // The limit to one axis holds for this search alone; later choices need all four directions
  // again.
  for (uint8_t& a : AllowedDirections) a = 1;
  if (DirCandidateCount < 1) return false;
  uint8_t p = dirNone;
  for (int i = 0; i < 2 && i < DirCandidateCount; ++i)
    if (DirCandidates[i] != Direction) {
      p = DirCandidates[i];
      break;
    }
  if (p == dirNone) return false;
  MoveStart = {RoundInt(X), RoundInt(Y)};
  TPoint hit;
  GetHitPosition(hit);
  Cell = PixelCell(hit);
  Heading = p;
  const int run = OwnRunLength(p);
  if (run < 1) return false;
  const int l = 1 + Random(run);
  TPoint t = Cell;
  OffsetPoint(p, Cell, l, t);
  TargetCell = t;
  CellToAnchor(t, MoveEnd);
  Direction = p;
  SetWalkFrame(p);
  MoveStep = 0;
  MoveStepCount = MoveFrameCount();
  return true;
}

// ------------------------------------------------------------ the charge

bool TBanpei::FindChargeTarget(TPoint& Target, TPoint& From) {
  TMover* player = Board ? Board->FindPlayer() : nullptr;
  if (!player) return false;
  TPoint hp, own;
  player->GetHitPosition(hp);
  GetHitPosition(own);
  const TPoint p = PixelCell(hp);
  const TPoint s = PixelCell(own);
  const int n = RunLength(s, Direction);
  int dist = 0;
  switch (Direction) {
    case dirLeft: dist = s.Y == p.Y && p.X < s.X ? s.X - p.X : 0; break;
    case dirRight: dist = s.Y == p.Y && p.X > s.X ? p.X - s.X : 0; break;
    case dirUp: dist = s.X == p.X && p.Y < s.Y ? s.Y - p.Y : 0; break;
    case dirDown: dist = s.X == p.X && p.Y > s.Y ? p.Y - s.Y : 0; break;
    default: break;
  }
  // The nearer of player and obstacle sets the length: a player 5 cells ahead with a clear run of
  // 3 gives a charge of 3 cells. A player behind, off the line or on the guard's own cell leaves
  // dist at 0, and no charge starts.
  const int c = dist < n ? dist : n;
  if (c < 1) return false;
  Target = s;
  OffsetPoint(Direction, s, c, Target);
  From = s;
  return true;
}

void TBanpei::CheckCharge() {
  TPoint target, from;
  if (FindChargeTarget(target, from)) StartCharge(target, from);
}

void TBanpei::StartCharge(const TPoint& Target, const TPoint& From) {
  State = bsWalk;
  Mode = bmCharge;
  if (Sprite) Sprite->LoopMode = lmLoop;
  // The charge can start in the middle of a leg, when Cell still holds the cell the leg began in.
  Cell = From;
  StartMove(Target, Direction, kChargeSpeed);
  SetWalkFrame(Direction);
}

// ------------------------------------------------------------ the chase

bool TBanpei::FindChaseTarget() {
  TMover* player = Board ? Board->FindPlayer() : nullptr;
  if (!player) return false;
  TPoint hp;
  player->GetHitPosition(hp);
  const TPoint p = PixelCell(hp);
  const int dx = p.X - Cell.X, dy = p.Y - Cell.Y;
  uint8_t d;
  int length;
  // The longer axis wins and a tie goes sideways: dx 1 and dy -4 ask for 4 cells up, dx 3 and dy
  // -3 for 3 cells right.
  if (std::abs(dx) < std::abs(dy)) {
    d = dy < 0 ? dirUp : dirDown;
    length = std::abs(dy);
  } else {
    d = dx < 0 ? dirLeft : dirRight;
    length = std::abs(dx);
  }
  // The whole distance must be clear; with a run of 3 for 4 cells ChasePlayer falls back to a leg
  // from ChooseMove.
  if (OwnRunLength(d) < length) return false;
  TPoint t = Cell;
  OffsetPoint(d, Cell, length, t);
  TargetCell = t;
  Direction = d;
  return true;
}

// The raised speed stays for later legs, even after a failed search has put the guard back to
// wandering.
void TBanpei::ChasePlayer() {
  WalkSpeed = kHurrySpeed;
  ClearOffsets();
  if (Sprite) Sprite->LoopMode = lmLoop;
  if (FindChaseTarget() || ChooseMove()) {
    StartMove(TargetCell, Direction, WalkSpeed);
    StepMove();
    SetWalkFrame(Direction);
  } else {
    Mode = bmWander;
    State = bsIdle;
  }
}

// ------------------------------------------------------------ hits

void TBanpei::StartStun() {
  PlaySound("enemyhit");
  SetStunFrame(Direction);
  if (Sprite) Sprite->LoopMode = lmOnce;
  State = bsStunBounce;
  StartKnockUp();
  if (TEnemyCounter* counter = EnemyCounter()) counter->OnEnemyHit(*this);
  StunFall();
}

void TBanpei::StunFall() {
  if (!StunBounce()) return;
  State = bsStunAnim;
  SetStunFrame(Direction);
  if (Sprite) Sprite->LoopMode = lmOnce;
}

void TBanpei::FinishStun() {
  if (Sprite) Sprite->Animate();
  UpdateSprites();
  if (!Sprite || Sprite->AnimEnded != 1) return;
  State = SavedState;
  SetWalkFrame(Direction);
  Sprite->LoopMode = lmLoop;
  // The interrupted leg is dropped for a forced move to the next cell, at speed 1.0. When that
  // arrives, bmChase takes effect.
  if (SavedState == bsWalk) ContinueAhead(kHurrySpeed);
  Mode = bmChase;
}

void TBanpei::StartDefeat() { BeginDefeat(bsFalling); }

// The gone state has to be the guard's own: wsGone is 7, which means bsStunStart here.
void TBanpei::DefeatFall() { FallTo(bsGone); }
