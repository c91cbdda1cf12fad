#include "platform/Audio.h"

#include <SDL.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Faults.h"

namespace platform {
namespace {
constexpr uint32_t kChunkFrames = 1024;  // the mixer works this many frames at a time

uint64_t StepFor(int rate) { return (static_cast<uint64_t>(rate) << 32) / Mixer::kRate; }

bool FormatOk(const PcmFormat& f) {
  return (f.Channels == 1 || f.Channels == 2) && (f.BitsPerSample == 8 || f.BitsPerSample == 16) &&
         f.SamplesPerSec >= kMinRate && f.SamplesPerSec <= kMaxRate;
}

float GainFor(int32_t volume) {
  if (volume <= kVolumeMin) return 0.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}
}  // namespace

// ---------------------------------------------------------------- SoundBuffer

SoundBuffer::SoundBuffer(Mixer& mixer, const PcmFormat& format, std::shared_ptr<std::vector<uint8_t>> data,
                         bool streaming)
    : mixer_(mixer),
      format_(format),
      data_(std::move(data)),
      bytes_(static_cast<uint32_t>(data_->size())),
      frames_(bytes_ / static_cast<uint32_t>(format.BlockAlign())),
      streaming_(streaming),
      step_(StepFor(format.SamplesPerSec)) {
  std::lock_guard g(mixer_.lock_);
  mixer_.buffers_.push_back(this);
}

SoundBuffer::~SoundBuffer() {
  std::lock_guard g(mixer_.lock_);
  auto& v = mixer_.buffers_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

std::unique_ptr<SoundBuffer> SoundBuffer::Duplicate() {
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(mixer_, format_, data_, streaming_));
}

void SoundBuffer::Play(bool looping) {
  std::lock_guard g(mixer_.lock_);
  if (frames_ == 0) return;
  playing_ = true;
  looping_ = looping;
}

void SoundBuffer::Stop() {
  std::lock_guard g(mixer_.lock_);
  playing_ = false;
}

uint32_t SoundBuffer::SetPosition(uint32_t bytePos) {
  std::lock_guard g(mixer_.lock_);
  if (bytePos >= bytes_) return kAudioInvalidParam;
  pos_ = static_cast<uint64_t>(bytePos / static_cast<uint32_t>(format_.BlockAlign())) << 32;
  return kAudioOk;
}

void SoundBuffer::GetCursors(uint32_t& play, uint32_t& write) const {
  std::lock_guard g(mixer_.lock_);
  play = static_cast<uint32_t>(pos_ >> 32) * static_cast<uint32_t>(format_.BlockAlign());
  write = play;
}

uint32_t SoundBuffer::Status() const {
  std::lock_guard g(mixer_.lock_);
  if (!playing_) return 0;
  return kStatusPlaying | (looping_ ? kStatusLooping : 0);
}

void SoundBuffer::SetVolume(int32_t volume) {
  volume = std::clamp(volume, kVolumeMin, kVolumeMax);
  float gain = GainFor(volume);
  std::lock_guard g(mixer_.lock_);
  volume_ = volume;
  gain_ = gain;
}

int32_t SoundBuffer::Volume() const {
  std::lock_guard g(mixer_.lock_);
  return volume_;
}

SoundBuffer::Lock SoundBuffer::LockRange(uint32_t offset, uint32_t len) {
  Lock l;
  if (len == 0 || len > bytes_ || offset >= bytes_) return l;
  l.hold_ = std::unique_lock(mixer_.lock_);
  uint8_t* base = data_->data();
  l.Ptr1 = base + offset;
  l.Len1 = std::min(len, bytes_ - offset);
  if (l.Len1 < len) {
    l.Ptr2 = base;
    l.Len2 = len - l.Len1;
  }
  l.Result = kAudioOk;
  return l;
}

namespace {
// One channel's sample of a frame as a 16-bit value (8-bit samples scaled up).
template <int Bits, int Channels>
float SampleOf(const uint8_t* data, uint32_t frame, int ch) {
  const uint8_t* p = data + static_cast<size_t>(frame) * (Channels * Bits / 8);
  const int c = Channels == 2 ? ch : 0;
  if constexpr (Bits == 8) {
    return (static_cast<int>(p[c]) - 128) * 256.0f;
  } else {
    const uint8_t* s = p + c * 2;
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8))));
  }
}

// How far a 32.32 fixed-point position stands past its frame, in [0, 1).
inline float FractionOf(uint64_t pos) { return static_cast<float>(pos & 0xffffffffu) * (1.0f / 4294967296.0f); }

#if defined(__SSE2__)
// Frames i and i + 1 as floats, the values SampleOf gives: L(i) R(i)
// L(i+1) R(i+1), or for a buffer of one channel S(i) S(i+1) in the first two.
template <int Bits, int Channels>
__m128 PairOf(const uint8_t* data, uint32_t i) {
  constexpr int bytes = 2 * Channels * Bits / 8;
  const uint8_t* p = data + static_cast<size_t>(i) * (Channels * Bits / 8);
  uint64_t raw = 0;
  std::memcpy(&raw, p, bytes);
  __m128i v = _mm_cvtsi64_si128(static_cast<long long>(raw));
  if constexpr (Bits == 8) {
    v = _mm_sub_epi16(_mm_unpacklo_epi8(v, _mm_setzero_si128()), _mm_set1_epi16(128));
    v = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    return _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(256.0f));
  } else {
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
  }
}
#endif
}  // namespace

void SoundBuffer::MixInto(float* acc, uint32_t frames) {
  if (!playing_ || frames_ == 0) return;
  // The sample format is fixed for the whole chunk.
  if (format_.BitsPerSample == 8)
    format_.Channels == 2 ? MixFormat<8, 2>(acc, frames) : MixFormat<8, 1>(acc, frames);
  else
    format_.Channels == 2 ? MixFormat<16, 2>(acc, frames) : MixFormat<16, 1>(acc, frames);
}

template <int Bits, int Channels>
void SoundBuffer::MixFormat(float* acc, uint32_t frames) {
  const uint8_t* data = data_->data();
  const uint64_t end = static_cast<uint64_t>(frames_) << 32;
  // Below this position the next frame is always the one after.
  const uint64_t lastFrame = static_cast<uint64_t>(frames_ - 1) << 32;
  const float gain = gain_;
  const bool looping = looping_;
  const uint64_t step = step_;
  uint64_t pos = pos_;
  // Frame n: the sample at pos, drawn towards the next frame's by the
  // fraction of pos; a buffer of one channel gives the same to both.
  // Inside a run haveNext is a constant true; a fraction of 0 then adds
  // exactly 0 to the whole sample, so the run needs no test of it.
  auto mix = [&](uint32_t n, uint32_t i, uint32_t j, bool haveNext) {
    const float frac = FractionOf(pos);
    if constexpr (Channels == 1) {
      const float s0 = SampleOf<Bits, 1>(data, i, 0);
      const float s = haveNext ? s0 + (SampleOf<Bits, 1>(data, j, 0) - s0) * frac : s0;
      const float v = s * gain;
      acc[n * 2] += v;
      acc[n * 2 + 1] += v;
    } else {
      for (int ch = 0; ch < 2; ++ch) {
        const float s0 = SampleOf<Bits, 2>(data, i, ch);
        const float s = haveNext ? s0 + (SampleOf<Bits, 2>(data, j, ch) - s0) * frac : s0;
        acc[n * 2 + ch] += s * gain;
      }
    }
  };
  uint32_t n = 0;
  while (n < frames) {
    // A run of frames that neither reach the end nor wrap.
    if (pos < lastFrame) {
      const uint64_t run = (lastFrame - pos + step - 1) / step;
      const uint32_t stop = run < frames - n ? n + static_cast<uint32_t>(run) : frames;
#if defined(__SSE2__)
      // Two frames at a time, lane by lane the same arithmetic as mix().
      const __m128 g = _mm_set1_ps(gain);
      for (; n + 2 <= stop; n += 2, pos += 2 * step) {
        const uint64_t pos1 = pos + step;
        const __m128 a = PairOf<Bits, Channels>(data, static_cast<uint32_t>(pos >> 32));
        const __m128 b = PairOf<Bits, Channels>(data, static_cast<uint32_t>(pos1 >> 32));
        const float f0 = FractionOf(pos);
        const float f1 = FractionOf(pos1);
        __m128 s0, s1;
        if constexpr (Channels == 1) {
          s0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 0));
          s1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 1, 1));
        } else {
          s0 = _mm_movelh_ps(a, b);
          s1 = _mm_movehl_ps(b, a);
        }
        const __m128 s = _mm_add_ps(s0, _mm_mul_ps(_mm_sub_ps(s1, s0), _mm_setr_ps(f0, f0, f1, f1)));
        _mm_storeu_ps(acc + n * 2, _mm_add_ps(_mm_loadu_ps(acc + n * 2), _mm_mul_ps(s, g)));
      }
#endif
      for (; n < stop; ++n, pos += step) {
        const uint32_t i = static_cast<uint32_t>(pos >> 32);
        mix(n, i, i + 1, true);
      }
      continue;
    }
    if (pos >= end) {
      if (!looping) {
        playing_ = false;
        pos_ = 0;
        return;
      }
      pos %= end;
      continue;
    }
    const uint32_t i = static_cast<uint32_t>(pos >> 32);
    // The last frame: the next is the first again when looping, none otherwise.
    mix(n, i, looping ? 0 : i + 1, looping);
    ++n;
    pos += step;
  }
  if (pos >= end) {
    if (looping) {
      pos %= end;
    } else {
      playing_ = false;
      pos = 0;
    }
  }
  pos_ = pos;
}

// ---------------------------------------------------------------------- Mixer

std::unique_ptr<Mixer> Mixer::CreateManual() {
  std::unique_ptr<Mixer> m(new Mixer());
  m->acc_.resize(kChunkFrames * kChannels);
  return m;
}

namespace {
// What the sound libraries print to the error stream while the output is
// looked for: a machine without a sound card makes them report every device
// they tried. Kept aside, and shown only when a device did open (then it is
// about the device in use).
class StderrAside {
 public:
  StderrAside() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = file_ ? ::dup(2) : -1;
    if (saved_ >= 0 && ::dup2(::fileno(file_), 2) < 0) {
      ::close(saved_);
      saved_ = -1;
    }
  }
  // Puts the stream back; with Show, what was written meanwhile follows.
  void Restore(bool show) {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
    if (!show || !file_) return;
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) std::fwrite(buf, 1, n, stderr);
    std::fflush(stderr);
  }
  ~StderrAside() {
    Restore(true);
    if (file_) std::fclose(file_);
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

std::unique_ptr<Mixer> Silent() {
  std::fprintf(stderr, "No sound device (%s): the game runs without sound.\n", SDL_GetError());
  return nullptr;
}
}  // namespace

std::unique_ptr<Mixer> Mixer::Open() {
  StderrAside aside;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    aside.Restore(false);
    return Silent();
  }
  std::unique_ptr<Mixer> m(new Mixer());
  m->acc_.resize(kChunkFrames * kChannels);
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = kChunkFrames;
  want.callback = &Mixer::Callback;
  want.userdata = m.get();
  SDL_AudioSpec have{};
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    aside.Restore(false);
    // The sound system stays initialised: quitting it here waits for SDL's
    // device-watching thread, up to a tenth of a second of the start, and the
    // end of the program takes it down anyway.
    return Silent();
  }
  aside.Restore(true);
  m->device_ = dev;
  SDL_PauseAudioDevice(dev, 0);
  return m;
}

Mixer::~Mixer() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void Mixer::Callback(void* self, uint8_t* stream, int len) {
  auto* m = static_cast<Mixer*>(self);
  uint32_t frames = static_cast<uint32_t>(len) / (kChannels * sizeof(int16_t));
  try {
    std::lock_guard g(m->lock_);
    m->MixLocked(reinterpret_cast<int16_t*>(stream), frames);
  } catch (...) {
    // Silence, and the frame loop ends the program.
    std::memset(stream, 0, static_cast<size_t>(len));
    ReportThreadFault();
  }
}

uint32_t Mixer::SetOutputFormat(const PcmFormat& f) {
  if (f.SamplesPerSec != kRate || f.BitsPerSample != 16 || f.Channels != kChannels) return kAudioBadFormat;
  return kAudioOk;
}

std::unique_ptr<SoundBuffer> Mixer::CreateBuffer(const PcmFormat& format, uint32_t bytes, bool streaming,
                                                 uint32_t* result) {
  auto fail = [&](uint32_t r) {
    if (result) *result = r;
    return std::unique_ptr<SoundBuffer>();
  };
  if (!FormatOk(format)) return fail(kAudioBadFormat);
  if (bytes < static_cast<uint32_t>(format.BlockAlign()) || bytes > (1u << 30)) return fail(kAudioInvalidParam);
  auto data = std::make_shared<std::vector<uint8_t>>(bytes, format.BitsPerSample == 8 ? 0x80 : 0);
  if (result) *result = kAudioOk;
  return std::unique_ptr<SoundBuffer>(new SoundBuffer(*this, format, std::move(data), streaming));
}

void Mixer::MixLocked(int16_t* out, uint32_t frames) {
  while (frames > 0) {
    uint32_t n = std::min(frames, kChunkFrames);
    std::fill(acc_.begin(), acc_.begin() + n * kChannels, 0.0f);
    for (SoundBuffer* b : buffers_) b->MixInto(acc_.data(), n);
    uint32_t k = 0;
#if defined(__SSE2__)
    // Clamping before rounding gives the same as after: the bounds are whole numbers.
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (; k + 8 <= n * kChannels; k += 8) {
      const __m128i a = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(&acc_[k]), lo), hi));
      const __m128i b = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(&acc_[k + 4]), lo), hi));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(a, b));
    }
#endif
    for (; k < n * kChannels; ++k) {
      float v = std::nearbyint(acc_[k]);
      out[k] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    out += n * kChannels;
    frames -= n;
  }
}

void Mixer::Render(int16_t* out, uint32_t frames) {
  std::lock_guard g(lock_);
  MixLocked(out, frames);
}

void Mixer::Advance(uint32_t frames) {
  int16_t scratch[kChunkFrames * kChannels];
  while (frames > 0) {
    uint32_t n = std::min(frames, kChunkFrames);
    Render(scratch, n);
    frames -= n;
  }
}

size_t Mixer::BufferCount() const {
  std::lock_guard g(lock_);
  return buffers_.size();
}

}  // namespace platform
