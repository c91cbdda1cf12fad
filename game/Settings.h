#pragma once
// What the game keeps across runs in "Gelto.ini" (the cleared progress and the
// fonts of three text roles), and the default font chosen at start-up from
// the fonts installed on the machine. The game scene holds these fields as
// its own.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "sprites/PavikSystemFont.h"

// Text roles of the flow scenes: 0 caption, 1 other, 2 clear logo, 3 and 4
// the caption again with other vertical offsets; from 5 on no font of their own.
enum : uint8_t { frCaption = 0, frOther = 1, frClearLogo = 2, frCaption2 = 3, frCaption3 = 4 };

// What choosing the fonts asks of the machine: the installed families and a
// canvas to measure text on (the playfield screen's image canvas).
class TFontProbe {
 public:
  virtual ~TFontProbe() = default;
  // Reads the installed families; false when they cannot be listed.
  virtual bool Enumerate() = 0;
  // The family is installed (letter case ignored).
  virtual bool FontExists(const std::string& Name) = 0;
  // The canvas's current font name.
  virtual std::string CanvasFontName() = 0;
  // The canvas draws with Name from now on, at a cell height of CellHeight
  // pixels (0 keeps the height).
  virtual void SetCanvasFont(const std::string& Name, int CellHeight) = 0;
  // The width in pixels of Text in the canvas's font.
  virtual int TextWidth(const std::string& Text) = 0;
};

// The probe of this machine: the installed font list and the rasterizer's
// text measure. The canvas starts with the playfield screen's font.
class TSystemFontProbe : public TFontProbe {
 public:
  explicit TSystemFontProbe(std::string ScreenFontName);
  bool Enumerate() override;
  bool FontExists(const std::string& Name) override;
  std::string CanvasFontName() override { return FCanvasFont; }
  void SetCanvasFont(const std::string& Name, int CellHeight) override;
  int TextWidth(const std::string& Text) override;
  int CanvasCellHeight() const { return FCellHeight; }

 private:
  std::string FCanvasFont;
  int FCellHeight = 8;
  TPavikSystemFont FFonts;
};

class TGeltoSettings {
 public:
  // The last stage whose clear advanced the progress, at most 7; -1 none.
  int32_t ClearedProgress = -1;
  std::string DefaultFontName;
  std::string CaptionFontName;    // empty: the default
  std::string OtherFontName;      // empty: the default
  std::string ClearLogoFontName;  // empty: the default
  bool DefaultWide = false;
  bool CaptionWide = false;
  bool OtherWide = false;
  bool ClearLogoWide = false;

  // The progress code of a stage index -1 to 29 (empty for -1 and any other).
  static std::string ClearedCodeOf(int32_t Index);
  // The stage index of a progress code: -1 for the empty text, 0 for a text
  // that is no code, at most 7.
  static int32_t ClearedIndexOf(const std::string& Code);
  // At a stage clear: the progress moves on when CurrentStage lies in a
  // later world than the progress so far.
  void UpdateClearedProgress(int32_t CurrentStage);

  // The font of a role; the default where the role has none of its own.
  std::string FontNameForRole(uint8_t Role) const;
  bool IsWideFont(uint8_t Role) const;
  // A wide caption font draws one or two pixels higher.
  int FontYOffset(uint8_t Role, int Y) const;

  // The default font and the wide flags of the four fonts.
  void ChooseFontsWith(TFontProbe& Probe);
  // The measured width of the sample text in the font; 0 for an empty name.
  static int FontWidthTest(TFontProbe& Probe, const std::string& Name);
  // The sample text of the width test (41 bytes in CP932).
  static const char* const kWidthSample;

  // "Gelto.ini": FileName is its path. Reading a file whose [ID] Name is not
  // "Gelto" changes nothing. False when nothing was read or written.
  bool LoadGameSettings(const std::string& FileName);
  bool SaveGameSettings(const std::string& FileName) const;
  // What that save writes: the keys and their values in Values, whose
  // elements are reused (the window asks for them every frame).
  void GameSettingsValues(std::vector<platform::IniFile::Value>& Values) const;
};
