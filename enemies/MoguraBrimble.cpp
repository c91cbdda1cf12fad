// The walker of the mole-thrower wave.
#include <string>

#include "enemies/GeltoEnemies.h"
#include "enemies/MoguraBrimbles.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "framework/TextFormat.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"

namespace {

// Both tables are indexed with Dir - 1, so their order must stay that of the direction codes.
// Straight rejects the other codes before the lookup.
const char* const kWalkChips[4] = {"Walker1L", "Walker1U", "Walker1R", "Walker1D"};
const char* const kHopChips[4] = {"hop_l", "hop_u", "hop_r", "hop"};

constexpr int32_t kAliveRadius = 6;
constexpr double kHopLift = -3.4;
// At this height and above the walker is out of reach of every probe.
constexpr double kOutOfReach = -8.0;
// HopTimer stops counting here, so a very long step cannot overflow it.
constexpr int32_t kHopTimerCap = 99999;
// A hop arc is never counted further than this (an arc without gravity never ends).
constexpr int32_t kArcCap = 1000;
// A block this much beyond its radius from the spot beside the walker forbids the hop.
constexpr double kBlockReach = 8.0;
constexpr int kSideReach = 12;

bool Straight(uint8_t Dir) { return Dir >= dirLeft && Dir <= dirDown; }

}  // namespace

const TWalkerLook TMoguraBrimble::kLook = {
    "enemy.spr", "enemy1", {"Walker1L", "Walker1U", "Walker1R", "Walker1D"}, "shadow7", 60, -3, 2, 0.8, 0.3,
    "brimbledmg"};

TMoguraBrimble::TMoguraBrimble() : TWalkerPattern(kLook) {
  Priority = 16;
  TypeCode = otMoguraBrimbleMember;
  Gravity = 0.3;
  Controller = nullptr;
  OwnerRoster = nullptr;
}

// ------------------------------------------------------------ set-up

void TMoguraBrimble::Added() {
  TWalkerPattern::Added();
  // A pool member starts hidden. The controller counts a walker as out while Visible is 1, so a
  // visible idle one would take up room in the wave.
  SetVisible(0);
}

bool TMoguraBrimble::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& /*ParamA*/,
                                       const std::string& ParamB) {
  if (Placed == 1) return false;
  MemberIndex = StrToIntDef(ParamB, 0);
  // Placed and counted as a walker is.
  return PlaceAt(Col, Row);
}

// The controller places each walker before calling this, so Placed is cleared again afterwards.
// mwPooled is the state SpawnWalker looks for when it needs a free walker.
void TMoguraBrimble::StageStart() {
  Activate();
  HitRadius = kAliveRadius;
  Placed = 0;
  Defeated = 0;
  State = mwPooled;
  Heading = dirDown;
  Direction = dirDown;
  SetWalkFrame(dirDown);
  Heading = dirNone;
  Direction = dirNone;
  if (Sprite) Sprite->ResetAnimation();
  SetVisible(0);
  MoveSpeed = 0.8;
}

void TMoguraBrimble::StageEnd() { TCustomEnemy::StageEnd(); }

void TMoguraBrimble::LoadStageSounds() {
  if (Osara && Osara->QD)
    Osara->QD->LoadSound("mg_brimble", platform::JoinPath(Osara->SoundDir, "mg_brimble.wav"), 1, 0, "STAGE");
}

void TMoguraBrimble::SetWalkFrame(uint8_t Dir) {
  if (!Straight(Dir) || !Sprite) return;
  Sprite->LoopMode = lmLoop;
  Sprite->SetChip(ChipOf(Chips, kWalkChips[Dir - 1]));
}

void TMoguraBrimble::SetHopFrame(uint8_t Dir) {
  if (!Straight(Dir) || !Sprite) return;
  Sprite->LoopMode = lmOnce;
  Sprite->SetChip(ChipOf(Chips, kHopChips[Dir - 1]));
}

// ------------------------------------------------------------ messages

bool TMoguraBrimble::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact: return true;
    case msgBallHit:
      // StartDefeat replaces this state with mwFall at once and runs the first frame of the fall
      // within the message itself.
      State = mwHit;
      StartDefeat();
      HitReaction = hrDefeated;
      return true;
    case msgLoadStageSounds:
      LoadStageSounds();
      return true;
    default: return false;
  }
}

int TMoguraBrimble::HitTest(TMover* Other, int& Key) {
  // A walker already defeated answers no probe, so one body cannot be hit and counted twice while
  // it falls.
  if (Defeated != 0 || ArcOffset.dy <= kOutOfReach) return -1;
  return EnemyHitTest(Other, Key, true, true, true, kLook.BodyRadius);
}

// ------------------------------------------------------------ the frame

void TMoguraBrimble::Tick() {
  if (!Active) return;
  switch (State) {
    case mwNextStep: AdvancePath(); break;
    case mwWait: WaitStep(); break;
    case mwBeginStep: BeginStep(); break;
    case mwWalk: WalkStep(); break;
    case mwArrive: ArriveStep(); break;
    case mwHopStart: HopStart(); break;
    case mwHop: HopStep(); break;
    case mwLand: Land(); break;
    case mwHit: StartDefeat(); break;
    case mwFall: DefeatFall(); break;
    // The walker leaves the board one tick after its path was found finished. A defeated walker
    // does not come this way; it goes through ReturnToPool.
    case mwFinished:
      State = mwPooled;
      SetVisible(0);
      break;
    default: break;
  }
}

// ------------------------------------------------------------ the path

const MoguraBrimbleCommandRec* TMoguraBrimble::Command() const {
  // The walker keeps only the index of its spawn command and reads the controller's table
  // directly. The table must therefore not be rebuilt while walkers are out. Without a controller,
  // or with an index outside the table, there is no path.
  if (!Controller || CommandIndex < 0 || CommandIndex >= TMoguraBrimbleOwner::kCommands) return nullptr;
  return &Controller->Commands[static_cast<size_t>(CommandIndex)];
}

const MoguraBrimblePos* TMoguraBrimble::Step(int32_t I) const {
  const MoguraBrimbleCommandRec* c = Command();
  if (!c || I < 0 || I >= TMoguraBrimbleOwner::kSteps) return nullptr;
  return &c->Steps[static_cast<size_t>(I)];
}

// Running past the last slot and meeting an unused step both count as the end. This only raises
// PathEnd; clearing it is left to StartWalker and NextStep.
void TMoguraBrimble::CheckPathEnd() {
  const MoguraBrimblePos* s = Step(StepIndex);
  if (!s || s->Valid == 0) PathEnd = 1;
}

// Takes the index of a spawn command and starts its path in the same call. The caller must pick a
// pooled walker, since nothing here checks whether this one is busy.
void TMoguraBrimble::StartWalker(int32_t N) {
  CommandIndex = N;
  Finished = 0;
  FirstStep = 1;
  StepIndex = 0;
  PathEnd = 0;
  StepWait = 0;
  AdvancePath();
}

// Entered for a new walker and again on the tick after a path has ended. NextStep only raises
// Finished when the path is over, and this is where that flag becomes mwFinished.
void TMoguraBrimble::AdvancePath() {
  State = mwNextStep;
  const MoguraBrimbleCommandRec* c = Command();
  if (!c || c->Valid == 0) Finished = 1;
  if (Finished == 1) {
    State = mwFinished;
    return;
  }
  if (FirstStep == 1) StartPath();
  NextStep();
}

// Uses step 0 as the place of appearance: only its cell, direction and side are taken, not its
// speed, wait or act. StepIndex then moves to 1, and the NextStep that follows loads the first
// real move.
void TMoguraBrimble::StartPath() {
  CheckPathEnd();
  if (PathEnd == 1) return;
  const MoguraBrimbleCommandRec* c = Command();
  if (!c) return;
  PathOpcode = c->Opcode;
  RestartStep = c->RestartStep;
  if (PathOpcode != mcSpawnLooping && PathOpcode != mcSpawn) {
    PathEnd = 1;
    Finished = 1;
    return;
  }
  const MoguraBrimblePos& s = *Step(StepIndex);
  Cell = s.Cell;
  TargetCell = s.Cell;
  Heading = s.Dir;
  Direction = s.Dir;
  ThrowSide = s.Side;
  MoveToCellAnchor();
  ShadowX = X;
  ShadowY = Y;
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(TargetCell, MoveEnd);
  SetVisible(1);
  ClearAct();
  FirstStep = 0;
  StepWait = 0;
  State = mwWait;
  ++StepIndex;
}

// With valid steps 0 to 3 and RestartStep 1, a looping path goes from step 3 to index 4, finds no
// step there and continues at 1, so the entry step is not repeated. The second check ends the path
// when the restart step itself is invalid.
void TMoguraBrimble::NextStep() {
  CheckPathEnd();
  if (PathEnd == 1 && PathOpcode == mcSpawnLooping) {
    StepIndex = RestartStep;
    PathEnd = 0;
    CheckPathEnd();
  }
  if (PathEnd == 0) LoadStep();
  else Finished = 1;
}

void TMoguraBrimble::LoadStep() {
  if (PathOpcode != mcSpawnLooping && PathOpcode != mcSpawn) return;
  const MoguraBrimblePos* s = Step(StepIndex);
  if (!s) return;
  TargetCell = s->Cell;
  Direction = s->Dir;
  MoveSpeed = s->Speed;
  ThrowSide = s->Side;
  StepWait = s->Wait;
  Act = s->Act;
  MoleOffset = s->Offset;
  MoleSpeed = s->MoleSpeed;
  MoleDistance = s->MoleDistance;
  ThrowInterval = s->Interval;
  ThrowChance = s->Chance;
  StepLabelIndex = s->LabelIndex;
  // The move starts from the actual position, not from the cell's anchor.
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(TargetCell, MoveEnd);
  State = mwBeginStep;
  BeginStep();
}

// Clears what the last step left behind, HopTimer included, so the interval of a timed hop is
// counted afresh in each step. Gravity 1.0 is also what the length of a hop is worked out with.
void TMoguraBrimble::BeginStep() {
  HopPending = 0;
  BounceOffset = {};
  ArcOffset = {};
  Gravity = 1.0;
  HopTimer = 0;
  StepWaitCounter = 0;
  SetWalkFrame(Direction);
  if (StepWait > 0) {
    State = mwWait;
    WaitStep();
    return;
  }
  StartMove(TargetCell, Direction, MoveSpeed);
  State = mwWalk;
  WalkStep();
}

void TMoguraBrimble::StartMove(const TPoint& Target, uint8_t D, double S) { BeginStraightMove(Target, D, S); }

void TMoguraBrimble::WaitStep() {
  // Waiting lasts one call longer than the number says. With StepWait 2, the call from BeginStep
  // and the next two ticks raise the counter to 3, and the tick after that starts the walk. Acts
  // do not run meanwhile, because only WalkStep calls StepBehaviour.
  if (StepWaitCounter > StepWait) {
    StepWaitCounter = 0;
    StartMove(TargetCell, Direction, MoveSpeed);
    State = mwWalk;
    WalkStep();
    return;
  }
  ++StepWaitCounter;
}

// The act runs after the movement and before the step count, because a hop decided there replaces
// the current move and sets MoveStep back to 0. When the shortened move ends, HopPending sends the
// walker into the hop instead of on to its next step.
void TMoguraBrimble::WalkStep() {
  StepAlongMove();
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  StepBehaviour();
  ++MoveStep;
  if (MoveStep > MoveStepCount) State = HopPending == 1 ? mwHopStart : mwArrive;
  if (Sprite) Sprite->Animate();
  UpdateSprites();
}

void TMoguraBrimble::ArriveStep() {
  Cell = TargetCell;
  Heading = Direction;
  MoveStart = MoveEnd;
  // Set before NextStep because that leaves State alone when the path is over; the next tick then
  // reaches AdvancePath. Otherwise NextStep begins the following step in this same tick.
  State = mwNextStep;
  ++StepIndex;
  ClearAct();
  NextStep();
}

void TMoguraBrimble::ClearAct() {
  Act = waNone;
  MoleOffset = {0, 0};
  MoleSpeed = 1.0f;
  MoleDistance = 0;
  ThrowInterval = 0;
  ThrowChance = -1;
  StepLabelIndex = 0;
}

// ------------------------------------------------------------ acts and hops

void TMoguraBrimble::StepBehaviour() {
  // A hop already decided must first be carried out; until then no act may choose another.
  if (HopPending != 0) return;
  if (Act != waClear) {
    RunAct(Act);
    return;
  }
  // The rest of the step has no act; the halt commands at the head of the
  // script lend their steps' acts instead.
  HopTimer = 0;
  Act = waNone;
  ThrowInterval = 0;
  ThrowChance = 0;
  StepLabelIndex = 0;
  if (!Controller) return;
  // Only the halt commands before the first other command are read, each up to its first unused
  // step. Every lent step overwrites the fields, so the last one read stays in force, and its act
  // runs through the branch above from the next frame on unless it is waClear.
  for (const MoguraBrimbleCommandRec& c : Controller->Commands) {
    if (c.Opcode != mcHalt) break;
    for (const MoguraBrimblePos& s : c.Steps) {
      if (s.Valid == 0) break;
      ThrowSide = s.Side;
      Act = s.Act;
      MoleOffset = s.Offset;
      MoleSpeed = s.MoleSpeed;
      MoleDistance = s.MoleDistance;
      ThrowInterval = s.Interval;
      ThrowChance = s.Chance;
      StepLabelIndex = s.LabelIndex;
      if (HopPending == 0 && (Act == waHopNow || Act == waHopInterval || Act == waHopChance)) RunAct(Act);
    }
  }
}

void TMoguraBrimble::RunAct(uint8_t A) {
  TPoint hit;
  GetHitPosition(hit);
  const TPoint k = PixelCell(hit);
  switch (A) {
    case waHopNow:
      if (InPlayArea(k) && CanHopHere()) {
        NoThrow = 0;
        DecideHop();
      }
      break;
    case waHopInterval:
      if (HopTimer < kHopTimerCap) ++HopTimer;
      break;
    // With an interval of 30 and a chance of 5, nothing is rolled for 29 frames; from the 30th on,
    // each frame hops with a chance of 5 in 100. DecideHop sets the timer back to 0, so the next
    // roll is a full interval away.
    case waHopChance:
      if (HopTimer < kHopTimerCap) ++HopTimer;
      if (HopTimer >= ThrowInterval && InPlayArea(k) && Random(100) < ThrowChance && CanHopHere()) {
        NoThrow = 0;
        DecideHop();
      }
      break;
    case waHopNoThrow:
      // The flag is read on landing, where it holds the mole back. The two throwing acts clear it
      // just before they decide a hop.
      NoThrow = 1;
      if (InPlayArea(k) && CanHopHere() && Random(100) < ThrowChance) DecideHop();
      break;
    default: break;
  }
}

// Probes the spot 12 pixels to the throwing side, or the walker's own spot for any other side. A
// block with radius 6 forbids the hop up to a distance of 14 inclusive. Walkers answer false to
// msgIsBlock, so neither this one nor its fellows stand in the way.
bool TMoguraBrimble::CanHopHere() {
  TPoint p{RoundInt(X), RoundInt(Y)};
  if (ThrowSide == dirLeft) p.X -= kSideReach;
  else if (ThrowSide == dirRight) p.X += kSideReach;
  if (!Board) return true;
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    if (!m) continue;
    TPoint q;
    m->GetHitPosition(q);
    if (PointDistance(p.X, p.Y, q.X, q.Y) <= m->HitRadius + kBlockReach && m->HandleMessage(msgIsBlock))
      return false;
  }
  return true;
}

void TMoguraBrimble::DecideHop() {
  SavedX = X;
  SavedY = Y;
  // Saved before StartHop replaces TargetCell with the hop's cell; Land takes the step's real
  // target back from here.
  ResumeCell = TargetCell;
  StartHop(MoveSpeed);
  HopTimer = 0;
}

void TMoguraBrimble::StartHop(double Speed) {
  HopPending = 1;
  const TPoint h = HopCell();
  StartHopMove(h, Direction, Speed);
}

void TMoguraBrimble::StartHopMove(const TPoint& H, uint8_t Dir, double Speed) {
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(H, MoveEnd);
  TargetCell = H;
  Cell = PixelCell(MoveEnd);
  Heading = Dir;
  MoveSpeed = Speed;
  MoveStep = 0;
  // Counted last, after the end points and the speed of the new move are in place.
  MoveStepCount = MoveFrameCount();
}

// Chooses where to hop without turning back. Walking right in column 5, a walker already past that
// cell's anchor gets column 6, provided the target is at least 6; one that has not reached the
// anchor yet gets column 5. TargetCell must still hold the step's target here.
TPoint TMoguraBrimble::HopCell() {
  const TPoint k = PixelCell({RoundInt(X), RoundInt(Y)});
  TPoint a;
  CellToAnchor(k, a);
  switch (Direction) {
    case dirLeft:
      if (a.X > X && k.X - 1 >= TargetCell.X) return {k.X - 1, k.Y};
      break;
    case dirUp:
      if (a.Y > Y && k.Y - 1 >= TargetCell.Y) return {k.X, k.Y - 1};
      break;
    case dirRight:
      if (a.X < X && k.X + 1 <= TargetCell.X) return {k.X + 1, k.Y};
      break;
    case dirDown:
      if (a.Y < Y && k.Y + 1 <= TargetCell.Y) return {k.X, k.Y + 1};
      break;
    default: break;
  }
  return k;
}

int32_t TMoguraBrimble::ArcFrameCount(double V) const {
  double y = V, v = V + Gravity;
  int32_t n = 0;
  while (y < 0 && n < kArcCap) {
    y += v;
    v += Gravity;
    ++n;
  }
  return n;
}

void TMoguraBrimble::HopStart() {
  Cell = TargetCell;
  MoveStart = MoveEnd;
  SetHopFrame(Direction);
  BounceOffset = {};
  ArcOffset = {};
  TargetCell = Cell;
  // The hop is in place: the arc's line starts and ends on the same point.
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(TargetCell, MoveEnd);
  ArcVelocity.dy = kHopLift;
  HopFrame = 0;
  HopFrameCount = ArcFrameCount(kHopLift);
  State = mwHop;
}

void TMoguraBrimble::HopStep() {
  if (StepArc(HopFrame, HopFrameCount)) State = mwLand;
  if (Sprite) Sprite->Animate();
  UpdateSprites();
}

void TMoguraBrimble::Land() {
  Cell = TargetCell;
  TargetCell = ResumeCell;
  SetWalkFrame(Direction);
  // Cleared before WalkStep below, or StepBehaviour would keep ignoring the act. The act itself is
  // still set, so the same step can bring further hops.
  HopPending = 0;
  // The result is not looked at: when no mole is free, the walker simply walks on.
  if (NoThrow == 0 && Controller) Controller->ThrowMole(Cell, ThrowSide, MoleSpeed, MoleDistance, MoleOffset);
  PlaySound("mg_brimble");
  StartMove(TargetCell, Direction, MoveSpeed);
  // When the hop took place on the step's own target there may be nothing left to walk, and the
  // step ends at once.
  if (MoveStep < MoveStepCount) {
    State = mwWalk;
    WalkStep();
  } else {
    State = mwArrive;
  }
}

// ------------------------------------------------------------ defeat

void TMoguraBrimble::StartDefeat() {
  // The walker stays visible while it falls, so the controller still counts it as out although its
  // kill is already registered.
  if (Sprite) {
    Sprite->SetChip(ChipOf(Chips, kLook.DefeatChip));
    Sprite->LoopMode = lmOnce;
  }
  State = mwFall;
  StartKnockUp();
  Gravity = 1.0;
  Defeated = 1;
  // The tally and the controller hear of it; the controller settles the roster.
  if (TEnemyCounter* counter = EnemyCounter()) counter->OnEnemyDefeated(*this);
  if (Controller) Controller->RegisterWalkerKill();
  PlaySound("enemydamaged");
  DefeatFall();
}

void TMoguraBrimble::DefeatFall() {
  if (FallFrame()) {
    SetVisible(0);
    ReturnToPool();
  }
}

// Undoes the defeat so that the walker can be sent out again: the walking chip and its loop
// replace the damage picture, and the offsets of the fall go back to zero.
void TMoguraBrimble::ReturnToPool() {
  State = mwPooled;
  HitRadius = kAliveRadius;
  Gravity = 0.3;
  Defeated = 0;
  Heading = dirDown;
  Direction = dirDown;
  SetWalkFrame(dirDown);
  Heading = dirNone;
  Direction = dirNone;
  if (Sprite) Sprite->ResetAnimation();
  MoveSpeed = 0.8;
  BounceOffset = {};
  ArcOffset = {};
}
