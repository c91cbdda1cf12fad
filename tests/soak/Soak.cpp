// Long random play: the whole program headless on a fake clock (a frame on
// every pass of its loop), on a copy of the built Data/ and Sound/, with keys
// from a seeded generator held for random spans. A quit from the title starts
// the program again on the same folder, so the saved files are read back.
//
//   soak [--frames N] [--seed S] [--sample N] [--margin-mb M] [--visit-bytes B]
//        [--seconds T] [--must-clear K] [--must-judge K] [--trace 1]
//
// Random keys alone never clear a stage, so stretches of play come from
// the recorded runs (tests/replays/). Recorded keys clear a stage only from
// the state they were recorded in, that of a program just started (later
// the scene's objects stand in another order and the enemies draw their
// chances in another order): so a start begins, mostly, with a recorded
// run, either the runs recorded in sequence from the first stage on, through
// the banners and tallies (waited out without game keys) to the game clear
// and its closing text, or one stage's own run, from a new run started at
// it. Pauses, the return-to-title overlay (left by "つづける"), zooms and full
// screen come between the recorded frames, which wait while the picture is
// paused; a recorded run may be cut short, and random keys play on. Later
// visits are random play, at a stage the title starts a run at (as its
// stage select starts one at a world's first stage), at a world of the
// stage select, or after a continue; each leaves by the overlay after a
// while unless its last life goes first. The title, the banners and tallies
// of a stage's own run and the game over get random keys too, and the quit
// entry starts the program again now and then. Every way is drawn from the
// generator, the recorded runs taken mostly while a stage is still to be
// cleared, the stages of random runs mostly among those still to be judged.
//
// Fails (status 1) on a fatal message, a frame that takes over a second of
// wall-clock time, a stage that its whole recorded run did not clear, or
// live heap memory that grows. The heap is counted less the picture's
// buffers, so samples at every zoom compare, and with the text rasterizer's
// caches emptied first (platform::DropFontCaches): what it allocates afresh
// between two counts is counted, so a leak in drawing or measuring text
// shows. Two checks:
// - The floor: samples every N frames; the least of the last quarter after
//   the warm-up above the least of the first quarter by more than M MB. The
//   heap of one moment swings by megabytes with the scene; what is kept for
//   good raises the floor.
// - The stage visits: at the first frame of play of each stage (its data
//   loaded, the card gone) the heap is the same from visit to visit of the
//   same stage entered the same way within a start, within the few hundred
//   bytes the rasterizer's faces, opened afresh, swing by. The median change
//   between such visits after the warm-up is the steady growth per visit;
//   it fails at B bytes or more (512: half of what a leak of 1 KB a visit
//   adds, which over a run's sixty-odd visits stays far below what the floor
//   can see).
// --must-clear K fails the run unless each of the first K stages was cleared
// at least once; --must-judge K unless the visit check compared two visits
// of each of them.
// Under AddressSanitizer the heap is the sanitizer's count; otherwise glibc's,
// with its per-thread caches of freed blocks turned off (the soak starts
// itself again with GLIBC_TUNABLES set), as the count takes them as in use
// (tests/support/HeapCount.h).
// A sanitizer report ends the program on its own.
//
// --seconds T plays T seconds on the real clock instead, as the real program
// runs: the frame timer's own thread, the system's window (SDL's dummy video
// driver keeps it off the screen) and the sound device (SDL's dummy audio
// driver), so the ticker, the stream refill threads and the mixer run, under
// the sanitizers in test.sh. The heap is not judged then (those threads
// allocate too); it fails, besides the fatal message, the slow frame and the
// stage not cleared, when the frames were not paced at about 30 a second,
// the mixer did not move the music on as it played, or the refill threads
// did not write the music's ring buffer anew.
//
// GELTO_SOAK_PROFILE=1 prints the sanitizer's heap profile at the end.
// Prints one line of what the run reached.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "framework/Random.h"
#include "game/ReturnToTitleEvent.h"
#include "game/Settings.h"
#include "platform/Audio.h"
#include "platform/Font.h"
#include "platform/Window.h"
#include "sound_input/ZaruVU.h"
#include "tests/e2e/WholeGame.h"
#include "tests/support/HeapCount.h"

#ifdef GELTO_HEAP_COUNT_ASAN
extern "C" void __sanitizer_print_memory_profile(size_t top_percent, size_t max_number_of_contexts);
#endif

namespace {

using e2e::TWholeGame;
using Clock = std::chrono::steady_clock;

// The stages that recorded runs clear (indices 0 to 7); the game clear follows the last.
constexpr int32_t kStages = 8;

size_t PeakRssBytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<size_t>(u.ru_maxrss) * 1024;
}

// The heap with the text rasterizer's caches emptied, less the picture's
// buffers, whose sizes follow the window: the zoomed picture, and the
// headless window's copy of its client area (kept at the largest size it has
// had), so that samples at every zoom and in full screen compare. The caches
// fill again as the next frames draw their texts: a cache, not a leak, while
// whatever a text call keeps besides them stays in the count.
size_t GameHeapBytes(TWholeGame& g) {
  platform::DropFontCaches();
  const TSpriteAppScreen* screen = g.F().Screen();
  size_t picture = screen ? screen->OutputStride() * static_cast<size_t>(screen->OutputPixelsHeight()) : 0;
  picture += g.F().GetWindow().HeadlessPicture().capacity();
  return HeapBytes() - picture;
}

double Least(const std::vector<size_t>& v) {
  return v.empty() ? 0 : static_cast<double>(*std::min_element(v.begin(), v.end()));
}

std::string StageNames(const std::set<int32_t>& Stages) {
  std::string out;
  for (int32_t s : Stages) {
    if (!out.empty()) out += ',';
    out += std::to_string(s + 1);
  }
  return out.empty() ? "none" : out;
}

// Every 16th byte of a range of a sound buffer, hashed (FNV-1a).
uint64_t RingHash(platform::SoundBuffer& ring, uint32_t offset, uint32_t len) {
  platform::SoundBuffer::Lock l = ring.LockRange(offset, len);
  uint64_t h = 1469598103934665603ull;
  if (!l) return h;
  for (uint32_t i = 0; i < l.Len1; i += 16) h = (h ^ l.Ptr1[i]) * 1099511628211ull;
  for (uint32_t i = 0; i < l.Len2; i += 16) h = (h ^ l.Ptr2[i]) * 1099511628211ull;
  return h;
}

struct TOptions {
  int64_t Frames = 100000;
  uint32_t Seed = 1;
  int64_t SampleEvery = 200;
  double MarginMb = 1;
  int64_t VisitBytes = 512;
  double Seconds = 0;     // above 0: real time, for this long
  int32_t MustClear = 0;  // the first stages that must be cleared
  int32_t MustJudge = 0;  // the first stages whose visits must be compared
  bool Trace = false;     // prints every heap sample, visit and way chosen
};

// How a stage was entered: a new run from the title, a continue after a
// game over, the stage after a tally.
enum class TEntry { Title, Continue, Next };

// One stage visit: the heap at its first frame of play.
struct TVisit {
  int64_t Start = 0;
  int32_t Stage = 0;
  TEntry Entry = TEntry::Next;
  size_t Heap = 0;
  bool Warm = false;  // after the warm-up
};

// What the threads of a real-time run did, as the main thread sees it after
// each frame: the playing stream's ring buffer, its play cursor moved on by
// the mixer and its halves written anew by the refill thread.
struct TThreads {
  platform::SoundBuffer* Ring = nullptr;
  uint32_t LastPlay = 0;
  uint64_t Halves[2] = {};
  uint64_t MixedBytes = 0;  // the play cursor's way
  int64_t Refills = 0;      // halves seen changed
  int64_t StreamFrames = 0; // frames with a stream playing
};

// What the run reached, counted on the frame a scene opens.
struct TReached {
  int64_t Starts = 0, Titles = 0, NewRuns = 0, SelectRuns = 0, StageRuns = 0, Cards = 0, Clears = 0,
          GameOvers = 0, GameClears = 0, ClosingTexts = 0, Continues = 0, Overlays = 0, Pauses = 0, Quits = 0,
          WindowKeys = 0, Recorded = 0, RecordedCut = 0, RecordedCleared = 0;
  std::set<int32_t> Stages, Cleared;
};

// The keys a span holds.
struct TSpan {
  int Frames = 1;
  int Dir = 0;  // 0 none, 1..8 as the recorded runs (L R U D UL UR DL DR)
  bool Z = false, Space = false, Enter = false;
};

// A visit played by recorded keys. At is the key the next frame holds; it
// moves on after every frame the game played (not paused). From Cut on
// random keys play (Cut at the end: the stage must be cleared).
struct TRecordedPlay {
  bool On = false;
  bool Chained = false;  // the run recorded in sequence from the first stage
  int32_t Stage = 0;
  const std::vector<uint8_t>* Keys = nullptr;
  size_t At = 0, Cut = 0;
  bool Started = false;  // the stage came into play
  int64_t After = 0;     // frames played after the last key
  int64_t Pauses = 0, Overlays = 0, WindowKeys = 0;
};

// The window keys that leave the game where it was: a pause let go again,
// the return-to-title overlay answered "つづける", the zooms, full screen.
struct TWindowPlay {
  int PauseLeft = 0;           // frames until the pause is let go
  int OverlayWait = -1;        // frames the open overlay waits before its answer
  int OverlayFrames = 0;       // frames the overlay has been open
  bool OverlayWiggle = false;  // its cursor goes up to "終了" and back first
};

// How a title that has just opened is left.
enum class TTitleWay {
  Random,  // random keys, which also reach the high-score panel and the quit entry
  Menu,    // the cursor to the start entry or to the stage select and its world, Z or Enter
  Stage,   // a run started at Stage, as the stage select starts one at a world's first stage
  Quit,    // the quit entry: the program starts again
};
struct TTitlePlay {
  TTitleWay Way = TTitleWay::Random;
  int Wait = 0;
  int32_t Row = 0, World = 0, Stage = 0;
  bool Enter = false;
  int Taps = 0;
};

// A key pressed for one frame and let go for two.
struct TTap {
  uint32_t Key = 0;
  int Step = 0;  // 0: none under way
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
    for (int32_t stage = 0; stage < kStages; ++stage) {
      std::string why;
      auto own = e2e::LoadRecordedRun(stage, why);
      auto chained = own ? e2e::LoadRecordedRun(stage, why, true) : nullptr;
      if (!chained || own->empty() || chained->empty()) {
        std::fprintf(stderr, "soak: %s\n", why.empty() ? "an empty recorded run" : why.c_str());
        return 1;
      }
      Own.push_back(own);
      Chained.push_back(chained);
      OwnSeeds.push_back(e2e::RecordedStartSeed(stage));
    }
    RandSeed = 0;  // as the program starts
    // The soak's own records are on the heap it counts: they take their room now.
    const int64_t frames = Opt.Seconds > 0 ? static_cast<int64_t>(Opt.Seconds * 40) : Opt.Frames;
    Samples.reserve(static_cast<size_t>(frames / Opt.SampleEvery + 16));
    Visits.reserve(static_cast<size_t>(frames / 100 + 16));
    // Progress into the second world, so the stage select offers both.
    TGeltoSettings progress;
    progress.ClearedProgress = 7;
    progress.SaveGameSettings(game.DataFile("Gelto.ini"));

    game.MsPerPass = 33;
    game.RealTime = Opt.Seconds > 0;
    game.Then("random play", [this](TWholeGame& g) { return Frame(g); }, INT64_MAX / 2);
    Begin = Clock::now();
    while (!Finished() && Failures.empty()) {
      ++Reached.Starts;
      GameOversThisStart = RunsThisStart = 0;
      ChainNext = -1;
      WasInPlay = CardPlanned = false;
      LastFrameAt = Clock::now();
      Seen = {};
      Rec = {};
      Win = {};
      Title = {};
      Tap = {};
      LeaveAt = LeaveAfter = -1;
      game.Run();
      if (!game.Messages.empty()) Failures.push_back("fatal message: " + game.Messages.front());
      for (const auto& f : game.Failures) Failures.push_back(f);
      if (!game.WindowClosed) Failures.push_back("the window did not close");
      if (!Finished()) ++Reached.Quits;
      if (!Finished() && LastWindowFrames == 0) Failures.push_back("a start ran no frame");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - Begin).count();
#ifdef GELTO_HEAP_COUNT_ASAN
    if (std::getenv("GELTO_SOAK_PROFILE")) __sanitizer_print_memory_profile(90, 12);
#endif
    // On the real clock other threads allocate between the counts: the heap
    // is judged on the fake clock only.
    std::string threads, unjudged = "not checked (the run is too short)";
    if (Opt.Seconds > 0) {
      threads = CheckThreads(seconds);
      HeapChecked = VisitsChecked = false;
      unjudged = "not judged on the real clock";
    } else {
      CheckGrowth();
      CheckVisits();
    }
    for (int32_t stage = 0; stage < std::min(Opt.MustClear, kStages); ++stage)
      if (!Reached.Cleared.count(stage)) Failures.push_back("stage " + std::to_string(stage + 1) + " was not cleared");
    for (int32_t stage = 0; stage < std::min(Opt.MustJudge, kStages); ++stage)
      if (!JudgedStages.count(stage))
        Failures.push_back("no two visits of stage " + std::to_string(stage + 1) + " after the warm-up were compared");

    char heapText[96];
    std::snprintf(heapText, sizeof heapText, "%.2f -> %.2f MB (least of the first and last quarters after the warm-up)", FirstMb, LastMb);
    const std::string heap = HeapChecked ? heapText : unjudged;
    char visitText[200];
    std::snprintf(visitText, sizeof visitText,
                  "%lld bytes a visit (median of %zu changes, at stages %s), %.1f KB over the %zu visits",
                  static_cast<long long>(VisitGrowth), VisitChanges, StageNames(JudgedStages).c_str(),
                  static_cast<double>(VisitGrowth) * static_cast<double>(Visits.size()) / 1024, Visits.size());
    const std::string visits =
        VisitsChecked ? visitText : Opt.Seconds > 0 ? unjudged : "not checked (too few visits after the warm-up)";
    std::printf(
        "soak: %s, seed %u, %s%lld frames in %.1f s (%.3f ms a frame, slowest %.1f ms); starts %lld, "
        "titles %lld, new runs %lld (from the stage select %lld, at a stage %lld), stage cards %lld (stages %s), "
        "clears %lld (stages %s), recorded runs %lld (cut short %lld, clearing %lld), game overs %lld, "
        "game clears %lld (closing texts %lld), continues %lld, overlays %lld, pauses %lld, quits %lld, "
        "window keys %lld; heap floor %s; growth at the stage visits %s; peak RSS %.0f MB%s\n",
        Failures.empty() ? "ok" : "FAILED", Opt.Seed, Opt.Seconds > 0 ? "real time, " : "", static_cast<long long>(Done), seconds,
        Done ? seconds * 1000 / static_cast<double>(Done) : 0.0, SlowestMs, static_cast<long long>(Reached.Starts),
        static_cast<long long>(Reached.Titles), static_cast<long long>(Reached.NewRuns),
        static_cast<long long>(Reached.SelectRuns), static_cast<long long>(Reached.StageRuns),
        static_cast<long long>(Reached.Cards), StageNames(Reached.Stages).c_str(),
        static_cast<long long>(Reached.Clears), StageNames(Reached.Cleared).c_str(),
        static_cast<long long>(Reached.Recorded), static_cast<long long>(Reached.RecordedCut),
        static_cast<long long>(Reached.RecordedCleared), static_cast<long long>(Reached.GameOvers),
        static_cast<long long>(Reached.GameClears), static_cast<long long>(Reached.ClosingTexts),
        static_cast<long long>(Reached.Continues), static_cast<long long>(Reached.Overlays),
        static_cast<long long>(Reached.Pauses), static_cast<long long>(Reached.Quits),
        static_cast<long long>(Reached.WindowKeys), heap.c_str(), visits.c_str(),
        static_cast<double>(PeakRssBytes()) / (1 << 20), threads.c_str());
    for (const auto& f : Failures) std::printf("soak: %s\n", f.c_str());
    std::fflush(stdout);
    return Failures.empty() ? 0 : 1;
  }

 private:
  // The flags of the scenes that were open after the last frame.
  struct TSeen {
    bool Title = false, Card = false, Banner = false, GameOver = false, Overlay = false, Paused = false,
         ClosingText = false;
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
    if (Reached.Starts == 1 && g.F().FrameCount == 1) StartZoom = g.F().Zoom();
    if (Done >= NextSample) {
      NextSample = Done + Opt.SampleEvery;
      Samples.push_back(GameHeapBytes(g));
      if (Opt.Trace)
        std::printf("soak: frame %lld heap %.3f MB zoom %d%s stage %d%s\n", static_cast<long long>(Done),
                    static_cast<double>(Samples.back()) / (1 << 20), g.F().Zoom(), g.F().Borderless() ? " full" : "",
                    g.Scene().CurrentStage + 1, Seen.Title ? " title" : g.InPlay() ? " play" : "");
    }
    // A stage visit: its first frame of play.
    const bool inPlay = g.InPlay();
    if (inPlay && !WasInPlay) Visit(g);
    WasInPlay = inPlay;
    if (Opt.Seconds > 0) Watch(g);
    Count(g);
    // A card that has just opened loads its stage on its next frame: the way
    // of the visit is chosen now, and a recorded run's random state set.
    TGeltoOsara& s = g.Scene();
    if (s.CardScene->Active && s.Playing == 0 && !CardPlanned) {
      CardPlanned = true;
      PlanVisit(s.CurrentStage);
    }
    if (!s.CardScene->Active) CardPlanned = false;
    if (Finished() || !Failures.empty()) {
      g.F().Close();
      return true;
    }
    Press(g, g.FramePaused);
    return false;
  }

  void Visit(TWholeGame& g) {
    TVisit v;
    v.Start = Reached.Starts;
    v.Stage = g.Scene().CurrentStage;
    v.Entry = CardEntry;
    v.Heap = GameHeapBytes(g);
    v.Warm = GameOversThisStart > 0 && Done >= Opt.Frames / 5;
    // The pair CheckVisits will compare: this visit and the one before it of
    // the same stage entered the same way within the start, when that one was
    // after the warm-up.
    for (size_t i = Visits.size(); i-- > 0 && Visits[i].Start == v.Start;)
      if (Visits[i].Stage == v.Stage && Visits[i].Entry == v.Entry) {
        if (Visits[i].Warm) JudgedSoFar.insert(v.Stage);
        break;
      }
    Visits.push_back(v);
    if (LeaveAfter >= 0) LeaveAt = Done + LeaveAfter;
    LeaveAfter = -1;
    if (Opt.Trace)
      std::printf("soak: frame %lld stage %d visited, heap %zu bytes%s\n", static_cast<long long>(Done), v.Stage + 1,
                  v.Heap, v.Warm ? "" : " (warm-up)");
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
    now.ClosingText = now.GameOver && g.GameOver().ClearMode && g.GameOver().TextShown;
    if (now.Title) {
      now.FromTitle = true;
      now.FromGameOver = false;
      now.TitleSelect = g.Title().Row == TGeltoGameTitle::rowStageSelect;
      if (!Seen.Title) {
        ++Reached.Titles;
        PlanTitle();
      }
    }
    if (now.GameOver && !Seen.GameOver) {
      if (Reached.GameOvers == 0) WarmSamples = Samples.size();
      ++Reached.GameOvers;
      ++GameOversThisStart;
      if (g.GameOver().ClearMode) ++Reached.GameClears;
      now.FromGameOver = true;
    }
    if (now.ClosingText && !Seen.ClosingText) ++Reached.ClosingTexts;
    CardFromTitle = false;
    if (now.Card && !Seen.Card) {
      CardEntry = now.FromTitle ? TEntry::Title : now.FromGameOver ? TEntry::Continue : TEntry::Next;
      ++Reached.Cards;
      Reached.Stages.insert(s.CurrentStage);
      if (now.FromTitle) {
        ++Reached.NewRuns;
        ++RunsThisStart;
        CardFromTitle = true;
        if (now.TitleSelect) ++Reached.SelectRuns;
      }
      if (now.FromGameOver) ++Reached.Continues;
      now.FromTitle = now.FromGameOver = now.TitleSelect = false;
    }
    if (now.Banner && !Seen.Banner) {
      ++Reached.Clears;
      Reached.Cleared.insert(s.CurrentStage);
    }
    if (now.Overlay && !Seen.Overlay) ++Reached.Overlays;
    if (now.Paused && !Seen.Paused) ++Reached.Pauses;
    Seen = now;
  }

  int Uniform(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); }
  bool Chance(double P) { return std::uniform_real_distribution<double>(0, 1)(Rng) < P; }

  // The first stage not cleared yet, or -1.
  int32_t FirstUncleared() const {
    for (int32_t t = 0; t < kStages; ++t)
      if (!Reached.Cleared.count(t)) return t;
    return -1;
  }
  // On the fake clock, the stages whose visits have not been compared yet;
  // Half: only those with a visit from the title after the warm-up in this
  // start, which the next such visit pairs with.
  std::vector<int32_t> Unjudged(bool Half) const {
    std::set<int32_t> half;
    for (size_t i = Visits.size(); i-- > 0 && Visits[i].Start == Reached.Starts;)
      if (Visits[i].Warm && Visits[i].Entry == TEntry::Title) half.insert(Visits[i].Stage);
    std::vector<int32_t> out;
    for (int32_t t = 0; Opt.Seconds <= 0 && t < kStages; ++t)
      if (!JudgedSoFar.count(t) && (!Half || half.count(t))) out.push_back(t);
    return out;
  }
  int32_t AnyOf(const std::vector<int32_t>& Stages) {
    return Stages[static_cast<size_t>(Uniform(0, static_cast<int>(Stages.size()) - 1))];
  }

  // The way of a stage visit. Recorded keys only clear a stage from the
  // state they were recorded in: a stage's own run from a new run started
  // at it on a program just started (the scene's objects in the order its
  // start left them), and the runs recorded in sequence from such a new run
  // at the first stage, each from where the one before it and its tally,
  // waited out without keys, leave the game. Any other visit is random play.
  // A recorded run is mostly played whole while it or a later stage is still
  // to be cleared, else now and then cut short; a random visit leaves by the
  // overlay after a while, short or long, unless its last life goes first
  // (long before the start's first game over, which ends its warm-up; short
  // when the title chose the stage to be judged).
  void PlanVisit(int32_t Stage) {
    Rec = {};
    LeaveAt = LeaveAfter = -1;
    if (Stage < 0 || Stage >= kStages) return;
    const bool freshRun = CardFromTitle && RunsThisStart == 1;
    if (freshRun) ChainNext = Stage == 0 ? 0 : -1;
    const bool chained = ChainNext == Stage;
    ChainNext = -1;
    if (!chained && !freshRun) {
      const bool brief = CardFromTitle && Judging;
      LeaveAfter = GameOversThisStart == 0 ? Uniform(6000, 9000)
                   : brief || Chance(0.5)  ? Uniform(150, 2500)
                                           : Uniform(4000, 8000);
      if (Opt.Trace) std::printf("soak: frame %lld stage %d card: random keys\n", static_cast<long long>(Done), Stage + 1);
      return;
    }
    const size_t s = static_cast<size_t>(Stage);
    Rec.On = true;
    Rec.Chained = chained;
    Rec.Stage = Stage;
    Rec.Keys = chained ? Chained[s].get() : Own[s].get();
    Rec.Cut = Rec.Keys->size();
    bool laterUncleared = false;
    for (int32_t t = Stage + 1; t < kStages; ++t) laterUncleared = laterUncleared || !Reached.Cleared.count(t);
    if (Reached.Cards > 1 && Chance(laterUncleared || !Reached.Cleared.count(Stage) ? 0.03 : 0.3)) {
      Rec.Cut = static_cast<size_t>(Uniform(static_cast<int>(Rec.Cut / 10), static_cast<int>(Rec.Cut * 9 / 10)));
      ++Reached.RecordedCut;
    }
    ++Reached.Recorded;
    // The first stage of the sequence and every stage's own run start from
    // the random state their recording began from; a later stage of the
    // sequence from the one the stages before it left.
    if (freshRun) RandSeed = OwnSeeds[s];
    Win.PauseLeft = PauseLeft = 0;
    if (Opt.Trace)
      std::printf("soak: frame %lld stage %d card: %s, %s\n", static_cast<long long>(Done), Stage + 1,
                  chained ? "the run recorded in sequence" : "its own recorded run",
                  Rec.Cut == Rec.Keys->size() ? "whole" : ("for " + std::to_string(Rec.Cut) + " frames").c_str());
  }

  // The way out of a title that has just opened. On a program just started,
  // into a recorded run: the sequence from the first stage, entered through
  // the menu as it was recorded (the soak's first title always, so that a
  // short run plays past it), or a later stage's own run.
  // Later, mostly into random play at a stage that has yet to be judged
  // (first one visited this way already, whose next visit completes a pair)
  // or at a world of the stage select, now and then by random keys, and back
  // to a program just started through the quit entry, often while a stage
  // has yet to be cleared.
  void PlanTitle() {
    Title = {};
    Tap = {};
    Judging = false;
    Title.Wait = Uniform(5, 150);
    Title.Enter = Chance(0.3);
    const int32_t uncleared = FirstUncleared();
    auto menu = [this](int32_t World) {
      Title.Way = TTitleWay::Menu;
      Title.World = World;
      Title.Row = World == 0 && Chance(0.6) ? TGeltoGameTitle::rowStart : TGeltoGameTitle::rowStageSelect;
    };
    auto stage = [this](int32_t Stage) {
      Title.Way = TTitleWay::Stage;
      Title.Stage = Stage;
    };
    if (Reached.Titles == 1) {
      menu(0);
      Title.Row = TGeltoGameTitle::rowStart;
    } else if (RunsThisStart == 0) {
      if (uncleared == 0 || (uncleared > 0 && Chance(0.6)))
        menu(0);
      else if (uncleared > 0)
        stage(uncleared);
      else if (Chance(0.4))
        menu(0);
      else if (Chance(0.3))
        menu(1);
      else
        stage(Uniform(1, kStages - 1));
    } else {
      const std::vector<int32_t> unjudged = Unjudged(false), half = Unjudged(true);
      const double pick = std::uniform_real_distribution<double>(0, 1)(Rng);
      if (pick < 0.1)
        Title.Way = TTitleWay::Random;
      else if (pick < (uncleared >= 0 ? 0.6 : !unjudged.empty() ? 0.14 : 0.2))
        Title.Way = TTitleWay::Quit;
      else if ((Judging = !half.empty() && Chance(0.8)))
        stage(AnyOf(half));
      else if ((Judging = !unjudged.empty() && Chance(0.7)))
        stage(AnyOf(unjudged));
      else if (Chance(0.5))
        stage(Uniform(0, kStages - 1));
      else
        menu(Uniform(0, 1));
    }
    if (Opt.Trace) {
      static const char* names[] = {"random keys", "the menu", "a run at a stage", "the quit entry"};
      std::printf("soak: frame %lld title: %s\n", static_cast<long long>(Done), names[static_cast<int>(Title.Way)]);
    }
  }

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

  void HoldNothing(TWholeGame& g) {
    using namespace platform;
    g.HoldKeys(e2e::rkNone);
    g.Key(Key::Z, false);
    g.Key(Key::Space, false);
    g.Key(Key::Return, false);
    Held = {};
  }

  // The tap under way, if any: its key down for one frame, up for two.
  bool Tapping(TWholeGame& g) {
    if (Tap.Step == 0) return false;
    g.Key(Tap.Key, Tap.Step == 1);
    if (++Tap.Step > 3) Tap.Step = 0;
    return true;
  }
  void StartTap(TWholeGame& g, uint32_t Key) {
    Tap.Key = Key;
    Tap.Step = 1;
    Tapping(g);
  }

  void Press(TWholeGame& g, bool FramePaused) {
    using namespace platform;
    // First every zoom and full screen once, back to the starting zoom, so
    // that the warm-up has seen the window and the picture at every size.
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
    if (Rec.On && PlayRecorded(g, FramePaused)) return;
    // Between the stages of the sequence (the banner, the tally, the next
    // card) the game keys rest, as when it was recorded; the window keys go on.
    if (Seen.Title || Seen.GameOver) ChainNext = -1;
    if (ChainNext >= 0) {
      if (Seen.Overlay) {
        Overlay(g);
      } else {
        HoldNothing(g);
        KeepingWindowKeys(g);
      }
      return;
    }
    if (Seen.Title && Title.Way != TTitleWay::Random && TitleMenu(g)) return;
    if (LeaveAt >= 0 && Done >= LeaveAt && Leave(g)) return;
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

  // The keys of a visit played by recorded keys; false once random keys take over.
  bool PlayRecorded(TWholeGame& g, bool FramePaused) {
    TGeltoOsara& s = g.Scene();
    const bool whole = Rec.Cut == Rec.Keys->size();
    if (Seen.Banner) {
      if (whole) {
        ++Reached.RecordedCleared;
        if (Rec.Chained && Rec.Stage + 1 < kStages) ChainNext = Rec.Stage + 1;
      }
      return EndRecorded(g);
    }
    // The run ended on the way: its last life lost.
    if (Seen.GameOver || Seen.Title || s.CurrentStage != Rec.Stage) return EndRecorded(g);
    if (Rec.Started && !FramePaused) {
      if (Rec.At < Rec.Cut)
        ++Rec.At;
      else
        ++Rec.After;
    }
    if (!Rec.Started && g.InPlay()) {
      Rec.Started = true;
      Rec.At = 0;
    }
    if (Rec.At >= Rec.Cut && !whole) return EndRecorded(g);
    // The whole run played: the clear's banner opens on the next frame of play.
    if (Rec.After > 10) {
      Failures.push_back(std::string(Rec.Chained ? "the run recorded in sequence" : "the recorded run") + " of stage " +
                         std::to_string(Rec.Stage + 1) + " did not clear it (" + std::to_string(Rec.Pauses) +
                         " pauses, " + std::to_string(Rec.Overlays) + " overlays and " +
                         std::to_string(Rec.WindowKeys) + " other window keys between its frames)");
      return EndRecorded(g);
    }
    if (Seen.Overlay) return Overlay(g);
    // The card and the frames after the last key hold nothing, as when the run was recorded.
    if (Rec.Started && Rec.At < Rec.Cut)
      g.HoldKeys((*Rec.Keys)[Rec.At]);
    else
      HoldNothing(g);
    if (Rec.Started && Rec.At < Rec.Cut)
      KeepingWindowKeys(g);
    else
      LetPauseGo(g);
    return true;
  }

  bool EndRecorded(TWholeGame& g) {
    Rec.On = false;
    HoldNothing(g);
    Left = 0;
    return false;
  }

  // A pause that is not the window keys' own is let go (one left by the
  // random keys before a recorded run); true while the picture is paused.
  bool LetPauseGo(TWholeGame& g) {
    Win.OverlayWait = -1;
    Win.OverlayFrames = 0;
    if (Win.PauseLeft > 0) {
      if (--Win.PauseLeft == 0 && g.F().Paused()) Window(g, 'P');
      return true;
    }
    if (!g.F().Paused()) return false;
    Window(g, 'P');
    return true;
  }

  // Now and then a window key that leaves the game where it was.
  void KeepingWindowKeys(TWholeGame& g) {
    if (LetPauseGo(g)) return;
    const int pick = Uniform(0, 999);
    if (pick < 4) {
      Window(g, 'P');
      Win.PauseLeft = Uniform(1, 45);
      ++Rec.Pauses;
    } else if (pick < 6) {
      Window(g, 'R');
      ++Rec.Overlays;
    } else if (pick < 10) {
      Window(g, platform::vk::F2);
      ++Rec.WindowKeys;
    } else if (pick < 14) {
      Window(g, platform::vk::F3);
      ++Rec.WindowKeys;
    } else if (pick < 15) {
      Window(g, platform::vk::F4);
      ++Rec.WindowKeys;
    }
  }

  // The overlay opened by those keys: nothing held for a while, the cursor
  // up to "終了" and back now and then, then "つづける" by Z or Enter.
  bool Overlay(TWholeGame& g) {
    using namespace platform;
    auto* reset = dynamic_cast<TGeltoGameReset*>(g.Scene().ResetScene);
    if (!reset || ++Win.OverlayFrames > 600) {
      Failures.push_back("the return-to-title overlay did not close on \"つづける\"");
      return EndRecorded(g);
    }
    if (Win.OverlayWait < 0) {
      HoldNothing(g);
      Win.OverlayWait = Uniform(3, 45);
      Win.OverlayWiggle = Chance(0.3);
    }
    if (Tapping(g)) return true;
    if (Win.OverlayWait > 0) {
      --Win.OverlayWait;
      return true;
    }
    if (reset->Confirmed || reset->Leaving) return true;
    if (Win.OverlayWiggle) {
      Win.OverlayWiggle = false;
      StartTap(g, Key::Up);
    } else if (reset->Choice != TGeltoGameReset::choiceGoOn) {
      StartTap(g, Key::Down);
    } else {
      StartTap(g, Chance(0.5) ? Key::Z : Key::Return);
    }
    return true;
  }

  // A random visit left for the title: the overlay, "終了". False once the
  // run has left play some other way.
  bool Leave(TWholeGame& g) {
    using namespace platform;
    if (!Seen.Overlay && (!g.InPlay() || Done - LeaveAt > 600)) {
      LeaveAt = -1;
      return false;
    }
    HoldNothing(g);
    if (Tapping(g)) return true;
    if (Seen.Overlay) {
      auto* reset = dynamic_cast<TGeltoGameReset*>(g.Scene().ResetScene);
      if (reset && !reset->Confirmed && !reset->Leaving)
        StartTap(g, reset->Choice == TGeltoGameReset::choiceQuit ? Key::Z : Key::Up);
    } else if (g.F().Paused()) {
      Window(g, 'P');
    } else if ((Done - LeaveAt) % 20 == 0) {
      Window(g, 'R');
    }
    return true;
  }

  // The keys of a title left its planned way; false once random keys take over.
  bool TitleMenu(TWholeGame& g) {
    using namespace platform;
    TGeltoGameTitle& t = g.Title();
    if (Tapping(g)) return true;
    if (Title.Wait > 0) {
      --Title.Wait;
      HoldNothing(g);
      return true;
    }
    if (t.Confirmed) return true;
    if (Title.Way == TTitleWay::Stage) {
      // What the stage select does on its confirmation, at any stage.
      ++Reached.StageRuns;
      Seen.TitleSelect = false;
      t.StopScene();
      g.Scene().CurrentStage = Title.Stage;
      g.Scene().RequestNewGame();
      Title.Way = TTitleWay::Random;
      return true;
    }
    if (++Title.Taps > 30) {
      Title.Way = TTitleWay::Random;
      return false;
    }
    const int32_t row = Title.Way == TTitleWay::Quit ? TGeltoGameTitle::rowQuit : Title.Row;
    if (t.PanelShown())
      StartTap(g, Key::Z);
    else if (t.Row != row)
      StartTap(g, t.Row > row ? Key::Up : Key::Down);
    else if (row == TGeltoGameTitle::rowStageSelect && t.StageChoice != Title.World && t.MaxWorld >= Title.World)
      StartTap(g, Key::Right);
    else
      StartTap(g, Title.Enter ? Key::Return : Key::Z);
    return true;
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

  // The steady growth per stage visit: the median of the changes between
  // consecutive visits of one stage entered the same way within one start,
  // both after the warm-up (the first fifth of the run, and within the
  // start, its first game over, whose scene keeps some of what it loaded).
  // The ways into a stage leave different scenes loaded (a continue keeps
  // the game over's fanfare stream, which the title lets go), and a start
  // after a quit begins anew; the median passes over what is left.
  void CheckVisits() {
    std::vector<long long> changes;
    for (size_t i = 0; i < Visits.size(); ++i) {
      if (!Visits[i].Warm) continue;
      for (size_t j = i + 1; j < Visits.size() && Visits[j].Start == Visits[i].Start; ++j)
        if (Visits[j].Stage == Visits[i].Stage && Visits[j].Entry == Visits[i].Entry) {
          changes.push_back(static_cast<long long>(Visits[j].Heap) - static_cast<long long>(Visits[i].Heap));
          if (Opt.Trace)
            std::printf("soak: stage %d visits %zu and %zu (entered %s): %lld bytes\n", Visits[i].Stage + 1, i, j,
                        Visits[i].Entry == TEntry::Title ? "from the title" : Visits[i].Entry == TEntry::Continue ? "by a continue" : "after a tally",
                        changes.back());
          JudgedStages.insert(Visits[i].Stage);
          break;
        }
    }
    VisitChanges = changes.size();
    if (changes.size() < 5) {
      VisitsChecked = false;
      return;
    }
    std::sort(changes.begin(), changes.end());
    VisitGrowth = changes[changes.size() / 2];
    if (VisitGrowth >= Opt.VisitBytes)
      Failures.push_back("the heap grows " + std::to_string(VisitGrowth) + " bytes at each stage visit, " +
                         std::to_string(VisitGrowth * static_cast<long long>(Visits.size()) / 1024) +
                         " KB over the run's " + std::to_string(Visits.size()) + " visits");
  }

  // Real time: the first stream that plays (the music), followed frame by frame.
  void Watch(TWholeGame& g) {
    platform::SoundBuffer* ring = nullptr;
    if (TZaruVU* qd = g.F().QD())
      for (int i = 0; i < qd->SlotCount() && !ring; ++i) {
        TZaruVUSoundChannel* c = qd->Slots(i);
        if (c && c->IsOgg && c->First && c->Wave && c->Wave->Buffer && c->Playing()) ring = c->Wave->Buffer.get();
      }
    if (!ring) {
      Threads.Ring = nullptr;
      return;
    }
    ++Threads.StreamFrames;
    uint32_t play = 0, write = 0;
    ring->GetCursors(play, write);
    const uint32_t half = ring->Bytes() / 2;
    const uint64_t halves[2] = {RingHash(*ring, 0, half), RingHash(*ring, half, ring->Bytes() - half)};
    if (ring == Threads.Ring) {
      Threads.MixedBytes += (play + ring->Bytes() - Threads.LastPlay) % ring->Bytes();
      for (int k = 0; k < 2; ++k) Threads.Refills += halves[k] != Threads.Halves[k];
    }
    Threads.Ring = ring;
    Threads.LastPlay = play;
    Threads.Halves[0] = halves[0];
    Threads.Halves[1] = halves[1];
  }

  // Real time: the frame timer paced the frames, the mixer's callback moved
  // the music on as it played, and the refill threads wrote its ring anew
  // (each half once for each time round, twice a second of music).
  std::string CheckThreads(double seconds) {
    const double perSecond = static_cast<double>(Done) / seconds;
    const double played = static_cast<double>(Threads.StreamFrames) / perSecond;
    const double mixed = static_cast<double>(Threads.MixedBytes) / (platform::Mixer::kRate * 4.0);
    if (perSecond < 25 || perSecond > 35)
      Failures.push_back("the frame timer paced " + std::to_string(perSecond) + " frames a second, not 30");
    if (played < 10)
      Failures.push_back("the music played " + std::to_string(played) + " s only: too little to see its threads");
    else if (mixed < played * 0.8 || mixed > played * 1.2)
      Failures.push_back("the mixer moved the music on by " + std::to_string(mixed) + " s in the " +
                         std::to_string(played) + " s it played");
    else if (static_cast<double>(Threads.Refills) < mixed * 1.5)
      Failures.push_back("the refill threads wrote " + std::to_string(Threads.Refills) + " halves of the ring in " +
                         std::to_string(mixed) + " s of music");
    char text[200];
    std::snprintf(text, sizeof text,
                  "; threads: the frame timer paced %.1f frames a second, the mixer moved the music on by %.1f s "
                  "in the %.1f s it played, the refill threads wrote %lld halves of its ring (%.2f a second)",
                  perSecond, mixed, played, static_cast<long long>(Threads.Refills),
                  mixed > 0 ? static_cast<double>(Threads.Refills) / mixed : 0.0);
    return text;
  }

  bool Finished() const {
    if (Opt.Seconds > 0) return std::chrono::duration<double>(Clock::now() - Begin).count() >= Opt.Seconds;
    return Done >= Opt.Frames;
  }

  TOptions Opt;
  std::mt19937 Rng;
  // The recorded keys by stage index: each stage's own run, the runs recorded
  // in sequence (the first is the first stage's own), the random state at
  // the card of a new run started at the stage.
  std::vector<std::shared_ptr<std::vector<uint8_t>>> Own, Chained;
  std::vector<uint32_t> OwnSeeds;
  TReached Reached;
  TSeen Seen;
  TSpan Span;
  int Left = 0;
  int PauseLeft = 0;
  TSpan Held;  // the keys of the last frame
  TRecordedPlay Rec;
  TWindowPlay Win;
  TTitlePlay Title;
  TTap Tap;
  bool Judging = false;        // the title chose the stage of the next run to be judged
  int64_t LeaveAt = -1;        // the frame a random visit leaves for the title, or -1
  int64_t LeaveAfter = -1;     // the frames of play the next visit has before it leaves
  int32_t ChainNext = -1;      // the stage whose run recorded in sequence fits the game now, or -1
  int64_t RunsThisStart = 0;   // new runs started from the title
  bool CardFromTitle = false;  // the card that has just opened starts a new run
  TEntry CardEntry = TEntry::Next;  // how the stage of the last card was entered
  bool CardPlanned = false;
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
  std::vector<TVisit> Visits;
  std::set<int32_t> JudgedSoFar, JudgedStages;  // stages with two visits compared, as they come and at the end
  bool WasInPlay = false;
  int64_t GameOversThisStart = 0;
  bool VisitsChecked = true;
  long long VisitGrowth = 0;
  size_t VisitChanges = 0;
  TThreads Threads;
  Clock::time_point Begin;
  std::vector<std::string> Failures;
};

}  // namespace

int main(int argc, char** argv) {
#ifndef GELTO_HEAP_COUNT_ASAN
  // glibc counts the freed blocks its per-thread caches hold as in use, which
  // blurs the count by kilobytes: the soak runs again without those caches.
  if (!std::getenv("GELTO_SOAK_EXACT_HEAP")) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::string t = tunables && *tunables ? std::string(tunables) + ":" : "";
    setenv("GLIBC_TUNABLES", (t + "glibc.malloc.tcache_count=0").c_str(), 1);
    setenv("GELTO_SOAK_EXACT_HEAP", "1", 1);
    execv("/proc/self/exe", argv);
  }
#endif
  TOptions o;
  const auto Usage = [] {
    std::fprintf(stderr,
                 "usage: soak [--frames N] [--seed S] [--sample N] [--margin-mb M] [--visit-bytes B] [--seconds T] "
                 "[--must-clear K] [--must-judge K] [--trace 1]\n");
    return 2;
  };
  const std::set<std::string> named = {"--frames",  "--seed",       "--sample",     "--margin-mb", "--visit-bytes",
                                        "--seconds", "--must-clear", "--must-judge", "--trace"};
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    if (!named.count(a)) return Usage();
    if (i + 1 == argc) {
      std::fprintf(stderr, "soak: %s needs a value\n", a.c_str());
      return Usage();
    }
    const char* v = argv[i + 1];
    if (a == "--frames") o.Frames = std::atoll(v);
    else if (a == "--seed") o.Seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    else if (a == "--sample") o.SampleEvery = std::max<int64_t>(1, std::atoll(v));
    else if (a == "--margin-mb") o.MarginMb = std::atof(v);
    else if (a == "--visit-bytes") o.VisitBytes = std::atoll(v);
    else if (a == "--seconds") o.Seconds = std::atof(v);
    else if (a == "--must-clear") o.MustClear = std::atoi(v);
    else if (a == "--must-judge") o.MustJudge = std::atoi(v);
    else o.Trace = std::atoi(v) != 0;
  }
  return TSoak(o).Run();
}
