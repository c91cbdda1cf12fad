/*
 * Exercises a witch's fireball, TMajyoShot, from launch through muzzle, flight and burst back to
 * idle, along with what it answers and what it collides with. Each test gets its shot from
 * Fireball(), which loads a stage with one witch and her three shots, then calls LaunchMajyoShot
 * or FireWitchShot. RunWhile then ticks that one shot until its state changes, so frame counts can
 * be compared exactly. The tests that need the player to react run whole game frames instead. Chip
 * or sound files a test writes itself must be written before Fireball() loads the stage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/enemies/MajyoTestFixture.h"

namespace {

class FireballTest : public MajyoTest {
 protected:
  // A stage with the game's player (far away, frozen) and big ball, and one
  // witch's three fireballs.
  TMajyoShot& Fireball(bool FreezePlayer = true) {
    LoadStage();
    // The far-off player cannot touch a shot launched near X 50; only a test that wants the
    // contact passes false.
    if (FreezePlayer) PlayerAt(150, 110);
    AddWitch("NiseMajyo");
    auto shots = MembersOf<TMajyoShot>();
    EXPECT_EQ(shots.size(), 3u);
    return *shots.at(0);
  }
  // Ticks the fireball until it leaves the state, at most Limit frames;
  // returns the frames it took.
  static int RunWhile(TMajyoShot& s, uint8_t State, int Limit = 500) {
    // The limit ends a stuck state as a failed expectation instead of an endless loop.
    int n = 0;
    while (s.ShotState == State && n < Limit) {
      s.Tick();
      ++n;
    }
    return n;
  }
};

}  // namespace

TEST_F(FireballTest, AFireballFromYTwentyBurstsOnItsFortyFirstFlightFrame) {
  WriteSound("mjshot");
  TMajyoShot& s = Fireball();
  MembersOf<TMajyo>().at(0)->LoadStageSounds();
  s.LaunchMajyoShot(50, 20, 3.0, dirDown);
  EXPECT_EQ(s.ShotState, wfMuzzle);
  EXPECT_EQ(s.Visible, 1);
  EXPECT_EQ(s.Sprite->Y, 15);  // drawn 5 pixels above its point
  EXPECT_EQ(s.ShadowSprite->Y, 20);
  EXPECT_EQ(ChipName(s.Sprite.get()), "mjfiremuzzle");
  EXPECT_EQ(ChipName(s.ShadowSprite.get()), "mjfire_shadow");
  EXPECT_EQ(s.ShadowSprite->Alpha, 60);
  EXPECT_EQ(SoundState(*Game.QD, "mjshot"), 1);
  EXPECT_FALSE(s.HandleMessage(msgIsFreeWitchShot));
  // The muzzle's 2 frames of 2 ticks, the last of which already falls.
  EXPECT_EQ(RunWhile(s, wfMuzzle), 4);
  EXPECT_EQ(ChipName(s.Sprite.get()), "mjfire1");
  EXPECT_EQ(s.Y, 23.0);
  // The first flight step fell in the last muzzle tick, so it is added to the count: 20 + 41 * 3 =
  // 143, while the step before, at 140, still flies.
  const int flight = 1 + RunWhile(s, wfFlying);
  EXPECT_EQ(flight, 41);
  EXPECT_EQ(s.Y, 143.0);
  EXPECT_EQ(s.ShadowY, 143.0);
  EXPECT_EQ(s.ShotState, wfErasing);
  EXPECT_EQ(ChipName(s.Sprite.get()), "mjfire_erase1");
  EXPECT_EQ(RunWhile(s, wfErasing), 3);
  EXPECT_EQ(s.ShotState, wfDone);
  // The finished burst stays visible for one more tick; only the tick out of wfDone hides it and
  // makes it free for another launch.
  EXPECT_EQ(s.Visible, 1);
  s.Tick();
  EXPECT_EQ(s.ShotState, wfIdle);
  EXPECT_EQ(s.Visible, 0);
  EXPECT_EQ(s.Sprite->Visible, 0);
  EXPECT_TRUE(s.HandleMessage(msgIsFreeWitchShot));
}

TEST_F(FireballTest, ItAnswersItsMessagesAndIgnoresTheBall) {
  TMajyoShot& s = Fireball();
  struct Case {
    int code;
    bool answer;
  };
  // None of these messages may disturb the shot: after the loop it is still in its muzzle and not
  // dying, although a ball hit was among them.
  const Case cases[] = {{msgCanJumpOver, true}, {msgLoadStageSounds, true}, {msgBallHit, false},
                        {msgBossTrigger, false}, {msgIsDemoCrow, false},     {msgStageEnd, false}};
  s.LaunchMajyoShot(50, 20, 3.0, dirDown);
  for (const Case& c : cases) EXPECT_EQ(s.HandleMessage(c.code), c.answer) << c.code;
  EXPECT_EQ(s.ShotState, wfMuzzle);
  EXPECT_EQ(s.Dying, 0);
  // The player's touch bursts it where it is.
  EXPECT_TRUE(s.HandleMessage(msgPlayerContact));
  EXPECT_EQ(s.ShotState, wfErasing);
  EXPECT_EQ(ChipName(s.Sprite.get()), "mjfire_erase1");
  EXPECT_FALSE(s.HandleMessage(msgIsFreeWitchShot));
}

TEST_F(FireballTest, HitTestAnswersWhileItFallsWithItsRadiusFour) {
  TMajyoShot& s = Fireball();
  TMover probe;
  // The radii add up to 3 + 4 = 7 and the edge counts as a touch, so a probe 7 pixels away is
  // answered and one 8 away is not.
  probe.HitRadius = 3;
  probe.Y = 20;
  auto answers = [&](int key, double x) {
    probe.X = x;
    return s.HitTest(&probe, key) != -1;
  };
  EXPECT_FALSE(answers(hgEnemy, 50));  // idle and hidden
  s.LaunchMajyoShot(50, 20, 3.0, dirDown);
  for (int key : {hgEnemy, qkObstacle, qkPlayerBody}) {
    EXPECT_TRUE(answers(key, 57)) << key;
    EXPECT_FALSE(answers(key, 58)) << key;
  }
  EXPECT_FALSE(answers(qkShot, 50));
  EXPECT_FALSE(answers(hgBigBall, 50));
  // A bursting shot can no longer hurt anyone, even with the probe right on top of it.
  s.StartErase();
  EXPECT_FALSE(answers(qkPlayerBody, 50));
}

TEST_F(FireballTest, AFlyingBigBallBurstsItAndFliesOn) {
  TMajyoShot& s = Fireball();
  TOhaGeltoDama& ball = BallAt(50, 60, osFlight);
  ASSERT_TRUE(ball.IsFlying());
  s.LaunchMajyoShot(50, 20, 3.0, dirDown);
  RunWhile(s, wfMuzzle);
  RunWhile(s, wfFlying);
  EXPECT_EQ(s.ShotState, wfErasing);
  EXPECT_EQ(s.EraseKind, 1);
  EXPECT_EQ(ChipName(s.Sprite.get()), "mjfire_erase2");
  EXPECT_EQ(s.HitBallID, ball.ID);
  // In steps of 3 from Y 20 the only value in this range is 47, reached on the ninth step, exactly
  // 13 pixels above the ball.
  EXPECT_GE(s.Y, 60.0 - 13);  // met within the radii 7 and 6
  EXPECT_LT(s.Y, 60.0 - 10);
  EXPECT_EQ(ball.State, osFlight);
  EXPECT_EQ(ball.Erased, 0);
  // The meeting used a radius of 7, so the shot's own radius of 4 has to be in place again
  // afterwards.
  EXPECT_EQ(s.HitRadius, 4);
  // The burst clears its erase kind for the next launch.
  RunWhile(s, wfErasing);
  s.Tick();
  EXPECT_EQ(s.EraseKind, 0);
}

TEST_F(FireballTest, AHoveringBigBallUnderItIsErased) {
  TMajyoShot& s = Fireball();
  TOhaGeltoDama& ball = BallAt(50, 60, osHover);
  s.LaunchMajyoShot(50, 20, 3.0, dirDown);
  RunWhile(s, wfMuzzle);
  RunWhile(s, wfFlying);
  EXPECT_EQ(s.ShotState, wfErasing);
  EXPECT_EQ(ChipName(s.Sprite.get()), "mjfire_erase1");
  // No ball is recorded here, unlike the meeting with a flying ball, because the hovering ball
  // itself is erased.
  EXPECT_EQ(s.HitBallID, -1);
  // The tenth step puts the shot at 20 + 10 * 3 = 50, the first position within 10 pixels of the
  // ball at 60.
  EXPECT_GE(s.Y, 50.0);  // within 4 + 6 pixels
  EXPECT_EQ(ball.Erased, 1);
  EXPECT_EQ(ball.State, osWhitening);
  EXPECT_EQ(ball.Visible, 0);
}

TEST_F(FireballTest, TheGolemSwallowsItOtherObstaclesDoNot) {
  TMajyoShot& s = Fireball();
  // A walker-like obstacle first in the list, then the golem further down.
  auto* other = static_cast<TProbeTarget*>(AddActor(std::make_unique<TProbeTarget>(otBrimble, qkObstacle)));
  // This obstacle sits on the shot's path, 30 pixels before the golem, so the shot must pass it
  // without bursting.
  other->X = 50;
  other->Y = 40;
  other->Visible = 1;  // joining the scene hid it
  auto* golem = static_cast<TProbeTarget*>(AddActor(std::make_unique<TProbeTarget>(otGolem, qkObstacle)));
  golem->X = 50;
  golem->Y = 70;
  golem->Visible = 1;
  s.LaunchMajyoShot(50, 20, 3.0, dirDown);
  RunWhile(s, wfMuzzle);
  RunWhile(s, wfFlying);
  EXPECT_EQ(s.ShotState, wfErasing);
  EXPECT_EQ(ChipName(s.Sprite.get()), "mjfire_erase1");
  // Steps of 3 from 20 give 56, 59 and 62; 59 is the first within 12 pixels of the golem and the
  // only one in this range.
  EXPECT_GE(s.Y, 70.0 - 12);  // the probe radius 6 plus the golem's 6
  EXPECT_LT(s.Y, 70.0 - 9);
  // The obstacle was asked, so the shot passed it by its kind and not because it was never looked
  // at.
  EXPECT_GT(other->Asked, 0);
  EXPECT_TRUE(golem->Messages.empty());  // nothing hurts the golem
  EXPECT_TRUE(other->Messages.empty());
  EXPECT_EQ(s.HitRadius, 4);
}

TEST_F(FireballTest, AStandingPlayerTouchingItIsHitAndItBurstsThere) {
  TMajyoShot& s = Fireball(false);
  TGelto* p = Player();
  ASSERT_NE(p, nullptr);
  Game.Frames(2);
  // An invincible player would not show the hit, so any protection left from the start is cleared
  // first.
  p->Invincible = 0;
  ASSERT_EQ(p->State, gsStand);
  TPoint at;
  p->GetHitPosition(at);
  s.LaunchMajyoShot(at.X, at.Y - 30, 3.0, dirDown);
  int frames = 0;
  while (s.ShotState != wfErasing && frames < 60) {
    // Whole frames are needed here because the player has to tick and react as well as the shot.
    Game.Frame();
    ++frames;
  }
  EXPECT_EQ(s.ShotState, wfErasing);
  EXPECT_GE(p->State, gsHit);
  EXPECT_LT(s.Y, at.Y);
}

TEST_F(FireballTest, FiredFireballsComeBackToThePool) {
  TMajyoShot& s = Fireball();
  TMajyo& w = *MembersOf<TMajyo>().at(0);
  w.X = 60;
  w.Y = 100;
  w.FireWitchShot();
  EXPECT_EQ(s.ShotState, wfMuzzle);
  EXPECT_EQ(s.X, 60.0);
  // The shot leaves 7 pixels below the witch's own point.
  EXPECT_EQ(s.Y, 107.0);
  for (int i = 0; i < 40 && s.ShotState != wfIdle; ++i) s.Tick();
  EXPECT_EQ(s.ShotState, wfIdle);
  w.FireWitchShot();
  EXPECT_EQ(s.ShotState, wfMuzzle);  // the first in board order again
}

TEST_F(FireballTest, MissingChipsEndItsMuzzleAndBurstAtOnce) {
  // A chip set without the muzzle and erase animations: nothing to wait for.
  Data.WriteChips("enemy3", {WitchChip("mjfire1", 2), WitchChip("mjfire_shadow", 1)});
  TMajyoShot& s = Fireball();
  s.LaunchMajyoShot(50, 130, 3.0, dirDown);
  EXPECT_EQ(RunWhile(s, wfMuzzle), 1);
  EXPECT_EQ(ChipName(s.Sprite.get()), "mjfire1");
  RunWhile(s, wfFlying);
  EXPECT_EQ(RunWhile(s, wfErasing), 1);
  s.Tick();
  EXPECT_EQ(s.ShotState, wfIdle);
}
