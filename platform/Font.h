#pragma once
// The font rasterizer: monochrome text in installed font families, the way
// the game's texts were drawn on Windows. A font is a family name and a cell
// height in pixels (ascent plus descent); the text's top-left is the cell's
// top-left and its baseline lies at top + ascent. A pixel of a glyph is drawn
// in the text colour or left untouched; there is no antialiasing.
//
// A family that is not installed is replaced by the closest installed one,
// preferring faces with Japanese; a character the face lacks is taken from the
// next face that has it. Text is UTF-8; invalid bytes draw nothing.
// Where no face can be found at all (no font installed), texts draw nothing
// and measure 0 wide, and the first text says so once, in one line on stderr.
// Where the faces found lack characters of the game's texts (a system with
// only Latin fonts, a font of kana without kanji), those draw as boxes, and
// the first font found so says so once too, naming the face found; where a
// face that has them did not open (memory ran out, a damaged file), the line
// names that face and what FreeType said instead.
// Faces, glyphs and the installed families are cached. Calls come one at a
// time, from any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A 24-bit picture in memory: Height rows of Stride bytes, each row Width
// pixels of three bytes in the order blue, green, red.
struct PixelBuffer24 {
  uint8_t* Pixels = nullptr;
  int Width = 0;
  int Height = 0;
  int Stride = 0;
};

// The pixels from (Left, Top) up to, but not including, (Right, Bottom).
struct ClipBox {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

struct TextColor24 {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
};

struct TextExtent {
  int Width = 0;   // the sum of the characters' whole-pixel advances
  int Height = 0;  // the cell height
};

// Width and height of the text in the family at the cell height. A cell height
// below 1 gives (0, 0). An empty family means DefaultFontFamily().
TextExtent MeasureText(std::string_view family, int cellHeight, std::string_view utf8);

// Draws the text with the cell's top-left at (x, y) into target, touching only
// pixels inside clip and inside the picture.
void DrawText(const PixelBuffer24& target, const ClipBox& clip, int x, int y, TextColor24 color,
              std::string_view family, int cellHeight, std::string_view utf8);

// Pixels from the cell's top to the baseline (0 for a cell height below 1).
int FontAscent(std::string_view family, int cellHeight);

// Empties the caches: every family looked up, face opened and glyph drawn is
// let go, and the next call finds and opens them afresh. The text drawn does
// not change. For counting the heap without them.
void DropFontCaches();

// The family name of the face that draws the family (after substitution).
std::string ResolvedFontFamily(std::string_view family);

// The best installed Japanese sans-serif family: the face used when none is named.
std::string DefaultFontFamily();

// While one lives on a thread, that thread's calls are work done ahead of
// the same calls elsewhere (the game's fonts chosen while its window opens):
// what they would say on standard error is held, and said by the first call
// made without one, as it would have been said without the work ahead.
class FontWorkAhead {
 public:
  FontWorkAhead();
  ~FontWorkAhead();
  FontWorkAhead(const FontWorkAhead&) = delete;
  FontWorkAhead& operator=(const FontWorkAhead&) = delete;
};

// One name of an installed font family. A family known under several names
// (an English and a Japanese one, say) gives one entry per name.
struct InstalledFontFamily {
  std::string Name;
  bool Japanese = false;    // the family covers Japanese
  bool Symbol = false;      // a symbol or picture font (its characters coded as symbols)
  bool FixedPitch = false;  // every character has the same advance
};

// Every installed family name once, in no particular order. Telling a symbol
// font opens its files; without CheckSymbols every Symbol is left false, for
// IsSymbolFontFamily to answer family by family. The list is read once, until
// DropFontCaches.
std::vector<InstalledFontFamily> InstalledFontFamilies(bool CheckSymbols = true);

// The Symbol that InstalledFontFamilies gives the family of exactly this name
// (false when none is installed), opening only that family's files, once.
bool IsSymbolFontFamily(const std::string& Name);

}  // namespace platform
