#pragma once
// The ".map" tile-map text and its integrity value.
//
// A map file is CP932 text: a "<BGMAP>" line followed by "CellWidth,CellHeight"
// and "Cols,Rows"; a "<PALETTE>" section of "Name,Code,Name,Code,..." lines; a
// "<DATA>" section of four-hex-digit cell codes written together, row by row,
// where FFFF is an empty cell. The integrity value of a map is the number of
// palette pairs plus the sum of all cell codes (each empty cell adds 65535),
// kept in unsigned 32-bit arithmetic; the game compares it with the value it
// expects for each stage layer. The map text is read with
// platform::ReadTextLines, so its lines keep the file's CP932 bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest grid a map may declare; larger or negative counts are a damaged file.
inline constexpr int32_t kBgMapMaxCols = 256;
inline constexpr int32_t kBgMapMaxRows = 256;
// The code of an empty cell.
inline constexpr int32_t kBgMapEmptyCode = 65535;

struct BgMapHeader {
  int32_t CellWidth = 0;
  int32_t CellHeight = 0;
  int32_t Cols = 0;
  int32_t Rows = 0;
};

// One palette pair: a chip name (UTF-8) and its code 0..65535.
struct BgMapPalettePair {
  std::string Name;
  int32_t Code = 0;
};

// The lines of a map file, with the file's CP932 bytes: platform::ReadTextLines.
bool ReadMapTextLines(const std::string& path, std::vector<std::string>& lines);

// The index of the first line equal to text (exact, case-sensitive), -1 when none.
int FindMapLine(const std::vector<std::string>& lines, std::string_view text);

// The lines strictly between the first start tag and the first end tag, as
// [First, Last). A missing end tag runs the section to the last line; an end
// tag before the start tag gives an empty section.
struct BgMapSection {
  size_t First = 0;
  size_t Last = 0;
};
// nullopt when the start tag is missing.
std::optional<BgMapSection> FindMapSection(const std::vector<std::string>& lines,
                                           std::string_view startTag, std::string_view endTag);

// The header after the "<BGMAP>" line. nullopt when the tag or a line is
// missing, a value is no integer, a cell size is below 1, or the grid is
// negative or larger than kBgMapMaxCols x kBgMapMaxRows; the cause then goes
// to why, when given ("line 3: ..." counts lines from 1).
std::optional<BgMapHeader> ReadBgMapHeader(const std::vector<std::string>& lines, std::string* why = nullptr);

// Hands the pairs of one palette line (an empty line has none) to
// pair(Name, Code), the name in UTF-8, once the whole line is found good.
// False, with no call and the cause in why, for an odd number of fields or a
// code that is no integer or lies outside 0..65535. The fields are read in
// place: a line of any length takes no room of its own beyond its decoding.
bool ForEachBgMapPalettePair(std::string_view line, const std::function<void(std::string_view, int32_t)>& pair,
                             std::string* why = nullptr);
// The same, appending the pairs.
bool ParseBgMapPaletteLine(const std::string& line, std::vector<BgMapPalettePair>& pairs, std::string* why = nullptr);

// The cell codes of one data line: groups of four characters starting at
// characters 1, 5, 9, ... while the start lies before the line's last
// character (so a last group of two or three characters counts, a single one
// does not); a group that is not hexadecimal reads as 0.
void ParseBgMapDataLine(const std::string& line, std::vector<int32_t>& codes);

// A whole map read without its chip set, as the map-check tool reads it.
struct BgMapText {
  BgMapHeader Header;
  std::vector<BgMapPalettePair> Palette;  // in file order
  std::vector<int32_t> Codes;             // every data group, in file order
  uint32_t IntegrityValue = 0;
};

// Reads the header, the palette and the data as the map load does. A cell code
// that no palette pair names (other than the empty code), or more groups than
// cells, is a damaged map. nullopt with a reason in error for a damaged map
// ("line 9: ..." counts lines from 1).
std::optional<BgMapText> ParseBgMapText(const std::vector<std::string>& lines, std::string* error = nullptr);

// Palette pair count plus the sum of the codes, in unsigned 32-bit arithmetic.
uint32_t BgMapIntegrityValue(size_t palettePairs, const std::vector<int32_t>& codes);
