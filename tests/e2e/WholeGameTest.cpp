// The whole game as a player runs it, headless: the program's start, the
// title, play by recorded keys, the flow scenes between the stages, and the
// files the run leaves in the data folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/Scores.h"
#include "game/Settings.h"
#include "platform/IniFile.h"
#include "tests/e2e/WholeGame.h"

using e2e::TWholeGame;

namespace {

// A high-score table the test writes itself: twelve low scores, 1200 down to
// 100, so that one cleared stage ranks first.
void WriteLowTable(const std::string& File) {
  TScores table(12);
  for (int i = 0; i < 12; ++i) {
    TScore r;
    r.Score = r.Value = 1200 - 100 * i;
    r.Name = r.Title = "ひくいスコア";
    table.AddScore(r);
  }
  ASSERT_TRUE(table.SaveToFile(File));
}

std::shared_ptr<std::vector<uint8_t>> LoadRun(int Stage, std::string& Why) {
  auto keys = std::make_shared<std::vector<uint8_t>>();
  int stage = -1;
  if (!e2e::ReadRecordedRun(e2e::RecordedRunFile(Stage), stage, *keys) || stage != Stage) {
    Why = "no recorded run of stage index " + std::to_string(Stage) + " at " + e2e::RecordedRunFile(Stage);
    return nullptr;
  }
  return keys;
}

}  // namespace

// Stage 1 is cleared by its recorded run, every life is lost on stage 2 by
// walking round into the enemies, the score ranks first, and the
// continue starts stage 1 again with a new run's score; the return-to-title
// overlay and the title's quit entry then end the program.
TEST(WholeGame, LosingEveryLifeRanksInAndContinuesFromTheWorldStartWithTheScoreReset) {
  std::string why;
  auto run = LoadRun(0, why);
  if (!run) GTEST_SKIP() << why;
  const uint32_t seed = e2e::RecordedStartSeed(0);
  TWholeGame game;
  ASSERT_FALSE(game.DataMissing) << "the game data is not built";
  WriteLowTable(game.DataFile("ranking.dat"));

  int32_t scoreAtGameOver = -1, rank = -2, stageAtGameOver = -1;
  std::string placeLine;
  TScores onDisk(12);
  bool diskRead = false;
  int32_t scoreAfterContinue = -1, stageAfterContinue = -1, livesAfterContinue = -1;

  game.Then("the title opens", [](TWholeGame& g) { return g.Scene().TitleScene->Active; }, 10);
  game.Then("a second of title", [n = 0](TWholeGame&) mutable { return ++n > 30; });
  game.Then("はじめから", game.Tap(platform::Key::Z));
  game.Then("stage 1 is played by its recorded keys", game.PlayRecorded(0, run, seed), 3000);
  game.Then("stage 1 is cleared", [](TWholeGame& g) { return g.Scene().BannerScene->Active; }, 5);
  game.Then("the tally", [](TWholeGame& g) { return g.Scene().TallyScene->Active; }, 600);
  game.Then("stage 2 under its card", [](TWholeGame& g) {
    return g.Scene().CardScene->Active && g.Scene().CurrentStage == 1;
  }, 3000);
  game.Then("stage 2 in play", [](TWholeGame& g) { return g.InPlay(); }, 600);
  // Walking round in a square runs into the stage's enemies until no life is left.
  game.Then("game over", [&, n = 0](TWholeGame& g) mutable {
    ++n;
    g.HoldKeys(static_cast<uint8_t>(1 + (n / 17) % 4));
    if (!g.Scene().GameOverScene->Active) return false;
    g.HoldKeys(e2e::rkNone);
    scoreAtGameOver = g.GameOver().RunScore;
    rank = g.GameOver().Rank;
    stageAtGameOver = g.Scene().CurrentStage;
    placeLine = g.GameOver().OverScreens[TGeltoGameOver::osPlace]->Lines.empty()
                    ? ""
                    : g.GameOver().OverScreens[TGeltoGameOver::osPlace]->Lines.at(0);
    diskRead = onDisk.LoadFromFile(g.DataFile("ranking.dat"));
    return true;
  }, 20000);
  game.Then("the menu waits", [n = 0](TWholeGame&) mutable { return ++n > 20; });
  game.Then("コンティニュー", game.Tap(platform::Key::Z));
  game.Then("stage 1 again under its card", [&](TWholeGame& g) {
    if (!(g.Scene().CardScene->Active && !g.Scene().GameOverScene->Active)) return false;
    stageAfterContinue = g.Scene().CurrentStage;
    scoreAfterContinue = g.Score();
    livesAfterContinue = g.Lives();
    return true;
  }, 600);
  game.Then("stage 1 in play", [](TWholeGame& g) { return g.InPlay(); }, 600);
  game.Then("R opens the overlay", [](TWholeGame& g) {
    g.WindowKey('R');
    return true;
  });
  game.Then("the overlay", [](TWholeGame& g) { return g.Scene().ResetScene->Active; }, 5);
  game.Then("overlay: up to the title entry", game.Tap(platform::Key::Up));
  game.Then("overlay: confirm", game.Tap(platform::Key::Z));
  game.Then("the title again", [](TWholeGame& g) { return g.Scene().TitleScene->Active; }, 300);
  game.Then("title: up to the quit entry", game.Tap(platform::Key::Up));
  game.Then("title: quit", game.Tap(platform::Key::Z));
  game.Run();

  for (const auto& f : game.Failures) ADD_FAILURE() << f;
  EXPECT_TRUE(game.Messages.empty()) << game.Messages.front();
  EXPECT_TRUE(game.WindowClosed) << "the quit entry closes the window";

  EXPECT_EQ(stageAtGameOver, 1);
  EXPECT_GT(scoreAtGameOver, 1200) << "the first stage's tally gave the run its score";
  EXPECT_EQ(rank, 0);
  EXPECT_EQ(placeLine, "１位");
  ASSERT_TRUE(diskRead) << "the rank-in wrote ranking.dat at once";
  EXPECT_EQ(onDisk.Items(0).Score, scoreAtGameOver);
  EXPECT_EQ(onDisk.Items(0).Title, TGeltoOsara::RankTitle(scoreAtGameOver));
  EXPECT_EQ(onDisk.Items(0).Note, "( " + StageLabelOf(0) + " )") << "the last stage cleared is named";
  EXPECT_EQ(onDisk.Items(1).Score, 1200);
  EXPECT_EQ(onDisk.Items(11).Score, 200) << "the lowest score left the table";

  EXPECT_EQ(stageAfterContinue, 0) << "stage 2 restarts its world at stage 1";
  EXPECT_EQ(scoreAfterContinue, 0);
  EXPECT_EQ(livesAfterContinue, 3);
}
