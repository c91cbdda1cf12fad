#pragma once
// The font families installed on the machine, Japanese (Shift-JIS) families
// first, so the game can pick its fonts by name at start-up.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Font.h"

// Character sets an entry can carry, as Windows numbers them.
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t SYMBOL_CHARSET = 2;
constexpr uint8_t SHIFTJIS_CHARSET = 128;

// Pitch bits of PitchAndFamily.
constexpr uint8_t FIXED_PITCH = 1;
constexpr uint8_t VARIABLE_PITCH = 2;

struct TSystemFontItem {
  std::string Name;         // the family's face name
  uint8_t CharSet = 0;      // SHIFTJIS_CHARSET or ANSI_CHARSET
  std::string FaceName;     // the same name again
  int32_t Reserved = -1;
  uint8_t PitchAndFamily = 0;
};

class TPavikSystemFont {
 public:
  TPavikSystemFont() = default;
  TPavikSystemFont(const TPavikSystemFont&) = delete;
  TPavikSystemFont& operator=(const TPavikSystemFont&) = delete;

  // Empties the list and fills it with the installed families: one entry per
  // family name (a family with a Japanese name and an English one is listed
  // under both), symbol fonts left out, then sorted. Telling symbol fonts
  // opens font files, so the whole list is made only when Count or Items
  // asks for it; FontExists looks only at the families of the name it is given.
  void Enumerate();
  // The same from a given list of families (what the system reported).
  void Enumerate(const std::vector<platform::InstalledFontFamily>& families);

  int Count() const;
  // The entry at Index; EListError outside the list.
  const TSystemFontItem& Items(int Index) const;
  // True when an entry's Name equals Name without regard to ASCII case.
  bool FontExists(const std::string& Name) const;

 private:
  // The installed list, made when first asked for after Enumerate().
  void MakeList() const;
  void Fill(const std::vector<platform::InstalledFontFamily>& families) const;

  // Shift-JIS families first, each group ordered by name without regard to case.
  mutable std::vector<std::unique_ptr<TSystemFontItem>> Fonts;
  // After Enumerate(): the installed families with their symbol flag not yet
  // known (-1), or 0 / 1 once looked at.
  mutable bool FPending = false;
  mutable std::vector<platform::InstalledFontFamily> FFamilies;
  mutable std::vector<int8_t> FSymbol;
};
