/*
 * Shows the end of a run and leads on to a continue or the title. StartScene builds the screens,
 * picks the form from the current stage, enters the score in the ranking and lays out the lines by
 * the result. Tick then drives either the menu or the clear's timed steps, along with sparkles and
 * blinking. ActNow below 1 is the common signal to move on: the menu sets it to 0 when a choice is
 * complete, whereas the clear counts it down. StopScene frees everything before the owner is asked
 * for the next scene.
 */
#include "game/GameOverEvent.h"

#include "framework/Random.h"
#include "framework/SceneProtocol.h"
#include "framework/Scores.h"
#include "game/GeltoOsara.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {
constexpr int kWidth = 156;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kYellow = 0x00FFFF;
constexpr int kContinueY = 87;
constexpr int kToTitleY = 99;
constexpr const char* kFanfareGroup = "FANFARE";

// Where the lines stand: the rank title, the score, "ハイスコア更新！" and the place.
struct LineLayout {
  int Star, Score, HighScore, Place;
};
// The zeros are never used, since ShowLines draws those two lines only for a ranked score.
constexpr LineLayout kOverRanked{50, 35, 61, 69};
constexpr LineLayout kOverUnranked{55, 37, 0, 0};
constexpr LineLayout kClearRanked{71, 82, 97, 105};
constexpr LineLayout kClearUnranked{78, 91, 0, 0};
}  // namespace

TGeltoGameOver::TGeltoGameOver() = default;

TGeltoGameOver::~TGeltoGameOver() { ReleaseSceneResources(); }

// Index 0 is first place. Anything outside 0 to 11, including the -1 of an unranked score, gives
// an empty text.
std::string TGeltoGameOver::PlaceText(int32_t R) {
  static const char* const kPlaces[12] = {"１位", "２位", "３位", "４位", "５位", "６位",
                                          "７位", "８位", "９位", "10位", "11位", "12位"};
  return R >= 0 && R < 12 ? kPlaces[R] : "";
}

std::string TGeltoGameOver::StarTitle(int32_t Score) { return "★" + TGeltoOsara::RankTitle(Score) + "★"; }

void TGeltoGameOver::CreateSceneResources() {
  // Makes a second start begin from nothing. It also unloads the fanfare group and may set
  // ClearMode to 0, so StartScene must load the sound and choose the mode after this call.
  ReleaseSceneResources();
  for (int i = 0; i < kScreens; ++i)
    OverScreens[static_cast<size_t>(i)] =
        NewTextScreen(kWidth, i <= osTitle2 ? 25 : 20, i == osRankTitle ? 1 : 0, 0);
  CursorChips = SharedChips("score.spr");
  Cursor = NewSprite(0);
  Cursor->SetChip(ChipOf(CursorChips, "cursor3"));
  if (TSpriteScreen* game = GameScreen()) game->AddItem(Cursor.get());
  Sparkles.Create(*this, nullptr);
}

void TGeltoGameOver::ReleaseSceneResources() {
  for (auto& s : OverScreens) FreeSceneItem(s);
  FreeSceneItem(Cursor);
  CursorChips.reset();
  Sparkles.Release();
  // Must stay conditional on the mode: ReleaseTableau also ends the stage for the player on show
  // and resets ClearMode.
  if (ClearMode == 1) ReleaseTableau();
  if (TZaruVU* qd = QD()) qd->UnloadGroup(kFanfareGroup);
}

void TGeltoGameOver::StartScene() {
  TGeltoOsara* owner = Owner();
  TSpriteScreen* game = GameScreen();
  if (!owner || !game) return;
  // 1.
  CreateSceneResources();
  StarFlash = 0;
  TextShown = 0;
  ExitCountdown = 0;
  ClearMode = owner->CurrentStage == kGameClearStage ? 1 : 0;
  const bool clear = ClearMode == 1;
  // 2.
  if (TZaruVU* qd = QD())
    qd->LoadSound("snd016", platform::JoinPath(owner->SoundDir, "snd016.wav"), 1, 0, kFanfareGroup);
  // 3.
  owner->EndShake();
  // 4.
  for (auto& s : OverScreens) game->AddItem(s.get());
  for (auto& s : Sparkles.Sparkles) game->AddItem(s.get());
  // 5.
  if (clear) {
    ShowCentred(*OverScreens[osTitle], 13, "ゲームクリア！", FontYOffset(4, 11), kYellow);
    ShowCentred(*OverScreens[osTitle2], 28, "ぶりむを撃退しました！", FontYOffset(4, 10), kWhite);
  } else {
    ShowCentred(*OverScreens[osTitle], 15, "ゲームオーバー", FontYOffset(4, 8), kWhite);
  }
  // 6.
  ReadPlayerScore(RunScore);
  // 7.
  if (!clear) {
    const int item = FontYOffset(4, 8);
    // Both items share the left edge that centres the title item. A measured width of 72 would
    // give (156 - 72) / 2 = 42, with the cursor at 34.
    ItemX = (kWidth - MeasureWidth(*OverScreens[osContinue], "タイトルへもどる", item)) / 2;
    ShowLeft(*OverScreens[osContinue], ItemX, kContinueY, "コンティニュー", item, kWhite);
    ShowLeft(*OverScreens[osToTitle], ItemX, kToTitleY, "タイトルへもどる", item, kWhite);
    game->AddItem(Cursor.get());
    Cursor->SetVisible(1);
  }
  // 8.
  CursorYOffset = CursorOffsetOfRole0();
  Choice = choiceContinue;
  PlaceCursor();
  LastDir = 0;
  Confirmed = 0;
  BlinkCount = 3;
  // BuildTableau derives its sparkle time from this value, 450 - 30 = 420, so it has to be set
  // first. In a game over the 200 is not counted down; it only has to stay above 0 until the menu
  // clears it.
  ActNow = clear ? kClearStepFrames : 200;
  Activate();
  // 9.
  RankIn(*owner);
  // 10.
  const bool ranked = Rank != -1;
  SparkleTime = 0;
  // A score this high gets the flash, and in a game over the sound and the long sparkle too, even
  // if it did not enter the table.
  if (RunScore >= kStarFlashScore) {
    StarFlash = 1;
    if (!clear) {
      PlaySound("rankin");
      SparkleTime = 200;
    }
  } else if (!clear) {
    if (ranked) {
      // Only the first three places, index 0 to 2, sparkle.
      SparkleTime = Rank < 3 ? 120 : 0;
      PlaySound("rankin");
    } else {
      PlaySound("gameover2");
    }
  }
  ShowLines();
  // BuildTableau adds this to the figures' height, so it must be known before that call: 30 + 34 -
  // 9 = 55 when ranked, 61 when not.
  BaseY = ranked ? -9 : -3;
  // 11.
  if (clear) {
    BuildTableau();
    PlaySound("snd016");
  }
  // 12.
  BlinkTimer = 10;
  BlinkPhase = 1;
  // Phase 1 is the hidden one, so the call below hides the lines at once and they first appear on
  // the eleventh call.
  BlinksLeft = 4;
  BlinkStep();
}

// Rank stays -1 when there is no table, and the other methods read -1 as unranked. The table is
// saved whether or not the score found a place.
void TGeltoGameOver::RankIn(TGeltoOsara& owner) {
  Rank = -1;
  if (!owner.Ranking) return;
  TScore rec;
  rec.Score = RunScore;
  rec.Value = RunScore;
  rec.Name = TGeltoOsara::RankTitle(RunScore);
  rec.Title = rec.Name;
  rec.Color = TGeltoOsara::RankColour(RunScore);
  rec.Note = "( " + owner.StageLabel(owner.CurrentStage - 1) + " )";
  Rank = owner.Ranking->AddScore(rec);
  owner.SaveRanking();
}

void TGeltoGameOver::ShowLines() {
  const bool ranked = Rank != -1;
  const LineLayout& at = ClearMode == 1 ? (ranked ? kClearRanked : kClearUnranked)
                                        : (ranked ? kOverRanked : kOverUnranked);
  // Kept for Tick, which redraws the flashing title at this height.
  RankTitleY = at.Star;
  ShowCentred(*OverScreens[osRankTitle], at.Star, StarTitle(RunScore), FontYOffset(4, 8),
              static_cast<TColor>(TGeltoOsara::RankColour(RunScore)));
  ShowCentred(*OverScreens[osScore], at.Score, "スコア " + std::to_string(RunScore), FontYOffset(4, 12), kYellow);
  if (ranked) {
    ShowCentred(*OverScreens[osHighScore], at.HighScore, "ハイスコア更新！", FontYOffset(4, 7), kYellow);
    ShowCentred(*OverScreens[osPlace], at.Place, PlaceText(Rank), FontYOffset(4, 8), kYellow);
  }
}

void TGeltoGameOver::PlaceCursor() {
  if (!Cursor) return;
  Cursor->SetX(ItemX - 8);
  Cursor->SetY((Choice == choiceContinue ? kContinueY : kToTitleY) + 1 + CursorYOffset);
}

void TGeltoGameOver::SetRankLinesVisible(bool Visible) {
  const uint8_t v = Visible ? 1 : 0;
  if (OverScreens[osRankTitle]) OverScreens[osRankTitle]->Visible = v;
  if (Rank != -1) {
    if (OverScreens[osHighScore]) OverScreens[osHighScore]->Visible = v;
    if (OverScreens[osPlace]) OverScreens[osPlace]->Visible = v;
  }
}

// Lines are hidden for 11 calls and shown for 26 in turn, the extra call being the one that
// switches. The count drops on each return to visible, so the fourth one, at call 122, leaves them
// on, well before the clear's closing text.
void TGeltoGameOver::BlinkStep() {
  if (BlinksLeft < 1) return;
  if (BlinkTimer > 0) {
    --BlinkTimer;
  } else if (BlinkPhase == 0) {
    BlinkPhase = 1;
    BlinkTimer = 10;
  } else {
    BlinkPhase = 0;
    BlinkTimer = 25;
    --BlinksLeft;
  }
  SetRankLinesVisible(BlinkPhase == 0);
}

void TGeltoGameOver::MenuStep() {
  // Once confirmed, input is no longer read. Continue waits for three runs of the cursor
  // animation, while the title choice ends on the next tick.
  if (Confirmed == 1) {
    if (Choice == choiceContinue) {
      Cursor->Animate();
      // A cursor without its picture counts its blinks as ended.
      if (!Cursor->Chip || Cursor->AnimEnded) {
        --BlinkCount;
        if (BlinkCount < 1) ActNow = 0;
        Cursor->ResetAnimation();
      }
    } else {
      ActNow = 0;
    }
    return;
  }
  TZaruVU* qd = QD();
  if (!qd) return;
  qd->PollInput4();
  const int dir = qd->GetDirection();
  // Only a change of direction moves the cursor, so a held key moves it once. The choice stops at
  // either end instead of wrapping round.
  if (dir != LastDir) {
    if (dir == kdUp && Choice > choiceContinue) --Choice;
    if (dir == kdDown && Choice < choiceToTitle) ++Choice;
    if (dir == kdUp || dir == kdDown) PlaceCursor();
  }
  LastDir = static_cast<uint8_t>(dir);
  if (qd->ButtonAPushed() || (EnterDown() && WindowActive())) {
    if (Choice == choiceContinue) PlaySound("continue");
    Confirmed = 1;
  }
  qd->ResetInput();
}

void TGeltoGameOver::Tick() {
  if (!Active) return;
  TGeltoOsara* owner = Owner();
  if (!owner) return;
  // 1.
  if (ExitCountdown > 0) {
    --ExitCountdown;
    if (ExitCountdown < 1) {
      Deactivate();
      owner->RequestTitleAfterGameOver();
    }
    return;
  }
  const bool clear = ClearMode == 1;
  // 2.
  if (!clear) MenuStep();
  // 3.
  if (SparkleTime > 0) --SparkleTime;
  // 4. Not over the closing text, which replaces every other picture.
  if (StarFlash == 1 && TextShown == 0 && OverScreens[osRankTitle])
    ShowCentred(*OverScreens[osRankTitle], RankTitleY, StarTitle(RunScore), FontYOffset(0, 8),
                static_cast<TColor>(Random(16000000)));
  // 5.
  Sparkles.Step(SparkleTime > 0, 70);
  // 6.
  BlinkStep();
  // 7. and 8.
  if (clear) {
    // ClearStep does its own timing and exit, so the menu's test of ActNow below must not be
    // reached.
    ClearStep();
    return;
  }
  if (ActNow < 1) {
    if (Choice == choiceContinue) {
      StopScene();
      owner->RequestContinue();
    } else {
      StopScene();
      owner->OpenTitle();
    }
  }
}

void TGeltoGameOver::StopScene() {
  ReleaseSceneResources();
  Deactivate();
}
