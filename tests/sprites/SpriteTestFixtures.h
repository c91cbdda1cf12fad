#pragma once
// Chips and pictures that the sprite, screen and map tests build in memory.
#include <memory>
#include <string>
#include <vector>

#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"

struct TestFrame {
  int Wait = 1;
  int Width = 1;
  int Height = 1;
  int HotX = 0;
  int HotY = 0;
  TColor Color = 0xFFFFFF;  // the whole frame in one colour, opaque
};

inline std::unique_ptr<TSpriteChip> MakeTestChip(const TSpriteProvider& Provider, const std::vector<TestFrame>& Frames,
                                                 const std::string& Name = "chip") {
  auto chip = std::make_unique<TSpriteChip>();
  int index = 0;
  for (const TestFrame& f : Frames) {
    SpriteChipRec rec;
    rec.Name = Name;
    rec.Index = index++;
    rec.Wait = f.Wait;
    rec.Width = f.Width;
    rec.Height = f.Height;
    rec.HotX = f.HotX;
    rec.HotY = f.HotY;
    TSpriteFrame* frame = chip->AddFrame(Provider, rec);
    FillBitmap(*frame->Bitmap->Image, f.Color);
    FillBitmap(*frame->Bitmap->Mask, 0);
  }
  return chip;
}

// A chip whose frames all wait the given ticks.
inline std::unique_ptr<TSpriteChip> MakeWaitChip(const TSpriteProvider& Provider, const std::vector<int>& Waits) {
  std::vector<TestFrame> frames;
  for (int w : Waits) frames.push_back({w});
  return MakeTestChip(Provider, frames);
}

// The pixel as $00BBGGRR.
inline TColor PixelAt(const TBitmap& B, int X, int Y) { return GetPixelSafe(X, Y, B); }
