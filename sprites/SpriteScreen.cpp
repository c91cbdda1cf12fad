#include "sprites/SpriteScreen.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "framework/PavikSort.h"
#include "platform/Window.h"

namespace {
[[noreturn]] void ListIndexError(int Index) {
  throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}
}  // namespace

// ---- TPriorityList ----

int ComparePriority(const TPriorityListItem& A, const TPriorityListItem& B) {
  // Compared as the pair (priority, position) so that no difference overflows.
  if (A.Priority != B.Priority) return A.Priority > B.Priority ? -1 : 1;
  if (A.Index != B.Index) return A.Index < B.Index ? -1 : 1;
  return 0;
}

void TPriorityList::Add(int32_t Priority) {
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
  TCustomSpriteScreen::SetSize(Width, Height);
  TextClipRect = {0, 0, 2 * Width, 2 * Height};
}

TCustomSpriteScreen::~TCustomSpriteScreen() {
  Detach();
  // The children stay alive; they must not keep pointing at a freed screen.
  for (TSpriteScreenItem* child : FItems) {
    child->Index = -1;
    if (child->Owner == this) child->Owner = nullptr;
  }
  FItems.clear();
}

void TCustomSpriteScreen::SetSize(int NewWidth, int NewHeight) {
  Surface = std::make_unique<TAlphaBitmap>(NewWidth, NewHeight, 1, &Provider->Tables());
  Width = NewWidth;
  Height = NewHeight;
}

void TCustomSpriteScreen::Renumber() {
  for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->Index = static_cast<int32_t>(i);
}

void TCustomSpriteScreen::AddItem(TSpriteScreenItem* Item) {
  if (!Item || Item == this) return;
  Item->SetOwner(this);
  FItems.push_back(Item);
  Renumber();
}

void TCustomSpriteScreen::DeleteItem(int Index) {
  if (Index < 0 || Index >= ItemCount()) ListIndexError(Index);
  FItems[static_cast<size_t>(Index)]->Index = -1;
  FItems.erase(FItems.begin() + Index);
  Renumber();
}

void TCustomSpriteScreen::ExchangeItems(int I, int J) {
  if (I < 0 || I >= ItemCount()) ListIndexError(I);
  if (J < 0 || J >= ItemCount()) ListIndexError(J);
  std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
  Renumber();
}

void TCustomSpriteScreen::Detach() { LeaveOwner(); }

TSpriteScreenItem* TCustomSpriteScreen::Items(int Index) const {
  if (Index < 0 || Index >= ItemCount()) ListIndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TCustomSpriteScreen::FillBack() {
  if (Surface && Surface->Image) FillBitmap(*Surface->Image, BackColor);
}

void TCustomSpriteScreen::CenterInParent() {
  if (!Owner) return;
  X = (Owner->Width - Width) / 2;
  Y = (Owner->Height - Height) / 2;
}

void TCustomSpriteScreen::SortByPriority() {
  Order.Clear();
  for (TSpriteScreenItem* child : FItems) Order.Add(child->Priority);
  Order.Sort();
}

void TCustomSpriteScreen::DrawTo(TBitmap* HiRes, TAlphaBitmap& Target) { Draw(0, 0, HiRes, Target); }

void TCustomSpriteScreen::Draw(int OffsetX, int OffsetY, TBitmap* HiRes, TAlphaBitmap& Target) {
  if (Visible == 0) return;
  SortByPriority();
  if (!Surface || !Surface->Image) return;
  if (Frozen != 1) {
    if (NoClear != 1) FillBack();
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
  const TRect own{left, top, left + Width - 1, top + Height - 1};
  const int originX = left + TextX, originY = top + TextY;
  if (HiResText == 1 && HiResTextVisible == 1) {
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
uint64_t PixelAt(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16); }

// One enlarged row: every pixel of Src repeated Z times, Bytes bytes written
// in all (the row may be cut inside a block). A block is written by 8-byte
// stores 6 bytes apart, each two whole pixels and two bytes that the next
// store or the next block writes over; the last blocks, whose stores would
// reach past Bytes, are written byte by byte.
template <int Z>
void ZoomRow24(const uint8_t* Src, uint8_t* Out, size_t Bytes) {
  constexpr size_t kBlock = 3 * Z, kStores = (Z + 1) / 2, kReach = 6 * (kStores - 1) + 8;
  size_t o = 0;
  for (; o + kReach <= Bytes; o += kBlock, Src += 3) {
    const uint64_t v = PixelAt(Src);
    const uint64_t pattern = v | (v << 24) | (v << 48);
    for (size_t k = 0; k < kStores; ++k) std::memcpy(Out + o + 6 * k, &pattern, 8);
  }
  for (; o < Bytes; Src += 3)
    for (int k = 0; k < Z && o < Bytes; ++k)
      for (int c = 0; c < 3 && o < Bytes; ++c) Out[o++] = Src[c];
}

void ZoomRow24Any(const uint8_t* Src, uint8_t* Out, size_t Bytes, int Zoom) {
  switch (Zoom) {
    case 1: std::memcpy(Out, Src, Bytes); return;
    case 2: ZoomRow24<2>(Src, Out, Bytes); return;
    case 3: ZoomRow24<3>(Src, Out, Bytes); return;
    case 4: ZoomRow24<4>(Src, Out, Bytes); return;
    case 5: ZoomRow24<5>(Src, Out, Bytes); return;
    case 6: ZoomRow24<6>(Src, Out, Bytes); return;
    case 7: ZoomRow24<7>(Src, Out, Bytes); return;
    case 8: ZoomRow24<8>(Src, Out, Bytes); return;
    case 9: ZoomRow24<9>(Src, Out, Bytes); return;
    default: break;
  }
  for (size_t o = 0; o < Bytes; Src += 3)
    for (int k = 0; k < Zoom && o < Bytes; ++k)
      for (int c = 0; c < 3 && o < Bytes; ++c) Out[o++] = Src[c];
}

// The same row as 32-bit pixels 0xFFRRGGBB, Count pixels in all.
template <int Z>
void ZoomRow32(const uint8_t* Src, uint32_t* Out, size_t Count) {
  size_t o = 0;
  for (; o + Z <= Count; o += Z, Src += 3) {
    const uint32_t v = 0xFF000000u | static_cast<uint32_t>(PixelAt(Src));
    for (int k = 0; k < Z; ++k) Out[o + static_cast<size_t>(k)] = v;
  }
  if (o < Count) {
    const uint32_t v = 0xFF000000u | static_cast<uint32_t>(PixelAt(Src));
    for (; o < Count; ++o) Out[o] = v;
  }
}

void ZoomRow32Any(const uint8_t* Src, uint32_t* Out, size_t Count, int Zoom) {
  switch (Zoom) {
    case 1: ZoomRow32<1>(Src, Out, Count); return;
    case 2: ZoomRow32<2>(Src, Out, Count); return;
    case 3: ZoomRow32<3>(Src, Out, Count); return;
    case 4: ZoomRow32<4>(Src, Out, Count); return;
    case 5: ZoomRow32<5>(Src, Out, Count); return;
    case 6: ZoomRow32<6>(Src, Out, Count); return;
    case 7: ZoomRow32<7>(Src, Out, Count); return;
    case 8: ZoomRow32<8>(Src, Out, Count); return;
    case 9: ZoomRow32<9>(Src, Out, Count); return;
    default: break;
  }
  for (size_t o = 0; o < Count; Src += 3) {
    const uint32_t v = 0xFF000000u | static_cast<uint32_t>(PixelAt(Src));
    for (int k = 0; k < Zoom && o < Count; ++k) Out[o++] = v;
  }
}
}  // namespace

void ZoomBitmap(const TBitmap& Source, TBitmap& Output, int Zoom) {
  if (Zoom < 1) Zoom = 1;
  const int outW = Output.Width(), outH = Output.Height();
  if (outW <= 0 || outH <= 0) return;
  const int srcW = std::min(Source.Width(), (outW + Zoom - 1) / Zoom);
  const int srcH = std::min(Source.Height(), (outH + Zoom - 1) / Zoom);
  const size_t bytes = static_cast<size_t>(std::min<long long>(outW, static_cast<long long>(srcW) * Zoom)) * 3;
  for (int sy = 0; sy < srcH; ++sy) {
    const int y0 = sy * Zoom;
    uint8_t* row = Output.ScanLine(y0);
    ZoomRow24Any(Source.ScanLine(sy), row, bytes, Zoom);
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
  ZoomChanged = 1;
}

int TSpriteAppScreen::ZoomFor(int AreaWidth, int AreaHeight) const {
  if (Width <= 0 || Height <= 0) return 1;
  return std::max(1, std::min(AreaWidth / Width, AreaHeight / Height));
}

TPoint TSpriteAppScreen::CenterOffset(int AreaWidth, int AreaHeight) const {
  return {(AreaWidth - OutputWidth()) / 2, (AreaHeight - OutputHeight()) / 2};
}

void TSpriteAppScreen::Render() {
  SortByPriority();
  FillBack();
  if (ZoomChanged == 1 || !Output) RebuildOutput();
  if (!Surface || !Surface->Image) return;
  ForEachInOrder([&](TSpriteScreenItem& child) { child.Draw(-ScrollX, -ScrollY, Output.get(), *Surface); });
  ZoomBitmap(*Surface->Image, *Output, Zoom);
  const TRect clip{0, 0, Width - 1, Height - 1};
  ForEachInOrder([&](TSpriteScreenItem& child) {
    child.DrawOverlay(-ScrollX, -ScrollY, Zoom, clip, *Output, *Surface);
  });
}

void TSpriteAppScreen::WriteOutput32(uint32_t* Pixels, size_t PitchPixels) const {
  if (!Output || !Pixels) return;
  const int outW = Output->Width(), outH = Output->Height();
  if (outW <= 0 || outH <= 0) return;
  const size_t rowBytes = Output->RowBytes(), count = static_cast<size_t>(outW);
  // The zoom Output was made with (a later SetZoom takes effect at the next Render).
  const TBitmap* image = Image();
  const int z = Width > 0 ? outW / Width : 0;
  const bool plainZoom = image && z >= 1 && image->Width() == Width && image->Height() == Height &&
                         outW == z * Width && outH == z * Height;
  std::vector<uint8_t> plain(plainZoom ? rowBytes : 0);
  for (int y = 0; y < outH; ++y) {
    const uint8_t* row = Output->ScanLine(y);
    uint32_t* dst = Pixels + static_cast<size_t>(y) * PitchPixels;
    if (plainZoom && y % z == 0) {
      const uint8_t* src = image->ScanLine(y / z);
      ZoomRow24Any(src, plain.data(), rowBytes, z);
      if (std::memcmp(row, plain.data(), rowBytes) == 0) {
        ZoomRow32Any(src, dst, count, z);
        continue;
      }
    }
    if (y > 0 && std::memcmp(row, Output->ScanLine(y - 1), rowBytes) == 0) {
      std::memcpy(dst, dst - PitchPixels, count * 4);
      continue;
    }
    platform::Pixels24To32(row, dst, count);
  }
}
