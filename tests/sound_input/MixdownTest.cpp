#include <gtest/gtest.h>

#include <cmath>

#include "SoundFixtures.h"
#include "platform/Paths.h"

// Renders a few seconds of the game's sound as a player would hear it (a tune
// streamed from Ogg Vorbis, looping, with effects over it) into
// "sound_mixdown.wav" beside the test program, for a listen.
TEST(Mixdown, EffectsOverAStreamedTuneAreHeardClearly) {
  fixtures::TempDir dir;
  dir.Write("bgm.ogg", fixtures::EncodeOgg(2, 44100, fixtures::Tune(2, 44100, 2.2)));
  dir.Write("blip.wav", fixtures::MakeWav(1, 22050, 16, fixtures::Samples16(fixtures::Blip(22050, 0.35, 660, 9000))));
  fixtures::ManualSound ms;
  ms.keep = true;
  TZaruVU& z = *ms.zaru;
  ASSERT_EQ(z.LoadSound("bgm", dir.File("bgm.wav"), 1, -200, "BGM"), 0);
  ASSERT_EQ(z.LoadSound("blip", dir.File("blip.wav"), 2, -300, "STAGE"), 1);
  ASSERT_TRUE(z.Slots(0)->IsOgg);
  z.PlayLoop("bgm");
  const double hits[] = {0.5, 1.0, 1.15, 2.0, 2.6, 3.3};
  double t = 0;
  for (double at : hits) {
    ms.RunSeconds(at - t);
    t = at;
    EXPECT_GE(z.PlaySound("blip"), 1);
  }
  ms.RunSeconds(4.5 - t);
  EXPECT_EQ(z.IsPlaying("bgm"), 0);

  const auto& s = ms.rendered;
  double sum = 0;
  int peak = 0;
  size_t clipped = 0;
  for (int16_t v : s) {
    sum += static_cast<double>(v) * v;
    peak = std::max(peak, std::abs(static_cast<int>(v)));
    if (v == 32767 || v == -32768) ++clipped;
  }
  double rms = std::sqrt(sum / s.size());
  EXPECT_GT(rms, 1000.0);
  EXPECT_LT(peak, 30000);
  EXPECT_EQ(clipped, 0u);
  // Every tenth of a second has sound: the loop never drops out.
  for (size_t at = 0; at + 8820 <= s.size(); at += 8820) {
    double e = 0;
    for (size_t i = at; i < at + 8820; ++i) e += std::abs(s[i]);
    EXPECT_GT(e / 8820, 50.0) << "silent at " << at / 88200.0 << " s";
  }

  std::vector<uint8_t> wav = fixtures::MakeWav(2, 44100, 16, fixtures::AsBytes(s));
  std::string out = platform::JoinPath(platform::ProgramFolder(), "sound_mixdown.wav");
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  EXPECT_TRUE(f.good());
}
