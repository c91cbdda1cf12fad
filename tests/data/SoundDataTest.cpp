// The sounds in Sound/: every effect the game loads is a plain PCM WAV of a
// sensible length, and the music streams are Ogg Vorbis that decode and loop
// without a click.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "tests/data/DataFiles.h"

using namespace datatest;

namespace {

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint32_t Le16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8; }

struct Wav {
  bool ok = false;
  uint32_t format = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0, dataBytes = 0;
  size_t dataAt = 0;
  double Seconds() const { return rate && blockAlign ? double(dataBytes) / blockAlign / rate : 0; }
};

Wav ReadWav(const std::string& path) {
  Wav w;
  std::string b = ReadBytes(path);
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  bool fmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id = b.substr(at, 4);
    uint32_t size = Le32(b, at + 4);
    if (id == "fmt " && size >= 16 && at + 8 + 16 <= b.size()) {
      w.format = Le16(b, at + 8);
      w.channels = Le16(b, at + 10);
      w.rate = Le32(b, at + 12);
      w.blockAlign = Le16(b, at + 20);
      w.bits = Le16(b, at + 22);
      fmt = true;
    } else if (id == "data") {
      w.dataBytes = size;
      w.dataAt = at + 8;
      w.ok = fmt && at + 8 + size <= b.size();
      return w;
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

// The whole stream as 16-bit samples, interleaved.
bool DecodeOgg(const std::string& path, std::vector<int16_t>& pcm, int& channels, long& rate) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return false;
  vorbis_info* info = ov_info(&vf, -1);
  channels = info->channels;
  rate = info->rate;
  char buffer[8192];
  int section = 0;
  for (;;) {
    long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    if (got < 0) {
      ov_clear(&vf);
      return false;
    }
    if (got == 0) break;
    size_t old = pcm.size();
    pcm.resize(old + size_t(got) / 2);
    std::memcpy(pcm.data() + old, buffer, size_t(got));
  }
  ov_clear(&vf);
  return true;
}

// The 16-bit samples of a WAV file (empty for any other sample size).
std::vector<int16_t> WavSamples(const std::string& path) {
  Wav w = ReadWav(path);
  std::vector<int16_t> s;
  if (!w.ok || w.bits != 16) return s;
  std::string b = ReadBytes(path);
  s.resize(w.dataBytes / 2);
  std::memcpy(s.data(), b.data() + w.dataAt, s.size() * 2);
  return s;
}

double Rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

double Db(double ratio) { return 20 * std::log10(ratio); }

const char* const kEffects[] = {
    "pibu",     "step",       "landing",    "geltohit",     "dead",        "return",    "getchibi",
    "entertama", "push",      "pushtama",   "smash",        "fairly1",     "fairly2",   "fairly3",
    "block",    "clear",      "gameover1",  "gameover2",    "continue",    "clearresult", "enemybonus",
    "missionbonus", "chargescore", "rankin", "enemydamaged", "enemyhit",   "hopper",    "wmon_atc",
    "karasu1",  "karasuatc1"};

const char* const kMusic[] = {"bgm_stage1", "boss1", "snd016"};
const char* const kMusicNames[] = {"bgm_stage1", "boss1",  "snd016", "boss2", "bgm_stage3", "boss3",
                                   "bgm_stage4", "boss4",  "bgm_stage5", "boss5", "bgm_stage6", "snd013",
                                   "boss_6a",    "demo1",  "snd014", "snd008", "snd009"};

}  // namespace

TEST(SoundEffects, EveryEffectIsAPlainPcmWav) {
  for (const char* name : kEffects) {
    SCOPED_TRACE(name);
    Wav w = ReadWav(SoundFile(std::string(name) + ".wav"));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.format, 1u);
    EXPECT_TRUE(w.channels == 1 || w.channels == 2);
    EXPECT_TRUE(w.bits == 8 || w.bits == 16);
    EXPECT_EQ(w.blockAlign, w.channels * w.bits / 8);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_GT(w.dataBytes, 0u);
    EXPECT_LE(w.Seconds(), 3.0) << "effects are short";
  }
}

TEST(SoundEffects, EffectsPlayedInQuickSuccessionEndInTime) {
  struct Case {
    const char* name;
    double maxSeconds;  // the time until the game plays it again
  } cases[] = {{"chargescore", 0.066}, {"enemybonus", 0.35}, {"missionbonus", 0.5},
               {"clear", 2.7},         {"step", 0.2},        {"continue", 0.3}};
  for (const Case& c : cases)
    EXPECT_LE(ReadWav(SoundFile(std::string(c.name) + ".wav")).Seconds(), c.maxSeconds) << c.name;
}

TEST(SoundEffects, NoEffectIsStreamedAndNoTuneIsAWav) {
  for (const char* name : kMusicNames) EXPECT_FALSE(Exists(SoundFile(std::string(name) + ".wav"))) << name;
  std::set<std::string> music(std::begin(kMusicNames), std::end(kMusicNames));
  for (const auto& entry : std::filesystem::directory_iterator(SoundDir()))
    if (entry.path().extension() == ".ogg") {
      EXPECT_TRUE(music.count(entry.path().stem().string())) << entry.path();
    }
}

// An effect swings round the middle line: its mean stays within 2 % of its
// loudest sample. A tone held off the line wastes headroom in the mix and
// thumps where it starts and stops: a pulse at +1 for a quarter of its period
// and -1 for the rest sits half its height below the line, and even one
// quieter voice of duty 0.3 under a wide square puts the clank's mean above
// 3 %. A low sine that dies away within a few of its periods is no offset and
// leaves under 1 %; at 2 % an offset would cost under 0.2 dB of headroom.
TEST(SoundEffects, EveryEffectSwingsRoundTheMiddleLine) {
  for (const char* name : kEffects) {
    std::vector<int16_t> s = WavSamples(SoundFile(std::string(name) + ".wav"));
    ASSERT_FALSE(s.empty()) << name;
    double sum = 0;
    int peak = 0;
    for (int16_t v : s) {
      sum += v;
      peak = std::max(peak, std::abs(int(v)));
    }
    const double mean = sum / double(s.size());
    EXPECT_LE(std::fabs(mean), 0.02 * peak) << name << ": mean " << mean << " at a peak of " << peak;
  }
}

// No effect peaks above 0.34 of full scale: the two loudest at once over the
// music stay below it.
TEST(SoundEffects, NoEffectPeaksAboveItsShareOfTheMix) {
  for (const char* name : kEffects) {
    int peak = 0;
    for (int16_t v : WavSamples(SoundFile(std::string(name) + ".wav"))) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LE(peak, int(0.34 * 32767 + 1)) << name;
  }
}

TEST(Music, EveryTuneDecodesAsStereoAt44100) {
  for (const char* name : kMusic) {
    SCOPED_TRACE(name);
    std::vector<int16_t> pcm;
    int channels = 0;
    long rate = 0;
    ASSERT_TRUE(DecodeOgg(SoundFile(std::string(name) + ".ogg"), pcm, channels, rate));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
    EXPECT_GT(pcm.size(), size_t(2 * 44100 * 5)) << "at least five seconds";
  }
}

TEST(Music, LoopingTunesJoinTheirEndToTheirStartWithoutAClick) {
  for (const char* name : {"bgm_stage1", "boss1"}) {
    SCOPED_TRACE(name);
    std::vector<int16_t> pcm;
    int channels = 0;
    long rate = 0;
    ASSERT_TRUE(DecodeOgg(SoundFile(std::string(name) + ".ogg"), pcm, channels, rate));
    ASSERT_GT(pcm.size(), 8u);
    // the step from the last sample to the first is no larger than the
    // tune's own steps from one sample to the next
    for (int ch = 0; ch < channels; ++ch) {
      double largest = 0, sum = 0;
      size_t frames = pcm.size() / size_t(channels);
      for (size_t i = 1; i < frames; ++i) {
        double d = std::fabs(double(pcm[i * channels + ch]) - pcm[(i - 1) * channels + ch]);
        largest = std::max(largest, d);
        sum += d;
      }
      double seam = std::fabs(double(pcm[size_t(ch)]) - pcm[(frames - 1) * channels + ch]);
      EXPECT_LE(seam, std::max(4.0 * sum / double(frames), 0.25 * largest)) << "channel " << ch;
    }
  }
}

// The game plays its music 2 dB down (-200) and its effects at full volume:
// the music is clearly heard, and the effects stand out over it without
// drowning it.
TEST(SoundLevels, TheMusicIsClearlyHeardAndTheEffectsStandOutOverIt) {
  std::vector<double> effects;
  for (const char* name : kEffects) {
    std::vector<int16_t> s = WavSamples(SoundFile(std::string(name) + ".wav"));
    ASSERT_FALSE(s.empty()) << name;
    effects.push_back(Rms(s));
  }
  std::sort(effects.begin(), effects.end());
  const double effect = effects[effects.size() / 2];
  for (const char* name : kMusic) {
    SCOPED_TRACE(name);
    std::vector<int16_t> pcm;
    int channels = 0;
    long rate = 0;
    ASSERT_TRUE(DecodeOgg(SoundFile(std::string(name) + ".ogg"), pcm, channels, rate));
    const double music = Rms(pcm) * std::pow(10.0, -200 / 2000.0);
    EXPECT_GT(Db(music / 32768), -30.0) << "the music is heard";
    EXPECT_GE(Db(effect / music), 3.0) << "the effects stand out";
    EXPECT_LE(Db(effect / music), 12.0) << "the music is not drowned";
  }
}
