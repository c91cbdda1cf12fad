#include "tests/enemies/GolemTestFixture.h"

namespace {

class ShockWaveTest : public GolemTest {
 protected:
  // A wave of the roster, started as the golem's stage start does.
  TGolemShot& AddWave() {
    TGolemShot* w = Roster().AddNewMember(std::make_unique<TGolemShot>());
    w->StageStart();
    return *w;
  }
  // Frames until the wave is idle again, with the frame it began to erase.
  static int FlyOut(TGolemShot& w, int& EraseAt) {
    EraseAt = -1;
    int f = 0;
    while (w.WaveState != gwIdle && f < 500) {
      w.Tick();
      ++f;
      if (EraseAt < 0 && w.WaveState == gwErasing) EraseAt = f;
    }
    return f;
  }
};

}  // namespace

TEST_F(ShockWaveTest, AWaveAtAngleZeroMovesRightAndFadesAtItsRange) {
  LoadGolemStage();
  TGolemShot& w = AddWave();
  EXPECT_EQ(w.HitRadius, 2);
  w.LaunchGolemShot(0, 40, 50, 0.0, 1.5, 50);
  EXPECT_EQ(w.WaveState, gwLaunch);
  EXPECT_EQ(w.Visible, 1);
  w.Tick();  // launch and the first frame of the appearance
  EXPECT_EQ(w.WaveState, gwAppear);
  EXPECT_EQ(w.SpeedX, 1.5);
  EXPECT_NEAR(w.SpeedY, 0.0, 1e-12);
  EXPECT_EQ(w.X, 40);
  w.Tick();  // the appearance ends: the first flight step in the same frame
  EXPECT_EQ(w.WaveState, gwFlying);
  EXPECT_EQ(w.X, 41.5);
  w.Tick();
  EXPECT_EQ(w.X, 43.0);
  EXPECT_EQ(w.ShadowX, w.X);
  int flights = 2;
  while (w.WaveState == gwFlying && flights < 200) {
    w.Tick();
    ++flights;
  }
  // 50 pixels at 1.5 a frame: after 33 steps the wave is 49.5 pixels out,
  // which rounds (halves to even) to 50.
  EXPECT_EQ(flights, 33);
  EXPECT_EQ(w.WaveState, gwErasing);
  EXPECT_EQ(ChipName(w.Sprite.get()), "gs_erase");
}

TEST_F(ShockWaveTest, TheRangeSetsTheLengthOfTheFlightAtEveryAngle) {
  struct Case {
    double Angle;
    int32_t Range;
    int Flights;
  };
  const Case cases[] = {{0.0, 50, 33}, {0.0, 55, 37}, {3.14159265358979, 50, 33}, {1.5707963267949, 55, 37}};
  for (const Case& c : cases) {
    LoadGolemStage();
    TGolemShot& w = AddWave();
    w.LaunchGolemShot(0, 60, 60, c.Angle, 1.5, c.Range);
    w.Tick();
    int flights = 0;
    while (w.WaveState != gwErasing && flights < 200) {
      w.Tick();
      flights += w.WaveState == gwFlying || w.WaveState == gwErasing;
    }
    EXPECT_EQ(flights, c.Flights) << c.Angle << " " << c.Range;
  }
}

TEST_F(ShockWaveTest, OnlyAnIdleWaveIsFreeAFadingOneOnlyOnceItHasHidden) {
  LoadGolemStage();
  TGolemShot& w = AddWave();
  EXPECT_TRUE(w.HandleMessage(msgIsFreeGolemShot));
  w.LaunchGolemShot(0, 60, 60, 0.0, 1.5, 6);
  EXPECT_FALSE(w.HandleMessage(msgIsFreeGolemShot));
  int eraseAt = 0;
  const int frames = FlyOut(w, eraseAt);
  ASSERT_GT(eraseAt, 0);
  // Three erase frames, then the frame that hides it.
  EXPECT_EQ(frames, eraseAt + 3 + 1);
  EXPECT_TRUE(w.HandleMessage(msgIsFreeGolemShot));
  EXPECT_EQ(w.Visible, 0);
}

TEST_F(ShockWaveTest, TouchingThePlayerErasesTheWaveAndKillsThePlayer) {
  LoadGolemStage();
  TGolemShot& w = AddWave();
  w.LaunchGolemShot(0, 60, 60, 0.0, 1.5, 50);
  EXPECT_TRUE(w.HandleMessage(msgPlayerContact));
  EXPECT_EQ(w.WaveState, gwErasing);
  EXPECT_FALSE(w.HandleMessage(msgCanJumpOver));
  TFakeBall probe;
  probe.X = 60;
  probe.Y = 60;
  int key = qkPlayerBody;
  EXPECT_EQ(w.HitTest(&probe, key), -1);
}

TEST_F(ShockWaveTest, ItAnswersTheEnemyObstacleAndBodyQueriesWithItsSmallRadius) {
  LoadGolemStage();
  TGolemShot& w = AddWave();
  TFakeBall probe;
  probe.HitRadius = 3;
  probe.X = 60;
  probe.Y = 60;
  int key = hgEnemy;
  EXPECT_EQ(w.HitTest(&probe, key), -1);  // hidden before its launch
  w.LaunchGolemShot(0, 60, 55, 0.0, 1.5, 50);
  for (int k : {hgEnemy, qkObstacle, qkPlayerBody}) {
    int kk = k;
    EXPECT_EQ(w.HitTest(&probe, kk), w.ID) << k;
  }
  for (int k : {hgPlayer, hgBigBall, qkShot}) {
    int kk = k;
    EXPECT_EQ(w.HitTest(&probe, kk), -1) << k;
  }
  probe.Y = 61;  // 6 apart: beyond 3 + 2
  key = hgEnemy;
  EXPECT_EQ(w.HitTest(&probe, key), -1);
}

TEST_F(ShockWaveTest, ABlockErasesTheWaveAnotherEnemyLetsItPass) {
  // A pole at (8, 5) and a walker at (8, 7).
  LoadGolemStage({"", "", "", "", "", "........B", "", "........e"});
  auto blocks = MembersOf<TBlock>();
  auto walkers = MembersOf<TBrimble>();
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(walkers.size(), 1u);
  struct Case {
    TMover* Obstacle;
    bool Erased;
  };
  const Case cases[] = {{blocks[0], true}, {walkers[0], false}};
  for (const Case& c : cases) {
    TGolemShot& w = AddWave();
    TPoint h;
    c.Obstacle->GetHitPosition(h);
    w.LaunchGolemShot(0, h.X - 20, h.Y, 0.0, 1.5, 60);
    bool erased = false;
    for (int f = 0; f < 30 && !erased; ++f) {
      w.Tick();
      erased = w.WaveState == gwErasing;
    }
    EXPECT_EQ(erased, c.Erased) << int(c.Obstacle->TypeCode);
    if (c.Erased) { EXPECT_LT(w.X, h.X); }
    EXPECT_EQ(w.HitRadius, 2);
  }
}
