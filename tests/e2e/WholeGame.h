#pragma once
// The whole program without a display: the game window in its headless mode
// with the real game scene, on a copy of the built Data/ and Sound/, a fake
// millisecond clock that moves 1 ms a pass of the frame loop (or, RealTime,
// the system's clock and devices), and keys that a script sets between frames. The script is a list of steps; each runs after
// every frame until it answers true, then the next one takes over.
//
//   TWholeGame game;
//   game.Then("title", [&](TWholeGame& g) { return g.TitleOpen(); });
//   game.Run();                       // until the window closes
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/BasicGameFormUnit.h"
#include "framework/Random.h"
#include "game/GameOverEvent.h"
#include "game/GeltoCast.h"
#include "game/GeltoOsara.h"
#include "game/Mover.h"
#include "game/StageActors.h"
#include "game/StageTables.h"
#include "game/TitleEvent.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "sound_input/Ddidex.h"
#include "sprites/SpriteScreen.h"
#include "sound_input/ZaruVU.h"
#include "sound_input/ddsd.h"

namespace e2e {
namespace fs = std::filesystem;

// The key states of a recorded run, one a frame (".", L, R, U, D, UL, UR, DL, DR).
enum TRunKeys : uint8_t { rkNone = 0, rkLeft, rkRight, rkUp, rkDown, rkUpLeft, rkUpRight, rkDownLeft, rkDownRight };

// The recorded keys of a stage: "stage <index>" and then lines "<frames> <keys>";
// "#" starts a comment line. False when the file is missing or a line is not understood.
inline bool ReadRecordedRun(const std::string& Path, int& Stage, std::vector<uint8_t>& Keys) {
  static const char* names[] = {".", "L", "R", "U", "D", "UL", "UR", "DL", "DR"};
  std::ifstream in(Path);
  if (!in) return false;
  Stage = -1;
  Keys.clear();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == "stage") {
      Stage = std::atoi(second.c_str());
      continue;
    }
    int key = -1;
    for (int k = 0; k < 9; ++k)
      if (second == names[k]) key = k;
    const int count = std::atoi(first.c_str());
    if (key < 0 || count < 1 || count > 100000) return false;
    Keys.insert(Keys.end(), static_cast<size_t>(count), static_cast<uint8_t>(key));
  }
  return Stage >= 0;
}

// The random state a stage's recorded run was made from, as it stands when the
// stage's card has just opened: a fresh generator, the game scene built on
// the shipped data with no window and no sound device, its title left at
// once for a new run on the stage.
inline uint32_t RecordedStartSeed(int Stage) {
  struct TNoWindow : IGameForm {
    void Close() override {}
  };
  const fs::path dir = fs::temp_directory_path() / ("gelto_seed_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Sound");
  const fs::path bin(GELTO_BIN_DIR);
  fs::copy(bin / "Data", dir / "Data", fs::copy_options::recursive);
  for (const auto& entry : fs::directory_iterator(bin / "Sound"))
    if (entry.path().extension() != ".ogg") fs::copy_file(entry.path(), dir / "Sound" / entry.path().filename());
  uint32_t seed = 0;
  {
    platform::FakeClock clock(100000);
    TSpriteAppScreen app(156, 120, dir.string());
    TDDSD sound;
    sound.Device = TDDSDDevice::Manual;
    sound.ChannelCount = 65;
    sound.Loaded();
    TDDIDEX input;
    input.Devices().UseFakeJoysticks();
    input.Devices().SetKey(0, false);
    input.Loaded();
    TZaruVU qd(input, sound, platform::JoinPath(dir.string(), "Sound"), platform::JoinPath(dir.string(), "Bin"));
    TNoWindow form;
    BasicGameDeviceSet d;
    d.Provider = const_cast<TSpriteProvider*>(app.GetProvider());
    d.Screen = &app;
    d.QD = &qd;
    d.DataDir = platform::JoinPath(dir.string(), "Data");
    d.SoundDir = platform::JoinPath(dir.string(), "Sound");
    d.BaseDir = dir.string();
    d.Form = &form;
    RandSeed = 0;
    ClearRandomScript();
    TGeltoOsara s(d, GeltoCast());
    s.AfterCreate();
    qd.PollInput();
    s.StartTitle();
    if (s.TitleScene) s.TitleScene->StopScene();
    s.CurrentStage = Stage;
    s.RequestNewGame();
    clock.Advance(33);
    qd.PollInput();
    s.Tick();
    seed = RandSeed;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return seed;
}

inline std::string RecordedRunFile(int Stage) {
  return std::string(GELTO_SOURCE_DIR) + "/tests/replays/stage" + std::to_string(Stage + 1) + ".txt";
}

// The runs recorded in sequence for one whole run from the title: stage 1's
// is its own replay (played under its recorded random state); each later one
// starts from the state the stages before it leave, random state and all.
inline std::string ChainedRunFile(int Stage) {
  return Stage == 0 ? RecordedRunFile(0)
                    : std::string(GELTO_SOURCE_DIR) + "/tests/replays/chain/stage" + std::to_string(Stage + 1) + ".txt";
}

// The keys of a stage's recorded run (Chained: of the run recorded in
// sequence), or null with Why set when the file is missing, unreadable or of
// another stage.
inline std::shared_ptr<std::vector<uint8_t>> LoadRecordedRun(int Stage, std::string& Why, bool Chained = false) {
  auto keys = std::make_shared<std::vector<uint8_t>>();
  int stage = -1;
  const std::string file = Chained ? ChainedRunFile(Stage) : RecordedRunFile(Stage);
  if (!ReadRecordedRun(file, stage, *keys) || stage != Stage) {
    Why = "no recorded run of stage index " + std::to_string(Stage) + " at " + file;
    return nullptr;
  }
  return keys;
}

class TWholeGame {
 public:
  using Step = std::function<bool(TWholeGame&)>;

  // Copies the built program folder; the settings and the high scores are
  // not carried over, so the run starts as a first start does.
  explicit TWholeGame(const std::string& Tag) {
    Dir = fs::temp_directory_path() / ("gelto_e2e_" + std::to_string(::getpid()) + "_" + Tag);
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    std::error_code ec;
    fs::copy(fs::path(GELTO_BIN_DIR) / "Data", Dir / "Data", fs::copy_options::recursive, ec);
    DataMissing = static_cast<bool>(ec) || !fs::exists(Dir / "Data" / "Stage1.map");
    fs::copy(fs::path(GELTO_BIN_DIR) / "Sound", Dir / "Sound", fs::copy_options::recursive, ec);
    for (const char* name : {"Form.ini", "Gelto.ini", "ranking.dat"}) fs::remove(Dir / "Data" / name, ec);
  }
  ~TWholeGame() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }

  std::string DataFile(const std::string& Name) const { return (Dir / "Data" / Name).string(); }
  std::string ReadData(const std::string& Name) const {
    std::ifstream in(DataFile(Name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A step of the script, named for the failure message; it fails the run
  // when it has not answered true within Budget frames.
  void Then(const std::string& Name, Step S, int64_t Budget = 20000) {
    Steps.push_back({Name, std::move(S), Budget});
  }

  // Runs the program until its window closes (or the script gives up).
  void Run() {
    std::optional<platform::FakeClock> clock;
    if (!RealTime) clock.emplace(100000);
    TGameFormOptions o;
    o.Headless = !RealTime;
    o.HeadlessMonitors = {{0, 0, 1920, 1080}};
    o.ProgramFolder = Dir.string();
    if (!RealTime) o.Clock = [] { return platform::NowMs32(); };
    o.ShowMessage = [this](const std::string&, const std::string& t) { Messages.push_back(t); };
    o.Scene = GameSceneClassOf<TGeltoOsara>();
    o.EachPass = [this, &clock](TGameForm& f) {
      if (clock) {
        clock->Advance(MsPerPass);
        f.Timer()->TimerTick();
      }
      if (f.FrameCount != LastFrame) {
        LastFrame = f.FrameCount;
        FramePaused = NextFramePaused;
        AfterFrame(f);
      }
      // The window keys come in on the passes between the frames (on the fake
      // clock, after the next frame): what they leave is what the next frame
      // runs with.
      NextFramePaused = f.Paused();
    };
    FramePaused = NextFramePaused = false;
    Form = std::make_unique<TGameForm>(std::move(o));
    Form->DDIDEX1().Devices().SetKey(0, false);  // the keys are the script's from now on
    Form->Run();
    WindowClosed = Form->Closed();
    FramesRun = Form->FrameCount;
    Form.reset();
  }

  // --- what the steps see and do ---------------------------------------
  TGameForm& F() { return *Form; }
  TGeltoOsara& Scene() { return *static_cast<TGeltoOsara*>(Form->Osara()); }
  template <class T>
  T* Flow(TGeltoOsaraEvent* E) {
    return dynamic_cast<T*>(E);
  }
  TGeltoGameTitle& Title() { return *Flow<TGeltoGameTitle>(Scene().TitleScene); }
  TGeltoGameOver& GameOver() { return *Flow<TGeltoGameOver>(Scene().GameOverScene); }
  bool InPlay() { return Scene().Playing == 1 && Scene().CardWaiting == 0 && !Scene().CardScene->Active; }
  TStagePlayer* Player() { return dynamic_cast<TStagePlayer*>(Scene().GetPlayer()); }
  int32_t Score() { return Player() ? Player()->GetScore() : -1; }
  int32_t Lives() { return Player() ? Player()->GetLives() : -1; }

  // The picture the window presented last, written as a binary PPM file
  // under the build folder's screenshots/; its width and height.
  std::pair<int, int> Screenshot(const std::string& Name) {
    const auto& bgr = Form->GetWindow().HeadlessPicture();
    const int w = Form->GetWindow().ClientWidth(), h = Form->GetWindow().ClientHeight();
    if (w <= 0 || h <= 0 || bgr.size() < static_cast<size_t>(w) * h * 3) return {0, 0};
    const fs::path dir = fs::path(GELTO_BIN_DIR) / ".." / "screenshots";
    fs::create_directories(dir);
    std::ofstream out(dir / (Name + ".ppm"), std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (size_t i = 0; i + 2 < static_cast<size_t>(w) * h * 3; i += 3) out << bgr[i + 2] << bgr[i + 1] << bgr[i];
    return {w, h};
  }
  // The share of the last picture's pixels that are not black.
  double Lit() {
    const auto& bgr = Form->GetWindow().HeadlessPicture();
    size_t lit = 0;
    for (size_t i = 0; i + 2 < bgr.size(); i += 3) lit += (bgr[i] | bgr[i + 1] | bgr[i + 2]) != 0;
    return bgr.empty() ? 0 : static_cast<double>(lit) * 3 / static_cast<double>(bgr.size());
  }

  // Holds a key for two frames and lets it go for two.
  Step Tap(uint32_t Scancode) {
    auto frames = std::make_shared<int>(0);
    return [this, Scancode, frames](TWholeGame&) {
      ++*frames;
      Key(Scancode, *frames <= 2);
      return *frames >= 4;
    };
  }
  // A key pressed and let go between two frames, as a quick tap comes: no
  // frame finds it held.
  Step TapBetweenFrames(uint32_t Scancode) {
    return [this, Scancode](TWholeGame&) {
      Key(Scancode, true);
      Key(Scancode, false);
      return true;
    };
  }
  // A window key (P, R, F2 ...) as a key event.
  void WindowKey(uint16_t VirtualKey) {
    platform::WindowEvent e;
    e.Type = platform::WindowEvent::Kind::KeyDown;
    e.Key = VirtualKey;
    Form->GetWindow().PushEvent(e);
  }
  void Key(uint32_t Scancode, bool Down) { Form->DDIDEX1().Devices().SetKey(Scancode, Down); }
  // Every direction key as one recorded frame holds it.
  void HoldKeys(uint8_t K) {
    using namespace platform;
    Key(Key::Left, K == rkLeft || K == rkUpLeft || K == rkDownLeft);
    Key(Key::Right, K == rkRight || K == rkUpRight || K == rkDownRight);
    Key(Key::Up, K == rkUp || K == rkUpLeft || K == rkUpRight);
    Key(Key::Down, K == rkDown || K == rkDownLeft || K == rkDownRight);
  }

  // Plays a recorded run from the first frame after its stage's card closed,
  // with the random state the recording started from (set when the card
  // opens). True when the recorded keys have run out.
  Step PlayRecorded(int Stage, std::shared_ptr<std::vector<uint8_t>> Keys, uint32_t Seed) {
    StageSeeds[Stage] = Seed;
    return PlayRecorded(std::move(Keys));
  }
  // The same from the random state the game is in.
  Step PlayRecorded(std::shared_ptr<std::vector<uint8_t>> Keys) {
    auto at = std::make_shared<size_t>(0);
    return [this, Keys, at](TWholeGame&) {
      if (*at == 0 && !InPlay()) return false;
      if (*at >= Keys->size()) {
        HoldKeys(rkNone);
        return true;
      }
      HoldKeys((*Keys)[(*at)++]);
      return false;
    };
  }

  fs::path Dir;
  bool DataMissing = false;
  std::vector<std::string> Messages;
  std::vector<std::string> Failures;
  std::string Done;  // the steps passed, for the failure message
  int64_t LastFrame = 0;
  // The picture was paused for the frame that has just run: the game ticked
  // only the return-to-title overlay.
  bool FramePaused = false;
  bool SeedSet = false;
  // The clock's step a pass of the loop: 1 paces the frames as the timer
  // does, 33 runs a frame on every pass (no pacing).
  uint32_t MsPerPass = 1;
  // The system's clock with the frame timer's own thread, the system's window
  // (SDL_VIDEODRIVER=dummy keeps it off the screen) and its sound device, as
  // the real program runs, in place of the fake clock and the headless window.
  bool RealTime = false;
  std::map<int, uint32_t> StageSeeds;  // by stage index
  bool WindowClosed = false;
  int64_t FramesRun = 0;

 private:
  struct TStep {
    std::string Name;
    Step S;
    int64_t Budget;
  };

  void AfterFrame(TGameForm& f) {
    // A card that has just opened loads its stage on its first frame, the next one.
    TGeltoOsara& scene = Scene();
    if (scene.CardScene->Active && scene.Playing == 0 && !SeedSet) {
      auto seed = StageSeeds.find(scene.CurrentStage);
      if (seed != StageSeeds.end()) RandSeed = seed->second;
      SeedSet = true;
    }
    if (!scene.CardScene->Active) SeedSet = false;
    if (Current >= Steps.size()) return;
    TStep& s = Steps[Current];
    if (s.S(*this)) {
      Done += s.Name + " (frame " + std::to_string(f.FrameCount) + "); ";
      ++Current;
      StepStart = f.FrameCount;
      return;
    }
    if (f.FrameCount - StepStart > s.Budget) {
      Failures.push_back("step \"" + s.Name + "\" did not happen within " + std::to_string(s.Budget) +
                         " frames; done: " + Done);
      Current = Steps.size();
      f.Close();
    }
  }

  std::unique_ptr<TGameForm> Form;
  bool NextFramePaused = false;
  std::vector<TStep> Steps;
  size_t Current = 0;
  int64_t StepStart = 0;
};
}  // namespace e2e
