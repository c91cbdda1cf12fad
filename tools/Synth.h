#pragma once
// The little synthesiser behind the sound effects and the tunes: one voice
// is an oscillator with a pitch sweep, an attack, a hold, a release and an
// optional exponential decay and vibrato, rendered into a float buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ToolCommon.h"

namespace tools {

constexpr int kRate = 44100;

enum class Wave { Sine, Square, Triangle, Saw, Noise };

struct Voice {
  Wave wave = Wave::Square;
  double f0 = 440, f1 = 440;  // pitch (or, for noise, the low-pass cut-off) at start and end
  double start = 0, dur = 0.1, vol = 0.5;
  double attack = 0.003, release = 0.02, decay = 0;  // seconds; decay 0 = none
  double vibRate = 0, vibCents = 0;
  double duty = 0.5;  // the share of a square's period spent high; any duty swings round zero
  bool linearSweep = false;
  double pan = 0;  // -1 left .. +1 right (tunes only)
  uint32_t seed = 1;
};

bool ParseWave(const std::string& word, Wave& wave);
// A note name as C4, F#5, Bb3 (A4 = 440 Hz) to its frequency; false if it is none.
bool NoteFrequency(const std::string& word, double& hz);
// A note token as "C5:2" (or "-:4", a rest) -> its word and its length in
// steps (1 without ":N"); Fail when the length is below 1.
void SplitNoteToken(const SourceLine& at, const std::string& token, std::string& word, int& steps);
// Reads "key value" options from w[i...] into the voice; Fail on an unknown key.
void ParseVoiceOptions(const SourceLine& at, const std::vector<std::string>& w, size_t i, Voice& v);
// Adds the voice into the buffer (mono) starting at its start time, growing the
// buffer when the voice runs past its end.
void RenderVoice(const Voice& v, std::vector<float>& out);
// The same into a stereo pair, placed by the voice's pan.
void RenderVoiceStereo(const Voice& v, std::vector<float>& left, std::vector<float>& right);

}  // namespace tools
