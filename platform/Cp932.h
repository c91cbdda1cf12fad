#pragma once
// The game's texts and text files are CP932; inside the program text is UTF-8.
// Reading gives the Windows mapping (0x8160 is "～" U+FF5E); both "〜" and "～"
// are written as 0x8160.
#include <string>
#include <string_view>

namespace platform {
// CP932 bytes to UTF-8. Bytes that are not valid CP932 are dropped.
std::string Cp932ToUtf8(std::string_view cp932);
// UTF-8 to CP932. Characters CP932 lacks, and invalid UTF-8, are dropped.
std::string Utf8ToCp932(std::string_view utf8);
}  // namespace platform
