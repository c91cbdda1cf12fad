/*
 * Tests the pillar TFirePole and its flames TFirePoleShot frame by frame. A pillar counts down,
 * plays its firing animation, launches an idle flame during it and waits again; a flame goes from
 * idle through muzzle, flight and erasing back to idle. Flames are roster members of their own, so
 * the tests find them there by their order. A stage must be loaded before a pillar is added, and
 * time passes only through Step or direct Tick calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/enemies/EnemyFixture.h"

namespace {

// Pillars are not made from the map in this edition: the tests place them
// as the fairy-trio event places its poles, through the roster.
class FirePolesTest : public EnemyStageTest {
 protected:
  // The scripted generator lives only from StageStart to the return, so its first value becomes
  // the countdown and Asked proves that a single draw was made. A range of 480 gives 0 to 479.
  TFirePole& AddPole(TPoint cell, const char* facing, int countdown) {
    auto* p = Roster().AddNewMember(std::make_unique<TFirePole>());
    EXPECT_TRUE(p->PlaceAtWithParams(cell.X, cell.Y, facing, ""));
    ScriptedRandom rnd({countdown});
    p->StageStart();
    EXPECT_EQ(rnd.Asked, (std::vector<int>{480}));
    return *p;
  }
  std::vector<TFirePoleShot*> Shots() { return MembersOf<TFirePoleShot>(); }
  // One frame of the pillar and its flames, in member order.
  void Step() {
    // A pillar precedes its flames in the list, so a flame launched in a frame already gets its
    // first tick in that frame.
    for (int i = 0; i < Roster().MemberCount(); ++i)
      if (auto* m = dynamic_cast<TMover*>(Roster().Members(i))) m->Tick();
  }
};

}  // namespace

TEST_F(FirePolesTest, PlacedFacingItsParameterOnePixelLeftOfItsAnchorAndCounted) {
  LoadStage(Objects({}));
  struct Case { const char* facing; uint8_t dir; const char* chip; } cases[] = {
      {"right", dirRight, "firepole_rs"}, {"left", dirLeft, "firepole_ls"}, {"Right", dirLeft, "firepole_ls"},
      {"", dirLeft, "firepole_ls"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.facing);
    TFirePole& p = AddPole({5, 3 + n}, c.facing, 0);
    ++n;
    EXPECT_EQ(p.Direction, c.dir);
    EXPECT_EQ(p.Heading, c.dir);
    // The middle of column 5 is 5 * 12 - 24 + 6 = 42, less one pixel.
    EXPECT_EQ(p.X, 41);
    EXPECT_EQ(p.Y, (3 + n - 1) * 12 - 24 + 8);
    EXPECT_EQ(ChipName(p.Sprite.get()), c.chip);
    EXPECT_EQ(p.TypeCode, 17);
    EXPECT_EQ(p.HitRadius, 6);
    EXPECT_EQ(p.ShadowSprite->Visible, 0);
  }
  EXPECT_EQ(Roster().RemainingCount, 4);
}

TEST_F(FirePolesTest, EachPillarMakesThreeIdleFlamesOnTheBoard) {
  LoadStage(Objects({}));
  TFirePole& p = AddPole({5, 5}, "right", 0);
  auto shots = Shots();
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(p.FirePeriod, 120);
  EXPECT_EQ(p.ShotSpeed, 4.8);
  for (size_t i = 0; i < shots.size(); ++i) {
    TFirePoleShot& s = *shots[i];
    EXPECT_EQ(s.OwnerRoster, &Roster());
    EXPECT_EQ(s.Board, &Board());
    // The pillar is member 0, so its flames sit at 1 to 3 and get 11, 12 and 13.
    EXPECT_EQ(s.DepthBias, static_cast<int32_t>(i) + 2 + 9);  // its list position + 10
    EXPECT_EQ(s.ShotState, fsIdle);
    EXPECT_EQ(s.Visible, 0);
    EXPECT_EQ(s.HitRadius, 5);
    EXPECT_EQ(s.TypeCode, 18);
    EXPECT_TRUE(s.HandleMessage(msgIsIdleFireShot));
  }
  // Flames are not counted; only the pillar is.
  EXPECT_EQ(Roster().RemainingCount, 1);
}

TEST_F(FirePolesTest, FiresAtTheFifthFrameOfItsFiringThenEveryPeriodPlusTheAnimation) {
  LoadStage(Objects({}));
  TFirePole& p = AddPole({5, 5}, "right", 0);
  std::vector<int> launches;
  // Holds the states of the frame before, so a launch counts once, at the change into fsMuzzle,
  // and not on every muzzle frame.
  std::vector<uint8_t> before(3, fsIdle);
  // At two ticks a chip frame, the fifth frame starts on tick 9. The second firing begins on 133
  // and so launches on 141, just before the loop ends.
  for (int frame = 1; frame <= 145; ++frame) {
    Step();
    auto shots = Shots();
    for (size_t i = 0; i < shots.size(); ++i) {
      if (shots[i]->ShotState == fsMuzzle && before[i] != fsMuzzle) launches.push_back(frame);
      before[i] = shots[i]->ShotState;
    }
    if (frame == 1) {
      EXPECT_EQ(p.PoleState, fpFiring) << "a countdown of 0 fires on the first frame";
    }
    if (frame == 12) {
      EXPECT_EQ(p.PoleState, fpEndFiring);
    }
    if (frame == 13) {
      EXPECT_EQ(p.PoleState, fpWaiting);
    }
  }
  // Firing starts on frames 1 and 133: 120 frames of waiting and 12 of the firing animation.
  EXPECT_EQ(launches, (std::vector<int>{9, 141}));
}

TEST_F(FirePolesTest, TheFlameLeavesSevenPixelsAheadAndTwoUpThenFlies) {
  LoadStage(Objects({}));
  TFirePole& p = AddPole({5, 5}, "right", 0);
  for (int i = 0; i < 9; ++i) Step();
  TFirePoleShot& s = *Shots().at(0);
  ASSERT_EQ(s.ShotState, fsMuzzle);
  EXPECT_EQ(s.X, RoundInt(p.X) + 7);
  EXPECT_EQ(s.Y, RoundInt(p.Y) - 2);
  EXPECT_EQ(s.Direction, dirRight);
  EXPECT_EQ(s.SpeedX, 4.8);
  EXPECT_EQ(s.Visible, 1);
  EXPECT_EQ(ChipName(s.Sprite.get()), "firemuzzle_r");
  EXPECT_EQ(ChipName(s.ShadowSprite.get()), "fireshadow_r");
  EXPECT_EQ(s.Sprite->Y, RoundInt(s.Y) - 5);  // drawn five pixels above its point
  EXPECT_EQ(s.ShadowSprite->Y, RoundInt(s.Y));
  EXPECT_FALSE(s.HandleMessage(msgIsIdleFireShot));
  // The muzzle plays (two frames of two ticks, the first in the launch frame),
  // then the flight begins.
  const double x0 = s.X;
  // The muzzle takes four ticks. The launch frame used one, these two leave the flame in place,
  // and the next one ends the muzzle and already flies 4.8 pixels.
  for (int i = 0; i < 2; ++i) {
    Step();
    EXPECT_EQ(s.X, x0) << i;
  }
  Step();
  EXPECT_EQ(s.ShotState, fsFlying);
  EXPECT_EQ(ChipName(s.Sprite.get()), "fire_r");
  EXPECT_DOUBLE_EQ(s.X, x0 + 4.8);
  Step();
  EXPECT_DOUBLE_EQ(s.X, x0 + 9.6);
  EXPECT_EQ(s.ShadowX, s.X);
}

TEST_F(FirePolesTest, FlamesAreErasedBeyondThePictureAndGoBackToIdle) {
  LoadStage(Objects({}));
  struct Case { uint8_t facing; double start; int flights; } cases[] = {
      // Left: 101 - 4.8 k < -20 first at k = 26; right: 101 + 4.8 k > 170 first at k = 15.
      {dirLeft, 101, 26},
      {dirRight, 101, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.facing));
    auto* s = Roster().AddNewMember(std::make_unique<TFirePoleShot>());
    s->StageStart();
    s->LaunchShot(static_cast<int32_t>(c.start), 110, 4.8, c.facing);
    int flights = 0;
    for (int i = 0; i < 100 && s->ShotState != fsErase; ++i) {
      s->Tick();
      // Muzzle ticks are left out, but the tick that crosses the edge counts although it ends in
      // fsErase. To the left, 25 flights reach -19, still inside, and the 26th reaches -23.8.
      if (s->ShotState == fsFlying || s->ShotState == fsErase) ++flights;
    }
    EXPECT_EQ(flights, c.flights);
    EXPECT_EQ(s->ShotState, fsErase);
    // One tick starts the erasing chip, its frames run until fsDone, and one more tick hides the
    // flame. Only then does it report itself idle again.
    s->Tick();
    EXPECT_EQ(s->ShotState, fsErasing);
    EXPECT_EQ(ChipName(s->Sprite.get()), c.facing == dirLeft ? "fireerase_l" : "fireerase_r");
    for (int i = 0; i < 10 && s->ShotState != fsDone; ++i) s->Tick();
    EXPECT_EQ(s->ShotState, fsDone);
    EXPECT_EQ(s->Visible, 1);
    s->Tick();
    EXPECT_EQ(s->ShotState, fsIdle);
    EXPECT_EQ(s->Visible, 0);
    EXPECT_TRUE(s->HandleMessage(msgIsIdleFireShot));
  }
}

TEST_F(FirePolesTest, AFlameStopsAtEnemiesAndBlocksButNeverAtItsOwnPillar) {
  LoadStage(Objects({"", "", "", "", "", "...........e", "", "", "..........B"}));
  TFirePole& p = AddPole({3, 5}, "right", 0);
  // A countdown of 479 keeps this pillar from firing by itself during the 39 frames at most that
  // are stepped here.
  TFirePole& q = AddPole({3, 8}, "right", 479);
  TBrimble& w = *MembersOf<TBrimble>().at(0);
  w.Deactivate();  // it waits in its cell
  for (int i = 0; i < 9; ++i) Step();
  TFirePoleShot& s = *Shots().at(0);
  ASSERT_EQ(s.ShotState, fsMuzzle);
  for (int i = 0; i < 30 && s.ShotState != fsErase; ++i) Step();
  ASSERT_EQ(s.ShotState, fsErase);
  // Stopped within the two radii of the walker, far from the pillar.
  EXPECT_LE(w.X - s.X, 11);
  // The flame starts 7 pixels from its pillar, inside their joined radii of 5 + 6 = 11, so it
  // would not get this far if the pillar stopped it.
  EXPECT_GT(s.X - p.X, 11);
  // The second pillar's flame meets the block.
  TFirePoleShot& t = *Shots().at(1);
  // A pillar takes the first idle flame in the roster, whichever pillar it came with. The first is
  // being erased, so this launches the second, which was made with the other pillar.
  q.FireShot();
  ASSERT_EQ(t.ShotState, fsMuzzle);
  for (int i = 0; i < 40 && t.ShotState != fsErase; ++i) t.Tick();
  EXPECT_EQ(t.ShotState, fsErase);
  EXPECT_LT(t.X, 12 * 10 - 24 + 6);
}

TEST_F(FirePolesTest, AFlameMeetingTheBigBallOnlyErasesItself) {
  LoadStage(Objects({}));
  // A stand-in for the solid ball: it answers the flames' ball probe.
  class SolidBall : public PlainMover {
   public:
    using PlainMover::PlainMover;
    int HitTest(TMover* Other, int& Key) override {
      if (Key != qkShot) return -1;
      TPoint a, b;
      GetHitPosition(a);
      Other->GetHitPosition(b);
      return PointDistance(a.X, a.Y, b.X, b.Y) <= Other->HitRadius + HitRadius ? ID : -1;
    }
  } ball(700, 80, 50);
  ball.TypeCode = 3;
  Board().AddMover(&ball);
  auto* s = Roster().AddNewMember(std::make_unique<TFirePoleShot>());
  s->StageStart();
  s->LaunchShot(40, 50, 4.8, dirRight);
  for (int i = 0; i < 30 && s->ShotState != fsErase; ++i) s->Tick();
  EXPECT_EQ(s->ShotState, fsErase);
  // Six flights bring the flame from 40 to 68.8, a gap of 11.2; after five the gap was 16, out of
  // reach. The lower bound below shows that it stopped on the first frame within reach.
  EXPECT_LE(ball.X - s->X, 7 + 6);
  EXPECT_GT(ball.X - s->X, 7 + 6 - 4.8);
  // The ball is a local object, and its pointer would dangle if it stayed on the board. Only
  // EXPECT checks stand before this line, so a failed one cannot skip it.
  Board().RemoveMover(ball.ID);
}

TEST_F(FirePolesTest, NoIdleFlameMeansNoShotAndTheRhythmGoesOn) {
  LoadStage(Objects({}));
  TFirePole& p = AddPole({5, 5}, "right", 0);
  // Set by hand and not launched, the flames stay hidden, so the Visible check below would reveal
  // a launch. Only the pillar is ticked, which keeps them busy.
  for (TFirePoleShot* s : Shots()) s->ShotState = fsFlying;  // all busy
  for (int i = 0; i < 12; ++i) p.Tick();
  EXPECT_EQ(p.PoleState, fpEndFiring);
  for (TFirePoleShot* s : Shots()) EXPECT_EQ(s->Visible, 0);
  p.Tick();
  EXPECT_EQ(p.PoleState, fpWaiting);
  EXPECT_EQ(p.FireCountdown, 120);
}

TEST_F(FirePolesTest, ALongCountdownWaitsItsFrames) {
  LoadStage(Objects({}));
  TFirePole& p = AddPole({5, 5}, "left", 479);
  // After 478 ticks 1 is left; the next tick uses it up and starts the firing at once.
  for (int i = 0; i < 478; ++i) p.Tick();
  EXPECT_EQ(p.PoleState, fpWaiting);
  EXPECT_EQ(p.FireCountdown, 1);
  p.Tick();
  EXPECT_EQ(p.PoleState, fpFiring);
  EXPECT_EQ(ChipName(p.Sprite.get()), "firepole_l");
}

TEST_F(FirePolesTest, TheFlameKillsThePlayerAndCanBeJumpedOver) {
  LoadStage(Objects({}));
  auto* s = Roster().AddNewMember(std::make_unique<TFirePoleShot>());
  s->StageStart();
  PlainMover player(700, 60, 50);
  player.HitRadius = 3;
  int key = qkPlayerBody;
  EXPECT_EQ(s->HitTest(&player, key), -1);  // hidden while idle
  s->LaunchShot(60, 50, 4.8, dirRight);
  // The flame is not ticked, so it stays at x = 60 and hits while still in its muzzle state.
  // Paired rows give a distance that touches and one a pixel further that misses.
  struct Case { int key; uint8_t typeCode; double dx; bool hit; } cases[] = {
      {qkPlayerBody, 2, 8, true},  {qkPlayerBody, 2, 9, false},  // 5 + 3
      {hgEnemy, 3, 11, true},      {hgEnemy, 3, 12, false},      // 8 against the big ball
      {qkObstacle, 7, 8, true},    {qkShot, 7, 0, false}};
  for (const auto& c : cases) {
    player.TypeCode = c.typeCode;
    player.X = 60 + c.dx;
    int k = c.key;
    EXPECT_EQ(s->HitTest(&player, k), c.hit ? s->ID : -1) << c.key << " " << c.dx;
    // The wider radius used against type code 3 must not outlast the probe, or the next player
    // test would reach too far.
    EXPECT_EQ(s->HitRadius, 5);
  }
  EXPECT_TRUE(s->HandleMessage(msgCanJumpOver));
  EXPECT_TRUE(s->HandleMessage(msgPlayerContact));
  EXPECT_EQ(s->ShotState, fsErase);
  // Erasing, it touches nothing more.
  player.X = 60;
  player.TypeCode = 2;
  EXPECT_EQ(s->HitTest(&player, key), -1);
  EXPECT_FALSE(s->HandleMessage(msgBallHit));
}

TEST_F(FirePolesTest, AHitPillarIsKnockedUpAndItsCellBecomesWalkable) {
  LoadStage(Objects({"", "", "", "", "", ".....F"}));
  EXPECT_TRUE(MembersOf<TFirePole>().empty());  // the map's pillar is not made in this edition
  TFirePole& p = AddPole({5, 5}, "right", 100);
  TBrimble probe;
  probe.Board = &Board();
  ASSERT_FALSE(probe.IsWalkableCell({5, 5}));
  EXPECT_TRUE(p.HandleMessage(msgBallHit));
  EXPECT_EQ(p.HitReaction, hrDefeated);
  EXPECT_EQ(p.Dying, 1);
  EXPECT_EQ(p.PoleState, fpFalling);
  EXPECT_EQ(ChipName(p.Sprite.get()), "firepoledmg_r");
  EXPECT_EQ(Counter().LastDefeatedCode, 17);
  EXPECT_EQ(Roster().RemainingCount, 0);
  // The pillar was the only counted enemy, so its defeat sends the broadcast; the idle flames left
  // in the roster do not hold it back.
  EXPECT_EQ(Log->Codes, (std::vector<int>{msgAllDefeated}));
  // The speed starts at -6 and grows by 1 a frame: -6, then -6 - 5 = -11, then -11 - 4 = -15, up
  // to -21 and back to 0. The hit itself makes the first move, so the loop does not tick before
  // reading it.
  const double bounce[] = {-6, -11, -15, -18, -20, -21, -21, -20, -18, -15, -11, -6, 0};
  for (int i = 0; i < 13; ++i) {
    if (i > 0) p.Tick();
    EXPECT_EQ(p.BounceOffset.dy, bounce[i]) << i;
    // The cell stays blocked during the whole bounce and opens at index 12, when the pillar lands.
    EXPECT_EQ(probe.IsWalkableCell({5, 5}), i == 12) << i;
  }
  EXPECT_EQ(p.PoleState, fpGone);
  EXPECT_EQ(p.Visible, 0);
  probe.Board = nullptr;
}
