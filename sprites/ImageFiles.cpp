/*
 * Decodes Windows bitmaps and JPEGs held in memory into 24-bit bitmaps, and writes such bitmaps
 * back as BMP files. LoadImageFile reads the whole file under a byte limit and picks the decoder
 * by extension; both decoders pass the header's dimensions through SizeAllowed before they create
 * the bitmap. A failed decode is a null pointer, and the optional TooLarge flag is cleared on
 * entry and raised only for excess size. The JPEG side leaves libjpeg by longjmp on a fatal error,
 * so its state sits in a JpegJob owned by DecodeJpeg, outside the function that is jumped back
 * into.
 */
#include "sprites/ImageFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <jpeglib.h>

#include "framework/TextFormat.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"

namespace {
// A size below 1 is a damaged header; one above the largest picture is too large.
bool SizeAllowed(int64_t w, int64_t h, bool* tooLarge) {
  if (w < 1 || h < 1) return false;
  // The sides are tested first, which keeps the product at 2^28 or less. 16384 x 256 is exactly
  // the pixel limit and passes; 16384 x 257 does not.
  if (w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels) return true;
  if (tooLarge) *tooLarge = true;
  return false;
}

// ---- Windows bitmaps ----

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift, because a top byte of 128 or more would not
// fit a signed int.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;

// One colour channel taken out of a packed pixel by its bit mask, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  // The shift is the position of the lowest set bit and max the largest value the channel can
  // hold: 0x03E0 gives shift 5 and max 31. A zero mask must return early, since the search for a
  // set bit would not end.
  void Set(uint32_t m) {
    mask = m;
    shift = 0;
    max = 0;
    if (m == 0) return;
    while (((m >> shift) & 1) == 0) ++shift;
    max = m >> shift;
  }
  uint8_t Get(uint32_t pixel) const {
    if (max == 0) return 0;
    uint64_t v = (pixel & mask) >> shift;
    if (v > max) v = max;
    // Adding half of max rounds to the nearest value: 16 of 31 gives (4080 + 15) / 31 = 132. The
    // product needs 64 bits when a mask is wide.
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};
}  // namespace

std::unique_ptr<TBitmap> DecodeBmp(std::span<const uint8_t> Data, bool* TooLarge) {
  if (TooLarge) *TooLarge = false;
  const uint64_t fileLen = Data.size();
  // 26 bytes are the file header and the shortest info header, enough for every field the 12-byte
  // branch reads.
  if (fileLen < 14 + 12 || Data[0] != 'B' || Data[1] != 'M') return nullptr;
  const uint8_t* p = Data.data();
  uint32_t offBits = U32(p + 10);
  uint32_t headerSize = U32(p + 14);
  int64_t width, height;
  int bits;
  uint32_t compression = kBiRgb, colorsUsed = 0;
  bool core = headerSize == 12;
  if (core) {
    width = U16(p + 18);
    height = U16(p + 20);
    bits = U16(p + 24);
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    if (fileLen < 14 + uint64_t{headerSize}) return nullptr;
    width = static_cast<int32_t>(U32(p + 18));
    height = static_cast<int32_t>(U32(p + 22));
    bits = U16(p + 28);
    compression = U32(p + 30);
    colorsUsed = U32(p + 46);
  } else {
    return nullptr;
  }
  bool topDown = height < 0;
  if (topDown) height = -height;  // 64 bits: the most negative height cannot overflow
  if (!SizeAllowed(width, height, TooLarge)) return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  if (compression == kBiBitfields) {
    if (bits != 16 && bits != 32) return nullptr;
  } else if (compression != kBiRgb) {
    return nullptr;  // run-length, embedded JPEG or PNG: not read
  }

  uint64_t pos = 14 + uint64_t{headerSize};
  Channel red, green, blue;
  if (bits == 16) {
    red.Set(0x7C00), green.Set(0x03E0), blue.Set(0x001F);
  } else if (bits == 32) {
    red.Set(0xFF0000), green.Set(0x00FF00), blue.Set(0x0000FF);
  }
  if (compression == kBiBitfields) {
    // The masks start at byte 54 either way: longer headers contain them, while a 40-byte header
    // is followed by them, so only then does pos move on past 12 more bytes.
    uint64_t at = headerSize >= 52 ? 14 + 40 : pos;
    if (at + 12 > fileLen) return nullptr;
    red.Set(U32(p + at)), green.Set(U32(p + at + 4)), blue.Set(U32(p + at + 8));
    if (headerSize == 40) pos += 12;
  }

  // The colour table.
  std::vector<uint8_t> palette;  // blue, green, red for each entry
  if (bits <= 8) {
    uint64_t maxColors = uint64_t{1} << bits;
    // A count of 0 means a full table. A 4-bit picture with 10 colours reads 10 entries and leaves
    // the other 6 black, so every index a pixel can hold has an entry.
    uint64_t count = colorsUsed == 0 ? maxColors : colorsUsed;
    if (count > maxColors) return nullptr;
    uint64_t entry = core ? 3 : 4;
    if (pos + count * entry > fileLen) return nullptr;
    palette.resize(static_cast<size_t>(maxColors) * 3, 0);  // indices past the table are black
    for (uint64_t i = 0; i < count; ++i)
      std::memcpy(&palette[i * 3], p + pos + i * entry, 3);
    pos += count * entry;
  }

  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16.
  uint64_t rowBytes = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  uint64_t pixelStart = offBits != 0 ? offBits : pos;
  if (pixelStart < 14 + uint64_t{headerSize}) return nullptr;
  // The first test must come first: it keeps the unsigned subtraction in the second from wrapping
  // round.
  if (pixelStart > fileLen || rowBytes * static_cast<uint64_t>(height) > fileLen - pixelStart) return nullptr;

  auto bmp = std::make_unique<TBitmap>(static_cast<int>(width), static_cast<int>(height));
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* s = p + pixelStart + static_cast<uint64_t>(row) * rowBytes;
    // A bottom-up file stores the lowest row first, so its row 0 goes to y = height - 1.
    int y = static_cast<int>(topDown ? row : height - 1 - row);
    uint8_t* d = bmp->ScanLine(y);
    for (int64_t x = 0; x < width; ++x, d += 3) {
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          uint64_t bit = static_cast<uint64_t>(x) * bits;
          unsigned byte = s[bit / 8];
          // The leftmost pixel is in the high bits. With 4 bits and x = 3, bit is 12, so the index
          // is the low half of s[1].
          unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          std::memcpy(d, &palette[index * 3], 3);
          break;
        }
        case 24:
          std::memcpy(d, s + x * 3, 3);
          break;
        case 16:
        case 32: {
          uint32_t v = bits == 16 ? U16(s + x * 2) : U32(s + x * 4);
          d[0] = blue.Get(v);
          d[1] = green.Get(v);
          d[2] = red.Get(v);
          break;
        }
      }
    }
  }
  return bmp;
}

// ---- JPEG ----

namespace {
// A progressive file goes over the whole picture once a scan, and a scan can
// take a few bytes: a small file of endless scans would keep the decoder busy
// for seconds, minutes with more. A picture may have scans worth 32 passes
// over the largest picture (a baseline sheet takes one pass, a common
// progressive one ten), and never more than 500 scans, whatever its size.
constexpr int kMaxJpegScans = 500;
constexpr int64_t kMaxJpegScanPixels = 32 * kMaxImagePixels;

// The state of one decode. What RunJpeg changes after setjmp is kept here because its own changed
// locals would be indeterminate after a longjmp. tooLarge is borrowed from the caller and may be
// null.
struct JpegJob {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  bool created = false;
  std::unique_ptr<TBitmap> out;
  bool* tooLarge = nullptr;
};

JpegJob* JobOf(j_common_ptr cinfo) { return static_cast<JpegJob*>(cinfo->client_data); }

// libjpeg's own handler ends the program; this one gives up the load instead.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(JobOf(cinfo)->jump, 1); }
void JpegQuiet(j_common_ptr) {}
// Called by libjpeg while it works, so a jump is the way to stop it. A 2048 x 2048 picture may
// reach scan 32 and is given up at 33; a tiny one meets the limit of 500 first.
void JpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const int64_t scans = d->input_scan_number;
    if (scans > kMaxJpegScans || scans * d->image_width * d->image_height > kMaxJpegScanPixels)
      std::longjmp(JobOf(cinfo)->jump, 1);
  }
}

// Holds no object with a destructor: everything lives in the job.
bool RunJpeg(JpegJob& job, std::span<const uint8_t> data) {
  if (setjmp(job.jump)) return false;
  jpeg_create_decompress(&job.cinfo);
  job.created = true;
  job.cinfo.client_data = &job;
  job.cinfo.progress = &job.progress;
  jpeg_mem_src(&job.cinfo, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&job.cinfo, TRUE) != JPEG_HEADER_OK) return false;
  // Before the decoder sets up its buffers, which grow with the picture.
  if (!SizeAllowed(job.cinfo.image_width, job.cinfo.image_height, job.tooLarge)) return false;
  // Blue, green, red: the bitmap's own byte order, so rows decode in place.
  job.cinfo.out_color_space = JCS_EXT_BGR;
  // The output colour space has to be set between reading the header, which fills in a default,
  // and this call. For a multi-scan file this call takes in all the scans, so the progress limits
  // act here.
  jpeg_start_decompress(&job.cinfo);
  if (job.cinfo.output_components != 3 ||
      !SizeAllowed(job.cinfo.output_width, job.cinfo.output_height, job.tooLarge))
    return false;
  // A failed allocation throws out of RunJpeg and is caught in DecodeJpeg.
  job.out = std::make_unique<TBitmap>(static_cast<int>(job.cinfo.output_width),
                                      static_cast<int>(job.cinfo.output_height));
  while (job.cinfo.output_scanline < job.cinfo.output_height) {
    JSAMPROW rows[1] = {job.out->ScanLine(static_cast<int>(job.cinfo.output_scanline))};
    if (jpeg_read_scanlines(&job.cinfo, rows, 1) != 1) return false;
  }
  jpeg_finish_decompress(&job.cinfo);
  return true;
}
}  // namespace

std::unique_ptr<TBitmap> DecodeJpeg(std::span<const uint8_t> Data, bool* TooLarge) {
  if (TooLarge) *TooLarge = false;
  if (Data.empty()) return nullptr;
  JpegJob job;
  job.tooLarge = TooLarge;
  job.cinfo.err = jpeg_std_error(&job.err);
  // The handlers are replaced only after jpeg_std_error, which fills the whole table with its
  // defaults.
  job.err.error_exit = JpegErrorExit;
  job.err.output_message = JpegQuiet;
  job.progress.progress_monitor = JpegProgress;
  bool ok = false;
  try {
    ok = RunJpeg(job, Data);
  } catch (...) {
    ok = false;
  }
  // Success, a plain failure, a jump and an exception all come through here, so the decoder is
  // released once, and only if it was created.
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  if (!ok) return nullptr;
  return std::move(job.out);
}

std::unique_ptr<TBitmap> LoadImageFile(const std::string& FileName, bool* TooLarge) {
  if (TooLarge) *TooLarge = false;
  std::string ext = LowerAscii(platform::ExtractFileExt(FileName));
  bool bmp = ext == ".spb" || ext == ".bmp";
  if (!bmp && ext != ".jpg") return nullptr;
  std::vector<uint8_t> data;
  switch (platform::ReadWholeFile(platform::ResolveFile(FileName), data, kMaxImageFileBytes)) {
    case platform::WholeFileRead::Read:
      break;
    case platform::WholeFileRead::TooLarge:
      if (TooLarge) *TooLarge = true;
      return nullptr;
    case platform::WholeFileRead::Missing:
      return nullptr;
  }
  return bmp ? DecodeBmp(data, TooLarge) : DecodeJpeg(data, TooLarge);
}

std::vector<uint8_t> EncodeBmp24(const TBitmap& Bitmap) {
  const uint32_t w = static_cast<uint32_t>(Bitmap.Width()), h = static_cast<uint32_t>(Bitmap.Height());
  // Rounds up to a multiple of 4: a width of 5 gives 18 & ~3 = 16.
  const uint32_t rowBytes = (w * 3 + 3) & ~3u;
  const uint32_t offBits = 14 + 40, imageBytes = rowBytes * h;
  std::vector<uint8_t> out(offBits + imageBytes, 0);
  auto put16 = [&](size_t at, uint16_t v) { out[at] = v & 0xFF, out[at + 1] = v >> 8; };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B', out[1] = 'M';
  // Header fields not written here keep the zero of the fresh buffer, which for the compression
  // field means uncompressed. The positive height marks the rows as bottom-up.
  put32(2, offBits + imageBytes);
  put32(10, offBits);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  put16(26, 1);
  put16(28, 24);
  put32(34, imageBytes);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(&out[offBits + static_cast<size_t>(h - 1 - y) * rowBytes], Bitmap.ScanLine(static_cast<int>(y)), w * 3);
  return out;
}

bool SaveBmpFile(const std::string& FileName, const TBitmap& Bitmap) {
  std::vector<uint8_t> data = EncodeBmp24(Bitmap);
  const std::string& path = FileName;
  std::string temp = path + ".tmp";
  {
    // The inner block closes the stream before the rename. Flushing first brings a late write
    // error to light while the old file is still untouched; on such an error only the temporary
    // file is removed.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
