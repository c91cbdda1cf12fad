#include "sound_input/ZaruVU.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "framework/SceneProtocol.h"
#include "framework/TextFormat.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"

namespace {
// A decoder hole is skipped this many times in a row before the data counts as ended.
constexpr int kHoleRetries = 8;

const uint8_t* Zeros() {
  static const std::array<uint8_t, TZaruVUSoundChannel::kStreamBytes> zeros{};
  return zeros.data();
}
bool FormatPlays(const TStreamDecoder& decoder) { return ::FormatPlays(decoder.Channels(), decoder.Rate()); }

// A tune or a sound (What) whose file is at fault plays silent, and says so
// in one line at each load: the file, how it is at fault, and why.
void ReportSilentSound(const std::string& path, const char* fault, const std::string& why, const char* what) {
  std::fprintf(stderr, "%s %s (%s): the %s plays silent.\n", path.c_str(), fault, why.c_str(), what);
  std::fflush(stderr);
}
// What it holds is damaged, or its size is past the cap.
void ReportDamaged(const std::string& path, const std::string& why, const char* what = "tune") {
  ReportSilentSound(path, "is damaged", why, what);
}
// The file itself cannot be read: it is no regular file (a folder, a FIFO, a
// device), or the game may not open it.
void ReportUnreadable(const std::string& path, uint64_t maxBytes, const char* what = "tune") {
  ReportSilentSound(path, "cannot be read", platform::UnreadableFileCause(path, maxBytes), what);
}

// The name is there as something else than a file (a device, a FIFO, a folder).
bool TakenByOther(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}
}  // namespace

// --------------------------------------------------------- TZaruVUSoundChannel

TZaruVUSoundChannel::TZaruVUSoundChannel(TDDSD& sound) : Sound(sound) {}

TZaruVUSoundChannel::~TZaruVUSoundChannel() { ReleaseData(ChannelIndex); }

TDDSDChannel* TZaruVUSoundChannel::BoundChannel() const {
  if (ChannelIndex < 0 || static_cast<uint32_t>(ChannelIndex) >= Sound.ChannelCount) return nullptr;
  return Sound.GetChannel(ChannelIndex);
}

void TZaruVUSoundChannel::ReleaseData(int channelIndex) {
  {
    std::lock_guard g(lock_);
    if (channelIndex >= 0 && static_cast<uint32_t>(channelIndex) < Sound.ChannelCount)
      if (TDDSDChannel* ch = Sound.GetChannel(channelIndex)) {
        if (ch->GetStatus() & platform::kStatusPlaying) ch->Stop();
        ch->setWaveData(nullptr);
      }
    unloading_ = true;
  }
  // Without the lock: a refill waiting for it sees unloading_ and returns, and
  // the thread ends with the wave; only then does the decoder go.
  Wave.reset();
  decoder_.reset();
  std::vector<uint8_t>().swap(pcm_);
  unloading_ = false;
  dataEnded_ = false;
  tune_ = {};
  silentTune_ = false;
  tunePos_ = 0;
  fromTune_ = false;
  IsOgg = false;
  Looping = false;
}

void TZaruVUSoundChannel::FailLoad(int channelIndex) {
  Loaded = false;
  ReleaseData(channelIndex);
  ChannelIndex = -1;
}

bool TZaruVUSoundChannel::Load(int channelIndex) {
  RestartCount = 0;
  if (!platform::FileExists(FileName)) {
    std::string ogg = platform::ChangeFileExt(FileName, ".ogg");
    if (!platform::FileExists(ogg)) {
      // A tune that is there as something else is said, and so is the sound
      // when its own name is and no tune is beside it; one that is not
      // there at all is a silent slot.
      const std::string tune = platform::ResolveFile(ogg), sound = platform::ResolveFile(FileName);
      if (TakenByOther(tune))
        ReportUnreadable(tune, kMaxTuneFileBytes);
      else if (sound != tune && TakenByOther(sound))
        ReportUnreadable(sound, kMaxSoundFileBytes, "sound");
      FailLoad(channelIndex);
      return false;
    }
    FileName = ogg;
  }
  // The channel lets go of the previous wave before that is freed.
  ReleaseData(channelIndex);
  try {
    std::string ext = platform::ExtractFileExt(FileName);
    std::string path = platform::ResolveFile(FileName);
    if (SameTextAscii(ext, ".wav")) {
      Wave = std::make_unique<TDDSDWaveData>(Sound, path);
      // A file the reader refused (reported already) is a silent slot.
      if (Sound.DevicePresent() && !Wave->Buffer) throw EDDSD("");
    } else if (SameTextAscii(ext, ".ogg")) {
      std::vector<uint8_t> image;
      switch (platform::ReadWholeFile(path, image, kMaxTuneFileBytes)) {
        case platform::WholeFileRead::Read: break;
        case platform::WholeFileRead::Missing:
          // Put there as something else since, or unreadable (no permission).
          ReportUnreadable(path, kMaxTuneFileBytes);
          throw EOggDDSDError();
        case platform::WholeFileRead::TooLarge:
          ReportDamaged(path, "larger than " + std::to_string(kMaxTuneFileBytes >> 20) + " MB");
          throw EOggDDSDError();
      }
      std::string why;
      auto decoder = TOggVorbisDecoder::Open(std::move(image), &why);
      if (!decoder) {
        ReportDamaged(path, why);
        throw EOggDDSDError();
      }
      if (!FormatPlays(*decoder)) {
        ReportDamaged(path, std::to_string(decoder->Channels()) + " channels at " +
                                    std::to_string(decoder->Rate()) + " Hz, which do not play");
        throw EOggDDSDError();
      }
      return LoadStream(channelIndex, std::move(decoder));
    } else {
      throw EDDSD("");
    }
    if (TDDSDChannel* ch = Sound.GetChannel(channelIndex)) ch->setWaveData(Wave.get());
    Loaded = true;
    ChannelIndex = channelIndex;
    return true;
  } catch (...) {
    FailLoad(channelIndex);
    return false;
  }
}

bool TZaruVUSoundChannel::LoadStream(int channelIndex, std::unique_ptr<TStreamDecoder> decoder) {
  RestartCount = 0;
  ReleaseData(channelIndex);
  try {
    if (!FormatPlays(*decoder)) throw EOggDDSDError();
    IsOgg = true;
    decoder_ = std::move(decoder);
    Wave = TDDSDWaveData::CreateStream(Sound, decoder_->Rate(), 16, decoder_->Channels() > 1, kStreamBytes);
    pcm_.assign(kStreamBytes, 0);
    Wave->WriteData(0, pcm_.data(), kStreamBytes);
    Wave->SetOnNotify([this](TDDSDGenWave& sender, TDDSDChannel* channel, uint32_t offset, uint32_t length) {
      std::lock_guard g(lock_);
      // A request decided before the last start or stop would write stale data.
      if (unloading_ || !sender.RequestIsCurrent()) return;
      FillStream(sender, channel, offset, length);
    });
    if (TDDSDChannel* ch = Sound.GetChannel(channelIndex)) ch->setWaveData(Wave.get());
    Loaded = true;
    ChannelIndex = channelIndex;
    return true;
  } catch (...) {
    FailLoad(channelIndex);
    return false;
  }
}

void TZaruVUSoundChannel::LoadCopy(int channelIndex, TDDSDWaveData* wave) {
  RestartCount = 0;
  ReleaseData(channelIndex);
  TDDSDChannel* ch = Sound.GetChannel(channelIndex);
  Loaded = false;
  ChannelIndex = channelIndex;
  if (!ch) {
    ChannelIndex = -1;
    return;
  }
  // A further copy of a streamed sound stays silent: the stream's one buffer
  // belongs to the first copy and goes with it.
  if (wave && wave->Streaming) {
    ChannelIndex = -1;
    return;
  }
  try {
    ch->setWaveData(wave);
  } catch (...) {
    ChannelIndex = -1;
  }
}

void TZaruVUSoundChannel::SetVolume(int32_t volume) {
  if (TDDSDChannel* ch = BoundChannel()) ch->SetVolume(volume);
}

void TZaruVUSoundChannel::Start(bool loop) {
  TDDSDChannel* ch = BoundChannel();
  if (!ch) return;
  std::lock_guard g(lock_);
  ch->Stop();
  Looping = loop && IsOgg;
  EndOfStream = false;
  if (IsOgg && Wave && decoder_) {
    Rewind(true);
    ch->SetPosition(0);
    FillStream(*Wave, ch, 0, kHalf);
    // A stream buffer always loops; the data decides when it ends.
    ch->PlayLooping();
  } else if (loop) {
    ch->PlayLooping();
  } else {
    ch->Play();
  }
}

void TZaruVUSoundChannel::Play() { Start(false); }
void TZaruVUSoundChannel::PlayLoop() { Start(true); }

void TZaruVUSoundChannel::Stop() {
  std::lock_guard g(lock_);
  if (TDDSDChannel* ch = BoundChannel()) ch->Stop();
  RestartCount = 0;
  EndOfStream = true;
}

bool TZaruVUSoundChannel::Playing() const {
  TDDSDChannel* ch = BoundChannel();
  return ch && (ch->GetStatus() & platform::kStatusPlaying) != 0;
}

void TZaruVUSoundChannel::Unload() {
  ReleaseData(ChannelIndex);
  Name.clear();
  FileName.clear();
  Group.clear();
  First = false;
  Copies = 0;
  Instance = 0;
  SlotIndex = -1;
  Loaded = false;
  ChannelIndex = -1;
  RestartCount = 0;
  EndOfStream = false;
}

long TZaruVUSoundChannel::ReadDecoder(uint8_t* dst, uint32_t len) {
  if (dataEnded_) return 0;
  for (int tries = 0; tries < kHoleRetries; ++tries) {
    long r = decoder_->Read(dst, static_cast<int>(len));
    if (r == TStreamDecoder::kDecodeHole) continue;
    if (r < 0) break;
    return std::min<long>(r, static_cast<long>(len));
  }
  // A decoding error, or hole after hole, ends the data until the next rewind.
  dataEnded_ = true;
  return 0;
}

void TZaruVUSoundChannel::Rewind(bool raw) {
  dataEnded_ = false;
  fromTune_ = false;
  if (raw) {
    silentTune_ = false;  // a start reads the tune afresh
    decoder_->RawSeek(0);
  } else {
    decoder_->TimeSeek(0.0);
  }
}

void TZaruVUSoundChannel::LoopToStart() {
  if (tune_.empty()) {
    Rewind(false);
    return;
  }
  fromTune_ = true;
  tunePos_ = 0;
}

void TZaruVUSoundChannel::FillFromTune(TDDSDGenWave& wave, uint32_t offset, uint32_t len) {
  const size_t tune = tune_.size();
  for (uint32_t done = 0; done < len;) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(tune - tunePos_, len - done));
    std::memcpy(pcm_.data() + done, tune_.data() + tunePos_, n);
    done += n;
    tunePos_ = (tunePos_ + n) % tune;
  }
  wave.WriteData(offset, pcm_.data(), len);
}

void TZaruVUSoundChannel::WriteZeros(TDDSDGenWave& wave, uint32_t offset, uint32_t len) {
  if (len > 0) wave.WriteData(offset, Zeros(), len);
}

void TZaruVUSoundChannel::FillStream(TDDSDGenWave& sender, TDDSDChannel* channel, uint32_t offset,
                                     uint32_t length) {
  std::lock_guard g(lock_);
  if (!decoder_ || pcm_.size() < kStreamBytes) return;
  length = std::min(length, kStreamBytes);
  bool rewound = false;  // the decoder has just gone back to the start of the data
  while (length > 0) {
    if (fromTune_) {
      FillFromTune(sender, offset, length);
      EndOfStream = false;
      return;
    }
    uint32_t got = 0;
    while (got < length && !silentTune_) {
      long r = ReadDecoder(pcm_.data() + got, length - got);
      if (r <= 0) break;
      got += static_cast<uint32_t>(r);
    }
    if (got == length) {
      sender.WriteData(offset, pcm_.data(), got);
      EndOfStream = false;
      return;
    }
    if (got > 0) {
      EndOfStream = false;
      sender.WriteData(offset, pcm_.data(), got);
      if (Looping) {
        // Read from its beginning to its end inside one refill, the data is
        // the whole tune: it is kept, and plays on from memory instead of
        // sending the decoder back to the start every few bytes.
        if (rewound && tune_.empty()) tune_.assign(pcm_.begin(), pcm_.begin() + got);
        // The stream runs on seamlessly from its beginning.
        LoopToStart();
        rewound = true;
        offset = (offset + got) % kStreamBytes;
        length -= got;
        continue;
      }
      WriteZeros(sender, (offset + got) % kStreamBytes, length - got);
      return;
    }
    if (Looping) {
      if (rewound || silentTune_) {
        // Nothing even from the beginning: an empty stream plays silence,
        // and is not read through again until it starts again.
        silentTune_ = true;
        WriteZeros(sender, offset, length);
        return;
      }
      LoopToStart();
      rewound = true;
      continue;
    }
    WriteZeros(sender, offset, kHalf);
    if (!EndOfStream) {
      EndOfStream = true;
      return;
    }
    // The half before was silent already: stop, rewind, and leave the buffer silent.
    if (channel) channel->Stop();
    Rewind(false);
    WriteZeros(sender, offset, kStreamBytes);
    EndOfStream = false;
    return;
  }
}

// --------------------------------------------------------------------- TZaruVU

TZaruVU::TZaruVU(TDDIDEX& input, TDDSD& sound, std::string soundDir, std::string libDir)
    : Input(input), Sound(sound), SoundDir(std::move(soundDir)), LibDir(std::move(libDir)) {
  if (!LoadOggLibraries(LibDir)) throw EOggDDSDError();
  Sound.SetPrimaryFormat(44100, 16, true);
  for (uint32_t i = 0; i < Sound.ChannelCount; ++i) slots_.push_back(std::make_unique<TZaruVUSoundChannel>(Sound));
}

TZaruVU::~TZaruVU() {
  UnloadAll();
  slots_.clear();
}

bool TZaruVU::LoadOggLibraries(const std::string&) { return true; }

int TZaruVU::AllocSlot(const std::string& name, const std::string& fileName, int instance, int copies) {
  for (int i = 0; i < SlotCount(); ++i) {
    TZaruVUSoundChannel& s = *slots_[i];
    if (!s.Name.empty()) continue;
    s.Name = name;
    s.FileName = fileName;
    s.Instance = instance;
    s.First = instance == 0;
    s.Copies = copies;
    s.SlotIndex = i;
    s.Loaded = false;
    return i;
  }
  return -1;
}

int TZaruVU::LoadSoundEx(const std::string& name, const std::string& fileName, int copies, int volume,
                         const std::string& group, bool force) {
  if (!force) {
    int found = FindSound(name);
    if (found >= 0) return found;
  }
  int first = -1;
  for (int k = 0; k < copies; ++k) {
    int i = AllocSlot(name, fileName, k, copies);
    if (i < 0) break;
    TZaruVUSoundChannel& s = *slots_[i];
    if (k == 0) {
      first = i;
      s.Load(i);
    } else {
      s.LoadCopy(i, first >= 0 ? slots_[first]->Wave.get() : nullptr);
    }
    s.SetVolume(volume);
    s.Group = group;
  }
  return first;
}

int TZaruVU::LoadSound(const std::string& name, const std::string& fileName, int copies, int volume,
                       const std::string& group) {
  return LoadSoundEx(name, fileName, copies, volume, group, false);
}

int TZaruVU::LoadSoundNoGroup(const std::string& name, const std::string& fileName, int copies) {
  return LoadSoundEx(name, fileName, copies, 0, "", false);
}

int TZaruVU::PlaySound(const std::string& name) { return StartSound(name, false); }
int TZaruVU::PlayLoop(const std::string& name) { return StartSound(name, true); }

int TZaruVU::StartSound(const std::string& name, bool loop) {
  int first = FindSound(name);
  if (first < 0) return -1;
  int best = first;
  int bestCount = slots_[first]->RestartCount;
  auto start = [&](TZaruVUSoundChannel& s) {
    if (loop)
      s.PlayLoop();
    else
      s.Play();
  };
  const int copies = slots_[first]->Copies;
  for (int i = 0; i < copies; ++i) {
    int s = FindCopy(name, i);
    if (s < 0) continue;
    TZaruVUSoundChannel& slot = *slots_[s];
    if (!slot.Playing()) {
      slot.RestartCount = 0;
      start(slot);
      return s;
    }
    if (slot.RestartCount < bestCount) {
      best = s;
      bestCount = slot.RestartCount;
    }
  }
  TZaruVUSoundChannel& b = *slots_[best];
  ++b.RestartCount;
  start(b);
  return best;
}

void TZaruVU::StopSound(const std::string& name) {
  int first = FindSound(name);
  if (first < 0) return;
  const int copies = slots_[first]->Copies;
  for (int i = 0; i < copies; ++i)
    if (int s = FindCopy(name, i); s >= 0) slots_[s]->Stop();
}

void TZaruVU::StopAll() {
  for (auto& s : slots_) s->Stop();
}

void TZaruVU::StopSlot(int index) {
  if (TZaruVUSoundChannel* s = Slots(index)) s->Stop();
}

void TZaruVU::UnloadSound(const std::string& name) {
  int first = FindSound(name);
  if (first < 0) return;
  const int copies = slots_[first]->Copies;
  for (int i = 0; i < copies; ++i)
    if (int s = FindCopy(name, i); s >= 0) slots_[s]->Unload();
}

void TZaruVU::UnloadGroup(const std::string& group) {
  for (auto& s : slots_)
    if (s->Group == group) s->Unload();
}

void TZaruVU::UnloadAll() {
  for (auto& s : slots_) s->Unload();
}

int TZaruVU::IsPlaying(const std::string& name) const {
  if (name.empty()) return -1;
  for (int i = 0; i < SlotCount(); ++i)
    if (slots_[i]->Name == name && slots_[i]->Playing()) return i;
  return -1;
}

int TZaruVU::FindSound(const std::string& name) const {
  if (name.empty()) return -1;
  for (int i = 0; i < SlotCount(); ++i)
    if (slots_[i]->Name == name) return i;
  return -1;
}

int TZaruVU::FindCopy(const std::string& name, int instance) const {
  if (name.empty()) return -1;
  for (int i = 0; i < SlotCount(); ++i)
    if (slots_[i]->Name == name && slots_[i]->Instance == instance) return i;
  return -1;
}

TZaruVUSoundChannel* TZaruVU::Slots(int index) const {
  if (index < 0 || index >= SlotCount()) return nullptr;
  return slots_[index].get();
}

void TZaruVU::ReadDevices() { Input.Poll({kDeviceJoystick0, kDeviceKeyboard}); }

void TZaruVU::PollInput() {
  ReadDevices();
  if (!Input.ButtonDown(0)) LatchA = true;
  if (!Input.ButtonDown(1)) LatchB = true;
}

void TZaruVU::PollInput8() {
  PollInput();
  DirectionMode = 1;
}

void TZaruVU::PollInput4() {
  PollInput();
  DirectionMode = 0;
}

void TZaruVU::ResetInput() {
  // From the state last read: a press that began since then is still new at
  // the next read.
  LatchA = !Input.ButtonDown(0);
  LatchB = !Input.ButtonDown(1);
}

bool TZaruVU::ButtonA() const { return Input.ButtonDown(0); }
bool TZaruVU::ButtonB() const { return Input.ButtonDown(1); }
bool TZaruVU::ButtonAPushed() const { return Input.ButtonDown(0) && LatchA; }

int TZaruVU::GetDirection() const {
  TDDIDDirections d = Input.GetDirections();
  const int sx = d.X, sy = d.Y;
  if (DirectionMode == 0) {
    if (std::abs(sx) + std::abs(sy) != 1) return kdNone;
    if (sx < 0) return kdLeft;
    if (sx > 0) return kdRight;
    return sy < 0 ? kdUp : kdDown;
  }
  if (DirectionMode == 1) {
    static constexpr int kTable[3][3] = {{kdUpLeft, kdUp, kdUpRight},
                                         {kdLeft, kdNone, kdRight},
                                         {kdDownLeft, kdDown, kdDownRight}};
    return kTable[sy + 1][sx + 1];
  }
  return kdNone;
}

bool TZaruVU::IsLeft() const { return Input.GetDirections().X < 0; }
bool TZaruVU::IsRight() const { return Input.GetDirections().X > 0; }
bool TZaruVU::IsUp() const { return Input.GetDirections().Y < 0; }
bool TZaruVU::IsDown() const { return Input.GetDirections().Y > 0; }
