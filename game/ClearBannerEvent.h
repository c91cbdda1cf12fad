#pragma once
// The clear banner: when the last enemy is defeated, after a stage-dependent
// delay it freezes play, plays "clear", shows the stage caption over
// " クリア！" in letters filled with moving orange and yellow stripes,
// scatters sparkles, and after a stage-dependent hold asks for the tally.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/GeltoEvents.h"

class TGeltoStageClearLogo : public TGeltoOsaraEvent {
 public:
  enum : uint8_t { phWaiting = 0, phStarting = 1, phShowing = 2 };
  static constexpr TColor kOrange = 0x25AAFF;
  static constexpr TColor kYellow = 0x00FFFF;

  TGeltoStageClearLogo();
  ~TGeltoStageClearLogo() override;

  // 0 the stage caption, 1 " クリア！".
  std::array<std::unique_ptr<TSpriteScreen>, 2> LogoScreens;
  TSparkleSlots Sparkles;
  uint8_t Phase = phWaiting;
  int32_t Delay = 0;
  int32_t Hold = 0;
  uint8_t Holding = 0;
  int32_t ShowFrames = 50;
  int32_t StripeOffset = 999;
  int32_t StripeTimer = 2;

  void Tick() override;
  void ReleaseSceneResources() override;
  void CreateSceneResources() override;
  void StartScene() override;
  void StopScene() override;

  // The frames before the show and the frames the finished banner stays.
  static void DelayAndHoldOf(int32_t Stage, int32_t& Delay, int32_t& Hold);
  void ShowStep();
  // Paints the stripes with offset Offset into the logo screens' images;
  // every row is clipped to the image.
  void PaintStripes(int32_t Offset);
  static void PaintStripesInto(TBitmap& Image, int32_t Offset);
};
