// The whole game as a player runs it, headless: the program's start, the
// title, play by recorded keys, the flow scenes between the stages, and the
// files the run leaves in the data folder.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/Scores.h"
#include "game/Settings.h"
#include "framework/FormConfig.h"
#include "game/Gelto.h"
#include "platform/IniFile.h"
#include "support/TestDisk.h"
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

}  // namespace

// Stage 1 is cleared by its recorded run, every life is lost on stage 2 by
// walking round into the enemies, the score ranks first, and the
// continue starts stage 1 again with a new run's score; the return-to-title
// overlay and the title's quit entry then end the program.
TEST(WholeGame, LosingEveryLifeRanksInAndContinuesFromTheWorldStartWithTheScoreReset) {
  std::string why;
  auto run = e2e::LoadRecordedRun(0, why);
  if (!run) GTEST_SKIP() << why;
  const uint32_t seed = e2e::RecordedStartSeed(0);
  TWholeGame game("game_over");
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

// A new game from the title through the eight stages of the edition, each
// played by its keys recorded in sequence (stage 1 under the random state its
// run was recorded from, every later stage from the state the one before
// left), with the intro card, the clear banner and the
// tally between them; the game clear with its closing text; the title again,
// whose stage select now offers the second world; the quit entry. The run
// leaves its score ranked in "ranking.dat", the cleared progress in
// "Gelto.ini" and the window placement in "Form.ini".
TEST(WholeGame, EightRecordedStagesReachTheGameClearItsClosingTextAndTheTitleWithTheSecondWorld) {
  constexpr int kStages = 8;
  std::vector<std::shared_ptr<std::vector<uint8_t>>> runs;
  std::string missing;
  for (int stage = 0; stage < kStages && missing.empty(); ++stage) {
    auto keys = e2e::LoadRecordedRun(stage, missing, true);
    if (keys) runs.push_back(keys);
  }
  if (runs.empty()) GTEST_SKIP() << missing;
  const bool whole = static_cast<int>(runs.size()) == kStages;

  TWholeGame game("game_clear");
  ASSERT_FALSE(game.DataMissing) << "the game data is not built";
  struct TStageSeen {
    bool Banner = false, Tally = false;
    int32_t ScoreAfterTally = -1;
  };
  std::vector<TStageSeen> seen(runs.size());
  int32_t clearScore = -1, clearRank = -2, clearStage = -1;
  uint8_t clearMode = 0;
  std::vector<std::string> closing, closing2;
  std::vector<std::string> stageChoices;
  int32_t maxWorld = -2;
  std::pair<int, int> closingShot{0, 0};
  double closingLit = 0;

  // A step that only runs on one of the two ends of the run: the game clear
  // once every stage was cleared, or back to the title from the first stage
  // whose recorded keys did not clear it here.
  int stoppedAt = -1;
  auto onClear = [&](TWholeGame::Step s) {
    return [&stoppedAt, s](TWholeGame& g) { return stoppedAt >= 0 || s(g); };
  };
  auto onStop = [&](TWholeGame::Step s) {
    return [&stoppedAt, s](TWholeGame& g) { return stoppedAt < 0 || s(g); };
  };

  game.Then("the title opens", [](TWholeGame& g) { return g.Scene().TitleScene->Active; }, 10);
  game.Then("a second of title", [n = 0](TWholeGame&) mutable { return ++n > 30; });
  game.Then("はじめから", game.Tap(platform::Key::Z));
  for (int stage = 0; stage < static_cast<int>(runs.size()); ++stage) {
    const std::string name = "stage " + std::to_string(stage + 1);
    game.Then(name + " by its recorded keys",
              onClear(stage == 0 ? game.PlayRecorded(0, runs[0], e2e::RecordedStartSeed(0))
                                 : game.PlayRecorded(runs[stage])),
              static_cast<int64_t>(runs[stage]->size()) + 600);
    game.Then(name + ": the clear banner", onClear([&, stage, n = 0](TWholeGame& g) mutable {
      if (g.Scene().BannerScene->Active) {
        seen[stage].Banner = true;
        return true;
      }
      if (++n > 5) stoppedAt = stage;
      return stoppedAt >= 0;
    }), 10);
    game.Then(name + ": the tally", onClear([&, stage, n = 0](TWholeGame& g) mutable {
      if (stage == 0 && ++n == 45) g.Screenshot("e2e_clear_banner");
      if (!g.Scene().TallyScene->Active) return false;
      seen[stage].Tally = true;
      return true;
    }), 600);
    game.Then(name + ": the tally's end", onClear([&, stage](TWholeGame& g) {
      if (stage == 0 && g.F().FrameCount % 60 == 0) g.Screenshot("e2e_tally");
      if (g.Scene().TallyScene->Active) return false;
      seen[stage].ScoreAfterTally = g.Score();
      return true;
    }), 3000);
  }
  // Runs missing: the stage after the last one recorded comes into play, and the run stops there.
  bool ranOut = false;
  game.Then("the stage after the recorded runs", onClear([&](TWholeGame& g) {
    if (whole) return true;
    if (!g.InPlay()) return false;
    stoppedAt = static_cast<int>(runs.size());
    ranOut = true;
    return true;
  }), 3000);
  game.Then("the game clear", onClear([&](TWholeGame& g) {
    if (!g.Scene().GameOverScene->Active) return false;
    clearMode = g.GameOver().ClearMode;
    clearScore = g.GameOver().RunScore;
    clearRank = g.GameOver().Rank;
    clearStage = g.Scene().CurrentStage;
    return true;
  }), 600);
  game.Then("the closing text", onClear([&](TWholeGame& g) {
    if (!g.GameOver().TextShown) return false;
    closing = g.GameOver().OverScreens[TGeltoGameOver::osTitle]->Lines;
    closing2 = g.GameOver().OverScreens[TGeltoGameOver::osTitle2]->Lines;
    return true;
  }), 600);
  game.Then("the closing text painted", onClear([&, n = 0](TWholeGame& g) mutable {
    if (++n < 30) return false;
    closingShot = g.Screenshot("e2e_closing_text");
    closingLit = g.Lit();
    return true;
  }));
  game.Then("the title again", onClear([&](TWholeGame& g) {
    if (!g.Scene().TitleScene->Active) return false;
    maxWorld = g.Title().MaxWorld;
    stageChoices.push_back(g.Title().StageValue->Lines.at(0));
    return true;
  }), 600);
  game.Then("title: down to the stage select", onClear(game.Tap(platform::Key::Down)));
  for (int i = 0; i < 2; ++i) {
    game.Then("title: the next world", onClear(game.Tap(platform::Key::Right)));
    game.Then("title: the world shown", onClear([&](TWholeGame& g) {
      stageChoices.push_back(g.Title().StageValue->Lines.at(0));
      return true;
    }));
  }
  game.Then("title: up to the first entry", onClear(game.Tap(platform::Key::Up)));
  // Stopped: back to the title through the overlay.
  game.Then("R opens the overlay", onStop([](TWholeGame& g) {
    g.WindowKey('R');
    return true;
  }));
  game.Then("the overlay", onStop([](TWholeGame& g) { return g.Scene().ResetScene->Active; }), 5);
  game.Then("overlay: up to the title entry", onStop(game.Tap(platform::Key::Up)));
  game.Then("overlay: confirm", onStop(game.Tap(platform::Key::Z)));
  game.Then("the title after the overlay", onStop([](TWholeGame& g) { return g.Scene().TitleScene->Active; }), 300);
  game.Then("title: up to the quit entry", game.Tap(platform::Key::Up));
  game.Then("title: quit", game.Tap(platform::Key::Z));
  game.Run();

  for (const auto& f : game.Failures) ADD_FAILURE() << f;
  EXPECT_TRUE(game.Messages.empty()) << game.Messages.front();
  EXPECT_TRUE(game.WindowClosed) << "the quit entry closes the window";
  int32_t last = 0;
  const size_t cleared = stoppedAt >= 0 ? static_cast<size_t>(stoppedAt) : seen.size();
  ASSERT_GE(cleared, 1u) << "the first stage's recorded keys clear it in the whole game";
  for (size_t stage = 0; stage < cleared; ++stage) {
    EXPECT_TRUE(seen[stage].Banner) << "stage index " << stage;
    EXPECT_TRUE(seen[stage].Tally) << "stage index " << stage;
    EXPECT_GT(seen[stage].ScoreAfterTally, last) << "the tally of stage index " << stage << " raised the score";
    last = seen[stage].ScoreAfterTally;
  }

  BasicGameFormConfig form = ReadFormIni(game.DataFile("Form.ini"));
  EXPECT_TRUE(form.Valid) << "closing the window saved its placement";
  EXPECT_EQ(form.ClientWidth, 624);
  EXPECT_EQ(form.ClientHeight, 480);
  platform::IniFile ini(game.DataFile("Gelto.ini"));
  const bool reached = whole && stoppedAt < 0;
  // The progress is the first cleared stage of the furthest world: stage
  // index 4 opens the second world, and its later stages leave it there.
  const int32_t progress = cleared > 4 ? 4 : -1;
  EXPECT_EQ(ini.ReadString("Stage", "Cleared", "?"), TGeltoSettings::ClearedCodeOf(progress))
      << "the settings keep the furthest world reached";

  if (!reached)
    GTEST_SKIP() << "the whole game was checked up to the tally of stage index " << cleared - 1
                 << "; the next stage's recorded keys "
                 << (!ranOut ? "did not clear it after the stages before it (they were recorded in a "
                                      "sequence that this run left)"
                                    : "are missing: " + missing)
                 << ", so the game clear was not reached";

  EXPECT_EQ(clearMode, 1) << "the game-over scene opened in its game-clear form";
  EXPECT_EQ(clearStage, 9) << "advancing from the eighth stage enters the game-clear index";
  EXPECT_EQ(clearScore, last);
  EXPECT_EQ(closing, (std::vector<std::string>{"こうして、ぶりむは撃退されました。", "そしてその後、ぽてりと妖精は",
                                               "モンスターをあやつる魔女を倒す旅に出かけるのでした。"}));
  ASSERT_FALSE(closing2.empty());
  EXPECT_EQ(closing2.at(0), "「ぽてりと月のかけら」本編につづく");
  EXPECT_EQ(closingShot, std::make_pair(624, 480)) << "the picture at zoom 4";
  EXPECT_GT(closingLit, 0.003) << "the closing text is painted";
  EXPECT_EQ(maxWorld, 1);
  EXPECT_EQ(stageChoices, (std::vector<std::string>{"ステージ1", "ステージ2", "ステージ1"}));

  TScores table(12);
  ASSERT_TRUE(table.LoadFromFile(game.DataFile("ranking.dat")));
  if (clearRank >= 0) {
    EXPECT_EQ(table.Items(clearRank).Score, clearScore);
    EXPECT_EQ(table.Items(clearRank).Title, TGeltoOsara::RankTitle(clearScore));
    EXPECT_EQ(table.Items(clearRank).Note, "( " + StageLabelOf(8) + " )");
  } else {
    EXPECT_LE(clearScore, table.Items(11).Score) << "a score that did not rank is below the whole table";
  }
}

// Keys tapped between two frames, pressed and let go before the next frame
// reads the devices: Z at the title starts a new game, and in play each tap
// of a direction hops the hero one cell, as the same keys held for a frame do.
TEST(WholeGame, AKeyTappedBetweenTwoFramesStartsTheGameAtTheTitleAndHopsTheHeroOneCellInPlay) {
  TWholeGame game("taps");
  ASSERT_FALSE(game.DataMissing) << "the game data is not built";
  struct THop {
    const char* Name;
    uint32_t Key;
    TPoint Step;
  };
  const THop hops[] = {{"right", platform::Key::Right, {1, 0}}, {"down", platform::Key::Down, {0, 1}},
                       {"up", platform::Key::Up, {0, -1}}, {"left", platform::Key::Left, {-1, 0}}};
  std::vector<TPoint> from(std::size(hops)), to(std::size(hops));
  bool started = false;
  auto hero = [](TWholeGame& g) { return dynamic_cast<TGelto*>(g.Scene().GetPlayer()); };

  game.Then("the title opens", [](TWholeGame& g) { return g.Scene().TitleScene->Active; }, 10);
  game.Then("a second of title", [n = 0](TWholeGame&) mutable { return ++n > 30; });
  game.Then("はじめから tapped", game.TapBetweenFrames(platform::Key::Z));
  // A tap lost there: Z held for two frames starts the game, so that the taps in play are tried all the same.
  game.Then("a new game's card", [&, n = 0](TWholeGame& g) mutable {
    if (g.Scene().CardScene->Active) return started = n < 60, true;
    ++n;
    g.Key(platform::Key::Z, n >= 60 && n < 62);
    return false;
  }, 150);
  game.Then("stage 1 in play", [](TWholeGame& g) { return g.InPlay(); }, 600);
  for (size_t i = 0; i < std::size(hops); ++i) {
    const std::string name = std::string("a tap ") + hops[i].Name;
    game.Then(name + ": the hero stands", [&, i, n = 0](TWholeGame& g) mutable {
      TGelto* p = hero(g);
      n = p && p->State == gsStand ? n + 1 : 0;
      if (n < 3) return false;
      from[i] = p->Cell;
      return true;
    }, 100);
    game.Then(name, game.TapBetweenFrames(hops[i].Key));
    game.Then(name + ": where the hop lands", [&, i, n = 0](TWholeGame& g) mutable {
      if (++n < 30) return false;
      to[i] = hero(g)->Cell;
      return true;
    });
  }
  game.Then("the window closes", [](TWholeGame& g) {
    g.F().Close();
    return true;
  });
  game.Run();

  for (const auto& f : game.Failures) ADD_FAILURE() << f;
  EXPECT_TRUE(started) << "Z tapped between two frames at the title starts a new game";
  for (size_t i = 0; i < std::size(hops); ++i) {
    EXPECT_EQ(to[i].X - from[i].X, hops[i].Step.X) << "a tap " << hops[i].Name << " from " << from[i].X << ","
                                                    << from[i].Y << " landed at " << to[i].X << "," << to[i].Y;
    EXPECT_EQ(to[i].Y - from[i].Y, hops[i].Step.Y) << "a tap " << hops[i].Name;
  }
  EXPECT_TRUE(game.WindowClosed);
}

// A disk that takes no save (full): the first start's default high scores,
// the rank-in at the game over, and the settings and the placement at the
// quit each fail with one line on stderr naming the file and the reason,
// and the game plays on through all of them. Nothing is left in the data
// folder, not even a temporary file.
TEST(WholeGame, OnADiskThatTakesNoSaveTheGamePlaysOnAndSaysSoForEachFile) {
  TWholeGame game("full_disk");
  ASSERT_FALSE(game.DataMissing) << "the game data is not built";
  const auto before = e2e::fs::directory_iterator(game.Dir / "Data");
  const size_t dataFiles = static_cast<size_t>(std::distance(before, e2e::fs::directory_iterator()));
  bool titleAfterGameOver = false;
  game.Then("the title opens", [](TWholeGame& g) { return g.Scene().TitleScene->Active; }, 10);
  game.Then("a second of title", [n = 0](TWholeGame&) mutable { return ++n > 30; });
  game.Then("はじめから", game.Tap(platform::Key::Z));
  game.Then("stage 1 in play", [](TWholeGame& g) { return g.InPlay(); }, 600);
  game.Then("game over", [n = 0](TWholeGame& g) mutable {
    ++n;
    g.HoldKeys(static_cast<uint8_t>(1 + (n / 17) % 4));
    if (!g.Scene().GameOverScene->Active) return false;
    g.HoldKeys(e2e::rkNone);
    return true;
  }, 30000);
  game.Then("the menu waits", [n = 0](TWholeGame&) mutable { return ++n > 20; });
  game.Then("down to タイトルへもどる", game.Tap(platform::Key::Down));
  game.Then("confirm", game.Tap(platform::Key::Z));
  game.Then("the title again", [&](TWholeGame& g) {
    titleAfterGameOver = g.Scene().TitleScene->Active;
    return titleAfterGameOver;
  }, 600);
  game.Then("title: up to the quit entry", game.Tap(platform::Key::Up));
  game.Then("title: quit", game.Tap(platform::Key::Z));
  {
    TestDisk disk(TestDisk::kWriteStopsPartWay);
    ::testing::internal::CaptureStderr();
    game.Run();
  }
  const std::string said = ::testing::internal::GetCapturedStderr();

  for (const auto& f : game.Failures) ADD_FAILURE() << f;
  EXPECT_TRUE(game.Messages.empty()) << "no fatal message";
  EXPECT_TRUE(titleAfterGameOver) << "the game played on after the failed rank-in";
  EXPECT_TRUE(game.WindowClosed);
  const std::string data = (game.Dir / "Data").string() + "/";
  const std::string reason = " was not saved: No space left on device\n";
  EXPECT_EQ(said, data + "ranking.dat" + reason + data + "ranking.dat" + reason + data + "Gelto.ini" + reason +
                      data + "Form.ini" + reason)
      << "the default table at the first start, the rank-in, then the settings and the placement at the quit";
  const auto after = e2e::fs::directory_iterator(game.Dir / "Data");
  EXPECT_EQ(static_cast<size_t>(std::distance(after, e2e::fs::directory_iterator())), dataFiles)
      << "no saved or temporary file is left";
}
