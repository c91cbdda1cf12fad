// The game clear: from the last stage's tally through the tableau and the
// closing text to the title, 950 frames in the scene.
#include <gtest/gtest.h>

#include "framework/SceneProtocol.h"
#include "framework/Scores.h"
#include "game/EnemyCounter.h"
#include "game/StageTables.h"
#include "tests/game/FlowHarness.h"

namespace {

class GameClearTest : public ::testing::Test {
 protected:
  // Clears the edition's last stage and runs until the game-clear form opens.
  TGeltoGameOver& ClearTheLastStage(int32_t Score) {
    game.Start();
    // Choosing a non-zero stage here lets the title test see that a clear puts the choice back to
    // 0.
    game.Title().StageChoice = 1;
    game.PlayStage(7);
    game.Player->Score = Score;
    game.Scene().EnemyCounter->ResetAll();  // nothing to charge but the fairy bonus
    game.Scene().Broadcast(msgAllDefeated);
    int frames = 0;
    // The cap of 2000 frames ends the loop even if the clear form does not open. The reference is
    // returned either way, so a caller must assert Active before it reads anything else.
    while (!game.GameOver().Active && frames < 2000) {
      game.Frame();
      ++frames;
    }
    return game.GameOver();
  }
  TFlowGame game;
};

TEST_F(GameClearTest, OpensInItsClearFormWithTheTableauAndTheRankIn) {
  auto& o = ClearTheLastStage(70000);
  ASSERT_TRUE(o.Active);
  EXPECT_EQ(game.Scene().CurrentStage, 9);
  EXPECT_EQ(o.ClearMode, 1);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osTitle]->Lines.at(0), "ゲームクリア！");
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osTitle]->Y, 13);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osTitle2]->Lines.at(0), "ぶりむを撃退しました！");
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osTitle2]->Y, 28);
  // The default table's best score is 65000, so 80000 points with the bonus take rank 0, which is
  // the first place.
  EXPECT_EQ(o.Rank, 0);
  EXPECT_EQ(game.Scene().Ranking->Items(0).Note, "( " + StageLabelOf(8) + " )");
  EXPECT_EQ(o.RunScore, 70000 + 10000);  // the fairy never showed: its bonus
  EXPECT_EQ(game.Scene().Ranking->Items(0).Score, o.RunScore);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osRankTitle]->Y, 71);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osScore]->Y, 82);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osHighScore]->Y, 97);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osPlace]->Y, 105);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osContinue]->Visible, 0);
  EXPECT_EQ(o.Cursor->Visible, 0);
  // The player stands between two defeated enemies, its input off.
  EXPECT_EQ(o.BaseY, -9);
  EXPECT_EQ(game.Player->X, 78);
  // BaseY shifts the tableau: 30 + 34 - 9 gives 55, the same height as the enemies, which stand 20
  // pixels to either side of X 78.
  EXPECT_EQ(game.Player->Y, 30 + 34 - 9);
  EXPECT_EQ(game.Player->Heading, dirDown);
  EXPECT_EQ(game.Player->InputLocked, 1);
  EXPECT_GE(game.Player->StageStarts, 1);
  ASSERT_NE(o.TableauEnemies[0], nullptr);
  EXPECT_EQ(o.TableauEnemies[0]->X, 98);
  EXPECT_EQ(o.TableauEnemies[1]->X, 58);
  EXPECT_EQ(o.TableauEnemies[0]->Y, 55);
  EXPECT_EQ(o.TableauEnemies[0]->Visible, 1);
  EXPECT_EQ(o.TableauEnemies[0]->Chip->Name(), "gameclear1");
  EXPECT_EQ(o.SparkleTime, 420);
}

TEST_F(GameClearTest, AnUnrankedClearShowsItsLinesLowerAndTheTableauHigher) {
  auto& o = ClearTheLastStage(100);
  ASSERT_TRUE(o.Active);
  // Even with the 10000 bonus, 100 points stay below 20000, the lowest default entry. So there is
  // no rank, and BaseY -3 puts the player at 30 + 34 - 3 = 61.
  EXPECT_EQ(o.Rank, -1);
  EXPECT_EQ(o.BaseY, -3);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osRankTitle]->Y, 78);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osScore]->Y, 91);
  EXPECT_EQ(game.Player->Y, 30 + 34 - 3);
}

TEST_F(GameClearTest, TableauThenClosingTextThenTheTitleAfterNineHundredFiftyFrames) {
  auto& o = ClearTheLastStage(100);
  ASSERT_TRUE(o.Active);
  // Zero stands for not seen yet, so each mark keeps the first frame in which its condition held.
  // The loop ends with the title, and 960 leaves nine frames of slack after the expected 951.
  int textAt = 0, goneAt = 0, titleAt = 0;
  for (int frame = 1; frame <= 960 && !titleAt; ++frame) {
    game.Frame();
    if (!textAt && o.TextShown) textAt = frame;
    // The countdown is first seen running in frame 900, 50 frames before the title is requested.
    if (!goneAt && o.ExitCountdown > 0) goneAt = frame;
    if (game.Title().Active) titleAt = frame;
  }
  EXPECT_EQ(textAt, 450);
  EXPECT_EQ(goneAt, 900);
  // The title is requested in the 950th frame and opens with the next tick.
  EXPECT_EQ(titleAt, 951);
  EXPECT_EQ(game.Title().StageChoice, 0);
  EXPECT_FALSE(o.Active);
  EXPECT_GE(game.Player->StageEnds, 1);
}

TEST_F(GameClearTest, TheClosingTextReplacesEveryPicture) {
  // A ranked score is needed, so that the place and high score lines are in use before the text
  // has to hide them.
  auto& o = ClearTheLastStage(70000);
  game.Frames(450);
  ASSERT_EQ(o.TextShown, 1);
  const auto& text = *o.OverScreens[TGeltoGameOver::osTitle];
  EXPECT_EQ(text.Lines, (std::vector<std::string>{"こうして、ぶりむは撃退されました。", "そしてその後、ぽてりと妖精は",
                                                 "モンスターをあやつる魔女を倒す旅に出かけるのでした。"}));
  EXPECT_EQ(text.Y, 45);
  EXPECT_EQ(text.DefaultAlign, txaCenter);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osTitle2]->Lines.at(0), "「ぽてりと月のかけら」本編につづく");
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osTitle2]->Y, 77);
  for (int i : {TGeltoGameOver::osScore, TGeltoGameOver::osRankTitle, TGeltoGameOver::osPlace,
                TGeltoGameOver::osHighScore})
    EXPECT_EQ(o.OverScreens[static_cast<size_t>(i)]->Visible, 0) << i;
  EXPECT_EQ(o.TableauEnemies[0]->Visible, 0);
  for (const auto& s : o.Sparkles.Sparkles) EXPECT_EQ(s->Visible, 0);
  EXPECT_EQ(game.Player->Visible, 0);
}

TEST_F(GameClearTest, TheFlashingRankTitleStaysAwayFromTheClosingText) {
  auto& o = ClearTheLastStage(300000);
  ASSERT_EQ(o.StarFlash, 1);
  // Frame 449 is the last one before the text. Ten more frames end at 459, past the swap at 450,
  // so a flash that went on showing the title would be noticed.
  game.Frames(449);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osRankTitle]->Visible, 1);
  game.Frames(10);
  ASSERT_EQ(o.TextShown, 1);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osRankTitle]->Visible, 0);
}

}  // namespace

namespace {

TEST(GameClearScreenshot, TheTableauAndTheClosingText) {
  TFlowGame game(true);
  game.Start();
  game.PlayStage(7);
  game.Player->Score = 70000;
  game.Scene().Broadcast(msgAllDefeated);
  for (int i = 0; i < 2000 && !game.GameOver().Active; ++i) game.Frame();
  // After 200 frames the tableau is still up. The 300 frames further down make 500, past the
  // text's start at 450 and before the exit countdown at 900.
  game.Frames(200);
  game.Screenshot("gameclear");
  EXPECT_EQ(game.TextsOutsidePicture(4), std::vector<std::string>{});
  game.Frames(300);
  ASSERT_EQ(game.GameOver().TextShown, 1);
  game.Screenshot("closing");
  EXPECT_EQ(game.TextsOutsidePicture(4), std::vector<std::string>{});
}

}  // namespace
