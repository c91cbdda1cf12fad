#include "sound_input/OggStream.h"

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstring>
#include <limits>

namespace {
std::atomic<int> liveImages{0};
}

TOggFileImage::TOggFileImage() { ++liveImages; }
TOggFileImage::~TOggFileImage() { --liveImages; }
int TOggFileImage::Live() { return liveImages.load(); }

size_t OggReadCallback(void* ptr, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0 || !source) return 0;
  auto* img = static_cast<TOggFileImage*>(source);
  size_t want = count > std::numeric_limits<size_t>::max() / size ? std::numeric_limits<size_t>::max() : size * count;
  size_t left = img->Position < img->Data.size() ? img->Data.size() - img->Position : 0;
  size_t n = std::min(want, left);
  n -= n % size;  // whole items only
  if (n > 0) std::memcpy(ptr, img->Data.data() + img->Position, n);
  img->Position += n;
  return n / size;
}

int OggSeekCallback(void* source, int64_t offset, int whence) {
  if (!source) return -1;
  auto* img = static_cast<TOggFileImage*>(source);
  int64_t size = static_cast<int64_t>(img->Data.size());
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

TOggVorbisDecoder::TOggVorbisDecoder() : vf_(std::make_unique<OggVorbis_File>()) {}

std::unique_ptr<TOggVorbisDecoder> TOggVorbisDecoder::Open(std::vector<uint8_t> bytes) {
  auto image = std::make_unique<TOggFileImage>();
  image->Data = std::move(bytes);
  std::unique_ptr<TOggVorbisDecoder> d(new TOggVorbisDecoder());
  std::memset(d->vf_.get(), 0, sizeof(OggVorbis_File));
  ov_callbacks cb{};
  cb.read_func = &OggReadCallback;
  cb.seek_func = [](void* s, ogg_int64_t off, int whence) { return OggSeekCallback(s, off, whence); };
  cb.close_func = &OggCloseCallback;
  cb.tell_func = &OggTellCallback;
  // On failure the decoder leaves its source alone: the image is freed here, once.
  if (ov_open_callbacks(image.get(), d->vf_.get(), nullptr, 0, cb) < 0) {
    d->vf_.reset();
    return nullptr;
  }
  image.release();  // the decoder's close callback owns it now
  vorbis_info* info = ov_info(d->vf_.get(), -1);
  if (!info) return nullptr;
  d->channels_ = info->channels;
  d->rate_ = static_cast<int>(info->rate);
  return d;
}

TOggVorbisDecoder::~TOggVorbisDecoder() {
  if (vf_) ov_clear(vf_.get());
}

long TOggVorbisDecoder::Read(uint8_t* dst, int len) {
  int section = 0;
  return ov_read(vf_.get(), reinterpret_cast<char*>(dst), len, 0, 2, 1, &section);
}

int TOggVorbisDecoder::RawSeek(int64_t pos) { return ov_raw_seek(vf_.get(), pos); }
int TOggVorbisDecoder::TimeSeek(double seconds) { return ov_time_seek(vf_.get(), seconds); }
