// The stage-clear tally: the line-by-line reveal, charging the total into the
// score, extra lives, the compact layout and the way on to the next stage.
#include <gtest/gtest.h>

#include <map>

#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "tests/game/FlowHarness.h"

namespace {

// gtest builds this fixture anew for each test, so no test sees another's game. Tests that need
// other counter values than Open sets prepare the same game by hand, and those that run whole
// games from a table build a TFlowGame for each entry, so that no score, life or threshold carries
// over.
class TallyTest : public ::testing::Test {
 protected:
  // Plays stage 1 (one walker, two hoppers), with a hit chain of 3 and the
  // stage's condition held, and opens the tally over it.
  TGeltoStageClear& Open(int32_t Stage = 1) {
    game.Start();
    game.PlayStage(Stage);
    game.Scene().EnemyCounter->MaxChain = 3;
    game.Scene().EndPlay();
    game.Scene().TallyScene->StartScene();
    return game.Tally();
  }
  // Skips the reveal: the charge starts with the next frame.
  void ChargeFrom(int32_t Score, int32_t Total) {
    auto& t = game.Tally();
    t.PlayerScore = Score;
    t.Total = Total;
    t.RowsDone = 1;
  }
  TFlowGame game;
};

// The total is 100 x 1 + 200 x 2 + 1000 + 5000 = 6500. Slots are fixed by kind of line, with gaps
// between them (2 is followed by 10, 11 by 21), while the y positions run on without a gap: each
// row sits h + 2 below the one before, whatever its slot.
TEST_F(TallyTest, LaysOutTheHeaderRowsTotalAndScore) {
  game.Start();
  game.PlayStage(1);
  // Set before the tally opens, since opening it is what copies the score into PlayerScore and the
  // score line.
  game.Player->Score = 1234;
  game.Scene().EnemyCounter->MaxChain = 3;
  game.Scene().TallyScene->StartScene();
  auto& t = game.Tally();
  const int h = game.Scene().FontYOffset(3, 7);
  struct Line {
    int slot;
    const char* text;
    int x, y;
    TColor colour;
  };
  const Line lines[] = {
      {0, "得点", 0, 15, 0xFFFFFF},
      {1, "100点 x 1 = 100", 45, 30, 0xFFFFFF},
      {2, "200点 x 2 = 400", 45, 30 + (h + 2), 0xFFFFFF},
      {10, "連続3回ヒット  = 1000", 45, 30 + 2 * (h + 2), 0xFFE2B1},
      {11, "条件:オレンジを先に  = 5000", 45, 30 + 3 * (h + 2), 0x6BFF8F},
      {21, "合計 6500", 45, 30 + 4 * (h + 2), 0xFFFFFF},
      {22, "スコア 1234", 0, 100, 0x00FFFF},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.slot);
    const auto& s = *t.TallyScreens[static_cast<size_t>(l.slot)];
    EXPECT_EQ(s.Lines.at(0), l.text);
    EXPECT_EQ(s.X, l.x);
    EXPECT_EQ(s.Y, l.y);
    // Opening the tally only lays the lines out: each has its text and place but is hidden and
    // marked pending until the reveal gets to it.
    EXPECT_EQ(s.Visible, 0);
    EXPECT_EQ(s.GetLineStyle(0)->Color, l.colour);
    EXPECT_EQ(t.LinePending[static_cast<size_t>(l.slot)], 1);
  }
  // The colours are those of the tally's rows.
  EXPECT_EQ(t.TallyScreens[10]->GetLineStyle(0)->Color, game.Scene().EnemyCounter->BonusRow(0).Colour);
  EXPECT_EQ(t.TallyScreens[11]->GetLineStyle(0)->Color, game.Scene().EnemyCounter->BonusRow(1).Colour);
  EXPECT_EQ(t.TallyScreens[22]->FontHeight, game.Scene().FontYOffset(3, 11));
  // An icon shares the index of its enemy's text line, so icon 1 belongs to slot 1.
  EXPECT_EQ(t.TallyIcons[1]->Chip->Name(), "brimble");
  EXPECT_EQ(t.TallyIcons[1]->X, 33);
  EXPECT_EQ(t.TallyIcons[2]->Chip->Name(), "orange");
  EXPECT_EQ(t.Total, 6500);
  EXPECT_EQ(t.PlayerScore, 1234);
  EXPECT_EQ(t.Compact, 0);
}

// The first argument picks the wording: 20 and 37 give the name and a defeat, without points or
// count, while 7 gives points x count and leaves the name out.
TEST(TallyLines, GroupControllersAndBossesAreTalliedByTheirDefeat) {
  EXPECT_EQ(TGeltoStageClear::EnemyLineText(20, "列ぶりむ", 5000, 1, 5000), "列ぶりむ 撃退 = 5000");
  EXPECT_EQ(TGeltoStageClear::EnemyLineText(37, "ゴーレム", 20000, 1, 20000), "ゴーレム 撃退 = 20000");
  EXPECT_EQ(TGeltoStageClear::EnemyLineText(7, "ぶりむ", 100, 3, 300), "100点 x 3 = 300");
}

// Traced through the numbers below: the header shows on frame 5 + 1 = 6, the first enemy row on 6
// + 15 + 10 = 31. The second has no wait before it and costs one frame more than its delay, 31 +
// 10 + 1 = 42. Then come 42 + 15 + 5 = 62, 62 + 10 + 5 = 77, 77 + 10 + 5 = 92 and 92 + 20 = 112.
TEST_F(TallyTest, RevealsTheLinesInOrderWithTheirDelaysWaitsAndSounds) {
  auto& t = Open();
  std::map<int, int> shownAt;
  int frame = 0;
  while (!t.RowsDone && frame < 300) {
    game.Frame();
    ++frame;
    // Only the first frame on which a line is visible is kept, so lines that stay up do not
    // overwrite their entry, and slots without a row never get one.
    for (int k = 0; k < TGeltoStageClear::kLines; ++k)
      if (t.TallyScreens[static_cast<size_t>(k)]->Visible && !shownAt.count(k)) shownAt[k] = frame;
  }
  // Header: 5 frames' delay, 15 frames' wait. Enemy rows: 10 frames' delay,
  // no wait but 15 after the last. Bonus rows: 5 and 10. Total: 5 and 20.
  // The score line follows at once.
  const std::map<int, int> expected = {{0, 6}, {1, 31}, {2, 42}, {10, 62}, {11, 77}, {21, 92}, {22, 112}};
  EXPECT_EQ(shownAt, expected);
  // RowsDone is set on the very frame that shows the score line, with no wait after it.
  EXPECT_EQ(frame, 112);
  EXPECT_EQ(t.TallyIcons[1]->Visible, 1);
  EXPECT_EQ(t.LineSound[0], "clearresult");
  EXPECT_EQ(t.LineSound[1], "enemybonus");
  EXPECT_EQ(t.LineSound[10], "missionbonus");
  EXPECT_EQ(t.LineSound[21], "");
}

// A step moves up to 200 points, and the last one takes what is left: 5100 is 25 x 200 + 100, so
// 26 steps, and 6500 is 32 x 200 + 100, so 33. A total of 0 still takes one step, of 0 points, and
// then ends like the others.
TEST_F(TallyTest, ChargesTwoHundredPointsEverySecondFrame) {
  struct Case {
    int32_t total;
    int steps;
    int32_t lastAmount;
  };
  for (const Case& c : {Case{5100, 26, 100}, Case{6500, 33, 100}, Case{200, 1, 200}, Case{0, 1, 0}}) {
    SCOPED_TRACE(c.total);
    TFlowGame g;
    g.Start();
    g.Player->Score = 1000;
    g.PlayStage(1);
    g.Scene().TallyScene->StartScene();
    auto& t = g.Tally();
    t.PlayerScore = 1000;
    t.Total = c.total;
    // With the rows marked as done the reveal is skipped, so the first frame below already
    // charges.
    t.RowsDone = 1;
    int steps = 0, frames = 0;
    int32_t last = 0, score = t.PlayerScore;
    while (!t.ChargeDone && frames < 1000) {
      // Read before the frame runs: a timer at 0 means that this frame makes a step, any other
      // value that it only counts down.
      const int32_t timer = t.ChargeTimer;
      g.Frame();
      ++frames;
      if (timer == 0) {
        ++steps;
        last = t.PlayerScore - score;
        score = t.PlayerScore;
      }
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(last, c.lastAmount);
    // The last step falls on frame 2 x steps - 1, and ChargeDone follows on the idle frame after
    // it.
    EXPECT_EQ(frames, 2 * c.steps);
    EXPECT_EQ(g.Player->Score, 1000 + c.total);
    EXPECT_EQ(t.TallyScreens[TGeltoStageClear::tlTotal]->Visible, 0);
    EXPECT_EQ(t.TallyScreens[TGeltoStageClear::tlScore]->Lines.at(0), "スコア " + std::to_string(1000 + c.total));
  }
}

// Reaching the threshold is enough: 19800 + 200 = 20000 gives the life. The next threshold is
// counted from the old one and not from the score, so passing 20000 with 20100 leads to 70000.
// Stage 7 gives the life as well but leaves the sign hidden.
TEST_F(TallyTest, PassingTheThresholdGivesALifeAndMovesItOnByFiftyThousand) {
  struct Case {
    const char* name;
    int32_t stage;
    int32_t score, total, threshold;
    int32_t lives, nextThreshold;
    uint8_t oneUpShown;
  };
  const Case cases[] = {
      {"crossing at 20100", 1, 19900, 300, 20000, 4, 70000, 1},
      {"landing exactly on it", 1, 19800, 200, 20000, 4, 70000, 1},
      {"staying below it", 1, 19000, 900, 20000, 3, 20000, 0},
      {"from below a later threshold", 2, 69950, 100, 70000, 4, 120000, 1},
      {"silently on stage 7", 7, 19900, 300, 20000, 4, 70000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFlowGame g;
    g.Start();
    g.PlayStage(c.stage);
    g.Player->Lives = 3;
    g.Scene().NextExtraLife = c.threshold;
    g.Scene().TallyScene->StartScene();
    auto& t = g.Tally();
    t.PlayerScore = c.score;
    t.Total = c.total;
    t.RowsDone = 1;
    // Two frames a step, with room for a last partial step and one to spare: a total of 900 needs
    // 5 steps, or 10 frames, and gets 2 x (4 + 2) = 12.
    g.Frames(2 * (c.total / 200 + 2));
    EXPECT_EQ(t.ChargeDone, 1);
    EXPECT_EQ(g.Player->Lives, c.lives);
    EXPECT_EQ(g.Scene().NextExtraLife, c.nextThreshold);
    EXPECT_EQ(t.OneUp->Visible, c.oneUpShown);
    // The sign has its place beside the score line in every case, also where it stays hidden.
    EXPECT_EQ(t.OneUp->X, 28);
    EXPECT_EQ(t.OneUp->Y, t.ScoreY + 2);
  }
}

// Six enemy kinds, the chain bonus and the back attack bonus make the 8 rows. Against the four-row
// tally above, the header moves up from 15 to 5 and the first row from 30 to 16, while the score
// line goes down from 100 to 108.
TEST_F(TallyTest, EightRowsSwitchToTheCompactLayout) {
  game.Start();
  game.PlayStage(0);
  auto& tally = *game.Scene().EnemyCounter;
  tally.TallyKinds({"enemy1", "hopper1", "hopper2", "keeper1", "mogura1", "gyojin1"}, 0);
  tally.MaxChain = 2;
  tally.BackAttackDefeats = 1;
  tally.LotusKept = 0;  // no condition row
  game.Scene().TallyScene->StartScene();
  auto& t = game.Tally();
  // An assertion that ends the test, since the layout values below mean nothing with another
  // number of rows.
  ASSERT_EQ(tally.EnemyRowCount + tally.BonusRowCount, 8);
  EXPECT_EQ(t.Compact, 1);
  EXPECT_EQ(t.TallyScreens[0]->Y, 5);
  EXPECT_EQ(t.TallyScreens[1]->Y, 16);
  EXPECT_EQ(t.ScoreY, 108);
  EXPECT_EQ(t.TallyScreens[22]->Y, 108);
}

// Enemy rows have slots 1 to 9 and bonus rows 10 to 20. Of the 11 enemy kinds 9 are shown, and of
// the bonus rows, at least 12, only 11. The total comes from the counter's rows and not from the
// visible lines, so the points of the rows left out still count.
TEST_F(TallyTest, RowsBeyondTheTextSlotsAreNotShownButCountInTheTotal) {
  game.Start();
  game.PlayStage(0);
  auto& tally = *game.Scene().EnemyCounter;
  tally.TallyKinds({"enemy1", "hopper1", "hopper2", "keeper1", "mogura1", "gyojin1", "aotuno1", "firepole1",
                    "banpei1", "multibrimble1", "jumpbrimble1"},
                   0);
  for (int i = 0; i < 12; ++i) tally.AddBonusRow(tcChainBonus, "bonus" + std::to_string(i), 10, 0xFFFFFF);
  ASSERT_EQ(tally.EnemyRowCount, 11);
  game.Scene().TallyScene->StartScene();
  auto& t = game.Tally();
  int enemyLines = 0, bonusLines = 0;
  // LinePending is 1 for a slot that waits to be shown, so the sum is the number of lines in use.
  for (int k = TGeltoStageClear::tlFirstEnemy; k < TGeltoStageClear::tlFirstBonus; ++k)
    enemyLines += t.LinePending[static_cast<size_t>(k)];
  for (int k = TGeltoStageClear::tlFirstBonus; k < TGeltoStageClear::tlTotal; ++k)
    bonusLines += t.LinePending[static_cast<size_t>(k)];
  EXPECT_EQ(enemyLines, 9);
  EXPECT_EQ(bonusLines, 11);
  EXPECT_EQ(t.Total, tally.TotalPoints());
  EXPECT_EQ(t.TallyScreens[TGeltoStageClear::tlTotal]->Lines.at(0), "合計 " + std::to_string(tally.TotalPoints()));
}

// Whichever limit comes first ends the wait. At 33 ms a frame, 90 frames make 2970 ms and the 91st
// makes 3003, past the three seconds; with the clock stopped, only the count of 100 frames can end
// it.
TEST_F(TallyTest, TheLastWaitEndsAfterAHundredFramesOrThreeSecondsAndAsksForTheNextStage) {
  struct Case {
    const char* name;
    uint32_t msPerFrame;
    int frames;
  };
  for (const Case& c : {Case{"thirty-three ms frames: the clock ends it", 33, 91},
                        Case{"a stopped clock: the frames end it", 0, 100}}) {
    SCOPED_TRACE(c.name);
    TFlowGame g;
    g.Start();
    g.PlayStage(1);
    g.Scene().TallyScene->StartScene();
    auto& t = g.Tally();
    t.RowsDone = 1;
    t.Total = 0;
    // A total of 0 takes a single step, so two frames finish the charge and the count below starts
    // with the wait itself.
    g.Frames(2);
    ASSERT_EQ(t.ChargeDone, 1);
    int frames = 0;
    while (t.Active && frames < 200) {
      // Clock, input and tick are driven by hand here so that each case sets its own milliseconds
      // per frame.
      g.Game.Clock.Advance(c.msPerFrame);
      g.Game.QD->PollInput();
      g.Scene().Tick();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(g.Scene().NextStageRequest, 1);
  }
}

TEST_F(TallyTest, ReleasesTheStageSoundsOnItsFirstFrameAndRecordsTheProgress) {
  game.Start();
  game.PlayStage(4);
  // A value no cleared stage has, so the 4 below must come from opening the tally.
  game.Scene().ClearedProgress = -1;
  game.Scene().TallyScene->StartScene();
  EXPECT_EQ(game.Scene().ClearedProgress, 4);
  auto& t = game.Tally();
  // The progress is recorded at once on opening, but the sounds are let go only when the first
  // frame runs.
  EXPECT_EQ(t.SoundsReleased, 0);
  game.Frame();
  EXPECT_EQ(t.SoundsReleased, 1);
}

TEST_F(TallyTest, TheWholeStageClearRunsFromTheLastDefeatToTheNextStagesCard) {
  game.Start();
  game.Player->Score = 0;
  game.PlayStage(1);
  game.Scene().EnemyCounter->MaxChain = 3;
  game.Scene().Broadcast(msgAllDefeated);  // the fairy never showed: its bonus too
  int frames = 0;
  // The bound keeps a flow that gets stuck from hanging the test; the checks after the loop then
  // fail instead.
  while (!(game.Card().Active && game.Scene().CurrentStage == 2) && frames < 1000) {
    game.Frame();
    ++frames;
  }
  EXPECT_EQ(game.Scene().CurrentStage, 2);
  // Walker, two hoppers, chain of 3, the stage's condition and the fairy: 16500 in all, on a score
  // that began at 0.
  EXPECT_EQ(game.Player->Score, 100 + 400 + 1000 + 5000 + 10000);
}

}  // namespace

namespace {

TEST(TallyScreenshot, TheTallyOfTheFirstStageFitsThePictureAtZoomFour) {
  TFlowGame game(true);
  game.Start();
  game.PlayStage(1);
  game.Player->Score = 19900;
  auto& tally = *game.Scene().EnemyCounter;
  tally.MaxChain = 4;
  tally.BackAttackDefeats = 2;
  game.Scene().Broadcast(msgAllDefeated);
  // Halfway through the charge, just after the extra life.
  for (int i = 0; i < 1000 && !(game.Tally().Active && game.Tally().RowsDone && game.Tally().Total <= 1000); ++i)
    game.Frame();
  game.Screenshot("tally");
  // Compared with an empty list rather than by its size, so a failure prints the texts that stick
  // out.
  EXPECT_EQ(game.TextsOutsidePicture(4), std::vector<std::string>{});
}

}  // namespace
