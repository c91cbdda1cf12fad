#pragma once
// A played stage for the hero and the balls: the game scene on a program
// folder with the hero's, the balls' and the lives display's chip sets, a
// stage written from text grids, the game's player, small balls and big ball,
// small fake enemies and a recorder of the scene's broadcasts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "enemies/CustomEnemy.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/ChibiGeltoDama.h"
#include "game/EnemyCounter.h"
#include "game/Fairly.h"
#include "game/Gelto.h"
#include "game/GeltoBoard.h"
#include "game/GeltoIndicator.h"
#include "game/GeltoOsara.h"
#include "game/Hamons.h"
#include "game/OhaGeltoDama.h"
#include "sprites/BgMap.h"
#include "sprites/SpriteItems.h"
#include "tests/game/Harness.h"

// A small enemy: it stands on a cell, touches the player's body, takes ball
// hits with a fixed outcome and reports a defeat to the tally.
class TFakeEnemy : public TCustomEnemy {
 public:
  explicit TFakeEnemy(uint8_t Reaction = hrDefeated) : Reaction(Reaction) {
    TypeCode = 7;
    HitGroup = hgEnemy;
    HitRadius = 3;
  }
  void StandOn(const TPoint& C) {
    TPoint p;
    Board->CellToPixel(C, p);
    Cell = C;
    X = p.X + 6;
    Y = p.Y + 10;
    SetVisible(1);
    Sprite->SetX(RoundInt(X));
    Sprite->SetY(RoundInt(Y) - 4);
  }
  int HitTest(TMover* Other, int& Key) override {
    if (Visible != 1 || (Key != hgEnemy && Key != qkPlayerBody)) return -1;
    TPoint a, b;
    GetHitPosition(a);
    Other->GetHitPosition(b);
    int r = HitRadius + Other->HitRadius;
    return (a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y) <= r * r ? ID : -1;
  }
  bool HandleMessage(int Code) override {
    Messages.push_back(Code);
    switch (Code) {
      case msgPlayerContact: return Dangerous;
      case msgCanJumpOver: return JumpOver;
      case msgIsBlock: return Block;
      case msgBallHit:
        ++Hits;
        HitReaction = Reaction;
        if (Reaction == hrDefeated) {
          if (EnemyCounter()) EnemyCounter()->OnEnemyDefeated(TypeCode);
          SetVisible(0);
        }
        return true;
      default: return false;
    }
  }
  void StageEnd() override { SetVisible(0); }
  int Count(int Code) const {
    int n = 0;
    for (int c : Messages) n += c == Code;
    return n;
  }

  uint8_t Reaction;
  bool Dangerous = true;
  bool JumpOver = false;
  bool Block = false;
  int Hits = 0;
  std::vector<int> Messages;
};

// Notes the frame of every broadcast and scene send it hears.
class TBroadcastRecorder : public TDango {
 public:
  bool HandleMessage(int Code) override {
    Heard.push_back({Code, *Frame});
    return false;
  }
  // The frames at which Code arrived.
  std::vector<int> FramesOf(int Code) const {
    std::vector<int> out;
    for (auto [c, f] : Heard)
      if (c == Code) out.push_back(f);
    return out;
  }
  std::vector<std::pair<int, int>> Heard;
  const int* Frame = nullptr;
};

inline FixtureChip HeroChip(const char* name, int frames, int wait = 1) {
  return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", wait, {}};
}

// The chip sets of the hero, the balls and the lives display.
inline void WriteHeroChips(TStageFixture& data) {
  data.WriteChips("gelto_rt", {HeroChip("jump_r", 8), HeroChip("jump_t", 8), HeroChip("wink_r", 3),
                               HeroChip("wink_t", 3), HeroChip("shadow_l", 1), HeroChip("shadow_t", 1),
                               HeroChip("shadow_r", 1), HeroChip("shadow_b", 1), HeroChip("damaged", 2),
                               HeroChip("shadow_dm", 1)});
  data.WriteChips("gelto_lb", {HeroChip("jump_l", 8), HeroChip("jump_b", 8), HeroChip("wink_l", 3),
                               HeroChip("wink_b", 3)});
  data.WriteChips("gelto_back", {HeroChip("left", 3), HeroChip("up", 3), HeroChip("right", 3), HeroChip("down", 3)});
  data.WriteChips("geltodama", {HeroChip("ohatama1", 4), HeroChip("shadow1", 1), HeroChip("showtama1", 12),
                                HeroChip("enterflash1", 2), HeroChip("chibidama1", 4), HeroChip("chibishadow1", 1),
                                HeroChip("getchibi1", 9), HeroChip("erasetama1", 6)});
  std::vector<FixtureChip> score;
  for (int i = 0; i <= 10; ++i) score.push_back(HeroChip(std::to_string(i).c_str(), 1));
  score.push_back(HeroChip("gelto1", 1));
  data.WriteChips("score", score);
}

// The standard terrain with a wall chip whose kind-0 rectangle fills its cell
// (it ends a shot) and the relocation markers.
inline std::vector<FixtureChip> HeroBgChips() {
  auto chips = StandardChips();
  chips.push_back({"edge", {"wall"}, "", 1, {{0, 0, 0, 11, 11}}});
  chips.push_back({"pp", {"PP"}, "PP", 1, {}});
  chips.push_back({"bp", {"BP"}, "BP", 1, {}});
  chips.push_back({"leaf1", {"HS1"}, "", 1, {}});  // a leaf of one frame
  return chips;
}

inline std::map<char, std::string> HeroLegend() {
  auto legend = StandardLegend();
  legend['X'] = "edge";
  legend['P'] = "pp";
  legend['b'] = "bp";
  legend['l'] = "leaf1";
  return legend;
}

// The stage grids of a test: the four layers, '.' empty.
struct HeroStage {
  std::vector<std::string> Water, Ground, Objects, Markers;
};

// An open field: ground everywhere on rows 2 .. 11, columns 2 .. 14, walls
// with shot rectangles round it.
inline HeroStage OpenField() {
  HeroStage s;
  s.Water = std::vector<std::string>(14, "");
  s.Ground = {"", "", "..#############", "..#############", "..#############", "..#############",
              "..#############", "..#############", "..#############", "..#############",
              "..#############", "..#############", "", ""};
  s.Objects = {"", ".XXXXXXXXXXXXXXX", ".X.............X", ".X.............X", ".X.............X",
               ".X.............X", ".X.............X", ".X.............X", ".X.............X",
               ".X.............X", ".X.............X", ".X.............X", ".XXXXXXXXXXXXXXX", ""};
  s.Markers = std::vector<std::string>(14, "");
  return s;
}

// Puts Letter at (Col, Row) of a grid, growing it as needed.
inline void PutAt(std::vector<std::string>& grid, int col, int row, char letter) {
  if (grid.size() <= static_cast<size_t>(row)) grid.resize(static_cast<size_t>(row) + 1);
  std::string& line = grid[static_cast<size_t>(row)];
  if (line.size() <= static_cast<size_t>(col)) line.resize(static_cast<size_t>(col) + 1, '.');
  line[static_cast<size_t>(col)] = letter;
}

class HeroTest : public testing::Test {
 protected:
  HeroTest() {
    WriteHeroChips(Data);
    WriteEffectChips(Data);
    Data.WriteBgChips(HeroBgChips());
  }
  ~HeroTest() override { ClearRandomScript(); }

  // Builds the game scene with the game's player and balls and plays the
  // stage (stage index Stage) at once.
  void Play(const HeroStage& stage, int Stage = 0, bool WithFairy = false) {
    auto legend = HeroLegend();
    std::array<uint32_t, kStageLayerCount> checks = {
        Data.WriteLayer("Stage1.map", stage.Water, legend), Data.WriteLayer("Stage1.map2", stage.Ground, legend),
        Data.WriteLayer("Stage1.map3", stage.Objects, legend),
        Data.WriteLayer("Stage1.map4", stage.Markers, legend)};
    TGeltoCast cast = Game.RecordingCast();
    cast.Player = [] { return std::make_unique<TGelto>(); };
    cast.SmallBall = [] { return std::make_unique<TChibiGeltoDama>(); };
    cast.BigBall = [] { return std::make_unique<TOhaGeltoDama>(); };
    if (WithFairy) cast.Fairy = [] { return std::make_unique<TFairly>(); };
    Game.Start(cast);
    auto recorder = std::make_unique<TBroadcastRecorder>();
    recorder->Frame = &FrameNo;
    Recorder = Game.Scene->AddNew(std::move(recorder));
    Game.Scene->StageList = std::vector<std::string>(static_cast<size_t>(Stage) + 1, "Stage1");
    Game.Scene->CurrentStage = Stage;
    for (auto& row : Game.Scene->MapChecks) row = checks;
    Game.Scene->SendToAll(msgNewRun);
    ASSERT_TRUE(Game.Scene->LoadStage());
    Board = Game.Scene->Board.get();
    Player = dynamic_cast<TGelto*>(Game.Scene->GetPlayer());
    ASSERT_NE(Player, nullptr);
    Ball = dynamic_cast<TOhaGeltoDama*>(Board->FindBigBall());
  }

  // Scripted draws: every Random(n) answers n - 1 (no winks, no bobs).
  void NoChance() {
    SetRandomScript([](int n) { return n - 1; });
  }

  void Frame() {
    ++FrameNo;
    Game.Frame();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Hold(uint32_t key) { Game.SetKey(key, true); }
  void Release(uint32_t key) { Game.SetKey(key, false); }

  TFakeEnemy* AddEnemy(const TPoint& cell, uint8_t reaction = 0) {
    auto e = std::make_unique<TFakeEnemy>(reaction);
    TFakeEnemy* raw = e.get();
    Game.Scene->AddActor(std::move(e));
    raw->StandOn(cell);
    return raw;
  }

  std::vector<TChibiGeltoDama*> SmallBalls() const {
    std::vector<TChibiGeltoDama*> out;
    for (int i = 0; i < Board->MoverCount(); ++i)
      if (auto* b = dynamic_cast<TChibiGeltoDama*>(Board->GetMover(i))) out.push_back(b);
    return out;
  }
  int BusyEffects() const {
    int n = 0;
    for (int i = 0; i < Game.Scene->Effects->MemberCount(); ++i) n += Game.Scene->Effects->Member(i)->Visible;
    return n;
  }
  TPoint CellPixel(const TPoint& c) const {
    TPoint p;
    Board->CellToPixel(c, p);
    return p;
  }

  TStageFixture Data;
  TGameHarness Game{Data};
  TGeltoBoard* Board = nullptr;
  TGelto* Player = nullptr;
  TOhaGeltoDama* Ball = nullptr;
  TBroadcastRecorder* Recorder = nullptr;
  int FrameNo = 0;
};
