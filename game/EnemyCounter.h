#pragma once
// The stage tally: the enemy rows counted from a stage's object layer, the
// hit chain, back attacks, misses and the stage's bonus condition, and at the
// stage's clear the bonus rows and the points of them all. There is one; the
// game scene owns it and every actor reaches it through TMover::EnemyCounter.
#include <cstdint>
#include <string>
#include <vector>

class TBgMap;
class TMover;

// Colours are $00BBGGRR.
using TTallyColour = uint32_t;

// One row of the tally: an enemy kind with its count, or a bonus.
struct TEnemyCounterRec {
  std::string Caption;
  uint8_t Code = 0;
  int32_t Count = 0;
  int32_t SortKey = 99;
  uint8_t Used = 0;
  int32_t Total = 0;
  int32_t UnitPoints = 0;
  TTallyColour Colour = 0xFFFFFF;

  // Back to the blank row (UnitPoints keeps its value).
  void Blank();
};

// Bonus row codes.
enum : uint8_t {
  tcFairyBonus = 38,
  tcConditionBonus = 39,
  tcChainBonus = 40,
  tcBackAttackBonus = 41,
};

class TEnemyCounter {
 public:
  static constexpr int kRows = 21;

  uint8_t FairyBonus = 0;
  uint8_t LotusKept = 1;
  int32_t Chain = 0;
  int32_t Shots = 0;
  int32_t MaxChain = 0;
  uint8_t BallBroken = 0;
  uint8_t BallShown = 0;
  int32_t Misses = 0;
  uint8_t LastShotDir = 0;
  uint8_t LastShotBackAttack = 0;
  int32_t BackAttackDefeats = 0;
  uint8_t ConditionMet = 0;
  uint8_t LastDefeatedCode = 0;
  int32_t MoleCount = 0;
  int32_t BlueHornsOnMap = 0;
  int32_t BlueHornHits = 0;
  int32_t BlockHits = 0;
  int32_t GuardBackAttacks = 0;
  int32_t GuardsOnMap = 0;
  int32_t GuardHits = 0;
  int32_t LastOrderIndex = -1;
  int32_t RiderDefeats = 0;
  std::vector<TEnemyCounterRec> EnemyRows;
  std::vector<TEnemyCounterRec> BonusRows;
  int32_t Stage = -1;
  int32_t EnemyRowCount = 0;
  int32_t BonusRowCount = 0;

  TEnemyCounter();

  // Every row blank, no rows in use, then ResetCounters.
  void ResetAll();
  // Every counter to its reset value; the condition preset by Stage.
  void ResetCounters();
  // A fresh tally for Stage from the kind names of the object layer's chips
  // (frame 0 of each cell's chip, cells by rows from the top, columns from
  // the left; cells without a chip are left out). The game scene's TallyMap
  // with its object layer comes down to this.
  void TallyKinds(const std::vector<std::string>& KindNames, int32_t Stage);
  // TallyKinds of the kind names of a stage's object layer.
  void TallyMap(const TBgMap* Layer, int32_t Stage);
  // The kind names of the first frames of the layer's chips, in cell order.
  static std::vector<std::string> LayerKinds(const TBgMap* Layer);

  // The row I (0 to 20), in use or not; a wrong I is the list's index error.
  const TEnemyCounterRec& EnemyRow(int I) const;
  const TEnemyCounterRec& BonusRow(int I) const;
  // The points of every used row of both lists.
  int32_t TotalPoints() const;
  // At the tally: the fairy, chain, back-attack and condition rows.
  void BuildBonusRows();
  // The fairy bonus, granted at most once and never from stage 25 on.
  void CheckFairyBonus();
  // Row 39 with the stage's condition text and points.
  void AddConditionRow();
  void AddBonusRow(uint8_t Code, const std::string& Caption, int32_t Points,
                   TTallyColour Colour);

  // The hooks of play. The defeated or hit enemy is given by its type code
  // (TMover::TypeCode).
  void OnEnemyDefeated(uint8_t TypeCode);
  void OnMoleDefeated(uint8_t TypeCode, uint8_t Dir);
  // The same hooks given the enemy itself.
  void OnEnemyDefeated(const TMover& E);
  void OnMoleDefeated(const TMover& E, uint8_t Dir);
  void OnEnemyHit(const TMover& E);
  void OnOrderedDefeat(int32_t Index);
  void OnEnemyHit(uint8_t TypeCode);
  void GrantConditionBonus(uint8_t Granted);
  // Ball is not looked at.
  void OnBallLaunched(const TMover* Ball, uint8_t Dir, uint8_t BackAttack);
  void OnBallMissed();
  void OnBlockHit(int32_t Kind);
  void OnBallBroken();
  void OnLotusStepped();
  void OnBallShown();
  void OnRiderDefeat();

  // The condition's text and points of a stage, as the tally and the intro
  // card show them.
  static std::string ConditionText(int32_t Stage);
  static int32_t ConditionPoints(int32_t Stage);
  // Whether the stage's condition starts as held.
  static uint8_t ConditionPreset(int32_t Stage);
  // The caption, sort key and points of a tally code.
  static std::string CaptionOfCode(uint8_t Code);
  static int32_t SortKeyOfCode(uint8_t Code);
  static int32_t PointsOfCode(uint8_t Code);

 private:
  void CountEnemy(uint8_t Code);
  void CountKind(const std::string& Kind);
  void DefeatBookkeeping();
};
