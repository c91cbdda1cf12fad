#pragma once
// The golem, its shock waves and the crumble on a fixture stage: the enemy
// stage of the enemy tests with the golem's own chip sets (frames of chosen
// sizes, each with a mask the test decides), a log of every broadcast and
// helpers that put a golem on the stage as the roster's factory would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/GeltoEnemies.h"
#include "enemies/Golems.h"
#include "framework/Random.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "game/Hamons.h"
#include "sprites/ImageFiles.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "tests/enemies/EnemyFixture.h"
#include "tests/enemies/MajyoTestFixture.h"

// One chip of a sized chip set: Frames frames of W x H with hot spot (HotX,
// HotY), drawn in Colour; Opaque false makes every pixel transparent.
struct SizedChip {
  std::string Name;
  int Frames = 1;
  int Wait = 1;
  int W = 12, H = 12;
  int HotX = 0, HotY = 0;
  TColor Colour = 0x336699;
  bool Opaque = true;
};

// A chip set Stem".spr" with its sheet and mask: the frames side by side on
// one row of the sheet.
inline void WriteSizedChips(TStageFixture& data, const std::string& stem, const std::vector<SizedChip>& chips) {
  int width = 0, height = 1;
  for (const auto& c : chips) {
    width += c.W * c.Frames;
    height = std::max(height, c.H);
  }
  TBitmap sheet(width, height), mask(width, height);
  FillBitmap(sheet, 0xFF00FF);
  FillBitmap(mask, 0xFFFFFF);
  std::string spr;
  int x = 0;
  for (const auto& c : chips) {
    for (int f = 0; f < c.Frames; ++f) {
      spr += c.Name + "," + std::to_string(f) + "," + std::to_string(c.Wait) + "," + std::to_string(c.W) + "," +
             std::to_string(c.H) + "," + std::to_string(c.HotX) + "," + std::to_string(c.HotY) + "," +
             std::to_string(x) + ",0,,,,\r\n";
      for (int py = 0; py < c.H; ++py)
        for (int px = 0; px < c.W; ++px) {
          SetPixelSafe(x + px, py, sheet, c.Colour);
          if (c.Opaque) SetPixelSafe(x + px, py, mask, 0x000000);
        }
      x += c.W;
    }
  }
  data.WriteData(stem + ".spr", spr);
  ASSERT_TRUE(SaveBmpFile(data.DataFile(stem + ".bmp"), sheet));
  ASSERT_TRUE(SaveBmpFile(data.DataFile(stem + "_Mask.bmp"), mask));
}

// The statue and the golem's frames are 28 x 30 with the hot spot at their
// feet; the crumble's mask "large" is a white patch of 30 x 10.
constexpr int kStatueW = 28, kStatueH = 30, kMaskW = 30, kMaskH = 10;

// The golem's, the wave's, the pot's and the crumble's chip sets. The stomp
// has 4 frames; the attack's wind-up 3 frames of 2 ticks; the wave appears
// in 2 frames of 1 tick and fades in 3.
inline void WriteGolemChipSets(TStageFixture& data) {
  std::vector<SizedChip> boss = {
      {"golem1", 4, 6, kStatueW, kStatueH, 14, 28},      {"golem_dmg", 2, 2, kStatueW, kStatueH, 14, 28},
      {"golemattack1", 3, 2, kStatueW, kStatueH, 14, 28}, {"gs_shotend", 2, 2, kStatueW, kStatueH, 14, 28},
      {"statue", 1, 0, kStatueW, kStatueH, 14, 28},      {"alert2", 2, 4, 8, 8, 4, 8},
      {"golemshadow1", 1, 0, 26, 8, 13, 4},               {"golemwave1", 2, 1, 8, 8, 4, 4},
      {"gs_erase", 3, 1, 8, 8, 4, 4},
  };
  for (const char* n : {"st_stuff1", "st_stuff2", "st_stuff3", "st_stuff4", "st_stuff5", "st_stuff6", "smoke1",
                        "smoke2"})
    boss.push_back({n, 1, 1, 3, 3, 1, 1});
  // The pot's break is short enough to end before the crow picks the pot up
  // for its exit.
  boss.push_back({"tubo1", 2, 1, 12, 12, 6, 6});
  for (const char* n : {"tubo_l", "tubo_r", "tb_stuff1", "tb_stuff2", "tb_stuff3", "tb_stuff4", "tb_stuff5",
                        "tb_stuff6", "tb_stuff7", "tb_stuff8", "tb_stuff9", "tb_stuff10", "tb_water1"})
    boss.push_back({n, 1, 1, 4, 4, 2, 2});
  WriteSizedChips(data, "boss1", boss);
  WriteSizedChips(data, "breakmap", {{"large", 1, 0, kMaskW, kMaskH, 0, 0, 0xFFFFFF}});
  WriteSizedChips(data, "shadows", {{"shadow3", 1, 0}, {"shadow7", 1, 0}, {"shadow8", 1, 0}});
  WriteSizedChips(data, "hamon2", {{"hamon2", 2, 1}});
}

class GolemTest : public EnemyStageTest {
 protected:
  GolemTest() {
    WriteGolemChipSets(Data);
    WriteEffectChips(Data);
  }
  ~GolemTest() override { ClearRandomScript(); }

  // The open stage, with the codes of every broadcast logged.
  void LoadGolemStage(const std::vector<std::string>& objects = {}, int32_t Stage = 0,
                      const std::vector<std::string>& ground = OpenGround()) {
    LoadStage(Objects(objects), Stage, ground);
    if (!Codes) Codes = Game.Scene->AddNew(std::make_unique<TCodeLog>());
    Codes->Codes.clear();
  }

  // A golem on a cell, placed and started as the roster's factory and stage start do.
  TGolem& AddGolem(TPoint C = {8, 3}) {
    TGolem* g = Roster().AddNewMember(std::make_unique<TGolem>());
    const int32_t count = Roster().RemainingCount;
    EXPECT_TRUE(g->PlaceAtWithParams(C.X, C.Y, "", ""));
    g->DepthBias = count + 10;
    g->StageStart();
    return *g;
  }

  // A golem that is awake and stomping from a pixel (statue gone, flag kept).
  TGolem& AwakeGolem(double x = 80, double y = 80, uint8_t dir = dirDownRight) {
    TGolem& g = AddGolem();
    if (g.StatueSprite) g.StatueSprite->SetVisible(0);
    g.X = x;
    g.Y = y;
    g.Direction = dir;
    g.GolemState = gmStartStomp;
    g.SetVisible(1);
    return g;
  }

  std::vector<TGolemShot*> Waves() { return MembersOf<TGolemShot>(); }
  int FlyingWaves() {
    int n = 0;
    for (auto* w : Waves()) n += w->WaveState != gwIdle;
    return n;
  }

  static void Run(TMover& m, int N) {
    for (int i = 0; i < N; ++i) m.Tick();
  }

  void WriteSound(const std::string& name) {
    auto wav = fixtures::MakeWav(1, 22050, 16, fixtures::Samples16(fixtures::Blip(22050, 0.2, 440, 8000)));
    Data.Dir.Write("Sound/" + name + ".wav", std::string(wav.begin(), wav.end()));
  }
  // Every sound of the golem written and registered.
  void LoadGolemSounds(TGolem& g) {
    for (const char* n : {"snd001", "snd002", "snd003", "snd004", "snd005", "snd006", "snd007", "snd010", "snd011",
                          "snd012"})
      WriteSound(n);
    g.LoadStageSounds();
  }

  TCodeLog* Codes = nullptr;
};
