/*
 * Plays waves through a platform mixer, on channels that each drive one buffer at a time. A plain
 * wave is duplicated for the channel it is bound to, while a streaming wave lends its own buffer,
 * so the channel has to let go before that wave is freed. A streaming wave also runs a thread that
 * polls the cursors and has a handler refill the half not being played. Starts and stops change
 * the wave's generation, which marks earlier refill requests as stale. What a failure does depends
 * on option flags shared by the whole program.
 */
#include "sound_input/ddsd.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "framework/TextFormat.h"
#include "platform/Faults.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"
#include "sound_input/DebugReport.h"

namespace {
// One set of flags serves every TDDSD object, so the last SetDebugOption wins. Atomic because
// refill threads read it too, through WriteData's error check.
std::atomic<unsigned> unitFlags{dsoHaltOnError};
TDebugLog ddsdLog{"ddsd.debug"};

platform::PcmFormat ToPcm(const TWaveFormat& f) {
  return platform::PcmFormat{f.Channels, static_cast<int>(f.SamplesPerSec), f.BitsPerSample};
}

// The caller makes sure four bytes are there. The top byte is widened to unsigned first, since
// 0x80 or more shifted as an int would run into the sign bit.
uint32_t ReadLE32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t ReadLE16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Finds the chunk id in [from, end): its data offset and its declared size.
bool FindChunk(const std::vector<uint8_t>& b, size_t from, size_t end, const char* id, size_t& data,
               uint32_t& size) {
  size_t at = from;
  while (at + 8 <= end) {
    uint32_t sz = ReadLE32(b, at + 4);
    if (std::memcmp(&b[at], id, 4) == 0) {
      data = at + 8;
      size = sz;
      return true;
    }
    // Chunk bodies are padded to an even length: from 12, a size of 5 puts the next header at 12 +
    // 8 + 5 + 1 = 26. The sum is 64-bit so that a huge size cannot wrap and send the search
    // backwards.
    uint64_t next = static_cast<uint64_t>(at) + 8 + sz + (sz & 1);
    if (next > end) return false;
    at = static_cast<size_t>(next);
  }
  return false;
}
}  // namespace

// Logs before it throws, so both options can act on one message. With neither set it simply
// returns, and callers must handle the failure themselves.
void DDSDReportError(const std::string& message) {
  unsigned flags = unitFlags.load();
  if (flags & dsoDebugMessage) WriteDebugLine(ddsdLog, message);
  if (flags & dsoExceptOnError) throw EDDSD(message);
}

// Under dsoExceptOnError the throw leaves before the halt is considered. With neither option set
// this returns even for a failure, so callers still test their buffer or lock afterwards.
void DDSDCheckResult(uint32_t code, const std::string& message) {
  if (code == 0) return;
  std::string m = WithErrorCode(message, code);
  DDSDReportError(m);
  if (unitFlags.load() & dsoHaltOnError) HaltProgram(m);
}

// ----------------------------------------------------------------------- TDDSD

TDDSD::TDDSD() { SetDebugOption(dsoHaltOnError); }

TDDSD::~TDDSD() {
  channels_.clear();
  mixer_.reset();
}

void TDDSD::SetDebugOption(unsigned options) {
  debugOption_ = options;
  unitFlags.store(options);
}

void TDDSD::Loaded() {
  SetDebugOption(debugOption_);
  InitializeSound();
}

// Destroys the old channels before the new ones are made, so pointers from GetChannel do not
// survive a second call. Channels exist even without a device; they stay unbound and their calls
// do nothing.
void TDDSD::InitializeSound() {
  channels_.clear();
  mixer_.reset();
  for (uint32_t i = 0; i < ChannelCount; ++i) channels_.push_back(std::make_unique<TDDSDChannel>(*this));
  switch (Device) {
    case TDDSDDevice::System: mixer_ = platform::Mixer::Open(); break;
    case TDDSDDevice::Manual: mixer_ = platform::Mixer::CreateManual(); break;
    case TDDSDDevice::None: break;
  }
  // No device is no report: the game is silent.
  devicePresent_ = mixer_ != nullptr;
}

// Checks against the channels actually made, so every index is refused before InitializeSound has
// run. Null comes back only when the options neither throw nor halt.
TDDSDChannel* TDDSD::GetChannel(int index) {
  if (index >= 0 && static_cast<uint32_t>(index) < channels_.size()) return channels_[index].get();
  std::string m = Format("チャンネル番号%dは無効です、%d～%dの範囲で指定してください",
                         {index, 0, static_cast<long long>(ChannelCount) - 1});
  DDSDReportError(m);
  if (unitFlags.load() & dsoHaltOnError) HaltProgram(m);
  return nullptr;
}

void TDDSD::SetPrimaryFormat(int rate, int bits, bool stereo) {
  if (!devicePresent_) return;
  platform::PcmFormat f{stereo ? 2 : 1, rate, bits};
  DDSDCheckResult(mixer_->SetOutputFormat(f), "プライマリ・バッファのフォーマットの設定に失敗しました");
}

// ---------------------------------------------------------------- TDDSDChannel

TDDSDChannel::~TDDSDChannel() = default;

void TDDSDChannel::setWaveData(TDDSDGenWave* wave) {
  if (!Sound.DevicePresent()) return;
  if (StreamBound) {
    if (wave == Wave) return;
    // The stream's buffer lives on in its wave, so it must be stopped here; a duplicate just goes
    // with own_.
    if (buffer_) buffer_->Stop();
    buffer_ = nullptr;
  } else {
    own_.reset();
    buffer_ = nullptr;
  }
  if (!wave) {
    Wave = nullptr;
    StreamBound = false;
    return;
  }
  if (wave->Streaming) {
    buffer_ = wave->Buffer.get();
    // Tells the wave which channel to pass to its refill handler.
    wave->Channel.store(this);
  } else {
    if (wave->Buffer) own_ = wave->Buffer->Duplicate();
    buffer_ = own_.get();
    if (!own_) {
      // The binding is cleared before the check because the check may throw, and the channel must
      // not be left pointing at a wave it has no buffer for.
      Wave = nullptr;
      StreamBound = false;
      DDSDCheckResult(platform::kAudioNoBuffer, "setWaveData サウンドバッファの複製に失敗しました");
      return;
    }
  }
  StreamBound = wave->Streaming;
  Wave = wave;
}

void TDDSDChannel::Play() {
  if (!buffer_) return;
  // Done before the cursor moves, so that a refill request decided at the old position no longer
  // counts as current.
  if (StreamBound && Wave) Wave->ResetNotify();
  buffer_->SetPosition(0);
  buffer_->Play(false);
}

void TDDSDChannel::PlayLooping() {
  if (!buffer_) return;
  if (StreamBound && Wave) Wave->ResetNotify();
  buffer_->SetPosition(0);
  buffer_->Play(true);
}

void TDDSDChannel::Stop() {
  if (!buffer_) return;
  if (StreamBound && Wave) Wave->ResetNotify();
  buffer_->Stop();
}

// Without a buffer the volume is dropped, and setWaveData does not reapply a stored one, so it is
// set after binding, as LoadSoundEx does.
void TDDSDChannel::SetVolume(int32_t volume) {
  if (!buffer_) return;
  Volume = volume;
  buffer_->SetVolume(volume);
}

uint32_t TDDSDChannel::GetStatus() const { return buffer_ ? buffer_->Status() : 0; }

void TDDSDChannel::SetPosition(int32_t position) {
  if (buffer_ && position >= 0) buffer_->SetPosition(static_cast<uint32_t>(position));
}

// ----------------------------------------------------------- TDDSDNotifyThread

TDDSDNotifyThread::TDDSDNotifyThread(TDDSDGenWave& wave) : Wave(wave) {
  seenGeneration_ = wave.Generation();
  thread_ = std::thread([this] { Execute(); });
}

TDDSDNotifyThread::~TDDSDNotifyThread() {
  Terminate();
  WaitFor();
}

void TDDSDNotifyThread::Terminate() {
  // The flag changes under the lock the sleeper tests it with, so the wake-up cannot slip in
  // between its test and its wait.
  std::lock_guard g(sleepLock_);
  terminated_ = true;
  wake_.notify_all();
}

void TDDSDNotifyThread::WaitFor() {
  // The test allows a second call: the wave's destructor waits first, then this object's own
  // destructor does.
  if (thread_.joinable()) thread_.join();
}

void TDDSDNotifyThread::Execute() {
  for (;;) {
    {
      std::unique_lock l(sleepLock_);
      // A 176,400-byte buffer at 44,100 Hz 16-bit stereo plays a half in 0.5 s, so 10 ms gives
      // about fifty polls per half. The lock is released before polling, so Terminate need not
      // wait for a refill.
      wake_.wait_for(l, std::chrono::milliseconds(10), [this] { return terminated_; });
      if (terminated_) return;
    }
    try {
      PollPosition();
    } catch (const EDDSD&) {
      // A refill that raised (a reported failure under dsoExceptOnError) ends
      // that refill only; the next poll tries again.
    } catch (...) {
      // Anything else (memory, a fault in the decoder) has no answer here: the
      // refills stop and the frame loop ends the program.
      platform::ReportThreadFault();
      return;
    }
  }
}

void TDDSDNotifyThread::PollPosition() {
  std::lock_guard g(pollLock_);
  platform::SoundBuffer* b = Wave.Buffer.get();
  if (!b) return;
  // Read once, before the cursors: if a start or stop follows, the request carries the old number
  // and the handler can refuse it.
  uint32_t gen = Wave.Generation();
  if (gen != seenGeneration_) {
    // The channel was started or stopped since the last poll.
    SecondHalfRequested = false;
    FirstHalfRequested = false;
    seenGeneration_ = gen;
  }
  uint32_t play = 0, write = 0;
  b->GetCursors(play, write);
  // Cursors are unsigned here, so "negative" cannot happen.
  if (play == 0 && write == 0) return;
  bool playing = (b->Status() & platform::kStatusPlaying) != 0;
  if (!playing) {
    SecondHalfRequested = false;
    FirstHalfRequested = false;
    return;
  }
  const uint32_t half = Wave.Half;
  // A half is requested once both cursors are in the other one. With halves of 88,200, play 1,000
  // and write 5,000 ask for the second half; 90,000 and 95,000 ask for the first. While they
  // straddle the middle nothing is asked.
  if (!SecondHalfRequested && play < half && write < half) {
    RefillSecondHalf = true;
    Wave.request_.store(gen);
    Wave.DoNotify();
    // Set only after the handler returns, so a refill that threw is asked for again at the next
    // poll.
    SecondHalfRequested = true;
    FirstHalfRequested = false;
  } else if (!FirstHalfRequested && play > half && write > half) {
    RefillSecondHalf = false;
    Wave.request_.store(gen);
    Wave.DoNotify();
    FirstHalfRequested = true;
    SecondHalfRequested = false;
  }
}

// ---------------------------------------------------------------- TDDSDGenWave

TDDSDGenWave::~TDDSDGenWave() {
  // The thread ends before anything it reads goes: no refill request can
  // reach the buffer after this.
  if (NotifyThread) {
    // Joined before the reset, because reset clears the pointer first and a DoNotify still running
    // reads it to choose the half.
    NotifyThread->Terminate();
    NotifyThread->WaitFor();
  }
  NotifyThread.reset();
  Buffer.reset();
}

void TDDSDGenWave::SetOnNotify(TNotifyEvent handler) {
  if (NotifyThread) {
    // Waits for a running refill, so the handler is not replaced under it. Do not call this while
    // holding a lock the handler takes, or the two threads can block each other.
    std::lock_guard g(NotifyThread->pollLock_);
    onNotify_ = std::move(handler);
  } else {
    onNotify_ = std::move(handler);
  }
}

void TDDSDGenWave::DoNotify() {
  if (!onNotify_) return;
  TDDSDChannel* ch = Channel.load();
  if (NotifyThread && NotifyThread->RefillSecondHalf)
    onNotify_(*this, ch, Half, Bytes - Half);
  else
    onNotify_(*this, ch, 0, Half);
}

void TDDSDGenWave::WriteData(uint32_t offset, const void* src, uint32_t len) {
  if (!Sound.DevicePresent() || !Buffer) return;
  auto lock = Buffer->LockRange(offset, len);
  DDSDCheckResult(lock.Result, "DirectSoundBufferのロックに失敗しました");
  if (!lock) return;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  // A range running past the buffer's end comes in two pieces: 10,000 bytes at 170,000 of 176,400
  // split into 6,400 and 3,600 from the start.
  std::memcpy(lock.Ptr1, s, lock.Len1);
  if (len > lock.Len1 && lock.Ptr2) std::memcpy(lock.Ptr2, s + lock.Len1, std::min(len - lock.Len1, lock.Len2));
}

void TDDSDGenWave::LoadWAV(bool /*use3D*/, const std::string& fileName) {
  if (!Sound.DevicePresent()) return;
  std::vector<uint8_t> bytes;
  switch (platform::ReadWholeFile(platform::ResolveFile(fileName), bytes, kMaxSoundFileBytes)) {
    case platform::WholeFileRead::Read:
      break;
    case platform::WholeFileRead::Missing:
      DDSDReportError(fileName + "が、見つかりません");
      return;
    case platform::WholeFileRead::TooLarge:
      DDSDReportError(fileName + "は、大きすぎます");
      return;
  }
  TWavContents wav = ParseWav(bytes);
  if (!wav.Error.empty()) {
    DDSDReportError(fileName + wav.Error);
    return;
  }
  Format = wav.Format;
  Bytes = wav.DataBytes;
  uint32_t result = platform::kAudioOk;
  // An empty data chunk makes no buffer: a silent wave rather than a failed call.
  if (Bytes > 0) Buffer = Sound.Mixer()->CreateBuffer(ToPcm(Format), Bytes, false, &result);
  if (!Buffer) {
    DDSDReportError(fileName + "サウンドバッファの作成に失敗しました");
    return;
  }
  auto lock = Buffer->LockRange(0, Bytes);
  if (!lock) {
    DDSDReportError(fileName + "LoadWAV中に、サウンドバッファのロックが失敗しました");
    // Dropped so that callers, who test Buffer, see a failed load and not an unfilled buffer.
    Buffer.reset();
    return;
  }
  std::memcpy(lock.Ptr1, bytes.data() + wav.DataOffset, lock.Len1);
  if (lock.Ptr2) std::memcpy(lock.Ptr2, bytes.data() + wav.DataOffset + lock.Len1, lock.Len2);
}

void TDDSDGenWave::CreateStream(int rate, int bits, bool stereo, uint32_t bytes, bool /*use3D*/, bool streaming) {
  // Set even without a device, since LoadCopy relies on Streaming to refuse further copies.
  Streaming = streaming;
  Bytes = bytes;
  if (!Sound.DevicePresent()) return;
  Format.FormatTag = 1;
  Format.Channels = stereo ? 2 : 1;
  Format.SamplesPerSec = static_cast<uint32_t>(rate);
  Format.BlockAlign = static_cast<uint16_t>((Format.Channels * bits) >> 3);
  Format.AvgBytesPerSec = Format.BlockAlign * Format.SamplesPerSec;
  Format.BitsPerSample = static_cast<uint16_t>(bits);
  Format.ExtraSize = 0;
  uint32_t result = platform::kAudioOk;
  Buffer = Sound.Mixer()->CreateBuffer(ToPcm(Format), bytes, streaming, &result);
  DDSDCheckResult(Buffer ? platform::kAudioOk : result, "サウンドバッファの作成に失敗しました");
  if (!Buffer) return;
  if (streaming) {
    Half = Bytes >> 1;
    // Started last, because the thread reads Buffer and Half. Until SetOnNotify supplies a
    // handler, DoNotify does nothing.
    NotifyThread = std::make_unique<TDDSDNotifyThread>(*this);
  }
}

// --------------------------------------------------------------- TDDSDWaveData

TDDSDWaveData::TDDSDWaveData(TDDSD& sound, const std::string& fileName) : TDDSDGenWave(sound) {
  LoadWAV(false, fileName);
}

std::unique_ptr<TDDSDWaveData> TDDSDWaveData::CreateStream(TDDSD& sound, int rate, int bits, bool stereo,
                                                           uint32_t bytes) {
  std::unique_ptr<TDDSDWaveData> w(new TDDSDWaveData(sound));
  // Qualified because the static function of the same name hides the base class's.
  w->TDDSDGenWave::CreateStream(rate, bits, stereo, bytes, false, true);
  return w;
}

// ---------------------------------------------------------------------- WAV

TWavContents ParseWav(const std::vector<uint8_t>& b) {
  TWavContents r;
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    r.Error = "は、WAVEファイルではありません";
    return r;
  }
  // The RIFF size excludes its first 8 bytes, so 36 gives an end of 44. A size beyond the file is
  // cut to the file.
  size_t end = static_cast<size_t>(std::min<uint64_t>(b.size(), 8 + static_cast<uint64_t>(ReadLE32(b, 4))));
  size_t fmt = 0;
  uint32_t fmtSize = 0;
  if (!FindChunk(b, 12, end, "fmt ", fmt, fmtSize)) {
    r.Error = "には、fmtチャンクが有りません";
    return r;
  }
  // The format record is read up to its own size; the rest of the chunk is skipped.
  size_t asked = std::min<uint32_t>(fmtSize, 18);
  size_t present = fmt <= b.size() ? std::min(asked, b.size() - fmt) : 0;
  // A PCM format needs its first 16 bytes.
  if (present < asked || present < 16) {
    r.Error = "のfmtチャンクが不正です";
    return r;
  }
  TWaveFormat& f = r.Format;
  f.FormatTag = ReadLE16(b, fmt);
  f.Channels = ReadLE16(b, fmt + 2);
  f.SamplesPerSec = ReadLE32(b, fmt + 4);
  f.AvgBytesPerSec = ReadLE32(b, fmt + 8);
  f.BlockAlign = ReadLE16(b, fmt + 12);
  f.BitsPerSample = ReadLE16(b, fmt + 14);
  f.ExtraSize = present >= 18 ? ReadLE16(b, fmt + 16) : 0;
  if (f.FormatTag != 1 || (f.Channels != 1 && f.Channels != 2) || (f.BitsPerSample != 8 && f.BitsPerSample != 16) ||
      f.SamplesPerSec < static_cast<uint32_t>(platform::kMinRate) ||
      f.SamplesPerSec > static_cast<uint32_t>(platform::kMaxRate)) {
    r.Error = "のfmtチャンクが不正です";
    return r;
  }
  // Recomputed rather than taken from the file, which also keeps the divisor below from being
  // zero.
  f.BlockAlign = static_cast<uint16_t>(f.Channels * f.BitsPerSample / 8);
  f.AvgBytesPerSec = f.BlockAlign * f.SamplesPerSec;
  uint64_t afterFmt = static_cast<uint64_t>(fmt) + fmtSize + (fmtSize & 1);
  size_t data = 0;
  uint32_t dataSize = 0;
  if (afterFmt > end || !FindChunk(b, static_cast<size_t>(afterFmt), end, "data", data, dataSize)) {
    r.Error = "には、dataチャンクが有りません";
    return r;
  }
  uint64_t avail = data <= b.size() ? b.size() - data : 0;
  uint64_t bytes = std::min<uint64_t>(dataSize, avail);
  // Only whole sample frames are kept: 1,003 bytes of 16-bit stereo become 1,000. The result may
  // be 0 without an error.
  bytes -= bytes % f.BlockAlign;
  r.DataOffset = data;
  r.DataBytes = static_cast<uint32_t>(bytes);
  return r;
}
