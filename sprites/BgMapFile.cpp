#include "sprites/BgMapFile.h"

#include <iterator>

#include "framework/TextFormat.h"
#include "platform/Cp932.h"
#include "platform/TextLines.h"
#include "sprites/SpriteChips.h"

namespace {
// The fields of a line of the map text, split at commas after decoding.
std::vector<std::string> Fields(const std::string& line) { return SplitText(platform::Cp932ToUtf8(line), ","); }
}  // namespace

bool ReadMapTextLines(const std::string& path, std::vector<std::string>& lines) {
  return platform::ReadTextLines(path, lines);
}

int FindMapLine(const std::vector<std::string>& lines, std::string_view text) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == text) return static_cast<int>(i);
  return -1;
}

std::optional<BgMapSection> FindMapSection(const std::vector<std::string>& lines,
                                           std::string_view startTag, std::string_view endTag) {
  int start = FindMapLine(lines, startTag);
  if (start < 0) return std::nullopt;
  int end = FindMapLine(lines, endTag);
  BgMapSection s;
  s.First = static_cast<size_t>(start) + 1;
  s.Last = end < 0 ? lines.size() : static_cast<size_t>(end);
  if (s.Last < s.First) s.Last = s.First;
  return s;
}

std::optional<BgMapHeader> ReadBgMapHeader(const std::vector<std::string>& lines) {
  int tag = FindMapLine(lines, "<BGMAP>");
  if (tag < 0 || static_cast<size_t>(tag) + 2 >= lines.size()) return std::nullopt;
  auto pair = [&](size_t line, int32_t& a, int32_t& b) {
    std::vector<std::string> f = Fields(lines[line]);
    if (f.size() < 2) return false;
    std::optional<int32_t> x = StrToIntStrict(f[0]), y = StrToIntStrict(f[1]);
    if (!x || !y) return false;
    a = *x;
    b = *y;
    return true;
  };
  BgMapHeader h;
  if (!pair(static_cast<size_t>(tag) + 1, h.CellWidth, h.CellHeight)) return std::nullopt;
  if (!pair(static_cast<size_t>(tag) + 2, h.Cols, h.Rows)) return std::nullopt;
  if (h.CellWidth < 1 || h.CellHeight < 1) return std::nullopt;
  if (h.Cols < 0 || h.Rows < 0 || h.Cols > kBgMapMaxCols || h.Rows > kBgMapMaxRows) return std::nullopt;
  return h;
}

bool ParseBgMapPaletteLine(const std::string& line, std::vector<BgMapPalettePair>& pairs) {
  std::vector<std::string> f = Fields(line);
  if (f.size() % 2 != 0) return false;
  std::vector<BgMapPalettePair> got;
  for (size_t i = 0; i < f.size(); i += 2) {
    std::optional<int32_t> code = StrToIntStrict(f[i + 1]);
    if (!code || *code < 0 || *code > 65535) return false;
    got.push_back({f[i], *code});
  }
  pairs.insert(pairs.end(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
  return true;
}

void ParseBgMapDataLine(const std::string& line, std::vector<int32_t>& codes) {
  // Positions counted from 1 as the game counts characters of a line.
  for (size_t pos = 1; pos < line.size(); pos += 4)
    codes.push_back(HexToIntDef0(std::string_view(line).substr(pos - 1, 4)));
}

uint32_t BgMapIntegrityValue(size_t palettePairs, const std::vector<int32_t>& codes) {
  uint32_t v = static_cast<uint32_t>(palettePairs);
  for (int32_t c : codes) v += static_cast<uint32_t>(c);
  return v;
}

std::optional<BgMapText> ParseBgMapText(const std::vector<std::string>& lines, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<BgMapText> {
    if (error) *error = why;
    return std::nullopt;
  };
  BgMapText map;
  std::optional<BgMapHeader> header = ReadBgMapHeader(lines);
  if (!header) return fail("no valid <BGMAP> header");
  map.Header = *header;

  std::optional<BgMapSection> palette = FindMapSection(lines, "<PALETTE>", "</PALETTE>");
  if (!palette) return fail("no <PALETTE> section");
  for (size_t i = palette->First; i < palette->Last; ++i)
    if (!ParseBgMapPaletteLine(lines[i], map.Palette))
      return fail("a palette line is not pairs of a name and a code 0..65535");

  std::vector<bool> named(65536, false);
  for (const BgMapPalettePair& p : map.Palette) named[static_cast<size_t>(p.Code)] = true;

  std::optional<BgMapSection> data = FindMapSection(lines, "<DATA>", "</DATA>");
  if (!data) return fail("no <DATA> section");
  for (size_t i = data->First; i < data->Last; ++i) ParseBgMapDataLine(lines[i], map.Codes);
  const size_t cells = static_cast<size_t>(map.Header.Cols) * static_cast<size_t>(map.Header.Rows);
  if (map.Codes.size() > cells) return fail("more cell codes than cells");
  for (int32_t c : map.Codes)
    if (c != kBgMapEmptyCode && !named[static_cast<size_t>(c)]) return fail("a cell code has no palette entry");

  map.IntegrityValue = BgMapIntegrityValue(map.Palette.size(), map.Codes);
  return map;
}
