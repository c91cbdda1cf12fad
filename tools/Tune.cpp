// Builds one piece of the game's music, an Ogg Vorbis file (44,100 Hz
// stereo), from its note sequences.
//
// Usage: tune <tune.txt> <output folder>
//
//   tune FILE                  writes FILE.ogg
//   tempo BPM                  beats a minute
//   steps N                    steps a beat (4: a step is a sixteenth)
//   lowpass HZ                 softens the whole mix above HZ (two poles)
//   peak P                     a mix louder than P is brought down to P (0.89)
//   mode loop|once             loop: the end runs on into the start without a
//                              seam (notes sounding past the end are folded
//                              onto the start); once: the tail rings out
//   track NAME WAVE VOL [gate G] [echo STEPS GAIN] [transpose SEMIS] [options]
//     notes: C5 (one step), C5:3 (three steps), - (rest), -:4, | (bar line)
//   end
//   drums NAME VOL
//     k kick, s snare, h hat, o open hat, - rest; ":N" lengths as above
//   end
// Every track must last the same number of steps.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/Synth.h"
#include "tools/ToolCommon.h"

using namespace tools;

namespace {

struct Track {
  std::vector<Voice> voices;
  int steps = 0;
  SourceLine at;
};

void Drum(char kind, double start, double vol, uint32_t seed, std::vector<Voice>& out) {
  Voice v;
  v.start = start;
  v.seed = seed;
  v.attack = 0.001;
  switch (kind) {
    case 'k':
      v.wave = Wave::Sine, v.f0 = 150, v.f1 = 42, v.dur = 0.16, v.vol = vol, v.decay = 0.07, v.release = 0.03;
      out.push_back(v);
      break;
    case 's':
      v.wave = Wave::Noise, v.f0 = 6000, v.f1 = 3000, v.dur = 0.14, v.vol = vol * 0.8, v.decay = 0.05;
      out.push_back(v);
      v.wave = Wave::Triangle, v.f0 = 220, v.f1 = 150, v.dur = 0.08, v.vol = vol * 0.6, v.decay = 0.04;
      v.seed = seed + 1;
      out.push_back(v);
      break;
    case 'h':
      v.wave = Wave::Noise, v.f0 = 12000, v.f1 = 12000, v.dur = 0.04, v.vol = vol * 0.35, v.decay = 0.015;
      out.push_back(v);
      break;
    case 'o':
      v.wave = Wave::Noise, v.f0 = 11000, v.f1 = 9000, v.dur = 0.18, v.vol = vol * 0.3, v.decay = 0.07;
      out.push_back(v);
      break;
  }
}

// Encodes the stereo samples as one Ogg Vorbis stream.
void Encode(const std::string& path, const std::vector<float>& left, const std::vector<float>& right) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, kRate, 0.4f) != 0) Fail("the Vorbis encoder does not start");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x47544C31);  // a fixed serial number: the same notes give the same file
  std::vector<uint8_t> out;
  auto flush = [&](bool all) {
    ogg_page og;
    while (all ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      out.insert(out.end(), og.header, og.header + og.header_len);
      out.insert(out.end(), og.body, og.body + og.body_len);
    }
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  flush(true);
  const size_t total = left.size();
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    const size_t chunk = std::min<size_t>(4096, total - done);
    if (chunk == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(chunk));
      for (size_t i = 0; i < chunk; ++i) {
        buffer[0][i] = std::clamp(left[done + i], -1.0f, 1.0f);
        buffer[1][i] = std::clamp(right[done + i], -1.0f, 1.0f);
      }
      vorbis_analysis_wrote(&vd, int(chunk));
      done += chunk;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        flush(false);
        if (op.e_o_s) eos = true;
      }
    }
  }
  flush(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  WriteFile(path, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: tune <tune.txt> <output folder>");
  std::vector<SourceLine> lines = ReadSource(argv[1]);
  std::string name;
  double tempo = 120;
  int stepsPerBeat = 4;
  bool loop = true;
  std::vector<Track> tracks;
  Track* track = nullptr;
  bool drums = false;
  Voice base;
  double gate = 0.9, echoGain = 0;
  int echoSteps = 0, transpose = 0;
  double drumVol = 0.3;
  double lowpass = 0;
  double peak = 0.89;
  auto stepSeconds = [&]() { return 60.0 / tempo / stepsPerBeat; };
  for (const SourceLine& at : lines) {
    std::vector<std::string> w = Words(at.text);
    if (w.empty()) continue;
    if (track) {
      if (w[0] == "end") {
        track = nullptr;
        continue;
      }
      for (const std::string& token : w) {
        if (token == "|") continue;
        std::string what;
        int steps = 1;
        SplitNoteToken(at, token, what, steps);
        const double start = track->steps * stepSeconds();
        const uint32_t seed = uint32_t(tracks.size() * 100003 + track->voices.size() + 1);
        if (what != "-") {
          if (drums) {
            if (what.size() != 1 || std::string("ksho").find(what[0]) == std::string::npos)
              Fail(at, "a drum is k, s, h or o: " + what);
            Drum(what[0], start, drumVol, seed, track->voices);
          } else {
            Voice v = base;
            if (!NoteFrequency(what, v.f0)) Fail(at, "not a note: " + what);
            v.f0 *= std::pow(2.0, transpose / 12.0);
            v.f1 = v.f0;
            v.start = start;
            v.dur = steps * stepSeconds() * gate;
            v.seed = seed;
            track->voices.push_back(v);
            for (int e = 1; e <= 2 && echoGain > 0; ++e) {
              Voice echo = v;
              echo.start += e * echoSteps * stepSeconds();
              echo.vol *= std::pow(echoGain, e);
              echo.pan = -v.pan * (e % 2 ? 1 : -1) + (e % 2 ? 0.3 : 0);
              track->voices.push_back(echo);
            }
          }
        }
        track->steps += steps;
      }
      continue;
    }
    if (w[0] == "tune") {
      if (w.size() != 2) Fail(at, "tune takes the file name");
      name = w[1];
    } else if (w[0] == "tempo") {
      if (w.size() != 2) Fail(at, "tempo takes BPM");
      tempo = ToReal(at, w[1]);
      if (tempo < 20 || tempo > 400) Fail(at, "a tempo lies in 20 to 400");
    } else if (w[0] == "steps") {
      if (w.size() != 2) Fail(at, "steps takes a number");
      stepsPerBeat = ToInt(at, w[1]);
      if (stepsPerBeat < 1 || stepsPerBeat > 16) Fail(at, "steps lies in 1 to 16");
    } else if (w[0] == "lowpass") {
      if (w.size() != 2) Fail(at, "lowpass takes HZ");
      lowpass = ToReal(at, w[1]);
      if (lowpass < 500 || lowpass > 20000) Fail(at, "lowpass lies in 500 to 20000");
    } else if (w[0] == "peak") {
      if (w.size() != 2) Fail(at, "peak takes P");
      peak = ToReal(at, w[1]);
      if (peak <= 0 || peak > 1) Fail(at, "a peak lies above 0 and at most 1");
    } else if (w[0] == "mode") {
      if (w.size() != 2 || (w[1] != "loop" && w[1] != "once")) Fail(at, "mode is loop or once");
      loop = w[1] == "loop";
    } else if (w[0] == "track") {
      if (w.size() < 4) Fail(at, "track takes NAME WAVE VOL");
      tracks.push_back(Track{});
      track = &tracks.back();
      track->at = at;
      drums = false;
      base = Voice{};
      base.release = 0.03;
      if (!ParseWave(w[2], base.wave)) Fail(at, "unknown wave " + w[2]);
      base.vol = ToReal(at, w[3]);
      gate = 0.9, echoGain = 0, echoSteps = 0, transpose = 0;
      std::vector<std::string> rest = {w[0]};
      for (size_t i = 4; i < w.size(); ++i) {
        if (w[i] == "gate" && i + 1 < w.size()) gate = ToReal(at, w[++i]);
        else if (w[i] == "transpose" && i + 1 < w.size()) transpose = ToInt(at, w[++i]);
        else if (w[i] == "echo" && i + 2 < w.size()) {
          echoSteps = ToInt(at, w[++i]);
          echoGain = ToReal(at, w[++i]);
        } else rest.push_back(w[i]);
      }
      ParseVoiceOptions(at, rest, 1, base);
    } else if (w[0] == "drums") {
      if (w.size() != 3) Fail(at, "drums takes NAME VOL");
      tracks.push_back(Track{});
      track = &tracks.back();
      track->at = at;
      drums = true;
      drumVol = ToReal(at, w[2]);
    } else {
      Fail(at, "unknown line " + w[0]);
    }
  }
  if (track) Fail(track->at, "a track has no end");
  if (name.empty()) Fail(std::string(argv[1]) + ": no tune line");
  if (tracks.empty()) Fail(std::string(argv[1]) + ": no track");
  for (const Track& t : tracks)
    if (t.steps != tracks[0].steps)
      Fail(t.at, "this track lasts " + std::to_string(t.steps) + " steps, the first " +
                     std::to_string(tracks[0].steps));

  const size_t length = size_t(std::lround(tracks[0].steps * stepSeconds() * kRate));
  std::vector<float> left, right;
  for (const Track& t : tracks)
    for (const Voice& v : t.voices) RenderVoiceStereo(v, left, right);
  left.resize(std::max(left.size(), length), 0.0f);
  right.resize(std::max(right.size(), length), 0.0f);
  if (loop) {
    // What sounds past the end belongs to the next time round: fold it onto the start.
    for (size_t i = length; i < left.size(); ++i) {
      left[i % length] += left[i];
      right[i % length] += right[i];
    }
    left.resize(length);
    right.resize(length);
  } else {
    const size_t fade = std::min<size_t>(left.size(), 441);
    for (size_t i = 0; i < fade; ++i) {
      float g = float(i) / float(fade);
      left[left.size() - 1 - i] *= g;
      right[right.size() - 1 - i] *= g;
    }
  }
  if (lowpass > 0) {
    // Two one-pole passes; for a loop each runs round twice so that its start joins its end.
    const double a = 1 - std::exp(-2 * 3.14159265358979 * lowpass / kRate);
    for (std::vector<float>* ch : {&left, &right})
      for (int stage = 0; stage < 2; ++stage) {
        std::vector<float>& x = *ch;
        std::vector<float> y(x.size());
        double state = 0;
        for (int pass = 0; pass < (loop ? 2 : 1); ++pass)
          for (size_t i = 0; i < x.size(); ++i) {
            state += a * (x[i] - state);
            y[i] = float(state);
          }
        x = y;
      }
  }
  // Take out any slow drift of the middle line (a 10 Hz high-pass). For a
  // loop the filter runs round twice so that its start joins its end.
  {
    const double a = std::exp(-2 * 3.14159265358979 * 10.0 / kRate);
    for (std::vector<float>* ch : {&left, &right}) {
      std::vector<float>& x = *ch;
      double prevIn = 0, prevOut = 0;
      std::vector<float> y(x.size());
      for (int pass = 0; pass < (loop ? 2 : 1); ++pass)
        for (size_t i = 0; i < x.size(); ++i) {
          double out = a * (prevOut + x[i] - prevIn);
          prevIn = x[i];
          prevOut = out;
          y[i] = float(out);
        }
      x = y;
    }
  }
  float loudest = 0;
  for (size_t i = 0; i < left.size(); ++i) loudest = std::max({loudest, std::fabs(left[i]), std::fabs(right[i])});
  if (loudest > float(peak)) {
    const float g = float(peak) / loudest;
    for (size_t i = 0; i < left.size(); ++i) left[i] *= g, right[i] *= g;
  }
  Encode(JoinPath(argv[2], name + ".ogg"), left, right);
  return 0;
}
