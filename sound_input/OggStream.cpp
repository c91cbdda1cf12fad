#include "sound_input/OggStream.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "platform/Audio.h"

namespace {
std::atomic<int> liveImages{0};

// Bits of a Vorbis packet, least significant first.
class TPacketBits {
 public:
  TPacketBits(const uint8_t* data, size_t size) : data_(data), bits_(static_cast<uint64_t>(size) * 8) {}
  // False (and nothing read) when fewer than n bits are left.
  bool Read(int n, uint32_t& value) {
    if (bits_ - at_ < static_cast<uint64_t>(n)) return false;
    value = 0;
    for (int i = 0; i < n; ++i, ++at_) value |= static_cast<uint32_t>((data_[at_ >> 3] >> (at_ & 7)) & 1u) << i;
    return true;
  }
  bool Skip(uint64_t n) {
    if (bits_ - at_ < n) return false;
    at_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t at_ = 0;
};

int ILog(uint32_t v) {
  int bits = 0;
  for (; v; v >>= 1) ++bits;
  return bits;
}

// The greatest r whose dimensions-th power is at most entries (dimensions > 0).
uint64_t Lookup1Values(uint32_t entries, uint32_t dimensions) {
  if (dimensions == 1) return entries;
  auto fits = [&](uint64_t r) {
    uint64_t p = 1;
    for (uint32_t i = 0; i < dimensions; ++i) {
      p *= r;
      if (p > entries) return false;
    }
    return true;
  };
  uint64_t r = 1;
  while (fits(r + 1)) ++r;
  return entries == 0 ? 0 : r;
}

std::string Count(uint64_t n) { return std::to_string(n); }

// The first packet of a page that begins a stream, when it is a Vorbis
// identification header.
bool BeginsVorbis(ogg_page& page, ogg_stream_state& scratch) {
  ogg_stream_reset_serialno(&scratch, ogg_page_serialno(&page));
  if (ogg_stream_pagein(&scratch, &page) != 0) return false;
  ogg_packet packet;
  return ogg_stream_packetout(&scratch, &packet) == 1 && packet.bytes >= 7 && packet.packet[0] == 1 &&
         std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
}

// The page whose capture ("OggS") starts at data, as the Ogg sync reads
// one: its length when its header and body are there in the left bytes and
// its checksum is right, -1 when the checksum fails (the sync skips the
// capture), 0 when the bytes end inside it (nothing after it is read).
long PageAt(const uint8_t* data, size_t left) {
  if (left < 27) return 0;
  const size_t header = 27 + size_t{data[26]};
  if (left < header) return 0;
  size_t body = 0;
  for (size_t i = 27; i < header; ++i) body += data[i];
  if (left - header < body) return 0;
  uint8_t copy[27 + 255];
  std::memcpy(copy, data, header);
  std::memset(copy + 22, 0, 4);
  ogg_page page{copy, static_cast<long>(header), const_cast<uint8_t*>(data + header), static_cast<long>(body)};
  ogg_page_checksum_set(&page);
  return std::memcmp(copy + 22, data + 22, 4) == 0 ? static_cast<long>(header + body) : -1;
}

// A packet ends on the page: a lacing value below 255.
bool EndsAPacket(const ogg_page& page) {
  for (long i = 0; i < page.header[26]; ++i)
    if (page.header[27 + i] < 255) return true;
  return false;
}

// A whole page of the stream format's version 0 starts at data.
bool HiddenPageAt(const uint8_t* data, size_t left) { return left > 4 && data[4] == 0 && PageAt(data, left) > 0; }

// The first capture in [from, end), or null. Sixteen places are looked at
// at once: a search byte by byte takes some 2 ns a byte over bytes such as
// "OgOg", 30 ms over a tune of 16 MB.
const uint8_t* FindCapture(const uint8_t* from, const uint8_t* end) {
  using TBytes = uint8_t __attribute__((vector_size(16)));
  auto load = [](const uint8_t* p) {
    TBytes v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  auto splat = [](uint8_t b) {
    TBytes v;
    std::memset(&v, b, sizeof v);
    return v;
  };
  const TBytes o = splat('O'), g = splat('g'), s = splat('S');
  const uint8_t* p = from;
  for (; end - p >= 16 + 3; p += 16) {
    const auto found = (load(p) == o) & (load(p + 1) == g) & (load(p + 2) == g) & (load(p + 3) == s);
    uint64_t any[2];
    std::memcpy(any, &found, sizeof any);
    if (any[0] | any[1])
      for (int i = 0;; ++i)
        if (found[i]) return p + i;
  }
  for (; end - p >= 4; ++p)
    if (p[0] == 'O' && p[1] == 'g' && p[2] == 'g' && p[3] == 'S') return p;
  return nullptr;
}
}  // namespace

TVorbisCodebooks ReadVorbisCodebooks(const uint8_t* data, size_t size, const TVorbisCodebooks& before, int stream) {
  TVorbisCodebooks r;
  r.Entries = before.Entries;
  r.Values = before.Values;
  if (size < 7 || data[0] != 5 || std::memcmp(data + 1, "vorbis", 6) != 0) return r;
  TPacketBits bits(data + 7, size - 7);
  uint32_t count = 0;
  if (!bits.Read(8, count)) return r;
  r.Declared = ++count;
  for (uint32_t book = 0; book < count; ++book) {
    uint32_t sync = 0, dimensions = 0, entries = 0, ordered = 0;
    if (!bits.Read(24, sync) || sync != 0x564342) return r;
    if (!bits.Read(16, dimensions) || !bits.Read(24, entries) || !bits.Read(1, ordered)) return r;
    const std::string which =
        "codebook " + Count(book + 1) + " of " + Count(count) + (stream > 1 ? " of stream " + Count(stream) : "");
    if (entries > TVorbisSetupCaps::BookEntries) {
      r.Refused = which + " declares " + Count(entries) + " entries, more than " + Count(TVorbisSetupCaps::BookEntries);
      return r;
    }
    r.Entries += entries;
    if (r.Entries > TVorbisSetupCaps::TotalEntries) {
      r.Refused = "its codebooks declare more than " + Count(TVorbisSetupCaps::TotalEntries) + " entries in all (" +
                  Count(r.Entries) + " by " + which + ")";
      return r;
    }
    uint32_t v = 0;
    if (ordered) {
      if (!bits.Read(5, v)) return r;
      for (uint32_t at = 0; at < entries;) {
        if (!bits.Read(ILog(entries - at), v) || v > entries - at) return r;
        at += v;
      }
    } else {
      uint32_t sparse = 0;
      if (!bits.Read(1, sparse)) return r;
      for (uint32_t e = 0; e < entries; ++e) {
        uint32_t used = 1;
        if (sparse && !bits.Read(1, used)) return r;
        if (used && !bits.Read(5, v)) return r;
      }
    }
    uint32_t lookup = 0;
    if (!bits.Read(4, lookup) || lookup > 2) return r;
    if (lookup != 0) {
      // Every entry of a book with a lookup is a vector of that many values.
      if (dimensions == 0) {
        r.Refused = which + " has a lookup and no dimensions";
        return r;
      }
      r.Values += static_cast<uint64_t>(entries) * dimensions;
      if (r.Values > TVorbisSetupCaps::TotalValues) {
        r.Refused = "its codebooks declare more than " + Count(TVorbisSetupCaps::TotalValues) +
                    " vector values in all (" + Count(r.Values) + " by " + which + ")";
        return r;
      }
      uint32_t valueBits = 0, sequence = 0;
      if (!bits.Skip(64) || !bits.Read(4, valueBits) || !bits.Read(1, sequence)) return r;
      const uint64_t values =
          lookup == 1 ? Lookup1Values(entries, dimensions) : static_cast<uint64_t>(entries) * dimensions;
      if (!bits.Skip(values * (valueBits + 1))) return r;
    }
    ++r.Read;
  }
  return r;
}

namespace {
// Reads an Ogg file image page after page, as the Ogg sync finds them, and
// moves the pages given to the decoder to the front of the image, over bytes
// read already. The first cap a reading passes, or the first fault it meets,
// refuses the tune, and the reading stops there.
class TChainReader {
 public:
  explicit TChainReader(std::vector<uint8_t>& image) : data_(image.data()), size_(image.size()) {
    ogg_stream_init(&scratch_, 0);
  }
  ~TChainReader() {
    for (auto it = open_.begin(); it != open_.end();) it = CloseHeaders(it);
    ogg_stream_clear(&scratch_);
  }
  TChainReader(const TChainReader&) = delete;
  TChainReader& operator=(const TChainReader&) = delete;

  // One page more: false at the end of the pages, or once the tune is refused.
  bool ReadPage() { return NextPage() && LookInside() && BeginLink() && ReadHeaders() && TakeOrSkip(); }
  // What the reading found, once it has read its last page; the tune is the
  // image's first GivenBytes.
  TOggChain Result() {
    CheckGivenCaptures();
    TOggChain chain;
    chain.Refused = why_;
    if (why_.empty()) chain.Links = links_;
    return chain;
  }
  size_t GivenBytes() const { return givenBytes_; }

 private:
  struct THeaders {
    ogg_stream_state Stream;
    int Packets = 0;
    int Number = 0;  // of the file's Vorbis streams, from 1
  };
  using TOpenHeaders = std::map<int, THeaders>;
  struct TCapture {
    size_t At;    // in the pages given
    size_t Page;  // the byte of the file its page begins at
  };

  // The caps of what a reading costs, one line each. Each count is looked
  // at as soon as it grows, so that the one past its cap is the one said.
  std::string PastACap() const {
    using Caps = TVorbisSetupCaps;
    if (damaged_ > Caps::DamagedPages) return "more than " + Count(Caps::DamagedPages) + " damaged pages";
    if (pages_ > Caps::Pages) return "more than " + Count(Caps::Pages) + " pages";
    if (stray_ > Caps::StrayCaptures)
      return "more than " + Count(Caps::StrayCaptures) + " page captures inside its pages";
    if (links_.size() > size_t{Caps::Links}) return "more than " + Count(Caps::Links) + " links in its chain";
    if (linkStreams_ > Caps::LinkStreams)
      return "more than " + Count(Caps::LinkStreams) + " streams begin link " + Count(links_.size());
    if (open_.size() > size_t{Caps::OpenStreams})
      return "more than " + Count(Caps::OpenStreams) + " Vorbis streams begin at once";
    if (headerBytes_ > Caps::HeaderBytes)
      return "its Vorbis headers come to more than " + Count(Caps::HeaderBytes >> 20) + " MB";
    if (withoutPosition_ > Caps::PagesWithoutPosition)
      return "more than " + Count(Caps::PagesWithoutPosition) + " pages in a row without a granule position";
    return "";
  }
  // Whether the tune is refused, by a cap it has just passed too.
  bool Refused() {
    if (why_.empty()) why_ = PastACap();
    return !why_.empty();
  }
  bool Refuse(std::string why) {
    why_ = std::move(why);
    return false;
  }

  // The next whole page: bytes that are no page, and captures whose page's
  // checksum fails, are skipped, as the decoder's reading skips them.
  bool NextPage() {
    for (;;) {
      const uint8_t* capture = FindCapture(data_ + at_, data_ + size_);
      if (!capture) return false;
      at_ = static_cast<size_t>(capture - data_);
      const long length = PageAt(capture, size_ - at_);
      if (length == 0) return false;
      if (length > 0) return TakePageAt(length);
      ++damaged_;
      ++at_;
      if (Refused()) return false;
    }
  }
  bool TakePageAt(long length) {
    ++pages_;
    start_ = at_;
    at_ += static_cast<size_t>(length);
    const long header = 27 + long{data_[start_ + 26]};
    page_ = ogg_page{data_ + start_, header, data_ + start_ + header, length - header};
    serial_ = ogg_page_serialno(&page_);
    begins_ = ogg_page_bos(&page_) != 0;
    return !Refused();
  }

  // Every capture inside the page is looked at: a page there is one that
  // this reading skips but a seek into the middle would find.
  bool LookInside() {
    inside_.clear();
    const uint8_t* end = data_ + at_;
    for (const uint8_t* c = data_ + start_ + 1; (c = FindCapture(c, end)) != nullptr && c + 5 <= end; ++c) {
      if (c[4] != 0) continue;
      ++stray_;
      if (Refused()) return false;
      if (HiddenPageAt(c, size_ - static_cast<size_t>(c - data_)))
        return Refuse("a page hidden inside the page at byte " + Count(start_));
      inside_.push_back(static_cast<size_t>(c - data_) - start_);
    }
    return true;
  }

  // A link begins with the pages that begin its streams, one after another:
  // the first of them closes the link before.
  bool BeginLink() {
    if (begins_ && !lastBegan_) {
      links_.push_back(givenBytes_);
      if (Refused()) return false;
      linkStreams_ = 0;
      playedBegun_ = false;
      withoutPosition_ = 0;
    }
    lastBegan_ = begins_;
    vorbis_ = begins_ && BeginsVorbis(page_, scratch_);
    if (begins_) ++linkStreams_;
    return !Refused();
  }

  // The setup headers of every Vorbis stream, read as its pages come.
  bool ReadHeaders() {
    auto it = open_.find(serial_);
    if (begins_) {
      if (it != open_.end()) CloseHeaders(it);
      it = vorbis_ ? BeginHeaders() : open_.end();
      if (Refused()) return false;
    }
    if (it == open_.end()) return true;
    headerBytes_ += static_cast<uint64_t>(page_.body_len);
    if (Refused()) return false;
    ogg_stream_pagein(&it->second.Stream, &page_);
    ReadHeaderPackets(it->second);
    if (it->second.Packets >= 3) CloseHeaders(it);
    return !Refused();
  }
  TOpenHeaders::iterator BeginHeaders() {
    auto it = open_.emplace(serial_, THeaders{}).first;
    ogg_stream_init(&it->second.Stream, serial_);
    it->second.Number = ++streams_;
    return it;
  }
  // Its three header packets, the setup's codebooks counted on from the
  // file's earlier streams'.
  void ReadHeaderPackets(THeaders& headers) {
    ogg_packet packet;
    int got;
    while (why_.empty() && headers.Packets < 3 && (got = ogg_stream_packetout(&headers.Stream, &packet)) != 0) {
      if (got < 0) continue;  // a hole, which the decoder refuses in headers
      ++headers.Packets;
      const TVorbisCodebooks read =
          ReadVorbisCodebooks(packet.packet, static_cast<size_t>(packet.bytes), declared_, headers.Number);
      declared_.Entries = read.Entries;
      declared_.Values = read.Values;
      why_ = read.Refused;
    }
  }
  TOpenHeaders::iterator CloseHeaders(TOpenHeaders::iterator it) {
    ogg_stream_clear(&it->second.Stream);
    return open_.erase(it);
  }

  // The decoder plays the link's first Vorbis stream and skips every other
  // page: it is given that stream's pages alone, one after another.
  bool TakeOrSkip() {
    if (vorbis_ && !playedBegun_) {
      playedBegun_ = true;
      playedSerial_ = serial_;
    }
    if (!playedBegun_ || serial_ != playedSerial_) return true;
    if (ogg_page_granulepos(&page_) != -1 && EndsAPacket(page_))
      withoutPosition_ = 0;
    else
      ++withoutPosition_;
    for (size_t c : inside_) givenCaptures_.push_back({givenBytes_ + c, start_});
    const size_t length = at_ - start_;
    if (givenBytes_ != start_) std::memmove(data_ + givenBytes_, data_ + start_, length);
    givenBytes_ += length;
    return !Refused();
  }

  // Given the pages one after another, the decoder meets no capture this
  // reading has not looked at, but after one it may meet other bytes than
  // the file has there.
  void CheckGivenCaptures() {
    for (size_t k = 0; why_.empty() && k < givenCaptures_.size(); ++k)
      if (HiddenPageAt(data_ + givenCaptures_[k].At, givenBytes_ - givenCaptures_[k].At))
        why_ = "a page hidden inside the page at byte " + Count(givenCaptures_[k].Page);
  }

  uint8_t* const data_;
  const size_t size_;
  std::string why_;  // empty while the tune passes
  size_t at_ = 0;    // where the next page is looked for
  // The page read last: its first byte, and what it is.
  ogg_page page_{};
  size_t start_ = 0;
  int serial_ = 0;
  bool begins_ = false;        // it begins a stream
  bool vorbis_ = false;        // it begins a Vorbis stream
  std::vector<size_t> inside_;  // the captures inside it, from its first byte
  // The counts the caps hold.
  int damaged_ = 0, pages_ = 0, stray_ = 0;
  std::vector<size_t> links_;  // the byte of the pages given each link begins at
  int linkStreams_ = 0;        // streams begun by the link's first pages
  uint64_t headerBytes_ = 0;   // of the pages read for Vorbis headers
  int withoutPosition_ = 0;    // the played stream's last pages in a row without a granule position
  bool lastBegan_ = false;     // the page before began a stream
  // The setup headers being read.
  ogg_stream_state scratch_;   // where a page that begins a stream is looked into
  TOpenHeaders open_;          // Vorbis streams whose three headers are not all read, by serial
  int streams_ = 0;            // Vorbis streams begun
  TVorbisCodebooks declared_;  // by the setup headers read so far
  // What the decoder is given.
  bool playedBegun_ = false;   // the link's first Vorbis stream, the one it plays, has begun
  int playedSerial_ = 0;       // its serial
  size_t givenBytes_ = 0;      // the bytes of the pages given so far, at the front of the image
  std::vector<TCapture> givenCaptures_;  // the captures inside them
};
}  // namespace

TOggChain ReadOggChain(std::vector<uint8_t> image) {
  TChainReader reader(image);
  while (reader.ReadPage()) {
  }
  TOggChain chain = reader.Result();
  if (chain.Refused.empty()) {
    image.resize(reader.GivenBytes());
    chain.Tune = std::move(image);
  }
  return chain;
}

bool FormatPlays(int Channels, long Rate) {
  return Channels >= 1 && Channels <= 2 && Rate >= platform::kMinRate && Rate <= platform::kMaxRate;
}

TOggFileImage::TOggFileImage() { ++liveImages; }
TOggFileImage::~TOggFileImage() { --liveImages; }
int TOggFileImage::Live() { return liveImages.load(); }

size_t OggReadCallback(void* ptr, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0 || !source) return 0;
  auto* img = static_cast<TOggFileImage*>(source);
  size_t want = count > std::numeric_limits<size_t>::max() / size ? std::numeric_limits<size_t>::max() : size * count;
  size_t left = img->Position < img->Size ? img->Size - img->Position : 0;
  size_t n = std::min(want, left);
  n -= n % size;  // whole items only
  if (n > 0) std::memcpy(ptr, img->Bytes + img->Position, n);
  img->Position += n;
  return n / size;
}

int OggSeekCallback(void* source, int64_t offset, int whence) {
  if (!source) return -1;
  auto* img = static_cast<TOggFileImage*>(source);
  int64_t size = static_cast<int64_t>(img->Size);
  int64_t base;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(img->Position); break;
    case SEEK_END: base = size; break;
    default: return 0;
  }
  if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) return -1;
  int64_t target = base + offset;
  if (target < 0 || target > size) return -1;
  img->Position = static_cast<size_t>(target);
  return 0;
}

int OggCloseCallback(void* source) {
  delete static_cast<TOggFileImage*>(source);
  return 0;
}

long OggTellCallback(void* source) {
  if (!source) return -1;
  return static_cast<long>(static_cast<TOggFileImage*>(source)->Position);
}

namespace {
std::string OpenError(int code) {
  switch (code) {
    case OV_EREAD: return "it cannot be read";
    case OV_ENOTVORBIS: return "it holds no Vorbis stream";
    case OV_EVERSION: return "its Vorbis version is unknown";
    case OV_EBADHEADER: return "its Vorbis headers are damaged";
    default: return "it is no Ogg Vorbis file";
  }
}

std::string Format(int channels, long rate) {
  return std::to_string(channels) + (channels == 1 ? " channel at " : " channels at ") + std::to_string(rate) + " Hz";
}
}  // namespace

namespace {
// The bytes as a file of their own, opened by the decoder; null, with the
// error in *error, when they do not open.
std::unique_ptr<OggVorbis_File> OpenFile(const uint8_t* bytes, size_t size, int* error) {
  auto image = std::make_unique<TOggFileImage>();
  image->Bytes = bytes;
  image->Size = size;
  auto vf = std::make_unique<OggVorbis_File>();
  std::memset(vf.get(), 0, sizeof(OggVorbis_File));
  ov_callbacks cb{};
  cb.read_func = &OggReadCallback;
  cb.seek_func = [](void* s, ogg_int64_t off, int whence) { return OggSeekCallback(s, off, whence); };
  cb.close_func = &OggCloseCallback;
  cb.tell_func = &OggTellCallback;
  // On failure the decoder leaves its source alone: the image is freed here, once.
  if (int r = ov_open_callbacks(image.get(), vf.get(), nullptr, 0, cb); r < 0) {
    if (error) *error = r;
    return nullptr;
  }
  image.release();  // the decoder's close callback owns it now
  return vf;
}

void CloseFile(std::unique_ptr<OggVorbis_File>& vf) {
  if (vf) ov_clear(vf.get());
  vf.reset();
}
}  // namespace

bool TOggVorbisDecoder::PlayLink(size_t link, int* error) {
  // What the conversion kept is of where the link stood before.
  in_.clear();
  at_ = 0;
  if (vf_ && link == link_) return true;
  vf_ = nullptr;
  if (link > 0 || !first_) {
    CloseFile(later_);
    std::unique_ptr<OggVorbis_File>& file = link == 0 ? first_ : later_;
    file = OpenFile(bytes_.data() + starts_[link], starts_[link + 1] - starts_[link], error);
    if (!file) return false;
  }
  vf_ = link == 0 ? first_.get() : later_.get();
  link_ = link;
  const vorbis_info* info = ov_info(vf_, -1);
  linkChannels_ = info ? info->channels : 0;
  linkRate_ = info ? info->rate : 0;
  return true;
}

std::unique_ptr<TOggVorbisDecoder> TOggVorbisDecoder::Open(std::vector<uint8_t> bytes, std::string* why) {
  auto fail = [why](std::string cause) {
    if (why) *why = std::move(cause);
    return nullptr;
  };
  // The decoder readies every codebook a stream declares at its first
  // decode, holding one of its tables on the stack: a setup header past the
  // caps never reaches it.
  TOggChain chain = ReadOggChain(std::move(bytes));
  if (!chain.Refused.empty()) return fail(std::move(chain.Refused));
  if (chain.Links.empty()) return fail(OpenError(OV_ENOTVORBIS));
  std::unique_ptr<TOggVorbisDecoder> d(new TOggVorbisDecoder());
  d->bytes_ = std::move(chain.Tune);
  d->starts_ = std::move(chain.Links);
  d->starts_.push_back(d->bytes_.size());
  const size_t links = d->starts_.size() - 1;
  // Every link opens, in the first one's format: each later one is opened
  // and closed in turn, beside the first, which then plays from its start.
  for (size_t link = 0; link < links; ++link) {
    int error = 0;
    const std::string which = links > 1 ? "link " + Count(link + 1) + " of " + Count(links) : "";
    if (!d->PlayLink(link, &error)) return fail(which + (links > 1 ? ": " : "") + OpenError(error));
    const vorbis_info* info = ov_info(d->vf_, -1);
    if (!info) return fail(which + (links > 1 ? ": " : "") + OpenError(OV_ENOTVORBIS));
    d->lengths_.push_back(ov_time_total(d->vf_, -1));
    if (link == 0) {
      d->channels_ = info->channels;
      d->rate_ = static_cast<int>(info->rate);
    } else if ((info->channels != d->channels_ || info->rate != d->rate_) &&
               !FormatPlays(info->channels, info->rate)) {
      return fail(which + " plays " + Format(info->channels, info->rate) + ", which do not play");
    }
  }
  d->PlayLink(0);
  CloseFile(d->later_);
  return d;
}

TOggVorbisDecoder::~TOggVorbisDecoder() {
  CloseFile(later_);
  CloseFile(first_);
}

long TOggVorbisDecoder::Read(uint8_t* dst, int len) {
  for (;;) {
    if (!vf_) return OV_EREAD;
    int section = 0;
    const long r = linkChannels_ == channels_ && linkRate_ == rate_
                       ? ov_read(vf_, reinterpret_cast<char*>(dst), len, 0, 2, 1, &section)
                       : ReadConverted(dst, len);
    if (r != 0 || link_ + 1 >= starts_.size() - 1) return r;
    if (!PlayLink(link_ + 1)) return OV_EREAD;
  }
}

long TOggVorbisDecoder::ReadConverted(uint8_t* dst, int len) {
  const int out = channels_, in = linkChannels_;
  if (in < 1 || out < 1 || rate_ < 1) return OV_EREAD;
  const double step = static_cast<double>(linkRate_) / rate_;
  const size_t want = static_cast<size_t>(std::max(len, 0)) / (2 * static_cast<size_t>(out));
  // One channel of the link's frame k as the tune has it.
  auto sample = [&](size_t k, int channel) -> double {
    const int16_t* f = in_.data() + k * static_cast<size_t>(in);
    if (in == out) return f[channel];
    return in == 1 ? f[0] : (f[0] + f[1]) / 2.0;
  };
  size_t made = 0;
  while (made < want) {
    const size_t k = static_cast<size_t>(at_);
    if (k + 1 >= in_.size() / static_cast<size_t>(in)) {
      // Frame k is kept, and what follows it decoded.
      const size_t drop = std::min(k, in_.size() / static_cast<size_t>(in));
      in_.erase(in_.begin(), in_.begin() + static_cast<long>(drop * static_cast<size_t>(in)));
      at_ -= static_cast<double>(drop);
      char buffer[4096];
      int section = 0;
      const long r = ov_read(vf_, buffer, sizeof buffer, 0, 2, 1, &section);
      // The end or a fault: what was made is given first.
      if (r <= 0) return made > 0 ? static_cast<long>(made * 2 * static_cast<size_t>(out)) : r;
      const size_t samples = static_cast<size_t>(r) / 2;
      in_.resize(in_.size() + samples);
      std::memcpy(in_.data() + in_.size() - samples, buffer, samples * 2);
      continue;
    }
    const double f = at_ - static_cast<double>(k);
    for (int c = 0; c < out; ++c) {
      const double v = sample(k, c) * (1 - f) + sample(k + 1, c) * f;
      const int16_t s = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
      std::memcpy(dst + (made * static_cast<size_t>(out) + static_cast<size_t>(c)) * 2, &s, 2);
    }
    ++made;
    at_ += step;
  }
  return static_cast<long>(made * 2 * static_cast<size_t>(out));
}

int TOggVorbisDecoder::RawSeek(int64_t pos) {
  if (pos < 0 || static_cast<uint64_t>(pos) > bytes_.size()) return OV_EINVAL;
  size_t link = 0;
  while (link + 2 < starts_.size() && starts_[link + 1] <= static_cast<size_t>(pos)) ++link;
  if (!PlayLink(link)) return OV_EREAD;
  return ov_raw_seek(vf_, pos - static_cast<int64_t>(starts_[link]));
}

int TOggVorbisDecoder::TimeSeek(double seconds) {
  // The link the time falls in, by the links' lengths: a link of no length
  // holds none, and is passed over without being opened.
  size_t link = 0;
  for (; link + 1 < lengths_.size() && seconds >= lengths_[link]; ++link) seconds -= lengths_[link];
  if (!PlayLink(link)) return OV_EREAD;
  return ov_time_seek(vf_, std::max(0.0, seconds));
}
