// The shipped stage list: ten stems in number order, so that the advance
// after the last played stage (index 7, which skips index 8) reaches the
// game-clear index 9 instead of wrapping to the first stage.
#include <gtest/gtest.h>

#include "tests/replays/ReplayGame.h"

TEST(ShippedStageList, HoldsTenStemsInNumberOrder) {
  TReplayGame game(-1);
  std::vector<std::string> expected;
  for (int n = 1; n <= 10; ++n) expected.push_back("Stage" + std::to_string(n));
  EXPECT_EQ(game.Scene().StageList, expected);
}

TEST(ShippedStageList, AdvancingAfterTheBossStageRequestsTheGameClear) {
  TReplayGame game(-1);
  TGeltoOsara& s = game.Scene();
  s.CurrentStage = 7;
  s.StageOverride = -1;
  s.RequestNextStage();
  game.Frame(kkNone);
  EXPECT_EQ(s.CurrentStage, 9);
  EXPECT_EQ(s.GameClearRequest, 1);
  EXPECT_EQ(s.Playing, 0);
  // The next tick opens the game-over scene in its game-clear form.
  game.Frame(kkNone);
  EXPECT_EQ(s.GameClearRequest, 0);
  EXPECT_EQ(s.GameOverRequest, 1);
  EXPECT_EQ(game.Game->Form.Fatals, 0);
}

TEST(ShippedStageList, AdvancingAfterAnEarlierStageEntersTheNextOne) {
  TReplayGame game(-1);
  TGeltoOsara& s = game.Scene();
  s.CurrentStage = 6;
  s.StageOverride = -1;
  s.RequestNextStage();
  game.Frame(kkNone);
  EXPECT_EQ(s.CurrentStage, 7);
  EXPECT_EQ(s.GameClearRequest, 0);
}
