/*
 * Asks a quit-or-continue question over a running game and acts on the answer.
 * StartSceneWithReason saves the pause and visibility state, pauses the app and blacks out the
 * game screen; Tick then moves the cursor until a choice is confirmed. Going on closes through
 * StopScene at once, while quitting hides the overlay and counts down first. Only StopScene hands
 * the saved state back, so an open overlay has to be left through it.
 */
#include "game/ReturnToTitleEvent.h"

#include "framework/SceneProtocol.h"
#include "game/GeltoOsara.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {
constexpr int kWidth = 156;
constexpr TColor kWhite = 0xFFFFFF;
constexpr int kQuitY = 70;
constexpr int kGoOnY = 82;
}  // namespace

TGeltoGameReset::TGeltoGameReset() = default;

TGeltoGameReset::~TGeltoGameReset() { ReleaseSceneResources(); }

void TGeltoGameReset::CreateSceneResources() {
  ReleaseSceneResources();
  for (auto& s : Screens) s = NewTextScreen(kWidth, 40, 0, 0);
  CursorChips = SharedChips("score.spr");
  Cursor = NewSprite(0);
  Cursor->SetChip(ChipOf(CursorChips, "cursor3"));
  if (TSpriteAppScreen* app = AppScreen()) app->AddItem(Cursor.get());
}

void TGeltoGameReset::ReleaseSceneResources() {
  for (auto& s : Screens) FreeSceneItem(s);
  FreeSceneItem(Cursor);
  CursorChips.reset();
}

bool TGeltoGameReset::CanStartScene() { return !Active && Cooldown < 1; }

void TGeltoGameReset::StartScene() { StartSceneWithReason(""); }

void TGeltoGameReset::StartSceneWithReason(const std::string& /*Reason*/) {
  TSpriteAppScreen* app = AppScreen();
  TSpriteScreen* game = GameScreen();
  if (!app || !game) return;
  // 1.
  CreateSceneResources();
  // Read before the lines below overwrite both, and valid only while closed: a start over an open
  // overlay would save its own paused, hidden state.
  SavedScreenVisible = game->Visible;
  SavedPaused = app->Paused;
  Leaving = 0;
  // Tick lowers this only while the overlay is inactive, so the 15 ticks run from closing, not
  // from opening.
  Cooldown = kCooldownFrames;
  // 2. The picture behind the question is black.
  app->SetPaused(1);
  game->Visible = 0;
  Opened = 1;
  // 3.
  for (auto& s : Screens) app->AddItem(s.get());
  // 4.
  const int question = FontYOffset(0, 9);
  // Both choices share this left edge: a text 32 pixels wide gives (156 - 32) / 2 = 62, and the
  // cursor then stands at 54.
  ItemX = (kWidth - MeasureWidth(*Screens[0], "つづける", question)) / 2;
  ShowCentred(*Screens[0], 50, "ゲームを終了しますか？", question, kWhite);
  // 5.
  const int item = FontYOffset(0, 8);
  ShowLeft(*Screens[1], ItemX, kQuitY, "終了", item, kWhite);
  ShowLeft(*Screens[2], ItemX, kGoOnY, "つづける", item, kWhite);
  // 6.
  Cursor->SetVisible(1);
  CursorYOffset = CursorOffsetOfRole0();
  Choice = choiceGoOn;
  PlaceCursor();
  LastDir = 0;
  Confirmed = 0;
  // Any positive value means "not yet": Tick never counts it down, it only sets 0 once the choice
  // is confirmed.
  ActNow = 200;
  Activate();
}

void TGeltoGameReset::PlaceCursor() {
  if (!Cursor) return;
  Cursor->SetX(ItemX - 8);
  Cursor->SetY((Choice == choiceQuit ? kQuitY : kGoOnY) + 1 + CursorYOffset);
}

// Quitting runs this twice, as the countdown starts and again in StopScene.
void TGeltoGameReset::HideAndDetach() {
  for (auto& s : Screens)
    if (s) {
      s->Visible = 0;
      s->Detach();
    }
  if (Cursor) {
    Cursor->SetVisible(0);
    Cursor->Detach();
  }
}

void TGeltoGameReset::Tick() {
  if (!Active) {
    if (Cooldown > 0) --Cooldown;
    return;
  }
  if (Leaving) {
    --LeaveCountdown;
    if (LeaveCountdown < 1) {
      // Pause and visibility are restored before the owner changes to the title.
      StopScene();
      if (TGeltoOsara* owner = Owner()) owner->ReturnToTitle();
    }
    return;
  }
  // A press takes effect one tick later, when this branch lets the choice below run.
  if (Confirmed == 1) {
    ActNow = 0;
  } else if (TZaruVU* qd = QD()) {
    qd->PollInput4();
    const int dir = qd->GetDirection();
    // Only a change of direction moves the cursor, so a held key steps once.
    if (dir != LastDir) {
      if (dir == kdUp && Choice > choiceQuit) {
        --Choice;
      } else if (dir == kdDown && Choice < choiceGoOn) {
        ++Choice;
      }
      if (dir == kdUp || dir == kdDown) PlaceCursor();
    }
    LastDir = static_cast<uint8_t>(dir);
    if (qd->ButtonAPushed() || (EnterDown() && WindowActive())) Confirmed = 1;
    qd->ResetInput();
  }
  if (ActNow < 1) {
    if (Choice == choiceQuit) {
      Leaving = 1;
      LeaveCountdown = kLeaveFrames;
      HideAndDetach();
    } else {
      StopScene();
    }
  }
}

void TGeltoGameReset::StopScene() {
  // The game scene stops every flow scene on several paths: only an open
  // overlay gives the picture back.
  if (!Active) return;
  HideAndDetach();
  ReleaseSceneResources();
  Deactivate();
  if (Opened) {
    Opened = 0;
    if (TSpriteAppScreen* app = AppScreen()) app->SetPaused(SavedPaused);
    if (TSpriteScreen* game = GameScreen()) game->Visible = SavedScreenVisible;
  }
}
