/*
 * Keeps the score sheet of one stage. TallyKinds starts it: it stores the stage, blanks both row
 * lists and the counters, turns the kind names into tally codes and sorts the enemy rows. During
 * play the defeat, hit, ball and lotus hooks move counters and flags, with the rules of a stage's
 * condition spread over them and chosen by Stage. BuildBonusRows then turns those counters into
 * bonus rows, and TotalPoints adds up the used rows of both lists.
 */
#include "game/EnemyCounter.h"

#include <algorithm>
#include <string_view>

#include "framework/PavikSort.h"
#include "game/GeltoBoard.h"
#include "game/Mover.h"
#include "sprites/BgMap.h"

namespace {

struct CodeRow {
  uint8_t code;
  const char* caption;
  int32_t points;
  int32_t sortKey;
};

// Codes are unique here, so the first match in FindCode is the one match. Several rows share sort
// key 20, and codes 35 and 36 share 19, so SortKey alone does not settle their order.
constexpr CodeRow kCodes[] = {
    {7, "ぶりむ", 100, 0},          {9, "オレンジ", 200, 1},
    {10, "グレープ", 400, 2},       {15, "キーパーきのこ", 800, 3},
    {12, "もぐら", 600, 4},         {8, "水の怪物", 1200, 5},
    {11, "青つの", 1800, 6},        {17, "炎の柱", 1000, 7},
    {14, "番兵", 2000, 8},          {20, "列ぶりむ", 5000, 20},
    {22, "飛びぶりむ", 5000, 20},   {25, "もぐらぶりむ", 5000, 20},
    {27, "カメぶりむ", 5000, 20},   {36, "からす", 0, 19},
    {34, "にせ魔女", 5000, 20},     {35, "魔女", 10000, 19},
    {37, "ゴーレム", 20000, 20},
};

const CodeRow* FindCode(uint8_t code) {
  for (const auto& row : kCodes)
    if (row.code == code) return &row;
  return nullptr;
}

// The object-layer kinds that count, and the tally codes each adds.
struct KindRow {
  const char* kind;
  uint8_t first;
  uint8_t second;  // 0: none
};

// Matched by exact name. A kind with two codes fills two rows: nsmajyo1 counts 36 for 0 points and
// 34 for 5000. The table yields 17 different codes, which fit in the 21 rows.
constexpr KindRow kKinds[] = {
    {"enemy1", 7, 0},          {"hopper1", 9, 0},        {"hopper2", 10, 0},
    {"keeper1", 15, 0},        {"mogura1", 12, 0},       {"gyojin1", 8, 0},
    {"aotuno1", 11, 0},        {"firepole1", 17, 0},     {"banpei1", 14, 0},
    {"multibrimble1", 20, 0},  {"jumpbrimble1", 22, 0},  {"mogubrimble1", 25, 0},
    {"hasamibrimble1", 27, 0}, {"nsmajyo1", 36, 34},     {"majyo1", 35, 0},
    {"golem1", 37, 0},
};

struct ConditionRow {
  int first, last;
  const char* text;
  int32_t points;
};

// Ranges include both ends and cover stages 0 to 29 without gap or overlap. A stage outside them
// gets the fallback text and 5000 points from ConditionText and ConditionPoints.
constexpr ConditionRow kConditions[] = {
    {0, 0, "条件:はすを踏まない", 5000},
    {1, 1, "条件:オレンジを先に", 5000},
    {2, 2, "条件:ぶりむを先に", 8000},
    {3, 3, "条件:すべてバックアタック", 8000},
    {4, 4, "条件:玉を外さない", 8000},
    {5, 5, "条件:岩に玉を当てない", 8000},
    {6, 6, "条件:はすを踏まない", 8000},
    {7, 9, "条件:前から順番に", 8000},
    {10, 10, "条件:すべてバックアタックで倒す", 5000},
    {11, 11, "条件:きのこを後から倒す", 5000},
    {12, 12, "条件:水の怪物を先に倒す", 5000},
    {13, 14, "条件:すべて組で倒す", 5000},
    {15, 15, "条件:もぐらを先に倒す", 5000},
    {16, 16, "条件:右向きのもぐらを５匹", 5000},
    {17, 17, "条件:左向きのもぐらを５匹", 5000},
    {18, 19, "条件:もぐらに当てずにクリア", 5000},
    {20, 20, "条件:１回ずつ当ててから青つのを倒す", 5000},
    {21, 21, "条件:青つのを先に倒す", 5000},
    {22, 22, "条件:柱に玉を当てないでクリア", 5000},
    {23, 24, "条件:玉を壊されずにクリア", 5000},
    {25, 25, "条件:番兵２匹をバックアタックで倒す", 5000},
    {26, 26, "条件:番兵を先に倒す", 5000},
    {27, 27, "条件:１回ずつ当ててから番兵を倒す", 5000},
    {28, 29, "条件:玉を壊されずにクリア", 5000},
};

const ConditionRow* FindCondition(int32_t stage) {
  for (const auto& row : kConditions)
    if (stage >= row.first && stage <= row.last) return &row;
  return nullptr;
}

constexpr TTallyColour kFairyColour = 0xFFB1FF;
constexpr TTallyColour kChainColour = 0xFFE2B1;
constexpr TTallyColour kBackAttackColour = 0x6B6BFF;
constexpr TTallyColour kConditionColour = 0x6BFF8F;

// Points add up in 32 bits and wrap, as the tally always did; a layer full of
// bosses must not overflow into undefined arithmetic.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The first row not in use; null when all are.
TEnemyCounterRec* FirstFreeRow(std::vector<TEnemyCounterRec>& rows) {
  for (auto& row : rows)
    if (!row.Used) return &row;
  return nullptr;
}

// The difference is taken in 64 bits, so it cannot overflow. Blank rows carry key 99, above the
// table's highest key of 20, which keeps them apart from the rows in use.
void SortRows(std::vector<TEnemyCounterRec>& rows) {
  PavikQuickSort(rows, [](const TEnemyCounterRec& a, const TEnemyCounterRec& b) {
    return static_cast<int64_t>(a.SortKey) - b.SortKey;
  });
}

}  // namespace

void TEnemyCounterRec::Blank() {
  Caption.clear();
  Code = 0;
  Count = 0;
  SortKey = 99;
  Used = 0;
  // Has to go back to 0 because CountEnemy adds to it; UnitPoints is overwritten whenever a row is
  // filled.
  Total = 0;
  Colour = 0xFFFFFF;
}

TEnemyCounter::TEnemyCounter() : EnemyRows(kRows), BonusRows(kRows) {
  // Set before ResetAll, which presets the condition from Stage; -1 matches no stage, so
  // ConditionMet starts at 0.
  Stage = -1;
  ResetAll();
}

void TEnemyCounter::ResetAll() {
  for (auto& row : EnemyRows) row.Blank();
  for (auto& row : BonusRows) row.Blank();
  EnemyRowCount = 0;
  BonusRowCount = 0;
  ResetCounters();
}

// A 1 means the condition holds until a hook breaks it. A 0 means it has to be earned, as in stage
// 25, where the second back attack on code 14 sets it.
uint8_t TEnemyCounter::ConditionPreset(int32_t Stage) {
  // Stages 0 and 6 go by LotusKept; 7, 8, 16, 17 and 25 are won by an event.
  if ((Stage >= 1 && Stage <= 5) || (Stage >= 9 && Stage <= 15) ||
      (Stage >= 18 && Stage <= 24) || (Stage >= 26 && Stage <= 29))
    return 1;
  return 0;
}

// Clears the counts taken from the map as well, so it has to run before CountKind. Run later, it
// would make stages 20 and 27 compare hits with 0.
void TEnemyCounter::ResetCounters() {
  FairyBonus = 0;
  LotusKept = 1;
  Chain = 0;
  Shots = 0;
  MaxChain = 0;
  BallBroken = 0;
  BallShown = 0;
  Misses = 0;
  LastShotDir = 0;
  LastShotBackAttack = 0;
  BackAttackDefeats = 0;
  ConditionMet = ConditionPreset(Stage);
  LastDefeatedCode = 0;
  MoleCount = 0;
  BlueHornsOnMap = 0;
  BlueHornHits = 0;
  BlockHits = 0;
  GuardBackAttacks = 0;
  GuardsOnMap = 0;
  GuardHits = 0;
  LastOrderIndex = -1;
  RiderDefeats = 0;
}

std::string TEnemyCounter::CaptionOfCode(uint8_t Code) {
  const CodeRow* row = FindCode(Code);
  return row ? row->caption : "";
}

int32_t TEnemyCounter::SortKeyOfCode(uint8_t Code) {
  const CodeRow* row = FindCode(Code);
  return row ? row->sortKey : 99;
}

int32_t TEnemyCounter::PointsOfCode(uint8_t Code) {
  const CodeRow* row = FindCode(Code);
  return row ? row->points : 0;
}

void TEnemyCounter::CountEnemy(uint8_t Code) {
  TEnemyCounterRec* target = nullptr;
  for (auto& row : EnemyRows) {
    // Used rows fill the list from the front while counting, so the first unused row ends the
    // search.
    if (!row.Used) break;
    if (row.Code == Code) {
      target = &row;
      break;
    }
  }
  if (!target) {
    target = FirstFreeRow(EnemyRows);
    if (target) ++EnemyRowCount;
  }
  // All 21 rows hold other kinds: this enemy is not counted.
  if (!target) return;
  target->Caption = CaptionOfCode(Code);
  target->Code = Code;
  target->SortKey = SortKeyOfCode(Code);
  target->Count += 1;
  target->UnitPoints = PointsOfCode(Code);
  // Grows by one enemy at a time: three of code 12 bring it to 600, 1200 and then 1800.
  target->Total = WrapAdd(target->Total, target->UnitPoints);
  target->Colour = 0xFFFFFF;
  target->Used = 1;
}

// Names missing from the table add nothing. The counts of codes 11 and 14 taken here are what
// stages 20 and 27 later compare hits with.
void TEnemyCounter::CountKind(const std::string& Kind) {
  for (const auto& k : kKinds) {
    if (Kind != k.kind) continue;
    if (k.first == 11) ++BlueHornsOnMap;
    if (k.first == 14) ++GuardsOnMap;
    CountEnemy(k.first);
    if (k.second) CountEnemy(k.second);
    return;
  }
}

void TEnemyCounter::TallyKinds(const std::vector<std::string>& KindNames, int32_t NewStage) {
  // The stage goes in first because ResetAll presets the condition from it. Sorting waits for the
  // last kind, since CountEnemy relies on the used rows standing in front.
  Stage = NewStage;
  ResetAll();
  for (const auto& kind : KindNames) CountKind(kind);
  SortRows(EnemyRows);
}

const TEnemyCounterRec& TEnemyCounter::EnemyRow(int I) const {
  // A negative index turns into a huge size_t, so at() throws std::out_of_range for it just as for
  // one past the end.
  return EnemyRows.at(static_cast<size_t>(I));
}

const TEnemyCounterRec& TEnemyCounter::BonusRow(int I) const {
  return BonusRows.at(static_cast<size_t>(I));
}

int32_t TEnemyCounter::TotalPoints() const {
  int32_t sum = 0;
  for (const auto& row : EnemyRows)
    if (row.Used) sum = WrapAdd(sum, row.Total);
  for (const auto& row : BonusRows)
    if (row.Used) sum = WrapAdd(sum, row.Total);
  return sum;
}

void TEnemyCounter::AddBonusRow(uint8_t Code, const std::string& Caption, int32_t Points,
                                TTallyColour Colour) {
  // Rows are not looked up by code: each call takes a new one, and when none is free the bonus is
  // dropped silently.
  TEnemyCounterRec* target = FirstFreeRow(BonusRows);
  if (!target) return;
  ++BonusRowCount;
  target->Caption = Caption;
  target->Code = Code;
  // The keys rank the rows as chain, back attack, condition, fairy, whatever order they were added
  // in.
  switch (Code) {
    case tcChainBonus: target->SortKey = 0; break;
    case tcBackAttackBonus: target->SortKey = 1; break;
    case tcConditionBonus: target->SortKey = 2; break;
    case tcFairyBonus: target->SortKey = 3; break;
    default: target->SortKey = 0; break;
  }
  target->Count = 1;
  target->Total = Points;
  target->UnitPoints = Points;
  target->Used = 1;
  target->Colour = Colour;
  SortRows(BonusRows);
}

std::string TEnemyCounter::ConditionText(int32_t Stage) {
  const ConditionRow* row = FindCondition(Stage);
  return row ? row->text : "条件ボーナス";
}

int32_t TEnemyCounter::ConditionPoints(int32_t Stage) {
  const ConditionRow* row = FindCondition(Stage);
  return row ? row->points : 5000;
}

void TEnemyCounter::AddConditionRow() {
  AddBonusRow(tcConditionBonus, ConditionText(Stage), ConditionPoints(Stage), kConditionColour);
}

void TEnemyCounter::BuildBonusRows() {
  if (FairyBonus == 1) AddBonusRow(tcFairyBonus, "妖精ボーナス", 10000, kFairyColour);
  if (MaxChain >= 2) {
    // The longest chain pays, and just once: a chain of 5 followed by one of 3 gives 3000, not
    // 4000.
    int32_t points = MaxChain == 2 ? 500 : MaxChain == 3 ? 1000 : MaxChain == 4 ? 2000 : 3000;
    AddBonusRow(tcChainBonus, "連続" + std::to_string(MaxChain) + "回ヒット", points,
                kChainColour);
  }
  // Each back attack is worth 500, so 3 of them give 1500. The product is unsigned so that a huge
  // count wraps instead of overflowing a signed integer.
  if (BackAttackDefeats > 0) {
    AddBonusRow(tcBackAttackBonus, "バックアタック " + std::to_string(BackAttackDefeats) + "回",
                static_cast<int32_t>(static_cast<uint32_t>(BackAttackDefeats) * 500u),
                kBackAttackColour);
  }
  // Stages 0 and 6 are judged by LotusKept, stage 4 by Misses and the others up to 29 by
  // ConditionMet. Outside 0 to 29 no row is added.
  bool condition = false;
  if (Stage == 0 || Stage == 6) condition = LotusKept == 1;
  else if (Stage == 4) condition = Misses == 0;
  else if ((Stage >= 1 && Stage <= 3) || Stage == 5 || (Stage >= 7 && Stage <= 29))
    condition = ConditionMet == 1;
  if (condition) AddConditionRow();
}

// Just marks the bonus; its points count once BuildBonusRows has read the flag.
void TEnemyCounter::CheckFairyBonus() {
  if (FairyBonus == 0 && Stage < 25) FairyBonus = 1;
}

// Shared by the three defeat hooks. A chain runs on across shots until a miss or a broken ball
// clears it, while MaxChain keeps the peak. Back attacks are judged by the latest launch, so
// OnBallLaunched has to come before the defeats it causes.
void TEnemyCounter::DefeatBookkeeping() {
  Chain += 1;
  MaxChain = std::max(MaxChain, Chain);
  if (LastShotBackAttack == 1) BackAttackDefeats += 1;
}

void TEnemyCounter::OnEnemyDefeated(uint8_t T) {
  DefeatBookkeeping();
  const uint8_t L = LastDefeatedCode;
  auto fail = [&] { ConditionMet = 0; };
  switch (Stage) {
    // Comparing with the previous code is enough for an order rule, because a wrong order must
    // contain one bad neighbouring pair: 9, 7, 7 holds, but 7, 9 fails at the 9.
    case 1:  // every other enemy before the first walker
      if (T != 7 && L == 7) fail();
      break;
    case 2:  // the hoppers last
      if (T != 9 && T != 10 && (L == 9 || L == 10)) fail();
      break;
    case 3:
      if (LastShotBackAttack == 0) fail();
      break;
    // OnBlockHit merely counts; the condition is lost at the next defeat.
    case 5:
    case 22:
      if (BlockHits > 0) fail();
      break;
    case 11:  // the keepers last
      if (T != 15 && L == 15) fail();
      break;
    // L is 0 until the first defeat, so opening with code 8 is allowed. The order 8, 8, 7 holds,
    // while 7, 8 fails.
    case 12:  // the water monsters first
      if (T == 8 && L != 8 && L != 0) fail();
      break;
    // The hits must equal the map count exactly: with 2 on the map, a defeat after 1 hit or after
    // 3 fails.
    case 20:  // every blue horn hit once before any is defeated
      if (T == 11 && BlueHornHits != BlueHornsOnMap) fail();
      break;
    case 21:
      if (T == 11 && L != 11 && L != 0) fail();
      break;
    case 25:
      if (T == 14 && LastShotBackAttack == 1) {
        GuardBackAttacks += 1;
        if (GuardBackAttacks > 1) ConditionMet = 1;
      }
      break;
    case 26:
      if (T == 14 && L != 14 && L != 0) fail();
      break;
    case 27:
      if (T == 14 && GuardHits != GuardsOnMap) fail();
      break;
    default: break;
  }
  // Stored after the checks, which need the code of the defeat before this one.
  LastDefeatedCode = T;
}

void TEnemyCounter::OnMoleDefeated(uint8_t T, uint8_t Dir) {
  DefeatBookkeeping();
  const uint8_t L = LastDefeatedCode;
  switch (Stage) {
    case 15:
      if (T == 12 && L != 12 && L != 0) ConditionMet = 0;
      break;
    case 16:  // five moles facing right
      if (Dir == 3) {
        MoleCount += 1;
        // The count is raised first, so the fifth mole makes it 5 and earns the condition.
        if (MoleCount > 4) ConditionMet = 1;
      }
      break;
    case 17:  // five moles facing left
      if (Dir == 1) {
        MoleCount += 1;
        if (MoleCount > 4) ConditionMet = 1;
      }
      break;
    case 18:
    case 19:
      MoleCount += 1;
      ConditionMet = 0;
      break;
    default: break;
  }
  LastDefeatedCode = T;
}

void TEnemyCounter::OnOrderedDefeat(int32_t Index) {
  DefeatBookkeeping();
  // -1 stands for no ordered defeat yet, so the first one cannot break the condition.
  if (LastOrderIndex != -1 && Index != LastOrderIndex) ConditionMet = 0;
  LastOrderIndex = Index;
  LastDefeatedCode = 19;
}

void TEnemyCounter::OnEnemyHit(uint8_t T) {
  if (Stage == 20 && T == 11) BlueHornHits += 1;
  else if (Stage == 27 && T == 14) GuardHits += 1;
}

// Adds the row at once on the caller's word; ConditionMet is neither read nor changed.
void TEnemyCounter::GrantConditionBonus(uint8_t Granted) {
  if (Granted == 1) AddConditionRow();
}

void TEnemyCounter::OnBallLaunched(const TMover*, uint8_t Dir, uint8_t BackAttack) {
  LastShotDir = Dir;
  LastShotBackAttack = BackAttack;
  Shots += 1;
}

void TEnemyCounter::OnBallMissed() {
  Misses += 1;
  Chain = 0;
}

// Stages 5 and 22 are the ones whose defeat check reads BlockHits, and each counts its own pair of
// kinds.
void TEnemyCounter::OnBlockHit(int32_t Kind) {
  if (Stage == 5) {
    if (Kind == 2 || Kind == 3) BlockHits += 1;
  } else if (Stage == 22) {
    if (Kind == 0 || Kind == 1) BlockHits += 1;
  } else {
    BlockHits += 1;
  }
}

void TEnemyCounter::OnBallBroken() {
  BallBroken = 1;
  Chain = 0;
  if (Stage == 23 || Stage == 24 || Stage == 28 || Stage == 29) ConditionMet = 0;
}

void TEnemyCounter::OnLotusStepped() {
  if (Stage == 0 || Stage == 6) LotusKept = 0;
}

void TEnemyCounter::OnBallShown() { BallShown = 1; }

void TEnemyCounter::OnRiderDefeat() { RiderDefeats += 1; }

// A null layer gives an empty list, so TallyMap then leaves blank rows with the new stage set.
std::vector<std::string> TEnemyCounter::LayerKinds(const TBgMap* Layer) {
  std::vector<std::string> kinds;
  if (!Layer) return kinds;
  for (int r = 0; r < Layer->GetRows(); ++r)
    for (int c = 0; c < Layer->GetCols(); ++c)
      if (const TSpriteFrame* f = TGeltoBoard::FirstFrame(Layer, {c, r})) kinds.push_back(f->KindName);
  return kinds;
}

void TEnemyCounter::TallyMap(const TBgMap* Layer, int32_t NewStage) {
  TallyKinds(LayerKinds(Layer), NewStage);
}

void TEnemyCounter::OnEnemyDefeated(const TMover& E) { OnEnemyDefeated(E.TypeCode); }

void TEnemyCounter::OnMoleDefeated(const TMover& E, uint8_t Dir) { OnMoleDefeated(E.TypeCode, Dir); }

void TEnemyCounter::OnEnemyHit(const TMover& E) { OnEnemyHit(E.TypeCode); }
