/*
 * Turns the words of a source line into Voice fields and renders finished voices into sample
 * buffers. Both render functions get the mono samples from Samples, which works out pitch, wave
 * and envelope sample by sample, and add them at the voice's start. Voices can therefore overlap
 * in one buffer; nothing here limits the sum, so levelling is left to the caller. Samples sets the
 * global RandSeed, so a noise voice sounds the same whatever was rendered before it.
 */
#include "tools/Synth.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "framework/Random.h"

namespace tools {

namespace {
constexpr double kPi = 3.14159265358979323846;

// The step correction that takes the sharp corners out of square and saw waves.
double PolyBlep(double t, double dt) {
  // t is the phase since the jump, dt the phase step of one sample. Just after the jump the value
  // runs from -1 to 0, just before it from 0 to 1, elsewhere it is 0. With dt 0 neither branch is
  // taken, so nothing divides by 0.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Renders the voice as mono samples, from its own start.
std::vector<float> Samples(const Voice& v) {
  const int n = std::max(1, int(std::lround(v.dur * kRate)));
  std::vector<float> s(size_t(n), 0.0f);
  RandSeed = v.seed;
  double phase = 0, lp = 0, lp2 = 0;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double k = v.dur > 0 ? std::min(1.0, t / v.dur) : 0;
    // By default the pitch moves by equal ratios: from 440 to 880 Hz it is at 622 halfway, where
    // the linear sweep is at 660. A pitch of 0 or less allows no such ratio and goes linearly.
    double f = v.linearSweep || v.f0 <= 0 || v.f1 <= 0 ? v.f0 + (v.f1 - v.f0) * k
                                                         : v.f0 * std::pow(v.f1 / v.f0, k);
    if (v.vibCents != 0) f *= std::pow(2.0, v.vibCents / 1200.0 * std::sin(2 * kPi * v.vibRate * t));
    // Less than half a period a sample, so the single subtraction after the switch keeps phase
    // below 1.
    const double dt = std::min(0.49, std::max(0.0, f / kRate));
    double x = 0;
    switch (v.wave) {
      case Wave::Sine: x = std::sin(2 * kPi * phase); break;
      case Wave::Square: {
        // High for the duty's share of each period, low for the rest, and
        // lowered by its mean (2 duty - 1) so that a narrow pulse swings
        // round the middle line like a wide one: an offset would waste
        // headroom and thump where the tone starts and stops.
        x = (phase < v.duty ? 1.0 : -1.0) - (2 * v.duty - 1);
        x += PolyBlep(phase, dt);
        // p2 is the phase since the falling edge, which needs the opposite correction.
        double p2 = phase - v.duty;
        if (p2 < 0) p2 += 1.0;
        x -= PolyBlep(p2, dt);
        break;
      }
      case Wave::Saw: x = 2 * phase - 1 - PolyBlep(phase, dt); break;
      case Wave::Triangle: x = 4 * std::fabs(phase - 0.5) - 1; break;
      case Wave::Noise: {
        double white = RandomReal() * 2 - 1;
        double a = 1 - std::exp(-2 * kPi * std::max(20.0, f) / kRate);
        lp += a * (white - lp);
        lp2 += a * (lp - lp2);
        // Makes up for level lost to a low cut-off: 1.2 at 6000 Hz, 3 from 600 Hz down.
        x = lp2 * std::min(3.0, 1.0 + 8000.0 / std::max(200.0, f) * 0.15);
        break;
      }
    }
    phase += dt;
    if (phase >= 1) phase -= 1;
    double env = 1;
    if (v.attack > 0 && t < v.attack) env = t / v.attack;
    const double left = v.dur - t;
    // Where attack and release overlap, the lower one counts.
    if (v.release > 0 && left < v.release) env = std::min(env, std::max(0.0, left / v.release));
    if (v.decay > 0) env *= std::exp(-t / v.decay);
    s[size_t(i)] = float(x * env * v.vol);
  }
  return s;
}
}  // namespace

bool ParseWave(const std::string& word, Wave& wave) {
  static const std::map<std::string, Wave> waves = {{"sine", Wave::Sine},     {"square", Wave::Square},
                                                    {"triangle", Wave::Triangle}, {"saw", Wave::Saw},
                                                    {"noise", Wave::Noise}};
  auto it = waves.find(word);
  if (it == waves.end()) return false;
  wave = it->second;
  return true;
}

bool NoteFrequency(const std::string& word, double& hz) {
  static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (word.size() < 2) return false;
  char letter = word[0];
  if (letter < 'A' || letter > 'G') return false;
  int semis = steps[letter - 'A'];
  size_t i = 1;
  if (word[i] == '#') ++semis, ++i;
  else if (word[i] == 'b') --semis, ++i;
  // Exactly one digit must remain; "C#" fails the length test before word[2] is looked at.
  if (i + 1 != word.size() || word[i] < '0' || word[i] > '8') return false;
  int octave = word[i] - '0';
  // A4 gives (4 + 1) * 12 + 9 = 69, so 440 Hz; Cb4 gives 59, the same as B3.
  int midi = (octave + 1) * 12 + semis;
  hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  return true;
}

void SplitNoteToken(const SourceLine& at, const std::string& token, std::string& word, int& steps) {
  size_t colon = token.find(':');
  word = token.substr(0, colon);
  steps = colon == std::string::npos ? 1 : ToInt(at, token.substr(colon + 1));
  if (steps < 1) Fail(at, "a note lasts at least one step");
}

void ParseVoiceOptions(const SourceLine& at, const std::vector<std::string>& w, size_t i, Voice& v) {
  for (; i < w.size(); ++i) {
    const std::string& key = w[i];
    // Moves the loop's own i past the value, so vib takes the next two words, rate then cents.
    auto value = [&]() {
      if (i + 1 >= w.size()) Fail(at, key + " needs a value");
      return ToReal(at, w[++i]);
    };
    if (key == "attack") v.attack = value();
    else if (key == "release") v.release = value();
    else if (key == "decay") v.decay = value();
    else if (key == "duty") v.duty = value();
    else if (key == "pan") v.pan = value();
    else if (key == "linear") v.linearSweep = true;
    else if (key == "vib") {
      v.vibRate = value();
      v.vibCents = value();
    } else Fail(at, "unknown voice option " + key);
  }
}

void RenderVoice(const Voice& v, std::vector<float>& out) {
  std::vector<float> s = Samples(v);
  // The start must not be negative, as the index is unsigned.
  size_t at = size_t(std::lround(v.start * kRate));
  if (out.size() < at + s.size()) out.resize(at + s.size(), 0.0f);
  for (size_t i = 0; i < s.size(); ++i) out[at + i] += s[i];
}

void RenderVoiceStereo(const Voice& v, std::vector<float>& left, std::vector<float>& right) {
  std::vector<float> s = Samples(v);
  size_t at = size_t(std::lround(v.start * kRate));
  size_t need = at + s.size();
  if (left.size() < need) left.resize(need, 0.0f);
  if (right.size() < need) right.resize(need, 0.0f);
  const double p = std::clamp(v.pan, -1.0, 1.0);
  // Keeps the power even across the pan: in the middle both gains come to 0.707 * 1.414 = 1, at -1
  // the left is 1.414 and the right 0.
  const float gl = float(std::cos((p + 1) * kPi / 4)), gr = float(std::sin((p + 1) * kPi / 4));
  for (size_t i = 0; i < s.size(); ++i) {
    left[at + i] += s[i] * gl * 1.41421356f;
    right[at + i] += s[i] * gr * 1.41421356f;
  }
}

}  // namespace tools
