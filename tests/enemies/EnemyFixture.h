#pragma once
// Enemies on fixture stages: the game scene without a window on a program
// folder the test writes itself (the terrain chips, the enemies' chip sets
// and stage grids of legend letters), the roster of the enemies unit, a
// scripted random generator and a stand-in for the flying big ball.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "enemies/Blocks.h"
#include "enemies/Brimbles.h"
#include "enemies/CustomEnemy.h"
#include "enemies/FirePoles.h"
#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "tests/game/Harness.h"

// The integer draws of the generator, given in order; a draw past the script
// gives 0. Every draw's range is kept, so a test can tell which draws were made.
class ScriptedRandom {
 public:
  explicit ScriptedRandom(std::vector<int> values = {}) : Values(values.begin(), values.end()) {
    SetRandomScript([this](int n) {
      Asked.push_back(n);
      if (Values.empty()) return 0;
      const int v = Values.front();
      Values.pop_front();
      return v;
    });
  }
  ~ScriptedRandom() { ClearRandomScript(); }
  void Then(std::vector<int> values) { Values.insert(Values.end(), values.begin(), values.end()); }

  std::deque<int> Values;
  std::vector<int> Asked;
};

// The terrain chips and the object chips the enemy tests place.
inline std::vector<FixtureChip> EnemyBgChips() {
  auto chips = StandardChips();
  chips.push_back({"pole2", {"block"}, "pole2", 1, {}});
  chips.push_back({"rock1", {"block"}, "rock1", 1, {}});
  chips.push_back({"rock2", {"block"}, "rock2", 1, {}});
  chips.push_back({"poleright", {"firepole1"}, "right", 1, {}});
  chips.push_back({"karasu1", {"karasu1"}, "TimeWatch", 1, {}});
  chips.push_back({"gyojin1", {"gyojin1"}, "", 1, {}});
  return chips;
}

// Letters of the object grids: e walker, B pole, P second pole, q and Q
// rocks, F pillar facing left, G pillar facing right, W wall, k crow,
// y water monster.
inline std::map<char, std::string> EnemyLegend() {
  auto legend = StandardLegend();
  legend['P'] = "pole2";
  legend['q'] = "rock1";
  legend['Q'] = "rock2";
  legend['G'] = "poleright";
  legend['k'] = "karasu1";
  legend['y'] = "gyojin1";
  return legend;
}

// The enemies' chip sets. Each chip has Frames frames of Wait ticks.
inline void WriteEnemyChipSets(TStageFixture& data, int frames = 3, int wait = 1) {
  auto chip = [&](const char* name, int n = -1, int w = -1) {
    return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(n < 0 ? frames : n), ""), "",
                       w < 0 ? wait : w, {}};
  };
  data.WriteChips("enemy", {chip("enemy1"), chip("Walker1L"), chip("Walker1U"), chip("Walker1R"),
                            chip("Walker1D"), chip("brimbledmg"), chip("pole1", 1), chip("pole2", 1),
                            chip("rock1", 1), chip("rock2", 1)});
  data.WriteChips("shadows", {chip("shadow7", 1), chip("shadow8", 1)});
  // The pillar fires at frame 4 of its six-frame firing, two ticks a frame.
  data.WriteChips("enemy3", {chip("firepole_ls", 2), chip("firepole_rs", 2), chip("firepole_l", 6, 2),
                             chip("firepole_r", 6, 2), chip("firepoledmg_l", 2), chip("firepoledmg_r", 2),
                             chip("firemuzzle_l", 2, 2), chip("firemuzzle_r", 2, 2), chip("fire_l", 2),
                             chip("fire_r", 2), chip("fireerase_l", 2, 2), chip("fireerase_r", 2, 2),
                             chip("fireshadow_l", 1), chip("fireshadow_r", 1)});
}

// A stage of 16 x 13 cells: ground over the whole play area (columns 2 to
// 14, rows 2 to 11) unless the test gives its own ground rows.
inline std::vector<std::string> OpenGround() {
  std::vector<std::string> rows(13, std::string(16, '.'));
  for (int r = 2; r <= 11; ++r)
    for (int c = 2; c <= 14; ++c) rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = '#';
  return rows;
}

// An object grid of the same size with the given rows from row 0.
inline std::vector<std::string> Objects(std::vector<std::string> rows) {
  rows.resize(13);
  for (auto& r : rows) r.resize(16, '.');
  return rows;
}

// An enemy of no class of its own: it answers the probes by the one form of
// the enemy hit test and may be set not to block.
class FakeEnemy : public TCustomEnemy {
 public:
  FakeEnemy(int32_t id, double x, double y, bool nonBlocking = false) : NonBlocking(nonBlocking) {
    ID = id;
    X = x;
    Y = y;
    Visible = 1;
    HitRadius = 6;
    HitGroup = hgEnemy;
  }
  bool IsNonBlocking() override { return NonBlocking; }
  int HitTest(TMover* Other, int& Key) override { return EnemyHitTest(Other, Key, true, true, true, 2); }
  void CellToAnchor(const TPoint& C, TPoint& P) override {
    P = CellPixel(C);
    P.X += 6;
    P.Y += 10;
  }
  bool NonBlocking;
};

// A mover that is no enemy: it never answers an obstacle probe.
class PlainMover : public TMover {
 public:
  PlainMover(int32_t id, double x, double y) {
    ID = id;
    X = x;
    Y = y;
    Visible = 1;
    HitRadius = 6;
  }
};

// A scene object that records the codes of the broadcasts it sees.
class TBroadcastLog : public TDango {
 public:
  bool HandleMessage(int Code) override {
    for (int c : {msgBossTrigger, msgLastEnemy, msgCrowCall, msgCrowDismiss, msgAllDefeated})
      if (Code == c) Codes.push_back(Code);
    return false;
  }
  std::vector<int> Codes;
};

// A stand-in for the flying big ball: a mover of type code 3 that moves by
// its speed every frame, sends msgBallHit to every enemy its hit test finds
// and stops at a blocked hit (or at any hit, with StopAtHit).
class TFakeBall : public TMover {
 public:
  TFakeBall() {
    TypeCode = 3;
    HitGroup = hgBigBall;
    HitRadius = 6;
    Priority = 20;
  }
  void Tick() override {
    if (!Flying) return;
    X += SpeedX;
    Y += SpeedY;
    HitEnemies();
  }
  void HitEnemies() {
    if (!Board) return;
    const int n = Board->MoverCount();
    for (int i = 0; i < n && i < Board->MoverCount(); ++i) {
      TMover* m = Board->GetMover(i);
      int key = hgEnemy;
      if (m == this || m->HitTest(this, key) == -1) continue;
      if (!m->HandleMessage(msgBallHit)) continue;
      auto* e = AsEnemy(m);
      const uint8_t reaction = e ? e->HitReaction : 0;
      Reactions.push_back(reaction);
      if (reaction == hrBlocked || StopAtHit) Flying = false;
    }
  }
  void Launch(double x, double y, double sx, double sy) {
    X = x;
    Y = y;
    SpeedX = sx;
    SpeedY = sy;
    Flying = true;
  }
  bool Flying = false;
  bool StopAtHit = false;  // as the game's ball, which leaves its flight at every hit
  std::vector<uint8_t> Reactions;
};

// A stand-in for the player: a body on a cell that answers the player's
// question, the crow's hgPlayer probe and whether it is flying, and counts the
// water monster's catches.
class TStandInPlayer : public TMover {
 public:
  TStandInPlayer() {
    TypeCode = 2;
    HitGroup = hgPlayer;
    HitRadius = 3;
    Priority = 10;
  }
  void Added() override {
    TMover::Added();
    Visible = 1;
  }
  bool HandleMessage(int Code) override {
    if (Code == msgIsPlayer) return true;
    if (Code == msgPlayerNotFlying) return !Flying;
    if (Code == msgCatchPlayer) {
      ++Catches;
      return true;
    }
    return false;
  }
  int HitTest(TMover* Other, int& Key) override {
    if (Key != hgPlayer || Visible != 1) return -1;
    TPoint a, b;
    GetHitPosition(a);
    Other->GetHitPosition(b);
    return PointDistance(a.X, a.Y, b.X, b.Y) <= Other->HitRadius + HitRadius ? ID : -1;
  }
  // The player's hit point in a cell: its top-left pixel plus (6, 6).
  void StandOn(const TGeltoBoard& Board, TPoint Cell) {
    TPoint p;
    Board.CellToPixel(Cell, p);
    X = p.X + 6;
    Y = p.Y + 6;
  }
  bool Flying = false;
  int Catches = 0;
};

// The game scene with the enemies' roster on a fixture stage.
class EnemyStageTest : public testing::Test {
 protected:
  EnemyStageTest() {
    Data.WriteBgChips(EnemyBgChips());
    WriteEnemyChipSets(Data);
  }

  // Writes the stage and loads it as the stage of index Stage.
  // A test of other kinds gives its own legend; the water layer is empty
  // unless the test gives its rows.
  void LoadStage(const std::vector<std::string>& objects, int32_t Stage = 0,
                 const std::vector<std::string>& ground = OpenGround(),
                 const std::map<char, std::string>& legend = EnemyLegend(),
                 const std::vector<std::string>& water = std::vector<std::string>(13, std::string(16, '.'))) {
    std::array<uint32_t, kStageLayerCount> checks = {
        Data.WriteLayer("Fix.map", water, legend),
        Data.WriteLayer("Fix.map2", ground, legend), Data.WriteLayer("Fix.map3", objects, legend),
        Data.WriteLayer("Fix.map4", std::vector<std::string>(13, std::string(16, '.')), legend)};
    if (!Game.Scene) {
      TGeltoCast cast = Game.RecordingCast();
      cast.Enemies = []() -> std::unique_ptr<TGeltoEnemiesBase> { return std::make_unique<TGeltoEnemies>(); };
      Game.Start(cast);
      Log = Game.Scene->AddNew(std::make_unique<TBroadcastLog>());
    }
    if (Game.Scene->Playing) Game.Scene->EndPlay();
    Game.Scene->StageList = std::vector<std::string>(10, "Fix");
    for (auto& c : Game.Scene->MapChecks) c = checks;
    Game.Scene->CurrentStage = Stage;
    ASSERT_TRUE(Game.Scene->LoadStage());
  }

  TGeltoEnemies& Roster() { return *dynamic_cast<TGeltoEnemies*>(Game.Scene->Enemies); }
  TGeltoBoard& Board() { return *Game.Scene->Board; }
  TEnemyCounter& Counter() { return *Game.Scene->EnemyCounter; }

  // The roster's members of class T, in member order.
  template <class T>
  std::vector<T*> MembersOf() {
    std::vector<T*> found;
    for (int i = 0; i < Roster().MemberCount(); ++i)
      if (auto* m = dynamic_cast<T*>(Roster().Members(i))) found.push_back(m);
    return found;
  }
  template <class T>
  T& Only() {
    auto all = MembersOf<T>();
    EXPECT_EQ(all.size(), 1u);
    return *all.at(0);
  }

  TStandInPlayer& AddPlayer(TPoint Cell) {
    auto* p = static_cast<TStandInPlayer*>(AddActor(std::make_unique<TStandInPlayer>()));
    p->StandOn(Board(), Cell);
    return *p;
  }
  TFakeBall& AddBall() { return *static_cast<TFakeBall*>(AddActor(std::make_unique<TFakeBall>())); }
  TMover* AddActor(std::unique_ptr<TMover> m) {
    TMover* raw = m.get();
    Game.Scene->AddActor(std::move(m));
    return raw;
  }

  // The name of the chip a sprite shows.
  static std::string ChipName(const TSprite* s) { return s && s->Chip ? s->Chip->Name() : std::string(); }

  TStageFixture Data;
  TGameHarness Game{Data};
  TBroadcastLog* Log = nullptr;
};
