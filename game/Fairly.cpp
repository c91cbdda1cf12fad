/*
 * Runs a fairy as a state machine over two sprites, the figure and its shadow. While the fairy is
 * active, Tick calls StateStep, where the current state animates, moves or fades it and picks the
 * next state. SetTargetCell, RequestAppear and SetAlternateTarget just leave cells and flags
 * behind, which the waiting, hover and gone states pick up later. Kind selects placement and
 * drawing: a stage fairy that vanishes and reappears at cells, one attached to a ball, a trio that
 * colours in and fades out, and an ending flight. Positions are kept as fractions and rounded when
 * handed to the sprites.
 */
#include "game/Fairly.h"

#include <cmath>
#include <exception>

#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kGrey = 0x989898;
constexpr int32_t kShadowAlpha = 60;
}  // namespace

TFairly::TFairly() {
  Priority = 6;
  DepthBias = 0;
  HitGroup = hgFairy;  // a fairy never answers a hit test
  TypeCode = 5;
  Kind = fkStage;
  ChainPos = 2;
  Scripted = 0;
}

// The mover's own destructor takes the fairy off the board and frees the sprites.
TFairly::~TFairly() = default;

std::string TFairly::ChainChip(uint8_t Pos) {
  switch (Pos) {
    case 0: return "first1";
    case 1: return "middle1";
    default: return "last1";
  }
}

std::string TFairly::LargeChip(uint8_t Pos) {
  switch (Pos) {
    case 0: return "first3";
    case 1: return "middle3";
    default: return "last3";
  }
}

// Without loaded chips the sprite gets a null chip, and the calling state carries on as usual.
void TFairly::SetMainChip(const std::string& Name, uint8_t Loop) {
  if (!Sprite) return;
  Sprite->SetChip(Chips ? Chips->ChipByName(Name) : nullptr);
  Sprite->LoopMode = Loop;
}

void TFairly::SetShadowChip(const std::string& Name, uint8_t Loop) {
  if (!ShadowSprite) return;
  ShadowSprite->SetChip(Chips ? Chips->ChipByName(Name) : nullptr);
  ShadowSprite->LoopMode = Loop;
}

void TFairly::Added() {
  TMover::Added();
  // A fairy without its pictures still keeps its part in play.
  try {
    Chips = Osara->GetChips("fairly.spr");
  } catch (const std::exception&) {
    Chips = nullptr;
  }
  SetMainChip("fairly1", lmLoop);
  Sprite->SetVisible(0);
  Sprite->SetPriority(0);
  Sprite->SetAlpha(100);
  SetShadowChip("fshadow1", lmOnce);
  ShadowSprite->SetVisible(0);
  ShadowSprite->SetPriority(1);
  ShadowSprite->SetAlpha(kShadowAlpha);
  if (Osara->Screen) {
    Osara->Screen->AddItem(Sprite.get());
    Osara->Screen->AddItem(ShadowSprite.get());
  }
  Cell = TargetCell = CurCell = NextCell = AltCell = {0, 0};
  ShadowX = X;
  ShadowY = Y;
  VX = VY = 0;
  Sprite->SetEffectMode(1);  // so that it can be tinted
  UpdateSprites();
  SetVisible(0);
}

bool TFairly::HandleMessage(int Code) {
  // A fairy in its ending flight answers no message, so a stage start or freeze cannot disturb it.
  if (Scripted == 1) return false;
  switch (Code) {
    case msgStageStart: StageStart(); return true;
    case msgIsUnboundFairy: return Bound == 0;
    case msgStageEnd:
      StageEnd();
      Kill();
      return true;
    case msgFreeze: Pause(); return true;
    case msgIsFairy: return true;
    case msgFairyUnseen: return HasAppeared == 0;
    default: return false;
  }
}

void TFairly::SetVisible(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
  if (ShadowSprite) ShadowSprite->SetVisible(Value);
}

// Without a board, cells are 12 pixels wide with the origin at -24: cell (5, 4) gives (36, 24),
// and the anchor offset makes it (42, 27).
void TFairly::CellToAnchor(const TPoint& C, TPoint& P) {
  if (Board) {
    Board->CellToPixel(C, P);
  } else {
    P = {C.X * 12 - 24, C.Y * 12 - 24};
  }
  P.X += 6;
  P.Y += 3;
}

// Kind decides which offsets count: OffX and OffY matter for fkEnding alone, and fkChained is
// drawn 20 pixels higher than its Y.
void TFairly::UpdateSprites() {
  if (!Sprite || !ShadowSprite) return;
  switch (Kind) {
    case fkChained:
      Sprite->SetX(RoundInt(X));
      Sprite->SetY(RoundInt(Y) + BobY - 20);
      break;
    case fkEnding:
      Sprite->SetX(RoundInt(X + OffX));
      Sprite->SetY(RoundInt(Y + BobY + OffY));
      break;
    default:
      Sprite->SetX(RoundInt(X));
      Sprite->SetY(RoundInt(Y) + BobY);
      break;
  }
  ShadowSprite->SetX(RoundInt(ShadowX));
  ShadowSprite->SetY(RoundInt(ShadowY));
  // The trio and the ending fade their own shadow, so resetting its alpha for them here would undo
  // each fade step.
  if (Kind == fkStage || Kind == fkChained) ShadowSprite->SetAlpha(kShadowAlpha);
}

void TFairly::Bob() {
  ++BobCounter;
  // Counts 1 to 30 give 0, 31 to 60 give -1, 61 to 90 give 0 and 91 to 120 give -1. Wrapping at
  // 120 falls on a full period, so the motion has no jump.
  BobY = ((BobCounter - 1) / 30) % 2 == 1 ? -1 : 0;
  if (BobCounter >= 120) BobCounter = 0;
}

void TFairly::ResetBob() {
  BobCounter = 0;
  BobY = 0;
}

void TFairly::AnimateBoth() {
  if (Sprite) Sprite->Animate();
  if (ShadowSprite) ShadowSprite->Animate();
}

// Follows X and Y but not OffX or OffY, so a fairy raised through OffY leaves its shadow at the
// lower height.
void TFairly::ShadowBelow() {
  ShadowX = X - 4;
  ShadowY = Y + 4;
}

void TFairly::StageStart() {
  Activate();
  AppearRequested = 0;
  // Drops a target left from before; the fairy waits for a new one.
  NextCell = CurCell;
  UseAlt = HasAppeared = Bound = Revealed = HoldHalf = Scripted = 0;
  SetMainChip("fairly1", lmLoop);
  SetShadowChip("fshadow1", lmLoop);
  State = fsWaiting;
  // With AppearRequested just cleared, this step leaves the fairy waiting.
  StateStep();
  SetVisible(0);
}

void TFairly::StageEnd() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  Kill();
  Deactivate();
  SetVisible(0);
}

// Stopping a chained or trio fairy leaves it on screen in its last pose, while a stage fairy is
// hidden too. An ending flight is not paused.
void TFairly::Pause() {
  switch (Kind) {
    case fkStage:
      Deactivate();
      SetVisible(0);
      break;
    case fkChained:
    case fkTrio: Deactivate(); break;
    default: break;
  }
}

// The shadow stays at 500 whatever Z is, and a stage fairy's own sprite keeps the priority it
// already has.
void TFairly::SetDrawOrder(int32_t Z) {
  TMover::SetDrawOrder(Z);
  if (ShadowSprite) ShadowSprite->SetPriority(500);
  if (Kind != fkStage && Sprite) Sprite->SetPriority(Z);
}

// Takes effect at the next appearance, not at once, and cancels an alternate cell set earlier.
void TFairly::SetTargetCell(const TPoint& C) {
  if (!StageFairyCall()) return;
  NextCell = C;
  UseAlt = 0;
}

void TFairly::RequestAppear() {
  if (!StageFairyCall()) return;
  AppearRequested = 1;
  // Overwrites the alternate cell, so SetAlternateTarget has to be called after this one to have
  // its cell used.
  AltCell = NextCell;
}

void TFairly::SetAlternateTarget(const TPoint& C) {
  if (!StageFairyCall()) return;
  AltCell = C;
  // Read when a fairy has finished leaving. One that appears straight from waiting goes to
  // NextCell, and Appear clears this flag.
  UseAlt = 1;
}

void TFairly::LeaveBeforeArrival(int32_t A, int32_t B) {
  if (!StageFairyCall()) return;
  // With A = 100, B = 104 makes a hovering fairy leave and B = 105 lets it stay; a B below A also
  // makes it leave. The 64-bit difference cannot overflow. No request is needed for it to reappear
  // afterwards.
  if (static_cast<int64_t>(B) - A < 5 && State == fsHover) {
    State = fsStartLeaving;
    StateStep();
  }
}

void TFairly::PlaceAtCell(const TPoint& C, int32_t DX, int32_t DY) {
  CurCell = NextCell = C;
  TPoint p;
  CellToAnchor(C, p);
  switch (Kind) {
    case fkStage:
    case fkTrio:
      X = p.X + DX;
      Y = p.Y + DY;
      ShadowX = p.X - 4 + DX;
      ShadowY = p.Y + 4 + DY;
      break;
    case fkChained:
      X = p.X + 2 + DX;
      Y = p.Y + 8 + DY;
      ShadowX = p.X - 3 + DX;
      ShadowY = p.Y + 2 + DY;
      break;
    default: break;
  }
}

void TFairly::AttachToBall(const TPoint& C, int32_t DX, int32_t DY) {
  // Kind has to be set before PlaceAtCell, which picks the chained offsets by it.
  Kind = fkChained;
  PlaceAtCell(C, DX, DY);
  if (Sprite) {
    Sprite->TintRate = 0;
    Sprite->TintColor = kWhite;
    Sprite->SetAlpha(100);
  }
  if (ShadowSprite) ShadowSprite->SetAlpha(kShadowAlpha);
  SetMainChip(ChainChip(ChainPos), lmLoop);
  SetVisible(1);
  State = fsChainedHover;
}

void TFairly::AttachTo(TMover* /*Ball*/, const TPoint& C, const TPoint& Offset) {
  AttachToBall(C, Offset.X, Offset.Y);
}

// Changes the role alone; State, pictures and position stay until StageStart or another call sets
// them.
void TFairly::ResetToStageFairy() {
  Scripted = 0;
  Kind = fkStage;
  ChainPos = 2;
}

// Each place in the row starts further back and hovers longer: place 0 is 30 pixels behind X0 for
// 39 steps, place 2 is 60 behind for 75. The StateStep at the end is already the first of those
// steps.
void TFairly::StartEndingFlight(uint8_t Pos, double X0, double Y0) {
  Scripted = 1;
  Kind = fkEnding;
  ChainPos = Pos > 2 ? 2 : Pos;
  SetVisible(1);
  StartX = X0;
  StartY = Y0;
  switch (ChainPos) {
    case 0:
      FlightTimer = 39;
      VX = 0.3;
      OffY = -10;
      X = X0 - 30;
      break;
    case 1:
      FlightTimer = 54;
      VX = 0.2;
      OffY = -15;
      X = X0 - 45;
      break;
    default:
      FlightTimer = 75;
      VX = 0.2;
      OffY = -8;
      X = X0 - 60;
      break;
  }
  Y = Y0;
  VY = 0;
  OffX = 0;
  ShadowBelow();
  if (ShadowSprite) ShadowSprite->SetAlpha(kShadowAlpha);
  ResetBob();
  SetMainChip(LargeChip(ChainPos), lmLoop);
  State = fsEndHover;
  StateStep();
}

void TFairly::Tick() {
  if (!Active) return;
  // Ending states animate and redraw for themselves. For the others this comes on top of what the
  // state does, so a hovering stage fairy advances its animation twice per tick.
  if (!Scripted) {
    AnimateBoth();
    UpdateSprites();
  }
  StateStep();
}

void TFairly::Appear() {
  UseAlt = 0;
  CurCell = NextCell;
  TPoint p;
  CellToAnchor(CurCell, p);
  if (Kind == fkStage) {
    X = p.X;
    Y = p.Y;
    ShadowX = p.X - 4;
    ShadowY = p.Y + 4;
  } else {
    X = p.X + 2;
    Y = p.Y + 8;
    ShadowX = p.X - 3;
    ShadowY = p.Y + 2;
  }
  ResetBob();
  if (Kind <= fkTrio) SetMainChip("fairly1", lmLoop);
  SetShadowChip("fshadow1", lmLoop);
  UpdateSprites();
  SetVisible(1);
  State = Kind == fkChained ? fsChainHover : fsHover;
  std::string sound = "fairly2";  // always for the first appearance of the stage
  // The first appearance draws no random number; later ones choose either sound with equal chance.
  // HasAppeared must therefore be set after this.
  if (HasAppeared) sound = Random(100) < 50 ? "fairly1" : "fairly2";
  if (Osara && Osara->QD) Osara->QD->PlaySound(sound);
  HasAppeared = 1;
}

// The shadow vanishes at once, while the figure plays its leaving chip a single time; fsLeaving
// waits for the end of it.
void TFairly::StartLeaving() {
  SetMainChip("erfairly1", lmOnce);
  SetShadowChip("fshadow1", lmOnce);
  if (ShadowSprite) ShadowSprite->SetVisible(0);
  State = fsLeaving;
}

void TFairly::SpiralSetUp() {
  const int px = RoundInt(X + OffX);
  const int py = RoundInt(Y + OffY);
  // The centre lies 12 pixels left of and above the fairy, so dx and dy are both 12. The angle
  // starts at about 0.785 and the radius at about 16.97, which makes the spiral begin where the
  // fairy already is.
  CenterX = px - 12;
  CenterY = py - 12;
  const double dx = px - CenterX, dy = py - CenterY;
  Angle = std::atan2(dy, dx);
  AngVel = -0.12;
  Radius = std::sqrt(dx * dx + dy * dy);
}

void TFairly::StateStep() {
  switch (State) {
    case fsWaiting:
      if (Kind <= fkTrio && AppearRequested) {
        AppearRequested = 0;
        State = fsAppear;
        Appear();
      }
      break;
    case fsAppear: Appear(); break;
    case fsHover:
      AnimateBoth();
      Bob();
      UpdateSprites();
      if (AppearRequested) {
        AppearRequested = 0;
        State = fsStartLeaving;
        StartLeaving();
      }
      break;
    case fsStartLeaving: StartLeaving(); break;
    case fsLeaving:
      AnimateBoth();
      // A missing sprite or chip counts as a finished animation, so a fairy without pictures does
      // not stay stuck here.
      if (!Sprite || !Sprite->Chip || Sprite->AnimEnded) State = fsGone;
      break;
    case fsGone:
      SetVisible(0);
      // The alternate replaces the target just before the cell is taken over, so it can still be
      // changed while the fairy is leaving.
      if (UseAlt) NextCell = AltCell;
      CurCell = NextCell;
      State = fsAppear;  // it reappears in the next frame
      UseAlt = 0;
      break;
    case fsChainHover:
    case fsChainedHover:
      AnimateBoth();
      Bob();
      UpdateSprites();
      break;
    case fsTrioStart:
      if (Sprite) {
        Sprite->TintRate = 95;
        Sprite->TintColor = kGrey;
        Sprite->SetEffectSize({24, 24});
        Sprite->SetAlpha(100);
      }
      if (ShadowSprite) ShadowSprite->SetAlpha(0);
      SetMainChip(LargeChip(ChainPos), lmLoop);
      UpdateSprites();
      StepTimer = 60;
      ShadowStep = 5;
      // Used for the first tint change alone, from 95 to 94; after that the step is -5.
      TintStep = -1;
      Revealed = NearStop = 0;
      SetVisible(1);
      State = fsTrioColouring;
      break;
    case fsTrioColouring:
      if (Sprite) Sprite->Animate();
      UpdateSprites();
      // After a wait of 60 steps the grey fades: 94, 89 and so on every 3 steps down to 29, then
      // every 2 steps. The last change goes from 4 to -1, hence the clamp to 0. The shadow gains 5
      // each time and reaches its cap at the twelfth change.
      if (--StepTimer < 1 && Sprite) {
        Sprite->TintRate += TintStep;
        TintStep = -5;
        StepTimer = Sprite->TintRate >= 30 ? 3 : 2;
        if (Sprite->TintRate <= 0) {
          Sprite->TintColor = kWhite;
          Sprite->TintRate = 0;
          State = fsTrioShown;
          Revealed = 1;
        }
        if (ShadowSprite) {
          const int32_t a = ShadowSprite->Alpha + ShadowStep;
          ShadowSprite->SetAlpha(a > kShadowAlpha ? kShadowAlpha : a);
        }
      }
      break;
    case fsTrioDriftStart:
      UpdateSprites();
      State = fsTrioDrift;
      break;
    case fsTrioDrift:
      if (Sprite) Sprite->Animate();
      Y += DriftSpeed;
      // NearStop is raised within the last 20 pixels, ahead of the stop itself. Y is not snapped
      // to the target, so it may end slightly past it.
      if (Y > DriftTargetY - 20) NearStop = 1;
      if (Y >= DriftTargetY) State = fsTrioHoldStart;
      ShadowBelow();
      UpdateSprites();
      break;
    case fsTrioHoldStart:
      StepTimer = 60;
      SetMainChip(ChainChip(ChainPos), lmLoop);
      State = fsTrioHold;
      break;
    case fsTrioHold:
      --StepTimer;
      if (StepTimer < 30) HoldHalf = 1;
      if (StepTimer < 1) {
        if (Sprite) {
          Sprite->TintRate = 0;
          Sprite->TintColor = kWhite;
          Sprite->SetAlpha(100);
        }
        if (ShadowSprite) ShadowSprite->SetAlpha(kShadowAlpha);
        UpdateSprites();
        StepTimer = 2;
        ShadowStep = 3;
        // Cleared so that it can signal a second time, when the fade-out is complete.
        Revealed = 0;
        State = fsTrioWhitening;
      }
      break;
    case fsTrioWhitening:
      if (Sprite) Sprite->Animate();
      UpdateSprites();
      if (--StepTimer < 1 && Sprite) {
        StepTimer = 2;
        // A change comes every 2 steps. The 30th brings the tint to 90, and from there alpha drops
        // by 10 each time, reaching 0 at the 39th change, after 78 steps. The shadow is gone after
        // ten changes.
        Sprite->TintRate += 3;
        if (Sprite->TintRate >= 90) {
          Sprite->SetAlpha(Sprite->Alpha - 10);
          if (Sprite->Alpha < 1) {
            if (ShadowSprite) ShadowSprite->SetAlpha(0);
            State = fsTrioGone;
            Revealed = 1;
          }
        }
        if (ShadowSprite) {
          const int32_t a = ShadowSprite->Alpha - 6;
          ShadowSprite->SetAlpha(a < 0 ? 0 : a);
        }
      }
      break;
    case fsEndHover:
      AnimateBoth();
      Bob();
      UpdateSprites();
      if (--FlightTimer < 1) State = fsEndTakeOff;
      break;
    case fsEndTakeOff:
      FlightTimer = 20;
      if (ChainPos == 0) {
        VX = 0.01;
        VY = -0.3;
      } else if (ChainPos == 1) {
        VX = 0.01;
        VY = -0.4;
      } else {
        VX = 0;
        VY = -0.3;
      }
      State = fsEndFly;
      // Runs the first flying step in the same tick. State is already fsEndFly, so the call does
      // not come back here.
      StateStep();
      break;
    case fsEndFly: {
      AnimateBoth();
      UpdateSprites();
      X += VX;
      OffY += VY;
      ShadowBelow();
      if (ShadowSprite) {
        const int32_t a = ShadowSprite->Alpha - 1;
        ShadowSprite->SetAlpha(a < 15 ? 15 : a);
      }
      Y -= ChainPos == 0 ? 0.2 : 0.1;
      VX += 0.1;
      if (VX > 2) VX = 2;
      // Place 2 stops 25 pixels short of StartX to do its spiral; the others fly on until 60 past
      // it.
      if (ChainPos == 2) {
        if (X > StartX - 25) {
          FlightTimer = 30;
          State = fsEndWait;
        }
      } else if (X > StartX + 60) {
        State = fsEndWait;
      }
      break;
    }
    case fsEndWait:
      AnimateBoth();
      UpdateSprites();
      Bob();
      // Places 0 and 1 stay in this state and keep bobbing; the timer runs for place 2 alone.
      if (ChainPos == 2 && --FlightTimer < 1) {
        SetMainChip(ChainChip(ChainPos), lmLoop);
        SpiralSetUp();
        State = fsEndSpiral;
      }
      break;
    case fsEndSpiral:
      Angle += AngVel;
      X = Radius * std::cos(Angle) + CenterX;
      // Subtracting Y makes Y + OffY circle around CenterY while Y itself stands still, which
      // keeps the shadow at one height.
      OffY = Radius * std::sin(Angle) + (CenterY - Y);
      AnimateBoth();
      UpdateSprites();
      ShadowBelow();
      Radius -= 0.06;
      // From 0.785 in steps of -0.12 this takes 99 steps, not quite two turns, while the radius
      // shrinks from about 17 to 11.
      if (Angle < -11) {
        VX = 3;
        VY = -0.3;
        State = fsEndFlyAway;
      }
      break;
    case fsEndFlyAway:
      AnimateBoth();
      UpdateSprites();
      X += VX;
      OffY += VY;
      ShadowBelow();
      if (X > StartX + 60) State = fsEndDone;
      break;
    default: break;  // 6, 10, 16, 17, 18, 26: no step
  }
}
