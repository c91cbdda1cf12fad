/*
 * Measures and draws the text of screens, either into a screen's own surface or straight onto the
 * enlarged picture. RenderText freezes the screen and, in normal mode, draws the lines at once
 * into image and mask; in high-resolution mode it leaves them to DrawHiResText, which the overlay
 * pass calls with a font scaled by the zoom. Both paths measure a line, align it, look up its
 * colour and draw it through the same helpers. These helpers record face and height in the canvas
 * font they are given, so a call can affect later ones that name no face.
 */
#include "sprites/SpriteTextLayer.h"

#include <algorithm>
#include <climits>

#include "platform/Font.h"
#include "sprites/SpriteScreen.h"

namespace {

// The description every text call uses: the named face, or the canvas's own
// when none is named, at the requested height; it is written back into the canvas.
const std::string& UseFont(TCanvasFont& Font, const std::string& FaceName, int Height) {
  // A named face sticks: later calls with an empty name go on using it. The returned reference
  // points into Font, so it holds only as long as Font does.
  if (!FaceName.empty()) Font.Name = FaceName;
  Font.Height = Height;
  return Font.Name;
}

platform::TextColor24 ColorOf(TColor Color) {
  // The lowest byte goes first: 0x0A141E is passed on as 30, 20, 10.
  return {static_cast<uint8_t>(Color & 0xFF), static_cast<uint8_t>((Color >> 8) & 0xFF),
          static_cast<uint8_t>((Color >> 16) & 0xFF)};
}

// Positions are computed in 64 bits and limited here, so a large zoom or line number ends at the
// int range instead of wrapping round.
int ClampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

void MeasureTextSized(TCanvasFont& Font, const std::string& Text, int Height, TPoint& Size,
                      const std::string& FaceName) {
  const std::string& face = UseFont(Font, FaceName, Height);
  platform::TextExtent e = platform::MeasureText(face, Height, Text);
  Size = {e.Width, e.Height};
}

void DrawTextSized(TBitmap& Bitmap, TCanvasFont& Font, int X, int Y, uint8_t UseRect, const TRect& Rect,
                   TColor Color, const std::string& FaceName, int Height, const std::string& Text) {
  // Done before the size check, so the canvas font is updated even when the bitmap is empty.
  const std::string& face = UseFont(Font, FaceName, Height);
  if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return;
  platform::PixelBuffer24 target{Bitmap.Bits(), Bitmap.Width(), Bitmap.Height(),
                                 static_cast<int>(Bitmap.RowBytes())};
  platform::ClipBox clip{0, 0, Bitmap.Width(), Bitmap.Height()};
  // Right and bottom are excluded here, unlike in the inclusive rectangles of the screens; callers
  // convert first, as DrawHiResText does.
  if (UseRect == 1) clip = {Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
  platform::DrawText(target, clip, X, Y, ColorOf(Color), face, Height, Text);
}

void DrawTextImageMask(TBitmap& Image, TBitmap& Mask, TCanvasFont& Font, int X, int Y, TColor Color,
                       const std::string& FaceName, int Height, const std::string& Text) {
  DrawTextSized(Image, Font, X, Y, 0, TRect{}, Color, FaceName, Height, Text);
  // The mask canvas takes the image canvas's font.
  DrawTextSized(Mask, Font, X, Y, 0, TRect{}, 0, std::string(), Height, Text);
}

void IntersectRectFlag(const TRect& A, const TRect& B, bool& NonEmpty, TRect& R) {
  R = IntersectRectIncl(A, B);
  NonEmpty = !IsNoRect(R);
}

// ---- The screens' text layer ----

namespace {

// The line's alignment: its style's, unless it has none or says txaDefault.
uint8_t AlignOf(const TCustomSpriteScreen& Screen, int Line) {
  uint8_t align = Screen.DefaultAlign;
  Screen.GetLineAlign(Line, align);
  // If DefaultAlign is itself txaDefault, that value is returned and AlignedX places the line at
  // the left.
  return align == txaDefault ? Screen.DefaultAlign : align;
}

TColor ColorOfLine(const TCustomSpriteScreen& Screen, int Line) {
  TColor color = Screen.TextColor;
  Screen.GetLineColor(Line, color);
  return color;
}

// The left edge of a line w wide in a block starting at Left, Width wide.
long long AlignedX(uint8_t Align, long long Left, long long Width, long long W) {
  if (Align == txaCenter) return Left + (Width - W) / 2;
  if (Align == txaRight) return Left + (Width - W);
  return Left;  // txaLeft, and anything below 2
}

}  // namespace

void TCustomSpriteScreen::RenderText(uint8_t Clear) {
  // Without the freeze, the next Draw would fill the image with BackColor, unless NoClear is set,
  // and draw the children over the text.
  Freeze();
  TBitmap* image = Image();
  TBitmap* mask = Mask();
  if (!image || !mask) return;
  if (Clear == 1) {
    FillBitmap(*image, 0xFFFFFF);
    FillBitmap(*mask, 0xFFFFFF);
  }
  // In high-resolution mode the lines are read at each overlay pass, so changes to Lines show by
  // themselves; in normal mode they need another RenderText.
  if (HiResText != 0) return;
  for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
    const std::string& line = Lines[static_cast<size_t>(i)];
    long long y = TextY + static_cast<long long>(i) * FontHeight;
    TPoint size;
    MeasureTextSized(CanvasFont, line, FontHeight, size, FontName);
    long long x = AlignedX(AlignOf(*this, i), TextX, Width, size.X);
    DrawTextImageMask(*image, *mask, CanvasFont, ClampInt(x), ClampInt(y), ColorOfLine(*this, i), FontName,
                      FontHeight, line);
  }
}

void TCustomSpriteScreen::DrawHiResText(int OriginX, int OriginY, int Zoom, const TRect& TextClip, TBitmap& HiRes) {
  if (Zoom < 1) Zoom = 1;
  const long long z = Zoom;
  const long long h = z * FontHeight;
  // The font height is passed on as an int, so a height that is not positive or does not fit draws
  // nothing.
  if (h < 1 || h > INT_MAX) return;
  // The clip in output pixels, right and bottom excluded.
  TRect clip{ClampInt(z * TextClip.Left), ClampInt(z * TextClip.Top), ClampInt(z * (TextClip.Right + 1LL)),
             ClampInt(z * (TextClip.Bottom + 1LL))};
  for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
    const std::string& line = Lines[static_cast<size_t>(i)];
    long long y = OriginY + static_cast<long long>(i) * FontHeight;
    TPoint size;
    MeasureTextSized(CanvasFont, line, static_cast<int>(h), size, FontName);
    // The line was measured at the enlarged height, so its width is already in output pixels;
    // origin and block width are scaled to match.
    long long x = AlignedX(AlignOf(*this, i), z * OriginX, z * Width, size.X);
    DrawTextSized(HiRes, CanvasFont, ClampInt(x), ClampInt(z * y), 1, clip, ColorOfLine(*this, i), FontName,
                  static_cast<int>(h), line);
  }
}

void TCustomSpriteScreen::SetHiResText(uint8_t Value) {
  // Only the mode changes and nothing is redrawn, so it has to be set before RenderText, as
  // ShowText does.
  if (HiResText != Value) HiResText = Value;
}

void TCustomSpriteScreen::AddLineStyle(TColor Color, uint8_t Align) {
  if (!LineColors) LineColors = std::make_unique<std::vector<TSprTextColor>>();
  LineColors->push_back({Color, Align});
}

void TCustomSpriteScreen::AddLineColor(TColor Color) { AddLineStyle(Color, txaDefault); }

const TSprTextColor* TCustomSpriteScreen::GetLineStyle(int Index) const {
  if (!LineColors || Index < 0 || Index >= static_cast<int>(LineColors->size())) return nullptr;
  // The pointer leads into the vector, so adding or clearing styles can make it invalid.
  return &(*LineColors)[static_cast<size_t>(Index)];
}

int TCustomSpriteScreen::LineStyleCount() const {
  return LineColors ? static_cast<int>(LineColors->size()) : 0;
}

void TCustomSpriteScreen::GetLineColor(int Index, TColor& Color) const {
  if (const TSprTextColor* style = GetLineStyle(Index)) Color = style->Color;
}

void TCustomSpriteScreen::GetLineAlign(int Index, uint8_t& Align) const {
  if (const TSprTextColor* style = GetLineStyle(Index)) Align = style->Align;
}

void TCustomSpriteScreen::ClearLineColors() {
  if (LineColors) LineColors->clear();
}

TPoint TCustomSpriteScreen::MeasureText(int Zoom, const std::string& S) {
  // Zoom 0 would divide by zero; it counts as 1.
  if (Zoom < 1) Zoom = 1;
  // Measuring overwrites the canvas font, so it is saved here and put back afterwards.
  TCanvasFont kept = CanvasFont;
  TPoint size;
  MeasureTextSized(CanvasFont, S, ClampInt(static_cast<long long>(FontHeight) * Zoom), size, FontName);
  CanvasFont = kept;
  // Measuring at the enlarged height and dividing matches the high-resolution text: a width of 203
  // at zoom 4 gives 50. The height is FontHeight itself, not a measured value.
  return {size.X / Zoom, FontHeight};
}

TPoint TCustomSpriteScreen::MeasureLines(int Zoom) {
  if (Zoom < 1) return {0, 0};
  TCanvasFont kept = CanvasFont;
  int widest = 0;
  for (const std::string& line : Lines) {
    TPoint size;
    MeasureTextSized(CanvasFont, line, ClampInt(static_cast<long long>(FontHeight) * Zoom), size, FontName);
    widest = std::max(widest, size.X);
  }
  CanvasFont = kept;
  // The division comes after the maximum is found, so rounding happens once. Without lines the
  // result is (0, 0).
  return {widest / Zoom, ClampInt(static_cast<long long>(Lines.size()) * FontHeight)};
}

void TSpriteScreen::ShowText(int NewX, int NewY, const std::string& Text, int NewFontHeight, TColor Color,
                             uint8_t HiRes, uint8_t Align) {
  Visible = 1;
  DefaultAlign = Align;
  TextX = 0;
  TextY = 0;
  X = NewX;
  Y = NewY;
  Lines.assign(1, Text);
  ClearLineColors();
  // The old styles are cleared first so that this one becomes style 0, for the only line. It
  // carries txaDefault, so the line follows the DefaultAlign set above.
  AddLineColor(Color);
  FontHeight = NewFontHeight;
  SetHiResText(HiRes);
  // This comes last because it uses the text, font height, style and mode set above.
  RenderText(1);
}

void TSpriteScreen::ShowTextLeft(int NewX, int NewY, const std::string& Text, int NewFontHeight, TColor Color,
                                 uint8_t HiRes) {
  ShowText(NewX, NewY, Text, NewFontHeight, Color, HiRes, txaLeft);
}
