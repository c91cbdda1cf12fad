/*
 * Checks the software mixer sample by sample, mostly on a manual mixer whose sound moves on when a
 * test calls Render. The usual path is to create a buffer, copy samples in through LockRange, set
 * volume or position, call Play, and compare the interleaved stereo output with values worked out
 * by hand. Cursors, positions and lock sizes are in bytes, while Render counts output frames at
 * 44100 Hz. The last test instead runs PlainVoice, a simple model of one voice, beside the mixer
 * on the same bytes and expects identical samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/Audio.h"

using platform::Mixer;
using platform::PcmFormat;
using platform::SoundBuffer;

namespace {

// A 16-bit buffer holding the given samples.
std::unique_ptr<SoundBuffer> Make16(Mixer& m, int channels, int rate, const std::vector<int16_t>& s,
                                    bool streaming = false) {
  // Sizes are in bytes, two per sample, and stereo samples arrive interleaved. Locking the whole
  // buffer from offset 0 cannot wrap, so Ptr1 covers all of it.
  auto b = m.CreateBuffer(PcmFormat{channels, rate, 16}, static_cast<uint32_t>(s.size() * 2), streaming);
  auto l = b->LockRange(0, b->Bytes());
  std::memcpy(l.Ptr1, s.data(), s.size() * 2);
  return b;
}

std::vector<int16_t> Render(Mixer& m, uint32_t frames) {
  // Two output samples per frame, left then right, even when the source is mono.
  std::vector<int16_t> out(frames * 2);
  m.Render(out.data(), frames);
  return out;
}

// Left channel of the output.
std::vector<int16_t> Left(const std::vector<int16_t>& out) {
  std::vector<int16_t> l;
  for (size_t i = 0; i < out.size(); i += 2) l.push_back(out[i]);
  return l;
}

}  // namespace

TEST(Mixer, PlayOnceRunsToTheEndAndStops) {
  auto m = Mixer::CreateManual();
  auto b = Make16(*m, 1, 44100, {100, 200, 300, 400});
  b->Play(false);
  EXPECT_EQ(b->Status(), platform::kStatusPlaying);
  auto out = Render(*m, 6);
  EXPECT_EQ(out, (std::vector<int16_t>{100, 100, 200, 200, 300, 300, 400, 400, 0, 0, 0, 0}));
  EXPECT_EQ(b->Status(), 0u);
  // Starting from 1 makes the check fail if GetCursors leaves the values untouched.
  uint32_t play = 1, write = 1;
  b->GetCursors(play, write);
  EXPECT_EQ(play, 0u);
}

// Seven frames from a three-frame buffer give two whole rounds and the first frame again, with no
// silent frame at the seam.
TEST(Mixer, LoopingWrapsWithoutAGap) {
  auto m = Mixer::CreateManual();
  auto b = Make16(*m, 2, 44100, {1, -1, 2, -2, 3, -3});
  b->Play(true);
  auto out = Render(*m, 7);
  EXPECT_EQ(out, (std::vector<int16_t>{1, -1, 2, -2, 3, -3, 1, -1, 2, -2, 3, -3, 1, -1}));
  EXPECT_EQ(b->Status(), platform::kStatusPlaying | platform::kStatusLooping);
}

TEST(Mixer, DuplicatesShareSamplesButNotPositionOrVolume) {
  auto m = Mixer::CreateManual();
  auto a = Make16(*m, 1, 44100, {1000, 2000, 3000, 4000});
  auto d = a->Duplicate();
  {
    // Written after the duplicate was made: both see it.
    auto l = a->LockRange(0, 2);
    int16_t v = 5000;
    std::memcpy(l.Ptr1, &v, 2);
  }
  // Mutes the duplicate, so the next render hears the original alone although both are playing.
  d->SetVolume(-10000);
  a->SetPosition(2);  // the second sample
  a->Play(false);
  d->Play(false);
  EXPECT_EQ(Left(Render(*m, 3)), (std::vector<int16_t>{2000, 3000, 4000}));
  d->SetVolume(0);
  a->Stop();
  d->Stop();
  // The duplicate has already moved on three frames and Stop keeps its place, so it must be
  // rewound to reach the 5000 written through the original.
  d->SetPosition(0);
  d->Play(false);
  EXPECT_EQ(Left(Render(*m, 2)), (std::vector<int16_t>{5000, 2000}));
  EXPECT_EQ(a->Volume(), 0);
}

// The gain is 10^(volume/2000): -600 gives about 0.5012, so 20000 becomes 10024. Values outside
// -10000 to 0 are clamped, so 500 plays at full volume and -20000 is silent.
TEST(Mixer, VolumeIsHundredthsOfADecibel) {
  struct Case {
    int32_t volume;
    int16_t expect;
  } cases[] = {{0, 20000}, {-600, 10024}, {-2000, 2000}, {-10000, 0}, {500, 20000}, {-20000, 0}};
  for (const Case& c : cases) {
    auto m = Mixer::CreateManual();
    auto b = Make16(*m, 1, 44100, {20000});
    b->SetVolume(c.volume);
    b->Play(false);
    EXPECT_EQ(Left(Render(*m, 1))[0], c.expect) << c.volume;
    EXPECT_EQ(b->Volume(), std::clamp(c.volume, -10000, 0));
  }
}

TEST(Mixer, StopKeepsThePositionAndPlayGoesOnFromIt) {
  auto m = Mixer::CreateManual();
  auto b = Make16(*m, 1, 44100, {1, 2, 3, 4, 5});
  b->Play(false);
  Render(*m, 2);
  b->Stop();
  EXPECT_EQ(Left(Render(*m, 1))[0], 0);
  uint32_t play = 0, write = 0;
  b->GetCursors(play, write);
  // Two mono 16-bit frames were played, which is 4 bytes. The silent render after Stop did not
  // move the cursor.
  EXPECT_EQ(play, 4u);
  EXPECT_EQ(write, play);
  b->Play(false);
  EXPECT_EQ(Left(Render(*m, 3)), (std::vector<int16_t>{3, 4, 5}));
}

// 30000 + 30000 is held at 32767 instead of wrapping to a negative value, while 100 - 300 passes
// through as -200.
TEST(Mixer, VoicesAreSummedAndSaturated) {
  auto m = Mixer::CreateManual();
  auto a = Make16(*m, 1, 44100, {30000, -30000, 100});
  auto b = Make16(*m, 1, 44100, {30000, -30000, -300});
  a->Play(false);
  b->Play(false);
  EXPECT_EQ(Left(Render(*m, 3)), (std::vector<int16_t>{32767, -32768, -200}));
}

TEST(Mixer, EightBitAndOtherRatesAreConverted) {
  auto m = Mixer::CreateManual();
  auto b = m->CreateBuffer(PcmFormat{1, 22050, 8}, 3, false);
  {
    auto l = b->LockRange(0, 3);
    // Eight-bit samples are unsigned around 0x80 and scaled by 256, so these stand for 0, 16384
    // and -32768. At half rate the frame between the last two is their mean, -8192, and the final
    // sample is held because nothing follows it.
    const uint8_t s[] = {0x80, 0xC0, 0x00};
    std::memcpy(l.Ptr1, s, 3);
  }
  b->Play(false);
  // Half the rate: every sample twice as long, the step between them interpolated.
  EXPECT_EQ(Left(Render(*m, 7)), (std::vector<int16_t>{0, 8192, 16384, -8192, -32768, -32768, 0}));
}

// A range may run past the end and continue at the start: 800 bytes from 176000 split into 400 and
// 400. An empty range, one longer than the buffer, or an offset equal to the buffer's size is
// refused.
TEST(Mixer, LockWrapsPastTheEndInTwoRegions) {
  auto m = Mixer::CreateManual();
  auto b = m->CreateBuffer(PcmFormat{2, 44100, 16}, 176400, true);
  struct Case {
    uint32_t offset, len;
    bool ok;
    uint32_t len1, len2;
  } cases[] = {{88200, 176400, true, 88200, 88200}, {0, 88200, true, 88200, 0},   {176000, 800, true, 400, 400},
               {0, 176400, true, 176400, 0},       {0, 0, false, 0, 0},          {0, 176401, false, 0, 0},
               {176400, 4, false, 0, 0}};
  for (const Case& c : cases) {
    auto l = b->LockRange(c.offset, c.len);
    EXPECT_EQ(static_cast<bool>(l), c.ok) << c.offset << "+" << c.len;
    if (!c.ok) continue;
    EXPECT_EQ(l.Len1, c.len1);
    EXPECT_EQ(l.Len2, c.len2);
    EXPECT_EQ(l.Ptr2 != nullptr, c.len2 > 0);
  }
}

TEST(Mixer, RefusesFormatsAndSizesItCannotPlay) {
  auto m = Mixer::CreateManual();
  uint32_t r = 0;
  EXPECT_FALSE(m->CreateBuffer(PcmFormat{3, 44100, 16}, 600, false, &r));
  EXPECT_EQ(r, platform::kAudioBadFormat);
  EXPECT_FALSE(m->CreateBuffer(PcmFormat{2, 44100, 24}, 600, false, &r));
  EXPECT_FALSE(m->CreateBuffer(PcmFormat{2, 50, 16}, 600, false, &r));
  EXPECT_FALSE(m->CreateBuffer(PcmFormat{2, 44100, 16}, 0, false, &r));
  EXPECT_EQ(r, platform::kAudioInvalidParam);
  EXPECT_EQ(m->SetOutputFormat(PcmFormat{2, 44100, 16}), platform::kAudioOk);
  EXPECT_EQ(m->SetOutputFormat(PcmFormat{2, 22050, 16}), platform::kAudioBadFormat);
}

TEST(Mixer, FreedBuffersLeaveTheMix) {
  auto m = Mixer::CreateManual();
  {
    auto b = Make16(*m, 1, 44100, {500, 500});
    auto d = b->Duplicate();
    d->Play(true);
    EXPECT_EQ(m->BufferCount(), 2u);
    // Destroying the original while its duplicate loops must not take the shared samples away. At
    // the end of the block the duplicate goes too, still playing, and the mixer must drop it.
    b.reset();
    // The duplicate keeps the samples alive.
    EXPECT_EQ(Left(Render(*m, 1))[0], 500);
  }
  EXPECT_EQ(m->BufferCount(), 0u);
  EXPECT_EQ(Left(Render(*m, 1))[0], 0);
}

TEST(Mixer, TheSystemOutputOpensOrGivesASilentGame) {
  // Under the tests the output is SDL's dummy driver; either way nothing breaks.
  auto m = Mixer::Open();
  if (!m) GTEST_SKIP() << "no audio output here";
  EXPECT_FALSE(m->Manual());
  auto b = Make16(*m, 1, 44100, std::vector<int16_t>(4410, 1000));
  b->Play(true);
  b->Stop();
}

namespace {
// One voice mixed the plain way: its format looked up for every sample.
struct PlainVoice {
  PcmFormat Format;
  std::vector<uint8_t> Data;
  bool Looping = false;
  int32_t Volume = 0;
  // Position in source frames as 32.32 fixed point: the high half is the frame index, the low half
  // the fraction towards the next frame.
  uint64_t Pos = 0;
  bool Playing = true;

  float Sample(uint32_t frame, int ch) const {
    const uint8_t* p = Data.data() + static_cast<size_t>(frame) * Format.BlockAlign();
    // A mono voice returns its one channel for both left and right.
    int c = Format.Channels == 2 ? ch : 0;
    if (Format.BitsPerSample == 8) return (static_cast<int>(p[c]) - 128) * 256.0f;
    // Joins the bytes low first, then goes through uint16_t to int16_t so that the top bit becomes
    // the sign.
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[c * 2] | (p[c * 2 + 1] << 8))));
  }

  // Adds the next frame into acc.
  void MixFrame(float* acc) {
    if (!Playing) return;
    const uint32_t frames = static_cast<uint32_t>(Data.size()) / static_cast<uint32_t>(Format.BlockAlign());
    const uint64_t end = static_cast<uint64_t>(frames) << 32;
    if (Pos >= end) {
      if (!Looping) {
        Playing = false;
        Pos = 0;
        return;
      }
      // The remainder keeps the fraction, so a three-frame loop at 3.25 goes on from 0.25 and does
      // not drift in pitch or phase.
      Pos %= end;
    }
    const float gain = Volume <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, Volume / 2000.0));
    uint32_t i = static_cast<uint32_t>(Pos >> 32), j = i + 1;
    float frac = static_cast<float>(Pos & 0xffffffffu) * (1.0f / 4294967296.0f);
    bool haveNext = true;
    // The last frame has no successor: a loop blends towards its first frame, a one-shot holds its
    // last value.
    if (j >= frames) {
      if (Looping) j = 0;
      else haveNext = false;
    }
    for (int ch = 0; ch < 2; ++ch) {
      float s0 = Sample(i, ch);
      float v = haveNext && frac != 0.0f ? s0 + (Sample(j, ch) - s0) * frac : s0;
      acc[ch] += v * gain;
    }
    // Advances by source rate over output rate, so 11025 Hz moves a quarter frame per output
    // frame. The widening to 64 bits comes before the shift, which would otherwise overflow.
    Pos += (static_cast<uint64_t>(Format.SamplesPerSec) << 32) / 44100;
    // Ends a one-shot in the same call that mixes its last frame, rewound to the start.
    if (Pos >= end && !Looping) {
      Playing = false;
      Pos = 0;
    }
  }
};
}  // namespace

TEST(Mixer, EveryFormatMixesBitForBitAsSampleBySample) {
  struct Voice {
    int channels, rate, bits;
    uint32_t bytes;
    bool looping;
    int32_t volume;
  };
  const Voice voices[] = {{1, 11025, 8, 3001, true, 0},     {2, 22050, 8, 5000, false, -300},
                          {1, 44100, 16, 4002, true, -600},  {2, 32000, 16, 9000, true, 0},
                          {2, 48000, 16, 2400, false, 0},    {1, 44100, 8, 777, true, -10000},
                          {2, 44100, 16, 6000, true, -1200}, {1, 8000, 16, 1000, false, 0}};
  auto m = Mixer::CreateManual();
  // A fixed seed gives the same sample bytes on each run, so a mismatch can be reproduced.
  std::mt19937 random(3101);
  std::vector<std::unique_ptr<SoundBuffer>> buffers;
  std::vector<PlainVoice> plain;
  for (const Voice& v : voices) {
    PcmFormat f{v.channels, v.rate, v.bits};
    auto b = m->CreateBuffer(f, v.bytes, false);
    ASSERT_TRUE(b);
    PlainVoice p{f, std::vector<uint8_t>(v.bytes), v.looping, v.volume};
    for (uint8_t& x : p.Data) x = static_cast<uint8_t>(random());
    std::memcpy(b->LockRange(0, v.bytes).Ptr1, p.Data.data(), v.bytes);
    b->SetVolume(v.volume);
    b->Play(v.looping);
    buffers.push_back(std::move(b));
    plain.push_back(std::move(p));
  }
  // Chunks of odd sizes, so that voices end and wrap inside them.
  for (int chunk = 0; chunk < 60; ++chunk) {
    // Lengths vary between 300 and 1199 frames. The 48000 Hz one-shot, 600 source frames long,
    // lasts about 552 output frames and so ends inside the second chunk, which covers frames 300
    // to 636.
    const uint32_t frames = 300 + static_cast<uint32_t>(chunk * 37 % 900);
    std::vector<int16_t> got = Render(*m, frames);
    for (uint32_t n = 0; n < frames; ++n) {
      float acc[2] = {0, 0};
      // MixFrame also advances the voice, so it runs once per output frame and fills both
      // channels. Voices are added in creation order, since float sums can depend on the order.
      for (PlainVoice& p : plain) p.MixFrame(acc);
      for (int ch = 0; ch < 2; ++ch) {
        // Rounds the finished sum, then clamps it; rounding each voice separately could give a
        // different last bit.
        const int16_t want = static_cast<int16_t>(std::clamp(std::nearbyint(acc[ch]), -32768.0f, 32767.0f));
        ASSERT_EQ(got[n * 2 + ch], want) << "chunk " << chunk << ", frame " << n << ", channel " << ch;
      }
    }
  }
  // Confirms that the run was long enough to pass the end of a one-shot: 2500 frames at half rate
  // last 5000 output frames, while the looping voice goes on.
  EXPECT_FALSE(plain[1].Playing);
  EXPECT_TRUE(plain[0].Playing);
}
