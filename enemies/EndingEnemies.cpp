/*
 * Runs the four creatures of the ending, which share one class and differ by SubKind in their
 * frames, shadow and behaviour. Placement from the map chooses the kind and the cell, and
 * StageStart then puts on the matching frames and begins in the waiting state. Tick drives the
 * states: three kinds stay waiting and animate, while the lizard starts a single straight walk
 * when the player gets close, arrives and then stands still.
 */
#include "enemies/EndingEnemies.h"

#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

constexpr int32_t kRadius = 6;
// The lizard leaves when the player comes within this many pixels from the right.
constexpr double kLizardReach = 30.0;

// The frames and the shadow of each creature, by sub-kind.
struct KindLook {
  const char* Main;
  const char* Shadow;
  TPoint ShadowOffset;
};
// Indexed directly by SubKind, so the rows must keep the order of the kind constants.
constexpr KindLook kLooks[4] = {
    {"tokage", "tokage_shadow", {-2, -2}},
    {"kinoko1", "shadow1", {-2, -1}},
    {"akican1", "shadow1", {-2, -2}},
    {"mogura1", "shadow1", {-1, -6}},
};

// An unknown kind falls back to the first row, which keeps the index inside the table.
const KindLook& LookOf(uint8_t Kind) { return kLooks[Kind < 4 ? Kind : 0]; }

}  // namespace

TEndingEnemy::TEndingEnemy() {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = 32;
  Gravity = 1.0;
  OwnerRoster = nullptr;
}

TEndingEnemy::~TEndingEnemy() = default;

// The comparison is exact, including upper and lower case; an unknown name leaves Kind as it was.
void TEndingEnemy::KindOfName(const std::string& ParamA, uint8_t& Kind) {
  if (ParamA == "Tokage") Kind = ekTokage;
  else if (ParamA == "Kinoko") Kind = ekKinoko;
  else if (ParamA == "AkiCan") Kind = ekAkiCan;
  else if (ParamA == "Mogura") Kind = ekMogura;
}

void TEndingEnemy::Added() {
  TMover::Added();
  Chips = Osara->GetChips("ending.spr");
  // The shadows of these creatures are looked up in the same set as their frames.
  ShadowChips = Chips;
  Sprite->SetChip(ChipOf(Chips, "tokage"));
  Sprite->LoopMode = lmLoop;
  ShadowSprite->SetChip(ChipOf(ShadowChips, "shadow1"));
  PutSpritesOnScreen(55);
  ResetUnplaced(1);
}

bool TEndingEnemy::PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                                     const std::string& /*ParamB*/) {
  KindOfName(ParamA, SubKind);
  if (Placed == 1) return false;
  HomeCell = {Col, Row};
  PlaceEnding(Col, Row);
  SetVisible(1);
  Placed = 1;
  // Not an enemy to defeat: the roster's count stays.
  return true;
}

void TEndingEnemy::PlaceEnding(int32_t Col, int32_t Row) { StandOnCell({Col, Row}, {}); }

void TEndingEnemy::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 6;
  P.Y += 10;
}

// Needed after placement, because Added shows the lizard's frames for a start and placing changes
// only SubKind.
void TEndingEnemy::SetKindFrames() {
  const KindLook& look = LookOf(SubKind);
  if (Sprite) Sprite->SetChip(ChipOf(Chips, look.Main));
  if (ShadowSprite) ShadowSprite->SetChip(ChipOf(ShadowChips, look.Shadow));
}

void TEndingEnemy::StageStart() {
  Activate();
  HitRadius = kRadius;
  Placed = 0;
  Dying = 0;
  EndingState = esWait;
  Heading = dirDown;
  Direction = dirDown;
  SetKindFrames();
  if (Sprite) Sprite->ResetAnimation();
  SetVisible(1);
}

TPoint TEndingEnemy::ShadowOffset() const { return LookOf(SubKind).ShadowOffset; }

// Only the main sprite takes the arc and bounce offsets, so the shadow stays on the ground. For
// the mole at Y 50 without offsets, the sprite is drawn at 47 and the shadow at 44.
void TEndingEnemy::UpdateSprites() {
  if (Sprite) {
    Sprite->SetX(RoundInt(X + ArcOffset.dx + BounceOffset.dx));
    Sprite->SetY(RoundInt(Y + ArcOffset.dy - 3 + BounceOffset.dy));
  }
  if (ShadowSprite) {
    const TPoint o = ShadowOffset();
    ShadowSprite->SetX(RoundInt(ShadowX) + o.X);
    ShadowSprite->SetY(RoundInt(ShadowY) + o.Y);
  }
}

void TEndingEnemy::SetVisible(uint8_t Value) { ShowBothSprites(Value); }

void TEndingEnemy::SetDrawOrder(int32_t Z) { DrawOverShadow(Z); }

void TEndingEnemy::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

void TEndingEnemy::BeginWalk(int32_t PX, int32_t PY, uint8_t Dir, double Speed) {
  MoveEnd = {PX, PY};
  Heading = Dir;
  MoveStart = {RoundInt(X), RoundInt(Y)};
  EndingState = esWalk;
  BounceVelocity = {};
  MoveSpeed = Speed;
  MoveStep = 0;
  // Uses MoveStart, MoveEnd and MoveSpeed, so all three must be set by now.
  MoveStepCount = MoveFrameCount();
  for (uint8_t& a : AllowedDirections) a = 1;
}

void TEndingEnemy::Tick() {
  if (!Active) return;
  switch (EndingState) {
    case esWait: WaitStep(); return;
    case esStartWalk:
      if (SubKind != ekTokage) return;
      Direction = dirLeft;
      BeginWalk(RoundInt(X - 22), RoundInt(Y - 35), dirLeft, 1.0);
      // The first step is taken in the same frame, so the start of the walk costs no idle frame.
      WalkStep();
      return;
    case esWalk: WalkStep(); return;
    case esArrive:
      Cell = TargetCell;
      Heading = Direction;
      MoveStart = MoveEnd;
      EndingState = esStill;
      return;
    // The still state ends here too: the creature is no longer moved or animated and keeps its
    // last drawn frame.
    default: return;
  }
}

void TEndingEnemy::WaitStep() {
  ArcOffset = {};
  BounceOffset = {};
  if (SubKind == ekTokage) {
    TMover* player = nullptr;
    if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) player = scene->GetPlayer();
    // There is no limit on the left side: a lizard at X 100 starts for any player X below 130.
    // Without a player it goes on waiting.
    if (player && player->X < X + kLizardReach) EndingState = esStartWalk;
  } else if (Sprite) {
    Sprite->Animate();
  }
  if (ShadowSprite) ShadowSprite->Animate();
  UpdateSprites();
}

void TEndingEnemy::WalkStep() {
  StepAlongMove();
  ShadowX = RoundInt(X);
  ShadowY = RoundInt(Y);
  ++MoveStep;
  // The step is drawn before it is counted, so the walk includes step 0 and the last step. The
  // lizard's way of 22 by 35 pixels is about 41.3 long, which gives a count of 41 and 42 drawn
  // frames at speed 1.
  if (MoveStep > MoveStepCount) EndingState = esArrive;
  if (Sprite) Sprite->Animate();
  UpdateSprites();
}
