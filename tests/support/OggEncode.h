#pragma once
// Ogg Vorbis files made on the spot, for the sound tests and benchmarks, and
// hostile ones whose setup header declares codebooks of any size.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace oggencode {

// Encodes float frames (interleaved) as an Ogg Vorbis file at a quality from
// -0.1 to 1; empty when the encoder takes no such stream.
inline std::vector<uint8_t> EncodeOgg(int channels, int rate, const std::vector<float>& interleaved,
                                      float quality = 0.4f) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  ogg_page og;
  auto page = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) page();
  auto drain = [&] {
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) page();
      }
    }
  };
  const size_t frames = interleaved.size() / channels;
  for (size_t at = 0; at < frames;) {
    size_t n = std::min<size_t>(1024, frames - at);
    float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) buf[c][i] = interleaved[(at + i) * channels + c];
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    drain();
    at += n;
  }
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) page();
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// One codebook of a made setup header. Its lengths are a whole Huffman tree
// (as the decoder wants it) of one or two lengths, written ordered; a lookup
// (1 or 2) of one-bit values.
struct TBook {
  uint32_t Entries = 2;  // 2 or more
  uint32_t Dimensions = 1;
  int Lookup = 0;
};

// The greatest r whose dimensions-th power is at most entries (none for a
// book of no dimensions).
inline uint64_t Lookup1Values(uint64_t entries, uint32_t dimensions) {
  if (dimensions == 0) return 0;
  uint64_t r = 0;
  for (;; ++r) {
    uint64_t p = 1;
    for (uint32_t i = 0; i < dimensions && p <= entries; ++i) p *= r + 1;
    if (p > entries) return r;
  }
}

// What a made setup header holds besides its books, and what its blocks
// make the decoder build.
struct TSetup {
  int Channels = 1;
  int ShortBlock = 8, LongBlock = 11;  // their sizes' powers of two
  // Floors of type 0 over book 0 (which then needs a lookup), each of a mode
  // of its own, long blocks every second: the blocks take the modes in
  // turn, each decoding its floor. None: one floor of type 1, blocks that
  // use none, short ones.
  int Floors0 = 0;
  int Residues = 1;         // each over the whole block, classified by ClassBook
  int Classifications = 1;  // of each
  int ClassBook = 0;
  // The first block that many bytes (of zeros: silence, its floor unused),
  // and the blocks on pages as full as pages go.
  size_t FirstBlockBytes = 0;
};

// An Ogg Vorbis file at 44,100 Hz whose setup header declares the books,
// then `silentPackets` blocks, each of one bit of the values the floors
// decode from (none without floors of type 0): silence, which the decoder
// gives only once it has readied every book. The pages carry right
// checksums and the stream's serial.
inline std::vector<uint8_t> SetupHeaderOgg(const std::vector<TBook>& books, int silentPackets, int serial = 591,
                                           const TSetup& setup = {}) {
  std::vector<uint8_t> out;
  auto packetOf = [](oggpack_buffer& b, std::vector<uint8_t>& keep) {
    keep.assign(oggpack_get_buffer(&b), oggpack_get_buffer(&b) + oggpack_bytes(&b));
    oggpack_writeclear(&b);
  };
  auto tag = [](oggpack_buffer& b, int type) {
    oggpack_write(&b, static_cast<unsigned long>(type), 8);
    for (char c : std::string("vorbis")) oggpack_write(&b, static_cast<unsigned char>(c), 8);
  };
  auto ilog = [](uint64_t v) {
    int n = 0;
    for (; v; v >>= 1) ++n;
    return n;
  };
  std::vector<uint8_t> id, comment, header;
  oggpack_buffer b;
  oggpack_writeinit(&b);
  tag(b, 1);
  oggpack_write(&b, 0, 32);  // version
  oggpack_write(&b, static_cast<unsigned long>(setup.Channels), 8);
  oggpack_write(&b, 44100, 32);  // rate
  for (int i = 0; i < 3; ++i) oggpack_write(&b, 0, 32);  // bitrates
  oggpack_write(&b, static_cast<unsigned long>(setup.ShortBlock), 4);
  oggpack_write(&b, static_cast<unsigned long>(setup.LongBlock), 4);
  oggpack_write(&b, 1, 1);
  packetOf(b, id);
  oggpack_writeinit(&b);
  tag(b, 3);
  oggpack_write(&b, 0, 32);  // no vendor
  oggpack_write(&b, 0, 32);  // no comments
  oggpack_write(&b, 1, 1);
  packetOf(b, comment);
  oggpack_writeinit(&b);
  tag(b, 5);
  oggpack_write(&b, static_cast<unsigned long>(books.size() - 1), 8);
  for (const TBook& book : books) {
    oggpack_write(&b, 0x564342, 24);
    oggpack_write(&b, book.Dimensions, 16);
    oggpack_write(&b, book.Entries, 24);
    oggpack_write(&b, 1, 1);  // ordered
    // Entries = n1 + n2 with n1 codes of length l and n2 of l + 1 fill the tree.
    const int l = ilog(book.Entries) - 1;
    const uint64_t whole = uint64_t{1} << (l + 1);
    const uint64_t n1 = (uint64_t{1} << l) == book.Entries ? book.Entries : whole - book.Entries;
    const uint64_t n2 = book.Entries - n1;
    oggpack_write(&b, static_cast<unsigned long>(l - 1), 5);
    oggpack_write(&b, static_cast<unsigned long>(n1), ilog(book.Entries));
    if (n2 > 0) oggpack_write(&b, static_cast<unsigned long>(n2), ilog(book.Entries - n1));
    oggpack_write(&b, static_cast<unsigned long>(book.Lookup), 4);
    if (book.Lookup == 0) continue;
    oggpack_write(&b, 0, 32);  // minimum
    oggpack_write(&b, 0, 32);  // delta
    oggpack_write(&b, 0, 4);   // values of one bit
    oggpack_write(&b, 0, 1);   // not a sequence
    const uint64_t values = book.Lookup == 1 ? Lookup1Values(book.Entries, book.Dimensions)
                                             : uint64_t{book.Entries} * book.Dimensions;
    for (uint64_t v = 0; v < values; ++v) oggpack_write(&b, 0, 1);
  }
  oggpack_write(&b, 0, 6);  // one time transform
  oggpack_write(&b, 0, 16);
  const int modes = std::max(setup.Floors0, 1);
  oggpack_write(&b, static_cast<unsigned long>(modes - 1), 6);
  for (int f = 0; f < setup.Floors0; ++f) {
    oggpack_write(&b, 0, 16);      // type 0
    oggpack_write(&b, 1, 8);       // order
    oggpack_write(&b, 44100, 16);  // rate
    oggpack_write(&b, 100, 16);    // bark map
    oggpack_write(&b, 6, 6);       // amplitude bits
    oggpack_write(&b, 50, 8);      // amplitude offset
    oggpack_write(&b, 0, 4);       // one book: book 0
    oggpack_write(&b, 0, 8);
  }
  if (setup.Floors0 == 0) {
    oggpack_write(&b, 1, 16);  // type 1, no partitions
    oggpack_write(&b, 0, 5);
    oggpack_write(&b, 0, 2);   // multiplier 1
    oggpack_write(&b, 8, 4);   // range bits
  }
  oggpack_write(&b, static_cast<unsigned long>(setup.Residues - 1), 6);
  for (int r = 0; r < setup.Residues; ++r) {
    oggpack_write(&b, 1, 16);  // type 1 over 0..256, no cascade
    oggpack_write(&b, 0, 24);
    oggpack_write(&b, 256, 24);
    oggpack_write(&b, 31, 24);
    oggpack_write(&b, static_cast<unsigned long>(setup.Classifications - 1), 6);
    oggpack_write(&b, static_cast<unsigned long>(setup.ClassBook), 8);
    for (int c = 0; c < setup.Classifications; ++c) oggpack_write(&b, 0, 4);
  }
  oggpack_write(&b, static_cast<unsigned long>(modes - 1), 6);  // a mapping a mode, of one submap, no coupling
  for (int m = 0; m < modes; ++m) {
    oggpack_write(&b, 0, 16);
    oggpack_write(&b, 0, 1);
    oggpack_write(&b, 0, 1);
    oggpack_write(&b, 0, 2);
    oggpack_write(&b, 0, 8);
    oggpack_write(&b, static_cast<unsigned long>(m), 8);  // its floor
    oggpack_write(&b, 0, 8);
  }
  oggpack_write(&b, static_cast<unsigned long>(modes - 1), 6);
  for (int m = 0; m < modes; ++m) {
    oggpack_write(&b, static_cast<unsigned long>(setup.Floors0 > 0 ? m % 2 : 0), 1);
    oggpack_write(&b, 0, 16);
    oggpack_write(&b, 0, 16);
    oggpack_write(&b, static_cast<unsigned long>(m), 8);
  }
  oggpack_write(&b, 1, 1);
  packetOf(b, header);

  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_page og;
  auto page = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  ogg_int64_t number = 0;
  auto put = [&](std::vector<uint8_t>& bytes, ogg_int64_t granule, bool last) {
    ogg_packet op{};
    op.packet = bytes.data();
    op.bytes = static_cast<long>(bytes.size());
    op.b_o_s = number == 0;
    op.e_o_s = last;
    op.granulepos = granule;
    op.packetno = number++;
    ogg_stream_packetin(&os, &op);
  };
  put(id, 0, false);
  while (ogg_stream_flush(&os, &og)) page();
  put(comment, 0, false);
  put(header, 0, silentPackets == 0);
  while (ogg_stream_flush(&os, &og)) page();
  ogg_int64_t granule = 0;
  int before = 0;  // the block size before
  for (int i = 0; i < silentPackets; ++i) {
    const int mode = i % modes;
    const bool longBlock = setup.Floors0 > 0 && mode % 2 == 1;
    const int size = 1 << (longBlock ? setup.LongBlock : setup.ShortBlock);
    if (before > 0) granule += before / 4 + size / 4;
    before = size;
    std::vector<uint8_t> block(i == 0 ? std::max<size_t>(setup.FirstBlockBytes, 1) : 1, 0);  // its floors unused
    if (setup.Floors0 > 0) {
      oggpack_writeinit(&b);
      oggpack_write(&b, 0, 1);
      oggpack_write(&b, static_cast<unsigned long>(mode), ilog(static_cast<uint64_t>(modes - 1)));
      if (longBlock) oggpack_write(&b, 3, 2);  // long windows before and after
      // Each channel's floor: an amplitude of 1 and its one value, then nothing.
      for (int c = 0; c < setup.Channels; ++c) oggpack_write(&b, 1, 6 + 1 + 1);
      oggpack_write(&b, 0, 32);
      packetOf(b, block);
    }
    put(block, granule, i + 1 == silentPackets);
    while (setup.FirstBlockBytes > 0 ? ogg_stream_pageout_fill(&os, &og, 1 << 16) : ogg_stream_pageout(&os, &og))
      page();
  }
  while (ogg_stream_flush(&os, &og)) page();
  ogg_stream_clear(&os);
  return out;
}

// Links such files one after another, each under a serial of its own: a
// chained tune, as joining files end to end makes one.
inline std::vector<uint8_t> ChainedSetupHeaderOgg(int links, const std::vector<TBook>& books, int silentPackets,
                                                  const TSetup& setup = {}) {
  std::vector<uint8_t> out;
  for (int i = 0; i < links; ++i) {
    const std::vector<uint8_t> link = SetupHeaderOgg(books, silentPackets, 591 + i, setup);
    out.insert(out.end(), link.begin(), link.end());
  }
  return out;
}

// A tune (of one link) joined to itself Links times, each link under a
// serial of its own: what joining a tune's copies end to end makes, with
// the serials an encoder gives each.
inline std::vector<uint8_t> ChainOf(const std::vector<uint8_t>& tune, int links) {
  std::vector<uint8_t> out;
  for (int i = 0; i < links; ++i) {
    for (size_t at = 0; at + 27 <= tune.size();) {
      const size_t segments = tune[at + 26];
      size_t body = 0;
      for (size_t k = 0; k < segments && at + 27 + k < tune.size(); ++k) body += tune[at + 27 + k];
      const size_t whole = std::min(27 + segments + body, tune.size() - at);
      std::vector<uint8_t> page(tune.begin() + static_cast<long>(at), tune.begin() + static_cast<long>(at + whole));
      at += whole;
      if (page.size() < 27 + segments + body) break;
      ogg_page og{page.data(), static_cast<long>(27 + segments), page.data() + 27 + segments,
                  static_cast<long>(body)};
      const uint32_t serial = static_cast<uint32_t>(ogg_page_serialno(&og)) + static_cast<uint32_t>(i);
      for (int b = 0; b < 4; ++b) page[14 + b] = static_cast<uint8_t>(serial >> (8 * b));
      ogg_page_checksum_set(&og);
      out.insert(out.end(), page.begin(), page.end());
    }
  }
  return out;
}

// The pages of an Ogg file, each as its bytes.
inline std::vector<std::vector<uint8_t>> Pages(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> pages;
  for (size_t at = 0; at + 27 <= file.size();) {
    size_t segments = file[at + 26], body = 0;
    for (size_t i = 0; i < segments; ++i) body += file[at + 27 + i];
    const size_t whole = 27 + segments + body;
    pages.emplace_back(file.begin() + at, file.begin() + at + whole);
    at += whole;
  }
  return pages;
}

// One page of the given serial carrying Body as a whole packet, checksum
// right; it begins its stream (ogg sets that on a stream's first page).
inline std::vector<uint8_t> PageOf(int serial, const std::vector<uint8_t>& body, bool begins) {
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet op{};
  op.packet = const_cast<uint8_t*>(body.data());
  op.bytes = static_cast<long>(body.size());
  op.b_o_s = begins;
  ogg_stream_packetin(&os, &op);
  ogg_page og;
  std::vector<uint8_t> out;
  while (ogg_stream_flush(&os, &og)) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  }
  ogg_stream_clear(&os);
  return out;
}

// The parts one after another.
inline std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The serial of a page's stream.
inline uint32_t SerialOf(const std::vector<uint8_t>& page) {
  return page[14] | page[15] << 8 | page[16] << 16 | uint32_t{page[17]} << 24;
}

// The page's checksum made right for what it holds now.
inline void SetChecksum(std::vector<uint8_t>& page) {
  ogg_page og{page.data(), 27 + page[26], page.data() + 27 + page[26], static_cast<long>(page.size()) - 27 - page[26]};
  ogg_page_checksum_set(&og);
}

// A page of the serial whose segments have the given lacing values (their
// bytes zeros), at the granule position, checksum right.
inline std::vector<uint8_t> RawPage(uint32_t serial, const std::vector<uint8_t>& lacing, int64_t granule) {
  size_t body = 0;
  for (uint8_t l : lacing) body += l;
  std::vector<uint8_t> page(27 + lacing.size() + body, 0);
  std::memcpy(page.data(), "OggS", 4);
  for (int b = 0; b < 8; ++b) page[6 + b] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * b));
  for (int b = 0; b < 4; ++b) page[14 + b] = static_cast<uint8_t>(serial >> (8 * b));
  page[26] = static_cast<uint8_t>(lacing.size());
  if (!lacing.empty()) std::memcpy(page.data() + 27, lacing.data(), lacing.size());
  SetChecksum(page);
  return page;
}

// The pages one after another, each stream's numbered on from its page
// before and the checksums right: pages put into a stream keep it whole.
inline std::vector<uint8_t> Renumbered(std::vector<std::vector<uint8_t>> pages) {
  std::map<uint32_t, uint32_t> next;
  std::vector<uint8_t> out;
  for (std::vector<uint8_t>& page : pages) {
    const uint32_t number = next[SerialOf(page)]++;
    for (int b = 0; b < 4; ++b) page[18 + b] = static_cast<uint8_t>(number >> (8 * b));
    SetChecksum(page);
    out.insert(out.end(), page.begin(), page.end());
  }
  return out;
}

// The tune that ended the game: one book of 8,388,607 entries.
inline std::vector<uint8_t> HugeBookOgg() { return SetupHeaderOgg({TBook{8388607}}, 200); }
// The tune that took 1.2 GB: 256 books of 500,000 entries.
inline std::vector<uint8_t> ManyBooksOgg() { return SetupHeaderOgg(std::vector<TBook>(256, TBook{500000}), 200); }
// A chain whose links each declare what one stream may, and the whole file
// far more: 1,000 links of four books of 16,384 entries, which the decoder
// took 600 MB to open.
inline std::vector<uint8_t> LongChainOgg() {
  return ChainedSetupHeaderOgg(1000, std::vector<TBook>(4, TBook{16384}), 1);
}
// A chain of 20,000 links of one small book, which the decoder took 275 MB
// to open, going one call deeper for each link: from 1,000 links on, that
// opening overflows a stack of 256 KB.
inline std::vector<uint8_t> EndlessChainOgg() { return ChainedSetupHeaderOgg(20000, {TBook{2}}, 1); }

// The tune (of libvorbis' pages: its three headers on its first two) with
// its comment header replaced by one of Bytes bytes (at least 20: no vendor,
// one comment of Bytes - 20 'x'), its pages numbered on. An encoder puts
// such a header together byte by byte, in time growing with the square of
// its size under the address sanitizer.
inline std::vector<uint8_t> WithCommentOf(const std::vector<uint8_t>& tune, size_t bytes) {
  std::vector<std::vector<uint8_t>> pages = Pages(tune);
  ogg_stream_state in;
  ogg_stream_init(&in, static_cast<int>(SerialOf(pages.front())));
  std::vector<std::vector<uint8_t>> headers;
  for (size_t i = 0; i < 2; ++i) {
    ogg_page og{pages[i].data(), 27 + pages[i][26], pages[i].data() + 27 + pages[i][26],
                static_cast<long>(pages[i].size()) - 27 - pages[i][26]};
    ogg_stream_pagein(&in, &og);
    ogg_packet op;
    while (ogg_stream_packetout(&in, &op) == 1) headers.emplace_back(op.packet, op.packet + op.bytes);
  }
  ogg_stream_clear(&in);
  std::vector<uint8_t> comment = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 1, 0, 0, 0};
  const uint32_t length = static_cast<uint32_t>(bytes - 20);
  for (int b = 0; b < 4; ++b) comment.push_back(static_cast<uint8_t>(length >> (8 * b)));
  comment.resize(bytes - 1, 'x');
  comment.push_back(1);  // the framing bit
  headers.at(1) = comment;
  ogg_stream_state out;
  ogg_stream_init(&out, static_cast<int>(SerialOf(pages.front())));
  std::vector<std::vector<uint8_t>> made;
  for (size_t i = 0; i < 3; ++i) {
    ogg_packet op{};
    op.packet = headers[i].data();
    op.bytes = static_cast<long>(headers[i].size());
    op.b_o_s = i == 0;
    op.packetno = static_cast<ogg_int64_t>(i);
    ogg_stream_packetin(&out, &op);
    ogg_page og;
    // The identification header alone on the first page, as encoders write it.
    while ((i == 0 || i == 2) && ogg_stream_flush(&out, &og)) {
      made.emplace_back(og.header, og.header + og.header_len);
      made.back().insert(made.back().end(), og.body, og.body + og.body_len);
    }
  }
  ogg_stream_clear(&out);
  made.insert(made.end(), pages.begin() + 2, pages.end());
  return Renumbered(made);
}

// A tune whose setup lists, for 64 residues over one class book of 16,384
// entries in 14 dimensions, 14 classifications for each of its entries:
// 1,452 bytes that the decoder took 74 MB to ready.
inline std::vector<uint8_t> ManyResiduesOgg() {
  TSetup setup;
  setup.Residues = 64;
  setup.Classifications = 2;
  return SetupHeaderOgg({TBook{16384, 14}}, 200, 591, setup);
}
// 32 links of 64 floors of type 0 that its stereo blocks of 8,192 samples
// each decode with: its links held together came to 48 MB.
inline std::vector<uint8_t> ManyFloorsOgg() {
  TSetup setup;
  setup.Channels = 2;
  setup.ShortBlock = setup.LongBlock = 13;
  setup.Floors0 = 64;
  return ChainedSetupHeaderOgg(32, {TBook{2, 1, 1}}, 128, setup);
}

// A tune at every cap at once, 16 MB of 32 links in stereo blocks of 8,192
// samples: one holding the entries and vector values the caps allow, one
// the floors of type 0, one the residues' classifications, one 4 MB of
// headers (a comment over 64 pages), three the largest blocks pages take
// (each over 64 pages but its last), the others the state of a link alone.
inline std::vector<uint8_t> AtEveryCapOgg() {
  TSetup wide;
  wide.Channels = 2;
  wide.ShortBlock = wide.LongBlock = 13;
  const std::vector<TBook> lattice = {TBook{2, 1, 1}};  // what floors of type 0 decode with
  // The books of the other links: the lattice, and the classes of the residues.
  const uint32_t others = 31 * 2 + 4096;
  std::vector<TBook> books(31, TBook{16384, 4, 2});
  books.push_back(TBook{16384 - others, 5, 2});
  TSetup floors = wide, residues = wide;
  floors.Floors0 = 64;
  residues.Residues = 7;  // 8,192 classifications each, and one a link in the others
  residues.Classifications = 64;
  residues.ClassBook = 1;
  std::vector<std::vector<uint8_t>> links = {SetupHeaderOgg(books, 16, 591, wide),
                                             SetupHeaderOgg(lattice, 128, 592, floors),
                                             SetupHeaderOgg({TBook{2, 1, 1}, TBook{4096, 2}}, 16, 593, residues)};
  for (int i = 0; i < 28; ++i) links.push_back(SetupHeaderOgg(lattice, 16, 600 + i, wide));
  // Headers of 4 MB in all: the comment makes up what the others leave.
  // The bodies of a link's pages up to the one its three headers end on.
  auto headerBytes = [](const std::vector<uint8_t>& link) {
    size_t n = 0;
    int ended = 0;
    for (const std::vector<uint8_t>& page : Pages(link)) {
      n += page.size() - 27 - page[26];
      for (size_t k = 0; k < page[26]; ++k) ended += page[27 + k] < 255;
      if (ended >= 3) break;
    }
    return n;
  };
  const std::vector<uint8_t> commented = SetupHeaderOgg(lattice, 16, 594, wide);
  size_t headers = headerBytes(WithCommentOf(commented, 100)) - 100;
  for (const std::vector<uint8_t>& link : links) headers += headerBytes(link);
  links.insert(links.begin() + 3, WithCommentOf(commented, (size_t{4} << 20) - headers));
  // The largest blocks, over pages of 65,025 bytes and 282 of header, up to 16 MB.
  size_t bytes = 0;
  for (const std::vector<uint8_t>& link : links) bytes += link.size();
  for (size_t i = 4; i < 7; ++i) {
    bytes -= links[i].size();
    const size_t room = (size_t{16} << 20) - bytes - (6 - i) * 64 * 65307 - 8192;
    TSetup large = wide;
    large.FirstBlockBytes = std::min<size_t>(64 * 65025 - 4096, room / 65307 * 65025);
    links[i] = SetupHeaderOgg(lattice, 16, 600 + static_cast<int>(i), large);
    bytes += links[i].size();
  }
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& link : links) out.insert(out.end(), link.begin(), link.end());
  return out;
}

// A tune followed by 1 MB of "OggS\0" over and over, each a page capture
// whose page's checksum fails: the decoder took 9 s to open it.
inline std::vector<uint8_t> CapturedTuneOgg() {
  std::vector<uint8_t> out = SetupHeaderOgg({TBook{2}}, 200);
  for (size_t i = 0; i < (size_t{1} << 20); ++i) out.push_back(static_cast<uint8_t>("OggS"[i % 5]));
  return out;
}

// The hostile tunes, each with the reason the game gives for refusing it.
struct THostileTune {
  const char* Name;
  std::vector<uint8_t> Bytes;
  const char* Why;
};
inline std::vector<THostileTune> HostileTunes() {
  return {{"one book of 8,388,607 entries", HugeBookOgg(), "codebook 1 of 1 declares 8388607 entries, more than 16384"},
          {"256 books of 500,000 entries", ManyBooksOgg(),
           "codebook 1 of 256 declares 500000 entries, more than 16384"},
          {"1,000 links of four books of 16,384 entries", LongChainOgg(),
           "its codebooks declare more than 524288 entries in all (540672 by codebook 1 of 4 of stream 9)"},
          {"20,000 links of one book", EndlessChainOgg(), "more than 32 links in its chain"},
          {"a tune, then a megabyte of page captures", CapturedTuneOgg(), "more than 64 damaged pages"},
          {"64 residues over a class book of 16,384 entries in 14 dimensions", ManyResiduesOgg(),
           "its residues list more than 65536 classifications in all (229376 by residue 1 of 64)"},
          {"32 links of 64 floors of type 0, each decoded", ManyFloorsOgg(),
           "its setups hold more than 64 floors of type 0 in all (65 by floor 1 of 64 of stream 2)"}};
}

}  // namespace oggencode
