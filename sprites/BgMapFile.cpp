#include "sprites/BgMapFile.h"

#include <fstream>
#include <iterator>

#include "framework/TextFormat.h"
#include "platform/Cp932.h"
#include "platform/Paths.h"

namespace {
// Pieces of s between commas; empty pieces are kept, an empty s has none.
std::vector<std::string> SplitComma(std::string_view s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(',', start);
    if (p == std::string_view::npos) {
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
}

int32_t HexGroup(std::string_view s) {
  if (s.empty()) return 0;
  int32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return 0;
    v = v * 16 + d;
  }
  return v;
}
}  // namespace

std::vector<std::string> SplitMapTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0, p = 0;
  while (p < text.size()) {
    char c = text[p];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, p - start));
      if (c == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ++p;
      start = ++p;
    } else {
      ++p;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool ReadMapTextLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::ifstream in(platform::ResolveFile(path), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kBgMapMaxFileBytes) return false;
  in.seekg(0, std::ios::beg);
  std::string text(static_cast<size_t>(size), '\0');
  if (size > 0 && !in.read(text.data(), size)) return false;
  lines = SplitMapTextLines(text);
  return true;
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
    std::vector<std::string> f = SplitComma(lines[line]);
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
  std::vector<std::string> f = SplitComma(line);
  if (f.size() % 2 != 0) return false;
  std::vector<BgMapPalettePair> got;
  for (size_t i = 0; i < f.size(); i += 2) {
    std::optional<int32_t> code = StrToIntStrict(f[i + 1]);
    if (!code || *code < 0 || *code > 65535) return false;
    got.push_back({platform::Cp932ToUtf8(f[i]), *code});
  }
  pairs.insert(pairs.end(), std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
  return true;
}

void ParseBgMapDataLine(const std::string& line, std::vector<int32_t>& codes) {
  // Positions counted from 1 as the game counts characters of a line.
  for (size_t pos = 1; pos < line.size(); pos += 4)
    codes.push_back(HexGroup(std::string_view(line).substr(pos - 1, 4)));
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
