// The title: menu navigation, the held-Enter guard, the stage select by
// world, the high-score panel and quitting.
#include <gtest/gtest.h>

#include "framework/Scores.h"
#include "tests/game/FlowHarness.h"

namespace {
using platform::Key::Down;
using platform::Key::Left;
using platform::Key::Return;
using platform::Key::Right;
using platform::Key::Up;
using platform::Key::Z;

// One walk through the menu: the keys are pressed in order on a newly opened title, then row and
// choice are compared. Rows count from 0 at the top, with the hidden entry as row 2, and choice is
// the world, also from 0.
struct NavCase {
  const char* name;
  int32_t progress;  // the saved progress
  std::vector<uint32_t> keys;
  int32_t row;
  int32_t choice;
};

class TitleTest : public ::testing::Test {
 protected:
  // The progress is set before the title opens, and -1 means that no stage has been cleared yet.
  void Open(int32_t Progress = -1) {
    game.Start();
    game.Scene().ClearedProgress = Progress;
    game.Scene().StartTitle();
  }
  TFlowGame game;
};

// The visible rows are 0, 1, 3 and 4, so four steps down go 1, 3, 4 and back to 0. The second
// world begins at stage 4: a progress of 3 keeps the choice at 0, and 4 allows 1. With two worlds
// on offer, both left and right wrap around.
TEST_F(TitleTest, MenuStepsOncePerPressSkipsTheHiddenEntryAndOffersOnlyReachedWorlds) {
  const std::vector<NavCase> cases = {
      {"down from start reaches the stage select", -1, {Down}, 1, 0},
      {"down twice skips the hidden entry", -1, {Down, Down}, 3, 0},
      {"down four times wraps to start", -1, {Down, Down, Down, Down}, 0, 0},
      {"up from start wraps to quit", -1, {Up}, 4, 0},
      {"up twice from start skips the hidden entry", -1, {Up, Up}, 3, 0},
      {"left and right on start do nothing", -1, {Left, Right, Right}, 0, 0},
      {"no progress keeps the first world on the right", -1, {Down, Right}, 1, 0},
      {"no progress keeps the first world on the left", -1, {Down, Left}, 1, 0},
      {"the second world once progress reached it", 4, {Down, Right}, 1, 1},
      {"right past the last world wraps", 4, {Down, Right, Right}, 1, 0},
      {"left from the first world wraps to the last", 7, {Down, Left}, 1, 1},
      {"progress in the first world offers only it", 3, {Down, Right}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new game for each case, since the stage choice outlives closing and reopening the title.
    TFlowGame g;
    g.Start();
    g.Scene().ClearedProgress = c.progress;
    g.Scene().StartTitle();
    for (uint32_t k : c.keys) g.Press(k);
    EXPECT_EQ(g.Title().Row, c.row);
    EXPECT_EQ(g.Title().StageChoice, c.choice);
    EXPECT_EQ(g.Title().StageValue->Lines.at(0), TGeltoGameTitle::StageChoiceNames[static_cast<size_t>(c.choice)]);
  }
}

TEST_F(TitleTest, AHeldDirectionStepsOnlyOnce) {
  Open();
  game.Key(Down, true);
  // The key is never released, so a menu that repeated while a key is held would be further down
  // after these ten frames.
  game.Frames(10);
  EXPECT_EQ(game.Title().Row, 1);
}

TEST_F(TitleTest, EnterHeldWhileTheTitleOpensDoesNothingUntilPressedAgain) {
  game.Start();
  // Pressed before the title opens, as when Enter is still down from the scene before. Without the
  // guard that press would confirm the first entry at once.
  game.Key(Return, true);
  game.Scene().StartTitle();
  game.Frames(20);
  EXPECT_EQ(game.Title().Confirmed, 0);
  game.Key(Return, false);
  // The title has to run a frame with the key up, or it would not see the release and the next
  // press would count as the same one.
  game.Frame();
  game.Key(Return, true);
  game.Frame();
  EXPECT_EQ(game.Title().Confirmed, 1);
}

TEST_F(TitleTest, TheKeypadEnterConfirmsLikeTheMainOne) {
  Open();
  game.Press(88);  // Enter on the keypad
  EXPECT_EQ(game.Title().Confirmed, 1);
}

// The guard holds back Enter alone: button A confirms at once, although Enter has been down since
// the opening.
TEST_F(TitleTest, ButtonAConfirmsWhileEnterIsStillHeldFromTheOpening) {
  game.Start();
  game.Key(Return, true);
  game.Scene().StartTitle();
  game.Frames(3);
  EXPECT_EQ(game.Title().Confirmed, 0);
  game.Key(Z, true);
  game.Frame();
  EXPECT_EQ(game.Title().Confirmed, 1);
}

TEST_F(TitleTest, EnterDoesNothingWhileTheWindowIsInactive) {
  struct InactiveForm : TFakeForm {
    bool IsActiveWindow() const override { return false; }
  };
  InactiveForm form;
  game.Game.Scene.reset();
  game.Start();
  game.Scene().Form = &form;
  game.Scene().StartTitle();
  game.Press(Return);
  EXPECT_EQ(game.Title().Confirmed, 0);
  // The local form is gone when the test body ends, while the fixture's game lives on until later,
  // so the scene must not keep pointing to it. The check above does not leave the body when it
  // fails, so this line is reached either way.
  game.Scene().Form = &game.Game.Form;
}

TEST_F(TitleTest, StartConfirmsAfterThreeCursorBlinksAndStartsTheRunOnStageZero) {
  Open();
  // Any stage but 0, so that the 0 below shows that the start has set it.
  game.Scene().CurrentStage = 5;
  game.Press(Z);
  ASSERT_EQ(game.Title().Confirmed, 1);
  // The cursor blinks three times (10 frames each) before the choice is carried out.
  game.Frames(25);
  // 25 frames are still within the 30 of the three blinks; the ten that follow go past them.
  EXPECT_TRUE(game.Title().Active);
  game.Frames(10);
  EXPECT_FALSE(game.Title().Active);
  EXPECT_EQ(game.Scene().CurrentStage, 0);
  EXPECT_TRUE(game.Card().Active);
}

// Progress 4 opens the second world, Down and Right choose it, and its first stage is 4. The 40
// frames cover the 30 of the cursor's blinks.
TEST_F(TitleTest, StageSelectStartsTheRunAtTheFirstStageOfTheWorld) {
  Open(4);
  game.Press(Down);
  game.Press(Right);
  game.Press(Z);
  game.Frames(40);
  EXPECT_FALSE(game.Title().Active);
  EXPECT_EQ(game.Scene().CurrentStage, 4);
  EXPECT_TRUE(game.Card().Active);
}

// Worlds outside 0 and 1 fall back to stage 0, on either side of the range.
TEST(TitleWorlds, TheStageSelectMapsWorldsToTheirFirstStage) {
  EXPECT_EQ(TGeltoGameTitle::FirstStageOfWorld(0), 0);
  EXPECT_EQ(TGeltoGameTitle::FirstStageOfWorld(1), 4);
  EXPECT_EQ(TGeltoGameTitle::FirstStageOfWorld(2), 0);
  EXPECT_EQ(TGeltoGameTitle::FirstStageOfWorld(-1), 0);
}

// Two steps down land on row 3, as the hidden entry is skipped. The panel opens without the blinks
// and leaves Confirmed at 0, so the title stays active beneath it. Button A opens it here and
// Enter closes it.
TEST_F(TitleTest, TheHighScorePanelShowsTheRankingAndAnyConfirmHidesIt) {
  Open();
  game.Press(Down);
  game.Press(Down);
  game.Press(Z);
  game.Frame();
  auto& title = game.Title();
  ASSERT_TRUE(title.PanelShown());
  EXPECT_EQ(title.TitleLine->Visible, 0);
  EXPECT_EQ(title.StartEntry->Visible, 0);
  EXPECT_EQ(title.Cursor->Visible, 0);
  EXPECT_EQ(title.Confirmed, 0);
  // The default table in layout 3, each entry in its rank colour.
  game.Scene().Ranking->MakeLines(3);
  EXPECT_EQ(title.Panel->Lines, game.Scene().Ranking->Lines);
  // Two heading lines and twelve entries: entry n has line style n + 2, so the last, 11, has style
  // 13.
  ASSERT_EQ(title.Panel->LineStyleCount(), 14);
  EXPECT_EQ(title.Panel->GetLineStyle(0)->Color, 0xFFFFFFu);
  EXPECT_EQ(title.Panel->GetLineStyle(2)->Color, static_cast<TColor>(game.Scene().Ranking->Items(0).Color));
  EXPECT_EQ(title.Panel->GetLineStyle(13)->Color, static_cast<TColor>(game.Scene().Ranking->Items(11).Color));
  // Directions do nothing while it is up.
  game.Press(Up);
  EXPECT_EQ(title.Row, 3);
  game.Press(Return);
  EXPECT_FALSE(title.PanelShown());
  EXPECT_EQ(title.TitleLine->Visible, 1);
  EXPECT_EQ(title.Cursor->Visible, 1);
  EXPECT_TRUE(title.Active);
}

// One step up from start wraps to the quit entry. Quitting does not wait for the three blinks that
// starting a run goes through.
TEST_F(TitleTest, QuitClosesTheGame) {
  Open();
  game.Press(Up);
  game.Press(Z);
  game.Frame();
  EXPECT_EQ(game.Game.Form.Quits, 1);
  EXPECT_FALSE(game.Title().Active);
}

// Stopping and opening again keeps the chosen world; only ResetStageChoice puts it back to the
// first. The progress stays at 4 throughout, so the fall back to the first world is due to the
// reset alone.
TEST_F(TitleTest, TheStageChoiceSurvivesReopeningUntilItIsReset) {
  Open(4);
  game.Press(Down);
  game.Press(Right);
  game.Title().StopScene();
  game.Scene().StartTitle();
  EXPECT_EQ(game.Title().StageChoice, 1);
  EXPECT_EQ(game.Title().StageValue->Lines.at(0), "ステージ2");
  game.Title().StopScene();
  game.Title().ResetStageChoice();
  game.Scene().StartTitle();
  EXPECT_EQ(game.Title().StageValue->Lines.at(0), "ステージ1");
}

// On an ordinary entry a single cursor stands 8 to the left of the menu. On the stage select it
// moves to 8 left of the world's name, and a second one appears 32 right of where the name begins.
TEST_F(TitleTest, TheMenuIsCentredAndTheCursorFramesTheWorldName) {
  Open();
  auto& t = game.Title();
  EXPECT_EQ(t.MenuY, 55);
  EXPECT_EQ(t.ValueX, t.MenuX + t.LabelWidth + 10);
  EXPECT_GT(t.LabelWidth, 0);
  EXPECT_GE(t.MenuX, 0);
  EXPECT_EQ(t.Cursor->X, t.MenuX - 8);
  EXPECT_EQ(t.Cursor->Y, 55 + t.CursorYOffset);
  EXPECT_EQ(t.CursorRight->Visible, 0);
  game.Press(Down);
  // The distance between menu rows; the stage select is row 1, so it lies one pitch below MenuY.
  const int pitch = game.Scene().FontYOffset(0, 7) + 2;
  EXPECT_EQ(t.Cursor->X, t.ValueX - 8);
  EXPECT_EQ(t.CursorRight->X, t.ValueX + 32);
  EXPECT_EQ(t.Cursor->Y, 55 + pitch + t.CursorYOffset);
  EXPECT_EQ(t.CursorRight->Visible, 1);
  EXPECT_EQ(t.Cursor->Chip->Name(), "cursor3L");
  EXPECT_EQ(t.CursorRight->Chip->Name(), "cursor3");
}

// The second stop meets a scene that has already been taken down. The freeing comes after the
// body, when the fixture destroys its game with the title still stopped.
TEST_F(TitleTest, StoppingTwiceAndFreeingAStoppedTitleIsSafe) {
  Open();
  game.Title().StopScene();
  game.Title().StopScene();
  EXPECT_FALSE(game.Title().Active);
  EXPECT_EQ(game.Title().Panel, nullptr);
}

}  // namespace

namespace {

TEST(TitleScreenshot, TheTitleAndTheHighScorePanelFitThePictureAtZoomFour) {
  TFlowGame game(true);
  game.Start();
  game.Scene().StartTitle();
  game.Frame();
  game.Screenshot("title");
  EXPECT_EQ(game.TextsOutsidePicture(4), std::vector<std::string>{});
  game.Press(platform::Key::Down);
  game.Press(platform::Key::Down);
  game.Press(platform::Key::Z);
  game.Frame();
  // Ends the test if the panel is not up, as the second picture would otherwise show the menu
  // again and pass for the panel.
  ASSERT_TRUE(game.Title().PanelShown());
  game.Screenshot("highscores");
  EXPECT_EQ(game.TextsOutsidePicture(4), std::vector<std::string>{});
}

}  // namespace

namespace {

// Follows one game through all its scenes: title, card, play, reset overlay and title again.
TEST(TitleRun, TheGameRunsFromTheTitleThroughTheCardIntoTheFirstStageAndBack) {
  TFlowGame game(true);
  game.GameCast = true;
  game.Start();
  game.Scene().StartTitle();
  game.Frame();
  game.Press(platform::Key::Z);
  // Waits for the card instead of a fixed number of frames; 60 is twice what the cursor's blinks
  // take.
  for (int i = 0; i < 60 && !game.Card().Active; ++i) game.Frame();
  ASSERT_TRUE(game.Card().Active);
  EXPECT_EQ(game.Card().CardScreens[TGeltoStageStart::csLives]->Lines.at(0), "x 3");
  // Lets the card's time pass on the clock, so that only a few frames have to be run.
  game.Game.Clock.Advance(4000);
  game.Frames(30);
  EXPECT_FALSE(game.Card().Active);
  EXPECT_EQ(game.Scene().Playing, 1);
  ASSERT_NE(game.Scene().GetPlayer(), nullptr);
  EXPECT_EQ(game.Scene().GetPlayer()->Visible, 1);
  // Starts at a value no new game has, so the 0 must have been written by the call.
  int32_t score = -1;
  EXPECT_TRUE(game.Title().ReadPlayerScore(score));
  EXPECT_EQ(score, 0);
  game.Screenshot("stage1");
  // R opens the overlay; "終了" returns to the title.
  ASSERT_TRUE(game.Scene().CanReset());
  game.Scene().OpenResetScene();
  game.Press(platform::Key::Up);
  game.Press(platform::Key::Z);
  game.Frames(40);
  EXPECT_TRUE(game.Title().Active);
  EXPECT_EQ(game.Scene().Playing, 0);
}

}  // namespace
