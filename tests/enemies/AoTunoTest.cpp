/*
 * Steps a single TAoTuno by hand through walking, rushing, being blocked and being hit, and
 * compares its state, position and sprite after exact numbers of ticks. A test loads a stage,
 * places the horn, scripts its random draws where it must walk, and adds a player or a standing
 * enemy as bait or obstacle. The order matters: a player already on the horn's row sets off the
 * rush on the very first tick. Tick counts depend on the frame counts of the fixture's chips, and
 * pixel positions on cells 12 pixels wide.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/AoTunos.h"
#include "tests/enemies/EnemyFixture.h"
#include "tests/game/FakeActors.h"

namespace {

class AoTunoTest : public EnemyStageTest {
 protected:
  // Runs before the test body, so the chips are written before LoadStage. The frame counts are
  // part of the timing: the four frames of "aopause_r" keep the horn in atPause for four ticks,
  // and the three of "aoend_r" hold the end of a rush for three.
  AoTunoTest() {
    auto chip = [](const char* name, int frames) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", 1, {}};
    };
    std::vector<FixtureChip> chips = {chip("enemy1", 3), chip("Walker1L", 3), chip("Walker1U", 3),
                                      chip("Walker1R", 3), chip("Walker1D", 3), chip("brimbledmg", 3)};
    for (const char* name : {"aotuno_l", "aotuno_u", "aotuno_r", "aotuno_d", "aopush_l", "aopush_r"})
      chips.push_back(chip(name, 2));
    for (const char* name : {"aotuno_ls", "aotuno_us", "aotuno_rs", "aotuno_ds", "aoend_l", "aoend_r",
                             "aotuno_dmg"})
      chips.push_back(chip(name, 3));
    for (const char* name : {"aopause_l", "aopause_r"}) chips.push_back(chip(name, 4));
    Data.WriteChips("enemy", chips);
  }

  // The roster takes ownership, and the reference is good only while that stage lives. Placement
  // is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that returns
  // a value.
  TAoTuno& Horn(TPoint cell) {
    auto* h = Roster().AddNewMember(std::make_unique<TAoTuno>());
    EXPECT_TRUE(h->PlaceAt(cell.X, cell.Y));
    h->StageStart();
    return *h;
  }
  TFakePlayer& Player(TPoint cell) {
    auto* p = static_cast<TFakePlayer*>(AddActor(std::make_unique<TFakePlayer>()));
    MoveTo(*p, cell);
    p->Visible = 1;
    return *p;
  }
  // Extras owns the enemy while the board gets a plain pointer. Holding it by unique_ptr keeps
  // that pointer and the returned reference good when the vector grows. IDs count up from 9000.
  FakeEnemy& Standing(TPoint cell) {
    Extras.push_back(std::make_unique<FakeEnemy>(9000 + static_cast<int>(Extras.size()), 0, 0));
    MoveTo(*Extras.back(), cell);
    Board().AddMover(Extras.back().get());
    return *Extras.back();
  }
  // Sets the foot point directly, with no walking: column 5 gives X 42, column 9 gives 90 and
  // column 12 gives 126.
  void MoveTo(TMover& m, TPoint cell) {
    TPoint a;
    Board().CellToPixel(cell, a);
    m.X = a.X + 6;
    m.Y = a.Y + 10;
  }
  // Walking right from (5, 5) towards (6, 5), past its cell's foot point.
  TAoTuno& WalkingRight() {
    // Call this before Player(): with a player in reach on row 5 the first tick would decide a
    // rush, and the horn would not be walking.
    TAoTuno& h = Horn({5, 5});
    Rnd.Then({0, 1, 0});  // the idle draw, right, a leg of one cell
    Tick(h, 4);
    EXPECT_EQ(h.Direction, dirRight);
    EXPECT_GT(h.X, 42);
    return h;
  }
  // Advances the horn alone; the player and the standing enemies stay where the test put them.
  static void Tick(TAoTuno& h, int frames = 1) {
    for (int i = 0; i < frames; ++i) h.Tick();
  }
  // The result is the mover's ID when it answers to the key, or -1 when it does not.
  static int Answer(TMover& m, TMover& asker, int key) { return m.HitTest(&asker, key); }

  ScriptedRandom Rnd;
  std::vector<std::unique_ptr<FakeEnemy>> Extras;
};

}  // namespace

TEST_F(AoTunoTest, StartsFacingDownWithTwoHitPoints) {
  LoadStage(Objects({}));
  TAoTuno& h = Horn({5, 5});
  EXPECT_EQ(h.TypeCode, 11);
  EXPECT_EQ(h.Priority, 15);
  EXPECT_EQ(h.HitPoints, 2);
  EXPECT_EQ(h.WalkSpeed, 0.4);
  EXPECT_EQ(h.RushSpeed, 1.0);
  EXPECT_EQ(h.Mode, amWalk);
  EXPECT_EQ(h.State, atIdle);
  EXPECT_EQ(ChipName(h.Sprite.get()), "aotuno_d");
  EXPECT_EQ(ChipName(h.ShadowSprite.get()), "shadow8");
  EXPECT_EQ(Roster().RemainingCount, 1);
}

// The target is three columns past the player, cut short by the field's edge or a wall: 8 gives
// 11, 13 would give 16 but stops at 14, 3 would give 0 but stops at 2, and a wall in column 9
// leaves 8.
TEST_F(AoTunoTest, ARushNeedsThePlayerOnItsRowWithAClearRunAndEndsUpToThreeCellsPast) {
  struct Case {
    const char* name;
    TPoint player;
    bool wall;  // a wall in column 9 of its row
    bool rushes;
    uint8_t dir;
    TPoint target;
  } cases[] = {
      {"two cells ahead", {8, 5}, false, true, dirRight, {11, 5}},
      {"near the edge", {13, 5}, false, true, dirRight, {14, 5}},
      {"behind it", {3, 5}, false, true, dirLeft, {2, 5}},
      {"in the cell it enters", {6, 5}, false, false, 0, {}},
      {"in its column", {5, 8}, false, false, 0, {}},
      {"on another row", {9, 6}, false, false, 0, {}},
      {"beyond a wall", {11, 5}, true, false, 0, {}},
      {"just before a wall", {8, 5}, true, true, dirRight, {8, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh stage, so the horn and player of the case before cannot affect this
    // one.
    Game.Scene.reset();
    LoadStage(c.wall ? Objects({"", "", "", "", "", ".........W"}) : Objects({}));
    TAoTuno& h = WalkingRight();
    Player(c.player);
    TPoint target;
    uint8_t dir = 0;
    EXPECT_EQ(h.FindRushTarget(target, dir), c.rushes);
    // Without a rush, the direction and target in the table are only fillers and are not compared.
    if (c.rushes) {
      EXPECT_EQ(dir, c.dir);
      EXPECT_EQ(target, c.target);
    }
  }
}

// The decision looks past enemies; one in the way only matters once the rush runs into it, as the
// blocked-rush test shows.
TEST_F(AoTunoTest, AnotherEnemyInTheWayDoesNotStopTheDecision) {
  LoadStage(Objects({}));
  TAoTuno& h = WalkingRight();
  Standing({7, 5});
  Player({8, 5});
  TPoint target;
  uint8_t dir = 0;
  EXPECT_TRUE(h.FindRushTarget(target, dir));
}

TEST_F(AoTunoTest, ItFinishesItsStepPausesRushesAndEnds) {
  LoadStage(Objects({}));
  TAoTuno& h = Horn({5, 5});
  Player({9, 5});
  Rnd.Then({0, 1, 0});
  Tick(h);  // a leg to the right, and at once the rush is decided
  EXPECT_EQ(h.Mode, amRush);
  EXPECT_EQ(h.RushDir, dirRight);
  EXPECT_EQ(h.RushTarget, (TPoint{12, 5}));
  EXPECT_EQ(h.ForcedMove, 1);
  EXPECT_EQ(h.State, atWalk);
  // Still on its cell's foot point: the step it finishes is no step at all.
  EXPECT_EQ(h.TargetCell, (TPoint{5, 5}));
  Tick(h);
  EXPECT_EQ(h.State, atArrive);
  Tick(h);
  EXPECT_EQ(h.State, atPauseStart);
  Tick(h);
  EXPECT_EQ(h.State, atPause);
  EXPECT_EQ(h.ForcedMove, 0);
  EXPECT_EQ(ChipName(h.Sprite.get()), "aopause_r");
  EXPECT_EQ(h.Sprite->LoopMode, lmOnce);
  // Three ticks leave the four-frame pause unfinished; the fourth starts the rush.
  Tick(h, 3);
  EXPECT_EQ(h.State, atPause);
  Tick(h);  // the pause animation has ended
  EXPECT_EQ(h.State, atRush);
  EXPECT_EQ(h.Direction, dirRight);
  EXPECT_EQ(h.MoveSpeed, 1.0);
  // Seven cells from column 5 to 12, 12 pixels each, at 1.0 pixel a tick.
  EXPECT_EQ(h.MoveStepCount, 84);
  EXPECT_EQ(ChipName(h.Sprite.get()), "aopush_r");
  EXPECT_EQ(h.Sprite->LoopMode, lmLoop);
  // The first tick of the rush does not move it, so 40 ticks cover 39 pixels: 42 + 39 = 81. The 84
  // steps therefore take 85 ticks and end at 126.
  Tick(h, 40);
  EXPECT_EQ(h.X, 81);
  EXPECT_EQ(h.Sprite->X, 81);  // drawn where the rush carried it
  Tick(h, 44);
  EXPECT_EQ(h.State, atRush);
  Tick(h);
  EXPECT_EQ(h.State, atRushEnd);
  EXPECT_EQ(h.X, 126);
  EXPECT_EQ(h.Cell, (TPoint{12, 5}));
  EXPECT_EQ(ChipName(h.Sprite.get()), "aoend_r");
  Tick(h, 2);
  EXPECT_EQ(h.State, atRushEnd);
  Tick(h);
  EXPECT_EQ(h.State, atIdle);
  EXPECT_EQ(h.Mode, amWalk);
}

TEST_F(AoTunoTest, ARushStoppedByAnEnemyStepsOneCellBack) {
  LoadStage(Objects({}));
  TAoTuno& h = Horn({5, 5});
  TFakePlayer& p = Player({9, 5});
  Rnd.Then({0, 1, 0});
  // One tick to decide, one to arrive, two to reach atPause and four of pause: the rush has just
  // begun and X is still 42.
  Tick(h, 8);
  ASSERT_EQ(h.State, atRush);
  MoveTo(p, {9, 9});  // the player is gone from its row
  Standing({9, 5});
  // The limit exceeds the 85 ticks of a full rush, so a horn stuck in atRush fails the assertion
  // below instead of hanging the test.
  int frames = 0;
  while (h.State == atRush && frames++ < 100) Tick(h);
  ASSERT_EQ(h.State, atRushBlocked);
  EXPECT_EQ(h.X, 80);  // the other's point is 9 pixels further on
  EXPECT_EQ(ChipName(h.Sprite.get()), "aoend_r");
  Tick(h, 2);
  EXPECT_EQ(h.State, atRushBlocked);
  Tick(h);
  EXPECT_EQ(h.State, atWalk);
  EXPECT_EQ(h.Mode, amWalk);
  EXPECT_EQ(h.ForcedMove, 1);
  EXPECT_EQ(h.Direction, dirLeft);
  // X 80 lies in column 8, whose foot point is 78, so the step back is only two pixels: one tick
  // without movement, then two steps.
  EXPECT_EQ(h.TargetCell, (TPoint{8, 5}));
  EXPECT_EQ(h.MoveSpeed, 1.0);
  EXPECT_EQ(h.WalkSpeed, 0.4);
  EXPECT_EQ(ChipName(h.Sprite.get()), "aotuno_l");
  EXPECT_EQ(h.Sprite->LoopMode, lmLoop);
  Tick(h, 3);
  EXPECT_EQ(h.State, atArrive);
  EXPECT_EQ(h.X, 78);
}

TEST_F(AoTunoTest, AHitDuringTheRushStunsItAndItStepsBackInsteadOfRushingOn) {
  LoadStage(Objects({}));
  Counter().Stage = 20;  // the stage that counts the blue horns' surviving hits
  TAoTuno& h = Horn({5, 5});
  TFakePlayer& p = Player({9, 5});
  auto& asker = AddBall();
  Rnd.Then({0, 1, 0});
  // Eight ticks lead up to the rush and twelve belong to it, the first without movement, so the
  // hit comes at X 53.
  Tick(h, 20);
  ASSERT_EQ(h.State, atRush);
  MoveTo(p, {9, 9});
  // The asker stands on the horn's own point, so the answers below change with the key and the
  // horn's state, not with distance.
  asker.X = h.X;
  asker.Y = h.Y;
  ASSERT_TRUE(h.HandleMessage(msgBallHit));
  EXPECT_EQ(h.HitReaction, hrSurvived);
  EXPECT_EQ(h.SavedState, atRush);
  EXPECT_EQ(h.State, atStunFall);
  EXPECT_EQ(h.RushSpeed, 1.2);
  EXPECT_EQ(Counter().BlueHornHits, 1);
  EXPECT_EQ(ChipName(h.Sprite.get()), "aotuno_rs");
  // While stunned it no longer answers as an enemy or to the player's body, but still counts as an
  // obstacle; the enemy answer returns once the stun is over.
  EXPECT_EQ(Answer(h, asker, hgEnemy), -1);
  EXPECT_EQ(Answer(h, asker, qkPlayerBody), -1);
  EXPECT_EQ(Answer(h, asker, qkObstacle), h.ID);
  const double x = h.X;
  Tick(h, 11);
  EXPECT_EQ(h.State, atStunFall);
  Tick(h);  // lands, showing the end of the rush
  EXPECT_EQ(h.State, atStunEnd);
  EXPECT_EQ(ChipName(h.Sprite.get()), "aoend_r");
  Tick(h, 3);
  // The saved atRush is not resumed: the horn goes on as if blocked, showing the three frames of
  // "aoend_r" once more before it steps back.
  EXPECT_EQ(h.State, atRushBlocked);
  EXPECT_EQ(ChipName(h.Sprite.get()), "aoend_r");
  EXPECT_EQ(Answer(h, asker, hgEnemy), h.ID);
  Tick(h, 3);
  EXPECT_EQ(h.State, atWalk);
  EXPECT_EQ(h.Direction, dirLeft);
  EXPECT_EQ(h.WalkSpeed, 1.0);  // hit once: it walks fast from now on
  EXPECT_EQ(h.MoveSpeed, 1.0);
  // At X 53 it is already in column 6 but short of that foot point at 54, so the nearest one
  // behind it is column 5's, at 42.
  EXPECT_EQ(h.TargetCell, (TPoint{5, 5}));
  EXPECT_EQ(h.X, x);
}

TEST_F(AoTunoTest, AHitWhileWalkingMakesItFasterAndTheSecondDefeatsIt) {
  LoadStage(Objects({}));
  TAoTuno& h = WalkingRight();
  ASSERT_TRUE(h.HandleMessage(msgBallHit));
  EXPECT_EQ(h.SavedState, atWalk);
  EXPECT_EQ(h.HitPoints, 1);
  Tick(h, 12);
  ASSERT_EQ(h.State, atStunEnd);
  // After a hit in the walk the stun ends on the stunned sprite, not on the end of a rush.
  EXPECT_EQ(ChipName(h.Sprite.get()), "aotuno_rs");
  Tick(h, 3);
  EXPECT_EQ(h.State, atWalk);
  EXPECT_EQ(h.Mode, amWalk);
  EXPECT_EQ(h.WalkSpeed, 1.0);
  EXPECT_EQ(h.MoveSpeed, 1.0);
  EXPECT_EQ(h.ForcedMove, 1);
  EXPECT_EQ(h.Direction, dirRight);
  EXPECT_EQ(h.TargetCell, (TPoint{6, 5}));  // on to the next cell
  EXPECT_EQ(ChipName(h.Sprite.get()), "aotuno_r");
  EXPECT_EQ(h.RushSpeed, 1.2);

  ASSERT_TRUE(h.HandleMessage(msgBallHit));
  EXPECT_EQ(h.HitReaction, hrDefeated);
  EXPECT_EQ(h.State, atDefeatFall);
  EXPECT_EQ(h.Dying, 1);
  EXPECT_EQ(ChipName(h.Sprite.get()), "aotuno_dmg");
  // The defeat is counted at the hit itself, before the twelve ticks of falling, so the roster is
  // already empty while the horn is still visible.
  EXPECT_EQ(Counter().LastDefeatedCode, 11);
  EXPECT_EQ(Roster().RemainingCount, 0);
  Tick(h, 12);
  EXPECT_EQ(h.State, atGone);
  EXPECT_EQ(h.Visible, 0);
}

TEST_F(AoTunoTest, WalkingIntoAnotherEnemyItTurnsBackLikeTheWalker) {
  LoadStage(Objects({}));
  TAoTuno& h = WalkingRight();
  Standing({6, 5});
  // Thirty ticks at 0.4 pixels make 12 pixels, a whole cell, which is enough to come up against
  // the enemy at X 54.
  for (int i = 0; i < 30 && h.Direction == dirRight; ++i) Tick(h);
  EXPECT_EQ(h.Direction, dirLeft);
  EXPECT_EQ(h.TargetCell, (TPoint{5, 5}));  // back to where the leg began
  EXPECT_EQ(h.GraceFlag, 1);
  // It must have turned at least 9 pixels short of the other's foot point.
  EXPECT_LE(h.X, 54 - 9);
  EXPECT_EQ(h.State, atWalk);
}
