// The turtle rider of the pincer squad.
#include <cstdlib>
#include <memory>
#include <string>

#include "enemies/GeltoEnemies.h"
#include "enemies/HasamiBrimbles.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "framework/TextFormat.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/Gelto.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/BgMap.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

// By direction left, up, right, down.
const char* const kRideChips[4] = {"ride_l", "ride_d", "ride_r", "ride_d"};
// Push and back frames of their own exist for left and right only. The vertical entries repeat
// ride chips, so each table still has an entry for all four straight directions.
const char* const kPushChips[4] = {"push_l", "ride_u", "push_r", "ride_d"};
const char* const kBackChips[4] = {"back_l", "ride_u", "back_r", "ride_d"};
const char* const kTurtleChips[4] = {"kame_l", "kame_u", "kame_r", "kame_d"};

// HitTest uses this radius for the hgEnemy and qkObstacle keys, and the smaller kBodyRadius when
// the key is the player's body.
constexpr int32_t kAliveRadius = 6;
constexpr int32_t kBodyRadius = 5;
constexpr double kKnockUp = -6.0;
// Counted down in the leader's DescendStep while it is in hrDescend, so after a clash the wait
// resumes only when the ride down does.
constexpr int32_t kCloseInWait = 20;
// Each blocked frame sets the timer back to 15. The rider therefore stands for 15 more frames once
// the lane is clear and moves again on the 16th.
constexpr int32_t kBlockWait = 15;
constexpr int32_t kFootprintWait = 20;
// The leader closes in only this far down the field (pixels).
constexpr double kCloseInTop = 30.0;
// A rider this near the player's height (pixels) closes in; elsewhere it
// does so by chance, 30 in 1000 a frame.
constexpr int32_t kNearRow = 5;
constexpr int kChancePerMille = 30;

// The four straight directions have consecutive values from 1 to 4, so Dir - 1 indexes the chip
// tables. Anything else, such as the dirNone of a rider sent alone, must be stopped here first.
bool Straight(uint8_t Dir) { return Dir >= dirLeft && Dir <= dirDown; }

}  // namespace

const TWalkerLook THasamiBrimble::kLook = {
    "kame.spr", "ride_d", {"ride_l", "ride_d", "ride_r", "ride_d"}, "kame_d", 100, -3, kBodyRadius,
    1.2, 0.3, "damege"};

THasamiBrimble::THasamiBrimble() : TWalkerPattern(kLook) {
  Priority = 16;
  TypeCode = otHasamiBrimbleMember;
}

// Goes straight to TMover::Added and sets up both sprites here. The rider ends hidden, because it
// waits in the pool until hrStartDescend shows it.
void THasamiBrimble::Added() {
  TMover::Added();
  // Rider and turtle come from the same chip set.
  Chips = Osara->GetChips(kLook.ChipSet);
  ShadowChips = Chips;
  Sprite->SetChip(ChipOf(Chips, "ride_d"));
  Sprite->SetPriority(5);
  Sprite->SetAlpha(100);
  Sprite->LoopMode = lmLoop;
  ShadowSprite->SetChip(ChipOf(Chips, "kame_d"));
  ShadowSprite->SetPriority(6);
  ShadowSprite->SetAlpha(100);
  if (Osara->Screen) {
    Osara->Screen->AddItem(Sprite.get());
    Osara->Screen->AddItem(ShadowSprite.get());
  }
  Cell = {0, 0};
  TargetCell = {0, 0};
  ArcOffset = {};
  BounceOffset = {};
  ShadowX = X;
  ShadowY = Y - 4;
  UpdateSprites();
  Placed = 0;
  SetVisible(0);
}

bool THasamiBrimble::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& /*ParamA*/,
                                       const std::string& ParamB) {
  // Placed and counted as a walker is.
  if (!PlaceAt(Col, Row)) return false;
  // The index is the rider's identity in LaneIsClear and IsFreeOfPair, so it has to be unique
  // within the squad. Text that is no number gives 0.
  Index = StrToIntDef(ParamB, 0);
  return true;
}

// Puts the rider in the pool: hidden and in hrIdle, the state LaunchPair looks for. The speed set
// at the end lasts only until hrStartDescend replaces it with DescendSpeed.
void THasamiBrimble::StageStart() {
  Activate();
  HitRadius = kAliveRadius;
  Placed = 0;
  Defeated = 0;
  State = hrIdle;
  SetRideFrame(dirDown);
  Heading = dirNone;
  Direction = dirNone;
  if (Sprite) Sprite->ResetAnimation();
  SetVisible(0);
  MoveSpeed = 0.8;
}

void THasamiBrimble::LoadStageSounds() {
  if (Osara && Osara->QD)
    Osara->QD->LoadSound("hasami", platform::JoinPath(Osara->SoundDir, "hasami.wav"), 1, 0, "STAGE");
}

bool THasamiBrimble::HandleMessage(int Code) { return WalkerMessage(Code, hrDefeatStart); }

// The circle test answers with this rider's ID on a hit and -1 otherwise. Reaching the sum of the
// radii counts: against a radius of 3, the hit comes at 9 pixels for hgEnemy and at 8 for the
// player's body.
int THasamiBrimble::HitTest(TMover* Other, int& Key) {
  if (Key != hgEnemy && Key != qkPlayerBody && Key != qkObstacle) return -1;
  // Pooled riders are hidden and falling ones are defeated, so neither can be hit, although both
  // still exist.
  if (!Other || Visible != 1 || Defeated != 0) return -1;
  // Charging, clashing and backing off, the rider meets the player's box.
  if (Other->TypeCode == 2 && State >= hrCloseInStart && State <= hrResumeHold)
    if (auto* player = dynamic_cast<TGelto*>(Other))
      return player->HitBoxTest({RoundInt(X), RoundInt(Y) - 2}, 3, 4, 3, 2);
  TPoint a, b;
  GetHitPosition(a);
  Other->GetHitPosition(b);
  b.Y += 3;
  // The radius is swapped only for this comparison and must be put back before returning, since
  // other tests read the same field.
  SavedRadius = HitRadius;
  if (Key == qkPlayerBody) HitRadius = kBodyRadius;
  const double d = PointDistance(a.X, a.Y, b.X, b.Y);
  const int answer = d <= static_cast<double>(Other->HitRadius) + HitRadius ? ID : -1;
  HitRadius = SavedRadius;
  return answer;
}

// ------------------------------------------------------------ frames

void THasamiBrimble::SetRiderChip(const char* const* Chips4, uint8_t Dir, uint8_t Loop) {
  // A direction without a chip leaves rider, turtle and loop mode as they were.
  if (!Straight(Dir)) return;
  if (Sprite) {
    Sprite->LoopMode = lmLoop;
    Sprite->SetChip(ChipOf(Chips, Chips4[Dir - 1]));
  }
  SetTurtleFrame(Dir);
  // The caller's loop mode goes in last, over the looping set above. The wind-up, clash and resume
  // states wait for AnimEnded and therefore use the Once setters.
  if (Sprite) Sprite->LoopMode = Loop;
}

void THasamiBrimble::SetTurtleFrame(uint8_t Dir) {
  if (!Straight(Dir) || !ShadowSprite) return;
  // The turtle plays once because DefeatFall waits for the end of this animation before it removes
  // the rider.
  ShadowSprite->LoopMode = lmOnce;
  ShadowSprite->SetChip(ChipOf(ShadowChips, kTurtleChips[Dir - 1]));
}

void THasamiBrimble::SetRideFrame(uint8_t Dir) { SetRiderChip(kRideChips, Dir, lmLoop); }
void THasamiBrimble::SetPushFrame(uint8_t Dir) { SetRiderChip(kPushChips, Dir, lmLoop); }
void THasamiBrimble::SetBackFrame(uint8_t Dir) { SetRiderChip(kBackChips, Dir, lmLoop); }
void THasamiBrimble::SetPushFrameOnce(uint8_t Dir) { SetRiderChip(kPushChips, Dir, lmOnce); }
void THasamiBrimble::SetBackFrameOnce(uint8_t Dir) { SetRiderChip(kBackChips, Dir, lmOnce); }

// ------------------------------------------------------------ the ride

void THasamiBrimble::StartRide(const TPoint& StartCell, const TPoint& Bottom, int32_t Meet,
                               uint8_t Inward, double CloseIn, double Back, uint8_t IsLeader,
                               uint8_t IsSolo, THasamiBrimble* Other) {
  // A null partner makes MovesItself true, so a rider sent alone needs no leader to carry it down.
  Partner = Other;
  BottomCell = Bottom;
  Cell = StartCell;
  TargetCell = Bottom;
  MeetColumn = Meet;
  Heading = dirDown;
  Direction = dirDown;
  InwardDir = Inward;
  CloseInSpeed = CloseIn;
  BackSpeed = Back;
  DescendSpeed = 1.2;
  Solo = IsSolo;
  Leader = IsLeader;
  TPoint a;
  CellToAnchor(StartCell, a);
  X = a.X;
  Y = a.Y;
  ShadowX = X;
  ShadowY = Y;
  MoveStart = {RoundInt(X), RoundInt(Y)};
  CellToAnchor(Bottom, MoveEnd);
  // The rider is still hidden here. Its next Tick shows it and works out the move again from
  // TargetCell.
  State = hrStartDescend;
}

// Starts a new leg from wherever the rider stands now. The frame count is taken last, after both
// ends and the speed have been set.
void THasamiBrimble::RetargetMove(const TPoint& Target, uint8_t NewHeading, double Speed) {
  MoveStart = {RoundInt(X), RoundInt(Y)};
  MoveEnd = Target;
  Heading = NewHeading;
  BounceVelocity = {};
  MoveSpeed = Speed;
  MoveStep = 0;
  MoveStepCount = MoveFrameCount();
}

void THasamiBrimble::MoveStepTo(uint8_t Next) {
  StepAlongMove();
  ShadowX = RoundInt(X);
  ShadowY = Y - 3;
  ++MoveStep;
  // The counter is raised after the step and compared with a plain greater-than. With
  // MoveStepCount 10 the state changes on the eleventh call, after the step made at MoveStep 10.
  if (MoveStep > MoveStepCount) State = Next;
  if (Sprite) Sprite->Animate();
  UpdateSprites();
}

// Tries the next point of the line and takes it back if the lane is taken. A follower with a
// partner skips this and gets its height from the leader below.
void THasamiBrimble::DescendStep() {
  TPoint p;
  PointAlongLine(MoveStart.X, MoveStart.Y, MoveEnd.X, MoveEnd.Y, MoveStep, MoveStepCount, p);
  if (MovesItself()) {
    const double oldX = X, oldY = Y;
    X = p.X;
    Y = p.Y;
    // The strip reaches from the old height to 15 pixels below the new one. Going from 100 to
    // 101.2, another visible rider at a rounded Y of 100 to 116 blocks the step.
    if (Owner && !Owner->LaneIsClear(this, Partner, oldY, Y)) {
      Blocked = 1;
      BlockTimer = kBlockWait;
    } else if (BlockTimer > 0) {
      --BlockTimer;
    } else {
      Blocked = 0;
    }
    // Also undoes the step while the timer runs out. MoveStep stays put as well, so the same point
    // is tried again next frame and the ride does not jump.
    if (Blocked) {
      X = oldX;
      Y = oldY;
    }
    ShadowX = RoundInt(X);
    ShadowY = Y - 3;
    if (!Blocked) {
      ++MoveStep;
      if (MoveStep >= MoveStepCount) {
        MoveStep = MoveStepCount;
        State = hrAtBottom;
      }
      if (Sprite) Sprite->Animate();
    }
  }
  UpdateSprites();
  if (Leader == 1 && Partner) {
    // Only a partner that is riding down too is carried. In any other state it runs its own moves
    // and must not have its height overwritten.
    if (Partner->State == hrDescend) {
      Partner->Y = Y;
      Partner->SavedY = Y;
      Partner->ShadowY = ShadowY;
      if (!Blocked && Partner->Sprite) Partner->Sprite->Animate();
      Partner->UpdateSprites();
    }
    // The follower never counts its own steps, so it would not notice the bottom edge. The leader
    // returns it to the pool here and follows on its own next Tick.
    if (State == hrAtBottom && (Partner->State == hrDescend || Partner->State == hrAtBottom)) {
      Partner->SetVisible(0);
      Partner->State = hrIdle;
    }
  }
  if (Leader == 1 && State == hrDescend) {
    if (CloseInDelay > 0) --CloseInDelay;
    if (CloseInDelay == 0) {
      TPoint hit;
      GetHitPosition(hit);
      // CloseIn stands last because it acts at once; the tests before it only decide. A refusal
      // leaves the delay at 0, so the test is repeated next frame.
      if (InPlayArea(PixelCell(hit)) && NearPlayerRow() && CloseIn()) {
        CloseInDelay = kCloseInWait;
        Blocked = 0;
        BlockTimer = 0;
      }
    }
  }
}

bool THasamiBrimble::NearPlayerRow() {
  TMover* player = TMover::Board ? TMover::Board->FindPlayer() : nullptr;
  // Without a player there is no close-in, not even by chance.
  if (!player) return false;
  TPoint h;
  player->GetHitPosition(h);
  if (Y >= h.Y - kNearRow && Y <= h.Y + kNearRow) return true;
  return Random(1000) < kChancePerMille;
}

// Prepares the charge for this rider and then for its partner. A solo rider, a missing or hidden
// partner, or a height above kCloseInTop refuses it before anything is changed.
bool THasamiBrimble::CloseIn() {
  if (Solo == 1 || !Partner || Partner->Visible != 1 || Y < kCloseInTop) return false;
  SavedX = X;
  SavedY = Y;
  ArcOffset = {};
  BounceOffset = {};
  MoveSpeed = CloseInSpeed;
  int tx = CellPixel({MeetColumn, 0}).X;
  // The two riders stop at different offsets within their meeting columns: 5 pixels in for the one
  // facing right, 8 for the one facing left.
  tx += InwardDir == dirLeft ? 8 : InwardDir == dirRight ? 5 : 6;
  SetPushFrame(InwardDir);
  RetargetMove({tx, RoundInt(Y)}, InwardDir, CloseInSpeed);
  State = hrCloseInStart;
  ChargeStart();
  // By now this rider has left hrDescend, so the partner's own CloseIn does not call back. Moving
  // this call above the state change would make the two call each other without end.
  if (Partner && Partner->State == hrDescend) Partner->CloseIn();
  return true;
}

// The wind-up plays on the spot. The move prepared by CloseIn is first stepped in hrCloseIn.
void THasamiBrimble::ChargeStart() {
  SetPushFrameOnce(InwardDir);
  State = hrCloseInWind;
  MarkTrail();
}

void THasamiBrimble::MarkTrail() {
  // The delay counts calls, so the states that leave a trail call this once per frame, standing or
  // moving.
  if (FootprintDelay > 0) --FootprintDelay;
  const TPoint p{RoundInt(X), RoundInt(Y)};
  const TPoint c = PixelCell(p);
  TPoint centre = CellPixel(c);
  centre.X += 6;
  centre.Y += 6;
  // Only the middle of a cell counts, at most 4 pixels from the centre each way. A cell starting
  // at 48 has its centre at 54 and accepts 50 to 58.
  if (std::abs(p.X - centre.X) >= 5 || std::abs(p.Y - centre.Y) >= 5) return;
  const TSpriteFrame* f = TMover::Board ? TGeltoBoard::FirstFrame(TMover::Board->LotusLayer, c) : nullptr;
  if (!f || f->KindName != "HS1") return;
  if (Owner) Owner->DarkenCell(c);
  // The leaf is darkened on every frame spent over its middle, while ripples are held back by the
  // delay.
  if (FootprintDelay == 0) {
    if (Osara) Osara->RequestEffect(fxRippleAt, c, p.X, p.Y);
    FootprintDelay = kFootprintWait;
  }
}

void THasamiBrimble::Dust(int Chance) {
  // Chance is a percentage per call: 25 lets the draws 0 to 24 through.
  if (Random(100) >= Chance || !Osara) return;
  const TPoint c = PixelCell({RoundInt(X), RoundInt(Y)});
  if (Random(100) < 50) Osara->RequestEffect(fxDust, c, RoundInt(X) + Random(3), RoundInt(Y) - 4);
  else Osara->RequestEffect(fxDust, c, RoundInt(X) + Random(3), RoundInt(Y));
}

void THasamiBrimble::Tick() {
  if (!Active) return;
  // A ride runs from hrStartDescend through hrDescend to hrAtBottom and back to hrIdle. A close-in
  // leaves hrDescend for wind-up, charge, clash, back-off and hold, then returns to it. Cases that
  // fall through do their setup and first step in the same frame.
  switch (State) {
    case hrIdle:
      ArcOffset = {};
      BounceOffset = {};
      break;
    case hrStartDescend:
      SetVisible(1);
      ArcOffset = {};
      BounceOffset = {};
      Gravity = 1.0;
      CloseInDelay = kCloseInWait;
      MoveSpeed = DescendSpeed;
      Blocked = 0;
      FootprintDelay = 0;
      SetRideFrame(Direction);
      {
        TPoint end;
        CellToAnchor(TargetCell, end);
        RetargetMove(end, Direction, DescendSpeed);
      }
      // The state must be set before the step, because DescendStep may change it to hrAtBottom and
      // tests it for the close-in.
      State = hrDescend;
      DescendStep();
      MarkTrail();
      break;
    case hrDescend:
      DescendStep();
      MarkTrail();
      break;
    case hrAtBottom:
      Cell = TargetCell;
      Heading = Direction;
      MoveStart = MoveEnd;
      SetVisible(0);
      State = hrIdle;
      break;
    case hrCloseInStart: ChargeStart(); break;
    case hrCloseInWind:
      if (Sprite) Sprite->Animate();
      // Without a sprite there is no animation to wait for, so the state moves on at once.
      if (!Sprite || Sprite->AnimEnded) State = hrCloseInGo;
      MarkTrail();
      break;
    case hrCloseInGo:
      State = hrCloseInMove;
      [[fallthrough]];
    case hrCloseInMove:
      SetPushFrame(InwardDir);
      State = hrCloseIn;
      [[fallthrough]];
    case hrCloseIn:
      MoveStepTo(hrClashReady);
      MarkTrail();
      Dust(25);
      break;
    case hrClashReady:
      State = hrClash;
      [[fallthrough]];
    case hrClash:
      SetPushFrameOnce(InwardDir);
      State = hrClashHold;
      MarkTrail();
      // Only the rider facing right, the left one of the pair, makes the effect and the sound, so
      // a clash gives one of each. If its partner has been defeated meanwhile, there is none.
      if (InwardDir == dirRight && Partner) {
        if (Osara) Osara->RequestEffect(fxClash, PixelCell({RoundInt(X), RoundInt(Y)}), X + 7, Y + 5);
        PlaySound("hasami");
      }
      break;
    case hrClashHold:
      if (Sprite) Sprite->Animate();
      if (!Sprite || Sprite->AnimEnded) State = hrBackReady;
      MarkTrail();
      Dust(20);
      break;
    case hrBackReady:
      State = hrBackStart;
      [[fallthrough]];
    case hrBackStart:
      SetBackFrame(InwardDir);
      MoveSpeed = BackSpeed;
      // Goes back to the spot saved by CloseIn while still facing the partner, hence InwardDir as
      // the heading.
      RetargetMove({RoundInt(SavedX), RoundInt(SavedY)}, InwardDir, BackSpeed);
      State = hrBack;
      [[fallthrough]];
    case hrBack:
      MoveStepTo(hrResume);
      MarkTrail();
      break;
    case hrResume:
    case hrResumeWait: {
      MoveSpeed = DescendSpeed;
      TPoint bottom;
      CellToAnchor(BottomCell, bottom);
      // The old descent was overwritten by the charge, so a new one is laid from the present
      // height straight down to the bottom row.
      RetargetMove({RoundInt(X), bottom.Y}, Direction, DescendSpeed);
      SetBackFrameOnce(InwardDir);
      State = hrResumeHold;
      break;
    }
    case hrResumeHold:
      if (Sprite) Sprite->Animate();
      if (!Sprite || Sprite->AnimEnded) State = hrResumeGo;
      MarkTrail();
      break;
    case hrResumeGo:
      Blocked = 0;
      BlockTimer = 0;
      State = hrDescend;
      SetRideFrame(Direction);
      MarkTrail();
      break;
    case hrDefeatFall:
      DefeatFall();
      MarkTrail();
      break;
    default: break;
  }
}

// ------------------------------------------------------------ defeat

void THasamiBrimble::StartDefeat() {
  if (Sprite) {
    Sprite->SetChip(ChipOf(Chips, kLook.DefeatChip));
    Sprite->LoopMode = lmOnce;
  }
  // Set before the DefeatFall call below, which runs the first frame of the fall at once and may
  // already end in hrGone.
  State = hrDefeatFall;
  BounceOffset = {};
  BounceVelocity.dy = kKnockUp;
  Gravity = 1.0;
  Defeated = 1;
  TEnemyCounter* counter = EnemyCounter();
  if (counter) counter->OnEnemyDefeated(*this);
  // The second rider of a pair to go reports the pair wiped out.
  if (counter && Solo == 0 && (!Partner || Partner->Defeated == 1)) counter->OnRiderDefeat();
  if (OwnerRoster) OwnerRoster->EnemyDefeated();
  if (Partner) {
    // The survivor now moves by itself and can no longer close in. When it is defeated later, it
    // finds no partner and so reports the pair.
    Partner->Partner = nullptr;
    if (Leader == 1 && Partner->State == hrDescend) {
      // The follower rides on by itself from the same progress.
      Partner->MoveStep = MoveStep;
      // The follower's own counter stood still while it was carried. If the leader falls at step
      // 30 of 110, the follower goes on from 30 instead of jumping back up.
      Partner->MoveStepCount = MoveStepCount;
    }
  }
  PlaySound("enemydamaged");
  MarkTrail();
  DefeatFall();
}

// Two endings run side by side: landing hides the rider alone, and the end of the turtle's
// animation hides both and sets hrGone. LaunchPair no longer counts a rider in that state as
// alive.
void THasamiBrimble::DefeatFall() {
  const bool landed = FallFrame();
  if (ShadowSprite) ShadowSprite->Animate();
  if (landed) {
    BounceOffset.dy = 0;
    if (Sprite) Sprite->SetVisible(0);  // the turtle stays
  }
  if (!ShadowSprite || ShadowSprite->AnimEnded) {
    State = hrGone;
    SetVisible(0);
    if (Osara) Osara->RequestEffect(fxRippleAt, Cell, RoundInt(X), RoundInt(Y));
  }
}
