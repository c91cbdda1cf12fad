#pragma once
// Small picture and text files that the sprite tests write for themselves.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "sprites/PavikGraphics.h"

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gelto_pixels_XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) FPath = buf.data();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = x & 0xFF;
  v[at + 1] = (x >> 8) & 0xFF;
}
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 0xFF;
}

// A Windows bitmap with a 40-byte header. Pixel(x, y) gives $00BBGGRR (24 and
// 32 bits) or the palette index (8 bits and below); palette entries are $00BBGGRR.
template <class PixelFn>
std::vector<uint8_t> MakeBmp(int width, int height, int bits, bool topDown, PixelFn pixel,
                             const std::vector<TColor>& palette = {}) {
  uint32_t rowBytes = ((uint32_t(width) * bits + 31) / 32) * 4;
  uint32_t off = 14 + 40 + uint32_t(palette.size()) * 4;
  std::vector<uint8_t> v(off + rowBytes * height, 0);
  v[0] = 'B', v[1] = 'M';
  Put32(v, 2, uint32_t(v.size()));
  Put32(v, 10, off);
  Put32(v, 14, 40);
  Put32(v, 18, uint32_t(width));
  Put32(v, 22, uint32_t(topDown ? -height : height));
  Put16(v, 26, 1);
  Put16(v, 28, uint32_t(bits));
  Put32(v, 46, uint32_t(palette.size()));
  for (size_t i = 0; i < palette.size(); ++i) {
    v[54 + i * 4] = (palette[i] >> 16) & 0xFF;
    v[54 + i * 4 + 1] = (palette[i] >> 8) & 0xFF;
    v[54 + i * 4 + 2] = palette[i] & 0xFF;
  }
  for (int y = 0; y < height; ++y) {
    size_t row = off + size_t(topDown ? y : height - 1 - y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixel(x, y);
      if (bits == 24 || bits == 32) {
        size_t at = row + size_t(x) * (bits / 8);
        v[at] = (p >> 16) & 0xFF;
        v[at + 1] = (p >> 8) & 0xFF;
        v[at + 2] = p & 0xFF;
      } else {
        size_t bit = size_t(x) * bits;
        v[row + bit / 8] |= uint8_t(p << (8 - bits - bit % 8));
      }
    }
  }
  return v;
}

// A JPEG whose rows are all Row, set up by Configure after libjpeg's defaults.
template <class Configure>
std::vector<uint8_t> CompressJpeg(int width, int height, bool gray, const std::vector<uint8_t>& row,
                                  Configure configure) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = gray ? 1 : 3;
  c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  configure(c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<uint8_t*>(row.data());
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(buf, buf + size);
  jpeg_destroy_compress(&c);
  free(buf);
  return out;
}

// A baseline JPEG of one colour, the way a paint program writes it.
inline std::vector<uint8_t> MakeJpeg(int width, int height, TColor color, bool gray = false) {
  std::vector<uint8_t> row(size_t(width) * 3);
  for (int x = 0; x < width; ++x) {
    if (gray) {
      row[x] = color & 0xFF;
    } else {
      row[x * 3] = color & 0xFF;
      row[x * 3 + 1] = (color >> 8) & 0xFF;
      row[x * 3 + 2] = (color >> 16) & 0xFF;
    }
  }
  return CompressJpeg(width, height, gray, row, [](jpeg_compress_struct& c) { jpeg_set_quality(&c, 100, TRUE); });
}

// A grey progressive JPEG of one shade in Scans scans (at least 3): the DC
// scan, the first AC scan and its refinement, then that refinement again and
// again. Each scan is a few bytes and costs the decoder a pass over every
// block of the picture. Arithmetic coding, unless Huffman; Progression gives
// libjpeg's own script instead (all of it, Scans unused).
enum class JpegScans { Repeated, Progression };
inline std::vector<uint8_t> ManyScanJpeg(int width, int height, int scans, bool arithmetic = true,
                                         JpegScans kind = JpegScans::Repeated, bool gray = true) {
  jpeg_scan_info script[3] = {};
  const std::vector<uint8_t> row(size_t(width) * (gray ? 1 : 3), 0x5A);
  std::vector<uint8_t> out = CompressJpeg(width, height, gray, row, [&](jpeg_compress_struct& c) {
    jpeg_set_quality(&c, 90, TRUE);
    c.arith_code = arithmetic ? TRUE : FALSE;
    c.optimize_coding = arithmetic ? FALSE : TRUE;
    if (kind == JpegScans::Progression) {
      jpeg_simple_progression(&c);
    } else {
      script[0].comps_in_scan = 1, script[0].Ss = 0, script[0].Se = 0;
      script[1].comps_in_scan = 1, script[1].Ss = 1, script[1].Se = 63, script[1].Al = 1;
      script[2].comps_in_scan = 1, script[2].Ss = 1, script[2].Se = 63, script[2].Ah = 1;
      c.scan_info = script;
      c.num_scans = 3;
    }
  });
  if (kind == JpegScans::Progression) return out;
  // The last scan runs from its marker (FFDA) to the end marker (FFD9).
  size_t last = 0;
  for (size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == 0xFF && out[i + 1] == 0xDA) last = i;
  const std::vector<uint8_t> refine(out.begin() + last, out.end() - 2);
  out.resize(out.size() - 2);
  for (int s = 3; s < scans; ++s) out.insert(out.end(), refine.begin(), refine.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

// A bitmap of the size filled by Pixel(x, y) as $00BBGGRR.
template <class PixelFn>
TBitmap MakeBitmap(int width, int height, PixelFn pixel) {
  TBitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixelSafe(x, y, b, pixel(x, y));
  return b;
}

// A one-colour JPEG whose frame header claims another size: the decoder reads
// the size from the header and makes up the missing picture data.
inline std::vector<uint8_t> JpegClaiming(uint16_t width, uint16_t height) {
  auto d = MakeJpeg(8, 8, 0x336699);
  // The frame header (FFC0): length, precision, height, width.
  for (size_t i = 0; i + 8 < d.size(); ++i)
    if (d[i] == 0xFF && d[i + 1] == 0xC0) {
      d[i + 5] = uint8_t(height >> 8), d[i + 6] = uint8_t(height);
      d[i + 7] = uint8_t(width >> 8), d[i + 8] = uint8_t(width);
      break;
    }
  return d;
}

// A bitmap of the given size and bits with a two-colour palette, its pixels
// all index 0 (WithPixels), or only its headers.
inline std::vector<uint8_t> BmpClaiming(int width, int height, int bits, bool withPixels = true) {
  std::vector<uint8_t> v = MakeBmp(1, 1, bits, false, [](int, int) { return 0u; }, {0x000000, 0xFFFFFF});
  v.resize(14 + 40 + 8);
  Put32(v, 18, uint32_t(width));
  Put32(v, 22, uint32_t(height));
  if (withPixels) v.resize(v.size() + ((uint64_t(width) * bits + 31) / 32) * 4 * uint64_t(height), 0);
  Put32(v, 2, uint32_t(v.size()));
  return v;
}
