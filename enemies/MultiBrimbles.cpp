/*
 * Runs a train of walkers: one controller and its members, which move when the controller's Tick
 * calls UpdateMember on them, head side first. The attached head picks its own moves and writes
 * each pixel position it reaches into the ring Trail; attached followers copy entries lying
 * kSpacing apart behind it. A reversal flips the chain's direction, turns the members one by one
 * and makes the old tail the head. Splits detach members, which then walk alone, and the write
 * index is shifted so that the rest keep their places. StageStart of the controller must come
 * first, since it creates and links the members.
 */
#include "enemies/MultiBrimbles.h"

#include <algorithm>
#include <cstdlib>

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "framework/TextFormat.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

// The train's walkers probe their path a little further than a lone walker.
constexpr int32_t kTrainProbeRadius = 5;

// AllowedDirections is kept in the order left, right, up, down.
int AllowedSlot(uint8_t Dir) {
  // Callers use the result directly as an index into AllowedDirections, so they must pass one of
  // the four real directions; -1 is no valid slot.
  switch (Dir) {
    case dirLeft: return 0;
    case dirRight: return 1;
    case dirUp: return 2;
    case dirDown: return 3;
    default: return -1;
  }
}

// The opposite of a facing; no facing stays none.
uint8_t Reverse(uint8_t Dir) { return Dir == dirNone ? dirNone : TCustomEnemy::OppositeDir(Dir); }

// The Walk order differs from that of AllowedDirections, so an AllowedSlot result must not be used
// as an index here.
struct TLook {
  const char* Walk[4];  // left, up, right, down
  const char* Damage;
};
constexpr TLook kNormalLook{{"aotuno_l", "aotuno_u", "aotuno_r", "aotuno_d"}, "aotuno_dmg"};
constexpr TLook kRedLook{{"Walker1L", "Walker1U", "Walker1R", "Walker1D"}, "brimbledmg"};

}  // namespace

// ================================================================ member

const TWalkerLook TMultiBrimble::kLook = {
    "inkaotuno.spr", "aotuno_d", {"aotuno_l", "aotuno_u", "aotuno_r", "aotuno_d"}, "shadow7", 60, -3, 2, 0.8, 1.0,
    "aotuno_dmg"};

TMultiBrimble::TMultiBrimble() : TWalkerPattern(kLook) {
  Priority = 16;
  TypeCode = 19;
  State = tmHidden;
}

void TMultiBrimble::SetChip(const char* Name) { Sprite->SetChip(Chips ? Chips->ChipByName(Name) : nullptr); }

void TMultiBrimble::Added() {
  TWalkerPattern::Added();
  SetVisible(0);
}

bool TMultiBrimble::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& /*ParamA*/,
                                      const std::string& ParamB) {
  // A second placement is refused until StageStart clears Placed, so RemainingCount goes up once
  // per placement.
  if (Placed == 1) return false;
  IsFollower = 1;
  // The controller writes the index; anything else is member 0.
  const int32_t index = StrToIntDef(ParamB, 0);
  Index = index >= 0 && index < TMultiBrimbleOwner::kMembers ? index : 0;
  HomeCell = {Col, Row};
  PlaceOnCell(Col, Row);
  SetVisible(1);
  Placed = 1;
  Entered = 0;
  if (OwnerRoster) OwnerRoster->RemainingCount += 1;
  return true;
}

// Leaves Index, IsFollower and RedLook as they are. The controller sets these beforehand, and
// SetWalkFrame below already reads RedLook. The member ends hidden and waits for the controller's
// Tick to show it.
void TMultiBrimble::StageStart() {
  Activate();
  HitRadius = 6;
  Placed = 0;
  Defeated = 0;
  Dying = 0;
  ChasePending = 0;
  LastDir = 0;
  ReversalTries = 0;
  Entered = 0;
  IdleFrames = 0;
  StepCount = 0;
  ChaseMove = 0;
  ReverseToggle = 0;
  GraceFlag = 0;
  GraceFrames = 0;
  Attached = 1;
  WalkSpeed = 0.8;
  for (auto& a : AllowedDirections) a = 1;
  SetWalkFrame(dirDown);
  Sprite->ResetAnimation();
  Heading = dirNone;
  Direction = dirNone;
  State = tmHidden;
  SetVisible(0);
}

void TMultiBrimble::SetWalkFrame(uint8_t Dir) {
  const TLook& look = RedLook ? kRedLook : kNormalLook;
  switch (Dir) {
    case dirLeft: SetChip(look.Walk[0]); break;
    case dirUp: SetChip(look.Walk[1]); break;
    case dirRight: SetChip(look.Walk[2]); break;
    case dirDown: SetChip(look.Walk[3]); break;
    default: break;
  }
}

// Members outside the field or already defeated touch nothing, and the qkTrain key finds followers
// only. HitRadius is lent out for the test: with the normal 6 and another radius of 5 the reach is
// 11, but against the player's body it is 7. The old value is put back before returning.
int TMultiBrimble::HitTest(TMover* Other, int& Key) {
  const bool accepted =
      Key == hgEnemy || Key == qkObstacle || Key == qkPlayerBody || (Key == qkTrain && IsFollower == 1);
  if (!accepted || !Other || Visible != 1 || Entered != 1 || Defeated != 0) return -1;
  TPoint a, b;
  GetHitPosition(a);
  Other->GetHitPosition(b);
  SavedRadius = HitRadius;
  if (Key == qkPlayerBody) HitRadius = 2;
  const bool touch = PointDistance(a.X, a.Y, b.X, b.Y) <= static_cast<double>(Other->HitRadius) + HitRadius;
  HitRadius = SavedRadius;
  return touch ? ID : -1;
}

bool TMultiBrimble::CanStandAt(double PX, double PY) {
  // Only the train's followers can make a spot unusable for a member.
  return NothingBlocksAt(PX, PY, 5, qkTrain);
}

// Out must have room for four entries. The result may be 0, which callers have to check before
// drawing a random index.
int TMultiBrimble::CollectCandidates(uint8_t* Out) {
  static constexpr uint8_t kOrder[4] = {dirLeft, dirRight, dirUp, dirDown};
  int n = 0;
  for (uint8_t d : kOrder) {
    if (AllowedDirections[AllowedSlot(d)] != 1) continue;
    if (!CanStep(d)) continue;
    Out[n++] = d;
  }
  return n;
}

// Differs from CollectCandidates in leaving out the current heading of an attached member, unless
// the controller's AllowBacktrack is 1, and in storing the result in the member itself.
void TMultiBrimble::CollectFreeDirections() {
  const bool excludeHeading = (!Owner || Owner->AllowBacktrack == 0) && Attached == 1;
  static constexpr uint8_t kOrder[4] = {dirLeft, dirRight, dirUp, dirDown};
  DirCandidateCount = 0;
  for (uint8_t d : kOrder) {
    if (AllowedDirections[AllowedSlot(d)] != 1) continue;
    if (excludeHeading && d == Heading) continue;
    if (!CanStep(d)) continue;
    DirCandidates[DirCandidateCount++] = d;
  }
}

bool TMultiBrimble::CanStep(uint8_t D) {
  int dx = 0, dy = 0;
  TCustomEnemy::DirToDelta(D, dx, dy);
  return CanStandAt(X + 12 * dx, Y + 12 * dy);
}

// The cell above must lie in the play area too, so a point in the topmost row does not count as
// inside yet.
bool TMultiBrimble::InsideField(const TPoint& P) const {
  const TPoint c = PixelCell(P);
  return InPlayArea(c) && InPlayArea({c.X, c.Y - 1});
}

// Entered only goes from 0 to 1 here. Until then the member cannot be hit, its preferred direction
// is down and the train cannot reverse.
void TMultiBrimble::CheckEntered(const TPoint& P) {
  if (Entered == 0 && InsideField(P)) Entered = 1;
}

// ------------------------------------------------------------ the frame

void TMultiBrimble::UpdateMember() {
  // Several states hand over to the next one within the same call, so that no frame is lost
  // between, say, choosing a direction and the first step.
  if (!Active) return;
  switch (State) {
    case tmIdle: IdleStep(); return;
    case tmPrepare:
      ArcOffset = {0, 0};
      BounceOffset = {0, 0};
      State = tmChoose;
      ChooseStep();
      return;
    case tmChoose: ChooseStep(); return;
    case tmMove:
      // Only the attached head and detached members walk by themselves; an attached follower has
      // no move of its own to advance.
      if (IsFollower == 1 && Attached == 1) FollowTrail();
      else MoveWalker();
      return;
    case tmArrive:
      Entered = 1;
      ArriveAtTarget();
      return;
    case tmDefeatStart: StartDefeat(); return;
    case tmDefeatFall: DefeatFall(); return;
    case tmStartReversal: StartReversal(); return;
    // Set by EndReversal. Followers go straight back to the trail, while the new head must first
    // choose a move.
    case tmResume:
      IdleFrames = 0;
      if (IsFollower == 1) {
        State = tmMove;
        FollowTrail();
      } else {
        State = tmIdle;
        IdleStep();
      }
      return;
    case tmAppear:
      SetVisible(1);
      State = tmIdle;
      return;
    default: return;  // gone, turn wait, hidden
  }
}

void TMultiBrimble::IdleStep() {
  if (IsFollower == 0 && Attached == 1) {
    // A head that finds no move comes here once a frame, and a started move clears the counter.
    // Calls 1 to 30 count up and the 31st asks for a reversal. A refusal sets IdleFrames back to
    // 0, so the next request comes 31 calls later.
    if (IdleFrames >= 30) {
      ReversalTries += 1;
      State = tmStartReversal;
      StartReversal();
      // A reversal refused twice since the last one that happened splits the
      // chain here: this head leaves it.
      if (ReversalTries > 1 && Owner) Owner->SplitChainAt(Index);
      if (State != tmIdle) return;
    } else {
      IdleFrames += 1;
    }
  }
  ArcOffset = {0, 0};
  BounceOffset = {0, 0};
  UpdateSprites();
  State = tmChoose;
  ChooseStep();
}

void TMultiBrimble::ChooseStep() {
  ChaseMove = 0;
  StepCount = 0;
  Recenter = 0;
  if (IsFollower == 1 && Attached == 1) {
    State = tmMove;
    FollowTrail();
    return;
  }
  // The chase branch overwrites both values before the step is known to be possible; they are
  // restored at the end if no move starts.
  const uint8_t keptHeading = Heading, keptDirection = Direction;
  Sprite->LoopMode = lmLoop;
  uint8_t d;
  // Second half of a chase: LineUpCheck has sent the head to the crossing cell, and from there it
  // runs to the stored target.
  if (ChasePending == 1 && Attached == 1) {
    TargetCell = ChaseTarget;
    Direction = ChaseDir;
    Heading = ChaseDir;
    d = ChaseDir;
  } else {
    d = ChooseHeadDirection();
  }
  if (d != dirNone) {
    // With Recenter set the target is the anchor of the member's own cell, so the probe ahead is
    // skipped.
    if (CanStep(d) || Recenter == 1) {
      IdleFrames = 0;
      Direction = d;
      StartMove(TargetCell, d, WalkSpeed);
      ReverseToggle = 0;
      LegStartCell = Cell;
      LegTargetCell = TargetCell;
      MoveWalker();
      SetWalkFrame(Direction);
      return;
    }
    // A blocked chase is dropped, otherwise the same impossible step would be tried again on the
    // next frame.
    ChasePending = 0;
  }
  State = tmIdle;
  Heading = keptHeading;
  Direction = keptDirection;
}

// Tries its choices in order: towards the player, a random open direction, back onto the anchor of
// its own cell. Detached members use PickWalkerDirection instead. Whenever a direction is returned
// TargetCell has been set to match it; a run that would end in the current cell counts as no
// direction.
uint8_t TMultiBrimble::ChooseHeadDirection() {
  uint8_t d = dirNone;
  uint8_t candidates[4];
  if (Attached == 1) {
    PlayerPreference();
    d = PrimaryDir != dirNone ? PrimaryDir : SecondaryDir;
    if (d != dirNone) {
      TPoint t = Cell;
      OffsetPoint(d, Cell, OwnRunLength(d), t);
      if (t == Cell) d = dirNone;
      else TargetCell = t;
    }
    if (d == dirNone) {
      const int n = CollectCandidates(candidates);
      if (n > 0) {
        d = candidates[Random(n)];
        const TPoint t = RandomMoveTarget(d);
        if (t == Cell) d = dirNone;
        else TargetCell = t;
      }
    }
    if (d == dirNone) {
      TPoint a;
      CellToAnchor(Cell, a);
      const TPoint p{RoundInt(X), RoundInt(Y)};
      // Helps a head standing between cells, but only when it is off on one axis. With the anchor
      // at (100, 80) and the head at (104, 80) it goes left to its own cell.
      if (!(p == a)) {
        if (p.Y == a.Y) d = p.X < a.X ? dirRight : dirLeft;
        else if (p.X == a.X) d = p.Y < a.Y ? dirDown : dirUp;
        if (d != dirNone) TargetCell = Cell;
      }
    }
  } else {
    const int n = CollectCandidates(candidates);
    d = PickWalkerDirection(candidates, n);
    if (d != dirNone) {
      const TPoint t = RandomMoveTarget(d);
      if (t == Cell) d = dirNone;
      else TargetCell = t;
    }
  }
  // AllowBacktrack is set after a reversal or a detachment, when a member may stand between cells
  // with no regular move open.
  if (d == dirNone && Owner && Owner->AllowBacktrack == 1) {
    d = DirectionToAnchor();
    if (d != dirNone) {
      TargetCell = Cell;
      Recenter = 1;
    }
  }
  return d;
}

// Puts the axis with the larger distance first; a tie goes to the horizontal one. With dx = -2 and
// dy = 3 the primary direction is down and the secondary left. Directions that cannot be walked
// are then cleared to dirNone, and without a board or player both stay dirNone, which leaves the
// caller to its random choice.
void TMultiBrimble::PlayerPreference() {
  PrimaryDir = dirNone;
  SecondaryDir = dirNone;
  if (!Board) return;
  const TPoint own = PixelCell({RoundInt(X), RoundInt(Y)});
  TMover* player = Board->FindPlayer();
  if (!player) return;
  TPoint h;
  player->GetHitPosition(h);
  const TPoint pc = PixelCell(h);
  const int dx = pc.X - own.X, dy = pc.Y - own.Y;
  if (std::abs(dx) < std::abs(dy)) {
    PrimaryDir = dy < 0 ? dirUp : dirDown;
    SecondaryDir = dx < 0 ? dirLeft : dirRight;
  } else {
    PrimaryDir = dx < 0 ? dirLeft : dirRight;
    SecondaryDir = dy < 0 ? dirUp : dirDown;
  }
  // The train starts in the cell above the controller's home cell, so it heads down whatever the
  // player does.
  if (Entered == 0) {
    PrimaryDir = dirDown;
    SecondaryDir = dirDown;
  }
  const uint8_t backtrack = Owner ? Owner->AllowBacktrack : 0;
  for (uint8_t* d : {&PrimaryDir, &SecondaryDir}) {
    // A direction marked as not allowed still passes if the member is already heading that way and
    // AllowBacktrack is 0.
    const bool closed = AllowedDirections[AllowedSlot(*d)] == 0 && (backtrack == 1 || Heading != *d);
    if (OwnRunLength(*d) < 1 || !CanStep(*d) || closed) *d = dirNone;
  }
}

// Prefers a turn to either side, then straight on, then back. In 10 of 100 draws it turns back at
// once without looking at the candidates; ChooseStep still probes that step before moving.
uint8_t TMultiBrimble::PickWalkerDirection(const uint8_t* Candidates, int Count) {
  if (Count < 1) return dirNone;
  auto has = [&](uint8_t d) { return d != dirNone && std::find(Candidates, Candidates + Count, d) != Candidates + Count; };
  if (Random(100) < 10) return Reverse(Heading);
  const int r = Random(2);
  uint8_t first, second;
  if (Heading == dirLeft || Heading == dirRight) {
    first = r == 0 ? dirUp : dirDown;
    second = r == 0 ? dirDown : dirUp;
  } else {
    first = r == 0 ? dirLeft : dirRight;
    second = r == 0 ? dirRight : dirLeft;
  }
  if (has(first)) return first;
  if (has(second)) return second;
  if (has(Heading)) return Heading;
  if (has(Reverse(Heading))) return Reverse(Heading);
  return dirNone;
}

void TMultiBrimble::StartMove(const TPoint& Target, uint8_t D, double S) {
  TWalkerPattern::StartMove(Target, D, S);
  LastDir = Direction;
  ChasePending = 0;
  BlockedFrames = 0;
  // The permission to backtrack is used up by the first move that any member starts.
  if (Owner) Owner->AllowBacktrack = 0;
}

// Takes the step first and tests the path afterwards, so a blocked step is undone by restoring X
// and Y. A blocked head waits and may reverse or break up the train; a blocked detached member
// turns round at once.
void TMultiBrimble::MoveWalker() {
  const double keptX = X, keptY = Y;
  StepAlongMove();
  // Grace covers one frame after a turn: it is set to 2, the next call lowers it to 1 and ignores
  // a block, and the call after that reaches 0 and tests normally again. Without it a walker still
  // touching the obstacle would turn back straight away.
  if (GraceFlag == 1) {
    --GraceFrames;
    if (GraceFrames < 1) GraceFlag = 0;
  }
  bool blocked = false;
  // No path test is made while the member's cell is still its start cell.
  if (!(Cell == HomeCell) && Board) {
    blocked = PathBlocked(kTrainProbeRadius, kTrainProbeRadius);
    if (!blocked) GraceFlag = 0;
    if (GraceFlag == 1 || ChaseMove == 1) blocked = false;
  }
  if (blocked) {
    X = keptX;
    Y = keptY;
    if (Attached == 1) {
      BlockedFrames += 1;
      // From the 11th blocked frame in a row a reversal is tried on each frame. CanReverse needs
      // more than 5 steps on the current leg, and blocked frames add none, so a head stopped early
      // on a leg waits until the 61st frame breaks up the train.
      if (BlockedFrames > 10 && Owner && Owner->CanReverse()) {
        BlockedFrames = 0;
        State = tmStartReversal;
        LastDir = Heading;
        StartReversal();
        return;
      }
      if (BlockedFrames > 60) {
        LastDir = Heading;
        if (Owner) Owner->BreakUpTrain();
        return;
      }
      // The head waits where it is this frame.
    } else {
      GraceFlag = 1;
      GraceFrames = 2;
      ReverseMove();
      LastDir = Heading;
      return;
    }
  } else {
    BlockedFrames = 0;
    ShadowX = RoundInt(X);
    ShadowY = Y - 3;
    MoveStep += 1;
    StepCount += 1;
    if (MoveStep > MoveStepCount) State = tmArrive;
    Sprite->Animate();
  }
  UpdateSprites();
  // A blocked head records nothing, so the write index stands still and the followers, which are
  // placed relative to it, stop as well.
  if (!blocked && Attached == 1) {
    LineUpCheck();
    if (Owner) Owner->RecordTrail({RoundInt(X), RoundInt(Y), Heading});
  }
  LastDir = Heading;
  TPoint h;
  GetHitPosition(h);
  CheckEntered(h);
}

// Looks for the player in the row or column that the head is about to cross. Going down with the
// next cell n at (4, 6) and the player at (7, 6), the distance is 3; if RunLength allows 2, the
// chase target is (6, 6). The head first finishes its way to n, then ChooseStep starts the run.
void TMultiBrimble::LineUpCheck() {
  if (ChasePending == 1 || ChaseMove == 1 || !Board) return;
  TPoint p;
  Board->GetPlayerCell(p);
  uint8_t patrolDir = Direction;
  TPoint n;
  NextPatrolCell(patrolDir, n);
  const bool across = Direction == dirLeft || Direction == dirRight;
  const bool along = Direction == dirUp || Direction == dirDown;
  uint8_t d = dirNone;
  int distance = 0;
  if (along && p.Y == n.Y && p.X < n.X) {
    d = dirLeft;
    distance = n.X - p.X;
  } else if (along && p.Y == n.Y && p.X > n.X) {
    d = dirRight;
    distance = p.X - n.X;
  } else if (across && p.X == n.X && p.Y < n.Y) {
    d = dirUp;
    distance = n.Y - p.Y;
  } else if (across && p.X == n.X && p.Y > n.Y) {
    d = dirDown;
    distance = p.Y - n.Y;
  }
  if (d == dirNone) return;
  const int k = std::min(distance, RunLength(n, d));
  if (k > 0 && MoveStep > 20) {
    TPoint target = n;
    OffsetPoint(d, n, k, target);
    ChasePending = 1;
    ChaseDir = d;
    ChaseTarget = target;
    // Switches off the path test and further line-up checks until the crossing cell is reached;
    // ChooseStep clears it again.
    ChaseMove = 1;
    StartForcedMove(n);
  }
}

// Sets up the move by hand because StartMove would clear ChasePending and lose the chase just
// stored.
void TMultiBrimble::StartForcedMove(const TPoint& C) {
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(C, MoveEnd);
  Cell = C;
  TargetCell = C;
  Heading = Direction;
  MoveSpeed = WalkSpeed;
  MoveStep = 0;
  MoveStepCount = MoveFrameCount();
}

void TMultiBrimble::FollowTrail() {
  if (!Owner) return;
  const MultiBrimbleTrailPos e = Owner->SampleTrail(Index);
  Heading = e.Facing;
  Direction = e.Facing;
  X = e.X;
  Y = e.Y;
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  CheckEntered({e.X, e.Y});
  UpdateSprites();
  // Chip and frame are set only when the facing changes; doing so on each frame would keep
  // restarting the walk animation.
  if (Heading != LastDir) {
    SetWalkFrame(Heading);
    const int frame = Random(2);
    // A walk animation of a single frame stays on it.
    if (Sprite->Chip) Sprite->FrameIndex = std::min(frame, std::max(0, Sprite->Chip->FrameCount() - 1));
  }
  Sprite->Animate();
  LastDir = Heading;
  StepCount += 1;
}

// Refused unless an attached member asks, the chain has at least two and CanReverse agrees; the
// member then goes back to idle.
void TMultiBrimble::StartReversal() {
  if (!Owner || Owner->AttachedCount < 2 || Attached != 1 || !Owner->CanReverse()) {
    IdleFrames = 0;
    State = tmIdle;
    return;
  }
  StepCount = 0;
  Direction = Heading;
  SetWalkFrame(Heading);
  // The old head's index must be read, and the trail reversed, before BeginReversal swaps Head and
  // Tail. Turning starts from this index.
  Owner->TurnIndex = Owner->Head ? Owner->Head->Index : Index;
  Owner->Reversed = Owner->Reversed == 0 ? 1 : 0;
  Owner->ReverseTrail(Owner->Reversed);
  Owner->TurnTimer = 3;
  State = tmTurnWait;
  Owner->BeginReversal();
  ReversalTries = 0;
}

// The new heading equals the facing that ReverseTrail has already flipped in this member's trail
// entry, so FollowTrail sees no change when it resumes.
void TMultiBrimble::TurnAround() {
  if (Defeated == 1) return;
  const uint8_t d = Reverse(LastDir);
  Heading = d;
  LastDir = d;
  Direction = d;
  SetWalkFrame(d);
}

void TMultiBrimble::BecomeIndependent() {
  if (Defeated == 1) return;
  IsFollower = 0;
  const TPoint c = PixelCell({RoundInt(X), RoundInt(Y)});
  Cell = c;
  TargetCell = c;
  LegStartCell = c;
  LegTargetCell = c;
  ReverseToggle = 0;
  ChasePending = 0;
  TPoint a;
  CellToAnchor(c, a);
  // Movement along a row is open only when the member stands on the row's anchor line, and
  // likewise for columns. With the anchor at (100, 80) and the member at (106, 80), left and right
  // are allowed, up and down are not.
  const uint8_t rows = RoundInt(Y) == a.Y ? 1 : 0;
  const uint8_t columns = RoundInt(X) == a.X ? 1 : 0;
  AllowedDirections[0] = rows;
  AllowedDirections[1] = rows;
  AllowedDirections[2] = columns;
  AllowedDirections[3] = columns;
}

void TMultiBrimble::BecomeFree() {
  RedLook = 1;
  BecomeIndependent();
  SetWalkFrame(Direction);
  // During a reversal the waiting state is kept, as EndReversal wakes the member; going idle now
  // would let it walk off early.
  if (State != tmTurnWait && State != tmResume) State = tmIdle;
}

void TMultiBrimble::MakeFollower() {
  if (Defeated == 1) return;
  IsFollower = 1;
  ChasePending = 0;
}

void TMultiBrimble::StartDefeat() {
  SetChip(RedLook ? kRedLook.Damage : kNormalLook.Damage);
  Sprite->LoopMode = lmOnce;
  State = tmDefeatFall;
  BounceOffset = {0, 0};
  BounceVelocity = {0, -6.0};
  Defeated = 1;
  Dying = 1;
  ReportDefeat();
  PlaySound("enemydamaged");
  DefeatFall();
}

// The member stays attached while it falls. If it was the head, no trail is recorded meanwhile and
// the followers stand still until the split names a new head.
void TMultiBrimble::DefeatFall() {
  TWalkerPattern::DefeatFall();
  // A member still in the chain splits it where it fell.
  if (State == tmGone && Attached == 1 && Owner) Owner->SplitChainAt(Index);
}

// ================================================================ controller

TMultiBrimbleOwner::TMultiBrimbleOwner() : TSquadOwner(20) {}

TMultiBrimbleOwner::~TMultiBrimbleOwner() {
  if (Board) Board->RemoveMover(ID);
}

bool TMultiBrimbleOwner::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& /*ParamA*/,
                                           const std::string& /*ParamB*/) {
  return PlaceOwner(Col, Row, true);
}

void TMultiBrimbleOwner::StageStart() {
  Activate();
  Placed = 0;
  State = toWaiting;
  SetVisible(0);
  Reversed = 0;
  // The first RecordTrail call moves this to entry 0.
  WriteIndex = -1;
  AttachedCount = kMembers;
  InOrder = 1;
  BonusGranted = 0;
  AllowBacktrack = 0;
  TPoint p;
  CellToAnchor({HomeCell.X, HomeCell.Y - 1}, p);
  // Followers sample entries the head has not written yet; filling the ring with the start
  // position keeps them there until their turn comes.
  for (auto& e : Trail) e = {p.X, p.Y, Heading};
  if (!OwnerRoster) return;
  for (int n = 0; n < kMembers; ++n) {
    auto* m = OwnerRoster->AddPooledMember<TMultiBrimble>();
    Members[static_cast<size_t>(n)] = m;
    m->Owner = this;
    m->PlaceAtWithParams(HomeCell.X, HomeCell.Y - 1, "", std::to_string(n));
  }
  Head = Members[0];
  Head->IsFollower = 0;
  Tail = Members[kMembers - 1];
  Tail->RedLook = 1;
  // Runs after placement and after the head and tail flags are set, and hides the members again
  // until the countdown ends.
  for (TMultiBrimble* m : Members) m->StageStart();
}

void TMultiBrimbleOwner::StageEnd() { TCustomEnemy::StageEnd(); }

bool TMultiBrimbleOwner::HandleMessage(int Code) {
  switch (Code) {
    case msgEnemyHit: CheckKillOrder(); return true;
    case msgBossTrigger:
      if (State == toWaiting && !(OwnerRoster && OwnerRoster->GameOver == 1)) {
        State = toArming;
        return true;
      }
      return false;
    default: return false;
  }
}

bool TMultiBrimbleOwner::InChain(const TMultiBrimble* M) {
  return M && M->Visible == 1 && M->Attached == 1 && M->Defeated == 0;
}

// Gives the members from the head's side to the tail's, whichever way the train runs. Tick relies
// on this: the head writes its new position before the followers read theirs.
void TMultiBrimbleOwner::ChainOrder(std::array<TMultiBrimble*, kMembers>& Order) const {
  for (int i = 0; i < kMembers; ++i)
    Order[static_cast<size_t>(i)] = Members[static_cast<size_t>(Reversed == 0 ? i : kMembers - 1 - i)];
}

void TMultiBrimbleOwner::Tick() {
  if (!Active) return;
  switch (State) {
    case toArming:
      State = toCountdown;
      AppearCountdown = 60;
      break;
    case toCountdown:
      AppearCountdown -= 1;
      if (AppearCountdown == 0) {
        if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) scene->PlayBossBgm();
      }
      // The members woken here already take their first step in the pass below.
      if (AppearCountdown < 1) {
        SetVisible(1);
        State = toRunning;
        for (TMultiBrimble* m : Members) {
          if (!m) continue;
          m->SetVisible(1);
          m->State = TMultiBrimble::tmIdle;
        }
      }
      break;
    case toBeginReversal: BeginReversal(); break;
    case toTurning: TurnStep(); break;
    case toEndReversal: EndReversal(); break;
    default: break;
  }
  // The order is taken before the pass: a reversal started by the head does
  // not change who is visited in this frame.
  std::array<TMultiBrimble*, kMembers> order;
  ChainOrder(order);
  for (TMultiBrimble* m : order)
    if (m) m->UpdateMember();
}

// The remainder of a negative number is negative in C++, so -1 has to be lifted to kTrail - 1.
int32_t TMultiBrimbleOwner::TrailIndex(int64_t I) {
  const int64_t r = I % kTrail;
  return static_cast<int32_t>(r < 0 ? r + kTrail : r);
}

// A reversed train writes backwards through the ring, so the entries of its followers always lie
// on the side it came from.
void TMultiBrimbleOwner::RecordTrail(const MultiBrimbleTrailPos& E) {
  WriteIndex = TrailIndex(static_cast<int64_t>(WriteIndex) + (Reversed == 0 ? 1 : -1));
  Trail[static_cast<size_t>(WriteIndex)] = E;
}

// Reads the entry kSpacing times the member's distance from the head. With head 0, member 2 reads
// WriteIndex - 2 * kSpacing; in a reversed train with head 5, member 3 reads WriteIndex + 2 *
// kSpacing.
MultiBrimbleTrailPos TMultiBrimbleOwner::SampleTrail(int32_t M) const {
  const int32_t head = Head ? Head->Index : 0;
  const int64_t e = Reversed == 0 ? static_cast<int64_t>(WriteIndex) - static_cast<int64_t>(M - head) * kSpacing
                                  : static_cast<int64_t>(WriteIndex) + static_cast<int64_t>(head - M) * kSpacing;
  return Trail[static_cast<size_t>(TrailIndex(e))];
}

bool TMultiBrimbleOwner::AllEntered() const {
  for (const TMultiBrimble* m : Members)
    if (m && m->Attached == 1 && m->Entered == 0) return false;
  return true;
}

bool TMultiBrimbleOwner::CanReverse() const {
  if (State == toBeginReversal || State == toTurning || State == toEndReversal) return false;
  if (!AllEntered()) return false;
  return Head && Head->StepCount > 5;
}

// Needs the old Head and Tail. With head 0, tail 2 and write index W, the index becomes W - 2 *
// kSpacing. Member 1 read W - kSpacing before and, counted from the new head 2, reads the same
// entry afterwards.
void TMultiBrimbleOwner::ReverseTrail(uint8_t NewReversed) {
  if (AttachedCount < 2) return;
  for (auto& e : Trail) e.Facing = Reverse(e.Facing);
  const int32_t d = Head && Tail ? std::abs(Head->Index - Tail->Index) : 0;
  // The write index lands on the old tail's entry, so every follower keeps
  // sampling the entry it stands on.
  WriteIndex = TrailIndex(static_cast<int64_t>(WriteIndex) + (NewReversed == 0 ? 1 : -1) * kSpacing * d);
}

// Reversed has already been flipped when a reversal calls this, so the two ends change places. If
// nobody is left in the chain the old pointers stay.
void TMultiBrimbleOwner::ResetHeadAndTail() {
  std::array<TMultiBrimble*, kMembers> order;
  ChainOrder(order);
  TMultiBrimble* head = nullptr;
  TMultiBrimble* tail = nullptr;
  for (TMultiBrimble* m : order) {
    if (!InChain(m)) continue;
    if (!head) head = m;
    tail = m;
  }
  if (head) Head = head;
  if (tail) Tail = tail;
}

void TMultiBrimbleOwner::BeginReversal() {
  ResetHeadAndTail();
  if (Head) Head->BecomeIndependent();
  if (Tail) Tail->MakeFollower();
  for (TMultiBrimble* m : Members) {
    if (!m) continue;
    // A falling member keeps its state, and TurnPending 0 keeps EndReversal from waking it.
    if (m->Attached == 1 && m->Defeated == 0) {
      m->State = TMultiBrimble::tmTurnWait;
      m->TurnPending = 1;
    } else {
      m->TurnPending = 0;
    }
  }
  State = toTurning;
  TurnStep();
}

// Turns one member at a time from the old head to the old tail. The timer starts at 3 and is
// lowered at once by BeginReversal, so the first turn comes two frames later and the others three
// frames apart. Members out of the chain are skipped without a wait.
void TMultiBrimbleOwner::TurnStep() {
  TurnTimer -= 1;
  if (TurnTimer > 0) return;
  const int step = Reversed == 0 ? -1 : 1;
  while (TurnIndex >= 0 && TurnIndex < kMembers) {
    TMultiBrimble* m = Members[static_cast<size_t>(TurnIndex)];
    TurnIndex += step;
    if (InChain(m)) {
      m->TurnAround();
      TurnTimer = 3;
      break;
    }
  }
  if (TurnIndex < 0 || TurnIndex >= kMembers) {
    State = toEndReversal;
    EndReversal();
  }
}

void TMultiBrimbleOwner::EndReversal() {
  AllowBacktrack = 1;
  for (TMultiBrimble* m : Members)
    if (m && m->TurnPending == 1 && m->Defeated == 0) m->State = TMultiBrimble::tmResume;
  State = toRunning;
}

// Member K always leaves, together with the shorter side. With members 0 to 4 in the chain and K =
// 1, before is 2 and after is 4, so 0 and 1 are detached. A tie keeps the head's side. While some
// are still outside the field, the part up to K goes and the later ones stay a train.
void TMultiBrimbleOwner::SplitChainAt(int32_t K) {
  if (K < 0 || K >= kMembers) return;
  int before = 0, after = 0;
  for (int i = 0; i < kMembers; ++i) {
    if (!InChain(Members[static_cast<size_t>(i)])) continue;
    if (i <= K) ++before;
    if (i >= K) ++after;
  }
  if (before < 1 && after < 1) return;
  if (!AllEntered()) DetachMembers(0, K);
  else if (after == before) DetachMembers(Reversed == 0 ? K : 0, Reversed == 0 ? kMembers - 1 : K);
  else if (after > before) DetachMembers(0, K);
  else DetachMembers(K, kMembers - 1);
}

void TMultiBrimbleOwner::DetachMembers(int32_t From, int32_t To) {
  for (int i = std::max(From, 0); i <= std::min(To, kMembers - 1); ++i) {
    TMultiBrimble* m = Members[static_cast<size_t>(i)];
    // Skipping members already detached keeps AttachedCount right when ranges overlap.
    if (!m || m->Attached != 1) continue;
    m->Attached = 0;
    if (m->Defeated == 0) m->BecomeFree();
    AttachedCount -= 1;
  }
  ReassignHeadAndTail();
}

// Keeps the followers in place when the head changes. From head 0 to head 2 the index drops by 2 *
// kSpacing; member 3 read WriteIndex - 3 * kSpacing before and still reads that entry, now one
// spacing behind the new head.
void TMultiBrimbleOwner::ShiftTrailIndex(int32_t OldIndex, int32_t NewIndex) {
  const int64_t shift = Reversed == 0 ? -static_cast<int64_t>(NewIndex - OldIndex) * kSpacing
                                      : static_cast<int64_t>(OldIndex - NewIndex) * kSpacing;
  WriteIndex = TrailIndex(static_cast<int64_t>(WriteIndex) + shift);
}

void TMultiBrimbleOwner::ReassignHeadAndTail() {
  if (AttachedCount < 1) return;
  TMultiBrimble* oldHead = Head;
  const int32_t oldIndex = Head ? Head->Index : 0;
  std::array<TMultiBrimble*, kMembers> order;
  ChainOrder(order);
  int first = -1, last = -1;
  for (int i = 0; i < kMembers; ++i) {
    if (!InChain(order[static_cast<size_t>(i)])) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first >= 0) {
    for (int i = first; i <= last; ++i)
      if (order[static_cast<size_t>(i)]) order[static_cast<size_t>(i)]->IsFollower = 1;
    TMultiBrimble* head = order[static_cast<size_t>(first)];
    Head = head;
    head->IsFollower = 0;
    if (head != oldHead) {
      ShiftTrailIndex(oldIndex, head->Index);
      head->BecomeIndependent();
      // In the middle of a reversal the new head must stay waiting until EndReversal resumes it.
      if (State == toRunning) head->State = TMultiBrimble::tmIdle;
    }
    Tail = order[static_cast<size_t>(last)];
  }
  AllowBacktrack = 1;
}

void TMultiBrimbleOwner::BreakUpTrain() {
  if (Reversed == 1) {
    DetachMembers(0, kMembers - 1);
    return;
  }
  // Detaches up to the last member that has entered; those still outside go on as a train. A
  // reversed train needs no such limit, because a reversal requires all attached members to have
  // entered.
  int a = 0;
  for (int i = 0; i < kMembers; ++i)
    if (Members[static_cast<size_t>(i)] && Members[static_cast<size_t>(i)]->Entered == 1) a = i;
  DetachMembers(0, a);
}

// Members must fall in index order, even in a reversed train. With 0 and 1 defeated and 2 alive
// the order holds; with 0 and 2 defeated and 1 alive InOrder becomes 0 and stays so until the next
// StageStart. Once all are defeated the counter is told either way, with InOrder as the result.
void TMultiBrimbleOwner::CheckKillOrder() {
  bool aliveSeen = false;
  bool anyAlive = false;
  for (const TMultiBrimble* m : Members) {
    if (!m) continue;
    if (m->Defeated == 0) {
      aliveSeen = true;
      anyAlive = true;
    } else if (aliveSeen) {
      InOrder = 0;
    }
  }
  if (anyAlive || BonusGranted == 1) return;
  // Once per stage: later ball hits on other enemies must not grant it again.
  BonusGranted = 1;
  if (TEnemyCounter* counter = EnemyCounter()) counter->GrantConditionBonus(InOrder);
}
