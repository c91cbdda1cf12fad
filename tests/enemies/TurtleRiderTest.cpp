#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/enemies/HasamiFixture.h"

namespace {

class TurtleRiderTest : public HasamiStageTest {
 protected:
  // No chance close-in and no dust: every draw gives its highest value.
  ScriptedRandom NoChance{std::vector<int>(5000, 999)};
};

}  // namespace

TEST_F(TurtleRiderTest, TenHiddenRidersWaitOnTheControllersCellAndCount) {
  StartSquad();
  EXPECT_EQ(Roster().RemainingCount, 10);
  for (int n = 0; n < 10; ++n) {
    const THasamiBrimble& r = Rider(n);
    EXPECT_EQ(r.Index, n);
    EXPECT_EQ(r.TypeCode, 26);
    EXPECT_EQ(r.Priority, 16);
    EXPECT_EQ(r.Owner, Owner);
    EXPECT_EQ(r.HomeCell, (TPoint{8, 1}));
    EXPECT_EQ(r.State, hrIdle);
    EXPECT_EQ(r.Visible, 0);
    EXPECT_EQ(r.Sprite->Visible, 0);
    EXPECT_EQ(r.ShadowSprite->Visible, 0);
    EXPECT_EQ(r.DepthBias, n + 2 + 9);
    EXPECT_EQ(ChipName(r.Sprite.get()), "ride_d");
    EXPECT_EQ(ChipName(r.ShadowSprite.get()), "kame_d");
    EXPECT_EQ(r.ShadowSprite->Alpha, 100);
  }
  // A second placement is refused.
  EXPECT_TRUE(Rider(0).PlaceAtWithParams(3, 3, "", "0"));
  EXPECT_FALSE(Rider(0).PlaceAtWithParams(4, 4, "", "0"));
}

TEST_F(TurtleRiderTest, TheLeaderRidesDownAndCarriesItsPartnersHeight) {
  StartSquad();
  SendPair(0, 1, 5, 4);
  TickPair(0, 1);
  THasamiBrimble& a = Rider(0);
  THasamiBrimble& b = Rider(1);
  EXPECT_EQ(a.Visible, 1);
  EXPECT_EQ(b.Visible, 1);
  EXPECT_EQ(a.MoveStepCount, 130);  // 156 pixels at 1.2
  EXPECT_EQ(ChipName(a.Sprite.get()), "ride_d");
  TickPair(0, 1, 20);
  EXPECT_EQ(a.MoveStep, 21);
  EXPECT_EQ(a.Y, 10);
  EXPECT_EQ(b.Y, a.Y);
  EXPECT_EQ(b.SavedY, a.Y);
  EXPECT_EQ(b.X, 78);
  EXPECT_EQ(b.MoveStep, 0);  // the follower does not move by itself
  EXPECT_EQ(a.ShadowSprite->Y, 7);
  EXPECT_EQ(a.Sprite->Y, 7);
  // At the bottom both go back into the pool.
  int frames = 0;
  while (a.State != hrIdle && frames < 300) {
    TickPair(0, 1);
    ++frames;
  }
  EXPECT_EQ(a.State, hrIdle);
  EXPECT_EQ(b.State, hrIdle);
  EXPECT_EQ(a.Visible, 0);
  EXPECT_EQ(b.Visible, 0);
  EXPECT_EQ(a.Cell, (TPoint{5, 13}));
}

TEST_F(TurtleRiderTest, ARiderWaitsBehindAnotherTooCloseBelowAndFifteenFramesMore) {
  StartSquad();
  THasamiBrimble& a = Rider(0);
  a.StartRide({5, 0}, {5, 13}, 0, dirNone, 1.8, 1.0, 1, 1, nullptr);
  THasamiBrimble& other = Rider(4);  // another column: only heights count
  other.SetVisible(1);
  other.X = 150;
  other.Y = 20;
  a.Tick();
  int moved = 0;
  for (int i = 0; i < 40; ++i) {
    const double y = a.Y;
    a.Tick();
    if (a.Y != y) ++moved;
    if (a.Blocked) break;
  }
  EXPECT_EQ(a.Blocked, 1);
  EXPECT_EQ(a.BlockTimer, 15);
  EXPECT_LE(a.Y + 15, 20 + 15);
  const double stopped = a.Y;
  const int step = a.MoveStep;
  other.SetVisible(0);
  for (int i = 0; i < 15; ++i) a.Tick();
  EXPECT_EQ(a.Y, stopped);
  EXPECT_EQ(a.MoveStep, step);
  EXPECT_EQ(a.Blocked, 1);
  a.Tick();
  EXPECT_EQ(a.Blocked, 0);
  EXPECT_GT(a.Y, stopped);
  EXPECT_EQ(a.MoveStep, step + 1);
  EXPECT_GT(moved, 0);
}

TEST_F(TurtleRiderTest, NearThePlayersRowThePairChargesClashesBacksOffAndRidesOn) {
  StartSquad();
  AddPlayer(120, 46);
  SendPair(0, 1, 5, 4);
  THasamiBrimble& a = Rider(0);
  THasamiBrimble& b = Rider(1);
  int frames = 0;
  while (a.State == hrStartDescend || (a.State == hrDescend && frames < 200)) {
    TickPair(0, 1);
    ++frames;
  }
  // Within 5 pixels of the player's height, 41 here.
  EXPECT_EQ(a.State, hrCloseInWind);
  EXPECT_EQ(a.SavedY, 41);
  EXPECT_EQ(a.SavedX, 42);
  EXPECT_EQ(a.MoveEnd, (TPoint{53, 41}));
  EXPECT_EQ(b.MoveEnd, (TPoint{68, 41}));
  EXPECT_EQ(a.CloseInDelay, 20);
  EXPECT_EQ(ChipName(a.Sprite.get()), "push_r");
  EXPECT_EQ(ChipName(b.Sprite.get()), "push_l");
  EXPECT_EQ(ChipName(b.ShadowSprite.get()), "kame_l");
  EXPECT_NE(b.State, hrDescend);
  bool metA = false, metB = false;
  frames = 0;
  while ((a.State != hrDescend || b.State != hrDescend) && frames < 200) {
    TickPair(0, 1);
    ++frames;
    metA = metA || a.X == 53;
    metB = metB || b.X == 68;
    if (a.State == hrBack) { EXPECT_EQ(ChipName(a.Sprite.get()), "back_r"); }
  }
  EXPECT_TRUE(metA);
  EXPECT_TRUE(metB);
  EXPECT_EQ(Effects->Count(fxClash), 1);  // the left rider's, between them
  ASSERT_FALSE(Effects->Requests.empty());
  EXPECT_EQ(Effects->Count(fxDust), 0);
  for (const auto& r : Effects->Requests)
    if (r.Code == fxClash) {
      EXPECT_EQ(r.X, 60);
      EXPECT_EQ(r.Y, 46);
    }
  // Back where they left their columns, riding on down.
  EXPECT_EQ(a.X, 42);
  EXPECT_EQ(b.X, 78);
  EXPECT_EQ(a.Y, 41);
  EXPECT_EQ(ChipName(a.Sprite.get()), "ride_d");
  const double y = a.Y;
  TickPair(0, 1, 3);
  EXPECT_GT(a.Y, y);
  EXPECT_EQ(b.Y, a.Y);
}

TEST_F(TurtleRiderTest, ALoneRiderOrAPairWithoutAVisiblePartnerNeverClosesIn) {
  StartSquad();
  AddPlayer(120, 46);
  THasamiBrimble& solo = Rider(0);
  solo.StartRide({5, 0}, {5, 13}, 0, dirNone, 1.8, 1.0, 1, 1, nullptr);
  // The pair starts when the lone rider is well below the top row.
  for (int i = 0; i < 40; ++i) solo.Tick();
  SendPair(2, 3, 9, 4);
  for (int i = 0; i < 200; ++i) {
    solo.Tick();
    Rider(2).Tick();
    Rider(3).Tick();
    if (i == 10) Rider(3).SetVisible(0);
    EXPECT_LE(solo.State, hrAtBottom) << i;
    EXPECT_LE(Rider(2).State, hrAtBottom) << i;
  }
  EXPECT_EQ(solo.State, hrIdle);
}

TEST_F(TurtleRiderTest, AwayFromThePlayersRowAThreePercentChanceAFrame) {
  StartSquad();
  AddPlayer(120, 100);
  SendPair(0, 1, 5, 4);
  NoChance.Values.clear();
  // Below 30 pixels nothing is tried; from there the first draw under 30 starts it.
  NoChance.Then(std::vector<int>(300, 999));
  THasamiBrimble& a = Rider(0);
  int frames = 0;
  while (a.Y < 30 && frames < 200) {
    TickPair(0, 1);
    ++frames;
  }
  NoChance.Values.clear();
  NoChance.Then({999, 999, 30, 29});
  TickPair(0, 1, 3);
  EXPECT_EQ(a.State, hrDescend);
  TickPair(0, 1);
  EXPECT_EQ(a.State, hrCloseInWind);
}

TEST_F(TurtleRiderTest, ChargingTheRiderMeetsThePlayersBoxInsteadOfTheCircle) {
  StartSquad();
  THasamiBrimble& r = Rider(0);
  r.SetVisible(1);
  r.X = 42;
  r.Y = 46;
  TGelto& player = AddPlayer(0, 0);
  struct Case { double px, py; bool ride, charge; } cases[] = {
      {42, 38, true, false},   // 6 above the box point: out of the box, inside the circle
      {48, 49, false, true},   // inside the box, outside the circle
      {42, 50, true, true},
      {50, 44, false, false},
  };
  for (const auto& c : cases) {
    player.X = c.px;
    player.Y = c.py;
    player.BaseY = c.py;
    int key = qkPlayerBody;
    r.State = hrDescend;
    EXPECT_EQ(r.HitTest(&player, key), c.ride ? r.ID : -1) << c.px << "," << c.py;
    for (uint8_t s : {hrCloseInStart, hrCloseIn, hrClash, hrBack, hrResumeHold}) {
      r.State = s;
      EXPECT_EQ(r.HitTest(&player, key), c.charge ? player.ID : -1) << c.px << "," << c.py << " " << int(s);
    }
    r.State = hrResumeGo;
    EXPECT_EQ(r.HitTest(&player, key), c.ride ? r.ID : -1);
  }
}

TEST_F(TurtleRiderTest, TheCircleTestReachesThreePixelsBelowTheAsker) {
  StartSquad();
  THasamiBrimble& r = Rider(0);
  r.SetVisible(1);
  r.X = 42;
  r.Y = 46;
  FakeEnemy probe(900, 42, 0);
  struct Case { int key; double y; bool hit; } cases[] = {
      {hgEnemy, 46 - 3 - 12, true}, {hgEnemy, 46 - 3 - 13, false}, {hgEnemy, 46 - 3 + 12, true},
      {hgEnemy, 46 - 3 + 13, false}, {qkObstacle, 46 + 9, true},   {qkPlayerBody, 46 - 3 + 11, true},
      {qkPlayerBody, 46 - 3 + 12, false}, {hgBigBall, 46 - 3, false},
  };
  for (const auto& c : cases) {
    probe.Y = c.y;
    int key = c.key;
    EXPECT_EQ(r.HitTest(&probe, key), c.hit ? r.ID : -1) << c.key << " " << c.y;
  }
  r.Defeated = 1;
  probe.Y = 43;
  int key = hgEnemy;
  EXPECT_EQ(r.HitTest(&probe, key), -1);
}

TEST_F(TurtleRiderTest, DefeatingTheLeaderLetsThePartnerRideOnFromTheSameProgress) {
  WriteRiderChips(Data, 2, 10);  // the fallen rider's turtle shows for 20 frames
  StartSquad();
  SendPair(0, 1, 5, 4);
  TickPair(0, 1, 30);
  THasamiBrimble& a = Rider(0);
  THasamiBrimble& b = Rider(1);
  EXPECT_TRUE(a.HandleMessage(msgBallHit));
  EXPECT_EQ(a.HitReaction, hrDefeated);
  EXPECT_EQ(a.Defeated, 1);
  EXPECT_EQ(a.State, hrDefeatFall);
  EXPECT_EQ(ChipName(a.Sprite.get()), "damege");
  EXPECT_EQ(b.Partner, nullptr);
  EXPECT_EQ(b.MoveStep, 30);
  EXPECT_EQ(Roster().RemainingCount, 9);
  EXPECT_EQ(Counter().LastDefeatedCode, 26);
  EXPECT_EQ(Counter().RiderDefeats, 0);
  // The fallen leader still shows at its height, so the partner waits until
  // it is gone and then the usual fifteen frames.
  const double y = b.Y;
  int frames = 0;
  while (a.State != hrGone && frames < 100) {
    TickPair(0, 1);
    ++frames;
    EXPECT_EQ(b.Blocked, 1);
  }
  EXPECT_EQ(frames, 19);
  // That last frame was the first of the fifteen clear ones it still waits.
  for (int i = 0; i < 14; ++i) b.Tick();
  EXPECT_EQ(b.MoveStep, 30);
  EXPECT_EQ(b.Y, y);
  b.Tick();
  EXPECT_EQ(b.MoveStep, 31);
  EXPECT_GT(b.Y, y);
  EXPECT_EQ(b.X, 78);
  b.HandleMessage(msgBallHit);
  EXPECT_EQ(Counter().RiderDefeats, 1);
}

TEST_F(TurtleRiderTest, APairWipedOutIsReportedOnceAndALoneRiderNever) {
  StartSquad();
  // Leader first, then follower first.
  struct Case { int leader, follower, first, second; } orders[] = {{0, 1, 0, 1}, {3, 4, 4, 3}};
  for (const auto& o : orders) {
    SendPair(o.leader, o.follower, 5, 4);
    TickPair(o.leader, o.follower, 30);
    const int before = Counter().RiderDefeats;
    Rider(o.first).HandleMessage(msgBallHit);
    EXPECT_EQ(Counter().RiderDefeats, before);
    Rider(o.second).HandleMessage(msgBallHit);
    EXPECT_EQ(Counter().RiderDefeats, before + 1);
  }
  Rider(6).StartRide({5, 0}, {5, 13}, 0, dirNone, 1.8, 1.0, 1, 1, nullptr);
  Rider(6).Tick();
  Rider(6).HandleMessage(msgBallHit);
  EXPECT_EQ(Counter().RiderDefeats, 2);
  EXPECT_EQ(Roster().RemainingCount, 5);
}

TEST_F(TurtleRiderTest, TheTurtleStaysAfterTheRiderUntilItsAnimationEnds) {
  WriteRiderChips(Data, 2, 10);
  StartSquad();
  THasamiBrimble& r = Rider(0);
  r.StartRide({5, 0}, {5, 13}, 0, dirNone, 1.8, 1.0, 1, 1, nullptr);
  r.Tick();
  r.HandleMessage(msgBallHit);
  int frames = 1;
  while (r.Sprite->Visible == 1 && frames < 100) {
    r.Tick();
    ++frames;
  }
  EXPECT_EQ(frames, 13);  // the walker's knock-up
  EXPECT_EQ(r.ShadowSprite->Visible, 1);
  EXPECT_EQ(r.State, hrDefeatFall);
  while (r.State == hrDefeatFall && frames < 100) {
    r.Tick();
    ++frames;
  }
  EXPECT_EQ(frames, 20);  // two turtle frames of ten ticks
  EXPECT_EQ(r.State, hrGone);
  EXPECT_EQ(r.Visible, 0);
  EXPECT_EQ(r.ShadowSprite->Visible, 0);
  EXPECT_EQ(Effects->Count(fxRippleAt), 1);
  FakeEnemy probe(900, r.X, r.Y);
  int key = hgEnemy;
  EXPECT_EQ(r.HitTest(&probe, key), -1);
}

TEST_F(TurtleRiderTest, ARiderDarkensTheLeavesItCrossesAndRipplesAtMostEveryTwentyFrames) {
  StartSquad({{5, 4}, {5, 5}, {5, 6}, {5, 7}, {6, 5}});
  THasamiBrimble& r = Rider(0);
  r.StartRide({5, 0}, {5, 13}, 0, dirNone, 1.8, 1.0, 1, 1, nullptr);
  std::vector<int> rippleFrames;
  for (int f = 0; f < 140; ++f) {
    const int before = Effects->Count(fxRippleAt);
    r.Tick();
    if (Effects->Count(fxRippleAt) > before) rippleFrames.push_back(f);
  }
  TBgMap* lotus = Board().LotusLayer;
  for (int row : {4, 5, 6, 7}) EXPECT_EQ(lotus->CellAt(5, row)->Alpha, 40) << row;
  EXPECT_EQ(lotus->CellAt(6, 5)->Alpha, 100);
  EXPECT_EQ(lotus->CellAt(5, 8)->Alpha, 100);  // plain ground
  ASSERT_GE(rippleFrames.size(), 2u);
  for (size_t i = 1; i < rippleFrames.size(); ++i) EXPECT_GE(rippleFrames[i] - rippleFrames[i - 1], 20);
  EXPECT_EQ(rippleFrames.size(), 2u);
}
