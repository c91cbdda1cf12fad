#pragma once
// Screen items and sprites.
//
// TSpriteScreenItem is everything a screen draws: sprites, screens, map cells
// and tile grids. TSprite is the animated picture every actor shows: the
// current frame of a chip drawn at its position minus the frame's hot spot,
// with opacity, additive mode, four loop modes and an optional effect picture
// that tints it.
#include <cstdint>
#include <climits>
#include <memory>

#include "sprites/PavikAlphaBitmap.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"

class TCustomSpriteScreen;

// A drawing position summed in 64 bits and held to the int range: hot spots
// and hit rectangles come from the chip files, and a damaged one must not
// overflow (a position that far out simply draws nothing).
inline int SumPos(int64_t A, int64_t B, int64_t C = 0, int64_t D = 0) {
  const int64_t v = A + B + C + D;
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

// Loop modes of an animation. Any value of 3 or more behaves as lmFrozen.
enum : uint8_t { lmOnce = 0, lmLoop = 1, lmPingPong = 2, lmFrozen = 3 };

class TSpriteScreenItem {
 public:
  explicit TSpriteScreenItem(const TSpriteProvider* Provider);
  TSpriteScreenItem(const TSpriteScreenItem&) = delete;
  TSpriteScreenItem& operator=(const TSpriteScreenItem&) = delete;
  // An item freed while still on a screen leaves that screen's list.
  virtual ~TSpriteScreenItem();

  // The low-resolution pass: Draw at (0, 0).
  virtual void DrawTo(TBitmap* HiRes, TAlphaBitmap& Target);
  // Draws the item into Target's image, offset by (X, Y) (the parent's scroll).
  virtual void Draw(int X, int Y, TBitmap* HiRes, TAlphaBitmap& Target);
  // The high-resolution pass after the zoom: DrawOverlay at (0, 0).
  virtual void DrawOverlayTo(int Zoom, const TRect& Clip, TBitmap& HiRes, TAlphaBitmap& Target);
  // Only screens draw here (their text layers).
  virtual void DrawOverlay(int X, int Y, int Zoom, const TRect& Clip, TBitmap& HiRes, TAlphaBitmap& Target);
  // Screens add, remove and swap children; other items ignore these.
  virtual void AddItem(TSpriteScreenItem* Item);
  virtual void DeleteItem(int Index);
  virtual void ExchangeItems(int I, int J);
  // Leaves the owner screen. Empty here; sprites, screens and grids override it.
  virtual void Detach();

  void SetPriority(int32_t Value) { Priority = Value; }
  int32_t GetPriority() const { return Priority; }
  TCustomSpriteScreen* GetOwner() const { return Owner; }
  // Detach, then Owner := Screen (the screens' AddItem uses it).
  void SetOwner(TCustomSpriteScreen* Screen);

  const TSpriteProvider* Provider;  // not owned
  // Draw order inside the owner: the higher, the further back.
  int32_t Priority = 0;
  // Position in the owner's child list, kept by the screen; -1 = on no screen.
  int32_t Index = -1;
  // The screen the item was last added to (kept after removal while that
  // screen lives; a freed screen clears it).
  TCustomSpriteScreen* Owner = nullptr;

 protected:
  // Owner.DeleteItem(Index) when the item is on a screen.
  void LeaveOwner();
};

// The frame stepping that sprites and map cells share. The chip supplies the
// frame count and each frame's wait; every frame read goes through the chip's
// index check, so a FrameIndex outside the chip raises its list error.
class TChipAnimation {
 public:
  int32_t FrameIndex = 0;  // current frame of the chip
  uint8_t AnimEnded = 0;   // 1 once the animation ran past its end in the current direction
  int32_t FrameTimer = 0;  // ticks left on the current frame
  uint8_t Reverse = 0;     // 1 = the animation runs backwards
  uint8_t LoopMode = lmOnce;

 protected:
  // FrameIndex := 0 (forwards) or the last frame (Reverse = 1), then LoadFrameWait.
  void ResetAnimationOf(const TSpriteChip& Chip);
  // FrameTimer := the wait of the current frame; AnimEnded := 0.
  void LoadFrameWaitOf(const TSpriteChip& Chip);
  // Counts FrameTimer down while it is positive; StepFrame when it reaches 0.
  void TickFrameOf(const TSpriteChip& Chip);
  // One frame on in the current direction; past an end it stays on the end
  // frame with AnimEnded := 1 and no new wait.
  void StepFrameOf(const TSpriteChip& Chip);
  // One animation tick by LoopMode.
  void AnimateOf(const TSpriteChip& Chip);
};

class TSprite : public TSpriteScreenItem, public TChipAnimation {
 public:
  explicit TSprite(const TSpriteProvider* Provider);
  ~TSprite() override;

  // Chip := Chip (null allowed), then ResetAnimation; the frame is fetched anew.
  void SetChip(TSpriteChip* Chip);
  void SetVisible(uint8_t Value) { Visible = Value; }
  void SetAlpha(int32_t Percent) { Alpha = Percent; }
  void SetAddBlend(uint8_t Value) { AddBlend = Value; }
  void SetX(int32_t Value) { X = Value; }
  void SetY(int32_t Value) { Y = Value; }

  // One animation tick; the owning actor calls it once per frame. A sprite
  // without a chip does not animate.
  void Animate();
  void ResetAnimation();
  void LoadFrameWait();
  void TickFrame();
  void StepFrame();

  // 1 (re)creates the effect picture at EffectWidth x EffectHeight when both
  // are non-zero, 0 frees it; an unchanged value does nothing.
  void SetEffectMode(uint8_t Value);
  // An unchanged size does nothing; with the effect on, the picture is made anew.
  void SetEffectSize(const TPoint& Size);

  // Frame := the current frame of the chip; its size (0 without a chip).
  int32_t FrameWidth();
  int32_t FrameHeight();
  // (X - HotX, Y - HotY) of Frame; (X, Y) while no frame has been fetched.
  TPoint TopLeft() const;
  // The mask of Frame; null while no frame has been fetched.
  TBitmap* FrameMask() const;

  void DrawTo(TBitmap* HiRes, TAlphaBitmap& Target) override;
  void Draw(int X, int Y, TBitmap* HiRes, TAlphaBitmap& Target) override;
  // Exactly Draw, onto an explicit 24-bit bitmap, offset by (X, Y).
  void DrawToBitmap(int X, int Y, TBitmap& Target);
  void Detach() override;

  TSpriteChip* Chip = nullptr;    // not owned; a visible sprite needs one
  TSpriteFrame* Frame = nullptr;  // fetched by the last draw or size query
  int32_t X = 0;                  // the hot spot's position on the owner screen
  int32_t Y = 0;
  uint8_t AddBlend = 0;           // 1 = drawn additively
  int32_t Alpha = 100;            // opacity percent
  uint8_t Visible = 1;            // only 1 draws
  uint8_t EffectMode = 0;         // 1 = drawn through the effect picture
  std::unique_ptr<TAlphaBitmap> EffectBitmap;  // owned
  int32_t EffectWidth = 16;
  int32_t EffectHeight = 16;
  // Rotation and scale of the frame inside the effect picture; they keep these
  // values in the game, which draws the frame unrotated and unscaled.
  double Angle = 0.0;
  double ScaleY = 1.0;
  double ScaleX = 1.0;
  TColor TintColor = 0;           // colour the effect picture moves toward
  int32_t TintRate = 0;           // percent; 0 = no tint
  uint8_t AnchorToHotSpot = 0;    // 1: the frame is seen where it is without the effect
  uint8_t KeepEffect = 0;         // stays 0: the effect picture is rebuilt every draw

 private:
  TSpriteFrame* CurrentFrame();
  void MakeEffectBitmap();
  void DrawFrameInto(int OffsetX, int OffsetY, TBitmap& Target);
  // Keeps the chip's set alive while this sprite shows one of its chips.
  std::shared_ptr<TSpriteChips> FKeepSet;
};
