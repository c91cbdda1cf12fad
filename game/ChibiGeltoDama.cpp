/*
 * Runs a small collectable ball and its shadow, which hover on a board cell, hop to it in arcs
 * when scattered, and vanish once collected. Messages and calls set State, and Tick carries out
 * the work of that state, one step per call. Positions are worked out first and then copied to
 * both sprites by UpdateSprites. Added must come first, since it loads the chips; StageStart then
 * resets the ball, and Place shows it on a cell.
 */
#include "game/ChibiGeltoDama.h"

#include <cmath>

#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "sound_input/ZaruVU.h"
#include "sprites/BgMap.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

// A hop that never comes down ends all the same.
constexpr int kMaxHopFrames = 10000;

bool FirstKindIs(TBgMap* Layer, const TPoint& C, const char* Name) {
  const TSpriteFrame* f = TGeltoBoard::FirstFrame(Layer, C);
  return f && f->KindName == Name;
}

int Sq(int V) { return V * V; }

}  // namespace

// Plays the fall in advance and counts the steps after the first until the height is back at 0 or
// below ground; negative is up. Speed -3 with gravity 1 gives heights -3, -5, -6, -6, -5, -3, 0,
// so the answer is 6.
int32_t HopLengthOf(double Speed, double Gravity) {
  double h = Speed, v = Speed + Gravity;
  int32_t n = 0;
  while (h < 0 && n < kMaxHopFrames) {
    h += v;
    v += Gravity;
    ++n;
  }
  return n;
}

// Each point is measured from Start, so truncation does not add up over the hop: frame 3 of 6 from
// (0, 0) to (10, 0) is (5, 0). The last frame returns Target itself, as truncation could stop a
// pixel short.
TPoint HopPointOf(const TPoint& Start, const TPoint& Target, int32_t Frame, int32_t Frames) {
  if (Frame == Frames) return Target;
  double frac = Frames == 0 ? 1.0 : static_cast<double>(Frame) / Frames;
  double d = PointDistance(Start.X, Start.Y, Target.X, Target.Y);
  double a = PointAngle(Start.X, Start.Y, Target.X, Target.Y);
  return {Start.X + TruncInt(d * frac * std::cos(a)), Start.Y + TruncInt(d * frac * std::sin(a))};
}

bool RipplesAt(TBgMap* GroundLayer, TBgMap* WaterLayer, const TPoint& Cell) {
  return FirstKindIs(GroundLayer, Cell, "HS1") || FirstKindIs(GroundLayer, Cell, "water") ||
         FirstKindIs(WaterLayer, Cell, "water");
}

TChibiGeltoDama::TChibiGeltoDama() {
  Priority = 10;
  DepthBias = 500;
  HitGroup = hgSmallBall;
  TypeCode = 4;
}

// Added gave the screen plain pointers to both sprites, so they are detached here while they still
// exist.
TChibiGeltoDama::~TChibiGeltoDama() {
  if (Board) Board->RemoveMover(ID);
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
}

// Undoes the one-shot look of csCollected; without this, a ball used again would keep the
// collected chip.
void TChibiGeltoDama::HoverChips() {
  if (!Chips) return;
  Sprite->LoopMode = lmLoop;
  if (TSpriteChip* c = Chips->ChipByName("chibidama1")) Sprite->SetChip(c);
  Sprite->SetAlpha(100);
  if (TSpriteChip* c = Chips->ChipByName("chibishadow1")) ShadowSprite->SetChip(c);
}

void TChibiGeltoDama::Added() {
  TMover::Added();
  Chips = Osara->GetChips("geltodama.spr");
  HoverChips();
  Sprite->SetVisible(0);
  Sprite->SetPriority(5);
  Sprite->SetAlpha(100);
  Sprite->LoopMode = lmLoop;
  Sprite->SetEffectMode(1);
  ShadowSprite->SetVisible(0);
  ShadowSprite->SetPriority(6);
  ShadowSprite->SetAlpha(60);
  if (Osara->Screen) {
    Osara->Screen->AddItem(Sprite.get());
    Osara->Screen->AddItem(ShadowSprite.get());
  }
  Cell = TargetCell = {0, 0};
  Height = -3.0;
  Sprite->ResetAnimation();
  ShadowSprite->ResetAnimation();
  UpdateSprites();
  Placed = 0;
  SetVisible(0);
}

// The anchor is 6 pixels right of and below the cell's pixel: without a board, cell (3, 2) gives
// (36, 24) and then (42, 30).
void TChibiGeltoDama::CellToAnchor(const TPoint& C, TPoint& P) {
  if (Board) {
    Board->CellToPixel(C, P);
  } else {
    P = {C.X * 12, C.Y * 12};
  }
  P.X += 6;
  P.Y += 6;
}

void TChibiGeltoDama::SetVisible(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
  if (ShadowSprite) ShadowSprite->SetVisible(Value);
}

void TChibiGeltoDama::UpdateSprites() {
  if (Sprite) {
    Sprite->SetX(RoundInt(X));
    Sprite->SetY(RoundInt(Y + Height));
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    ShadowSprite->SetY(RoundInt(ShadowY));
  }
}

void TChibiGeltoDama::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

// Only a visible ball less than 8 pixels up and not rising can be touched, so a scattered ball
// escapes while it climbs. Distances are compared squared, on the ground and without Height: radii
// 2 and 6 touch at offset (5, 6), as 61 <= 64.
int TChibiGeltoDama::HitTest(TMover* Other, int& Key) {
  if (Key != hgSmallBall || Visible != 1 || !(Height > -8.0) || VSpeed < 0 || !Other) return -1;
  TPoint a, b;
  GetHitPosition(a);
  Other->GetHitPosition(b);
  return Sq(a.X - b.X) + Sq(a.Y - b.Y) <= Sq(HitRadius + Other->HitRadius) ? ID : -1;
}

void TChibiGeltoDama::SetDrawOrder(int32_t Z) {
  // The range test depends on the declared order of the states.
  if (Sprite) Sprite->SetPriority(State >= csCollected && State <= csGone ? 1 : Z);
  if (ShadowSprite) ShadowSprite->SetPriority(500);
}

void TChibiGeltoDama::StageStart() {
  Activate();
  HitRadius = 2;
  ColourIndex = Random(251);
  ColourStep = 3;
  SetCell(0, 0);
  Placed = 0;
  State = csHover;
  Tick();
  SetVisible(0);
}

void TChibiGeltoDama::StageEnd() {
  Deactivate();
  SetVisible(0);
  Placed = 0;
}

// Collecting a ball leaves Placed at 1, so it is refused here until StageStart or StageEnd clears
// the flag.
bool TChibiGeltoDama::Place(int32_t Col, int32_t Row) {
  if (Placed) return false;
  SetCell(Col, Row);
  SetVisible(1);
  Placed = 1;
  return true;
}

void TChibiGeltoDama::SetCell(int32_t Col, int32_t Row) {
  Cell = TargetCell = {Col, Row};
  TPoint p;
  CellToAnchor(Cell, p);
  X = p.X;
  Y = p.Y;
  Height = -3.0;
  VSpeed = 0;
  ShadowX = RoundInt(X) - 1;
  ShadowY = RoundInt(Y);
  SpeedX = SpeedY = 0;
  if (Sprite) {
    HoverChips();
    Sprite->ResetAnimation();
    ShadowSprite->ResetAnimation();
    Sprite->SetEffectMode(1);
  }
  UpdateSprites();
}

// (AX, AY) is only the starting point: the ball lands on Cell, which must be set before this call
// because Tick starts the first hop at once.
void TChibiGeltoDama::Scatter(int32_t AX, int32_t AY) {
  SetVisible(1);
  HopStartX = AX;
  HopStartY = AY;
  X = AX;
  Y = AY;
  State = csScatter;
  Tick();
}

bool TChibiGeltoDama::HandleMessage(int Code) {
  switch (Code) {
    case msgFreeze: Pause(); return true;
    case msgStageEnd: StageEnd(); return true;
    case msgStageStart: StageStart(); return true;
    case msgIsSmallBall: return true;
    case msgCollectSmallBall:
      // The collected states must be numbered after csHopEnd, so that a ball already taken answers
      // false and counts once.
      if (Visible != 1 || State > csHopEnd) return false;
      State = csCollected;
      return true;
    default: return false;
  }
}

void TChibiGeltoDama::ColourStepOnce() {
  auto* scene = dynamic_cast<TGeltoOsara*>(Osara);
  if (Sprite && scene) Sprite->TintColor = static_cast<TColor>(scene->ColourStripAt(ColourIndex));
  // The colour moves on at every third call, and index 251 is followed by 0, so a full round takes
  // 252 * 3 = 756 calls.
  if (--ColourStep <= 0) {
    ColourStep = 3;
    if (++ColourIndex > 251) ColourIndex = 0;
  }
}

void TChibiGeltoDama::StartHop() {
  // The first hop of a scatter flies highest, the bounce after it less.
  double s = -3;
  if (HopsDone == 0) {
    s = -3 - Random(4);
  } else if (HopsDone == 1) {
    s = -3 - Random(2);
  }
  TargetCell = Cell;
  HopStartX = RoundInt(X);
  HopStartY = RoundInt(Y);
  TPoint t;
  CellToAnchor(Cell, t);
  HopTargetX = t.X;
  HopTargetY = t.Y;
  VSpeed = s;
  HopFrame = 0;
  // The length must come from the same speed as VSpeed, or the arc and the path along the ground
  // would end at different frames.
  HopFrames = HopLengthOf(s, Gravity);
}

void TChibiGeltoDama::HopStep() {
  TPoint p = HopPointOf({HopStartX, HopStartY}, {HopTargetX, HopTargetY}, HopFrame, HopFrames);
  X = p.X;
  Y = p.Y;
  ShadowX = RoundInt(X) - 1;
  ShadowY = RoundInt(Y);
  Height += VSpeed;
  VSpeed += Gravity;
  ++HopFrame;
  // Frames 0 to HopFrames are all drawn, so a length of 6 takes seven steps, the last one exactly
  // on the target. Height is then reset, since the fall may end below the hover height.
  if (HopFrame > HopFrames) {
    VSpeed = 0;
    Height = -3.0;
    State = csHopEnd;
  }
  UpdateSprites();
  ColourStepOnce();
  if (Sprite) Sprite->TintRate = 40;
}

void TChibiGeltoDama::HopEnd() {
  Cell = TargetCell;
  if (HopsDone == 0 && Board && RipplesAt(Board->GroundLayer, Board->WaterLayer, Cell)) {
    Osara->RequestEffect(fxRipple, Cell, 0, 0);
  }
  ++HopsDone;
  // With HopsToDo at 2, the first landing leads to a bounce on the same spot and the second to
  // hovering.
  State = HopsDone < HopsToDo ? csHopStart : csHover;
}

void TChibiGeltoDama::Tick() {
  if (!Active || !Sprite) return;
  switch (State) {
    case csHover:
      Height = -3.0;
      VSpeed = 0;
      Sprite->Animate();
      ShadowSprite->Animate();
      UpdateSprites();
      ColourStepOnce();
      Sprite->TintRate = 40;
      return;
    case csScatter:
      Height = -3.0;
      HopsToDo = 2;
      HopsDone = 0;
      HoverChips();
      State = csHopStart;
      // Runs the first hop step within this call, so the ball is not held at its start for a tick.
      Tick();
      return;
    case csHopStart:
      StartHop();
      State = csHop;
      HopStep();
      return;
    case csHop:
      HopStep();
      return;
    case csHopEnd:
      HopEnd();
      return;
    case csCollected:
      // csVanish waits for AnimEnded, so the animation must not loop. This state lasts one pass,
      // which plays the sound once.
      Sprite->LoopMode = lmOnce;
      if (Chips) {
        if (TSpriteChip* c = Chips->ChipByName("getchibi1")) Sprite->SetChip(c);
        if (TSpriteChip* c = Chips->ChipByName("chibishadow1")) ShadowSprite->SetChip(c);
      }
      Sprite->SetAlpha(100);
      if (Osara->QD) Osara->QD->PlaySound("getchibidama");
      Sprite->TintColor = 0xFFFFFF;
      Sprite->TintRate = 0;
      State = csVanish;
      Tick();
      return;
    case csVanish: {
      Sprite->Animate();
      static const int fade[9] = {100, 100, 100, 100, 100, 90, 90, 80, 70};
      int f = Sprite->FrameIndex;
      if (f >= 0 && f < 9) Sprite->SetAlpha(fade[f]);
      if (Sprite->AnimEnded) State = csGone;
      return;
    }
    case csGone:
      SetVisible(0);
      // The ball returns to hovering but stays hidden, and Visible keeps it from being hit or
      // collected.
      State = csHover;
      return;
    default:
      return;
  }
}
