#pragma once
// An INI settings file with the profile rules the game relies on: section and
// key names compare without case (ASCII), the first occurrence wins, values are
// trimmed, and every write goes to the file at once (atomically), keeping all
// other lines; a record of several keys is written as one replacement of the
// file. Inside the program names and values are UTF-8; the file is CP932.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class IniFile {
 public:
  // Every read and write goes to the file as it is at that moment (found
  // without regard to case). A missing, unreadable or oversized file reads as
  // empty; it is created by the first write.
  explicit IniFile(std::string_view fileName);

  const std::string& FileName() const { return FFileName; }

  // The value of Key in Section (trimmed), or def when there is none.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // Decimal ("-12") or "$" hex ("$1F", up to 8 digits, "$FFFFFFFF" is -1);
  // anything else gives def.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  // ReadInteger with def as 1 or 0; non-zero is true.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  // Sets the value and saves the file: an existing key is rewritten in place,
  // a new key goes at the end of its section, a new section at the end of the
  // file. False when the file could not be written (the file stays as it was).
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int32_t value);
  // Written as 1 or 0.
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  struct Value {
    std::string Section, Key, Text;
    bool operator==(const Value&) const = default;
  };
  // Sets each value in turn as WriteString would and saves the file once, so
  // it holds either all of them or, when the save fails, none.
  bool WriteValues(const std::vector<Value>& values);

  // The file's lines now (UTF-8); empty when it cannot be read.
  std::vector<std::string> Lines() const;

 private:
  // Index of the section header line, or -1.
  static int FindSection(const std::vector<std::string>& lines, std::string_view section);
  // Index of the key line in the section starting at header, or -1.
  static int FindKey(const std::vector<std::string>& lines, int header, std::string_view key);
  // False when the value stood in the lines already.
  static bool SetValue(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                       std::string_view value);
  bool Save(const std::vector<std::string>& lines) const;

  std::string FFileName;
};

// A file of settings as it is to be saved: its values, written in one save
// of WriteValues (which rewrites the file only where a value changed).
struct IniSave {
  std::string FileName;
  std::vector<IniFile::Value> Values;
  bool operator==(const IniSave&) const = default;
  // False when the file could not be written (it stays as it was).
  bool Write() const { return IniFile(FileName).WriteValues(Values); }
};

// Text to integer as the profile reader takes it: optional sign, then
// decimal digits or "$" and hex digits, 32-bit range. False for anything else.
bool ParseProfileInteger(std::string_view text, int32_t& value);
}  // namespace platform
