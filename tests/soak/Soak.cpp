// Long random play: the whole program headless on a fake clock (a frame on
// every pass of its loop), on a copy of the built Data/ and Sound/, with keys
// from a seeded generator held for random spans. A quit from the title starts
// the program again on the same folder, so the saved files are read back.
//
//   soak [--frames N] [--seed S] [--sample N] [--margin-mb M] [--visit-bytes B]
//        [--seconds T] [--trace 1]
//
// Fails (status 1) on a fatal message, a frame that takes over a second of
// wall-clock time, or live heap memory that grows. The heap is counted less
// the picture's buffers, so samples at every zoom compare. Two checks:
// - The floor: samples every N frames; the least of the last quarter after
//   the warm-up above the least of the first quarter by more than M MB. The
//   heap of one moment swings by megabytes with the scene; what is kept for
//   good raises the floor.
// - The stage visits: at the first frame of play of each stage (its data
//   loaded, the card gone) the heap is the same from visit to visit of the
//   same stage within a start, to the byte, leaving out what the text
//   rasterizer caches (the glyphs of each text at each size it was drawn).
//   The median change between consecutive visits after the warm-up is the
//   steady growth per visit; it fails at B bytes or more (512: half of what a
//   leak of 1 KB a stage adds; 100,000 frames of seed 1 visit 26 stages, so
//   such a leak would grow the heap by 26 KB in that run, far below what the
//   floor can see).
// Under AddressSanitizer the heap is the sanitizer's count; otherwise glibc's,
// with its per-thread caches of freed blocks turned off (the soak starts
// itself again with GLIBC_TUNABLES set), as the count takes them as in use.
// A sanitizer report ends the program on its own.
//
// --seconds T plays T seconds on the real clock instead, as the real program
// runs: the frame timer's own thread, the system's window (SDL's dummy video
// driver keeps it off the screen) and the sound device (SDL's dummy audio
// driver), so the ticker, the stream refill threads and the mixer run, under
// the sanitizers in test.sh. The heap is not judged then (those threads
// allocate too); it fails, besides the fatal message and the slow frame,
// when the frames were not paced at about 30 a second, the mixer did not move
// the music on as it played, or the refill threads did not write the music's
// ring buffer anew.
//
// GELTO_SOAK_PROFILE=1 prints the sanitizer's heap profile at the end.
// Prints one line of what the run reached.
#include <malloc.h>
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

#include "game/Settings.h"
#include "platform/Audio.h"
#include "platform/Font.h"
#include "platform/Window.h"
#include "sound_input/ZaruVU.h"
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

// What the text rasterizer keeps: its faces, and the glyphs of each text at
// each size drawn so far. It grows until every text the run shows has been
// drawn at every zoom: a cache, not a leak. The soak's link wraps the calls
// that fill it (tests/CMakeLists.txt), and what they leave allocated is taken
// out of the heap the soak judges (on the fake clock no other thread runs).
int64_t gFontBytes = 0;
struct TFontCall {
  const size_t Before = HeapBytes();
  ~TFontCall() { gFontBytes += static_cast<int64_t>(HeapBytes()) - static_cast<int64_t>(Before); }
};

// The heap less the text rasterizer's cache and the picture's buffers, whose
// sizes follow the window: the zoomed picture, and the headless window's copy
// of its client area (kept at the largest size it has had), so that samples
// at every zoom and in full screen compare.
size_t GameHeapBytes(TWholeGame& g) {
  const TSpriteAppScreen* screen = g.F().Screen();
  size_t picture = screen ? screen->OutputStride() * static_cast<size_t>(screen->OutputPixelsHeight()) : 0;
  picture += g.F().GetWindow().HeadlessPicture().capacity();
  return HeapBytes() - picture - static_cast<size_t>(gFontBytes);
}

double Least(const std::vector<size_t>& v) {
  return v.empty() ? 0 : static_cast<double>(*std::min_element(v.begin(), v.end()));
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
  double Seconds = 0;  // above 0: real time, for this long
  bool Trace = false;  // prints every heap sample
};

// One stage visit: the heap at its first frame of play.
struct TVisit {
  int64_t Start = 0;
  int32_t Stage = 0;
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
    game.RealTime = Opt.Seconds > 0;
    game.Then("random play", [this](TWholeGame& g) { return Frame(g); }, INT64_MAX / 2);
    Begin = Clock::now();
    while (!Finished() && Failures.empty()) {
      ++Reached.Starts;
      GameOversThisStart = 0;
      WasInPlay = false;
      LastFrameAt = Clock::now();
      Seen = {};
      game.Run();
      if (!game.Messages.empty()) Failures.push_back("fatal message: " + game.Messages.front());
      for (const auto& f : game.Failures) Failures.push_back(f);
      if (!game.WindowClosed) Failures.push_back("the window did not close");
      if (!Finished()) ++Reached.Quits;
      if (!Finished() && LastWindowFrames == 0) Failures.push_back("a start ran no frame");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - Begin).count();
#ifdef GELTO_SOAK_ASAN
    if (std::getenv("GELTO_SOAK_PROFILE")) __sanitizer_print_memory_profile(90, 12);
#endif
    // On the real clock other threads allocate while the rasterizer's calls
    // are counted: the heap is judged on the fake clock only.
    std::string threads, unjudged = "not checked (the run is too short)";
    if (Opt.Seconds > 0) {
      threads = CheckThreads(seconds);
      HeapChecked = VisitsChecked = false;
      unjudged = "not judged on the real clock";
    } else {
      CheckGrowth();
      CheckVisits();
    }

    char heapText[96];
    std::snprintf(heapText, sizeof heapText, "%.2f -> %.2f MB (least of the first and last quarters after the warm-up)", FirstMb, LastMb);
    const std::string heap = HeapChecked ? heapText : unjudged;
    char visitText[160];
    std::snprintf(visitText, sizeof visitText, "%lld bytes a visit (median of %zu changes), %.1f KB over the %zu visits",
                  static_cast<long long>(VisitGrowth), VisitChanges, static_cast<double>(VisitGrowth) * static_cast<double>(Visits.size()) / 1024,
                  Visits.size());
    const std::string visits =
        VisitsChecked ? visitText : Opt.Seconds > 0 ? unjudged : "not checked (too few visits after the warm-up)";
    std::string stages;
    for (int32_t s : Reached.Stages) stages += (stages.empty() ? "" : ",") + std::to_string(s + 1);
    std::printf(
        "soak: %s, seed %u, %s%lld frames in %.1f s (%.3f ms a frame, slowest %.1f ms); starts %lld, "
        "titles %lld, new runs %lld (from the stage select %lld), stage cards %lld (stages %s), clears %lld, "
        "game overs %lld, continues %lld, overlays %lld, pauses %lld, quits %lld, window keys %lld; "
        "heap floor %s; growth at the stage visits %s; peak RSS %.0f MB%s\n",
        Failures.empty() ? "ok" : "FAILED", Opt.Seed, Opt.Seconds > 0 ? "real time, " : "", static_cast<long long>(Done), seconds,
        Done ? seconds * 1000 / static_cast<double>(Done) : 0.0, SlowestMs, static_cast<long long>(Reached.Starts),
        static_cast<long long>(Reached.Titles), static_cast<long long>(Reached.NewRuns),
        static_cast<long long>(Reached.SelectRuns), static_cast<long long>(Reached.Cards),
        stages.empty() ? "none" : stages.c_str(), static_cast<long long>(Reached.Clears),
        static_cast<long long>(Reached.GameOvers), static_cast<long long>(Reached.Continues),
        static_cast<long long>(Reached.Overlays), static_cast<long long>(Reached.Pauses),
        static_cast<long long>(Reached.Quits), static_cast<long long>(Reached.WindowKeys), heap.c_str(),
        visits.c_str(), static_cast<double>(PeakRssBytes()) / (1 << 20), threads.c_str());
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
    if (inPlay && !WasInPlay) {
      TVisit v;
      v.Start = Reached.Starts;
      v.Stage = g.Scene().CurrentStage;
      v.Heap = GameHeapBytes(g);
      v.Warm = GameOversThisStart > 0 && Done >= Opt.Frames / 5;
      Visits.push_back(v);
      if (Opt.Trace)
        std::printf("soak: frame %lld stage %d visited, heap %zu bytes\n", static_cast<long long>(Done), v.Stage + 1,
                    v.Heap);
    }
    WasInPlay = inPlay;
    if (Opt.Seconds > 0) Watch(g);
    Count(g);
    if (Finished() || !Failures.empty()) {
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
      ++GameOversThisStart;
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

  // The steady growth per stage visit: the median of the changes between
  // consecutive visits of one stage within one start, both after the warm-up
  // (the first fifth of the run, and within the start, its first game over,
  // whose scene keeps some of what it loaded). Different ways into a stage
  // can leave different scenes loaded, and a start after a quit begins anew:
  // the median passes over those.
  void CheckVisits() {
    std::vector<long long> changes;
    for (size_t i = 0; i < Visits.size(); ++i) {
      if (!Visits[i].Warm) continue;
      for (size_t j = i + 1; j < Visits.size() && Visits[j].Start == Visits[i].Start; ++j)
        if (Visits[j].Stage == Visits[i].Stage) {
          changes.push_back(static_cast<long long>(Visits[j].Heap) - static_cast<long long>(Visits[i].Heap));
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
  std::vector<TVisit> Visits;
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

// The wrapped rasterizer calls (the names are those the linker sees).
extern "C" {
void __real__ZN8platform8DrawTextERKNS_13PixelBuffer24ERKNS_7ClipBoxEiiNS_11TextColor24ESt17basic_string_viewIcSt11char_traitsIcEEiSA_(
    const platform::PixelBuffer24& target, const platform::ClipBox& clip, int x, int y, platform::TextColor24 color,
    std::string_view family, int cellHeight, std::string_view utf8);
void __wrap__ZN8platform8DrawTextERKNS_13PixelBuffer24ERKNS_7ClipBoxEiiNS_11TextColor24ESt17basic_string_viewIcSt11char_traitsIcEEiSA_(
    const platform::PixelBuffer24& target, const platform::ClipBox& clip, int x, int y, platform::TextColor24 color,
    std::string_view family, int cellHeight, std::string_view utf8) {
  TFontCall call;
  __real__ZN8platform8DrawTextERKNS_13PixelBuffer24ERKNS_7ClipBoxEiiNS_11TextColor24ESt17basic_string_viewIcSt11char_traitsIcEEiSA_(
      target, clip, x, y, color, family, cellHeight, utf8);
}
platform::TextExtent __real__ZN8platform11MeasureTextESt17basic_string_viewIcSt11char_traitsIcEEiS3_(
    std::string_view family, int cellHeight, std::string_view utf8);
platform::TextExtent __wrap__ZN8platform11MeasureTextESt17basic_string_viewIcSt11char_traitsIcEEiS3_(
    std::string_view family, int cellHeight, std::string_view utf8) {
  TFontCall call;
  return __real__ZN8platform11MeasureTextESt17basic_string_viewIcSt11char_traitsIcEEiS3_(family, cellHeight, utf8);
}
int __real__ZN8platform10FontAscentESt17basic_string_viewIcSt11char_traitsIcEEi(std::string_view family,
                                                                                int cellHeight);
int __wrap__ZN8platform10FontAscentESt17basic_string_viewIcSt11char_traitsIcEEi(std::string_view family,
                                                                                int cellHeight) {
  TFontCall call;
  return __real__ZN8platform10FontAscentESt17basic_string_viewIcSt11char_traitsIcEEi(family, cellHeight);
}
}

int main(int argc, char** argv) {
#ifndef GELTO_SOAK_ASAN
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
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const char* v = argv[i + 1];
    if (a == "--frames") o.Frames = std::atoll(v);
    else if (a == "--seed") o.Seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    else if (a == "--sample") o.SampleEvery = std::max<int64_t>(1, std::atoll(v));
    else if (a == "--margin-mb") o.MarginMb = std::atof(v);
    else if (a == "--visit-bytes") o.VisitBytes = std::atoll(v);
    else if (a == "--seconds") o.Seconds = std::atof(v);
    else if (a == "--trace") o.Trace = std::atoi(v) != 0;
    else {
      std::fprintf(stderr,
                   "usage: soak [--frames N] [--seed S] [--sample N] [--margin-mb M] [--visit-bytes B] [--seconds T] "
                   "[--trace 1]\n");
      return 2;
    }
  }
  return TSoak(o).Run();
}
