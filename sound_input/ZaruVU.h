#pragma once
// The sound-and-input manager: the one way the game plays sounds and reads
// its controls.
//
// Sounds are loaded once under a short name into numbered slots (slot i plays
// on channel i), with a number of copies so an effect can overlap itself, a
// volume and an optional group; they are played once or looped by name,
// stopped by name or all together, and released by name, by group or all.
// A file is taken as WAV when it exists, else the same name with ".ogg" is
// streamed. Input is the first joystick and the keyboard read as one: a
// direction code (four- or eight-way, the kd codes of framework/SceneProtocol.h)
// and buttons A and B, with a newly-pressed test for A.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sound_input/Ddidex.h"
#include "sound_input/OggStream.h"
#include "sound_input/ddsd.h"

// One sound slot.
class TZaruVUSoundChannel {
 public:
  static constexpr uint32_t kStreamBytes = 176400;  // a streamed sound's ring buffer
  static constexpr uint32_t kHalf = kStreamBytes / 2;

  explicit TZaruVUSoundChannel(TDDSD& sound);
  ~TZaruVUSoundChannel();
  TZaruVUSoundChannel(const TZaruVUSoundChannel&) = delete;
  TZaruVUSoundChannel& operator=(const TZaruVUSoundChannel&) = delete;

  TDDSD& Sound;
  std::string Name;      // empty = free
  std::string FileName;  // replaced by the ".ogg" name when that one is used
  bool First = false;    // holds copy 0 and owns the loaded data
  int32_t Copies = 0;
  int32_t SlotIndex = -1;
  int32_t Instance = 0;
  std::unique_ptr<TDDSDWaveData> Wave;  // first copy only
  bool Loaded = false;
  int32_t ChannelIndex = -1;  // -1 = unbound: plays nothing, never playing
  int32_t RestartCount = 0;
  std::string Group;
  // Streaming state.
  bool Looping = false;
  bool IsOgg = false;
  bool EndOfStream = false;

  // The first copy: loads FileName (WAV, or the ".ogg" of the same name) and
  // binds channel channelIndex to it. False when nothing could be loaded.
  bool Load(int channelIndex);
  // A further copy: plays the first copy's wave on its own channel.
  void LoadCopy(int channelIndex, TDDSDWaveData* wave);
  // The streaming set-up over a decoder (the Ogg branch of Load; tests pass
  // their own decoder).
  bool LoadStream(int channelIndex, std::unique_ptr<TStreamDecoder> decoder);
  void SetVolume(int32_t volume);
  void Play();
  void PlayLoop();
  void Stop();
  void Unload();
  bool Playing() const;
  // The refill of one range of the stream buffer (the refill thread's
  // request, or the first half when a start fills it).
  void FillStream(TDDSDGenWave& sender, TDDSDChannel* channel, uint32_t offset, uint32_t length);

 private:
  TDDSDChannel* BoundChannel() const;
  void Start(bool loop);
  void FailLoad(int channelIndex);
  long ReadDecoder(uint8_t* dst, uint32_t len);
  void WriteZeros(TDDSDGenWave& wave, uint32_t offset, uint32_t len);
  // Stops and unbinds the channel, ends the refill thread, frees the wave and the decoder.
  void ReleaseData(int channelIndex);
  void Rewind(bool raw);
  // A looping stream's way back to its beginning: the kept tune when there is
  // one, else the decoder.
  void LoopToStart();
  // Len bytes of the kept tune from where it was left, written at offset.
  void FillFromTune(TDDSDGenWave& wave, uint32_t offset, uint32_t len);

  std::recursive_mutex lock_;  // serialises the refill thread with play, stop and unload
  std::unique_ptr<TStreamDecoder> decoder_;
  std::vector<uint8_t> pcm_;
  bool unloading_ = false;
  bool dataEnded_ = false;
  // A tune shorter than a refill, decoded once from its beginning to its end
  // (empty: not known), where the next byte comes from, and whether the
  // stream plays from it now.
  std::vector<uint8_t> tune_;
  size_t tunePos_ = 0;
  bool fromTune_ = false;
  bool silentTune_ = false;  // since the start, read from its beginning to its end, it gave nothing
};

class TZaruVU {
 public:
  // Sets the sound device to 44,100 Hz, 16-bit stereo and makes one slot per
  // channel. The Ogg Vorbis decoder is linked in, so libDir is only kept.
  TZaruVU(TDDIDEX& input, TDDSD& sound, std::string soundDir, std::string libDir);
  ~TZaruVU();  // unloads every sound
  TZaruVU(const TZaruVU&) = delete;
  TZaruVU& operator=(const TZaruVU&) = delete;

  TDDIDEX& Input;
  TDDSD& Sound;
  uint8_t DirectionMode = 0;  // 0 four directions, 1 eight
  std::string SoundDir, LibDir;
  bool LatchA = false, LatchB = false;  // the button was seen up since the last ResetInput

  // Always true: the decoder is part of the program.
  static bool LoadOggLibraries(const std::string& dir);

  // Sounds. Results are slot indexes, -1 = none. A name already loaded gives
  // its first slot and changes nothing (unless force).
  int LoadSoundEx(const std::string& name, const std::string& fileName, int copies, int volume,
                  const std::string& group, bool force);
  int LoadSound(const std::string& name, const std::string& fileName, int copies, int volume,
                const std::string& group);
  int LoadSoundNoGroup(const std::string& name, const std::string& fileName, int copies);
  int PlaySound(const std::string& name);  // once
  int PlayLoop(const std::string& name);
  // A copy that is not playing, else the one restarted least often, is started.
  int StartSound(const std::string& name, bool loop);
  void StopSound(const std::string& name);
  void StopAll();
  void StopSlot(int index);
  void UnloadSound(const std::string& name);
  void UnloadGroup(const std::string& group);
  void UnloadAll();
  int IsPlaying(const std::string& name) const;  // first playing slot of the name, else -1
  int FindSound(const std::string& name) const;
  int FindCopy(const std::string& name, int instance) const;
  TZaruVUSoundChannel* Slots(int index) const;
  int SlotCount() const { return static_cast<int>(slots_.size()); }

  // Input. PollInput reads the devices (the window calls it on every pass of
  // its loop); the 8 and 4 forms also set the direction mode.
  void PollInput();
  void PollInput8();
  void PollInput4();
  // Ends a frame's input handling: the latches follow the state last read.
  void ResetInput();
  bool ButtonA() const;
  bool ButtonB() const;
  bool ButtonAPushed() const;  // A is down and was up at the last reset or at a read since
  int GetDirection() const;    // a kd code
  bool IsLeft() const;
  bool IsRight() const;
  bool IsUp() const;
  bool IsDown() const;

 private:
  int AllocSlot(const std::string& name, const std::string& fileName, int instance, int copies);
  void ReadDevices();
  std::vector<std::unique_ptr<TZaruVUSoundChannel>> slots_;
};
