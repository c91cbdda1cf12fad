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

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace nofonts {
namespace fs = std::filesystem;

// The child's whole standard error output, to the byte.
inline ::testing::Matcher<const std::string&> Stderr(const std::string& Text) { return Text; }

// The temporary folder of the run, and the font folder in it that RunWithFontFolder lists.
inline fs::path RunFolder() { return fs::temp_directory_path() / ("gelto_no_fonts_" + std::to_string(::getpid())); }
inline fs::path FontFolder() { return RunFolder() / "fonts"; }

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
