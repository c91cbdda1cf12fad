#include "game/ColourStrip.h"

#include <memory>

#include "framework/Random.h"
#include "platform/Paths.h"
#include "sprites/ImageFiles.h"
#include "sprites/PavikGraphics.h"

void LoadColourStripFrom(const std::string& DataDir, TColourStrip& Strip) {
  std::string file = platform::JoinPath(DataDir, "gra.spb");
  if (!platform::FileExists(file)) file = platform::JoinPath(DataDir, "gra.bmp");
  std::unique_ptr<TBitmap> image;
  if (platform::FileExists(file)) image = LoadImageFile(platform::ResolveFile(file));
  // A strip image must hold a whole row of colours; a narrower one counts as
  // unreadable rather than being read beyond its edge.
  if (image && image->Width() >= kColourStripLength && image->Height() >= 1) {
    for (int i = 0; i < kColourStripLength; ++i)
      Strip[static_cast<size_t>(i)] = static_cast<int32_t>(GetPixelFast(i, 0, *image));
    return;
  }
  for (auto& colour : Strip) colour = Random(16000000);
}
