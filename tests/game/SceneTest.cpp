/*
 * Drives a TGeltoOsara through a harness, frame by frame, and checks how it starts, serves its
 * request flags, loads and leaves stages, and reports damaged data. A test raises a flag or calls
 * a method, runs frames, and then compares the scene's fields and Game.Log, in which the recording
 * scenes note their starts. The fixture writes the stage files before the scene starts, and the
 * expected integrity values are handed over after it. Tables of cases that need a fresh scene free
 * the old one and clear Checks first. The last test swaps the recording cast for the game's own
 * and runs from the title into play.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/SceneProtocol.h"
#include "framework/Scores.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "game/Hamons.h"
#include "game/StageRoster.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/TextLines.h"
#include "sprites/BgMap.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"
#include "support/FifosAndDevices.h"
#include "tests/game/FakeActors.h"
#include "tests/game/Harness.h"
#include "tests/sound_input/SoundFixtures.h"

namespace {

// Stages "Stage1" to "StageN" of one small layout, checked against their own
// integrity values.
class SceneTest : public testing::Test {
 protected:
  // Chips come first, then stages numbered from 1, so Checks[0] belongs to Stage1. The values are
  // appended: a test that starts twice must clear Checks in between, or the entries would no
  // longer line up with the stages just written.
  void WriteStages(int n) {
    Data.WriteBgChips(StandardChips());
    WriteEffectChips(Data);
    for (int i = 1; i <= n; ++i) Checks.push_back(Data.WriteStandardStage("Stage" + std::to_string(i)));
  }
  // Writes the files, starts the scene, then hands over the integrity values of at most ten
  // stages; an eleventh stage gets none, which the test of stages beyond the table uses. The log
  // is cleared last, so a test sees only what it caused itself. The returned reference dies with
  // Game.Scene.
  TGeltoOsara& Start(int stages = 10, bool fakes = true) {
    WriteStages(stages);
    TGeltoCast cast = Game.RecordingCast(2000);
    if (fakes) AddFakeActors(cast);
    Game.Start(cast);
    for (size_t i = 0; i < Checks.size() && i < 10; ++i) Game.ExpectChecks(static_cast<int>(i), Checks[i]);
    Game.Log.clear();
    return *Game.Scene;
  }
  // Enters CurrentStage, lets the card load it and waits out the card.
  void PlayStage(int stage) {
    // The log is emptied after entering, so that the card's own start does not stand in front of
    // the entries a test expects.
    ASSERT_TRUE(Game.PlayStage(stage));
    Game.Log.clear();
  }
  TGeltoOsara& Scene() { return *Game.Scene; }
  // Gives null when there is no player or when the player is not the fake one, as with a cast
  // built without AddFakeActors.
  TFakePlayer* Player() { return dynamic_cast<TFakePlayer*>(Scene().GetPlayer()); }

  TStageFixture Data;
  TGameHarness Game{Data};
  std::vector<std::array<uint32_t, kStageLayerCount>> Checks;
};

}  // namespace

TEST_F(SceneTest, ConstructionBuildsThePlayfieldInTheGamesOrder) {
  TGeltoOsara& s = Start();
  EXPECT_EQ(Game.Form.Caption, kGeltoCaption);
  EXPECT_TRUE(s.Built);
  EXPECT_EQ(s.StageList.size(), 10u);
  EXPECT_EQ(s.Screen, s.GameScreen.get());
  EXPECT_EQ(s.AppScreen, &Game.App);
  EXPECT_EQ(s.GameScreen->GetOwner(), &Game.App);
  EXPECT_EQ(s.GameScreen->Width, 156);
  EXPECT_EQ(s.GameScreen->Height, 120);
  // The screen lists its layers from the highest Priority value to the lowest, so Items(0) is the
  // water at 3000 and Items(3) the markers at 500.
  const TBgMap* layers[] = {s.WaterLayer.get(), s.GroundLayer.get(), s.ObjectLayer.get(), s.MarkerLayer.get()};
  const int priorities[] = {3000, 2000, 1000, 500};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.GameScreen->Items(i), layers[i]) << i;
    EXPECT_EQ(layers[i]->Priority, priorities[i]);
    EXPECT_EQ(layers[i]->Visible, 0);
    EXPECT_EQ(layers[i]->OffsetX, -24);
    EXPECT_EQ(layers[i]->OffsetY, -24);
  }
  EXPECT_EQ(s.Board->OriginX, -24);
  EXPECT_EQ(s.Board->LotusLayer, s.GroundLayer.get());
  EXPECT_EQ(s.ShakeCycles, -1);
  EXPECT_EQ(s.ClearedProgress, -1);
  EXPECT_EQ(s.StageOverride, -1);
  // The player, seven small balls, the roster, the pool, then the flow scenes
  // (ids in order of creation; the first tick sorted the list by priority).
  std::vector<int> types(8, -1);
  // The actors are found by ID because their place in the list is no longer the order of creation.
  // An ID from 0 to 7 that nobody holds keeps its -1 and fails the comparison: ID 0 must be type
  // 2, IDs 1 to 7 type 4.
  for (int i = 0; i < s.DangoCount(); ++i) {
    auto* m = dynamic_cast<TMover*>(s.Dangos(i));
    if (m && m->ID < 8) types[static_cast<size_t>(m->ID)] = m->TypeCode;
  }
  EXPECT_EQ(types, (std::vector<int>{2, 4, 4, 4, 4, 4, 4, 4}));
  // The eight movers use up the IDs 0 to 7, so the roster, made next, must hold 8.
  EXPECT_EQ(s.Enemies->ID, 8);
  EXPECT_EQ(s.Board->MoverCount(), 8);
  EXPECT_LT(s.Enemies->ID, s.Effects->ID);
  EXPECT_LT(s.Effects->ID, s.TitleScene->ID);
  std::vector<int32_t> ids = {s.TitleScene->ID, s.CardScene->ID, s.TallyScene->ID,
                              s.GameOverScene->ID, s.BannerScene->ID, s.ResetScene->ID};
  // The six flow scenes must follow one another without a gap; an object created between two of
  // them would break the run of IDs.
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1);
  EXPECT_EQ(Player()->Commands, (std::vector<std::string>{"SetPlayerCount=3"}));
  for (const char* sound : {"jump", "step", "enemyhit", "rankin"}) EXPECT_GE(Game.QD->FindSound(sound), 0) << sound;
}

TEST_F(SceneTest, AMissingRankingFileGetsTheDefaultTableWrittenAtOnce) {
  TGeltoOsara& s = Start();
  ASSERT_TRUE(Data.Dir.Exists("Data/ranking.dat"));
  EXPECT_EQ(s.Ranking->Items(0).Score, 65000);
  EXPECT_EQ(s.Ranking->Items(11).Score, 20000);
  EXPECT_EQ(s.Ranking->Items(0).Name, std::string(24, '-'));
  EXPECT_EQ(s.Ranking->Items(0).Color, 0x00B900);
  // A second table, read back from the disk, shows that the default reached the file and does not
  // merely stand in memory.
  TScores read(12);
  ASSERT_TRUE(read.LoadFromFile(Data.DataFile("ranking.dat")));
  EXPECT_EQ(read.Items(6).Score, 38000);
}

// ... and says so in one line, which names the file and what is wrong with it.
TEST_F(SceneTest, AnUnreadableRankingFileLeavesBlankRecords) {
  // The text's first four bytes, "not ", read as a little-endian number are 0x20746F6E, or
  // 544501614. That is the record count named in the message below, and it is refused because the
  // table holds at most 12.
  Data.WriteData("ranking.dat", "not a table");
  ::testing::internal::CaptureStderr();
  TGeltoOsara& s = Start();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            Data.DataFile("ranking.dat") +
                " is damaged (the record count is 544501614, outside 0 to 12): the high scores start blank.\n");
  // The damaged table is replaced in memory by twelve blank records, not by the default scores, so
  // the first score is 0 and not 65000.
  EXPECT_EQ(s.Ranking->Count(), 12);
  EXPECT_EQ(s.Ranking->Items(0).Score, 0);
  // The file must still hold its old text: unlike a missing table, a damaged one is not
  // overwritten at the start.
  std::ifstream in(Data.DataFile("ranking.dat"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a table");
}

// A FIFO, a device or a folder at the table's name (or a link to one) is no
// table and no place to save one: the game starts with the default table in
// memory, says once that it was not saved, and leaves the thing as it is.
TEST(SceneRanking, ATableFileThatIsNoRegularFileIsNeitherReadNorWrittenOver) {
  namespace fs = std::filesystem;
  // The function make puts the odd thing at the table's path and tells whether that worked; kind
  // is what must still be found there after the start. For the links it names the kind of the
  // target, not of the link.
  struct Case {
    const char* what;
    std::function<bool(const fs::path& at, const fs::path& elsewhere)> make;
    const char* kind;
  } cases[] = {
      {"a FIFO", [](const fs::path& at, const fs::path&) { return special::MakeFifo(at); }, "fifo"},
      {"a link to a FIFO",
       [](const fs::path& at, const fs::path& elsewhere) {
         // The link is made before its target exists, which a symbolic link allows; the FIFO then
         // appears at the far end.
         fs::create_symlink(elsewhere, at);
         return special::MakeFifo(elsewhere);
       },
       "fifo"},
      {"a link to a device",
       [](const fs::path& at, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere, at);
         return special::MakeCharDevice(elsewhere);
       },
       "device"},
      {"a folder", [](const fs::path& at, const fs::path&) { return fs::create_directory(at); }, "folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStageFixture data;
    data.WriteBgChips(StandardChips());
    WriteEffectChips(data);
    data.WriteStandardStage("Stage1");
    const fs::path at = data.DataFile("ranking.dat");
    // The target lies beside the Data folder and not in it, so the link leads out of the folder
    // the game reads.
    const fs::path elsewhere = data.Dir.Path / "elsewhere";
    ASSERT_TRUE(c.make(at, elsewhere));
    TGameHarness game{data};
    ::testing::internal::CaptureStderr();
    TGeltoOsara& s = game.Start();
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The whole of stderr is compared, so a second message, or one about reading the table, would
    // fail the test too.
    EXPECT_EQ(said, at.string() + " was not saved: not a regular file\n");
    EXPECT_EQ(s.Ranking->Items(0).Score, 65000);
    EXPECT_EQ(s.Ranking->Items(11).Score, 20000);
    EXPECT_EQ(special::KindOf(at), c.kind);
  }
}

TEST_F(SceneTest, RankTitlesAndColours) {
  // The scores stand on both sides of each limit: 9999 and 10000, 29999 and 30000, 69999 and
  // 70000. At 30000 the title changes but the colour stays, and a negative score falls into the
  // lowest rank.
  struct Case { int32_t score; const char* title; int32_t colour; } cases[] = {
      {-5, "見習いぽてり", 0xFFFFFF},    {9999, "見習いぽてり", 0xFFFFFF},
      {10000, "ぽてりガキ大将", 0x00B900}, {29999, "ぽてりガキ大将", 0x00B900},
      {30000, "ぽてり先輩", 0x00B900},     {69999, "ぽてり先輩", 0x00B900},
      {70000, "ぽてり隊長", 0xFFD48E}};
  for (const auto& c : cases) {
    EXPECT_EQ(TGeltoOsara::RankTitle(c.score), c.title) << c.score;
    EXPECT_EQ(TGeltoOsara::RankColour(c.score), c.colour) << c.score;
  }
}

TEST_F(SceneTest, RequestsAreServedOneATickInTheirOrder) {
  // Each case raises its flags together and runs one tick. What the tick opened must match log,
  // and left names the flags that must be set afterwards, including one the tick raised itself,
  // such as GameOverRequest after a game clear.
  struct Case {
    const char* what;
    // Pointers to members let the table name flags of a scene that does not exist yet; they are
    // applied to the current one with Scene().*f.
    std::vector<uint8_t TGeltoOsara::*> flags;
    std::vector<std::string> log;  // what the tick opened
    std::vector<uint8_t TGeltoOsara::*> left;  // still pending after it
  } cases[] = {
      {"game over drops the stage clear", {&TGeltoOsara::GameOverRequest, &TGeltoOsara::StageClearRequest},
       {"start gameover"}, {}},
      {"the banner and the tally in one tick", {&TGeltoOsara::StageClearRequest, &TGeltoOsara::TallyRequest},
       {"start banner", "start tally"}, {}},
      {"the banner alone lets the tick go on", {&TGeltoOsara::StageClearRequest}, {"start banner"}, {}},
      {"a card load before the next stage", {&TGeltoOsara::CardLoadRequest, &TGeltoOsara::NextStageRequest},
       {}, {&TGeltoOsara::NextStageRequest}},
      {"the next stage before a direct load", {&TGeltoOsara::NextStageRequest, &TGeltoOsara::DirectLoadRequest},
       {"start card"}, {&TGeltoOsara::DirectLoadRequest}},
      {"a direct load before a continue", {&TGeltoOsara::DirectLoadRequest, &TGeltoOsara::ContinueRequest},
       {}, {&TGeltoOsara::ContinueRequest}},
      {"a continue before a new game", {&TGeltoOsara::ContinueRequest, &TGeltoOsara::NewGameRequest},
       {"start card"}, {&TGeltoOsara::NewGameRequest}},
      {"a new game before a warp", {&TGeltoOsara::NewGameRequest, &TGeltoOsara::WarpRequest},
       {"start card"}, {&TGeltoOsara::WarpRequest}},
      {"a new game opens the card", {&TGeltoOsara::NewGameRequest}, {"start card"}, {}},
      {"the title after a game over", {&TGeltoOsara::TitleAfterGameOverRequest, &TGeltoOsara::GameClearRequest},
       {"reset choice title", "start title"}, {&TGeltoOsara::GameClearRequest}},
      {"the title after the ending", {&TGeltoOsara::TitleAfterEndingRequest},
       {"reset choice title", "start title"}, {}},
      {"the game clear raises a game over", {&TGeltoOsara::GameClearRequest}, {},
       {&TGeltoOsara::GameOverRequest}},
      {"a warp asks for the next stage", {&TGeltoOsara::WarpRequest, &TGeltoOsara::StageClearRequest},
       {"start banner"}, {&TGeltoOsara::NextStageRequest}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    for (auto f : c.flags) Scene().*f = 1;
    Game.Frame();
    EXPECT_EQ(Game.Log, c.log);
    // All the request flags are looked at, not just those of the case, so a request that is
    // dropped or raised unexpectedly shows as well.
    std::vector<uint8_t TGeltoOsara::*> all = {
        &TGeltoOsara::GameOverRequest,   &TGeltoOsara::StageClearRequest,    &TGeltoOsara::TallyRequest,
        &TGeltoOsara::CardLoadRequest,   &TGeltoOsara::NextStageRequest,     &TGeltoOsara::DirectLoadRequest,
        &TGeltoOsara::ContinueRequest,   &TGeltoOsara::NewGameRequest,       &TGeltoOsara::WarpRequest,
        &TGeltoOsara::DirectStageRequest, &TGeltoOsara::TitleAfterGameOverRequest,
        &TGeltoOsara::TitleAfterEndingRequest, &TGeltoOsara::GameClearRequest};
    for (auto f : all) {
      bool want = false;
      for (auto l : c.left) want = want || l == f;
      EXPECT_EQ(Scene().*f, want ? 1 : 0);
    }
    // The next case starts a new scene and writes the stages again, so both the old scene and the
    // collected integrity values have to go.
    Game.Scene.reset();
    Checks.clear();
  }
}

// The end of play runs one whole tick of its own, which serves the next
// pending request before the handler opens its scene.
TEST_F(SceneTest, TheNestedTickOfTheEndOfPlayServesTheNextRequest) {
  Start();
  // Both flags are up before a single frame, and the log must name the tally first although the
  // game over was the request served first.
  Scene().GameOverRequest = 1;
  Scene().TallyRequest = 1;
  Game.Frame();
  EXPECT_EQ(Game.Log, (std::vector<std::string>{"start tally", "start gameover"}));
  EXPECT_EQ(Scene().TallyRequest, 0);
}

TEST_F(SceneTest, AServedRequestEndsTheTickBeforeTheObjectPass) {
  Start();
  auto counter = std::make_unique<TCountingActor>();
  // AddActor takes the ownership, so a plain pointer is kept for reading the count. It is good
  // only as long as the actor lives in the scene.
  TCountingActor* c = counter.get();
  Scene().AddActor(std::move(counter));
  Scene().NewGameRequest = 1;
  Game.Frame();
  // The frame that serves the new game returns before the actors are ticked, so the count is still
  // 0; the next frame has no such request left and ticks the actor once.
  EXPECT_EQ(c->Ticks, 0);
  Game.Frame();
  EXPECT_EQ(c->Ticks, 1);
}

TEST_F(SceneTest, GameOverOnTheTitleRaisesNoRequest) {
  Start();
  // The index starts at -7 so that a refused broadcast which wrote to it anyway would be noticed.
  int index = -7;
  EXPECT_FALSE(Scene().Broadcast(msgGameOver, index));
  EXPECT_EQ(index, -7);
  EXPECT_EQ(Scene().GameOverRequest, 0);
  PlayStage(0);
  EXPECT_TRUE(Scene().Broadcast(msgGameOver, index));
  // In play the broadcast only sets the flag; the game over scene opens in the frame after it,
  // which also ends the play.
  EXPECT_EQ(Scene().GameOverRequest, 1);
  Game.Frame();
  EXPECT_EQ(Game.Log, (std::vector<std::string>{"start gameover"}));
  EXPECT_EQ(Scene().Playing, 0);
}

TEST_F(SceneTest, AllDefeatedRaisesTheClearAndAsksTheFairy) {
  Start();
  PlayStage(2);
  EXPECT_TRUE(Scene().Broadcast(msgAllDefeated));
  EXPECT_EQ(Scene().StageClearRequest, 1);
  EXPECT_EQ(Scene().EnemyCounter->FairyBonus, 1);  // the fake fairy was never seen
}

TEST_F(SceneTest, AStageLoadsUnderItsCardAndNothingMovesUntilTheCardEnds) {
  TGeltoOsara& s = Start();
  auto counter = std::make_unique<TCountingActor>();
  TCountingActor* c = counter.get();
  s.AddActor(std::move(counter));
  s.CurrentStage = 1;
  // Entering opens the card and prepares the enemy rows, but does not load the map yet; that
  // happens in the next frame.
  s.EnterStage();
  EXPECT_EQ(Game.Log, (std::vector<std::string>{"start card"}));
  EXPECT_EQ(s.EnemyCounter->Stage, 1);  // the card's rows are the new stage's
  EXPECT_EQ(s.EnemyCounter->EnemyRowCount, 2);
  Game.Frame();  // the card loads the stage under itself
  EXPECT_EQ(s.Playing, 1);
  EXPECT_EQ(s.CardWaiting, 1);
  EXPECT_EQ(s.GameScreen->Frozen, 1);
  // The count is taken after the loading frame because the actors may still be ticked in it; from
  // here on it has to stand still.
  const int ticks = c->Ticks;
  // Ten steps of 150 make 1500, short of the 2000 given to the recording cast. The step of 500
  // after them reaches 2000 exactly and ends the wait.
  for (int i = 0; i < 10; ++i) Game.TimedFrame(150);
  EXPECT_EQ(c->Ticks, ticks);
  Game.TimedFrame(500);  // the card's time is over
  EXPECT_EQ(s.CardWaiting, 0);
  EXPECT_EQ(s.GameScreen->Frozen, 0);
  EXPECT_EQ(Game.SceneNamed("card")->Stops, 1);
  // The frame that ends the card already ticks the actors, so play resumes without an idle frame
  // in between.
  EXPECT_EQ(c->Ticks, ticks + 1);
}

TEST_F(SceneTest, TheCardWaitSurvivesAClockWrap) {
  // The clock stands 0x100 before the end of its 32-bit range and the wait ends at 0x100 after the
  // wrap. A plain "now >= end" would compare 0xFFFFFF00 with 0x100 and end the wait at once.
  Game.Clock.Set(0xFFFFFF00u);
  TGeltoOsara& s = Start();
  s.LoadStageUnderCard(0x00000100u);
  Game.Frame();
  EXPECT_EQ(s.CardWaiting, 1);
  // Past the wrap the low 32 bits read 0x80, still 0x80 short of the end; at 0x100 the wait is
  // over.
  Game.Clock.Set(0x100000000ull + 0x80);
  Game.Frame();
  EXPECT_EQ(s.CardWaiting, 1);
  Game.Clock.Set(0x100000000ull + 0x100);
  Game.Frame();
  EXPECT_EQ(s.CardWaiting, 0);
}

TEST_F(SceneTest, TheStageMusicStartsOnTheThirdFrameOfPlay) {
  TGeltoOsara& s = Start();
  s.CurrentStage = 0;
  // A direct load goes without the card, so the frames of play can be counted from the load on
  // with no wait between.
  s.DirectLoadRequest = 1;
  Game.Frame();  // the load
  ASSERT_EQ(s.Playing, 1);
  std::vector<int> started;
  for (int i = 0; i < 4; ++i) {
    Game.Frame();
    started.push_back(s.MusicStarted);
  }
  // The first two frames after the load leave the music off and the third starts it; the countdown
  // then stays at 3 in the fourth.
  EXPECT_EQ(started, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(s.MusicCountdown, 3);
}

TEST_F(SceneTest, LoadingAStagePlacesTheActorsAndCountsItsEnemies) {
  TGeltoOsara& s = Start();
  PlayStage(3);
  EXPECT_EQ(Player()->Cell, (TPoint{1, 1}));
  EXPECT_EQ(Player()->TimeLimit, 50 * 30);
  EXPECT_EQ(s.StageTimeLimit, 1500);
  EXPECT_EQ(s.Board->SmallBallsPlaced, 3);
  TFakeBigBall* ball = dynamic_cast<TFakeBigBall*>(s.Board->FindBigBall());
  ASSERT_NE(ball, nullptr);
  EXPECT_TRUE(ball->Placed);
  EXPECT_EQ(ball->Cell, (TPoint{4, 3}));
  EXPECT_EQ(s.EnemyCounter->Stage, 3);
  ASSERT_EQ(s.EnemyCounter->EnemyRowCount, 2);
  // Enemies are counted by kind: the three enemies of the layout give two rows, one with 2 and one
  // with 1.
  EXPECT_EQ(s.EnemyCounter->EnemyRow(0).Count, 2);  // the walkers
  EXPECT_EQ(s.EnemyCounter->EnemyRow(1).Count, 1);  // the hopper
  EXPECT_EQ(s.WaterLayer->Visible, 1);
  EXPECT_EQ(s.GroundLayer->Visible, 1);
  // The object layer stays hidden after a load: it carries the marks from which the actors are
  // placed, and the actors themselves are what is seen.
  EXPECT_EQ(s.ObjectLayer->Visible, 0);
  EXPECT_EQ(s.Effects->MemberCount(), 21);
  // The leaf stands still; the other ground and water cells loop.
  EXPECT_EQ(s.GroundLayer->CellAt(1, 1)->LoopMode, lmFrozen);
  EXPECT_EQ(s.GroundLayer->CellAt(0, 0)->LoopMode, lmLoop);
  EXPECT_EQ(s.WaterLayer->CellAt(3, 3)->LoopMode, lmLoop);
  EXPECT_EQ(s.KeepSoundsFlag, 0);
  EXPECT_EQ(s.LayersFrozen, 0);
}

TEST_F(SceneTest, EndOfPlayFreesTheStagesObjectsBeforeTheNextScene) {
  TGeltoOsara& s = Start();
  PlayStage(0);
  // The count is taken during play, because the end of play takes the effects pool's 21 members
  // and the stage's own actors out of the list.
  const int playing = s.DangoCount();
  s.TallyRequest = 1;
  Game.Frame();
  EXPECT_EQ(Game.Log, (std::vector<std::string>{"start tally"}));
  EXPECT_EQ(s.Playing, 0);
  EXPECT_EQ(s.Effects->MemberCount(), 0);
  EXPECT_EQ(s.WaterLayer->Visible, 0);
  // The fairy and the big ball of the stage are gone; the player stays.
  EXPECT_LT(s.DangoCount(), playing - 21);
  EXPECT_NE(s.GetPlayer(), nullptr);
  EXPECT_EQ(s.Board->FindBigBall(), nullptr);
}

TEST_F(SceneTest, PlayRunsFromStageZeroToSevenThenClearsTheGame) {
  TGeltoOsara& s = Start(10);
  s.CurrentStage = 0;
  s.NewGameRequest = 1;
  Game.Frame();
  std::vector<int> stages;
  // One round is one stage: a frame loads it under the card, 2000 on the clock ends the card, then
  // the two flags are raised by hand because the recording scenes do not raise them. The limit of
  // ten rounds stops the loop if the game clear never comes.
  for (int round = 0; round < 10 && !s.GameClearRequest; ++round) {
    Game.Frame();  // the card loads the stage
    EXPECT_EQ(s.Playing, 1);
    stages.push_back(s.CurrentStage);
    Game.Clock.Advance(2000);
    Game.Frame();
    s.TallyRequest = 1;  // the banner after the clear
    Game.Frame();
    s.NextStageRequest = 1;  // the tally's end
    Game.Frame();
  }
  stages.push_back(s.CurrentStage);
  // After stage 7 the advance goes to 9, leaves out 8 and raises the game clear, which ends the
  // loop. The 9 is added after the loop, since that stage is not loaded.
  EXPECT_EQ(stages, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
  EXPECT_EQ(s.GameClearRequest, 1);
  Game.Log.clear();
  Game.Frame();
  // The game clear takes two frames: the first turns it into a game over request, the second
  // serves that request.
  EXPECT_EQ(s.GameOverRequest, 1);
  Game.Frame();
  EXPECT_EQ(Game.Log, (std::vector<std::string>{"start gameover"}));
  EXPECT_EQ(s.CurrentStage, 9);  // never loaded
}

TEST_F(SceneTest, AdvancingBeyondAShortListWrapsToTheFirstStage) {
  // With eight stages the index 9, which follows 7 in a full list, does not exist; the advance
  // then goes to 0 and must not raise the game clear.
  TGeltoOsara& s = Start(8);
  s.CurrentStage = 7;
  s.NextStageRequest = 1;
  Game.Frame();
  EXPECT_EQ(s.CurrentStage, 0);
  EXPECT_EQ(s.GameClearRequest, 0);
}

TEST_F(SceneTest, ContinueRestartsAtTheGroupsFirstStage) {
  // The restart is the first stage of the group that holds the current one: 13 goes back to 10, 6
  // to 4 and 3 to 0. Stage 13 may lie beyond the ten written stages, as this one frame opens the
  // card and loads no map.
  struct Case { int stage, restart; } cases[] = {{13, 10}, {6, 4}, {3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    Start();
    Scene().CurrentStage = c.stage;
    Scene().ContinueRequest = 1;
    Game.Frame();
    EXPECT_EQ(Scene().CurrentStage, c.restart);
    EXPECT_EQ(Scene().ContinueRequest, 0);
    EXPECT_EQ(Game.Log, (std::vector<std::string>{"start card"}));
    EXPECT_EQ(Scene().NextExtraLife, 20000);
    Game.Scene.reset();
    Checks.clear();
  }
}

TEST_F(SceneTest, WarpAndTheDirectlyLoadedStage) {
  TGeltoOsara& s = Start();
  // The warp aims at the next index as long as that is at most 29: 28 gives 29, while 29 would
  // give 30 and so wraps to 0, as does 40.
  struct Case { int stage, override_; } cases[] = {{5, 6}, {28, 29}, {29, 0}, {40, 0}};
  for (const auto& c : cases) {
    s.CurrentStage = c.stage;
    s.RequestWarp();
    EXPECT_EQ(s.StageOverride, c.override_) << c.stage;
    EXPECT_EQ(s.WarpRequest, 1);
  }
  // Stage 24 comes without a card through a direct load on the next tick but one.
  s.WarpRequest = 0;
  // The cases above left a target behind. It is set back to -1, so the 24 expected below can only
  // come from EnterStage.
  s.StageOverride = -1;
  s.CurrentStage = 24;
  s.EnterStage();
  EXPECT_EQ(s.DirectStageRequest, 1);
  EXPECT_EQ(s.StageOverride, 24);
  Game.Frame();
  EXPECT_EQ(s.DirectLoadRequest, 1);
  // The frame uses up the override and passes the work on to the direct load flag, which is served
  // one tick later. No card start may appear in the log.
  EXPECT_EQ(s.StageOverride, -1);
  EXPECT_EQ(s.CurrentStage, 24);
  EXPECT_TRUE(Game.Log.empty());
}

TEST_F(SceneTest, ReturnToTitleDropsEveryPendingRequest) {
  TGeltoOsara& s = Start();
  PlayStage(1);
  // Raised just before the overlay opened.
  s.TallyRequest = 1;
  s.StageClearRequest = 1;
  s.NextStageRequest = 1;
  s.StageOverride = 5;
  s.KeepSoundsFlag = 1;
  // The overlay leaves the application paused when it asks for the title, so the return has to
  // lift the pause as well.
  Game.App.SetPaused(1);
  s.ReturnToTitle();
  EXPECT_EQ(Game.Log, (std::vector<std::string>{"start title"}));
  EXPECT_EQ(s.Playing, 0);
  EXPECT_EQ(Game.App.Paused, 0);
  EXPECT_EQ(s.StageOverride, -1);
  EXPECT_EQ(s.KeepSoundsFlag, 0);
  // Requests are served one after another over several ticks, so three more frames give each of
  // the three raised above a chance to show up in the log.
  for (int i = 0; i < 3; ++i) Game.Frame();
  EXPECT_EQ(Game.Log, (std::vector<std::string>{"start title"}));
  EXPECT_EQ(s.CurrentStage, 1);
}

TEST_F(SceneTest, AFailedMapCheckEndsTheGameAfterThePass) {
  TGeltoOsara& s = Start();
  // The file stays intact and the expected value is raised by one instead. The message must
  // therefore report the found value as one less than the expected one.
  s.MapChecks[2][slObject] += 1;
  s.CurrentStage = 2;
  s.EnterStage();
  Game.Frame();
  EXPECT_EQ(s.Playing, 0);
  EXPECT_TRUE(s.MapCheckFailed);
  EXPECT_EQ(Game.Form.Fatals, 1);
  EXPECT_EQ(Game.Form.FatalReason, "stage index 2: " + s.StageList[2] + ".map3 fails its data check (integrity value " +
                                       std::to_string(s.MapChecks[2][slObject] - 1) + ", expected " +
                                       std::to_string(s.MapChecks[2][slObject]) + ")")
      << "the fatal exit says which check failed";
  // A second frame checks that the failure is reported once and not again on each tick.
  Game.Frame();
  EXPECT_EQ(Game.Form.Fatals, 1);
}

TEST_F(SceneTest, AStageBeyondTheTableOrTheListIsNotPlayed) {
  // With 11 stages, index 10 has a file but no integrity value from Start. With 3 stages, index 5
  // has no file, and the message still names Stage6.map, the index plus one. Index -1 gives no
  // file name at all, so its message speaks of the list.
  struct Case {
    int stages, stage;
    const char* reason;  // how the fatal exit's line begins
  } cases[] = {{11, 10, "stage index 10: Stage11.map fails its data check"},
               {3, 5, "stage index 5: Stage6.map fails its data check"},
               {3, -1, "stage index -1 is outside the stage list of "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    Start(c.stages);
    Scene().CurrentStage = c.stage;
    // LoadStage reports the failure by its result; the fatal exit itself follows in the next
    // frame.
    EXPECT_FALSE(Scene().LoadStage());
    Game.Frame();
    EXPECT_EQ(Scene().Playing, 0);
    EXPECT_EQ(Game.Form.Fatals, 1);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the message and leaves its end open.
    EXPECT_EQ(Game.Form.FatalReason.rfind(c.reason, 0), 0u) << Game.Form.FatalReason;
    Game.Scene.reset();
    Checks.clear();
    // The form outlives the scene and keeps counting, so its count is set to zero by hand before
    // the next case.
    Game.Form.Fatals = 0;
  }
}

TEST_F(SceneTest, AMissingLayerFileFailsEvenWhereZeroIsExpected) {
  TGeltoOsara& s = Start();
  // The file is removed after the start, so the stage is already in the list and the loss is met
  // only in the load.
  std::filesystem::remove(Data.DataFile("Stage2.map4"));
  // Zero is expected here so that a missing file treated as an integrity value of 0 would pass the
  // check. The load must fail on the reading itself.
  s.MapChecks[1][slMarker] = 0;
  s.CurrentStage = 1;
  EXPECT_FALSE(s.LoadStage());
  EXPECT_EQ(s.MapCheckFailure, "stage index 1: Stage2.map4 could not be read as a map: there is no such file");
}

// The line of the fatal exit names the file that is damaged, the layer or its
// chip set, and what is wrong with it.
TEST(SceneStageFaults, TheFatalLineNamesTheDamagedFileAndTheCause) {
  namespace fs = std::filesystem;
  // The function damage changes a set of good files, and reason is the complete text expected,
  // including the line and field numbers within the damaged file.
  struct Case {
    const char* what;
    std::function<void(TStageFixture&)> damage;
    const char* reason;
  } cases[] = {
      {"a water layer linked to a device",
       [](TStageFixture& d) {
         // The good layer has to go first, because a symbolic link cannot be created over an
         // existing file.
         fs::remove(d.DataFile("Stage1.map"));
         // This device yields zero bytes without end, so a loader that started reading it would
         // not reach the end of the file.
         fs::create_symlink("/dev/zero", d.DataFile("Stage1.map"));
       },
       "stage index 0: Stage1.map could not be read as a map: it is not a regular file"},
      {"a ground layer that is a folder",
       [](TStageFixture& d) {
         fs::remove(d.DataFile("Stage1.map2"));
         fs::create_directory(d.DataFile("Stage1.map2"));
       },
       "stage index 0: Stage1.map2 could not be read as a map: it is not a regular file"},
      {"a missing marker layer", [](TStageFixture& d) { fs::remove(d.DataFile("Stage1.map4")); },
       "stage index 0: Stage1.map4 could not be read as a map: there is no such file"},
      {"a broken header", [](TStageFixture& d) { d.WriteData("Stage1.map", "<BGMAP>\nbroken\n"); },
       "stage index 0: Stage1.map could not be read as a map: the <BGMAP> line is not followed by the cell size "
       "and the grid size"},
      {"a grid past the largest",
       [](TStageFixture& d) { d.WriteData("Stage1.map", "<BGMAP>\r\n12,12\r\n300,5\r\n<PALETTE>\r\n"); },
       "stage index 0: Stage1.map could not be read as a map: line 3: the grid of 300 x 5 cells is outside 0 x 0 to "
       "256 x 256"},
      {"an odd palette line",
       [](TStageFixture& d) {
         // A palette line holds pairs of a chip name and its code. The three fields leaf, 0 and
         // rock leave the last name without a code. The line is the fifth of the file, after the
         // tag, the two sizes and the palette tag.
         d.WriteData("Stage1.map3", "<BGMAP>\r\n12,12\r\n7,5\r\n<PALETTE>\r\nleaf,0,rock\r\n</PALETTE>\r\n<DATA>\r\n");
       },
       "stage index 0: Stage1.map3 could not be read as a map: line 5: the palette line has an odd number of "
       "fields (3)"},
      {"a palette code that is no number",
       [](TStageFixture& d) {
         // The pairs are now complete, but the second code, field 4, is "x1".
         d.WriteData("Stage1.map3", "<BGMAP>\r\n12,12\r\n7,5\r\n<PALETTE>\r\nleaf,0,rock,x1\r\n</PALETTE>\r\n");
       },
       "stage index 0: Stage1.map3 could not be read as a map: line 5: field 4: the code \"x1\" is not an integer "
       "from 0 to 65535"},
      {"a cell code without a palette entry",
       [](TStageFixture& d) {
         // Cell codes are four hexadecimal digits each. FFFF needs no palette entry, so the fault
         // reported is the second cell, 0009, on the seventh line.
         d.WriteData("Stage1.map2", "<BGMAP>\r\n12,12\r\n7,5\r\n<PALETTE>\r\n</PALETTE>\r\n<DATA>\r\nFFFF0009\r\n");
       },
       "stage index 0: Stage1.map2 could not be read as a map: line 7: the cell code 0009 has no palette entry"},
      {"a palette chip the chip set lacks",
       [](TStageFixture& d) {
         d.WriteData("Stage1.map2",
                     "<BGMAP>\r\n12,12\r\n7,5\r\n<PALETTE>\r\nghost,10\r\n</PALETTE>\r\n<DATA>\r\n\r\n000A\r\n");
       },
       "stage index 0: Stage1.map2 could not be read as a map: line 9: the cell code 000A names the chip \"ghost\", "
       "which Bg.spr does not hold"},
      {"more cell codes than cells",
       [](TStageFixture& d) {
         // The grid has one cell, and FFFFFFFF is two codes.
         d.WriteData("Stage1.map", "<BGMAP>\r\n12,12\r\n1,1\r\n<PALETTE>\r\n</PALETTE>\r\n<DATA>\r\nFFFFFFFF\r\n");
       },
       "stage index 0: Stage1.map could not be read as a map: line 7: more cell codes than the 1 x 1 cells"},
      {"a rectangle of a chip the chip set lacks", [](TStageFixture& d) { d.WriteData("Bg.rct", "nochip,0,0,0,1,1,,1\r\n"); },
       "stage index 0: the chip set of Stage1.map: Bg.rct line 1: no chip is named \"nochip\""},
      {"a long line of commas in the rectangles",
       [](TStageFixture& d) { d.WriteData("Bg.rct", std::string(1 << 20, ',')); },
       "stage index 0: the chip set of Stage1.map: Bg.rct line 1: the chip name is empty"},
      {"more lines in the rectangles than any text holds",
       [](TStageFixture& d) { d.WriteData("Bg.rct", std::string(platform::kMaxTextLines + 1, '\n')); },
       "stage index 0: the chip set of Stage1.map: Bg.rct: it has more than 1048576 lines"},
      {"a chip line with too few fields", [](TStageFixture& d) { d.WriteData("Bg.spr", "water,0,5\r\n"); },
       "stage index 0: the chip set of Stage1.map: Bg.spr line 1: the line has 3 fields; a chip line has 13"},
      {"no chip set", [](TStageFixture& d) { fs::remove(d.DataFile("Bg.spr")); },
       "stage index 0: the chip set of Stage1.map: Bg.spr: there is no such file"},
      {"no sheet", [](TStageFixture& d) { fs::remove(d.DataFile("Bg.bmp")); },
       "stage index 0: the chip set of Stage1.map: Bg.spr: there is no sheet (Bg.spb, .bmp, .png or .jpg)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TStageFixture data;
    TGameHarness game{data};
    data.WriteBgChips(StandardChips());
    WriteEffectChips(data);
    std::vector<std::array<uint32_t, kStageLayerCount>> checks;
    for (int i = 1; i <= 3; ++i) checks.push_back(data.WriteStandardStage("Stage" + std::to_string(i)));
    // The damage is done after the integrity values were taken and before the start, so the scene
    // lists its stages with the damaged files already in place.
    c.damage(data);
    game.Start(game.RecordingCast(2000));
    for (int i = 0; i < 3; ++i) game.ExpectChecks(i, checks[static_cast<size_t>(i)]);
    TGeltoOsara& s = *game.Scene;
    // Stage1 must stay in the list although it cannot be loaded; if it were left out, Stage2 would
    // move to index 0 and be checked against the wrong values.
    EXPECT_EQ(s.StageList, (std::vector<std::string>{"Stage1", "Stage2", "Stage3"})) << "every stage keeps its place";
    s.CurrentStage = 0;
    EXPECT_FALSE(s.LoadStage());
    EXPECT_EQ(s.MapCheckFailure, c.reason);
  }
}

TEST_F(SceneTest, PausingAndTheOverlay) {
  TGeltoOsara& s = Start();
  EXPECT_TRUE(s.CanPause());
  EXPECT_TRUE(s.CanReset());
  s.TitleScene->Activate();
  EXPECT_FALSE(s.CanPause());
  EXPECT_FALSE(s.CanReset());
  s.TitleScene->Deactivate();
  // Index 30 refuses the pause by itself, with no scene open.
  s.CurrentStage = 30;
  EXPECT_FALSE(s.CanPause());
  s.CurrentStage = 0;
  Game.App.SetPaused(1);
  // An application already paused still answers true to CanPause, while the overlay may not be
  // opened on top of the pause.
  EXPECT_TRUE(s.CanPause());
  EXPECT_FALSE(s.CanReset());
  Game.App.SetPaused(0);
  s.GameOverScene->Activate();
  EXPECT_FALSE(s.CanReset());
  s.GameOverScene->Deactivate();
  s.OpenResetScene();
  // An open overlay rules out the ordinary pause, so the two do not overlap.
  EXPECT_FALSE(s.CanPause());
  EXPECT_EQ(Game.Log, (std::vector<std::string>{"start reset"}));
}

TEST_F(SceneTest, ThePausedTickTicksOnlyTheOverlay) {
  TGeltoOsara& s = Start();
  auto counter = std::make_unique<TCountingActor>();
  TCountingActor* c = counter.get();
  s.AddActor(std::move(counter));
  int overlayTicks = 0;
  // The hook counts the ticks of the recording overlay, and the actor's own count shows that the
  // rest of the scene stands still.
  Game.SceneNamed("reset")->OnTick = [&](TRecordingScene&) { ++overlayTicks; };
  s.OpenResetScene();
  s.PausedTick();
  s.PausedTick();
  EXPECT_EQ(overlayTicks, 2);
  EXPECT_EQ(c->Ticks, 0);
}

TEST_F(SceneTest, LivesThroughThePlayer) {
  TGeltoOsara& s = Start();
  EXPECT_EQ(s.PlayerLives(), 3);
  s.AddLives(2);
  EXPECT_EQ(s.PlayerLives(), 5);
  // Taking 9 from 5 would give -4; the number of lives stops at 0.
  s.AddLives(-9);
  EXPECT_EQ(s.PlayerLives(), 0);
}

TEST_F(SceneTest, WithoutAPlayerLivesAreZero) {
  // The cast is built without the fake actors, so the scene has no player to hold the lives.
  // Adding some must then have no effect and must not fail.
  TGeltoOsara& s = Start(10, false);
  EXPECT_EQ(s.GetPlayer(), nullptr);
  EXPECT_EQ(s.PlayerLives(), 0);
  s.AddLives(3);
  EXPECT_EQ(s.PlayerLives(), 0);
}

TEST_F(SceneTest, TheShakeMovesThePlayfieldScreen) {
  TGeltoOsara& s = Start();
  s.StartShake(0);
  std::vector<int> ys;
  for (int i = 0; i < 7; ++i) {
    Game.Frame();
    ys.push_back(s.GameScreen->ScrollY);
  }
  // Two frames pass with no offset, then the screen swings through -2, 2, -2 and 1, and it must
  // come to rest at 0 again.
  EXPECT_EQ(ys, (std::vector<int>{0, 0, -2, 2, -2, 1, 0}));
}

TEST_F(SceneTest, TheClearBannerFreezesTheBoard) {
  TGeltoOsara& s = Start();
  PlayStage(0);
  s.FreezeForClearBanner();
  EXPECT_EQ(s.LayersFrozen, 1);
  EXPECT_FALSE(s.Effects->Active);
  EXPECT_FALSE(s.Enemies->Active);
  // Water cells loop in play, so an index that stays the same for three frames shows that the
  // layer is held still.
  int frame = s.WaterLayer->CellAt(0, 0)->FrameIndex;
  Game.Frames(3);
  EXPECT_EQ(s.WaterLayer->CellAt(0, 0)->FrameIndex, frame);
}

TEST_F(SceneTest, SettingsAreReadAfterCreationAndWrittenBeforeClosing) {
  TGeltoOsara& s = Start();
  s.ClearedProgress = 5;
  s.CaptionFontName = "Tahoma";
  // BeforeClose writes the settings into the fixture's Data folder. That folder outlives the
  // scene, so the second scene can read them there although the stage files are written anew.
  s.BeforeClose();
  Game.Scene.reset();
  Checks.clear();
  TGeltoOsara& t = Start();
  // The settings are read in this call and not by Start, so the checks below have to come after
  // it.
  t.AfterCreate();
  EXPECT_EQ(t.ClearedProgress, 5);
  EXPECT_EQ(t.CaptionFontName, "Tahoma");
  EXPECT_FALSE(t.DefaultFontName.empty());
  EXPECT_EQ(t.GameScreen->CanvasFont.Name, "Tahoma");  // the last font measured
  EXPECT_EQ(t.GameScreen->CanvasFont.Height, 8);
  EXPECT_EQ(t.FormConfigFileName(), Data.DataDir() + "/Form.ini");
  EXPECT_EQ(t.ConfigId(), "Gelto");
}

namespace {
// What an actor found of the scene as it was freed.
struct TLastLook {
  bool Freed = false;
  bool Board = false;
  bool Tally = false;
  int32_t MissesBefore = -1, MissesAfter = -1;
};

// An actor that reports to the tally from its destructor.
class TReportingActor : public TMover {
 public:
  explicit TReportingActor(TLastLook& Look) : FLook(Look) {}
  // Runs while the scene is being freed. The cast succeeds only as long as the scene is still a
  // whole TGeltoOsara: once its own destructor has finished and a base class frees the rest, it
  // would give null and Board would stay false.
  ~TReportingActor() override {
    FLook.Freed = true;
    auto* scene = dynamic_cast<TGeltoOsara*>(Osara);
    FLook.Board = scene && scene->GetBoard();
    if (TEnemyCounter* c = EnemyCounter()) {
      FLook.Tally = true;
      FLook.MissesBefore = c->Misses;
      // A report is made and read back, which shows that the tally can still be changed at this
      // point and not just that its pointer is set.
      c->OnBallMissed();
      FLook.MissesAfter = c->Misses;
    }
  }

 private:
  TLastLook& FLook;
};
}  // namespace

TEST_F(SceneTest, TheTallyOutlivesEveryActor) {
  TGeltoOsara& s = Start();
  PlayStage(0);
  TLastLook look;
  s.AddActor(std::make_unique<TReportingActor>(look));
  // The scene is freed here by hand: look is a local of the test and would be gone before the
  // fixture frees the scene, while the actor still writes to it.
  Game.Scene.reset();  // under the sanitizers a freed tally would also show here
  ASSERT_TRUE(look.Freed) << "the scene frees its actors";
  EXPECT_TRUE(look.Board) << "the board outlives the actors";
  ASSERT_TRUE(look.Tally) << "the tally outlives the actors";
  EXPECT_EQ(look.MissesAfter, look.MissesBefore + 1) << "and still takes their last report";
}

TEST_F(SceneTest, StageMusicAndBossMusicLoadIntoTheMusicGroup) {
  // Stages can have their own music, a boss piece, both or neither: 0 has the first, 7 both, 9 and
  // 23 only the boss piece, 30 none.
  struct Case { int stage; std::vector<const char*> loaded, absent; } cases[] = {
      {0, {"bgm_stage1"}, {"boss1"}},
      {7, {"bgm_stage1", "boss1"}, {}},
      {9, {"boss1"}, {"bgm_stage1"}},
      {13, {"bgm_stage3", "boss3"}, {"bgm_stage1", "boss1"}},
      {23, {"boss5"}, {"bgm_stage1"}},
      {30, {}, {"bgm_stage1", "boss1", "boss5"}},
  };
  TGeltoOsara& s = Start();
  // The cases share one scene and their order matters: stage 9 must have lost the bgm_stage1 that
  // 7 loaded, and stage 30 the boss5 that 23 loaded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    s.LoadStageBgm(c.stage);  // each load first unloads the group
    for (const char* name : c.loaded) EXPECT_GE(Game.QD->FindSound(name), 0) << name;
    for (const char* name : c.absent) EXPECT_LT(Game.QD->FindSound(name), 0) << name;
  }
  EXPECT_GE(Game.QD->FindSound("jump"), 0);  // the permanent sounds stay
}

TEST_F(SceneTest, LayerRectanglesAreAskedOfWaterGroundAndObjectsInTurn) {
  TGeltoOsara& s = Start();
  Data.WriteLayer("w.map", {"R"});
  Data.WriteLayer("o.map", {"r"});
  // The object layer is loaded first, so it is the one that answers the first question; the same
  // point is asked again after the water is loaded.
  ASSERT_TRUE(s.ObjectLayer->LoadFromFile(Data.DataFile("o.map"), Data.DataFile("Bg.spr")));
  TRect r;
  EXPECT_TRUE(s.HitLayerRect({-20, -20}, 1, r));
  // The layers begin at -24, so the point at -20 lies 4 into the first cell, inside a rectangle
  // whose corners are 2 and 9 from that start.
  EXPECT_EQ(r, (TRect{-22, -22, -15, -15}));
  ASSERT_TRUE(s.WaterLayer->LoadFromFile(Data.DataFile("w.map"), Data.DataFile("Bg.spr")));
  EXPECT_TRUE(s.HitLayerRect({-20, -20}, 1, r));
  EXPECT_EQ(r, (TRect{-24, -24, -1, -1}));  // the water layer answers first
  EXPECT_FALSE(s.HitLayerRect({100, 100}, 1, r));
}

// The project's own first stage, copied from the built program folder, passes
// the map check and places the actors.
TEST_F(SceneTest, TheShippedFirstStageLoadsAndPassesItsCheck) {
  namespace fs = std::filesystem;
  const fs::path built = fs::path(GELTO_BIN_DIR) / "Data";
  // Without the built data there is nothing to check, so the test is skipped and not failed.
  if (!fs::exists(built / "Stage1.map")) GTEST_SKIP() << "the game's data is not built";
  for (const char* f : {"Bg.spr", "Bg.rct", "Bg.bmp", "Bg_Mask.bmp", "Stage1.map", "Stage1.map2", "Stage1.map3",
                        "Stage1.map4"})
    if (fs::exists(built / f)) fs::copy_file(built / f, Data.Dir.Path / "Data" / f);
  TGeltoCast cast = Game.RecordingCast(2000);
  AddFakeActors(cast);
  // Starts through the harness and not through the fixture's Start, which would write its own
  // small stages and replace the integrity values the shipped map has to meet.
  TGeltoOsara& s = Game.Start(cast);
  ASSERT_EQ(s.StageList, (std::vector<std::string>{"Stage1"}));
  s.CurrentStage = 0;
  ASSERT_TRUE(s.LoadStage());
  EXPECT_EQ(s.Playing, 1);
  EXPECT_GT(s.EnemyCounter->EnemyRowCount, 0);
  EXPECT_GT(s.Board->SmallBallsPlaced, 0);
  TFakePlayer* player = Player();
  ASSERT_NE(player, nullptr);
  // Looks up what the object layer holds in the cell where the player was put, to show that the
  // player was placed from its own mark in the map.
  const TSpriteFrame* start = TGeltoBoard::FirstFrame(s.ObjectLayer.get(), player->Cell);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->KindName, "gelto1");
  Game.Frames(5);
  EXPECT_EQ(Game.Form.Fatals, 0);
}

namespace {
// The playing state of a loaded sound's first slot: 0 stopped, 1 once, 2 looping.
int PlayState(TZaruVU& qd, const std::string& name) {
  int slot = qd.FindSound(name);
  if (slot < 0) return -1;
  const int index = qd.Slots(slot)->ChannelIndex;
  TDDSDChannel* ch = index >= 0 ? qd.Sound.GetChannel(index) : nullptr;
  if (!ch) return -1;
  uint32_t status = ch->GetStatus();
  if (!(status & platform::kStatusPlaying)) return 0;
  return (status & platform::kStatusLooping) ? 2 : 1;
}
}  // namespace

TEST_F(SceneTest, StageMusicPlaysByItsStagesRule) {
  // The tones are generated and written before the start, since the scene needs real sound files
  // for the playing state to mean anything.
  for (const char* name : {"bgm_stage1", "bgm_stage6", "demo1", "boss1", "boss5"}) {
    auto wav = fixtures::MakeWav(1, 22050, 16, fixtures::Samples16(fixtures::Blip(22050, 0.5, 440, 8000)));
    Data.Dir.Write(std::string("Sound/") + name + ".wav", std::string(wav.begin(), wav.end()));
  }
  TGeltoOsara& s = Start();
  TZaruVU& qd = *Game.QD;
  s.LoadStageBgm(23);
  s.StartStageBgm(23);
  EXPECT_EQ(PlayState(qd, "boss5"), 0);  // no stage music; the boss music waits for the fight
  // The boss piece follows CurrentStage and not the stage whose music was loaded. Loading for 23
  // left CurrentStage at 0, so nothing starts until it is set to 23.
  s.PlayBossBgm();  // CurrentStage 0: "boss1" is not loaded
  EXPECT_EQ(PlayState(qd, "boss1"), -1);
  s.CurrentStage = 23;
  s.PlayBossBgm();
  EXPECT_EQ(PlayState(qd, "boss5"), 2);

  s.LoadStageBgm(24);
  s.StartStageBgm(24);
  EXPECT_EQ(PlayState(qd, "demo1"), 1);  // once

  s.LoadStageBgm(25);
  s.StartStageBgm(25);
  EXPECT_EQ(PlayState(qd, "bgm_stage6"), 2);
  // Stages 25 and 26 share bgm_stage6, so going from one to the other lets it play on and the
  // restart count stays 0.
  s.StartStageBgm(26);  // still playing: not restarted
  EXPECT_EQ(qd.Slots(qd.FindSound("bgm_stage6"))->RestartCount, 0);

  s.LoadStageBgm(0);
  s.StartStageBgm(0);
  s.StartStageBgm(0);  // an ordinary stage restarts its music
  EXPECT_EQ(PlayState(qd, "bgm_stage1"), 2);
  // The first start does not count as a restart; only the second call adds one.
  EXPECT_EQ(qd.Slots(qd.FindSound("bgm_stage1"))->RestartCount, 1);
}

TEST_F(SceneTest, ScriptedKeysReachTheSoundAndInputManager) {
  Start();
  Game.SetKey(platform::Key::Left, true);
  Game.SetKey(platform::Key::Z, true);
  // A changed key is seen by the next poll, so each change is followed by a poll before the
  // direction and the button are read.
  Game.QD->PollInput();
  EXPECT_EQ(Game.QD->GetDirection(), kdLeft);
  EXPECT_TRUE(Game.QD->ButtonA());
  Game.Input.EndFrame();  // a frame has run
  Game.SetKey(platform::Key::Left, false);
  Game.SetKey(platform::Key::Z, false);
  Game.QD->PollInput();
  EXPECT_EQ(Game.QD->GetDirection(), kdNone);
  EXPECT_FALSE(Game.QD->ButtonA());
}

// The game's own cast on the game's own data: from the title's first entry
// through the intro card into play on the first stage.
TEST(GameRun, TheGamesOwnCastPlaysFromTheTitleIntoTheFirstStage) {
  namespace fs = std::filesystem;
  const fs::path bin(GELTO_BIN_DIR);
  if (!fs::exists(bin / "Data" / "Stage1.map")) GTEST_SKIP() << "the game's data is not built";
  TStageFixture data;
  // Whole folders are copied so that files the game writes in a run, such as the ranking, land in
  // the copy and not in the built folder.
  for (const char* folder : {"Data", "Sound"})
    fs::copy(bin / folder, data.Dir.Path / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  TGameHarness game(data);
  TGeltoOsara& s = game.Start(GeltoCast());
  s.AfterCreate();
  s.StartTitle();
  ASSERT_TRUE(s.TitleScene->Active);
  // The title runs a few frames before the key goes down, so the press meets a title that is
  // already being ticked.
  for (int i = 0; i < 5; ++i) game.TimedFrame();
  // Button A on the first entry starts a new game.
  game.SetKey(platform::Key::Z, true);
  for (int i = 0; i < 3; ++i) game.TimedFrame();
  game.SetKey(platform::Key::Z, false);
  int frames = 0;
  // The loop stops at 900 frames if no stage comes, and the check after it then reports how long
  // it waited.
  while (s.Playing == 0 && frames < 900) {
    game.TimedFrame();
    ++frames;
  }
  ASSERT_EQ(s.Playing, 1) << "no stage after " << frames << " frames";
  EXPECT_EQ(s.CurrentStage, 0);
  EXPECT_EQ(game.Form.Fatals, 0);
  // The card's time runs out and the stage plays.
  for (int i = 0; i < 300 && s.CardWaiting; ++i) game.TimedFrame();
  // The loop before ends either when the card is done or after 300 frames; this check tells the
  // two apart.
  EXPECT_EQ(s.CardWaiting, 0);
  // The music needs three frames of play, so sixty leave ample room before it is checked.
  for (int i = 0; i < 60; ++i) game.TimedFrame();
  EXPECT_EQ(s.MusicStarted, 1);
  ASSERT_NE(s.GetPlayer(), nullptr);
  EXPECT_EQ(s.GetPlayer()->Visible, 1);
  EXPECT_GT(s.Board->SmallBallsPlaced, 0);
  EXPECT_EQ(game.Form.Fatals, 0);
}
