/*
 * Runs a water monster that swims in straight legs between cells, now and then surfaces, and
 * attacks a player standing on a neighbouring cell. Tick is a state machine: a leg is chosen, swum
 * and ended in Arrive, which leads to an attack, to surfacing or back to the choice. The inherited
 * walker does the moving, and StepMove adds a check for the player on the way. Surfacing may store
 * a chase in ChaseDir, ChaseTarget and ChasePending, which the next choice takes before it draws a
 * random leg. Effects, hits and the catch are timed by the sprite's frame number, so the
 * animations and this code must agree.
 */
#include "enemies/GyoJins.h"

#include <cstdlib>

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

// The order matters: SetDrawOrder treats each value up to gjArrive as swimming under water, so a
// new state must go on the right side of it.
enum : uint8_t {
  gjIdle = 0,
  gjReady = 1,
  gjChoose = 2,
  gjSwim = 3,
  gjArrive = 4,
  gjDefeat = 5,
  gjDefeatAnim = 6,
  gjGone = 7,
  gjSurfaceStart = 8,
  gjSurfaced = 9,
  gjDive = 10,
  gjAttackStart = 14,
  gjAttack = 15,
  gjAttackOver = 16,
  gjBack = 17,
};

constexpr int kInWaterOpacity = 70;
// The catch reaches a player whose hit point is this close to the attack point.
constexpr double kCatchReach = 9.0;

bool KindIs(const TBgMap* Layer, const TPoint& Cell, const char* Name) {
  const TSpriteFrame* f = TGeltoBoard::FirstFrame(Layer, Cell);
  return f && f->KindName == Name;
}


}  // namespace

// Under water and in a reversal the monster keeps its swimming chip; it has
// no shadow, and no bounce uses its gravity.
const TWalkerLook TGyoJin::kLook = {
    "water_mon.spr", "inwater1", {"inwater1", "inwater1", "inwater1", "inwater1"}, nullptr, 0, -4, 4, 0.3, 0.0,
    "dameged"};

TGyoJin::TGyoJin() : TWalkerPattern(kLook) { TypeCode = 8; }

void TGyoJin::SetChip(const char* Name) { Sprite->SetChip(Chips ? Chips->ChipByName(Name) : nullptr); }

int TGyoJin::Frame() const { return Sprite->FrameIndex; }

bool TGyoJin::WaitAtOne() const { return Sprite->FrameTimer == 1; }

void TGyoJin::Added() {
  TWalkerPattern::Added();
  Sprite->SetAlpha(kInWaterOpacity);
  UpdateSprites();
}

void TGyoJin::PlaceOnCell(int32_t Col, int32_t Row) {
  TWalkerPattern::PlaceOnCell(Col, Row);
  Sprite->SetX(RoundInt(X));
  Sprite->SetY(RoundInt(Y) - 4);
}

void TGyoJin::StageStart() {
  TWalkerPattern::StageStart();
  LegStartCell = {0, 0};
  LegTargetCell = {0, 0};
  IdleCount = 0;
  DrawPriority = 2600;
  AttackLock = 0;
  ChasePending = 0;
  SurfaceInterval = 4;
  // The random start of 1 to 4 arrivals keeps several monsters from all being forced up at the
  // same moment.
  SurfaceCountdown = Random(4) + 1;
}

void TGyoJin::LoadStageSounds() {
  if (Osara && Osara->QD)
    Osara->QD->LoadSound("wmon_atc", platform::JoinPath(Osara->SoundDir, "wmon_atc.wav"), 2, 0, "STAGE");
}

void TGyoJin::SetVisible(uint8_t Value) {
  Visible = Value;
  Sprite->SetVisible(Value);
}

void TGyoJin::SetDrawOrder(int32_t Z) {
  // Under water the monster is drawn behind the ground and in front of the water.
  Sprite->SetPriority(State <= gjArrive ? DrawPriority : Z);
}

// Gives the vertical offset that fits the drawing of the current frame, and returns false for
// frames outside the tables, in which case UpdateSprites leaves the sprite where it was. In an
// attack, frames 1 and 4 sit 2 pixels higher than the others, whatever the direction. The default
// of -4 is the offset PlaceOnCell also uses.
bool TGyoJin::SpriteLift(int& DY) const {
  const int f = Frame();
  switch (State) {
    case gjSurfaceStart:
    case gjSurfaced:
      if (f >= 0 && f <= 6) DY = -7;
      else if (f == 7 || f == 17) DY = 0;
      else if (f == 8 || f == 16) DY = -3;
      else if (f >= 9 && f <= 15) DY = -5;
      else if (f >= 18 && f <= 25) DY = -4;
      else return false;
      return true;
    case gjAttackStart:
    case gjAttack: {
      if (f < 0 || f >= 7) return false;
      const bool reach = f == 1 || f == 4;
      switch (Direction) {
        case dirLeft:
        case dirRight: DY = reach ? -3 : -1; break;
        case dirUp: DY = reach ? -5 : -3; break;
        default: DY = reach ? -2 : 0; break;
      }
      return true;
    }
    default: DY = -4; return true;
  }
}

void TGyoJin::UpdateSprites() {
  int dy = 0;
  if (!SpriteLift(dy)) return;
  Sprite->SetX(RoundInt(X));
  Sprite->SetY(RoundInt(Y) + dy);
}

// Only these frames let HitTest report the monster to enemy and player-body queries; in other
// states and frames it can be passed over.
bool TGyoJin::Exposed() const {
  const int f = Frame();
  return (State == gjSurfaced && f >= 8 && f <= 16) || (State == gjAttack && f >= 0 && f <= 5);
}

int TGyoJin::HitTest(TMover* Other, int& Key) {
  if (Key == hgEnemy || Key == qkPlayerBody) {
    if (Visible != 1 || Dying != 0 || !Exposed()) return -1;
  } else if (Key == qkObstacle) {
    // Under water or dying, it still keeps the other enemies off its cell.
    if (Visible != 1) return -1;
  } else {
    return -1;
  }
  TPoint a, b;
  GetHitPosition(a);
  Other->GetHitPosition(b);
  // The player-body query uses a radius of 4 in place of the normal one. HitRadius is a field that
  // other tests read, so it has to be put back before returning.
  SavedRadius = HitRadius;
  if (Key == qkPlayerBody) HitRadius = 4;
  const bool touch = PointDistance(a.X, a.Y, b.X, b.Y) <= Other->HitRadius + HitRadius;
  HitRadius = SavedRadius;
  return touch ? ID : -1;
}

bool TGyoJin::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact: return State == gjAttack && (Frame() == 2 || Frame() == 3);
    case msgBallHit:
      // StartDefeat moves the state on to gjDefeatAnim within this call, so Tick, which has no
      // case for gjDefeat, does not meet it.
      State = gjDefeat;
      StartDefeat();
      HitReaction = 0;
      return true;
    case msgLoadStageSounds: LoadStageSounds(); return true;
    default: return false;
  }
}

void TGyoJin::Tick() {
  if (!Active) return;
  switch (State) {
    case gjIdle:
      BounceOffset = {0, 0};
      Random(100);  // drawn and not used
      UpdateSprites();
      State = gjReady;
      // Counts the passes without a leg; RandomDirection uses it to decide when the old heading
      // may be drawn again, and StartMove clears it. The cases fall through, so one tick makes one
      // full attempt at a leg.
      ++IdleCount;
      [[fallthrough]];
    case gjReady:
      BounceOffset = {0, 0};
      State = gjChoose;
      [[fallthrough]];
    case gjChoose: {
      Sprite->LoopMode = lmLoop;
      if (ChasePending == 1) {
        Direction = ChaseDir;
        TargetCell = ChaseTarget;
        ChasePending = 0;
        AttackLock = 0;
      } else if (!ChooseMove()) {
        State = gjIdle;
        return;
      }
      // A chase leg keeps its ends too, so a block during it turns the
      // monster back along its own line, never across land.
      ReverseToggle = 0;
      LegStartCell = Cell;
      LegTargetCell = TargetCell;
      // The speed is 0.3 or 0.6, drawn anew for each leg.
      const double s = (Random(2) + 1) * 0.3;
      StartMove(TargetCell, Direction, s);
      // The first step is taken in the same tick and may already find the player and set
      // gjAttackStart. The swimming chip set below does no harm then, since the next tick replaces
      // it with the attack chip.
      StepMove();
      SetChip("inwater1");
      return;
    }
    case gjSwim: StepMove(); return;
    case gjArrive: Arrive(); return;
    case gjDefeatAnim: DefeatFall(); return;
    case gjSurfaceStart:
      State = gjSurfaced;
      SetChip("outwater1");
      Sprite->SetAlpha(100);
      Sprite->LoopMode = lmOnce;
      UpdateSprites();
      return;
    case gjSurfaced: Surfaced(); return;
    case gjDive:
      SetChip("inwater1");
      Sprite->LoopMode = lmLoop;
      Sprite->SetAlpha(kInWaterOpacity);
      State = gjIdle;
      UpdateSprites();
      // Only a finished surfacing refills the countdown; returning from an attack through gjBack
      // leaves it as it was.
      SurfaceCountdown = SurfaceInterval;
      return;
    case gjAttackStart:
      AttackLock = 1;
      State = gjAttack;
      switch (Direction) {
        case dirLeft: SetChip("attack_l"); break;
        case dirUp: SetChip("attack_u"); break;
        case dirRight: SetChip("attack_r"); break;
        default: SetChip("attack_d"); break;
      }
      Sprite->SetAlpha(100);
      Sprite->LoopMode = lmOnce;
      UpdateSprites();
      PlaySound("wmon_atc");
      return;
    case gjAttack: Attack(); return;
    case gjAttackOver: AttackOver(); return;
    case gjBack:
      SetChip("inwater1");
      Sprite->LoopMode = lmLoop;
      Sprite->SetAlpha(kInWaterOpacity);
      State = gjIdle;
      UpdateSprites();
      return;
    default: return;
  }
}

void TGyoJin::Arrive() {
  Cell = TargetCell;
  Heading = Direction;
  MoveStart = MoveEnd;
  // Each arrival brings the forced surfacing closer: from 4, the fourth arrival reaches 0 and
  // surfaces without needing the 30 in 100 draw. If IsNotLotusCell refuses the cell, the countdown
  // stays at 0, so the next arrival on an accepted cell surfaces, unless an attack comes first.
  if (SurfaceCountdown > 0) --SurfaceCountdown;
  if (CanAttackPlayer()) {
    State = gjAttackStart;
    return;
  }
  const int r = Random(100);
  if (r < 30 || SurfaceCountdown < 1) State = IsNotLotusCell(Cell) ? gjSurfaceStart : gjIdle;
  else State = gjIdle;
}

void TGyoJin::Surfaced() {
  Sprite->Animate();
  if (Sprite->AnimEnded) State = gjDive;
  UpdateSprites();
  const int f = Frame();
  // A frame can stay up for several ticks, and the timer test picks one of them, so the ripple is
  // requested once per frame. The same test guards the chase draw below, which would otherwise be
  // repeated on each tick of frame 15.
  if ((f == 8 || f == 19) && WaitAtOne()) SpawnWaterEffect(fxRipple);
  if (f >= 9 && f <= 14) CheckPlayerAtAnchor();
  if (f == 15 && WaitAtOne() && Random(100) < 50) PlanChase();
}

void TGyoJin::Attack() {
  // Drops a stored chase, because its target was worked out before the attack.
  ChasePending = 0;
  Sprite->Animate();
  UpdateSprites();
  if (Frame() == 1 && WaitAtOne()) {
    SpawnWaterEffect(fxRipple);
    SpawnWaterEffect(fxSplash);
  }
  if (Sprite->AnimEnded) {
    SetChip("attackover");
    Sprite->LoopMode = lmOnce;
    Sprite->SetAlpha(100);
    State = gjAttackOver;
    // The state has just changed, so this second call places the new chip with the default offset
    // instead of the attack one.
    UpdateSprites();
    return;
  }
  // The attack point was fixed when the attack began, so a player who moves off before frame 3
  // escapes. With the monster at X 42 facing right the point is at 48: on the same height, a
  // player's hit point at 54 is 6 away and caught, one at 58 is 10 away and missed.
  if (Frame() == 3 && Board) {
    if (TMover* player = Board->FindPlayer()) {
      TPoint h;
      player->GetHitPosition(h);
      if (PointDistance(RoundInt(AttackPointX), RoundInt(AttackPointY), h.X, h.Y) <= kCatchReach)
        player->HandleMessage(msgCatchPlayer);
    }
  }
}

void TGyoJin::AttackOver() {
  Sprite->Animate();
  UpdateSprites();
  if (Frame() == 1 && WaitAtOne()) SpawnWaterEffect(fxRipple);
  if (Sprite->AnimEnded) State = gjBack;
}

bool TGyoJin::ChooseMove() {
  uint8_t d = RandomDirection();
  TPoint t;
  if (d != 0) {
    t = RandomMoveTarget(d);
    if (t == Cell) d = 0;
  }
  if (d == 0) return false;
  AttackLock = 0;
  TargetCell = t;
  Direction = d;
  return true;
}

// Draws left for 0 to 25, up for 26 to 50, right for 51 to 75 and down above that. The heading of
// the last leg is redrawn until IdleCount passes 10, so the monster turns where it can but may
// still go straight on when no other way yields a leg.
uint8_t TGyoJin::RandomDirection() {
  // The redraws are bounded: a generator that kept giving the heading would
  // otherwise hold the frame forever.
  constexpr int kMaxDraws = 1000;
  uint8_t d = 0;
  for (int i = 0; i < kMaxDraws; ++i) {
    const int r = Random(100);
    d = r < 26 ? dirLeft : r <= 50 ? dirUp : r <= 75 ? dirRight : dirDown;
    if (!(d == Heading && IdleCount <= 10)) break;
  }
  return d;
}

// Tries up to five random distances within the run. Returning the monster's own cell means
// failure, and ChooseMove relies on that.
TPoint TGyoJin::RandomMoveTarget(uint8_t D) {
  const int n = SwimRunLength(D);
  for (int i = 0; i < 5; ++i) {
    const int k = n < 1 ? 1 : 1 + Random(n);
    TPoint c = Cell;
    OffsetPoint(D, Cell, k, c);
    if (IsSwimmableCell(c)) return c;
  }
  return Cell;
}

void TGyoJin::StartMove(const TPoint& Target, uint8_t D, double S) {
  TWalkerPattern::StartMove(Target, D, S);
  ArcVelocity = {};
  IdleCount = 0;
}

void TGyoJin::StepMove() {
  TWalkerPattern::StepMove();
  // A blocked step has turned the monster back with its grace set.
  if (GraceFlag == 0) CheckPlayerAtAnchor();
}

uint8_t TGyoJin::AdjacentDirection(const TPoint& Own, const TPoint& Player) {
  if (Player.Y == Own.Y && Player.X == Own.X - 1) return dirLeft;
  if (Player.Y == Own.Y && Player.X == Own.X + 1) return dirRight;
  if (Player.X == Own.X && Player.Y == Own.Y - 1) return dirUp;
  if (Player.X == Own.X && Player.Y == Own.Y + 1) return dirDown;
  return dirNone;
}

// On success this also turns the monster towards the player and sets the attack point, so the
// caller only has to change the state. A player cell with X -1 means there is no player to attack.
bool TGyoJin::CanAttackPlayer() {
  if (AttackLock == 1 || !Board) return false;
  TPoint p;
  Board->GetPlayerCell(p);
  if (p.X == -1) return false;
  if (!IsNotLotusCell(Cell)) return false;
  const uint8_t d = AdjacentDirection(Cell, p);
  if (d == dirNone) return false;
  Direction = d;
  SetAttackPoint();
  return true;
}

bool TGyoJin::CheckPlayerAtAnchor() {
  if (!Board) return false;
  TPoint p;
  Board->GetPlayerCell(p);
  if (p.X == -1) return false;
  TPoint h;
  GetHitPosition(h);
  // Integer division finds the 12-pixel cell, and the offsets 6 and 10 give its anchor. A hit
  // point of (41, 59) gives (42, 58), one pixel off each way and within the limit of 2. Further
  // away the attack is refused, as the snap below would show as a jump.
  const TPoint a{12 * (h.X / 12) + 6, 12 * (h.Y / 12) + 10};
  TPoint c;
  Board->PixelToCell(a, c);
  if (!IsNotLotusCell(c)) return false;
  if (PointDistance(h.X, h.Y, a.X, a.Y) >= 2) return false;
  const uint8_t d = AdjacentDirection(c, p);
  if (d == dirNone) return false;
  TMover* player = Board->FindPlayer();
  if (!player || !player->HandleMessage(msgPlayerNotFlying)) return false;
  X = a.X;
  Y = a.Y;
  Cell = c;
  // The rest of the leg is given up: cell, target and heading all move to this anchor, so the next
  // leg starts from here.
  TargetCell = c;
  Direction = d;
  Heading = d;
  State = gjAttackStart;
  SetAttackPoint();
  return true;
}

void TGyoJin::SetAttackPoint() {
  AttackPointX = X;
  AttackPointY = Y;
  switch (Direction) {
    case dirLeft: AttackPointX = X - 6; break;
    case dirUp: AttackPointY = Y - 6; break;
    case dirRight: AttackPointX = X + 6; break;
    default: AttackPointY = Y + 6; break;
  }
}

// Picks the axis with the larger distance, horizontal on a tie, and aims at the end of the
// swimmable run, not at the player. From (5, 5) with the player at (9, 3) it goes right, and a run
// of 3 gives the target (8, 5).
void TGyoJin::PlanChase() {
  if (!Board) return;
  TMover* player = Board->FindPlayer();
  if (!player) return;
  TPoint h, pc;
  player->GetHitPosition(h);
  Board->PixelToCell(h, pc);
  const int dx = pc.X - Cell.X, dy = pc.Y - Cell.Y;
  uint8_t d;
  if (std::abs(dx) >= std::abs(dy)) {
    if (dx == 0) return;
    d = dx > 0 ? dirRight : dirLeft;
  } else {
    if (dy == 0) return;
    d = dy > 0 ? dirDown : dirUp;
  }
  const int run = SwimRunLength(d);
  const TPoint delta = ::DirToDelta(d);
  ChaseTarget = {Cell.X + delta.X * run, Cell.Y + delta.Y * run};
  ChaseDir = d;
  ChasePending = 1;
}

// Requests nothing unless the monster's cell holds water in one of the two layers. The ripple goes
// by the cell alone, while other kinds get a pixel position shifted to suit the attack direction.
void TGyoJin::SpawnWaterEffect(int Kind) {
  if (!Board || !Osara) return;
  const bool wet = KindIs(Board->LotusLayer, Cell, "HS1") || KindIs(Board->LotusLayer, Cell, "water") ||
                   KindIs(Board->WaterLayer, Cell, "water");
  if (!wet) return;
  if (Kind == fxRipple) {
    Osara->RequestEffect(fxRipple, Cell, 0, 0);
    return;
  }
  const int x = RoundInt(X), y = RoundInt(Y);
  switch (Direction) {
    case dirLeft: Osara->RequestEffect(Kind, Cell, x + 2, y); break;
    case dirUp: Osara->RequestEffect(Kind, Cell, x + 1, y - 1); break;
    case dirRight: Osara->RequestEffect(Kind, Cell, x, y); break;
    default: Osara->RequestEffect(Kind, Cell, x, y + 2); break;
  }
}

void TGyoJin::StartDefeat() {
  SetChip("dameged");
  Sprite->LoopMode = lmOnce;
  State = gjDefeatAnim;
  Dying = 1;
  ReportDefeat();
  PlaySound("enemydamaged");
  // Plays the first animation step at once; Tick continues from the next frame until the end hides
  // the monster.
  DefeatFall();
}

void TGyoJin::DefeatFall() {
  Sprite->Animate();
  UpdateSprites();
  if (Frame() == 1 && WaitAtOne()) SpawnWaterEffect(fxRipple);
  if (Sprite->AnimEnded) {
    State = gjGone;
    SetVisible(0);
  }
}
