// Builds the game's sound effects, 16-bit mono PCM WAV files at 44,100 Hz,
// from their short descriptions.
//
// Usage: effects <effects.txt> <output folder>
//
//   sound FILE [peak P]                 writes FILE.wav, its loudest sample at P (0.34)
//     tone WAVE F0 F1 START DUR VOL [options]
//     seq WAVE START STEP VOL [options] : NOTE NOTE ...
//   end
// WAVE is sine, square, triangle, saw or noise (for noise F0/F1 sweep the
// low-pass cut-off). A seq plays its notes one STEP apart ("C5:2" lasts two
// steps, "-" rests). Options: attack S, release S, decay S, duty D, vib HZ
// CENTS, linear.
#include <algorithm>
#include <cmath>

#include "tools/Synth.h"
#include "tools/ToolCommon.h"

using namespace tools;

namespace {

// The loudest an effect may be, and the peak of one that names none: the
// two loudest at once over the music stay below full scale.
constexpr double kLoudest = 0.34;

uint32_t NameSeed(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

// The four letters of a RIFF chunk id.
void PutId(std::vector<uint8_t>& out, const char (&id)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(id[i]));
}

void WriteWav(const std::string& path, const std::vector<float>& samples, double peak) {
  float loudest = 0;
  for (float s : samples) loudest = std::max(loudest, std::fabs(s));
  const double gain = loudest > 0 ? peak / loudest : 0;
  std::vector<uint8_t> out;
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  PutId(out, "RIFF");
  Put32(out, 36 + dataBytes);
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutId(out, "data");
  Put32(out, dataBytes);
  const size_t fade = std::min<size_t>(samples.size(), 88);  // 2 ms to silence: no click at the end
  for (size_t i = 0; i < samples.size(); ++i) {
    double s = samples[i] * gain;
    if (i >= samples.size() - fade) s *= double(samples.size() - 1 - i) / double(fade);
    long v = std::lround(std::clamp(s, -1.0, 1.0) * 32767.0);
    Put16(out, uint32_t(uint16_t(int16_t(v))));
  }
  WriteFile(path, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: effects <effects.txt> <output folder>");
  std::vector<SourceLine> lines = ReadSource(argv[1]);
  std::string name;
  double peak = kLoudest;
  std::vector<float> buffer;
  int voices = 0;
  SourceLine soundAt;
  for (const SourceLine& at : lines) {
    std::vector<std::string> w = Words(at.text);
    if (w.empty()) continue;
    if (w[0] == "sound") {
      if (!name.empty()) Fail(at, "sound " + name + " has no end");
      if (w.size() != 2 && !(w.size() == 4 && w[2] == "peak")) Fail(at, "sound takes FILE [peak P]");
      name = w[1];
      peak = w.size() == 4 ? ToReal(at, w[3]) : kLoudest;
      buffer.clear();
      voices = 0;
      soundAt = at;
    } else if (name.empty()) {
      Fail(at, "only a sound line starts a description");
    } else if (w[0] == "end") {
      if (voices == 0) Fail(soundAt, "sound " + name + " has no voice");
      WriteWav(JoinPath(argv[2], name + ".wav"), buffer, peak);
      name.clear();
    } else if (w[0] == "tone") {
      if (w.size() < 8) Fail(at, "tone takes WAVE F0 F1 START DUR VOL");
      Voice v;
      if (!ParseWave(w[1], v.wave)) Fail(at, "unknown wave " + w[1]);
      v.f0 = ToReal(at, w[2]);
      v.f1 = ToReal(at, w[3]);
      v.start = ToReal(at, w[4]);
      v.dur = ToReal(at, w[5]);
      v.vol = ToReal(at, w[6]);
      ParseVoiceOptions(at, w, 7, v);
      v.seed = NameSeed(name) + uint32_t(voices);
      RenderVoice(v, buffer);
      ++voices;
    } else if (w[0] == "seq") {
      auto colon = std::find(w.begin(), w.end(), ":");
      if (w.size() < 6 || colon == w.end()) Fail(at, "seq takes WAVE START STEP VOL [options] : NOTES");
      Voice base;
      if (!ParseWave(w[1], base.wave)) Fail(at, "unknown wave " + w[1]);
      double start = ToReal(at, w[2]);
      const double step = ToReal(at, w[3]);
      base.vol = ToReal(at, w[4]);
      std::vector<std::string> options(w.begin(), colon);
      ParseVoiceOptions(at, options, 5, base);
      for (auto it = colon + 1; it != w.end(); ++it) {
        std::string note;
        int steps = 1;
        SplitNoteToken(at, *it, note, steps);
        if (note != "-") {
          Voice v = base;
          if (!NoteFrequency(note, v.f0)) Fail(at, "not a note: " + note);
          v.f1 = v.f0;
          v.start = start;
          v.dur = step * steps;
          v.seed = NameSeed(name) + uint32_t(voices);
          RenderVoice(v, buffer);
          ++voices;
        }
        start += step * steps;
      }
    } else {
      Fail(at, "unknown line in a sound: " + w[0]);
    }
  }
  if (!name.empty()) Fail(soundAt, "sound " + name + " has no end");
  return 0;
}
