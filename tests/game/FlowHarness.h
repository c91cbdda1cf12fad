#pragma once
// The game scene with the game's own flow scenes, headless: fixture stages
// (or the built game data), the built chip sets the scenes draw with, a
// stand-in player with lives and a score, scripted keys and a fake clock.
//
//   TFlowGame game;              // eight fixture stages
//   game.Start();
//   game.Press(platform::Key::Down);
//   game.Frames(3);
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/SceneProtocol.h"
#include "game/GeltoCast.h"
#include "game/GeltoEvents.h"
#include "game/GeltoOsara.h"
#include "game/Mover.h"
#include "game/StageActors.h"
#include "platform/Input.h"
#include "sprites/ImageFiles.h"
#include "sprites/SpriteScreen.h"
#include "tests/game/Harness.h"

// The player as the flow scenes see it: lives, a score, the tableau's pose.
class TFlowPlayer : public TMover, public TStagePlayer {
 public:
  TFlowPlayer() { TypeCode = 2; }
  bool HandleMessage(int Code) override {
    if (Code == msgIsPlayer) return true;
    if (Code == msgNewRun) {
      Lives = 3;
      Score = 0;
      return true;
    }
    return false;  // the stage end leaves the player in the scene
  }
  void StageStart() override { ++StageStarts; }
  void StageEnd() override { ++StageEnds; }
  void SetVisible(uint8_t Value) override { Visible = Value; }
  void PlaceAtStartMarker(TBgMap*, const std::string&) override {}
  void SetTimeLimit(int32_t) override {}
  int32_t GetLives() const override { return Lives; }
  void SetLives(int32_t Value) override { Lives = Value; }
  int32_t GetScore() const override { return Score; }
  void SetScore(int32_t Value) override { Score = Value; }
  void SetInputLocked(uint8_t Value) override { InputLocked = Value; }
  void SetPositionAndFacing(double AX, double AY, uint8_t Dir) override {
    X = AX;
    Y = AY;
    Heading = Dir;
  }

  int32_t Lives = 3;
  int32_t Score = 0;
  uint8_t InputLocked = 0;
  int StageStarts = 0, StageEnds = 0;
};

// Nine small stages with a walker and two hoppers each (stems "Stage1" ...).
inline std::vector<std::string> FlowObjectRows() {
  return {"..............", "..............", "..g.....e.....", "..............", "....h...h.....",
          "..............", "..............", ".............."};
}

class TFlowGame {
 public:
  // Shipped = true runs on a copy of the built game data (stages, chips,
  // sounds); otherwise on fixture stages and the built chip sets.
  explicit TFlowGame(bool Shipped = false, std::vector<std::string> Objects = FlowObjectRows())
      : FShipped(Shipped), FObjects(std::move(Objects)) {
    namespace fs = std::filesystem;
    const fs::path bin = GELTO_BIN_DIR;
    if (Shipped) {
      fs::copy(bin / "Data", Data.Dir.Path / "Data", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      fs::copy(bin / "Sound", Data.Dir.Path / "Sound", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    } else {
      for (const char* set : {"score", "fairly", "enemy"})
        for (const std::string& name : {std::string(set) + ".spr", std::string(set) + ".bmp", std::string(set) + "_Mask.bmp"})
          if (fs::exists(bin / "Data" / name))
            fs::copy_file(bin / "Data" / name, Data.Dir.Path / "Data" / name, fs::copy_options::overwrite_existing);
      Data.WriteBgChips(StandardChips());
      for (int i = 0; i < 10; ++i)
        Checks.push_back(Data.WriteStage("Stage" + std::to_string(i + 1), Rows('~'), Rows('#'), FObjects, Rows('.')));
    }
  }

  static std::vector<std::string> Rows(char c) { return std::vector<std::string>(8, std::string(14, c)); }

  TGeltoCast Cast() {
    if (GameCast) return GeltoCast();
    TGeltoCast cast;
    AddFlowScenesTo(cast);
    cast.Player = [this]() -> std::unique_ptr<TMover> {
      auto p = std::make_unique<TFlowPlayer>();
      Player = p.get();
      return p;
    };
    return cast;
  }

  // Builds the game scene at the zoom of a 640 x 480 window, and as the
  // window does reads the settings and chooses the fonts.
  TGeltoOsara& Start(int Zoom = 4) {
    Game.App.SetZoom(Zoom);
    TGeltoOsara& scene = Game.Start(Cast());
    scene.AfterCreate();
    for (size_t i = 0; i < Checks.size() && i < scene.MapChecks.size(); ++i) scene.MapChecks[i] = Checks[i];
    Game.QD->PollInput();  // the window has read the idle keys before the title opens
    return scene;
  }

  TGeltoOsara& Scene() { return *Game.Scene; }
  template <class T>
  T& Flow(TGeltoOsaraEvent* E) {
    return *dynamic_cast<T*>(E);
  }
  TGeltoGameTitle& Title() { return Flow<TGeltoGameTitle>(Scene().TitleScene); }
  TGeltoStageStart& Card() { return Flow<TGeltoStageStart>(Scene().CardScene); }
  TGeltoStageClear& Tally() { return Flow<TGeltoStageClear>(Scene().TallyScene); }
  TGeltoGameOver& GameOver() { return Flow<TGeltoGameOver>(Scene().GameOverScene); }
  TGeltoStageClearLogo& Banner() { return Flow<TGeltoStageClearLogo>(Scene().BannerScene); }
  TGeltoGameReset& Reset() { return Flow<TGeltoGameReset>(Scene().ResetScene); }

  // One frame as the window runs it: the paused tick while the picture is paused.
  void Frame() {
    Game.Clock.Advance(33);
    Game.QD->PollInput();  // the window polls on every pass
    if (Game.App.Paused) Scene().PausedTick();
    else Scene().Tick();
    Game.Input.EndFrame();
    // The window paints after every frame: a frozen screen keeps that picture.
    if (FShipped) Game.App.Render();
  }
  void Frames(int N) {
    for (int i = 0; i < N; ++i) Frame();
  }
  void Key(uint32_t Scancode, bool Down) { Game.SetKey(Scancode, Down); }
  // The key goes down for one frame and up for the next.
  void Press(uint32_t Scancode) {
    Key(Scancode, true);
    Frame();
    Key(Scancode, false);
    Frame();
  }

  // Runs a new game from the title on the stage and waits out the intro card.
  void PlayStage(int32_t Stage) {
    Scene().StartTitle();
    Title().StopScene();
    Scene().CurrentStage = Stage;
    Scene().RequestNewGame();
    Frame();  // the new game opens the card
    Frame();  // the card loads the stage under itself
    Game.Clock.Advance(130 * 30);
    Frame();  // the card closes
  }

  // The picture at zoom Zoom, written as a BMP file under the build folder.
  std::string Screenshot(const std::string& Name, int Zoom = 4) {
    Game.App.SetZoom(Zoom);
    Game.App.Render();
    const std::filesystem::path dir = std::filesystem::path(GELTO_BIN_DIR) / ".." / "screenshots";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / (Name + ".bmp")).string();
    EXPECT_TRUE(SaveBmpFile(file, *Game.App.Output));
    return file;
  }

  // The visible high-resolution lines under the application screen that do
  // not lie wholly inside the 156 x 120 picture at the zoom, as "text (x, y,
  // width)" in logical pixels. Lines are measured as the text layer draws them.
  std::vector<std::string> TextsOutsidePicture(int Zoom) {
    std::vector<std::string> out;
    Walk(Game.App, 0, 0, Zoom, out);
    return out;
  }

  TStageFixture Data;
  TGameHarness Game{Data};
  TFlowPlayer* Player = nullptr;  // the stand-in player; null with the game's cast
  bool GameCast = false;          // the game's own player, balls and enemies
  std::vector<std::array<uint32_t, kStageLayerCount>> Checks;

 private:
  void Walk(TCustomSpriteScreen& Screen, int OX, int OY, int Zoom, std::vector<std::string>& Out) {
    for (int i = 0; i < Screen.ItemCount(); ++i) {
      auto* child = dynamic_cast<TCustomSpriteScreen*>(Screen.Items(i));
      if (!child || !child->Visible) continue;
      const int x0 = OX + child->X + child->TextX, y0 = OY + child->Y + child->TextY;
      if (child->HiResText && child->HiResTextVisible) {
        for (size_t l = 0; l < child->Lines.size(); ++l) {
          const std::string& text = child->Lines[l];
          if (text.empty()) continue;
          const int w = child->MeasureText(Zoom, text).X;
          uint8_t align = 0;
          child->GetLineAlign(static_cast<int>(l), align);
          if (align == txaDefault) align = child->DefaultAlign;
          int x = x0;
          if (align == txaCenter) x = x0 + (child->Width - w) / 2;
          if (align == txaRight) x = x0 + child->Width - w;
          const int y = y0 + static_cast<int>(l) * child->FontHeight;
          if (x < 0 || x + w > 156 || y < 0 || y + child->FontHeight > 120)
            Out.push_back(text + " (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ")");
        }
      }
      Walk(*child, x0 - child->ScrollX, y0 - child->ScrollY, Zoom, Out);
    }
  }

  bool FShipped;
  std::vector<std::string> FObjects;
};
