#pragma once
// Small sound files and helpers the sound tests make for themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "sound_input/OggStream.h"
#include "sound_input/ZaruVU.h"
#include "sound_input/ddsd.h"
#include "tests/support/OggEncode.h"

namespace fixtures {

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
inline void PutId(std::vector<uint8_t>& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}

// A RIFF WAV file of the given sample bytes.
inline std::vector<uint8_t> MakeWav(int channels, int rate, int bits, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> b;
  PutId(b, "RIFF");
  Put32(b, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * channels * bits / 8);
  Put16(b, channels * bits / 8);
  Put16(b, bits);
  PutId(b, "data");
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

inline std::vector<uint8_t> Samples16(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b;
  for (int16_t v : s) Put16(b, static_cast<uint16_t>(v));
  return b;
}

// A decaying square "blip", 16-bit mono at the given rate.
inline std::vector<int16_t> Blip(int rate, double seconds, double hz, double amp) {
  std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < s.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double env = std::exp(-t * 8.0);
    double sq = std::sin(2 * M_PI * hz * t) >= 0 ? 1.0 : -1.0;
    s[i] = static_cast<int16_t>(std::lround(sq * env * amp));
  }
  return s;
}

// Encodes float frames (interleaved) as an Ogg Vorbis file.
inline std::vector<uint8_t> EncodeOgg(int channels, int rate, const std::vector<float>& interleaved) {
  std::vector<uint8_t> out = oggencode::EncodeOgg(channels, rate, interleaved);
  EXPECT_FALSE(out.empty()) << "the encoder refused " << channels << " channels at " << rate << " Hz";
  return out;
}

// A short tune: a few notes with a soft attack, stereo.
inline std::vector<float> Tune(int channels, int rate, double seconds) {
  const double notes[] = {523.25, 659.25, 783.99, 659.25, 587.33, 698.46, 880.0, 698.46};
  size_t frames = static_cast<size_t>(rate * seconds);
  std::vector<float> s(frames * channels);
  const double noteLen = 0.25;
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    int n = static_cast<int>(t / noteLen) % 8;
    double local = std::fmod(t, noteLen);
    double env = std::min(1.0, local * 40) * std::exp(-local * 4);
    double v = 0.3 * env * std::sin(2 * M_PI * notes[n] * t) + 0.08 * std::sin(2 * M_PI * notes[n] / 2 * t);
    for (int c = 0; c < channels; ++c) s[i * channels + c] = static_cast<float>(v * (c == 0 ? 1.0 : 0.8));
  }
  return s;
}

// What the decoder gives from where it stands to its end.
inline std::vector<uint8_t> ReadToEnd(TStreamDecoder& d) {
  std::vector<uint8_t> pcm;
  uint8_t buf[4096];
  for (;;) {
    long r = d.Read(buf, sizeof buf);
    if (r == TStreamDecoder::kDecodeHole) continue;
    if (r <= 0) break;
    pcm.insert(pcm.end(), buf, buf + r);
  }
  return pcm;
}
// Everything an Ogg Vorbis file decodes to (the reference the streams are checked against).
inline std::vector<uint8_t> DecodeAll(const std::vector<uint8_t>& ogg) {
  auto d = TOggVorbisDecoder::Open(ogg);
  return d ? ReadToEnd(*d) : std::vector<uint8_t>();
}

// A fresh folder for one test's files.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("gelto_sound_" + std::string(info ? info->name() : "x") + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = File(name);
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The bytes grown to Size with zeros, on disk without taking the room (a
// sparse file): a silent WAV or a tune with a long tail of padding.
inline std::string WriteSized(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                              uint64_t size) {
  std::string p = dir.Write(name, bytes);
  std::filesystem::resize_file(p, size);
  return p;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The bytes a buffer holds now.
inline std::vector<uint8_t> BufferBytes(platform::SoundBuffer& b) {
  std::vector<uint8_t> out(b.Bytes());
  {
    auto l = b.LockRange(0, b.Bytes());
    std::memcpy(out.data(), l.Ptr1, l.Len1);
  }
  return out;
}

// A manual sound device with its manager, and a clock that moves the mixer
// 10 ms at a time and polls every stream after each step, as the refill
// threads do.
struct ManualSound {
  TDDIDEX input;
  TDDSD sound;
  std::unique_ptr<TZaruVU> zaru;
  std::vector<int16_t> rendered;  // everything rendered so far, interleaved stereo
  bool keep = false;

  explicit ManualSound(uint32_t channels = 8, TDDSDDevice device = TDDSDDevice::Manual) {
    input.AutoInitialize = false;
    input.SetDebugOption(0);
    sound.ChannelCount = channels;
    sound.Device = device;
    sound.SetDebugOption(dsoHaltOnError);
    sound.Loaded();
    input.Devices().UseFakeJoysticks();
    input.Initialize();
    zaru = std::make_unique<TZaruVU>(input, sound, "Sound", "Bin");
  }
  ~ManualSound() { zaru.reset(); }

  void PollStreams() {
    for (int i = 0; i < zaru->SlotCount(); ++i) {
      TZaruVUSoundChannel* s = zaru->Slots(i);
      if (s->Wave && s->Wave->NotifyThread) s->Wave->NotifyThread->PollPosition();
    }
  }
  // Moves on by frames output frames, 441 (10 ms) at a time.
  void Run(uint32_t frames) {
    while (frames > 0) {
      uint32_t n = std::min<uint32_t>(frames, 441);
      if (keep) {
        size_t at = rendered.size();
        rendered.resize(at + n * 2);
        sound.Mixer()->Render(rendered.data() + at, n);
      } else {
        sound.Mixer()->Advance(n);
      }
      PollStreams();
      frames -= n;
    }
  }
  void RunSeconds(double s) { Run(static_cast<uint32_t>(s * 44100)); }
};

inline std::vector<uint8_t> AsBytes(const std::vector<int16_t>& s, size_t from = 0) {
  std::vector<uint8_t> b;
  b.reserve((s.size() - from) * 2);
  for (size_t i = from; i < s.size(); ++i) Put16(b, static_cast<uint16_t>(s[i]));
  return b;
}

}  // namespace fixtures
