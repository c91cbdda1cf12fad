/*
 * Scrolls a playfield view by keeping a working scroll of its own and copying it to the view in
 * Apply. Attach records the view's geometry and must come before the other calls; Detach writes it
 * back. Update runs one step of the current mode. Following and panning both set a target scroll
 * and signed steps, and share MoveToward to get there.
 */
#include "game/EndingCamera.h"

#include "framework/Rounding.h"
#include "game/GeltoOsara.h"
#include "game/Mover.h"
#include "sprites/SpriteScreen.h"

namespace {
constexpr int32_t kFollowStep = 99999;  // a follow step jumps straight to its target
}  // namespace

void TGeltoCamera::Attach(TGeltoOsara* AScene, const TRect& AWorld) {
  Mode = cmIdle;
  Scene = AScene;
  Target = TDangoHandle<TMover>(AScene ? AScene->GetPlayer() : nullptr);
  AppScreen = AScene ? AScene->AppScreen : nullptr;
  View = AScene ? AScene->GameScreen.get() : nullptr;
  if (!View) return;
  CenterX = View->Width / 2;
  CenterY = View->Height / 2;
  // The working scroll starts from the view's own scroll.
  ScrollX = View->ScrollX;
  ScrollY = View->ScrollY;
  ViewWidth = View->Width;
  ViewHeight = View->Height;
  // These must be read before SetViewSize or CenterView changes the view, or Detach would restore
  // the narrowed window.
  SavedScrollX = View->ScrollX;
  SavedScrollY = View->ScrollY;
  SavedX = View->X;
  SavedY = View->Y;
  SavedWidth = View->Width;
  SavedHeight = View->Height;
  StepX = StepY = 1;
  LockX = LockY = 0;
  Delay = DelayCounter = 0;
  World = AWorld;
  ComputeBounds();
  TargetScrollX = TargetScrollY = 0;
  PanFinished = 0;
  Attached = 1;
}

// World's edges are inclusive, hence the + 1: a right edge of 1151 and a view 110 wide give a
// largest scroll of 1042, which shows columns 1042 to 1151. SetViewSize has to call this again, as
// the maxima depend on the view's size.
void TGeltoCamera::ComputeBounds() {
  MinScrollX = World.Left;
  MinScrollY = World.Top;
  MaxScrollX = World.Right - ViewWidth + 1;
  MaxScrollY = World.Bottom - ViewHeight + 1;
}

void TGeltoCamera::Detach() {
  if (!Attached || !View) return;
  Mode = cmIdle;
  SetViewSize(SavedWidth, SavedHeight);
  ScrollX = SavedScrollX;
  ScrollY = SavedScrollY;
  View->X = SavedX;
  View->Y = SavedY;
  Apply();
}

void TGeltoCamera::SetViewSize(int Width, int Height) {
  if (!Attached || !View) return;
  View->SetSize(Width, Height);
  ViewWidth = Width;
  ViewHeight = Height;
  ComputeBounds();
}

// Uses the view's current size, so call it after SetViewSize. The rectangles are inclusive, hence
// each - 1.
void TGeltoCamera::CenterView() {
  if (!Attached || !View || !AppScreen) return;
  const TPoint c = RectCenter({0, 0, AppScreen->Width - 1, AppScreen->Height - 1});
  const TRect r = CenterRectAt(c.X, c.Y, {0, 0, View->Width - 1, View->Height - 1});
  View->X = r.Left;
  View->Y = r.Top;
}

void TGeltoCamera::SetScroll(int X, int Y) {
  if (!Attached) return;
  ScrollX = X;
  ScrollY = Y;
}

void TGeltoCamera::SetDelay(int N) {
  if (!Attached) return;
  Delay = DelayCounter = N;
}

// A target at X 600 held at CenterX 55 needs a scroll of 545. With no target the current scroll is
// returned, so ChooseSteps picks 0 and the view stays put.
TPoint TGeltoCamera::FollowTarget() const {
  TMover* t = Target.Get();
  if (!t) return {ScrollX, ScrollY};
  return {RoundInt(t->X) - CenterX, RoundInt(t->Y) - CenterY};
}

void TGeltoCamera::ChooseSteps(const TPoint& T) {
  StepX = T.X < ScrollX ? -kFollowStep : T.X > ScrollX ? kFollowStep : 0;
  StepY = T.Y < ScrollY ? -kFollowStep : T.Y > ScrollY ? kFollowStep : 0;
}

void TGeltoCamera::StartFollow() {
  if (!Attached) return;
  const TPoint t = FollowTarget();
  TargetScrollX = t.X;
  TargetScrollY = t.Y;
  ChooseSteps(t);
  Mode = cmFollow;
  PanFinished = 0;
}

// Step serves both axes and its sign must point toward the target: an axis already at or past the
// target in that direction is set to it on the first step. The zeroed DelayCounter makes the first
// PanStep move at once.
void TGeltoCamera::PanTo(int TargetX, int TargetY, int ADelay, int Step) {
  if (!Attached) return;
  Mode = cmPan;
  PanFinished = 0;
  DelayCounter = 0;
  Delay = ADelay;
  TargetScrollX = TargetX;
  TargetScrollY = TargetY;
  StepX = StepY = Step;
}

void TGeltoCamera::Update() {
  if (!Attached) return;
  switch (Mode) {
    case cmFollow: FollowStep(); break;
    case cmPan: PanStep(); break;
    default: break;
  }
  Apply();
}

void TGeltoCamera::Apply() {
  if (!Attached || !View) return;
  View->ScrollX = ScrollX;
  View->ScrollY = ScrollY;
}

void TGeltoCamera::FollowStep() {
  const TPoint t = FollowTarget();
  TargetScrollX = t.X;
  TargetScrollY = t.Y;
  ChooseSteps(t);
  // Only the bound on the side being moved to is checked. From scroll 0, a target of -25 gives a
  // negative step and is raised to a MinScrollX of 0, so the view stays at the edge.
  if (StepX < 0) {
    if (TargetScrollX < MinScrollX) TargetScrollX = MinScrollX;
  } else if (TargetScrollX > MaxScrollX) {
    TargetScrollX = MaxScrollX;
  }
  if (StepY < 0) {
    if (TargetScrollY < MinScrollY) TargetScrollY = MinScrollY;
  } else if (TargetScrollY > MaxScrollY) {
    TargetScrollY = MaxScrollY;
  }
  if (LockX == 1) StepX = 0;
  if (LockY == 1) StepY = 0;
  MoveToward();
  PanFinished = 1;
}

// With a Delay of 5 the counter lets every fifth call through after the first. The pan ends only
// when both axes have arrived.
void TGeltoCamera::PanStep() {
  if (--DelayCounter > 0) return;
  DelayCounter = Delay;
  if (!MoveToward()) {
    PanFinished = 1;
    Mode = cmIdle;
  }
}

// A step that reaches or passes the target is cut back to it, which is why the huge follow step
// lands exactly. An axis that arrives early is held the same way while the other goes on: at
// target 110 with step -1 it goes to 109 and back to 110. An axis with step 0 counts as arrived.
bool TGeltoCamera::MoveToward() {
  bool shortX = false, shortY = false;
  ScrollX += StepX;
  if (StepX != 0) {
    if ((StepX < 0 && ScrollX <= TargetScrollX) || (StepX > 0 && ScrollX >= TargetScrollX)) {
      ScrollX = TargetScrollX;
    } else {
      shortX = true;
    }
  }
  ScrollY += StepY;
  if (StepY != 0) {
    if ((StepY < 0 && ScrollY <= TargetScrollY) || (StepY > 0 && ScrollY >= TargetScrollY)) {
      ScrollY = TargetScrollY;
    } else {
      shortY = true;
    }
  }
  return shortX || shortY;
}
