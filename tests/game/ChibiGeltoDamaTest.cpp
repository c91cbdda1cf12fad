/*
 * Exercises the small balls from the bare hop arithmetic up to whole played stages. Stage tests
 * write marker letters into an open field, start play and then read the balls, the board's
 * counters and the recorded messages. Some drive time with Frame, which runs the whole scene;
 * others call Tick on one ball so that nothing else moves. Heights and upward speeds are negative
 * throughout, and a ball's sprite is drawn at its ground position plus its height.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Input.h"
#include "tests/game/HeroFixture.h"

namespace Key = platform::Key;

TEST(SmallBallHops, HopLengthsFollowTheStartSpeed) {
  // A hop lasts 2 * -speed / gravity frames: -3 at 0.5 gives 12. A start speed of zero or downward
  // gives no hop at all.
  struct Case { double speed; int frames; } cases[] = {
      {-3, 12}, {-4, 16}, {-5, 20}, {-6, 24}, {0, 0}, {1, 0}};
  for (const auto& c : cases) EXPECT_EQ(HopLengthOf(c.speed, 0.5), c.frames) << c.speed;
  // No gravity: the hop ends all the same.
  EXPECT_GT(HopLengthOf(-3, 0.0), 0);
}

TEST(SmallBallHops, HopPointsRunStraightAndEndOnTheTarget) {
  // The point is from + (to - from) * frame / frames, cut towards zero: half of 7 gives 3 and half
  // of -7 gives -3, not -4. A hop of zero frames yields the target, so nothing is divided by zero.
  struct Case { TPoint from, to; int frame, frames; TPoint at; } cases[] = {
      {{0, 0}, {12, 0}, 6, 12, {6, 0}},     {{12, 0}, {0, 0}, 1, 4, {9, 0}},
      {{0, 0}, {12, 0}, 12, 12, {12, 0}},   {{5, 5}, {5, 5}, 3, 12, {5, 5}},
      {{0, 0}, {3, 4}, 0, 0, {3, 4}},       {{0, 0}, {-12, -12}, 1, 2, {-5, -6}},  // -5.99.. truncates to -5
      {{0, 0}, {7, 0}, 1, 2, {3, 0}},       {{0, 0}, {-7, 0}, 1, 2, {-3, 0}},
  };
  for (const auto& c : cases) {
    TPoint p = HopPointOf(c.from, c.to, c.frame, c.frames);
    EXPECT_EQ(p, c.at) << c.frame << "/" << c.frames << " got " << p.X << "," << p.Y;
  }
}

namespace {

class ChibiGeltoDamaTest : public HeroTest {
 protected:
  // The player on (4, 6), small balls on the marker cells given.
  void PlayWithBalls(std::vector<TPoint> cells, HeroStage s = OpenField()) {
    PutAt(s.Objects, 4, 6, 'g');
    for (TPoint c : cells) PutAt(s.Objects, c.X, c.Y, 'c');
    NoChance();
    Play(s);
  }
  std::vector<TChibiGeltoDama*> Placed() {
    std::vector<TChibiGeltoDama*> out;
    // The order of SmallBalls() is kept, so index 0 is the first ball that got a marker.
    for (auto* b : SmallBalls())
      if (b->Placed) out.push_back(b);
    return out;
  }
};

}  // namespace

TEST_F(ChibiGeltoDamaTest, EachMarkerGetsABallAndTheRestStayHidden) {
  PlayWithBalls({{6, 3}, {8, 5}, {10, 9}});
  ASSERT_EQ(SmallBalls().size(), 7u);
  auto placed = Placed();
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(Board->SmallBallsPlaced, 3);
  EXPECT_EQ(placed[0]->Cell, (TPoint{6, 3}));
  // Cells are 12 wide, shifted by 24, and the ball sits 6 further in, at the middle: column 6
  // gives 54 and row 3 gives 18.
  EXPECT_EQ(placed[0]->X, 6 * 12 - 24 + 6);
  EXPECT_EQ(placed[0]->Y, 3 * 12 - 24 + 6);
  EXPECT_EQ(placed[0]->Height, -3.0);
  for (auto* b : placed) EXPECT_EQ(b->Visible, 1);
  for (auto* b : SmallBalls()) {
    if (!b->Placed) {
      EXPECT_EQ(b->Visible, 0);
    }
  }
  Frame();
  // The ground position is 18 and the height -3, so the sprite lands on 15.
  EXPECT_EQ(placed[0]->Sprite->Y, RoundInt(placed[0]->Y - 3));
  EXPECT_EQ(placed[0]->Sprite->TintRate, 40);
}

TEST_F(ChibiGeltoDamaTest, EightMarkersPlaceSevenBalls) {
  // There are seven balls in total, so the eighth marker gets none and the count stops at 7.
  PlayWithBalls({{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}});
  EXPECT_EQ(Board->SmallBallsPlaced, 7);
  EXPECT_EQ(Placed().size(), 7u);
}

TEST_F(ChibiGeltoDamaTest, ThePlayerCollectsABallAndItVanishes) {
  PlayWithBalls({{5, 6}, {9, 9}});
  TChibiGeltoDama* ball = Placed()[0];
  // One frame of the key is enough to start the step from (4, 6) to (5, 6); it carries on after
  // the release.
  Hold(Key::Right);
  Frame();
  Release(Key::Right);
  Frames(3);
  EXPECT_EQ(ball->State, csVanish);
  EXPECT_EQ(Board->SmallBallsCollected, 1);
  // Only one of the two placed balls is collected, and the message waits for the last one.
  EXPECT_TRUE(Recorder->FramesOf(msgSmallBallsCollected).empty());
  std::vector<int> alpha;
  while (ball->State == csVanish) {
    // The alpha is read before the frame runs, so the value left by the collection frame is the
    // first entry.
    alpha.push_back(ball->Sprite->Alpha);
    Frame();
  }
  // Frames 1 to 8 (the collection frame already stepped past frame 0).
  EXPECT_EQ(alpha, (std::vector<int>{100, 100, 100, 100, 90, 90, 80, 70}));
  EXPECT_EQ(ball->State, csGone);
  Frame();
  EXPECT_EQ(ball->State, csHover);
  EXPECT_EQ(ball->Visible, 0);
  EXPECT_EQ(ball->Placed, 1);
  // The ball is back in csHover and still placed, but being hidden is enough for it to refuse.
  EXPECT_FALSE(ball->HandleMessage(msgCollectSmallBall));
}

TEST_F(ChibiGeltoDamaTest, TwoBallsTouchedInOneFrameAreBothCollectedAndTheLastOneIsAnnounced) {
  PlayWithBalls({{5, 6}, {9, 9}});
  // Both balls now share a cell, so a single frame's probe meets them both.
  Placed()[1]->SetCell(5, 6);
  Hold(Key::Right);
  Frame();
  Release(Key::Right);
  Frames(3);
  EXPECT_EQ(Board->SmallBallsCollected, 2);
  // The message goes out once, in the fourth frame, although two balls were taken in it.
  EXPECT_EQ(Recorder->FramesOf(msgSmallBallsCollected), (std::vector<int>{4}));
}

TEST_F(ChibiGeltoDamaTest, ABallIsCollectedOnlyWhileVisibleAndNotRising) {
  PlayWithBalls({{5, 6}});
  TChibiGeltoDama* ball = Placed()[0];
  // The height limit is exclusive: -7.5 can be reached and -8.0 cannot. A negative speed refuses
  // even at -4.
  struct Case { uint8_t visible; uint8_t state; double height, vspeed; bool answers; } cases[] = {
      {1, csHover, -3.0, 0, true},   {1, csHop, -7.5, 0.5, true}, {1, csHop, -8.0, 0.5, false},
      {1, csHop, -4.0, -0.5, false}, {0, csHover, -3.0, 0, false}, {1, csVanish, -3.0, 0, false}};
  TPoint p;
  ball->GetHitPosition(p);
  // The probe from a player standing on the ball.
  Player->X = p.X;
  Player->BaseY = p.Y;
  for (const auto& c : cases) {
    ball->Visible = c.visible;
    ball->State = c.state;
    ball->Height = c.height;
    ball->VSpeed = c.vspeed;
    int key = hgSmallBall;
    // The message is sent only after a hit, as in play. It may change the ball's state, which is
    // why each case sets all four fields again.
    bool collected = ball->HitTest(Player, key) != -1 && ball->HandleMessage(msgCollectSmallBall);
    EXPECT_EQ(collected, c.answers) << int(c.state) << " " << c.height;
  }
  int other = hgBigBall;
  // The ball is made collectable again, so the foreign key alone explains the miss.
  ball->Visible = 1;
  ball->State = csHover;
  ball->Height = -3.0;
  ball->VSpeed = 0;
  EXPECT_EQ(ball->HitTest(Player, other), -1);
}

TEST_F(ChibiGeltoDamaTest, AScatterHopsHomeTwiceAndRipplesOnlyAtTheFirstLanding) {
  HeroStage s = OpenField();
  // The home cell becomes water, so that a landing there can ripple.
  PutAt(s.Ground, 10, 9, '.');
  PutAt(s.Water, 10, 9, '~');
  PlayWithBalls({{10, 9}}, s);
  TChibiGeltoDama* ball = Placed()[0];
  Frames(10);  // effects idle
  ball->Scatter(40, 30);
  EXPECT_EQ(ball->Visible, 1);
  EXPECT_EQ(ball->State, csHop);
  EXPECT_EQ(ball->HopFrames, 24);  // the scripted draws give -6, then -4
  std::vector<int> ripples;
  int landedAt = -1;
  for (int t = 1; t <= 45; ++t) {
    int before = BusyEffects();
    Frame();
    // A ripple shows as a rise in the busy count; an effect ending in the same frame would mask
    // it.
    if (BusyEffects() > before) ripples.push_back(t);
    if (ball->State == csHover && landedAt < 0) landedAt = t;
  }
  // The first hop takes 24 frames and ripples in the next. The second, from -4, takes 16 and ends
  // without a ripple.
  EXPECT_EQ(ripples, (std::vector<int>{25}));
  EXPECT_EQ(landedAt, 43);
  EXPECT_EQ(ball->X, 10 * 12 - 24 + 6);
  EXPECT_EQ(ball->Y, 9 * 12 - 24 + 6);
  EXPECT_EQ(ball->Height, -3.0);
}

TEST_F(ChibiGeltoDamaTest, AScatteredBallIsCollectedAgainOnceLowAndFalling) {
  PlayWithBalls({{5, 6}});
  TChibiGeltoDama* ball = Placed()[0];
  TPoint home;
  ball->GetHitPosition(home);
  Player->X = home.X;
  Player->BaseY = home.Y;
  SetRandomScript([](int) { return 0; });
  ball->Scatter(home.X, home.Y);  // a hop in place, -3 up
  int key = hgSmallBall;
  int first = -1;
  // The probe comes before the tick and sends no message, so the ball flies on untouched until it
  // first answers.
  for (int t = 0; t < 30 && first < 0; ++t) {
    if (ball->HitTest(Player, key) != -1) first = t;
    if (first < 0) ball->Tick();
  }
  // This rejects both -1, never reachable, and 0, reachable while still rising.
  ASSERT_GT(first, 0);
  EXPECT_GE(ball->VSpeed, 0);
  EXPECT_GT(ball->Height, -8.0);
  // A tick adds the old speed to the height and then gravity to the speed; this undoes one tick.
  EXPECT_LE(ball->Height - ball->VSpeed + ball->Gravity, -8.0);  // the frame before it was higher
  EXPECT_TRUE(ball->HandleMessage(msgCollectSmallBall));
  EXPECT_EQ(ball->State, csCollected);
}

TEST_F(ChibiGeltoDamaTest, TheColourIndexAdvancesEveryThirdFrameAndWraps) {
  PlayWithBalls({{5, 6}});
  TChibiGeltoDama* ball = Placed()[0];
  // The strip's last index is 251. With a full count of 3 the index moves on the third tick to 251
  // and on the sixth to 0.
  ball->ColourIndex = 250;
  ball->ColourStep = 3;
  std::vector<int> seen;
  for (int i = 0; i < 7; ++i) {
    ball->Tick();
    seen.push_back(ball->ColourIndex);
  }
  EXPECT_EQ(seen, (std::vector<int>{250, 250, 251, 251, 251, 0, 0}));
  EXPECT_EQ(ball->Sprite->TintColor, static_cast<TColor>(Game.Scene->ColourStripAt(0)));
}

TEST_F(ChibiGeltoDamaTest, TheStageEndHidesAndForgetsTheBalls) {
  PlayWithBalls({{5, 6}});
  Game.Scene->SendToAll(msgStageEnd);
  for (auto* b : SmallBalls()) {
    EXPECT_EQ(b->Placed, 0);
    EXPECT_EQ(b->Visible, 0);
    EXPECT_FALSE(b->Active);
  }
}
