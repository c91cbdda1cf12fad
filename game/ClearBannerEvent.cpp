/*
 * Counts down a stage's delay, shows two text screens with moving stripes and random sparkles,
 * then hands over to the tally. StartScene builds the screens and sprites, sets the counters and
 * activates; from then on Tick moves Phase from waiting through starting to showing. ShowStep sets
 * Holding once its frames are used up, and Tick then counts Hold down while the animation goes on.
 * TSparkleSlots reuses a fixed set of sprites, with SparkleBusy marking the slots in play.
 */
#include "game/ClearBannerEvent.h"

#include <cmath>

#include "framework/Random.h"
#include "framework/Rounding.h"
#include "game/GeltoOsara.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {
constexpr int kWidth = 156;
constexpr int kSparkleCentreX = 80;
constexpr int kSparkleCentreY = 60;

// One row of the image in a colour ($00BBGGRR), from x 0 up to, not
// including, Right; rows and columns outside the image are left alone.
void FillRow(TBitmap& Image, int Y, int Right, TColor Colour) {
  if (Y < 0 || Y >= Image.Height()) return;
  const int right = Right < Image.Width() ? Right : Image.Width();
  uint8_t* p = Image.ScanLine(Y);
  const uint8_t r = Colour & 0xFF, g = (Colour >> 8) & 0xFF, b = (Colour >> 16) & 0xFF;
  for (int x = 0; x < right; ++x) {
    p[3 * x] = b;
    p[3 * x + 1] = g;
    p[3 * x + 2] = r;
  }
}
}  // namespace

// ------------------------------------------------------------ sparkles

void TSparkleSlots::Create(const TGeltoOsaraEvent& Scene, TSpriteScreen* Screen) {
  // Releasing first lets Create be called again on filled slots. With a null Screen the caller has
  // to attach the sprites, as StartScene does for the banner.
  Release();
  SparkleChips = Scene.SharedChips("fairly.spr");
  for (auto& s : Sparkles) {
    s = Scene.NewSprite(0);
    if (Screen) Screen->AddItem(s.get());
  }
  SparkleBusy.fill(0);
}

void TSparkleSlots::Release() {
  for (auto& s : Sparkles) FreeSceneItem(s);
  SparkleBusy.fill(0);
  SparkleChips.reset();
}

void TSparkleSlots::HideAll() {
  for (auto& s : Sparkles)
    if (s) s->SetVisible(0);
}

int TSparkleSlots::BusyCount() const {
  int n = 0;
  for (uint8_t b : SparkleBusy) n += b;
  return n;
}

void TSparkleSlots::Step(bool Start, int MaxLength) {
  if (Start) {
    const double angle = Random(10) + RandomReal();
    const int length = Random(MaxLength);
    const int x = RoundInt(kSparkleCentreX + length * std::cos(angle));
    const int y = RoundInt(kSparkleCentreY + length * std::sin(angle));
    for (int i = 0; i < kSlots; ++i) {
      if (SparkleBusy[static_cast<size_t>(i)] || !Sparkles[static_cast<size_t>(i)]) continue;
      // Each free slot is passed over half the time, so a call may start no sparkle even with
      // slots free: with three free, about one call in eight. The break keeps it to one new
      // sparkle a call.
      if (Random(100) >= 50) continue;
      TSprite& s = *Sparkles[static_cast<size_t>(i)];
      SparkleBusy[static_cast<size_t>(i)] = 1;
      s.SetChip(TGeltoOsaraEvent::ChipOf(SparkleChips, "flash1"));
      s.LoopMode = lmOnce;
      s.SetX(x);
      s.SetY(y);
      s.SetVisible(1);
      break;
    }
  }
  for (int i = 0; i < kSlots; ++i) {
    auto& s = Sparkles[static_cast<size_t>(i)];
    if (!s || !s->Visible) continue;
    s->Animate();
    // Without its picture a sparkle ends at once.
    if (!s->Chip || s->AnimEnded) {
      s->SetVisible(0);
      SparkleBusy[static_cast<size_t>(i)] = 0;
    }
  }
}

// ------------------------------------------------------------ the banner

TGeltoStageClearLogo::TGeltoStageClearLogo() = default;

TGeltoStageClearLogo::~TGeltoStageClearLogo() { ReleaseSceneResources(); }

// Both values are counted in Tick calls. On a default stage the 20th Tick ends the wait, the 21st
// freezes play and starts the sound, ticks 22 to 71 are the 50 show frames, and the 81st stops the
// scene and requests the tally.
void TGeltoStageClearLogo::DelayAndHoldOf(int32_t Stage, int32_t& D, int32_t& H) {
  switch (Stage) {
    case 7: case 8: D = 20; H = 140; break;
    case 23: D = 40; H = 10; break;
    case 28: D = 790; H = 140; break;
    default: D = 20; H = 10; break;
  }
}

void TGeltoStageClearLogo::CreateSceneResources() {
  ReleaseSceneResources();
  for (auto& s : LogoScreens) s = NewTextScreen(kWidth, 40, 0, 2);
  Sparkles.Create(*this, nullptr);
}

void TGeltoStageClearLogo::ReleaseSceneResources() {
  for (auto& s : LogoScreens) FreeSceneItem(s);
  Sparkles.Release();
}

void TGeltoStageClearLogo::StartScene() {
  TGeltoOsara* owner = Owner();
  TSpriteScreen* game = GameScreen();
  if (!owner || !game) return;
  // 1.
  CreateSceneResources();
  for (auto& s : LogoScreens) game->AddItem(s.get());
  for (auto& s : Sparkles.Sparkles) game->AddItem(s.get());
  // 2.
  DelayAndHoldOf(owner->CurrentStage, Delay, Hold);
  // 3.
  Holding = 0;
  ShowFrames = 50;
  Phase = phWaiting;
  StripeOffset = 999;
  StripeTimer = 2;
  Activate();
  // 4. Drawn into the screens' pictures, so that the stripes fill the letters.
  const int size = FontYOffset(2, 16);
  LogoScreens[0]->ShowText(0, 25, owner->StageCaption(owner->CurrentStage), size, kYellow, 0, txaCenter);
  LogoScreens[1]->ShowText(0, 45, " クリア！", size, kYellow, 0, txaCenter);
  for (auto& s : LogoScreens) s->Visible = 0;
}

void TGeltoStageClearLogo::Tick() {
  if (!Active) return;
  // 1.
  if (Holding == 1) {
    if (Hold > 0) --Hold;
    if (Hold < 1) {
      StopScene();
      if (TGeltoOsara* owner = Owner()) owner->RequestTally();
      // Leaving here matters: StopScene has released the logo screens that ShowStep would go on to
      // use.
      return;
    }
  }
  // 2.
  switch (Phase) {
    case phWaiting:
      if (!Holding && Delay > 0) --Delay;
      if (Delay < 1) Phase = phStarting;
      break;
    case phStarting:
      Phase = phShowing;
      if (TGeltoOsara* owner = Owner()) owner->FreezeForClearBanner();
      PlaySound("clear");
      break;
    default:
      ShowStep();
      break;
  }
}

void TGeltoStageClearLogo::ShowStep() {
  for (auto& s : LogoScreens) s->Visible = 1;
  --ShowFrames;
  --StripeTimer;
  // StripeTimer goes 2, 1, 0, -1, so the stripes move on every third call; the offset runs from
  // 999 down to 1 and starts again at 999.
  if (StripeTimer < 0) {
    StripeTimer = 2;
    --StripeOffset;
    if (StripeOffset < 1) StripeOffset = 999;
  }
  PaintStripes(StripeOffset);
  if (ShowFrames < 1) Holding = 1;
  Sparkles.Step(true, 65);
}

// Bands of three rows alternate, so only Offset % 6 counts. For an image 40 rows high, offset 999
// gives p = 3 and top = 42: rows 42 to 40 are orange but clipped, 39 to 37 yellow, 36 to 34
// orange. Offset 998 puts yellow on 38 to 36, one row nearer row 0. Offset must not be negative,
// as a negative remainder would leave the last rows unpainted.
void TGeltoStageClearLogo::PaintStripesInto(TBitmap& Image, int32_t Offset) {
  const int p = Offset % 6;
  const int top = Image.Height() - 1 + p;
  for (int y = top; y >= 0; --y) {
    const int band = (top - y) / 3;
    FillRow(Image, y, kWidth, band % 2 == 0 ? kOrange : kYellow);
  }
}

void TGeltoStageClearLogo::PaintStripes(int32_t Offset) {
  for (int i : {1, 0})
    if (LogoScreens[static_cast<size_t>(i)] && LogoScreens[static_cast<size_t>(i)]->Image())
      PaintStripesInto(*LogoScreens[static_cast<size_t>(i)]->Image(), Offset);
}

void TGeltoStageClearLogo::StopScene() {
  ReleaseSceneResources();
  Deactivate();
}
