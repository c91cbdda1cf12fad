#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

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

// The game's own sounds from Sound/, mixed as the game plays them: its tunes
// streamed at -200, its effects at full volume.
namespace {

const std::string kSoundDir = std::string(GELTO_BIN_DIR) + "/Sound/";
constexpr int32_t kMusicVolume = -200;
const char* const kTunes[] = {"bgm_stage1", "boss1", "snd016"};

std::vector<int16_t> AsSamples(const uint8_t* p, size_t bytes) {
  std::vector<int16_t> s(bytes / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return s;
}

// The samples of an effect (16-bit mono, as the effects are built).
std::vector<int16_t> EffectSamples(const std::string& file) {
  std::vector<uint8_t> b = fixtures::ReadFile(file);
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | uint32_t(b[at + 7]) << 24;
    if (std::memcmp(&b[at], "data", 4) == 0) return AsSamples(&b[at + 8], std::min<size_t>(size, b.size() - at - 8));
    at += 8 + size + (size & 1);
  }
  return {};
}

// What a tune decodes to, interleaved stereo.
std::vector<int16_t> TuneSamples(const std::string& name) {
  std::vector<uint8_t> pcm = fixtures::DecodeAll(fixtures::ReadFile(kSoundDir + name + ".ogg"));
  return AsSamples(pcm.data(), pcm.size());
}

size_t FullScaleSamples(const std::vector<int16_t>& s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](int16_t v) { return v == 32767 || v == -32768; }));
}

// A tune loaded as the game loads its music (the ".wav" name falls back to the
// ".ogg"), the given effects as the game loads them, and the tune looping.
void LoadAndStart(TZaruVU& z, const std::string& tune, const std::vector<std::string>& effects) {
  ASSERT_EQ(z.LoadSound(tune, kSoundDir + tune + ".wav", 1, kMusicVolume, "BGM"), 0);
  ASSERT_TRUE(z.Slots(0)->IsOgg);
  for (const std::string& e : effects) {
    int slot = z.LoadSoundNoGroup(e, kSoundDir + e + ".wav", 1);
    ASSERT_GE(slot, 1);
    ASSERT_TRUE(z.Slots(slot)->Loaded) << e;
  }
  z.PlayLoop(tune);
}

}  // namespace

// The loudest moment of play: the hero dies (the hit, then the death jump
// seven frames later) in the very frame of a push and of a hit on an enemy.
// Such a moment every 0.9 s through a whole round of each tune, and not one
// sample reaches full scale.
TEST(Mixdown, TheMusicWithTheDeathAPushAndAHitStaysBelowFullScale) {
  constexpr uint32_t kJumpAfter = 7 * 44100 / 30;
  constexpr uint32_t kEvery = 40000;  // the death jump has rung out by then
  for (const char* tune : kTunes) {
    SCOPED_TRACE(tune);
    const size_t round = TuneSamples(tune).size() / 2;
    ASSERT_GT(round, size_t(kEvery));
    fixtures::ManualSound ms;
    ms.keep = true;
    TZaruVU& z = *ms.zaru;
    LoadAndStart(z, tune, {"geltohit", "dead", "push", "enemyhit"});
    for (size_t at = 0; at + kEvery <= round; at += kEvery) {
      z.PlaySound("push");
      z.PlaySound("enemyhit");
      z.PlaySound("geltohit");
      ms.Run(kJumpAfter);
      z.PlaySound("dead");
      ms.Run(kEvery - kJumpAfter);
    }
    const auto& s = ms.rendered;
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 16384) << "the moments are loud";
    EXPECT_EQ(FullScaleSamples(s), 0u) << "loudest sample " << peak;
  }
}

// The worst that two effects can do: the two loudest of all the game's
// effects, each started so that its loudest sample lands on the tune's
// loudest, with the same sign. The mixer then gives their exact sum, below
// full scale.
TEST(Mixdown, TheTwoLoudestEffectsOnTheLoudestSampleOfEachTuneStayBelowFullScale) {
  std::vector<std::string> effects;
  for (const auto& e : std::filesystem::directory_iterator(kSoundDir))
    if (e.path().extension() == ".wav") effects.push_back(e.path().stem().string());
  ASSERT_GE(effects.size(), 2u);
  const float musicGain = static_cast<float>(std::pow(10.0, kMusicVolume / 2000.0));
  for (const char* tune : kTunes) {
    SCOPED_TRACE(tune);
    const std::vector<int16_t> music = TuneSamples(tune);
    ASSERT_FALSE(music.empty());
    const size_t round = music.size() / 2;
    size_t loudest = 0;
    for (size_t i = 0; i < music.size(); ++i)
      if (std::abs(int(music[i])) > std::abs(int(music[loudest]))) loudest = i;
    const int sign = music[loudest] < 0 ? -1 : 1;

    struct Peak {
      std::string name;
      int value = 0;  // in the tune's peak's direction
      size_t at = 0;
    };
    std::vector<Peak> peaks;
    for (const std::string& name : effects) {
      std::vector<int16_t> e = EffectSamples(kSoundDir + name + ".wav");
      ASSERT_FALSE(e.empty()) << name;
      Peak p{name};
      for (size_t i = 0; i < e.size(); ++i)
        if (sign * e[i] > p.value) p.value = sign * e[i], p.at = i;
      peaks.push_back(p);
    }
    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.value > b.value; });
    peaks.resize(2);

    fixtures::ManualSound ms;
    ms.keep = true;
    TZaruVU& z = *ms.zaru;
    LoadAndStart(z, tune, {peaks[0].name, peaks[1].name});
    // The frame of the tune's peak, a round later when an effect would have to start before the tune.
    size_t frame = loudest / 2;
    while (frame < peaks[0].at || frame < peaks[1].at) frame += round;
    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.at > b.at; });
    size_t done = 0;
    for (const Peak& p : peaks) {
      ms.Run(static_cast<uint32_t>(frame - p.at - done));
      done = frame - p.at;
      z.PlaySound(p.name);
    }
    ms.Run(static_cast<uint32_t>(frame + 4410 - done));

    const float sum =
        static_cast<float>(music[loudest]) * musicGain + static_cast<float>(sign * (peaks[0].value + peaks[1].value));
    const int16_t mixed = ms.rendered[frame * 2 + loudest % 2];
    EXPECT_NEAR(mixed, std::clamp(sum, -32768.0f, 32767.0f), 1.0f)
        << peaks[0].name << " and " << peaks[1].name << " on the tune's peak";
    EXPECT_LT(std::abs(sum), 32766.5f);
    EXPECT_EQ(FullScaleSamples(ms.rendered), 0u);
  }
}
