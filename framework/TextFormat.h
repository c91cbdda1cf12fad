#pragma once
// Text helpers with the game's formatting rules.
//
// Text inside the program is UTF-8 (std::string). Files and texts of the game
// are CP932; they are converted at the edges (platform/Cp932.h). Where a width
// counts characters the way the game always did, it counts CP932 bytes
// (a kana or kanji is 2, ASCII and half-width katakana are 1): see AnsiLength.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// One argument of Format: an integer, a real or a text.
struct FormatArg {
  enum class Kind { Int, Real, Text } kind;
  int64_t i = 0;
  double r = 0;
  std::string_view s;
  FormatArg(int v) : kind(Kind::Int), i(v) {}
  FormatArg(unsigned v) : kind(Kind::Int), i(v) {}
  FormatArg(long v) : kind(Kind::Int), i(v) {}
  FormatArg(long long v) : kind(Kind::Int), i(v) {}
  FormatArg(unsigned long v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
  FormatArg(double v) : kind(Kind::Real), r(v) {}
  FormatArg(const char* v) : kind(Kind::Text), s(v) {}
  FormatArg(std::string_view v) : kind(Kind::Text), s(v) {}
  FormatArg(const std::string& v) : kind(Kind::Text), s(v) {}
};

// Formatting as the game always did: %d %u %x %X %s %f %%, the flag '-',
// width and precision. "%6d" and "%06d" pad with spaces, "%.6d" with zeros,
// "%x" is upper-case hex, "%-12s" left-aligns without cutting (width in CP932
// bytes), "%f" shows two decimals unless a precision is given. A missing
// argument formats as nothing.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);

// Strict text to integer: optional sign, decimal digits only, 32-bit range.
// Anything else (spaces, empty, overflow) is no number.
std::optional<int32_t> StrToIntStrict(std::string_view s);
// As StrToIntStrict, with a default for no number.
int32_t StrToIntDef(std::string_view s, int32_t def);

// S in double quotes for a line of a message: cut to its first MaxBytes bytes
// at a character boundary (then ending in "..."), control characters shown
// as "?", so that a text from a damaged file stays one short line.
std::string QuotedForMessage(std::string_view S, size_t MaxBytes = 32);

// The length the text has in CP932 bytes.
size_t AnsiLength(std::string_view utf8);

// ASCII-only case folding, as file and chip names are compared.
std::string LowerAscii(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);
