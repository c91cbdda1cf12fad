/*
 * Runs the crow as a state machine: Tick calls Step, which handles the current CrowState, and
 * several states move straight on to the next within the same frame. X and Y hold the ground
 * point, while ArcOffset and BounceOffset lift only the drawn sprite, so a dive or a knock leaves
 * the ground point where it is. HandleMessage mostly sets flags such as Triggered, Hurry and
 * Leaving, which the states read when they next run. Flying is a chain of legs, each chosen,
 * started, stepped and ended, and it can be broken by a turn or a dive. CrowMode has to be set
 * before StageStart, which picks the first state from it.
 */
#include "enemies/Karasues.h"

#include <algorithm>

#include "enemies/GeltoEnemies.h"
#include "enemies/KarasuTubo.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

// The player dies in the last fifth of the descent and at the bottom.
constexpr double kDeadlyDescent = 0.8;
// The ball knocks the crow from half way down to half way up again.
constexpr double kKnockWindow = 0.5;
constexpr int kShadowOpacity = 40;

}  // namespace

TKarasu::TKarasu() {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = 13;
  Gravity = 0.5;
  OwnerRoster = nullptr;
}

TKarasu::~TKarasu() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  if (Board) Board->RemoveMover(ID);
  FreePot();
}

// Without a loaded chip set the sprite gets a null chip. Chips whose end a state waits for, such
// as "attack_d" and "atc_false", must be set with lmOnce, because those states move on only when
// AnimEnded is set.
void TKarasu::SetChip(const char* Name, uint8_t Loop) {
  Sprite->SetChip(Chips ? Chips->ChipByName(Name) : nullptr);
  Sprite->LoopMode = Loop;
}

// A direction outside the four cases leaves the current chip in place.
void TKarasu::SetFlightFrames(uint8_t Dir) {
  switch (Dir) {
    case dirLeft: SetChip("karasu_l", lmLoop); break;
    case dirUp: SetChip("karasu_u", lmLoop); break;
    case dirRight: SetChip("karasu_r", lmLoop); break;
    case dirDown: SetChip("karasu_d", lmLoop); break;
    default: break;
  }
}

void TKarasu::Animate() { Sprite->Animate(); }

// ------------------------------------------------------------ set-up

void TKarasu::Added() {
  TMover::Added();
  Chips = Osara->GetChips("karasu.spr");
  ShadowChips = Osara->GetChips("shadows.spr");
  SetChip("karasu_r", lmLoop);
  ShadowSprite->SetChip(ShadowChips ? ShadowChips->ChipByName("shadow7") : nullptr);
  PutSpritesOnScreen(kShadowOpacity);
  FlyHeight = 13;
  AppearInterval = 0;
  AppearCountdown = 0;
  Triggered = 0;
  ResetUnplaced(0, {0, -13.0});
  CrowMode = kmTimeWatch;
  TurnPending = 0;
  PotRunArmed = 0;
}

// The mode is stored before the Placed test, so a second call still changes it even though it
// returns false. An unknown parameter falls back to kmTimeWatch. StageStart clears Placed again.
bool TKarasu::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                                const std::string& /*ParamB*/) {
  CrowMode = kmTimeWatch;
  if (ParamA == "TimeWatch") CrowMode = kmTimeWatch;
  else if (ParamA == "OnStage") CrowMode = kmOnStage;
  else if (ParamA == "Special") CrowMode = kmSpecial;
  else if (ParamA == "Demo") CrowMode = kmDemo;
  else if (ParamA == "TuboDemo") CrowMode = kmTuboDemo;
  if (Placed == 1) return false;
  HomeCell = {Col, Row};
  PlaceCrow(Col, Row);
  SetVisible(1);
  Placed = 1;
  return true;
}

void TKarasu::PlaceCrow(int32_t Col, int32_t Row) { StandOnCell({Col, Row}, {}); }

void TKarasu::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 5;
  P.Y += 5;
}

void TKarasu::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

void TKarasu::StageStart() {
  Activate();
  HitRadius = 4;
  Placed = 0;
  Dying = 0;
  TurnPending = 0;
  DiveDone = 0;
  Leaving = 0;
  Hurry = 0;
  FlySpeed = 1.5;
  DiveSpeed = 0.5;
  ExitSpeed = 3.0;
  FlyHeight = 13;
  CryTimer = 0;
  DiveCooldown = 0;
  PotRunArmed = 0;
  AppearInterval = 450;
  // An "OnStage" crow skips HiddenStep, so the countdown set here never runs for its first entry;
  // ksVanish overwrites it. The other modes stay hidden until a message or a summons starts them.
  if (CrowMode == kmOnStage) {
    CrowState = ksAppear;  // on the first frame of the stage
    Triggered = 1;
    AppearCountdown = 450;
  } else {
    CrowState = ksHidden;
    Triggered = 0;
    AppearCountdown = 0;
  }
  SetVisible(0);
  // Only the pot crow gets a barred area, columns 7 to 9 and rows 2 to 6. The default rectangle
  // has Right below Left, so Contains is false for every cell.
  NoDiveRect = CrowMode == kmTuboDemo ? TCellRect{7, 2, 9, 6} : TCellRect{};
  Heading = dirDown;
  Direction = dirDown;
  SetChip("karasu_d", lmLoop);
  Sprite->ResetAnimation();
  CarryingPot = 0;
  PotRunPending = 0;
  // A pot that still exists is kept, so starting the stage again does not make a second one.
  if (CrowMode == kmTuboDemo && !Pot.Get()) CreatePot();
}

void TKarasu::StageEnd() {
  TCustomEnemy::StageEnd();
  FreePot();
}

void TKarasu::LoadStageSounds() {
  if (!Osara || !Osara->QD) return;
  Osara->QD->LoadSound("karasu1", platform::JoinPath(Osara->SoundDir, "karasu1.wav"), 1, 0, "STAGE");
  Osara->QD->LoadSound("karasuatc1", platform::JoinPath(Osara->SoundDir, "karasuatc1.wav"), 1, 0, "STAGE");
}

// ------------------------------------------------------------ drawing

void TKarasu::UpdateSprites() {
  // The sprite is the ground point plus both offsets, then 7 pixels higher. With Y = 100,
  // ArcOffset.dy = -13 and no bounce it is drawn at 80. The shadow takes no offset and so stays on
  // the ground.
  Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx));
  Sprite->SetY(RoundInt(Y + ArcOffset.dy + BounceOffset.dy) - 7);
  ShadowSprite->SetX(RoundInt(ShadowX));
  ShadowSprite->SetY(RoundInt(ShadowY));
}

// For dive frames, where P already includes the height: ArcOffset must not be added again. X and Y
// stay untouched, so the leg can go on from the same ground point after the dive.
void TKarasu::DrawAt(const TPoint& P) {
  Sprite->SetX(P.X);
  Sprite->SetY(P.Y - 7);
  ShadowSprite->SetX(RoundInt(ShadowX));
  ShadowSprite->SetY(RoundInt(ShadowY));
}

void TKarasu::SetVisible(uint8_t Value) {
  Visible = Value;
  Sprite->SetVisible(Value);
  ShadowSprite->SetVisible(Value);
}

void TKarasu::SetDrawOrder(int32_t Z) {
  TMover::SetDrawOrder(Z);
  if (CrowMode == kmDemo) {
    // The range test relies on the dive states being numbered without a gap from ksDiveStart to
    // ksDiveEnd.
    Sprite->SetPriority(CrowState >= ksDiveStart && CrowState <= ksDiveEnd ? 2 : 0);
    return;
  }
  // Always in front of the other actors; the shadow joins the depth order
  // unless the pot is carried.
  Sprite->SetPriority(0);
  ShadowSprite->SetPriority(CarryingPot == 1 ? 500 : Z);
}

// ------------------------------------------------------------ contacts

int TKarasu::HitTest(TMover* Other, int& Key) { return EnemyHitTest(Other, Key, true, true, true, 4); }

double TKarasu::DiveFraction() const {
  return DiveSteps > 0 ? static_cast<double>(DiveStep) / DiveSteps : 1.0;
}

bool TKarasu::HandleMessage(int Code) {
  const bool gameOver = OwnerRoster && OwnerRoster->GameOver == 1;
  switch (Code) {
    case msgPlayerContact:
      if (CrowMode == kmDemo) return false;
      // True means the contact is deadly. In a dive of 26 steps the descent becomes deadly at
      // DiveStep 21, since 20/26 is about 0.77 and 21/26 about 0.81. The rise is harmless
      // throughout.
      return (CrowState == ksDiveDown && DiveFraction() > kDeadlyDescent) || CrowState == ksDiveBottom;
    case msgBallHit:
      // Both comparisons are strict: with 26 steps the ball works from step 14 of the descent,
      // through the bottom, to step 12 of the rise. KnockAway then runs the first frame of the
      // knock at once, so the state is already past ksKnocked when this returns.
      if ((CrowState == ksDiveDown && DiveFraction() > kKnockWindow) || CrowState == ksDiveBottom ||
          (CrowState == ksDiveUp && DiveFraction() < kKnockWindow)) {
        CrowState = ksKnocked;
        KnockAway();
        HitReaction = hrBlocked;  // the ball treats the crow as blocked
        return true;
      }
      return false;
    case msgLoadStageSounds: LoadStageSounds(); return true;
    case msgFreeze: Pause(); return true;
    case msgBossTrigger:
      // Leaving only marks the wish to go. The crow acts on it at the next LeaveNow check, so a
      // dive under way is finished first, and a hidden crow simply stays hidden because HiddenStep
      // requires Leaving to be 0.
      if (Leaving == 0 && (CrowMode == kmTimeWatch || CrowMode == kmOnStage) && !gameOver) {
        Leaving = 1;
        return true;
      }
      if (CrowMode == kmSpecial) {
        AppearCountdown = 90;
        return true;
      }
      if (CrowMode == kmTuboDemo && !gameOver) {
        PotRunArmed = 1;
        ArmPotRun();
        return true;
      }
      return false;
    case msgStageTimeUp:
      if (Leaving == 1) return false;
      // Once the pot run has begun the message is accepted but changes nothing, so the scripted
      // path is not disturbed.
      if (CrowMode == kmTuboDemo && CarryingPot == 1) return true;
      switch (CrowMode) {
        case kmTimeWatch:
        // The countdown is still 0 from StageStart if the crow has not been triggered before, so
        // the next HiddenStep already brings it in.
        case kmTuboDemo: Triggered = 1; return true;
        case kmSpecial:
          if (Triggered == 0) AppearCountdown = 0;
          Triggered = 1;
          return true;
        default: return true;
      }
    case msgLastEnemy:
      if (Leaving == 1) return false;
      if (CrowMode == kmTuboDemo && CarryingPot == 1) return true;
      switch (CrowMode) {
        case kmTimeWatch:
        case kmTuboDemo:
          // Only a crow that was not yet triggered gets the 120 frames; a countdown already
          // running is kept. Hurry takes effect at the next appearance, where it shortens the
          // interval.
          if (Triggered == 0) AppearCountdown = 120;
          Hurry = 1;
          Triggered = 1;
          return true;
        case kmSpecial:
          if (Triggered == 0) AppearCountdown = 0;
          Hurry = 1;
          Triggered = 1;
          return true;
        default: return true;
      }
    case msgCrowCall:
      if (CrowMode != kmSpecial) return false;
      // Only an untriggered crow has its Leaving flag and countdown reset here; one already
      // triggered keeps both.
      if (Triggered == 0) {
        Leaving = 0;
        AppearCountdown = 0;
      }
      Triggered = 1;
      return true;
    case msgCrowDismiss:
      if (CrowMode != kmSpecial || Leaving == 1) return false;
      Leaving = 1;
      return true;
    case msgIsDemoCrow: return CrowMode == kmDemo || CrowMode == kmTuboDemo;
    default: return false;
  }
}

// ------------------------------------------------------------ legs

void TKarasu::BeginLeg(const TPoint& Target, uint8_t Dir, double Speed) {
  TPoint end;
  CellToAnchor(Target, end);
  BeginPixelLeg(end.X, end.Y, Dir, Speed);
  // Written after BeginPixelLeg, which sets TargetCell from the pixel, so that the cell the caller
  // asked for is the one that stands.
  TargetCell = Target;
}

// Starts a fresh leg from the current ground point. It clears TurnPending and DiveDone, which
// allows one new turn and one new dive; code that must keep those flags shortens the leg with
// CutLegAtNextCell instead. Start, end and speed have to be stored before the frame count is
// taken.
void TKarasu::BeginPixelLeg(int32_t PX, int32_t PY, uint8_t Dir, double Speed) {
  TurnPending = 0;
  DiveDone = 0;
  Heading = Dir;
  Direction = Dir;
  TargetCell = PixelCell({PX, PY});
  MoveStart = {RoundInt(X), RoundInt(Y)};
  MoveEnd = {PX, PY};
  CrowState = ksFly;
  BounceVelocity = {0, 0};
  MoveSpeed = Speed;
  MoveStep = 0;
  MoveStepCount = MoveFrameCount();
  SetFlightFrames(Dir);
}

void TKarasu::AdvanceLeg(uint8_t EndState) {
  if (DiveCooldown > 0) --DiveCooldown;
  StepAlongMove();
  ShadowX = RoundInt(X);
  ShadowY = Y;
  ++MoveStep;
  // The test is strict, so a leg with MoveStepCount 10 takes 11 calls, with MoveStep going from 0
  // to 10. The last call still animates and draws before EndState is handled on a later step.
  if (MoveStep > MoveStepCount) CrowState = EndState;
  Animate();
  UpdateSprites();
}

void TKarasu::FlightStep() {
  AdvanceLeg(ksLegEnd);
  // A crow that carries the pot, or has a run waiting, neither dives nor turns, as either would
  // take it off its course.
  const bool potRun = CrowMode == kmTuboDemo && (CarryingPot == 1 || PotRunPending == 1);
  if (!potRun &&
      (CrowMode == kmTimeWatch || CrowMode == kmOnStage || CrowMode == kmSpecial || CrowMode == kmTuboDemo)) {
    // The dive is tried first, and a turn is looked for only when none starts. Short legs are
    // flown to their end without looking for the player.
    if (!CheckDiveAttack() && LongLeg == 1) FindTurn();
  }
  if (CarryingPot == 1) CarryPot();
  CryStep();
}

// The flight out has no dive, turn or cry.
void TKarasu::FlyOutStep() { AdvanceLeg(ksVanish); }

int TKarasu::RandomSpan(int N) { return std::max(Random(N + 1), std::min(3, N)); }

// Picks an edge to come in from and a first target. The start lies outside the play area and the
// target inside it, in columns 2 to 14 and rows 2 to 11. Coming in leftwards, for example, the
// crow starts at column 16 and flies to column 2, or on a short leg to column 16 minus a span of 3
// to 14. Only the cells are set here; ksAppear moves the crow there.
void TKarasu::ChooseEntry() {
  const uint8_t d = RandomDirExcept(dirNone);
  Heading = d;
  Direction = d;
  TPoint p;
  RandomCellNear(2, 2, 13, 10, p);
  LongLeg = Random(100) < 70 ? 1 : 0;
  LegSpeed = FlySpeed;
  TPoint start = p, target = p;
  switch (d) {
    case dirLeft:
      start = {16, p.Y};
      target = LongLeg ? TPoint{2, p.Y} : TPoint{16 - RandomSpan(14), p.Y};
      break;
    case dirUp:
      start = {p.X, 13};
      target = LongLeg ? TPoint{p.X, 2} : TPoint{p.X, 13 - RandomSpan(11)};
      break;
    case dirRight:
      start = {0, p.Y};
      target = LongLeg ? TPoint{14, p.Y} : TPoint{RandomSpan(14), p.Y};
      break;
    default:
      start = {p.X, 0};
      target = LongLeg ? TPoint{p.X, 11} : TPoint{p.X, RandomSpan(11)};
      break;
  }
  Cell = start;
  TargetCell = target;
}

// Measures from Cell, so LegEndStep must have stored the reached cell first. From column 5 a short
// leg to the left has N = 3, so RandomSpan gives 3 and the target is column 2; to the right N is 9
// and the target lies between columns 8 and 14.
void TKarasu::ChooseNextLeg() {
  const uint8_t d = RandomTurn(Heading, 1);
  Heading = d;
  Direction = d;
  LongLeg = Random(100) < 70 ? 1 : 0;
  LegSpeed = FlySpeed;
  const TPoint c = Cell;
  switch (d) {
    case dirLeft: TargetCell = LongLeg ? TPoint{2, c.Y} : TPoint{c.X - RandomSpan(c.X - 2), c.Y}; break;
    case dirRight: TargetCell = LongLeg ? TPoint{14, c.Y} : TPoint{c.X + RandomSpan(14 - c.X), c.Y}; break;
    case dirUp: TargetCell = LongLeg ? TPoint{c.X, 2} : TPoint{c.X, c.Y - RandomSpan(c.Y - 2)}; break;
    case dirDown: TargetCell = LongLeg ? TPoint{c.X, 11} : TPoint{c.X, c.Y + RandomSpan(11 - c.Y)}; break;
    default: TargetCell = c; break;  // no neighbour in the play area: the leg stays put
  }
}

// Looks for the player in the line that crosses the path at the next cell, at most once a leg and
// not in its first 20 steps. Flying right with next cell (6, 5) and the player in (6, 9), it
// stores a turn down to (6, 9). The target is clamped to the play area, so a player outside it is
// followed only to the edge.
void TKarasu::FindTurn() {
  if (TurnPending == 1 || MoveStep <= 20 || !Board) return;
  TMover* player = Board->FindPlayer();
  if (!player) return;
  TPoint h;
  player->GetHitPosition(h);
  const TPoint p = PixelCell(h);
  uint8_t dir = Direction;
  TPoint n;
  NextPatrolCell(dir, n);
  uint8_t turn = dirNone;
  TPoint to;
  if (Direction == dirLeft || Direction == dirRight) {
    if (p.X == n.X && p.Y < n.Y) {
      turn = dirUp;
      to = {n.X, std::max(2, p.Y)};
    } else if (p.X == n.X && p.Y > n.Y) {
      turn = dirDown;
      to = {n.X, std::min(11, p.Y)};
    }
  } else if (Direction == dirUp || Direction == dirDown) {
    if (p.Y == n.Y && p.X < n.X) {
      turn = dirLeft;
      to = {std::max(2, p.X), n.Y};
    } else if (p.Y == n.Y && p.X > n.X) {
      turn = dirRight;
      to = {std::min(14, p.X), n.Y};
    }
  }
  if (turn == dirNone) return;
  TurnPending = 1;
  TurnDir = turn;
  TurnCell = to;
  // The current leg now ends at the next cell, where ChooseLegStep picks up TurnCell and TurnDir.
  // BeginPixelLeg would not do here, because it clears TurnPending.
  CutLegAtNextCell(LegSpeed);
}

// Shortens the leg to the nearest cell anchor still ahead. Flying left at X = 100 in a cell whose
// anchor is at 103, the crow has already passed it, so the next cell to the left is taken unless
// that lies beyond TargetCell. The step count starts afresh because the start point has moved.
// DiveDone is kept, so the rest of the leg brings no second dive.
void TKarasu::CutLegAtNextCell(double Speed) {
  TPoint q = PixelCell({RoundInt(X), RoundInt(Y)});
  TPoint a;
  CellToAnchor(q, a);
  switch (Direction) {
    case dirLeft:
      if (a.X > X && q.X - 1 >= TargetCell.X) q.X -= 1;
      break;
    case dirRight:
      if (a.X < X && q.X + 1 <= TargetCell.X) q.X += 1;
      break;
    case dirUp:
      if (a.Y > Y && q.Y - 1 >= TargetCell.Y) q.Y -= 1;
      break;
    case dirDown:
      if (a.Y < Y && q.Y + 1 <= TargetCell.Y) q.Y += 1;
      break;
    default: break;
  }
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(q, MoveEnd);
  TargetCell = q;
  Cell = PixelCell(MoveEnd);
  Heading = Direction;
  MoveSpeed = Speed;
  MoveStep = 0;
  MoveStepCount = MoveFrameCount();
}

bool TKarasu::CheckDiveAttack() {
  if (DiveDone == 1 || DiveCooldown > 0 || !Board) return false;
  TPoint p;
  Board->GetPlayerCell(p);
  TPoint h;
  GetHitPosition(h);
  const TPoint k = PixelCell(h);
  if (!MayDiveAt(k)) return false;
  TMover* player = Board->FindPlayer();
  if (!player || !(p == k)) return false;
  // The radius is narrowed for this one test, so the crow dives only when it is almost exactly
  // over the player. It must be back at 4, the value from StageStart, before any return.
  HitRadius = 2;
  int key = hgPlayer;
  const bool touch = player->HitTest(this, key) != -1;
  HitRadius = 4;
  if (!touch) return false;
  StartDive(k);
  return true;
}

void TKarasu::StartDive(const TPoint& C) {
  CrowState = ksDiveStart;
  DiveStart = {RoundInt(X), RoundInt(Y)};
  DiveCell = C;
  DiveSpeed = 0.5;
  DiveStep = 0;
  // The flying point above the ground: with ArcOffset.dy at -13 the dive covers 13 pixels.
  // ArcOffset therefore has to hold the flying height before a dive starts, which ksAppear and
  // SummonStep see to.
  const TPoint top{RoundInt(X), RoundInt(Y + ArcOffset.dy)};
  DiveSteps = TruncFrames(PointDistance(top.X, top.Y, DiveStart.X, DiveStart.Y), DiveSpeed);
  DiveDone = 1;
}

void TKarasu::CryStep() {
  // StageStart leaves the timer at 0, so the first call cries at once. After that at least 90
  // calls pass between cries.
  if (CryTimer > 0) --CryTimer;
  if (CryTimer <= 0) {
    PlaySound("karasu1");
    CryTimer = 90 + Random(60);
  }
}

// ------------------------------------------------------------ scripted path

void TKarasu::ClearWaypoints() {
  for (auto& w : Waypoints) w.Used = 0;
}

// Fills the first unused entry, so ClearWaypoints must come before a new path or its legs land
// behind the old ones.
void TKarasu::AppendWaypoint(const TPoint& Target, uint8_t Dir, double Speed) {
  for (auto& w : Waypoints) {
    if (w.Used == 0) {
      w = {1, Target, Dir, Speed};
      return;
    }
  }
  // No free entry: the leg is dropped.
}

// Two legs from the current point, 36 pixels right and then 72 up. The third entry stays unused,
// which makes ChooseLegStep take ReturnState; Step does nothing in ksDemoDone, so the crow rests
// there.
void TKarasu::BuildDemoPath() {
  WaypointIndex = 0;
  ClearWaypoints();
  const int x = RoundInt(X), y = RoundInt(Y);
  AppendWaypoint({x + 36, y}, dirRight, FlySpeed);
  AppendWaypoint({x + 36, y - 72}, dirUp, FlySpeed);
  ReturnState = ksDemoDone;
}

// ------------------------------------------------------------ knock and exits

void TKarasu::KnockAway() {
  PlaySound("enemydamaged");
  SetChip("karasu_dmg", lmOnce);
  // Turns the height reached in the dive into the flying offset, so the knocked crow rises from
  // where it was drawn instead of jumping back to its flying height.
  ArcOffset.dy = -DiveHeight;
  BounceOffset = {0, 0};
  BounceVelocity = {0, -5.0};
  Dying = 1;
  CrowState = ksKnockRise;
  Step();
}

// Used after a knock without Leaving. It starts from DiveCell, the cell of the last dive, and so
// needs a dive to have taken place.
void TKarasu::ChooseExit() {
  const uint8_t d = RandomDirExcept(dirNone);
  Heading = d;
  Direction = d;
  LegSpeed = ExitSpeed;
  Cell = DiveCell;
  switch (d) {
    case dirLeft: TargetCell = {0, DiveCell.Y}; break;
    case dirRight: TargetCell = {16, DiveCell.Y}; break;
    case dirUp: TargetCell = {DiveCell.X, 0}; break;
    default: TargetCell = {DiveCell.X, 16}; break;
  }
}

// Starts from the actual position, as the crow may be between two cells when it is told to leave.
// The result is a pixel target in MoveEnd, which is why ksFlyAway starts this exit with
// BeginPixelLeg.
void TKarasu::ChooseLeaveExit() {
  TPoint h;
  GetHitPosition(h);
  Cell = PixelCell(h);
  MoveStart = {RoundInt(X), RoundInt(Y)};
  const uint8_t d = RandomDirExcept(dirNone);
  Heading = d;
  Direction = d;
  LegSpeed = 2.0;
  switch (d) {
    case dirLeft: TargetCell = {0, Cell.Y}; break;
    case dirRight: TargetCell = {16, Cell.Y}; break;
    case dirUp: TargetCell = {Cell.X, 0}; break;
    default: TargetCell = {Cell.X, 16}; break;
  }
  TPoint a;
  CellToAnchor(TargetCell, a);
  // The crow keeps its line: only the coordinate along the exit changes.
  MoveEnd = d == dirLeft || d == dirRight ? TPoint{a.X, MoveStart.Y} : TPoint{MoveStart.X, a.Y};
}

// ------------------------------------------------------------ the summons

void TKarasu::SummonAt(int32_t PX, int32_t PY) {
  // Only stores the point and the state; the crow is moved and shown by the next Step.
  SummonPoint = {PX, PY};
  CrowState = ksSummon;
}

void TKarasu::SummonStep() {
  X = SummonPoint.X;
  Y = SummonPoint.Y;
  ShadowX = X;
  ShadowY = Y;
  SetVisible(1);
  SetChip("attack_d", lmOnce);
  FadeAlpha = 0;
  FadeTint = 100;
  Sprite->SetAlpha(0);
  Sprite->EffectWidth = 70;
  Sprite->EffectHeight = 70;
  Sprite->SetEffectMode(1);
  Sprite->TintColor = 0;
  Sprite->TintRate = 100;
  ArcOffset = {0, static_cast<double>(-FlyHeight)};
  UpdateSprites();
  ShadowSprite->SetAlpha(0);
  ShadowSprite->SetEffectMode(1);
  FadeTimer = 2;
  CrowState = ksSummonFade;
}

// The values change on every second call. FadeAlpha needs 21 changes to pass 60, and the 21st
// already lowers FadeTint; 34 drops of 3 take it from 100 to -2. The fade thus lasts 54 changes,
// or 108 calls, before the dive.
void TKarasu::SummonFadeStep() {
  --FadeTimer;
  if (FadeTimer < 1) {
    FadeTimer = 2;
    ShadowSprite->SetAlpha(std::min(ShadowSprite->Alpha + 3, 60));
    FadeAlpha = std::min(FadeAlpha + 3, 100);
    if (FadeAlpha > 60) FadeTint -= 3;
  }
  Sprite->SetAlpha(FadeAlpha);
  if (Random(100) < 60) {
    Sprite->TintColor = 0;
    Sprite->TintRate = FadeTint;
  } else {
    // Blue in the screen's colour order, or white.
    Sprite->TintColor = Random(2) == 0 ? 0xFF0000 : 0xFFFFFF;
    Sprite->TintRate = std::min(FadeTint + 20, 100);
  }
  if (FadeTint < 1) {
    FadeTint = 0;
    CrowState = ksSummonDive;
  }
}

void TKarasu::SummonDiveStep() {
  Sprite->SetEffectMode(0);
  TPoint h;
  GetHitPosition(h);
  StartDive(PixelCell(h));
  Step();
}

// ------------------------------------------------------------ the states

bool TKarasu::LeaveNow() {
  if (Leaving == 1 && CrowMode != kmDemo) {
    CrowState = ksLeave;
    Step();
    return true;
  }
  return false;
}

void TKarasu::Tick() {
  if (!Active) return;
  Step();
}

void TKarasu::HiddenStep() {
  if (CrowMode == kmDemo) return;
  // A waiting pot run goes before any appearance, and once the pot is carried the crow no longer
  // comes in by the countdown.
  if (EnterPotWait() || (CrowMode == kmTuboDemo && CarryingPot == 1)) return;
  if (Triggered == 1 && Leaving == 0) {
    --AppearCountdown;
    if (AppearCountdown < 1) {
      CrowState = ksAppear;
      if (Hurry == 1) AppearInterval = 150;
      CryStep();
    }
  }
}

void TKarasu::ChooseLegStep() {
  if (LeaveNow()) return;
  if (UsesPath()) {
    // The clamp keeps the index inside the ten entries. A scripted path takes precedence over a
    // pending turn, and a pending turn over a random leg.
    const KarasuPos& w = Waypoints[static_cast<size_t>(std::clamp(WaypointIndex, 0, 9))];
    if (w.Used == 0) {
      CrowState = ReturnState;
      return;
    }
    MoveStart = {RoundInt(X), RoundInt(Y)};
    MoveEnd = w.Target;
    Direction = w.Dir;
    LegSpeed = w.Speed;
  } else if (TurnPending == 1) {
    TargetCell = TurnCell;
    Heading = TurnDir;
    Direction = TurnDir;
    LongLeg = Random(100) < 50 ? 1 : 0;
    LegSpeed = FlySpeed;
  } else {
    ChooseNextLeg();
  }
  CrowState = ksStartLeg;
  StartLegStep();
}

void TKarasu::StartLegStep() {
  if (LeaveNow()) return;
  if (UsesPath()) {
    BeginPixelLeg(MoveEnd.X, MoveEnd.Y, Direction, LegSpeed);
    // The pot crow flies its first step in this same frame; the "Demo" crow starts on its next
    // Step through ksFly.
    if (CrowMode == kmTuboDemo) FlightStep();
    return;
  }
  if (CrowMode <= kmSpecial) SetVisible(1);
  BeginLeg(TargetCell, Direction, LegSpeed);
  FlightStep();
}

void TKarasu::LegEndStep() {
  if (LeaveNow()) return;
  Cell = TargetCell;
  Heading = Direction;
  MoveStart = MoveEnd;
  if (UsesPath()) {
    if (CrowMode == kmTuboDemo) SetVisible(1);
    ++WaypointIndex;
    // A path that fills all ten entries has no unused one to mark its end, so the end is caught
    // here.
    if (WaypointIndex > 9) {
      WaypointIndex = 0;
      CrowState = ReturnState;
    } else {
      CrowState = ksChooseLeg;
    }
    return;
  }
  CrowState = ksChooseLeg;
}

void TKarasu::DiveEndStep() {
  if (LeaveNow()) return;
  if (CrowMode == kmDemo) {
    CrowState = ksDemoExit;
    Step();
    return;
  }
  SetFlightFrames(Direction);
  // The dive ended between two cells, so the interrupted leg is resumed only as far as the next
  // anchor. DiveCooldown, set to 10 when the dive began, counts down only in flight and so starts
  // running here.
  CutLegAtNextCell(FlySpeed);
  CrowState = ksFly;
  FlightStep();
}

void TKarasu::Step() {
  switch (CrowState) {
    case ksHidden: HiddenStep(); return;
    case ksAppear: {
      ChooseEntry();
      TPoint p;
      CellToAnchor(Cell, p);
      X = p.X;
      Y = p.Y;
      ShadowX = RoundInt(X);
      ShadowY = Y;
      ArcOffset = {0, static_cast<double>(-FlyHeight)};
      // Clears what the last knock left behind; otherwise the crow would come back drawn too high.
      BounceOffset.dy = 0;
      DiveCooldown = 0;
      SetVisible(1);
      CrowState = ksStartLeg;
      StartLegStep();
      return;
    }
    case ksChooseLeg: ChooseLegStep(); return;
    case ksStartLeg: StartLegStep(); return;
    case ksFly:
      if (LeaveNow()) return;
      FlightStep();
      return;
    case ksLegEnd: LegEndStep(); return;
    case ksDiveStart:
      CrowState = ksDiveWindup;
      DiveCooldown = 10;
      SetChip("attack_d", lmOnce);
      PlaySound("karasuatc1");
      return;
    case ksDiveWindup:
      Animate();
      if (Sprite->AnimEnded) CrowState = ksDiveDown;
      return;
    case ksDiveDown: {
      TPoint p;
      PointAlongLine(RoundInt(X), RoundInt(Y + ArcOffset.dy), DiveStart.X, DiveStart.Y, DiveStep, DiveSteps, p);
      DiveHeight = DiveStart.Y - p.Y;
      ++DiveStep;
      if (DiveStep > DiveSteps) {
        // Held at DiveSteps so that DiveFraction does not go above 1 while the crow is at the
        // bottom.
        DiveStep = DiveSteps;
        SetChip("atc_false", lmOnce);
        CrowState = ksDiveBottom;
      }
      Animate();
      DrawAt(p);
      return;
    }
    case ksDiveBottom:
      DrawAt(DiveStart);
      Animate();
      if (Sprite->AnimEnded) {
        CrowState = ksDiveUp;
        SetChip("attack_u", lmOnce);
        // The rise counts from 0 again along the reversed line, so DiveFraction now measures the
        // way up.
        DiveStep = 0;
      }
      return;
    case ksDiveUp: {
      TPoint p;
      PointAlongLine(DiveStart.X, DiveStart.Y, RoundInt(X), RoundInt(Y + ArcOffset.dy), DiveStep, DiveSteps, p);
      DiveHeight = DiveStart.Y - p.Y;
      ++DiveStep;
      Animate();
      DrawAt(p);
      if (DiveStep > DiveSteps) {
        DiveStep = DiveSteps;
        CrowState = ksDiveEnd;
        DiveEndStep();
      }
      return;
    }
    case ksDiveEnd: DiveEndStep(); return;
    case ksKnocked: KnockAway(); return;
    case ksKnockRise:
      Animate();
      // The bounce starts at -5 and gains 0.5 a step, so it lasts 10 steps and lifts the sprite by
      // 5 + 4.5 + ... + 0.5 = 27.5 pixels. The offset stays during the flight out.
      BounceOffset.dy += BounceVelocity.dy;
      BounceVelocity.dy += Gravity;
      UpdateSprites();
      if (BounceVelocity.dy >= 0) CrowState = ksFlyAway;
      return;
    case ksFlyAway:
      if (Leaving == 1) ChooseLeaveExit();
      else ChooseExit();
      SetFlightFrames(Direction);
      if (Leaving == 1) BeginPixelLeg(MoveEnd.X, MoveEnd.Y, Direction, LegSpeed);
      else BeginLeg(TargetCell, Direction, LegSpeed);
      CrowState = ksFlyOut;
      FlyOutStep();
      return;
    case ksFlyOut: FlyOutStep(); return;
    case ksVanish:
      Dying = 0;
      // The countdown takes the interval before it is shortened, so without Hurry the hidden times
      // run 450, 360, 270, 180 and then 150 frames.
      AppearCountdown = AppearInterval;
      SetVisible(0);
      if (CrowMode != kmDemo) AppearInterval = std::max(AppearInterval - 90, 150);
      if (Leaving == 1) {
        CrowState = ksGone;
      } else {
        CrowState = ksHidden;
        HiddenStep();
      }
      return;
    case ksGone:
      SetVisible(0);
      // A pot run armed while the crow was still in the picture can begin here, once it has left.
      EnterPotWait();
      return;
    case ksLeave:
      // An untriggered crow has no flight to end, so it goes straight to ksGone.
      if (Triggered == 1) {
        CrowState = ksFlyAway;
        Step();
      } else {
        CrowState = ksGone;
      }
      return;
    case ksSummon: SummonStep(); return;
    case ksSummonFade: SummonFadeStep(); return;
    case ksSummonDive: SummonDiveStep(); return;
    case ksDemoExit:
      Direction = dirRight;
      SetFlightFrames(Direction);
      CrowState = ksDemoPath;
      Step();
      return;
    case ksDemoPath:
      BuildDemoPath();
      CrowState = ksChooseLeg;
      Step();
      return;
    default:
      // The range takes in the pot states alone; a state such as ksDemoDone falls through and the
      // crow stays as it is.
      if (CrowState >= ksPotWait && CrowState <= ksPotDone) PotStep();
      return;
  }
}
