/*
 * Runs a squad in which a controller sends pooled jumpers at springboards, and each jumper works
 * through one long state machine. A launch fills in the board, the approach cell and the way out.
 * Tick then chains walk, hop, bounce, throw and two exit legs, with Arrive between them to turn
 * the reached target into the current cell. The jumper starts the board's bounce itself and reads
 * its landing area from the board, while the exit cells come from the controller, which knows
 * where the boards stand. Each arc needs its gravity set before it starts, since the frame count
 * is worked out from it.
 */
#include "enemies/JumpBrimbles.h"

#include <memory>
#include <string>

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

// The jumpers and the springboards both take this as their HitRadius at stage start.
constexpr int32_t kAliveRadius = 6;
constexpr double kWalkInSpeed = 1.2;
constexpr double kWalkOutSpeed = 0.8;
// By the sum in FramesToLand the hop peaks 10.8 pixels up and takes about 16 frames.
constexpr double kHopGravity = 0.3, kHopSpeed = -2.4;
// The high throw peaks 24 pixels up and lasts about 30 frames, the low one 11 pixels and about 20
// frames.
constexpr double kThrowGravity = 0.2, kHighThrow = -3.0, kLowThrow = -2.0;
// A landing cell this far away (pixels between the anchors) takes the high throw.
constexpr double kHighThrowDistance = 30.0;
// A jumper higher than this above its shadow is out of reach.
constexpr double kOutOfReach = -8.0;
// Negative is upwards: the defeated jumper is thrown up before it falls.
constexpr double kKnockUp = -6.0;
// Every arc has a positive gravity; without one the count would never end.
constexpr int32_t kArcFrameCap = 100000;
// The field edges the jumpers come from and leave by.
constexpr int kEdgeLeft = 0, kEdgeRight = 16, kEdgeTop = 0, kEdgeBottom = 13;

// Indexed with Direction - 1, so the order left, up, right, down has to match the numbering of the
// direction codes.
const char* const kBounceChips[4] = {"brbound_l", "brbound_u", "brbound_r", "brbound_d"};

// Guards the index into kBounceChips: dirNone and other values outside the four directions are
// refused.
bool Straight(uint8_t Dir) { return Dir >= dirLeft && Dir <= dirDown; }

}  // namespace

// ============================================================ the jumper

const TWalkerLook TJumpBrimble::kLook = {
    "enemy.spr", "enemy1", {"Walker1L", "Walker1U", "Walker1R", "Walker1D"}, "shadow7", 60, -3, 2,
    kWalkOutSpeed, kHopGravity, "brimbledmg"};

TJumpBrimble::TJumpBrimble() : TWalkerPattern(kLook) {
  Priority = 16;
  TypeCode = otJumpBrimbleMember;
}

// Placed and counted as a walker is.
bool TJumpBrimble::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& /*ParamA*/,
                                     const std::string& /*ParamB*/) {
  // Both parameters are ignored, although the controller passes the pool index as the second.
  return PlaceAt(Col, Row);
}

// Puts the jumper back into the pool from whatever state the last stage left it in, including a
// defeat. It stays hidden until LaunchJumper shows it. Gravity is not reset here because each arc
// sets its own.
void TJumpBrimble::StageStart() {
  Activate();
  HitRadius = kAliveRadius;
  Placed = 0;
  Defeated = 0;
  State = jbIdle;
  SetWalkFrame(dirDown);
  Heading = dirNone;
  Direction = dirNone;
  if (Sprite) Sprite->ResetAnimation();
  SetVisible(0);
  MoveSpeed = kWalkOutSpeed;
}

void TJumpBrimble::LoadStageSounds() {
  if (Osara && Osara->QD)
    Osara->QD->LoadSound("jumpbr", platform::JoinPath(Osara->SoundDir, "jumpbr.wav"), 1, 0, "STAGE");
}

// Works out the walk-in from the board's cell and facing. For a board in (7, 4) facing down the
// approach cell is (7, 3) and the start is (7, 0), so the jumper walks down column 7 and hops on
// in the direction the board faces.
void TJumpBrimble::LaunchJumper(TJumpBoard* ToBoard, uint8_t Facing, uint8_t Exit, int32_t Index) {
  if (State != jbIdle || !ToBoard) return;
  BoardIndex = Index;
  JumpBoard = ToBoard;
  BoardCell = ToBoard->BoardCell;
  Heading = Facing;
  Direction = Facing;
  ApproachCell = BoardCell;
  TPoint start = BoardCell;
  switch (Facing) {
    case dirLeft: ApproachCell.X += 1; start.X = kEdgeRight; break;
    case dirRight: ApproachCell.X -= 1; start.X = kEdgeLeft; break;
    case dirUp: ApproachCell.Y += 1; start.Y = kEdgeBottom; break;
    case dirDown: ApproachCell.Y -= 1; start.Y = kEdgeTop; break;
    // Without a straight facing the start and the approach cell both stay on the board's own cell.
    default: break;
  }
  // The start shares the approach cell's row or column, which keeps the walk-in on one axis.
  if (Facing == dirLeft || Facing == dirRight) start.Y = ApproachCell.Y;
  else start.X = ApproachCell.X;
  TargetCell = ApproachCell;
  ExitDir = Exit;
  HomeCell = start;
  // The first walk-in frame places the jumper by Cell, so it has to hold the start before the
  // state changes.
  Cell = start;
  State = jbWalkInStart;
  // A jumper coming back from an earlier run still has leg 1 here; without the reset it would skip
  // the sideways leg.
  ExitLeg = 0;
  SetVisible(1);
}

bool TJumpBrimble::HandleMessage(int Code) { return WalkerMessage(Code, jbDefeatStart); }

// Returns -1 for no hit. Groups other than these three are turned away before the position is
// looked at.
int TJumpBrimble::HitTest(TMover* Other, int& Key) {
  if (Key != hgEnemy && Key != qkPlayerBody && Key != qkObstacle) return -1;
  // A height of exactly 8 pixels is already out of reach. The hop's peak of 10.8 passes that only
  // around its middle, so a hopping jumper can still be hit shortly after take-off and before
  // landing.
  if (Visible != 1 || Defeated != 0 || ArcOffset.dy <= kOutOfReach) return -1;
  // On the walk in from the edge and on the way out it cannot be touched.
  TPoint hit;
  GetHitPosition(hit);
  const TPoint c = PixelCell(hit);
  // The cell above must be in the play area too, so a jumper in the topmost row of the area does
  // not count yet.
  if (!InPlayArea(c) || !InPlayArea({c.X, c.Y - 1})) return -1;
  return EnemyHitTest(Other, Key, true, true, true, kLook.BodyRadius);
}

int32_t TJumpBrimble::FramesToLand(double V) const {
  double s = V;
  double w = V + Gravity;
  int32_t count = 0;
  while (s < 0 && count < kArcFrameCap) {
    s = s + w;
    w = w + Gravity;
    ++count;
  }
  return count;
}

void TJumpBrimble::StartMove(const TPoint& Target, uint8_t D, double S) { BeginStraightMove(Target, D, S); }

// Gravity must already hold the value for this arc, as the length is computed here from it.
// TargetCell is set too, so that Arrive later moves the jumper to the landing cell.
void TJumpBrimble::StartArc(const TPoint& Target, double V) {
  TargetCell = Target;
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(Target, MoveEnd);
  ArcVelocity.dy = V;
  ArcStep = 0;
  ArcFrames = FramesToLand(V);
}

// The state changes only after the step has been made, so a caller that starts a walk must set its
// own state before calling this, or it would overwrite Next.
void TJumpBrimble::WalkStep(uint8_t Next) {
  StepAlongMove();
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  ++MoveStep;
  if (MoveStep > MoveStepCount) State = Next;
  if (Sprite) Sprite->Animate();
  UpdateSprites();
}

// The arc counterpart of WalkStep: Next is entered in the frame in which StepArc reports the end.
void TJumpBrimble::ArcStepFrame(uint8_t Next) {
  // The shadow stays on the ground line while the body rises and falls.
  if (StepArc(ArcStep, ArcFrames)) State = Next;
  if (Sprite) Sprite->Animate();
  UpdateSprites();
}

// Has to run between two movements: the next one is planned from Cell, and without this it would
// start from the cell the last one began in.
void TJumpBrimble::Arrive() {
  Cell = TargetCell;
  Heading = Direction;
  MoveStart = MoveEnd;
}

void TJumpBrimble::SetShadowAlpha(int32_t Percent) {
  if (ShadowSprite) ShadowSprite->SetAlpha(Percent);
}

// Draws a cell from the board's landing area, edges included: for {5, 6, 11, 9} that is columns 5
// to 11 and rows 6 to 9. Without a board a default area is used.
void TJumpBrimble::PickLandingCell() {
  const TRect r = JumpBoard ? JumpBoard->LandingRect : TRect{2, 2, 14, 11};
  const int col = r.Left + Random(r.Right - r.Left + 1);
  const int row = r.Top + Random(r.Bottom - r.Top + 1);
  TargetCell = {col, row};
  TPoint from, to;
  // The distance is measured between anchors, in pixels. With cells of 12 pixels, a throw from (7,
  // 4) to (7, 6) covers 24 and goes low, while one to (9, 6) covers about 34 and goes high.
  CellToAnchor(Cell, from);
  CellToAnchor(TargetCell, to);
  const double d = PointDistance(from.X, from.Y, to.X, to.Y);
  // Replaces the hop's gravity before StartArc counts the frames; the other way round the throw
  // would be timed with the wrong value.
  Gravity = kThrowGravity;
  StartArc(TargetCell, d >= kHighThrowDistance ? kHighThrow : kLowThrow);
}

// Sets the target and direction of the current exit leg. Leaving upwards from (8, 7) with column
// 10 chosen, leg 0 goes right to (10, 7) and leg 1 goes up to (10, 0).
void TJumpBrimble::PlanExitPath() {
  MoveToCellAnchor();
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  MoveStart = {RoundInt(X), RoundInt(Y)};
  if (ExitLeg == 0) {
    const TPoint t = Owner ? Owner->ExitPathPoint(0, Cell, ExitDir, JumpBoard) : Cell;
    TargetCell = t;
    if (t == Cell) {
      // Landed in the way out already: the second leg at once.
      ExitLeg = 1;
    } else {
      // The first leg runs across the way out: vertically for an exit to the side, horizontally
      // for one up or down.
      if (ExitDir == dirLeft || ExitDir == dirRight) Direction = Cell.Y < t.Y ? dirDown : dirUp;
      else Direction = t.X > Cell.X ? dirRight : dirLeft;
    }
  }
  // Not an else branch, because leg 0 may just have been skipped and the second leg is then
  // planned in the same call.
  if (ExitLeg == 1) {
    TargetCell = Owner ? Owner->ExitPathPoint(1, Cell, ExitDir, JumpBoard) : Cell;
    Direction = ExitDir;
  }
  CellToAnchor(TargetCell, MoveEnd);
}

// Plans a leg and walks its first frame at once, so no frame is lost standing between landing and
// walking.
void TJumpBrimble::PlanLeg() {
  ArcOffset = {};
  BounceOffset = {};
  MoveSpeed = kWalkOutSpeed;
  PlanExitPath();
  SetShadowAlpha(60);
  SetWalkFrame(Direction);
  StartMove(TargetCell, Direction, kWalkOutSpeed);
  // Set before WalkStep, which may already replace it with jbLegDone on a very short leg.
  State = jbWalkOut;
  WalkStep(jbLegDone);
}

// One state step a frame. The cases that fall through do their arrival work and start the next
// phase in the same frame, while the other changes take effect on the next tick.
void TJumpBrimble::Tick() {
  if (!Active) return;
  switch (State) {
    case jbIdle:
      ArcOffset = {};
      BounceOffset = {};
      break;
    case jbWalkInStart: {
      ArcOffset = {};
      BounceOffset = {};
      MoveSpeed = kWalkInSpeed;
      MoveToCellAnchor();
      ShadowX = RoundInt(X);
      ShadowY = Y - 3;
      SetShadowAlpha(60);
      SetWalkFrame(Direction);
      StartMove(ApproachCell, Direction, kWalkInSpeed);
      State = jbWalkIn;
      WalkStep(jbAtApproach);
      break;
    }
    case jbWalkIn: WalkStep(jbAtApproach); break;
    case jbAtApproach:
      Arrive();
      State = jbHopStart;
      [[fallthrough]];
    case jbHopStart:
      // Set ahead of StartArc, since a previous throw or defeat leaves another gravity behind.
      Gravity = kHopGravity;
      if (Sprite) {
        Sprite->SetChip(ChipOf(Chips, "hop"));
        Sprite->LoopMode = lmOnce;
      }
      StartArc(BoardCell, kHopSpeed);
      State = jbHop;
      break;
    case jbHop: ArcStepFrame(jbOnBoard); break;
    case jbOnBoard:
      Arrive();
      State = jbBounceStart;
      [[fallthrough]];
    case jbBounceStart:
      // The board is started from here, so both bounce animations begin in the same frame.
      if (JumpBoard) JumpBoard->Bounce();
      if (Sprite && Straight(Direction)) {
        Sprite->SetChip(ChipOf(Chips, kBounceChips[Direction - 1]));
        Sprite->LoopMode = lmOnce;
      }
      // Set before the animation is tested, because an animation that ends on its first frame
      // moves straight on to the throw.
      State = jbBounce;
      if (Sprite) {
        Sprite->Animate();
        if (Sprite->AnimEnded) State = jbThrowReady;
      }
      PlaySound("jumpbr");
      break;
    case jbBounce:
      if (Sprite) Sprite->Animate();
      // A jumper without a sprite has no animation to wait for and goes on at once instead of
      // hanging on the board.
      if (!Sprite || Sprite->AnimEnded) State = jbThrowReady;
      break;
    case jbThrowReady:
      State = jbThrowStart;
      [[fallthrough]];
    case jbThrowStart:
      if (Sprite) {
        Sprite->SetChip(ChipOf(Chips, "jump"));
        Sprite->LoopMode = lmOnce;
      }
      PickLandingCell();
      // The shadow is fainter during the throw and goes back to 60 on landing.
      SetShadowAlpha(50);
      State = jbThrown;
      break;
    case jbThrown: ArcStepFrame(jbLanded); break;
    case jbLanded:
      Arrive();
      SetShadowAlpha(60);
      State = jbWalkOutStart;
      [[fallthrough]];
    case jbWalkOutStart: PlanLeg(); break;
    case jbWalkOut: WalkStep(jbLegDone); break;
    case jbLegDone:
      Arrive();
      // After the first leg the second is planned on the next tick from the new cell. After the
      // second the jumper is hidden and idle, which is what makes it available to the launcher
      // again.
      if (ExitLeg == 0) {
        ExitLeg = 1;
        State = jbWalkOutStart;
      } else {
        SetVisible(0);
        State = jbIdle;
      }
      break;
    case jbDefeatFall: DefeatFall(); break;
    default: break;
  }
}

// Leaves the jumper in a state other than jbIdle, which takes it out of the launch rotation until
// the next stage start.
void TJumpBrimble::StartDefeat() {
  if (Sprite) {
    Sprite->SetChip(ChipOf(Chips, kLook.DefeatChip));
    Sprite->LoopMode = lmOnce;
  }
  State = jbDefeatFall;
  SetShadowAlpha(60);
  BounceOffset = {};
  BounceVelocity.dy = kKnockUp;
  Gravity = 1.0;
  // HitTest refuses a jumper with this set, so the falling body takes no second hit.
  Defeated = 1;
  if (OwnerRoster) OwnerRoster->EnemyDefeated();
  PlaySound("enemydamaged");
  // The counter is told which board the jumper was sent to, not which jumper it was.
  if (TEnemyCounter* counter = EnemyCounter()) counter->OnOrderedDefeat(BoardIndex);
  // The first frame of the fall belongs to the frame of the hit.
  DefeatFall();
}

void TJumpBrimble::DefeatFall() { FallTo(jbGone); }

// ============================================================ the springboard

TJumpBoard::TJumpBoard() {
  Priority = 20;
  HitGroup = hgEnemy;
  TypeCode = otJumpBoard;
  Gravity = 1.0;
}

void TJumpBoard::Added() {
  TMover::Added();
  Chips = Osara->GetChips("enemy.spr");
  ShadowChips = Chips;
  Sprite->SetChip(ChipOf(Chips, "jumpboard1"));
  Sprite->LoopMode = lmLoop;
  ShadowSprite->SetChip(ChipOf(ShadowChips, "jmpbrd_shadow"));
  PutSpritesOnScreen(60);
}

// Cell, BoardCell and TargetCell all start on the same cell. BoardCell is the one the jumpers aim
// for and the exit test checks. A ParamA other than the four words leaves the board without a
// facing.
bool TJumpBoard::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                                   const std::string& /*ParamB*/) {
  uint8_t facing = dirNone;
  if (ParamA == "Left") facing = dirLeft;
  else if (ParamA == "Right") facing = dirRight;
  else if (ParamA == "Up") facing = dirUp;
  else if (ParamA == "Down") facing = dirDown;
  Cell = {Col, Row};
  BoardCell = Cell;
  TargetCell = Cell;
  Heading = facing;
  Direction = facing;
  MoveToCellAnchor();
  ShadowX = X;
  ShadowY = Y;
  UpdateSprites();
  SetVisible(1);
  return true;
}

void TJumpBoard::StageStart() {
  Activate();
  HitRadius = kAliveRadius;
  Placed = 0;
  Dying = 0;
  State = bdIdle;
  SetIdleChip();
}

// Both sprites are detached before the base class ends the stage.
void TJumpBoard::StageEnd() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  TCustomEnemy::StageEnd();
}

void TJumpBoard::SetIdleChip() {
  if (!Sprite) return;
  Sprite->SetChip(ChipOf(Chips, "jumpboard1"));
  Sprite->LoopMode = lmLoop;
  Sprite->ResetAnimation();
}

void TJumpBoard::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 6;
  P.Y += 8;
}

void TJumpBoard::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

// The shadow ignores the arc and bounce offsets, so it stays on the ground if the body moves.
void TJumpBoard::UpdateSprites() {
  if (Sprite) {
    Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx));
    Sprite->SetY(RoundInt(Y + ArcOffset.dy + BounceOffset.dy));
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    ShadowSprite->SetY(RoundInt(ShadowY) + 5);
  }
}

void TJumpBoard::SetVisible(uint8_t Value) { ShowBothSprites(Value); }

void TJumpBoard::SetDrawOrder(int32_t Z) { DrawOverShadow(Z); }

// Ticks at once instead of waiting for the board's own turn. A bounce still under way is cut short
// and begins again.
void TJumpBoard::Bounce() {
  State = bdBounceStart;
  Tick();
}

// Without a sprite the bounce ends on its first step.
void TJumpBoard::BouncingStep() {
  UpdateSprites();
  if (Sprite) Sprite->Animate();
  if (!Sprite || Sprite->AnimEnded) State = bdBounceEnd;
}

void TJumpBoard::Tick() {
  if (!Active) return;
  switch (State) {
    case bdIdle: UpdateSprites(); break;
    case bdBounceStart:
      // Set before the step, which may itself move the state on to the end of the bounce.
      State = bdBouncing;
      BouncingStep();  // still on the idle animation
      if (Sprite) {
        Sprite->SetChip(ChipOf(Chips, "jp_bound1"));
        Sprite->LoopMode = lmOnce;
      }
      UpdateSprites();
      break;
    case bdBouncing: BouncingStep(); break;
    case bdBounceEnd:
      UpdateSprites();
      // Back to the looping chip, so that the board is ready for the next jumper.
      SetIdleChip();
      State = bdIdle;
      break;
    default: break;
  }
}

// ============================================================ the controller

TJumpBrimbleOwner::TJumpBrimbleOwner() : TSquadOwner(otJumpBrimble) {}

bool TJumpBrimbleOwner::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& /*ParamA*/,
                                          const std::string& /*ParamB*/) {
  return PlaceOwner(Col, Row, true);
}

// Builds the pool for the stage. Members are created, given their owner and placed first, and
// started only after that. All four boards are created, but just the first two get a cell and a
// landing area.
void TJumpBrimbleOwner::StageStart() {
  Activate();
  Placed = 0;
  State = joWaiting;
  SetVisible(0);
  if (!OwnerRoster) return;
  for (int n = 0; n < kJumpers; ++n) {
    TJumpBrimble* j = OwnerRoster->AddPooledMember<TJumpBrimble>();
    Jumpers[n] = j;
    j->Owner = this;
    j->PlaceAtWithParams(HomeCell.X, HomeCell.Y - 1, "", std::to_string(n));
  }
  for (TJumpBrimble* j : Jumpers) j->StageStart();
  for (int i = 0; i < kBoards; ++i) {
    TJumpBoard* b = OwnerRoster->AddPooledMember<TJumpBoard>();
    Boards[i] = b;
    b->Owner = this;
  }
  // Both boards face down from row 4 and throw into rows 6 to 9, so the landing cells lie below
  // the boards while the exit leads back up past them.
  Boards[0]->PlaceAtWithParams(7, 4, "Down", "0");
  Boards[1]->PlaceAtWithParams(9, 4, "Down", "1");
  Boards[0]->LandingRect = {5, 6, 11, 9};
  Boards[1]->LandingRect = {5, 6, 11, 9};
  for (TJumpBoard* b : Boards) b->StageStart();
  LaunchTimer = 40;
  LaunchPeriod = 40;
}

bool TJumpBrimbleOwner::HandleMessage(int Code) {
  switch (Code) {
    // Accepted once, while waiting and with the game still running; a repeated trigger returns
    // false.
    case msgBossTrigger:
      if (State == joWaiting && OwnerRoster && OwnerRoster->GameOver == 0) {
        State = joArming;
        return true;
      }
      return false;
    case msgLoadStageSounds: return true;
    default: return false;
  }
}

void TJumpBrimbleOwner::Tick() {
  if (!Active) return;
  switch (State) {
    case joArming:
      State = joCountdown;
      // Counts 60 ticks, with the boss music starting five ticks before the end.
      AppearCountdown = 60;
      break;
    case joCountdown:
      --AppearCountdown;
      if (AppearCountdown == 5)
        if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) scene->PlayBossBgm();
      if (AppearCountdown < 1) {
        SetVisible(1);
        // Overrides the 40 from the stage start, so the first jumper goes out on the next tick.
        LaunchTimer = 0;
        State = joLaunching;
      }
      break;
    case joLaunching: LaunchNextJumper(); break;
    default: break;
  }
}

// Sends at most one jumper a call. After a launch 40 calls only count down and the next one
// launches again. If no jumper is idle the timer stays at 0 and each following tick tries again.
void TJumpBrimbleOwner::LaunchNextJumper() {
  if (LaunchTimer > 0) {
    --LaunchTimer;
    return;
  }
  // One of the two placed boards; the other two are not drawn.
  const int b = Random(2);
  for (TJumpBrimble* j : Jumpers) {
    if (!j || j->State != jbIdle) continue;
    TJumpBoard* board = Boards[b];
    if (!board) return;
    // The exit is opposite to the facing, so a jumper sent down at a board leaves by the top edge.
    j->LaunchJumper(board, board->Heading, OppositeDir(board->Heading), b);
    LaunchTimer = LaunchPeriod;
    return;
  }
}

// Leg 1 must be asked for with the cell where leg 0 ended, because it keeps that cell's row or
// column and only runs out to the edge.
TPoint TJumpBrimbleOwner::ExitPathPoint(uint8_t Leg, const TPoint& From, uint8_t Exit,
                                        const TJumpBoard* FromBoard) {
  if (Leg == 1) {
    switch (Exit) {
      case dirLeft: return {kEdgeLeft, From.Y};
      case dirUp: return {From.X, kEdgeTop};
      case dirRight: return {kEdgeRight, From.Y};
      case dirDown: return {From.X, kEdgeBottom};
      default: return From;
    }
  }
  const TRect r = FromBoard ? FromBoard->LandingRect : TRect{2, 2, 14, 11};
  const TPoint c = ChooseExitCell(r, From, Exit);
  // Only the coordinate across the exit is taken from the choice; the other stays the jumper's
  // own, so the leg is straight.
  if (Exit == dirLeft || Exit == dirRight) return {From.X, c.Y};
  return {c.X, From.Y};
}

// Tries random lanes out of the field and returns the first one free of boards. With boards in (7,
// 4) and (9, 4) and an upward exit, columns 7 and 9 are refused and 5, 6, 8, 10 and 11 remain.
TPoint TJumpBrimbleOwner::ChooseExitCell(const TRect& R, const TPoint& From, uint8_t Exit) {
  // The number of tries is limited, so a landing area whose lanes are all blocked cannot loop
  // forever.
  for (int attempt = 0; attempt < 11; ++attempt) {
    const int g = Random(R.Right - R.Left + 1);
    const int h = R.Top + Random(R.Bottom - R.Top + 1);
    TPoint candidate, edge;
    switch (Exit) {
      case dirLeft: candidate = {From.X, h}; edge = {kEdgeLeft, h}; break;
      case dirRight: candidate = {From.X, h}; edge = {kEdgeRight, h}; break;
      case dirUp: candidate = {R.Left + g, From.Y}; edge = {R.Left + g, kEdgeTop}; break;
      default: candidate = {R.Left + g, From.Y}; edge = {R.Left + g, kEdgeBottom}; break;
    }
    if (!ExitCrossesBoard(candidate, edge)) return candidate;
  }
  // Fixed lanes when no try succeeded. Column 8 runs between the two boards, and row 6 lies below
  // them.
  switch (Exit) {
    case dirLeft: return {kEdgeLeft, 6};
    case dirRight: return {kEdgeRight, 6};
    case dirUp: return {8, kEdgeTop};
    default: return {8, kEdgeBottom};
  }
}

bool TJumpBrimbleOwner::ExitCrossesBoard(const TPoint& Candidate, const TPoint& Edge) const {
  // An exit up or left has its edge at the smaller coordinate, so the corners must be put in order
  // first. The rectangle is a single lane with equal sides, so the test relies on edges counting
  // as inside.
  const TRect path = NormalizeRect({Candidate.X, Candidate.Y, Edge.X, Edge.Y});
  // Boards that are not visible do not block a lane.
  for (const TJumpBoard* b : Boards)
    if (b && b->Visible == 1 && PointInRect(b->BoardCell.X, b->BoardCell.Y, path)) return true;
  return false;
}
