#pragma once
// Checks run where no font is installed: in the child of a death test of the
// "threadsafe" style, a fresh start of the test program in which no font was
// looked up yet, whose font configuration then lists no font folder (or only
// a folder of the checks' own).
//
//   GTEST_FLAG_SET(death_test_style, "threadsafe");
//   EXPECT_EXIT(nofonts::Run([] { EXPECT_EQ(...); }), ::testing::ExitedWithCode(0),
//               nofonts::Stderr("what the run says on stderr, exactly"));
//
// The child ends with status 0 when its checks passed, else 1; their failure
// messages come on its standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace nofonts {
namespace fs = std::filesystem;

// The child's whole standard error output, to the byte.
inline ::testing::Matcher<const std::string&> Stderr(const std::string& Text) { return Text; }

// The temporary folder of the run, and the font folder in it that RunWithFontFolder lists.
inline fs::path RunFolder() { return fs::temp_directory_path() / ("gelto_no_fonts_" + std::to_string(::getpid())); }
inline fs::path FontFolder() { return RunFolder() / "fonts"; }

// The same as Stderr, for a text that names a file of FontFolder(), written
// there as "@FONTS@/file": the folder is named after the child's process id,
// which the test does not know.
inline ::testing::Matcher<const std::string&> StderrNamingFontFolder(const std::string& Text) {
  auto literal = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
    return out;
  };
  const std::string mark = "@FONTS@";
  const std::string folder =
      literal((fs::temp_directory_path() / "gelto_no_fonts_").string()) + "[0-9]+" + literal("/fonts");
  std::string pattern;
  size_t from = 0;
  for (size_t at; (at = Text.find(mark, from)) != std::string::npos; from = at + mark.size())
    pattern += literal(Text.substr(from, at - from)) + folder;
  pattern += literal(Text.substr(from));
  return ::testing::MatchesRegex(pattern);
}

// Writes Folder/fonts.conf, a font configuration that lists only Fonts (no
// font folder at all where it is empty), with its cache in Folder; for
// FONTCONFIG_FILE.
inline fs::path WriteFontConfig(const fs::path& Folder, const fs::path& Fonts = {}) {
  const fs::path conf = Folder / "fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                      << (Fonts.empty() ? "" : "  <dir>" + Fonts.string() + "</dir>\n") << "  <cachedir>"
                      << (Folder / "fontcache").string() << "</cachedir>\n</fontconfig>\n";
  return conf;
}

// A bitmap font (BDF) of the family whose characters are the codes in the
// ranges, each an 8 × 8 box with a pattern of its code inside: a font that
// has exactly these characters, to put in a font folder.
inline std::string BitmapFont(const std::string& Family,
                              std::initializer_list<std::pair<char32_t, char32_t>> Ranges) {
  std::string chars;
  int count = 0;
  for (auto [first, last] : Ranges)
    for (char32_t c = first; c <= last; ++c, ++count) {
      char rows[64];
      std::snprintf(rows, sizeof rows, "FF\n%02X\n%02X\n81\n81\n%02X\n81\nFF\n", 0x81 | (c & 0x7E),
                    0x81 | ((c >> 4) & 0x7E), 0x81 | ((c >> 8) & 0x7E));
      chars += "STARTCHAR u" + std::to_string(c) + "\nENCODING " + std::to_string(c) +
               "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n" + rows + "ENDCHAR\n";
    }
  return "STARTFONT 2.1\nFONT -gelto-test-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
         "FONTBOUNDINGBOX 8 8 0 -1\nSTARTPROPERTIES 5\nFAMILY_NAME \"" +
         Family +
         "\"\nFONT_ASCENT 7\nFONT_DESCENT 1\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
         "ENDPROPERTIES\nCHARS " +
         std::to_string(count) + "\n" + chars + "ENDFONT\n";
}

template <class Checks>
void RunListing(Checks checks, bool ListFontFolder) {
  fs::create_directories(FontFolder());
  const fs::path conf = WriteFontConfig(RunFolder(), ListFontFolder ? FontFolder() : fs::path());
  ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  checks();
  std::error_code ec;
  fs::remove_all(RunFolder(), ec);
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

// No font folder at all.
template <class Checks>
void Run(Checks checks) {
  RunListing(checks, false);
}

// Only FontFolder(), empty until the checks put a font there (before their
// first font call, which reads the folder).
template <class Checks>
void RunWithFontFolder(Checks checks) {
  RunListing(checks, true);
}

}  // namespace nofonts
