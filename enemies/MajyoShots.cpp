#include "enemies/GeltoEnemies.h"
#include "enemies/Majyos.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/OhaGeltoDama.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

constexpr int32_t kShotRadius = 4;
constexpr int32_t kGolemProbeRadius = 6;
constexpr int32_t kFlyingBallProbeRadius = 7;
// Below the field: the fireball bursts.
constexpr double kBottom = 140.0;

}  // namespace

TMajyoShot::TMajyoShot() {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = otMajyoShot;
  OwnerRoster = nullptr;
}

TMajyoShot::~TMajyoShot() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  if (Board) Board->RemoveMover(ID);
}

void TMajyoShot::Added() {
  TMover::Added();
  X = 0;
  Y = 0;
  ArcOffset = {};
  BounceOffset = {};
  SpeedX = 0;
  SpeedY = 0;
  Chips = Osara->GetChips("enemy3.spr");
  ShadowChips = Chips;
  Sprite->SetVisible(0);
  Sprite->SetPriority(5);
  Sprite->SetAlpha(100);
  ShadowSprite->SetVisible(0);
  ShadowSprite->SetPriority(6);
  ShadowSprite->SetAlpha(60);
  ShadowSprite->SetChip(ShadowChips ? ShadowChips->ChipByName("mjfire_shadow") : nullptr);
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

void TMajyoShot::StageStart() {
  Activate();
  Placed = 0;
  Dying = 0;
  ShotState = wfIdle;
  HitRadius = kShotRadius;
  HitBallID = -1;
  EraseKind = 0;
  SetVisible(0);
}

void TMajyoShot::SetFrames(const char* Name, uint8_t LoopMode) {
  if (!Sprite) return;
  Sprite->SetChip(Chips ? Chips->ChipByName(Name) : nullptr);
  Sprite->LoopMode = LoopMode;
  Sprite->SetPriority(5);
  Sprite->SetAlpha(100);
  if (ShadowSprite) {
    ShadowSprite->SetPriority(6);
    ShadowSprite->SetAlpha(60);
  }
}

void TMajyoShot::LaunchMajyoShot(int32_t PX, int32_t PY, double Speed, uint8_t Dir) {
  X = PX;
  Y = PY;
  ShadowX = PX;
  ShadowY = PY;
  Heading = Dir;
  Direction = Dir;
  // The ball of fire is drawn 5 pixels above its point.
  ArcOffset = {0.0, -5.0};
  SpeedY = Speed;
  SpeedX = 0;
  SetFrames("mjfiremuzzle", lmOnce);
  UpdateSprites();
  ShotState = wfMuzzle;
  SetVisible(1);
  PlaySound("mjshot");
}

void TMajyoShot::Tick() {
  if (!Active) return;
  // A frame without its chip has nothing to play and counts as ended.
  const auto ended = [this] { return !Sprite || !Sprite->Chip || Sprite->AnimEnded; };
  switch (ShotState) {
    case wfMuzzle:
      if (Sprite) Sprite->Animate();
      UpdateSprites();
      if (ended()) {
        SetFrames("mjfire1", lmLoop);
        ShotState = wfFlying;
        FlightStep();
      }
      break;
    case wfFlying: FlightStep(); break;
    case wfEraseStart: StartErase(); break;
    case wfErasing:
      if (Sprite) Sprite->Animate();
      UpdateSprites();
      if (ended()) ShotState = wfDone;
      break;
    case wfDone:
      SetVisible(0);
      ShotState = wfIdle;
      EraseKind = 0;
      break;
    default: break;
  }
  ShotCollisions();
}

void TMajyoShot::FlightStep() {
  if (Sprite) Sprite->Animate();
  X += SpeedX;
  Y += SpeedY;
  ShadowX = X;
  ShadowY = Y;
  UpdateSprites();
  if (Y > kBottom) {
    ShotState = wfEraseStart;
    StartErase();
  }
}

void TMajyoShot::StartErase() {
  SetFrames(EraseKind == 1 ? "mjfire_erase2" : "mjfire_erase1", lmOnce);
  ShotState = wfErasing;
}

void TMajyoShot::ShotCollisions() {
  if (Visible != 1 || (ShotState != wfMuzzle && ShotState != wfFlying) || !Board) return;
  // The golem swallows it; other obstacles are passed over.
  HitRadius = kGolemProbeRadius;
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    int key = qkObstacle;
    const int answer = m->HitTest(this, key);
    if (answer == -1 || answer == ID || m->TypeCode != otGolem) continue;
    EraseKind = 0;
    StartErase();
    HitRadius = kShotRadius;
    return;
  }
  // A flying big ball bursts it and flies on; a ball that is not flying is erased by it.
  for (int i = 0; i < Board->MoverCount(); ++i) {
    TMover* m = Board->GetMover(i);
    auto* ball = dynamic_cast<TOhaGeltoDama*>(m);
    HitRadius = kFlyingBallProbeRadius;
    int key = qkShot;
    if (m->HitTest(this, key) != -1 && ball && ball->IsFlying()) {
      HitBallID = m->ID;
      EraseKind = 1;
      StartErase();
      break;
    }
    HitRadius = kShotRadius;
    key = hgBigBall;
    if (m->HitTest(this, key) != -1 && ball && ball->Erase()) {
      EraseKind = 0;
      StartErase();
      break;
    }
  }
  HitRadius = kShotRadius;
}

bool TMajyoShot::HandleMessage(int Code) {
  switch (Code) {
    case msgPlayerContact:
      ShotState = wfEraseStart;
      StartErase();
      return true;
    case msgCanJumpOver: return true;
    case msgIsFreeWitchShot: return ShotState == wfIdle;
    case msgLoadStageSounds: return true;  // the witch registers "mjshot"
    default: return false;
  }
}

int TMajyoShot::HitTest(TMover* Other, int& Key) {
  if (ShotState == wfEraseStart || ShotState == wfErasing || ShotState == wfDone) return -1;
  return EnemyHitTest(Other, Key, true, true, true, HitRadius);
}

void TMajyoShot::UpdateSprites() {
  if (Sprite) {
    Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx));
    Sprite->SetY(RoundInt(Y + ArcOffset.dy + BounceOffset.dy));
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    ShadowSprite->SetY(RoundInt(ShadowY));
  }
}

void TMajyoShot::SetVisible(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
  if (ShadowSprite) ShadowSprite->SetVisible(Value);
}

void TMajyoShot::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 6;
  P.Y += 8;
}

void TMajyoShot::SetDrawOrder(int32_t Z) {
  TMover::SetDrawOrder(Z);
  if (ShadowSprite) ShadowSprite->SetPriority(500);
}

void TMajyoShot::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }
