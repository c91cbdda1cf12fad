#pragma once
// The stage's enemy roster. At every stage load it walks the object layer,
// creates one enemy for each cell whose chip names an enemy kind this edition
// plays, places and resets it and counts the enemies that must be defeated.
// During play it takes the defeat reports and broadcasts what drives the
// stage: the boss trigger on the boss stages, the one-left warning, the
// crow's call and dismissal and, when the count runs out, the all-defeated
// message that clears the stage. The scene owns the members; the roster
// lists them.
#include <cstdint>
#include <memory>
#include <string>

#include "game/StageRoster.h"

class TBgMap;
class TCustomEnemy;

// Kind codes of the object layer's enemy chips.
enum : uint8_t {
  otBrimble = 7,
  otGyoJin = 8,
  otHopper = 9,
  otHopper2 = 10,
  otAoTuno = 11,
  otMogura = 12,
  otKarasu = 13,
  otBanpei = 14,
  otKeeper = 15,
  otBlock = 16,
  otFirePole = 17,
  otFirePoleShot = 18,
  otMultiBrimble = 20,
  otJumpBrimble = 22,
  otMoguraBrimble = 25,
  otHasamiBrimble = 27,
  otMajyo = 28,
  otGolem = 30,
  otEndingEnemy = 32,
};

// The kinds this edition creates, by kind code. Codes below 11 and codes no
// map name gives are always created.
bool EditionEnemyKind(int Code);
// The kind code of an object-layer kind name (exact comparison), or 0.
int EnemyKindCode(const std::string& KindName);
// Whether a kind is placed with the chip's two parameter strings.
bool PlacedWithParams(int Code);
// A new enemy of that kind code, or null while the kind's class is not part
// of the program. Codes without a class of their own make a walker.
std::unique_ptr<TCustomEnemy> NewEnemyOfKind(int Code);

class TGeltoEnemies : public TGeltoEnemiesBase {
 public:
  TGeltoEnemies() = default;
  ~TGeltoEnemies() override;

  int32_t InitialCount = 0;    // the count right after the stage's enemies were reset
  int32_t RemainingCount = 0;  // enemies still to defeat
  uint8_t GameOver = 0;        // the player lost its last life in this stage
  uint8_t BossTriggerSent = 0;
  uint8_t LastOneSent = 0;

  bool HandleMessage(int Code) override;
  // The member's OwnerRoster is the roster before it joins the scene (so its
  // Added sees it), then it joins the board.
  int AddMember(std::unique_ptr<TDango> D) override;
  // A new member of class T made by a controller, a boss or a shooter at its
  // stage start: it sorts after the members before it (depth bias = the
  // member count after it joined, plus 9).
  template <class T>
  T* AddPooledMember() {
    T* m = AddNewMember(std::make_unique<T>());
    m->DepthBias = MemberCount() + 9;
    return m;
  }

  void StartStageEnemies() override;
  void ClearEnemies() override;

  // Reports of the enemies and controllers.
  void EnemyDefeated() { CountDownEnemies(1); }
  void SetNoEnemiesLeft();
  void MarkBossTriggerSent() { BossTriggerSent = 1; }
  void MarkLastOneSent() { LastOneSent = 1; }

  TOsara* GetScene() const { return Osara; }
  // The game scene's object layer, or the board's without a game scene.
  TBgMap* GetObjectLayer() const;
  // The stage being played (0 without a game scene).
  int32_t CurrentStage() const;
  // The defeats that send the boss trigger on this stage, 0 on other stages.
  static int32_t BossThreshold(int32_t Stage);

  void SpawnEnemiesFromMap();
  void CreateEnemy(int32_t Col, int32_t Row, int Code, int32_t Count, const std::string& ParamA,
                   const std::string& ParamB);
  void CountDownEnemies(int32_t N);
  void CheckBossTrigger();
  void CheckLastEnemy();

 private:
  void Send(int Code);
};
