/*
 * Keeps a sorted list of installed font families and answers questions about names. Enumerate()
 * without a list just stores the families and sets FPending; Count and Items then go through
 * MakeList, which has Fill build the entries. FontExists does not force that: while the list is
 * pending it examines matching families and remembers the result in FSymbol, and afterwards it
 * searches the entries. The state is mutable because these const calls change it.
 */
#include "sprites/PavikSystemFont.h"

#include <set>

#include "framework/BasicGames.h"
#include "framework/PavikSort.h"

namespace {
// Bytes above 127 pass unchanged, and being unsigned they sort after ASCII.
unsigned char Lower(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// -1, 0 or 1: the names compared without regard to ASCII case.
int CompareNames(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareItems(const TSystemFontItem& a, const TSystemFontItem& b) {
  bool ja = a.CharSet == SHIFTJIS_CHARSET, jb = b.CharSet == SHIFTJIS_CHARSET;
  int c = ja == jb ? 0 : (ja ? -1 : 1);
  // The weight 100 makes the character set outrank the name: Shift-JIS against ANSI gives at most
  // -100 + 1 = -99.
  return 100 * c + CompareNames(a.Name, b.Name);
}
}  // namespace

void TPavikSystemFont::Enumerate() {
  Fonts.clear();
  FFamilies = platform::InstalledFontFamilies(false);
  FSymbol.assign(FFamilies.size(), -1);
  FPending = true;
}

void TPavikSystemFont::MakeList() const {
  if (FPending) Fill(platform::InstalledFontFamilies());
}

void TPavikSystemFont::Enumerate(const std::vector<platform::InstalledFontFamily>& families) { Fill(families); }

void TPavikSystemFont::Fill(const std::vector<platform::InstalledFontFamily>& families) const {
  // An explicitly given list also cancels a pending Enumerate().
  FPending = false;
  FFamilies.clear();
  FSymbol.clear();
  Fonts.clear();
  std::set<std::string> listed;
  auto add = [&](const platform::InstalledFontFamily& f, uint8_t charSet) {
    // Duplicates are matched by exact spelling and the first one wins, so a name found in both
    // passes below keeps SHIFTJIS_CHARSET.
    if (!listed.insert(f.Name).second) return;
    auto item = std::make_unique<TSystemFontItem>();
    item->Name = f.Name;
    item->CharSet = charSet;
    item->FaceName = f.Name;
    item->PitchAndFamily = f.FixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
    Fonts.push_back(std::move(item));
  };
  // The Shift-JIS families, then every other family that is not a symbol font.
  for (const auto& f : families)
    if (f.Japanese && !f.Symbol) add(f, SHIFTJIS_CHARSET);
  for (const auto& f : families)
    if (!f.Japanese && !f.Symbol) add(f, ANSI_CHARSET);
  PavikQuickSort(Fonts, CompareItems);
}

int TPavikSystemFont::Count() const {
  MakeList();
  return static_cast<int>(Fonts.size());
}

const TSystemFontItem& TPavikSystemFont::Items(int Index) const {
  // Count() builds a pending list, so it must run before Fonts is indexed.
  if (Index < 0 || Index >= Count()) throw EListError(Index);
  return *Fonts[static_cast<size_t>(Index)];
}

bool TPavikSystemFont::FontExists(const std::string& Name) const {
  if (FPending) {
    // Listed means installed under that name and not a symbol font.
    for (size_t i = 0; i < FFamilies.size(); ++i) {
      const std::string& family = FFamilies[i].Name;
      if (family.size() != Name.size() || CompareNames(family, Name) != 0) continue;
      if (FSymbol[i] < 0) FSymbol[i] = platform::IsSymbolFontFamily(family) ? 1 : 0;
      // A symbol family does not end the search, as another family may match in different case.
      if (FSymbol[i] == 0) return true;
    }
    return false;
  }
  for (const auto& item : Fonts)
    if (item->Name.size() == Name.size() && CompareNames(item->Name, Name) == 0) return true;
  return false;
}
