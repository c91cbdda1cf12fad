#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/GyoJins.h"
#include "enemies/Karasues.h"
#include "tests/enemies/EnemyFixture.h"

namespace {

class RosterTest : public EnemyStageTest {
 protected:
  // Count walkers spread over rows 2 and 3 of the play area.
  static std::vector<std::string> Walkers(int count) {
    std::vector<std::string> rows(4, std::string(16, '.'));
    for (int i = 0; i < count; ++i) rows[static_cast<size_t>(2 + i / 6)][static_cast<size_t>(2 + 2 * (i % 6))] = 'e';
    return Objects(rows);
  }
  // Reports n defeats and gives the broadcasts each one caused.
  std::vector<std::vector<int>> Defeat(int n) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < n; ++i) {
      Log->Codes.clear();
      Roster().EnemyDefeated();
      out.push_back(Log->Codes);
    }
    return out;
  }
  using Codes = std::vector<std::vector<int>>;
};

// An enemy that notes what it saw of the roster and the board when it was added.
class ProbeEnemy : public TCustomEnemy {
 public:
  void Added() override {
    TMover::Added();
    RosterAtAdded = OwnerRoster;
    BoardAtAdded = Board;
    AddedRan = true;
  }
  TGeltoEnemies* RosterAtAdded = nullptr;
  TGeltoBoard* BoardAtAdded = nullptr;
  bool AddedRan = false;
};

}  // namespace

TEST(EnemyFactory, KindNamesCodesAndPlacements) {
  struct Case { const char* name; int code; bool params, created; } cases[] = {
      {"enemy1", 7, false, true},        {"gyojin1", 8, false, true},       {"hopper1", 9, false, true},
      {"hopper2", 10, false, true},      {"aotuno1", 11, false, false},     {"mogura1", 12, false, false},
      {"karasu1", 13, true, true},       {"banpei1", 14, false, false},     {"keeper1", 15, false, false},
      {"firepole1", 17, true, false},    {"block", 16, true, true},         {"multibrimble1", 20, true, true},
      {"jumpbrimble1", 22, true, false}, {"mogubrimble1", 25, true, false}, {"hasamibrimble1", 27, true, false},
      {"nsmajyo1", 28, true, false},     {"majyo1", 28, true, false},       {"golem1", 30, true, false},
      {"ending_enemy", 32, true, false}, {"Enemy1", 0, false, true},        {"gelto1", 0, false, true},
      {"", 0, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EnemyKindCode(c.name), c.code);
    EXPECT_EQ(PlacedWithParams(c.code), c.params);
    EXPECT_EQ(EditionEnemyKind(c.code), c.created);
  }
  // Codes no map name gives are always created.
  for (int code : {18, 19, 21, 23, 24, 26, 29, 31, 33}) EXPECT_TRUE(EditionEnemyKind(code)) << code;
}

TEST(EnemyFactory, EachKindMakesItsClassOrNothingYet) {
  EXPECT_NE(dynamic_cast<TBrimble*>(NewEnemyOfKind(otBrimble).get()), nullptr);
  EXPECT_NE(dynamic_cast<TBlock*>(NewEnemyOfKind(otBlock).get()), nullptr);
  EXPECT_NE(dynamic_cast<TFirePole*>(NewEnemyOfKind(otFirePole).get()), nullptr);
  // Codes without a class of their own make a walker.
  for (int code : {0, 18, 19, 21, 99}) EXPECT_NE(dynamic_cast<TBrimble*>(NewEnemyOfKind(code).get()), nullptr) << code;
  // The other kinds make their own class, or nothing while it is not written.
  for (int code : {8, 9, 10, 11, 12, 13, 14, 15}) {
    auto e = NewEnemyOfKind(code);
    if (e) {
      EXPECT_EQ(e->TypeCode, code);
    }
    EXPECT_EQ(dynamic_cast<TBrimble*>(e.get()) != nullptr && code != otBrimble, false) << code;
  }
  for (int code : {20, 22, 25, 27, 28, 30, 32})
    EXPECT_EQ(dynamic_cast<TBrimble*>(NewEnemyOfKind(code).get()), nullptr) << code;
}

TEST_F(RosterTest, SpawnsTheEditionsKindsRowByRowAndCountsTheEnemies) {
  LoadStage(Objects({"", "", "", "..e.B.e", "...F.k.y.q", "....Q"}));
  auto walkers = MembersOf<TBrimble>();
  auto blocks = MembersOf<TBlock>();
  ASSERT_EQ(walkers.size(), 2u);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_TRUE(MembersOf<TFirePole>().empty());  // pillars are not played in this edition
  EXPECT_EQ(MembersOf<TKarasu>().size(), 1u);
  EXPECT_EQ(MembersOf<TGyoJin>().size(), 1u);
  EXPECT_EQ(Roster().MemberCount(), 7);
  EXPECT_EQ(walkers[0]->Cell, (TPoint{2, 3}));
  EXPECT_EQ(walkers[1]->Cell, (TPoint{6, 3}));
  EXPECT_EQ(blocks[0]->Cell, (TPoint{4, 3}));
  EXPECT_EQ(blocks[1]->BlockKind, bkRock1);
  EXPECT_EQ(blocks[2]->BlockKind, bkRock2);
  // The walkers and the water monster count, the crow and the blocks do not;
  // a block shares its bias with the next counted enemy.
  EXPECT_EQ(Roster().RemainingCount, 3);
  EXPECT_EQ(Roster().InitialCount, 3);
  EXPECT_EQ(walkers[0]->DepthBias, 10);
  EXPECT_EQ(blocks[0]->DepthBias, 11);
  EXPECT_EQ(walkers[1]->DepthBias, 11);
  EXPECT_EQ(MembersOf<TKarasu>()[0]->DepthBias, 12);
  EXPECT_EQ(MembersOf<TGyoJin>()[0]->DepthBias, 12);
  EXPECT_EQ(blocks[1]->DepthBias, 13);
  for (auto* w : walkers) EXPECT_EQ(Board().IndexOfMoverID(w->ID) >= 0, true);
  for (auto* b : blocks) EXPECT_EQ(b->Board, &Board());
  EXPECT_TRUE(Roster().Active);
}

TEST_F(RosterTest, AMemberSeesItsRosterWhenAddedAndJoinsTheBoardAfter) {
  LoadStage(Objects({}));
  auto* e = Roster().AddNewMember(std::make_unique<ProbeEnemy>());
  ASSERT_TRUE(e->AddedRan);
  EXPECT_EQ(e->RosterAtAdded, &Roster());
  EXPECT_EQ(e->BoardAtAdded, nullptr);
  EXPECT_EQ(e->Board, &Board());
}

TEST_F(RosterTest, OrdinaryStageWarnsAtOneLeftAndClearsAtNone) {
  LoadStage(Walkers(5));
  ASSERT_EQ(Roster().InitialCount, 5);
  EXPECT_EQ(Defeat(5), (Codes{{}, {}, {}, {msgLastEnemy}, {msgAllDefeated}}));
  EXPECT_EQ(Game.Scene->StageClearRequest, 1);
}

struct BossCase {
  int32_t stage;
  int enemies;
  std::vector<std::vector<int>> codes;
};

TEST_F(RosterTest, BossStagesTriggerAtTheirThresholds) {
  const BossCase cases[] = {
      // Four on the eighth stage: one missing to the trigger after the second defeat.
      {7, 4, {{}, {msgLastEnemy}, {msgBossTrigger}, {msgAllDefeated}}},
      // Exactly three: the count runs out first; the trigger never comes.
      {7, 3, {{}, {msgLastEnemy}, {msgAllDefeated}}},
      {13, 3, {{msgLastEnemy}, {msgBossTrigger}, {msgAllDefeated}}},
      // The crow is called at each of the first four defeats.
      {23, 6, {{msgCrowCall}, {msgCrowCall}, {msgCrowCall, msgLastEnemy}, {msgBossTrigger, msgCrowCall}, {},
               {msgAllDefeated}}},
      {28, 4, {{msgLastEnemy}, {msgBossTrigger, msgCrowDismiss}, {}, {msgAllDefeated}}},
      {18, 5, {{}, {}, {msgLastEnemy}, {msgBossTrigger}, {msgAllDefeated}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stage " + std::to_string(c.stage) + ", " + std::to_string(c.enemies) + " enemies");
    LoadStage(Walkers(c.enemies));
    Game.Scene->CurrentStage = c.stage;  // stages past the fixture's table
    EXPECT_EQ(Defeat(c.enemies), c.codes);
    EXPECT_EQ(Roster().BossTriggerSent, c.stage == 7 && c.enemies == 3 ? 0 : 1);
  }
}

TEST_F(RosterTest, AStageLoadStartsTheCountsAndFlagsAfresh) {
  LoadStage(Walkers(4), 7);
  Defeat(3);
  ASSERT_EQ(Roster().BossTriggerSent, 1);
  ASSERT_EQ(Roster().LastOneSent, 1);
  LoadStage(Walkers(2));
  EXPECT_EQ(Roster().BossTriggerSent, 0);
  EXPECT_EQ(Roster().LastOneSent, 0);
  EXPECT_EQ(Roster().GameOver, 0);
  EXPECT_EQ(Roster().InitialCount, 2);
  EXPECT_EQ(MembersOf<TBrimble>().size(), 2u);  // the old stage's enemies are gone
}

TEST_F(RosterTest, AfterTheLastLifeTheStageIsNeverCleared) {
  LoadStage(Walkers(2));
  EXPECT_TRUE(Game.Scene->Broadcast(msgLastLifeLost));
  EXPECT_EQ(Roster().GameOver, 1);
  EXPECT_EQ(Defeat(2), (Codes{{msgLastEnemy}, {}}));
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_EQ(Game.Scene->StageClearRequest, 0);
}

TEST_F(RosterTest, AStageWithoutEnemiesWaitsUntilTheWaveEndsIt) {
  LoadStage(Objects({"", "", "..B"}));
  EXPECT_EQ(Roster().InitialCount, 0);
  EXPECT_EQ(Roster().RemainingCount, 0);
  Game.Frames(3);
  EXPECT_TRUE(Log->Codes.empty());
  Roster().SetNoEnemiesLeft();
  EXPECT_EQ(Log->Codes, (std::vector<int>{msgAllDefeated}));
}

TEST_F(RosterTest, TheBossAndWarningMarksSilenceBothMessages) {
  LoadStage(Walkers(4), 7);
  Roster().MarkBossTriggerSent();
  Roster().MarkLastOneSent();
  EXPECT_EQ(Defeat(4), (Codes{{}, {}, {}, {msgAllDefeated}}));
}

TEST_F(RosterTest, TheStageEndMessageLeavesTheEnemiesToTheRostersClear) {
  LoadStage(Walkers(2));
  auto walkers = MembersOf<TBrimble>();
  Game.Scene->SendToAll(msgStageEnd);
  EXPECT_FALSE(walkers[0]->Dead);
  Game.Scene->EndPlay();
  EXPECT_EQ(Roster().MemberCount(), 0);
  EXPECT_FALSE(Roster().Active);
  for (int i = 0; i < Board().MoverCount(); ++i) EXPECT_EQ(AsEnemy(Board().GetMover(i)), nullptr);
  for (int i = 0; i < Game.Scene->DangoCount(); ++i)
    EXPECT_EQ(dynamic_cast<TCustomEnemy*>(Game.Scene->Dangos(i)), nullptr);
}

TEST_F(RosterTest, TheClearBannerFreezesTheMembers) {
  LoadStage(Walkers(2));
  Roster().PauseEnemies();
  EXPECT_FALSE(Roster().Active);
  auto walkers = MembersOf<TBrimble>();
  const double x = walkers[0]->X, y = walkers[0]->Y;
  Game.Frames(60);
  EXPECT_EQ(walkers[0]->X, x);
  EXPECT_EQ(walkers[0]->Y, y);
}
