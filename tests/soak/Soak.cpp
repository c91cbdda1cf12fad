// Long random play: the whole program headless on a fake clock (a frame on
// every pass of its loop), on a copy of the built Data/ and Sound/, with keys
// from a seeded generator held for random spans. A quit from the title starts
// the program again on the same folder, so the saved files are read back.
//
//   soak [--frames N] [--seed S] [--sample N] [--margin-mb M] [--trace 1]
//
// Fails (status 1) on a fatal message, a frame that takes over a second of
// wall-clock time, or live heap memory that keeps growing: the least sample
// of the last quarter after the warm-up above the least of the first quarter
// by more than the margin. The heap of one moment swings by megabytes with
// the scene, and the picture's buffers with the zoom; what is kept for good
// raises the floor. Samples are taken every N frames at the first window's
// starting zoom. A sanitizer report ends the program on its own.
// GELTO_SOAK_PROFILE=1 prints the sanitizer's heap profile at the end.
// Prints one line of what the run reached.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game/Settings.h"
#include "platform/Window.h"
#include "tests/e2e/WholeGame.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GELTO_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GELTO_SOAK_ASAN 1
#endif
#ifdef GELTO_SOAK_ASAN
// The sanitizer runtime's count (sanitizer/allocator_interface.h, which not
// every compiler installs).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" void __sanitizer_print_memory_profile(size_t top_percent, size_t max_number_of_contexts);
#endif

namespace {

using e2e::TWholeGame;
using Clock = std::chrono::steady_clock;

// Bytes the program holds on its heap now (the sanitizer's count under
// AddressSanitizer, whose freed blocks wait in quarantine and swell the RSS).
size_t HeapBytes() {
#ifdef GELTO_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

size_t PeakRssBytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<size_t>(u.ru_maxrss) * 1024;
}

double Least(const std::vector<size_t>& v) {
  return v.empty() ? 0 : static_cast<double>(*std::min_element(v.begin(), v.end()));
}

struct TOptions {
  int64_t Frames = 100000;
  uint32_t Seed = 1;
  int64_t SampleEvery = 200;
  double MarginMb = 12;
  bool Trace = false;  // prints every heap sample
};

// What the run reached, counted on the frame a scene opens.
struct TReached {
  int64_t Starts = 0, Titles = 0, NewRuns = 0, SelectRuns = 0, Cards = 0, Clears = 0, GameOvers = 0,
          Continues = 0, Overlays = 0, Pauses = 0, Quits = 0, WindowKeys = 0;
  std::set<int32_t> Stages;
};

// The keys a span holds.
struct TSpan {
  int Frames = 1;
  int Dir = 0;  // 0 none, 1..8 as the recorded runs (L R U D UL UR DL DR)
  bool Z = false, Space = false, Enter = false;
};

class TSoak {
 public:
  TSoak(const TOptions& O) : Opt(O), Rng(O.Seed) {}

  int Run() {
    TWholeGame game("soak_" + std::to_string(Opt.Seed));
    if (game.DataMissing) {
      std::fprintf(stderr, "soak: the game data is not built\n");
      return 1;
    }
    // Progress into the second world, so the stage select offers both.
    TGeltoSettings progress;
    progress.ClearedProgress = 7;
    progress.SaveGameSettings(game.DataFile("Gelto.ini"));

    game.MsPerPass = 33;
    game.Then("random play", [this](TWholeGame& g) { return Frame(g); }, INT64_MAX / 2);
    const auto begin = Clock::now();
    while (Done < Opt.Frames && Failures.empty()) {
      ++Reached.Starts;
      LastFrameAt = Clock::now();
      Seen = {};
      game.Run();
      if (!game.Messages.empty()) Failures.push_back("fatal message: " + game.Messages.front());
      for (const auto& f : game.Failures) Failures.push_back(f);
      if (!game.WindowClosed) Failures.push_back("the window did not close");
      if (Done < Opt.Frames) ++Reached.Quits;
      if (Done < Opt.Frames && LastWindowFrames == 0) Failures.push_back("a start ran no frame");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
#ifdef GELTO_SOAK_ASAN
    if (std::getenv("GELTO_SOAK_PROFILE")) __sanitizer_print_memory_profile(90, 12);
#endif
    CheckGrowth();

    char heapText[96];
    std::snprintf(heapText, sizeof heapText, "%.1f -> %.1f MB (least of the first and last quarters after the warm-up)", FirstMb, LastMb);
    const std::string heap = HeapChecked ? heapText : "not checked (the run is too short)";
    std::string stages;
    for (int32_t s : Reached.Stages) stages += (stages.empty() ? "" : ",") + std::to_string(s + 1);
    std::printf(
        "soak: %s, seed %u, %lld frames in %.1f s (%.3f ms a frame, slowest %.1f ms); starts %lld, "
        "titles %lld, new runs %lld (from the stage select %lld), stage cards %lld (stages %s), clears %lld, "
        "game overs %lld, continues %lld, overlays %lld, pauses %lld, quits %lld, window keys %lld; "
        "heap %s, peak RSS %.0f MB\n",
        Failures.empty() ? "ok" : "FAILED", Opt.Seed, static_cast<long long>(Done), seconds,
        Done ? seconds * 1000 / static_cast<double>(Done) : 0.0, SlowestMs, static_cast<long long>(Reached.Starts),
        static_cast<long long>(Reached.Titles), static_cast<long long>(Reached.NewRuns),
        static_cast<long long>(Reached.SelectRuns), static_cast<long long>(Reached.Cards),
        stages.empty() ? "none" : stages.c_str(), static_cast<long long>(Reached.Clears),
        static_cast<long long>(Reached.GameOvers), static_cast<long long>(Reached.Continues),
        static_cast<long long>(Reached.Overlays), static_cast<long long>(Reached.Pauses),
        static_cast<long long>(Reached.Quits), static_cast<long long>(Reached.WindowKeys), heap.c_str(),
        static_cast<double>(PeakRssBytes()) / (1 << 20));
    for (const auto& f : Failures) std::printf("soak: %s\n", f.c_str());
    std::fflush(stdout);
    return Failures.empty() ? 0 : 1;
  }

 private:
  // The flags of the scenes that were open after the last frame.
  struct TSeen {
    bool Title = false, Card = false, Banner = false, GameOver = false, Overlay = false, Paused = false;
    // Since the last card: the title was open (its cursor last on the stage
    // select), a game over was open.
    bool FromTitle = false, TitleSelect = false, FromGameOver = false;
  };

  // After every frame: the checks, the counts and the keys of the next frame.
  bool Frame(TWholeGame& g) {
    const auto now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - LastFrameAt).count();
    LastFrameAt = now;
    // The first frame of a start follows the loading of the whole program.
    if (g.F().FrameCount > 1) SlowestMs = std::max(SlowestMs, ms);
    if (g.F().FrameCount > 1 && ms > 1000)
      Failures.push_back("frame " + std::to_string(Done) + " took " + std::to_string(static_cast<int>(ms)) + " ms");
    ++Done;
    LastWindowFrames = g.F().FrameCount;
    // The heap is sampled in the first window's layout only (a start after a
    // quit takes the zoom the last one saved).
    if (Reached.Starts == 1 && g.F().FrameCount == 1) StartZoom = g.F().Zoom();
    if (Done >= NextSample && !g.F().Borderless() && g.F().Zoom() == StartZoom) {
      NextSample = Done + Opt.SampleEvery;
      Samples.push_back(HeapBytes());
      if (Opt.Trace)
        std::printf("soak: frame %lld heap %.2f MB stage %d%s\n", static_cast<long long>(Done),
                    static_cast<double>(Samples.back()) / (1 << 20), g.Scene().CurrentStage + 1,
                    Seen.Title ? " title" : g.InPlay() ? " play" : "");
    }
    Count(g);
    if (Done >= Opt.Frames || !Failures.empty()) {
      g.F().Close();
      return true;
    }
    Press(g);
    return false;
  }

  void Count(TWholeGame& g) {
    TGeltoOsara& s = g.Scene();
    TSeen now = Seen;
    now.Title = s.TitleScene && s.TitleScene->Active;
    now.Card = s.CardScene && s.CardScene->Active;
    now.Banner = s.BannerScene && s.BannerScene->Active;
    now.GameOver = s.GameOverScene && s.GameOverScene->Active;
    now.Overlay = s.ResetScene && s.ResetScene->Active;
    now.Paused = g.F().Paused();
    if (now.Title) {
      now.FromTitle = true;
      now.FromGameOver = false;
      now.TitleSelect = g.Title().Row == TGeltoGameTitle::rowStageSelect;
      if (!Seen.Title) ++Reached.Titles;
    }
    if (now.GameOver && !Seen.GameOver) {
      if (Reached.GameOvers == 0) WarmSamples = Samples.size();
      ++Reached.GameOvers;
      now.FromGameOver = true;
    }
    if (now.Card && !Seen.Card) {
      ++Reached.Cards;
      Reached.Stages.insert(s.CurrentStage);
      if (now.FromTitle) {
        ++Reached.NewRuns;
        if (now.TitleSelect) ++Reached.SelectRuns;
      }
      if (now.FromGameOver) ++Reached.Continues;
      now.FromTitle = now.FromGameOver = now.TitleSelect = false;
    }
    if (now.Banner && !Seen.Banner) ++Reached.Clears;
    if (now.Overlay && !Seen.Overlay) ++Reached.Overlays;
    if (now.Paused && !Seen.Paused) ++Reached.Pauses;
    Seen = now;
  }

  int Uniform(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); }
  bool Chance(double P) { return std::uniform_real_distribution<double>(0, 1)(Rng) < P; }

  // A new span of keys: mostly directions, often with Z, sometimes Z alone,
  // Space or Enter; now and then a rest; window keys between spans.
  TSpan NextSpan() {
    TSpan s;
    const int pick = Uniform(0, 99);
    if (pick < 55) {
      s.Dir = Chance(0.8) ? Uniform(1, 4) : Uniform(5, 8);
      s.Frames = Uniform(1, 45);
      s.Z = Chance(0.3);
    } else if (pick < 75) {
      s.Z = true;
      s.Frames = Uniform(1, 8);
    } else if (pick < 82) {
      s.Space = true;
      s.Frames = Uniform(1, 6);
    } else if (pick < 87) {
      s.Enter = true;
      s.Frames = Uniform(1, 4);
    } else {
      s.Frames = Uniform(1, 60);
    }
    return s;
  }

  void Press(TWholeGame& g) {
    using namespace platform;
    // First every zoom and full screen once, back to the starting zoom: the
    // text rasterizer keeps its faces and glyphs of each size it has drawn,
    // which is warm-up, not growth.
    if (Sweep.empty() && Reached.Starts == 1 && g.F().FrameCount == 1) {
      Sweep.assign(10, vk::F3);
      Sweep.insert(Sweep.end(), 10, vk::F2);
      Sweep.insert(Sweep.end(), static_cast<size_t>(std::max(0, StartZoom - 1)), vk::F3);
      Sweep.push_back(vk::F4);
      Sweep.push_back(vk::F4);
    }
    if (SweepAt < Sweep.size()) {
      if (g.F().FrameCount % 4 == 0) Window(g, Sweep[SweepAt++]);
      return;
    }
    if (Left <= 0) {
      Span = NextSpan();
      Left = Span.Frames;
      WindowKeys(g);
    }
    --Left;
    g.HoldKeys(static_cast<uint8_t>(Span.Dir));
    // The title's quit entry ends the program; a press on it is let through
    // now and then only, so the run spends its frames in play, not in restarts.
    if (Seen.Title && g.Title().Row == TGeltoGameTitle::rowQuit && Chance(0.9)) {
      if (Span.Z && !Held.Z) Span.Z = false;
      if (Span.Space && !Held.Space) Span.Space = false;
      if (Span.Enter && !Held.Enter) Span.Enter = false;
    }
    g.Key(Key::Z, Span.Z);
    g.Key(Key::Space, Span.Space);
    g.Key(Key::Return, Span.Enter);
    Held = Span;
  }

  void WindowKeys(TWholeGame& g) {
    // A pause is let go again a little later.
    if (PauseLeft > 0 && --PauseLeft == 0) Window(g, 'P');
    const int pick = Uniform(0, 999);
    if (pick < 25 && PauseLeft == 0) {
      Window(g, 'P');
      PauseLeft = Uniform(1, 4);
    } else if (pick < 45) {
      Window(g, 'R');
    } else if (pick < 55) {
      Window(g, platform::vk::F2);
    } else if (pick < 65) {
      Window(g, platform::vk::F3);
    } else if (pick < 70) {
      Window(g, platform::vk::F4);
    }
  }

  void Window(TWholeGame& g, uint16_t Key) {
    g.WindowKey(Key);
    ++Reached.WindowKeys;
  }

  void CheckGrowth() {
    // Warm-up: the first fifth of the run, and at least until the first game
    // over, by when the title, a stage's chip sets and sounds and the flow
    // scenes have all been loaded once.
    const size_t warm = std::max(Samples.size() / 5, WarmSamples);
    if (warm >= Samples.size() || Samples.size() - warm < 8) {
      HeapChecked = false;
      return;
    }
    const size_t quarter = (Samples.size() - warm) / 4;
    std::vector<size_t> first(Samples.begin() + static_cast<std::ptrdiff_t>(warm),
                              Samples.begin() + static_cast<std::ptrdiff_t>(warm + quarter));
    std::vector<size_t> last(Samples.end() - static_cast<std::ptrdiff_t>(quarter), Samples.end());
    FirstMb = Least(first) / (1 << 20);
    LastMb = Least(last) / (1 << 20);
    if (LastMb > FirstMb + Opt.MarginMb)
      Failures.push_back("the heap keeps growing: " + std::to_string(FirstMb) + " MB after the warm-up, " +
                         std::to_string(LastMb) + " MB at the end");
  }

  TOptions Opt;
  std::mt19937 Rng;
  TReached Reached;
  TSeen Seen;
  TSpan Span;
  int Left = 0;
  int PauseLeft = 0;
  TSpan Held;  // the keys of the last frame
  int64_t Done = 0;
  int64_t LastWindowFrames = 0;
  int64_t NextSample = 0;
  int32_t StartZoom = 0;
  std::vector<uint16_t> Sweep;  // the window keys of the zoom sweep
  size_t SweepAt = 0;
  Clock::time_point LastFrameAt;
  double SlowestMs = 0;
  std::vector<size_t> Samples;
  size_t WarmSamples = SIZE_MAX;  // the samples taken before the first game over
  bool HeapChecked = true;
  double FirstMb = 0, LastMb = 0;
  std::vector<std::string> Failures;
};

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const char* v = argv[i + 1];
    if (a == "--frames") o.Frames = std::atoll(v);
    else if (a == "--seed") o.Seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    else if (a == "--sample") o.SampleEvery = std::max<int64_t>(1, std::atoll(v));
    else if (a == "--margin-mb") o.MarginMb = std::atof(v);
    else if (a == "--trace") o.Trace = std::atoi(v) != 0;
    else {
      std::fprintf(stderr, "usage: soak [--frames N] [--seed S] [--sample N] [--margin-mb M] [--trace 1]\n");
      return 2;
    }
  }
  return TSoak(o).Run();
}
