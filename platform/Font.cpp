#include "platform/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ERRORS_H
#include FT_TRUETYPE_TABLES_H
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

// The sans-serif family stands for "no family named".
constexpr const char* kDefaultPattern = "sans-serif";

// This thread's calls are work done ahead (FontWorkAhead): what they would
// say is held.
thread_local bool tAhead = false;

struct Glyph {
  int Advance = 0;  // whole pixels
  int Left = 0;     // first column, from the pen position
  int Top = 0;      // first row, upwards from the baseline
  int Width = 0;
  int Rows = 0;
  std::vector<uint8_t> Ink;  // Width × Rows, 1 = drawn
};

// A few characters of the game's texts: a font that lacks them draws the
// texts as boxes. Kana alone are not enough: a font may have them and no
// kanji, and the title (ぽてりと月のかけら 番外編 - ぶりむ来襲 -), the menus
// (ステージ選択, 終了) and the banners (クリア！) would show as boxes.
struct GameCharacter {
  char32_t Code;
  const char* Utf8;
};
constexpr GameCharacter kGameCharacters[] = {
    {U'ぽ', "ぽ"}, {U'て', "て"}, {U'り', "り"}, {U'月', "月"}, {U'番', "番"}, {U'外', "外"}, {U'編', "編"},
    {U'来', "来"}, {U'襲', "襲"}, {U'選', "選"}, {U'択', "択"}, {U'終', "終"}, {U'了', "了"}, {U'！', "！"}};
constexpr int kGameCharacterCount = static_cast<int>(sizeof kGameCharacters / sizeof kGameCharacters[0]);

// FreeType's words for its error.
std::string FreeTypeWords(FT_Error error) {
  switch (FT_ERROR_BASE(error)) {
#define FT_NOERRORDEF_(e, v, s) \
  case v:                       \
    return s;
#define FT_ERRORDEF_(e, v, s) \
  case v:                     \
    return s;
#include FT_ERROR_DEFINITIONS_H
#undef FT_NOERRORDEF_
#undef FT_ERRORDEF_
  }
  return "FreeType error " + std::to_string(error);
}

// Why the font file did not open. FreeType maps a font file whole, or else
// reads it whole into memory; where neither can be done it looks for a Mac
// resource fork beside it and ends by calling the file one of no known
// format. The cause then is the memory: a file it cannot map for lack of it.
std::string WhyNotOpened(const std::string& file, FT_Error error) {
  if (FT_ERROR_BASE(error) == FT_Err_Unknown_File_Format || FT_ERROR_BASE(error) == FT_Err_Cannot_Open_Stream) {
    bool noMemory = false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
      const size_t size = static_cast<size_t>(st.st_size);
      void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      noMemory = map == MAP_FAILED && errno == ENOMEM;
      if (map != MAP_FAILED) munmap(map, size);
    }
    if (fd >= 0) ::close(fd);
    if (noMemory) return "not enough memory to read it";
  }
  return FreeTypeWords(error);
}

// One font file opened at one cell height.
struct SizedFace {
  FT_Face Face = nullptr;
  int Ascent = 0;
  int GameCharacters = -1;  // bit i: the face has kGameCharacters[i]; -1 until asked
  std::unordered_map<FT_UInt, Glyph> Glyphs;  // by glyph index
  ~SizedFace() {
    if (Face) FT_Done_Face(Face);
  }
};

// A face of a family's fallback list, as fontconfig sorted it.
struct FaceFile {
  std::string File;
  int Index = 0;
  FcCharSet* Chars = nullptr;  // owned copy
  std::string Family;
};

// A font file at one cell height as the first try to open it left it.
struct OpenedFace {
  std::unique_ptr<SizedFace> Face;  // null when it did not open
  std::string Why;                  // then why (WhyNotOpened, FreeTypeWords)
};

struct FamilyFaces {
  std::vector<FaceFile> Files;  // [0] draws the family, the rest fill in missing characters
  ~FamilyFaces() {
    for (auto& f : Files)
      if (f.Chars) FcCharSetDestroy(f.Chars);
  }
};

// A family at one cell height: its faces in fallback order and the glyph found
// for each character drawn so far.
struct SizedFont {
  const FamilyFaces* Family = nullptr;
  int CellHeight = 0;
  int Ascent = 0;
  std::vector<const OpenedFace*> Faces;  // parallel to Family->Files, opened on first use
  std::unordered_map<char32_t, const Glyph*> ByChar;
};

// Decodes one UTF-8 character at s[i]; false (and i past the bad byte) when
// the bytes there are not a valid character.
bool NextChar(std::string_view s, size_t& i, char32_t& c) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  int n;
  char32_t v;
  if (b < 0x80) {
    c = b;
    ++i;
    return true;
  } else if (b >= 0xC2 && b <= 0xDF) {
    n = 1;
    v = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 2;
    v = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 3;
    v = b & 0x07;
  } else {
    ++i;
    return false;
  }
  if (i + n >= s.size()) {
    ++i;
    return false;
  }
  for (int k = 1; k <= n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    v = (v << 6) | (t & 0x3F);
  }
  bool overlong = (n == 2 && v < 0x800) || (n == 3 && v < 0x10000);
  if (overlong || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += static_cast<size_t>(n) + 1;
  c = v;
  return true;
}

class FontSystem {
 public:
  FontSystem() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    fontconfig_ = FcInit() == FcTrue;
  }
  ~FontSystem() {
    fonts_.clear();
    faces_.clear();
    families_.clear();
    if (library_) FT_Done_FreeType(library_);
    // fontconfig is left as it is: it is the whole process's, and other
    // libraries in it may still hold its configuration at exit (the video
    // library's window decorations on Wayland do), where FcFini would end
    // the process on an assertion.
  }
  FontSystem(const FontSystem&) = delete;
  FontSystem& operator=(const FontSystem&) = delete;

  // The family at the cell height; nullptr for a height below 1. A family
  // that no face can draw gives a font without faces: its texts draw nothing
  // and measure 0 wide.
  SizedFont* Font(std::string_view family, int cellHeight) {
    if (cellHeight < 1) return nullptr;
    std::string name(family.empty() ? std::string_view(kDefaultPattern) : family);
    auto key = std::make_pair(name, cellHeight);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    auto font = std::make_unique<SizedFont>();
    font->Family = Family(name);
    font->CellHeight = cellHeight;
    font->Faces.assign(font->Family->Files.size(), nullptr);
    // The baseline is the first face's that opens.
    bool opened = false;
    for (size_t i = 0; i < font->Faces.size() && !opened; ++i) {
      if (SizedFace* face = FaceAt(*font, i)) {
        font->Ascent = face->Ascent;
        opened = true;
      }
    }
    if (!opened) ReportNoFace(name, *font);
    else if (!reportedBoxes_) ReportBoxes(name, *font);
    return fonts_.emplace(key, std::move(font)).first->second.get();
  }

  // The glyph that draws c; nullptr when no face can. Every face is drawn on
  // the first face's baseline.
  const Glyph* GlyphFor(SizedFont& font, char32_t c) {
    if (font.Family->Files.empty()) return nullptr;
    auto it = font.ByChar.find(c);
    if (it != font.ByChar.end()) return it->second;
    const Glyph* found = nullptr;
    const auto& files = font.Family->Files;
    for (size_t i = 0; i < files.size() && !found; ++i) {
      if (i > 0 && !(files[i].Chars && FcCharSetHasChar(files[i].Chars, c))) continue;
      SizedFace* face = FaceAt(font, i);
      if (!face) continue;
      FT_UInt index = FT_Get_Char_Index(face->Face, c);
      if (index != 0) found = LoadGlyph(*face, index);
    }
    // No face has it: the missing-character glyph (a box, as Windows shows
    // it) of the first face that opens, the one whose baseline the text sits on.
    for (size_t i = 0; i < files.size() && !found; ++i)
      if (SizedFace* face = FaceAt(font, i)) found = LoadGlyph(*face, 0);
    font.ByChar.emplace(c, found);
    return found;
  }

  // True when the file's characters are coded as symbols (a symbol character
  // map), which is how Windows tells a symbol font.
  bool SymbolFile(const char* file, int index) {
    FT_Face face = nullptr;
    if (!library_ || FT_New_Face(library_, file, index, &face) != 0) return false;
    bool symbol = false;
    for (int i = 0; i < face->num_charmaps; ++i) {
      FT_Encoding e = face->charmaps[i]->encoding;
      symbol = symbol || e == FT_ENCODING_MS_SYMBOL || e == FT_ENCODING_ADOBE_CUSTOM;
    }
    FT_Done_Face(face);
    return symbol;
  }

  // The fonts hold the faces and the families they point into: they go first.
  void Drop() {
    fonts_.clear();
    faces_.clear();
    families_.clear();
    for (auto& list : Installed) list.reset();
    SymbolFamilies.clear();
  }

  // What a call made ahead held back, said before the first call made
  // without it: where the game's own start would have said it.
  void SayHeld() {
    if (tAhead || held_.empty()) return;
    std::fputs(held_.c_str(), stderr);
    held_.clear();
  }

  // One caller at a time, from whichever thread.
  std::mutex Lock;
  // The installed families (InstalledFontFamilies, without and with the
  // symbol check) and the families found to be symbol fonts, as first listed.
  std::optional<std::vector<InstalledFontFamily>> Installed[2];
  std::map<std::string, bool> SymbolFamilies;

  std::string FamilyName(std::string_view family) {
    std::string name(family.empty() ? std::string_view(kDefaultPattern) : family);
    const FamilyFaces* faces = Family(name);
    return faces->Files.empty() ? std::string() : faces->Files[0].Family;
  }

 private:
  void Say(const std::string& line) {
    if (tAhead)
      held_ += line;
    else
      std::fputs(line.c_str(), stderr);
  }

  // Says once, on the first text that finds no face, that the game's texts
  // are not drawn (the game plays on without them).
  void ReportNoFace(const std::string& name, const SizedFont& font) {
    if (reportedNoFace_) return;
    reportedNoFace_ = true;
    std::string why = !library_            ? "the font library did not start"
                      : !fontconfig_       ? "the font configuration did not load"
                      : font.Faces.empty() ? "the system lists no fonts"
                                           : "no listed font file opens";
    // The first one's reason stands for all: out of memory, or a damaged file.
    if (!font.Faces.empty() && font.Faces[0])
      why += "; the first, " + font.Family->Files[0].File + ": " + font.Faces[0]->Why;
    Say("No font found for \"" + name + "\" (" + why + "): the game runs without its texts.\n");
  }

  // The kGameCharacters the face has, asked once per face.
  int GameCharactersOf(SizedFace& face) {
    if (face.GameCharacters < 0) {
      face.GameCharacters = 0;
      for (int i = 0; i < kGameCharacterCount; ++i)
        if (FT_Get_Char_Index(face.Face, kGameCharacters[i].Code) != 0) face.GameCharacters |= 1 << i;
    }
    return face.GameCharacters;
  }

  // Says once, on the first font whose faces (the one found for the family
  // and those that fill in its missing characters) lack characters of the
  // game's texts, which font was found and that the texts show as boxes.
  // Where a face that has them did not open (memory ran out, its file is
  // damaged), that face is the cause, and the line names it and why.
  void ReportBoxes(const std::string& name, SizedFont& font) {
    const auto& files = font.Family->Files;
    int found = 0;
    const std::string* drawing = nullptr;  // the family of the first face that opens
    struct Unopened {
      size_t Index;
      int Characters;  // those it lists that no face before it had
    };
    std::vector<Unopened> unopened;
    constexpr int kAll = (1 << kGameCharacterCount) - 1;
    for (size_t i = 0; i < files.size() && found != kAll; ++i) {
      int inSet = 0;  // those its character set lists
      if (files[i].Chars)
        for (int c = 0; c < kGameCharacterCount; ++c)
          if (FcCharSetHasChar(files[i].Chars, kGameCharacters[c].Code)) inSet |= 1 << c;
      // As a text finds its glyphs: the first face is asked for every
      // character, the others for those their character sets list.
      const int wanted = ~found & (i == 0 ? kAll : inSet);
      if (!wanted && drawing) continue;
      SizedFace* face = FaceAt(font, i);
      if (!face) {
        // Those it would have drawn: all that it is asked for where it lists none.
        const int lost = wanted & (files[i].Chars ? inSet : kAll);
        if (lost) unopened.push_back({i, lost});
        continue;
      }
      if (!drawing) drawing = &files[i].Family;
      found |= GameCharactersOf(*face) & wanted;
    }
    if (!drawing || found == kAll) return;
    reportedBoxes_ = true;
    for (const Unopened& u : unopened) {
      if (!(u.Characters & ~found)) continue;  // a later face had them after all
      const FaceFile& file = files[u.Index];
      Say("The font \"" + (file.Family.empty() ? file.File : file.Family) + "\" found for \"" + name +
          "\" did not open (" + file.File + ": " + font.Faces[u.Index]->Why + "): the game's texts show as boxes.\n");
      return;
    }
    if (found == 0) {
      Say("The font \"" + *drawing + "\" found for \"" + name +
          "\" has no Japanese characters: the game's texts show as boxes.\n");
      return;
    }
    std::string missing;
    for (int c = 0; c < kGameCharacterCount; ++c) {
      if (found & (1 << c)) continue;
      if (!missing.empty()) missing += ", ";
      missing += kGameCharacters[c].Utf8;
    }
    Say("The font \"" + *drawing + "\" found for \"" + name + "\" lacks characters of the game's texts (" +
        missing + "): they show as boxes.\n");
  }

  const FamilyFaces* Family(const std::string& name) {
    auto it = families_.find(name);
    if (it != families_.end()) return it->second.get();
    auto faces = std::make_unique<FamilyFaces>();
    // Without the font library no face could be opened: the list stays empty.
    if (fontconfig_ && library_) {
      FcPattern* pattern = FcPatternCreate();
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
      FcLangSet* japanese = FcLangSetCreate();
      FcLangSetAdd(japanese, reinterpret_cast<const FcChar8*>("ja"));
      FcPatternAddLangSet(pattern, FC_LANG, japanese);
      FcLangSetDestroy(japanese);
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result;
      FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
      if (sorted) {
        for (int i = 0; i < sorted->nfont; ++i) {
          FcPattern* font = sorted->fonts[i];
          FcChar8* file = nullptr;
          if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
          FaceFile entry;
          entry.File = reinterpret_cast<const char*>(file);
          int index = 0;
          if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) entry.Index = index;
          FcCharSet* chars = nullptr;
          if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch && chars)
            entry.Chars = FcCharSetCopy(chars);
          FcChar8* fam = nullptr;
          if (FcPatternGetString(font, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
            entry.Family = reinterpret_cast<const char*>(fam);
          faces->Files.push_back(std::move(entry));
        }
        FcFontSetDestroy(sorted);
      }
      FcPatternDestroy(pattern);
    }
    return families_.emplace(name, std::move(faces)).first->second.get();
  }

  // The face, opened on its first use; nullptr when it does not open.
  SizedFace* FaceAt(SizedFont& font, size_t i) {
    if (i >= font.Faces.size()) return nullptr;
    if (!font.Faces[i]) {
      const FaceFile& file = font.Family->Files[i];
      auto key = std::make_tuple(file.File, file.Index, font.CellHeight);
      auto it = faces_.find(key);
      if (it == faces_.end()) it = faces_.emplace(key, Open(file, font.CellHeight)).first;
      font.Faces[i] = &it->second;
    }
    return font.Faces[i]->Face.get();
  }

  // Opens the file with its ascent plus descent scaled to the cell height.
  OpenedFace Open(const FaceFile& file, int cellHeight) {
    OpenedFace opened;
    FT_Face face = nullptr;
    if (FT_Error error = FT_New_Face(library_, file.File.c_str(), file.Index, &face)) {
      opened.Why = WhyNotOpened(file.File, error);
      return opened;
    }
    auto sized = std::make_unique<SizedFace>();
    sized->Face = face;
    if (FT_IS_SCALABLE(face)) {
      long ascent = 0, descent = 0;
      auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
      } else {
        ascent = face->ascender;
        descent = -face->descender;
      }
      if (ascent + descent <= 0) {
        ascent = face->units_per_EM;
        descent = 0;
      }
      long cell = ascent + descent;
      // The em in 26.6 pixels so that the cell is cellHeight pixels tall.
      long long em64 = (static_cast<long long>(cellHeight) * face->units_per_EM * 64 + cell / 2) / cell;
      FT_Size_RequestRec request{};
      request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
      request.height = static_cast<FT_Long>(std::max(1LL, em64));
      if (FT_Error error = FT_Request_Size(face, &request)) {
        opened.Why = FreeTypeWords(error);
        return opened;
      }
      sized->Ascent = static_cast<int>((2LL * cellHeight * ascent + cell) / (2 * cell));
    } else if (face->num_fixed_sizes > 0) {
      // A bitmap font: the tallest strike that fits, else the smallest.
      int best = 0;
      for (int s = 0; s < face->num_fixed_sizes; ++s) {
        int h = face->available_sizes[s].height, b = face->available_sizes[best].height;
        bool fits = h <= cellHeight, bestFits = b <= cellHeight;
        if ((fits && (!bestFits || h > b)) || (!fits && !bestFits && h < b)) best = s;
      }
      if (FT_Error error = FT_Select_Size(face, best)) {
        opened.Why = FreeTypeWords(error);
        return opened;
      }
      sized->Ascent = static_cast<int>(face->size->metrics.ascender >> 6);
    } else {
      opened.Why = "it has no size to draw at";
      return opened;
    }
    opened.Face = std::move(sized);
    return opened;
  }

  const Glyph* LoadGlyph(SizedFace& face, FT_UInt index) {
    auto it = face.Glyphs.find(index);
    if (it != face.Glyphs.end()) return &it->second;
    Glyph& glyph = face.Glyphs[index];
    FT_Face f = face.Face;
    if (FT_Load_Glyph(f, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0 &&
        FT_Load_Glyph(f, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0)
      return &glyph;
    FT_GlyphSlot slot = f->glyph;
    glyph.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bm = slot->bitmap;
    if (!bm.buffer || bm.width == 0 || bm.rows == 0) return &glyph;
    glyph.Left = slot->bitmap_left;
    glyph.Top = slot->bitmap_top;
    glyph.Width = static_cast<int>(bm.width);
    glyph.Rows = static_cast<int>(bm.rows);
    glyph.Ink.assign(static_cast<size_t>(glyph.Width) * glyph.Rows, 0);
    int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int r = 0; r < glyph.Rows; ++r) {
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(bm.pitch >= 0 ? r : glyph.Rows - 1 - r) * pitch;
      uint8_t* out = &glyph.Ink[static_cast<size_t>(r) * glyph.Width];
      for (int c = 0; c < glyph.Width; ++c) {
        switch (bm.pixel_mode) {
          case FT_PIXEL_MODE_MONO: out[c] = (row[c >> 3] >> (7 - (c & 7))) & 1; break;
          case FT_PIXEL_MODE_GRAY: out[c] = row[c] >= 128; break;
          case FT_PIXEL_MODE_BGRA: out[c] = row[c * 4 + 3] >= 128; break;
          default: out[c] = 0; break;
        }
      }
    }
    return &glyph;
  }

  FT_Library library_ = nullptr;
  bool fontconfig_ = false;
  bool reportedNoFace_ = false;
  bool reportedBoxes_ = false;
  std::string held_;
  std::map<std::string, std::unique_ptr<FamilyFaces>> families_;
  std::map<std::tuple<std::string, int, int>, OpenedFace> faces_;
  std::map<std::pair<std::string, int>, std::unique_ptr<SizedFont>> fonts_;
};

FontSystem& Fonts() {
  static FontSystem fonts;
  return fonts;
}

// The font system for the length of one call of this file's interface.
class FontCall {
 public:
  FontCall() : FGuard(Fonts().Lock) { Fonts().SayHeld(); }

 private:
  std::lock_guard<std::mutex> FGuard;
};

// Calls draw(glyph, penX) for every drawable character; returns the advance sum.
template <class Draw>
long long WalkText(SizedFont& font, std::string_view utf8, Draw draw) {
  long long pen = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c;
    if (!NextChar(utf8, i, c)) continue;
    const Glyph* glyph = Fonts().GlyphFor(font, c);
    if (!glyph) continue;
    draw(*glyph, pen);
    pen += glyph->Advance;
  }
  return pen;
}

}  // namespace

TextExtent MeasureText(std::string_view family, int cellHeight, std::string_view utf8) {
  FontCall call;
  SizedFont* font = Fonts().Font(family, cellHeight);
  if (!font) return {};
  long long width = WalkText(*font, utf8, [](const Glyph&, long long) {});
  return {static_cast<int>(std::clamp<long long>(width, INT_MIN, INT_MAX)), cellHeight};
}

void DrawText(const PixelBuffer24& target, const ClipBox& clip, int x, int y, TextColor24 color,
              std::string_view family, int cellHeight, std::string_view utf8) {
  if (!target.Pixels || target.Width <= 0 || target.Height <= 0) return;
  long long left = std::max(clip.Left, 0), top = std::max(clip.Top, 0);
  long long right = std::min(clip.Right, target.Width), bottom = std::min(clip.Bottom, target.Height);
  if (left >= right || top >= bottom) return;
  FontCall call;
  SizedFont* font = Fonts().Font(family, cellHeight);
  if (!font) return;
  long long baseline = static_cast<long long>(y) + font->Ascent;
  WalkText(*font, utf8, [&](const Glyph& g, long long pen) {
    long long gx = x + pen + g.Left, gy = baseline - g.Top;
    long long c0 = std::max(left - gx, 0LL), c1 = std::min<long long>(right - gx, g.Width);
    long long r0 = std::max(top - gy, 0LL), r1 = std::min<long long>(bottom - gy, g.Rows);
    for (long long r = r0; r < r1; ++r) {
      const uint8_t* ink = &g.Ink[static_cast<size_t>(r * g.Width)];
      uint8_t* row = target.Pixels + (gy + r) * target.Stride;
      for (long long c = c0; c < c1; ++c) {
        if (!ink[c]) continue;
        uint8_t* p = row + (gx + c) * 3;
        p[0] = color.B;
        p[1] = color.G;
        p[2] = color.R;
      }
    }
  });
}

int FontAscent(std::string_view family, int cellHeight) {
  FontCall call;
  SizedFont* font = Fonts().Font(family, cellHeight);
  return font ? font->Ascent : 0;
}

void DropFontCaches() {
  FontCall call;
  Fonts().Drop();
}

std::string ResolvedFontFamily(std::string_view family) {
  FontCall call;
  return Fonts().FamilyName(family);
}

std::string DefaultFontFamily() {
  FontCall call;
  return Fonts().FamilyName({});
}

FontWorkAhead::FontWorkAhead() { tAhead = true; }

FontWorkAhead::~FontWorkAhead() { tAhead = false; }

namespace {
// Calls each(font pattern) for every installed font file; false when the
// list cannot be read.
template <class Each>
bool ForEachFontFile(Each each) {
  if (FcInit() != FcTrue) return false;
  FcPattern* all = FcPatternCreate();
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_LANG, FC_SPACING, FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(nullptr, all, fields);
  if (set) {
    for (int i = 0; i < set->nfont; ++i)
      if (!each(set->fonts[i])) break;
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(fields);
  FcPatternDestroy(all);
  return true;
}

bool SymbolPattern(FcPattern* font) {
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file &&
         Fonts().SymbolFile(reinterpret_cast<const char*>(file), index);
}

bool NamesFamily(FcPattern* font, const std::string& name) {
  FcChar8* family = nullptr;
  for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n)
    if (name == reinterpret_cast<const char*>(family)) return true;
  return false;
}
}  // namespace

std::vector<InstalledFontFamily> InstalledFontFamilies(bool CheckSymbols) {
  FontCall call;
  std::optional<std::vector<InstalledFontFamily>>& listed = Fonts().Installed[CheckSymbols];
  if (listed) return *listed;
  std::vector<InstalledFontFamily> out;
  std::map<std::string, size_t> seen;
  const bool read = ForEachFontFile([&](FcPattern* font) {
    FcLangSet* langs = nullptr;
    bool japanese = FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch && langs &&
                    FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
    bool symbol = CheckSymbols && SymbolPattern(font);
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
    bool fixed = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
      std::string family = reinterpret_cast<const char*>(name);
      auto [it, added] = seen.emplace(family, out.size());
      if (added) {
        out.push_back({family, japanese, symbol, fixed});
      } else {
        // A family of several files: Japanese if any file is, symbol or fixed only if all are.
        InstalledFontFamily& known = out[it->second];
        known.Japanese = known.Japanese || japanese;
        known.Symbol = known.Symbol && symbol;
        known.FixedPitch = known.FixedPitch && fixed;
      }
    }
    return true;
  });
  if (read) listed = out;
  return out;
}

bool IsSymbolFontFamily(const std::string& Name) {
  FontCall call;
  auto known = Fonts().SymbolFamilies.find(Name);
  if (known != Fonts().SymbolFamilies.end()) return known->second;
  // Symbol only if every file of the family is; the first that is not ends the search.
  bool found = false, symbol = true;
  const bool read = ForEachFontFile([&](FcPattern* font) {
    if (!NamesFamily(font, Name)) return true;
    found = true;
    symbol = SymbolPattern(font);
    return symbol;
  });
  if (read) Fonts().SymbolFamilies[Name] = found && symbol;
  return found && symbol;
}

}  // namespace platform
