#pragma once
// The sound component: the sound device, its playback channels and the sound
// buffers they play (static waves loaded from WAV files, which every channel
// plays through its own duplicate, and streaming waves refilled half by half
// from a polling thread while they play).
//
// Only the sound-and-input manager uses it. Without a sound device the
// component stays usable and silent.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Audio.h"

class EDDSD : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the report routine does (unit-wide: setting a component's DebugOption
// sets them for every sound component).
enum : unsigned { dsoHaltOnError = 1, dsoDebugMessage = 2, dsoExceptOnError = 4 };

// Code 0 is success; anything else is reported with "(Error Code(%x))"
// appended, then ends the program under dsoHaltOnError.
void DDSDCheckResult(uint32_t code, const std::string& message);
// Logs to "ddsd.debug" under dsoDebugMessage, raises EDDSD under dsoExceptOnError.
void DDSDReportError(const std::string& message);

class TDDSD;
class TDDSDChannel;
class TDDSDGenWave;

// The PCM format of a wave.
struct TWaveFormat {
  uint16_t FormatTag = 1;  // PCM
  uint16_t Channels = 2;
  uint32_t SamplesPerSec = 44100;
  uint32_t AvgBytesPerSec = 176400;
  uint16_t BlockAlign = 4;
  uint16_t BitsPerSample = 16;
  uint16_t ExtraSize = 0;
};

// Where a component plays: the system's output, a mixer that tests advance by
// hand, or no device at all (a silent game).
enum class TDDSDDevice { System, Manual, None };

class TDDSD {
 public:
  TDDSD();
  ~TDDSD();  // frees the channels; every wave must have been freed before
  TDDSD(const TDDSD&) = delete;
  TDDSD& operator=(const TDDSD&) = delete;

  uint32_t ChannelCount = 8;
  bool StickyFocus = true;
  bool Use3D = false;
  TDDSDDevice Device = TDDSDDevice::System;

  unsigned DebugOption() const { return debugOption_; }
  void SetDebugOption(unsigned options);

  // After the settings are made: re-applies DebugOption, then InitializeSound.
  void Loaded();
  void InitializeSound();

  bool DevicePresent() const { return devicePresent_; }
  // Index 0 .. ChannelCount - 1; anything else is reported (and halts under
  // dsoHaltOnError) and gives null.
  TDDSDChannel* GetChannel(int index);
  void SetPrimaryFormat(int rate, int bits, bool stereo);
  // The mixer; null without a device.
  platform::Mixer* Mixer() const { return mixer_.get(); }

 private:
  std::unique_ptr<platform::Mixer> mixer_;
  std::vector<std::unique_ptr<TDDSDChannel>> channels_;
  bool devicePresent_ = false;
  unsigned debugOption_ = dsoHaltOnError;
};

class TDDSDChannel {
 public:
  explicit TDDSDChannel(TDDSD& sound) : Sound(sound) {}
  ~TDDSDChannel();

  TDDSD& Sound;
  // The buffer the channel plays: its own duplicate of a static wave, or the
  // streaming wave's own buffer (never released by the channel).
  platform::SoundBuffer* Buffer() const { return buffer_; }
  TDDSDGenWave* Wave = nullptr;
  bool StreamBound = false;
  int32_t Volume = 0;

  void setWaveData(TDDSDGenWave* wave);
  void Play();
  void PlayLooping();
  void Stop();
  void SetVolume(int32_t volume);
  uint32_t GetStatus() const;  // bit 0 = playing; 0 without a buffer
  void SetPosition(int32_t position);

 private:
  platform::SoundBuffer* buffer_ = nullptr;
  std::unique_ptr<platform::SoundBuffer> own_;
};

// Polls a streaming wave's play cursor every 10 ms and asks for the half the
// cursor has left to be refilled.
class TDDSDNotifyThread {
 public:
  explicit TDDSDNotifyThread(TDDSDGenWave& wave);
  ~TDDSDNotifyThread();  // terminates and waits

  TDDSDGenWave& Wave;
  bool RefillSecondHalf = false;
  bool SecondHalfRequested = false;
  bool FirstHalfRequested = false;

  // One poll (the thread's loop does this every 10 ms; tests call it after
  // moving the mixer on). Polls are serialised.
  void PollPosition();
  void Terminate();
  void WaitFor();

 private:
  friend class TDDSDGenWave;
  void Execute();
  std::mutex pollLock_;
  std::mutex sleepLock_;
  std::condition_variable wake_;
  bool terminated_ = false;
  uint32_t seenGeneration_ = 0;
  std::thread thread_;
};

class TDDSDGenWave {
 public:
  // The refill request: (Sender, Channel, Offset, Length).
  using TNotifyEvent = std::function<void(TDDSDGenWave&, TDDSDChannel*, uint32_t, uint32_t)>;

  virtual ~TDDSDGenWave();  // ends the refill thread before the buffer goes
  TDDSDGenWave(const TDDSDGenWave&) = delete;
  TDDSDGenWave& operator=(const TDDSDGenWave&) = delete;

  std::unique_ptr<platform::SoundBuffer> Buffer;
  TWaveFormat Format;
  uint32_t Bytes = 0;
  TDDSD& Sound;
  bool Streaming = false;
  uint32_t Half = 0;
  std::unique_ptr<TDDSDNotifyThread> NotifyThread;
  std::atomic<TDDSDChannel*> Channel{nullptr};

  void SetOnNotify(TNotifyEvent handler);
  // Writes Len bytes at Offset, wrapping past the end of the buffer.
  void WriteData(uint32_t offset, const void* src, uint32_t len);
  void DoNotify();

  // Starting or stopping the stream's channel makes every refill request
  // decided before it stale; a refill handler asks RequestIsCurrent under its
  // own lock before it writes.
  void ResetNotify() { generation_.fetch_add(1); }
  uint32_t Generation() const { return generation_.load(); }
  bool RequestIsCurrent() const { return request_.load() == generation_.load(); }

 protected:
  explicit TDDSDGenWave(TDDSD& sound) : Sound(sound) {}
  void LoadWAV(bool use3D, const std::string& fileName);
  void CreateStream(int rate, int bits, bool stereo, uint32_t bytes, bool use3D, bool streaming);

 private:
  friend class TDDSDNotifyThread;
  TNotifyEvent onNotify_;
  std::atomic<uint32_t> generation_{0};
  std::atomic<uint32_t> request_{0};
};

class TDDSDWaveData : public TDDSDGenWave {
 public:
  // A static wave from a RIFF WAV file; on any failure (reported) it has no buffer.
  TDDSDWaveData(TDDSD& sound, const std::string& fileName);
  // A streaming wave with its refill thread running.
  static std::unique_ptr<TDDSDWaveData> CreateStream(TDDSD& sound, int rate, int bits, bool stereo,
                                                     uint32_t bytes);

 private:
  explicit TDDSDWaveData(TDDSD& sound) : TDDSDGenWave(sound) {}
};

// The WAV reader, on the bytes of a file: the format and the sample data.
// Empty error = success; otherwise the text that follows the file name in the report.
struct TWavContents {
  TWaveFormat Format;
  size_t DataOffset = 0;
  uint32_t DataBytes = 0;  // capped at the bytes present, whole frames
  std::string Error;
};
TWavContents ParseWav(const std::vector<uint8_t>& file);

// The largest sound file the game reads: 8 MB for a WAV file, twenty times
// the largest it ships, and 16 MB for a tune (Ogg Vorbis), forty times the
// largest it ships (419 KB), room for a chain of 32 links of it. A larger
// file is a damaged sound and is not read at all (platform::ReadWholeFile).
inline constexpr uint64_t kMaxSoundFileBytes = uint64_t{8} << 20;
inline constexpr uint64_t kMaxTuneFileBytes = uint64_t{16} << 20;
