/*
 * Steps a chip's frames in time and draws the current one at the sprite's position less its hot
 * spot, straight onto the target or through an effect picture that can be tinted. A sprite shows
 * nothing until SetChip; then Animate counts FrameTimer down and moves FrameIndex, and the next
 * draw or size query turns FrameIndex into Frame. An item and its screen are tied by Owner and
 * Index, so a sprite that moves to another screen or is freed first leaves the old one through
 * DeleteItem.
 */
#include "sprites/SpriteItems.h"

#include <algorithm>
#include <cstring>

#include "sprites/SpriteScreen.h"

// ---- TSpriteScreenItem ----

TSpriteScreenItem::TSpriteScreenItem(const TSpriteProvider* Provider) : Provider(Provider) {}

TSpriteScreenItem::~TSpriteScreenItem() { LeaveOwner(); }

void TSpriteScreenItem::DrawTo(TBitmap*, TAlphaBitmap&) {}
void TSpriteScreenItem::Draw(int, int, TBitmap*, TAlphaBitmap&) {}
void TSpriteScreenItem::DrawOverlayTo(int, const TRect&, TBitmap&, TAlphaBitmap&) {}
void TSpriteScreenItem::DrawOverlay(int, int, int, const TRect&, TBitmap&, TAlphaBitmap&) {}
void TSpriteScreenItem::AddItem(TSpriteScreenItem*) {}
void TSpriteScreenItem::DeleteItem(int) {}
void TSpriteScreenItem::ExchangeItems(int, int) {}
void TSpriteScreenItem::Detach() {}

void TSpriteScreenItem::SetOwner(TCustomSpriteScreen* Screen) {
  // Must come before Owner changes: leaving needs the old screen together with the Index that
  // screen gave.
  Detach();
  Owner = Screen;
}

void TSpriteScreenItem::LeaveOwner() {
  // Owner stays set after a removal, so Index is what tells whether the item is still listed.
  if (Owner != nullptr && Index != -1) Owner->DeleteItem(Index);
}

// ---- TChipAnimation ----

void TChipAnimation::LoadFrameWaitOf(const TSpriteChip& Chip) {
  // A wait of 0 or less makes TickFrameOf return at once, which holds the animation on this frame.
  FrameTimer = Chip.GetFrame(FrameIndex)->Wait;
  AnimEnded = 0;
}

void TChipAnimation::ResetAnimationOf(const TSpriteChip& Chip) {
  if (Reverse == 0) FrameIndex = 0;
  else if (Reverse == 1) FrameIndex = Chip.FrameCount() - 1;
  LoadFrameWaitOf(Chip);
}

void TChipAnimation::StepFrameOf(const TSpriteChip& Chip) {
  if (Reverse == 0) {
    ++FrameIndex;
    if (FrameIndex > Chip.FrameCount() - 1) {
      FrameIndex = Chip.FrameCount() - 1;
      AnimEnded = 1;
      // No new wait is loaded, so FrameTimer stays 0 after a tick and lmOnce rests on the last
      // frame.
      return;
    }
  } else if (Reverse == 1) {
    --FrameIndex;
    if (FrameIndex < 0) {
      FrameIndex = 0;
      AnimEnded = 1;
      return;
    }
  }
  LoadFrameWaitOf(Chip);
}

void TChipAnimation::TickFrameOf(const TSpriteChip& Chip) {
  if (FrameTimer <= 0) return;
  --FrameTimer;
  // A wait of 3 shows the frame for three ticks; the third one steps.
  if (FrameTimer == 0) StepFrameOf(Chip);
}

void TChipAnimation::AnimateOf(const TSpriteChip& Chip) {
  switch (LoopMode) {
    case lmOnce:
      TickFrameOf(Chip);
      break;
    case lmLoop:
      TickFrameOf(Chip);
      // Rewinding in the tick that ran past the end gives the end frame its own wait and no tick
      // more.
      if (AnimEnded == 1) ResetAnimationOf(Chip);
      break;
    case lmPingPong:
      TickFrameOf(Chip);
      if (AnimEnded == 1) {
        if (Reverse == 0) Reverse = 1;
        else if (Reverse == 1) Reverse = 0;
        // Steps off the end frame at once so that it is not shown twice: three frames run 0, 1, 2,
        // 1, 0, 1. A one-frame chip stays on frame 0.
        StepFrameOf(Chip);
      }
      break;
    default:  // lmFrozen and above
      break;
  }
}

// ---- TSprite ----

TSprite::TSprite(const TSpriteProvider* Provider) : TSpriteScreenItem(Provider) {}

TSprite::~TSprite() {
  Detach();
  Chip = nullptr;
  Frame = nullptr;
}

void TSprite::Detach() { LeaveOwner(); }

void TSprite::SetChip(TSpriteChip* NewChip) {
  Chip = NewChip;
  FKeepSet = Chip ? Chip->KeepSet() : nullptr;
  // Replacing FKeepSet may have freed the old set, and ResetAnimation raises for a chip without
  // frames; Frame is then null, not dangling.
  Frame = nullptr;
  ResetAnimation();
  // The old chip's frame must not outlive the change.
  if (Chip) Frame = Chip->GetFrame(FrameIndex);
}

void TSprite::Animate() {
  if (Chip) AnimateOf(*Chip);
}
void TSprite::ResetAnimation() {
  if (Chip) ResetAnimationOf(*Chip);
}
void TSprite::LoadFrameWait() {
  if (Chip) LoadFrameWaitOf(*Chip);
}
void TSprite::TickFrame() {
  if (Chip) TickFrameOf(*Chip);
}
void TSprite::StepFrame() {
  if (Chip) StepFrameOf(*Chip);
}

void TSprite::MakeEffectBitmap() {
  EffectBitmap = std::make_unique<TAlphaBitmap>(EffectWidth, EffectHeight, 1, &Provider->Tables());
}

void TSprite::SetEffectMode(uint8_t Value) {
  if (Value == EffectMode) return;
  if (Value == 1) {
    EffectBitmap.reset();
    if (EffectWidth != 0 && EffectHeight != 0) MakeEffectBitmap();
  } else if (Value == 0) {
    EffectBitmap.reset();
  }
  EffectMode = Value;
}

void TSprite::SetEffectSize(const TPoint& Size) {
  if (Size.X == EffectWidth && Size.Y == EffectHeight) return;
  EffectWidth = Size.X;
  EffectHeight = Size.Y;
  // With the effect off the size is just stored, for SetEffectMode(1) to use.
  if (EffectMode == 1) MakeEffectBitmap();
}

TSpriteFrame* TSprite::CurrentFrame() {
  if (!Chip) return nullptr;
  Frame = Chip->GetFrame(FrameIndex);
  return Frame;
}

int32_t TSprite::FrameWidth() {
  TSpriteFrame* f = CurrentFrame();
  return f ? f->Width : 0;
}

int32_t TSprite::FrameHeight() {
  TSpriteFrame* f = CurrentFrame();
  return f ? f->Height : 0;
}

TPoint TSprite::TopLeft() const {
  // Uses Frame as last fetched, so after Animate it can still describe the previous frame until a
  // draw or size query.
  if (!Frame) return {X, Y};
  return {SumPos(X, -int64_t{Frame->HotX}), SumPos(Y, -int64_t{Frame->HotY})};
}

TBitmap* TSprite::FrameMask() const { return Frame ? Frame->Mask : nullptr; }

void TSprite::DrawTo(TBitmap* HiRes, TAlphaBitmap& Target) { Draw(0, 0, HiRes, Target); }

void TSprite::Draw(int OffsetX, int OffsetY, TBitmap*, TAlphaBitmap& Target) {
  if (Target.Image) DrawFrameInto(OffsetX, OffsetY, *Target.Image);
}

void TSprite::DrawToBitmap(int OffsetX, int OffsetY, TBitmap& Target) { DrawFrameInto(OffsetX, OffsetY, Target); }

namespace {
// Copies Source into Target with its top-left at (X, Y), cut at Target's edges.
void CopyBitmapAt(const TBitmap& Source, TBitmap& Target, int X, int Y) {
  // With X = -4, a 24-pixel source and a 16-pixel target, columns 0 to 15 are filled from source
  // columns 4 to 19.
  const int x0 = std::max(0, X), y0 = std::max(0, Y);
  const int x1 = std::min(Target.Width(), X + Source.Width());
  const int y1 = std::min(Target.Height(), Y + Source.Height());
  if (x0 >= x1 || y0 >= y1) return;
  const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
  for (int y = y0; y < y1; ++y)
    std::memcpy(Target.ScanLine(y) + static_cast<size_t>(x0) * 3,
                Source.ScanLine(y - Y) + static_cast<size_t>(x0 - X) * 3, bytes);
}
}  // namespace

void TSprite::DrawFrameInto(int OffsetX, int OffsetY, TBitmap& Target) {
  if (Visible != 1) return;
  TSpriteFrame* f = CurrentFrame();
  if (!f || !f->Bitmap) return;
  if (EffectMode != 1) {
    // The frame belongs to the chip, which other sprites may show too, so both settings are
    // written before every draw.
    f->Bitmap->Additive = AddBlend;
    f->Bitmap->Opacity = Alpha;
    f->Bitmap->Draw(SumPos(OffsetX, X, -int64_t{f->HotX}), SumPos(OffsetY, Y, -int64_t{f->HotY}), Target);
    return;
  }
  // A zero-sized effect picture has no pixels to show.
  if (!EffectBitmap || !EffectBitmap->Image || !EffectBitmap->Mask) return;
  TAlphaBitmap& e = *EffectBitmap;
  // Black is opaque in a mask, so white clears the picture around the frame.
  FillBitmap(*e.Mask, 0xFFFFFF);
  // Centres the frame: 10 pixels in a 16-pixel picture give dx = 3, 24 pixels give -4 and are cut
  // at both sides.
  const int64_t dx = (int64_t{EffectWidth} - f->Width) / 2;
  const int64_t dy = (int64_t{EffectHeight} - f->Height) / 2;
  int px, py;
  if (AnchorToHotSpot == 1) {
    // With X = 100, HotX = 5 and dx = 3 the picture starts at 92 and the frame inside it at 95,
    // just as without the effect.
    px = SumPos(OffsetX, X, -int64_t{f->HotX}, -dx);
    py = SumPos(OffsetY, Y, -int64_t{f->HotY}, -dy);
  } else {
    // Here the picture's centre lies on (X, Y) and the hot spot plays no part.
    px = SumPos(OffsetX, X, -int64_t{EffectWidth / 2});
    py = SumPos(OffsetY, Y, -int64_t{EffectHeight / 2});
  }
  if (EffectWidth - 2 * dx > 0 && EffectHeight - 2 * dy > 0) {
    if (f->Bitmap->Image) CopyBitmapAt(*f->Bitmap->Image, *e.Image, static_cast<int>(dx), static_cast<int>(dy));
    if (f->Bitmap->Mask) CopyBitmapAt(*f->Bitmap->Mask, *e.Mask, static_cast<int>(dx), static_cast<int>(dy));
  }
  // Tints the copy, so the chip's own frame keeps its colours, and the fresh copy made per draw
  // keeps the tint from building up.
  if (TintRate != 0) TintBitmap(*e.Image, TintColor, TintRate, Provider->Tables());
  e.Additive = AddBlend;
  e.Opacity = Alpha;
  e.Draw(px, py, Target);
}
