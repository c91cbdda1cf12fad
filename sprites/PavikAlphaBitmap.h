#pragma once
// The engine's one drawable picture: a 24-bit image with a 24-bit mask of the
// same size, drawn onto a target at a position, clipped to the target, with an
// opacity percentage and an optional additive mode. The mask's blue byte is the
// cover of each image pixel: 0 opaque, 255 transparent, between partly.
#include <cstdint>
#include <memory>

#include "sprites/PavikGraphics.h"

struct TAlphaDrawOptions {
  int32_t Opacity = 100;       // percent; held to 0..100
  uint8_t SkipInvisible = 1;   // 1: an opacity that rounds to 0 draws nothing
  uint8_t Additive = 0;        // 1: add light instead of covering
};

class TAlphaBitmap {
 public:
  // Opacity 100, Additive 0; when Width > 0 and Height > 0 it sets the size.
  TAlphaBitmap(int Width, int Height, uint8_t WithMask, const TAlphaBitmapColorTable* Tables);
  TAlphaBitmap(const TAlphaBitmap&) = delete;
  TAlphaBitmap& operator=(const TAlphaBitmap&) = delete;

  // A new black image of the size; with WithMask = 1 a new mask, all opaque,
  // else no mask. The old picture is lost.
  void SetSize(int Width, int Height, uint8_t WithMask);
  int Width() const { return Image ? Image->Width() : 0; }
  int Height() const { return Image ? Image->Height() : 0; }

  // Draws with the current Opacity and Additive (skip-when-invisible on).
  void Draw(int X, int Y, TBitmap& Target);
  void DrawEx(int X, int Y, TBitmap& Target, const TAlphaDrawOptions& Options);

  std::unique_ptr<TBitmap> Image;
  std::unique_ptr<TBitmap> Mask;
  const TAlphaBitmapColorTable* Tables;  // not owned
  int32_t Opacity = 100;
  uint8_t Additive = 0;
};

// The three blend routines, on the part of the image that falls inside Target.
// O is the opacity byte (0..255) for the translucent and additive ones.
void BlendOpaque(const TBitmap& Image, const TBitmap& Mask, int X, int Y, TBitmap& Target,
                 const TAlphaBitmapColorTable& Tables);
void BlendTranslucent(const TBitmap& Image, const TBitmap& Mask, int X, int Y, TBitmap& Target, int O,
                      const TAlphaBitmapColorTable& Tables);
void BlendAdditive(const TBitmap& Image, const TBitmap& Mask, int X, int Y, TBitmap& Target, int O,
                   const TAlphaBitmapColorTable& Tables);
