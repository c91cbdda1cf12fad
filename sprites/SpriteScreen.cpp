/*
 * Draws a tree of screens in two passes and enlarges the result for the window. Render on the
 * application screen sorts the children, has each one draw into the logical surface, enlarges that
 * surface into Output, then walks the children again so that high-resolution text lands on the
 * enlarged picture. Nested screens do the same on a smaller scale: Draw composes the children into
 * the screen's own surface and blends that onto the parent, and DrawOverlay passes the shifted
 * origin and the narrowed clip down. The overlay pass reuses the order that the first pass built,
 * so it has to come second.
 */
#include "sprites/SpriteScreen.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "framework/PavikSort.h"
#include "platform/Cpu.h"

namespace {
[[noreturn]] void ListIndexError(int Index) {
  throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}
}  // namespace

// ---- TPriorityList ----

int ComparePriority(const TPriorityListItem& A, const TPriorityListItem& B) {
  // Compared as the pair (priority, position) so that no difference overflows.
  if (A.Priority != B.Priority) return A.Priority > B.Priority ? -1 : 1;
  // Positions in a list are distinct, so two different entries never compare equal and the result
  // does not depend on whether the sort is stable.
  if (A.Index != B.Index) return A.Index < B.Index ? -1 : 1;
  return 0;
}

void TPriorityList::Add(int32_t Priority) {
  // The size is read before the entry is appended, so the first entry gets position 0, matching
  // the child's place in FItems.
  FItems.push_back({Priority, static_cast<int32_t>(FItems.size())});
}

void TPriorityList::Sort() { PavikQuickSort(FItems, ComparePriority); }

const TPriorityListItem& TPriorityList::Items(int Index) const {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

// ---- TCustomSpriteScreen ----

TCustomSpriteScreen::TCustomSpriteScreen(const TSpriteProvider* Provider) : TSpriteScreenItem(Provider) {}

TCustomSpriteScreen::TCustomSpriteScreen(const TSpriteProvider* Provider, int Width, int Height)
    : TSpriteScreenItem(Provider) {
  // A virtual call made here would not reach a derived override either. A class that overrides
  // SetSize has to call its own version from its own constructor, as TSpriteAppScreen does.
  TCustomSpriteScreen::SetSize(Width, Height);
  // SetSize does not touch this rectangle, so a later resize keeps the old text clip unless the
  // caller changes it too.
  TextClipRect = {0, 0, 2 * Width, 2 * Height};
}

TCustomSpriteScreen::~TCustomSpriteScreen() {
  Detach();
  // The children stay alive; they must not keep pointing at a freed screen.
  for (TSpriteScreenItem* child : FItems) {
    child->Index = -1;
    // Owner is cleared only when it still names this screen; an item that already points to
    // another owner keeps it.
    if (child->Owner == this) child->Owner = nullptr;
  }
  FItems.clear();
}

void TCustomSpriteScreen::SetSize(int NewWidth, int NewHeight) {
  // Provider must not be null here. The old surface is freed with its picture, so pointers taken
  // earlier from Image() or Mask() become invalid and text drawn by RenderText has to be rendered
  // again.
  Surface = std::make_unique<TAlphaBitmap>(NewWidth, NewHeight, 1, &Provider->Tables());
  Width = NewWidth;
  Height = NewHeight;
}

void TCustomSpriteScreen::Renumber() {
  for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->Index = static_cast<int32_t>(i);
}

void TCustomSpriteScreen::AddItem(TSpriteScreenItem* Item) {
  if (!Item || Item == this) return;
  // This comes before the append because the item leaves its former list here; an item already on
  // this screen thus moves to the end instead of being listed twice.
  Item->SetOwner(this);
  FItems.push_back(Item);
  Renumber();
}

void TCustomSpriteScreen::DeleteItem(int Index) {
  if (Index < 0 || Index >= ItemCount()) ListIndexError(Index);
  FItems[static_cast<size_t>(Index)]->Index = -1;
  FItems.erase(FItems.begin() + Index);
  // Later children have moved down one place: after deleting 1 of 0..3, the former 2 and 3 must
  // become 1 and 2. Order still holds the old positions until the next SortByPriority.
  Renumber();
}

void TCustomSpriteScreen::ExchangeItems(int I, int J) {
  if (I < 0 || I >= ItemCount()) ListIndexError(I);
  if (J < 0 || J >= ItemCount()) ListIndexError(J);
  // The priorities travel with the items, so a swap can change the drawing order only among
  // children of equal priority.
  std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
  Renumber();
}

void TCustomSpriteScreen::Detach() { LeaveOwner(); }

TSpriteScreenItem* TCustomSpriteScreen::Items(int Index) const {
  if (Index < 0 || Index >= ItemCount()) ListIndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TCustomSpriteScreen::FillBack() {
  // Only the image is filled; the mask keeps its state, so transparent parts stay transparent.
  if (Surface && Surface->Image) FillBitmap(*Surface->Image, BackColor);
}

void TCustomSpriteScreen::CenterInParent() {
  if (!Owner) return;
  // The halves are cut toward zero: a screen 101 wide in a parent of 156 gets X = 55 / 2 = 27. A
  // screen larger than its parent gets a negative position. Nothing repeats this after a resize.
  X = (Owner->Width - Width) / 2;
  Y = (Owner->Height - Height) / 2;
}

void TCustomSpriteScreen::SortByPriority() {
  // The list is built anew each time, so a changed Priority takes effect at the next draw without
  // any notice to the screen.
  Order.Clear();
  for (TSpriteScreenItem* child : FItems) Order.Add(child->Priority);
  Order.Sort();
}

void TCustomSpriteScreen::DrawTo(TBitmap* HiRes, TAlphaBitmap& Target) { Draw(0, 0, HiRes, Target); }

void TCustomSpriteScreen::Draw(int OffsetX, int OffsetY, TBitmap* HiRes, TAlphaBitmap& Target) {
  if (Visible == 0) return;
  // Sorted even when the screen is frozen, because DrawOverlay still visits the children of a
  // frozen screen and relies on this order without sorting itself.
  SortByPriority();
  if (!Surface || !Surface->Image) return;
  if (Frozen != 1) {
    if (NoClear != 1) FillBack();
    // The children draw into this screen's surface, so they get only the scroll as offset; the
    // screen's own position is applied once, when the surface goes onto Target.
    ForEachInOrder([&](TSpriteScreenItem& child) { child.Draw(-ScrollX, -ScrollY, HiRes, *Surface); });
  }
  if (!Target.Image) return;
  Surface->Opacity = Alpha;
  Surface->Additive = AddBlend;
  Surface->Draw(OffsetX + X, OffsetY + Y, *Target.Image);
}

void TCustomSpriteScreen::DrawOverlayTo(int Zoom, const TRect& Clip, TBitmap& HiRes, TAlphaBitmap& Target) {
  DrawOverlay(0, 0, Zoom, Clip, HiRes, Target);
}

void TCustomSpriteScreen::DrawOverlay(int OffsetX, int OffsetY, int Zoom, const TRect& Clip, TBitmap& HiRes,
                                      TAlphaBitmap&) {
  if (Visible == 0) return;
  if (FItems.empty() && HiResText == 0) return;
  if (Zoom < 1) Zoom = 1;
  const int left = OffsetX + X, top = OffsetY + Y;
  // Rectangles here are inclusive, hence the - 1: a screen at 10 with width 50 covers 10..59.
  const TRect own{left, top, left + Width - 1, top + Height - 1};
  const int originX = left + TextX, originY = top + TextY;
  if (HiResText == 1 && HiResTextVisible == 1) {
    // The text clip moves with the screen's corner, not with TextX or the scroll. It is then cut
    // by Clip and by the screen's bounds, so the constructor's double-sized rectangle does not let
    // text leave the screen.
    TRect moved{TextClipRect.Left + left, TextClipRect.Top + top, TextClipRect.Right + left,
                TextClipRect.Bottom + top};
    TRect clip = IntersectRectIncl(moved, Clip);
    if (!IsNoRect(clip)) clip = IntersectRectIncl(clip, own);
    if (!IsNoRect(clip)) DrawHiResText(originX, originY, Zoom, clip, HiRes);
  }
  if (FItems.empty() || !Surface) return;
  const TRect visible = IntersectRectIncl(own, Clip);
  if (IsNoRect(visible)) return;
  ForEachInOrder([&](TSpriteScreenItem& child) {
    child.DrawOverlay(originX - ScrollX, originY - ScrollY, Zoom, visible, HiRes, *Surface);
  });
}

// DrawHiResText is drawn by the text layer (SpriteTextLayer.cpp).

// ---- TSpriteScreen ----

TSpriteScreen::TSpriteScreen(const TSpriteProvider* Provider, int Width, int Height, int32_t NewPriority,
                             uint8_t NewVisible)
    : TCustomSpriteScreen(Provider, Width, Height) {
  Priority = NewPriority;
  Visible = NewVisible;
}

// ---- TSpriteAppScreen ----

namespace {
// The pixel at p as $RRGGBB, read as one 4-byte word where a fourth byte
// follows it in the row.
uint32_t PixelWord(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w & 0xFFFFFFu;
  } else {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
  }
}

// What is left of an enlarged row, byte by byte.
void ZoomTail24(const uint8_t* Src, uint8_t* Out, size_t o, size_t Bytes, int Zoom) {
  while (o < Bytes) {
    for (int k = 0; k < Zoom && o < Bytes; ++k)
      for (int c = 0; c < 3 && o < Bytes; ++c) Out[o++] = Src[c];
    Src += 3;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The enlarged row in sixteen-byte pieces, each a byte shuffle of sixteen
// source bytes. The shuffles repeat after lcm(16, 3 Zoom) output bytes.
struct TZoomShuffles {
  int Pieces = 0;       // pieces in one repeat
  int SourceStep = 0;   // source bytes one repeat takes
  // 27 entries are just enough for zoom 9, where a repeat is lcm(16, 27) = 432 bytes or 27 pieces.
  // A zoom of 11 would need 33, so the arrays must grow before larger zooms use them.
  int From[27] = {};    // each piece's first source byte within the repeat
  uint8_t Masks[27][16] = {};
  explicit TZoomShuffles(int Zoom) {
    const int block = 3 * Zoom;
    int period = 16;
    while (period % block != 0) period += 16;
    Pieces = period / 16;
    SourceStep = period / block * 3;
    for (int c = 0; c < Pieces; ++c) {
      From[c] = 3 * (16 * c / block);
      for (int k = 0; k < 16; ++k) {
        const int o = 16 * c + k;
        // Output byte o belongs to pixel o / block and channel o % 3. At zoom 2, byte 16 is pixel
        // 2, channel 1, so source byte 7; piece 1 starts at source byte 6, which gives mask value
        // 1.
        Masks[c][k] = static_cast<uint8_t>(3 * (o / block) + o % 3 - From[c]);
      }
    }
  }
};

// Up to where the next piece would read past the SrcBytes source bytes or
// write past Bytes; returns the output bytes written.
__attribute__((target("ssse3"))) size_t ZoomRow24Shuffled(const uint8_t* Src, size_t SrcBytes, uint8_t* Out,
                                                           size_t Bytes, const TZoomShuffles& T) {
  __m128i masks[27];
  for (int c = 0; c < T.Pieces; ++c) masks[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(T.Masks[c]));
  size_t o = 0, base = 0;
  for (;;) {
    for (int c = 0; c < T.Pieces; ++c, o += 16) {
      const size_t from = base + static_cast<size_t>(T.From[c]);
      // This is the only way out of the loop. With 10 pixels at zoom 2, the third piece would read
      // source bytes 15..30 of 30, so it stops with 32 bytes written.
      if (o + 16 > Bytes || from + 16 > SrcBytes) return o;
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + from));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + o), _mm_shuffle_epi8(in, masks[c]));
    }
    base += static_cast<size_t>(T.SourceStep);
  }
}
#endif

// One enlarged row: each of the SrcCount pixels of Src repeated Zoom times,
// Bytes bytes written in all (the row may be cut inside a block). Without
// byte shuffles, a block is written by 8-byte stores 6 bytes apart, each two
// whole pixels and two bytes that the next store or the next block writes
// over; what is left at the end of the row is written byte by byte.
template <int Z>
void ZoomRow24(const uint8_t* Src, size_t SrcCount, uint8_t* Out, size_t Bytes) {
  constexpr size_t kBlock = 3 * Z, kStores = (Z + 1) / 2, kReach = 6 * (kStores - 1) + 8;
  size_t o = 0;
#if defined(__x86_64__) || defined(__i386__)
  // ZoomRow24Shuffled is compiled for SSSE3, so it may run only after this check.
  if (platform::HasSsse3()) {
    static const TZoomShuffles shuffles(Z);
    // The count is rounded down to a whole block because the code below resumes at a pixel
    // boundary: 32 bytes at zoom 2 become 30, and the last two are written again.
    o = ZoomRow24Shuffled(Src, 3 * SrcCount, Out, Bytes, shuffles) / kBlock * kBlock;
  }
#endif
  Src += o / kBlock * 3;
  // The last pixel is left to the tail because PixelWord reads one byte beyond its pixel. The
  // kReach test keeps the overlapping stores inside the row: at zoom 5 a block has 15 bytes but
  // its stores reach 20.
  for (size_t i = o / kBlock; i + 1 < SrcCount && o + kReach <= Bytes; ++i, o += kBlock, Src += 3) {
    // Three copies of the pixel side by side: b g r b g r b g.
    const uint64_t pattern = uint64_t{PixelWord(Src)} * 0x0001000001000001u;
    for (size_t k = 0; k < kStores; ++k) std::memcpy(Out + o + 6 * k, &pattern, 8);
  }
  ZoomTail24(Src, Out, o, Bytes, Z);
}

void ZoomRow24Any(const uint8_t* Src, size_t SrcCount, uint8_t* Out, size_t Bytes, int Zoom) {
  switch (Zoom) {
    case 1: std::memcpy(Out, Src, Bytes); return;
    case 2: ZoomRow24<2>(Src, SrcCount, Out, Bytes); return;
    case 3: ZoomRow24<3>(Src, SrcCount, Out, Bytes); return;
    case 4: ZoomRow24<4>(Src, SrcCount, Out, Bytes); return;
    case 5: ZoomRow24<5>(Src, SrcCount, Out, Bytes); return;
    case 6: ZoomRow24<6>(Src, SrcCount, Out, Bytes); return;
    case 7: ZoomRow24<7>(Src, SrcCount, Out, Bytes); return;
    case 8: ZoomRow24<8>(Src, SrcCount, Out, Bytes); return;
    case 9: ZoomRow24<9>(Src, SrcCount, Out, Bytes); return;
    default: ZoomTail24(Src, Out, 0, Bytes, Zoom); return;
  }
}

}  // namespace

void ZoomBitmap(const TBitmap& Source, TBitmap& Output, int Zoom) {
  if (Zoom < 1) Zoom = 1;
  const int outW = Output.Width(), outH = Output.Height();
  if (outW <= 0 || outH <= 0) return;
  // Rounded up so that a partly visible block is still drawn: an output 10 wide at zoom 3 takes 4
  // source pixels, the last cut to one column.
  const int srcW = std::min(Source.Width(), (outW + Zoom - 1) / Zoom);
  const int srcH = std::min(Source.Height(), (outH + Zoom - 1) / Zoom);
  const size_t bytes = static_cast<size_t>(std::min<long long>(outW, static_cast<long long>(srcW) * Zoom)) * 3;
  for (int sy = 0; sy < srcH; ++sy) {
    const int y0 = sy * Zoom;
    uint8_t* row = Output.ScanLine(y0);
    ZoomRow24Any(Source.ScanLine(sy), static_cast<size_t>(srcW), row, bytes, Zoom);
    // The other rows of the block are copies of the first, so each source row is enlarged only
    // once.
    for (int y = y0 + 1; y < y0 + Zoom && y < outH; ++y) std::memcpy(Output.ScanLine(y), row, bytes);
  }
}

TSpriteAppScreen::TSpriteAppScreen(int Width, int Height)
    : TSpriteAppScreenProvider(std::make_unique<TSpriteProvider>()), TCustomSpriteScreen(OwnProvider.get()) {
  TSpriteAppScreen::SetSize(Width, Height);
  TextClipRect = {0, 0, 2 * Width, 2 * Height};
}

TSpriteAppScreen::TSpriteAppScreen(int Width, int Height, std::string BaseFolder)
    : TSpriteAppScreenProvider(std::make_unique<TSpriteProvider>(std::move(BaseFolder))),
      TCustomSpriteScreen(OwnProvider.get()) {
  TSpriteAppScreen::SetSize(Width, Height);
  TextClipRect = {0, 0, 2 * Width, 2 * Height};
}

TSpriteAppScreen::~TSpriteAppScreen() = default;

void TSpriteAppScreen::SetSize(int NewWidth, int NewHeight) {
  TCustomSpriteScreen::SetSize(NewWidth, NewHeight);
  RebuildOutput();
}

void TSpriteAppScreen::RebuildOutput() {
  Output = std::make_unique<TBitmap>(Width * Zoom, Height * Zoom);
  ZoomChanged = 0;
}

void TSpriteAppScreen::SetZoom(int Value) {
  Zoom = std::max(1, Value);
  // The rebuild waits for Render. Until then OutputWidth() already follows the new zoom while
  // OutputPixelsWidth() still reports the old bitmap.
  ZoomChanged = 1;
}

int TSpriteAppScreen::ZoomFor(int AreaWidth, int AreaHeight) const {
  if (Width <= 0 || Height <= 0) return 1;
  // The tighter direction decides: 156 x 120 in an area of 1000 x 700 gives min(6, 5) = 5. An area
  // smaller than the picture gives 0, raised to 1.
  return std::max(1, std::min(AreaWidth / Width, AreaHeight / Height));
}

TPoint TSpriteAppScreen::CenterOffset(int AreaWidth, int AreaHeight) const {
  // Negative when the output is larger than the area.
  return {(AreaWidth - OutputWidth()) / 2, (AreaHeight - OutputHeight()) / 2};
}

void TSpriteAppScreen::Render() {
  SortByPriority();
  FillBack();
  // This must precede the drawing, since the children are handed the Output pointer and a rebuild
  // frees the old bitmap.
  if (ZoomChanged == 1 || !Output) RebuildOutput();
  if (!Surface || !Surface->Image) return;
  ForEachInOrder([&](TSpriteScreenItem& child) { child.Draw(-ScrollX, -ScrollY, Output.get(), *Surface); });
  // This overwrites the enlarged picture, so the overlay pass can only follow it.
  ZoomBitmap(*Surface->Image, *Output, Zoom);
  const TRect clip{0, 0, Width - 1, Height - 1};
  ForEachInOrder([&](TSpriteScreenItem& child) {
    child.DrawOverlay(-ScrollX, -ScrollY, Zoom, clip, *Output, *Surface);
  });
}

