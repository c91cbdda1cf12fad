// What opening a tune costs grows with its size alone: whatever it holds
// besides its music, its bytes are each read a few times at most, and what
// would cost more than its size (page captures by the thousand, pages
// without a granule position, headers of megabytes) is refused at a cap.
//
// The work is counted by standing in for two calls of the Ogg library
// (a program's own definitions come before a library's, for the libraries
// too): the bytes the decoder gives its page sync, which are what it reads
// of the tune, and the bytes of every page whose checksum is worked out, by
// the decoder or by the game's own reading of the chain.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SoundFixtures.h"

namespace {
std::atomic<uint64_t> synced{0};   // bytes given to a page sync
std::atomic<uint64_t> summed{0};   // bytes of the pages checksummed
}  // namespace

extern "C" int ogg_sync_wrote(ogg_sync_state* oy, long bytes) {
  static const auto real = reinterpret_cast<int (*)(ogg_sync_state*, long)>(dlsym(RTLD_NEXT, "ogg_sync_wrote"));
  if (bytes > 0) synced += static_cast<uint64_t>(bytes);
  return real(oy, bytes);
}

extern "C" void ogg_page_checksum_set(ogg_page* og) {
  static const auto real = reinterpret_cast<void (*)(ogg_page*)>(dlsym(RTLD_NEXT, "ogg_page_checksum_set"));
  if (og) summed += static_cast<uint64_t>(og->header_len + og->body_len);
  real(og);
}

using oggencode::Joined;
using oggencode::PageOf;
using oggencode::Pages;
using oggencode::RawPage;
using oggencode::Renumbered;
using oggencode::SerialOf;
using oggencode::SetChecksum;

namespace {

// The tune's two pages of headers, the pages given, then its music.
std::vector<uint8_t> AfterItsHeaders(const std::vector<uint8_t>& tune, const std::vector<std::vector<uint8_t>>& put) {
  std::vector<std::vector<uint8_t>> pages = Pages(tune);
  pages.insert(pages.begin() + 2, put.begin(), put.end());
  return Renumbered(pages);
}

std::vector<uint8_t> Repeated(const std::string& part, size_t bytes) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(part[i % part.size()]);
  return out;
}

// "OggS" and 23 zeros: a page capture whose page's checksum is wrong.
const std::string kDamagedPage = std::string("OggS") + std::string(23, '\0');

std::vector<uint8_t> ShortTune() { return fixtures::EncodeOgg(2, 44100, fixtures::Tune(2, 44100, 1.0)); }

}  // namespace

TEST(OggOpening, ReadsEachByteOfATuneAFewTimesWhateverElseItHolds) {
  const std::vector<uint8_t> tune = ShortTune();
  const uint32_t serial = SerialOf(Pages(tune).front());
  const std::vector<uint8_t> music = fixtures::DecodeAll(tune);
  ASSERT_FALSE(music.empty());
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(size_t)> make;  // the tune and about that many bytes more
    std::string why;                                   // empty: it plays as the tune alone
  } cases[] = {
      {"bytes that are no page after it", [&](size_t n) { return Joined({tune, std::vector<uint8_t>(n, 0)}); }, ""},
      {"page captures after it", [&](size_t n) { return Joined({tune, Repeated(std::string("OggS", 5), n)}); },
       "more than 64 damaged pages"},
      {"bytes that are no page between its pages",
       [&](size_t n) {
         const std::vector<std::vector<uint8_t>> pages = Pages(tune);
         std::vector<uint8_t> out = Joined({pages[0], pages[1], std::vector<uint8_t>(n, 'x')});
         for (size_t i = 2; i < pages.size(); ++i) out = Joined({out, pages[i]});
         return out;
       },
       ""},
      {"the pages of another stream begun with it, after its own",
       [&](size_t n) {
         std::vector<std::vector<uint8_t>> pages = Pages(tune);
         pages.insert(pages.begin() + 1, PageOf(99, {'f', 'i', 's', 'h', 'e', 'a', 'd', 0}, true));
         std::vector<uint8_t> more = PageOf(99, std::vector<uint8_t>(4000), false);
         more[5] = 0;  // a page that goes on with the stream
         for (size_t added = 0; added < n; added += more.size()) pages.push_back(more);
         return Renumbered(pages);
       },
       ""},
      {"empty pages of its own stream after its headers",
       [&](size_t n) { return AfterItsHeaders(tune, std::vector<std::vector<uint8_t>>(n / 27, RawPage(serial, {}, -1))); },
       "more than 64 pages in a row without a granule position"},
  };
  for (const Case& c : cases)
    for (size_t more : {size_t{64} << 10, size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(more >> 10) + " KB");
      const std::vector<uint8_t> bytes = c.make(more);
      synced = 0;
      summed = 0;
      std::string why;
      const bool opened = TOggVorbisDecoder::Open(bytes, &why) != nullptr;
      const double size = static_cast<double>(bytes.size());
      const double read = static_cast<double>(synced) / size;
      // Besides: a damaged page costs at most the checksum of the largest page.
      const double checked =
          (static_cast<double>(summed) - TVorbisSetupCaps::DamagedPages * double{27 + 255 + 255 * 255}) / size;
      EXPECT_EQ(why, c.why);
      EXPECT_EQ(opened, c.why.empty());
      // The game's reading checks each page once; the decoder's opening
      // reads a link's first pages and its last 64 KB.
      EXPECT_LE(read, 2.0) << "bytes read for each byte of the tune";
      EXPECT_LE(checked, 2.0) << "bytes checksummed for each byte of the tune";
      if (opened) {
        EXPECT_TRUE(fixtures::DecodeAll(bytes) == music) << "it plays as the tune alone";
      }
    }
}

// Each cap of what a reading costs beside the tune's size: at the cap the
// tune plays, just past it it is refused.
TEST(OggOpening, ATuneAtEachCapOfTheReadingPlaysAndJustPastItIsRefused) {
  const std::vector<uint8_t> tune = ShortTune();
  const uint32_t serial = SerialOf(Pages(tune).front());
  const std::vector<uint8_t> music = fixtures::DecodeAll(tune);
  auto damaged = [&](int n) { return Joined({tune, Repeated(kDamagedPage, kDamagedPage.size() * static_cast<size_t>(n))}); };
  // Pages of a stream that never began, which the decoder skips.
  const size_t tunePages = Pages(tune).size();
  auto pages = [&](size_t n) {
    std::vector<uint8_t> out = tune;
    const std::vector<uint8_t> stray = RawPage(99, {}, -1);
    for (size_t i = tunePages; i < n; ++i) out.insert(out.end(), stray.begin(), stray.end());
    return out;
  };
  auto unplaced = [&](int n) {
    return AfterItsHeaders(tune, std::vector<std::vector<uint8_t>>(static_cast<size_t>(n), RawPage(serial, {}, -1)));
  };
  // Headers of Bytes bytes in all, the comment made to fill them: the
  // tune's headers are its pages before the music's first, whose granule
  // position is above 0.
  auto headerBytes = [](const std::vector<uint8_t>& file) {
    uint64_t n = 0;
    for (const std::vector<uint8_t>& page : Pages(file)) {
      int64_t granule = 0;
      std::memcpy(&granule, page.data() + 6, 8);
      if (granule > 0) break;
      n += page.size() - 27 - page[26];
    }
    return n;
  };
  const uint64_t others = headerBytes(oggencode::WithCommentOf(tune, 20)) - 20;
  auto headers = [&](uint64_t bytes) { return oggencode::WithCommentOf(tune, bytes - others); };
  ASSERT_EQ(headerBytes(headers(TVorbisSetupCaps::HeaderBytes)), TVorbisSetupCaps::HeaderBytes);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string why;  // empty: it plays as the tune
  } cases[] = {
      {"64 damaged pages after it", damaged(64), ""},
      {"65 damaged pages after it", damaged(65), "more than 64 damaged pages"},
      {"65,536 pages", pages(65536), ""},
      {"65,537 pages", pages(65537), "more than 65536 pages"},
      {"64 pages without a granule position after its headers", unplaced(64), ""},
      {"65 pages without a granule position after its headers", unplaced(65),
       "more than 64 pages in a row without a granule position"},
      {"headers of 4 MB, a comment over 64 pages", headers(TVorbisSetupCaps::HeaderBytes), ""},
      {"headers of 4 MB and a byte", headers(TVorbisSetupCaps::HeaderBytes + 1),
       "its Vorbis headers come to more than 4 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    const bool opened = TOggVorbisDecoder::Open(c.bytes, &why) != nullptr;
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(opened, c.why.empty());
    if (opened) {
      EXPECT_TRUE(fixtures::DecodeAll(c.bytes) == music) << "it plays as the tune";
    }
  }
}

// The decoder is given the tune's pages one after another, without the bytes
// between them: a page that begins inside one of them and runs on into the
// next is no page in the file, where other bytes follow, but one the
// decoder's seeks would find. It is refused as any page hidden inside
// another is.
TEST(OggOpening, APageHiddenAcrossBytesTheDecoderIsNotGivenIsFound) {
  const std::vector<uint8_t> tune = ShortTune();
  std::vector<std::vector<uint8_t>> pages = Pages(tune);
  const std::vector<uint8_t> last = pages.back();
  pages.pop_back();
  // One page more of the tune's stream, of one packet of 38 bytes: the
  // hidden page's header (28 bytes), then 10 of its 40 bytes of body.
  std::vector<uint8_t> holder = PageOf(static_cast<int>(SerialOf(pages.front())), std::vector<uint8_t>(38), false);
  holder[5] = 0;
  pages.push_back(holder);
  pages.push_back(last);
  std::vector<uint8_t> given = Renumbered(pages);
  const size_t at = given.size() - last.size() - holder.size();
  uint8_t* hidden = given.data() + at + 28;
  std::memcpy(hidden, "OggS", 4);
  hidden[26] = 1;
  hidden[27] = 40;  // its last 30 bytes those of the tune's last page
  ogg_page og{hidden, 28, hidden + 28, 40};
  ogg_page_checksum_set(&og);
  std::vector<uint8_t> page(given.begin() + static_cast<long>(at), given.begin() + static_cast<long>(at + holder.size()));
  SetChecksum(page);
  std::copy(page.begin(), page.end(), given.begin() + static_cast<long>(at));
  const std::string why = "a page hidden inside the page at byte " + std::to_string(at);
  ASSERT_EQ(ReadOggChain(given).Refused, why) << "the hidden page is whole where the pages follow one another";
  // In the file, bytes that are no page stand between the two pages.
  const std::vector<uint8_t> file = Joined({{given.begin(), given.begin() + static_cast<long>(at + holder.size())},
                                            std::vector<uint8_t>(100, 'x'),
                                            {given.begin() + static_cast<long>(at + holder.size()), given.end()}});
  EXPECT_EQ(ReadOggChain(file).Refused, why);
  std::string said;
  EXPECT_EQ(TOggVorbisDecoder::Open(file, &said), nullptr);
  EXPECT_EQ(said, why);
}

// A looping tune goes back to its start at each end: from a later link of a
// chain, that is a seek in the first link, which stays open while the others
// play, never an opening of it again from its bytes (its headers read, its
// end looked for, its codebooks readied). It reads no more of the tune than
// the same seek does in that link alone, from its end, and the tune plays
// from its start again. A first link of no length holds no time: 0 s is the
// start of the next, which a seek in time goes to without opening the first.
TEST(OggOpening, TheLoopBackToTheStartFromALaterLinkReadsNoMoreThanASeekWithinTheFirst) {
  const std::vector<uint8_t> tune = ShortTune();
  const std::vector<uint8_t> chain = oggencode::ChainOf(tune, 3);
  const std::vector<uint8_t> afterNoTime = Joined({oggencode::SetupHeaderOgg({oggencode::TBook{}}, 1), tune});
  using TSeek = std::function<int(TStreamDecoder&)>;
  const TSeek time = [](TStreamDecoder& d) { return d.TimeSeek(0.0); };  // the loop's
  const TSeek raw = [](TStreamDecoder& d) { return d.RawSeek(0); };      // the start's
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
    TSeek back;    // from the end of the tune, and in the link alone from its end
    size_t link;   // where it lands
  } cases[] = {
      {"the tune three times, to 0 s", chain, time, 0},
      {"the tune three times, to byte 0", chain, raw, 0},
      {"a link of no length, then the tune, to 0 s", afterNoTime, time, 1},
      {"a link of no length, then the tune, to byte 0", afterNoTime, raw, 0},
  };
  // The bytes the seek reads, from the end of the file's music.
  auto seekFromTheEnd = [](const std::vector<uint8_t>& bytes, const TSeek& seek,
                           std::unique_ptr<TOggVorbisDecoder>& d) {
    d = TOggVorbisDecoder::Open(bytes);
    if (!d) return uint64_t{0};
    fixtures::ReadToEnd(*d);
    synced = 0;
    EXPECT_EQ(seek(*d), 0);
    return synced.load();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TOggChain read = ReadOggChain(c.bytes);
    ASSERT_GE(read.Links.size(), 2u);
    const size_t end = c.link + 1 < read.Links.size() ? read.Links[c.link + 1] : read.Tune.size();
    const std::vector<uint8_t> link(read.Tune.begin() + static_cast<long>(read.Links.at(c.link)),
                                    read.Tune.begin() + static_cast<long>(end));
    std::unique_ptr<TOggVorbisDecoder> d, alone;
    const uint64_t back = seekFromTheEnd(c.bytes, c.back, d);
    const uint64_t within = seekFromTheEnd(link, c.back, alone);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_LE(back, within) << "bytes read going back to the start of " << c.bytes.size()
                            << " bytes, against those of the seek in link " << c.link + 1 << " alone, of "
                            << link.size();
    EXPECT_TRUE(fixtures::ReadToEnd(*d) == fixtures::DecodeAll(c.bytes)) << "it plays from its start again";
  }
}
