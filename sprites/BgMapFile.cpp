/*
 * Turns the lines of a map text into a checked header, palette pairs and cell codes, then sums
 * them into the integrity value. Sections are found by exact tag lines and handled as half-open
 * index ranges; each search starts at the top, so their order in the text does not matter.
 * ParseBgMapText ties the steps together: the header first, because its grid limits the number of
 * codes, then the palette, because cell codes are looked up in it, and last the data. Parsing
 * stops at the first fault.
 */
#include "sprites/BgMapFile.h"

#include <iterator>

#include "framework/TextFormat.h"
#include "platform/Cp932.h"
#include "platform/TextLines.h"
#include "sprites/SpriteChips.h"

namespace {

// Always returns false, so a bool function can store the cause and give up in one statement.
bool Fail(std::string* why, std::string cause) {
  if (why) *why = std::move(cause);
  return false;
}

// "line 3": a line of the map text by its index.
std::string LineNumber(size_t index) { return "line " + std::to_string(index + 1); }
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
  // With the start tag at index 5 in a text of 9 lines, a missing end tag gives [6, 9). An end tag
  // at index 2 would put Last below First, so Last is raised to 6 and the section is empty.
  s.Last = end < 0 ? lines.size() : static_cast<size_t>(end);
  if (s.Last < s.First) s.Last = s.First;
  return s;
}

std::optional<BgMapHeader> ReadBgMapHeader(const std::vector<std::string>& lines, std::string* why) {
  int tag = FindMapLine(lines, "<BGMAP>");
  if (tag < 0) {
    Fail(why, "there is no <BGMAP> line");
    return std::nullopt;
  }
  if (static_cast<size_t>(tag) + 2 >= lines.size()) {
    Fail(why, "the <BGMAP> line is not followed by the cell size and the grid size");
    return std::nullopt;
  }
  auto pair = [&](size_t line, int32_t& a, int32_t& b, const char* what) {
    // Fields after the second are not used: they are not split off.
    const std::string text = platform::Cp932ToUtf8(lines[line]);
    // The fields are views into text, so text must stay alive until both are converted.
    const std::vector<std::string_view> f = SplitTextViews(text, ",", 2);
    std::optional<int32_t> x, y;
    if (f.size() == 2) {
      x = StrToIntStrict(f[0]);
      y = StrToIntStrict(f[1]);
    }
    if (!x || !y) return Fail(why, LineNumber(line) + ": the " + what + " is not two integers");
    a = *x;
    b = *y;
    return true;
  };
  BgMapHeader h;
  const size_t cellLine = static_cast<size_t>(tag) + 1, gridLine = cellLine + 1;
  if (!pair(cellLine, h.CellWidth, h.CellHeight, "cell size")) return std::nullopt;
  if (!pair(gridLine, h.Cols, h.Rows, "grid size")) return std::nullopt;
  if (h.CellWidth < 1 || h.CellHeight < 1) {
    Fail(why, LineNumber(cellLine) + ": the cell size " + std::to_string(h.CellWidth) + " x " +
                  std::to_string(h.CellHeight) + " is below 1");
    return std::nullopt;
  }
  // Zero columns or rows pass. The upper limits keep the cell count at 65536 or less.
  if (h.Cols < 0 || h.Rows < 0 || h.Cols > kBgMapMaxCols || h.Rows > kBgMapMaxRows) {
    Fail(why, LineNumber(gridLine) + ": the grid of " + std::to_string(h.Cols) + " x " + std::to_string(h.Rows) +
                  " cells is outside 0 x 0 to " + std::to_string(kBgMapMaxCols) + " x " +
                  std::to_string(kBgMapMaxRows));
    return std::nullopt;
  }
  return h;
}

bool ForEachBgMapPalettePair(std::string_view line, const std::function<void(std::string_view, int32_t)>& pair,
                             std::string* why) {
  const std::string text = platform::Cp932ToUtf8(line);
  // The whole line is checked before the first pair is handed on.
  size_t fields = 0, badField = 0;
  std::string_view badCode;
  ForEachField(text, ",", [&](std::string_view field) {
    // Fields count from 1, so the even ones are codes. Only the first bad one is remembered, but
    // counting goes on because an odd total is reported first: "A,10,B,x" ends with fields 4 and
    // badField 4.
    if (++fields % 2 == 0 && badField == 0) {
      std::optional<int32_t> code = StrToIntStrict(field);
      if (!code || *code < 0 || *code > 65535) {
        badField = fields;
        badCode = field;
      }
    }
    return true;
  });
  if (fields % 2 != 0)
    return Fail(why, "the palette line has an odd number of fields (" + std::to_string(fields) + ")");
  if (badField != 0)
    return Fail(why, "field " + std::to_string(badField) + ": the code " + QuotedForMessage(badCode) +
                         " is not an integer from 0 to 65535");
  std::string_view name;
  bool isCode = false;
  ForEachField(text, ",", [&](std::string_view field) {
    // The first pass proved that this code parses, so the optional is read without a test. The
    // name points into text, so a receiver that keeps it must copy it.
    if (isCode)
      pair(name, *StrToIntStrict(field));
    else
      name = field;
    isCode = !isCode;
    return true;
  });
  return true;
}

bool ParseBgMapPaletteLine(const std::string& line, std::vector<BgMapPalettePair>& pairs, std::string* why) {
  return ForEachBgMapPalettePair(
      line, [&](std::string_view name, int32_t code) { pairs.push_back({std::string(name), code}); }, why);
}

void ParseBgMapDataLine(const std::string& line, std::vector<int32_t>& codes) {
  // Positions counted from 1 as the game counts characters of a line.
  for (size_t pos = 1; pos < line.size(); pos += 4)
    codes.push_back(HexToIntDef0(std::string_view(line).substr(pos - 1, 4)));
}

uint32_t BgMapIntegrityValue(size_t palettePairs, const std::vector<int32_t>& codes) {
  uint32_t v = static_cast<uint32_t>(palettePairs);
  // Two pairs with the codes 1, 2 and 65535 give 65540.
  for (int32_t c : codes) v += static_cast<uint32_t>(c);
  return v;
}

std::optional<BgMapText> ParseBgMapText(const std::vector<std::string>& lines, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<BgMapText> {
    Fail(error, std::move(why));
    return std::nullopt;
  };
  BgMapText map;
  std::string why;
  std::optional<BgMapHeader> header = ReadBgMapHeader(lines, &why);
  if (!header) return fail(why);
  map.Header = *header;

  std::optional<BgMapSection> palette = FindMapSection(lines, "<PALETTE>", "</PALETTE>");
  if (!palette) return fail("there is no <PALETTE> line");
  for (size_t i = palette->First; i < palette->Last; ++i)
    if (!ParseBgMapPaletteLine(lines[i], map.Palette, &why)) return fail(LineNumber(i) + ": " + why);

  // One flag for each possible code. A code named twice sets the same flag, yet both pairs count
  // towards the integrity value.
  std::vector<bool> named(65536, false);
  for (const BgMapPalettePair& p : map.Palette) named[static_cast<size_t>(p.Code)] = true;

  std::optional<BgMapSection> data = FindMapSection(lines, "<DATA>", "</DATA>");
  if (!data) return fail("there is no <DATA> line");
  const size_t cells = static_cast<size_t>(map.Header.Cols) * static_cast<size_t>(map.Header.Rows);
  for (size_t i = data->First; i < data->Last; ++i) {
    // Codes grows across lines, so k counts cells from the start of the map. In a 2 x 2 grid the
    // fifth code has k = 4 and fails; fewer codes than cells are accepted.
    const size_t first = map.Codes.size();
    ParseBgMapDataLine(lines[i], map.Codes);
    // Each code in turn, as the map load takes them.
    for (size_t k = first; k < map.Codes.size(); ++k) {
      if (k >= cells) return fail(LineNumber(i) + ": more cell codes than the " + std::to_string(map.Header.Cols) + " x " +
                    std::to_string(map.Header.Rows) + " cells");
      const int32_t c = map.Codes[k];
      if (c != kBgMapEmptyCode && !named[static_cast<size_t>(c)])
        return fail(LineNumber(i) + ": the cell code " + Format("%.4x", {c}) + " has no palette entry");
    }
  }

  map.IntegrityValue = BgMapIntegrityValue(map.Palette.size(), map.Codes);
  return map;
}
