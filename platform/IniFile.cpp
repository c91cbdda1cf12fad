/*
 * Reads and edits a settings file as a list of text lines, holding no contents between calls. A
 * read loads the lines afresh, finds the section's header, then searches for the key below it;
 * both searches give a line index or -1. A write loads the same list, edits it in memory through
 * SetValue and passes it to Save if a line changed. Number and flag reads go through ReadString
 * first, then ParseProfileInteger.
 */
#include "platform/IniFile.h"

#include "platform/Cp932.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"

namespace platform {
namespace {
// Settings files are a few hundred bytes; anything this large is damaged.
constexpr size_t kMaxIniBytes = 1u << 20;

// The result is a view into s, so it is valid no longer than the text behind it. Text of blanks
// alone gives an empty view.
std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// "[Name]" gives Name (trimmed); false for any other line.
bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  // Text after the bracket is ignored: "[ Main ] x" gives "Main".
  name = Trim(line.substr(1, close - 1));
  return true;
}

// "key=value" gives both (trimmed); false for lines without "=", comments
// and blank lines.
bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(line);
  // A line starting with "[" is refused even without a closing bracket, so "[a=b" is neither a
  // header nor a key.
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}
}  // namespace

// Blanks are not skipped here, so callers trim first. On false, value is left untouched.
bool ParseProfileInteger(std::string_view text, int32_t& value) {
  size_t p = 0;
  bool neg = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) neg = text[p++] == '-';
  if (p >= text.size()) return false;
  uint64_t v = 0;
  if (text[p] == '$') {
    ++p;
    // Eight digits at most keep v within 32 bits; a "$" with no digits is refused.
    if (p >= text.size() || text.size() - p > 8) return false;
    for (; p < text.size(); ++p) {
      char c = text[p];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
    }
    // Negating as unsigned wraps without overflow: "-$1" becomes 0xFFFFFFFF, which is -1.
    uint32_t bits = static_cast<uint32_t>(v);
    value = static_cast<int32_t>(neg ? 0u - bits : bits);
    return true;
  }
  for (; p < text.size(); ++p) {
    if (text[p] < '0' || text[p] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(text[p] - '0');
    // Checking at each digit keeps v from overflowing on long input. 2147483648 passes here
    // because it is valid after a minus; without one, the check below the loop refuses it.
    if (v > 2147483648u) return false;
  }
  if (!neg && v > 2147483647u) return false;
  value = neg ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
  return true;
}

IniFile::IniFile(std::string_view fileName) : FFileName(fileName) {}

std::vector<std::string> IniFile::Lines() const {
  std::string bytes;
  if (!ReadFileBytes(FFileName, bytes, kMaxIniBytes)) return {};
  // Converted before splitting and searching, because the second byte of a CP932 character can
  // equal "[" or "]"; in UTF-8 it cannot.
  return SplitLines(Cp932ToUtf8(bytes));
}

int IniFile::FindSection(const std::vector<std::string>& lines, std::string_view section) {
  std::string_view want = Trim(section);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (SectionName(lines[i], name) && SameNameNoCase(name, want)) return static_cast<int>(i);
  }
  return -1;
}

// The header must be an index FindSection found; callers test for -1 first.
int IniFile::FindKey(const std::vector<std::string>& lines, int header, std::string_view key) {
  std::string_view want = Trim(key);
  for (size_t i = static_cast<size_t>(header) + 1; i < lines.size(); ++i) {
    std::string_view name, k, v;
    // The next header ends the search, so keys under a repeated header of the same name are not
    // found.
    if (SectionName(lines[i], name)) break;
    if (KeyLine(lines[i], k, v) && SameNameNoCase(k, want)) return static_cast<int>(i);
  }
  return -1;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  std::vector<std::string> lines = Lines();
  int h = FindSection(lines, section);
  int k = h < 0 ? -1 : FindKey(lines, h, key);
  if (k < 0) return std::string(def);
  std::string_view name, value;
  // FindKey already matched this line, so the split succeeds. The value views into lines and is
  // copied out before they go.
  KeyLine(lines[static_cast<size_t>(k)], name, value);
  return std::string(value);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  int32_t v;
  // v is set only when the parse succeeds, and is read only then.
  return ParseProfileInteger(ReadString(section, key, ""), v) ? v : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(Lines(), section) >= 0; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  std::vector<std::string> lines = Lines();
  int h = FindSection(lines, section);
  return h >= 0 && FindKey(lines, h, key) >= 0;
}

bool IniFile::SetValue(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                       std::string_view value) {
  // A line break inside a name or value would split the line in the file.
  auto oneLine = [](std::string_view s) { return s.substr(0, s.find_first_of("\r\n")); };
  section = oneLine(section);
  key = oneLine(key);
  value = oneLine(value);
  std::string entry = std::string(Trim(key)) + "=" + std::string(Trim(value));
  int h = FindSection(lines, section);
  if (h < 0) {
    // A blank line sets the new section apart, unless the file is empty or already ends with one.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back(std::string("[").append(Trim(section)).append("]"));
    lines.push_back(entry);
  } else if (int k = FindKey(lines, h, key); k >= 0) {
    // Keep the key as the file spells it.
    std::string_view name, old;
    KeyLine(lines[static_cast<size_t>(k)], name, old);
    std::string line = std::string(name) + "=" + std::string(Trim(value));
    // Whole lines are compared, so "Key = 1" becomes "Key=1" and counts as a change even with the
    // same value.
    if (line == lines[static_cast<size_t>(k)]) return false;
    lines[static_cast<size_t>(k)] = std::move(line);
  } else {
    // After the section's last entry, before the blank lines that end it.
    size_t at = static_cast<size_t>(h) + 1;
    for (size_t i = at; i < lines.size(); ++i) {
      std::string_view name;
      if (SectionName(lines[i], name)) break;
      // With the header at 0, "a=1" at 1, a blank at 2 and "[B]" at 3, at ends as 2 and the entry
      // goes before the blank. Comment lines count as entries here.
      if (!Trim(lines[i]).empty()) at = i + 1;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
  }
  return true;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return WriteValues({{std::string(section), std::string(key), std::string(value)}});
}

bool IniFile::WriteValues(const std::vector<Value>& values) {
  // The file as it is now: a write changes only its own lines.
  std::vector<std::string> lines = Lines();
  bool changed = false;
  // SetValue stands left of the "||" so that it runs for each value; the other way round, the
  // first change would skip the rest. Later values see earlier edits, so the last of two for one
  // key wins.
  for (const Value& v : values) changed = SetValue(lines, v.Section, v.Key, v.Text) || changed;
  // Values already in the file: no rewrite, which would only wait for the disk.
  return !changed || Save(lines);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::Save(const std::vector<std::string>& lines) const {
  std::string text;
  // The last line gets its line break too.
  for (const std::string& line : lines) text += line + "\r\n";
  return WriteFileAtomic(FFileName, Utf8ToCp932(text));
}
}  // namespace platform
