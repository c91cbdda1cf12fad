/*
 * Keeps the cleared progress and three font names in an ini file, and picks the fonts the game
 * draws with. LoadGameSettings turns the stored code into a stage index, UpdateClearedProgress
 * raises it, and SaveGameSettings writes the entries that GameSettingsValues lays out.
 * ChooseFontsWith measures the loaded font names, so the load has to come first; the default name
 * and wide flags it sets are what the role lookups read afterwards.
 */
#include "game/Settings.h"

#include <array>
#include <exception>
#include <utility>

#include "game/StageTables.h"
#include "platform/Font.h"
#include "platform/IniFile.h"
#include "sprites/PavikSystemFont.h"

namespace {

// The progress codes of the stage indices 0 to 29; they only disguise the
// stored index.
constexpr std::array<const char*, 30> kProgressCodes = {
    "HGV4kC4P", "jHyBJgQd", "R68PNHcV", "vrz6e9rF", "zwPDHym3", "SrjaGqAH",
    "5Z6wZNdn", "5wUgTBw6", "NPHPhxYM", "QrRYeta7", "HvV7nyNf", "w6Egmzr3",
    "3JtyPvP3", "g69ReUXK", "nCwnjbrV", "XgxnuaPf", "J53ZX7qQ", "SGSm4Yv2",
    "yXvCNZWk", "wuqNGbz4", "AtttbDjs", "7Ay85wEn", "zag3hHRT", "mv5n9JK6",
    "i8EBb8fU", "gfEwZJTC", "S2CDnRcU", "nD75XDV9", "9UfMtLWM", "VqG8SL5N"};

// The progress never passes the last stage of this edition's play.
constexpr int32_t kProgressCap = 7;

// A font whose sample runs wider than this shifts its texts.
constexpr int kWideWidth = 139;
// Tahoma is the default only while it stays this narrow.
constexpr int kTahomaWidth = 164;

}  // namespace

const char* const TGeltoSettings::kWidthSample =
    " ＡＢＣ あいうえおかき　く_ＹＹ1234567890";

// The empty text for -1 reads back as -1 in ClearedIndexOf, so "nothing cleared" survives a save
// and a load.
std::string TGeltoSettings::ClearedCodeOf(int32_t Index) {
  if (Index < 0 || Index >= static_cast<int32_t>(kProgressCodes.size())) return "";
  return kProgressCodes[static_cast<size_t>(Index)];
}

int32_t TGeltoSettings::ClearedIndexOf(const std::string& Code) {
  if (Code.empty()) return -1;
  int32_t index = 0;
  for (size_t i = 0; i < kProgressCodes.size(); ++i) {
    if (Code == kProgressCodes[i]) {
      index = static_cast<int32_t>(i);
      break;
    }
  }
  // The cap applies on reading too: the code at table position 12 comes back as 7.
  return index > kProgressCap ? kProgressCap : index;
}

void TGeltoSettings::UpdateClearedProgress(int32_t CurrentStage) {
  // Worlds are compared, not stages, and -1 counts as world 0. From -1, clearing stage 3 (world 0)
  // changes nothing, stage 4 (world 1) stores 4, and stage 5 then leaves it at 4.
  if (StageWorldOf(ClearedProgress) < StageWorldOf(CurrentStage))
    ClearedProgress = CurrentStage > kProgressCap ? kProgressCap : CurrentStage;
}

std::string TGeltoSettings::FontNameForRole(uint8_t Role) const {
  std::string name;
  switch (Role) {
    case frCaption:
    case frCaption2:
    case frCaption3: name = CaptionFontName; break;
    case frOther: name = OtherFontName; break;
    case frClearLogo: name = ClearLogoFontName; break;
    default: break;
  }
  // Covers both a role with no font of its own and a role whose setting is empty.
  return name.empty() ? DefaultFontName : name;
}

bool TGeltoSettings::IsWideFont(uint8_t Role) const {
  switch (Role) {
    case frCaption:
    case frCaption2:
    case frCaption3: return CaptionWide;
    case frOther: return OtherWide;
    case frClearLogo: return ClearLogoWide;
    default: return false;
  }
}

int TGeltoSettings::FontYOffset(uint8_t Role, int Y) const {
  // The top bit is ignored here, so 0x84 counts as role 4: with a wide caption font, a Y of 9
  // becomes 7.
  const uint8_t r = Role & 0x7F;
  if ((r == frCaption || r == frCaption2) && CaptionWide) return Y - 1;
  if (r == frCaption3 && CaptionWide) return Y - 2;
  return Y;
}

// Measuring changes the canvas: it stays on Name at cell height 8 afterwards. An empty name
// returns before touching it.
int TGeltoSettings::FontWidthTest(TFontProbe& Probe, const std::string& Name) {
  if (Name.empty()) return 0;
  Probe.SetCanvasFont(Name, 8);
  return Probe.TextWidth(kWidthSample);
}

void TGeltoSettings::ChooseFontsWith(TFontProbe& Probe) {
  std::string chosen;
  // Without a font list no name can be looked up, so the font already on the canvas stays.
  if (!Probe.Enumerate()) {
    chosen = Probe.CanvasFontName();
  } else if (Probe.FontExists("Tahoma") && FontWidthTest(Probe, "Tahoma") <= kTahomaWidth) {
    chosen = "Tahoma";
  } else {
    // The first installed name wins, so the order is the preference. Tahoma stands here without
    // the width limit: at 165 pixels it fails the test above but can still be chosen third.
    static const char* const kCandidates[] = {
        "ＭＳ ゴシック", "ＭＳ Ｐゴシック", "Tahoma", "ＭＳ 明朝", "ＭＳ Ｐ明朝",
        "IPAゴシック", "梅ゴシック", "梅明朝", "梅Pゴシック", "梅P明朝"};
    for (const char* name : kCandidates) {
      if (Probe.FontExists(name)) {
        chosen = name;
        break;
      }
    }
    // Reached only when Tahoma is missing as well, so no width test has run and the canvas still
    // holds its starting font.
    if (chosen.empty()) chosen = Probe.CanvasFontName();
  }
  DefaultFontName = chosen;
  Probe.SetCanvasFont(chosen, 0);
  // Has to be known before the roles below, since an unnamed role copies it. A sample of 139
  // pixels is not wide, one of 140 is.
  DefaultWide = FontWidthTest(Probe, DefaultFontName) > kWideWidth;
  auto wide = [&](const std::string& name) {
    return name.empty() ? DefaultWide : FontWidthTest(Probe, name) > kWideWidth;
  };
  CaptionWide = wide(CaptionFontName);
  OtherWide = wide(OtherFontName);
  ClearLogoWide = wide(ClearLogoFontName);
}

TSystemFontProbe::TSystemFontProbe(std::string ScreenFontName)
    : FCanvasFont(std::move(ScreenFontName)) {}

// A failed listing becomes false instead of an exception, which sends ChooseFontsWith to the
// canvas font.
bool TSystemFontProbe::Enumerate() {
  try {
    FFonts.Enumerate();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TSystemFontProbe::FontExists(const std::string& Name) { return FFonts.FontExists(Name); }

void TSystemFontProbe::SetCanvasFont(const std::string& Name, int CellHeight) {
  FCanvasFont = Name;
  if (CellHeight > 0) FCellHeight = CellHeight;
}

int TSystemFontProbe::TextWidth(const std::string& Text) {
  return platform::MeasureText(FCanvasFont, FCellHeight, Text).Width;
}

namespace {
// Blanks and control characters off both ends, as the font names are read.
std::string TrimBlanks(const std::string& s) {
  // Bytes are compared as unsigned: where char is signed, the bytes of a Japanese name would be
  // negative and be cut off as blanks. A text of blanks alone ends with first equal to last and
  // gives the empty name.
  size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  return s.substr(first, last - first);
}
}  // namespace

bool TGeltoSettings::LoadGameSettings(const std::string& FileName) {
  platform::IniFile ini(FileName);
  // Checked before any field is assigned, so a refused file leaves the current settings as they
  // were.
  if (ini.ReadString("ID", "Name", "") != "Gelto") return false;
  ClearedProgress = ClearedIndexOf(ini.ReadString("Stage", "Cleared", ""));
  CaptionFontName = TrimBlanks(ini.ReadString("Font", "NAME_Caption", ""));
  ClearLogoFontName = TrimBlanks(ini.ReadString("Font", "NAME_StageClearLogo", ""));
  OtherFontName = TrimBlanks(ini.ReadString("Font", "NAME_Other", ""));
  return true;
}

bool TGeltoSettings::SaveGameSettings(const std::string& FileName) const {
  std::vector<platform::IniFile::Value> values;
  GameSettingsValues(values);
  // One save of all the keys: a failed write leaves the older settings whole.
  return platform::IniFile(FileName).WriteValues(values);
}

void TGeltoSettings::GameSettingsValues(std::vector<platform::IniFile::Value>& Values) const {
  // The size must match the slots set below, 0 to 4; a new key needs both changed. Section, key
  // and text of each slot are overwritten, so a reused vector keeps no old ones.
  Values.resize(5);
  auto set = [&](size_t At, const char* Section, const char* Key, const std::string& Text) {
    Values[At].Section = Section;
    Values[At].Key = Key;
    Values[At].Text = Text;
  };
  set(0, "ID", "Name", "Gelto");
  set(1, "Stage", "Cleared", ClearedCodeOf(ClearedProgress));
  set(2, "Font", "NAME_Caption", CaptionFontName);
  set(3, "Font", "NAME_StageClearLogo", ClearLogoFontName);
  set(4, "Font", "NAME_Other", OtherFontName);
}
