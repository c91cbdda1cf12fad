#pragma once
// The sound slot the game loads a sound into, on a mixer without a device
// that the target moves on by hand.
#include "sound_input/ZaruVU.h"
#include "sound_input/ddsd.h"
#include "tests/fuzz/FuzzFiles.h"

namespace fuzz {
// Made once and never freed: it outlives every slot, up to the fuzzer's exit.
inline TDDSD& ManualSound() {
  static TDDSD* sound = [] {
    auto* s = new TDDSD;
    s->Device = TDDSDDevice::Manual;
    s->ChannelCount = 1;
    s->Loaded();
    return s;
  }();
  return *sound;
}

// Loads the file into a slot as the game does, plays it and mixes a few
// blocks of output; a streamed sound has its halves refilled in turn.
inline void LoadAndPlay(const std::string& FileName) {
  TDDSD& sound = ManualSound();
  TZaruVUSoundChannel slot(sound);
  slot.Name = "fuzz";
  slot.FileName = FileName;
  slot.Copies = 1;
  slot.First = true;
  slot.SlotIndex = 0;
  if (!slot.Load(0)) return;
  slot.PlayLoop();
  std::vector<int16_t> out(2 * 4096);
  for (int block = 0; block < 8; ++block) {
    sound.Mixer()->Render(out.data(), 4096);
    if (slot.IsOgg && slot.Wave)
      slot.FillStream(*slot.Wave, sound.GetChannel(0), (block % 2) * TZaruVUSoundChannel::kHalf,
                      TZaruVUSoundChannel::kHalf);
  }
  slot.Stop();
}
}  // namespace fuzz
