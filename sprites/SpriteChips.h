#pragma once
// Sprite chip sets: the named animations (chips) of one ".spr" sprite file, each
// an ordered list of frames cut out of one sheet image and its mask, with hot
// spot, display time, hit rectangles (from the ".rct" file of the same base
// name) and four free text fields. Also the sprite provider, the context every
// engine object is made with, and the text helpers the engine's readers share.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sprites/PavikAlphaBitmap.h"
#include "sprites/PavikGraphics.h"

// Raised for a malformed ".spr", ".rct" or map palette line, and for a chip
// set past its bounds. Its text is the game's message, followed by the detail
// when one is known: the file at fault and what is wrong with it, for the line
// the fatal exit prints ("スプライト定義ファイルが不正です: score.spr line 3: ...").
class ESpriteError : public std::runtime_error {
 public:
  static constexpr const char* kBadDefinition = "スプライト定義ファイルが不正です";
  explicit ESpriteError(const std::string& Message = kBadDefinition) : std::runtime_error(Message), FMessage(Message) {}
  ESpriteError(const std::string& Message, std::string Detail)
      : std::runtime_error(Message + ": " + Detail), FMessage(Message), FDetail(std::move(Detail)) {}
  // The game's message alone.
  const std::string& Message() const { return FMessage; }
  // "score.spr line 3: field 2 (Index) is not an integer: \"x\""; empty when not known.
  const std::string& Detail() const { return FDetail; }
  // The same error with Where ("score.spr line 3") put before its detail.
  ESpriteError At(const std::string& Where) const {
    return ESpriteError(FMessage, FDetail.empty() ? Where : Where + ": " + FDetail);
  }

 private:
  std::string FMessage, FDetail;
};

// One per application screen: the blend tables and the program folder.
class TSpriteProvider {
 public:
  // BaseFolder: the folder of the program file.
  TSpriteProvider();
  explicit TSpriteProvider(std::string BaseFolder);
  TSpriteProvider(const TSpriteProvider&) = delete;
  TSpriteProvider& operator=(const TSpriteProvider&) = delete;

  const TAlphaBitmapColorTable& Tables() const { return *FTables; }
  const TAlphaBitmapColorTable* TablesPtr() const { return FTables.get(); }
  // Without a trailing separator.
  const std::string& BaseFolder() const { return FBaseFolder; }

 private:
  std::unique_ptr<TAlphaBitmapColorTable> FTables;
  std::string FBaseFolder;
};

// A hit rectangle relative to the hot spot of whatever shows the frame; inclusive.
struct TSpriteFrameRect {
  int32_t Kind = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

// A frame's hit rectangles, in file order.
class TSpriteFrameRects {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // The list's index error outside 0 .. Count - 1.
  const TSpriteFrameRect& Items(int Index) const;
  void Add(const TSpriteFrameRect& Rect) { FItems.push_back(Rect); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TSpriteFrameRect> FItems;
};

// One ".spr" line: 13 fields in file order.
struct SpriteChipRec {
  std::string Name;
  int32_t Index = 0, Wait = 0, Width = 0, Height = 0, HotX = 0, HotY = 0, SheetX = 0, SheetY = 0;
  std::string Tag, KindName, ParamA, ParamB;
};

// One ".rct" line: 8 fields in file order (Note is not used).
struct SpriteFrameRectRec {
  std::string Name;
  int32_t Frame = 0, Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::string Note;
  int32_t Kind = 0;
};

// Frame sizes a chip line may give.
inline constexpr int kMaxFrameSide = 4096;
// Every frame is its own image and mask, even where its block lies off the
// sheet, so the frames of one set together may hold at most this many times
// the sheet's pixels (or kMinChipSetPixels for a small sheet). The shipped
// sets stay below 2.2 times their sheets.
inline constexpr int64_t kChipSetPixelsPerSheetPixel = 8;
inline constexpr int64_t kMinChipSetPixels = int64_t{1} << 20;
// Beside that, the memory that frames take is bounded outright: the frames of
// one set at most kMaxChipSetBytes, those of all sets held at once at most
// kMaxHeldChipSetBytes. A frame takes 6 bytes a pixel (its image and mask),
// its longer texts, and kFrameBytes for its record, bitmaps, list and index
// entries; each hit rectangle takes up to kFrameRectBytes. 100,000 one-pixel
// chips with a rectangle each take 81 MB; the shipped sets take under 2 MB
// together.
inline constexpr int64_t kFrameBytes = 704;
inline constexpr int64_t kFrameRectBytes = 96;
inline constexpr int64_t kMaxChipSetBytes = int64_t{96} << 20;
inline constexpr int64_t kMaxHeldChipSetBytes = int64_t{192} << 20;

// The memory, as counted above, of the frame a chip line makes.
int64_t FrameBytes(const SpriteChipRec& Rec);

class TSpriteProvider;
class TSpriteChips;

class TSpriteFrame {
 public:
  TSpriteFrame(const TSpriteProvider& Provider, const SpriteChipRec& Rec);
  TSpriteFrame(const TSpriteFrame&) = delete;
  TSpriteFrame& operator=(const TSpriteFrame&) = delete;

  std::string Name;     // the chip name
  int32_t Index = 0;    // position within the chip, from 0
  int32_t Wait = 0;     // ticks shown; 0 or less holds the animation here
  int32_t Width = 0, Height = 0;
  int32_t HotX = 0, HotY = 0;  // a sprite at (X, Y) draws the top-left at (X - HotX, Y - HotY)
  std::string Tag;      // kept, read by nothing
  std::string KindName; // what a map cell or marker means
  std::string ParamA, ParamB;
  std::unique_ptr<TAlphaBitmap> Bitmap;  // Width x Height image and mask
  TSpriteFrameRects Rects;
  TBitmap* Image = nullptr;  // Bitmap's image and mask, not owned
  TBitmap* Mask = nullptr;
};

// Copies the sheet's Width x Height block at (SheetX, SheetY) into the frame's
// image and the same block of SheetMask into its mask. Pixels beyond the sheet
// (or the mask) stay black: image 0, mask opaque.
void CopyFromSheet(TSpriteFrame& Frame, const TBitmap& Sheet, const TBitmap& SheetMask, int SheetX, int SheetY);

class TSpriteChip {
 public:
  explicit TSpriteChip(TSpriteChips* Owner = nullptr) : FOwner(Owner) {}
  TSpriteChip(const TSpriteChip&) = delete;
  TSpriteChip& operator=(const TSpriteChip&) = delete;

  int FrameCount() const { return static_cast<int>(FFrames.size()); }
  // The list's index error outside 0 .. FrameCount - 1.
  TSpriteFrame* GetFrame(int Index) const;
  TSpriteFrame* AddFrame(const TSpriteProvider& Provider, const SpriteChipRec& Rec);
  void Clear();
  // The name of its frames; empty for a chip without frames.
  const std::string& Name() const;

  // The set the chip belongs to; null for a chip made on its own.
  TSpriteChips* Owner() const { return FOwner; }
  // Shared ownership of the chip's set while it is held by a std::shared_ptr
  // (the scene's chip-set cache); null otherwise. A sprite that shows the chip
  // keeps this so that the frames outlive a release of the set.
  std::shared_ptr<TSpriteChips> KeepSet() const;

 private:
  TSpriteChips* FOwner;
  std::vector<std::unique_ptr<TSpriteFrame>> FFrames;
};

class TSpriteChips : public std::enable_shared_from_this<TSpriteChips> {
 public:
  explicit TSpriteChips(const TSpriteProvider* Provider);
  ~TSpriteChips();
  TSpriteChips(const TSpriteChips&) = delete;
  TSpriteChips& operator=(const TSpriteChips&) = delete;

  // Adds the chips of one ".spr" file with its ".rct", sheet and mask. False for
  // another extension, an unreadable file or no readable sheet. A malformed
  // line, a sheet or mask larger than kMaxImagePixels (or kMaxImageFileBytes),
  // or a line that takes the frames past their pixel bound or their memory
  // bounds, raises ESpriteError; the chips before it stay. Chips already held
  // are kept.
  bool LoadFromFile(const std::string& FileName);
  // Why the last LoadFromFile gave false, naming the file: "Bg.spr: there is
  // no such file". Empty after a load that gave true or raised.
  const std::string& LoadError() const { return FLoadError; }

  // The memory the frames and rectangles loaded from files into this set take,
  // as counted for kMaxChipSetBytes; and that of all sets in the program.
  int64_t LoadedBytes() const { return FLoadedBytes; }
  static int64_t HeldBytes();

  // The first chip named Name (exact comparison); null when there is none.
  TSpriteChip* ChipByName(std::string_view Name) const;
  int IndexOfChip(std::string_view Name) const;
  // The last chip holding a frame named Name; -1 when there is none.
  int IndexOfChipWithFrame(std::string_view Name) const;
  int ChipCount() const { return static_cast<int>(FChips.size()); }
  // The list's index error outside 0 .. ChipCount - 1.
  TSpriteChip* Chips(int Index) const;
  int AddChip();
  void ClearChips();

  const TSpriteProvider* Provider() const { return FProvider; }

 private:
  friend class TSpriteChip;
  // FileName: the name the error's detail gives the file.
  void ParseChips(const std::string& FileName);
  void ParseRects(const std::string& FileName);
  void EndLoad();
  // Counts Bytes more of loaded frames, or raises ESpriteError past a bound.
  void Charge(int64_t Bytes);
  void ReleaseBytes();
  // The names are looked up in an index made on the first lookup after the
  // chips changed, so a load with a long ".rct" or a map with a long palette
  // finds each name at once rather than by going through every frame.
  void ChipsChanged() { FIndexValid = false; }
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view S) const { return std::hash<std::string_view>{}(S); }
  };
  struct TNamePlaces {
    int FirstChip = -1;           // the first chip of the name (IndexOfChip)
    int LastChipWithFrame = -1;   // the last chip holding a frame of the name
  };
  const TNamePlaces* Places(std::string_view Name) const;

  const TSpriteProvider* FProvider;
  std::vector<std::unique_ptr<TSpriteChip>> FChips;
  mutable std::unordered_map<std::string, TNamePlaces, TNameHash, std::equal_to<>> FIndex;
  mutable bool FIndexValid = false;
  int64_t FLoadedBytes = 0;
  std::string FLoadError;
  std::unique_ptr<TBitmap> FSheet, FSheetMask;  // only during a load
  std::vector<std::string> FLines, FRectLines;  // only during a load
};

// Parses one line; raises ESpriteError for too few fields, a non-integer in an
// integer field, an empty name, or (chip lines) a frame size outside 1..4096,
// its detail the cause. Only the fields a record holds are split off, so a
// line of any length takes no more room than the line itself.
SpriteChipRec ParseSpriteChipLine(std::string_view Line);
SpriteFrameRectRec ParseSpriteFrameRectLine(std::string_view Line);

// Calls Field(std::string_view) for each field that SplitTextViews gives, in order
// and without copying, while Field returns true.
template <class TField>
void ForEachField(std::string_view S, std::string_view Delim, TField&& Field) {
  if (S.empty()) return;
  if (Delim.empty()) {
    Field(S);
    return;
  }
  size_t start = 0;
  for (;;) {
    const size_t at = S.find(Delim, start);
    if (at == std::string_view::npos) {
      Field(S.substr(start));
      return;
    }
    if (!Field(S.substr(start, at - start))) return;
    start = at + Delim.size();
  }
}

// The pieces of S between occurrences of the one-character Delim. Empty pieces
// are kept, a trailing Delim adds an empty last piece, an empty S gives none,
// an empty Delim gives S whole. No quoting, no trimming. S is UTF-8, so a
// Japanese character is never split. Only the first MaxFields of them are
// returned, as views into S, and the rest of S is not split.
std::vector<std::string_view> SplitTextViews(std::string_view S, std::string_view Delim,
                                             size_t MaxFields = SIZE_MAX);

// S as a hexadecimal number; 0 when it is empty, holds a non-hex character or
// does not fit 32 bits (values from 80000000 up come out negative).
int32_t HexToIntDef0(std::string_view S);

