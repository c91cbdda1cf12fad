#pragma once
// Screens and the application screen.
//
// A screen is a screen item with a picture of its own: it draws its children
// (sprites, further screens, tile grids) into its surface in priority order and
// draws that surface onto its parent with its own opacity and additive mode.
// The application screen is the root: it owns the sprite provider, holds the
// 156 x 120 logical picture and enlarges it by a whole-number zoom, by pixel
// replication, into the 24-bit output picture that the window presents.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sprites/PavikAlphaBitmap.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteTextLayer.h"

// One entry of a screen's draw order: a child's priority and its position.
struct TPriorityListItem {
  int32_t Priority = 0;
  int32_t Index = 0;
};

// Children with the higher priority come first (further back); equal
// priorities keep the order in which the children were added. Negative when
// A comes first.
int ComparePriority(const TPriorityListItem& A, const TPriorityListItem& B);

class TPriorityList {
 public:
  // Appends (Priority, Count before the append).
  void Add(int32_t Priority);
  void Sort();
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // The list's index error outside 0 .. Count - 1.
  const TPriorityListItem& Items(int Index) const;

 private:
  std::vector<TPriorityListItem> FItems;
};

// Alignment codes of a text line.
enum : uint8_t { txaDefault = 0, txaLeft = 1, txaCenter = 2, txaRight = 3 };

// The colour and alignment of one text line.
struct TSprTextColor {
  TColor Color = 0;
  uint8_t Align = txaDefault;
};

class TCustomSpriteScreen : public TSpriteScreenItem {
 public:
  // No surface until SetSize.
  explicit TCustomSpriteScreen(const TSpriteProvider* Provider);
  // SetSize(Width, Height), then TextClipRect := (0, 0, 2 Width, 2 Height).
  TCustomSpriteScreen(const TSpriteProvider* Provider, int Width, int Height);
  // Leaves its owner and releases its children (they are not freed).
  ~TCustomSpriteScreen() override;

  // A new surface of the size (image undefined, mask opaque).
  virtual void SetSize(int Width, int Height);

  // Item leaves whatever screen holds it (this one included) and is appended.
  void AddItem(TSpriteScreenItem* Item) override;
  // The child leaves the list (it is not freed; its Owner stays).
  void DeleteItem(int Index) override;
  void ExchangeItems(int I, int J) override;
  void Detach() override;
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  // The list's index error outside 0 .. ItemCount - 1.
  TSpriteScreenItem* Items(int Index) const;

  void Freeze() { Frozen = 1; }
  void Unfreeze() { Frozen = 0; }
  // The surface image := BackColor.
  void FillBack();
  // Centred in the owner screen, when there is one.
  void CenterInParent();
  // Rebuilds Order from the children's priorities.
  void SortByPriority();
  // The surface image and mask, for drawing into them.
  TBitmap* Image() const { return Surface ? Surface->Image.get() : nullptr; }
  TBitmap* Mask() const { return Surface ? Surface->Mask.get() : nullptr; }

  void DrawTo(TBitmap* HiRes, TAlphaBitmap& Target) override;
  void Draw(int X, int Y, TBitmap* HiRes, TAlphaBitmap& Target) override;
  void DrawOverlayTo(int Zoom, const TRect& Clip, TBitmap& HiRes, TAlphaBitmap& Target) override;
  // The high-resolution pass: the screen's own high-resolution text lines
  // (through DrawHiResText), then its children, each shifted by the text
  // block's origin and the scroll, clipped to the part of Clip the screen covers.
  void DrawOverlay(int X, int Y, int Zoom, const TRect& Clip, TBitmap& HiRes, TAlphaBitmap& Target) override;

  // The text layer's hook in the high-resolution pass: draws Lines onto the
  // enlarged picture HiRes with the text block's top-left at (OriginX,
  // OriginY) in logical pixels, cut to TextClip (logical pixels, inclusive,
  // never empty). Called only while HiResText = 1 and HiResTextVisible = 1.
  // The text layer draws it (SpriteTextLayer.cpp).
  virtual void DrawHiResText(int OriginX, int OriginY, int Zoom, const TRect& TextClip, TBitmap& HiRes);

  // The text layer (drawn with the text primitives).
  // Freezes the screen. Clear = 1 first fills the image and the mask white (the
  // whole surface transparent). With HiResText = 0 every line is drawn into the
  // surface now; with 1 the lines are drawn in the high-resolution pass.
  void RenderText(uint8_t Clear);
  void SetHiResText(uint8_t Value);
  // Appends the style of the next line (the list is made on first use).
  void AddLineStyle(TColor Color, uint8_t Align);
  void AddLineColor(TColor Color);  // AddLineStyle(Color, txaDefault)
  // The style of line Index, or nullptr when it has none.
  const TSprTextColor* GetLineStyle(int Index) const;
  int LineStyleCount() const;
  // Overwrite the variable only when the line has a style.
  void GetLineColor(int Index, TColor& Color) const;
  void GetLineAlign(int Index, uint8_t& Align) const;
  // Frees every style; the list stays.
  void ClearLineColors();
  // (width of S at FontHeight x Zoom, div Zoom; FontHeight); a zoom below 1 counts as 1.
  TPoint MeasureText(int Zoom, const std::string& S);
  // (the widest line so measured; line count x FontHeight); (0, 0) for a zoom below 1.
  // Both leave CanvasFont as they found it.
  TPoint MeasureLines(int Zoom);

  int32_t Width = 160;
  int32_t Height = 120;
  int32_t Y = 0;  // top-left in the parent's picture
  int32_t X = 0;
  uint8_t Visible = 1;     // 0: neither the screen nor its children draw, in either pass
  std::unique_ptr<TAlphaBitmap> Surface;
  uint8_t NoClear = 0;     // 1: the image is not filled with BackColor before drawing
  uint8_t AddBlend = 0;    // 1: the surface is drawn additively onto the parent
  int32_t Alpha = 100;     // opacity of the surface on the parent, percent
  uint8_t Frozen = 0;      // 1: the children are not drawn; the last picture shows again
  TPriorityList Order;     // the draw order, rebuilt before every draw
  int32_t ScrollX = 0;     // children are drawn shifted by (-ScrollX, -ScrollY)
  int32_t ScrollY = 0;
  // The text layer.
  int32_t FontHeight = 11;
  std::string FontName;
  uint8_t DefaultAlign = txaLeft;
  std::vector<std::string> Lines;
  TColor TextColor = 0xFFFFFF;
  std::unique_ptr<std::vector<TSprTextColor>> LineColors;  // made on first use
  TColor BackColor = 0;
  uint8_t HiResText = 0;
  TRect TextClipRect{0, 0, 320, 240};
  uint8_t HiResTextVisible = 1;
  int32_t TextX = 0;
  int32_t TextY = 0;
  // The font the surface canvas remembers: the face used when FontName is empty.
  TCanvasFont CanvasFont;

 protected:
  // The children in the order they were added; not owned.
  std::vector<TSpriteScreenItem*> FItems;
  void Renumber();
  // Each child in the current draw order (Order must be built).
  template <class F>
  void ForEachInOrder(F&& f) {
    for (int i = 0; i < Order.Count(); ++i) {
      int idx = Order.Items(i).Index;
      if (idx >= 0 && idx < ItemCount()) f(*FItems[static_cast<size_t>(idx)]);
    }
  }
};

class TSpriteScreen : public TCustomSpriteScreen {
 public:
  using TCustomSpriteScreen::TCustomSpriteScreen;
  TSpriteScreen(const TSpriteProvider* Provider, int Width, int Height, int32_t Priority, uint8_t Visible);
  // A one-line panel: Visible := 1, DefaultAlign := Align, TextX, TextY := 0,
  // the screen at (X, Y), Lines := Text with one style of Color, FontHeight,
  // SetHiResText(HiRes), RenderText(1).
  void ShowText(int X, int Y, const std::string& Text, int FontHeight, TColor Color, uint8_t HiRes, uint8_t Align);
  void ShowTextLeft(int X, int Y, const std::string& Text, int FontHeight, TColor Color, uint8_t HiRes);
};

// Every pixel of Source becomes a Zoom x Zoom block of Output (a zoom below 1
// counts as 1); blocks that fall outside Output are cut.
void ZoomBitmap(const TBitmap& Source, TBitmap& Output, int Zoom);

// Holds the application screen's provider so that it exists before the
// screen's own construction, which is made on it.
struct TSpriteAppScreenProvider {
  explicit TSpriteAppScreenProvider(std::unique_ptr<TSpriteProvider> P) : OwnProvider(std::move(P)) {}
  std::unique_ptr<TSpriteProvider> OwnProvider;
};

class TSpriteAppScreen : private TSpriteAppScreenProvider, public TCustomSpriteScreen {
 public:
  // Makes and owns its provider. The game window passes 156 x 120.
  TSpriteAppScreen(int Width, int Height);
  // The same on a provider of the given program folder (tests, tools).
  TSpriteAppScreen(int Width, int Height, std::string BaseFolder);
  ~TSpriteAppScreen() override;

  // The inherited SetSize, then RebuildOutput.
  void SetSize(int Width, int Height) override;
  // A new Output of (Zoom Width) x (Zoom Height); ZoomChanged := 0.
  void RebuildOutput();
  // Zoom := Value (below 1 counts as 1); the Output is rebuilt at the next Render.
  void SetZoom(int Value);
  // max(1, min(AreaWidth div Width, AreaHeight div Height)).
  int ZoomFor(int AreaWidth, int AreaHeight) const;
  void FitZoom(int AreaWidth, int AreaHeight) { SetZoom(ZoomFor(AreaWidth, AreaHeight)); }
  int OutputWidth() const { return Width * Zoom; }
  int OutputHeight() const { return Height * Zoom; }
  TPoint CenterOffset(int AreaWidth, int AreaHeight) const;

  // Draws the whole tree into the logical picture, enlarges it into Output and
  // draws the high-resolution text layers onto Output.
  void Render();

  // The picture the window presents, valid after Render: OutputPixelsWidth x
  // OutputPixelsHeight pixels, rows top to bottom OutputStride bytes apart,
  // each pixel three bytes blue, green, red.
  const TBitmap* OutputBitmap() const { return Output.get(); }
  const uint8_t* OutputPixels() const { return Output ? Output->Bits() : nullptr; }
  int OutputPixelsWidth() const { return Output ? Output->Width() : 0; }
  int OutputPixelsHeight() const { return Output ? Output->Height() : 0; }
  size_t OutputStride() const { return Output ? Output->RowBytes() : 0; }

  void SetPaused(uint8_t Value) { Paused = Value; }
  const std::string& GetBaseFolder() const { return OwnProvider->BaseFolder(); }
  // The provider every engine object of the program is made with (also the
  // inherited Provider); owned.
  const TSpriteProvider* GetProvider() const { return OwnProvider.get(); }

  int32_t Zoom = 1;
  uint8_t ZoomChanged = 1;  // 1: Output is rebuilt at the next Render
  std::unique_ptr<TBitmap> Output;
  uint8_t Paused = 0;       // kept for the game window, which runs the paused tick
};
