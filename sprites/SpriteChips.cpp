#include "sprites/SpriteChips.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "framework/BasicGames.h"
#include "framework/TextFormat.h"
#include "platform/Cp932.h"
#include "platform/Paths.h"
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

int32_t IntField(const std::vector<std::string>& f, size_t i) {
  auto v = StrToIntStrict(f[i]);
  if (!v) throw ESpriteError();
  return *v;
}
}  // namespace

// ---- text helpers ----

std::vector<std::string> SplitText(std::string_view S, std::string_view Delim) {
  std::vector<std::string> pieces;
  if (S.empty()) return pieces;
  if (Delim.empty()) {
    pieces.emplace_back(S);
    return pieces;
  }
  size_t start = 0;
  for (;;) {
    size_t at = S.find(Delim, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(S.substr(start));
      return pieces;
    }
    pieces.emplace_back(S.substr(start, at - start));
    start = at + Delim.size();
  }
}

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
    if (v > 0xFFFFFFFFu) return 0;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

SpriteChipRec ParseSpriteChipLine(std::string_view Line) {
  std::vector<std::string> f = SplitText(Line, ",");
  if (f.size() < 13) throw ESpriteError();
  SpriteChipRec r;
  r.Name = f[0];
  r.Index = IntField(f, 1);
  r.Wait = IntField(f, 2);
  r.Width = IntField(f, 3);
  r.Height = IntField(f, 4);
  r.HotX = IntField(f, 5);
  r.HotY = IntField(f, 6);
  r.SheetX = IntField(f, 7);
  r.SheetY = IntField(f, 8);
  r.Tag = f[9];
  r.KindName = f[10];
  r.ParamA = f[11];
  r.ParamB = f[12];
  if (r.Name.empty()) throw ESpriteError();
  // A frame becomes its own bitmap: a size of 0 would leave it without a picture.
  if (r.Width < 1 || r.Height < 1 || r.Width > kMaxFrameSide || r.Height > kMaxFrameSide) throw ESpriteError();
  return r;
}

SpriteFrameRectRec ParseSpriteFrameRectLine(std::string_view Line) {
  std::vector<std::string> f = SplitText(Line, ",");
  if (f.size() < 8) throw ESpriteError();
  SpriteFrameRectRec r;
  r.Name = f[0];
  r.Frame = IntField(f, 1);
  r.Left = IntField(f, 2);
  r.Top = IntField(f, 3);
  r.Right = IntField(f, 4);
  r.Bottom = IntField(f, 5);
  r.Note = f[6];
  r.Kind = IntField(f, 7);
  if (r.Name.empty()) throw ESpriteError();
  return r;
}

int64_t FrameBytes(const SpriteChipRec& Rec) {
  // A text longer than a string holds inside itself is a block of its own.
  auto text = [](const std::string& s) -> int64_t { return s.size() > 15 ? static_cast<int64_t>(s.size()) + 24 : 0; };
  // The name twice: the frame's and the name index's.
  const int64_t texts = 2 * text(Rec.Name) + text(Rec.Tag) + text(Rec.KindName) + text(Rec.ParamA) + text(Rec.ParamB);
  return kFrameBytes + texts + 6 * int64_t{Rec.Width} * Rec.Height;
}

// ---- provider, rectangles, frames, chips ----

TSpriteProvider::TSpriteProvider() : TSpriteProvider(platform::ProgramFolder()) {}

TSpriteProvider::TSpriteProvider(std::string BaseFolder)
    : FTables(std::make_unique<TAlphaBitmapColorTable>()), FBaseFolder(std::move(BaseFolder)) {
  // A folder of this system: a "\" at its end is part of its name.
  while (FBaseFolder.size() > 1 && FBaseFolder.back() == '/') FBaseFolder.pop_back();
}

const TSpriteFrameRect& TSpriteFrameRects::Items(int Index) const {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return FItems[static_cast<size_t>(Index)];
}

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
  Image = Bitmap->Image.get();
  Mask = Bitmap->Mask.get();
}

void CopyFromSheet(TSpriteFrame& Frame, const TBitmap& Sheet, const TBitmap& SheetMask, int SheetX, int SheetY) {
  auto copy = [&](const TBitmap& from, TBitmap* to) {
    if (!to) return;
    for (int y = 0; y < to->Height(); ++y) {
      int64_t sy = static_cast<int64_t>(SheetY) + y;
      if (sy < 0 || sy >= from.Height()) continue;
      // The columns of this row that lie on the sheet.
      int64_t x0 = std::max<int64_t>(0, -static_cast<int64_t>(SheetX));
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
  if (FOwner) FOwner->ChipsChanged();
  return FFrames.back().get();
}

void TSpriteChip::Clear() {
  FFrames.clear();
  if (FOwner) FOwner->ChipsChanged();
}

const std::string& TSpriteChip::Name() const {
  static const std::string none;
  return FFrames.empty() ? none : FFrames.front()->Name;
}

std::shared_ptr<TSpriteChips> TSpriteChip::KeepSet() const {
  return FOwner ? FOwner->weak_from_this().lock() : nullptr;
}

// ---- chip sets ----

TSpriteChips::TSpriteChips(const TSpriteProvider* Provider) : FProvider(Provider) {}

TSpriteChips::~TSpriteChips() { ReleaseBytes(); }

int64_t TSpriteChips::HeldBytes() { return heldBytes.load(); }

void TSpriteChips::Charge(int64_t Bytes) {
  if (Bytes > kMaxChipSetBytes - FLoadedBytes) throw ESpriteError();
  if (heldBytes.fetch_add(Bytes) + Bytes > kMaxHeldChipSetBytes) {
    heldBytes.fetch_sub(Bytes);
    throw ESpriteError();
  }
  FLoadedBytes += Bytes;
}

void TSpriteChips::ReleaseBytes() {
  heldBytes.fetch_sub(FLoadedBytes);
  FLoadedBytes = 0;
}

TSpriteChip* TSpriteChips::ChipByName(std::string_view Name) const {
  int i = IndexOfChip(Name);
  return i < 0 ? nullptr : FChips[static_cast<size_t>(i)].get();
}

const TSpriteChips::TNamePlaces* TSpriteChips::Places(std::string_view Name) const {
  if (!FIndexValid) {
    FIndex.clear();
    for (size_t i = 0; i < FChips.size(); ++i) {
      const TSpriteChip& chip = *FChips[i];
      if (chip.FrameCount() == 0) continue;
      const int at = static_cast<int>(i);
      TNamePlaces& first = FIndex.try_emplace(chip.Name()).first->second;
      if (first.FirstChip < 0) first.FirstChip = at;
      // The frames of a loaded chip share its name; one made in code may mix names.
      const std::string* last = nullptr;
      for (int f = 0; f < chip.FrameCount(); ++f) {
        const std::string& name = chip.GetFrame(f)->Name;
        if (last && *last == name) continue;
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

bool TSpriteChips::LoadFromFile(const std::string& FileName) {
  if (LowerAscii(platform::ExtractFileExt(FileName)) != ".spr") return false;
  if (!FProvider) return false;  // frames are made with the provider's tables
  const std::string base = platform::ChangeFileExt(FileName, "");
  EndLoad();

  bool read = ReadTextLines(FileName, FLines);
  if (read) {
    if (platform::FileExists(base + ".rct"))
      read = ReadTextLines(base + ".rct", FRectLines);
    else
      FRectLines.clear();
  }
  if (!read) {
    EndLoad();
    return false;
  }

  // Only the first image that exists is tried; a ".png" is found but not
  // decoded. One larger than the game reads is no missing picture but a
  // damaged set.
  auto firstImage = [&](const std::string& stem) -> std::unique_ptr<TBitmap> {
    for (const char* ext : {".spb", ".bmp", ".png", ".jpg"})
      if (platform::FileExists(stem + ext)) {
        bool tooLarge = false;
        auto image = LoadImageFile(stem + ext, &tooLarge);
        if (tooLarge) {
          EndLoad();
          throw ESpriteError();
        }
        return image;
      }
    return nullptr;
  };
  FSheet = firstImage(base);
  FSheetMask = firstImage(base + "_Mask");
  if (!FSheet) {
    EndLoad();
    return false;
  }
  if (!FSheetMask) {
    // No mask: the sheet's top-left colour is transparent.
    FSheetMask = CreateBitmap24(FSheet->Width(), FSheet->Height());
    MakeColorKeyMask(GetPixelSafe(0, 0, *FSheet), *FSheet, *FSheetMask);
  }

  struct EndGuard {
    TSpriteChips* self;
    ~EndGuard() { self->EndLoad(); }
  } guard{this};
  ParseChips();
  ParseRects();
  return true;
}

void TSpriteChips::ParseChips() {
  std::string name;
  TSpriteChip* chip = nullptr;
  int counter = 0;
  const int64_t budget = std::max(kChipSetPixelsPerSheetPixel * FSheet->Width() * FSheet->Height(), kMinChipSetPixels);
  int64_t pixels = 0;
  try {
    for (const std::string& line : FLines) {
      SpriteChipRec rec = ParseSpriteChipLine(line);
      pixels += int64_t{rec.Width} * rec.Height;
      if (pixels > budget) throw ESpriteError();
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
  } catch (const ESpriteError&) {
    throw;
  } catch (const std::exception&) {
    throw ESpriteError();
  }
}

void TSpriteChips::ParseRects() {
  std::string name;
  bool haveName = false;
  int chipIndex = -1;
  int frameNumber = 0;
  TSpriteFrame* frame = nullptr;
  try {
    for (const std::string& line : FRectLines) {
      SpriteFrameRectRec rec = ParseSpriteFrameRectLine(line);
      bool newName = !haveName || rec.Name != name;
      if (newName) {
        chipIndex = IndexOfChipWithFrame(rec.Name);
        if (chipIndex < 0) throw ESpriteError();
        name = rec.Name;
        haveName = true;
      }
      if (newName || !frame || rec.Frame != frameNumber) {
        frame = Chips(chipIndex)->GetFrame(rec.Frame);
        frameNumber = rec.Frame;
      }
      Charge(kFrameRectBytes);
      frame->Rects.Add(TSpriteFrameRect{rec.Kind, rec.Left, rec.Top, rec.Right, rec.Bottom});
    }
  } catch (const ESpriteError&) {
    throw;
  } catch (const std::exception&) {
    throw ESpriteError();
  }
}
