/*
 * Plays short effects from a fixed pool and flies thrown debris. A request code becomes a look
 * number, and the first member that is not visible takes it; its ticks then carry it through
 * set-up, playing and finishing back to idle. Visibility doubles as the busy mark, so whatever
 * hides a member also frees it for the next request. Debris does not use the pool: its owner gives
 * it a picture, places it and launches it, and its ticks move an offset from that place until a
 * frame count or a floor line ends the flight.
 */
#include "game/Hamons.h"

#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/GroupMembers.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

enum ChipSet { csFirst, csSecond };
enum AddMode { amOff, amOn, amKeep };
// A marker, not a priority: SetDrawOrder then leaves in place what the base class set.
constexpr int32_t kDepthOrder = -1;

// The set-up tick applies setUpPriority, and later SetDrawOrder calls apply framePriority; the
// defeat ring goes from 0 to 400 this way.
struct Look {
  const char* chip;
  ChipSet set;
  int32_t setUpPriority;
  int32_t framePriority;  // kDepthOrder: the board's depth order
  int32_t opacity;
  AddMode add;
};

// The position in this table is the look number. LookOfKind and the tests on EffectType in Tick
// and UpdateSprites (0, 6, 7, 9) rely on it, so a new look belongs at the end, with kLooks raised.
constexpr Look kLooks[THamon::kLooks] = {
    {"hamon1", csFirst, 2500, 2500, 100, amOff},         // 0 ripple on the water
    {"hamon2", csSecond, 0, kDepthOrder, 100, amOff},    // 1 splash
    {"flash1", csSecond, 0, 0, 80, amOn},                // 2 defeat flash
    {"flash3", csSecond, 0, 0, 100, amOff},              // 3 block flash
    {"flash4", csSecond, 0, 0, 100, amOff},              // 4 hit flash
    {"flash2", csSecond, 0, 0, 100, amOff},              // 5 respawn flash
    {"hamon1", csFirst, 0, 400, 100, amOn},              // 6 defeat ring
    {"hasami1", csSecond, 0, 0, 80, amOn},               // 7 clash
    {"crown", csSecond, 0, 0, 100, amKeep},              // 8 crown splash
    {"kame_v", csSecond, 2500, 2500, 80, amKeep},        // 9 turtle
    {"crown", csSecond, 0, kDepthOrder, 100, amKeep},    // 10 dust
};

const Look* LookAt(int32_t look) {
  if (look < 0 || look >= THamon::kLooks) return nullptr;
  return &kLooks[look];
}

// Pixels by which look 7 is drawn above its point. Only the sprite moves; Y and the hit position
// stay.
constexpr int32_t kClashLift = 17;

}  // namespace

// ---------------------------------------------------------------- THamon

THamon::THamon() {
  Priority = 100;
  HitGroup = hgEffect;
  TypeCode = 6;
}

THamon::~THamon() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  if (Board) Board->RemoveMover(ID);
  SecondChips.reset();
}

// Both ripple kinds share look 0; they differ only in how HandleEffectRequest works out the point.
int32_t THamon::LookOfKind(int Kind) {
  switch (Kind) {
    case fxRipple: return 0;
    case fxRespawnFlash: return 5;
    case fxCrownSplash: return 8;
    case fxRippleAt: return 0;
    case fxDefeatFlash: return 2;
    case fxDefeatRing: return 6;
    case fxHitFlash: return 4;
    case fxBlockFlash: return 3;
    case fxClash: return 7;
    case fxDust: return 10;
    case fxSplash: return 1;
    case fxTurtle: return 9;
    default: return -1;
  }
}

// Visible is set here and not in the set-up tick, so a second request in the same frame passes on
// to another member.
bool THamon::Start(int32_t Look, int32_t PX, int32_t PY) {
  if (Visible) return false;
  SetVisible(1);
  EffectType = Look;
  State = hsSetUp;
  X = PX;
  Y = PY;
  return true;
}

void THamon::Added() {
  TMover::Added();
  EffectType = 0;
  Chips = Osara->GetChips("hamon.spr");
  SecondChips = Osara->GetChips("hamon2.spr");
  Sprite->SetChip(Chips ? Chips->ChipByName("hamon1") : nullptr);
  Sprite->SetVisible(0);
  Sprite->SetPriority(2500);
  Sprite->SetAlpha(100);
  // Playing ends only on AnimEnded, so the animation has to run once and stop; a looping one would
  // hold the member.
  Sprite->LoopMode = lmOnce;
  if (Osara->Screen) Osara->Screen->AddItem(Sprite.get());
  Cell = {0, 0};
  TargetCell = {0, 0};
  Sprite->ResetAnimation();
  // The frame is drawn through a 46 x 46 picture centred on the effect's point.
  Sprite->SetEffectSize({46, 46});
  Sprite->SetEffectMode(1);
  X = 0;
  Y = 0;
  UpdateSprites();
  SetVisible(0);
}

// Drops whatever was playing and leaves the member idle and hidden, ready for a request.
void THamon::StageStart() {
  Activate();
  HitRadius = 6;
  State = hsIdle;
  Sprite->ResetAnimation();
  SetVisible(0);
}

void THamon::Tick() {
  if (!Active) return;
  switch (State) {
    case hsIdle: break;
    case hsSetUp: {
      // An unknown look changes neither chip nor priority nor opacity; the sprite plays with what
      // it had.
      if (const Look* look = LookAt(EffectType)) {
        TSpriteChips* set = look->set == csFirst ? Chips.get() : SecondChips.get();
        Sprite->SetChip(set ? set->ChipByName(look->chip) : nullptr);
        Sprite->SetPriority(look->setUpPriority);
        Sprite->SetAlpha(look->opacity);
        // The crown, dust and turtle looks keep whatever the pooled sprite last had.
        if (look->add != amKeep) Sprite->SetAddBlend(look->add == amOn ? 1 : 0);
      }
      // The pooled sprite may still stand at the end of its last effect, so it is rewound before
      // it plays again.
      Sprite->ResetAnimation();
      SetVisible(1);
      UpdateSprites();
      State = hsPlaying;
      break;
    }
    case hsPlaying: {
      UpdateSprites();
      Sprite->Animate();
      // Stops at 0 instead of going negative: from 100 in steps of 6 the opacity reaches 4 after
      // 16 ticks and 0 after the 17th.
      auto fade = [&](int32_t by) {
        Sprite->SetAlpha(Sprite->Alpha - by < 0 ? 0 : Sprite->Alpha - by);
      };
      if (EffectType == 0 || EffectType == 6) fade(6);
      // The turtle stays at its opacity of 80 until frame 3, then takes seven ticks to fade out.
      if (EffectType == 9 && Sprite->FrameIndex >= 3) fade(12);
      // The animation decides the end, not the fade: a ripple already at opacity 0 keeps its
      // member busy until its last frame.
      if (Sprite->AnimEnded) State = hsFinishing;
      break;
    }
    // The last picture stays for one more tick; hiding it makes the member available again.
    case hsFinishing:
      SetVisible(0);
      State = hsIdle;
      break;
    default: break;
  }
}

void THamon::UpdateSprites() {
  const int32_t x = RoundInt(X);
  const int32_t y = RoundInt(Y);
  Sprite->SetX(x);
  Sprite->SetY(EffectType == 7 ? y - kClashLift : y);
}

void THamon::SetVisible(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
}

// The anchor is the middle of a 12 pixel cell, 6 in from its corner. Without a board it is (6, 6)
// for every cell.
void THamon::CellToAnchor(const TPoint& C, TPoint& P) {
  if (Board) Board->CellToPixel(C, P);
  else P = {0, 0};
  P.X += 6;
  P.Y += 6;
}

void THamon::StageEnd() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  TMover::StageEnd();
}

// The base class goes first so that a look with a fixed priority can override the depth order; the
// splash and the dust keep it.
void THamon::SetDrawOrder(int32_t Z) {
  TMover::SetDrawOrder(Z);
  const Look* look = LookAt(EffectType);
  if (look && look->framePriority != kDepthOrder) Sprite->SetPriority(look->framePriority);
}

void THamon::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

// ---------------------------------------------------------------- THamons

THamons::~THamons() {
  if (Board) Board->RemoveMover(ID);
}

THamon* THamons::Member(int Index) const { return dynamic_cast<THamon*>(Members(Index)); }

// For fxRipple, X and Y are an offset from the cell's middle: without a board, cell (3, 2) with
// offset (0, 4) gives (42, 34). The other kinds take X and Y as the point itself and ignore Cell.
// False means either an unknown kind or a full pool.
bool THamons::HandleEffectRequest(int Code, const TPoint& Cell, double X, double Y) {
  const int32_t look = THamon::LookOfKind(Code);
  if (look < 0) return false;
  TPoint at{RoundInt(X), RoundInt(Y)};
  if (Code == fxRipple) {
    TPoint corner{Cell.X * 12, Cell.Y * 12};
    if (Board) Board->CellToPixel(Cell, corner);
    at = {corner.X + 6 + at.X, corner.Y + 6 + at.Y};
  }
  for (int i = 0; i < MemberCount(); ++i) {
    THamon* member = Member(i);
    if (member && member->Start(look, at.X, at.Y)) return true;
  }
  return false;  // every member is busy: the request is lost
}

int THamons::AddMember(std::unique_ptr<TDango> D) {
  // Both pointers are taken before the move below, which leaves D empty.
  auto* member = dynamic_cast<THamon*>(D.get());
  if (member) member->Pool = this;
  TMover* mover = dynamic_cast<TMover*>(D.get());
  int index = TAdminDango::AddMember(std::move(D));
  if (Board && mover) Board->AddMover(mover);
  return index;
}

// Adds to what the pool already holds, so the previous stage's members must have been cleared
// first or the pool grows past 21.
void THamons::StartStageEffects() {
  Activate();
  for (int i = 0; i < kMembers; ++i) AddMember(std::make_unique<THamon>());
  for (int i = 0; i < MemberCount(); ++i)
    if (THamon* m = Member(i)) m->StageStart();
}

void THamons::ClearEffects() {
  KillAndFreeMembers(*this);
  Deactivate();
}

void THamons::PauseEffects() { DeactivateMembers(*this); }

void THamons::RemoveEffects() { RemoveMembers(*this); }

// ---------------------------------------------------------------- TFallMover

TFallMover::TFallMover() {
  Priority = 15;
  HitGroup = hgDebris;
  TypeCode = 33;
  Gravity = 1.0;
}

void TFallMover::Added() {
  TMover::Added();
  DepthBias = 1;
  SetVisible(0);
}

void TFallMover::SetFrame(std::shared_ptr<TSpriteChips> NewChips, const std::string& Name) {
  Chips = std::move(NewChips);
  Sprite->SetChip(Chips ? Chips->ChipByName(Name) : nullptr);
  // A negative Index is taken as being on no screen, so a later change of chip does not add the
  // sprite twice.
  if (Sprite->Index < 0 && Osara && Osara->Screen) Osara->Screen->AddItem(Sprite.get());
}

void TFallMover::Launch(int32_t StartX, int32_t StartY, int32_t NewFloorY, int32_t NewFrames,
                        double NewSpeedX, double NewSpeedY, double NewGravity) {
  SetVisible(1);
  Sprite->ResetAnimation();
  // The flight is kept relative to X and Y, which stay put: with X at 50 and StartX at 62 the
  // offset is 12. Moving the mover after the launch would shift the whole path.
  OffsetX = StartX - X;
  OffsetY = StartY - Y;
  FloorY = NewFloorY;
  Frames = NewFrames;
  VelocityX = NewSpeedX;
  VelocityY = NewSpeedY;
  Gravity = NewGravity;
  Count = 0;
  State = fsLaunched;
  UpdateSprites();
  State = fsFlying;
}

void TFallMover::Tick() {
  if (!Active) return;
  switch (State) {
    case fsLaunched:
      UpdateSprites();
      State = fsFlying;
      break;
    case fsFlying:
      // The speed is applied before gravity changes it. With VelocityY -3 and Gravity 1 the offset
      // runs -3, -5, -6, -6, -5, -3, 0, back at the start height after seven ticks.
      OffsetX += VelocityX;
      OffsetY += VelocityY;
      VelocityY += Gravity;
      ++Count;
      // Only one end applies: with -1 the floor line ends the flight and Count is ignored,
      // otherwise the count ends it and the floor is ignored.
      if (Frames == -1) {
        if (RoundInt(Y + OffsetY) >= FloorY) {
          // Lands exactly on the floor line, in the column it reached.
          OffsetX = RoundInt(X + OffsetX) - X;
          OffsetY = FloorY - Y;
          State = fsEnding;
        }
      } else if (Count >= Frames) {
        State = fsEnding;
      }
      UpdateSprites();
      Sprite->Animate();
      break;
    // The final position is shown for one tick before the sprite is hidden; a new Launch is needed
    // to fly again.
    case fsEnding:
      SetVisible(0);
      State = fsIdle;
      break;
    default: break;
  }
}

void TFallMover::UpdateSprites() {
  Sprite->SetX(RoundInt(X + OffsetX));
  Sprite->SetY(RoundInt(Y + OffsetY));
}

void TFallMover::SetVisible(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
}
