/*
 * Turns the object layer's chips into live enemies and tracks how many are left to defeat.
 * StartStageEnemies spawns from the map, calls StageStart on the movers and only then takes
 * InitialCount, the base of the boss and last-enemy checks. Placed enemies such as the pillar and
 * the golem raise RemainingCount, and defeat reports come back through CountDownEnemies, which
 * broadcasts the stage's messages. The free functions lead from a chip name to a kind code and
 * from there to a class, and tell whether the edition creates the kind and how it is placed, so a
 * new kind has to be entered in each of them that should treat it specially.
 */
#include "enemies/GeltoEnemies.h"

#include "enemies/AoTunos.h"
#include "enemies/Banpeis.h"
#include "enemies/Blocks.h"
#include "enemies/Brimbles.h"
#include "enemies/CustomEnemy.h"
#include "enemies/EndingEnemies.h"
#include "enemies/FirePoles.h"
#include "enemies/Golems.h"
#include "enemies/GyoJins.h"
#include "enemies/HasamiBrimbles.h"
#include "enemies/Hoppers.h"
#include "enemies/JumpBrimbles.h"
#include "enemies/Karasues.h"
#include "enemies/Keepers.h"
#include "enemies/Majyos.h"
#include "enemies/MoguraBrimbles.h"
#include "enemies/Moguras.h"
#include "enemies/MultiBrimbles.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "sprites/BgMap.h"
#include "sprites/SpriteChips.h"

namespace {

// The object layer's enemy kinds, in the order they are compared.
struct MapKind {
  const char* Name;
  uint8_t Code;
};

constexpr MapKind kMapKinds[] = {
    {"enemy1", otBrimble},          {"gyojin1", otGyoJin},
    {"hopper1", otHopper},          {"hopper2", otHopper2},
    {"aotuno1", otAoTuno},          {"mogura1", otMogura},
    {"karasu1", otKarasu},          {"banpei1", otBanpei},
    {"keeper1", otKeeper},          {"firepole1", otFirePole},
    {"block", otBlock},             {"multibrimble1", otMultiBrimble},
    {"jumpbrimble1", otJumpBrimble}, {"mogubrimble1", otMoguraBrimble},
    {"hasamibrimble1", otHasamiBrimble}, {"nsmajyo1", otMajyo},
    {"majyo1", otMajyo},            {"golem1", otGolem},
    {"ending_enemy", otEndingEnemy},
};

// The kinds this edition plays. This is the one switch of each kind: a kind
// set to false is never created, so its map chips have no effect.
struct EditionKind {
  uint8_t Code;
  bool Created;
};

constexpr EditionKind kEditionEnemyKinds[] = {
    {otAoTuno, false},       {otMogura, false},       {otKarasu, true},
    {otBanpei, false},       {otKeeper, false},       {otBlock, true},
    {otFirePole, false},     {otMultiBrimble, true},  {otJumpBrimble, false},
    {otMoguraBrimble, false}, {otHasamiBrimble, false}, {otMajyo, false},
    {otGolem, false},        {otEndingEnemy, false},
};

}  // namespace

bool EditionEnemyKind(int Code) {
  // Codes outside 11 to 32 skip the search. A code inside that range without a table entry, such
  // as 18, is answered true as well.
  if (Code < 11 || Code > 32) return true;
  for (const EditionKind& k : kEditionEnemyKinds)
    if (k.Code == Code) return k.Created;
  return true;
}

int EnemyKindCode(const std::string& KindName) {
  for (const MapKind& k : kMapKinds)
    if (KindName == k.Name) return k.Code;
  // No kind has the code 0, so SpawnEnemiesFromMap can use it to skip chips that name something
  // else.
  return 0;
}

// Kinds listed here receive the chip's ParamA and ParamB; the others go through PlaceAt, which
// gets only the cell, so their parameters are dropped.
bool PlacedWithParams(int Code) {
  switch (Code) {
    case otKarasu: case otBlock: case otFirePole: case otMultiBrimble: case otJumpBrimble:
    case otMoguraBrimble: case otHasamiBrimble: case otMajyo: case otGolem: case otEndingEnemy:
      return true;
    default:
      return false;
  }
}

// Pays no heed to the edition switch; CreateEnemy checks that before it calls this.
std::unique_ptr<TCustomEnemy> NewEnemyOfKind(int Code) {
  switch (Code) {
    case otBrimble: return std::make_unique<TBrimble>();
    case otBlock: return std::make_unique<TBlock>();
    case otFirePole: return std::make_unique<TFirePole>();
    case otAoTuno: return std::make_unique<TAoTuno>();
    case otMogura: return std::make_unique<TMogura>();
    case otBanpei: return std::make_unique<TBanpei>();
    case otKeeper: return std::make_unique<TKeeper>();
    case otGyoJin: return std::make_unique<TGyoJin>();
    case otHopper: return std::make_unique<THopper>();
    case otHopper2: return std::make_unique<THopper2>();
    case otKarasu: return std::make_unique<TKarasu>();
    case otMultiBrimble: return std::make_unique<TMultiBrimbleOwner>();
    case otJumpBrimble: return std::make_unique<TJumpBrimbleOwner>();
    case otHasamiBrimble: return std::make_unique<THasamiBrimbleOwner>();
    case otMajyo: return std::make_unique<TMajyo>();
    case otMoguraBrimble: return std::make_unique<TMoguraBrimbleOwner>();
    case otGolem: return std::make_unique<TGolem>();
    case otEndingEnemy: return std::make_unique<TEndingEnemy>();
    default: return std::make_unique<TBrimble>();
  }
}

// ------------------------------------------------------------ the roster

TGeltoEnemies::~TGeltoEnemies() {
  if (Board) Board->RemoveMover(ID);
}

bool TGeltoEnemies::HandleMessage(int Code) {
  if (Code == msgLastLifeLost) {
    GameOver = 1;
    return true;
  }
  return false;
}

// OwnerRoster is set before the base class takes the member, because placement and StageStart
// count and add members through it. The raw pointer is taken first, since D is empty after the
// move.
int TGeltoEnemies::AddMember(std::unique_ptr<TDango> D) {
  TDango* raw = D.get();
  if (auto* e = dynamic_cast<TCustomEnemy*>(raw)) e->OwnerRoster = this;
  const int index = TGeltoEnemiesBase::AddMember(std::move(D));
  if (auto* m = dynamic_cast<TMover*>(raw); m && Board) Board->AddMover(m);
  return index;
}

TBgMap* TGeltoEnemies::GetObjectLayer() const {
  if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) return scene->ObjectLayer.get();
  return Board ? Board->ObjectLayer : nullptr;
}

// Without a game scene the answer 0 gives a threshold of 0, so no boss trigger is sent and the
// last-enemy check uses the plain count.
int32_t TGeltoEnemies::CurrentStage() const {
  auto* scene = dynamic_cast<TGeltoOsara*>(Osara);
  return scene ? scene->CurrentStage : 0;
}

int32_t TGeltoEnemies::BossThreshold(int32_t Stage) {
  switch (Stage) {
    case 7: return 3;
    case 13: return 2;
    case 18: return 4;
    case 23: return 4;
    case 28: return 2;
    default: return 0;
  }
}

void TGeltoEnemies::StartStageEnemies() {
  Activate();
  GameOver = 0;
  BossTriggerSent = 0;
  LastOneSent = 0;
  SpawnEnemiesFromMap();
  // Members that a controller adds in its own stage start are its business.
  const int n = MemberCount();
  // The bound n was read before the loop, so members added during it are not started a second time
  // here.
  for (int i = 0; i < n; ++i)
    if (auto* m = dynamic_cast<TMover*>(Members(i))) m->StageStart();
  // Taken after the loop, so that changes the members make to RemainingCount in StageStart are
  // part of the base.
  InitialCount = RemainingCount;
}

void TGeltoEnemies::ClearEnemies() {
  TGeltoEnemiesBase::ClearEnemies();
  Deactivate();
}

void TGeltoEnemies::SpawnEnemiesFromMap() {
  InitialCount = 0;
  // Both counts are cleared before the layer is looked up, so a stage without an object layer
  // starts with none left over from the last one.
  RemainingCount = 0;
  TBgMap* layer = GetObjectLayer();
  if (!layer) return;
  for (int r = 0; r < layer->GetRows(); ++r) {
    for (int c = 0; c < layer->GetCols(); ++c) {
      const TSpriteFrame* f = TGeltoBoard::FirstFrame(layer, {c, r});
      if (!f) continue;
      const int code = EnemyKindCode(f->KindName);
      if (code == 0) continue;
      // RemainingCount is passed as it stands before this enemy is placed. The first gets depth
      // bias 0 + 10 = 10 and, if it was counted, the next one gets 11.
      CreateEnemy(c, r, code, RemainingCount, f->ParamA, f->ParamB);
    }
  }
}

void TGeltoEnemies::CreateEnemy(int32_t Col, int32_t Row, int Code, int32_t Count, const std::string& ParamA,
                                const std::string& ParamB) {
  if (!EditionEnemyKind(Code)) return;
  std::unique_ptr<TCustomEnemy> made = NewEnemyOfKind(Code);
  if (!made) return;
  TCustomEnemy* e = made.get();
  // The enemy has to join first: its placement raises RemainingCount through OwnerRoster, which
  // AddMember sets.
  AddMember(std::move(made));
  // A refused placement leaves the enemy in the roster, unplaced and uncounted.
  if (PlacedWithParams(Code)) e->PlaceAtWithParams(Col, Row, ParamA, ParamB);
  else e->PlaceAt(Col, Row);
  e->DepthBias = Count + 10;
}

// CountDownEnemies(0) subtracts nothing but finds the count below 1, so all-defeated goes out
// unless the game is over.
void TGeltoEnemies::SetNoEnemiesLeft() {
  RemainingCount = 0;
  CountDownEnemies(0);
}

void TGeltoEnemies::CountDownEnemies(int32_t N) {
  RemainingCount -= N;
  // When the count runs out, all-defeated goes out alone and the boss and last-enemy checks are
  // skipped. After the last life is lost it is held back, so a late defeat cannot clear the stage.
  if (RemainingCount < 1 && GameOver == 0) {
    Send(msgAllDefeated);
    return;
  }
  CheckBossTrigger();
  CheckLastEnemy();
}

void TGeltoEnemies::CheckBossTrigger() {
  if (BossTriggerSent == 1) return;
  const int32_t stage = CurrentStage();
  const int32_t threshold = BossThreshold(stage);
  if (threshold == 0) return;
  const int32_t defeated = InitialCount - RemainingCount;
  // On stage 18 the threshold is 4: with 6 enemies at the start, the trigger goes out when 2
  // remain.
  if (defeated >= threshold) {
    // Sounds are stopped before the trigger is broadcast, so whatever its receivers start is not
    // cut off.
    if (auto* scene = dynamic_cast<TGeltoOsara*>(Osara)) scene->StopSoundsUnlessKept();
    BossTriggerSent = 1;
    Send(msgBossTrigger);
  }
  // On stage 23 this can go out at each defeat from the first up to the one that sends the boss
  // trigger; later calls end at the top.
  if (stage == 23 && defeated >= 1) Send(msgCrowCall);
  if (stage == 28 && defeated >= 2) Send(msgCrowDismiss);
}

void TGeltoEnemies::CheckLastEnemy() {
  if (LastOneSent == 1) return;
  const int32_t threshold = BossThreshold(CurrentStage());
  // On a boss stage this counts the defeats still missing to the trigger. On stage 7, with
  // threshold 3 and 5 enemies at the start, 3 remaining gives 3 - (5 - 3) = 1, so the warning
  // comes after the second defeat.
  const int32_t n = threshold == 0 ? RemainingCount : RemainingCount - (InitialCount - threshold);
  if (n == 1) {
    LastOneSent = 1;
    Send(msgLastEnemy);
  }
}

void TGeltoEnemies::Send(int Code) {
  if (!Osara) return;
  int index = 0;
  Osara->Broadcast(Code, index);
}
