/*
 * Drives the squad's controller through its states and checks when it launches, which riders it
 * picks and which columns they get. StartSquad puts the controller and its ten riders on the
 * stage; the boss trigger and 61 controller ticks then bring it to launching, where LaunchTimer
 * spaces the launches. Tests that tick Owner directly leave the riders frozen, so states and
 * heights set by hand hold still; only the last test runs the squad through the scene. Scripted
 * draws are consumed in the order chance, width, left column, extra column, and the expected
 * columns follow from them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/enemies/HasamiFixture.h"

namespace {

class HasamiOwnerTest : public HasamiStageTest {
 protected:
  // The controller past its countdown, with its first cooldown run out.
  void Arm() {
    ASSERT_TRUE(Owner->HandleMessage(msgBossTrigger));
    // One tick leaves the arming state and sets AppearCountdown to 60, and 60 more run it down.
    // The launch cooldown stands still meanwhile, so it has to be zeroed by hand below.
    for (int i = 0; i < 61; ++i) Owner->Tick();
    ASSERT_EQ(Owner->State, hoLaunching);
    Owner->LaunchTimer = 0;
  }
  // Counts riders in their first riding state. This works as a launch counter because a launched
  // rider leaves that state only through its own ticks, which these tests don't run.
  int Riding() const {
    int n = 0;
    for (const THasamiBrimble* r : Owner->Riders) n += r->State == hrStartDescend ? 1 : 0;
    return n;
  }
};

}  // namespace

TEST_F(HasamiOwnerTest, TheControllerWaitsInvisibleAndUncounted) {
  StartSquad();
  EXPECT_EQ(Owner->TypeCode, 27);
  EXPECT_EQ(Owner->Priority, 15);
  EXPECT_EQ(Owner->State, hoWaiting);
  EXPECT_EQ(Owner->Visible, 0);
  EXPECT_TRUE(Owner->IsNonBlocking());
  EXPECT_EQ(Owner->ColumnSpan, 13);
  EXPECT_EQ(Owner->LaunchTimer, 40);
  // The ten are the riders alone; the controller adds nothing to the count.
  EXPECT_EQ(Roster().RemainingCount, 10);
  FakeEnemy probe(900, Owner->X, Owner->Y);
  int key = hgEnemy;
  EXPECT_EQ(Owner->HitTest(&probe, key), -1);
  for (int i = 0; i < 300; ++i) Owner->Tick();
  EXPECT_EQ(Riding(), 0);
  EXPECT_EQ(Owner->Visible, 0);
}

TEST_F(HasamiOwnerTest, TheBossTriggerIsIgnoredAfterTheLastLifeAndTakenOnce) {
  StartSquad();
  // A trigger refused during game over is not used up: the same message is accepted once the flag
  // is cleared, and refused again only because the controller has then left its waiting state.
  Roster().GameOver = 1;
  EXPECT_FALSE(Owner->HandleMessage(msgBossTrigger));
  Roster().GameOver = 0;
  EXPECT_TRUE(Owner->HandleMessage(msgBossTrigger));
  EXPECT_FALSE(Owner->HandleMessage(msgBossTrigger));
  EXPECT_TRUE(Owner->HandleMessage(msgLoadStageSounds));
  EXPECT_FALSE(Owner->HandleMessage(msgBallHit));
}

TEST_F(HasamiOwnerTest, AfterTheCountdownTheFirstPairGoesWhateverTheChance) {
  StartSquad();
  ASSERT_TRUE(Owner->HandleMessage(msgBossTrigger));
  Owner->Tick();
  EXPECT_EQ(Owner->State, hoCountdown);
  EXPECT_EQ(Owner->AppearCountdown, 60);
  EXPECT_EQ(Owner->FirstLaunch, -1);
  for (int i = 0; i < 59; ++i) Owner->Tick();
  EXPECT_EQ(Owner->Visible, 0);
  Owner->Tick();
  EXPECT_EQ(Owner->Visible, 1);
  EXPECT_EQ(Owner->State, hoLaunching);
  // The cooldown set at the stage start runs out first.
  for (int i = 0; i < 40; ++i) Owner->Tick();
  EXPECT_EQ(Riding(), 0);
  EXPECT_EQ(Owner->LaunchTimer, 0);
  // The chance draw of 50 would fail later on, but FirstLaunch at -1 lets it pass. Width index 0
  // means 4 columns, and the left edge is 2 + 3 + 0 = 5, so the pair rides down columns 5 and 8
  // and meets at 6 and 7.
  ScriptedRandom rnd({50, 0, 3, 0});
  Owner->Tick();
  EXPECT_EQ(rnd.Asked, (std::vector<int>{100, 4, 9, 2}));
  THasamiBrimble& a = Rider(0);
  THasamiBrimble& b = Rider(1);
  EXPECT_EQ(a.State, hrStartDescend);
  EXPECT_EQ(a.Cell, (TPoint{5, 0}));
  EXPECT_EQ(a.BottomCell, (TPoint{5, 13}));
  EXPECT_EQ(a.MeetColumn, 6);
  EXPECT_EQ(a.InwardDir, dirRight);
  EXPECT_EQ(a.Leader, 1);
  EXPECT_EQ(a.Solo, 0);
  EXPECT_EQ(a.Partner, &b);
  EXPECT_EQ(a.CloseInSpeed, 1.8);
  EXPECT_EQ(a.BackSpeed, 1.0);
  EXPECT_EQ(b.Cell, (TPoint{8, 0}));
  EXPECT_EQ(b.MeetColumn, 7);
  EXPECT_EQ(b.InwardDir, dirLeft);
  EXPECT_EQ(b.Leader, 0);
  EXPECT_EQ(b.Partner, &a);
  EXPECT_EQ(Owner->LaunchTimer, 40);
  EXPECT_EQ(Owner->FirstLaunch, 5);
  // Then the cooldown, and a one-in-ten chance a frame.
  for (int i = 0; i < 40; ++i) Owner->Tick();
  EXPECT_EQ(Riding(), 2);
  EXPECT_EQ(rnd.Asked.size(), 4u);  // no draws in the cooldown
  // A draw must be below 10 to launch: the two tens each cost a frame, then 9 passes and the
  // remaining three numbers place the second pair.
  rnd.Then({10, 10, 9, 1, 0, 0});
  Owner->Tick();
  Owner->Tick();
  EXPECT_EQ(Riding(), 2);
  Owner->Tick();
  EXPECT_EQ(Riding(), 4);
}

TEST_F(HasamiOwnerTest, APairSpansFourToTenColumnsAndMeetsInTheMiddle) {
  StartSquad();
  // The widths are 4, 6, 8 and 10, and the left column is 2 + left + extra. In the second case 2 +
  // 8 + 1 = 11 and the right column is 11 + 3 = 14, the last one of the play area.
  struct Case { int width, left, extra, l, r, meetA, meetB; } cases[] = {
      {0, 0, 0, 2, 5, 3, 4},    {0, 8, 1, 11, 14, 12, 13}, {1, 3, 0, 5, 10, 7, 8},
      {2, 2, 1, 5, 12, 8, 9},   {3, 0, 0, 2, 11, 6, 7},    {3, 2, 1, 5, 14, 9, 10},
  };
  for (const auto& c : cases) {
    for (THasamiBrimble* r : Owner->Riders) r->State = hrIdle;
    ScriptedRandom rnd({c.width, c.left, c.extra});
    ASSERT_TRUE(Owner->LaunchPair());
    // The left draw's range shrinks as the pair widens, 9 values for width 4 but 3 for width 10,
    // which keeps the right rider within column 14 even when the extra column is added.
    const int span = 13 - Owner->PairWidths[c.width];
    EXPECT_EQ(rnd.Asked, (std::vector<int>{4, span, 2}));
    EXPECT_EQ(Rider(0).Cell.X, c.l);
    EXPECT_EQ(Rider(1).Cell.X, c.r);
    EXPECT_EQ(Rider(0).MeetColumn, c.meetA);
    EXPECT_EQ(Rider(1).MeetColumn, c.meetB);
  }
}

TEST_F(HasamiOwnerTest, ALaunchWaitsWhileAnotherRiderIsNearTheTopWhateverItsColumn) {
  StartSquad();
  Arm();
  THasamiBrimble& other = Rider(9);
  other.State = hrDescend;
  other.SetVisible(1);
  other.X = 150;
  // Riders start at height -14, and another visible rider blocks them from there down to 15 pixels
  // below, so -14 and 1 are the last blocking heights and -15 and 2 the first free ones.
  struct Case { double y; bool launched; } cases[] = {{1, false}, {-14, false}, {2, true}, {-15, true}};
  for (const auto& c : cases) {
    for (int i = 0; i < 9; ++i) Rider(i).State = hrIdle;
    other.Y = c.y;
    Owner->LaunchTimer = 0;
    Owner->FirstLaunch = -1;
    ScriptedRandom rnd({50});
    Owner->Tick();
    EXPECT_EQ(Riding(), c.launched ? 2 : 0) << c.y;
    if (!c.launched) {
      // Tried again in the next frame, still without the chance.
      EXPECT_EQ(Owner->LaunchTimer, 0);
      other.SetVisible(0);
      // 99 fails the ordinary chance, so this launch shows that the blocked attempt left
      // FirstLaunch at -1.
      rnd.Then({99});
      Owner->Tick();
      EXPECT_EQ(Riding(), 2);
      other.SetVisible(1);
    }
  }
}

TEST_F(HasamiOwnerTest, OneIdleRiderWhileOthersLiveWaits) {
  StartSquad();
  Arm();
  for (int i = 1; i < 10; ++i) Rider(i).State = hrGone;
  // A falling rider is not gone yet, so rider 0 is not the last one and may not go alone. The
  // failed attempt leaves the timer at 0, ready for the next tick.
  Rider(7).State = hrDefeatFall;  // still dying
  ScriptedRandom rnd({0});
  EXPECT_FALSE(Owner->LaunchPair());
  Owner->Tick();
  EXPECT_EQ(Rider(0).State, hrIdle);
  EXPECT_EQ(Owner->LaunchTimer, 0);
}

TEST_F(HasamiOwnerTest, TheLastRiderGoesAloneAndTheCooldownStartsEvenWithItsLaneTaken) {
  StartSquad();
  Arm();
  for (int i = 0; i < 9; ++i) Rider(i).State = hrGone;
  THasamiBrimble& last = Rider(9);
  // The pair's draws are made even though one rider is left; the fifth, out of 13 columns, places
  // the lone rider at 2 + 4 = 6.
  ScriptedRandom rnd({0, 0, 0, 0, 4});
  Owner->Tick();
  EXPECT_EQ(rnd.Asked, (std::vector<int>{100, 4, 9, 2, 13}));
  EXPECT_EQ(last.State, hrStartDescend);
  EXPECT_EQ(last.Cell, (TPoint{6, 0}));
  EXPECT_EQ(last.Solo, 1);
  EXPECT_EQ(last.Leader, 1);
  EXPECT_EQ(last.Partner, nullptr);
  EXPECT_EQ(last.InwardDir, dirNone);
  EXPECT_EQ(Owner->LaunchTimer, 40);
  // A taken lane sends nobody, but counts as a launch.
  last.State = hrIdle;
  // Rider 3 is gone, yet it blocks the lane: visibility and height decide, not the state.
  Rider(3).SetVisible(1);
  Rider(3).Y = -10;
  Owner->LaunchTimer = 0;
  rnd.Then({0, 0, 0, 0, 4});
  Owner->Tick();
  EXPECT_EQ(last.State, hrIdle);
  EXPECT_EQ(Owner->LaunchTimer, 40);
}

TEST_F(HasamiOwnerTest, ARiderStillPairedWithAnotherIsNotSentAgain) {
  StartSquad();
  EXPECT_TRUE(Owner->IsFreeOfPair(3));
  Rider(2).State = hrDefeatFall;
  // The link counts in one direction and only while its holder is not gone: rider 2 points at 3,
  // which ties up 3 but not 2, and the pointer left behind stops counting once rider 2 is gone.
  Rider(2).Partner = &Rider(3);
  EXPECT_FALSE(Owner->IsFreeOfPair(3));
  EXPECT_TRUE(Owner->IsFreeOfPair(2));
  ScriptedRandom rnd({0, 0, 0});
  ASSERT_TRUE(Owner->LaunchPair());
  // Rider 2 is busy and rider 3 still paired: riders 0 and 1, then 4 and 5.
  EXPECT_EQ(Rider(0).Partner, &Rider(1));
  EXPECT_EQ(Rider(3).State, hrIdle);
  rnd.Then({0, 0, 0});
  // Takes the first pair far below the starting height, so that it can't hold up the second
  // launch.
  Rider(0).Y = 100;
  Rider(1).Y = 100;
  ASSERT_TRUE(Owner->LaunchPair());
  EXPECT_EQ(Rider(4).Partner, &Rider(5));
  EXPECT_EQ(Rider(3).State, hrIdle);
  Rider(2).State = hrGone;
  EXPECT_TRUE(Owner->IsFreeOfPair(3));
}

TEST_F(HasamiOwnerTest, TheLaneTestLooksAtHeightsOnlyAndSkipsThePair) {
  StartSquad();
  Rider(5).SetVisible(1);
  Rider(5).X = 0;
  Rider(5).Y = 40;
  // A rider blocks when its height lies from top to bottom + 15, both included. At height 40 it
  // blocks a bottom of 25, since 25 + 15 = 40, but not 24; a top of 41 has already passed it.
  struct Case { int rider, partner; double top, bottom; bool clear; } cases[] = {
      {0, 1, 30, 30, false},  {0, 1, 30, 25, false}, {0, 1, 40, 40, false}, {0, 1, 41, 41, true},
      {0, -1, 10, 25, false}, {0, -1, 10, 24, true},  {0, 5, 30, 30, true},   {5, -1, 40, 40, true},
      {0, 1, -14, -14, true},
  };
  for (const auto& c : cases) {
    const THasamiBrimble* partner = c.partner < 0 ? nullptr : &Rider(c.partner);
    EXPECT_EQ(Owner->LaneIsClear(&Rider(c.rider), partner, c.top, c.bottom), c.clear)
        << c.rider << " " << c.partner << " " << c.top << " " << c.bottom;
  }
  Rider(5).SetVisible(0);
  EXPECT_TRUE(Owner->LaneIsClear(&Rider(0), nullptr, 40, 40));
}

TEST_F(HasamiOwnerTest, DarkenedLeavesOfThePlayAreaFadeBackInTwelveFrames) {
  StartSquad({{5, 5}, {14, 11}, {1, 5}, {5, 12}, {15, 3}});
  Arm();
  Owner->LaunchTimer = 100;  // no launches
  TBgMap* lotus = Board().LotusLayer;
  for (TPoint c : {TPoint{5, 5}, TPoint{14, 11}, TPoint{1, 5}, TPoint{5, 12}, TPoint{15, 3}})
    Owner->DarkenCell(c);
  lotus->CellAt(6, 6)->SetAlpha(40);  // plain ground is not touched
  // Leaves darken to 40 and regain 5 a tick: 40 + 11 * 5 = 95, and the twelfth tick reaches 100,
  // where the alpha stays.
  for (int i = 0; i < 11; ++i) Owner->Tick();
  EXPECT_EQ(lotus->CellAt(5, 5)->Alpha, 95);
  Owner->Tick();
  EXPECT_EQ(lotus->CellAt(5, 5)->Alpha, 100);
  EXPECT_EQ(lotus->CellAt(14, 11)->Alpha, 100);
  Owner->Tick();
  EXPECT_EQ(lotus->CellAt(5, 5)->Alpha, 100);
  EXPECT_EQ(lotus->CellAt(1, 5)->Alpha, 40);
  EXPECT_EQ(lotus->CellAt(5, 12)->Alpha, 40);
  EXPECT_EQ(lotus->CellAt(15, 3)->Alpha, 40);
  EXPECT_EQ(lotus->CellAt(6, 6)->Alpha, 40);
}

TEST_F(HasamiOwnerTest, TheSquadPlaysInTheSceneFromTheBossTrigger) {
  StartSquad();
  int index = 0;
  Game.Scene->Broadcast(msgBossTrigger, index);
  EXPECT_EQ(Owner->State, hoArming);
  // 61 frames for arming and countdown, 40 for the cooldown and one for the launch. No script is
  // needed, because the first pair ignores the chance.
  Game.Frames(61 + 41);
  int shown = 0;
  for (const THasamiBrimble* r : Owner->Riders) shown += r->Visible;
  EXPECT_EQ(shown, 2);
  Game.Frames(400);
  for (const THasamiBrimble* r : Owner->Riders) EXPECT_NE(r->State, hrGone);
  EXPECT_EQ(Roster().RemainingCount, 10);
}
