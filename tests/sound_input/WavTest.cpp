/*
 * Checks the WAV reader at two levels: ParseWav on byte vectors in memory, and TDDSDWaveData on
 * files in a temporary folder. Small builders assemble RIFF files chunk by chunk, so that a case
 * can leave out, reorder or misdeclare a chunk, and tables run the results through the parser. The
 * loading tests go further, to the mixer's rendered samples and the text of the debug log. The log
 * folder is a global setting, so the tests that read the log set it before loading and change it
 * again at the end.
 */
#include <gtest/gtest.h>

#include "SoundFixtures.h"
#include "platform/Cp932.h"
#include "sound_input/DebugReport.h"

using fixtures::MakeWav;
using fixtures::Put16;
using fixtures::Put32;
using fixtures::PutId;

namespace {
// The size field counts the WAVE tag and the chunks but not the 8 bytes of id and size in front:
// with kData as the only chunk it is 4 + 8 + 8 = 20.
std::vector<uint8_t> Riff(std::initializer_list<std::vector<uint8_t>> chunks, int riffSizeDelta = 0) {
  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> b;
  PutId(b, "RIFF");
  Put32(b, static_cast<uint32_t>(body.size() + riffSizeDelta));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// sizeDelta alters the declared size but not the bytes written, which lets a case claim more data
// than it has. Odd-length data gets a pad byte that the size leaves out: {1, 2, 3} declares 3 but
// takes 4 bytes after the chunk header.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& data, int sizeDelta = 0) {
  std::vector<uint8_t> c;
  PutId(c, id);
  Put32(c, static_cast<uint32_t>(static_cast<int64_t>(data.size()) + sizeDelta));
  c.insert(c.end(), data.begin(), data.end());
  if (data.size() & 1) c.push_back(0);
  return c;
}

// Gives a 16-byte format record plus the extra filler. Byte rate and frame size are derived from
// the arguments: 22050 Hz mono at 16 bits gives 44100 and 2.
std::vector<uint8_t> Fmt(int tag, int channels, int rate, int bits, size_t extra = 0) {
  std::vector<uint8_t> f;
  Put16(f, tag);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * channels * bits / 8);
  Put16(f, channels * bits / 8);
  Put16(f, bits);
  for (size_t i = 0; i < extra; ++i) f.push_back(0xEE);
  return f;
}
const std::vector<uint8_t> kData = {1, 0, 2, 0, 3, 0, 4, 0};
}  // namespace

TEST(WavReader, DamagedFilesAreRefusedWithTheirMessage) {
  auto good = MakeWav(1, 22050, 16, kData);
  std::vector<uint8_t> notWave = good;
  std::memcpy(notWave.data() + 8, "AVI ", 4);
  // Keeps the 12-byte RIFF header, the 8-byte chunk header and 10 of the format bytes, so the
  // chunk declares more than the file holds.
  std::vector<uint8_t> truncatedFmt(good.begin(), good.begin() + 12 + 8 + 10);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    // The messages begin mid-sentence because the log puts the file's path directly in front of
    // them.
    std::string error;
  } cases[] = {
      {"empty", {}, "は、WAVEファイルではありません"},
      {"not RIFF", std::vector<uint8_t>(64, 'x'), "は、WAVEファイルではありません"},
      {"not WAVE", notWave, "は、WAVEファイルではありません"},
      {"no fmt", Riff({Chunk("data", kData)}), "には、fmtチャンクが有りません"},
      {"fmt cut off by the file end", truncatedFmt, "のfmtチャンクが不正です"},
      {"short fmt", Riff({Chunk("fmt ", std::vector<uint8_t>(10, 1)), Chunk("data", kData)}), "のfmtチャンクが不正です"},
      {"not PCM", Riff({Chunk("fmt ", Fmt(3, 1, 22050, 16)), Chunk("data", kData)}), "のfmtチャンクが不正です"},
      {"three channels", Riff({Chunk("fmt ", Fmt(1, 3, 22050, 16)), Chunk("data", kData)}), "のfmtチャンクが不正です"},
      {"24 bits", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 24)), Chunk("data", kData)}), "のfmtチャンクが不正です"},
      {"rate 0", Riff({Chunk("fmt ", Fmt(1, 1, 0, 16)), Chunk("data", kData)}), "のfmtチャンクが不正です"},
      {"no data", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16))}), "には、dataチャンクが有りません"},
      {"data before fmt", Riff({Chunk("data", kData), Chunk("fmt ", Fmt(1, 1, 22050, 16))}),
       "には、dataチャンクが有りません"},
      {"chunk size past the end", Riff({Chunk("LIST", {1, 2}, 100000), Chunk("fmt ", Fmt(1, 1, 22050, 16))}),
       "には、fmtチャンクが有りません"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWav(c.file).Error, c.error) << c.what;
}

TEST(WavReader, ReadsFormatAndCapsTheDataAtTheBytesPresent) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int channels, rate, bits;
    // Expected DataBytes, counted in whole frames that are really present: a 16-bit stereo frame
    // takes 4 bytes, so 6 bytes of data count as 4.
    uint32_t bytes;
  } cases[] = {
      {"plain", MakeWav(2, 44100, 16, kData), 2, 44100, 16, 8},
      {"8-bit mono", MakeWav(1, 11025, 8, {0x80, 0x81, 0x82}), 1, 11025, 8, 3},
      // A format chunk longer than the record: read up to the record, the rest skipped.
      {"long fmt", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16, 30)), Chunk("data", kData)}), 1, 22050, 16, 8},
      {"other chunks between", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("LIST", {1, 2, 3}), Chunk("data", kData)}),
       1, 22050, 16, 8},
      {"data size beyond the file", Riff({Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("data", kData, 1000000)}), 1,
       22050, 16, 8},
      {"half a frame at the end", Riff({Chunk("fmt ", Fmt(1, 2, 22050, 16)), Chunk("data", {1, 2, 3, 4, 5, 6})}), 2,
       22050, 16, 4},
  };
  for (const Case& c : cases) {
    TWavContents w = ParseWav(c.file);
    EXPECT_EQ(w.Error, "") << c.what;
    EXPECT_EQ(w.Format.Channels, c.channels) << c.what;
    EXPECT_EQ(w.Format.SamplesPerSec, static_cast<uint32_t>(c.rate)) << c.what;
    EXPECT_EQ(w.Format.BitsPerSample, c.bits) << c.what;
    EXPECT_EQ(w.DataBytes, c.bytes) << c.what;
    // Whoever copies the samples relies on this range lying inside the file, even where the chunk
    // declares 1000008 bytes and holds 8.
    EXPECT_LE(w.DataOffset + w.DataBytes, c.file.size()) << c.what;
  }
}

TEST(WavReader, ALoadedWavePlaysItsSamples) {
  fixtures::TempDir dir;
  std::string path = dir.Write("beep.wav", MakeWav(1, 44100, 16, fixtures::Samples16({1000, -2000, 3000})));
  fixtures::ManualSound ms;
  TDDSDWaveData wave(ms.sound, path);
  ASSERT_TRUE(wave.Buffer);
  EXPECT_EQ(wave.Bytes, 6u);
  TDDSDChannel* ch = ms.sound.GetChannel(2);
  ch->setWaveData(&wave);
  ch->Play();
  // Room for four stereo frames. Each mono sample must come out on both sides, and the fourth
  // frame, past the three samples, must be silent.
  std::vector<int16_t> out(8);
  ms.sound.Mixer()->Render(out.data(), 4);
  EXPECT_EQ(out, (std::vector<int16_t>{1000, 1000, -2000, -2000, 3000, 3000, 0, 0}));
  // The wave is destroyed before ms, so the channel lets go of it while both still exist.
  ch->setWaveData(nullptr);
}

TEST(WavReader, AFailedLoadIsReportedAndLeavesNoBuffer) {
  fixtures::TempDir dir;
  SetDebugLogFolder(dir.Path());
  fixtures::ManualSound ms;
  // This option and the log folder must be set before the waves are constructed, since the
  // constructor does the loading and the reporting.
  ms.sound.SetDebugOption(dsoDebugMessage);
  std::string path = dir.Write("broken.wav", std::vector<uint8_t>(30, 'x'));
  TDDSDWaveData broken(ms.sound, path);
  EXPECT_FALSE(broken.Buffer);
  TDDSDWaveData missing(ms.sound, dir.File("none.wav"));
  EXPECT_FALSE(missing.Buffer);
  // The log is in code page 932 and is converted to UTF-8 to match the literals searched for
  // below.
  auto log = platform::Cp932ToUtf8(
      std::string(reinterpret_cast<const char*>(fixtures::ReadFile(dir.File("ddsd.debug")).data()),
                  fixtures::ReadFile(dir.File("ddsd.debug")).size()));
  EXPECT_NE(log.find(path + "は、WAVEファイルではありません\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(dir.File("none.wav") + "が、見つかりません\r\n"), std::string::npos) << log;
  SetDebugLogFolder("");
}

TEST(WavReader, AFileLargerThanTheGameReadsIsRefusedUnreadAndReported) {
  fixtures::TempDir dir;
  SetDebugLogFolder(dir.Path());
  fixtures::ManualSound ms;
  ms.sound.SetDebugOption(dsoDebugMessage);
  // Silent 16-bit mono files whose data chunk runs to the end of the file.
  auto header = [](uint64_t size) {
    std::vector<uint8_t> b = MakeWav(1, 44100, 16, {});
    // Overwrites four bytes in little-endian order, as RIFF stores its sizes: 0x0102 becomes 02 01
    // 00 00.
    auto put32 = [&](size_t at, uint64_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(4, size - 8);    // the RIFF chunk
    put32(40, size - 44);  // the data chunk
    return b;
  };
  // The limit is inclusive: a file of exactly kMaxSoundFileBytes loads, and one byte more is
  // refused.
  const std::string largest = fixtures::WriteSized(dir, "largest.wav", header(kMaxSoundFileBytes), kMaxSoundFileBytes);
  const std::string over = fixtures::WriteSized(dir, "over.wav", header(kMaxSoundFileBytes + 1), kMaxSoundFileBytes + 1);
  TDDSDWaveData fits(ms.sound, largest);
  ASSERT_TRUE(fits.Buffer);
  EXPECT_EQ(fits.Bytes, kMaxSoundFileBytes - 44);
  TDDSDWaveData refused(ms.sound, over);
  EXPECT_FALSE(refused.Buffer);
  const auto bytes = fixtures::ReadFile(dir.File("ddsd.debug"));
  const auto log = platform::Cp932ToUtf8(std::string(bytes.begin(), bytes.end()));
  EXPECT_NE(log.find(over + "は、大きすぎます\r\n"), std::string::npos) << log;
  // The accepted file must not appear in the log, which shows that its load reported nothing.
  EXPECT_EQ(log.find(largest), std::string::npos) << log;
  SetDebugLogFolder("");
}
