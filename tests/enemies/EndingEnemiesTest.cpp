/*
 * Runs TEndingEnemy on stages without objects and checks how the parameter picks its chips and
 * shadow, that hit tests and messages get no answer, and the single walk of the tokage kind.
 * Roster and board exist only once LoadStage has run, so it comes first in each test. Tick is
 * called by hand, so one call is one frame for that creature alone.
 */
#include <cmath>

#include "enemies/EndingEnemies.h"
#include "tests/enemies/EnemyFixture.h"

namespace {

class EndingEnemiesTest : public EnemyStageTest {
 protected:
  // The base fixture's shadow set holds only shadow7 and shadow8, so shadow1 is written here.
  // Frames last one tick, which makes a single Tick visible as a step of FrameIndex.
  EndingEnemiesTest() {
    auto chip = [](const char* name, int frames) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", 1, {}};
    };
    Data.WriteChips("ending", {chip("tokage", 3), chip("tokage_shadow", 2), chip("kinoko1", 3), chip("akican1", 3),
                               chip("mogura1", 3), chip("shadow1", 2)});
  }

  // A creature of that first parameter on a cell, placed and started as the
  // roster's factory and stage start do.
  TEndingEnemy& AddCreature(const std::string& ParamA, TPoint C = {8, 6}) {
    TEndingEnemy* e = Roster().AddNewMember(std::make_unique<TEndingEnemy>());
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(e->PlaceAtWithParams(C.X, C.Y, ParamA, ""));
    e->StageStart();
    return *e;
  }
};

}  // namespace

TEST_F(EndingEnemiesTest, TheFirstParameterNamesTheCreatureAndItsFrames) {
  struct Case {
    const char* ParamA;
    uint8_t Kind;
    const char* Main;
    const char* Shadow;
    TPoint Offset;
  };
  // Names match with their case: "mogura" and the empty string both fall back to the tokage kind.
  // Offset runs from the creature's anchor to its shadow, so {-1, -6} is one pixel left and six
  // up.
  const Case cases[] = {{"Tokage", TEndingEnemy::ekTokage, "tokage", "tokage_shadow", {-2, -2}},
                        {"Kinoko", TEndingEnemy::ekKinoko, "kinoko1", "shadow1", {-2, -1}},
                        {"AkiCan", TEndingEnemy::ekAkiCan, "akican1", "shadow1", {-2, -2}},
                        {"Mogura", TEndingEnemy::ekMogura, "mogura1", "shadow1", {-1, -6}},
                        {"mogura", TEndingEnemy::ekTokage, "tokage", "tokage_shadow", {-2, -2}},
                        {"", TEndingEnemy::ekTokage, "tokage", "tokage_shadow", {-2, -2}}};
  LoadStage(Objects({}));
  const int32_t remaining = Roster().RemainingCount;
  for (const Case& c : cases) {
    TEndingEnemy& e = AddCreature(c.ParamA);
    EXPECT_EQ(e.SubKind, c.Kind) << c.ParamA;
    EXPECT_EQ(ChipName(e.Sprite.get()), c.Main) << c.ParamA;
    EXPECT_EQ(ChipName(e.ShadowSprite.get()), c.Shadow) << c.ParamA;
    TPoint cell;
    Board().CellToPixel({8, 6}, cell);
    EXPECT_EQ(e.X, cell.X + 6);
    EXPECT_EQ(e.Y, cell.Y + 10);
    EXPECT_EQ(e.Sprite->X, cell.X + 6);
    EXPECT_EQ(e.Sprite->Y, cell.Y + 10 - 3);
    EXPECT_EQ(e.ShadowSprite->X, cell.X + 6 + c.Offset.X) << c.ParamA;
    EXPECT_EQ(e.ShadowSprite->Y, cell.Y + 10 + c.Offset.Y) << c.ParamA;
    EXPECT_EQ(e.Visible, 1);
  }
  // They are not enemies to defeat.
  EXPECT_EQ(Roster().RemainingCount, remaining);
  EXPECT_EQ(EnemyKindCode("ending_enemy"), otEndingEnemy);
  EXPECT_FALSE(EditionEnemyKind(otEndingEnemy));
  EXPECT_NE(dynamic_cast<TEndingEnemy*>(NewEnemyOfKind(otEndingEnemy).get()), nullptr);
}

TEST_F(EndingEnemiesTest, ASecondPlacementIsRefusedButItsNameStillCounts) {
  LoadStage(Objects({}));
  TEndingEnemy* e = Roster().AddNewMember(std::make_unique<TEndingEnemy>());
  EXPECT_TRUE(e->PlaceAtWithParams(5, 5, "Kinoko", ""));
  // The parameter is taken over although the call returns false: the kind changes while the home
  // cell stays the first one.
  EXPECT_FALSE(e->PlaceAtWithParams(6, 6, "AkiCan", ""));
  EXPECT_EQ(e->SubKind, TEndingEnemy::ekAkiCan);
  EXPECT_EQ(e->HomeCell, (TPoint{5, 5}));
}

TEST_F(EndingEnemiesTest, NothingEverFindsACreature) {
  LoadStage(Objects({}));
  TEndingEnemy& e = AddCreature("Kinoko");
  TFakeBall probe;
  // The probe sits on the creature's own point, so distance cannot be what makes the hit tests
  // return -1.
  probe.X = e.X;
  probe.Y = e.Y;
  for (int key : {hgNone, qkObstacle, qkTrain, qkPlayerBody, hgPlayer, qkShot, hgEnemy, hgBigBall, qkBallOverlap}) {
    int k = key;
    EXPECT_EQ(e.HitTest(&probe, k), -1) << key;
  }
  for (int code : {msgPlayerContact, msgBallHit, msgLoadStageSounds, msgFreeze, msgBossTrigger})
    EXPECT_FALSE(e.HandleMessage(code)) << code;
}

TEST_F(EndingEnemiesTest, OnlyTheStandingCreaturesAnimateWhileTheyWait) {
  LoadStage(Objects({}));
  TStandInPlayer& p = AddPlayer({2, 6});
  TEndingEnemy& lizard = AddCreature("Tokage");
  TEndingEnemy& mushroom = AddCreature("Kinoko");
  p.X = lizard.X + 100;  // far to the right
  lizard.Tick();
  mushroom.Tick();
  EXPECT_EQ(lizard.Sprite->FrameIndex, 0);
  EXPECT_EQ(mushroom.Sprite->FrameIndex, 1);
  // The moving shadow shows that the lizard did tick and that only its body's frame is held.
  EXPECT_EQ(lizard.ShadowSprite->FrameIndex, 1);
  EXPECT_EQ(lizard.EndingState, esWait);
  EXPECT_EQ(mushroom.EndingState, esWait);
}

TEST_F(EndingEnemiesTest, TheLizardLeavesOnTheFirstFrameThePlayerIsWithinThirtyPixels) {
  LoadStage(Objects({}));
  TStandInPlayer& p = AddPlayer({2, 6});
  TEndingEnemy& lizard = AddCreature("Tokage");
  struct Case {
    double Dx;
    uint8_t State;
  };
  // One lizard goes through the rows in order, so the row that sets it off comes last. The bound
  // is strict: exactly 30 still waits.
  const Case cases[] = {{100, esWait}, {30, esWait}, {29.5, esStartWalk}};
  for (const Case& c : cases) {
    p.X = lizard.X + c.Dx;
    lizard.Tick();
    EXPECT_EQ(lizard.EndingState, c.State) << c.Dx;
  }
}

TEST_F(EndingEnemiesTest, TheLizardWalksFortyTwoStepsUpAndLeftThenStaysStill) {
  LoadStage(Objects({}));
  TStandInPlayer& p = AddPlayer({2, 6});
  TEndingEnemy& lizard = AddCreature("Tokage");
  const double x0 = lizard.X, y0 = lizard.Y;
  // The x difference is signed, so a player far to the left counts too: the lizard stands at 12 *
  // 8 - 24 + 6 = 78, and 0 - 78 is below 30.
  p.X = 0;
  lizard.Tick();
  ASSERT_EQ(lizard.EndingState, esStartWalk);
  lizard.Tick();  // the walk begins with its first step
  EXPECT_EQ(lizard.Direction, dirLeft);
  EXPECT_EQ(lizard.MoveStepCount, 41);
  EXPECT_EQ(lizard.MoveEnd, (TPoint{RoundInt(x0 - 22), RoundInt(y0 - 35)}));
  // Starts at 1 for the step already made; 41 more ticks give 42. The bound of 100 ends the loop
  // if the walk does not.
  int steps = 1;
  while (lizard.EndingState == esWalk && steps < 100) {
    lizard.Tick();
    ++steps;
  }
  EXPECT_EQ(steps, 42);
  EXPECT_EQ(lizard.EndingState, esArrive);
  // A slanted walk ends where the arithmetic puts it, a pixel short on one axis.
  TPoint end;
  TCustomEnemy::PointAlongLine(RoundInt(x0), RoundInt(y0), RoundInt(x0 - 22), RoundInt(y0 - 35), 41, 41, end);
  EXPECT_EQ(lizard.X, end.X);
  EXPECT_EQ(lizard.Y, end.Y);
  EXPECT_LE(std::abs(lizard.X - (x0 - 22)) + std::abs(lizard.Y - (y0 - 35)), 1.0);
  lizard.Tick();
  EXPECT_EQ(lizard.EndingState, esStill);
  EXPECT_EQ(lizard.Heading, dirLeft);
  // The chip has three frames of one tick, so a looping animation would stand one frame further
  // after ten ticks (10 mod 3 = 1).
  const int frame = lizard.Sprite->FrameIndex;
  const int x = lizard.Sprite->X;
  for (int i = 0; i < 10; ++i) lizard.Tick();
  EXPECT_EQ(lizard.Sprite->FrameIndex, frame);
  EXPECT_EQ(lizard.Sprite->X, x);
}

TEST_F(EndingEnemiesTest, TheOtherCreaturesNeverWalk) {
  LoadStage(Objects({}));
  TStandInPlayer& p = AddPlayer({2, 6});
  for (const char* name : {"Kinoko", "AkiCan", "Mogura"}) {
    TEndingEnemy& e = AddCreature(name);
    p.X = 0;
    const double x = e.X;
    // Longer than the lizard's 42 steps, with the player where the lizard would set off.
    for (int i = 0; i < 60; ++i) e.Tick();
    EXPECT_EQ(e.EndingState, esWait) << name;
    e.EndingState = esStartWalk;  // even sent on, they stay
    e.Tick();
    EXPECT_EQ(e.EndingState, esStartWalk) << name;
    EXPECT_EQ(e.X, x) << name;
  }
}
