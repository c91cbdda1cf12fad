#pragma once
// The lives display at the bottom left of the playfield: the player's icon
// and, 8 pixels to its right, the number of spare lives.
#include <cstdint>
#include <memory>

#include "framework/BasicGames.h"

class TSprite;
class TSpriteChips;

// The digit chip shows V - 1 spare lives: "0" for 0 and 1 life, "1" to "9"
// for 2 to 10, "10" above 10 and for a negative count.
int32_t IndicatorDigitOf(int32_t Lives);

class TGeltoIndicator : public TDango {
 public:
  TGeltoIndicator();
  // Takes both sprites off their screen before they go.
  ~TGeltoIndicator() override;

  std::unique_ptr<TSprite> IconSprite;   // chip "gelto1"
  std::unique_ptr<TSprite> DigitSprite;  // chips "0" to "10"
  std::shared_ptr<TSpriteChips> Chips;   // "score.spr"
  int32_t Value = -1;                    // the lives last given
  int32_t Y = 0;                         // the icon's playfield pixel
  int32_t X = 0;
  uint8_t Shown = 0;

  void Tick() override {}
  void Added() override;
  bool HandleMessage(int /*Code*/) override { return false; }

  void SetValue(int32_t V);
  void Show(int32_t V);
  void Hide();
  void SetShown(uint8_t B);
  void SetX(int32_t V);
  void SetY(int32_t V);
  void PlaceSprites();
};
