#include <cmath>

#include "enemies/GeltoEnemies.h"
#include "enemies/Golems.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

constexpr int32_t kWaveRadius = 2;
// The radius a wave feels blocks with.
constexpr int32_t kBlockProbeRadius = 6;

TSpriteChip* ChipOf(const std::shared_ptr<TSpriteChips>& Set, const char* Name) {
  return Set && Name ? Set->ChipByName(Name) : nullptr;
}

bool Ended(const TSprite* S) { return !S || !S->Chip || S->AnimEnded == 1; }

}  // namespace

TGolemShot::TGolemShot() {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = otGolemShot;
  OwnerRoster = nullptr;
}

TGolemShot::~TGolemShot() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  if (Board) Board->RemoveMover(ID);
}

void TGolemShot::Added() {
  TMover::Added();
  X = 0;
  Y = 0;
  Chips = Osara->GetChips("boss1.spr");
  ShadowChips = Osara->GetChips("shadows.spr");
  Sprite->SetVisible(0);
  Sprite->SetPriority(5);
  Sprite->SetAlpha(100);
  ShadowSprite->SetChip(ChipOf(ShadowChips, "shadow3"));
  ShadowSprite->SetVisible(0);
  ShadowSprite->SetPriority(6);
  ShadowSprite->SetAlpha(30);
  ArcOffset = {};
  BounceOffset = {};
  SpeedX = 0;
  SpeedY = 0;
  if (Osara->Screen) {
    Osara->Screen->AddItem(Sprite.get());
    Osara->Screen->AddItem(ShadowSprite.get());
  }
  Cell = {0, 0};
  TargetCell = {0, 0};
  ShadowX = X;
  ShadowY = Y;
  UpdateSprites();
  Placed = 0;
  SetVisible(0);
}

void TGolemShot::StageStart() {
  Activate();
  Placed = 0;
  Dying = 0;
  WaveState = gwIdle;
  HitRadius = kWaveRadius;
  SetVisible(0);
}

void TGolemShot::SetFrames(const char* Name, uint8_t LoopMode) {
  if (!Sprite) return;
  Sprite->SetChip(ChipOf(Chips, Name));
  Sprite->LoopMode = LoopMode;
}

void TGolemShot::LaunchGolemShot(uint8_t Kind, int32_t PX, int32_t PY, double NewAngle, double Speed,
                                 int32_t NewRange) {
  X = PX;
  ShadowX = PX;
  Y = PY;
  ShadowY = PY;
  MoveStart = {PX, PY};
  ArcOffset = {};
  WaveKind = Kind;
  Angle = NewAngle;
  WaveSpeed = Speed;
  Range = NewRange;
  SetFrames("golemwave1", lmOnce);
  UpdateSprites();
  WaveState = gwLaunch;
  SetVisible(1);
}

void TGolemShot::SetWaveVelocity() {
  SpeedX = WaveSpeed * std::cos(Angle);
  SpeedY = WaveSpeed * std::sin(Angle);
}

bool TGolemShot::ReachedRange() const {
  return PointDistance(MoveStart.X, MoveStart.Y, RoundInt(X), RoundInt(Y)) >= Range;
}

void TGolemShot::StartErase() {
  WaveState = gwErase;
  SetFrames("gs_erase", lmOnce);
  if (ShadowSprite) ShadowSprite->SetChip(ChipOf(ShadowChips, "shadow3"));
  WaveState = gwErasing;
}

void TGolemShot::Tick() {
  if (!Active) return;
  RunState();
  BlockCheck();
}

void TGolemShot::RunState() {
  switch (WaveState) {
    case gwIdle: return;
    case gwLaunch:
      SetWaveVelocity();
      SetFrames("golemwave1", lmOnce);
      WaveState = gwAppear;
      RunState();
      return;
    case gwAppear:
      if (Sprite) Sprite->Animate();
      UpdateSprites();
      if (Ended(Sprite.get())) {
        SetFrames("golemwave1", lmLoop);
        WaveState = gwFlying;
        RunState();
      }
      return;
    case gwFlying:
      if (Sprite) Sprite->Animate();
      X += SpeedX;
      Y += SpeedY;
      ShadowX = X;
      ShadowY = Y;
      UpdateSprites();
      if (ReachedRange()) StartErase();
      return;
    case gwErase: StartErase(); return;
    case gwErasing:
      if (Sprite) Sprite->Animate();
      UpdateSprites();
      if (Ended(Sprite.get())) WaveState = gwDone;
      return;
    case gwDone:
      SetVisible(0);
      WaveState = gwIdle;
      return;
    default: return;
  }
}

void TGolemShot::BlockCheck() {
  if (Visible != 1 || (WaveState != gwAppear && WaveState != gwFlying) || !Board) return;
  HitRadius = kBlockProbeRadius;
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    int key = qkObstacle;
    const int answer = m->HitTest(this, key);
    if (answer == -1 || answer == ID || m->TypeCode != otBlock) continue;
    StartErase();
    break;
  }
  HitRadius = kWaveRadius;
}

bool TGolemShot::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact: StartErase(); return true;
    case msgLoadStageSounds: LoadStageSounds(); return true;
    case msgIsFreeGolemShot: return WaveState == gwIdle;
    default: return false;
  }
}

int TGolemShot::HitTest(TMover* Other, int& Key) {
  if (WaveState == gwErase || WaveState == gwErasing || WaveState == gwDone) return -1;
  return EnemyHitTest(Other, Key, true, true, true, HitRadius);
}

void TGolemShot::UpdateSprites() {
  if (Sprite) {
    Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx));
    Sprite->SetY(RoundInt(Y + ArcOffset.dy + BounceOffset.dy));
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    ShadowSprite->SetY(RoundInt(ShadowY));
  }
}

void TGolemShot::SetVisible(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
  if (ShadowSprite) ShadowSprite->SetVisible(Value);
}

void TGolemShot::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 6;
  P.Y += 8;
}

void TGolemShot::SetDrawOrder(int32_t Z) {
  TMover::SetDrawOrder(Z);
  if (ShadowSprite) ShadowSprite->SetPriority(500);
}

void TGolemShot::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }
