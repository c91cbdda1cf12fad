/*
 * Runs the player as a state machine: Tick performs one StateStep, then a script step while
 * commands remain, then reads input, which may start a hop that takes its first steps within the
 * same frame. A hop goes from BeginMove through the move states to gsArrive, where Cell becomes
 * TargetCell. ContactTests, run after a state step, can divert it into a push, which resumes at
 * ReturnState, or into the hit sequence, which leads to a respawn or the game over. X and Y are
 * the body's position, BaseX and BaseY the point the hop left; shadow and hit point come from
 * both. StageStart has to precede PlaceAtStartMarker, because it resets the cells.
 */
#include "game/Gelto.h"

#include <algorithm>
#include <cstdlib>

#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "framework/TextFormat.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/GeltoIndicator.h"
#include "game/GeltoOsara.h"
#include "game/OhaGeltoDama.h"
#include "sound_input/ZaruVU.h"
#include "sprites/BgMap.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

bool Sideways(uint8_t Dir) { return Dir == dirLeft || Dir == dirRight; }

// The player's frame-name suffix: "_t" and "_b" for up and down.
const char* GeltoSuffix(uint8_t Dir) {
  switch (Dir) {
    case dirLeft: return "_l";
    case dirUp: return "_t";
    case dirDown: return "_b";
    default: return "_r";
  }
}

// The cell of a layer, or null outside it.
TBgCell* LayerCell(TBgMap* Layer, const TPoint& C) {
  if (!Layer || C.X < 0 || C.Y < 0 || C.X >= Layer->GetCols() || C.Y >= Layer->GetRows()) return nullptr;
  // The cell list can be shorter than columns times rows, so the flat index is checked too: with
  // 10 columns, cell (3, 2) has index 23 and needs at least 24 cells. The product is taken in 64
  // bits so that it cannot overflow.
  if (static_cast<int64_t>(C.Y) * Layer->GetCols() + C.X >= Layer->CellCount()) return nullptr;
  return Layer->CellAt(C.X, C.Y);
}

// A cell whose chip's first frame has that kind name.
bool CellChipIs(TBgMap* Layer, const TPoint& C, const char* Name) {
  const TSpriteFrame* f = TGeltoBoard::FirstFrame(Layer, C);
  return f && f->KindName == Name;
}

// A leaf's frame index is written only where the chip has that frame.
void SetCellFrame(TBgCell* Cell, int Frame) {
  if (Cell && Cell->Chip && Frame < Cell->Chip->FrameCount()) Cell->FrameIndex = Frame;
}

int Sq(int V) { return V * V; }

}  // namespace

uint8_t StartDirectionOf(int32_t Stage) {
  switch (Stage) {
    case 2: case 3: case 10: case 15: case 24: case 27:
      return dirDown;
    case 4: case 7: case 8: case 9: case 13: case 14: case 18: case 19: case 23: case 28: case 29:
      return dirUp;
    case 26: case 30:
      return dirLeft;
    // Stages not listed above face right, and so does stage 0, which FaceStartDirection passes
    // when there is no scene.
    default:
      return dirRight;
  }
}

// The offsets of a hop add up to less than the distance, and gsArrive snaps the body over the
// rest. One cell to the right gives 4 + 4 + 2 = 10 pixels from gsRise, gsTouchDown and gsSettle,
// and the snap adds the last 2 of the 12.
TPoint MoveOffsetOf(uint8_t State, uint8_t Dir, int32_t D) {
  // Columns: left, up, right, down.
  int i = Dir == dirLeft ? 0 : Dir == dirUp ? 1 : Dir == dirRight ? 2 : Dir == dirDown ? 3 : -1;
  if (i < 0) return {0, 0};
  const bool one = D == 1;
  switch (State) {
    case gsRise: {
      static const TPoint oneCell[4] = {{-4, -3}, {0, 0}, {4, -4}, {0, 0}};
      static const TPoint longJump[4] = {{-2, -2}, {0, 0}, {2, -2}, {0, 0}};
      return one ? oneCell[i] : longJump[i];
    }
    case gsFlight: {
      static const TPoint t[4] = {{-6, 0}, {0, -6}, {6, 0}, {0, 6}};
      return t[i];
    }
    case gsDescent: {
      // This table depends on D, so it is built on each call; a static one would keep the values
      // of the first call for good.
      const TPoint t[4] = {{-10, 2}, {0, one ? -6 : -2}, {10, 2}, {0, 2}};
      return t[i];
    }
    case gsTouchDown: {
      const TPoint t[4] = {{-4, 0}, {0, one ? -2 : -1}, {4, 0}, {0, 1}};
      return t[i];
    }
    case gsSettle: {
      const TPoint t[4] = {{-2, 0}, {0, one ? -2 : -1}, {2, 0}, {0, 1}};
      return t[i];
    }
    default:
      return {0, 0};
  }
}

TPoint CrownOffsetOf(uint8_t State, uint8_t Dir, int32_t D) {
  int i = Dir == dirLeft ? 0 : Dir == dirUp ? 1 : Dir == dirRight ? 2 : Dir == dirDown ? 3 : -1;
  if (i < 0) return {0, 0};
  switch (State) {
    case gsCrouch1: { static const TPoint t[4] = {{-1, -1}, {0, 0}, {1, -1}, {0, -1}}; return t[i]; }
    case gsCrouch2: { static const TPoint t[4] = {{-2, -5}, {1, -6}, {2, -3}, {0, -1}}; return t[i]; }
    case gsRise: { const TPoint t[4] = {D == 1 ? TPoint{-4, -9} : TPoint{-2, -9}, {0, -11}, {2, -9}, {0, -2}}; return t[i]; }
    case gsFlight: { static const TPoint t[4] = {{-5, -3}, {0, -11}, {8, -2}, {0, -1}}; return t[i]; }
    case gsRiseShort: { static const TPoint t[4] = {{0, 0}, {1, -7}, {0, 0}, {0, 0}}; return t[i]; }
    case gsDescent: { static const TPoint t[4] = {{-5, 1}, {0, -8}, {8, -2}, {0, 5}}; return t[i]; }
    case gsTouchDown: { static const TPoint t[4] = {{-2, 3}, {-1, -5}, {4, 1}, {0, 5}}; return t[i]; }
    case gsSettle: { static const TPoint t[4] = {{-2, 0}, {0, -2}, {4, -1}, {0, 1}}; return t[i]; }
    default: return {0, 0};
  }
}

bool PushChoiceOf(int InputDir, uint8_t F, uint8_t& MoveDir, uint8_t& Backward) {
  bool back;
  switch (InputDir) {
    case kdLeft: MoveDir = dirLeft; back = F == dirRight; break;
    case kdRight: MoveDir = dirRight; back = F == dirLeft; break;
    case kdUp: MoveDir = dirUp; back = F == dirDown; break;
    case kdDown: MoveDir = dirDown; back = F == dirUp; break;
    // A diagonal counts as backward when the facing opposes either of its two parts: up-left is
    // backward for a player facing right or down, but not for one facing left or up.
    case kdUpLeft: MoveDir = dirUpLeft; back = F == dirRight || F == dirDown; break;
    case kdUpRight: MoveDir = dirUpRight; back = F == dirLeft || F == dirDown; break;
    case kdDownLeft: MoveDir = dirDownLeft; back = F == dirRight || F == dirUp; break;
    case kdDownRight: MoveDir = dirDownRight; back = F == dirLeft || F == dirUp; break;
    // Returning before any write to Backward, and with MoveDir untouched, keeps an earlier choice
    // alive when the direction is released during the push window.
    default: return false;
  }
  Backward = back ? 1 : 0;
  return true;
}

TGelto::TGelto() : FIndicator(std::make_unique<TGeltoIndicator>()) {
  Priority = 6;
  DepthBias = 1;
  HitGroup = hgPlayer;
  TypeCode = 2;
}

TGelto::~TGelto() {
  // The screen was handed raw pointers to these sprites in Added, so they are detached before
  // their owning pointers free them.
  if (BackSprite) BackSprite->Detach();
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
}

TGeltoOsara* TGelto::Scene() const { return dynamic_cast<TGeltoOsara*>(Osara); }

void TGelto::PlaySound(const char* Name) {
  if (Osara && Osara->QD) Osara->QD->PlaySound(Name);
}

bool TGelto::Broadcast(int Code) {
  int index = -1;
  return Osara && Osara->Broadcast(Code, index);
}

TGeltoIndicator* TGelto::GetIndicator() const {
  // Before Added the indicator is owned here; afterwards the scene owns it and it is looked up by
  // ID each time, so callers must be ready for null.
  if (FIndicator) return FIndicator.get();
  return TDangoHandle<TGeltoIndicator>(Osara, FIndicatorID).Get();
}

void TGelto::CellPixel(const TPoint& C, TPoint& P) const {
  if (Board) {
    Board->CellToPixel(C, P);
  } else {
    P = {C.X * 12, C.Y * 12};
  }
}

// The anchor the player stands on: the cell's top-left pixel plus (6, 8).
void TGelto::AnchorOf(const TPoint& C, double& AX, double& AY) const {
  TPoint p;
  CellPixel(C, p);
  AX = p.X + 6;
  AY = p.Y + 8;
}

void TGelto::SetBodyChip(const std::string& Name) {
  if (!Sprite) return;
  // The body's "_l" and "_b" chips are in the left-and-back set, the others in the mover's own.
  bool left = Name.size() > 2 && (Name.compare(Name.size() - 2, 2, "_l") == 0 ||
                                  Name.compare(Name.size() - 2, 2, "_b") == 0);
  const std::shared_ptr<TSpriteChips>& set = left ? LeftChips : Chips;
  if (!set) return;
  // An unknown name leaves the chip that is already set, so a missing picture never empties the
  // sprite.
  if (TSpriteChip* c = set->ChipByName(Name)) Sprite->SetChip(c);
}

void TGelto::SetShadowChip(const std::string& Name) {
  if (!ShadowSprite || !Chips) return;
  if (TSpriteChip* c = Chips->ChipByName(Name)) ShadowSprite->SetChip(c);
}

void TGelto::SetBodyFrame(int Frame) {
  // A chip with fewer frames than the hop's eight poses keeps its current frame instead of being
  // given an index past its end.
  if (Sprite && Sprite->Chip && Frame < Sprite->Chip->FrameCount()) Sprite->FrameIndex = Frame;
}

void TGelto::PlaceSprites() {
  if (Sprite) {
    Sprite->SetX(RoundInt(X));
    Sprite->SetY(RoundInt(Y));
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    ShadowSprite->SetY(RoundInt(ShadowY));
  }
}

void TGelto::Added() {
  TMover::Added();
  if (FIndicator) {
    // The raw pointer is taken before the move because FIndicator is empty afterwards, and the ID
    // is still needed to find the indicator later.
    TGeltoIndicator* ind = FIndicator.get();
    Osara->AddDango(std::move(FIndicator));
    FIndicatorID = ind->ID;
  }
  // The chip sets are loaded before the first SetBodyChip and SetShadowChip, which do nothing
  // without them. Sprite and ShadowSprite are used below without null tests, so they must exist by
  // this point.
  Chips = Osara->GetChips("gelto_rt.spr");
  LeftChips = Osara->GetChips("gelto_lb.spr");
  BackChips = Osara->GetChips("gelto_back.spr");
  SetBodyChip("jump_r");
  Sprite->SetVisible(0);
  Sprite->SetPriority(500);
  Sprite->SetEffectMode(0);
  Sprite->TintRate = 0;
  SetShadowChip("shadow_r");
  ShadowSprite->SetVisible(0);
  ShadowSprite->SetPriority(501);
  ShadowSprite->SetAlpha(60);
  BackSprite = std::make_unique<TSprite>(Osara->Provider);
  BackSprite->SetVisible(0);
  if (Osara->Screen) {
    Osara->Screen->AddItem(Sprite.get());
    Osara->Screen->AddItem(ShadowSprite.get());
    Osara->Screen->AddItem(BackSprite.get());
  }
  X = Y = 80.0;
  SpeedX = SpeedY = 0;
  Sprite->SetX(80);
  Sprite->SetY(80);
  Cell = TargetCell = {0, 0};
  LastInput = 0;
  SetVisible(0);
  Heading = Direction = dirRight;
  State = ReturnState = Busy = 0;
  TimeUpSent = EndingMode = ScriptRunning = CrownShown = DeathRequested = 0;
  Deactivate();
}

void TGelto::SetVisible(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
  if (ShadowSprite) ShadowSprite->SetVisible(Value);
  // The back view is only ever hidden here, not shown: outside gsBackViewRun it has to stay
  // invisible even while the player is visible.
  if (Value == 0 && BackSprite) BackSprite->SetVisible(0);
}

bool TGelto::HandleCommand(const std::string& Name, const std::string& Value) {
  if (Name != cmdSetPlayerCount) return false;
  // A value that is not a number keeps the count the player had.
  if (auto n = StrToIntStrict(Value)) PlayerCount = *n;
  return true;
}

bool TGelto::HandleMessage(int Code) {
  switch (Code) {
    case msgFreeze: Pause(); return true;
    case msgStageEnd: StageEnd(); return true;
    // The flag is recorded but the message is reported as not handled, unlike the other notices
    // here. While it is set, ContactTests skips enemies and RespawnWaitStep takes no life.
    case msgAllDefeated: AllDefeated = 1; return false;
    case msgIsPlayer: return true;
    case msgStageStart: StageStart(); return true;
    case msgNewRun: ResetRun(); return true;
    // The ball asks for the push choice through this message. PushDirSent then closes the choice,
    // so later input in the same window can no longer change MoveDir or Backward.
    case msgPushDirection: {
      // A ball that has gone since the touch takes nothing.
      auto* ball = Board ? dynamic_cast<TOhaGeltoDama*>(Board->FindMoverByID(TouchedBall)) : nullptr;
      if (!ball) return false;
      ball->PushDir = MoveDir;
      ball->Backward = Backward;
      PushDirSent = 1;
      return true;
    }
    case msgPlayerNotFlying: return State != gsFlight;
    case msgCatchPlayer:
      // A catch is refused in gsPush to gsPushAfter (12 to 14), from gsHit on, and during the
      // blink. The back view states 15 and 16 do allow it, which is why HitStep hides BackSprite
      // and shows the body again.
      if ((State >= gsPush && State <= gsPushAfter) || State >= gsHit || Invincible != 0) return false;
      ReturnState = 0;
      State = gsHit;
      return true;
    case msgStartPlayerScript:
      if (ScriptMore == 1) return false;
      StartScript();
      return true;
    case msgUnlockInput:
      if (ScriptMore == 1) return false;
      InputLocked = 0;
      return true;
    case msgRequestPlayerDeath: DeathRequested = 1; return true;
    default: return false;
  }
}

void TGelto::ResetRun() {
  Lives = PlayerCount;
  Score = 0;
}

// Lives and Score are left alone, so they carry over from stage to stage; ResetRun sets them for a
// new run.
void TGelto::StageStart() {
  Activate();
  LastInput = 0;
  Cell = {7, 6};
  // Without a start marker the player comes back where the stage put it.
  RespawnCell = Cell;
  TPoint p;
  CellPixel(Cell, p);
  X = p.X + 6;
  Y = p.Y + 10;
  Height = VSpeed = 0;
  Gravity = 0.5;
  Invincible = 0;
  BaseX = ShadowX = X;
  BaseY = ShadowY = Y;
  if (Sprite) {
    Sprite->AnchorToHotSpot = 0;
    Sprite->SetEffectMode(0);
    Sprite->TintRate = 0;
    Sprite->SetAlpha(100);
  }
  if (ShadowSprite) ShadowSprite->SetAlpha(60);
  if (BackSprite) BackSprite->SetVisible(0);
  // X and Y must be set before this call, since it copies them to BaseX, BaseY and the body
  // sprite.
  FaceStartDirection();
  PlaceSprites();
  Winking = 0;
  WinkFrame = 0;
  WinkAllowed = 1;
  RepeatCounter = 0;
  RepeatDelay = 3;
  HitRadius = 3;
  State = ReturnState = Busy = 0;
  StageFrames = 0;
  TimeUpSent = 0;
  SetVisible(1);
  if (TGeltoIndicator* ind = GetIndicator()) {
    ind->SetX(1);
    ind->SetY(112);
    ind->Show(Lives);
    if (TGeltoOsara* s = Scene(); s && s->CurrentStage == 9) ind->SetShown(0);
  }
  AllDefeated = InputLocked = ScriptMore = ScriptRunning = CrownShown = DeathRequested = 0;
  ScriptWait = 0;
}

void TGelto::StageEnd() {
  Deactivate();
  SetVisible(0);
  if (TGeltoIndicator* ind = GetIndicator()) ind->Hide();
  ScriptRunning = 0;
  if (EndingMode == 1) LeaveEndingMode();
}

void TGelto::PlaceAtStartMarker(TBgMap* Layer, const std::string& Marker) {
  if (!Layer) return;
  for (int r = 0; r < Layer->GetRows(); ++r) {
    for (int c = 0; c < Layer->GetCols(); ++c) {
      // The layer is scanned row by row and the first marker wins. Without a match nothing
      // changes, and the player stays in the cell StageStart chose.
      if (!CellChipIs(Layer, {c, r}, Marker.c_str())) continue;
      Cell = RespawnCell = {c, r};
      TPoint p;
      CellPixel(Cell, p);
      X = p.X + 6;
      Y = p.Y + 10;
      FaceStartDirection();
      ShadowX = BaseX = X;
      ShadowY = BaseY = Y;
      if (ShadowSprite) {
        ShadowSprite->SetX(RoundInt(ShadowX));
        ShadowSprite->SetY(RoundInt(ShadowY));
      }
      return;
    }
  }
}

void TGelto::FaceStartDirection() {
  TGeltoOsara* s = Scene();
  uint8_t dir = StartDirectionOf(s ? s->CurrentStage : 0);
  if (Sprite) Sprite->LoopMode = lmOnce;
  if (ShadowSprite) ShadowSprite->LoopMode = lmOnce;
  Heading = Direction = MoveDir = dir;
  BaseX = X;
  BaseY = Y;
  const std::string suffix = GeltoSuffix(dir);
  if (dir != dirUp && Random(100) < 5) {
    SetBodyChip("wink" + suffix);
  } else {
    SetBodyChip("jump" + suffix);
  }
  SetShadowChip("shadow" + suffix);
  if (Sprite) {
    Sprite->SetX(RoundInt(X));
    Sprite->SetY(RoundInt(Y));
  }
}

void TGelto::FaceDirection(uint8_t Dir) {
  // Already facing that way, nothing is redrawn, so a direction held against an obstacle does not
  // cut a running wink short.
  if (Dir == Heading) return;
  Heading = Direction = MoveDir = Dir;
  BaseX = X;
  BaseY = Y;
  SetBodyChip(std::string("jump") + GeltoSuffix(Dir));
  SetShadowChip(std::string("shadow") + GeltoSuffix(Dir));
  PlaceSprites();
  Winking = 0;
}

void TGelto::SetPositionAndFacing(double AX, double AY, uint8_t Dir) {
  X = AX;
  Y = AY;
  FaceDirection(Dir);
}

void TGelto::StepBy(int DX, int DY, uint8_t Dir) {
  TPoint target{Cell.X + DX, Cell.Y + DY};
  // A target that is the current cell or is not ground only turns the player. Otherwise the hop's
  // first step runs at once instead of waiting for the next Tick.
  if (!CanLandAt(target)) {
    FaceDirection(Dir);
    return;
  }
  BeginMove(target, Dir);
  StateStep();
}

void TGelto::GetHitPosition(TPoint& P) const {
  // A sideways hop lifts Y, so the hit point uses BaseY and slides along the ground; in a vertical
  // hop Y itself is the travel. BaseY therefore has to be refreshed when the player turns
  // sideways, as FaceDirection and gsMoveStart do, or the hit point would stay on an old row.
  if (Sideways(Direction)) {
    P = {RoundInt(X), RoundInt(BaseY)};
  } else {
    P = {RoundInt(X), RoundInt(Y)};
  }
}

int TGelto::HitTest(TMover* Other, int& Key) {
  if (Key != hgPlayer || Visible != 1 || !Other) return -1;
  TPoint a, b;
  GetHitPosition(a);
  Other->GetHitPosition(b);
  // Squared distances avoid a root, and touching circles count as a hit: with both radii 3 the
  // limit is 36, so a distance of exactly 6 pixels hits.
  return Sq(a.X - b.X) + Sq(a.Y - b.Y) <= Sq(HitRadius + Other->HitRadius) ? ID : -1;
}

int TGelto::HitBoxTest(const TPoint& P, int Tolerance, int BelowMargin, int AboveMargin, int /*Spare*/) {
  TPoint h;
  GetHitPosition(h);
  // A positive dy means the player is below P on the screen. With a BelowMargin of 3 the limit is
  // 5 for a player facing up or down, but 3 for one facing sideways.
  int dy = h.Y - P.Y;
  int e = Sideways(Direction) ? 0 : 2;
  int limit = dy > 0 ? BelowMargin + e : AboveMargin + 2;
  return std::abs(h.X - P.X) <= Tolerance + 4 && std::abs(dy) <= limit ? ID : -1;
}

void TGelto::SetDrawOrder(int32_t Z) {
  TMover::SetDrawOrder(Z);
  if (ShadowSprite) ShadowSprite->SetPriority(500);
  if (BackSprite) BackSprite->SetPriority(Z);
  if (CrownShown == 1 && CrownSprite) CrownSprite->SetPriority(Z);
}

void TGelto::AdjustDrawOrder() {
  TSprite* mine = nullptr;
  if (Direction == dirDown && Sprite && Sprite->Visible) mine = Sprite.get();
  if (Direction == dirUp && BackSprite && BackSprite->Visible) mine = BackSprite.get();
  if (!mine || !Board) return;
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    if (m->TypeCode != 3 || !m->Sprite) continue;
    int key = qkBallOverlap;
    if (m->HitTest(this, key) == -1) continue;
    // Only a ball whose priority number is above the player's is moved, to just under it: with the
    // player at 300, a ball at 310 goes to 299, while one at 290 stays. The value is kept from
    // going negative.
    if (mine->GetPriority() < m->Sprite->GetPriority()) m->SetDrawOrder(std::max(mine->GetPriority() - 1, 0));
  }
}

void TGelto::Tick() {
  if (!Active) return;
  // Cleared before the state step, because that step sets it again when the body moves and
  // HandleInput reads the result in the same frame.
  MovedThisFrame = 0;
  StateStep();
  if (ScriptMore == 1) RunScript();
  HandleInput();
}

void TGelto::StateStep() {
  switch (State) {
    case gsStand: StandStep(); break;
    case gsMoveStart: case gsTakeOff: case gsCrouch1: case gsCrouch2: case gsRise: case gsFlight:
    case gsRiseShort: case gsDescent: case gsTouchDown: case gsSettle: case gsArrive:
      MoveStateStep();
      break;
    case gsPush: case gsPushWindow: case gsPushAfter: case gsBackView: case gsBackViewRun:
      PushStateStep();
      break;
    case gsHit: HitStep(); break;
    case gsHitFlash: HitFlashStep(); break;
    case gsDeathJump: DeathJumpStep(); break;
    case gsVanish: VanishStep(); break;
    case gsRespawnWait: RespawnWaitStep(); break;
    case gsRespawn: Respawn(); break;
    // Returns past the contact tests and the frame count, as the player has just been deactivated.
    case gsGameOver: GameOverStep(); return;
    default: break;
  }
  ContactTests();
  ++StageFrames;
}

void TGelto::HandleInput() {
  // A pending death request also blocks input, so the player comes to rest and the request can be
  // served from the standing state.
  if (InputLocked == 1 || DeathRequested == 1) return;
  TZaruVU* qd = Osara ? Osara->QD : nullptr;
  if (!qd) return;
  qd->PollInput8();
  // A moving player forgets its last input every frame, so a held direction
  // starts the next hop in the very frame the previous one arrives.
  if (!MovedThisFrame) {
    TryMoveFromInput();
  } else if (Busy || State != gsStand) {
    LastInput = 0;
  }
  PushInput();
  if (qd->ButtonAPushed()) Broadcast(msgActionPressed);
  qd->ResetInput();
}

void TGelto::TryMoveFromInput() {
  if (Busy || State != gsStand) {
    LastInput = 0;
    return;
  }
  int kd = Osara->QD->GetDirection();
  uint8_t dir = kd >= kdLeft && kd <= kdDown ? InputToBoardDir(kd) : dirNone;
  if (dir == dirNone) {
    LastInput = 0;
    RepeatCounter = 0;
    return;
  }
  // A new direction acts at once; a held one that was blocked is tried again every RepeatDelay
  // frames. With a delay of 3 the counter goes 2, 1, 0, and the third frame tries again.
  if (kd == LastInput) {
    --RepeatCounter;
    if (RepeatCounter > 0) return;
  }
  TryMove(dir);
  LastInput = static_cast<uint8_t>(kd);
  RepeatCounter = RepeatDelay;
}

void TGelto::TryMove(uint8_t Dir) {
  TPoint landing = Cell;
  // FindLandingCell picks the cell and may give a jump of several cells. Without a board the
  // landing stays equal to Cell, which CanLandAt refuses, so the player just turns.
  if (Board) Board->FindLandingCell(Cell, Dir, landing, JumpDistance);
  if (!CanLandAt(landing)) {
    FaceDirection(Dir);
    return;
  }
  BeginMove(landing, Dir);
  StateStep();
}

bool TGelto::CanLandAt(const TPoint& Landing) {
  if (Landing == Cell || !Board) return false;
  return Board->CellIsGround(Landing) == 1;
}

void TGelto::BeginMove(const TPoint& Target, uint8_t Dir) {
  TargetCell = Target;
  Direction = MoveDir = Dir;
  // The distance is computed again from the cells because StepBy comes here without
  // FindLandingCell. It selects the offset tables, the flight length and the sound, and is
  // positive when Target lies in Dir.
  switch (Dir) {
    case dirLeft: JumpDistance = Cell.X - Target.X; break;
    case dirUp: JumpDistance = Cell.Y - Target.Y; break;
    case dirRight: JumpDistance = Target.X - Cell.X; break;
    case dirDown: JumpDistance = Target.Y - Cell.Y; break;
    default: break;
  }
  if (Sprite) Sprite->ResetAnimation();
  PlaySound(JumpDistance == 1 ? "step" : "jump");
  State = gsMoveStart;
  Busy = 1;
}

// The shadow keeps to the ground line across the move, and follows the body along it.
void TGelto::MoveFollow() {
  if (Sideways(Direction)) {
    ShadowX = X;
    ShadowY = BaseY;
  } else {
    ShadowX = BaseX;
    ShadowY = Y;
  }
  PlaceSprites();
  // Tells HandleInput that this frame belongs to the move. Unlike the other move states, gsArrive
  // does not come through here, so its frame is open for the next hop.
  MovedThisFrame = 1;
  BlinkStep();
  TPoint c = CrownOffsetOf(State, Direction, JumpDistance);
  UpdateCrown(c.X, c.Y);
}

void TGelto::Shift() {
  TPoint o = MoveOffsetOf(State, Direction, JumpDistance);
  X += o.X;
  Y += o.Y;
}

void TGelto::CountDown(uint8_t Next) {
  if (--StepTimer <= 0) {
    State = Next;
    // The next state starts with a timer of 1 and so lasts a single step; only gsFlight is given a
    // longer one, in gsRise.
    StepTimer = 1;
  }
}

void TGelto::LeafRises(const TPoint& C) {
  TBgCell* cell = Board ? LayerCell(Board->GroundLayer, C) : nullptr;
  if (!cell) return;
  cell->LoopMode = lmOnce;
  cell->Reverse = 1;
  cell->ResetAnimation();
  SetCellFrame(cell, 1);
  if (Osara) Osara->RequestEffect(fxRipple, C, 0, 0);
}

void TGelto::LeafPressed(const TPoint& C) {
  if (EnemyCounter()) EnemyCounter()->OnLotusStepped();
  TBgCell* cell = Board ? LayerCell(Board->GroundLayer, C) : nullptr;
  if (cell) {
    // A pressed leaf is held still on frame 1, whereas LeafRises lets the animation play once. The
    // leaf stays pressed until the player leaves it or is hit on it.
    cell->LoopMode = lmFrozen;
    cell->ResetAnimation();
    SetCellFrame(cell, 1);
    cell->Reverse = 1;
  }
  if (Osara) Osara->RequestEffect(fxRipple, C, 0, 0);
}

void TGelto::MoveStateStep() {
  const int32_t d = JumpDistance;
  switch (State) {
    case gsMoveStart:
      Height = VSpeed = 0;
      BaseX = X;
      BaseY = Y;
      if (Sprite) Sprite->ResetAnimation();
      if (Board && CellChipIs(Board->GroundLayer, Cell, "HS1")) LeafRises(Cell);
      MoveFollow();
      State = gsTakeOff;
      // Take-off and the first crouch run within this same call, so the frame that accepted the
      // input already shows the crouch and no frame is lost before the hop.
      StateStep();
      return;
    case gsTakeOff:
      SetBodyChip(std::string("jump") + GeltoSuffix(Direction));
      SetShadowChip(std::string("shadow") + GeltoSuffix(Direction));
      SetBodyFrame(0);
      // The hop starts from the exact anchor: a start or respawn puts the body at the cell's top
      // plus 10, the anchor is at plus 8, and the base for the flight limits is taken from here.
      AnchorOf(Cell, X, Y);
      ShadowX = BaseX = X;
      ShadowY = BaseY = Y;
      if (ShadowSprite) {
        ShadowSprite->SetVisible(1);
        ShadowSprite->ResetAnimation();
      }
      StepTimer = 1;
      Busy = 1;
      MoveDir = Direction;
      MoveFollow();
      State = gsCrouch1;
      MoveStateStep();
      return;
    case gsRise:
      SetBodyFrame(3);
      Shift();
      MoveFollow();
      if (d <= 1) {
        // A sideways hop of one cell goes straight to the touch-down and skips gsFlight to
        // gsDescent, so the jump-over test in ContactTests never applies to it; a vertical one
        // passes gsRiseShort and gsDescent.
        State = Sideways(Direction) ? gsTouchDown : gsRiseShort;
        StepTimer = 1;
      } else {
        State = gsFlight;
        StepTimer = 3 * d;
      }
      return;
    case gsFlight: {
      SetBodyFrame(4);
      Shift();
      // The flight stops short of the target to leave room for the landing offsets. For 3 cells to
      // the right the limit is 18: the rise gives 2, the flight 8, 14 and then 20 cut to 18, and
      // the landing adds 10 + 4 + 2 for 34 of 36 pixels. The cut ends the flight even if StepTimer
      // has frames left.
      const double reachX = 12.0 * d - 18, reachY = 12.0 * d - 9;
      bool clamped = false;
      if (X < BaseX - reachX) { X = BaseX - reachX; clamped = true; }
      if (Y < BaseY - reachY) { Y = BaseY - reachY; clamped = true; }
      if (X > BaseX + reachX) { X = BaseX + reachX; clamped = true; }
      if (Y > BaseY + reachY) { Y = BaseY + reachY; clamped = true; }
      MoveFollow();
      if (clamped || --StepTimer <= 0) {
        State = gsDescent;
        StepTimer = 1;
      }
      return;
    }
    case gsCrouch1: case gsCrouch2: case gsRiseShort: case gsDescent: case gsTouchDown: case gsSettle: {
      // The pose of each of these one-frame states and the state after it.
      struct Step { uint8_t state; int frame; uint8_t next; };
      // The search below has no end test, so each state named in the case labels above needs a row
      // here.
      static const Step steps[] = {{gsCrouch1, 1, gsCrouch2},   {gsCrouch2, 2, gsRise},
                                   {gsRiseShort, 3, gsDescent}, {gsDescent, 5, gsTouchDown},
                                   {gsTouchDown, 6, gsSettle},  {gsSettle, 7, gsArrive}};
      const Step* step = steps;
      while (step->state != State) ++step;
      if (State == gsDescent && d >= 2 && StepTimer == 1) PlaySound("landing");
      // The leaf under TargetCell is pressed, not the one under Cell, because Cell keeps the old
      // position until gsArrive.
      if (State == gsTouchDown && StepTimer == 1 && Board && CellChipIs(Board->GroundLayer, TargetCell, "HS1"))
        LeafPressed(TargetCell);
      SetBodyFrame(step->frame);
      Shift();
      MoveFollow();
      CountDown(step->next);
      return;
    }
    case gsArrive:
      SetBodyFrame(0);
      BlinkStep();
      UpdateCrown(0, 0);
      if (--StepTimer > 0) return;
      // Arriving is no move of this frame: a held direction starts the next
      // hop at once.
      State = gsStand;
      Busy = 0;
      Cell = TargetCell;
      Heading = Direction;
      SetBodyChip(std::string("jump") + GeltoSuffix(Direction));
      AnchorOf(Cell, X, Y);
      ShadowX = X;
      ShadowY = Y;
      PlaceSprites();
      // LastInput was cleared while the hop ran, so a held direction counts as new and is not
      // slowed by this counter.
      RepeatCounter = RepeatDelay;
      if (Direction != dirUp) {
        if (Random(100) <= 19 && !EndingMode) {
          Winking = 1;
          // Starting at 1 instead of 0 makes WinkStep skip the change to the wink chip, so the
          // same frames play on the jump chip as a landing bob.
          WinkFrame = 1;
        } else {
          Winking = 0;
          WinkFrame = 0;
        }
      }
      return;
    default:
      return;
  }
}

void TGelto::WinkStep() {
  const std::string suffix = GeltoSuffix(Direction);
  if (WinkFrame == 0) SetBodyChip("wink" + suffix);
  // From a WinkFrame of 0 the poses run 0, 0, 1, 1, 2, 2 over six steps; the bob, which starts at
  // 1, drops the first and takes five.
  SetBodyFrame(WinkFrame <= 1 ? 0 : WinkFrame <= 3 ? 1 : 2);
  if (++WinkFrame > 5) {
    WinkFrame = 0;
    Winking = 0;
    SetBodyChip("jump" + suffix);
    WinkDone();
  }
  UpdateCrown(0, 0);
  BlinkStep();
  if (DeathRequested == 1) ServeDeathRequest();
}

void TGelto::StandStep() {
  if (Winking) {
    WinkStep();
  } else if (Random(300) < 10 && WinkAllowed == 1) {
    Winking = 1;
    WinkFrame = 0;
  }
  UpdateCrown(0, 0);
  // The limit is tested only while standing, so a hop or push under way is finished first.
  // TimeUpSent keeps the broadcast to one per stage.
  if (StageFrames > TimeLimit && !TimeUpSent) {
    Broadcast(msgStageTimeUp);
    TimeUpSent = 1;
  }
  BlinkStep();
  CheckScriptStep();
  if (DeathRequested == 1) ServeDeathRequest();
}

void TGelto::ServeDeathRequest() {
  // The request is kept, not dropped, while the player blinks or all enemies are defeated. Once
  // served, Lives is set to 1 so that HitStep and RespawnWaitStep take the path of the last life
  // to the game over.
  if (AllDefeated != 0 || Invincible != 0) return;
  DeathRequested = 0;
  Lives = 1;
  ReturnState = 0;
  State = gsHit;
}

void TGelto::PushStateStep() {
  switch (State) {
    // The push runs on PushTimer and leaves StepTimer alone, so a hop interrupted in mid-air
    // continues exactly where it stopped. MoveDir and Backward start afresh here, and a push
    // without input goes straight ahead.
    case gsPush:
      PushDirSent = 0;
      Backward = 0;
      MoveDir = Direction;
      PushTimer = 7;
      PlaySound("push");
      State = gsPushWindow;
      return;
    case gsPushWindow:
      // The test comes after the decrement and wants a negative value, so a timer of 7 gives eight
      // steps for the choice and the 4 of gsPushAfter gives five.
      if (--PushTimer < 0) {
        if (Backward == 1) {
          State = gsBackView;
        } else {
          PushTimer = 4;
          State = gsPushAfter;
        }
      }
      return;
    case gsPushAfter:
      if (--PushTimer < 0) State = ReturnState;
      return;
    case gsBackView: {
      static const char* const names[4] = {"left", "up", "right", "down"};
      static const int lift[4] = {8, 12, 6, 12};
      // The tables are in the order left, up, right, down; the clamp keeps the index within 0 to 3
      // whatever Direction holds.
      int i = std::clamp<int>(Direction, 1, 4) - 1;
      if (BackSprite && BackChips) {
        if (TSpriteChip* c = BackChips->ChipByName(names[i])) BackSprite->SetChip(c);
        BackSprite->SetX(Sprite ? Sprite->X : RoundInt(X));
        BackSprite->SetY((Sprite ? Sprite->Y : RoundInt(Y)) - lift[i]);
        BackSprite->LoopMode = lmOnce;
        BackSprite->SetVisible(1);
        BackSprite->SetAlpha(100);
      }
      if (Sprite) Sprite->SetVisible(0);
      State = gsBackViewRun;
      return;
    }
    case gsBackViewRun:
      if (BackSprite) BackSprite->Animate();
      // Without a back sprite the state ends at once; otherwise a player that pushed backward
      // would never return to ReturnState.
      if (!BackSprite || BackSprite->AnimEnded) {
        if (BackSprite) BackSprite->SetVisible(0);
        if (Sprite) Sprite->SetVisible(1);
        State = ReturnState;
      }
      return;
    default:
      return;
  }
}

void TGelto::PushInput() {
  if ((State != gsPush && State != gsPushWindow) || PushDirSent != 0) return;
  PushChoiceOf(Osara->QD->GetDirection(), Direction, MoveDir, Backward);
}

void TGelto::ContactTests() {
  if (State >= gsPush || !Board) return;
  // The big ball: the first one touched, whether it takes the push or not.
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    // The key is passed by reference and a HitTest may change it, so it is set anew for each
    // mover.
    int key = hgBigBall;
    if (m->HitTest(this, key) == -1) continue;
    TouchedBall = m->ID;
    m->Direction = Direction;
    if (auto* ball = dynamic_cast<TOhaGeltoDama*>(m)) ball->PushDir = MoveDir;
    if (m->HandleMessage(msgPushBall)) {
      // The state saved is the one due next, since the step before this test has already advanced
      // it. Direction stays untouched by the push choice, so a resumed hop keeps its course.
      ReturnState = State;
      State = gsPush;
    }
    break;
  }
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    int key = hgSmallBall;
    if (m->HitTest(this, key) == -1 || !m->HandleMessage(msgCollectSmallBall)) continue;
    ++Board->SmallBallsCollected;
    if (Board->SmallBallsCollected >= Board->SmallBallsPlaced) Broadcast(msgSmallBallsCollected);
  }
  if (State >= gsPush || Invincible != 0 || AllDefeated) return;
  HitRadius = 3;
  const int count = Board->MoverCount();
  // Both counts limit the loop: movers added by a contact are not tested in this pass, and a list
  // that has become shorter is not read past its end.
  for (int i = 0; i < count && i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    int key = qkPlayerBody;
    if (m->HitTest(this, key) == -1) continue;
    // An enemy that answers msgCanJumpOver does not hurt a player in gsFlight, gsRiseShort or
    // gsDescent.
    if (State >= gsFlight && State <= gsDescent && m->HandleMessage(msgCanJumpOver)) continue;
    if (m->HandleMessage(msgPlayerContact)) {
      ReturnState = 0;
      State = gsHit;
      break;
    }
  }
  HitRadius = 3;
}

void TGelto::HitStep() {
  if (AllDefeated == 1) {
    State = gsStand;
    return;
  }
  if (Lives <= 1) {
    if (Osara && Osara->QD) Osara->QD->StopAll();
    PlaySound("gameover1");
    Broadcast(msgLastLifeLost);
  }
  if (Board) {
    // The leaf is found from the hit position, because in the middle of a hop the player may be
    // over neither Cell nor TargetCell.
    TPoint h, c;
    GetHitPosition(h);
    Board->PixelToCell(h, c);
    if (CellChipIs(Board->GroundLayer, c, "HS1")) LeafRises(c);
  }
  PlaySound("geltohit");
  State = gsHitFlash;
  Busy = 1;
  MovedThisFrame = 1;
  // The display drops at once, while Lives itself is lowered only at the end of RespawnWaitStep.
  if (TGeltoIndicator* ind = GetIndicator()) ind->SetValue(Lives - 1);
  if (Sprite) {
    Sprite->SetEffectMode(1);
    Sprite->TintColor = 0x0000FF;
    Sprite->TintRate = 0;
    Sprite->AnchorToHotSpot = 1;
    Sprite->SetVisible(1);
  }
  if (BackSprite) BackSprite->SetVisible(0);
  FlashCount = 4;
  HitFlashStep();
}

void TGelto::HitFlashStep() {
  if (!Sprite) return;
  // The tint alternates between 60 and 0 on each call. HitStep makes the first call, and with a
  // FlashCount of 4 the fourth return to 0, on the eighth call, starts the death jump.
  if (Sprite->TintRate == 0) {
    Sprite->TintRate = 60;
    return;
  }
  Sprite->TintRate = 0;
  if (--FlashCount < 1) {
    Height = -6.0;
    VSpeed = -5.0;
    SetBodyChip("damaged");
    SetShadowChip("shadow_dm");
    PlaceDeathSprites();
    State = gsDeathJump;
    PlaySound("dead");
  }
}

void TGelto::PlaceDeathSprites() {
  TPoint h;
  GetHitPosition(h);
  if (ShadowSprite) {
    ShadowSprite->SetX(h.X);
    ShadowSprite->SetY(h.Y);
  }
  if (Sprite) {
    Sprite->SetX(h.X);
    Sprite->SetY(RoundInt(h.Y + Height));
  }
}

void TGelto::DeathJumpStep() {
  if (Sprite) Sprite->Animate();
  // Height moves before VSpeed changes. From -6 with a speed of -5 and a gravity of 0.5 the body
  // reaches -33.5 after ten steps and is back at exactly -6 on step 21, which ends the jump.
  Height += VSpeed;
  VSpeed += Gravity;
  if (Height >= -6.0) {
    Height = -6.0;
    State = gsVanish;
  }
  PlaceDeathSprites();
}

void TGelto::VanishStep() {
  SetVisible(0);
  State = gsRespawnWait;
  Busy = 1;
  RespawnTimer = 50;
  if (Sprite) Sprite->AnchorToHotSpot = 0;
  MovedThisFrame = 1;
}

void TGelto::RespawnWaitStep() {
  --RespawnTimer;
  // The flash appears halfway through the wait, and only when another life is left. X and Y are
  // moved to the respawn cell first, as the effect is placed by them.
  if (RespawnTimer == 25 && Lives > 1) {
    Cell = RespawnCell;
    TPoint p;
    CellPixel(Cell, p);
    X = p.X + 6;
    Y = p.Y + 10;
    if (Osara) Osara->RequestEffect(fxRespawnFlash, {0, 0}, X, Y - 10);
    PlaySound("return");
  }
  // With all enemies defeated the wait goes on without taking a life, until a stage start resets
  // the state. Otherwise 3 lives become 2 and the player respawns, while 1 becomes 0 and leads to
  // the game over.
  if (RespawnTimer < 0 && AllDefeated == 0) {
    --Lives;
    if (Lives < 1) {
      State = gsGameOver;
    } else {
      State = gsRespawn;
      Respawn();
    }
  }
  MovedThisFrame = 1;
}

void TGelto::Respawn() {
  Cell = RespawnCell;
  Height = VSpeed = 0;
  if (Sprite) {
    Sprite->SetEffectMode(0);
    Sprite->TintRate = 0;
  }
  FaceStartDirection();
  TPoint p;
  CellPixel(Cell, p);
  // FaceStartDirection has copied the previous X and Y to the base and the sprite, so position,
  // base and shadow are set after it and the sprites placed again.
  X = p.X + 6;
  Y = p.Y + 10;
  BaseX = ShadowX = X;
  BaseY = ShadowY = Y;
  if (Sprite) Sprite->ResetAnimation();
  if (ShadowSprite) ShadowSprite->ResetAnimation();
  PlaceSprites();
  RepeatCounter = 0;
  RepeatDelay = 3;
  HitRadius = 3;
  LastInput = 0;
  Winking = 0;
  WinkFrame = 0;
  // Invincible and BlinkSetup belong together: the blink's countdown is what ends the protection.
  Invincible = 1;
  BlinkSetup(1);
  SetVisible(1);
  State = gsStand;
  Busy = 0;
  MovedThisFrame = 1;
}

void TGelto::GameOverStep() {
  MovedThisFrame = 1;
  Deactivate();
  Broadcast(msgGameOver);
}

void TGelto::BlinkSetup(int Phase) {
  Phase1Cycles = 4;
  Phase2Cycles = 4;
  if (Phase == 1) {
    DimFrames = 10;
    LitFrames = 10;
    BlinkCycles = Phase1Cycles;
    BlinkLit = 1;
  } else {
    DimFrames = 5;
    LitFrames = 10;
    BlinkCycles = Phase2Cycles;
    BlinkLit = 0;
  }
  // Phase 1 starts lit and phase 2 dim, and either way the first stretch lasts DimFrames: 10 steps
  // in phase 1, 5 in phase 2.
  BlinkTimer = DimFrames;
}

// Only the end of a lit stretch counts as a cycle. Phase 1 has four lit and three dim stretches of
// 10, or 70 calls; phase 2 has four times 5 dim and 10 lit, or 60; after 130 calls the player can
// be hit again. The push states do not call this, so a push holds the countdown.
void TGelto::BlinkStep() {
  if (Invincible == 0) return;
  auto opacities = [this](int body, int shadow) {
    if (Sprite) Sprite->SetAlpha(body);
    if (BackSprite) BackSprite->SetAlpha(body);
    if (ShadowSprite) ShadowSprite->SetAlpha(shadow);
  };
  if (BlinkLit == 0) {
    opacities(50, 10);
    if (--BlinkTimer < 1) {
      BlinkTimer = LitFrames;
      BlinkLit = 1;
    }
    return;
  }
  opacities(100, 60);
  if (--BlinkTimer < 1) {
    BlinkTimer = DimFrames;
    BlinkLit = 0;
    if (--BlinkCycles < 1) {
      if (Invincible == 1) {
        Invincible = 2;
        BlinkSetup(2);
      } else {
        Invincible = 0;
        opacities(100, 60);
      }
    }
  }
}
