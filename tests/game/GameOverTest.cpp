// Game over: the immediate rank-in and its file, the lines by outcome, their
// blink, the star flash, and the choice between continuing and the title.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "framework/Random.h"
#include "framework/Scores.h"
#include "platform/Cp932.h"
#include "tests/game/FlowHarness.h"

namespace {
using platform::Key::Down;
using platform::Key::Return;
using platform::Key::Z;

// Binary mode keeps the bytes free of line-end translation, which the file comparison depends on.
// A file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GameOverTest : public ::testing::Test {
 protected:
  // A run on Stage ends with Score points on the default table.
  TGeltoGameOver& EndRun(int32_t Stage, int32_t Score) {
    game.Start();
    game.PlayStage(Stage);
    // The score must be in place before the request is served, because the scene ranks it as it
    // opens.
    game.Player->Score = Score;
    game.Scene().Broadcast(msgGameOver);
    game.Frame();  // the game scene serves the request
    return game.GameOver();
  }
  TFlowGame game;
};

TEST_F(GameOverTest, RanksTheScoreIntoTheDefaultTable) {
  struct Case {
    int32_t score;
    int32_t rank;
    const char* place;
    int32_t sparkleTime;
    uint8_t starFlash;
    const char* title;
    TColor colour;
  };
  // A rank is the number of table entries at or above the score. The defaults start 65000, 60000,
  // 55000, 50000, 45000, so 45000 comes after five entries and gets rank 5, shown as sixth place.
  // The title goes by the score alone: 15000 has no rank but still a higher title than 9999.
  const Case cases[] = {
      {15000, -1, "", 0, 0, "★ぽてりガキ大将★", 0x00B900},
      {20000, -1, "", 0, 0, "★ぽてりガキ大将★", 0x00B900},  // equal to the last, nothing lower
      {20001, 11, "12位", 0, 0, "★ぽてりガキ大将★", 0x00B900},
      {45000, 5, "６位", 0, 0, "★ぽてり先輩★", 0x00B900},      // after the equal entry
      {55500, 2, "３位", 120, 0, "★ぽてり先輩★", 0x00B900},
      {65000, 1, "２位", 120, 0, "★ぽてり先輩★", 0x00B900},
      {70000, 0, "１位", 120, 0, "★ぽてり隊長★", 0xFFD48E},
      {9999, -1, "", 0, 0, "★見習いぽてり★", 0xFFFFFF},
      {300000, 0, "１位", 200, 1, "★ぽてり隊長★", 0xFFD48E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    // Each case needs a game of its own, since a ranked score enters the table and would move the
    // ranks of the cases after it.
    TFlowGame g;
    g.Start();
    g.PlayStage(2);
    g.Player->Score = c.score;
    g.Scene().Broadcast(msgGameOver);
    g.Frame();
    auto& o = g.GameOver();
    ASSERT_TRUE(o.Active);
    EXPECT_EQ(o.ClearMode, 0);
    EXPECT_EQ(o.RunScore, c.score);
    EXPECT_EQ(o.Rank, c.rank);
    EXPECT_EQ(o.StarFlash, c.starFlash);
    EXPECT_EQ(o.SparkleTime, c.sparkleTime);  // the tick that opened it ends there
    const bool ranked = c.rank >= 0;
    const auto& star = *o.OverScreens[TGeltoGameOver::osRankTitle];
    EXPECT_EQ(star.Lines.at(0), c.title);
    // A flashing title takes random colours, so only the steady one has a colour to compare.
    if (!c.starFlash) { EXPECT_EQ(star.GetLineStyle(0)->Color, c.colour); }
    // The ranked layout sits higher, with the high score and place lines below it at 61 and 69.
    EXPECT_EQ(star.Y, ranked ? 50 : 55);
    const auto& score = *o.OverScreens[TGeltoGameOver::osScore];
    EXPECT_EQ(score.Lines.at(0), "スコア " + std::to_string(c.score));
    EXPECT_EQ(score.Y, ranked ? 35 : 37);
    EXPECT_EQ(score.Visible, 1);
    if (ranked) {
      EXPECT_EQ(o.OverScreens[TGeltoGameOver::osPlace]->Lines.at(0), c.place);
      EXPECT_EQ(o.OverScreens[TGeltoGameOver::osPlace]->Y, 69);
      EXPECT_EQ(o.OverScreens[TGeltoGameOver::osHighScore]->Lines.at(0), "ハイスコア更新！");
      EXPECT_EQ(o.OverScreens[TGeltoGameOver::osHighScore]->Y, 61);
      EXPECT_EQ(g.Scene().Ranking->Items(c.rank).Score, c.score);
      EXPECT_EQ(g.Scene().Ranking->Items(c.rank).Note, "( 1-2 )");
    } else {
      // Without a rank the place has no line at all, so reading Lines.at(0) here would throw.
      EXPECT_TRUE(o.OverScreens[TGeltoGameOver::osPlace]->Lines.empty());
      EXPECT_EQ(o.OverScreens[TGeltoGameOver::osPlace]->Visible, 0);
    }
  }
}

// Ranks count from 0 and places from 1. Digits are full width up to nine and plain from ten on; a
// rank outside 0 to 11, the twelve table rows, gives an empty text.
TEST(GameOverPlaces, FullWidthDigitsUpToTheNinthPlace) {
  EXPECT_EQ(TGeltoGameOver::PlaceText(0), "１位");
  EXPECT_EQ(TGeltoGameOver::PlaceText(8), "９位");
  EXPECT_EQ(TGeltoGameOver::PlaceText(9), "10位");
  EXPECT_EQ(TGeltoGameOver::PlaceText(11), "12位");
  EXPECT_EQ(TGeltoGameOver::PlaceText(12), "");
  EXPECT_EQ(TGeltoGameOver::PlaceText(-1), "");
}

TEST_F(GameOverTest, WritesTheRankingFileAtOnce) {
  const std::string file = game.Data.DataFile("ranking.dat");
  EndRun(3, 70000);
  // No frame runs between the opening and this read, so the file must have been written while the
  // scene opened.
  const std::string bytes = ReadBytes(file);
  // The expected table: the defaults with the new entry on top.
  TScores expected(12);
  const std::string blank(24, '-');
  for (int32_t s : {65000, 60000, 55000, 50000, 45000, 40000, 38000, 35000, 30000, 28000, 25000, 20000}) {
    TScore r;
    r.Score = r.Value = s;
    r.Name = r.Title = blank;
    r.Color = TGeltoOsara::RankColour(s);
    expected.AddScore(r);
  }
  TScore run;
  run.Score = run.Value = 70000;
  run.Name = run.Title = "ぽてり隊長";
  run.Color = 0xFFD48E;
  run.Note = "( 1-3 )";
  // This is the thirteenth entry for a table of twelve: 70000 goes on top, 20000 drops out, and
  // the record count stays 12.
  expected.AddScore(run);
  TempFolder dir("ranking");
  ASSERT_TRUE(expected.SaveToFile(dir.File("ranking.dat")));
  EXPECT_EQ(bytes, ReadBytes(dir.File("ranking.dat")));
  // The record count, then the first record: score, name, order, extra, value, colour, title, note.
  const std::string name = platform::Utf8ToCp932("ぽてり隊長");
  const std::string note = "( 1-3 )";
  // Gives the four bytes of a number, lowest first: 70000 is 0x00011170 and becomes 70 11 01 00.
  // The unsigned cast keeps the shift free of the sign.
  auto le = [](int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
  };
  // Each string is preceded by its length in bytes, not in characters.
  const std::string head = le(12) + le(70000) + le(static_cast<int32_t>(name.size())) + name + le(0) + le(0) +
                           le(70000) + le(0xFFD48E) + le(static_cast<int32_t>(name.size())) + name +
                           le(static_cast<int32_t>(note.size())) + note;
  EXPECT_EQ(bytes.substr(0, head.size()), head);
}

TEST_F(GameOverTest, TheRankLinesBlinkFourTimesThenStay) {
  auto& o = EndRun(1, 70000);
  // The opening's own blink step hides them; frame 1 is the scene's first tick.
  std::vector<int> shows, hides;
  bool was = o.OverScreens[TGeltoGameOver::osRankTitle]->Visible;
  EXPECT_FALSE(was);
  // One round is 11 hidden and 26 shown frames, 37 in all, so the shows fall on 10, 47, 84 and
  // 121. Running on to 200 proves that no hide follows the fourth show.
  for (int frame = 1; frame <= 200; ++frame) {
    game.Frame();
    const bool now = o.OverScreens[TGeltoGameOver::osRankTitle]->Visible;
    EXPECT_EQ(o.OverScreens[TGeltoGameOver::osPlace]->Visible, now);
    EXPECT_EQ(o.OverScreens[TGeltoGameOver::osHighScore]->Visible, now);
    if (now && !was) shows.push_back(frame);
    if (!now && was) hides.push_back(frame);
    was = now;
  }
  // Hidden about 11 frames, shown 26, four times; then shown for good.
  EXPECT_EQ(shows, (std::vector<int>{10, 47, 84, 121}));
  EXPECT_EQ(hides, (std::vector<int>{36, 73, 110}));
  EXPECT_TRUE(was);
}

TEST_F(GameOverTest, AScoreOfThreeHundredThousandFlashesTheRankTitleInRandomColours) {
  // Only the draw from 16000000 gets 123456, the others get 0, which makes the random colour
  // predictable. The script is set outside the game object, so it must be cleared at the end or it
  // would reach later tests.
  SetRandomScript([](int n) { return n == 16000000 ? 123456 : 0; });
  auto& o = EndRun(1, 300000);
  game.Frames(20);
  const auto& star = *o.OverScreens[TGeltoGameOver::osRankTitle];
  EXPECT_EQ(star.GetLineStyle(0)->Color, 123456u);
  EXPECT_EQ(star.FontHeight, game.Scene().FontYOffset(0, 8));
  ClearRandomScript();
}

TEST_F(GameOverTest, ContinueAfterThreeBlinksRestartsFromTheGroupsFirstStage) {
  auto& o = EndRun(5, 100);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osContinue]->Lines.at(0), "コンティニュー");
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osToTitle]->Lines.at(0), "タイトルへもどる");
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osContinue]->Y, 87);
  EXPECT_EQ(o.OverScreens[TGeltoGameOver::osToTitle]->Y, 99);
  EXPECT_EQ(o.Cursor->X, o.ItemX - 8);
  // The cursor sits one pixel below the top of its line: 88 for the line at 87, and 100 for the
  // one at 99.
  EXPECT_EQ(o.Cursor->Y, 88 + o.CursorYOffset);
  EXPECT_EQ(o.Cursor->Visible, 1);
  game.Press(Z);
  ASSERT_EQ(o.Confirmed, 1);
  int frames = 0;
  while (o.Active && frames < 100) {
    game.Frame();
    ++frames;
  }
  EXPECT_GT(frames, 20);  // three blinks of the cursor
  EXPECT_EQ(game.Scene().ContinueRequest, 1);
  // Closing the scene only leaves a request; the game scene serves it one frame later and goes
  // from stage 5 back to 4.
  game.Frame();
  EXPECT_EQ(game.Scene().CurrentStage, 4);
  EXPECT_TRUE(game.Card().Active);
  EXPECT_EQ(game.Player->Lives, 3);
}

TEST_F(GameOverTest, BackToTheTitleOpensItAtOnceAndKeepsTheStageChoice) {
  auto& o = EndRun(1, 100);
  game.Title().StageChoice = 1;
  game.Press(Down);
  // A second Down on a two-line menu must leave the cursor on the lower line; wrapping around
  // would put it back on the first.
  game.Press(Down);
  EXPECT_EQ(o.Choice, TGeltoGameOver::choiceToTitle);
  EXPECT_EQ(o.Cursor->Y, 100 + o.CursorYOffset);
  // No waiting loop is needed here: unlike continuing, this choice closes the scene within the key
  // press.
  game.Press(Return);
  EXPECT_FALSE(o.Active);
  EXPECT_TRUE(game.Title().Active);
  EXPECT_EQ(game.Title().StageChoice, 1);
}

TEST_F(GameOverTest, StoppingTwiceIsHarmless) {
  auto& o = EndRun(1, 100);
  o.StopScene();
  // The first stop leaves the cursor null, and the second has to cope with that.
  o.StopScene();
  EXPECT_FALSE(o.Active);
  EXPECT_EQ(o.Cursor, nullptr);
}

}  // namespace

namespace {

TEST(GameOverScreenshot, RankedAndUnrankedGameOverFitThePictureAtZoomFour) {
  for (int32_t score : {70000, 1500}) {
    SCOPED_TRACE(score);
    TFlowGame game(true);
    game.Start();
    game.PlayStage(2);
    game.Player->Score = score;
    game.Scene().Broadcast(msgGameOver);
    // The rank lines stop blinking at frame 121, so 130 frames make sure they are in the picture.
    game.Frames(130);
    game.Screenshot(score > 20000 ? "gameover_ranked" : "gameover");
    EXPECT_EQ(game.TextsOutsidePicture(4), std::vector<std::string>{});
  }
}

}  // namespace
