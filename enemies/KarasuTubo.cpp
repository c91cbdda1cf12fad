/*
 * Plays the scene in which the crow carries a pot in, drops it, flies on and wakes the golem. The
 * pot and the crow each run their own state machine: the crow sets the pot's state and, while
 * carrying, its position, and the pot handles its fall and its breaking by itself. The crow's part
 * is driven by PotStep, which hands each flight over to the general waypoint states and gets
 * control back through ReturnState. The pot's pieces are separate actors created in advance and
 * thrown when it shatters.
 */
#include "enemies/KarasuTubo.h"

#include "enemies/GeltoEnemies.h"
#include "enemies/Karasues.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "game/Hamons.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

// The run: the crow comes in at (-30, 56) with the pot 43 pixels below it
// and flies 108 pixels right, twice.
constexpr int32_t kPotFlyHeight = 43;
constexpr double kRunStartX = -30.0, kRunStartY = 56.0;
// From x = -30 the first leg ends at 78, where the pot is dropped, and the second at 186.
constexpr int32_t kRunLeg = 108;
constexpr int32_t kRunDelay = 60;
constexpr int32_t kDropPause = 15;
constexpr int32_t kExitWait = 30;

constexpr const char* kStuff[] = {"tb_stuff1", "tb_stuff2", "tb_stuff3", "tb_stuff4", "tb_stuff5", "tb_stuff6"};
constexpr const char* kBits[] = {"tb_stuff7", "tb_stuff8", "tb_stuff9", "tb_stuff10", "tb_water1"};

}  // namespace

// ------------------------------------------------------------ the pot

TKarasuTubo::TKarasuTubo() {
  Priority = 15;
  HitGroup = hgDebris;
  TypeCode = 33;
  PotGravity = 0.5;
}

// The scene owns the pieces and the pot holds only handles, so they are killed here or they would
// outlive it. A handle whose piece is already gone gives null and is skipped.
TKarasuTubo::~TKarasuTubo() {
  if (Sprite) Sprite->Detach();
  if (Board) Board->RemoveMover(ID);
  for (auto& p : Pieces)
    if (TFallMover* m = p.Get()) m->Kill();
  RippleChips.reset();
}

// Gives null for an index out of range or a piece that does not exist, so callers have just one
// case to test.
TFallMover* TKarasuTubo::Piece(int I) const { return I >= 0 && I < kPieceCount ? Pieces[I].Get() : nullptr; }

void TKarasuTubo::Added() {
  TMover::Added();
  DepthBias = 1;
  Sprite->SetPriority(5);
  PotVelocity = {};
  if (Osara->Screen) Osara->Screen->AddItem(Sprite.get());
  SetVisible(0);
  LoadPotChips();
  // Without a scene and a board no pieces are made; the pot still falls and breaks, but nothing
  // flies off.
  if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara); scene && scene->GetBoard()) {
    for (auto& p : Pieces) {
      auto made = std::make_unique<TFallMover>();
      // The raw pointer is taken before the move, which leaves made empty.
      TFallMover* raw = made.get();
      scene->AddActor(std::move(made));
      p = TDangoHandle<TFallMover>(raw);
    }
  }
  PotState = tsIdle;
}

void TKarasuTubo::LoadPotChips() {
  Chips = Osara->GetChips("boss1.spr");
  Sprite->SetChip(Chips ? Chips->ChipByName("tubo1") : nullptr);
  Sprite->LoopMode = lmOnce;
  Sprite->SetPriority(1);
  Sprite->SetAlpha(100);
  RippleChips = Osara->GetChips("hamon2.spr");
}

void TKarasuTubo::UpdateSprites() {
  if (!Sprite) return;
  Sprite->SetX(RoundInt(AnchorX + PotOffset.dx));
  Sprite->SetY(RoundInt(AnchorY + PotOffset.dy));
}

void TKarasuTubo::SetVisible(uint8_t Value) {
  TMover::SetVisible(Value);
  if (Sprite) Sprite->SetVisible(Value);
}

// The middle of a 12-pixel cell: without a board, cell (2, 3) gives (24, 36) and then (30, 42).
void TKarasuTubo::CellToAnchor(const TPoint& C, TPoint& P) {
  P = {C.X * 12, C.Y * 12};
  if (Board) Board->CellToPixel(C, P);
  P.X += 6;
  P.Y += 6;
}

// The sprite's own priority stays at 1 whatever Z is.
void TKarasuTubo::SetDrawOrder(int32_t Z) {
  TMover::SetDrawOrder(Z);
  if (Sprite) Sprite->SetPriority(1);
}

// Takes a place on the screen and stores it relative to the anchor. The anchor therefore has to be
// set first; moving it afterwards would move the pot as well.
void TKarasuTubo::SetSpritePos(double PX, double PY) { PotOffset = {PX - AnchorX, PY - AnchorY}; }

// Only prepares the fall: the next tick shows the pot at this place and the one after starts
// moving it.
void TKarasuTubo::Drop(double PX, double PY, int32_t Floor) {
  PotState = tsDropStart;
  SetSpritePos(PX, PY);
  FloorY = Floor;
  PotVelocity = {};
}

void TKarasuTubo::Tick() {
  if (!Active) return;
  switch (PotState) {
    case tsCarryStart:
      if (Sprite) Sprite->SetChip(Chips ? Chips->ChipByName("tubo1") : nullptr);
      SetVisible(1);
      PotState = tsCarried;
      UpdateSprites();
      return;
    case tsCarried: UpdateSprites(); return;
    case tsDropStart:
      SetVisible(1);
      UpdateSprites();
      PotState = tsFalling;
      return;
    case tsFalling:
      // Moves first and then speeds up, so the first falling tick does not move the pot. With a
      // gravity of 0.5 the drop of 15 pixels reaches 14 on the eighth tick and passes the floor on
      // the ninth.
      PotOffset.dy += PotVelocity.dy;
      PotOffset.dx += PotVelocity.dx;
      PotVelocity.dy += PotGravity;
      if (RoundInt(AnchorY + PotOffset.dy) >= FloorY) {
        // Puts the pot exactly on the floor, as the last step usually overshoots it.
        SetSpritePos(RoundInt(AnchorX + PotOffset.dx), FloorY);
        PotState = tsBreaking;
      }
      UpdateSprites();
      return;
    case tsBreaking:
      if (Sprite) Sprite->Animate();
      // A pot without its frames has nothing to play: it breaks at once.
      if (!Sprite || !Sprite->Chip || Sprite->AnimEnded == 1) {
        // The whole pot disappears in the same tick in which its pieces start.
        SetVisible(0);
        PotState = tsShatter;
        AnchorY += 1.0;
        ShatterPot();
        PotState = tsDone;
        if (Osara && Osara->QD) Osara->QD->PlaySound("snd001");
      }
      return;
    case tsShatter:
      AnchorY += 1.0;
      ShatterPot();
      PotState = tsDone;
      return;
    default: return;
  }
}

// Throws piece 0 and 1 as the two halves, 2 to 7 as one of each kind in kStuff, 8 to 20 as random
// picks from kBits and 21 as the ripple. Their floor lies 30 pixels below the place of the break.
void TKarasuTubo::ShatterPot() {
  const int32_t e = RoundInt(AnchorX + PotOffset.dx), f = RoundInt(AnchorY + PotOffset.dy);
  const int32_t floor = f + 30;
  auto launch = [&](int I, const std::shared_ptr<TSpriteChips>& Set, const char* Frame, double PX, double PY,
                    int32_t SX, int32_t SY, double VX, double VY, double G) {
    TFallMover* p = Piece(I);
    // A missing piece is left out without stopping the others.
    if (!p) return;
    p->SetFrame(Set, Frame);
    p->SetX(PX);
    p->SetY(PY);
    p->Launch(SX, SY, floor, 20, VX, VY, G);
  };
  launch(0, Chips, "tubo_l", AnchorX - 5, AnchorY, e, f, -0.3, -2.0, 0.3);
  launch(1, Chips, "tubo_r", AnchorX + 5, AnchorY, e, f, 0.3, -2.0, 0.3);
  for (int i = 2; i <= 7; ++i) {
    // Sideways from -1.0 to 0.8 and upwards from 1.0 to 2.8. Each random number gets its own
    // constant, which fixes the order of the draws; among call arguments C++ leaves it open.
    const double vx = (Random(10) - 5) / 5.0;
    const double vy = -(Random(10) / 5.0) - 1;
    const int32_t dy = Random(5) - 2;
    const int32_t dx = Random(5) - 2;
    launch(i, Chips, kStuff[i - 2], AnchorX, AnchorY, e + dx, f + dy, vx, vy, 0.3);
  }
  for (int i = 8; i <= 20; ++i) {
    const int k = Random(5);
    // Wider and faster than the pieces above: sideways from -2.0 to 1.8, upwards from 2.0 to 3.75.
    const double vx = (Random(20) - 10) / 5.0;
    const double vy = -(Random(8) / 4.0) - 2;
    const int32_t dy = Random(5) - 2;
    const int32_t dx = Random(5) - 2;
    launch(i, Chips, kBits[k < 0 || k > 4 ? 0 : k], AnchorX, AnchorY + 2.0, e + dx, f + dy, vx, vy, 0.3);
  }
  launch(21, RippleChips, "hamon2", AnchorX, AnchorY + 3.0, e, f, 0.0, -0.1, 0.05);
}

// ------------------------------------------------------------ the crow's run

void TKarasu::CreatePot() {
  auto* scene = dynamic_cast<TGeltoOsara*>(Osara);
  if (!scene || !scene->GetBoard()) return;
  auto made = std::make_unique<TKarasuTubo>();
  TKarasuTubo* raw = made.get();
  scene->AddActor(std::move(made));
  Pot = TDangoHandle<TKarasuTubo>(raw);
  // Set only once the pot really exists; the early return leaves it alone.
  PotCreated = 1;
}

// Clears the handle as well, so later steps find no pot and skip it.
void TKarasu::FreePot() {
  if (TKarasuTubo* p = Pot.Get()) p->Kill();
  Pot = {};
}

// A hidden or gone crow starts waiting at once. One that is on the field is told to leave first,
// and the run stays pending until EnterPotWait picks it up.
void TKarasu::ArmPotRun() {
  PotDelay = kRunDelay;
  if (CrowState == ksHidden || CrowState == ksGone) {
    CrowState = ksPotWait;
    PotStep();
  } else if ((CrowState >= ksAppear && CrowState <= ksVanish) || CrowState == ksLeave) {
    Leaving = 1;
    PotRunPending = 1;
  }
}

// Returns true when it has taken over the crow, so the caller must not choose another state after
// that.
bool TKarasu::EnterPotWait() {
  if (CrowMode != kmTuboDemo || PotRunPending != 1) return false;
  CrowState = ksPotWait;
  PotStep();
  return true;
}

void TKarasu::StartPotRun() {
  CarryingPot = 1;
  PotRunPending = 0;
  Leaving = 0;
  if (TKarasuTubo* p = Pot.Get()) p->PotState = tsCarryStart;
  FlyHeight = kPotFlyHeight;
  // Lifts the crow 43 pixels above its ground point from the first frame, without a climb.
  ArcOffset = {0, -static_cast<double>(kPotFlyHeight)};
  BounceOffset = {};
  X = kRunStartX;
  Y = kRunStartY;
  WaypointIndex = 0;
  ClearWaypoints();
  AppendWaypoint({RoundInt(X) + kRunLeg, RoundInt(Y)}, dirRight, FlySpeed);
  // Where the flight continues once the waypoint is reached; it has to be set before Step starts
  // the leg.
  ReturnState = ksPotArrive;
  CrowState = ksChooseLeg;
  SetVisible(1);
  Step();
}

// Releases the pot at the same offset from the crow's sprite that CarryPot uses, so it does not
// jump. The floor is 15 pixels below that point. The run goes on even without a pot.
void TKarasu::DropPot() {
  TKarasuTubo* p = Pot.Get();
  if (p && Sprite) {
    const double x = Sprite->X + 1, y = Sprite->Y;
    p->Drop(x, y + 9, RoundInt(y + 24));
  }
  CrowState = ksPotPause;
  FadeTimer = kDropPause;
}

void TKarasu::PotExitPath() {
  if (TKarasuTubo* p = Pot.Get()) p->PotState = tsCarried;
  FlyHeight = kPotFlyHeight;
  ArcOffset = {0, -static_cast<double>(kPotFlyHeight)};
  BounceOffset = {};
  WaypointIndex = 0;
  ClearWaypoints();
  AppendWaypoint({RoundInt(X) + kRunLeg, RoundInt(Y)}, dirRight, FlySpeed);
  ReturnState = ksPotExitWait;
  CrowState = ksChooseLeg;
  // Set now but counted only in ksPotExitWait, after the leg has been flown.
  FadeTimer = kExitWait;
  Step();
}

// The anchor is written before SetSpritePos, which subtracts it.
void TKarasu::CarryPot() {
  TKarasuTubo* p = Pot.Get();
  if (!p || !Sprite) return;
  p->AnchorX = X;
  p->AnchorY = Y - 1.0;
  p->SetSpritePos(Sprite->X + 1, Sprite->Y + 9);
}

// Covers only the states of the run and ignores the others. Where it calls itself, the next state
// acts in the same tick.
void TKarasu::PotStep() {
  switch (CrowState) {
    case ksPotWait:
      // With a delay of 60, sixty calls only count and the next one starts the run.
      if (PotDelay > 0) {
        --PotDelay;
        return;
      }
      StartPotRun();
      return;
    case ksPotArrive:
      CrowState = ksPotDrop;
      PotStep();
      return;
    case ksPotDrop: DropPot(); return;
    case ksPotPause:
      --FadeTimer;
      // The 15th call ends the pause, and the crow flies on with the call after it.
      if (FadeTimer <= 0) CrowState = ksPotLeave;
      return;
    case ksPotLeave:
      CrowState = ksPotExit;
      PotStep();
      return;
    case ksPotExit: PotExitPath(); return;
    case ksPotExitWait:
      --FadeTimer;
      if (FadeTimer <= 0) CrowState = ksWakeGolem;
      return;
    case ksWakeGolem: {
      if (Osara) {
        int index = 0;
        Osara->Broadcast(msgWakeGolem, index);
      }
      // This state has no case here, so the golem is woken once a run.
      CrowState = ksPotDone;
      return;
    }
    default: return;
  }
}
