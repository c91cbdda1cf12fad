/*
 * Formats values into text columns, parses integers strictly, quotes doubtful text for messages,
 * and folds ASCII case. No function keeps state between calls. Format walks its template once,
 * takes the arguments in order and lines up each result through Pad; texts are first measured with
 * AnsiLength, so columns count CP932 bytes and not UTF-8 bytes.
 */
#include "framework/TextFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "platform/Paths.h"

namespace {
// Width and precision beyond this are cut to it.
constexpr int kMaxWidth = 4096;

// The shown length is passed in because the UTF-8 size is no column count: two kana are 6 bytes
// but show as 4, so width 6 adds 2 spaces. A body that is too long comes back whole, as it does
// for width -1 (none given).
std::string Pad(std::string body, size_t shown, int width, bool left) {
  if (width <= 0 || shown >= static_cast<size_t>(width)) return body;
  std::string pad(static_cast<size_t>(width) - shown, ' ');
  return left ? body + pad : pad + body;
}
}  // namespace

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  for (size_t p = 0; p < fmt.size(); ++p) {
    char c = fmt[p];
    if (c != '%') {
      out += c;
      continue;
    }
    if (p + 1 < fmt.size() && fmt[p + 1] == '%') {
      out += '%';
      ++p;
      continue;
    }
    // The only flag is '-'; a leading '0' is part of the width, so "%06d"
    // pads with spaces like "%6d" (zeros come from the precision, "%.6d").
    bool left = false;
    int width = -1, precision = -1;
    ++p;
    for (; p < fmt.size() && fmt[p] == '-'; ++p) left = true;
    // Digits stop being added once v reaches the cap, so a long number cannot overflow, yet p
    // still moves past them to the conversion letter: 99999 stops at 9999 and is cut to 4096.
    auto number = [&](int& v) {
      v = 0;
      for (; p < fmt.size() && fmt[p] >= '0' && fmt[p] <= '9'; ++p)
        if (v < kMaxWidth) v = v * 10 + (fmt[p] - '0');
      if (v > kMaxWidth) v = kMaxWidth;
    };
    if (p < fmt.size() && fmt[p] >= '0' && fmt[p] <= '9') number(width);
    if (p < fmt.size() && fmt[p] == '.') {
      ++p;
      number(precision);
    }
    if (p >= fmt.size()) break;
    char conv = fmt[p];
    if (next == args.end()) continue;
    const FormatArg& a = *next++;
    char buf[128];
    switch (conv) {
      case 'd': case 'u': case 'x': case 'X': {
        int64_t v = a.kind == FormatArg::Kind::Int ? a.i : 0;
        // The bound lies just below 2^63, so the cast, which drops the fraction, stays defined;
        // infinities, NaN and larger reals print as 0.
        if (a.kind == FormatArg::Kind::Real && std::isfinite(a.r) && std::fabs(a.r) < 9.2e18)
          v = static_cast<int64_t>(a.r);
        bool hex = conv == 'x' || conv == 'X';
        bool neg = v < 0 && conv == 'd';
        // Adding 1 before negating keeps the smallest 64-bit value from overflowing: -5 gives 4,
        // then 5.
        uint64_t mag = neg ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
        // A negative 32-bit number as unsigned or hex shows its 32-bit pattern.
        if (!neg && v < 0 && v >= INT32_MIN) mag = static_cast<uint32_t>(v);
        std::snprintf(buf, sizeof buf, hex ? "%llX" : "%llu", static_cast<unsigned long long>(mag));
        std::string digits = buf;
        // Precision counts digits without the sign: -42 with "%.6d" becomes "-000042".
        if (precision >= 0 && digits.size() < static_cast<size_t>(precision))
          digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
        std::string body = (neg ? "-" : "") + digits;
        out += Pad(body, body.size(), width, left);
        break;
      }
      case 'f': {
        double v = a.kind == FormatArg::Kind::Real ? a.r : static_cast<double>(a.i);
        std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 2 : precision, v);
        std::string body = buf;
        out += Pad(body, body.size(), width, left);
        break;
      }
      case 's': {
        std::string body = a.kind == FormatArg::Kind::Text ? std::string(a.s) : std::to_string(a.i);
        out += Pad(body, AnsiLength(body), width, left);
        break;
      }
      default:
        break;
    }
  }
  return out;
}

std::optional<int32_t> StrToIntStrict(std::string_view s) {
  size_t p = 0;
  bool neg = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) neg = s[p++] == '-';
  if (p == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; p < s.size(); ++p) {
    if (s[p] < '0' || s[p] > '9') return std::nullopt;
    v = v * 10 + (s[p] - '0');
    // The limit is 2^31, one above the largest int32_t, because the sign is applied later:
    // "-2147483648" passes, while "2147483648" is refused below. Leaving here also keeps v far
    // from overflow.
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
  }
  if (neg) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  auto v = StrToIntStrict(s);
  return v ? *v : def;
}

std::string QuotedForMessage(std::string_view S, size_t MaxBytes) {
  size_t cut = S.size();
  // With "abあ" and a limit of 4, bytes 4 and 3 both continue the kana, so the cut moves back to 2
  // and leaves "ab" before the dots.
  if (cut > MaxBytes) {
    cut = MaxBytes;
    // Back to the start of the character that would be cut.
    while (cut > 0 && (static_cast<unsigned char>(S[cut]) & 0xC0) == 0x80) --cut;
  }
  std::string r = "\"";
  for (char c : S.substr(0, cut)) r += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  r += cut < S.size() ? "...\"" : "\"";
  return r;
}

size_t AnsiLength(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    uint32_t cp = c;
    if (len > 1 && i + len <= utf8.size()) {
      cp = c & (0xFF >> (len + 1));
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    // Half-width katakana, U+FF61 to U+FF9F, take one byte: "Aｱア" counts 1 + 1 + 2 = 4.
    n += (cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F)) ? 1 : 2;
    i += len;
  }
  return n;
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool SameTextAscii(std::string_view a, std::string_view b) { return platform::SameNameNoCase(a, b); }
