#pragma once
// Ogg Vorbis streaming glue: a whole Ogg Vorbis file held in memory and
// decoded with libvorbisfile into 16-bit signed little-endian interleaved PCM.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class EOggDDSDError : public std::runtime_error {
 public:
  EOggDDSDError() : std::runtime_error("") {}
  using std::runtime_error::runtime_error;
};

// Only mono and stereo play, at rates the device takes.
bool FormatPlays(int Channels, long Rate);

// What a streamed sound decodes from. Read gives the bytes written to dst (at
// most len), 0 at the end of the data, or a negative error (kDecodeHole for a
// gap in the data, which the next read goes on after).
class TStreamDecoder {
 public:
  static constexpr long kDecodeHole = -3;
  virtual ~TStreamDecoder() = default;
  virtual int Channels() const = 0;
  virtual int Rate() const = 0;
  virtual long Read(uint8_t* dst, int len) = 0;
  virtual int RawSeek(int64_t pos) = 0;
  virtual int TimeSeek(double seconds) = 0;
};

// The in-memory file the decoder reads through the callbacks below: a view
// on bytes another keeps, which outlive the image.
struct TOggFileImage {
  const uint8_t* Bytes = nullptr;
  size_t Size = 0;
  size_t Position = 0;
  TOggFileImage();
  ~TOggFileImage();
  static int Live();  // images that exist now (a failed open must free its image exactly once)
};

// The four callbacks given to the decoder; the source is a TOggFileImage.
size_t OggReadCallback(void* ptr, size_t size, size_t count, void* source);
// Whence 0, 1, 2: from the beginning, the current position, the end. A target
// outside the image is refused (-1) and moves nothing.
int OggSeekCallback(void* source, int64_t offset, int whence);
int OggCloseCallback(void* source);  // frees the image
long OggTellCallback(void* source);

// What a tune's setup headers may declare, far above what any encoder writes
// (books of up to 6,561 entries, at most 11,693 entries and 61,014 vector
// values a stream, at every quality, rate and channel count of libvorbis'
// encoder, the game's own tunes among them) and low enough that readying the
// decoder for them takes a few megabytes, a few milliseconds and a small
// stack. The decoder holds the first link of a chain and the one that plays.
struct TVorbisSetupCaps {
  // Entries of one codebook. The decoder readies a book with 12 bytes an
  // entry on the stack of the thread that first decodes its link (the main
  // thread at the tune's start, a refill thread at a later link): 192 KB at
  // 16,384 entries, and some 200 KB of stack in all to start a tune of such
  // books, which a stack of 256 KB (`ulimit -s 256`, the refill threads'
  // stacks then as well) holds.
  static constexpr uint32_t BookEntries = 16384;
  // Over all the codebooks of the file, what a chain of the most links
  // declares when each is any encoder's: the setups are read at each
  // opening (every link's once, in turn), and one link may declare it all.
  static constexpr uint64_t TotalEntries = 524288;   // entries: 32 x 16,384
  static constexpr uint64_t TotalValues = 2097152;   // vector values (entries x dimensions) of the books with a lookup: 32 x 65,536
  static constexpr int Links = 32;                   // links of a chain
  static constexpr int LinkStreams = 16;    // streams that begin a link (the reading of a link's first pages takes time growing with the square of them)
  static constexpr int OpenStreams = 8;     // Vorbis streams begun whose headers are not all read yet
  static constexpr int StrayCaptures = 64;  // page captures inside pages
  // What a reading of the file costs beside its size, each a cost of its
  // own that a tune of 16 MB could otherwise make take seconds:
  // Page captures ("OggS") between pages whose page does not hold, its
  // checksum wrong: each costs the checksum of up to 64 KB. Pages a damaged
  // tune has lost are each one.
  static constexpr int DamagedPages = 64;
  // Pages of the file: each costs some 0.3 microseconds at every reading,
  // however small. An encoder's pages hold some 4 KB of music, some 4,000
  // of them in 16 MB.
  static constexpr int Pages = 65536;
  // Pages of a link's Vorbis stream in a row without a granule position (no
  // packet ends on them, or none says where in the music it ends): the
  // opening and each start of the tune read on past them for where the music
  // begins, and a packet spread over many pages is put together again at
  // a cost that grows with their number times its size. An encoder writes a
  // packet over a page or two, a header of 4 MB (a picture of some 3 MB in
  // its comments) over 64.
  static constexpr int PagesWithoutPosition = 64;
  // The header packets of every stream together: each opening of a link
  // reads its comments byte by byte (some 5 ns a byte).
  static constexpr uint64_t HeaderBytes = uint64_t{4} << 20;
};

// What the codebooks of a setup header packet (type 5) declare, read up to
// the first that goes past a cap (Refused says which and how) or up to the
// packet's end. A packet that ends before its codebooks do passes: the
// decoder refuses it itself. The totals count on from Before, what the
// file's earlier streams declared, as their caps hold for the whole file;
// Stream numbers the stream in the reason from the second on.
struct TVorbisCodebooks {
  uint32_t Declared = 0;  // books the header says it holds
  uint32_t Read = 0;      // books read to their end
  uint64_t Entries = 0;   // over the books read (and those before)
  uint64_t Values = 0;    // entries x dimensions of the books with a lookup (and those before)
  std::string Refused;
};
TVorbisCodebooks ReadVorbisCodebooks(const uint8_t* data, size_t size, const TVorbisCodebooks& before = {},
                                     int stream = 1);

// The same over every Vorbis stream of an Ogg file image, whichever page a
// reader starts from (a page hidden inside another page is refused too, as
// the decoder's seeks could land on it), with the codebooks of all its
// streams counted together and its links, streams and pages counted; and
// what the decoder is given of it. A link begins with the pages that begin
// its streams, one after another. The decoder plays each link's first Vorbis
// stream and skips everything else, bytes that are no page and the pages of
// other streams: it is given that stream's pages alone, one after another
// (its opening looks for a link's last page backwards from its end, and its
// time grows with the square of the bytes it reads past on the way). Pages
// are found as the Ogg sync finds them, reading on from one to the next.
struct TOggChain {
  std::string Refused;        // empty when the file passes
  std::vector<uint8_t> Tune;  // the pages given to the decoder (empty when refused)
  std::vector<size_t> Links;  // the byte of Tune each link begins at
};
TOggChain ReadOggChain(std::vector<uint8_t> image);

struct OggVorbis_File;

// A tune of one link or a chain of them, as ReadOggChain gives it.
// libvorbisfile is given one link at a time, as a file of its own: opening a
// chain whole, it keeps the setups of the links it read before one it cannot
// read, at each opening, and holds every link's books while the file is open.
// The first link stays open beside the later one that plays, so that going
// back to the tune's start is a seek in it, as within one link, and never an
// opening of it again (its headers read, its end looked for, its codebooks
// readied for the decoding), which a looping tune would pay at every loop.
class TOggVorbisDecoder : public TStreamDecoder {
 public:
  // Null when the bytes are no Ogg Vorbis stream, or one whose setup headers
  // declare more than the caps, or a chain with a link that does not open or
  // whose format does not play (neither mono nor stereo at a rate the device
  // takes); the image is then freed here, and why says what is wrong with
  // it. Every link is opened once here, in turn; the first stays open. The
  // tune plays in the first link's format: a link of another rate or
  // channel count is converted to it as it is read, so that it plays at its
  // own speed.
  static std::unique_ptr<TOggVorbisDecoder> Open(std::vector<uint8_t> image, std::string* why = nullptr);
  ~TOggVorbisDecoder() override;

  int Channels() const override { return channels_; }
  int Rate() const override { return rate_; }
  // Reads on into the next link at the end of one.
  long Read(uint8_t* dst, int len) override;
  // Pos counts the bytes of the pages the decoder was given.
  int RawSeek(int64_t pos) override;
  int TimeSeek(double seconds) override;

 private:
  TOggVorbisDecoder() = default;
  // Link's decoder in vf_, from where it stands, for a seek or a read from
  // its start: the first link's is open already, a later one is opened
  // unless it is the one playing (the later one open before closed); false,
  // with none in vf_ and the error in *error, when it does not open.
  bool PlayLink(size_t link, int* error = nullptr);
  // Len bytes at most of the open link in the tune's format: its channels
  // doubled or mixed down, its rate met by linear interpolation.
  long ReadConverted(uint8_t* dst, int len);
  std::vector<uint8_t> bytes_;  // the pages given
  std::vector<size_t> starts_;  // each link's first byte, and their size
  std::vector<double> lengths_;  // each link's time in seconds
  size_t link_ = 0;                        // the link in vf_
  OggVorbis_File* vf_ = nullptr;           // first_'s or later_'s, or null
  std::unique_ptr<OggVorbis_File> first_;  // the first link's, open from the opening on
  std::unique_ptr<OggVorbis_File> later_;  // the later link's played last, or null
  int channels_ = 0;
  int rate_ = 0;
  int linkChannels_ = 0;  // the open link's format
  long linkRate_ = 0;
  std::vector<int16_t> in_;  // its frames decoded and not used up by the conversion
  double at_ = 0;            // where in them the next frame of the tune's falls
};
