// The mixer must render a device chunk (1024 frames, 23 ms of sound) in a
// small part of its playing time with every channel busy, and a streamed
// tune must decode one half (500 ms of sound) well inside those 500 ms. A
// looping tune of any length must cost about what the shipped one does, its
// way back to the start what a seek does, and opening a tune must cost what
// reading its bytes does, however large. A tune at every cap at once takes
// the memory it does as it plays, counted against the shipped one.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <random>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SameRun.h"
#include "platform/Audio.h"
#include "platform/TextLines.h"
#include "sound_input/ZaruVU.h"
#include "tests/support/HeapCount.h"
#include "tests/support/OggEncode.h"

namespace {
void BM_MixChunk(benchmark::State& state) {
  auto m = platform::Mixer::CreateManual();
  std::vector<std::unique_ptr<platform::SoundBuffer>> voices;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    bool mono = i % 2 == 0;
    platform::PcmFormat f{mono ? 1 : 2, mono ? 22050 : 44100, 16};
    auto b = m->CreateBuffer(f, 88200, false);
    auto l = b->LockRange(0, 88200);
    for (uint32_t k = 0; k < l.Len1; ++k) l.Ptr1[k] = static_cast<uint8_t>(k * 7);
    l = {};
    b->SetVolume(-300);
    b->Play(true);
    voices.push_back(std::move(b));
  }
  std::vector<int16_t> out(1024 * 2);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    m->Render(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.SetItemsProcessed(state.iterations() * 1024);
  // The share of one core: the mixing time against the 1024 frames' own playing time.
  const double played = static_cast<double>(state.iterations()) * 1024.0 / platform::Mixer::kRate;
  state.counters["percent_of_a_core"] = 100.0 * seconds / played;
}
BENCHMARK(BM_MixChunk)->Arg(8)->Arg(65);

// A decoder that costs nothing: what is measured is the refill itself.
struct Silence : TStreamDecoder {
  int Channels() const override { return 2; }
  int Rate() const override { return 44100; }
  long Read(uint8_t* dst, int len) override {
    int n = std::min(len, 4096);
    std::memset(dst, 1, n);
    return n;
  }
  int RawSeek(int64_t) override { return 0; }
  int TimeSeek(double) override { return 0; }
};

// The manager over a sound device the benchmark advances by hand, with
// Channels playback channels.
struct ManualSound {
  explicit ManualSound(int Channels) {
    input.AutoInitialize = false;
    sound.ChannelCount = Channels;
    sound.Device = TDDSDDevice::Manual;
    sound.Loaded();
  }
  TDDIDEX input;
  TDDSD sound;
  TZaruVU z{input, sound, "Sound", "Bin"};
};

void BM_RefillHalf(benchmark::State& state) {
  ManualSound m(1);
  TDDSD& sound = m.sound;
  TZaruVU& z = m.z;
  TZaruVUSoundChannel& s = *z.Slots(0);
  s.LoadStream(0, std::make_unique<Silence>());
  for (auto _ : state) s.FillStream(*s.Wave, sound.GetChannel(0), 88200, 88200);
  z.UnloadAll();
}
BENCHMARK(BM_RefillHalf);

// Half after half of a looping Ogg Vorbis tune of Frames frames (0: the
// shipped stage tune), against the shipped tune's own halves in the same run:
// x_shipped_tune is what a refill of the short tune costs in refills of the
// shipped one. With Chained 1 the tune is music, followed by a link of 28
// codebooks of 16,384 entries and a few blocks of silence, which every pass
// through the tune plays on into: of 0.55 s, a little longer than a refill,
// it is not kept whole, and the refills go through the chain again and again
// (about 1 too: the link was readied at its first pass and never again).
void BM_RefillLoopingTune(benchmark::State& state) {
  ManualSound m(2);
  TDDSD& sound = m.sound;
  TZaruVU& z = m.z;
  std::vector<uint8_t> shipped;
  const std::string path = std::string(GELTO_BIN_DIR) + "/Sound/bgm_stage1.ogg";
  if (platform::ReadWholeFile(path, shipped, uint64_t{64} << 20) != platform::WholeFileRead::Read) {
    state.SkipWithError(("no " + path).c_str());
    return;
  }
  const auto frames = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> tune = frames == 0 ? shipped : oggencode::EncodeOgg(2, 44100, std::vector<float>(frames * 2, 0.25f));
  if (state.range(1) != 0) {
    // Music, which the loop plays through (a tune that gives nothing is known silent and not read again).
    std::vector<float> music(frames * 2);
    for (size_t i = 0; i < music.size(); ++i) music[i] = 0.25f * static_cast<float>(std::sin(0.06 * static_cast<double>(i / 2)));
    tune = oggencode::Joined({oggencode::EncodeOgg(2, 44100, music),
                              oggencode::SetupHeaderOgg(std::vector<oggencode::TBook>(28, oggencode::TBook{16384}), 8, 700)});
  }
  TZaruVUSoundChannel& work = *z.Slots(0);
  TZaruVUSoundChannel& reference = *z.Slots(1);
  if (!work.LoadStream(0, TOggVorbisDecoder::Open(tune)) ||
      !reference.LoadStream(1, TOggVorbisDecoder::Open(shipped))) {
    state.SkipWithError("the tunes do not open");
    return;
  }
  work.PlayLoop();
  reference.PlayLoop();
  uint32_t offset = 0;
  bench::AgainstReference(
      state, "shipped_tune", [&] { work.FillStream(*work.Wave, sound.GetChannel(0), offset, 88200); },
      [&] { reference.FillStream(*reference.Wave, sound.GetChannel(1), offset, 88200); },
      [&] { offset = 88200 - offset; });
  z.UnloadAll();
}
BENCHMARK(BM_RefillLoopingTune)
    ->ArgNames({"Frames", "Chained"})
    ->Args({1, 0})
    ->Args({100, 0})
    ->Args({5000, 0})
    ->Args({0, 0})
    ->Args({24255, 1})
    ->UseManualTime()
    ->Iterations(100);

// A looping chain's way back to its start from its last link, against a
// seek to the start from within its first link in the same run:
// x_seek_in_first_link is what the loop back costs in such seeks (about 1:
// the first link stays open, and is not opened again from its bytes). The
// chain is the shipped stage tune joined to itself.
void BM_LoopBackToTheStart(benchmark::State& state) {
  std::vector<uint8_t> shipped;
  const std::string path = std::string(GELTO_BIN_DIR) + "/Sound/bgm_stage1.ogg";
  if (platform::ReadWholeFile(path, shipped, uint64_t{64} << 20) != platform::WholeFileRead::Read) {
    state.SkipWithError(("no " + path).c_str());
    return;
  }
  const std::vector<uint8_t> chain = oggencode::ChainOf(shipped, 2);
  const auto last = static_cast<int64_t>(ReadOggChain(chain).Links.back());
  auto d = TOggVorbisDecoder::Open(chain);
  if (!d) {
    state.SkipWithError("the chain does not open");
    return;
  }
  bench::AgainstReference(
      state, "seek_in_first_link", [&] { benchmark::DoNotOptimize(d->TimeSeek(0.0)); },
      [&] { benchmark::DoNotOptimize(d->TimeSeek(0.0)); }, [&] { d->RawSeek(last); });
}
BENCHMARK(BM_LoopBackToTheStart)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Opening a tune of Bytes bytes (the stage load's share), against a copy of
// as many bytes in the same run: where the opening's time grows with the
// tune's size alone, x_memcpy does not grow from 64 KB to 16 MB (it falls,
// the opening's fixed costs weighing most at 64 KB). The tune
// (Kind): 0 music of that length (noise, at the top quality), or a second of
// music followed by 1 bytes that are no page, 2 the pages of another stream
// begun with it, 3 page captures (refused after 64).
void BM_OpenTune(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const auto bytes = static_cast<size_t>(state.range(1));
  std::mt19937 noise(1);
  auto music = [&](double seconds, float quality) {
    std::vector<float> v(static_cast<size_t>(seconds * 44100) * 2);
    for (float& x : v) x = static_cast<float>(noise() % 20001) / 20000.0f - 0.5f;
    return oggencode::EncodeOgg(2, 44100, v, quality);
  };
  std::vector<uint8_t> tune = music(1.0, kind == 0 ? 1.0f : 0.4f);
  if (kind == 0) {
    // Some 70 KB a second.
    tune = music(static_cast<double>(bytes) / static_cast<double>(tune.size()), 1.0f);
    if (tune.size() > bytes) tune.resize(bytes);
  } else if (kind == 1) {
    tune.resize(bytes, 0);
  } else if (kind == 2) {
    std::vector<std::vector<uint8_t>> pages = oggencode::Pages(tune);
    pages.insert(pages.begin() + 1, oggencode::PageOf(99, {'f', 'i', 's', 'h', 'e', 'a', 'd', 0}, true));
    std::vector<uint8_t> more = oggencode::PageOf(99, std::vector<uint8_t>(4000), false);
    more[5] = 0;  // it goes on with the stream
    for (size_t size = tune.size(); size + more.size() <= bytes; size += more.size()) pages.push_back(more);
    tune = oggencode::Renumbered(pages);
  } else {
    for (size_t i = tune.size(); i < bytes; ++i) tune.push_back(static_cast<uint8_t>("OggS"[i % 5]));
  }
  std::vector<uint8_t> given;
  bench::MemcpyReference copy(tune.size());
  bench::AgainstReference(
      state, "memcpy", [&] { benchmark::DoNotOptimize(TOggVorbisDecoder::Open(std::move(given))); }, copy,
      [&] { given = tune; });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tune.size()));
}
BENCHMARK(BM_OpenTune)
    ->ArgsProduct({{0, 1, 2, 3}, {64 << 10, 1 << 20, 16 << 20}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What a tune takes as it plays, in megabytes (2^20 bytes) above what the
// process held before its load: the most the heap held (malloc's count,
// the decoder's own blocks and the file's bytes, which the game holds
// whole, included), looked at every 10 ms of output, and the most resident
// memory the process took (its high-water mark). In a process of its own,
// so that one tune's freed memory is not another's.
struct TTakenAsItPlays {
  double HeapMb = 0, ResidentMb = 0;
  bool Played = false;  // loaded, and played to its end
};

// A figure of the process's status in KB: VmRSS, what is resident now, or
// VmHWM, the most since the start or the last ForgetMostResident.
long StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  return -1;
}

// The most resident starts again from what is resident now, the heap's
// free blocks given back first: what the parent had freed before the fork
// is no part of it.
bool ForgetMostResident() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5\n";
  clear.flush();
  return static_cast<bool>(clear);
}

// The tune in File loaded as the stage loads its tune and played once to
// its end, through every link (at most ten minutes of output, and two
// minutes of the machine's time: a process that has not told by then is
// ended, and nothing is told).
TTakenAsItPlays TakenAsItPlays(const std::string& file) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    TTakenAsItPlays taken;
    {
      ManualSound m(1);
      const bool forgot = ForgetMostResident();
      const long residentBefore = StatusKb("VmRSS");
      const size_t heapBefore = HeapBytes();
      size_t most = heapBefore;
      m.z.LoadSound("bgm", file, 1, 0, "BGM");
      most = std::max(most, HeapBytes());
      const bool loaded = m.z.Slots(0)->Loaded;
      m.z.PlaySound("bgm");
      TZaruVUSoundChannel& slot = *m.z.Slots(0);
      for (int step = 0; step < 60000 && m.z.IsPlaying("bgm") != -1; ++step) {
        m.sound.Mixer()->Advance(441);
        if (slot.Wave && slot.Wave->NotifyThread) slot.Wave->NotifyThread->PollPosition();
        most = std::max(most, HeapBytes());
      }
      taken.HeapMb = static_cast<double>(most - heapBefore) / (1 << 20);
      taken.ResidentMb = static_cast<double>(StatusKb("VmHWM") - residentBefore) / 1024;
      taken.Played = forgot && loaded && m.z.IsPlaying("bgm") == -1;
    }
    const bool told = write(pipeFds[1], &taken, sizeof taken) == sizeof taken;
    _exit(told ? 0 : 1);
  }
  close(pipeFds[1]);
  TTakenAsItPlays taken;
  pollfd told{pipeFds[0], POLLIN, 0};
  if (pid < 0 || poll(&told, 1, 120000) != 1 || read(pipeFds[0], &taken, sizeof taken) != sizeof taken) taken = {};
  close(pipeFds[0]);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return taken;
}

// A tune at every cap at once (16 MB of 32 links: one holding all the
// codebooks the caps allow, one the floors, one the residues, 4 MB of
// headers, the largest blocks over 64 pages), against the shipped stage
// tune: heap_MB and resident_MB are what it takes as it plays, the
// shipped_ counters what the shipped tune takes, and the _above_shipped
// ones the difference. The time is of no interest.
void BM_TuneAtEveryCapAsItPlays(benchmark::State& state) {
  const std::string shipped = std::string(GELTO_BIN_DIR) + "/Sound/bgm_stage1.ogg";
  const std::filesystem::path capped =
      std::filesystem::temp_directory_path() / ("gelto_bench_every_cap_" + std::to_string(getpid()) + ".ogg");
  {
    const std::vector<uint8_t> bytes = oggencode::AtEveryCapOgg();
    std::ofstream(capped, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
  }
  TTakenAsItPlays cap, reference;
  for (auto _ : state) {
    cap = TakenAsItPlays(capped.string());
    reference = TakenAsItPlays(shipped);
  }
  std::error_code ec;
  std::filesystem::remove(capped, ec);
  if (!cap.Played || !reference.Played) {
    const std::string why = cap.Played ? "no " + shipped : "the tune at every cap did not play to its end";
    state.SkipWithError(why.c_str());
    return;
  }
  state.counters["heap_MB"] = cap.HeapMb;
  state.counters["resident_MB"] = cap.ResidentMb;
  state.counters["shipped_heap_MB"] = reference.HeapMb;
  state.counters["shipped_resident_MB"] = reference.ResidentMb;
  state.counters["heap_MB_above_shipped"] = cap.HeapMb - reference.HeapMb;
  state.counters["resident_MB_above_shipped"] = cap.ResidentMb - reference.ResidentMb;
}
BENCHMARK(BM_TuneAtEveryCapAsItPlays)->Iterations(1)->Unit(benchmark::kSecond);
}  // namespace
