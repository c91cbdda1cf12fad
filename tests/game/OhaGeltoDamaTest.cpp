/*
 * Drives the big ball through its life in a small test stage: hidden on its marker, appearing,
 * hovering, pushed, in flight, hopping to a new cell, and broken back into small balls. BallField
 * builds the stage, PlayBall loads it, and then Appear, StepIntoBall and UntilFlight advance it,
 * in that order, each relying on the state the one before reached. Messages start most changes and
 * frames carry them out, so many checks are exact frame counts. The scene's enemy counter collects
 * the shots, misses, chains and points that the tests read back.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/Input.h"
#include "tests/game/HeroFixture.h"

namespace Key = platform::Key;

TEST(BigBallLaunch, TheThirtyTwoLaunchCases) {
  // Each case gives a push and a launch direction and the acceleration they yield. Equal
  // directions give none, so the ball flies straight. Push 6 on launch 3 gives (0, -2): the
  // vertical speed changes by -2 each sub-step and the path bends upwards, since Y grows
  // downwards. The slow flag is set only for pushes 1 and 3 on launches 2 and 4.
  struct Case { uint8_t push, launch; double ax, ay; bool slow; } cases[] = {
      {1, 1, 0, 0, false},        {1, 2, -1, 0, true},        {1, 3, -2, 0, false},      {1, 4, -1, 0, true},
      {2, 1, 0, -1, false},       {2, 2, 0, 0, false},        {2, 3, 0, -1, false},      {2, 4, 0, -2, false},
      {3, 1, 2, 0, false},        {3, 2, 1, 0, true},         {3, 3, 0, 0, false},       {3, 4, 1, 0, true},
      {4, 1, 0, 1, false},        {4, 2, 0, 2, false},        {4, 3, 0, 1, false},       {4, 4, 0, 0, false},
      {5, 1, 0, -2, false},       {5, 2, -2, 0, false},       {5, 3, -1, -0.25, false},  {5, 4, -0.25, -1, false},
      {6, 1, 1, -0.25, false},    {6, 2, 2, 0, false},        {6, 3, 0, -2, false},      {6, 4, 0.25, -1, false},
      {7, 1, 0, 2, false},        {7, 2, -0.25, 1, false},    {7, 3, -1, 0.25, false},   {7, 4, -2, 0, false},
      {8, 1, 1, 0.25, false},     {8, 2, 0.25, 1, false},     {8, 3, 0, 2, false},       {8, 4, 2, 0, false},
  };
  for (const auto& c : cases) {
    // The outputs start with values no case expects, and slow with the opposite of its result, so
    // an output left unwritten fails the check.
    double ax = 9, ay = 9;
    bool slow = !c.slow;
    LaunchAccelerationOf(c.push, c.launch, ax, ay, slow);
    EXPECT_EQ(ax, c.ax) << int(c.push) << "/" << int(c.launch);
    EXPECT_EQ(ay, c.ay) << int(c.push) << "/" << int(c.launch);
    EXPECT_EQ(slow, c.slow) << int(c.push) << "/" << int(c.launch);
  }
  double ax = 9, ay = 9;
  bool slow = true;
  // With no push direction all three outputs must still be written, as zero and false.
  LaunchAccelerationOf(0, 3, ax, ay, slow);
  EXPECT_EQ(ax, 0);
  EXPECT_EQ(ay, 0);
  EXPECT_FALSE(slow);
}

namespace {

// The fixture splits the way to a shot into steps, so a test can act between them, for example
// hold a key inside the push window. The helpers return void because ASSERT needs that; a failed
// ASSERT ends the helper, not the test that called it.
class OhaGeltoDamaTest : public HeroTest {
 protected:
  // The player on (4, 6) facing right, the ball's start marker on (5, 6),
  // three "BP" and two "PP" cells.
  HeroStage BallField() {
    // The stage is returned by value so that a test can change its layers before passing it to
    // PlayBall. The marker lists are read here, so changes to BCells or PCells must come before
    // this call.
    HeroStage s = OpenField();
    PutAt(s.Objects, 4, 6, 'g');
    PutAt(s.Markers, 5, 6, 'T');
    for (TPoint c : BCells) PutAt(s.Markers, c.X, c.Y, 'b');
    for (TPoint c : PCells) PutAt(s.Markers, c.X, c.Y, 'P');
    return s;
  }
  void PlayBall(HeroStage s) {
    // The random script has to be in place before the load, because the ball fills its cell lists
    // while the stage loads.
    NoChance();
    Play(s);
    ASSERT_NE(Ball, nullptr);
    ASSERT_EQ(Ball->Placed, 1);
  }
  // The ball comes out and hovers.
  void Appear() {
    Game.Scene->Broadcast(msgSmallBallsCollected);
    // The appearance takes 62 frames, so 100 is only a bound that keeps a stuck ball from looping
    // for ever.
    for (int i = 0; i < 100 && Ball->State != osHover; ++i) Frame();
    ASSERT_EQ(Ball->State, osHover);
  }
  // The player steps right into the ball beside it: the push starts.
  void StepIntoBall() {
    // One frame with the key down is enough to start the hop; the ball is then touched on the way,
    // within six frames.
    Hold(Key::Right);
    Frame();
    Release(Key::Right);
    for (int i = 0; i < 6 && Player->State != gsPush; ++i) Frame();
    ASSERT_EQ(Player->State, gsPush);
    ASSERT_EQ(Ball->State, osPushed);
  }
  // Frames until the flight starts.
  void UntilFlight() {
    // The push direction is sent on the eighth frame of the push, so a shot without a launch wait
    // starts well within 20 frames.
    for (int i = 0; i < 20 && Ball->State != osFlight; ++i) Frame();
    ASSERT_EQ(Ball->State, osFlight);
  }
  TEnemyCounter& Tally() { return *Game.Scene->EnemyCounter; }

  std::vector<TPoint> BCells = {{10, 3}, {12, 9}, {3, 10}};
  std::vector<TPoint> PCells = {{7, 9}, {13, 4}};
};

}  // namespace

TEST_F(OhaGeltoDamaTest, TheStageLoadPlacesTheBallHiddenOnItsMarker) {
  PlayBall(BallField());
  EXPECT_EQ(Ball->Cell, (TPoint{5, 6}));
  EXPECT_EQ(Ball->StartCell, (TPoint{5, 6}));
  // Cells are 12 pixels wide and the picture starts two cells into the map. Cell (5, 6) thus puts
  // the ball at (43, 54), the point the small balls scatter from in the break test.
  EXPECT_EQ(Ball->X, 5 * 12 - 24 + 7);
  EXPECT_EQ(Ball->Y, 6 * 12 - 24 + 6);
  EXPECT_EQ(Ball->State, osHidden);
  EXPECT_EQ(Ball->Visible, 0);
  EXPECT_EQ(Ball->BPList.Count(), 3);
  EXPECT_EQ(Ball->PPList.Count(), 2);
  // The two lists are drawn from differently: the first is shuffled at load and then taken in
  // turn, the second keeps its order and is picked from at random.
  EXPECT_TRUE(Ball->BPList.RoundRobin);
  EXPECT_FALSE(Ball->PPList.RoundRobin);
  // A set is compared because the shuffle leaves the order of these cells open.
  std::set<std::pair<int, int>> b;
  for (const auto& item : Ball->BPList.Items) {
    b.insert({item.Cell.X, item.Cell.Y});
    EXPECT_EQ(item.Tag, 1);
  }
  EXPECT_EQ(b, (std::set<std::pair<int, int>>{{10, 3}, {12, 9}, {3, 10}}));
  EXPECT_EQ(Ball->PPList.Items[0].Cell, (TPoint{13, 4}));  // rows from the top
  EXPECT_EQ(Ball->PPList.Items[0].Tag, 0);
}

TEST_F(OhaGeltoDamaTest, TheBallComesOutAfterThirtyFramesOfSparksAndIsSolidFromFrameEleven) {
  PlayBall(BallField());
  ClearRandomScript();  // the sparks take their chances
  Game.Scene->Broadcast(msgSmallBallsCollected);
  EXPECT_EQ(Ball->State, osAppearing);
  // -1 stands for not yet seen, so each variable keeps the first frame on which its condition
  // held. sparks adds up visible sparks over all frames and only has to be above zero.
  int shownAt = -1, solidAt = -1, hoverAt = -1, sparks = 0;
  for (int t = 1; t <= 80; ++t) {
    Frame();
    for (auto& s : Ball->Sparks) sparks += s->Visible;
    int key = hgBigBall;
    if (shownAt < 0 && Ball->Sprite->Visible) shownAt = t;
    // HitTest returns -1 for no hit. Either this or Solid() turning true counts, so the check
    // finds the earlier of the two.
    if (solidAt < 0 && Ball->HitTest(Player, key) != -1) solidAt = t;
    if (solidAt < 0 && Ball->Solid()) solidAt = t;
    if (hoverAt < 0 && Ball->State == osHover) hoverAt = t;
  }
  EXPECT_EQ(shownAt, 30);
  // The sprite shows at frame 30 and the ball can be touched eleven frames later.
  EXPECT_EQ(solidAt, 41);
  EXPECT_EQ(hoverAt, 62);  // the tint fades 5 a frame from 100
  EXPECT_GT(sparks, 0);
  EXPECT_EQ(Ball->Visible, 1);
  EXPECT_EQ(Tally().BallShown, 1);
  for (auto& s : Ball->Sparks) EXPECT_EQ(s->Visible, 0);
}

TEST_F(OhaGeltoDamaTest, APushDuringTheTintFadeFinishesTheAppearanceAtOnce) {
  PlayBall(BallField());
  Game.Scene->Broadcast(msgSmallBallsCollected);
  // Frame 45 lies between 41, where the ball becomes solid, and 62, where it would start to hover
  // by itself.
  Frames(45);
  ASSERT_EQ(Ball->State, osAppearing);
  ASSERT_TRUE(Ball->HandleMessage(msgPushBall));
  EXPECT_EQ(Ball->State, osPushed);
  EXPECT_EQ(Ball->Visible, 1);
  EXPECT_EQ(Ball->Sprite->TintRate, 40);  // the hover step's colour
  EXPECT_EQ(Tally().BallShown, 1);
  EXPECT_EQ(Ball->Sprite->Chip->Name(), "ohatama1");
}

TEST_F(OhaGeltoDamaTest, ABallThatIsNotOutRefusesThePush) {
  PlayBall(BallField());
  EXPECT_FALSE(Ball->HandleMessage(msgPushBall));
  Game.Scene->Broadcast(msgSmallBallsCollected);
  // At frame 35 the sprite is already showing, but the ball is not solid until 41, so the push is
  // still refused.
  Frames(35);
  EXPECT_FALSE(Ball->HandleMessage(msgPushBall));
  EXPECT_EQ(Ball->State, osAppearing);
}

TEST_F(OhaGeltoDamaTest, TheHoverBobsThroughItsHundredAndTwentyFrameCycle) {
  PlayBall(BallField());
  Appear();
  // Starts the cycle at a known phase; the first frame then brings the counter to 1.
  Ball->BobCounter = 0;
  std::vector<int> bob;
  for (int i = 0; i < 120; ++i) {
    Frame();
    bob.push_back(Ball->BobY);
  }
  std::vector<int> want;
  want.insert(want.end(), 30, 0);    // counts 1 .. 30
  want.insert(want.end(), 30, -1);   // 31 .. 60
  want.insert(want.end(), 30, -2);   // 61 .. 90
  want.insert(want.end(), 29, -1);   // 91 .. 119
  want.push_back(0);                 // back to 0
  EXPECT_EQ(bob, want);
  // The bob is added to the sprite after rounding, so the ball's own Y does not carry it.
  EXPECT_EQ(Ball->Sprite->Y, RoundInt(Ball->Y - 6.0) + Ball->BobY);
}

TEST_F(OhaGeltoDamaTest, RelocationPicksAlternateTheShuffledBCellsAndRandomPCells) {
  PlayBall(BallField());
  std::vector<TPoint> order;
  for (const auto& item : Ball->BPList.Items) order.push_back(item.Cell);
  std::set<std::pair<int, int>> p = {{7, 9}, {13, 4}};
  for (int k = 0; k < 8; ++k) {
    TPoint c = Ball->NextRelocationCell();
    // Even picks walk the shuffled list: picks 0, 2, 4 and 6 take entries 0, 1, 2 and 0 again. Odd
    // picks may return either cell of the second list.
    if (k % 2 == 0) {
      EXPECT_EQ(c, order[static_cast<size_t>(k / 2) % 3]) << k;
    } else {
      EXPECT_TRUE(p.count({c.X, c.Y})) << k;
    }
  }
  EXPECT_EQ(Ball->PickCount, 8);
  // The counter goes back to 0 in place of 102. As 102 is even, the alternation between the lists
  // goes on unbroken.
  Ball->PickCount = 101;
  Ball->NextRelocationCell();
  EXPECT_EQ(Ball->PickCount, 0);
}

TEST_F(OhaGeltoDamaTest, WithoutMarkersTheBallKeepsItsOwnCellAndDrawsNothing) {
  // Both lists must be emptied before BallField() copies them into the markers.
  BCells.clear();
  PCells.clear();
  PlayBall(BallField());
  int draws = 0;
  // The script is replaced after the load, so only draws made by the picks below are counted.
  SetRandomScript([&draws](int n) {
    ++draws;
    return n - 1;
  });
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Ball->NextRelocationCell(), (TPoint{5, 6}));
  EXPECT_EQ(draws, 0);
}

TEST_F(OhaGeltoDamaTest, TheHoverChoosesANewDestinationEverySixtyFramesAndFiftyWhenOneEnemyIsLeft) {
  PlayBall(BallField());
  Appear();
  // The timer stands at 59 because the frame that started the hover has already taken one from 60.
  EXPECT_EQ(Ball->RelocTimer, 59);
  // 58 frames leave 1 on the timer; the next frame makes the pick and sets it back to 60.
  Frames(58);
  int picks = Ball->PickCount;
  Frame();
  EXPECT_EQ(Ball->PickCount, picks + 1);
  EXPECT_EQ(Ball->RelocTimer, 60);
  EXPECT_TRUE(Ball->HandleMessage(msgLastEnemy));
  // The new period also cuts a timer that is above it: 60 becomes 50.
  EXPECT_EQ(Ball->RelocTimer, 50);
  EXPECT_EQ(Ball->RelocPeriod, 50);
  // A timer already below 50 is left alone, so the message never puts off a destination that is
  // due sooner.
  Ball->RelocTimer = 20;
  Ball->HandleMessage(msgLastEnemy);
  EXPECT_EQ(Ball->RelocTimer, 20);
}

TEST_F(OhaGeltoDamaTest, ATouchPushesTheBallAndTheHopResumesAfterThePushWindow) {
  PlayBall(BallField());
  Appear();
  StepIntoBall();
  // The push interrupts a hop. The state to go on with is kept here, and it is the last entry of
  // the sequence below.
  EXPECT_EQ(Player->ReturnState, gsSettle);
  EXPECT_EQ(Ball->Direction, dirRight);
  const int pushFrame = FrameNo;
  std::vector<int> states;
  for (int i = 0; i < 14; ++i) {
    Frame();
    states.push_back(Player->State);
  }
  // 12, then the window of 13 for eight frames, 14 for five, then the hop goes on.
  EXPECT_EQ(states, (std::vector<int>{13, 13, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14, gsSettle}));
  // The direction goes out once, on the eighth and last frame of state 13; keys pressed later
  // cannot change the shot.
  EXPECT_EQ(Recorder->FramesOf(msgPushDirection), (std::vector<int>{pushFrame + 8}));
  Frames(2);
  EXPECT_EQ(Player->State, gsStand);
  // The resumed hop ends on (5, 6), the cell the ball was pushed from.
  EXPECT_EQ(Player->Cell, (TPoint{5, 6}));
}

TEST_F(OhaGeltoDamaTest, ADiagonalChosenInThePushWindowBendsTheShot) {
  PlayBall(BallField());
  Appear();
  StepIntoBall();
  Frame();
  // The keys go down after one frame of the window, well before the direction is sent on the
  // eighth.
  Hold(Key::Up);
  Hold(Key::Right);
  UntilFlight();
  Release(Key::Up);
  Release(Key::Right);
  EXPECT_EQ(Ball->PushDir, dirUpRight);
  EXPECT_EQ(Ball->Backward, 0);
  // The launch is to the right and the push up and to the right, so the sideways speed stays as it
  // is and only the vertical one changes.
  EXPECT_EQ(Ball->AX, 0);
  EXPECT_EQ(Ball->AY, -2);
  EXPECT_EQ(Tally().Shots, 1);
  EXPECT_EQ(Tally().LastShotDir, dirUpRight);
  // 3 to the right each sub-step; upwards 0, 2, 4, 6, 8, 10, 10 (the clamp)
  // over the launch frame's sub-step and three frames of two.
  double x = Ball->X;
  for (int i = 0; i < 3; ++i) {
    Frame();
    EXPECT_EQ(Ball->X - x, 6);
    x = Ball->X;
  }
  // Seven sub-steps have run, one in the launch frame and two in each of three more. They add up
  // to 40, so Y ends at 54 - 40 = 14.
  EXPECT_EQ(Ball->Y, 6 * 12 - 24 + 6 - (0 + 2 + 4 + 6 + 8 + 10 + 10));
}

TEST_F(OhaGeltoDamaTest, AStraightShotHitsAnEnemyAndRelocates) {
  PlayBall(BallField());
  TFakeEnemy* enemy = AddEnemy({9, 6});
  enemy->Dangerous = false;
  Appear();
  StepIntoBall();
  UntilFlight();
  EXPECT_EQ(Ball->AX, 0);
  EXPECT_EQ(Ball->AY, 0);
  double x = Ball->X;
  Frame();
  // Two sub-steps of 3 pixels make 6 a frame.
  EXPECT_EQ(Ball->X - x, 6);
  // Effects from earlier may still be running, so only the increase is checked.
  int effectsBefore = BusyEffects();
  for (int i = 0; i < 10 && Ball->State == osFlight; ++i) Frame();
  EXPECT_EQ(Ball->State, osRelocStart);
  EXPECT_EQ(enemy->Hits, 1);
  EXPECT_EQ(BusyEffects(), effectsBefore + 2);  // the defeat flash and ring
  int rings = 0, flashes = 0;
  for (int i = 0; i < Game.Scene->Effects->MemberCount(); ++i) {
    THamon* fx = Game.Scene->Effects->Member(i);
    if (!fx->Visible) continue;
    if (fx->EffectType == 6) {
      ++rings;
      EXPECT_EQ(fx->X, enemy->X);  // at the enemy's hit position
      EXPECT_EQ(fx->Y, enemy->Y);
    }
    if (fx->EffectType == 2) {
      ++flashes;
      // Half way between the ball and the enemy's sprite.
      EXPECT_GT(fx->X, Ball->X - 6);
      EXPECT_LT(fx->X, enemy->X);
    }
  }
  EXPECT_EQ(rings, 1);
  EXPECT_EQ(flashes, 1);
  EXPECT_EQ(Recorder->FramesOf(msgEnemyHit).size(), 1u);
  EXPECT_EQ(Tally().Chain, 1);
  EXPECT_EQ(Tally().Misses, 0);
  // The start of the relocation lasts a single frame, after which the first hop has 24 frames left
  // on its counter.
  Frame();
  EXPECT_EQ(Ball->State, osHop);
  EXPECT_EQ(Ball->HopFrames, 24);
}

TEST_F(OhaGeltoDamaTest, OneSubStepTouchingTwoEnemiesHitsBothAndBroadcastsOnce) {
  PlayBall(BallField());
  // Both enemies stand on the same cell, so the same sub-step reaches them. The hit must not stop
  // at the first one found.
  TFakeEnemy* a = AddEnemy({9, 6}, 1);
  TFakeEnemy* b = AddEnemy({9, 6}, 2);
  a->Dangerous = b->Dangerous = false;
  Appear();
  StepIntoBall();
  UntilFlight();
  int effectsBefore = BusyEffects();
  for (int i = 0; i < 10 && Ball->State == osFlight; ++i) Frame();
  EXPECT_EQ(a->Hits, 1);
  EXPECT_EQ(b->Hits, 1);
  EXPECT_EQ(BusyEffects(), effectsBefore + 2);  // a hit flash and a block flash
  // The broadcast belongs to the sub-step and not to the enemy: two hits still send one message.
  EXPECT_EQ(Recorder->FramesOf(msgEnemyHit).size(), 1u);
}

// The second sub-step of the frame moves on into the wall and tells the
// tally once more.
TEST_F(OhaGeltoDamaTest, AShotThatReachesAWallIsAMiss) {
  PlayBall(BallField());
  Appear();
  StepIntoBall();
  UntilFlight();
  for (int i = 0; i < 30 && Ball->State == osFlight; ++i) Frame();
  EXPECT_EQ(Ball->State, osRelocStart);
  EXPECT_EQ(Tally().Misses, 2);
  EXPECT_EQ(Tally().Chain, 0);
  // Cell 15 starts at 15 * 12 - 24 = 156, so the ball has entered the wall's column.
  EXPECT_GE(Ball->X, 156);
}

TEST_F(OhaGeltoDamaTest, AShotLeavingAnOpenMapEndsAsAMiss) {
  HeroStage s = BallField();
  // Emptying the object layer takes away the walls, but also the player that BallField put there,
  // so the player is placed again.
  s.Objects = std::vector<std::string>(14, "");
  PutAt(s.Objects, 4, 6, 'g');
  PlayBall(s);
  Appear();
  StepIntoBall();
  UntilFlight();
  for (int i = 0; i < 40 && Ball->State == osFlight; ++i) Frame();
  EXPECT_EQ(Ball->State, osRelocStart);
  EXPECT_EQ(Tally().Misses, 2);
  // The map ends at 16 * 12 - 24 = 168. A frame moves the ball 6 pixels, so it must stop before
  // 174.
  EXPECT_GE(Ball->X, 168);
  EXPECT_LT(Ball->X, 174);
}

TEST_F(OhaGeltoDamaTest, ABackwardPushSwingsBackPastItsLaunchPointThroughABlock) {
  PlayBall(BallField());
  TFakeEnemy* block = AddEnemy({5, 6}, 2);
  block->Dangerous = false;
  block->Block = true;
  // The block is moved almost onto the launch point (43, 54), so the ball has to pass it on the
  // way back to the enemy at (2, 6).
  block->X = 48;
  block->Y = 56;
  TFakeEnemy* behind = AddEnemy({2, 6});
  behind->Dangerous = false;
  Appear();
  StepIntoBall();
  Frame();
  // The player faced right when the push began, so holding left makes this a backward push with a
  // wait before the flight.
  Hold(Key::Left);
  for (int i = 0; i < 20 && Ball->State != osLaunchWait; ++i) Frame();
  Release(Key::Left);
  ASSERT_EQ(Ball->State, osLaunchWait);
  EXPECT_EQ(Ball->Backward, 1);
  EXPECT_EQ(Ball->LaunchDelay, 3);  // the wait's first frame was the launch's
  EXPECT_EQ(Tally().LastShotBackAttack, 1);
  // Three frames use up the delay of 3 while the ball still waits; the fourth starts the flight.
  Frames(3);
  EXPECT_EQ(Ball->State, osLaunchWait);
  Frame();
  EXPECT_EQ(Ball->State, osFlight);
  EXPECT_TRUE(Ball->InBackswing());
  for (int i = 0; i < 30 && Ball->State == osFlight; ++i) Frame();
  // The ball did meet the block and asked what it was, but during the backswing a block is passed
  // without a hit. The enemy behind it is hit and counts as a back attack.
  EXPECT_GT(block->Count(msgIsBlock), 0);
  EXPECT_EQ(block->Hits, 0);
  EXPECT_EQ(behind->Hits, 1);
  EXPECT_EQ(Tally().BackAttackDefeats, 1);
  // The player's back view plays after the window.
  EXPECT_EQ(Player->Backward, 1);
}

TEST_F(OhaGeltoDamaTest, AfterTheLastLifeTheBallFliesThroughEnemies) {
  PlayBall(BallField());
  TFakeEnemy* enemy = AddEnemy({9, 6});
  enemy->Dangerous = false;
  Appear();
  StepIntoBall();
  // Sent after the push but before the flight, so the shot still happens and only its hits are
  // switched off.
  Ball->HandleMessage(msgLastLifeLost);
  UntilFlight();
  for (int i = 0; i < 30 && Ball->State == osFlight; ++i) Frame();
  EXPECT_EQ(enemy->Hits, 0);
  // The shot ends as a miss, which shows that it flew past the enemy and did not merely fail to
  // start.
  EXPECT_GT(Tally().Misses, 0);
}

TEST_F(OhaGeltoDamaTest, TheDisabledBallHitsNothingAndCannotBeErased) {
  PlayBall(BallField());
  Appear();
  EXPECT_TRUE(Ball->HandleMessage(msgDisableMainBall));
  EXPECT_EQ(Ball->BallKind, 2);
  EXPECT_FALSE(Ball->Erase());
  // The probe sits exactly on the ball, so distance cannot be the reason for a -1 below.
  TMover probe;
  probe.X = Ball->X;
  probe.Y = Ball->Y;
  for (int key : {hgBigBall, qkShot, hgEnemy}) EXPECT_EQ(Ball->HitTest(&probe, key), -1) << key;
  // The overlap query is still answered, with the ball's ID, while the three hit queries are
  // refused.
  int key = qkBallOverlap;
  EXPECT_EQ(Ball->HitTest(&probe, key), Ball->ID);
}

TEST_F(OhaGeltoDamaTest, TheBallIsNeverTouchableDuringItsRelocationHops) {
  PlayBall(BallField());
  Appear();
  Ball->HandleMessage(msgRelocateBall);
  TMover probe;  // a toucher that follows the ball
  probe.HitRadius = 3;
  int touchable = 0, hopping = 0;
  for (int i = 0; i < 40; ++i) {
    Frame();
    probe.X = Ball->X;
    probe.Y = Ball->Y;
    if (Ball->State == osHover) continue;
    ++hopping;
    for (int key : {hgBigBall, qkShot}) touchable += Ball->HitTest(&probe, key) != -1;
  }
  // Without this count the zero below would also pass for a ball that never hopped. Of the 40
  // frames the last is already the hover.
  EXPECT_EQ(hopping, 39);
  EXPECT_EQ(touchable, 0);
  EXPECT_EQ(Ball->State, osHover);
  int key = hgBigBall;
  EXPECT_EQ(Ball->HitTest(&probe, key), Ball->ID);
}

TEST_F(OhaGeltoDamaTest, TheRelocationHopsToTheChosenCellAndBouncesInsideThePlayArea) {
  PlayBall(BallField());
  Appear();
  // Set before the message, because the relocation goes to whatever cell is stored when it starts.
  Ball->NextCell = {1, 12};
  Ball->HandleMessage(msgRelocateBall);
  // The first hop lands on frame 26. Fourteen more frames carry the bounce one cell further, from
  // (1, 12) to (2, 11), towards the inside of the play area.
  Frames(26);
  EXPECT_EQ(Ball->Cell, (TPoint{1, 12}));
  Frames(14);
  EXPECT_EQ(Ball->State, osHover);
  EXPECT_EQ(Ball->Cell, (TPoint{2, 11}));
}

TEST_F(OhaGeltoDamaTest, TheBreakScattersTheSmallBallsFromTheBallAndWaitsHidden) {
  HeroStage s = BallField();
  PutAt(s.Objects, 9, 9, 'c');
  PutAt(s.Objects, 11, 9, 'c');
  PlayBall(s);
  Appear();
  Board->SmallBallsCollected = 2;
  // Kept before the break, since the hidden ball must later turn up on the cell already chosen.
  TPoint next = Ball->NextCell;
  ASSERT_TRUE(Ball->Erase());
  // The ball's own Visible flag drops at once, while its sprite stays on for the whitening.
  EXPECT_EQ(Ball->Visible, 0);
  EXPECT_EQ(Ball->Sprite->Visible, 1);
  EXPECT_EQ(Ball->Erased, 1);
  // Whitening lasts through frame 21 and the next frame shatters the ball. Only then is the
  // collected count cleared and are the small balls sent out.
  Frames(21);
  EXPECT_EQ(Ball->State, osWhitening);
  Frame();
  EXPECT_EQ(Ball->State, osShatter);
  EXPECT_EQ(Board->SmallBallsCollected, 0);
  EXPECT_EQ(Tally().BallBroken, 1);
  int scattered = 0;
  for (auto* b : SmallBalls()) {
    scattered += b->State == csHop;
    EXPECT_EQ(b->Visible, 1);
    EXPECT_EQ(b->HopStartX, 43);
    EXPECT_EQ(b->HopStartY, 54);
  }
  EXPECT_EQ(scattered, 7);  // placed or not
  for (int i = 0; i < 30 && Ball->State != osHidden; ++i) Frame();
  EXPECT_EQ(Ball->State, osHidden);
  EXPECT_EQ(Ball->Cell, next);
  EXPECT_EQ(Ball->Sprite->Visible, 0);
  // Collected again, it comes out where it was to go and keeps that cell.
  Game.Scene->Broadcast(msgSmallBallsCollected);
  for (int i = 0; i < 100 && Ball->State != osHover; ++i) Frame();
  EXPECT_EQ(Ball->Cell, next);
  // Coming out again makes no new choice: the destination is still the cell the ball stands on.
  EXPECT_EQ(Ball->NextCell, next);
}

TEST_F(OhaGeltoDamaTest, TheStageEndKillsTheBall) {
  PlayBall(BallField());
  Appear();
  Game.Scene->SendToAll(msgStageEnd);
  EXPECT_TRUE(Ball->Dead);
  EXPECT_FALSE(Ball->Active);
  EXPECT_EQ(Ball->Visible, 0);
}

// The whole play of a stage: the player collects the small ball, the big ball
// comes out, the player pushes it into two enemies, and the tally counts.
TEST_F(OhaGeltoDamaTest, CollectPushAndDefeatTwoEnemiesForTheTally) {
  HeroStage s = BallField();
  PutAt(s.Objects, 4, 7, 'c');
  PutAt(s.Objects, 10, 6, 'e');
  PutAt(s.Objects, 10, 7, 'e');
  PlayBall(s);
  // The two 'e' cells give the one enemy row its count of 2, while the hits are counted on the two
  // fakes added below.
  ASSERT_EQ(Tally().EnemyRowCount, 1);
  EXPECT_EQ(Tally().EnemyRow(0).Code, 7);
  EXPECT_EQ(Tally().EnemyRow(0).Count, 2);
  TFakeEnemy* a = AddEnemy({9, 6});
  TFakeEnemy* b = AddEnemy({9, 6});
  a->Dangerous = b->Dangerous = false;
  // Down onto the small ball and back up.
  Hold(Key::Down);
  Frame();
  Release(Key::Down);
  Frames(8);
  // The stage has a single small ball, so collecting it completes the set and the big ball starts
  // to appear at once.
  EXPECT_EQ(Board->SmallBallsCollected, 1);
  EXPECT_EQ(Recorder->FramesOf(msgSmallBallsCollected).size(), 1u);
  EXPECT_EQ(Ball->State, osAppearing);
  for (int i = 0; i < 100 && Ball->State != osHover; ++i) Frame();
  // The player returns to the ball's row facing up, so the next key has to turn it to the right as
  // well as start the push.
  Hold(Key::Up);
  Frame();
  Release(Key::Up);
  Frames(8);
  ASSERT_EQ(Player->Cell, (TPoint{4, 6}));
  ASSERT_EQ(Player->Direction, dirUp);
  Hold(Key::Right);
  Frame();
  EXPECT_EQ(Player->Direction, dirRight);
  Release(Key::Right);
  for (int i = 0; i < 6 && Player->State != gsPush; ++i) Frame();
  ASSERT_EQ(Player->State, gsPush);
  UntilFlight();
  for (int i = 0; i < 20 && Ball->State == osFlight; ++i) Frame();
  EXPECT_EQ(a->Hits + b->Hits, 2);
  EXPECT_EQ(Tally().MaxChain, 2);
  // The bonus rows exist only after this call, so it has to come before they are read.
  Tally().BuildBonusRows();
  ASSERT_GE(Tally().BonusRowCount, 1);
  EXPECT_EQ(Tally().BonusRow(0).Code, 40);
  EXPECT_EQ(Tally().BonusRow(0).Total, 500);
  // Two walkers at 100 and the chain of two; stage 0's leaf condition holds.
  EXPECT_EQ(Tally().TotalPoints(), 2 * 100 + 500 + 5000);
}

TEST_F(OhaGeltoDamaTest, APushDirectionForABallThatHasGoneIsIgnored) {
  PlayBall(BallField());
  // No object has this ID, so the lookup fails: the message is refused and the direction stays
  // marked as not sent.
  Player->TouchedBall = 9999;
  EXPECT_FALSE(Player->HandleMessage(msgPushDirection));
  EXPECT_EQ(Player->PushDirSent, 0);
  // With the right ID the same message hands the player's direction and backward flag on to the
  // ball.
  Player->TouchedBall = Ball->ID;
  Player->MoveDir = dirDownLeft;
  Player->Backward = 1;
  EXPECT_TRUE(Player->HandleMessage(msgPushDirection));
  EXPECT_EQ(Ball->PushDir, dirDownLeft);
  EXPECT_EQ(Ball->Backward, 1);
  EXPECT_EQ(Player->PushDirSent, 1);
}

TEST_F(OhaGeltoDamaTest, APushAgainstTheFacingPlaysTheBackViewAndReturns) {
  PlayBall(BallField());
  Appear();
  StepIntoBall();
  Frame();
  Hold(Key::Left);
  std::vector<int> states;
  // StepIntoBall and the extra frame used the first of the eight window frames, so seven remain.
  // The back view then takes four frames in place of the five in state 14.
  for (int i = 0; i < 13; ++i) {
    Frame();
    states.push_back(Player->State);
    if (Player->State == gsBackViewRun) {
      // The two sprites are swapped, never shown together, and the swap is undone when the hop
      // goes on.
      EXPECT_EQ(Player->BackSprite->Visible, 1);
      EXPECT_EQ(Player->Sprite->Visible, 0);
      EXPECT_EQ(Player->BackSprite->Chip->Name(), "right");
    }
  }
  Release(Key::Left);
  // The window to its end, the back view's one set-up frame and its three
  // animation frames, then the interrupted hop.
  EXPECT_EQ(states, (std::vector<int>{13, 13, 13, 13, 13, 13, 13, gsBackView, gsBackViewRun, gsBackViewRun,
                                      gsBackViewRun, gsSettle, gsArrive}));
  EXPECT_EQ(Player->Sprite->Visible, 1);
  EXPECT_EQ(Player->BackSprite->Visible, 0);
}

TEST_F(OhaGeltoDamaTest, ABallOverlappingThePlayerFacingDownIsDrawnInFront) {
  PlayBall(BallField());
  Appear();
  Player->Direction = dirDown;
  // Puts the player right on the ball, because the draw order is changed for an overlap.
  Player->X = Ball->X;
  Player->BaseY = Player->Y = Ball->Y;
  Player->SetDrawOrder(20);
  Ball->SetDrawOrder(25);
  Player->AdjustDrawOrder();
  // Facing down, the ball goes from 25 to 19, one below the player's 20, which draws it in front.
  EXPECT_EQ(Ball->Sprite->GetPriority(), 19);
  Player->Direction = dirLeft;
  // The order is set again because the first call lowered it. Facing left, 25 must stay.
  Ball->SetDrawOrder(25);
  Player->AdjustDrawOrder();
  EXPECT_EQ(Ball->Sprite->GetPriority(), 25);
}

TEST_F(OhaGeltoDamaTest, TheBallBindsTheStageFairyAndShowsItWhereItWillGo) {
  NoChance();
  // The chips have to be written before Play, so that the stage load finds them.
  Data.WriteChips("fairly", {HeroChip("fairy1", 2)});
  Play(BallField(), 0, true);
  ASSERT_NE(Ball, nullptr);
  auto* fairy = dynamic_cast<TFairly*>(Ball->BoundFairy.Get());
  ASSERT_NE(fairy, nullptr);
  EXPECT_EQ(fairy->Bound, 1);
  // Once bound, the fairy no longer answers the query for a free one.
  EXPECT_FALSE(fairy->HandleMessage(msgIsUnboundFairy));
  Appear();
  EXPECT_EQ(fairy->NextCell, Ball->NextCell);
  EXPECT_EQ(fairy->State, TFairly::fsWaiting);
  // 59 is what the relocation timer has left after Appear, so the pick falls on the last of these
  // frames.
  Frames(59);  // a new destination: the fairy is asked to show it
  EXPECT_EQ(fairy->NextCell, Ball->NextCell);
  EXPECT_NE(fairy->State, TFairly::fsWaiting);
}

TEST_F(OhaGeltoDamaTest, OnTheLastWorldsStagesTheFairyIsLeftAlone) {
  NoChance();
  Data.WriteChips("fairly", {HeroChip("fairy1", 2)});
  Play(BallField(), 0, true);
  // Changed after the load, so the ball has already bound the fairy; what is tested is that it
  // sends nothing to it.
  Game.Scene->CurrentStage = 25;
  auto* fairy = dynamic_cast<TFairly*>(Ball->BoundFairy.Get());
  ASSERT_NE(fairy, nullptr);
  TPoint before = fairy->NextCell;
  Appear();
  // The timer has 59 frames left, so a new destination has certainly been picked by now.
  Frames(60);
  EXPECT_EQ(fairy->NextCell, before);
  EXPECT_EQ(fairy->AppearRequested, 0);
  EXPECT_EQ(fairy->State, TFairly::fsWaiting);
}

TEST_F(OhaGeltoDamaTest, TheFirstRelocationLandingOnWaterRipples) {
  HeroStage s = BallField();
  PutAt(s.Water, 10, 3, '~');
  // The ground is opened on the same cell, so that the landing meets the water.
  PutAt(s.Ground, 10, 3, '.');
  PlayBall(s);
  Appear();
  Frames(10);
  Ball->NextCell = {10, 3};
  Ball->HandleMessage(msgRelocateBall);
  std::vector<int> ripples;
  for (int t = 1; t <= 40; ++t) {
    // Counted anew before each frame, so that only a frame that adds an effect is noted. That is
    // frame 26, where the first hop lands; the later bounce adds none.
    int before = BusyEffects();
    Frame();
    if (BusyEffects() > before) ripples.push_back(t);
  }
  EXPECT_EQ(ripples, (std::vector<int>{26}));
}

TEST_F(OhaGeltoDamaTest, AnEraseDuringFlightStopsTheBallWhereItIs) {
  PlayBall(BallField());
  Appear();
  StepIntoBall();
  UntilFlight();
  Frames(3);
  const double x = Ball->X, y = Ball->Y;
  ASSERT_TRUE(Ball->Erase());
  EXPECT_EQ(Ball->State, osWhitening);
  // The same 22 frames as in the break test lead to the shatter, and the ball must not drift
  // during them.
  Frames(22);
  EXPECT_EQ(Ball->X, x);
  EXPECT_EQ(Ball->Y, y);
  for (auto* b : SmallBalls()) {
    // The flight position is a double, while the small balls start from whole pixels, hence the
    // rounding.
    EXPECT_EQ(b->HopStartX, RoundInt(x));
    EXPECT_EQ(b->HopStartY, RoundInt(y));
  }
  EXPECT_EQ(Tally().BallBroken, 1);
  EXPECT_FALSE(Ball->Erase());  // no longer visible to the game
}
