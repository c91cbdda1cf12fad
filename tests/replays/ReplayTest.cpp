// Every stage of the game is cleared by a recorded run: the keys under
// tests/replays/ played from the stage's start on the shipped data reach the
// stage-clear request and keep the stage's bonus condition.
#include <gtest/gtest.h>

#include "tests/replays/ReplayGame.h"

namespace {

struct TReplayCase {
  int Stage;        // index
  bool MustEarnBonus;
};

class StageReplay : public ::testing::TestWithParam<TReplayCase> {};

std::string CaseName(const ::testing::TestParamInfo<TReplayCase>& info) {
  return "Stage" + std::to_string(info.param.Stage + 1);
}

}  // namespace

TEST_P(StageReplay, TheRecordedKeysClearTheStageFromItsStart) {
  const TReplayCase c = GetParam();
  TReplay replay;
  std::string error;
  ASSERT_TRUE(ReadReplay(ReplayFile(c.Stage), replay, error)) << error;
  ASSERT_EQ(replay.Stage, c.Stage);
  TReplayGame game(c.Stage);
  ASSERT_TRUE(game.Playing());
  EXPECT_EQ(game.Scene().CurrentStage, c.Stage);
  size_t frame = 0;
  for (; frame < replay.Keys.size() && !game.Cleared(); ++frame) {
    game.Frame(replay.Keys[frame]);
    ASSERT_EQ(game.Game->Form.Fatals, 0) << "at frame " << frame;
  }
  ASSERT_TRUE(game.Cleared()) << "not cleared after " << frame << " frames; "
                              << (game.Roster() ? game.Roster()->RemainingCount : -1) << " enemies left";
  EXPECT_EQ(frame, replay.Keys.size()) << "the stage was cleared before the recorded keys ran out";
  if (c.MustEarnBonus) {
    EXPECT_TRUE(game.BonusEarned());
  }
}

// Every run keeps its stage's condition too: no leaf, the oranges first, the
// walkers first, back attacks only, no miss, no rock hit, no leaf, and the
// train defeated from its head to its red tail.
INSTANTIATE_TEST_SUITE_P(ShippedStages, StageReplay,
                         ::testing::Values(TReplayCase{0, true}, TReplayCase{1, true}, TReplayCase{2, true},
                                           TReplayCase{3, true}, TReplayCase{4, true}, TReplayCase{5, true},
                                           TReplayCase{6, true}, TReplayCase{7, true}),
                         CaseName);
