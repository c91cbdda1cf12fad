// The stage intro card: its layout and condition line for the edition's
// stages, the enemy rows with their icons, and its time on the clock.
#include <gtest/gtest.h>

#include "game/EnemyCounter.h"
#include "game/StageTables.h"
#include "tests/game/FlowHarness.h"

namespace {

// Each test gets its own started game. The scene owns the card, so the reference Enter returns
// serves for as long as the fixture lives, though the card's screens come and go with each
// opening.
class IntroCardTest : public ::testing::Test {
 protected:
  void SetUp() override { game.Start(); }
  // Enters the stage as a run does; the card is open, the stage not yet loaded.
  TGeltoStageStart& Enter(int32_t Stage) {
    // The stage index must be set before EnterStage, because the card takes its texts for the
    // current stage as it opens.
    game.Scene().CurrentStage = Stage;
    game.Scene().EnterStage();
    return game.Card();
  }
  TFlowGame game;
};

TEST_F(IntroCardTest, ShowsCaptionNameAndConditionOfEachStageOfTheEdition) {
  const char* const conditions[8] = {
      "ボーナス条件: はすを踏まない",       "ボーナス条件: オレンジを先に倒す", "ボーナス条件: ぶりむを先に倒す",
      "ボーナス条件: すべてバックアタックで倒す", "ボーナス条件: 玉を外さない",       "ボーナス条件: 岩に玉を当てない",
      "ボーナス条件: はすを踏まない",       "ボーナス条件: ？"};
  for (int32_t stage = 0; stage < 8; ++stage) {
    SCOPED_TRACE(stage);
    auto& card = Enter(stage);
    ASSERT_TRUE(card.Active);
    const auto& caption = *card.CardScreens[TGeltoStageStart::csCaption];
    const auto& name = *card.CardScreens[TGeltoStageStart::csName];
    const auto& condition = *card.CardScreens[TGeltoStageStart::csCondition];
    EXPECT_EQ(caption.Lines.at(0), StageCaptionOf(stage, stage));
    EXPECT_EQ(caption.Y, 10);
    EXPECT_EQ(caption.DefaultAlign, txaCenter);
    // The expected height is asked of the scene instead of being written as a number, so the check
    // follows the font metrics in use.
    EXPECT_EQ(caption.FontHeight, game.Scene().FontYOffset(0, 9));
    EXPECT_EQ(name.Lines.at(0), StageNameOf(stage));
    EXPECT_EQ(name.Y, 26);
    EXPECT_EQ(condition.Lines.at(0), conditions[stage]);
    EXPECT_EQ(condition.Y, 105);
    EXPECT_EQ(condition.GetLineStyle(0)->Color, 0x00B900u);
    EXPECT_EQ(condition.Visible, 1);
    // Closes the card before the next stage opens it again. The references caption, name and
    // condition must not be used after this, since closing clears the card's screen slots.
    card.StopScene();
  }
  EXPECT_EQ(StageCaptionOf(7, 7), "最終ステージ");
}

TEST(IntroCardConditions, StagesBeyondTheEditionKeepTheirTextsAndSecrets) {
  EXPECT_EQ(TGeltoStageStart::ConditionLine(11), "ボーナス条件: きのこを後から倒す");
  EXPECT_EQ(TGeltoStageStart::ConditionLine(22), "ボーナス条件: 柱に玉を当てないでクリアする");
  EXPECT_EQ(TGeltoStageStart::ConditionLine(27), "ボーナス条件: １回ずつ当ててから番兵を倒す");
  // Stage 7 closes the edition and has no revealed condition. The lookup must also take an index
  // below zero: -1 gets the question mark line like the others.
  for (int32_t stage : {7, 8, 9, 10, 13, 14, 18, 19, 23, 24, 28, 29, 30, -1})
    EXPECT_EQ(TGeltoStageStart::ConditionLine(stage), "ボーナス条件: ？") << stage;
}

TEST_F(IntroCardTest, PutsTheLivesAgainstEachEnemyRowWithItsIcon) {
  // The lives go in before the card opens: its text is checked right after Enter, with no frame in
  // between, so it is written on opening.
  game.Player->Lives = 4;
  auto& card = Enter(1);
  // Rows are one font height plus 2 apart, so the second row's text is at 60 + h + 2. Each icon
  // adds the card's cursor offset to its text's Y.
  const int h = game.Scene().FontYOffset(0, 7);
  const int lift = card.CursorYOffset;
  const auto& lives = *card.CardScreens[TGeltoStageStart::csLives];
  EXPECT_EQ(lives.Lines.at(0), "x 4");
  EXPECT_EQ(lives.X, 70);
  EXPECT_EQ(lives.Y, 45);
  const auto& icon = *card.CardIcons[TGeltoStageStart::csLives];
  ASSERT_NE(icon.Chip, nullptr);
  EXPECT_EQ(icon.Chip->Name(), "gelto2");
  EXPECT_EQ(icon.X, 60);
  EXPECT_EQ(icon.Y, 45 + lift);
  const auto& vs = *card.CardScreens[TGeltoStageStart::csVersus];
  EXPECT_EQ(vs.Lines.at(0), "VS");
  EXPECT_EQ(vs.X, 90);
  EXPECT_EQ(vs.Priority, 0);
  // The fixture's stage holds one walker and two hoppers.
  struct Row {
    const char* text;
    const char* chip;
  };
  const Row rows[2] = {{"x 1", "brimble"}, {"x 2", "orange"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // A row's text and its icon share one index in two parallel arrays, counted from csFirstRow.
    const auto& s = *card.CardScreens[static_cast<size_t>(TGeltoStageStart::csFirstRow + i)];
    const auto& sprite = *card.CardIcons[static_cast<size_t>(TGeltoStageStart::csFirstRow + i)];
    EXPECT_EQ(s.Lines.at(0), rows[i].text);
    EXPECT_EQ(s.X, 80);
    EXPECT_EQ(s.Y, 60 + i * (h + 2));
    EXPECT_EQ(s.Visible, 1);
    ASSERT_NE(sprite.Chip, nullptr);
    EXPECT_EQ(sprite.Chip->Name(), rows[i].chip);
    EXPECT_EQ(sprite.X, 68);
    EXPECT_EQ(sprite.Y, 60 + i * (h + 2) + lift);
    EXPECT_EQ(sprite.Visible, 1);
  }
  // With two enemy kinds the third row is unused, and both its text and its icon must stay hidden.
  EXPECT_EQ(card.CardScreens[TGeltoStageStart::csFirstRow + 2]->Visible, 0);
  EXPECT_EQ(card.CardIcons[TGeltoStageStart::csFirstRow + 2]->Visible, 0);
}

TEST_F(IntroCardTest, ShowsAtMostTenEnemyRows) {
  // Eleven different names make eleven rows, one more than the card has room for. hopper1 and
  // hopper2 count as separate kinds.
  game.Scene().EnemyCounter->TallyKinds({"enemy1", "hopper1", "hopper2", "keeper1", "mogura1", "gyojin1", "aotuno1",
                                         "firepole1", "banpei1", "multibrimble1", "jumpbrimble1"},
                                        2);
  ASSERT_EQ(game.Scene().EnemyCounter->EnemyRowCount, 11);
  auto& card = game.Card();
  // StartScene opens the card directly on the tally prepared above, with stage 0 still current.
  card.StartScene();
  for (int i = 0; i < TGeltoStageStart::kEnemyRows; ++i)
    EXPECT_EQ(card.CardScreens[static_cast<size_t>(TGeltoStageStart::csFirstRow + i)]->Visible, 1) << i;
  // The eleventh kind is dropped: the condition keeps its own text and the spare screen stays
  // hidden, so no row has run over into them.
  EXPECT_EQ(card.CardScreens[TGeltoStageStart::csCondition]->Lines.at(0), TGeltoStageStart::ConditionLine(0));
  EXPECT_EQ(card.CardScreens[TGeltoStageStart::csSpare]->Visible, 0);
}

TEST_F(IntroCardTest, AStageWithoutEnemiesShowsOnlyLivesVersusAndTheCondition) {
  game.Scene().EnemyCounter->TallyKinds({}, 0);
  auto& card = game.Card();
  card.StartScene();
  std::vector<int> shown;
  for (int i = 0; i < TGeltoStageStart::kScreens; ++i)
    if (card.CardScreens[static_cast<size_t>(i)]->Visible) shown.push_back(i);
  // The indices were gathered in ascending order, so this comparison also relies on the order of
  // the screen constants.
  EXPECT_EQ(shown, (std::vector<int>{TGeltoStageStart::csCaption, TGeltoStageStart::csName,
                                     TGeltoStageStart::csLives, TGeltoStageStart::csVersus,
                                     TGeltoStageStart::csCondition}));
}

TEST_F(IntroCardTest, LoadsTheStageOnItsFirstFrameAndStaysUpForThirtyNineHundredMilliseconds) {
  // The time is read before Enter so that the deadline can be checked as exactly 3900 ms later.
  // The card keeps only the low 32 bits, hence the cast.
  const uint64_t opened = game.Game.Clock.Now();
  auto& card = Enter(0);
  EXPECT_EQ(card.Deadline, static_cast<uint32_t>(opened + 3900));
  EXPECT_EQ(game.Scene().Playing, 0);
  // The first frame loads the stage behind the card. The stage counts as playing from then on, but
  // its screen stays frozen until the card closes.
  game.Frame();
  EXPECT_EQ(card.LoadIssued, 1);
  EXPECT_EQ(game.Scene().Playing, 1);
  EXPECT_EQ(game.Scene().CardWaiting, 1);
  EXPECT_EQ(game.Scene().GameScreen->Frozen, 1);
  // Whatever the frame rate, the card closes when the clock reaches the deadline.
  while (game.Game.Clock.Now() + 33 < opened + 3900) {
    // The loop ends while one more step of 33 ms would still reach the deadline, so the card must
    // be open after each frame here.
    game.Frame();
    ASSERT_TRUE(card.Active);
  }
  // Puts the clock on the deadline itself: the card must close when the times are equal, not one
  // tick later.
  game.Game.Clock.Set(opened + 3900);
  game.Scene().Tick();
  EXPECT_FALSE(card.Active);
  EXPECT_EQ(game.Scene().GameScreen->Frozen, 0);
  EXPECT_EQ(card.CardScreens[0], nullptr);
}

TEST_F(IntroCardTest, StoppingTwiceIsHarmless) {
  auto& card = Enter(0);
  card.StopScene();
  // The first call has already cleared the screen slots, so the second has to cope with empty
  // ones.
  card.StopScene();
  EXPECT_FALSE(card.Active);
}

}  // namespace

namespace {

TEST(IntroCardScreenshot, TheCardOfTheFirstStagesFitsThePictureAtZoomFour) {
  for (int32_t stage : {0, 1, 7}) {
    SCOPED_TRACE(stage);
    // A new game for each stage keeps one card's state out of the next picture.
    TFlowGame game(true);
    game.Start();
    game.Scene().CurrentStage = stage;
    game.Scene().EnterStage();
    game.Game.App.Render();  // the window paints the card before its first frame
    game.Frame();
    game.Screenshot("card" + std::to_string(stage + 1));
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // texts that stick out.
    EXPECT_EQ(game.TextsOutsidePicture(4), std::vector<std::string>{});
  }
}

}  // namespace
