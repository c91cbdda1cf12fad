/*
 * Exercises a group enemy whose controller owns a pool of eleven jumpers and four boards. After
 * the boss trigger and a countdown the controller launches idle jumpers one at a time at a drawn
 * board. A launched jumper walks to the cell before the board, hops on, bounces, is thrown to a
 * drawn landing cell and walks out in two legs, back into the pool; a ball hit takes it out for
 * good. Most tests tick the controller and the jumpers separately or force a state, so each step
 * is checked alone. Scripted draws must be queued in the order the code asks for them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/HasamiBrimbles.h"
#include "enemies/JumpBrimbles.h"
#include "tests/enemies/EnemyFixture.h"

namespace {

// The jumper group's chips in "enemy.spr" beside the walker's: the bounce on
// the board is two frames of two ticks.
void WriteJumperChips(TStageFixture& data) {
  // The defaults give three frames of one tick. Only the frame count and the ticks per frame
  // matter to the state changes timed by an animation.
  auto chip = [](const char* name, int frames = 3, int wait = 1) {
    return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", wait, {}};
  };
  // The jumper's four brbound chips and the board's jp_bound1 have the same length, 2 frames of 2
  // ticks. Changing the jumper's chips moves the three ticks counted up to jbThrowReady.
  data.WriteChips("enemy", {chip("enemy1"), chip("Walker1L"), chip("Walker1U"), chip("Walker1R"),
                            chip("Walker1D"), chip("brimbledmg"), chip("hop"), chip("brbound_l", 2, 2),
                            chip("brbound_u", 2, 2), chip("brbound_r", 2, 2), chip("brbound_d", 2, 2),
                            chip("jump"), chip("jumpboard1", 2), chip("jp_bound1", 2, 2),
                            chip("jmpbrd_shadow", 1)});
}

// Runs the group on an otherwise empty stage. The controller is added by hand after the load, so
// the tests decide when it starts and who gets ticked.
class JumperTest : public EnemyStageTest {
 protected:
  // The chips have to be written before StartGroup loads a stage and the group looks up its frames
  // by name.
  JumperTest() { WriteJumperChips(Data); }

  // The controller on (8, 1) after its stage start.
  TJumpBrimbleOwner& StartGroup(int32_t Stage = 0) {
    // The order counts: the stage is loaded first, then the controller joins the roster, is
    // placed, and gets its stage start by hand because it was not there during the load. The pool
    // and the boards are checked only after that call.
    LoadStage(Objects({}), Stage);
    auto* owner = Roster().AddNewMember(std::make_unique<TJumpBrimbleOwner>());
    EXPECT_TRUE(owner->PlaceAtWithParams(8, 1, "", ""));
    owner->StageStart();
    return *owner;
  }
  // Ticks J until it is in State; the frames it took, or -1 after Limit.
  static int TickUntil(TJumpBrimble& J, uint8_t State, int Limit = 200) {
    // Ticks before it looks, so a jumper already in the wanted state is still advanced once and
    // the smallest result is 1.
    for (int n = 1; n <= Limit; ++n) {
      J.Tick();
      if (J.State == State) return n;
    }
    return -1;
  }
  // The controller past its countdown, launching from the next frame on.
  static void Arm(TJumpBrimbleOwner& Owner) {
    // ASSERT macros return from the function they stand in and need a void one, which is why this
    // helper returns nothing. A failure here ends Arm but not the test that called it.
    ASSERT_TRUE(Owner.HandleMessage(msgBossTrigger));
    // One tick leaves the arming state and sets the countdown to 60, then sixty ticks run it down:
    // 61 in all. The launch itself belongs to the next tick.
    for (int i = 0; i < 61; ++i) Owner.Tick();
    ASSERT_EQ(Owner.State, joLaunching);
  }
  // Counts by state and not by visibility, so a jumper that was defeated (jbGone) is hidden but
  // not counted as idle.
  static int IdleCount(const TJumpBrimbleOwner& Owner) {
    int n = 0;
    for (const TJumpBrimble* j : Owner.Jumpers) n += j->State == jbIdle ? 1 : 0;
    return n;
  }
};

}  // namespace

// The factory builds both controllers even though EditionEnemyKind refuses their kinds, so the two
// questions have to stay separate. The unique_ptr is a temporary that dies with its statement; the
// pointer is only compared with null.
TEST(GroupFactory, TheMapChipsMakeTheControllersWhichThisEditionLeavesOff) {
  EXPECT_EQ(EnemyKindCode("jumpbrimble1"), otJumpBrimble);
  EXPECT_EQ(EnemyKindCode("hasamibrimble1"), otHasamiBrimble);
  EXPECT_TRUE(PlacedWithParams(otJumpBrimble));
  EXPECT_TRUE(PlacedWithParams(otHasamiBrimble));
  EXPECT_NE(dynamic_cast<TJumpBrimbleOwner*>(NewEnemyOfKind(otJumpBrimble).get()), nullptr);
  EXPECT_NE(dynamic_cast<THasamiBrimbleOwner*>(NewEnemyOfKind(otHasamiBrimble).get()), nullptr);
  EXPECT_FALSE(EditionEnemyKind(otJumpBrimble));
  EXPECT_FALSE(EditionEnemyKind(otHasamiBrimble));
}

// The count depends on the start speed passed in and the Gravity member, so Gravity must be set
// first. The formula 2v/g would give 16, 30 and 20 for the first three rows, but the third count
// is 21, so it cannot simply replace the count. A start speed of zero or downwards gives 0.
TEST(JumperArc, FramesToLandByStartSpeedAndGravity) {
  struct Case { double v, gravity; int frames; } cases[] = {
      {-2.4, 0.3, 16}, {-3.0, 0.2, 30}, {-2.0, 0.2, 21}, {0.0, 0.3, 0}, {0.5, 0.3, 0},
      // Without gravity the body would never come down: the count stops.
      {-1.0, 0.0, 100000}, {-1.0, -0.2, 100000}};
  TJumpBrimble j;
  for (const auto& c : cases) {
    j.Gravity = c.gravity;
    EXPECT_EQ(j.FramesToLand(c.v), c.frames) << c.v << " " << c.gravity;
  }
}

TEST_F(JumperTest, TheGroupStartsWithElevenHiddenCountedJumpersAndTwoBoards) {
  TJumpBrimbleOwner& owner = StartGroup();
  EXPECT_EQ(owner.TypeCode, 22);
  EXPECT_EQ(owner.Priority, 15);
  EXPECT_EQ(owner.State, joWaiting);
  EXPECT_EQ(owner.Visible, 0);
  EXPECT_TRUE(owner.IsNonBlocking());
  // Controller, jumpers and boards are all roster members, but only the jumpers add to
  // RemainingCount, so the stage can be cleared without touching a board.
  EXPECT_EQ(Roster().MemberCount(), 1 + 11 + 4);
  EXPECT_EQ(Roster().RemainingCount, 11);  // the jumpers only
  for (int n = 0; n < 11; ++n) {
    const TJumpBrimble* j = owner.Jumpers[n];
    EXPECT_EQ(j->TypeCode, 21);
    EXPECT_EQ(j->Priority, 16);
    EXPECT_EQ(j->Owner, &owner);
    EXPECT_EQ(j->State, jbIdle);
    EXPECT_EQ(j->Visible, 0);
    EXPECT_EQ(j->HomeCell, (TPoint{8, 0}));
    // The bias runs from 11 to 21, a different value for each jumper, so two that overlap do not
    // share one.
    EXPECT_EQ(j->DepthBias, n + 2 + 9);
    EXPECT_EQ(j->MoveSpeed, 0.8);
    EXPECT_EQ(j->Direction, dirNone);
    EXPECT_EQ(ChipName(j->Sprite.get()), "Walker1D");
  }
  const TPoint cells[2] = {{7, 4}, {9, 4}};
  for (int i = 0; i < 2; ++i) {
    const TJumpBoard* b = owner.Boards[i];
    EXPECT_EQ(b->TypeCode, 23);
    EXPECT_EQ(b->BoardCell, cells[i]);
    EXPECT_EQ(b->Heading, dirDown);
    EXPECT_EQ(b->Visible, 1);
    // Both ends of the rectangle belong to it: columns 5 to 11 are seven choices and rows 6 to 9
    // are four, which matches the draws of 7 and 4 asked for at a throw.
    EXPECT_EQ(b->LandingRect.Left, 5);
    EXPECT_EQ(b->LandingRect.Top, 6);
    EXPECT_EQ(b->LandingRect.Right, 11);
    EXPECT_EQ(b->LandingRect.Bottom, 9);
  }
  EXPECT_EQ(owner.Boards[2]->Visible, 0);
  EXPECT_EQ(owner.Boards[3]->Visible, 0);
  EXPECT_EQ(owner.LaunchTimer, 40);
  EXPECT_EQ(owner.LaunchPeriod, 40);
}

TEST_F(JumperTest, NothingShowsOrLaunchesBeforeTheBossTrigger) {
  TJumpBrimbleOwner& owner = StartGroup();
  for (int i = 0; i < 200; ++i) owner.Tick();
  EXPECT_EQ(owner.Visible, 0);
  EXPECT_EQ(IdleCount(owner), 11);
  for (const TJumpBrimble* j : owner.Jumpers) EXPECT_EQ(j->Visible, 0);
}

// The refusal during GameOver must leave the controller waiting, since the same trigger is
// accepted once the flag is cleared. The return value tells whether the message was used.
TEST_F(JumperTest, TheBossTriggerAfterTheLastLifeIsIgnored) {
  TJumpBrimbleOwner& owner = StartGroup();
  Roster().GameOver = 1;
  EXPECT_FALSE(owner.HandleMessage(msgBossTrigger));
  EXPECT_EQ(owner.State, joWaiting);
  Roster().GameOver = 0;
  EXPECT_TRUE(owner.HandleMessage(msgBossTrigger));
  EXPECT_FALSE(owner.HandleMessage(msgBossTrigger));  // once only
  EXPECT_TRUE(owner.HandleMessage(msgLoadStageSounds));
  EXPECT_FALSE(owner.HandleMessage(msgBallHit));
}

TEST_F(JumperTest, AfterSixtyFramesAJumperGoesEveryFortyOneFrames) {
  TJumpBrimbleOwner& owner = StartGroup();
  // A launch takes one draw out of two, the board index. The values 1 and 0 send the first jumper
  // to board 1 and the second to board 0.
  ScriptedRandom rnd({1, 0});
  ASSERT_TRUE(owner.HandleMessage(msgBossTrigger));
  owner.Tick();
  EXPECT_EQ(owner.State, joCountdown);
  EXPECT_EQ(owner.AppearCountdown, 60);
  for (int i = 0; i < 59; ++i) owner.Tick();
  EXPECT_EQ(owner.Visible, 0);
  owner.Tick();
  EXPECT_EQ(owner.Visible, 1);
  EXPECT_EQ(owner.State, joLaunching);
  EXPECT_EQ(IdleCount(owner), 11);
  // The first launching tick launches at once, without waiting out the 40 that LaunchTimer showed
  // after the stage start.
  owner.Tick();  // the first launch, at board 1
  TJumpBrimble& first = *owner.Jumpers[0];
  EXPECT_EQ(first.State, jbWalkInStart);
  EXPECT_EQ(first.BoardIndex, 1);
  EXPECT_EQ(first.JumpBoard, owner.Boards[1]);
  EXPECT_EQ(first.ExitDir, dirUp);
  EXPECT_EQ(owner.LaunchTimer, 40);
  // The timer restarts at 40 and needs 40 ticks to run down; the launch comes in the tick after
  // that, hence a period of 41. Jumper 0 is still busy, so jumper 1 is taken.
  for (int i = 0; i < 40; ++i) owner.Tick();
  EXPECT_EQ(IdleCount(owner), 10);
  owner.Tick();
  EXPECT_EQ(IdleCount(owner), 9);
  EXPECT_EQ(owner.Jumpers[1]->BoardIndex, 0);
  EXPECT_EQ(rnd.Asked, (std::vector<int>{2, 2}));
}

// With nobody idle the timer stays at 0 instead of starting again, so the first jumper to become
// idle goes in the very next tick. The gone jumper 3 must not be mistaken for a free one.
TEST_F(JumperTest, WithEveryJumperBusyTheNextFreeOneGoesAtOnce) {
  TJumpBrimbleOwner& owner = StartGroup();
  Arm(owner);
  for (TJumpBrimble* j : owner.Jumpers) j->State = jbWalkOut;
  owner.Jumpers[3]->State = jbGone;
  for (int i = 0; i < 5; ++i) owner.Tick();
  EXPECT_EQ(owner.LaunchTimer, 0);
  EXPECT_EQ(IdleCount(owner), 0);
  owner.Jumpers[6]->State = jbIdle;
  owner.Tick();
  EXPECT_EQ(owner.Jumpers[6]->State, jbWalkInStart);
  EXPECT_EQ(owner.LaunchTimer, 40);
}

TEST_F(JumperTest, ALaunchedJumperWalksInHopsBouncesAndIsThrown) {
  TJumpBrimbleOwner& owner = StartGroup();
  TJumpBrimble& j = *owner.Jumpers[0];
  TJumpBoard& board = *owner.Boards[0];
  // Launching places the jumper on the top edge and stores board and exit direction; walking
  // starts with the next tick. A second call on a busy jumper changes nothing, so its board stays
  // 0.
  j.LaunchJumper(&board, dirDown, dirUp, 0);
  EXPECT_EQ(j.Cell, (TPoint{7, 0}));  // the top edge in the board's column
  EXPECT_EQ(j.ApproachCell, (TPoint{7, 3}));
  EXPECT_EQ(j.Visible, 1);
  j.LaunchJumper(owner.Boards[1], dirDown, dirUp, 1);  // busy: ignored
  EXPECT_EQ(j.BoardIndex, 0);

  // This tick only sets up the walk: Y is still -14, the anchor of row 0. Thirty more ticks bring
  // it to 22, three rows of 12 pixels lower.
  j.Tick();
  EXPECT_EQ(j.State, jbWalkIn);
  EXPECT_EQ(j.X, 66);
  EXPECT_EQ(j.Y, -14);
  EXPECT_EQ(j.MoveStepCount, 30);  // 36 pixels at 1.2
  EXPECT_EQ(ChipName(j.Sprite.get()), "Walker1D");
  EXPECT_EQ(TickUntil(j, jbAtApproach), 30);
  EXPECT_EQ(j.Y, 22);
  j.Tick();  // arrival and the hop onto the board
  EXPECT_EQ(j.State, jbHop);
  EXPECT_EQ(j.Cell, (TPoint{7, 3}));
  EXPECT_EQ(j.ArcFrames, 16);
  EXPECT_EQ(j.Gravity, 0.3);
  EXPECT_EQ(ChipName(j.Sprite.get()), "hop");
  double highest = 0;
  int frames = 0;
  // The offset is negative upwards, so the minimum is the highest point. The flight takes 17 ticks
  // for an ArcFrames of 16, one more than the count, and the cap of 100 keeps a jumper that fails
  // to land from hanging the test.
  while (j.State == jbHop && frames < 100) {
    j.Tick();
    ++frames;
    highest = std::min(highest, j.ArcOffset.dy);
    EXPECT_EQ(j.ShadowY, j.Y - 3);  // the shadow stays on the ground line
  }
  EXPECT_EQ(frames, 17);
  EXPECT_LT(highest, -8.0);
  EXPECT_EQ(j.ArcOffset.dy, 0.0);
  EXPECT_EQ(j.Y, 34);
  j.Tick();  // on the board: it bounces
  EXPECT_EQ(j.Cell, (TPoint{7, 4}));
  EXPECT_EQ(j.State, jbBounce);
  EXPECT_EQ(ChipName(j.Sprite.get()), "brbound_d");
  EXPECT_EQ(board.State, bdBouncing);
  EXPECT_EQ(ChipName(board.Sprite.get()), "jp_bound1");
  EXPECT_EQ(TickUntil(j, jbThrowReady), 3);
  // The draws are queued only now because the landing cell is chosen in this tick: 2 and 0 added
  // to the rectangle's corner (5, 6) give (7, 6).
  ScriptedRandom rnd({2, 0});
  j.Tick();  // ready, and the throw at once
  EXPECT_EQ(j.State, jbThrown);
  EXPECT_EQ(ChipName(j.Sprite.get()), "jump");
  EXPECT_EQ(j.TargetCell, (TPoint{7, 6}));
  EXPECT_EQ(j.ShadowSprite->Alpha, 50);
}

// Distance is measured from the board's cell (7, 4) in pixels, 12 to a cell: (8, 6) is 12 across
// and 24 down, about 26.8, and (5, 6) is 24 by 24, about 33.9. The change from low to high throw
// lies between those two. The flights of 22 and 31 ticks are again one more than the counts 21 and
// 30.
TEST_F(JumperTest, AFarLandingCellGetsTheHighThrow) {
  TJumpBrimbleOwner& owner = StartGroup();
  struct Case { int col, row; int frames; } cases[] = {
      {7, 6, 22},   // 24 pixels: the low throw
      {8, 6, 22},   // 26.8
      {5, 6, 31},   // 33.9: the high throw
      {11, 9, 31},
      {7, 7, 31},   // exactly 36
  };
  for (const auto& c : cases) {
    TJumpBrimble& j = *owner.Jumpers[0];
    // The one jumper is used for all cases, and a launch is ignored while it is busy, so the stage
    // start puts it back to idle first.
    j.StageStart();
    j.LaunchJumper(owner.Boards[0], dirDown, dirUp, 0);
    while (j.State != jbThrowReady) j.Tick();
    ScriptedRandom rnd({c.col - 5, c.row - 6});
    j.Tick();
    EXPECT_EQ(rnd.Asked, (std::vector<int>{7, 4}));
    EXPECT_EQ(j.TargetCell, (TPoint{c.col, c.row}));
    EXPECT_EQ(j.Gravity, 0.2);
    int frames = 0;
    while (j.State == jbThrown && frames < 100) {
      j.Tick();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames) << c.col << "," << c.row;
    EXPECT_EQ(j.State, jbLanded);
  }
}

TEST_F(JumperTest, TheWayOutLeavesByAColumnWithoutABoard) {
  TJumpBrimbleOwner& owner = StartGroup();
  // Exits upward: the third draw of each try picks the column.
  struct Case { std::vector<int> draws; TPoint cell; } cases[] = {
      {{0, 0}, {5, 6}},
      {{2, 0, 4, 0, 1, 0}, {6, 6}},  // columns 7 and 9 lie under a board
      {{3, 0}, {8, 6}},
      {std::vector<int>(22, 2), {8, 6}},  // eleven refusals: column 8
  };
  // Each try uses up two values, a column offset from 5 and a row offset from 6, although an
  // upward exit uses only the column. So 2,0,4,0,1,0 tries columns 7 and 9, which are refused, and
  // then 6. Twenty-two values are eleven refused tries of column 7, after which column 8, between
  // the boards, is taken without a draw.
  for (const auto& c : cases) {
    ScriptedRandom rnd(c.draws);
    EXPECT_EQ(owner.ExitPathPoint(0, {7, 6}, dirUp, owner.Boards[0]), c.cell);
  }
  // Exits to the side keep the column and take the row; the edge is straight ahead.
  {
    // For a sideways exit the second value counts: 6 + 3 is row 9, while the column stays 4.
    ScriptedRandom rnd({0, 3});
    EXPECT_EQ(owner.ExitPathPoint(0, {4, 8}, dirLeft, owner.Boards[0]), (TPoint{4, 9}));
  }
  // The second leg draws nothing. It changes one coordinate to the edge, column 0 or 16 or row 0
  // or 13, and keeps the other.
  struct Edge { uint8_t dir; TPoint edge; } edges[] = {
      {dirLeft, {0, 8}}, {dirUp, {6, 0}}, {dirRight, {16, 8}}, {dirDown, {6, 13}}};
  for (const auto& e : edges) EXPECT_EQ(owner.ExitPathPoint(1, {6, 8}, e.dir, owner.Boards[0]), e.edge);
}

// The two hidden boards are moved into column 6 and the single try draws that column, 5 + 1. It
// must be accepted the first time, as only one pair of values is queued.
TEST_F(JumperTest, TheHiddenBoardsNeverBlockAWayOut) {
  TJumpBrimbleOwner& owner = StartGroup();
  owner.Boards[2]->BoardCell = {6, 2};
  owner.Boards[3]->BoardCell = {6, 3};
  ScriptedRandom rnd({1, 0});
  EXPECT_EQ(owner.ChooseExitCell({5, 6, 11, 9}, {8, 7}, dirUp), (TPoint{6, 7}));
}

// The draw gives column 8, where the jumper already stands, so the first leg would have no length.
// It is skipped within the same tick and the walk to the edge (8, 0) begins.
TEST_F(JumperTest, ALandingInTheWayOutLeavesByTheSecondLegAtOnce) {
  TJumpBrimbleOwner& owner = StartGroup();
  TJumpBrimble& j = *owner.Jumpers[0];
  j.LaunchJumper(owner.Boards[0], dirDown, dirUp, 0);
  j.TargetCell = {8, 7};
  j.State = jbLanded;
  ScriptedRandom rnd({3, 0});
  j.Tick();
  EXPECT_EQ(j.ExitLeg, 1);
  EXPECT_EQ(j.TargetCell, (TPoint{8, 0}));
  EXPECT_EQ(j.Direction, dirUp);
  EXPECT_EQ(j.State, jbWalkOut);
  EXPECT_EQ(j.MoveSpeed, 0.8);
  EXPECT_EQ(ChipName(j.Sprite.get()), "Walker1U");
}

TEST_F(JumperTest, TheWalkOutTurnsOnceAndTheJumperGoesBackIntoThePool) {
  TJumpBrimbleOwner& owner = StartGroup();
  TJumpBrimble& j = *owner.Jumpers[0];
  j.LaunchJumper(owner.Boards[0], dirDown, dirUp, 0);
  j.TargetCell = {7, 6};
  j.State = jbLanded;
  ScriptedRandom rnd({3, 0});
  j.Tick();
  EXPECT_EQ(j.ExitLeg, 0);
  EXPECT_EQ(j.TargetCell, (TPoint{8, 6}));
  EXPECT_EQ(j.Direction, dirRight);
  // The double nearest to 0.8 is slightly larger, so the exact quotient falls just short of 15 and
  // gives 14 whole steps; in the same way 72 pixels give 89 and not 90. The 1.2 of the walk in is
  // stored slightly too small and keeps its full 30.
  EXPECT_EQ(j.MoveStepCount, 14);  // 12 pixels at 0.8
  EXPECT_EQ(TickUntil(j, jbLegDone), 14);
  j.Tick();
  EXPECT_EQ(j.Cell, (TPoint{8, 6}));
  EXPECT_EQ(j.ExitLeg, 1);
  EXPECT_EQ(j.State, jbWalkOutStart);
  j.Tick();
  EXPECT_EQ(j.TargetCell, (TPoint{8, 0}));
  EXPECT_EQ(j.Direction, dirUp);
  EXPECT_EQ(j.MoveStepCount, 89);  // 72 pixels at 0.8 as stored
  EXPECT_EQ(TickUntil(j, jbLegDone), 89);
  // Reaching the edge does not hide the jumper yet; the tick after it does, and makes it idle for
  // another launch.
  EXPECT_EQ(j.Visible, 1);
  j.Tick();
  EXPECT_EQ(j.Visible, 0);
  EXPECT_EQ(j.State, jbIdle);
  EXPECT_EQ(j.Cell, (TPoint{8, 0}));
}

// A touch returns the jumper's ID, a miss -1. Columns 2 to 14 count as inside, but row 2 is
// already refused while row 11 is accepted. A lift of -8 or higher up is out of reach, so the
// middle of a hop, which rises past -8, cannot be touched.
TEST_F(JumperTest, OnlyAJumperLowAndInsideThePlayAreaCanBeTouched) {
  TJumpBrimbleOwner& owner = StartGroup();
  TJumpBrimble& j = *owner.Jumpers[0];
  j.SetVisible(1);
  FakeEnemy probe(900, 0, 0);
  struct Case { TPoint cell; double lift; bool hit; } cases[] = {
      {{7, 3}, 0.0, true},   {{7, 2}, 0.0, false},  // the cell above lies outside
      {{7, 11}, 0.0, true},  {{7, 12}, 0.0, false}, {{1, 5}, 0.0, false},
      {{15, 5}, 0.0, false}, {{14, 5}, 0.0, true},  {{7, 5}, -7.9, true},
      {{7, 5}, -8.0, false}, {{7, 5}, -12.0, false},
  };
  for (const auto& c : cases) {
    TPoint a;
    j.CellToAnchor(c.cell, a);
    j.X = a.X;
    j.Y = a.Y;
    j.ArcOffset.dy = c.lift;
    probe.X = a.X;
    probe.Y = a.Y;
    for (int key : {hgEnemy, qkObstacle, qkPlayerBody}) {
      int k = key;
      EXPECT_EQ(j.HitTest(&probe, k), c.hit ? j.ID : -1) << c.cell.X << "," << c.cell.Y << " " << c.lift;
    }
    int other = hgBigBall;
    EXPECT_EQ(j.HitTest(&probe, other), -1);
  }
  // Against the player's body its radius is 2.
  j.ArcOffset.dy = 0;
  TPoint a;
  j.CellToAnchor({7, 5}, a);
  j.X = a.X;
  j.Y = a.Y;
  // Against the body the radii add up to 2 + 3 = 5: a distance of 5 touches and 6 misses. With
  // hgEnemy a distance of 6 still touches, so the small radius belongs to the body key alone.
  probe.HitRadius = 3;
  probe.X = a.X + 5;
  int body = qkPlayerBody;
  EXPECT_EQ(j.HitTest(&probe, body), j.ID);
  probe.X = a.X + 6;
  EXPECT_EQ(j.HitTest(&probe, body), -1);
  int ball = hgEnemy;
  EXPECT_EQ(j.HitTest(&probe, ball), j.ID);
  j.SetVisible(0);
  probe.X = a.X;
  EXPECT_EQ(j.HitTest(&probe, ball), -1);
}

TEST_F(JumperTest, ADefeatedJumperReportsItsBoardAndNeverReturns) {
  TJumpBrimbleOwner& owner = StartGroup();
  Roster().InitialCount = Roster().RemainingCount;
  TJumpBrimble& j = *owner.Jumpers[2];
  j.LaunchJumper(owner.Boards[1], dirDown, dirUp, 1);
  for (int i = 0; i < 10; ++i) j.Tick();
  // The counter is set as if the last defeat was at board 1. This jumper was launched at board 1
  // too, so the condition survives; further down, a last index of 0 against a jumper of board 1
  // clears it.
  Counter().LastOrderIndex = 1;
  Counter().ConditionMet = 1;
  EXPECT_TRUE(j.HandleMessage(msgBallHit));
  EXPECT_EQ(j.HitReaction, hrDefeated);
  EXPECT_EQ(j.Defeated, 1);
  EXPECT_EQ(j.State, jbDefeatFall);
  EXPECT_EQ(ChipName(j.Sprite.get()), "brimbledmg");
  EXPECT_EQ(j.Gravity, 1.0);
  EXPECT_EQ(Roster().RemainingCount, 10);
  // The code reported to the counter is 19, not the jumper's own TypeCode 21.
  EXPECT_EQ(Counter().LastDefeatedCode, 19);
  EXPECT_EQ(Counter().LastOrderIndex, 1);
  EXPECT_EQ(Counter().ConditionMet, 1);
  EXPECT_EQ(Counter().Chain, 1);
  FakeEnemy probe(900, j.X, j.Y);
  int key = hgEnemy;
  EXPECT_EQ(j.HitTest(&probe, key), -1);
  // Starts at 1 because the hit itself already counts as the first frame of the fall.
  int frames = 1;
  while (j.State == jbDefeatFall && frames < 100) {
    j.Tick();
    ++frames;
  }
  EXPECT_EQ(frames, 13);
  EXPECT_EQ(j.State, jbGone);
  EXPECT_EQ(j.Visible, 0);
  // Gone is final: a launch is ignored, so a defeated jumper cannot come back and be counted
  // twice.
  j.LaunchJumper(owner.Boards[0], dirDown, dirUp, 0);
  EXPECT_EQ(j.State, jbGone);
  // A jumper of the other board breaks the order.
  owner.Jumpers[3]->BoardIndex = 1;
  owner.Jumpers[3]->HandleMessage(msgBallHit);
  EXPECT_EQ(Counter().ConditionMet, 1);
  Counter().LastOrderIndex = 0;
  owner.Jumpers[4]->BoardIndex = 1;
  owner.Jumpers[4]->HandleMessage(msgBallHit);
  EXPECT_EQ(Counter().ConditionMet, 0);
}

// The hits arrive while all are idle, so defeat does not need a launch first. The timer ends at 0
// with nobody left to send.
TEST_F(JumperTest, WithAllElevenDefeatedNothingMoreIsLaunched) {
  TJumpBrimbleOwner& owner = StartGroup();
  Arm(owner);
  for (TJumpBrimble* j : owner.Jumpers) j->HandleMessage(msgBallHit);
  for (int i = 0; i < 200; ++i) {
    owner.Tick();
    for (TJumpBrimble* j : owner.Jumpers) j->Tick();
  }
  for (const TJumpBrimble* j : owner.Jumpers) {
    EXPECT_EQ(j->State, jbGone);
    EXPECT_EQ(j->Visible, 0);
  }
  EXPECT_EQ(owner.LaunchTimer, 0);
}

TEST_F(JumperTest, TheGroupPlaysInTheSceneFromTheBossTrigger) {
  TJumpBrimbleOwner& owner = StartGroup();
  int index = 0;
  Game.Scene->Broadcast(msgBossTrigger, index);
  EXPECT_EQ(owner.State, joArming);
  // 61 frames of arming and countdown and one for the first launch. The next 150 frames hold three
  // more launches, at 41, 82 and 123, which is where the minimum of four shown jumpers comes from.
  Game.Frames(62);
  EXPECT_EQ(IdleCount(owner), 10);
  Game.Frames(150);
  // Every jumper in flight or walking stays on the board's list and hidden ones stay idle.
  int shown = 0;
  for (const TJumpBrimble* j : owner.Jumpers) shown += j->Visible;
  EXPECT_EQ(shown, 11 - IdleCount(owner));
  EXPECT_GE(shown, 4);
}
