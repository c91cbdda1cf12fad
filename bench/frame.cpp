// The whole frame of the game on its busiest stage of this edition: one tick
// of the game scene (every actor, the board's depth sort, the animated
// layers) and one render of the picture with its enlargement to the window,
// at zoom 4 (the 640 x 480 window) and at zoom 9 (full screen on a
// 1920 x 1080 desktop). A frame has 33 ms; the goal is a small share of it.
// The reference, timed in the same loop, is a memcpy of the picture as the
// window's 32-bit texture holds it; the goal at zoom 4 is at most twice that.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "enemies/GeltoEnemies.h"
#include "framework/BasicGames.h"
#include "framework/Random.h"
#include "game/GeltoCast.h"
#include "game/GeltoEvents.h"
#include "bench/SameRun.h"
#include "game/GeltoOsara.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "sound_input/Ddidex.h"
#include "sound_input/ZaruVU.h"
#include "sound_input/ddsd.h"
#include "sprites/SpriteScreen.h"

namespace {
namespace fs = std::filesystem;

struct TNoWindow : IGameForm {
  void Close() override {}
};

// The game scene on a copy of the built data, with no window and a silent
// sound device, entering stages as a new run from the title does.
class TBenchGame {
 public:
  TBenchGame() : Clock(100000) {
    Dir = fs::temp_directory_path() / ("gelto_bench_frame_" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir / "Sound");
    const fs::path bin(GELTO_BIN_DIR);
    fs::copy(bin / "Data", Dir / "Data", fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(bin / "Sound"))
      if (entry.path().extension() != ".ogg") fs::copy_file(entry.path(), Dir / "Sound" / entry.path().filename());
    App = std::make_unique<TSpriteAppScreen>(156, 120, Dir.string());
    Sound.Device = TDDSDDevice::Manual;
    Sound.ChannelCount = 65;
    Sound.Loaded();
    Input.Devices().UseFakeJoysticks();
    Input.Devices().SetKey(0, false);
    Input.Loaded();
    QD = std::make_unique<TZaruVU>(Input, Sound, platform::JoinPath(Dir.string(), "Sound"),
                                   platform::JoinPath(Dir.string(), "Bin"));
    BasicGameDeviceSet d;
    d.Provider = const_cast<TSpriteProvider*>(App->GetProvider());
    d.Screen = App.get();
    d.QD = QD.get();
    d.DataDir = platform::JoinPath(Dir.string(), "Data");
    d.SoundDir = platform::JoinPath(Dir.string(), "Sound");
    d.BaseDir = Dir.string();
    d.Form = &Form;
    Scene = std::make_unique<TGeltoOsara>(d, GeltoCast());
    Scene->AfterCreate();
    Scene->StartTitle();
  }
  ~TBenchGame() {
    Scene.reset();
    QD.reset();
    App.reset();
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }

  bool InPlay() const { return Scene->Playing == 1 && Scene->CardWaiting == 0 && !Scene->GameOverScene->Active; }

  // A new run on Stage, its card waited out.
  void Enter(int Stage) {
    Scene->ReturnToTitle();
    Scene->TitleScene->StopScene();
    Scene->CurrentStage = Stage;
    Scene->RequestNewGame();
    for (int i = 0; i < 600 && !InPlay(); ++i) Frame();
  }

  void Frame() {
    Clock.Advance(33);
    QD->PollInput();
    Scene->Tick();
    App->Render();
  }

  int Enemies() const {
    auto* roster = dynamic_cast<TGeltoEnemies*>(Scene->Enemies);
    return roster ? roster->RemainingCount : 0;
  }

  platform::FakeClock Clock;
  fs::path Dir;
  std::unique_ptr<TSpriteAppScreen> App;
  TDDSD Sound;
  TDDIDEX Input;
  std::unique_ptr<TZaruVU> QD;
  TNoWindow Form;
  std::unique_ptr<TGeltoOsara> Scene;
};

// The eighth stage, the edition's last: the most enemies at once.
constexpr int kBusyStage = 7;

void BM_WholeFrameOnTheBusiestStage(benchmark::State& state) {
  RandSeed = 0;
  TBenchGame game;
  game.App->SetZoom(static_cast<int>(state.range(0)));
  game.Enter(kBusyStage);
  if (!game.InPlay()) {
    state.SkipWithError("the stage did not start");
    return;
  }
  const size_t outputBytes = static_cast<size_t>(game.App->OutputWidth()) * game.App->OutputHeight() * 4;
  bench::AgainstReference(
      state, "memcpy32", [&] { game.Frame(); }, bench::MemcpyReference(outputBytes),
      [&] {
        if (!game.InPlay()) game.Enter(kBusyStage);  // the player lost every life: the stage again, untimed
      });
  state.counters["enemies_left"] = game.Enemies();
}
}  // namespace

// Zoom 4: the 640 x 480 window; zoom 9: full screen on a 1920 x 1080 desktop.
// Five runs each; the median is the figure to read.
BENCHMARK(BM_WholeFrameOnTheBusiestStage)
    ->Arg(4)
    ->Arg(9)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
