// A tune's setup header is checked before the decoder sees it: codebooks past
// the caps make it a damaged tune, which plays silent and says so.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "SoundFixtures.h"
#include "tests/support/FifosAndDevices.h"
#include "tests/support/HeapCount.h"
#include "tests/support/OggEncode.h"
#include "tests/support/SmallStack.h"

using fixtures::ManualSound;
using oggencode::Joined;
using oggencode::PageOf;
using oggencode::Pages;
using oggencode::TBook;
using smallstack::OnSmallStack;
namespace fs = std::filesystem;

namespace {

// What the decoder itself gives for the bytes, with no check before it: the
// reference a passing tune must still decode to.
std::vector<uint8_t> DecodeUnchecked(const std::vector<uint8_t>& bytes) {
  auto* image = new TOggFileImage();
  image->Bytes = bytes.data();
  image->Size = bytes.size();
  ov_callbacks cb{};
  cb.read_func = &OggReadCallback;
  cb.seek_func = [](void* s, ogg_int64_t off, int whence) { return OggSeekCallback(s, off, whence); };
  cb.close_func = &OggCloseCallback;
  cb.tell_func = &OggTellCallback;
  OggVorbis_File vf{};
  std::vector<uint8_t> pcm;
  if (ov_open_callbacks(image, &vf, nullptr, 0, cb) < 0) {
    delete image;
    return pcm;
  }
  char buf[4096];
  int section = 0;
  for (long r; (r = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) != 0;)
    if (r > 0) pcm.insert(pcm.end(), buf, buf + r);
    else if (r != OV_HOLE) break;
  ov_clear(&vf);
  return pcm;
}

// What the setup header of the file's first stream declares.
TVorbisCodebooks SetupOf(const std::vector<uint8_t>& file) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  std::memcpy(buffer, file.data(), file.size());
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  ogg_stream_state os;
  bool begun = false;
  int packets = 0;
  TVorbisCodebooks books;
  ogg_page page;
  for (int r; packets < 3 && (r = ogg_sync_pageout(&sync, &page)) != 0;) {
    if (r < 0) continue;
    if (!begun) ogg_stream_init(&os, ogg_page_serialno(&page));
    begun = true;
    ogg_stream_pagein(&os, &page);
    ogg_packet packet;
    while (packets < 3 && ogg_stream_packetout(&os, &packet) == 1)
      if (++packets == 3) books = ReadVorbisCodebooks(packet.packet, static_cast<size_t>(packet.bytes));
  }
  if (begun) ogg_stream_clear(&os);
  ogg_sync_clear(&sync);
  return books;
}

// The first page, the identification header alone, under another serial.
std::vector<uint8_t> BeginningUnder(const std::vector<uint8_t>& file, int serial) {
  std::vector<uint8_t> page = Pages(file).front();
  ogg_page og{page.data(), 27 + page[26], page.data() + 27 + page[26], static_cast<long>(page.size()) - 27 - page[26]};
  for (int i = 0; i < 4; ++i) page[14 + i] = static_cast<uint8_t>(serial >> (8 * i));
  ogg_page_checksum_set(&og);
  return page;
}

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class OggSetup : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
};

// Loaded as the stage's tune and played for a second of output, in a process
// of its own: its status (0 when the tune was refused and the slot stayed
// silent, 2 when it played) and the most memory it took beyond what this
// process held when it began. A crash is the signal's status.
struct TChildRun {
  int Status = -1;
  long GrowthKb = 0;
};
TChildRun LoadAndPlayApart(const std::string& file) {
  const long before = ResidentKb();
  pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    {
      ManualSound ms;
      ms.zaru->LoadSound("bgm", file, 1, 0, "BGM");
      const bool loaded = ms.zaru->Slots(0)->Loaded;
      ms.zaru->PlayLoop("bgm");
      ms.RunSeconds(1.0);
      code = loaded ? 2 : ms.zaru->IsPlaying("bgm") == -1 ? 0 : 1;
    }
    _exit(code);
  }
  int st = 0;
  struct rusage usage {};
  wait4(pid, &st, 0, &usage);
  TChildRun r;
  r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.GrowthKb = usage.ru_maxrss - before;
  return r;
}

// The setup check and the decoder's opening give the same cause, Why (empty:
// none), and the decoder opens the bytes just where there is none; true when
// it opened them.
bool OpensAsChecked(const std::vector<uint8_t>& bytes, const std::string& why) {
  EXPECT_EQ(ReadOggChain(bytes).Refused, why);
  std::string said;
  const bool opened = TOggVorbisDecoder::Open(bytes, &said) != nullptr;
  EXPECT_EQ(said, why);
  EXPECT_EQ(opened, why.empty()) << (opened ? "it opened" : "it did not open");
  return opened;
}

// What Loads adds to the heap, in KB, counted in a child process of its own
// so that nothing the test itself holds is counted, and what it said on
// standard error; Told is false when the child did not tell.
struct THeapGrowth {
  bool Told = false;
  long Kb = -1;
  std::string Said;
};
THeapGrowth HeapGrowthOf(const std::function<long()>& Loads) {
  THeapGrowth g;
  int fds[2];
  if (pipe(fds) != 0) return g;
  ::testing::internal::CaptureStderr();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const long grown = Loads();
    if (write(fds[1], &grown, sizeof grown) != sizeof grown) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  g.Told = read(fds[0], &g.Kb, sizeof g.Kb) == sizeof g.Kb;
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  g.Said = ::testing::internal::GetCapturedStderr();
  g.Told = g.Told && WIFEXITED(st) && WEXITSTATUS(st) == 0;
  return g;
}

// The identification header of the link of SetupHeaderOgg at Start (its
// first page) damaged in a way the setup check does not look at, blocks of
// one sample, with its page's checksum right: only the decoder refuses it.
void DamageIdentification(std::vector<uint8_t>& chain, size_t start) {
  chain[start + 28 + 28] = 0;  // the packet's block sizes, after the page's header of 28 bytes
  ogg_page og{chain.data() + start, 28, chain.data() + start + 28, 30};
  ogg_page_checksum_set(&og);
}

// How many times Part stands in Text.
size_t Occurrences(const std::string& Text, const std::string& Part) {
  size_t n = 0;
  for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(OggSetup, TheHostileTunesAreDamagedAndRefusedAtTheirLoadWithLittleMemory) {
  for (const oggencode::THostileTune& c : oggencode::HostileTunes()) {
    SCOPED_TRACE(c.Name);
    dir.Write("bgm_stage1.ogg", c.Bytes);
    const std::string file = dir.File("bgm_stage1.ogg");
    EXPECT_EQ(ReadOggChain(c.Bytes).Refused, c.Why);
    ::testing::internal::CaptureStderr();
    TChildRun run = LoadAndPlayApart(file);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.Status, 0) << "0: refused and silent, 2: it played, 128 + n: signal n";
    EXPECT_EQ(said, file + " is damaged (" + c.Why + "): the tune plays silent.\n");
    EXPECT_LT(run.GrowthKb, 32 * 1024) << run.GrowthKb << " KB more at the peak";
  }
}

TEST_F(OggSetup, CodebooksAtEachCapPlayAndJustPastItAreRefused) {
  std::vector<TBook> atBooks(31, TBook{16384}), pastBooks(31, TBook{16384});
  atBooks.insert(atBooks.end(), {TBook{16382}, TBook{2}});
  pastBooks.insert(pastBooks.end(), {TBook{16383}, TBook{2}});
  struct Case {
    const char* name;
    std::vector<TBook> books;
    std::string why;  // empty: it plays
  } cases[] = {
      {"a book of 16,384 entries", {TBook{16384}}, ""},
      {"a book of 16,385 entries", {TBook{16385}}, "codebook 1 of 1 declares 16385 entries, more than 16384"},
      {"524,288 entries in all", atBooks, ""},
      {"524,289 entries in all", pastBooks,
       "its codebooks declare more than 524288 entries in all (524289 by codebook 33 of 33)"},
      {"2,097,152 listed values", {TBook{2}, TBook{16384, 128, 2}}, ""},
      {"2,097,154 listed values", {TBook{2}, TBook{16384, 128, 2}, TBook{2, 1, 2}},
       "its codebooks declare more than 2097152 vector values in all (2097154 by codebook 3 of 3)"},
      {"2,097,152 values from a lattice", {TBook{2}, TBook{16384, 128, 1}}, ""},
      {"2,113,536 values from a lattice", {TBook{2}, TBook{16384, 129, 1}},
       "its codebooks declare more than 2097152 vector values in all (2113536 by codebook 2 of 2)"},
      {"a lattice of no dimensions", {TBook{2}, TBook{4, 0, 1}}, "codebook 2 of 2 has a lookup and no dimensions"},
      {"256 books of 2,048 entries, 524,288 in all", std::vector<TBook>(256, TBook{2048}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = oggencode::SetupHeaderOgg(c.books, 200);
    if (!OpensAsChecked(bytes, c.why)) continue;
    // Every book is read to its end, and counted.
    const TVorbisCodebooks read = SetupOf(bytes);
    EXPECT_EQ(read.Read, c.books.size());
    uint64_t entries = 0, values = 0;
    for (const TBook& b : c.books) {
      entries += b.Entries;
      if (b.Lookup) values += uint64_t{b.Entries} * b.Dimensions;
    }
    EXPECT_EQ(read.Entries, entries);
    EXPECT_EQ(read.Values, values);
    // At the cap the decoder takes the books and gives the silent blocks.
    const std::vector<uint8_t> pcm = fixtures::DecodeAll(bytes);
    EXPECT_EQ(pcm, DecodeUnchecked(bytes));
    EXPECT_GT(pcm.size(), 0u);
    EXPECT_EQ(std::count(pcm.begin(), pcm.end(), 0), static_cast<long>(pcm.size()));
  }
}

// The caps hold for the whole file: a chain of links, each within what one
// stream may declare, is damaged when it has too many links or its links
// together declare too much.
TEST_F(OggSetup, ChainsWithinTheCapsOfTheWholeFilePlayEveryLinkAndPastThemAreRefused) {
  const std::vector<TBook> listed = {TBook{2}, TBook{16384, 64, 2}};  // 1,048,576 vector values
  struct Case {
    const char* name;
    int links;
    std::vector<TBook> books;
    std::string why;  // empty: it plays
  } cases[] = {
      {"one link of four books at the cap", 1, std::vector<TBook>(4, TBook{16384}), ""},
      {"16 links of four books of 2,048 entries", 16, std::vector<TBook>(4, TBook{2048}), ""},
      {"32 links of two books of 8,192 entries: the links and the entries at their caps", 32,
       std::vector<TBook>(2, TBook{8192}), ""},
      {"33 links of one book of two entries", 33, {TBook{2}}, "more than 32 links in its chain"},
      {"two links of 1,048,576 listed values: 2,097,152 in all", 2, listed, ""},
      {"three links of them", 3, listed,
       "its codebooks declare more than 2097152 vector values in all (3145728 by codebook 2 of 2 of stream 3)"},
      {"1,000 links of four books at the cap", 1000, std::vector<TBook>(4, TBook{16384}),
       "its codebooks declare more than 524288 entries in all (540672 by codebook 1 of 4 of stream 9)"},
      {"1,000 links of four books of 65,536 entries", 1000, std::vector<TBook>(4, TBook{65536}),
       "codebook 1 of 4 declares 65536 entries, more than 16384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 300 blocks a link, over two pages: the blocks of a first link that all
    // sit on one page the decoder's opening reads past, giving none of them.
    const std::vector<uint8_t> bytes = oggencode::ChainedSetupHeaderOgg(c.links, c.books, 300);
    if (!OpensAsChecked(bytes, c.why)) continue;
    // Every link is readied and gives its silent blocks.
    const std::vector<uint8_t> pcm = fixtures::DecodeAll(bytes);
    EXPECT_EQ(pcm, DecodeUnchecked(bytes));
    const size_t link = fixtures::DecodeAll(oggencode::SetupHeaderOgg(c.books, 300)).size();
    EXPECT_GT(link, 0u);
    EXPECT_EQ(pcm.size(), link * static_cast<size_t>(c.links));
    EXPECT_EQ(std::count(pcm.begin(), pcm.end(), 0), static_cast<long>(pcm.size()));
  }
}

// The decoder readies a link's books on the stack of the thread that first
// decodes it: at the tune's start the main thread, at a later link the
// refill thread. Books at the cap fit a small stack on both.
TEST_F(OggSetup, BooksAtTheCapAreReadiedOnAStackOf256KB) {
  // Two links of four books at the cap, the first longer than the half a
  // start decodes, so the second is readied by a later refill.
  const std::vector<uint8_t> bytes =
      oggencode::ChainedSetupHeaderOgg(2, std::vector<TBook>(4, TBook{TVorbisSetupCaps::BookEntries}), 400);
  ASSERT_EQ(ReadOggChain(bytes).Refused, "");
  const std::vector<uint8_t> expected = DecodeUnchecked(bytes);
  ASSERT_GT(expected.size(), 2u * TZaruVUSoundChannel::kHalf);
  pid_t pid = fork();
  if (pid == 0) {
    std::unique_ptr<TOggVorbisDecoder> decoder;
    std::vector<uint8_t> pcm;
    auto read = [&](size_t upTo) {
      uint8_t buf[4096];
      for (long r; pcm.size() < upTo && (r = decoder->Read(buf, sizeof buf)) != 0;)
        if (r > 0) pcm.insert(pcm.end(), buf, buf + r);
        else if (r != TStreamDecoder::kDecodeHole) break;
    };
    // The start: opened, and the first half decoded, on one thread.
    if (!OnSmallStack([&] {
          decoder = TOggVorbisDecoder::Open(bytes);
          if (decoder) read(TZaruVUSoundChannel::kHalf);
        }))
      _exit(5);
    if (!decoder) _exit(3);
    // The refills on another, on to the end.
    if (!OnSmallStack([&] { read(SIZE_MAX); })) _exit(5);
    _exit(pcm == expected ? 0 : 4);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  const int status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  EXPECT_EQ(status, 0) << "0: decoded in full, 3: refused, 4: decoded otherwise, 5: no thread, 128 + n: signal n";
}

TEST_F(OggSetup, ShippedAndEncodedTunesPassAndDecodeAsBefore) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tunes;
  for (const char* name : {"bgm_stage1.ogg", "boss1.ogg", "snd016.ogg"}) {
    std::ifstream in(std::string(GELTO_BIN_DIR) + "/Sound/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name << ": the game data is not built";
    tunes.emplace_back(name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
  }
  for (float quality : {-0.1f, 0.4f, 1.0f})
    for (auto [channels, rate] : {std::pair{1, 22050}, std::pair{2, 44100}, std::pair{2, 48000}})
      tunes.emplace_back("q" + std::to_string(quality) + " " + std::to_string(channels) + "ch " + std::to_string(rate),
                         oggencode::EncodeOgg(channels, rate, fixtures::Tune(channels, rate, 1.0), quality));
  for (const auto& [name, bytes] : tunes) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ReadOggChain(bytes).Refused, "");
    // The encoder's books, sparse and packed lengths and lattices, are read
    // to the end of the last: a misread one would leave those after it unread.
    const TVorbisCodebooks read = SetupOf(bytes);
    EXPECT_GT(read.Declared, 10u);
    EXPECT_EQ(read.Read, read.Declared);
    EXPECT_GT(read.Values, 0u);
    const std::vector<uint8_t> pcm = fixtures::DecodeAll(bytes);
    EXPECT_GT(pcm.size(), 0u);
    EXPECT_TRUE(pcm == DecodeUnchecked(bytes));
  }
}

// Every stream a reader may meet is checked: a later link of a chain, and a
// page that only a seek into the middle of another would find.
TEST_F(OggSetup, HostileHeadersAnywhereInTheFileAreFound) {
  const std::vector<uint8_t> tune = oggencode::EncodeOgg(2, 44100, fixtures::Tune(2, 44100, 0.5));
  const std::vector<uint8_t> huge = oggencode::HugeBookOgg();
  std::vector<uint8_t> captures;
  for (int i = 0; i < 65; ++i) captures.insert(captures.end(), {'O', 'g', 'g', 'S', 0, 1});
  std::vector<uint8_t> nineBegun;
  for (int serial = 1; serial <= 9; ++serial) nineBegun = Joined({nineBegun, BeginningUnder(tune, serial)});
  std::vector<uint8_t> sevenBegun;
  for (int serial = 1; serial <= 7; ++serial) sevenBegun = Joined({sevenBegun, BeginningUnder(tune, serial)});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string why;
  } cases[] = {
      {"the hostile tune after bytes that are no page", Joined({std::vector<uint8_t>(100, 'x'), huge}),
       "codebook 1 of 1 declares 8388607 entries, more than 16384"},
      {"a tune, then the hostile one as the next link", Joined({tune, huge}),
       "codebook 1 of 1 of stream 2 declares 8388607 entries, more than 16384"},
      {"the hostile tune inside a page of another stream", Joined({tune, PageOf(77, huge, true)}),
       "a page hidden inside the page at byte " + std::to_string(tune.size())},
      {"65 captures inside a page", Joined({PageOf(77, captures, true), tune}),
       "more than 64 page captures inside its pages"},
      {"nine Vorbis streams begun at once", Joined({nineBegun, tune}), "more than 8 Vorbis streams begin at once"},
      {"seven begun, then the tune's: eight at once", Joined({sevenBegun, tune}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadOggChain(c.bytes).Refused, c.why);
    if (c.why.empty()) continue;
    std::string why;
    EXPECT_EQ(TOggVorbisDecoder::Open(c.bytes, &why), nullptr);
    EXPECT_EQ(why, c.why);
  }
}

TEST_F(OggSetup, EveryDamagedTuneSaysWhyInOneLine) {
  const std::vector<uint8_t> tune = oggencode::EncodeOgg(2, 44100, fixtures::Tune(2, 44100, 0.5));
  std::vector<uint8_t> garbage(5000, 0x5A);
  std::vector<uint8_t> captures(1 << 20);
  for (size_t i = 0; i < captures.size(); ++i) captures[i] = static_cast<uint8_t>("OggS"[i % 5]);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t size;
    std::string why;
  } cases[] = {
      {"bytes of no Ogg file", garbage, 0, "it holds no Vorbis stream"},
      {"a tune cut in its headers", {tune.begin(), tune.begin() + 100}, 0, "it holds no Vorbis stream"},
      {"a tune past 16 MB", tune, kMaxTuneFileBytes + 1, "larger than 16 MB"},
      {"a tune, then a megabyte of page captures", Joined({tune, captures}), 0, "more than 64 damaged pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::WriteSized(dir, "bgm.ogg", c.bytes, std::max<uint64_t>(c.bytes.size(), c.size));
    ManualSound ms;
    ::testing::internal::CaptureStderr();
    ms.zaru->LoadSound("bgm", dir.File("bgm.ogg"), 1, 0, "BGM");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ms.zaru->Slots(0)->Loaded);
    EXPECT_EQ(said, dir.File("bgm.ogg") + " is damaged (" + c.why + "): the tune plays silent.\n");
  }
}

// A chain at the caps whose last link the decoder cannot read (its
// identification header damaged): libvorbisfile, given the chain whole, kept
// what it read of the links before at each opening. Loaded again and again
// (a stage's tune at each stage start), it is said damaged at each load, and
// the heap the process holds stays where the first load left it.
TEST_F(OggSetup, AChainTheDecoderRefusedIsSaidAtEachLoadWithTheMemoryFlat) {
  std::vector<uint8_t> chain = oggencode::ChainedSetupHeaderOgg(4, std::vector<TBook>(4, TBook{16384, 4, 2}), 300);
  const size_t link = oggencode::SetupHeaderOgg(std::vector<TBook>(4, TBook{16384, 4, 2}), 300, 594).size();
  DamageIdentification(chain, chain.size() - link);
  ASSERT_EQ(ReadOggChain(chain).Refused, "") << "the setup check passes it: only the decoder refuses it";
  dir.Write("bgm_stage1.ogg", chain);
  const std::string file = dir.File("bgm_stage1.ogg");
  const THeapGrowth growth = HeapGrowthOf([&] {
    ManualSound ms;
    ms.zaru->LoadSound("bgm", file, 1, 0, "BGM");
    const long first = static_cast<long>(HeapBytes() / 1024);
    for (int load = 1; load < 16; ++load) {
      ms.zaru->UnloadSound("bgm");
      ms.zaru->LoadSound("bgm", file, 1, 0, "BGM");
    }
    return static_cast<long>(HeapBytes() / 1024) - first;
  });
  const std::string& said = growth.Said;
  ASSERT_TRUE(growth.Told) << said;
  // Given the chain whole, libvorbisfile kept over 4 MB at each opening.
  EXPECT_LT(growth.Kb, 256) << growth.Kb << " KB more on the heap after 15 loads more";
  EXPECT_EQ(Occurrences(said, file + " is damaged ("), 16u) << said;
}

// A tune put there as something else than a file, or the name it is loaded
// by (the ".wav" one) with no tune beside it: said at each load in one line,
// and never waited on (a FIFO with no writer).
TEST_F(OggSetup, ATuneThatIsNoRegularFileIsSaidAtEachLoadWithoutWaiting) {
  struct Case {
    const char* name;
    const char* file;  // what is there as something else
    std::function<bool(const fs::path&)> make;
  } cases[] = {
      {"a link to /dev/zero", "bgm_stage1.ogg", [](const fs::path& p) { std::error_code ec; fs::create_symlink("/dev/zero", p, ec); return !ec; }},
      {"a link to /dev/urandom", "bgm_stage1.ogg", [](const fs::path& p) { std::error_code ec; fs::create_symlink("/dev/urandom", p, ec); return !ec; }},
      {"a FIFO", "bgm_stage1.ogg", [](const fs::path& p) { return special::MakeFifo(p); }},
      {"a folder", "bgm_stage1.ogg", [](const fs::path& p) { return fs::create_directory(p); }},
      {"a FIFO at the name it is loaded by", "bgm_stage1.wav", [](const fs::path& p) { return special::MakeFifo(p); }},
      {"a folder at the name it is loaded by", "bgm_stage1.wav", [](const fs::path& p) { return fs::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path tune = fs::path(dir.File(c.file));
    std::error_code ec;
    for (const char* name : {"bgm_stage1.ogg", "bgm_stage1.wav"}) fs::remove_all(dir.File(name), ec);
    ASSERT_TRUE(c.make(tune));
    ManualSound ms;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(special::ReturnsWithoutWaiting(tune, [&] {
      for (int load = 0; load < 2; ++load) {
        ms.zaru->UnloadSound("bgm");
        ms.zaru->LoadSound("bgm", dir.File("bgm_stage1.wav"), 1, 0, "BGM");
      }
    }));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ms.zaru->Slots(0)->Loaded);
    const std::string line = tune.string() + " cannot be read (it is not a regular file): the " +
                             (tune.extension() == ".ogg" ? "tune" : "sound") + " plays silent.\n";
    EXPECT_EQ(said, line + line);
  }
  // A tune that is not there at all is a silent slot, said nowhere.
  std::error_code ec;
  for (const char* name : {"bgm_stage1.ogg", "bgm_stage1.wav"}) fs::remove_all(dir.File(name), ec);
  ManualSound ms;
  ::testing::internal::CaptureStderr();
  ms.zaru->LoadSound("bgm", dir.File("bgm_stage1.wav"), 1, 0, "BGM");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

namespace {
std::vector<uint8_t> ShippedTune() {
  std::ifstream in(std::string(GELTO_BIN_DIR) + "/Sound/bgm_stage1.ogg", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// What encoders write fits: 32 links of the game's own tune (61,014 vector
// values and 11,693 entries a link) play through, every link.
TEST_F(OggSetup, AChainOf32LinksOfTheGamesTunePlaysEveryLink) {
  const std::vector<uint8_t> tune = ShippedTune();
  ASSERT_FALSE(tune.empty()) << "the game data is not built";
  const std::vector<uint8_t> chain = oggencode::ChainOf(tune, 32);
  ASSERT_LE(chain.size(), kMaxTuneFileBytes);
  EXPECT_EQ(ReadOggChain(chain).Links.size(), 32u);
  std::string why;
  ASSERT_NE(TOggVorbisDecoder::Open(chain, &why), nullptr) << why;
  const size_t link = fixtures::DecodeAll(tune).size();
  EXPECT_EQ(fixtures::DecodeAll(chain).size(), 32 * link);
}

namespace {
// Seconds of a sine of Hz on every channel.
std::vector<float> Sine(int channels, int rate, double seconds, double hz) {
  std::vector<float> v(static_cast<size_t>(rate * seconds) * static_cast<size_t>(channels));
  for (size_t i = 0; i < v.size() / static_cast<size_t>(channels); ++i)
    for (int c = 0; c < channels; ++c)
      v[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          0.4f * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return v;
}
// The pitch of one channel of 16-bit PCM frames [from, to), from its zero
// crossings.
double PitchOf(const std::vector<uint8_t>& pcm, int channels, int rate, size_t from, size_t to, int channel = 0) {
  auto at = [&](size_t frame) {
    int16_t s;
    std::memcpy(&s, pcm.data() + (frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)) * 2, 2);
    return s;
  };
  size_t crossings = 0;
  for (size_t f = from + 1; f < to; ++f) crossings += (at(f - 1) < 0) != (at(f) < 0);
  return crossings * rate / 2.0 / static_cast<double>(to - from);
}
}  // namespace

// A link of another rate or channel count than the first plays at its own
// speed and pitch, converted to the first's format; one whose format plays
// nowhere is said, naming it.
TEST_F(OggSetup, ALinkOfAnotherRateOrChannelCountPlaysAtItsOwnSpeed) {
  const std::vector<uint8_t> first = oggencode::EncodeOgg(2, 44100, Sine(2, 44100, 2.0, 440));
  struct Case {
    const char* name;
    int channels, rate;
  } cases[] = {{"22,050 Hz mono after 44,100 Hz stereo", 1, 22050},
               {"48,000 Hz stereo after 44,100 Hz stereo", 2, 48000},
               {"8,000 Hz mono", 1, 8000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> second =
        oggencode::ChainOf(oggencode::EncodeOgg(c.channels, c.rate, Sine(c.channels, c.rate, 2.0, 660)), 2);
    const std::vector<uint8_t> bytes = Joined({first, {second.begin() + static_cast<long>(second.size() / 2), second.end()}});
    std::string why;
    auto decoder = TOggVorbisDecoder::Open(bytes, &why);
    ASSERT_NE(decoder, nullptr) << why;
    EXPECT_EQ(decoder->Channels(), 2);
    EXPECT_EQ(decoder->Rate(), 44100);
    const std::vector<uint8_t> pcm = fixtures::DecodeAll(bytes);
    const size_t frames = pcm.size() / 4;
    // Two seconds each, at 44,100 frames a second.
    EXPECT_NEAR(static_cast<double>(frames), 4 * 44100.0, 2000);
    EXPECT_NEAR(PitchOf(pcm, 2, 44100, 22050, 66150), 440, 5);
    EXPECT_NEAR(PitchOf(pcm, 2, 44100, frames - 66150, frames - 22050), 660, 8);
    EXPECT_NEAR(PitchOf(pcm, 2, 44100, frames - 66150, frames - 22050, 1), 660, 8);
  }
  const std::vector<uint8_t> wide = oggencode::ChainOf(oggencode::EncodeOgg(255, 192000, Sine(255, 192000, 0.1, 660)), 2);
  ASSERT_FALSE(wide.empty());
  const std::vector<uint8_t> bytes = Joined({first, {wide.begin() + static_cast<long>(wide.size() / 2), wide.end()}});
  std::string why;
  EXPECT_EQ(TOggVorbisDecoder::Open(bytes, &why), nullptr);
  EXPECT_EQ(why, "link 2 of 2 plays 255 channels at 192000 Hz, which do not play");
}

// A later link of another channel count at the first's rate is heard as the
// first link's format has it, sample for sample: a stereo link after a mono
// first as the mean of its two channels, a mono one after a stereo first on
// both.
TEST_F(OggSetup, ALaterLinkOfAnotherChannelCountIsMixedIntoTheFirstsSampleForSample) {
  struct Case {
    const char* name;
    int first, later;  // channels
  } cases[] = {{"a stereo link after a mono one", 1, 2}, {"a mono link after a stereo one", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Its channels apart: 440 Hz on the left, 660 Hz softer on the right.
    std::vector<float> later(44100 * static_cast<size_t>(c.later));
    for (size_t i = 0; i < later.size(); ++i) {
      const double t = static_cast<double>(i / static_cast<size_t>(c.later)) / 44100;
      later[i] = static_cast<float>(i % 2 == 1 ? 0.3 * std::sin(2 * M_PI * 660 * t) : 0.45 * std::sin(2 * M_PI * 440 * t));
    }
    const std::vector<uint8_t> first = oggencode::EncodeOgg(c.first, 44100, Sine(c.first, 44100, 1.0, 330));
    const std::vector<uint8_t> chained = oggencode::ChainOf(oggencode::EncodeOgg(c.later, 44100, later), 2);
    const std::vector<uint8_t> link(chained.begin() + static_cast<long>(chained.size() / 2), chained.end());
    const std::vector<uint8_t> bytes = Joined({first, link});
    std::string why;
    auto decoder = TOggVorbisDecoder::Open(bytes, &why);
    ASSERT_NE(decoder, nullptr) << why;
    EXPECT_EQ(decoder->Channels(), c.first);
    const std::vector<uint8_t> pcm = fixtures::DecodeAll(bytes);
    const std::vector<uint8_t> head = fixtures::DecodeAll(first), own = fixtures::DecodeAll(link);
    ASSERT_GT(pcm.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), pcm.begin())) << "the first link as it is";
    auto sample = [](const std::vector<uint8_t>& b, size_t at) {
      int16_t v;
      std::memcpy(&v, b.data() + 2 * at, 2);
      return v;
    };
    // Every frame of the later link but its last, which the conversion
    // holds back to go on from.
    const size_t frames = own.size() / 2 / static_cast<size_t>(c.later);
    ASSERT_EQ((pcm.size() - head.size()) / 2 / static_cast<size_t>(c.first), frames - 1);
    size_t wrong = 0;
    for (size_t f = 0; f + 1 < frames; ++f)
      for (int channel = 0; channel < c.first; ++channel) {
        const size_t in = f * static_cast<size_t>(c.later);
        const long expected = c.later == 2 ? std::lround((sample(own, in) + sample(own, in + 1)) / 2.0) : sample(own, in);
        wrong += sample(pcm, head.size() / 2 + f * static_cast<size_t>(c.first) + static_cast<size_t>(channel)) != expected;
      }
    EXPECT_EQ(wrong, 0u) << "samples of " << frames - 1 << " frames unlike the later link's own";
  }
}

// A flood of streams that begin a link (each a first page of a stream that is
// no Vorbis one) is refused by the check, before the decoder, whose reading
// of them takes time growing with their square.
TEST_F(OggSetup, AFloodOfStreamsAheadOfATuneIsRefusedAtOnce) {
  const std::vector<uint8_t> tune = oggencode::EncodeOgg(2, 44100, fixtures::Tune(2, 44100, 0.3));
  const std::vector<uint8_t> other = {'f', 'i', 's', 'h', 'e', 'a', 'd', 0};
  std::vector<uint8_t> flood, sixteen;
  for (int serial = 1; serial <= 200000; ++serial) {
    const std::vector<uint8_t> page = PageOf(100000 + serial, other, true);
    flood.insert(flood.end(), page.begin(), page.end());
    if (serial < 16) sixteen.insert(sixteen.end(), page.begin(), page.end());
  }
  std::vector<uint8_t> flooded = Joined({flood, tune});
  const auto start = std::chrono::steady_clock::now();
  std::string why;
  EXPECT_EQ(TOggVorbisDecoder::Open(std::move(flooded), &why), nullptr);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(why, "more than 16 streams begin link 1");
  EXPECT_LT(ms.count(), 100);
  // Fifteen before the tune's own: sixteen begin the link, and it plays.
  EXPECT_NE(TOggVorbisDecoder::Open(Joined({sixteen, tune}), &why), nullptr) << why;
}

// Chains damaged each in its own way, loaded one after another (a stage's
// tune at each stage start): said at each load, and the heap the process
// holds stays where the first loads left it.
TEST_F(OggSetup, DifferentlyDamagedChainsLoadedAgainAndAgainKeepTheMemoryFlat) {
  // 18 links of 16,384 entries and 65,536 vector values, within the caps.
  const std::vector<TBook> books(4, TBook{4096, 4, 2});
  const std::vector<uint8_t> whole = oggencode::ChainedSetupHeaderOgg(18, books, 300);
  ASSERT_EQ(ReadOggChain(whole).Refused, "");
  const size_t link = oggencode::SetupHeaderOgg(books, 300, 594).size();
  auto damaged = [&](int n) {
    std::vector<uint8_t> chain = whole;
    // Link 3 + n % 16, and its rate changed in a byte n apart, which keeps
    // each chain's bytes its own.
    const size_t start = link * static_cast<size_t>(2 + n % 16);
    chain[start + 40 + static_cast<size_t>(n / 16)] ^= 0xFF;
    DamageIdentification(chain, start);
    return chain;
  };
  const THeapGrowth growth = HeapGrowthOf([&] {
    ManualSound ms;
    long first = 0;
    for (int load = 0; load < 50; ++load) {
      dir.Write("bgm_stage1.ogg", damaged(load));
      ms.zaru->UnloadSound("bgm");
      ms.zaru->LoadSound("bgm", dir.File("bgm_stage1.ogg"), 1, 0, "BGM");
      if (load == 9) first = static_cast<long>(HeapBytes() / 1024);
    }
    return static_cast<long>(HeapBytes() / 1024) - first;
  });
  const std::string& said = growth.Said;
  ASSERT_TRUE(growth.Told) << said;
  // libvorbisfile, given a chain whole, kept the setups of its links before
  // the damaged one: some 500 KB a link.
  EXPECT_LT(growth.Kb, 256) << growth.Kb << " KB more on the heap after 40 loads more";
  EXPECT_EQ(Occurrences(said, dir.File("bgm_stage1.ogg") + " is damaged ("), 50u) << said.substr(0, 2000);
}
