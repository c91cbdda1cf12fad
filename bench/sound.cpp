// The mixer must render a device chunk (1024 frames, 23 ms of sound) in a
// small part of its playing time with every channel busy, and a streamed
// tune must decode one half (500 ms of sound) well inside those 500 ms. A
// looping tune of any length must cost about what the shipped one does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SameRun.h"
#include "platform/Audio.h"
#include "platform/TextLines.h"
#include "sound_input/ZaruVU.h"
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
// shipped one.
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
BENCHMARK(BM_RefillLoopingTune)->Arg(1)->Arg(100)->Arg(5000)->Arg(0)->UseManualTime()->Iterations(100);
}  // namespace
