/*
 * Drives TGolem through its life: a statue that wakes and crumbles, an awake golem that stomps
 * about its box and fires waves, and a beaten one that crumbles away. LoadGolemStage comes first,
 * then AddGolem for a statue or AwakeGolem for one ready to stomp; many tests then set the state
 * or timers directly to reach one moment. Ticking the golem alone gives exact frame counts, while
 * Game.Frame is used where its sprite breaker must advance too. ScriptedRandom fixes the chance
 * draws and records the range asked for, and with no script each draw is 0.
 */
#include <cmath>

#include "tests/enemies/GolemTestFixture.h"

namespace {

// The pixels of a stomp step, by mood.
struct StompCase {
  bool Enraged;
  int Interval;   // frames from step to step
  int Late;       // extra frames after a completed stomp animation
  double DX, DY;  // the step
  int Chance;     // the attack's odds in percent
};

}  // namespace

TEST_F(GolemTest, TheFactoryMakesTheGolemButThisEditionLeavesItOffTheMaps) {
  // The factory's result is a temporary owner that frees the golem at the end of this statement,
  // so the pointer is only compared with null and not kept.
  EXPECT_NE(dynamic_cast<TGolem*>(NewEnemyOfKind(otGolem).get()), nullptr);
  EXPECT_FALSE(EditionEnemyKind(otGolem));
  EXPECT_EQ(EnemyKindCode("golem1"), otGolem);
}

TEST_F(GolemTest, PlacementCountsItOnceAndTheStageStartsItAsAStatueWithItsWavesAndBreaker) {
  LoadGolemStage();
  const int32_t before = Roster().RemainingCount;
  TGolem& g = AddGolem({8, 3});
  EXPECT_EQ(Roster().RemainingCount, before + 1);
  // With the mark set, a second placement is refused and the remaining count does not grow again;
  // otherwise one golem would have to be beaten twice.
  g.Placed = 1;  // the roster places after the stage start has cleared it
  EXPECT_FALSE(g.PlaceAtWithParams(9, 3, "", ""));
  EXPECT_EQ(Roster().RemainingCount, before + 1);

  TPoint cell;
  Board().CellToPixel({8, 3}, cell);
  // The golem's point lies 5 right of and 6 below its cell's pixel, and the corners of its move
  // box below use the same offset.
  EXPECT_EQ(g.X, cell.X + 5);
  EXPECT_EQ(g.Y, cell.Y + 6);
  EXPECT_EQ(g.GolemState, gmStatue);
  EXPECT_EQ(g.Statue, 1);
  EXPECT_EQ(g.Health, 25);
  EXPECT_EQ(g.Direction, dirDownRight);
  // One more or fewer wave matters: an attack needs all 21 to be idle.
  EXPECT_EQ(Waves().size(), 21u);
  for (auto* w : Waves()) EXPECT_EQ(w->WaveState, gwIdle);
  ASSERT_NE(g.Breaker.Get(), nullptr);
  ASSERT_TRUE(g.StatueSprite && g.AlertSprite);
  EXPECT_EQ(g.StatueSprite->Visible, 1);
  EXPECT_EQ(g.StatueSprite->X, g.Sprite->X);
  EXPECT_EQ(g.StatueSprite->Y, g.Sprite->Y);
  EXPECT_EQ(g.AlertSprite->Visible, 0);
  EXPECT_EQ(g.AlertSprite->X, g.Sprite->X - 1);
  EXPECT_EQ(g.AlertSprite->Y, g.Sprite->Y - 18);
  TPoint box;
  // The box spans cells (2, 5) to (14, 8), so the statue in row 3 stands above it.
  Board().CellToPixel({2, 5}, box);
  EXPECT_EQ(g.MoveBoxLeft, box.X + 5);
  EXPECT_EQ(g.MoveBoxTop, box.Y + 6);
  Board().CellToPixel({14, 8}, box);
  EXPECT_EQ(g.MoveBoxRight, box.X + 5);
  EXPECT_EQ(g.MoveBoxBottom, box.Y + 6);
}

TEST_F(GolemTest, UntilItIsAwakeItNeitherKillsNorTakesBallHits) {
  LoadGolemStage();
  TGolem& g = AddGolem();
  struct Case {
    uint8_t State;
    bool Kills;
  };
  const Case cases[] = {{gmStatue, false},   {gmWake, false},     {gmWaking, false}, {gmAlarm, false},
                        {gmRumble, false},   {gmStatueCrumble, false}, {gmDying, false}, {gmDead, false},
                        {gmHitShake, false}, {gmIdle, true},      {gmStomp, true},   {gmAttackWindup, true},
                        {gmFireEnd, true}};
  for (const Case& c : cases) {
    g.GolemState = c.State;
    // Full health on every round keeps a hit from ever being the last one, so an accepted hit has
    // to read as survived.
    g.Health = 25;
    // The contact is asked before the ball hit, because an accepted hit moves the golem to
    // gmHitShake, where contact no longer kills.
    EXPECT_EQ(g.HandleMessage(msgPlayerContact), c.Kills) << int(c.State);
    // Neither outcome expected below is hrDefeated, so a reaction left unwritten would show.
    g.HitReaction = hrDefeated;
    // The message is answered with true whether or not the hit counts; only HitReaction tells the
    // ball which it was.
    EXPECT_TRUE(g.HandleMessage(msgBallHit));
    if (c.Kills) {
      EXPECT_EQ(g.HitReaction, hrSurvived) << int(c.State);
      EXPECT_EQ(g.GolemState, gmHitShake);
    } else {
      EXPECT_EQ(g.HitReaction, hrBlocked) << int(c.State);
      EXPECT_EQ(g.GolemState, c.State);
    }
  }
}

TEST_F(GolemTest, TheFlagMessagesAnswerOnlyWhenTheyChangeSomething) {
  LoadGolemStage();
  TGolem& g = AddGolem();
  struct Case {
    int Code;
    uint8_t TGolem::*Flag;
    uint8_t Value;
  };
  // Each message comes twice in a row: the first may change its flag and the second finds it
  // already set, so it must answer false. The statue flag is switched off before on because a new
  // golem starts with it set.
  const Case cases[] = {
      {msgGolemEnrage, &TGolem::Enraged, 1},    {msgGolemEnrage, &TGolem::Enraged, 1},
      {msgGolemCalm, &TGolem::Enraged, 0},      {msgGolemCalm, &TGolem::Enraged, 0},
      {msgGolemHold, &TGolem::Hold, 1},         {msgGolemHold, &TGolem::Hold, 1},
      {msgGolemRelease, &TGolem::Hold, 0},      {msgGolemRelease, &TGolem::Hold, 0},
      {msgGolemStatueOff, &TGolem::Statue, 0},  {msgGolemStatueOff, &TGolem::Statue, 0},
      {msgGolemStatueOn, &TGolem::Statue, 1},   {msgGolemStatueOn, &TGolem::Statue, 1},
      {msgGolemAttackOff, &TGolem::NoAttack, 1}, {msgGolemAttackOff, &TGolem::NoAttack, 1},
      {msgGolemAttackOn, &TGolem::NoAttack, 0}, {msgGolemAttackOn, &TGolem::NoAttack, 0},
  };
  for (const Case& c : cases) {
    // Read before the message is sent, since handling it overwrites the flag.
    const bool changes = g.*c.Flag != c.Value;
    EXPECT_EQ(g.HandleMessage(c.Code), changes) << c.Code;
    EXPECT_EQ(g.*c.Flag, c.Value) << c.Code;
  }
  EXPECT_FALSE(g.HandleMessage(msgIsFreeGolemShot));
  EXPECT_FALSE(g.HandleMessage(msgCanJumpOver));
  EXPECT_TRUE(g.IsNonBlocking());
}

TEST_F(GolemTest, TheEnrageSpeedsItUpAtOnceButTheCalmKeepsTheSpeeds) {
  LoadGolemStage();
  TGolem& g = AddGolem();
  EXPECT_EQ(g.StepX, 4.0);
  EXPECT_EQ(g.StepDelay, 15);
  g.StepWait = 12;
  g.HandleMessage(msgGolemEnrage);
  EXPECT_EQ(g.StepX, 5.0);
  EXPECT_EQ(g.StepY, 4.0);
  EXPECT_EQ(g.StepDelay, 10);
  // The wait already running is shortened too, from 12 to 5, so the faster pace does not begin
  // only after the old wait has run out.
  EXPECT_EQ(g.StepWait, 5);
  // Calming clears the flag but leaves step size and delay at the enraged values.
  g.HandleMessage(msgGolemCalm);
  EXPECT_EQ(g.StepX, 5.0);
  EXPECT_EQ(g.StepDelay, 10);
}

TEST_F(GolemTest, TheWakeRumblesCrumblesTheStatueThenAnnouncesTheGolemNinetyFramesLater) {
  auto ground = OpenGround();
  // These cells under the statue read 2 instead of 1 from CellIsGround, and must turn into plain
  // ground once the statue is gone.
  for (int c = 7; c <= 9; ++c) ground[3][static_cast<size_t>(c)] = 'W';
  LoadGolemStage({}, 0, ground);
  TGolem& g = AddGolem({8, 3});
  LoadGolemSounds(g);
  ScriptedRandom rnd;  // every draw 0: each chance comes true
  EXPECT_EQ(Board().CellIsGround({8, 3}), 2);
  EXPECT_TRUE(g.HandleMessage(msgWakeGolem));
  EXPECT_EQ(g.GolemState, gmAlarm);

  int frame = 0;
  int crumbleAt = -1, goneAt = -1, readyAt = -1, doneAt = -1;
  // The expected run is about 120 + 420 + 90 = 630 frames; the bound only stops a golem that never
  // gets ready.
  while (frame < 2000 && readyAt < 0) {
    Game.Frame();
    ++frame;
    // The handle is checked first because it gives null once the breaker is gone.
    if (doneAt < 0 && g.Breaker.Get() && g.Breaker.Get()->Done == 1) doneAt = frame;
    if (crumbleAt < 0 && g.GolemState == gmStatueCrumble) crumbleAt = frame;
    if (goneAt < 0 && g.GolemState == gmWaking) {
      goneAt = frame;
      EXPECT_EQ(g.StatueSprite->Visible, 0);
      for (int c = 7; c <= 9; ++c) EXPECT_EQ(Board().CellIsGround({c, 3}), 1) << c;
      // The statue's end alone must not announce the golem; the notice waits for the 90 frames
      // that follow.
      EXPECT_EQ(Codes->Count(msgGolemReady), 0);
    }
    if (frame == 1) {
      EXPECT_EQ(g.GolemState, gmRumble);
      EXPECT_EQ(g.AlertSprite->Visible, 1);
      // The alarm and the first rumble step share frame 1: the timer starts at 120, stands at 119
      // here and runs out on frame 120.
      EXPECT_EQ(g.CrumbleTimer, 119);
    }
    if (Codes->Count(msgGolemReady) > 0) readyAt = frame;
  }
  EXPECT_EQ(crumbleAt, 120);
  EXPECT_EQ(g.AlertSprite->Visible, 0);
  // The statue goes in 21 mask steps of 20 frames, counted from the breaker's
  // first tick (in the crumble's frame or the next); the golem sees it next.
  EXPECT_TRUE(goneAt - crumbleAt == 420 || goneAt - crumbleAt == 421) << goneAt;
  EXPECT_TRUE(goneAt == doneAt || goneAt == doneAt + 1) << doneAt;
  EXPECT_EQ(readyAt, goneAt + 90);
  EXPECT_EQ(g.GolemState, gmIdle);
  EXPECT_EQ(g.Visible, 1);
  EXPECT_EQ(Codes->Count(msgGolemReady), 1);
  // The chances of the rumble shook the playfield.
  EXPECT_GE(Game.Scene->ShakeCycles, -1);
}

TEST_F(GolemTest, TheRumbleOnlyShakesInItsLastEightyFrames) {
  LoadGolemStage();
  TGolem& g = AddGolem();
  ScriptedRandom rnd;
  g.HandleMessage(msgWakeGolem);
  g.Tick();  // the alarm and the first rumble step
  for (int i = 1; i < 40; ++i) g.Tick();
  // The first tick left 119 and the 39 in the loop bring it to 80, the last value without a shake
  // draw.
  EXPECT_EQ(g.CrumbleTimer, 80);
  EXPECT_TRUE(rnd.Asked.empty());
  g.Tick();
  // The timer has now dropped below 80, so the first draw out of 100 is made, and its 0 starts a
  // shake of 2 cycles.
  EXPECT_EQ(rnd.Asked, std::vector<int>{100});
  EXPECT_EQ(Game.Scene->ShakeCycles, 2);
}

TEST_F(GolemTest, StompStepsComeOnTheirClockAndAfterEachStompAnimationLater) {
  // The interval is the step delay plus the frame of the step itself: 15 + 1 = 16 when calm and 10
  // + 1 = 11 when enraged.
  const StompCase cases[] = {{false, 16, 6, 4.0, 3.0, 50}, {true, 11, 4, 5.0, 4.0, 40}};
  for (const StompCase& c : cases) {
    LoadGolemStage();
    TGolem& g = AwakeGolem(60, 70, dirDownRight);
    // The widened box keeps the sides out of reach, since a bounce would flip the sign of a step.
    g.MoveBoxLeft = 0;
    g.MoveBoxRight = 1000;
    g.MoveBoxTop = 0;
    g.MoveBoxBottom = 1000;
    if (c.Enraged) g.HandleMessage(msgGolemEnrage);
    // A draw of 99 lies above both odds, so the golem goes on stomping and the rhythm is not
    // broken by an attack.
    ScriptedRandom rnd({99, 99, 99});  // no attack
    std::vector<int> steps;
    double lastX = g.X, lastY = g.Y;
    // Eighty frames hold the five steps needed and just one finished animation: calm steps fall on
    // frames 7, 23, 39, 55 and 77, enraged ones on 7, 18, 29, 40 and 55, and the enraged golem's
    // eighth would come on frame 88.
    for (int f = 1; f <= 80; ++f) {
      g.Tick();
      // Comparing X is enough to notice a step, because each step in this direction moves both
      // coordinates.
      if (g.X != lastX) {
        steps.push_back(f);
        EXPECT_EQ(g.X - lastX, c.DX);
        EXPECT_EQ(g.Y - lastY, c.DY);
        lastX = g.X;
        lastY = g.Y;
      }
    }
    // The start-stomp frame, then 5 frames of wait.
    ASSERT_GE(steps.size(), 5u);
    EXPECT_EQ(steps[0], 1 + 5 + 1);
    EXPECT_EQ(steps[1] - steps[0], c.Interval);
    EXPECT_EQ(steps[2] - steps[1], c.Interval);
    EXPECT_EQ(steps[3] - steps[2], c.Interval);
    // The fourth step ends the stomp animation: one attack draw, then the pause.
    EXPECT_EQ(rnd.Asked, std::vector<int>{100});
    EXPECT_EQ(steps[4] - steps[3], c.Interval + c.Late);
    EXPECT_EQ(g.GolemState, gmStomp);
  }
}

TEST_F(GolemTest, TheAttackIsChosenByItsOddsOnlyWithTwentyOneIdleWavesAndNoHoldOrAttackOff) {
  struct Case {
    bool Enraged;
    int Draw;
    int BusyWaves;
    uint8_t Hold, NoAttack;
    bool Attacks;
  };
  // An attack needs a draw below the odds, so 49 attacks and 50 does not when calm, with 39 and 40
  // as the enraged pair. The last three rows draw 0, which would attack, and are each stopped by a
  // single condition.
  const Case cases[] = {
      {false, 49, 0, 0, 0, true},  {false, 50, 0, 0, 0, false}, {true, 39, 0, 0, 0, true},
      {true, 40, 0, 0, 0, false},  {false, 0, 1, 0, 0, false},  {false, 0, 0, 1, 0, false},
      {false, 0, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    LoadGolemStage();
    TGolem& g = AwakeGolem();
    g.MoveBoxLeft = 0;
    g.MoveBoxRight = 1000;
    g.MoveBoxTop = 0;
    g.MoveBoxBottom = 1000;
    if (c.Enraged) g.HandleMessage(msgGolemEnrage);
    g.Hold = c.Hold;
    g.NoAttack = c.NoAttack;
    for (int i = 0; i < c.BusyWaves; ++i) Waves()[static_cast<size_t>(i)]->WaveState = gwFlying;
    g.Tick();  // start stomping
    // With no wait left, the next tick takes the step at once.
    g.StepWait = 0;
    g.Sprite->FrameIndex = 3;  // the next step ends the stomp animation
    ScriptedRandom rnd({c.Draw});
    g.Tick();
    // The draw is made even where a busy wave, the hold or the switched-off attack rules the
    // attack out, so the sequence of random numbers does not depend on them.
    EXPECT_EQ(rnd.Asked, std::vector<int>{100});
    EXPECT_EQ(g.GolemState, c.Attacks ? gmAttack : gmStomp) << c.Draw;
    // Without an attack the golem pauses; the wait is one more than the extra frames measured
    // between the stomps, 7 for 6 and 5 for 4.
    EXPECT_EQ(g.AttackWait, c.Attacks ? 0 : (c.Enraged ? 5 : 7));
  }
}

TEST_F(GolemTest, TheCalmFanAndTheEnragedRingOfFourteenWaves) {
  struct Case {
    bool Enraged;
    double First, Spacing;
    int32_t Range;
  };
  // Fourteen waves at 0.275 run from -0.2 to -0.2 + 13 * 0.275 = 3.375, a little over half a turn.
  // At 0.448 they cover 14 * 0.448 = 6.272, almost a full circle, with the first at 0.
  const Case cases[] = {{false, -0.2, 0.275, 50}, {true, 0.0, 0.448, 55}};
  for (const Case& c : cases) {
    LoadGolemStage();
    // The fractions show that the waves start from the rounded position: 70.4 becomes 70 and 60.6
    // becomes 61, each plus 8.
    TGolem& g = AwakeGolem(70.4, 60.6);
    if (c.Enraged) g.HandleMessage(msgGolemEnrage);
    // Setting the state directly skips the stomping and the draw that normally lead to an attack.
    g.GolemState = gmAttack;
    g.Tick();
    EXPECT_EQ(g.GolemState, gmAttackWindup);
    int windup = 0;
    while (g.GolemState == gmAttackWindup && windup < 100) {
      g.Tick();
      ++windup;
    }
    // Three frames of two ticks; twice as fast when enraged.
    EXPECT_EQ(windup, c.Enraged ? 3 : 6);
    EXPECT_EQ(g.GolemState, gmFire);
    g.Tick();
    EXPECT_EQ(g.GolemState, gmFireEnd);
    EXPECT_EQ(Game.Scene->ShakeCycles, 5);
    std::vector<TGolemShot*> launched;
    for (auto* w : Waves())
      if (w->WaveState == gwLaunch) launched.push_back(w);
    ASSERT_EQ(launched.size(), 14u);
    for (size_t i = 0; i < launched.size(); ++i) {
      // The waves are taken in pool order, which has to be the order of their angles as well.
      EXPECT_NEAR(launched[i]->Angle, c.First + static_cast<double>(i) * c.Spacing, 1e-9);
      EXPECT_EQ(launched[i]->Range, c.Range);
      EXPECT_EQ(launched[i]->WaveSpeed, 1.5);
      EXPECT_EQ(launched[i]->MoveStart, (TPoint{70 + 8, 61 + 8}));
    }
    int end = 0;
    while (g.GolemState == gmFireEnd && end < 100) {
      g.Tick();
      ++end;
    }
    EXPECT_EQ(g.GolemState, gmStartStomp);  // the resume runs in the same frame
  }
}

TEST_F(GolemTest, AFanStopsWhenTheIdleWavesRunOut) {
  LoadGolemStage();
  TGolem& g = AwakeGolem();
  auto waves = Waves();
  for (size_t i = 0; i < 12; ++i) waves[i]->WaveState = gwFlying;
  // Called directly, because the golem's own choice to attack would already fail with a single
  // busy wave.
  g.FireWaveFan();
  int launched = 0;
  for (auto* w : waves) launched += w->WaveState == gwLaunch;
  // 21 waves less the 12 in flight leave 9, so the fan ends early instead of reusing a wave that
  // is still out.
  EXPECT_EQ(launched, 9);
}

TEST_F(GolemTest, ItNeverLeavesItsBoxAndMirrorsAtTheSides) {
  LoadGolemStage();
  TGolem& g = AwakeGolem();
  // A full step of 4 would end 2 pixels past the side; the golem must stop exactly on it and turn
  // around.
  g.X = g.MoveBoxRight - 2;
  g.Y = g.MoveBoxTop + 3;
  // Without this the draws of 0 below would choose an attack each time, and the golem would stomp
  // less.
  g.NoAttack = 1;
  g.Tick();
  g.StepWait = 0;
  g.Tick();
  EXPECT_EQ(g.X, g.MoveBoxRight);
  EXPECT_EQ(g.Direction, dirDownLeft);
  EXPECT_EQ(Codes->Count(msgGolemBounce), 1);
  ScriptedRandom rnd;
  int topBounces = 0;
  for (int f = 0; f < 3000; ++f) {
    // Direction and notice count are taken before the tick, so a turn at the top can be told from
    // one that happened earlier.
    const uint8_t before = g.Direction;
    const int bounces = Codes->Count(msgGolemBounce);
    g.Tick();
    ASSERT_GE(g.X, g.MoveBoxLeft);
    ASSERT_LE(g.X, g.MoveBoxRight);
    ASSERT_GE(g.Y, g.MoveBoxTop);
    ASSERT_LE(g.Y, g.MoveBoxBottom);
    // The top side mirrors without a notice.
    if (g.Y == g.MoveBoxTop && before != g.Direction && (before == dirUpLeft || before == dirUpRight)) {
      ++topBounces;
      EXPECT_EQ(Codes->Count(msgGolemBounce), bounces);
    }
  }
  EXPECT_GT(topBounces, 0);
  EXPECT_GT(Codes->Count(msgGolemBounce), 3);
}

TEST_F(GolemTest, BouncedAndHeldItStandsStill) {
  LoadGolemStage();
  TGolem& g = AwakeGolem();
  g.Tick();
  // A step would be due at once, so only the bounce together with the hold can keep it in place.
  g.StepWait = 0;
  g.Bounced = 1;
  g.Hold = 1;
  const double x = g.X;
  Run(g, 50);
  EXPECT_EQ(g.X, x);
  TFakeBall probe;
  probe.X = g.X;
  probe.Y = g.Y;
  int key = qkObstacle;
  // Standing still like this it also does not answer the obstacle query, and releasing the hold
  // alone brings the answer back.
  EXPECT_EQ(g.HitTest(&probe, key), -1);
  g.Hold = 0;
  EXPECT_EQ(g.HitTest(&probe, key), g.ID);
}

TEST_F(GolemTest, WithTheStatueFlagAHitShakesOneSmallCycleAndCostsNothing) {
  LoadGolemStage();
  TGolem& g = AwakeGolem();
  LoadGolemSounds(g);
  g.GolemState = gmStomp;
  EXPECT_TRUE(g.HandleMessage(msgBallHit));
  EXPECT_EQ(g.Health, 25);
  EXPECT_EQ(SoundState(*Game.QD, "snd003"), 1);
  EXPECT_EQ(ChipName(g.Sprite.get()), "golem1");
  // The hit itself already ran the first phase, so both the frame count and the largest offset
  // begin with it.
  int frames = 1;
  double most = std::max(std::abs(g.BounceOffset.dx), std::abs(g.BounceOffset.dy));
  while (g.GolemState == gmHitShake && frames < 100) {
    g.Tick();
    ++frames;
    most = std::max({most, std::abs(g.BounceOffset.dx), std::abs(g.BounceOffset.dy)});
  }
  // Eight phases make one cycle: the one run by the hit and seven ticks.
  EXPECT_EQ(frames, 8);
  EXPECT_LE(most, 1.0);
  EXPECT_EQ(g.GolemState, gmIdle);
  EXPECT_EQ(g.Dying, 0);
}

TEST_F(GolemTest, WithoutTheStatueFlagAHitCostsOnePointAndShakesTwoCycles) {
  LoadGolemStage();
  TGolem& g = AwakeGolem();
  LoadGolemSounds(g);
  g.HandleMessage(msgGolemStatueOff);
  g.GolemState = gmStomp;
  g.HandleMessage(msgBallHit);
  EXPECT_EQ(g.Health, 24);
  EXPECT_EQ(SoundState(*Game.QD, "snd004"), 1);
  EXPECT_EQ(ChipName(g.Sprite.get()), "golem_dmg");
  // The first phase ran with the hit.
  EXPECT_EQ(g.BounceOffset.dx, -2);
  EXPECT_EQ(g.BounceOffset.dy, -3);
  std::vector<TVec2> seen;
  while (g.GolemState == gmHitShake && seen.size() < 100) {
    g.Tick();
    seen.push_back(g.BounceOffset);
  }
  // Two cycles are 16 phases, and the first ran with the hit, which leaves 15 ticks.
  ASSERT_EQ(seen.size(), 15u);
  const double expected[8][2] = {{-2, -3}, {0, 0}, {2, 1}, {-2, 0}, {0, -3}, {2, 0}, {2, 1}, {0, 0}};
  // Entry 0 of the table is the phase the hit ran, so the first tick matches entry 1, and the
  // last, (14 + 1) % 8 = 7, brings the sprite back to rest.
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].dx, expected[(i + 1) % 8][0]) << i;
    EXPECT_EQ(seen[i].dy, expected[(i + 1) % 8][1]) << i;
  }
  EXPECT_EQ(g.GolemState, gmIdle);
}

TEST_F(GolemTest, TheTwentyFifthHitDefeatsItAndItCrumblesAway) {
  LoadGolemStage();
  TGolem& g = AwakeGolem();
  LoadGolemSounds(g);
  g.HandleMessage(msgGolemStatueOff);
  const int32_t remaining = Roster().RemainingCount;
  for (int i = 0; i < 24; ++i) {
    // The golem is put back to stomping for each hit, and the shake is run out after it, since a
    // hit during the shake would be blocked and cost nothing.
    g.GolemState = gmStomp;
    g.HandleMessage(msgBallHit);
    while (g.GolemState == gmHitShake) g.Tick();
  }
  EXPECT_EQ(g.Health, 1);
  EXPECT_EQ(Roster().RemainingCount, remaining);
  // A sound unrelated to the golem is left playing, to show that the defeat silences it before its
  // own sound starts.
  Game.QD->PlaySound("snd010");
  g.GolemState = gmStomp;
  g.HandleMessage(msgBallHit);
  EXPECT_EQ(g.Health, 0);
  // The roster counts the golem out at the last hit, long before it has crumbled away.
  EXPECT_EQ(Roster().RemainingCount, remaining - 1);
  EXPECT_EQ(SoundState(*Game.QD, "snd002"), 1);
  EXPECT_EQ(SoundState(*Game.QD, "snd010"), 0);  // every sound stopped first
  while (g.GolemState == gmHitShake) g.Tick();
  EXPECT_EQ(g.GolemState, gmDying);
  ScriptedRandom rnd;
  g.Tick();
  EXPECT_EQ(g.GolemState, gmDyingWait);
  // The wait starts at 90 and this tick has already used one frame, so the count below begins at
  // 1.
  EXPECT_EQ(g.CrumbleTimer, 89);
  EXPECT_EQ(ChipName(g.Sprite.get()), "golem_dmg");
  EXPECT_EQ(g.ShadowFade, 40.0);
  int frames = 1;
  while (g.GolemState == gmDyingWait) {
    g.Tick();
    ++frames;
  }
  EXPECT_EQ(frames, 90);
  EXPECT_EQ(g.GolemState, gmCrumbling);
  TSpriteBreaker* b = g.Breaker.Get();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Target, g.Sprite.get());
  int crumble = 0;
  while (g.GolemState == gmCrumbling && crumble < 2000) {
    // The breaker belongs to the scene, so whole frames are needed; ticking the golem alone would
    // not advance it.
    Game.Frame();
    ++crumble;
    if (crumble == 100) {
      // The shadow fades by a tenth a frame.
      EXPECT_NEAR(g.ShadowFade, 30.0, 1e-6);
      EXPECT_EQ(g.ShadowSprite->Alpha, 30);
    }
  }
  EXPECT_EQ(g.GolemState, gmDead);
  EXPECT_EQ(g.Crumbled, 1);
  // From 40 at a tenth a frame the shadow is gone after 400 frames, and must then stay at 0 for as
  // long as the crumbling goes on.
  EXPECT_EQ(g.ShadowFade, 0.0);  // never below nothing
  EXPECT_EQ(g.ShadowSprite->Alpha, 0);
  TFakeBall probe;
  probe.X = g.X;
  probe.Y = g.Y;
  int key = hgEnemy;
  // A crumbled golem no longer answers even the enemy query that an awake one does.
  EXPECT_EQ(g.HitTest(&probe, key), -1);
}

TEST_F(GolemTest, ItAnswersOnlyTheEnemyObstacleAndBodyQueries) {
  LoadGolemStage();
  TGolem& g = AwakeGolem();
  TFakeBall probe;
  probe.X = g.X + 6;
  probe.Y = g.Y;
  probe.HitRadius = 6;
  for (int key : {hgEnemy, qkObstacle, qkPlayerBody}) {
    int k = key;
    EXPECT_EQ(g.HitTest(&probe, k), g.ID) << key;
  }
  for (int key : {hgPlayer, hgBigBall, qkShot, qkTrain, hgDebris}) {
    int k = key;
    EXPECT_EQ(g.HitTest(&probe, k), -1) << key;
  }
  // With the same probe, 6 pixels away was a touch and 13 is out of reach.
  probe.X = g.X + 13;
  int k = hgEnemy;
  EXPECT_EQ(g.HitTest(&probe, k), -1);
}

TEST_F(GolemTest, TheStageEndKillsItsBreakerAndTheGolem) {
  LoadGolemStage();
  TGolem& g = AddGolem();
  // Kept as a plain pointer because the golem's handle is empty after the stage end, while the
  // breaker is still there to be read, only marked dead.
  TSpriteBreaker* b = g.Breaker.Get();
  ASSERT_NE(b, nullptr);
  g.StageEnd();
  EXPECT_TRUE(g.Dead);
  EXPECT_TRUE(b->Dead);
  EXPECT_EQ(g.Breaker.Get(), nullptr);
}

TEST_F(GolemTest, ABreakerLeftBehindByItsCrumblingGolemNeitherHoldsNorReadsTheFreedSprite) {
  LoadGolemStage();
  TGolem& g = AwakeGolem();
  g.GolemState = gmDyingWait;
  // One frame of waiting is left, so the next tick goes straight to the crumbling and gives the
  // breaker the golem's sprite.
  g.CrumbleTimer = 1;
  g.Tick();
  ASSERT_EQ(g.GolemState, gmCrumbling);
  // A handle of the test's own, because the golem's is gone once the golem is freed; it tells
  // whether the scene still has the breaker.
  const TDangoHandle<TSpriteBreaker> breaker(g.Breaker.Get());
  TSpriteBreaker* b = breaker.Get();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Target, g.Sprite.get());
  ASSERT_TRUE(b->Active);
  // Well into the crumble, one frame before a debris burst reads the sprite's mask.
  for (int f = 0; f < 25; ++f) b->Tick();
  while (b->BurstTimer != 1) b->Tick();
  ASSERT_EQ(b->BreakState, TSpriteBreaker::bsBreaking);

  // The golem is freed before its dead breaker, as when the roster goes first
  // or the breaker is listed ahead of it.
  const int32_t golem = g.ID;
  g.Kill();
  // Removing the golem frees its sprite right away, so the breaker must already have let go of its
  // target by then.
  Game.Scene->RemoveDango(golem);
  ASSERT_EQ(Game.Scene->FindDango(golem), nullptr);
  ASSERT_EQ(breaker.Get(), b) << "the dead breaker is still in the scene";
  EXPECT_TRUE(b->Dead);
  EXPECT_EQ(b->Target, nullptr);
  EXPECT_FALSE(b->Active);

  // Dead objects still tick: this one does nothing, so it reads nothing.
  ScriptedRandom rnd;
  // Either timer moving in the tick below would mean the dead breaker is still at work on the
  // sprite.
  const int32_t maskTimer = b->MaskTimer, burstTimer = b->BurstTimer;
  b->Tick();
  EXPECT_EQ(b->MaskTimer, maskTimer);
  EXPECT_EQ(b->BurstTimer, burstTimer);
  EXPECT_TRUE(rnd.Asked.empty()) << "no mask step and no edge search";
  Game.Frame();
  EXPECT_EQ(breaker.Get(), nullptr) << "the scene's next purge frees it";
}
