#pragma once
// The sound device: a software mixer of sound buffers on one output of
// 44,100 Hz, 16-bit stereo.
//
// A static buffer holds PCM samples (8-bit unsigned or 16-bit signed, 1 or 2
// channels, its own rate); its duplicates share the samples and each has its
// own position, playing and looping flags and volume. A streaming buffer is a
// ring that is written while it plays. Every playing buffer is resampled to
// the output rate, scaled by its volume, summed and saturated.
//
// The mixer runs either on the system's audio output (Open) or in manual mode
// (no device: the caller advances it by a number of frames, so a test can
// step through a stream's refills exactly).
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Results of the buffer calls: 0 is success.
enum AudioResult : uint32_t {
  kAudioOk = 0,
  kAudioInvalidParam = 0x80070057,  // an offset, size or format outside what the buffer takes
  kAudioBadFormat = 0x88780064,     // a format the output cannot take
  kAudioNoBuffer = 0x8878000A,      // the call needs a buffer that does not exist
};

struct PcmFormat {
  int Channels = 2;       // 1 or 2
  int SamplesPerSec = 44100;
  int BitsPerSample = 16;  // 8 (unsigned) or 16 (signed, little-endian)
  int BlockAlign() const { return Channels * BitsPerSample / 8; }
};

// Volume in hundredths of a decibel: 0 is full, -10000 is silent.
inline constexpr int32_t kVolumeMax = 0;
inline constexpr int32_t kVolumeMin = -10000;
// Rates a buffer may play at.
inline constexpr int kMinRate = 100;
inline constexpr int kMaxRate = 200000;
// Status bits.
inline constexpr uint32_t kStatusPlaying = 1;
inline constexpr uint32_t kStatusLooping = 4;

class Mixer;

// One sound buffer. All calls are safe from any thread.
class SoundBuffer {
 public:
  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  const PcmFormat& Format() const { return format_; }
  uint32_t Bytes() const { return bytes_; }
  bool Streaming() const { return streaming_; }

  // A new buffer over the same samples, stopped at position 0, full volume.
  std::unique_ptr<SoundBuffer> Duplicate();

  // Plays from the current position; a buffer that is not looping stops
  // itself at its end (and goes back to position 0).
  void Play(bool looping);
  // Stops; the position stays where it is.
  void Stop();
  // Play cursor in bytes, rounded down to a whole frame; out of range is refused.
  uint32_t SetPosition(uint32_t bytePos);
  // Play and write cursors in bytes. The play cursor is the mixer's read
  // position; everything the mixer has not read yet may be written, so the
  // write cursor is the same place.
  void GetCursors(uint32_t& play, uint32_t& write) const;
  uint32_t Status() const;  // kStatusPlaying | kStatusLooping
  // Hundredths of a decibel, clamped to kVolumeMin..kVolumeMax.
  void SetVolume(int32_t volume);
  int32_t Volume() const;

  // Writing: Lock gives up to two regions (the second when the range passes
  // the end of the buffer); the mixer waits until the lock is released.
  class Lock {
   public:
    uint8_t* Ptr1 = nullptr;
    uint32_t Len1 = 0;
    uint8_t* Ptr2 = nullptr;
    uint32_t Len2 = 0;
    uint32_t Result = kAudioInvalidParam;
    explicit operator bool() const { return Result == kAudioOk; }

   private:
    friend class SoundBuffer;
    std::unique_lock<std::mutex> hold_;
  };
  // Len 0 or above Bytes(), or Offset at or beyond Bytes(), fails.
  Lock LockRange(uint32_t offset, uint32_t len);

 private:
  friend class Mixer;
  SoundBuffer(Mixer& mixer, const PcmFormat& format, std::shared_ptr<std::vector<uint8_t>> data,
              bool streaming);
  // Mixes this buffer into acc (stereo float pairs); the mixer's lock is held.
  void MixInto(float* acc, uint32_t frames);
  template <int Bits, int Channels>
  void MixFormat(float* acc, uint32_t frames);

  Mixer& mixer_;
  PcmFormat format_;
  std::shared_ptr<std::vector<uint8_t>> data_;
  uint32_t bytes_;
  uint32_t frames_;
  bool streaming_;
  const uint64_t step_;  // frames of this buffer per output frame, 32.32, from the format's rate
  // Guarded by the mixer's lock:
  uint64_t pos_ = 0;  // frames, 32.32 fixed point
  bool playing_ = false;
  bool looping_ = false;
  int32_t volume_ = 0;
  float gain_ = 1.0f;
};

class Mixer {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kChannels = 2;

  // The system's default output. Without one the result is null (a silent game).
  static std::unique_ptr<Mixer> Open();
  // Manual mode: no device; Render and Advance move time.
  static std::unique_ptr<Mixer> CreateManual();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  bool Manual() const { return device_ == 0; }
  // The output format must be 44,100 Hz, 16-bit, stereo; anything else is kAudioBadFormat.
  uint32_t SetOutputFormat(const PcmFormat& format);

  // A static buffer of the given size (silent until written), or a streaming ring.
  // Null with result kAudioInvalidParam / kAudioBadFormat when the size or format is refused.
  std::unique_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format, uint32_t bytes, bool streaming,
                                            uint32_t* result = nullptr);

  // Mixes the next frames into out (interleaved stereo) and moves every playing
  // buffer on. Manual mode only; the device calls it itself.
  void Render(int16_t* out, uint32_t frames);
  // Render into nothing.
  void Advance(uint32_t frames);
  // Buffers that exist now (for tests).
  size_t BufferCount() const;

 private:
  friend class SoundBuffer;
  Mixer() = default;
  void MixLocked(int16_t* out, uint32_t frames);
  static void Callback(void* self, uint8_t* stream, int len);

  mutable std::mutex lock_;
  std::vector<SoundBuffer*> buffers_;
  std::vector<float> acc_;
  uint32_t device_ = 0;
};

}  // namespace platform
