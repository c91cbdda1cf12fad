// The game's menu texts on a test screen at sizes 8, 9 and 16, zoom 1 and 4,
// drawn at low resolution (into the panel, then enlarged) and at high
// resolution (onto the enlarged picture). The picture is written to
// screenshots/text_layer.bmp in the build folder for a person to look at.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Font.h"
#include "sprites/ImageFiles.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteScreen.h"

namespace {

const std::vector<std::string> kTexts = {"はじめから", "ステージ選択", "ハイスコアを見る", "終了", " クリア！"};
const TColor kColors[] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x8080FF, 0x00FF00};

// The enlarged picture of a 156 x 120 screen with the five texts centred at
// the size, on a dark blue ground.
TBitmap TitleTexts(int zoom, int size, uint8_t hiRes) {
  TSpriteAppScreen app(156, 120);
  app.BackColor = 0x401000;
  app.SetZoom(zoom);
  TSpriteScreen panel(app.GetProvider(), 156, 120, 0, 1);
  app.AddItem(&panel);
  panel.FontName = "IPAゴシック";
  panel.FontHeight = size;
  panel.DefaultAlign = txaCenter;
  panel.TextY = 2;
  panel.Lines = kTexts;
  for (TColor c : kColors) panel.AddLineColor(c);
  panel.SetHiResText(hiRes);
  panel.RenderText(1);
  app.Render();
  TBitmap out = *app.OutputBitmap();
  panel.Detach();
  return out;
}

void Paste(const TBitmap& from, TBitmap& to, int x, int y) {
  for (int row = 0; row < from.Height(); ++row)
    std::memcpy(to.ScanLine(y + row) + static_cast<size_t>(x) * 3, from.ScanLine(row), from.RowBytes());
}

uint64_t Fnv1a(const TBitmap& b) {
  uint64_t h = 1469598103934665603ull;
  const uint8_t* p = b.Bits();
  for (size_t i = 0, n = b.RowBytes() * static_cast<size_t>(b.Height()); i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

TEST(TextLayerScreenshot, GameTextsAtSizes8And9And16AtZoom1And4) {
  const int sizes[] = {8, 9, 16};
  // Rows: zoom 4 high resolution, zoom 4 low resolution, zoom 1 (low, then high).
  TBitmap shot(3 * 624, 2 * 480 + 120);
  FillBitmap(shot, 0x808080);
  std::vector<uint64_t> hashes;
  for (int i = 0; i < 3; ++i) {
    TBitmap hi4 = TitleTexts(4, sizes[i], 1), lo4 = TitleTexts(4, sizes[i], 0);
    TBitmap hi1 = TitleTexts(1, sizes[i], 1), lo1 = TitleTexts(1, sizes[i], 0);
    ASSERT_EQ(hi4.Width(), 624);
    ASSERT_EQ(hi1.Width(), 156);
    Paste(hi4, shot, i * 624, 0);
    Paste(lo4, shot, i * 624, 480);
    Paste(lo1, shot, i * 312, 960);
    Paste(hi1, shot, i * 312 + 156, 960);
    // At zoom 1 both ways give the same picture; at zoom 4 they differ.
    EXPECT_EQ(std::memcmp(hi1.Bits(), lo1.Bits(), hi1.RowBytes() * 120), 0) << sizes[i];
    EXPECT_NE(std::memcmp(hi4.Bits(), lo4.Bits(), hi4.RowBytes() * 480), 0) << sizes[i];
    hashes.push_back(Fnv1a(hi4));
    hashes.push_back(Fnv1a(lo1));
  }
  std::filesystem::path dir = std::filesystem::path(GELTO_BIN_DIR).parent_path() / "screenshots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(SaveBmpFile((dir / "text_layer.bmp").string(), shot));

  // The pictures as looked at, in the IPA Gothic of the set-up command.
  if (platform::ResolvedFontFamily("IPAゴシック") != "IPAGothic") GTEST_SKIP() << "IPA Gothic is not installed";
  // Zoom 4 at high resolution and zoom 1, for sizes 8, 9 and 16.
  const std::vector<uint64_t> looked = {0x229c14a6f4115676ull, 0x8c8e2b6f56b91451ull, 0x919f77c6c188414eull,
                                        0xfdcb7870d67a0023ull, 0x259278eee5096818ull, 0xa21edbf1aafbd329ull};
  EXPECT_EQ(hashes, looked) << "the text pictures changed: look at " << (dir / "text_layer.bmp").string();
}

}  // namespace
