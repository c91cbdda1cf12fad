/*
 * Plays the ending as a state machine that Tick advances through SequenceState. StageStart sets up
 * the camera window, the player's walk, the fairies, the hidden credit lines and the music, then
 * activates. While the state is endFollow the camera runs and the player can request a pan by
 * message; once the player reports its pan done, the first tune has to end before the credits
 * roll. The credits share the scene's game screen with the playfield, so StartRoll blacks it out
 * first and ClearCredits empties it afterwards. StageEnd and the destructor both undo the setup.
 */
#include "game/Ending.h"

#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/Fairly.h"
#include "game/Gelto.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteScreen.h"

namespace {

constexpr TRect kEndingWorld{0, 0, 1151, 119};
constexpr int kViewWidth = 110, kViewHeight = 70;
constexpr uint8_t kCreditRole = 1;
constexpr int kCreditSize = 7;
constexpr TColor kWhite = 0xFFFFFF;

// The credits screen's image and mask black: an opaque black window.
void FillBlack(TCustomSpriteScreen& S) {
  if (TBitmap* image = S.Image()) FillBitmap(*image, 0);
  if (TBitmap* mask = S.Mask()) FillBitmap(*mask, 0);
}

}  // namespace

// Built on the first call and shared by reference afterwards. The roll's end position and duration
// are fixed values, not worked out from the number of lines, so adding lines means checking both.
const std::vector<std::string>& EndingCreditLines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> l;
    auto blank = [&l](int n) { l.insert(l.end(), static_cast<size_t>(n), " "); };
    l.push_back("企画・ゲームデザイン");
    l.push_back("森野　小春");
    blank(6);
    l.push_back("グラフィック");
    l.push_back("青田　ぽぷら");
    blank(4);
    l.push_back("レベルデザイン");
    l.push_back("まめ大福");
    blank(4);
    l.push_back("テストプレイ");
    l.push_back("こんぺいとう");
    l.push_back("ねじまき丸");
    blank(6);
    l.push_back("音楽・効果音");
    l.push_back("ぴりから");
    blank(6);
    l.push_back("プログラム");
    l.push_back("川辺　灯二");
    blank(8);
    l.push_back("製作");
    l.push_back("ネルマーク");
    return l;
  }();
  return lines;
}

TGeltoEnding::TGeltoEnding() : Camera(std::make_unique<TGeltoCamera>()) {
  Priority = 9999;  // after every other object
  HitGroup = hgEnding;
  TypeCode = 0;
}

TGeltoEnding::~TGeltoEnding() {
  if (Board) Board->RemoveMover(ID);
  if (Camera) Camera->Detach();
  Camera.reset();
  ResetFairies();
  if (Osara) ClearCredits();
  if (Osara && Osara->QD) Osara->QD->StopAll();
  if (TGeltoOsara* s = Scene()) s->ReleaseStageSounds();
}

TGeltoOsara* TGeltoEnding::Scene() const { return dynamic_cast<TGeltoOsara*>(Osara); }

// IsPlaying answers -1 for a sound that is not playing. Without a sound object the result is
// false, so the states that wait for a tune move on instead of waiting forever.
bool TGeltoEnding::SoundPlaying(const char* Name) const {
  return Osara && Osara->QD && Osara->QD->IsPlaying(Name) != -1;
}

void TGeltoEnding::FreezeView() {
  if (TGeltoOsara* s = Scene(); s && s->GameScreen) s->GameScreen->Freeze();
}

// The handles yield null for a fairy that is already gone. Emptying them afterwards makes a second
// call, from the destructor after StageEnd, do nothing.
void TGeltoEnding::ResetFairies() {
  for (auto& f : Fairies) {
    if (TFairly* fairy = f.Get()) {
      fairy->ResetToStageFairy();
      fairy->Kill();
    }
    f = TDangoHandle<TFairly>();
  }
}

void TGeltoEnding::Added() {
  TMover::Added();
  SequenceState = endIdle;
  PanRequested = 0;
  Deactivate();
}

bool TGeltoEnding::HandleMessage(int Code) {
  switch (Code) {
    case msgStageEnd:
      StageEnd();
      return true;
    case msgEndingPan:
      // Moves one pixel left and up every five camera updates until the scroll is (110, 5). From a
      // vertical scroll of 50 that axis needs 45 steps, the last on update 221.
      Camera->PanTo(110, 5, 5, -1);
      PanRequested = 1;
      return true;
    // PanFinished alone is not enough, because the camera also sets it on every follow step.
    case msgIsPanDone: return PanRequested == 1 && Camera->PanFinished == 1;
    default: return false;
  }
}

void TGeltoEnding::StageStart() {
  TGeltoOsara* s = Scene();
  if (!s) return;
  // 1. The window and the camera.
  Camera->Attach(s, kEndingWorld);
  Camera->SetViewSize(kViewWidth, kViewHeight);
  Camera->CenterView();
  Camera->CenterX = kViewWidth / 2;
  Camera->CenterY = kViewHeight / 2;
  // From a scroll of 0 this gives 50, the lowest position a 70-pixel view can take in a world 120
  // pixels high. LockY then keeps following from changing it.
  Camera->SetScroll(Camera->ScrollX, Camera->ScrollY + 50);
  Camera->LockX = 0;
  Camera->LockY = 1;
  Camera->SetDelay(0);
  Camera->StartFollow();
  Camera->Update();
  // 2. The player's walk.
  auto* player = dynamic_cast<TGelto*>(s->GetPlayer());
  Player = TDangoHandle<TGelto>(player);
  if (player) player->EnterEndingMode();
  // 3. The fairies fly along from the player's place.
  const double px = player ? RoundInt(player->X) : 0, py = player ? RoundInt(player->Y) : 0;
  for (auto& f : Fairies) {
    auto fairy = std::make_unique<TFairly>();
    // The raw pointer is taken before the move, since the scene owns the fairy from AddActor on.
    TFairly* raw = fairy.get();
    s->AddActor(std::move(fairy));
    f = TDangoHandle<TFairly>(raw);
    raw->StageStart();
  }
  for (uint8_t i = 0; i < 3; ++i)
    if (TFairly* fairy = Fairies[i].Get()) fairy->StartEndingFlight(i, px, py);
  // 4.
  SequenceState = endFollow;
  PanRequested = 0;
  Counter = 55;
  // 5.
  BuildCredits();
  // 6.
  if (TZaruVU* qd = s->QD) {
    qd->StopAll();
    qd->LoadSound("snd008", platform::JoinPath(s->SoundDir, "snd008.wav"), 1, 0, "STAGE");
    qd->LoadSound("snd009", platform::JoinPath(s->SoundDir, "snd009.wav"), 1, 0, "STAGE");
  }
  // 7.
  Activate();
  if (s->QD) s->QD->PlaySound("snd008");
}

void TGeltoEnding::Tick() {
  if (!Active) return;
  switch (SequenceState) {
    case endFollow: {
      Camera->Update();
      TGelto* player = Player.Get();
      if (!player || player->PanDone != 1) return;
      PanRequested = 0;
      SequenceState = endWaitMusic;
      [[fallthrough]];
    }
    // Both conditions must hold: the counter, starting at 55, drops below 0 on the 56th pass, and
    // the first tune must have ended. The first pass happens in the same Tick that leaves
    // endFollow.
    case endWaitMusic:
      --Counter;
      if (Counter < 0 && !SoundPlaying("snd008")) SequenceState = endStartRoll;
      return;
    case endStartRoll:
      StartRoll();
      SequenceState = endRoll;
      return;
    case endRoll: RollStep(); return;
    case endHoldAfterRoll:
      if (--Counter >= 0) return;
      // ClearCredits ends by unfreezing the screen, so FreezeView has to follow it for the black
      // picture to be held.
      ClearCredits();
      FreezeView();
      Counter = 180;
      SequenceState = endBlack;
      return;
    case endWaitRollMusic:
      if (SoundPlaying("snd009")) return;
      Counter = 120;
      SequenceState = endHoldAfterMusic;
      return;
    case endHoldAfterMusic:
      if (--Counter >= 0) return;
      ClearCredits();
      FreezeView();
      Counter = 60;
      SequenceState = endBlack;
      return;
    case endBlack:
      if (--Counter >= 0) return;
      if (TGeltoOsara* s = Scene()) s->RequestTitleAfterEnding();
      SequenceState = endDone;
      return;
    default: return;
  }
}

void TGeltoEnding::BuildCredits() {
  TGeltoOsara* s = Scene();
  if (!s || !s->GameScreen) return;
  TSpriteScreen& v = *s->GameScreen;
  v.ClearLineColors();
  v.Lines.clear();
  v.HiResText = 1;
  v.DefaultAlign = txaCenter;
  v.TextColor = kWhite;
  v.FontHeight = s->FontYOffset(kCreditRole, kCreditSize);
  v.FontName = s->FontNameForRole(kCreditRole);
  for (const std::string& line : EndingCreditLines()) {
    v.Lines.push_back(line);
    v.AddLineStyle(kWhite, txaCenter);
  }
  v.HiResTextVisible = 0;  // hidden until the roll starts
  // A zero interval updates the roll on every Tick; an interval of N would skip N ticks between
  // updates.
  RollInterval = RollCounter = 0;
}

void TGeltoEnding::ClearCredits() {
  TGeltoOsara* s = Scene();
  if (!s || !s->GameScreen) return;
  TSpriteScreen& v = *s->GameScreen;
  v.ClearLineColors();
  v.Lines.clear();
  v.HiResTextVisible = 0;
  v.RenderText(1);
  v.ScrollX = v.ScrollY = v.TextX = v.TextY = 0;
  FillBlack(v);
  v.Unfreeze();
}

// With the view 70 pixels high the text starts at 73, just below the window, and travels 372
// pixels to -299. The start time is read last, so the time spent on rendering and starting the
// tune is not counted as rolling.
void TGeltoEnding::StartRoll() {
  TGeltoOsara* s = Scene();
  if (!s || !s->GameScreen) return;
  TSpriteScreen& v = *s->GameScreen;
  v.Freeze();
  FillBlack(v);
  v.ScrollX = v.ScrollY = 0;
  v.TextX = 0;
  RollDuration = 45674;
  RollStartY = v.Height + 3;
  RollEndY = -299;
  v.TextY = RollStartY;
  RollDistance = RollStartY - RollEndY;
  v.HiResTextVisible = 1;
  v.RenderText(0);
  if (s->QD) {
    s->QD->StopAll();
    s->QD->PlaySound("snd009");
  }
  RollStartTime = platform::NowMs32();
}

void TGeltoEnding::RollStep() {
  TGeltoOsara* s = Scene();
  if (!s || !s->GameScreen) return;
  if (--RollCounter >= 0) return;
  RollCounter = RollInterval;
  // The roll keeps to the clock, not to the frames, so dropped frames do not stretch it.
  const uint32_t elapsed = platform::NowMs32() - RollStartTime;
  // Halfway, at 22837 ms, d is 186 and TextY is 73 - 186 = -113. The clamp below is needed because
  // the end is detected by d being equal to RollDistance, which a late frame would otherwise
  // overshoot.
  int32_t d = RoundInt(static_cast<double>(elapsed) / RollDuration * RollDistance);
  if (d > RollDistance) d = RollDistance;
  TSpriteScreen& v = *s->GameScreen;
  v.TextY = RollStartY - d;
  v.RenderText(1);
  if (d != RollDistance) return;
  // If the tune is already over, the last picture is held for 121 ticks and the black one for 181.
  // Otherwise the tune is allowed to finish first, and the black hold is 61 ticks.
  if (!SoundPlaying("snd009")) {
    Counter = 120;
    SequenceState = endHoldAfterRoll;
  } else {
    Counter = 0;
    SequenceState = endWaitRollMusic;
  }
}

void TGeltoEnding::StageEnd() {
  if (Camera) Camera->Detach();
  ResetFairies();
  Player = TDangoHandle<TGelto>();
  ClearCredits();
  if (Osara && Osara->QD) Osara->QD->StopAll();
  if (TGeltoOsara* s = Scene()) s->ReleaseStageSounds();
  Deactivate();
  Kill();
}
