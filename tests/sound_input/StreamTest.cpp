#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "SoundFixtures.h"
#include "platform/Faults.h"
#include "tests/support/HeapCount.h"

using fixtures::ManualSound;

namespace {

// Byte i of the fake stream: never 0, and not periodic in a half buffer.
uint8_t P(size_t i) { return static_cast<uint8_t>(i % 251 + 1); }

// A decoder that gives Total bytes of P in reads of at most Chunk bytes, with
// scripted results for some reads.
struct FakeDecoder : TStreamDecoder {
  size_t Total;
  size_t Chunk;
  int channels = 2, rate = 44100;
  size_t Pos = 0;
  int ReadCount = 0;
  std::map<int, long> Script;  // read number -> result to give instead
  int* Seeks = nullptr;
  std::atomic<int>* Reads = nullptr;  // counted from whichever thread reads
  FakeDecoder(size_t total, size_t chunk = 4096) : Total(total), Chunk(chunk) {}
  int Channels() const override { return channels; }
  int Rate() const override { return rate; }
  long Read(uint8_t* dst, int len) override {
    int n = ReadCount++;
    if (Reads) ++*Reads;
    if (auto it = Script.find(n); it != Script.end()) return it->second;
    size_t k = std::min({static_cast<size_t>(len), Chunk, Total - Pos});
    for (size_t j = 0; j < k; ++j) dst[j] = P(Pos + j);
    Pos += k;
    return static_cast<long>(k);
  }
  int RawSeek(int64_t p) override {
    Pos = static_cast<size_t>(p);
    if (Seeks) ++*Seeks;
    return 0;
  }
  int TimeSeek(double) override {
    Pos = 0;
    if (Seeks) ++*Seeks;
    return 0;
  }
};

// Loads a fake stream into slot 0 under the name "bgm".
TZaruVUSoundChannel& LoadFake(ManualSound& ms, std::unique_ptr<FakeDecoder> d) {
  TZaruVUSoundChannel& s = *ms.zaru->Slots(0);
  s.Name = "bgm";
  s.Copies = 1;
  s.First = true;
  s.SlotIndex = 0;
  EXPECT_TRUE(s.LoadStream(0, std::move(d)));
  return s;
}

std::vector<uint8_t> Expected(size_t from, size_t n, size_t total, bool loop) {
  std::vector<uint8_t> e(n);
  for (size_t j = 0; j < n; ++j) {
    size_t i = from + j;
    e[j] = loop ? P(i % total) : (i < total ? P(i) : 0);
  }
  return e;
}

size_t FirstMismatch(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? SIZE_MAX : n;
}

}  // namespace

TEST(StreamBuffer, HalvesAreRequestedInTurnWhileItPlays) {
  ManualSound ms;
  auto wave = TDDSDWaveData::CreateStream(ms.sound, 44100, 16, true, 176400);
  ASSERT_EQ(wave->Half, 88200u);
  std::vector<std::pair<uint32_t, uint32_t>> requests;
  wave->SetOnNotify([&](TDDSDGenWave&, TDDSDChannel*, uint32_t off, uint32_t len) { requests.push_back({off, len}); });
  TDDSDChannel* ch = ms.sound.GetChannel(0);
  ch->setWaveData(wave.get());
  ch->PlayLooping();
  auto poll = [&] { wave->NotifyThread->PollPosition(); };
  poll();  // both cursors at 0: nothing yet
  EXPECT_TRUE(requests.empty());
  for (int step = 0; step < 250; ++step) {  // 2.5 s in 10 ms steps
    ms.sound.Mixer()->Advance(441);
    poll();
    poll();  // a second poll at the same place asks for nothing more
  }
  std::vector<std::pair<uint32_t, uint32_t>> expect = {
      {88200, 88200}, {0, 88200}, {88200, 88200}, {0, 88200}, {88200, 88200}};
  EXPECT_EQ(requests, expect);
  // A stopped buffer re-arms both requests.
  ch->Stop();
  poll();
  EXPECT_FALSE(wave->NotifyThread->FirstHalfRequested || wave->NotifyThread->SecondHalfRequested);
  ch->setWaveData(nullptr);
}

TEST(StreamBuffer, OnlyAnUnexpectedFailureOfARefillEndsTheRefillsAndIsReported) {
  using namespace std::chrono_literals;
  struct Case {
    const char* failure;
    std::function<void()> raise;
    bool fatal;
  } cases[] = {
      {"a reported device failure", [] { throw EDDSD("lock"); }, false},
      {"memory running out", [] { throw std::bad_alloc(); }, true},
      {"anything else", [] { throw 42; }, true},
  };
  // Waits up to two seconds for the real refill thread.
  auto within = [](const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    platform::TakeThreadFault();
    ManualSound ms;
    auto wave = TDDSDWaveData::CreateStream(ms.sound, 44100, 16, true, 176400);
    std::atomic<int> requests{0};
    wave->SetOnNotify([&](TDDSDGenWave&, TDDSDChannel*, uint32_t, uint32_t) {
      ++requests;
      c.raise();
    });
    TDDSDChannel* ch = ms.sound.GetChannel(0);
    ch->setWaveData(wave.get());
    ch->PlayLooping();
    ms.sound.Mixer()->Advance(441);
    ASSERT_TRUE(within([&] { return requests.load() >= 1; })) << "the thread asks for the second half";
    // The cursor moves into the second half: a live thread asks for the first.
    ms.sound.Mixer()->Advance(88200);
    if (c.fatal) {
      EXPECT_TRUE(within([] { return platform::TakeThreadFault(); })) << "the main thread hears of it";
      std::this_thread::sleep_for(100ms);
      EXPECT_EQ(requests.load(), 1) << "the refills have stopped";
    } else {
      EXPECT_TRUE(within([&] { return requests.load() >= 2; })) << "the next refill is tried";
      EXPECT_FALSE(platform::TakeThreadFault());
    }
    ch->setWaveData(nullptr);
  }
}

TEST(StreamBuffer, ACursorExactlyAtTheMiddleAsksForNothing) {
  ManualSound ms;
  auto wave = TDDSDWaveData::CreateStream(ms.sound, 44100, 16, true, 176400);
  int requests = 0;
  wave->SetOnNotify([&](TDDSDGenWave&, TDDSDChannel*, uint32_t, uint32_t) { ++requests; });
  TDDSDChannel* ch = ms.sound.GetChannel(0);
  ch->setWaveData(wave.get());
  ch->SetPosition(88200);
  ch->PlayLooping();
  // PlayLooping starts from 0; put the cursor back on the middle while playing.
  ch->SetPosition(88200);
  wave->NotifyThread->PollPosition();
  EXPECT_EQ(requests, 0);
  ch->setWaveData(nullptr);
}

TEST(StreamBuffer, WriteDataWrapsPastTheEnd) {
  ManualSound ms;
  auto wave = TDDSDWaveData::CreateStream(ms.sound, 44100, 16, true, 176400);
  std::vector<uint8_t> src(176400);
  for (size_t i = 0; i < src.size(); ++i) src[i] = P(i);
  wave->WriteData(88200, src.data(), 176400);
  auto got = fixtures::BufferBytes(*wave->Buffer);
  // The second half holds the start of the data, the first half the rest.
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + 88200, got.end()), std::vector<uint8_t>(src.begin(), src.begin() + 88200));
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 88200), std::vector<uint8_t>(src.begin() + 88200, src.end()));
}

TEST(StreamBuffer, BindingToTheSameStreamDoesNothingAndRebindingStopsIt) {
  ManualSound ms;
  auto wave = TDDSDWaveData::CreateStream(ms.sound, 44100, 16, true, 176400);
  TDDSDChannel* ch = ms.sound.GetChannel(1);
  ch->setWaveData(wave.get());
  ch->PlayLooping();
  ch->setWaveData(wave.get());
  EXPECT_EQ(ch->GetStatus() & 1, 1u);
  EXPECT_EQ(wave->Channel.load(), ch);
  ch->setWaveData(nullptr);
  EXPECT_EQ(wave->Buffer->Status(), 0u);
  EXPECT_EQ(ch->GetStatus(), 0u);
}

TEST(StreamBuffer, ARestartMakesEarlierRequestsStale) {
  ManualSound ms;
  auto wave = TDDSDWaveData::CreateStream(ms.sound, 44100, 16, true, 176400);
  EXPECT_TRUE(wave->RequestIsCurrent());
  TDDSDChannel* ch = ms.sound.GetChannel(0);
  ch->setWaveData(wave.get());
  ch->PlayLooping();
  EXPECT_FALSE(wave->RequestIsCurrent());
  ch->setWaveData(nullptr);
}

// The streamed sound as heard: everything the mixer renders, byte for byte.
TEST(Stream, ALoopingStreamPlaysOnWithoutAGap) {
  for (size_t total : {300000u, 88200u * 3u, 50000u, 1000u}) {
    ManualSound ms;
    ms.keep = true;
    LoadFake(ms, std::make_unique<FakeDecoder>(total));
    ASSERT_EQ(ms.zaru->PlayLoop("bgm"), 0);
    ms.RunSeconds(3.2);
    auto heard = fixtures::AsBytes(ms.rendered);
    EXPECT_EQ(FirstMismatch(heard, Expected(0, heard.size(), total, true)), SIZE_MAX) << total;
    EXPECT_EQ(ms.zaru->IsPlaying("bgm"), 0);
  }
}

TEST(Stream, ATuneShorterThanAHalfIsDecodedOnceAndLoopsFromMemory) {
  // Before, every pass of the tune sent the decoder back to its start: a
  // four-byte tune took 22,050 seeks a refill.
  for (size_t total : {2u, 4u, 6u, 1000u, 30000u, 50000u}) {
    ManualSound ms;
    ms.keep = true;
    int seeks = 0;
    auto d = std::make_unique<FakeDecoder>(total);
    d->Seeks = &seeks;
    LoadFake(ms, std::move(d));
    ASSERT_EQ(ms.zaru->PlayLoop("bgm"), 0);
    ms.RunSeconds(3.2);
    auto heard = fixtures::AsBytes(ms.rendered);
    EXPECT_EQ(FirstMismatch(heard, Expected(0, heard.size(), total, true)), SIZE_MAX) << total;
    EXPECT_LE(seeks, 3) << total << ": the start, and the way back until a whole pass fits a refill";

    // Played once now: the tune, then silence.
    ms.rendered.clear();
    ms.zaru->PlaySound("bgm");
    ms.RunSeconds(1.6);
    heard = fixtures::AsBytes(ms.rendered);
    EXPECT_EQ(FirstMismatch(heard, Expected(0, heard.size(), total, false)), SIZE_MAX) << total;
    EXPECT_EQ(ms.zaru->IsPlaying("bgm"), -1) << total;

    // Looped again: from its beginning, still from memory.
    ms.rendered.clear();
    seeks = 0;
    ms.zaru->PlayLoop("bgm");
    ms.RunSeconds(1.2);
    heard = fixtures::AsBytes(ms.rendered);
    EXPECT_EQ(FirstMismatch(heard, Expected(0, heard.size(), total, true)), SIZE_MAX) << total;
    EXPECT_LE(seeks, 1) << total << ": the start only";
  }
}

TEST(Stream, AStreamThatEndsInsideAHalfPadsWithSilenceAndStops) {
  ManualSound ms;
  ms.keep = true;
  const size_t total = 200000;  // ends inside the second half of the second pass
  TZaruVUSoundChannel& s = LoadFake(ms, std::make_unique<FakeDecoder>(total));
  ms.zaru->PlaySound("bgm");
  // Data to 1.13 s, silence to the end of that half, one silent half from
  // 1.0 s, and the stop when the cursor comes back to the first half at 1.5 s.
  ms.RunSeconds(1.45);
  EXPECT_EQ(ms.zaru->IsPlaying("bgm"), 0);
  ms.RunSeconds(0.1);
  EXPECT_EQ(ms.zaru->IsPlaying("bgm"), -1);
  ms.RunSeconds(0.5);
  auto heard = fixtures::AsBytes(ms.rendered);
  EXPECT_EQ(FirstMismatch(heard, Expected(0, heard.size(), total, false)), SIZE_MAX);
  // Stopped by itself: rewound, silent, ready to start again.
  EXPECT_FALSE(s.EndOfStream);
  auto buffer = fixtures::BufferBytes(*s.Wave->Buffer);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 176400);
}

TEST(Stream, RestartingWhilePlayingBeginsAgainWithFreshHalves) {
  // Restarted while the cursor is in the first half: the second half was
  // already asked for, and must be asked for again.
  for (double at : {0.3, 0.7, 1.3}) {
    ManualSound ms;
    const size_t total = 500000;
    LoadFake(ms, std::make_unique<FakeDecoder>(total));
    ms.zaru->PlayLoop("bgm");
    ms.RunSeconds(at);
    ms.keep = true;
    ms.zaru->PlayLoop("bgm");
    ms.RunSeconds(1.6);
    auto heard = fixtures::AsBytes(ms.rendered);
    EXPECT_EQ(FirstMismatch(heard, Expected(0, heard.size(), total, true)), SIZE_MAX) << at;
  }
}

TEST(Stream, ARefillDecidedBeforeARestartIsDropped) {
  ManualSound ms;
  auto owned = std::make_unique<FakeDecoder>(500000);
  FakeDecoder* d = owned.get();
  TZaruVUSoundChannel& s = LoadFake(ms, std::move(owned));
  ms.zaru->PlayLoop("bgm");
  ms.RunSeconds(0.1);
  EXPECT_EQ(d->Pos, 176400u);  // both halves filled
  ms.zaru->PlayLoop("bgm");
  EXPECT_EQ(d->Pos, 88200u);  // rewound, first half filled
  // The refill thread had decided on the second half before the restart and
  // only now gets the slot: its request is stale and writes nothing.
  s.Wave->NotifyThread->RefillSecondHalf = true;
  s.Wave->DoNotify();
  EXPECT_EQ(d->Pos, 88200u);
  ms.keep = true;
  ms.RunSeconds(1.2);
  auto heard = fixtures::AsBytes(ms.rendered);
  EXPECT_EQ(FirstMismatch(heard, Expected(0, heard.size(), 500000, true)), SIZE_MAX);
}

TEST(Stream, StopThenPlayStartsFromTheBeginning) {
  ManualSound ms;
  TZaruVUSoundChannel& s = LoadFake(ms, std::make_unique<FakeDecoder>(400000));
  ms.zaru->PlayLoop("bgm");
  ms.RunSeconds(0.8);
  ms.zaru->StopSound("bgm");
  EXPECT_TRUE(s.EndOfStream);
  EXPECT_EQ(ms.zaru->IsPlaying("bgm"), -1);
  ms.RunSeconds(0.3);
  ms.keep = true;
  ms.zaru->PlayLoop("bgm");
  ms.RunSeconds(1.2);
  auto heard = fixtures::AsBytes(ms.rendered);
  EXPECT_EQ(FirstMismatch(heard, Expected(0, heard.size(), 400000, true)), SIZE_MAX);
}

TEST(Stream, DecoderErrorsNeverMoveTheDataBack) {
  struct Case {
    const char* what;
    std::map<int, long> script;
    size_t heardBytes;  // bytes of data heard before silence
  } cases[] = {
      // Holes are skipped: all the data is heard.
      {"holes", {{2, -3}, {5, -3}, {6, -3}}, 150000},
      // Endless holes end the data after a few tries.
      {"endless holes", {{3, -3}, {4, -3}, {5, -3}, {6, -3}, {7, -3}, {8, -3}, {9, -3}, {10, -3}}, 3 * 4096},
      // Any other error ends the data.
      {"bad packet", {{4, -136}}, 4 * 4096},
  };
  for (const Case& c : cases) {
    ManualSound ms;
    ms.keep = true;
    auto d = std::make_unique<FakeDecoder>(150000);
    d->Script = c.script;
    LoadFake(ms, std::move(d));
    ms.zaru->PlaySound("bgm");
    ms.RunSeconds(3.0);
    auto heard = fixtures::AsBytes(ms.rendered);
    EXPECT_EQ(FirstMismatch(heard, Expected(0, heard.size(), c.heardBytes, false)), SIZE_MAX) << c.what;
    EXPECT_EQ(ms.zaru->IsPlaying("bgm"), -1) << c.what;
  }
}

TEST(Stream, AnEmptyLoopingStreamPlaysSilenceInsteadOfRefillingForever) {
  ManualSound ms;
  ms.keep = true;
  int seeks = 0;
  auto d = std::make_unique<FakeDecoder>(0);
  d->Seeks = &seeks;
  LoadFake(ms, std::move(d));
  ms.zaru->PlayLoop("bgm");
  ms.RunSeconds(1.5);
  auto heard = fixtures::AsBytes(ms.rendered);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 0), static_cast<long>(heard.size()));
  EXPECT_LT(seeks, 20);
}

// Read through once from its beginning, an empty stream is known silent:
// the refills after that neither read it nor send it back to its start.
TEST(Stream, AnEmptyLoopingStreamIsReadThroughOnce) {
  ManualSound ms;
  ms.keep = true;
  int seeks = 0;
  std::atomic<int> reads{0};
  auto d = std::make_unique<FakeDecoder>(0);
  d->Seeks = &seeks;
  d->Reads = &reads;
  LoadFake(ms, std::move(d));
  ms.zaru->PlayLoop("bgm");
  ms.RunSeconds(0.6);
  const int seeksAtFirst = seeks, readsAtFirst = reads.load();
  EXPECT_GT(readsAtFirst, 0);
  ms.RunSeconds(3.0);
  EXPECT_EQ(seeks, seeksAtFirst) << "seeks to the start in 3 s more of play";
  EXPECT_EQ(reads.load(), readsAtFirst) << "reads in 3 s more of play";
  auto heard = fixtures::AsBytes(ms.rendered);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 0), static_cast<long>(heard.size()));
}

TEST(Stream, UnloadingWhilePlayingEndsTheRefills) {
  ManualSound ms;
  LoadFake(ms, std::make_unique<FakeDecoder>(1000000));
  ms.zaru->PlayLoop("bgm");
  ms.RunSeconds(0.6);
  ms.zaru->UnloadSound("bgm");
  TZaruVUSoundChannel& s = *ms.zaru->Slots(0);
  EXPECT_TRUE(s.Name.empty());
  EXPECT_EQ(s.Wave, nullptr);
  EXPECT_FALSE(s.IsOgg);
  EXPECT_EQ(ms.sound.Mixer()->BufferCount(), 0u);
  EXPECT_EQ(ms.zaru->IsPlaying("bgm"), -1);
}

TEST(Stream, UnloadingGivesBackAllTheStreamsMemory) {
  // A slot that streamed a tune and then held a short sound, or nothing,
  // keeps nothing of the stream: neither its ring nor the room the refills
  // decode into.
  ManualSound ms;
  const size_t before = HeapBytes();
  LoadFake(ms, std::make_unique<FakeDecoder>(1000000));
  ms.zaru->PlayLoop("bgm");
  ms.RunSeconds(0.3);
  const size_t loaded = HeapBytes();
  ms.zaru->UnloadSound("bgm");
  const size_t after = HeapBytes();
  EXPECT_GT(loaded, before + 2 * TZaruVUSoundChannel::kStreamBytes) << "the stream's ring and its room to decode into";
  EXPECT_LT(after, before + 16 * 1024) << "kept after the unload: " << after - before << " bytes";
}

TEST(Stream, UnloadingUnderTheRealRefillThreadIsSafe) {
  // The refill thread polls on its own here; unloading races it on purpose.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ManualSound ms;
    std::atomic<int> reads{0};
    auto decoder = std::make_unique<FakeDecoder>(1000000);
    decoder->Reads = &reads;
    TZaruVUSoundChannel& s = LoadFake(ms, std::move(decoder));
    ms.zaru->PlayLoop("bgm");
    for (int i = 0; i < round; ++i) ms.sound.Mixer()->Advance(4410);
    EXPECT_GT(reads.load(), 0) << "the stream was filled and played";
    ms.zaru->UnloadAll();
    // The sound is gone with its buffer and its refill thread.
    EXPECT_LT(ms.zaru->FindSound("bgm"), 0);
    EXPECT_FALSE(s.Loaded);
    EXPECT_EQ(s.Wave, nullptr);
    EXPECT_EQ(ms.sound.Mixer()->BufferCount(), 0u);
    EXPECT_EQ(ms.zaru->IsPlaying("bgm"), -1);
    // Nothing reads the stream any more, however long the mixer runs on.
    const int after = reads.load();
    for (int i = 0; i < 5; ++i) {
      ms.sound.Mixer()->Advance(4410);
      std::this_thread::sleep_for(std::chrono::milliseconds(12));
    }
    EXPECT_EQ(reads.load(), after);
  }
}

// A real Ogg Vorbis tune, encoded by the test.
class OggStream : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
};

TEST_F(OggStream, AWavThatIsMissingIsStreamedFromTheOggOfTheSameName) {
  auto ogg = fixtures::EncodeOgg(2, 44100, fixtures::Tune(2, 44100, 1.3));
  dir.Write("tune.ogg", ogg);
  auto ref = fixtures::DecodeAll(ogg);
  ASSERT_EQ(ref.size(), static_cast<size_t>(44100 * 1.3) * 4);
  ManualSound ms;
  ms.keep = true;
  int slot = ms.zaru->LoadSound("tune", dir.File("tune.wav"), 1, 0, "BGM");
  ASSERT_EQ(slot, 0);
  TZaruVUSoundChannel& s = *ms.zaru->Slots(0);
  EXPECT_TRUE(s.Loaded);
  EXPECT_TRUE(s.IsOgg);
  EXPECT_EQ(s.FileName, dir.File("tune.ogg"));
  ms.zaru->PlaySound("tune");
  ms.RunSeconds(2.8);
  EXPECT_EQ(ms.zaru->IsPlaying("tune"), -1);
  auto heard = fixtures::AsBytes(ms.rendered);
  ASSERT_GT(heard.size(), ref.size());
  EXPECT_EQ(std::vector<uint8_t>(heard.begin(), heard.begin() + ref.size()), ref);
  EXPECT_EQ(std::count(heard.begin() + ref.size(), heard.end(), 0), static_cast<long>(heard.size() - ref.size()));
}

TEST_F(OggStream, ALoopingTuneRunsOnFromItsBeginning) {
  auto ogg = fixtures::EncodeOgg(2, 44100, fixtures::Tune(2, 44100, 0.9));
  dir.Write("loop.ogg", ogg);
  auto ref = fixtures::DecodeAll(ogg);
  ManualSound ms;
  ms.keep = true;
  ms.zaru->LoadSound("loop", dir.File("loop.ogg"), 1, 0, "BGM");
  ms.zaru->PlayLoop("loop");
  ms.RunSeconds(3.0);
  auto heard = fixtures::AsBytes(ms.rendered);
  std::vector<uint8_t> expect(heard.size());
  for (size_t i = 0; i < expect.size(); ++i) expect[i] = ref[i % ref.size()];
  EXPECT_EQ(FirstMismatch(heard, expect), SIZE_MAX);
}

TEST_F(OggStream, ALoopingTuneOfOneSampleRunsOnSampleForSample) {
  for (int channels : {1, 2}) {
    std::vector<float> one(channels, 0.25f);
    auto ogg = fixtures::EncodeOgg(channels, 44100, one);
    dir.Write("one.ogg", ogg);
    auto ref = fixtures::DecodeAll(ogg);
    ASSERT_EQ(ref.size(), 2u * channels) << "one sample of 16 bits a channel";
    ManualSound ms;
    ms.keep = true;
    ASSERT_EQ(ms.zaru->LoadSound("one", dir.File("one.ogg"), 1, 0, "BGM"), 0);
    ms.zaru->PlayLoop("one");
    ms.RunSeconds(2.2);
    // The mixer's output is stereo: a mono sample is heard on both sides.
    auto heard = fixtures::AsBytes(ms.rendered);
    ASSERT_GT(heard.size(), 44100u * 4u * 2u);
    std::vector<uint8_t> frame(ref);
    if (channels == 1) frame.insert(frame.end(), ref.begin(), ref.end());
    std::vector<uint8_t> expect(heard.size());
    for (size_t i = 0; i < expect.size(); ++i) expect[i] = frame[i % frame.size()];
    EXPECT_EQ(FirstMismatch(heard, expect), SIZE_MAX) << channels;
  }
}

TEST_F(OggStream, AMonoTuneAtHalfRateStillUsesTheWholeBuffer) {
  auto ogg = fixtures::EncodeOgg(1, 22050, fixtures::Tune(1, 22050, 5.0));
  dir.Write("mono.ogg", ogg);
  ManualSound ms;
  ms.zaru->LoadSound("mono", dir.File("mono.ogg"), 1, 0, "BGM");
  TZaruVUSoundChannel& s = *ms.zaru->Slots(0);
  ASSERT_TRUE(s.Loaded);
  EXPECT_EQ(s.Wave->Bytes, 176400u);
  EXPECT_EQ(s.Wave->Format.Channels, 1);
  EXPECT_EQ(s.Wave->Format.SamplesPerSec, 22050u);
  ms.zaru->PlayLoop("mono");
  ms.RunSeconds(1.0);
  // One second of output is 22,050 frames of the tune: a half lasts two seconds.
  uint32_t play = 0, write = 0;
  s.Wave->Buffer->GetCursors(play, write);
  EXPECT_EQ(play, 44100u);
}

TEST_F(OggStream, DamagedFilesGiveASilentSlot) {
  auto ogg = fixtures::EncodeOgg(2, 44100, fixtures::Tune(2, 44100, 0.5));
  std::vector<uint8_t> truncated(ogg.begin(), ogg.begin() + 40);
  std::vector<uint8_t> garbage(5000, 0x5A);
  std::vector<uint8_t> empty;
  std::vector<uint8_t> badHeader = ogg;
  for (size_t i = 28; i < 60 && i < badHeader.size(); ++i) badHeader[i] ^= 0xFF;
  int live = TOggFileImage::Live();
  // A whole tune padded past the largest sound file the game reads.
  const uint64_t sizes[] = {0, 0, 0, 0, kMaxTuneFileBytes + 1};
  int i = 0;
  for (const auto& bytes : {truncated, garbage, empty, badHeader, ogg}) {
    fixtures::WriteSized(dir, "bad.ogg", bytes, std::max<uint64_t>(bytes.size(), sizes[i++]));
    ManualSound ms;
    EXPECT_EQ(ms.zaru->LoadSound("bad", dir.File("bad.ogg"), 1, 0, "BGM"), 0);
    TZaruVUSoundChannel& s = *ms.zaru->Slots(0);
    EXPECT_EQ(s.Name, "bad");
    EXPECT_FALSE(s.Loaded);
    EXPECT_EQ(s.ChannelIndex, -1);
    EXPECT_EQ(ms.zaru->PlaySound("bad"), 0);
    EXPECT_EQ(ms.zaru->IsPlaying("bad"), -1);
    // The file image of a failed open is freed, once.
    EXPECT_EQ(TOggFileImage::Live(), live);
  }
}

TEST(OggCallbacks, ReadSeekAndTellStayInsideTheImage) {
  static const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  auto* img = new TOggFileImage();
  img->Bytes = bytes;
  img->Size = sizeof bytes;
  uint8_t buf[16] = {};
  EXPECT_EQ(OggReadCallback(buf, 4, 2, img), 2u);
  EXPECT_EQ(OggTellCallback(img), 8);
  EXPECT_EQ(OggReadCallback(buf, 4, 2, img), 0u);  // 2 bytes left: no whole item
  EXPECT_EQ(OggReadCallback(buf, 1, 5, img), 2u);
  EXPECT_EQ(OggReadCallback(buf, 0, 5, img), 0u);
  struct Case {
    int64_t offset;
    int whence;
    int result;
    long pos;  // afterwards
  } cases[] = {{3, SEEK_SET, 0, 3},          {2, SEEK_CUR, 0, 5},  {-1, SEEK_END, 0, 9}, {0, SEEK_END, 0, 10},
               {11, SEEK_SET, -1, 10},        {-1, SEEK_SET, -1, 10}, {1, SEEK_END, -1, 10},
               {(int64_t{1} << 32) + 2, SEEK_SET, -1, 10}, {4, 7, 0, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(OggSeekCallback(img, c.offset, c.whence), c.result) << c.offset << "/" << c.whence;
    EXPECT_EQ(OggTellCallback(img), c.pos) << c.offset << "/" << c.whence;
  }
  int live = TOggFileImage::Live();
  EXPECT_EQ(OggCloseCallback(img), 0);
  EXPECT_EQ(TOggFileImage::Live(), live - 1);
}

TEST_F(OggStream, AFurtherCopyOfAStreamedTuneStaysSilent) {
  dir.Write("tune.ogg", fixtures::EncodeOgg(2, 44100, fixtures::Tune(2, 44100, 0.6)));
  ManualSound ms;
  TZaruVU& z = *ms.zaru;
  EXPECT_EQ(z.LoadSound("tune", dir.File("tune.ogg"), 2, -200, "BGM"), 0);
  EXPECT_EQ(z.Slots(0)->ChannelIndex, 0);
  EXPECT_EQ(z.Slots(1)->ChannelIndex, -1);
  EXPECT_EQ(ms.sound.GetChannel(1)->Buffer(), nullptr);
  EXPECT_EQ(z.PlayLoop("tune"), 0);
  EXPECT_EQ(z.PlayLoop("tune"), 1);  // the free copy is taken, and plays nothing
  ms.RunSeconds(0.2);
  EXPECT_EQ(z.IsPlaying("tune"), 0);
  z.UnloadSound("tune");
  EXPECT_EQ(ms.sound.Mixer()->BufferCount(), 0u);
}
