#pragma once
// The text primitives of the screens' text layer: measuring and drawing a line
// in a font face at an explicit cell height, without antialiasing, onto the
// engine's 24-bit bitmaps. Text is UTF-8. The text operations of the screens
// themselves (RenderText, MeasureText, the high-resolution pass, ShowText) are
// declared with the screens and built on these.
#include <cstdint>
#include <string>

#include "sprites/PavikGraphics.h"

// The font a drawing canvas remembers between text calls. Every measuring or
// drawing call writes its face (when one is named) and its height back here;
// a call that names no face uses the one remembered. An empty Name is the
// system's default Japanese face.
struct TCanvasFont {
  std::string Name;
  int32_t Height = 0;
};

// The extent of Text in the face (FaceName, or Font's face when FaceName is
// empty) at the cell height: (sum of the characters' advances, cell height).
void MeasureTextSized(TCanvasFont& Font, const std::string& Text, int Height, TPoint& Size,
                      const std::string& FaceName);

// Draws Text with its cell's top-left at (X, Y) in Color, leaving the pixels
// between the glyph strokes as they were. With UseRect = 1 only the pixels
// from (Rect.Left, Rect.Top) up to, not including, (Rect.Right, Rect.Bottom)
// are touched (right and bottom excluded, unlike the engine's inclusive
// rectangles); otherwise the whole bitmap is the clip.
void DrawTextSized(TBitmap& Bitmap, TCanvasFont& Font, int X, int Y, uint8_t UseRect, const TRect& Rect,
                   TColor Color, const std::string& FaceName, int Height, const std::string& Text);

// DrawTextSized on Image in Color, then the same text in black (0) on Mask, so
// that the glyph pixels become opaque in the mask.
void DrawTextImageMask(TBitmap& Image, TBitmap& Mask, TCanvasFont& Font, int X, int Y, TColor Color,
                       const std::string& FaceName, int Height, const std::string& Text);

// The common part of the two inclusive rectangles, both normalised first;
// NonEmpty false and R = (-1, -1, -1, -1) when they do not meet.
void IntersectRectFlag(const TRect& A, const TRect& B, bool& NonEmpty, TRect& R);
