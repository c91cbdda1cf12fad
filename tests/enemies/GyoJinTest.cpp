#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/GyoJins.h"
#include "framework/Rounding.h"
#include "tests/enemies/EnemyFixture.h"
#include "tests/enemies/MajyoTestFixture.h"

namespace {

// A pond in rows 4 to 8, columns 3 to 10, with ground around it and a lotus
// leaf at (9, 6). The chips run one tick a frame: the surfacing has 26
// frames, the attack 7.
class GyoJinTest : public EnemyStageTest {
 protected:
  GyoJinTest() {
    auto chip = [](const char* name, int frames) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", 1, {}};
    };
    Data.WriteChips("water_mon", {chip("inwater1", 2), chip("outwater1", 26), chip("attack_l", 7),
                                  chip("attack_u", 7), chip("attack_r", 7), chip("attack_d", 7),
                                  chip("attackover", 2), chip("dameged", 2)});
    WriteEffectChips(Data);
  }

  static std::vector<std::string> Water() {
    std::vector<std::string> rows(13, std::string(16, '.'));
    for (int r = 4; r <= 8; ++r)
      for (int c = 3; c <= 10; ++c) rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = '~';
    return rows;
  }
  static std::vector<std::string> Ground() {
    auto rows = OpenGround();
    for (int r = 4; r <= 8; ++r)
      for (int c = 3; c <= 10; ++c) rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = '.';
    rows[6][9] = 'o';
    return rows;
  }

  TGyoJin& Place(TPoint Cell) {
    std::vector<std::string> rows = Objects({});
    rows[static_cast<size_t>(Cell.Y)][static_cast<size_t>(Cell.X)] = 'y';
    LoadStage(rows, 0, Ground(), EnemyLegend(), Water());
    return Only<TGyoJin>();
  }

  // The monster ends a leg on its own cell in this frame.
  void EndLegHere(TGyoJin& m) {
    m.TargetCell = m.Cell;
    m.State = 4;
  }

  ScriptedRandom Rnd;
};

}  // namespace

TEST_F(GyoJinTest, UnderWaterItIsDrawnBehindTheGroundAndCannotBeTouched) {
  TGyoJin& m = Place({5, 6});
  Rnd.Then({2});  // the surface countdown: 3 legs
  m.StageStart();
  EXPECT_EQ(m.SurfaceCountdown, 3);
  EXPECT_EQ(m.DrawPriority, 2600);
  EXPECT_EQ(Roster().RemainingCount, 1);
  EXPECT_EQ(ChipName(m.Sprite.get()), "inwater1");
  EXPECT_EQ(m.Sprite->Alpha, 70);
  TFakeBall& ball = AddBall();
  ball.X = m.X;
  ball.Y = m.Y;
  for (int key : {hgEnemy, qkPlayerBody}) EXPECT_EQ(m.HitTest(&ball, key), -1) << key;
  int key = qkObstacle;
  EXPECT_EQ(m.HitTest(&ball, key), m.ID);  // it still keeps other enemies away
  m.SetDrawOrder(40);
  EXPECT_EQ(m.Sprite->GetPriority(), 2600);
  EXPECT_EQ(m.Sprite->Y, RoundInt(m.Y) - 4);
}

TEST_F(GyoJinTest, LegsAreStraightRunsOverTheWater) {
  // Direction draw 80 (down) while heading down is drawn again; 60 gives right.
  // The run right from (5, 6) is five cells; the draw 1 makes the leg two long.
  TGyoJin& m = Place({5, 6});
  Rnd.Then({0, 80, 60, 1, 0});
  Game.Frame();
  EXPECT_EQ(m.State, 3);
  EXPECT_EQ(m.Direction, dirRight);
  EXPECT_EQ(m.TargetCell, (TPoint{7, 6}));
  EXPECT_EQ(m.LegStartCell, (TPoint{5, 6}));
  EXPECT_DOUBLE_EQ(m.MoveSpeed, 0.3);
  EXPECT_EQ(m.MoveStepCount, 80);  // 24 pixels at 0.3
  EXPECT_EQ(m.SwimRunLength(dirRight), 5);
  EXPECT_EQ(m.SwimRunLength(dirUp), 2);
}

TEST_F(GyoJinTest, ItAttacksAPlayerBesideItAtTheEndOfALeg) {
  // Its attack's sound, which the stage's folder holds before it loads.
  const std::vector<uint8_t> wav =
      fixtures::MakeWav(1, 22050, 16, fixtures::Samples16(fixtures::Blip(22050, 0.2, 440, 8000)));
  Data.Dir.Write("Sound/wmon_atc.wav", std::string(wav.begin(), wav.end()));
  TGyoJin& m = Place({5, 6});
  auto& player = AddPlayer({5, 3});  // the ground above the pond: not beside it
  m.SurfaceCountdown = 4;
  EndLegHere(m);
  Rnd.Then({99});  // no surfacing
  Game.Frame();
  EXPECT_EQ(m.State, 0);
  // Diagonal neighbours do not count either.
  player.StandOn(Board(), {4, 5});
  EXPECT_EQ(TGyoJin::AdjacentDirection({5, 6}, {4, 5}), dirNone);
  struct Case { TPoint own, player; uint8_t dir; } cases[] = {
      {{5, 6}, {4, 6}, dirLeft}, {{5, 6}, {6, 6}, dirRight}, {{5, 6}, {5, 5}, dirUp}, {{5, 6}, {5, 7}, dirDown},
      {{5, 6}, {7, 6}, dirNone}};
  for (const auto& c : cases) EXPECT_EQ(TGyoJin::AdjacentDirection(c.own, c.player), c.dir);

  // Move the monster to the pond's left shore and the player beside it.
  m.Cell = {3, 6};
  TPoint a;
  m.CellToAnchor(m.Cell, a);
  m.X = a.X;
  m.Y = a.Y;
  player.StandOn(Board(), {2, 6});
  EndLegHere(m);
  Game.Frame();
  EXPECT_EQ(m.State, 14);
  EXPECT_EQ(m.Direction, dirLeft);
  EXPECT_DOUBLE_EQ(m.AttackPointX, a.X - 6);
  EXPECT_EQ(SoundState(*Game.QD, "wmon_atc"), 0) << "loaded with the stage, not yet played";
  Game.Frame();
  EXPECT_EQ(m.State, 15);
  EXPECT_EQ(m.AttackLock, 1);
  EXPECT_EQ(ChipName(m.Sprite.get()), "attack_l");
  EXPECT_EQ(m.Sprite->Alpha, 100);
  EXPECT_EQ(SoundState(*Game.QD, "wmon_atc"), 1) << "the attack plays its sound";
}

TEST_F(GyoJinTest, TheAttackIsOpenToTheBallAtItsStartAndCatchesAtFrameThree) {
  TGyoJin& m = Place({3, 6});
  auto& player = AddPlayer({2, 6});
  TFakeBall& ball = AddBall();
  EndLegHere(m);
  Game.Frames(2);  // arrive and attack start
  ASSERT_EQ(m.State, 15);
  std::vector<int> frames, exposed, deadly;
  while (m.State == 15) {
    Game.Frame();
    if (m.State != 15) break;
    frames.push_back(m.Sprite->FrameIndex);
    ball.X = m.X;
    ball.Y = m.Y;
    int key = hgEnemy;
    exposed.push_back(m.HitTest(&ball, key) != -1);
    deadly.push_back(m.HandleMessage(msgPlayerContact));
  }
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(exposed, (std::vector<int>{1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(deadly, (std::vector<int>{0, 1, 1, 0, 0, 0}));
  // Its hit point is within 9 pixels of the attack point: caught once, at frame 3.
  EXPECT_EQ(player.Catches, 1);
  EXPECT_EQ(m.State, 16);
  EXPECT_EQ(ChipName(m.Sprite.get()), "attackover");
  Game.Frames(2);
  EXPECT_EQ(m.State, 17);
  Game.Frame();
  EXPECT_EQ(m.State, 0);
  EXPECT_EQ(m.Sprite->Alpha, 70);
  // No second attack before a new leg is chosen.
  EXPECT_EQ(m.AttackLock, 1);
  EXPECT_FALSE(m.CanAttackPlayer());
}

TEST_F(GyoJinTest, APlayerWhoLeftTheCellEscapesTheCatch) {
  TGyoJin& m = Place({3, 6});
  auto& player = AddPlayer({2, 6});
  EndLegHere(m);
  Game.Frames(3);
  player.StandOn(Board(), {2, 5});
  Game.Frames(5);
  EXPECT_EQ(player.Catches, 0);
}

TEST_F(GyoJinTest, SurfacingOpensItToTheBallInTheMiddleFramesOnly) {
  TGyoJin& m = Place({5, 6});
  TFakeBall& ball = AddBall();
  m.SurfaceCountdown = 1;
  EndLegHere(m);
  Rnd.Then({99});  // the countdown alone makes it surface
  Game.Frame();
  ASSERT_EQ(m.State, 8);
  Game.Frame();
  EXPECT_EQ(m.State, 9);
  EXPECT_EQ(ChipName(m.Sprite.get()), "outwater1");
  std::vector<int> open;
  std::vector<int> lifts;
  while (m.State == 9) {
    Game.Frame();
    ball.X = m.X;
    ball.Y = m.Y;
    int key = hgEnemy;
    open.push_back(m.HitTest(&ball, key) != -1 ? m.Sprite->FrameIndex : -1);
    lifts.push_back(m.Sprite->Y - RoundInt(m.Y));
  }
  std::vector<int> expectedOpen;
  for (int f = 1; f <= 25; ++f) expectedOpen.push_back(f >= 8 && f <= 16 ? f : -1);
  expectedOpen.push_back(-1);  // the last frame ends the animation: the dive follows
  EXPECT_EQ(open, expectedOpen);
  // Frames 1 to 6 peek (-7), 7 dips (0), 8 is -3, 9 to 15 are out (-5), 16 is
  // -3, 17 dips, 18 on are -4.
  std::vector<int> expectedLift = {-7, -7, -7, -7, -7, -7, 0, -3, -5, -5, -5, -5, -5, -5, -5, -3, 0,
                                   -4, -4, -4, -4, -4, -4, -4, -4, -4};
  EXPECT_EQ(lifts, expectedLift);
  EXPECT_EQ(m.State, 10);
  Game.Frame();
  EXPECT_EQ(m.State, 0);
  EXPECT_EQ(m.SurfaceCountdown, 4);
}

TEST_F(GyoJinTest, ALotusCellNeverSurfacesOrAttacks) {
  TGyoJin& m = Place({9, 6});
  EXPECT_FALSE(m.IsNotLotusCell(m.Cell));
  AddPlayer({10, 6});
  m.SurfaceCountdown = 0;
  EndLegHere(m);
  Rnd.Then({0});  // 0 < 30 would surface anywhere else
  Game.Frame();
  EXPECT_EQ(m.State, 0);
  EXPECT_FALSE(m.CheckPlayerAtAnchor());
}

TEST_F(GyoJinTest, ABallHitWhileSurfacedDefeatsItWithoutABounce) {
  // A second monster keeps the stage going.
  std::vector<std::string> rows = Objects({});
  rows[6][5] = 'y';
  rows[8][10] = 'y';
  LoadStage(rows, 0, Ground(), EnemyLegend(), Water());
  TGyoJin& m = *MembersOf<TGyoJin>().at(0);
  EXPECT_EQ(Roster().RemainingCount, 2);
  m.State = 9;
  m.Sprite->SetChip(m.Chips->ChipByName("outwater1"));
  m.Sprite->FrameIndex = 10;
  TFakeBall& ball = AddBall();
  ball.X = m.X;
  ball.Y = m.Y;
  int key = hgEnemy;
  ASSERT_EQ(m.HitTest(&ball, key), m.ID);
  EXPECT_TRUE(m.HandleMessage(msgBallHit));
  EXPECT_EQ(m.HitReaction, 0);
  EXPECT_EQ(m.Dying, 1);
  EXPECT_EQ(m.State, 6);
  EXPECT_EQ(ChipName(m.Sprite.get()), "dameged");
  EXPECT_EQ(Roster().RemainingCount, 1);
  EXPECT_DOUBLE_EQ(m.BounceOffset.dy, 0.0);
  key = qkObstacle;
  EXPECT_EQ(m.HitTest(&ball, key), m.ID);  // a dying monster still blocks
  Game.Frames(2);
  EXPECT_EQ(m.State, 7);
  EXPECT_EQ(m.Visible, 0);
}

TEST_F(GyoJinTest, AChasePlannedWhileSurfacedRunsTheWholeSwimRun) {
  TGyoJin& m = Place({5, 6});
  auto& player = AddPlayer({12, 7});
  m.PlanChase();
  EXPECT_EQ(m.ChasePending, 1);
  EXPECT_EQ(m.ChaseDir, dirRight);
  EXPECT_EQ(m.ChaseTarget, (TPoint{10, 6}));
  player.StandOn(Board(), {6, 11});
  m.PlanChase();
  EXPECT_EQ(m.ChaseDir, dirDown);
  EXPECT_EQ(m.ChaseTarget, (TPoint{5, 8}));
  // The chase is the next leg, and it is the leg a block turns back on.
  m.LegStartCell = {3, 4};
  Rnd.Then({0, 0});
  Game.Frame();
  EXPECT_EQ(m.State, 3);
  EXPECT_EQ(m.Direction, dirDown);
  EXPECT_EQ(m.TargetCell, (TPoint{5, 8}));
  EXPECT_EQ(m.LegStartCell, (TPoint{5, 6}));
  EXPECT_EQ(m.LegTargetCell, (TPoint{5, 8}));
  EXPECT_EQ(m.ChasePending, 0);
}

TEST_F(GyoJinTest, ItSnapsToAnAnchorAndStrikesWhenThePlayerComesBeside) {
  TGyoJin& m = Place({5, 6});
  auto& player = AddPlayer({5, 3});
  // Swimming right at 0.3 from (5, 6) towards (7, 6).
  m.StartMove({7, 6}, dirRight, 0.3);
  Game.Frames(5);
  EXPECT_EQ(m.State, 3);
  player.StandOn(Board(), {6, 5});  // above the next cell
  player.Flying = true;
  Game.Frames(40);
  EXPECT_EQ(m.State, 3);  // a flying player is not attacked
  player.Flying = false;
  for (int i = 0; i < 40 && m.State == 3; ++i) Game.Frame();
  EXPECT_EQ(m.State, 14);
  EXPECT_EQ(m.Cell, (TPoint{6, 6}));
  EXPECT_EQ(m.Direction, dirUp);
  TPoint a;
  m.CellToAnchor({6, 6}, a);
  EXPECT_EQ(RoundInt(m.X), a.X);
  EXPECT_EQ(RoundInt(m.Y), a.Y);
  EXPECT_DOUBLE_EQ(m.AttackPointY, a.Y - 6);
}

TEST_F(GyoJinTest, ABlockDuringAChaseTurnsItBackAlongTheChaseLine) {
  TGyoJin& m = Place({5, 6});
  auto& player = AddPlayer({6, 11});
  m.PlanChase();
  ASSERT_EQ(m.ChaseTarget, (TPoint{5, 8}));
  // A leg start left over from an earlier leg, off the chase line.
  m.LegStartCell = {3, 4};
  Rnd.Then({0, 0});
  Game.Frame();
  ASSERT_EQ(m.Direction, dirDown);
  // Another enemy waits on the chase's target cell.
  TPoint a;
  m.CellToAnchor({5, 8}, a);
  FakeEnemy blocker(9000, a.X, a.Y);
  blocker.Board = &Board();
  Board().AddMover(&blocker);
  for (int i = 0; i < 100 && m.Direction == dirDown; ++i) Game.Frame();
  Board().RemoveMover(blocker.ID);
  EXPECT_EQ(m.Direction, dirUp);
  EXPECT_EQ(m.TargetCell, (TPoint{5, 6}));
  EXPECT_EQ(m.GraceFlag, 1);
  (void)player;
}
