#pragma once
// The game scene without a window: a program folder the test writes itself
// (a chip set "Bg.spr" and stage files from text grids), a device set with a
// sprite provider and an application screen but no window, a silent sound
// device with scripted keys, a fake millisecond clock and a fake game window.
//
//   TStageFixture data;                       // Data/ and Sound/ in a fresh folder
//   data.WriteBgChips(StandardChips());
//   auto checks = data.WriteStage("Stage1", {water rows}, {ground rows}, ...);
//   TGameHarness game(data);
//   game.Start(cast);                         // builds the TGeltoOsara
//   game.Scene->MapChecks[0] = checks;        // the fixture's own values
//   game.Frames(3);
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/BasicGames.h"
#include "framework/TextFormat.h"
#include "game/GeltoEvents.h"
#include "game/GeltoOsara.h"
#include "game/StageTables.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/Paths.h"
#include "sound_input/Ddidex.h"
#include "sound_input/ZaruVU.h"
#include "sound_input/ddsd.h"
#include "sprites/BgMapFile.h"
#include "sprites/ImageFiles.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteScreen.h"
#include "tests/game/TempFolder.h"

// One chip of the fixture's "Bg.spr": 12 x 12 frames with their kind names.
struct FixtureChip {
  std::string Name;
  std::vector<std::string> FrameKinds;  // one kind name a frame
  std::string ParamA;
  int Wait = 1;
  // Hit rectangles of frame 0 (kind, left, top, right, bottom) for "Bg.rct".
  std::vector<std::array<int, 5>> Rects;
};

// The terrain and markers most tests need, each chip's frames named as the
// stage data names them.
inline std::vector<FixtureChip> StandardChips() {
  return {
      {"water", {"water"}, "", 1, {}},
      {"ground", {"GR"}, "", 1, {}},
      {"lotus", {"HS1", "HS2"}, "", 1, {}},
      {"wall", {"wall"}, "", 1, {}},
      {"block", {"block"}, "", 1, {}},
      {"pole", {"firepole1"}, "", 1, {}},
      {"enemy1", {"enemy1"}, "", 1, {}},
      {"hopper1", {"hopper1"}, "", 1, {}},
      {"gelto1", {"gelto1"}, "", 1, {}},
      {"chibidama", {"chibidama"}, "", 1, {}},
      {"ballstart", {"ball"}, "TP", 1, {}},
      {"rock", {"rock"}, "", 1, {{1, 2, 2, 9, 9}}},
      {"bigrock", {"rock"}, "", 1, {{1, 0, 0, 23, 23}}},
  };
}

// The legend letters of the standard chips in the stage grids.
inline std::map<char, std::string> StandardLegend() {
  return {{'~', "water"},  {'#', "ground"},   {'o', "lotus"},    {'W', "wall"},
          {'B', "block"},  {'F', "pole"},     {'e', "enemy1"},   {'h', "hopper1"},
          {'g', "gelto1"}, {'c', "chibidama"}, {'T', "ballstart"}, {'r', "rock"},
          {'R', "bigrock"}};
}

// A program folder: the executable's place with Data/ and Sound/ beside it.
class TStageFixture {
 public:
  TStageFixture() : Dir("game") {
    std::filesystem::create_directories(Dir.Path / "Data");
    std::filesystem::create_directories(Dir.Path / "Sound");
  }

  std::string BaseDir() const { return Dir.Str(); }
  std::string DataDir() const { return platform::JoinPath(Dir.Str(), "Data"); }
  std::string SoundDir() const { return platform::JoinPath(Dir.Str(), "Sound"); }
  std::string DataFile(const std::string& name) const { return Dir.File("Data/" + name); }
  void WriteData(const std::string& name, const std::string& bytes) const { Dir.Write("Data/" + name, bytes); }

  // "Bg.spr", its sheet and its rectangles.
  void WriteBgChips(const std::vector<FixtureChip>& chips) { WriteChips("Bg", chips); }

  // A chip set Stem".spr" of 12 x 12 frames with its sheet and rectangles.
  void WriteChips(const std::string& stem, const std::vector<FixtureChip>& chips) {
    std::string spr, rct;
    for (const auto& chip : chips) {
      for (size_t i = 0; i < chip.FrameKinds.size(); ++i) {
        const std::string& kind = chip.FrameKinds[i];
        spr += chip.Name + "," + std::to_string(i) + "," + std::to_string(chip.Wait) +
               ",12,12,0,0,0,0," + kind + "," + kind + "," + chip.ParamA + ",\r\n";
      }
      for (const auto& r : chip.Rects)
        rct += chip.Name + ",0," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
               std::to_string(r[3]) + "," + std::to_string(r[4]) + ",," + std::to_string(r[0]) + "\r\n";
    }
    WriteData(stem + ".spr", spr);
    if (!rct.empty()) WriteData(stem + ".rct", rct);
    TBitmap sheet(12, 12);
    FillBitmap(sheet, 0x336699);
    ASSERT_TRUE(SaveBmpFile(DataFile(stem + ".bmp"), sheet));
  }

  // One layer file from rows of legend letters ('.' is an empty cell); the
  // palette gives each chip of the legend the code of its order. Returns the
  // layer's integrity value as the game computes it.
  uint32_t WriteLayer(const std::string& file, const std::vector<std::string>& rows,
                      const std::map<char, std::string>& legend = StandardLegend()) {
    std::map<char, int> codes;
    std::string palette;
    int next = 0;
    for (const auto& [letter, chip] : legend) {
      codes[letter] = next;
      palette += (palette.empty() ? "" : ",") + chip + "," + std::to_string(next);
      ++next;
    }
    size_t cols = 0;
    for (const auto& row : rows) cols = row.size() > cols ? row.size() : cols;
    std::string text = "<BGMAP>\r\n12,12\r\n" + std::to_string(cols) + "," + std::to_string(rows.size()) +
                       "\r\n<PALETTE>\r\n" + palette + "\r\n</PALETTE>\r\n<DATA>\r\n";
    for (const auto& row : rows) {
      std::string line;
      for (size_t c = 0; c < cols; ++c) {
        char letter = c < row.size() ? row[c] : '.';
        auto it = codes.find(letter);
        line += it == codes.end() ? "FFFF" : Format("%.4X", {it->second});
      }
      text += line + "\r\n";
    }
    text += "</DATA>\r\n";
    WriteData(file, text);
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadMapTextLines(DataFile(file), lines));
    std::string error;
    auto map = ParseBgMapText(lines, &error);
    EXPECT_TRUE(map.has_value()) << file << ": " << error;
    return map ? map->IntegrityValue : 0;
  }

  // A small stage of 7 x 5 cells: water everywhere, ground with a leaf at
  // (1, 1) and water at (3, 1), (3, 3) and (4, 3), the player's start at
  // (1, 1), small balls at (2, 1), (2, 2) and (6, 3), two walkers at (4, 1)
  // and (4, 2), a hopper at (4, 3), and the big ball's start marker at (4, 3).
  std::array<uint32_t, kStageLayerCount> WriteStandardStage(const std::string& stem) {
    return WriteStage(stem, {"~~~~~~~", "~~~~~~~", "~~~~~~~", "~~~~~~~", "~~~~~~~"},
                      {"#######", "#o#~###", "#######", "###~~##", "#######"},
                      {".......", ".gc.e..", "..c.e..", "....h.c", "......."},
                      {".......", ".......", ".......", "....T..", "......."});
  }

  // The four layers of a stem; the integrity values in layer order.
  std::array<uint32_t, kStageLayerCount> WriteStage(const std::string& stem,
                                                   const std::vector<std::string>& water,
                                                   const std::vector<std::string>& ground,
                                                   const std::vector<std::string>& objects,
                                                   const std::vector<std::string>& markers) {
    return {WriteLayer(stem + ".map", water), WriteLayer(stem + ".map2", ground),
            WriteLayer(stem + ".map3", objects), WriteLayer(stem + ".map4", markers)};
  }

  TempFolder Dir;
};

// The game window as the scene sees it.
class TFakeForm : public IGameForm {
 public:
  void Close() override { ++Closes; }
  void RequestQuit() override { ++Quits; }
  void FatalErrorExit(const std::string& Reason) override {
    ++Fatals;
    FatalReason = Reason;
  }
  void SetCaption(const std::string& caption) override { Caption = caption; }
  int Closes = 0, Quits = 0, Fatals = 0;
  std::string FatalReason;
  std::string Caption;
};

// A flow scene that records what the game scene asks of it. OnTick runs in
// each of its ticks while it is open.
class TRecordingScene : public TGeltoOsaraEvent {
 public:
  explicit TRecordingScene(std::string Name, std::vector<std::string>* Log) : FName(std::move(Name)), FLog(Log) {}
  void StartScene() override {
    Activate();
    ++Starts;
    if (FLog) FLog->push_back("start " + FName);
    if (OnStart) OnStart(*this);
  }
  void StopScene() override {
    Deactivate();
    ++Stops;
  }
  void ResetStageChoice() override {
    if (FLog) FLog->push_back("reset choice " + FName);
  }
  void Tick() override {
    if (Active && OnTick) OnTick(*this);
  }
  std::function<void(TRecordingScene&)> OnTick;
  std::function<void(TRecordingScene&)> OnStart;
  int Starts = 0, Stops = 0;
  bool Armed = false;

 private:
  std::string FName;
  std::vector<std::string>* FLog;
};

// The whole game scene on the fixture, frame by frame.
class TGameHarness {
 public:
  explicit TGameHarness(TStageFixture& Data, uint64_t StartMs = 100000)
      : Data(Data), Clock(StartMs), App(156, 120, Data.BaseDir()) {
    // A mixer nobody listens to, with room for every sound of the game.
    Sound.Device = TDDSDDevice::Manual;
    Sound.ChannelCount = 65;  // as the game window has it
    Sound.Loaded();
    Input.Devices().UseFakeJoysticks();
    Input.Devices().SetKey(0, false);  // injected keys from now on
    Input.Loaded();
    QD = std::make_unique<TZaruVU>(Input, Sound, Data.SoundDir(), platform::JoinPath(Data.BaseDir(), "Bin"));
  }
  ~TGameHarness() {
    Scene.reset();
    QD.reset();
  }

  // A cast of recording flow scenes whose intro card loads its stage under
  // itself on its first frame and shows it for CardMs.
  TGeltoCast RecordingCast(uint32_t CardMs = 2000) {
    TGeltoCast cast;
    auto scene = [this](const char* name) {
      return [this, name]() -> std::unique_ptr<TGeltoOsaraEvent> {
        auto s = std::make_unique<TRecordingScene>(name, &Log);
        Scenes[name] = s.get();
        return s;
      };
    };
    cast.Title = scene("title");
    cast.Tally = scene("tally");
    cast.GameOver = scene("gameover");
    cast.Banner = scene("banner");
    cast.Reset = scene("reset");
    cast.Card = [this, CardMs]() -> std::unique_ptr<TGeltoOsaraEvent> {
      auto s = std::make_unique<TRecordingScene>("card", &Log);
      s->OnStart = [](TRecordingScene& card) { card.Armed = true; };
      s->OnTick = [CardMs](TRecordingScene& card) {
        if (!card.Armed) return;
        card.Armed = false;
        card.Owner()->LoadStageUnderCard(platform::NowMs32() + CardMs);
      };
      Scenes["card"] = s.get();
      return s;
    };
    return cast;
  }

  BasicGameDeviceSet DeviceSet() {
    BasicGameDeviceSet d;
    d.Provider = const_cast<TSpriteProvider*>(App.GetProvider());
    d.Screen = &App;
    d.QD = QD.get();
    d.DataDir = Data.DataDir();
    d.SoundDir = Data.SoundDir();
    d.BaseDir = Data.BaseDir();
    d.Form = &Form;
    return d;
  }

  TGeltoOsara& Start(const TGeltoCast& Cast) {
    Scene = std::make_unique<TGeltoOsara>(DeviceSet(), Cast);
    return *Scene;
  }
  TGeltoOsara& Start() { return Start(RecordingCast()); }

  // The scene's map check expects the fixture's own values for stage Stage.
  void ExpectChecks(int Stage, const std::array<uint32_t, kStageLayerCount>& Values) {
    Scene->MapChecks[static_cast<size_t>(Stage)] = Values;
  }

  // Enters Stage as a run does: the card opens, loads the stage on its first
  // frame and is waited out on the clock (the recording cast's card).
  bool PlayStage(int Stage, uint32_t CardMs = 2000) {
    Scene->CurrentStage = Stage;
    Scene->EnterStage();
    Frame();
    if (Scene->Playing != 1) return false;
    Clock.Advance(CardMs);
    Frame();
    return Scene->CardWaiting == 0;
  }

  // A frame as the window runs it: the tick, then the frame's end for the input.
  void Frame() {
    Scene->Tick();
    Input.EndFrame();
  }
  void Frames(int N) {
    for (int i = 0; i < N; ++i) Frame();
  }
  // A frame after the clock moved on by the frame interval.
  void TimedFrame(uint32_t Ms = 33) {
    Clock.Advance(Ms);
    Frame();
  }
  void SetKey(uint32_t Scancode, bool Down) { Input.Devices().SetKey(Scancode, Down); }
  TRecordingScene* SceneNamed(const std::string& name) { return Scenes[name]; }

  TStageFixture& Data;
  platform::FakeClock Clock;
  TSpriteAppScreen App;
  TDDSD Sound;
  TDDIDEX Input;
  std::unique_ptr<TZaruVU> QD;
  TFakeForm Form;
  std::unique_ptr<TGeltoOsara> Scene;
  std::vector<std::string> Log;
  std::map<std::string, TRecordingScene*> Scenes;
};

// The effect pool's two chip sets: every look's chip, Frames frames of Wait each.
inline void WriteEffectChips(TStageFixture& data, int frames = 3, int wait = 1) {
  auto chip = [&](const char* name) {
    return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", wait, {}};
  };
  data.WriteChips("hamon", {chip("hamon1")});
  data.WriteChips("hamon2", {chip("hamon2"), chip("flash1"), chip("flash2"), chip("flash3"),
                             chip("flash4"), chip("hasami1"), chip("crown"), chip("kame_v")});
}
