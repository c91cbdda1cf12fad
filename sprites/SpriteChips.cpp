/*
 * Turns a chip set's text definitions and sheet picture into chips made of drawable frames.
 * LoadFromFile gathers the lines, the sheet and its mask; ParseChips then cuts a frame from the
 * sheet for each definition line, and ParseRects attaches rectangles to those frames by name, so
 * it has to run second. Frames and rectangles are charged against a limit per set and one for the
 * whole program before they are made. An unreadable file gives false and a text in FLoadError,
 * while a malformed line throws ESpriteError with its file and line number.
 */
#include "sprites/SpriteChips.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "framework/BasicGames.h"
#include "framework/TextFormat.h"
#include "platform/Cp932.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"
#include "sprites/BgMapFile.h"
#include "sprites/ImageFiles.h"

namespace {
[[noreturn]] void ListIndexError(int Index) { throw EListError(Index); }

// What the chip sets of the whole program hold, for kMaxHeldChipSetBytes.
std::atomic<int64_t> heldBytes{0};

// The lines of a CP932 text file as UTF-8, split as the game's string lists do.
bool ReadTextLines(const std::string& FileName, std::vector<std::string>& Lines) {
  if (!ReadMapTextLines(FileName, Lines)) return false;
  for (std::string& line : Lines) line = platform::Cp932ToUtf8(line);
  return true;
}

// The fields of a ".spr" and of a ".rct" line, named as the causes name them.
const char* const kChipFields[] = {"Name", "Index", "Wait", "Width", "Height", "HotX", "HotY",
                                   "SheetX", "SheetY", "Tag", "KindName", "ParamA", "ParamB"};
const char* const kRectFields[] = {"Name", "Frame", "Left", "Top", "Right", "Bottom", "Note", "Kind"};
// The counts come from the name lists, so a line must have as many fields as there are names. A
// new name also needs a matching read in the parser, in the same position.
constexpr size_t kChipFieldCount = std::size(kChipFields);
constexpr size_t kRectFieldCount = std::size(kRectFields);

// The cause carries no place: ParseChips and ParseRects catch the error and add the file and line.
[[noreturn]] void Malformed(std::string Cause) {
  throw ESpriteError(ESpriteError::kBadDefinition, std::move(Cause));
}

// The fields of one line, no more than a record holds, as views into the line:
// only what the record keeps is copied.
std::vector<std::string_view> RecordFields(std::string_view Line, size_t Count, const char* What) {
  // The views point into Line, so its text must outlive the result. The split stops at Count, so
  // surplus fields are dropped and the checks below need to look only for too few.
  std::vector<std::string_view> f = SplitTextViews(Line, ",", Count);
  if (f.empty()) Malformed(std::string("the line is empty; ") + What + " has " + std::to_string(Count) + " fields");
  if (f.size() < Count)
    Malformed("the line has " + std::to_string(f.size()) + (f.size() == 1 ? " field; " : " fields; ") + What +
              " has " + std::to_string(Count));
  if (f[0].empty()) Malformed("the chip name is empty");
  return f;
}

int32_t IntField(const std::vector<std::string_view>& f, size_t i, const char* const* Names) {
  // i counts from 0 but the message counts from 1: a bad Wait, at index 2, is reported as field 3.
  auto v = StrToIntStrict(f[i]);
  if (!v)
    Malformed("field " + std::to_string(i + 1) + " (" + Names[i] + ") is not an integer: " + QuotedForMessage(f[i]));
  return *v;
}

// "score.spr line 3": the place of a line in the error's detail.
std::string LineOf(const std::string& FileName, size_t Index) {
  return FileName + " line " + std::to_string(Index + 1);
}
}  // namespace

// ---- text helpers ----

std::vector<std::string_view> SplitTextViews(std::string_view S, std::string_view Delim, size_t MaxFields) {
  std::vector<std::string_view> fields;
  // The callback stores a field before it compares the count, so a maximum of 0 has to be handled
  // here.
  if (MaxFields == 0) return fields;
  ForEachField(S, Delim, [&](std::string_view Field) {
    fields.push_back(Field);
    // Returning false ends the walk. What follows the last field is dropped, not joined to it:
    // "a,b,c" with a maximum of 2 gives "a" and "b".
    return fields.size() < MaxFields;
  });
  return fields;
}

// One bad character makes the whole text 0, so the caller cannot tell that from a real 0. The
// value is read as 32 unsigned bits and then reinterpreted: "FFFFFFFF" gives -1.
int32_t HexToIntDef0(std::string_view S) {
  if (S.empty()) return 0;
  uint64_t v = 0;
  for (char c : S) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    v = v * 16 + static_cast<uint64_t>(digit);
    // Tested after each digit, so v is below 2^32 before the next multiplication and cannot
    // overflow 64 bits. Leading zeros do no harm, however many there are.
    if (v > 0xFFFFFFFFu) return 0;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

SpriteChipRec ParseSpriteChipLine(std::string_view Line) {
  // Fields after the 13th are not used: they are not split off.
  const std::vector<std::string_view> f = RecordFields(Line, kChipFieldCount, "a chip line");
  SpriteChipRec r;
  r.Name = f[0];
  // The written number must be an integer, yet ParseChips replaces it with the frame's position in
  // its chip.
  r.Index = IntField(f, 1, kChipFields);
  r.Wait = IntField(f, 2, kChipFields);
  r.Width = IntField(f, 3, kChipFields);
  r.Height = IntField(f, 4, kChipFields);
  r.HotX = IntField(f, 5, kChipFields);
  r.HotY = IntField(f, 6, kChipFields);
  r.SheetX = IntField(f, 7, kChipFields);
  r.SheetY = IntField(f, 8, kChipFields);
  r.Tag = f[9];
  r.KindName = f[10];
  r.ParamA = f[11];
  r.ParamB = f[12];
  // A frame becomes its own bitmap: a size of 0 would leave it without a picture.
  if (r.Width < 1 || r.Height < 1 || r.Width > kMaxFrameSide || r.Height > kMaxFrameSide)
    Malformed("the frame size " + std::to_string(r.Width) + " x " + std::to_string(r.Height) + " is outside 1 to " +
              std::to_string(kMaxFrameSide));
  return r;
}

SpriteFrameRectRec ParseSpriteFrameRectLine(std::string_view Line) {
  const std::vector<std::string_view> f = RecordFields(Line, kRectFieldCount, "a rectangle line");
  SpriteFrameRectRec r;
  r.Name = f[0];
  r.Frame = IntField(f, 1, kRectFields);
  // The edges are taken as written: they may be negative, and Left and Right, or Top and Bottom,
  // are not put in order here.
  r.Left = IntField(f, 2, kRectFields);
  r.Top = IntField(f, 3, kRectFields);
  r.Right = IntField(f, 4, kRectFields);
  r.Bottom = IntField(f, 5, kRectFields);
  r.Note = f[6];
  r.Kind = IntField(f, 7, kRectFields);
  return r;
}

int64_t FrameBytes(const SpriteChipRec& Rec) {
  // A text longer than a string holds inside itself is a block of its own.
  auto text = [](const std::string& s) -> int64_t { return s.size() > 15 ? static_cast<int64_t>(s.size()) + 24 : 0; };
  // The name twice: the frame's and the name index's.
  const int64_t texts = 2 * text(Rec.Name) + text(Rec.Tag) + text(Rec.KindName) + text(Rec.ParamA) + text(Rec.ParamB);
  // Six bytes per pixel: three for the image and three for the mask, so 32 x 32 takes 6144. A name
  // of 20 bytes adds 2 * (20 + 24) = 88, one of 15 adds nothing. Widening Width first keeps the
  // product out of int.
  return kFrameBytes + texts + 6 * int64_t{Rec.Width} * Rec.Height;
}

// ---- provider, rectangles, frames, chips ----

TSpriteProvider::TSpriteProvider() : TSpriteProvider(platform::ProgramFolder()) {}

// Slashes at the end are dropped, but a lone "/" stays, because the root would otherwise become an
// empty path.
TSpriteProvider::TSpriteProvider(std::string BaseFolder)
    : FTables(std::make_unique<TAlphaBitmapColorTable>()), FBaseFolder(std::move(BaseFolder)) {
  // A folder of this system: a "\" at its end is part of its name.
  while (FBaseFolder.size() > 1 && FBaseFolder.back() == '/') FBaseFolder.pop_back();
}

const TSpriteFrameRect& TSpriteFrameRects::Items(int Index) const {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

// The frame copies the record's texts and numbers, but its bitmap refers to the provider's tables
// without owning them, so the provider must outlive the frame.
TSpriteFrame::TSpriteFrame(const TSpriteProvider& Provider, const SpriteChipRec& Rec)
    : Name(Rec.Name),
      Index(Rec.Index),
      Wait(Rec.Wait),
      Width(Rec.Width),
      Height(Rec.Height),
      HotX(Rec.HotX),
      HotY(Rec.HotY),
      Tag(Rec.Tag),
      KindName(Rec.KindName),
      ParamA(Rec.ParamA),
      ParamB(Rec.ParamB),
      Bitmap(std::make_unique<TAlphaBitmap>(Rec.Width, Rec.Height, 1, Provider.TablesPtr())) {
  // Shortcuts into Bitmap, which owns both pictures. Calling SetSize on Bitmap replaces those
  // pictures and would leave these pointers dangling.
  Image = Bitmap->Image.get();
  Mask = Bitmap->Mask.get();
}

// Copies the frame-sized area at SheetX, SheetY. Pixels that fall outside the sheet are left as
// they were, which in a new frame means black and opaque. Image and mask are clipped separately,
// since a mask file may differ in size from the sheet.
void CopyFromSheet(TSpriteFrame& Frame, const TBitmap& Sheet, const TBitmap& SheetMask, int SheetX, int SheetY) {
  auto copy = [&](const TBitmap& from, TBitmap* to) {
    if (!to) return;
    for (int y = 0; y < to->Height(); ++y) {
      int64_t sy = static_cast<int64_t>(SheetY) + y;
      if (sy < 0 || sy >= from.Height()) continue;
      // The columns of this row that lie on the sheet.
      int64_t x0 = std::max<int64_t>(0, -static_cast<int64_t>(SheetX));
      // For a frame 10 wide on a sheet 100 wide, SheetX = -3 gives x0 = 3 and x1 = 10, so 7 pixels
      // are copied from sheet column 0; SheetX = 95 gives 0 and 5. The 64-bit sums hold even for
      // extreme positions in the file.
      int64_t x1 = std::min<int64_t>(to->Width(), static_cast<int64_t>(from.Width()) - SheetX);
      if (x0 >= x1) continue;
      std::memcpy(to->ScanLine(y) + x0 * 3, from.ScanLine(static_cast<int>(sy)) + (SheetX + x0) * 3,
                  static_cast<size_t>(x1 - x0) * 3);
    }
  };
  copy(Sheet, Frame.Image);
  copy(SheetMask, Frame.Mask);
}

TSpriteFrame* TSpriteChip::GetFrame(int Index) const {
  if (Index < 0 || Index >= FrameCount()) ListIndexError(Index);
  return FFrames[static_cast<size_t>(Index)].get();
}

TSpriteFrame* TSpriteChip::AddFrame(const TSpriteProvider& Provider, const SpriteChipRec& Rec) {
  FFrames.push_back(std::make_unique<TSpriteFrame>(Provider, Rec));
  // A new frame can bring a new name, so the owner's name index has to be told. A chip without an
  // owner has no index to refresh.
  if (FOwner) FOwner->ChipsChanged();
  // The frame sits in its own allocation, so this pointer survives later additions and dies with
  // Clear or the chip.
  return FFrames.back().get();
}

void TSpriteChip::Clear() {
  FFrames.clear();
  if (FOwner) FOwner->ChipsChanged();
}

const std::string& TSpriteChip::Name() const {
  // Gives a chip without frames something lasting to return by reference.
  static const std::string none;
  return FFrames.empty() ? none : FFrames.front()->Name;
}

std::shared_ptr<TSpriteChips> TSpriteChip::KeepSet() const {
  // A caller that holds the result keeps the set, and with it this chip, alive. It is null for a
  // chip without an owner and for a set that no shared_ptr manages.
  return FOwner ? FOwner->weak_from_this().lock() : nullptr;
}

// ---- chip sets ----

TSpriteChips::TSpriteChips(const TSpriteProvider* Provider) : FProvider(Provider) {}

TSpriteChips::~TSpriteChips() { ReleaseBytes(); }

int64_t TSpriteChips::HeldBytes() { return heldBytes.load(); }

void TSpriteChips::Charge(int64_t Bytes) {
  // Written as a subtraction so that a huge Bytes cannot overflow the sum. It comes before the
  // shared counter is touched, so a refusal here has nothing to undo.
  if (Bytes > kMaxChipSetBytes - FLoadedBytes)
    Malformed("the frames would take more than the " + std::to_string(kMaxChipSetBytes >> 20) +
              " MB a chip set may hold");
  // Adding first and testing the result is one atomic step, so two sets loading at once cannot
  // both take the last room. The loser gives its bytes back before it throws.
  if (heldBytes.fetch_add(Bytes) + Bytes > kMaxHeldChipSetBytes) {
    heldBytes.fetch_sub(Bytes);
    Malformed("the chip sets held at once would take more than " + std::to_string(kMaxHeldChipSetBytes >> 20) +
              " MB");
  }
  // Counted only once both limits have passed, so ReleaseBytes returns exactly what this set took.
  FLoadedBytes += Bytes;
}

void TSpriteChips::ReleaseBytes() {
  heldBytes.fetch_sub(FLoadedBytes);
  // Zeroing makes a second call harmless, as when ClearChips is followed by the destructor.
  FLoadedBytes = 0;
}

TSpriteChip* TSpriteChips::ChipByName(std::string_view Name) const {
  int i = IndexOfChip(Name);
  return i < 0 ? nullptr : FChips[static_cast<size_t>(i)].get();
}

// Finds where a name occurs, rebuilding the index first if it is out of date. For chips named A,
// B, A the entry for A has FirstChip 0 and LastChipWithFrame 2: ChipByName uses the first,
// ParseRects the last. The returned pointer is good only until the index is rebuilt.
const TSpriteChips::TNamePlaces* TSpriteChips::Places(std::string_view Name) const {
  if (!FIndexValid) {
    FIndex.clear();
    for (size_t i = 0; i < FChips.size(); ++i) {
      const TSpriteChip& chip = *FChips[i];
      // Without frames a chip has no name, and would otherwise be entered under the empty one.
      if (chip.FrameCount() == 0) continue;
      const int at = static_cast<int>(i);
      TNamePlaces& first = FIndex.try_emplace(chip.Name()).first->second;
      if (first.FirstChip < 0) first.FirstChip = at;
      // The frames of a loaded chip share its name; one made in code may mix names.
      const std::string* last = nullptr;
      for (int f = 0; f < chip.FrameCount(); ++f) {
        const std::string& name = chip.GetFrame(f)->Name;
        if (last && *last == name) continue;
        // Chips are walked in rising order, so plain overwriting leaves the last chip that has
        // such a frame.
        FIndex.try_emplace(name).first->second.LastChipWithFrame = at;
        last = &name;
      }
    }
    FIndexValid = true;
  }
  auto it = FIndex.find(Name);
  return it == FIndex.end() ? nullptr : &it->second;
}

int TSpriteChips::IndexOfChip(std::string_view Name) const {
  const TNamePlaces* p = Places(Name);
  return p ? p->FirstChip : -1;
}

int TSpriteChips::IndexOfChipWithFrame(std::string_view Name) const {
  const TNamePlaces* p = Places(Name);
  return p ? p->LastChipWithFrame : -1;
}

TSpriteChip* TSpriteChips::Chips(int Index) const {
  if (Index < 0 || Index >= ChipCount()) ListIndexError(Index);
  return FChips[static_cast<size_t>(Index)].get();
}

int TSpriteChips::AddChip() {
  FChips.push_back(std::make_unique<TSpriteChip>(this));
  ChipsChanged();
  return ChipCount() - 1;
}

void TSpriteChips::ClearChips() {
  FChips.clear();
  ReleaseBytes();
  ChipsChanged();
}

void TSpriteChips::EndLoad() {
  FSheet.reset();
  FSheetMask.reset();
  // Their room too: a set lives as long as the stage or the game.
  FLines = {};
  FRectLines = {};
}

// Adds the file's chips to those already in the set; call ClearChips first to start afresh. The
// result false covers files that are missing or unreadable, but faulty contents and an oversized
// picture throw, so a caller has to handle both.
bool TSpriteChips::LoadFromFile(const std::string& FileName) {
  const std::string name = platform::ExtractFileName(FileName);
  FLoadError.clear();
  if (LowerAscii(platform::ExtractFileExt(FileName)) != ".spr") {
    FLoadError = name + ": the name of a chip set ends in .spr";
    return false;
  }
  if (!FProvider) {  // frames are made with the provider's tables
    FLoadError = name + ": there is no sprite provider to make the frames with";
    return false;
  }
  const std::string base = platform::ChangeFileExt(FileName, "");
  // Drops what an earlier load may have left before new lines and pictures are stored.
  EndLoad();
  auto fail = [&](const std::string& Why) {
    EndLoad();
    FLoadError = Why;
    return false;
  };

  if (!ReadTextLines(FileName, FLines))
    return fail(name + ": " + platform::UnreadableFileCause(FileName, platform::kMaxTextFileBytes));
  // The set's optional files are looked for in one listing of its folder.
  const std::string folder = base.substr(0, base.size() - platform::ExtractFileName(base).size());
  const platform::FolderNames names(folder);
  auto exists = [&](const std::string& path) { return names.FileExists(platform::ExtractFileName(path)); };
  const std::string rectFile = base + ".rct";
  if (!exists(rectFile))
    FRectLines.clear();
  else if (!ReadTextLines(rectFile, FRectLines))
    return fail(platform::ExtractFileName(rectFile) + ": " +
                platform::UnreadableFileCause(rectFile, platform::kMaxTextFileBytes));

  // Only the first image that exists is tried; a ".png" is found but not
  // decoded. One larger than the game reads is no missing picture but a
  // damaged set.
  auto firstImage = [&](const std::string& stem, std::string& tried) -> std::unique_ptr<TBitmap> {
    for (const char* ext : {".spb", ".bmp", ".png", ".jpg"})
      if (exists(stem + ext)) {
        // Set before decoding, so that the caller can tell a sheet that is absent (empty name)
        // from one that was found but could not be read.
        tried = platform::ExtractFileName(stem + ext);
        bool tooLarge = false;
        auto image = LoadImageFile(stem + ext, &tooLarge);
        if (tooLarge) {
          // The guard that cleans up further down does not exist yet at this point, so the lines
          // and any sheet already read are released by hand.
          EndLoad();
          throw ESpriteError(ESpriteError::kBadDefinition,
                             tried + ": the picture is larger than the game reads (more than " +
                                 std::to_string(kMaxImagePixels) + " pixels, or a file of more than " +
                                 std::to_string(kMaxImageFileBytes >> 20) + " MB)");
        }
        return image;
      }
    return nullptr;
  };
  std::string sheetFile, maskFile;
  FSheet = firstImage(base, sheetFile);
  FSheetMask = firstImage(base + "_Mask", maskFile);
  if (!FSheet) {
    const std::string stem = platform::ExtractFileName(base);
    return fail(sheetFile.empty() ? name + ": there is no sheet (" + stem + ".spb, .bmp, .png or .jpg)"
                                  : sheetFile + ": the sheet could not be read as a picture");
  }
  // Also reached when a mask file exists but cannot be decoded; unlike the sheet, that does not
  // fail the load.
  if (!FSheetMask) {
    // No mask: the sheet's top-left colour is transparent.
    FSheetMask = CreateBitmap24(FSheet->Width(), FSheet->Height());
    MakeColorKeyMask(GetPixelSafe(0, 0, *FSheet), *FSheet, *FSheetMask);
  }

  // Releases the sheet, mask and lines on return and also when parsing throws. The frames hold
  // their own copies of the pixels, so they do not need the sheet afterwards.
  struct EndGuard {
    TSpriteChips* self;
    ~EndGuard() { self->EndLoad(); }
  } guard{this};
  ParseChips(name);
  ParseRects(platform::ExtractFileName(rectFile));
  return true;
}

// Neighbouring lines with the same name form one chip, and a change of name starts another, even
// if that name came earlier: A, A, B, A makes three chips with 2, 1 and 1 frames.
void TSpriteChips::ParseChips(const std::string& FileName) {
  std::string name;
  TSpriteChip* chip = nullptr;
  int counter = 0;
  // Frames may overlap on the sheet, so their total is bounded in proportion to the sheet's
  // pixels; the minimum leaves room for sets with a very small sheet.
  const int64_t budget = std::max(kChipSetPixelsPerSheetPixel * FSheet->Width() * FSheet->Height(), kMinChipSetPixels);
  int64_t pixels = 0;
  // Declared outside the try so that the handlers can still say which line failed.
  size_t line = 0;
  try {
    for (; line < FLines.size(); ++line) {
      SpriteChipRec rec = ParseSpriteChipLine(FLines[line]);
      pixels += int64_t{rec.Width} * rec.Height;
      if (pixels > budget)
        Malformed("the frames take more than the " + std::to_string(budget) + " pixels a sheet of " +
                  std::to_string(FSheet->Width()) + " x " + std::to_string(FSheet->Height()) + " allows");
      // Must come before AddFrame: a frame over the limit is then refused before its bitmaps are
      // allocated.
      Charge(FrameBytes(rec));
      if (!chip || rec.Name != name) {
        chip = Chips(AddChip());
        counter = 0;
        name = rec.Name;
      } else {
        ++counter;
      }
      rec.Index = counter;
      TSpriteFrame* frame = chip->AddFrame(*FProvider, rec);
      CopyFromSheet(*frame, *FSheet, *FSheetMask, rec.SheetX, rec.SheetY);
    }
  } catch (const ESpriteError& e) {
    throw e.At(LineOf(FileName, line));
  } catch (const std::exception& e) {
    // Other exceptions are turned into the same type, so a caller sees one kind of error, with the
    // line in it.
    throw ESpriteError(ESpriteError::kBadDefinition, LineOf(FileName, line) + ": " + e.what());
  }
}

// Attaches each rectangle to a frame found by chip name and frame number, counted from 0. The chip
// and frame of the previous line are remembered, so a run of rectangles for one frame needs a
// single lookup.
void TSpriteChips::ParseRects(const std::string& FileName) {
  std::string name;
  bool haveName = false;
  int chipIndex = -1;
  int frameNumber = 0;
  TSpriteFrame* frame = nullptr;
  size_t line = 0;
  try {
    for (; line < FRectLines.size(); ++line) {
      SpriteFrameRectRec rec = ParseSpriteFrameRectLine(FRectLines[line]);
      bool newName = !haveName || rec.Name != name;
      if (newName) {
        // When several chips carry the name, the last one gets the rectangles.
        chipIndex = IndexOfChipWithFrame(rec.Name);
        if (chipIndex < 0) Malformed("no chip is named " + QuotedForMessage(rec.Name));
        name = rec.Name;
        haveName = true;
      }
      if (newName || !frame || rec.Frame != frameNumber) {
        const TSpriteChip* chip = Chips(chipIndex);
        // Checked here rather than left to GetFrame, so that the message can give the chip's name
        // and its number of frames.
        if (rec.Frame < 0 || rec.Frame >= chip->FrameCount())
          Malformed("the chip " + QuotedForMessage(rec.Name) + " has no frame " + std::to_string(rec.Frame) +
                    " (it has " + std::to_string(chip->FrameCount()) + ")");
        frame = chip->GetFrame(rec.Frame);
        frameNumber = rec.Frame;
      }
      Charge(kFrameRectBytes);
      // The rectangle's Note is not carried over to the frame.
      frame->Rects.Add(TSpriteFrameRect{rec.Kind, rec.Left, rec.Top, rec.Right, rec.Bottom});
    }
  } catch (const ESpriteError& e) {
    throw e.At(LineOf(FileName, line));
  } catch (const std::exception& e) {
    throw ESpriteError(ESpriteError::kBadDefinition, LineOf(FileName, line) + ": " + e.what());
  }
}
