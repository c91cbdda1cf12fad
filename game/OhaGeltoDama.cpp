/*
 * Runs the big ball as a state machine: Tick carries out one step for State, while messages and
 * calls such as ScriptedHop or Erase switch State from outside. A normal round goes from hidden
 * through the appearance to hovering, then push, launch, flight and two hops back to hovering;
 * breaking the ball shatters it and returns it to hidden. X and Y are the ground point and Height
 * the upward (negative) offset of the body; hops and shots share HopStartX and HopStartY.
 * StageStart has to come before PlaceAtStart, because it clears Placed and the cells.
 */
#include "game/OhaGeltoDama.h"

#include <algorithm>
#include <cmath>

#include "framework/Random.h"
#include "framework/Rounding.h"
#include "enemies/CustomEnemy.h"
#include "framework/SceneProtocol.h"
#include "game/ChibiGeltoDama.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "sound_input/ZaruVU.h"
#include "sprites/BgMap.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

int Sq(int V) { return V * V; }

// The playfield picture; a shot that leaves it by more than a cell ends.
constexpr int kFieldWidth = 156, kFieldHeight = 120, kMargin = 12;

}  // namespace

// The acceleration is added to the velocity after every flight sub-step. Push 1 with launch 2
// gives (-1, 0) and a slow start: the ball leaves at (0, -1.8) and after two sub-steps also moves
// 2 pixels left per sub-step. Directions out of range give zero acceleration and no slow start.
void LaunchAccelerationOf(uint8_t PushDir, uint8_t LaunchDir, double& OutAX, double& OutAY, bool& SlowLaunch) {
  struct A { double x, y; };
  // Rows: pushed direction 1 .. 8; columns: launch left, up, right, down.
  static const A table[8][4] = {
      {{0, 0}, {-1, 0}, {-2, 0}, {-1, 0}},
      {{0, -1}, {0, 0}, {0, -1}, {0, -2}},
      {{2, 0}, {1, 0}, {0, 0}, {1, 0}},
      {{0, 1}, {0, 2}, {0, 1}, {0, 0}},
      {{0, -2}, {-2, 0}, {-1, -0.25}, {-0.25, -1}},
      {{1, -0.25}, {2, 0}, {0, -2}, {0.25, -1}},
      {{0, 2}, {-0.25, 1}, {-1, 0.25}, {-2, 0}},
      {{1, 0.25}, {0.25, 1}, {0, 2}, {2, 0}},
  };
  OutAX = OutAY = 0;
  SlowLaunch = false;
  if (PushDir < 1 || PushDir > 8 || LaunchDir < 1 || LaunchDir > 4) return;
  const A& a = table[PushDir - 1][LaunchDir - 1];
  OutAX = a.x;
  OutAY = a.y;
  // A vertical launch pushed sideways starts slower.
  SlowLaunch = (LaunchDir == dirUp || LaunchDir == dirDown) && (PushDir == dirLeft || PushDir == dirRight);
}

void TOhaDamaPosList::Build(TBgMap* Layer, const std::string& Name, uint8_t Tag) {
  Clear();
  if (!Layer) return;
  for (int r = 0; r < Layer->GetRows(); ++r) {
    for (int c = 0; c < Layer->GetCols(); ++c) {
      // Stops once the row-major index runs past the cells the layer really holds.
      if (static_cast<int64_t>(r) * Layer->GetCols() + c >= Layer->CellCount()) return;
      TBgCell* cell = Layer->CellAt(c, r);
      if (!cell || !cell->HasChip || !cell->Chip || cell->Chip->FrameCount() < 1) continue;
      if (cell->Chip->GetFrame(0)->ParamA == Name) Items.push_back({Tag, {c, r}});
    }
  }
  if (!Items.empty()) Cursor = 0;
}

TPoint TOhaDamaPosList::Pick() {
  if (Items.empty()) return {0, 0};
  if (!RoundRobin) return Items[static_cast<size_t>(Random(Count()))].Cell;
  // Also repairs a cursor left at -1 or past the end. With three items the picks run 0, 1, 2, 0.
  if (Cursor < 0 || Cursor >= Count()) Cursor = 0;
  TPoint c = Items[static_cast<size_t>(Cursor)].Cell;
  if (++Cursor >= Count()) Cursor = 0;
  return c;
}

void TOhaDamaPosList::Shuffle(int N) {
  RoundRobin = true;
  for (int k = 0; k < N; ++k) {
    int i = Random(Count());
    int j = Random(Count());
    // Drawing the same index twice changes nothing but still counts as one of the N exchanges.
    if (i != j) std::swap(Items[static_cast<size_t>(i)], Items[static_cast<size_t>(j)]);
  }
  Cursor = 0;
}

void TOhaDamaPosList::Clear() {
  Items.clear();
  Cursor = -1;
}

TOhaGeltoDama::TOhaGeltoDama() {
  Priority = 5;
  DepthBias = 2;
  HitGroup = hgBigBall;
  TypeCode = 3;
}

TOhaGeltoDama::~TOhaGeltoDama() {
  if (Board) Board->RemoveMover(ID);
  // The sprites leave the screen here, before the members that own them are destroyed.
  for (auto& s : Sparks)
    if (s) s->Detach();
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
}

TGeltoOsara* TOhaGeltoDama::Scene() const { return dynamic_cast<TGeltoOsara*>(Osara); }

TBallFairy* TOhaGeltoDama::Fairy() const { return dynamic_cast<TBallFairy*>(BoundFairy.Get()); }

// The fairy shows the way for the second kind, and for the main kind outside
// the last world's stages.
bool TOhaGeltoDama::FairyActive() const {
  if (!Fairy()) return false;
  if (BallKind == 1) return true;
  TGeltoOsara* s = Scene();
  // Without a game scene the stage counts as 0, so a bound fairy stays active.
  int stage = s ? s->CurrentStage : 0;
  return stage < 25 || stage > 29;
}

void TOhaGeltoDama::PlaySound(const char* Name) {
  if (Osara && Osara->QD) Osara->QD->PlaySound(Name);
}

// An unknown chip name leaves the present chip in place.
void TOhaGeltoDama::SetBodyChip(const char* Name) {
  if (Sprite && Chips)
    if (TSpriteChip* c = Chips->ChipByName(Name)) Sprite->SetChip(c);
}

// Works from the ground point and ignores Height, so the shadow stays down while the body rises in
// a hop.
void TOhaGeltoDama::PlaceShadow(int DY) {
  ShadowX = RoundInt(X) - 1;
  ShadowY = RoundInt(Y) + DY;
}

void TOhaGeltoDama::CellToAnchor(const TPoint& C, TPoint& P) {
  if (Board) {
    Board->CellToPixel(C, P);
  } else {
    // Without a board, cells are 12 pixels wide from the origin: cell (6, 6) gives (72, 72) and,
    // after the offset below, (79, 78).
    P = {C.X * 12, C.Y * 12};
  }
  P.X += 7;
  P.Y += 6;
}

void TOhaGeltoDama::Added() {
  TMover::Added();
  Chips = Osara->GetChips("geltodama.spr");
  SetBodyChip("ohatama1");
  Sprite->SetVisible(0);
  Sprite->SetPriority(2);
  Sprite->SetAlpha(80);
  Sprite->LoopMode = lmLoop;
  Sprite->SetEffectMode(1);
  if (Chips)
    if (TSpriteChip* c = Chips->ChipByName("shadow1")) ShadowSprite->SetChip(c);
  ShadowSprite->SetVisible(0);
  ShadowSprite->SetPriority(3);
  ShadowSprite->SetAlpha(60);
  if (Osara->Screen) {
    Osara->Screen->AddItem(Sprite.get());
    Osara->Screen->AddItem(ShadowSprite.get());
  }
  TSpriteChip* spark = Chips ? Chips->ChipByName("enterflash1") : nullptr;
  for (auto& s : Sparks) {
    s = std::make_unique<TSprite>(Osara->Provider);
    if (Osara->Screen) Osara->Screen->AddItem(s.get());
    s->SetVisible(0);
    s->LoopMode = lmLoop;
    if (spark) s->SetChip(spark);
  }
  Cell = TargetCell = {6, 6};
  Height = -6.0;
  SpeedX = SpeedY = 0;
  UpdateSprites();
  SetVisible(0);
  // Stays inactive, so Tick returns at once, until StageStart activates it.
  Deactivate();
}

// Sets the game flag and both sprites together. The appearance and the breaking switch the sprites
// on their own, so a body can be on the screen while Visible is 0.
void TOhaGeltoDama::SetVisible(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
  if (ShadowSprite) ShadowSprite->SetVisible(Value);
}

void TOhaGeltoDama::UpdateSprites() {
  if (Sprite) {
    Sprite->SetX(RoundInt(X));
    // Height is negative upward; the bob is added after rounding, as whole pixels.
    Sprite->SetY(RoundInt(Y + Height) + BobY);
  }
  if (ShadowSprite) {
    ShadowSprite->SetX(RoundInt(ShadowX));
    ShadowSprite->SetY(RoundInt(ShadowY));
  }
}

// Leaves Height out: hits are measured between ground points, not between drawn bodies.
void TOhaGeltoDama::GetHitPosition(TPoint& P) const { P = {RoundInt(X), RoundInt(Y)}; }

TPoint TOhaGeltoDama::SpritePos() const {
  return Sprite ? TPoint{Sprite->X, Sprite->Y} : TPoint{RoundInt(X), RoundInt(Y)};
}

void TOhaGeltoDama::SetDrawOrder(int32_t Z) {
  TMover::SetDrawOrder(Z);
  // The shadow keeps this fixed priority whatever depth the body gets.
  if (ShadowSprite) ShadowSprite->SetPriority(500);
  for (auto& s : Sparks)
    if (s) s->SetPriority(Z);
}

// A spark's visibility is also its in-use mark, so hiding the sparks frees their slots for
// SpawnSpark.
void TOhaGeltoDama::HideSparks() {
  for (auto& s : Sparks)
    if (s) s->SetVisible(0);
}

bool TOhaGeltoDama::Solid() const {
  if (Visible == 1) return true;
  // Frame 11 is where AppearingStep stops the animation and begins to fade the white; from here on
  // the ball can be hit or pushed although Visible is still 0.
  return State == osAppearing && Sprite && Sprite->Visible && Sprite->FrameIndex == 11;
}

int TOhaGeltoDama::HitTest(TMover* Other, int& Key) {
  if (!Other) return -1;
  const bool lowDescent = VSpeed > 0 && Height > -3.0;
  bool answers;
  // The overlap query comes before the kind check, so even a disabled ball answers it.
  if (Key == qkBallOverlap) {
    answers = Visible == 1 || State == osAppearing;
  } else if (BallKind == 2) {
    answers = false;
  } else if (Key == qkShot) {
    // Shots find the ball neither between its relocation hops nor high in them.
    answers = State != osRelocStart && State != osHopStart &&
              (State == osHop || State == osHopEnd ? lowDescent : true) && Solid();
  } else if (State == osAppearStart || State == osRelocStart || State == osHopStart ||
             (State >= osPushed && State <= osShotEnded)) {
    answers = false;
  } else if (State == osHop || State == osHopEnd) {
    answers = lowDescent && Key == hgBigBall && Solid();
  } else {
    answers = Key == hgBigBall && Solid();
  }
  if (!answers) return -1;
  TPoint a, b;
  GetHitPosition(a);
  Other->GetHitPosition(b);
  // Compares squares, and touching counts. With radii 3 and 4 the limit is 49: an offset of (4, 5)
  // gives 41 and hits, (5, 5) gives 50 and misses.
  return Sq(a.X - b.X) + Sq(a.Y - b.Y) <= Sq(HitRadius + Other->HitRadius) ? ID : -1;
}

// The ball at rest on the anchor of C.
void TOhaGeltoDama::RestAt(const TPoint& C) {
  TPoint p;
  CellToAnchor(C, p);
  X = p.X;
  Y = p.Y;
  Height = -6.0;
  VSpeed = 0;
  BobY = 0;
  PlaceShadow(1);
}

// At rest, its animations from the start.
void TOhaGeltoDama::RestOn(const TPoint& C) {
  RestAt(C);
  if (Sprite) {
    Sprite->ResetAnimation();
    ShadowSprite->ResetAnimation();
    Sprite->SetEffectMode(1);
  }
  // The first hover step counts on to 62, so the bob starts in its highest phase.
  BobCounter = 61;
}

void TOhaGeltoDama::StageStart() {
  Activate();
  Placed = 0;
  ColourIndex = Random(251);
  ColourStep = 3;
  RelocPeriod = 60;
  Erased = 0;
  Gravity = 0.5;
  HitRadius = 3;
  Cell = TargetCell = NextCell = {6, 6};
  RestOn(Cell);
  SetVisible(0);
  HideSparks();
  TBgMap* markers = Board ? Board->MarkerLayer : nullptr;
  // Without a board Build gets null and leaves the list empty; NextRelocationCell then falls back
  // to the ball's own cell.
  PPList.Build(markers, "PP", 0);
  BPList.Build(markers, "BP", 1);
  BPList.Shuffle(200);
  PickCount = 0;
  LastLifeLost = 0;
  State = osHidden;
}

void TOhaGeltoDama::StageEnd() {
  for (auto& s : Sparks) {
    if (!s) continue;
    s->SetVisible(0);
    s->Detach();
    // Resetting the pointer is why the loops over the sparks test for null.
    s.reset();
  }
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  Deactivate();
  SetVisible(0);
  Kill();
}

void TOhaGeltoDama::PlaceAtStart(const TPoint& C) {
  Cell = StartCell = TargetCell = NextCell = C;
  RestOn(C);
  UpdateSprites();
  PickCount = 0;
  Placed = 1;
  // Only the main kind looks for a fairy. The answering object's index is checked against the
  // scene's count before it is used.
  if (BallKind == 0 && Osara) {
    int index = -1;
    if (Osara->Broadcast(msgIsUnboundFairy, index) && index >= 0 && index < Osara->DangoCount()) {
      TDango* fairy = Osara->Dangos(index);
      BoundFairy = TDangoHandle<TDango>(fairy);
      if (TBallFairy* f = Fairy()) f->SetBound(true);
    }
  }
}

void TOhaGeltoDama::PlaceAsSecondKind(const TPoint& C) {
  // Must be set before PlaceAtStart, which would otherwise search for a fairy to bind.
  BallKind = 1;
  PlaceAtStart(C);
  SetVisible(0);
}

void TOhaGeltoDama::ScriptedHop(const TPoint& C, double Speed) {
  HopsDone = 0;
  StartHop(C, Speed);
  // Set after StartHop, which puts State to osHop.
  State = osScriptedHop;
}

// EraseStart clears Visible, so a second call during the breaking is refused.
bool TOhaGeltoDama::Erase() {
  if (Visible != 1 || BallKind == 2) return false;
  State = osErase;
  EraseStart();
  return true;
}

bool TOhaGeltoDama::HandleMessage(int Code) {
  switch (Code) {
    case msgFreeze: Pause(); return true;
    case msgLastEnemy:
      RelocPeriod = 50;
      // Shortens a running countdown but never lengthens it: 57 becomes 50, 20 stays 20.
      RelocTimer = std::min(RelocTimer, 50);
      return true;
    case msgStageEnd:
      StageEnd();
      Kill();
      return true;
    case msgStageStart: StageStart(); return true;
    case msgIsBigBall: return true;
    case msgIsUnplacedBall: return Placed == 0;
    case msgActionPressed: return true;
    case msgRemoveBall: Kill(); return true;
    // From here until the next StageStart, HitCheck passes over every mover. The answer is false
    // although the flag was set.
    case msgLastLifeLost: LastLifeLost = 1; return false;
    case msgRelocateBall:
      PlaySound("pushtama");
      State = osRelocStart;
      return true;
    case msgPushBall:
      if (State == osAppearing && Solid()) {
        State = osPushed;
        // Completes the skipped rest of the appearance. It leaves State alone, so the push set
        // above stands.
        FinishAppearance();
        return true;
      }
      // The range takes in the hops, so a ball can be pushed in mid-air; it is then launched from
      // the ground point it had reached.
      if (State >= osHover && State <= osHopEnd) {
        State = osPushed;
        return true;
      }
      return false;
    case msgSmallBallsCollected:
      if (Placed != 1 || BallKind != 0) return false;
      State = osAppearStart;
      AppearStart();
      return true;
    case msgSecondBallAppear:
      if (Placed != 1 || BallKind != 1) return false;
      State = osAppearStart;
      AppearStart();
      return true;
    case msgDisableMainBall:
      if (BallKind != 0) return false;
      BallKind = 2;
      return true;
    default: return false;
  }
}

// Overwrites the tint on each call, so any other tint has to be set after it. With ColourStep at 3
// the colour first advances on the third call, then on every call; the index runs from 0 to 251
// and wraps.
void TOhaGeltoDama::ColourStepOnce() {
  if (!Sprite) return;
  Sprite->TintRate = BallKind == 0 ? 40 : BallKind == 1 ? 60 : 90;
  if (TGeltoOsara* s = Scene()) Sprite->TintColor = static_cast<TColor>(s->ColourStripAt(ColourIndex));
  if (--ColourStep < 1) {
    ColourStep = 1;
    if (++ColourIndex > 251) ColourIndex = 0;
  }
}

// Even counts take a "BP" cell, odd ones a "PP" cell. The count wraps from 101 to 0, odd to even,
// so the alternation holds across the wrap. The second kind, or an empty list, gets the present
// cell but still counts.
TPoint TOhaGeltoDama::NextRelocationCell() {
  TPoint c = Cell;
  if (BallKind == 0) {
    TOhaDamaPosList& list = PickCount % 2 == 0 ? BPList : PPList;
    if (list.Count() > 0) c = list.Pick();
  }
  if (++PickCount > 101) PickCount = 0;
  return c;
}

// Starts from wherever the ball is, not from its cell's anchor. Cell itself changes only on
// landing, in osHopEnd. A caller that wants a state other than osHop must set it afterwards.
void TOhaGeltoDama::StartHop(const TPoint& Target, double Speed) {
  TargetCell = Target;
  HopStartX = RoundInt(X);
  HopStartY = RoundInt(Y);
  TPoint t;
  CellToAnchor(Target, t);
  HopTargetX = t.X;
  HopTargetY = t.Y;
  State = osHop;
  VSpeed = Speed;
  HopFrame = 0;
  HopFrames = HopLengthOf(Speed, Gravity);
}

void TOhaGeltoDama::Tick() {
  if (!Active || !Sprite) return;
  switch (State) {
    case osAppearStart: AppearStart(); return;
    case osAppearing: AppearingStep(); return;
    case osAppeared: AppearedStep(); return;
    case osHover: HoverStep(); return;
    case osRelocStart:
      BobY = 0;
      BobCounter = 0;
      HopsToDo = 2;
      HopsDone = 0;
      State = osHopStart;
      // Runs the next state in the same frame, so the change costs no frame.
      Tick();
      return;
    case osHopStart:
      // Restarted for each hop, so the ball has a full period of hovering after it lands.
      RelocTimer = RelocPeriod;
      if (HopsDone != 1) {
        StartHop(NextCell, -6.0);
        // Picked as the hop begins, so that the fairy can be told the destination after this one
        // while the ball is still in the air.
        NextCell = NextRelocationCell();
        if (FairyActive()) Fairy()->SetAlternateTarget(NextCell);
      } else {
        // The second, lower hop is on the spot, unless the cell lies outside columns 2 to 14 or
        // rows 2 to 11; column 15, for example, is pulled in to 14.
        StartHop({std::clamp(Cell.X, 2, 14), std::clamp(Cell.Y, 2, 11)}, -3.0);
      }
      State = osHop;
      HopStep(false);
      return;
    case osHop: HopStep(false); return;
    case osHopEnd:
      // Must come before the ripple test and the second hop, which both read Cell.
      Cell = TargetCell;
      if (HopsDone == 0 && Board && RipplesAt(Board->GroundLayer, Board->WaterLayer, Cell))
        Osara->RequestEffect(fxRipple, Cell, 0, 0);
      ++HopsDone;
      State = HopsDone < HopsToDo ? osHopStart : osHover;
      return;
    case osPushed:
      // The window counts in this same frame too: 7 falls below 0 on the eighth count, so the
      // direction is asked for seven frames after the push.
      PushDelay = 7;
      // Cleared before the broadcast below; Launch then uses Backward, PushDir and Direction as
      // they stand after it.
      Backward = 0;
      State = osPushWindow;
      Tick();
      return;
    case osPushWindow:
      if (--PushDelay < 0) {
        int index = -1;
        Osara->Broadcast(msgPushDirection, index);
        State = osLaunch;
        Tick();
      }
      return;
    case osLaunch:
      Launch();
      State = osLaunchWait;
      Tick();
      return;
    case osLaunchWait:
      // A delay of 4 is counted down on the launch frame and the next three, so the shot leaves on
      // the fourth frame after the launch.
      if (LaunchDelay > 0) {
        --LaunchDelay;
        return;
      }
      // The launch point, against which InBackswing measures the shot.
      HopStartX = RoundInt(X);
      HopStartY = RoundInt(Y);
      State = osFlight;
      PlaySound("smashtama");
      FlightSubStep();
      return;
    case osFlight:
      // Two sub-steps a frame, each with its own hit test, since a sub-step can cover up to 10
      // pixels on an axis.
      FlightSubStep();
      HitCheck();
      FlightSubStep();
      HitCheck();
      return;
    case osShotEnded:
      ShotEnds();
      return;
    case osErase: EraseStart(); return;
    case osWhitening: WhiteningStep(); return;
    case osShatter: ShatterStep(); return;
    case osScriptedHop: HopStep(true); return;
    case osScriptedWait:
      if (FadeTimer > 0) --FadeTimer;
      ColourStepOnce();
      if (FadeTimer <= 0) {
        FadeTimer = 4;
        State = osScriptedFade;
      }
      return;
    case osScriptedFade:
      ColourStepOnce();
      // Takes 5 off the alpha every fourth frame: a body at 80 needs 16 steps, 64 frames. At
      // osGone Tick has nothing left to do.
      if (--FadeTimer == 0) {
        FadeTimer = 4;
        Sprite->SetAlpha(std::max(Sprite->Alpha - 5, 0));
        ShadowSprite->SetAlpha(std::max(ShadowSprite->Alpha - 5, 0));
        if (Sprite->Alpha == 0 && ShadowSprite->Alpha == 0) State = osGone;
      }
      return;
    default:
      return;
  }
}

void TOhaGeltoDama::AppearStart() {
  Timer = 30;
  State = osAppearing;
  if (!Sprite) return;
  Sprite->TintColor = 0xFFFFFF;
  Sprite->TintRate = 100;
  Sprite->SetAlpha(100);
  ShadowSprite->SetAlpha(0);
  SparkRadius = 80.0;
  HideSparks();
  PlaySound("entertama");
}

void TOhaGeltoDama::SpawnSpark() {
  TPoint c = SpritePos();
  double a = Random(10) + RandomReal();
  // The distance serves as the number of flight frames too, so a spark from farther out has a
  // longer path in frames.
  int r = Random(RoundInt(SparkRadius));
  TPoint off{RoundInt(r * std::cos(a)), RoundInt(r * std::sin(a))};
  for (int i = 0; i < kSparkCount; ++i) {
    TSprite* s = Sparks[i].get();
    if (!s || s->Visible) continue;
    // Each free slot has about an even chance, and the first one to succeed ends the call, so a
    // call starts one spark or none.
    if (Random(100) >= 50) continue;
    s->SetVisible(1);
    s->SetAlpha(0);
    SparkFrames[i] = r;
    SparkFrame[i] = 0;
    SparkStep[i] = 5;
    SparkFrom[i] = {c.X + off.X, c.Y + off.Y};
    SparkTo[i] = c;
    return;
  }
}

void TOhaGeltoDama::StepSparks() {
  for (int i = 0; i < kSparkCount; ++i) {
    TSprite* s = Sparks[i].get();
    if (!s || !s->Visible) continue;
    // Sparks start fast and slow down: over 20 frames one is drawn at 0, 5, 9, 12, 14, 15 and on
    // by ones to 20, then hidden.
    TPoint p = HopPointOf(SparkFrom[i], SparkTo[i], SparkFrame[i], SparkFrames[i]);
    s->SetX(p.X);
    s->SetY(p.Y);
    s->Animate();
    s->SetAlpha(std::min(s->Alpha + 5, 100));
    SparkFrame[i] += SparkStep[i];
    if (SparkFrame[i] > SparkFrames[i]) s->SetVisible(0);
    SparkStep[i] = std::max(SparkStep[i] - 1, 1);
  }
}

// Three phases. Sparks gather for 30 frames with no body; then the body plays its animation up to
// frame 11; then the white tint drops by 5 a frame. The main kind goes from 100 to 0 in 20 frames,
// the second kind from 100 to 60 in 8. The spark radius shrinks by 1 a frame down to 30.
void TOhaGeltoDama::AppearingStep() {
  if (!Sprite->Visible) {
    if (--Timer < 1) {
      Sprite->LoopMode = lmOnce;
      SetBodyChip("showtama1");
      Timer = 30;
      Sprite->SetVisible(1);
      ShadowSprite->SetVisible(0);
    }
    SpawnSpark();
    StepSparks();
    SparkRadius = std::max(SparkRadius - 1, 30.0);
    return;
  }
  if (--Timer > 0) SpawnSpark();
  StepSparks();
  SparkRadius = std::max(SparkRadius - 1, 30.0);
  if (Sprite->FrameIndex != 11) {
    Sprite->Animate();
    if (Sprite->FrameIndex == 11) ShadowSprite->SetVisible(1);
    return;
  }
  const int floor = BallKind == 0 ? 0 : 60;
  Sprite->TintRate = std::max(Sprite->TintRate - 5, floor);
  if (Sprite->TintRate == floor) State = osAppeared;
  ShadowSprite->SetAlpha(std::min(ShadowSprite->Alpha + (BallKind == 0 ? 5 : 15), 60));
}

void TOhaGeltoDama::AppearedStep() {
  HideSparks();
  Sprite->LoopMode = lmLoop;
  SetBodyChip("ohatama1");
  State = osHover;
  SetVisible(1);
  Sprite->SetAlpha(80);
  ShadowSprite->SetAlpha(60);
  RelocTimer = RelocPeriod;
  // After a break ShatterStep has already moved the ball onto NextCell, so no new cell is picked
  // here; the next one comes when the hover timer runs out.
  if (!Erased) NextCell = NextRelocationCell();
  TBallFairy* fairy = Fairy();
  if (BallKind == 1 && fairy) fairy->AttachTo(this, Cell, {0, 0});
  if (FairyActive()) {
    if (Erased) {
      Erased = 0;
      fairy->LeaveBeforeArrival(1, 1);
    }
    fairy->SetTarget(NextCell);
  }
  if (EnemyCounter()) EnemyCounter()->OnBallShown();
  HoverStep();
}

// The short way to a finished appearance for a ball pushed during it. Unlike AppearedStep it does
// not set osHover.
void TOhaGeltoDama::FinishAppearance() {
  SetVisible(1);
  Sprite->LoopMode = lmLoop;
  SetBodyChip("ohatama1");
  Sprite->SetAlpha(80);
  Sprite->TintRate = 0;
  ShadowSprite->SetAlpha(60);
  HideSparks();
  RelocTimer = RelocPeriod;
  NextCell = NextRelocationCell();
  TBallFairy* fairy = Fairy();
  if (BallKind == 1 && fairy) fairy->AttachTo(this, Cell, {0, 0});
  if (FairyActive()) fairy->SetTarget(NextCell);
  if (EnemyCounter()) EnemyCounter()->OnBallShown();
  HoverStep();
}

void TOhaGeltoDama::HoverStep() {
  if (++BobCounter > 119) BobCounter = 0;
  // One bob lasts 120 frames: level for counts 0 to 30, one pixel up to 60, two up to 90, one
  // again to 119.
  BobY = BobCounter <= 30 ? 0 : BobCounter <= 60 ? -1 : BobCounter <= 90 ? -2 : -1;
  Sprite->Animate();
  ShadowSprite->Animate();
  UpdateSprites();
  ColourStepOnce();
  // The ball does not move here. It changes its mind about the next cell, and the fairy shows the
  // new choice.
  if (--RelocTimer <= 0) {
    NextCell = NextRelocationCell();
    if (FairyActive()) {
      Fairy()->SetTarget(NextCell);
      Fairy()->RequestAppear();
    }
    RelocTimer = RelocPeriod;
  }
}

// The point is taken before HopFrame goes up, so frames 0 to HopFrames are all shown and a hop
// lasts HopFrames + 1 steps. With speed -6 and gravity 0.5 the body climbs 39 pixels and is back
// at -6 after 25 steps.
void TOhaGeltoDama::HopStep(bool Scripted) {
  TPoint p = HopPointOf({HopStartX, HopStartY}, {HopTargetX, HopTargetY}, HopFrame, HopFrames);
  X = p.X;
  Y = p.Y;
  PlaceShadow(1);
  Height += VSpeed;
  VSpeed += Gravity;
  ++HopFrame;
  if (!Scripted && HopsDone == 0 && FairyActive()) Fairy()->LeaveBeforeArrival(HopFrame, HopFrames);
  const bool ended = HopFrame > HopFrames;
  if (ended) {
    VSpeed = 0;
    // Puts the body at exactly the resting height, whatever the steps added up to.
    Height = -6.0;
  }
  if (Scripted) {
    if (ended) {
      if (HopsDone != 0) {
        FadeTimer = 20;
        State = osScriptedWait;
      } else {
        // The scripted hop also ends with a smaller one on the spot, then the wait before the
        // fade.
        HopsDone = 1;
        StartHop(TargetCell, -3.0);
        State = osScriptedHop;
      }
    }
  } else if (ended) {
    State = osHopEnd;
  }
  UpdateSprites();
  ColourStepOnce();
  if (!Scripted) {
    // Over a wall the ball shows red for the frame.
    TRect r;
    TGeltoOsara* s = Scene();
    if (s && s->HitLayerRect({Sprite->X, Sprite->Y}, 0, r)) {
      // Follows ColourStepOnce, which would otherwise replace the red.
      Sprite->TintColor = 0x0000FF;
      Sprite->TintRate = 80;
    }
  }
}

void TOhaGeltoDama::Launch() {
  BobCounter = 0;
  VX = VY = 0;
  switch (Direction) {
    case dirLeft: VX = -3; break;
    case dirUp: VY = -3; break;
    case dirRight: VX = 3; break;
    case dirDown: VY = 3; break;
    default: break;
  }
  bool slow = false;
  LaunchAccelerationOf(PushDir, Direction, AX, AY, slow);
  // Scales the 3 pixels a sub-step to 1.8.
  if (slow) VY *= 0.6;
  LaunchDelay = Backward == 1 ? 4 : 0;
  if (EnemyCounter()) EnemyCounter()->OnBallLaunched(this, PushDir, Backward);
}

// Example: launched right at 3 with acceleration -2, the offsets from the launch point are 3, 4,
// 3, 0, -5. The first four count as backswing, the fifth does not. Meanwhile walls do not end the
// shot and blocks are ignored.
bool TOhaGeltoDama::InBackswing() const {
  if (Backward != 1) return false;
  switch (Direction) {
    case dirLeft: return HopStartX >= X;
    case dirUp: return HopStartY >= Y;
    case dirRight: return HopStartX <= X;
    case dirDown: return HopStartY <= Y;
    default: return false;
  }
}

void TOhaGeltoDama::ShotEnds() {
  PlaySound("pushtama");
  State = osRelocStart;
}

void TOhaGeltoDama::FlightSubStep() {
  // Limited before the move, so the acceleration can't make a sub-step longer than 10 pixels on
  // either axis.
  VX = std::clamp(VX, -10.0, 10.0);
  VY = std::clamp(VY, -10.0, 10.0);
  X += VX;
  Y += VY;
  PlaceShadow(0);
  VX += AX;
  VY += AY;
  // A push in mid-hop leaves another height; the shot flies at the resting one.
  Height = -6.0;
  UpdateSprites();
  ColourStepOnce();
  // The wall test uses the point where the body is drawn, not the ground point.
  const TPoint p{RoundInt(X), RoundInt(Y + Height) + BobY};
  TRect r;
  TGeltoOsara* s = Scene();
  bool wall = s && s->HitLayerRect(p, 0, r) && !InBackswing();
  // A map with a gap in its walls would let the shot fly for ever.
  bool gone = X < -kMargin || Y < -kMargin || X >= kFieldWidth + kMargin || Y >= kFieldHeight + kMargin;
  // Leaving the field ends the shot even during the backswing, which excuses only walls.
  if (wall || gone) {
    if (EnemyCounter()) EnemyCounter()->OnBallMissed();
    State = osShotEnded;
    ShotEnds();
  }
}

void TOhaGeltoDama::HitCheck() {
  HitThisStep = 0;
  if (State != osFlight || BallKind == 2) return;
  // The second kind hits with twice the radius, but only inside this check; the end of the method
  // puts 3 back.
  HitRadius = BallKind == 1 ? 6 : 3;
  if (LastLifeLost != 1 && Board) {
    const int count = Board->MoverCount();
    // The live count is tested as well, because handling a hit may shorten the board's list.
    // Movers added meanwhile are not visited.
    for (int i = 0; i < count && i < Board->MoverCount(); ++i) {
      TMover* m = Board->GetMover(i);
      // Set anew for each mover, since HitTest takes the key by reference.
      int key = hgEnemy;
      if (m->HitTest(this, key) == -1) continue;
      if (InBackswing() && m->HandleMessage(msgIsBlock)) continue;
      if (!m->HandleMessage(msgBallHit)) continue;
      // The loop goes on, so one sub-step can hit several enemies; the broadcast below is still
      // sent once.
      State = osRelocStart;
      HitThisStep = 1;
      HitEffects(m);
    }
  }
  if (HitThisStep == 1) {
    int index = -1;
    Osara->Broadcast(msgEnemyHit, index);
  }
  HitRadius = 3;
}

// Runs after the enemy has handled msgBallHit and picks the effect by its HitReaction. Flashes
// appear midway between the two drawn bodies, the defeat ring on the enemy's ground point.
void TOhaGeltoDama::HitEffects(TMover* Enemy) {
  TCustomEnemy* target = AsEnemy(Enemy);
  if (!target) return;
  TPoint mine = SpritePos();
  TPoint theirs;
  target->GetSpritePos(theirs);
  TPoint m = MidPointOf(mine.X, mine.Y, theirs.X, theirs.Y);
  switch (target->HitReaction) {
    case hrDefeated: {
      Osara->RequestEffect(fxDefeatFlash, m, m.X, m.Y);
      TPoint h;
      Enemy->GetHitPosition(h);
      Osara->RequestEffect(fxDefeatRing, h, h.X, h.Y);
      return;
    }
    case hrSurvived: Osara->RequestEffect(fxHitFlash, m, m.X, m.Y); return;
    case hrBlocked: Osara->RequestEffect(fxBlockFlash, m, m.X, m.Y); return;
    default: return;
  }
}

void TOhaGeltoDama::EraseStart() {
  Timer = 2;
  Sprite->TintColor = 0xFFFFFF;
  Sprite->TintRate = 0;
  Sprite->SetAlpha(80);
  ShadowSprite->SetAlpha(60);
  State = osWhitening;
  // Off for the game, still on the screen.
  SetVisible(0);
  Sprite->SetVisible(1);
  ShadowSprite->SetVisible(1);
  PlaySound("erasetama");
  Erased = 1;
}

void TOhaGeltoDama::WhiteningStep() {
  if (Timer > 0) --Timer;
  if (Timer < 1) {
    Timer = 2;
    // Adds 10 every second frame; the rate passes 100 at the eleventh step, 22 frames after the
    // start.
    Sprite->TintRate += 10;
  }
  if (Sprite->TintRate <= 100) return;
  Sprite->TintRate = 0;
  Sprite->LoopMode = lmOnce;
  SetBodyChip("erasetama1");
  if (Board) {
    const int count = Board->MoverCount();
    for (int i = 0; i < count && i < Board->MoverCount(); ++i) {
      TMover* m = Board->GetMover(i);
      if (!m->HandleMessage(msgIsSmallBall)) continue;
      // Uses the place where the ball broke, so it has to run before ShatterStep moves the ball.
      if (auto* ball = dynamic_cast<TChibiGeltoDama*>(m)) ball->Scatter(RoundInt(X), RoundInt(Y));
    }
    // The collection starts over from zero for the scattered small balls.
    Board->SmallBallsCollected = 0;
  }
  if (EnemyCounter()) EnemyCounter()->OnBallBroken();
  PlaySound("tamabreak");
  State = osShatter;
}

void TOhaGeltoDama::ShatterStep() {
  ShadowSprite->SetAlpha(std::max(ShadowSprite->Alpha - 5, 0));
  Sprite->Animate();
  // The chip plays once, so its end marks the end of the breaking.
  if (!Sprite->AnimEnded) return;
  Sprite->SetVisible(0);
  ShadowSprite->SetVisible(0);
  State = osHidden;
  // The hidden ball moves to the cell already chosen as its next one and will reappear there.
  Cell = TargetCell = NextCell;
  RestAt(Cell);
  UpdateSprites();
}
