#include "platform/Cp932.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {
// Room for the converted text, so that a long one is not grown by doubling.
// UTF-8 becomes no longer in CP932. From CP932 a half-width katakana (one
// byte, A1 to DF) becomes three bytes and a double-byte character at most
// three: two more for each byte from A1 to DF, one more for any other byte
// past ASCII.
size_t OutputBound(std::string_view in, bool from_utf8) {
  if (from_utf8) return in.size();
  size_t bound = in.size();
  for (char c : in) {
    const unsigned b = static_cast<unsigned char>(c);
    bound += (b >> 7) + (b - 0xA1u <= 0xDFu - 0xA1u);
  }
  return bound;
}

// Converts with iconv, skipping a byte (CP932 in) or a character (UTF-8 in)
// that has no conversion. Both codes write ASCII as it is: a run of ASCII
// bytes that starts where iconv stopped, at a character's start, is copied
// as it stands, and iconv is handed only the bytes from the next non-ASCII
// byte to the ASCII byte after them (a trail byte of CP932 may lie in the
// ASCII range), so a long line of ASCII costs no conversion.
std::string Convert(const char* to, const char* from, std::string_view in, bool from_utf8) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  out.reserve(OutputBound(in, from_utf8));
  // Large enough that the calls cost little beside the converting itself.
  char buf[16384];
  const char* const end = in.data() + in.size();
  char* src = const_cast<char*>(in.data());
  while (src < end) {
    if (static_cast<unsigned char>(*src) < 0x80) {
      const char* ascii = src;
      while (src < end && static_cast<unsigned char>(*src) < 0x80) ++src;
      out.append(ascii, static_cast<size_t>(src - ascii));
      continue;
    }
    const char* stop = src;
    while (stop < end && static_cast<unsigned char>(*stop) >= 0x80) ++stop;
    if (stop < end) ++stop;
    size_t left = static_cast<size_t>(stop - src);
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd, &src, &left, &dst, &room);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
      if (errno == EINVAL && stop < end) {
        // A character cut by the end of the run (no valid text has one):
        // the rest of the text goes to iconv at once, as it would whole.
        stop = end;
        left = static_cast<size_t>(stop - src);
        continue;
      }
      // EILSEQ, or EINVAL at the end of the text: drop the offending input and go on.
      size_t skip = 1;
      if (from_utf8) {
        unsigned char c = static_cast<unsigned char>(*src);
        skip = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (skip > static_cast<size_t>(end - src)) skip = static_cast<size_t>(end - src);
      }
      src += skip;
      left = src < stop ? static_cast<size_t>(stop - src) : 0;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}
}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) { return Convert("UTF-8", "CP932", cp932, false); }
std::string Utf8ToCp932(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8, true); }
}  // namespace platform
