/*
 * These tests drive TEnemyCounter through the life of one stage: TallyKinds starts the counter for
 * a stage and turns a list of kind names into sorted enemy rows, the event hooks then change
 * chains, shots and the stage condition, and BuildBonusRows turns that state into bonus rows.
 * TotalPoints adds up the rows that exist at the moment of the call, so the order tally, events,
 * build matters throughout. State carries over from one event to the next, and the table-driven
 * cases therefore take a fresh counter for each entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/EnemyCounter.h"

namespace {

// One event of play as the actors report it.
struct Ev {
  // The kind decides what the two numbers mean. Defeat and Hit carry a type code in a, Mole adds a
  // facing in b, Ordered carries the order value, Block the obstacle kind and Grant a 0 or 1 flag.
  // Miss, Broken and Lotus ignore both numbers.
  enum Kind { Defeat, Mole, Ordered, Hit, Launch, Miss, Block, Broken, Lotus, Grant } kind;
  int a = 0;
  int b = 0;
};

// Feeds the events to the hooks strictly in list order, because several stage rules judge a defeat
// by what came before it. It neither tallies nor builds bonus rows: the caller must call
// TallyKinds first, and BuildBonusRows afterwards if it wants to see rows.
void Play(TEnemyCounter& c, const std::vector<Ev>& events) {
  for (const auto& e : events) {
    switch (e.kind) {
      case Ev::Defeat: c.OnEnemyDefeated(static_cast<uint8_t>(e.a)); break;
      case Ev::Mole: c.OnMoleDefeated(static_cast<uint8_t>(e.a), static_cast<uint8_t>(e.b)); break;
      case Ev::Ordered: c.OnOrderedDefeat(e.a); break;
      case Ev::Hit: c.OnEnemyHit(static_cast<uint8_t>(e.a)); break;
      // The first argument is null, so a launch is described here by its two bytes alone. The
      // second of them tells a front shot (0) from a back shot (1).
      case Ev::Launch: c.OnBallLaunched(nullptr, static_cast<uint8_t>(e.a), static_cast<uint8_t>(e.b)); break;
      case Ev::Miss: c.OnBallMissed(); break;
      case Ev::Block: c.OnBlockHit(e.a); break;
      case Ev::Broken: c.OnBallBroken(); break;
      case Ev::Lotus: c.OnLotusStepped(); break;
      case Ev::Grant: c.GrantConditionBonus(static_cast<uint8_t>(e.a)); break;
    }
  }
}

// Searches the whole table, so the answer doesn't depend on which other bonuses took the earlier
// rows. Used is tested along with the code, so a blank row can't count as a match.
bool HasBonusRow(const TEnemyCounter& c, uint8_t code) {
  for (int i = 0; i < TEnemyCounter::kRows; ++i)
    if (c.BonusRow(i).Used && c.BonusRow(i).Code == code) return true;
  return false;
}

// The two launches differ only in the last number. A shot's direction applies to the defeats that
// follow it until the next launch, so one kBack can cover several defeats.
const Ev kFront{Ev::Launch, 1, 0};
const Ev kBack{Ev::Launch, 1, 1};

}  // namespace

// The blank state isn't all zeros: LotusKept starts at 1 because stepping on a lotus takes it
// away, and LastOrderIndex starts at -1 because 0 is a value that OnOrderedDefeat can store. The
// blank sort key of 99 lies above the keys 0 to 20 that the counted kinds use.
TEST(EnemyCounter, FreshCounterIsBlankForNoStage) {
  TEnemyCounter c;
  EXPECT_EQ(c.Stage, -1);
  EXPECT_EQ(c.ConditionMet, 0);
  EXPECT_EQ(c.LotusKept, 1);
  EXPECT_EQ(c.LastOrderIndex, -1);
  EXPECT_EQ(c.EnemyRowCount, 0);
  for (int i = 0; i < TEnemyCounter::kRows; ++i) {
    EXPECT_EQ(c.EnemyRow(i).SortKey, 99);
    EXPECT_EQ(c.EnemyRow(i).Colour, 0xFFFFFFu);
    EXPECT_EQ(c.BonusRow(i).Used, 0);
  }
  // Rows 0 to 20 are valid. The pair checks one accessor just past the upper end and the other
  // just below the lower one.
  EXPECT_THROW(c.EnemyRow(21), std::out_of_range);
  EXPECT_THROW(c.BonusRow(-1), std::out_of_range);
}

TEST(EnemyCounter, MapCountsEnemyRowsInKeyOrder) {
  TEnemyCounter c;
  // Eleven names give four rows. The three "enemy1" entries merge into one row, while "Enemy1" is
  // left out because the match is case-sensitive; "gelto1", "karasu1", "block" and "chibidama" get
  // no row either. Rows follow the sort key and not the map: "hopper2" comes before "hopper1" in
  // the list, yet lands behind it.
  c.TallyKinds({"gelto1", "hopper2", "enemy1", "enemy1", "karasu1", "block", "gyojin1",
                "Enemy1", "hopper1", "enemy1", "chibidama"},
               3);
  ASSERT_EQ(c.EnemyRowCount, 4);
  struct Row { uint8_t code; const char* caption; int count, unit, total, key; } want[] = {
      {7, "ぶりむ", 3, 100, 300, 0},
      {9, "オレンジ", 1, 200, 200, 1},
      {10, "グレープ", 1, 400, 400, 2},
      {8, "水の怪物", 1, 1200, 1200, 5},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& r = c.EnemyRow(i);
    EXPECT_EQ(r.Used, 1);
    EXPECT_EQ(r.Code, want[i].code);
    EXPECT_EQ(r.Caption, want[i].caption);
    EXPECT_EQ(r.Count, want[i].count);
    EXPECT_EQ(r.UnitPoints, want[i].unit);
    EXPECT_EQ(r.Total, want[i].total);
    EXPECT_EQ(r.SortKey, want[i].key);
    EXPECT_EQ(r.Colour, 0xFFFFFFu);
  }
  EXPECT_EQ(c.EnemyRow(4).Used, 0);
  // 300 + 200 + 400 + 1200 = 2100. Stage 3 already starts with its condition met, but those points
  // don't count until the bonus rows are built.
  EXPECT_EQ(c.TotalPoints(), 2100);
}

// Each kind is tallied alone so that row 0 must be its row; in a mixed list the key wouldn't
// settle the place, since five of these kinds share key 20. Giving every name twice makes Total
// differ from UnitPoints, which shows that the count is multiplied in: two "mogura1" come to 1200.
TEST(EnemyCounter, EveryCountedKindHasItsCodeCaptionPointsAndKey) {
  struct Case { const char* kind; uint8_t code; const char* caption; int points, key; } cases[] = {
      {"enemy1", 7, "ぶりむ", 100, 0},          {"hopper1", 9, "オレンジ", 200, 1},
      {"hopper2", 10, "グレープ", 400, 2},       {"keeper1", 15, "キーパーきのこ", 800, 3},
      {"mogura1", 12, "もぐら", 600, 4},         {"gyojin1", 8, "水の怪物", 1200, 5},
      {"aotuno1", 11, "青つの", 1800, 6},        {"firepole1", 17, "炎の柱", 1000, 7},
      {"banpei1", 14, "番兵", 2000, 8},          {"multibrimble1", 20, "列ぶりむ", 5000, 20},
      {"jumpbrimble1", 22, "飛びぶりむ", 5000, 20}, {"mogubrimble1", 25, "もぐらぶりむ", 5000, 20},
      {"hasamibrimble1", 27, "カメぶりむ", 5000, 20}, {"majyo1", 35, "魔女", 10000, 19},
      {"golem1", 37, "ゴーレム", 20000, 20}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    TEnemyCounter c;
    c.TallyKinds({k.kind, k.kind}, 0);
    ASSERT_EQ(c.EnemyRowCount, 1);
    EXPECT_EQ(c.EnemyRow(0).Code, k.code);
    EXPECT_EQ(c.EnemyRow(0).Caption, k.caption);
    EXPECT_EQ(c.EnemyRow(0).Count, 2);
    EXPECT_EQ(c.EnemyRow(0).UnitPoints, k.points);
    EXPECT_EQ(c.EnemyRow(0).Total, 2 * k.points);
    EXPECT_EQ(c.EnemyRow(0).SortKey, k.key);
  }
}

// One name yields two rows here. The crow row is worth 0 points and so leaves the total at 5000.
// It comes from the fake witch's name, not from a crow on the map: "karasu1" gets no row in the
// key-order test above.
TEST(EnemyCounter, FakeWitchAddsTheCrowRowFirst) {
  TEnemyCounter c;
  c.TallyKinds({"nsmajyo1"}, 23);
  ASSERT_EQ(c.EnemyRowCount, 2);
  EXPECT_EQ(c.EnemyRow(0).Code, 36);
  EXPECT_EQ(c.EnemyRow(0).Caption, "からす");
  EXPECT_EQ(c.EnemyRow(0).Total, 0);
  EXPECT_EQ(c.EnemyRow(0).SortKey, 19);
  EXPECT_EQ(c.EnemyRow(1).Code, 34);
  EXPECT_EQ(c.EnemyRow(1).Caption, "にせ魔女");
  EXPECT_EQ(c.EnemyRow(1).Total, 5000);
}

// Both counts are kept whatever the stage: stage 20 has a rule about horns only, yet its guards
// are counted too. The rules of stages 20 and 27 need these numbers to know how many must be hit
// before the first one falls.
TEST(EnemyCounter, BlueHornsAndGuardsAreCountedOnTheMap) {
  TEnemyCounter c;
  c.TallyKinds({"aotuno1", "banpei1", "aotuno1", "aotuno1", "banpei1"}, 20);
  EXPECT_EQ(c.BlueHornsOnMap, 3);
  EXPECT_EQ(c.GuardsOnMap, 2);
}

// The first stage is made as dirty as possible, with a back attack, a miss, a granted row and
// built bonus rows, so that anything surviving the second TallyKinds would show.
TEST(EnemyCounter, ANewTallyStartsAfresh) {
  TEnemyCounter c;
  c.TallyKinds({"enemy1"}, 4);
  Play(c, {kBack, {Ev::Defeat, 7}, {Ev::Miss}, {Ev::Grant, 1}});
  c.BuildBonusRows();
  c.TallyKinds({"hopper1"}, 5);
  EXPECT_EQ(c.Stage, 5);
  EXPECT_EQ(c.EnemyRowCount, 1);
  EXPECT_EQ(c.EnemyRow(0).Code, 9);
  EXPECT_EQ(c.BonusRowCount, 0);
  EXPECT_EQ(c.Misses, 0);
  EXPECT_EQ(c.MaxChain, 0);
  EXPECT_EQ(c.BackAttackDefeats, 0);
  EXPECT_EQ(c.LastDefeatedCode, 0);
  // This 1 is the preset of stage 5 and no leftover from stage 4. The 200 points below are
  // likewise the one "hopper1" alone.
  EXPECT_EQ(c.ConditionMet, 1);
  EXPECT_EQ(c.TotalPoints(), 200);
}

// Stages that start as met can lose the condition during play. The others start unmet and must
// earn it: 16 and 17 by counting moles, 25 by counting guards, 7 by a grant. Stages 0 and 6 also
// start at 0, although a kept lotus still gives them the row at the tally.
TEST(EnemyCounter, ConditionPresetByStage) {
  for (int s = -1; s <= 31; ++s) {
    bool met = (s >= 1 && s <= 5) || (s >= 9 && s <= 15) || (s >= 18 && s <= 24) ||
               (s >= 26 && s <= 29);
    TEnemyCounter c;
    c.TallyKinds({}, s);
    EXPECT_EQ(c.ConditionMet, met ? 1 : 0) << s;
  }
}

// Two defeats in a row give 500 points, three 1000, four 2000, and five or more stay at 3000,
// while the caption keeps showing the true length: a chain of 12 still pays 3000 but reads 12. A
// single defeat is no chain and gets no row.
TEST(EnemyCounter, ChainBonusByLongestChain) {
  struct Case { int chain; bool row; int points; const char* caption; } cases[] = {
      {0, false, 0, ""},         {1, false, 0, ""},
      {2, true, 500, "連続2回ヒット"}, {3, true, 1000, "連続3回ヒット"},
      {4, true, 2000, "連続4回ヒット"}, {5, true, 3000, "連続5回ヒット"},
      {9, true, 3000, "連続9回ヒット"}, {12, true, 3000, "連続12回ヒット"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.chain);
    TEnemyCounter c;
    c.TallyKinds({}, 30);  // no condition row on this stage
    for (int i = 0; i < k.chain; ++i) c.OnEnemyDefeated(7);
    c.OnBallMissed();
    // This extra defeat leaves the current chain at 1, so the row can only be right if it is built
    // from the longest chain. For the entry with chain 0 it makes the longest chain 1, which is
    // still too short for a row.
    c.OnEnemyDefeated(7);
    c.BuildBonusRows();
    ASSERT_EQ(c.BonusRowCount, k.row ? 1 : 0);
    if (k.row) {
      EXPECT_EQ(c.BonusRow(0).Code, tcChainBonus);
      EXPECT_EQ(c.BonusRow(0).Caption, k.caption);
      EXPECT_EQ(c.BonusRow(0).Total, k.points);
      EXPECT_EQ(c.BonusRow(0).Colour, 0xFFE2B1u);
    }
  }
}

TEST(EnemyCounter, MissesAndBrokenBallsEndTheChain) {
  TEnemyCounter c;
  c.TallyKinds({}, 30);
  // The chain runs 1, 2, then 0 at the broken ball, 1, then 0 at the miss, and 1, 2, 3 over the
  // mole, the ordered defeat and the last plain one. All three defeat hooks extend the same chain,
  // even an ordered defeat reported with 0.
  Play(c, {{Ev::Defeat, 7}, {Ev::Defeat, 7}, {Ev::Broken}, {Ev::Defeat, 7}, {Ev::Miss},
           {Ev::Mole, 12, 1}, {Ev::Ordered, 0}, {Ev::Defeat, 7}});
  EXPECT_EQ(c.Chain, 3);
  EXPECT_EQ(c.MaxChain, 3);
  // A broken ball ends the chain without counting as a miss.
  EXPECT_EQ(c.Misses, 1);
  EXPECT_EQ(c.BallBroken, 1);
}

TEST(EnemyCounter, BackAttackRowCountsDefeatsAfterABackShot) {
  TEnemyCounter c;
  c.TallyKinds({}, 30);
  // Two defeats follow the first back shot, one follows the front shot and two the last back shot,
  // which makes 4 back attacks at 500 points each, or 2000. Moles and ordered defeats count as
  // well.
  Play(c, {kBack, {Ev::Defeat, 7}, {Ev::Defeat, 9}, kFront, {Ev::Defeat, 7}, kBack,
           {Ev::Mole, 12, 3}, {Ev::Ordered, 1}});
  EXPECT_EQ(c.Shots, 3);
  EXPECT_EQ(c.LastShotDir, 1);
  c.BuildBonusRows();
  ASSERT_TRUE(HasBonusRow(c, tcBackAttackBonus));
  // The row sits at index 1 because the five defeats without a miss also made a chain row, which
  // comes first.
  EXPECT_EQ(c.BonusRow(1).Caption, "バックアタック 4回");
  EXPECT_EQ(c.BonusRow(1).Total, 2000);
  EXPECT_EQ(c.BonusRow(1).Colour, 0x6B6BFFu);
}

TEST(EnemyCounter, BonusRowsShowChainBackAttackConditionFairy) {
  TEnemyCounter c;
  c.TallyKinds({"enemy1"}, 3);
  Play(c, {kBack, {Ev::Defeat, 7}, {Ev::Defeat, 7}});
  // The fairy is checked before the rows are built, yet its row still comes last. The order is
  // fixed by the sort keys 0 to 3.
  c.CheckFairyBonus();
  c.BuildBonusRows();
  ASSERT_EQ(c.BonusRowCount, 4);
  uint8_t codes[] = {tcChainBonus, tcBackAttackBonus, tcConditionBonus, tcFairyBonus};
  int keys[] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.BonusRow(i).Code, codes[i]) << i;
    EXPECT_EQ(c.BonusRow(i).SortKey, keys[i]) << i;
    EXPECT_EQ(c.BonusRow(i).Count, 1) << i;
  }
  EXPECT_EQ(c.BonusRow(3).Caption, "妖精ボーナス");
  EXPECT_EQ(c.BonusRow(3).Total, 10000);
  EXPECT_EQ(c.BonusRow(3).Colour, 0xFFB1FFu);
  EXPECT_EQ(c.BonusRow(2).Caption, "条件:すべてバックアタック");
  EXPECT_EQ(c.BonusRow(2).Total, 8000);
  EXPECT_EQ(c.BonusRow(2).Colour, 0x6BFF8Fu);
  // One walker on the map gives 100 even though two defeats were played: enemy points come from
  // the tally and not from the defeats. The chain of two adds 500, two back attacks 1000, the
  // condition 8000 and the fairy 10000, in all 19600.
  EXPECT_EQ(c.TotalPoints(), 100 + 500 + 1000 + 8000 + 10000);
}

// Three walkers make 300, the chain of three 1000 and the first stage's condition 5000. The front
// shot earns no back attack row, and without a call to CheckFairyBonus there are no fairy points.
TEST(EnemyCounter, ThreeWalkersAChainOfThreeAndTheFirstStagesCondition) {
  TEnemyCounter c;
  c.TallyKinds({"enemy1", "enemy1", "enemy1"}, 1);
  Play(c, {kFront, {Ev::Defeat, 7}, {Ev::Defeat, 7}, {Ev::Defeat, 7}});
  c.BuildBonusRows();
  EXPECT_EQ(c.TotalPoints(), 6300);
}

TEST(EnemyCounter, FairyBonusNeverFromStageTwentyFive) {
  struct Case { int stage; uint8_t fairy; } cases[] = {{-1, 1}, {0, 1}, {24, 1}, {25, 0}, {30, 0}};
  for (const auto& k : cases) {
    TEnemyCounter c;
    c.TallyKinds({}, k.stage);
    c.CheckFairyBonus();
    // Calling it twice must change nothing: the bonus is a flag that stays at 1, not a count.
    c.CheckFairyBonus();
    EXPECT_EQ(c.FairyBonus, k.fairy) << k.stage;
  }
}

// Both functions are static and need no tally. Stages 2 to 7 and 9 pay 8000, the other stages
// listed 5000. Stages 30 and 45 show the general text used where a stage has none of its own;
// having a text doesn't mean a row is granted, as stage 30 never gets one in the rules table
// below.
TEST(EnemyCounter, ConditionTextsAndPoints) {
  struct Case { int stage; const char* text; int points; } cases[] = {
      {0, "条件:はすを踏まない", 5000},          {1, "条件:オレンジを先に", 5000},
      {2, "条件:ぶりむを先に", 8000},            {3, "条件:すべてバックアタック", 8000},
      {4, "条件:玉を外さない", 8000},            {5, "条件:岩に玉を当てない", 8000},
      {6, "条件:はすを踏まない", 8000},          {7, "条件:前から順番に", 8000},
      {9, "条件:前から順番に", 8000},            {10, "条件:すべてバックアタックで倒す", 5000},
      {11, "条件:きのこを後から倒す", 5000},     {12, "条件:水の怪物を先に倒す", 5000},
      {14, "条件:すべて組で倒す", 5000},         {15, "条件:もぐらを先に倒す", 5000},
      {16, "条件:右向きのもぐらを５匹", 5000},   {17, "条件:左向きのもぐらを５匹", 5000},
      {19, "条件:もぐらに当てずにクリア", 5000}, {20, "条件:１回ずつ当ててから青つのを倒す", 5000},
      {21, "条件:青つのを先に倒す", 5000},       {22, "条件:柱に玉を当てないでクリア", 5000},
      {24, "条件:玉を壊されずにクリア", 5000},   {25, "条件:番兵２匹をバックアタックで倒す", 5000},
      {26, "条件:番兵を先に倒す", 5000},         {27, "条件:１回ずつ当ててから番兵を倒す", 5000},
      {28, "条件:玉を壊されずにクリア", 5000},   {29, "条件:玉を壊されずにクリア", 5000},
      {30, "条件ボーナス", 5000},                {45, "条件ボーナス", 5000}};
  for (const auto& k : cases) {
    EXPECT_EQ(TEnemyCounter::ConditionText(k.stage), k.text) << k.stage;
    EXPECT_EQ(TEnemyCounter::ConditionPoints(k.stage), k.points) << k.stage;
  }
}

// Each stage's rule: the events of a stage and whether its condition row is
// granted at the tally.
TEST(EnemyCounter, StageRulesDecideTheConditionRow) {
  // The table pairs a passing with a failing run for many of the rules. Rules about order look
  // back at earlier defeats: on stage 12, code 8 then 7 keeps the condition, 7 then 8 loses it.
  // Stages 20 and 27 compare hits with the number on the map: with two horns, a defeat after only
  // one hit fails, and hitting the second horn later doesn't repair it.
  struct Case {
    const char* what;
    int stage;
    // The place of an event in the list can decide the outcome. On stage 5 a rock hit is judged at
    // the next defeat, so one after the last defeat does no harm, while on stage 4 a miss costs
    // the condition even after the last defeat.
    std::vector<Ev> events;
    // On a counting stage, events that don't fit are passed over and reset nothing: stage 16 is
    // granted with five moles facing 3 although one facing 1 came between, and stage 25 with two
    // guards by back attacks although another fell to a front shot.
    bool granted;
  } cases[] = {
      {"lotus kept on 0", 0, {{Ev::Defeat, 7}}, true},
      {"lotus stepped on 0", 0, {{Ev::Lotus}}, false},
      {"lotus stepped on 6", 6, {{Ev::Lotus}}, false},
      {"lotus stepped on 1 changes nothing", 1, {{Ev::Lotus}}, true},
      {"1: others before walkers", 1, {{Ev::Defeat, 9}, {Ev::Defeat, 7}, {Ev::Defeat, 7}}, true},
      {"1: hopper after a walker", 1, {{Ev::Defeat, 7}, {Ev::Defeat, 9}}, false},
      {"2: hoppers last", 2, {{Ev::Defeat, 7}, {Ev::Defeat, 9}, {Ev::Defeat, 10}}, true},
      {"2: walker after a hopper", 2, {{Ev::Defeat, 10}, {Ev::Defeat, 7}}, false},
      {"3: all back attacks", 3, {kBack, {Ev::Defeat, 7}, {Ev::Defeat, 7}}, true},
      {"3: one front shot", 3, {kBack, {Ev::Defeat, 7}, kFront, {Ev::Defeat, 7}}, false},
      {"4: no miss", 4, {{Ev::Defeat, 7}}, true},
      {"4: one miss", 4, {{Ev::Miss}, {Ev::Defeat, 7}}, false},
      {"4: one miss after the last defeat", 4, {{Ev::Defeat, 7}, {Ev::Miss}}, false},
      {"5: rock hit before a defeat", 5, {{Ev::Block, 2}, {Ev::Defeat, 7}}, false},
      {"5: other obstacle kind", 5, {{Ev::Block, 0}, {Ev::Defeat, 7}}, true},
      {"5: rock hit after the last defeat", 5, {{Ev::Defeat, 7}, {Ev::Block, 3}}, true},
      {"22: pillar hit", 22, {{Ev::Block, 1}, {Ev::Defeat, 7}}, false},
      {"22: rock hit", 22, {{Ev::Block, 2}, {Ev::Defeat, 7}}, true},
      {"7: starts unmet", 7, {{Ev::Defeat, 20}}, false},
      {"7: the train grants it", 7, {{Ev::Grant, 1}}, true},
      {"7: the train refuses", 7, {{Ev::Grant, 0}}, false},
      {"8: ordered jumpers", 8, {{Ev::Ordered, 1}, {Ev::Ordered, 1}}, false},
      {"9: ordered jumpers", 9, {{Ev::Ordered, 1}, {Ev::Ordered, 1}}, true},
      {"9: jumpers out of order", 9, {{Ev::Ordered, 0}, {Ev::Ordered, 1}}, false},
      {"10: never failed", 10, {kFront, {Ev::Defeat, 7}, {Ev::Miss}}, true},
      {"11: keepers last", 11, {{Ev::Defeat, 7}, {Ev::Defeat, 15}}, true},
      {"11: walker after a keeper", 11, {{Ev::Defeat, 15}, {Ev::Defeat, 7}}, false},
      {"12: first defeat never fails", 12, {{Ev::Defeat, 8}, {Ev::Defeat, 7}}, true},
      {"12: water monster first of any kind", 12, {{Ev::Defeat, 7}}, true},
      {"12: water monster after a walker", 12, {{Ev::Defeat, 7}, {Ev::Defeat, 8}}, false},
      {"15: moles first", 15, {{Ev::Mole, 12, 1}, {Ev::Mole, 12, 3}, {Ev::Defeat, 7}}, true},
      {"15: mole after a walker", 15, {{Ev::Defeat, 7}, {Ev::Mole, 12, 1}}, false},
      {"16: five right-facing moles", 16,
       {{Ev::Mole, 12, 3}, {Ev::Mole, 12, 3}, {Ev::Mole, 12, 1}, {Ev::Mole, 12, 3},
        {Ev::Mole, 12, 3}, {Ev::Mole, 12, 3}}, true},
      {"16: four right-facing moles", 16,
       {{Ev::Mole, 12, 3}, {Ev::Mole, 12, 3}, {Ev::Mole, 12, 3}, {Ev::Mole, 12, 3},
        {Ev::Mole, 12, 1}}, false},
      {"17: five left-facing moles", 17,
       {{Ev::Mole, 12, 1}, {Ev::Mole, 12, 1}, {Ev::Mole, 12, 1}, {Ev::Mole, 12, 1},
        {Ev::Mole, 12, 1}}, true},
      {"18: no mole defeated", 18, {{Ev::Defeat, 25}}, true},
      {"18: a mole defeated", 18, {{Ev::Mole, 12, 2}}, false},
      {"19: a mole defeated", 19, {{Ev::Mole, 12, 2}}, false},
      {"20: every horn hit first", 20,
       {{Ev::Hit, 11}, {Ev::Hit, 11}, {Ev::Defeat, 11}, {Ev::Defeat, 11}}, true},
      {"20: a horn defeated before the other was hit", 20,
       {{Ev::Hit, 11}, {Ev::Defeat, 11}, {Ev::Hit, 11}, {Ev::Defeat, 11}}, false},
      {"21: horns first", 21, {{Ev::Defeat, 11}, {Ev::Defeat, 11}, {Ev::Defeat, 7}}, true},
      {"21: horn after a walker", 21, {{Ev::Defeat, 7}, {Ev::Defeat, 11}}, false},
      {"23: ball kept", 23, {{Ev::Defeat, 34}}, true},
      {"23: ball broken", 23, {{Ev::Broken}}, false},
      {"29: ball broken", 29, {{Ev::Broken}}, false},
      {"27: ball broken changes nothing", 27, {{Ev::Broken}}, true},
      {"25: two guards by back attacks", 25,
       {kBack, {Ev::Defeat, 14}, kFront, {Ev::Defeat, 14}, kBack, {Ev::Defeat, 14}}, true},
      {"25: one guard by a back attack", 25,
       {kBack, {Ev::Defeat, 14}, kFront, {Ev::Defeat, 14}}, false},
      {"25: back attacks on walkers", 25, {kBack, {Ev::Defeat, 7}, {Ev::Defeat, 7}}, false},
      {"26: guards first", 26, {{Ev::Defeat, 14}, {Ev::Defeat, 7}}, true},
      {"26: guard after a walker", 26, {{Ev::Defeat, 7}, {Ev::Defeat, 14}}, false},
      {"27: every guard hit first", 27,
       {{Ev::Hit, 14}, {Ev::Hit, 14}, {Ev::Defeat, 14}, {Ev::Defeat, 14}}, true},
      {"27: a guard defeated unhit", 27, {{Ev::Hit, 14}, {Ev::Defeat, 14}}, false},
      {"30: no condition row", 30, {}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TEnemyCounter c;
    // Stages 20 and 27 count two horns and two guards on their map.
    if (k.stage == 20) c.TallyKinds({"aotuno1", "aotuno1"}, k.stage);
    else if (k.stage == 27) c.TallyKinds({"banpei1", "banpei1"}, k.stage);
    else c.TallyKinds({"enemy1"}, k.stage);
    Play(c, k.events);
    c.BuildBonusRows();
    // The row is looked up by code because chain and back attack rows may stand before it, as in
    // the case of stage 3 with back attacks only, where it is the third row.
    EXPECT_EQ(HasBonusRow(c, tcConditionBonus), k.granted);
  }
}

// A hit is counted only where the stage has a rule for it: type 11 on stage 20 and type 14 on
// stage 27. The swapped pairs show that both stage and type must match.
TEST(EnemyCounter, HitsCountOnlyForTheirStageAndKind) {
  struct Case { int stage; uint8_t type; int horns, guards; } cases[] = {
      {20, 11, 1, 0}, {20, 14, 0, 0}, {27, 14, 0, 1}, {27, 11, 0, 0}, {5, 11, 0, 0}};
  for (const auto& k : cases) {
    TEnemyCounter c;
    c.TallyKinds({}, k.stage);
    c.OnEnemyHit(k.type);
    EXPECT_EQ(c.BlueHornHits, k.horns) << k.stage << "/" << int(k.type);
    EXPECT_EQ(c.GuardHits, k.guards) << k.stage << "/" << int(k.type);
  }
}

// Each entry lists the expected count for obstacle kinds 0 to 3. Stage 5 counts kinds 2 and 3,
// stage 22 counts kinds 0 and 1, and the stages without such a rule tried here, 0 and 23, count
// all four.
TEST(EnemyCounter, BlockHitsCountByStageAndKind) {
  struct Case { int stage; int kinds[4]; } cases[] = {
      {5, {0, 0, 1, 1}}, {22, {1, 1, 0, 0}}, {0, {1, 1, 1, 1}}, {23, {1, 1, 1, 1}}};
  for (const auto& k : cases) {
    for (int kind = 0; kind < 4; ++kind) {
      TEnemyCounter c;
      c.TallyKinds({}, k.stage);
      c.OnBlockHit(kind);
      EXPECT_EQ(c.BlockHits, k.kinds[kind]) << k.stage << "/" << kind;
    }
  }
}

TEST(EnemyCounter, LastDefeatedCodeFollowsEachHook) {
  TEnemyCounter c;
  c.TallyKinds({}, 0);
  c.OnEnemyDefeated(9);
  EXPECT_EQ(c.LastDefeatedCode, 9);
  c.OnMoleDefeated(12, 1);
  EXPECT_EQ(c.LastDefeatedCode, 12);
  // OnOrderedDefeat is given no type code and records 19 itself; its argument goes to
  // LastOrderIndex, where 0 differs from the blank -1.
  c.OnOrderedDefeat(0);
  EXPECT_EQ(c.LastDefeatedCode, 19);
  EXPECT_EQ(c.LastOrderIndex, 0);
  c.OnBallShown();
  c.OnRiderDefeat();
  EXPECT_EQ(c.BallShown, 1);
  EXPECT_EQ(c.RiderDefeats, 1);
}

// Stage 7 starts unmet, so the row can come only from the grant. The build that follows must leave
// exactly one condition row, or the 8000 points would be paid twice on top of the 5000 for the
// enemy.
TEST(EnemyCounter, ConditionGrantedDuringPlayStaysForTheTally) {
  TEnemyCounter c;
  c.TallyKinds({"multibrimble1"}, 7);
  c.GrantConditionBonus(1);
  c.BuildBonusRows();
  EXPECT_EQ(c.BonusRowCount, 1);
  EXPECT_EQ(c.BonusRow(0).Caption, "条件:前から順番に");
  EXPECT_EQ(c.TotalPoints(), 5000 + 8000);
}

// Every grant adds a row at once, without a build and without looking for an earlier one. Once 21
// rows are full, the last four grants are dropped without an exception, so the total stops at
// 168000.
TEST(EnemyCounter, BonusRowsStopAtTwentyOne) {
  TEnemyCounter c;
  c.TallyKinds({}, 7);
  for (int i = 0; i < 25; ++i) c.GrantConditionBonus(1);
  EXPECT_EQ(c.BonusRowCount, 21);
  EXPECT_EQ(c.TotalPoints(), 21 * 8000);
}
