/*
 * Plays a complete push shot through a running scene and checks what the ball's arrival does to
 * the enemy in its path. PlayWithEnemies writes the stage, starts the scene and fills in the
 * pointers; Shoot then uses them to drive frames until the flight is over, so it must come second.
 * The outcome is read from the enemy, the roster, the counter and the recorded broadcasts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "tests/enemies/EnemyFixture.h"
#include "tests/game/HeroFixture.h"

namespace Key = platform::Key;

namespace {

// The game's player and big ball against the enemies of the roster: the
// player on (4, 6) facing right, the ball's start marker on (5, 6), and the
// enemy under test on (9, 6).
class BigBallTest : public HeroTest {
 protected:
  BigBallTest() { WriteEnemyChipSets(Data); }

  // Returns void because gtest's ASSERT macros leave the function with a bare return. The pointers
  // it sets belong to the scene and are found only once the stage has loaded.
  void PlayWithEnemies(const HeroStage& stage) {
    auto legend = HeroLegend();
    std::array<uint32_t, kStageLayerCount> checks = {
        Data.WriteLayer("Stage1.map", stage.Water, legend), Data.WriteLayer("Stage1.map2", stage.Ground, legend),
        Data.WriteLayer("Stage1.map3", stage.Objects, legend),
        Data.WriteLayer("Stage1.map4", stage.Markers, legend)};
    // Only these four makers are replaced by the game's own classes. Whatever else the cast
    // creates stays the recording kind, which is how the banner's start can be found in the log.
    TGeltoCast cast = Game.RecordingCast();
    cast.Player = [] { return std::make_unique<TGelto>(); };
    cast.SmallBall = [] { return std::make_unique<TChibiGeltoDama>(); };
    cast.BigBall = [] { return std::make_unique<TOhaGeltoDama>(); };
    cast.Enemies = []() -> std::unique_ptr<TGeltoEnemiesBase> { return std::make_unique<TGeltoEnemies>(); };
    Game.Start(cast);
    auto recorder = std::make_unique<TBroadcastRecorder>();
    recorder->Frame = &FrameNo;
    Recorder = Game.Scene->AddNew(std::move(recorder));
    Game.Scene->StageList = {"Stage1"};
    Game.Scene->CurrentStage = 0;
    // Every row gets the values of the layers just written, so it does not matter which row is
    // used.
    for (auto& row : Game.Scene->MapChecks) row = checks;
    Game.Scene->SendToAll(msgNewRun);
    ASSERT_TRUE(Game.Scene->LoadStage());
    Board = Game.Scene->Board.get();
    Player = dynamic_cast<TGelto*>(Game.Scene->GetPlayer());
    ASSERT_NE(Player, nullptr);
    Ball = dynamic_cast<TOhaGeltoDama*>(Board->FindBigBall());
    ASSERT_NE(Ball, nullptr);
    Roster = dynamic_cast<TGeltoEnemies*>(Game.Scene->Enemies);
  }

  // The field with Letter on (9, 6), walled in on its other three sides.
  HeroStage Field(char letter) {
    HeroStage s = OpenField();
    PutAt(s.Objects, 4, 6, 'g');
    PutAt(s.Markers, 5, 6, 'T');
    PutAt(s.Markers, 10, 3, 'b');
    // The letter picks the enemy: 'e' gives a TBrimble, 'B' a TBlock. The open side is the left
    // one, where the ball comes from.
    PutAt(s.Objects, 9, 6, letter);
    PutAt(s.Objects, 10, 6, 'W');
    PutAt(s.Objects, 9, 5, 'W');
    PutAt(s.Objects, 9, 7, 'W');
    return s;
  }

  // The ball comes out, the player steps into it, and the shot flies.
  void Shoot() {
    Game.Scene->Broadcast(msgSmallBallsCollected);
    for (int i = 0; i < 100 && Ball->State != osHover; ++i) Frame();
    ASSERT_EQ(Ball->State, osHover);
    Hold(Key::Right);
    Frame();
    Release(Key::Right);
    // The key was down for one frame only; the step goes on by itself until it becomes a push. The
    // frame caps turn a state that is never reached into a failure instead of an endless loop.
    for (int i = 0; i < 6 && Player->State != gsPush; ++i) Frame();
    ASSERT_EQ(Player->State, gsPush);
    for (int i = 0; i < 20 && Ball->State != osFlight; ++i) Frame();
    ASSERT_EQ(Ball->State, osFlight);
    for (int i = 0; i < 20 && Ball->State == osFlight; ++i) Frame();
  }

  TEnemyCounter& Tally() { return *Game.Scene->EnemyCounter; }

  TGeltoEnemies* Roster = nullptr;
};

}  // namespace

TEST_F(BigBallTest, ThePushedBallDefeatsAWalkerAndTheStageIsCleared) {
  NoChance();
  PlayWithEnemies(Field('e'));
  auto* walker = dynamic_cast<TBrimble*>(Roster->Members(0));
  ASSERT_NE(walker, nullptr);
  ASSERT_EQ(Roster->InitialCount, 1);
  // Taken before the shot, so that effects already busy after loading do not count.
  const int effects = BusyEffects();
  Shoot();
  EXPECT_EQ(walker->Dying, 1);
  EXPECT_EQ(walker->HitReaction, hrDefeated);
  EXPECT_EQ(walker->Cell, (TPoint{9, 6}));  // walled in, it never left its cell
  EXPECT_EQ(BusyEffects(), effects + 2);    // the defeat flash and ring
  EXPECT_EQ(Tally().Chain, 1);
  EXPECT_EQ(Tally().Misses, 0);
  EXPECT_EQ(Roster->RemainingCount, 0);
  EXPECT_EQ(Recorder->FramesOf(msgAllDefeated).size(), 1u);
  Frame();
  EXPECT_EQ(std::count(Game.Log.begin(), Game.Log.end(), "start banner"), 1);
}

TEST_F(BigBallTest, APoleStopsTheBallWithABlockedHit) {
  NoChance();
  PlayWithEnemies(Field('B'));
  auto* block = dynamic_cast<TBlock*>(Roster->Members(0));
  ASSERT_NE(block, nullptr);
  const int effects = BusyEffects();
  Shoot();
  EXPECT_EQ(block->HitReaction, hrBlocked);
  EXPECT_EQ(block->Visible, 1);
  EXPECT_EQ(BusyEffects(), effects + 1);  // the block flash
  EXPECT_EQ(Tally().Misses, 1);
  EXPECT_EQ(Tally().BlockHits, 1);
  // A block is not counted among the enemies to defeat, so hitting the only roster member must not
  // announce a cleared stage.
  EXPECT_EQ(Recorder->FramesOf(msgAllDefeated).size(), 0u);
}
