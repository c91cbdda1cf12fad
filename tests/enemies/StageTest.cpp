#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/enemies/EnemyFixture.h"

namespace {

// Three walkers, each walled in on its cell so that it waits there, and a
// pole at the end of the first walker's row.
std::vector<std::string> ThreeWalkersAndABlock() {
  return Objects({"",
                  "",
                  "....W",
                  "...WeW......B",
                  "....W",
                  "........W",
                  ".......WeW",
                  "........W",
                  "...........W",
                  "..........WeW",
                  "...........W"});
}

class StageTest : public EnemyStageTest {
 protected:
  // One shot of the stand-in ball along a row, from x to the right, until it
  // hits something or leaves the picture.
  void Shoot(TFakeBall& ball, double x, int row) {
    ball.Launch(x, row * 12 - 24 + 10, 4, 0);
    for (int i = 0; i < 60 && ball.Flying && ball.X < 170; ++i) Game.Frame();
    ball.Flying = false;
  }
};

}  // namespace

TEST_F(StageTest, ThreeWalkersDefeatedByTheBallClearTheStageAndFillTheTally) {
  LoadStage(ThreeWalkersAndABlock());
  ASSERT_EQ(MembersOf<TBrimble>().size(), 3u);
  ASSERT_EQ(MembersOf<TBlock>().size(), 1u);
  ASSERT_EQ(Roster().InitialCount, 3);
  ASSERT_EQ(Counter().EnemyRowCount, 1);
  EXPECT_EQ(Counter().EnemyRow(0).Code, 7);
  EXPECT_EQ(Counter().EnemyRow(0).Count, 3);
  EXPECT_EQ(Counter().EnemyRow(0).Total, 300);
  EXPECT_EQ(Counter().EnemyRow(0).Caption, "ぶりむ");
  Game.Frames(30);  // the walkers try to leave their cells and cannot
  TFakeBall& ball = AddBall();
  ball.StopAtHit = true;

  Shoot(ball, -10, 3);  // the first walker
  EXPECT_EQ(ball.Reactions, (std::vector<uint8_t>{hrDefeated}));
  EXPECT_EQ(Roster().RemainingCount, 2);
  Shoot(ball, 40, 3);   // on past its place: the pole
  EXPECT_EQ(ball.Reactions, (std::vector<uint8_t>{hrDefeated, hrBlocked}));
  EXPECT_EQ(Counter().Misses, 1);
  EXPECT_EQ(Counter().Chain, 0);
  Shoot(ball, -10, 6);
  EXPECT_EQ(Log->Codes, (std::vector<int>{msgLastEnemy}));
  EXPECT_EQ(Game.Scene->StageClearRequest, 0);
  Shoot(ball, -10, 9);
  EXPECT_EQ(ball.Reactions, (std::vector<uint8_t>{hrDefeated, hrBlocked, hrDefeated, hrDefeated}));
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_EQ(Log->Codes, (std::vector<int>{msgLastEnemy, msgAllDefeated}));
  EXPECT_EQ(Game.Scene->StageClearRequest, 1);
  // The next frame serves the stage-clear request: the clear banner opens.
  EXPECT_EQ(std::count(Game.Log.begin(), Game.Log.end(), "start banner"), 0);
  Game.Frame();
  EXPECT_EQ(std::count(Game.Log.begin(), Game.Log.end(), "start banner"), 1);

  // The tally: three walkers, the longest chain two, the stage's condition kept.
  EXPECT_EQ(Counter().MaxChain, 2);
  EXPECT_EQ(Counter().BlockHits, 1);
  EXPECT_EQ(Counter().LastDefeatedCode, 7);
  Counter().BuildBonusRows();
  ASSERT_EQ(Counter().BonusRowCount, 2);
  EXPECT_EQ(Counter().BonusRow(0).Code, 40);
  EXPECT_EQ(Counter().BonusRow(0).Total, 500);
  EXPECT_EQ(Counter().BonusRow(1).Code, 39);
  EXPECT_EQ(Counter().TotalPoints(), 3 * 100 + 500 + 5000);
  // The defeated walkers stay hidden in the scene until the stage ends.
  for (TBrimble* w : MembersOf<TBrimble>()) {
    EXPECT_TRUE(w->Dying == 1 && !w->Dead);
  }
  Game.Frames(20);
  for (TBrimble* w : MembersOf<TBrimble>()) EXPECT_EQ(w->Visible, 0);
}
