#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/AoTunos.h"
#include "enemies/Banpeis.h"
#include "enemies/Keepers.h"
#include "enemies/Moguras.h"
#include "tests/enemies/EnemyFixture.h"
#include "tests/game/FakeActors.h"

namespace {

// An enemy that stands where it is put and blocks the others' probes.
class TStandingEnemy : public TCustomEnemy {
 public:
  explicit TStandingEnemy(uint8_t Type = otBrimble) {
    TypeCode = Type;
    HitGroup = hgEnemy;
  }
  void Added() override {
    TMover::Added();
    HitRadius = 6;
    SetVisible(1);
  }
  int HitTest(TMover* Other, int& Key) override { return EnemyHitTest(Other, Key, true, true, true, 2); }
};

class BanpeiTest : public EnemyStageTest {
 protected:
  BanpeiTest() {
    auto chip = [](const char* name, int frames = 3) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", 1, {}};
    };
    Data.WriteChips("enemy3", {chip("banpei_l"), chip("banpei_u"), chip("banpei_r"), chip("banpei_d"),
                               chip("banpei_ls"), chip("banpei_us"), chip("banpei_rs"), chip("banpei_ds"),
                               chip("banpei_dmg")});
  }

  TBanpei& Guard(TPoint cell) {
    auto* g = Roster().AddNewMember(std::make_unique<TBanpei>());
    EXPECT_TRUE(g->PlaceAt(cell.X, cell.Y));
    g->StageStart();
    return *g;
  }
  TStandingEnemy& Blocker(TPoint cell, uint8_t type = otBrimble) {
    auto* b = Roster().AddNewMember(std::make_unique<TStandingEnemy>(type));
    MoveTo(*b, cell);
    return *b;
  }
  TFakePlayer& Player(TPoint cell) {
    auto* p = static_cast<TFakePlayer*>(AddActor(std::make_unique<TFakePlayer>()));
    MoveTo(*p, cell);
    p->Visible = 1;
    Players.push_back(p);
    return *p;
  }
  // A new stage for the next case of a table: the previous case's enemies and
  // player are gone.
  void Fresh(const std::vector<std::string>& objects, int32_t stage = 0) {
    if (Game.Scene) {
      for (TMover* p : Players) {
        Board().RemoveMover(p->ID);
        p->Kill();
      }
      Players.clear();
      Roster().ClearEnemies();
    }
    LoadStage(objects, stage);
  }
  void MoveTo(TMover& m, TPoint cell) {
    TPoint a;
    Board().CellToPixel(cell, a);
    m.X = a.X + 6;
    m.Y = a.Y + 10;
  }
  // Chip sets for each of the later kinds, so that they can be shown.
  void WriteChipsForAll() {
    auto chip = [](const char* name) { return FixtureChip{name, {"", ""}, "", 1, {}}; };
    Data.WriteChips("enemy2", {chip("keeper1"), chip("mogura_r")});
    Data.WriteChips("enemy", {chip("aotuno_d")});
  }
  static void Tick(TBanpei& g, int frames = 1) {
    for (int i = 0; i < frames; ++i) g.Tick();
  }
  static int Answer(TMover& m, TMover& asker, int key) { return m.HitTest(&asker, key); }

  std::vector<TMover*> Players;
};

}  // namespace

TEST_F(BanpeiTest, StartsFacingDownWithTwoHitPointsAtTheSlowSpeed) {
  LoadStage(Objects({}));
  TBanpei& g = Guard({5, 5});
  EXPECT_EQ(g.Priority, 15);
  EXPECT_EQ(g.TypeCode, 14);
  EXPECT_EQ(g.HitGroup, hgEnemy);
  EXPECT_EQ(g.HitPoints, 2);
  EXPECT_EQ(g.WalkSpeed, 0.4);
  EXPECT_EQ(g.Mode, bmWander);
  EXPECT_EQ(g.State, bsIdle);
  EXPECT_EQ(g.Heading, dirDown);
  EXPECT_EQ(ChipName(g.Sprite.get()), "banpei_d");
  EXPECT_EQ(ChipName(g.ShadowSprite.get()), "shadow8");
  EXPECT_EQ(g.Sprite->Y, 43);  // 3 pixels above the foot point
  EXPECT_EQ(Roster().RemainingCount, 1);
}

TEST_F(BanpeiTest, ThePlayerInLineAheadStartsAChargeThatStopsAtTheFirstWall) {
  struct Case {
    TPoint player;
    bool wall;  // a wall in column 7 of the guard's row
    bool charges;
    TPoint target;
  } cases[] = {
      {{7, 5}, false, true, {7, 5}},    // two cells ahead: on the player's cell
      {{12, 5}, false, true, {12, 5}},  // far ahead
      {{8, 5}, true, true, {6, 5}},     // the run ends before the wall
      {{5, 7}, false, false, {}},       // below it
      {{3, 5}, false, false, {}},       // behind it
      {{7, 6}, false, false, {}},       // ahead, but on the next row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.player.X << "," << c.player.Y << (c.wall ? " wall" : ""));
    Fresh(c.wall ? Objects({"", "", "", "", "", ".......W"}) : Objects({}));
    TBanpei& g = Guard({5, 5});
    Player(c.player);
    // The idle draw, right of the three free directions, a leg of one cell.
    ScriptedRandom rnd({0, 1, 0});
    Tick(g);
    EXPECT_EQ(g.State, bsWalk);
    EXPECT_EQ(g.Direction, dirRight);
    if (c.charges) {
      EXPECT_EQ(g.Mode, bmCharge);
      EXPECT_EQ(g.MoveSpeed, 0.8);
      EXPECT_EQ(g.TargetCell, c.target);
    } else {
      EXPECT_EQ(g.Mode, bmWander);
      EXPECT_EQ(g.MoveSpeed, 0.4);
      EXPECT_EQ(g.TargetCell, (TPoint{6, 5}));
    }
  }
}

TEST_F(BanpeiTest, AChargeRunsLikeALegAndEndsOnThePlayersCell) {
  LoadStage(Objects({}));
  TBanpei& g = Guard({5, 5});
  Player({7, 5});
  ScriptedRandom rnd({0, 1, 0});
  Tick(g);
  EXPECT_EQ(g.MoveStepCount, 29);  // 24 pixels at the stored 0.8
  Tick(g, 29);
  EXPECT_EQ(g.State, bsWalk);
  Tick(g);
  EXPECT_EQ(g.State, bsArrive);
  EXPECT_EQ(g.X, 66);
  Tick(g);
  EXPECT_EQ(g.Cell, (TPoint{7, 5}));
  EXPECT_EQ(g.Mode, bmWander);
}

TEST_F(BanpeiTest, TheFirstHitStunsItAndTheSecondDefeatsIt) {
  LoadStage(Objects({}));
  Counter().Stage = 27;  // the stage that counts the guard's surviving hits
  TBanpei& g = Guard({5, 5});
  auto& asker = AddBall();
  ScriptedRandom rnd({0, 1, 0});
  Tick(g, 5);
  asker.X = g.X;
  asker.Y = g.Y;
  ASSERT_TRUE(g.HandleMessage(msgBallHit));
  EXPECT_EQ(g.HitReaction, hrSurvived);
  EXPECT_EQ(g.HitPoints, 1);
  EXPECT_EQ(g.SavedState, bsWalk);
  EXPECT_EQ(g.State, bsStunBounce);
  EXPECT_EQ(g.Dying, 0);
  EXPECT_EQ(Counter().GuardHits, 1);
  EXPECT_EQ(ChipName(g.Sprite.get()), "banpei_rs");
  // Neither the ball nor the player's body touches it while stunned; the
  // other enemies' probes still do.
  EXPECT_EQ(Answer(g, asker, hgEnemy), -1);
  EXPECT_EQ(Answer(g, asker, qkPlayerBody), -1);
  EXPECT_EQ(Answer(g, asker, qkObstacle), g.ID);
  const double heights[] = {-6, -11, -15, -18, -20, -21, -21, -20, -18, -15, -11, -6};
  EXPECT_EQ(g.BounceOffset.dy, heights[0]);
  for (int i = 1; i < 12; ++i) {
    Tick(g);
    EXPECT_EQ(g.BounceOffset.dy, heights[i]) << i;
    EXPECT_EQ(g.State, bsStunBounce);
  }
  Tick(g);  // lands: the stunned animation starts again
  EXPECT_EQ(g.State, bsStunAnim);
  EXPECT_EQ(g.BounceOffset.dy, 0);
  Tick(g, 2);
  EXPECT_EQ(g.State, bsStunAnim);
  EXPECT_EQ(Answer(g, asker, hgEnemy), -1);
  Tick(g);  // the animation's third frame has run out
  EXPECT_EQ(g.State, bsWalk);
  EXPECT_EQ(g.Mode, bmChase);
  EXPECT_EQ(g.ForcedMove, 1);
  EXPECT_EQ(g.MoveSpeed, 1.0);
  EXPECT_EQ(g.Sprite->LoopMode, lmLoop);
  EXPECT_EQ(Answer(g, asker, hgEnemy), g.ID);
  EXPECT_EQ(Roster().RemainingCount, 1);

  asker.X = g.X;
  asker.Y = g.Y;
  ASSERT_TRUE(g.HandleMessage(msgBallHit));
  EXPECT_EQ(g.HitReaction, hrDefeated);
  EXPECT_EQ(g.State, bsFalling);
  EXPECT_EQ(g.Dying, 1);
  EXPECT_EQ(ChipName(g.Sprite.get()), "banpei_dmg");
  EXPECT_EQ(Counter().LastDefeatedCode, 14);
  EXPECT_EQ(Counter().GuardHits, 1);
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_EQ(Answer(g, asker, qkObstacle), -1);
  Tick(g, 11);
  EXPECT_EQ(g.State, bsFalling);
  Tick(g);
  EXPECT_EQ(g.State, bsGone);
  EXPECT_EQ(g.Visible, 0);
}

TEST_F(BanpeiTest, AfterTheStunItChasesThePlayerByColumnAndRow) {
  LoadStage(Objects({}));
  TBanpei& g = Guard({5, 5});
  Player({9, 8});
  ScriptedRandom rnd({0, 1, 0});
  Tick(g);
  ASSERT_EQ(g.Mode, bmWander);
  g.HandleMessage(msgBallHit);
  Tick(g, 15);  // bounce and stun animation
  ASSERT_EQ(g.Mode, bmChase);
  // It had not passed its cell's foot point: the forced move takes it back there.
  for (int i = 0; i < 5 && g.State != bsArrive; ++i) Tick(g);
  ASSERT_EQ(g.State, bsArrive);
  Tick(g);
  // Further away across than down: first along the row to the player's column.
  EXPECT_EQ(g.Cell, (TPoint{5, 5}));
  EXPECT_EQ(g.Direction, dirRight);
  EXPECT_EQ(g.TargetCell, (TPoint{9, 5}));
  EXPECT_EQ(g.WalkSpeed, 1.0);
  EXPECT_EQ(g.MoveStepCount, 48);
  Tick(g, 48);
  ASSERT_EQ(g.State, bsArrive);
  Tick(g);
  EXPECT_EQ(g.Direction, dirDown);
  EXPECT_EQ(g.TargetCell, (TPoint{9, 8}));
}

TEST_F(BanpeiTest, ABlockedGuardWaitsInPlaceAndTurnsBackAfterThirtyFrames) {
  LoadStage(Objects({}));
  TBanpei& g = Guard({5, 5});
  Blocker({7, 5});
  ScriptedRandom rnd({0, 1, 1});  // a leg of two cells to the right
  Tick(g);
  ASSERT_EQ(g.TargetCell, (TPoint{7, 5}));
  int frames = 1;
  while (g.BlockWait == 0 && frames < 100) {
    Tick(g);
    ++frames;
  }
  ASSERT_EQ(g.BlockWait, 1);
  const double standX = g.X;
  EXPECT_EQ(standX, 53);  // the other walker's point is 12 pixels further on
  // Twenty frames of waiting (this one included), a new probe, another wait.
  for (int wait = 2; wait <= 31; ++wait) {
    Tick(g);
    EXPECT_EQ(g.X, standX) << wait;
    EXPECT_EQ(g.Direction, dirRight) << wait;
    EXPECT_EQ(g.BlockWait, wait == 20 ? 0 : 1) << wait;
  }
  EXPECT_EQ(g.BlockedFrames, 31);
  Tick(g);  // more than thirty frames: the way back is free
  EXPECT_EQ(g.Direction, dirLeft);
  EXPECT_EQ(g.ForcedMove, 0);
  EXPECT_EQ(g.BlockWait, 0);
  EXPECT_EQ(g.BlockedFrames, 0);
  EXPECT_EQ(g.Cell, (TPoint{6, 5}));
  EXPECT_EQ(g.TargetCell, (TPoint{5, 5}));
  EXPECT_EQ(ChipName(g.Sprite.get()), "banpei_l");
  Tick(g, 10);
  EXPECT_LT(g.X, standX);
}

TEST_F(BanpeiTest, BoxedInFrontAndBehindItForcesItsWayOn) {
  LoadStage(Objects({}));
  TBanpei& g = Guard({5, 5});
  // A block ahead lets it come past its cell's foot point before it stops.
  Blocker({7, 5}, otBlock);
  ScriptedRandom rnd({0, 1, 1});
  Tick(g);
  while (g.BlockWait == 0) Tick(g);
  const double standX = g.X;
  ASSERT_EQ(standX, 56);
  TStandingEnemy& rear = Blocker({4, 5});
  rear.X = standX - 12;  // on the spot it would step back to
  Tick(g, 30);
  EXPECT_EQ(g.X, standX);
  Tick(g);
  EXPECT_EQ(g.ForcedMove, 1);
  EXPECT_EQ(g.Direction, dirRight);
  EXPECT_EQ(g.TargetCell, (TPoint{7, 5}));
  EXPECT_EQ(g.BlockWait, 0);
  // Nothing stops a forced move: it walks onto the block's cell.
  for (int i = 0; i < 40 && g.State == bsWalk; ++i) Tick(g);
  EXPECT_EQ(g.X, 66);
  EXPECT_EQ(g.BlockWait, 0);
}

TEST_F(BanpeiTest, BlocksAndPillarsAreProbedCloserThanEnemies) {
  struct Case {
    uint8_t type;
    double standX;
  } cases[] = {{otBrimble, 53}, {otHopper, 53}, {otBlock, 56}, {otFirePole, 56}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Fresh(Objects({}));
    TBanpei& g = Guard({5, 5});
    Blocker({7, 5}, c.type);
    ScriptedRandom rnd({0, 1, 1});
    Tick(g);
    while (g.BlockWait == 0 && g.State == bsWalk) Tick(g);
    EXPECT_EQ(g.X, c.standX);
  }
}

TEST_F(BanpeiTest, FromTheEleventhIdleFrameItDrawsARandomDirection) {
  LoadStage(Objects({}));
  TBanpei& g = Guard({5, 5});
  for (TPoint c : {TPoint{4, 5}, TPoint{6, 5}, TPoint{5, 4}, TPoint{5, 6}}) Blocker(c);
  ScriptedRandom rnd;
  for (int i = 1; i <= 11; ++i) {
    Tick(g);
    EXPECT_EQ(g.State, bsIdle) << i;
    EXPECT_EQ(g.IdleCount, i);
  }
  rnd.Asked.clear();
  Tick(g);
  // The idle draw, the random direction (left), the leg's length.
  EXPECT_EQ(rnd.Asked, (std::vector<int>{100, 100, 3}));
  EXPECT_EQ(g.IdleCount, 0);
  EXPECT_EQ(g.State, bsWalk);
  EXPECT_EQ(g.Direction, dirLeft);
  EXPECT_EQ(g.BlockWait, 1);  // the walker on its left stops it at once
}

TEST_F(BanpeiTest, TheFactoryMakesTheLaterKindsButThisEditionLeavesThemOff) {
  struct Case {
    int code;
    const char* kind;
    bool (*isClass)(TCustomEnemy*);
  } cases[] = {
      {otAoTuno, "aotuno1", [](TCustomEnemy* e) { return dynamic_cast<TAoTuno*>(e) != nullptr; }},
      {otMogura, "mogura1", [](TCustomEnemy* e) { return dynamic_cast<TMogura*>(e) != nullptr; }},
      {otBanpei, "banpei1", [](TCustomEnemy* e) { return dynamic_cast<TBanpei*>(e) != nullptr; }},
      {otKeeper, "keeper1", [](TCustomEnemy* e) { return dynamic_cast<TKeeper*>(e) != nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(EnemyKindCode(c.kind), c.code);
    auto made = NewEnemyOfKind(c.code);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(c.isClass(made.get()));
    EXPECT_EQ(made->TypeCode, c.code);
    EXPECT_EQ(made->Priority, 15);
    EXPECT_EQ(made->HitGroup, hgEnemy);
    EXPECT_EQ(made->Gravity, 1.0);
    EXPECT_FALSE(PlacedWithParams(c.code));
    EXPECT_FALSE(EditionEnemyKind(c.code));
  }
}

TEST_F(BanpeiTest, ThePlayersBodyProbeMeetsEachKindsSmallerBodyRadius) {
  struct Case {
    int code;
    int body;  // own radius against the player's body
  } cases[] = {{otBanpei, 4}, {otAoTuno, 3}, {otKeeper, 3}, {otMogura, 3}};
  WriteChipsForAll();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Fresh(Objects({}));
    TCustomEnemy* e = Roster().AddNewMember(NewEnemyOfKind(c.code));
    ScriptedRandom rnd;
    ASSERT_TRUE(e->PlaceAt(5, 5));
    e->StageStart();
    e->SetVisible(1);  // the mole comes out
    auto& asker = AddBall();
    asker.HitRadius = 3;
    struct Probe {
      int key;
      int reach;  // the asker's radius and the enemy's own
    } probes[] = {{qkPlayerBody, 3 + c.body}, {hgEnemy, 3 + 6}, {qkObstacle, 3 + 6}};
    for (const auto& p : probes) {
      SCOPED_TRACE(p.key);
      asker.Y = e->Y;
      asker.X = e->X + p.reach;
      EXPECT_EQ(Answer(*e, asker, p.key), e->ID);
      asker.X = e->X + p.reach + 1;
      EXPECT_EQ(Answer(*e, asker, p.key), -1);
    }
    EXPECT_EQ(e->HitRadius, 6);
    Board().RemoveMover(asker.ID);
    asker.Kill();
  }
}
