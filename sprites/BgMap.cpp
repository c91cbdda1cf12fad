/*
 * Keeps grids of animated cells, draws the part of a grid that overlaps its owner screen, fills a
 * grid from a map text and its chip set, and tests points against the rectangles of a cell's
 * frame. A load runs in a fixed order: chip set, header, palette, cell codes. Each step uses what
 * the one before it produced, as codes resolve through the palette to chip indexes and then to
 * chip pointers. Cells hold plain pointers into the map's chip set, so they must drop them before
 * that set is replaced or destroyed. Cols, Rows and the cell list must also change together, since
 * drawing computes its indexes from the two counts.
 */
#include "sprites/BgMap.h"

#include <algorithm>
#include <stdexcept>

#include "framework/TextFormat.h"
#include "platform/Cp932.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"
#include "sprites/SpriteScreen.h"

namespace {
[[noreturn]] void ListIndexError(int Index) {
  throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

constexpr const char* kBadMap = "マップ定義ファイルが不正です";
constexpr int kPaletteSize = 65536;

// The load's error when the map file itself is at fault.
std::string MapFault(const std::string& MapFile, const std::string& Cause) {
  return platform::ExtractFileName(MapFile) + " could not be read as a map: " + Cause;
}

// "line 3": a line of the map text by its index.
std::string LineNumber(size_t Index) { return "line " + std::to_string(Index + 1); }
}  // namespace

// ---- TBgCell ----

TBgCell::TBgCell(const TSpriteProvider* Provider) : TSpriteScreenItem(Provider) {}

// Frame is cleared because it may point into the old chip; the next draw fetches it again. With a
// null chip the reset does nothing, so the animation state stays as it was until a chip is set.
void TBgCell::SetChip(TSpriteChip* NewChip) {
  Chip = NewChip;
  HasChip = Chip ? 1 : 0;
  Frame = nullptr;
  ResetAnimation();
}

void TBgCell::ResetAnimation() {
  if (HasChip == 1 && Chip) ResetAnimationOf(*Chip);
}
void TBgCell::LoadFrameWait() {
  if (HasChip == 1 && Chip) LoadFrameWaitOf(*Chip);
}
void TBgCell::TickFrame() {
  if (HasChip == 1 && Chip) TickFrameOf(*Chip);
}
void TBgCell::StepFrame() {
  if (HasChip == 1 && Chip) StepFrameOf(*Chip);
}
void TBgCell::Animate() {
  if (HasChip == 1 && Chip) AnimateOf(*Chip);
}

void TBgCell::Draw(int X, int Y, TBitmap*, TAlphaBitmap& Target) {
  if (Visible != 1 || HasChip != 1 || !Chip || !Target.Image) return;
  Frame = Chip->GetFrame(FrameIndex);
  if (!Frame->Bitmap) return;
  // The bitmap belongs to the chip and is shared by every cell showing this frame, so the cell's
  // blend and opacity have to be written right before each draw.
  Frame->Bitmap->Additive = AddBlend;
  Frame->Bitmap->Opacity = Alpha;
  // The hot spot lands on (X, Y): with X = 100 and HotX = 6 the bitmap's left edge is at 94.
  // Negating in 64 bits keeps the lowest 32-bit value from overflowing.
  Frame->Bitmap->Draw(SumPos(X, -int64_t{Frame->HotX}), SumPos(Y, -int64_t{Frame->HotY}), *Target.Image);
}

void TBgCell::Detach() {
  HasChip = 0;
  Chip = nullptr;
  Frame = nullptr;
}

// ---- TBGScreen ----

TBGScreen::TBGScreen(const TSpriteProvider* Provider) : TSpriteScreenItem(Provider) { BuildCells(); }

TBGScreen::TBGScreen(const TSpriteProvider* Provider, int32_t NewCols, int32_t NewRows, int32_t NewCellWidth,
                     int32_t NewCellHeight)
    : TSpriteScreenItem(Provider) {
  // Only the counts are clamped. The cell size is taken as given, and Draw skips a grid whose cell
  // width or height is below 1.
  Cols = std::clamp(NewCols, 0, kBgMapMaxCols);
  Rows = std::clamp(NewRows, 0, kBgMapMaxRows);
  CellWidth = NewCellWidth;
  CellHeight = NewCellHeight;
  BuildCells();
}

TBGScreen::~TBGScreen() {
  Detach();
  DetachCells();
  FreeCells();
}

void TBGScreen::BuildCells() {
  FreeCells();
  // A negative count is taken as 0 and gives an empty grid. Existing cells are destroyed first, so
  // pointers got from CellAt or CellByIndex don't survive a rebuild.
  const int n = std::max(0, Cols) * std::max(0, Rows);
  Cells.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) Cells.push_back(std::make_unique<TBgCell>(Provider));
}

void TBGScreen::FreeCells() { Cells.clear(); }

void TBGScreen::DetachCells() {
  for (auto& c : Cells) c->Detach();
}

TBgCell* TBGScreen::CellByIndex(int Index) const {
  if (Index < 0 || Index >= CellCount()) ListIndexError(Index);
  return Cells[static_cast<size_t>(Index)].get();
}

TBgCell* TBGScreen::CellAt(int Col, int Row) const {
  // Each coordinate is checked on its own: (Cols, -1) must not find a cell.
  if (Col < 0 || Col >= Cols || Row < 0 || Row >= Rows) ListIndexError(Col + Row * Cols);
  return CellByIndex(Col + Row * Cols);
}

// The result is not checked against the grid, and OffsetX and OffsetY are not subtracted. With
// 12-pixel cells, X = 25 gives column 2, but X = -5 gives column 0 just as X = 5 does, so a caller
// that cares must test for negative pixels itself.
TPoint TBGScreen::PixelToCell(int X, int Y) const {
  return {CellWidth != 0 ? X / CellWidth : 0, CellHeight != 0 ? Y / CellHeight : 0};
}

void TBGScreen::AnimateCells() {
  for (auto& c : Cells) c->Animate();
}

void TBGScreen::DrawTo(TBitmap* HiRes, TAlphaBitmap& Target) { Draw(0, 0, HiRes, Target); }

void TBGScreen::Draw(int X, int Y, TBitmap* HiRes, TAlphaBitmap& Target) {
  if (Visible == 0 || !Owner || CellWidth < 1 || CellHeight < 1) return;
  // In 64 bits: the offsets and the owner's size are the game's to choose.
  const int64_t ox = int64_t{OffsetX} + X, oy = int64_t{OffsetY} + Y;
  // First and last visible cell, before clamping to the grid. With 12-pixel cells, ox = -30 and an
  // owner 320 wide, c0 = 30 / 12 = 2 and c1 = 349 / 12 = 29: column 2 starts at -6 and column 29
  // at 318, so both are partly visible.
  int64_t c0 = -ox / CellWidth, r0 = -oy / CellHeight;
  int64_t c1 = (int64_t{Owner->Width} - ox - 1) / CellWidth;
  int64_t r1 = (int64_t{Owner->Height} - oy - 1) / CellHeight;
  if (c0 < 0) c0 = 0;
  if (r0 < 0) r0 = 0;
  if (c1 >= Cols) c1 = Cols - 1;
  if (r1 >= Rows) r1 = Rows - 1;
  // A grid without columns or rows ends here too, as its c1 or r1 has just become -1.
  if (c0 >= Cols || r0 >= Rows || c1 < 0 || r1 < 0) return;
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c)
      Cells[static_cast<size_t>(c + r * Cols)]->Draw(static_cast<int>(ox + CellWidth * c),
                                                     static_cast<int>(oy + CellHeight * r), HiRes, Target);
}

void TBGScreen::Detach() { LeaveOwner(); }

// ---- TBgMap ----

TBgMap::TBgMap(const TSpriteProvider* Provider, int32_t NewCellWidth, int32_t NewCellHeight, int32_t NewCols,
               int32_t NewRows)
    : TBGScreen(Provider, NewCols, NewRows, NewCellWidth, NewCellHeight),
      Chips(std::make_shared<TSpriteChips>(Provider)) {
  // The palette is read only by a load, which makes it blank first: 65536
  // items made here for each of the scene's four layers would take a
  // twentieth of the game's start.
}

// The base destructor detaches the cells as well, but it runs only after the member Chips has been
// destroyed.
TBgMap::~TBgMap() {
  // The cells point into the map's chip set: they let go first.
  DetachCells();
}

int TBgMap::FindLine(const std::string& Text) const { return FindMapLine(Lines, Text); }

void TBgMap::ResetPalette() { Palette.assign(kPaletteSize, TBgMapPaletteItem{}); }

void TBgMap::FreePalette() {
  Palette.clear();
  // Clearing alone would keep the storage of all 65536 entries; this asks for it to be given back.
  Palette.shrink_to_fit();
}

// The pointer refers into Palette itself, so it must not be kept past FreePalette or another load.
TBgMapPaletteItem* TBgMap::PaletteItem(int32_t Code) {
  if (Code < 0 || static_cast<size_t>(Code) >= Palette.size()) return nullptr;
  return &Palette[static_cast<size_t>(Code)];
}

void TBgMap::ClearCellChips() {
  for (auto& c : Cells) c->SetChip(nullptr);
}

bool TBgMap::LoadFromFile(const std::string& MapFile, const std::string& ChipFile) {
  return LoadFromFileEx(MapFile, ChipFile, true);
}

// Turns each outcome of LoadSteps into a result plus LoadError. Faults arrive either as false with
// the text already set or as an exception, whose text gets the map file's name here.
bool TBgMap::LoadFromFileEx(const std::string& MapFile, const std::string& ChipFile, bool FreePaletteAfter) {
  IntegrityValue = 0;
  LoadError.clear();
  bool ok = false;
  try {
    ok = LoadSteps(MapFile, ChipFile, FreePaletteAfter);
  } catch (const ESpriteError& e) {
    // A palette line (the chip set's own errors are taken in LoadSteps).
    LoadError = MapFault(MapFile, e.Detail().empty() ? e.what() : e.Detail());
  } catch (const std::exception& e) {
    LoadError = MapFault(MapFile, e.what());
  }
  // LoadSteps drops the text only when it succeeds; this covers the failed and thrown exits.
  Lines.clear();
  if (ok)
    LoadError.clear();
  else if (LoadError.empty())
    LoadError = MapFault(MapFile, "it could not be read");
  return ok;
}

// Replaces the map in place with no rollback: a failure in the cell data, for example, leaves the
// new chip set, the new grid size and the cells filled so far.
bool TBgMap::LoadSteps(const std::string& MapFile, const std::string& ChipFile, bool FreePaletteAfter) {
  auto failed = [&](std::string Why) {
    LoadError = std::move(Why);
    return false;
  };
  // The chip set. The cells let go of the old chips before the old set goes,
  // and a sprite that still shows one of them keeps that set alive.
  const std::string chipFile = platform::ChangeFileExt(ChipFile.empty() ? MapFile : ChipFile, ".spr");
  const std::string ofMap = "the chip set of " + platform::ExtractFileName(MapFile) + ": ";
  ClearCellChips();
  Chips = std::make_shared<TSpriteChips>(Provider);
  try {
    if (!Chips->LoadFromFile(chipFile)) return failed(ofMap + Chips->LoadError());
  } catch (const ESpriteError& e) {
    return failed(ofMap + (e.Detail().empty() ? std::string(e.what()) : e.Detail()));
  }

  if (!platform::FileExists(MapFile)) {
    // Even without a map file the palette is left blank and full-sized, so PaletteItem finds
    // entries instead of giving null.
    ResetPalette();
    return failed(MapFault(MapFile, platform::UnreadableFileCause(MapFile, platform::kMaxTextFileBytes)));
  }
  if (!platform::ReadTextLines(MapFile, Lines))
    return failed(MapFault(MapFile, platform::UnreadableFileCause(MapFile, platform::kMaxTextFileBytes)));

  // Header.
  std::string why;
  std::optional<BgMapHeader> header = ReadBgMapHeader(Lines, &why);
  if (!header) return failed(MapFault(MapFile, why));
  CellWidth = header->CellWidth;
  CellHeight = header->CellHeight;
  Cols = header->Cols;
  Rows = header->Rows;
  // Must directly follow the new Cols and Rows, because Draw indexes Cells by them without a
  // bounds check.
  BuildCells();

  // Palette.
  std::optional<BgMapSection> palette = FindMapSection(Lines, "<PALETTE>", "</PALETTE>");
  if (!palette) return failed(MapFault(MapFile, "there is no <PALETTE> line"));
  ResetPalette();
  for (size_t i = palette->First; i < palette->Last; ++i) {
    const bool good = ForEachBgMapPalettePair(
        Lines[i],
        [&](std::string_view Name, int32_t Code) {
          // Code is used as an index unchecked, so the pair reader must deliver only 0 to 65535. A
          // repeated code overwrites the earlier entry, yet both pairs count in IntegrityValue.
          TBgMapPaletteItem& item = Palette[static_cast<size_t>(Code)];
          item.ChipName = Name;
          // A name the chip set lacks is no error yet; the load fails only if a cell uses the
          // code.
          item.ChipIndex = Chips->IndexOfChipWithFrame(Name);
          ++IntegrityValue;
        },
        &why);
    if (!good) throw ESpriteError(kBadMap, LineNumber(i) + ": " + why);
  }

  // Data.
  std::optional<BgMapSection> data = FindMapSection(Lines, "<DATA>", "</DATA>");
  if (!data) return failed(MapFault(MapFile, "there is no <DATA> line"));
  ClearCellChips();
  size_t cell = 0;
  std::vector<int32_t> codes;
  for (size_t i = data->First; i < data->Last; ++i) {
    codes.clear();
    ParseBgMapDataLine(Lines[i], codes);
    for (int32_t code : codes) {
      // Codes of empty cells are added too. Two palette pairs and the codes 1, 1 and 2 give 2 + 4
      // = 6; the unsigned sum wraps on overflow.
      IntegrityValue += static_cast<uint32_t>(code);
      if (cell >= Cells.size())
        return failed(MapFault(MapFile, LineNumber(i) + ": more cell codes than the " + std::to_string(Cols) +
                                            " x " + std::to_string(Rows) + " cells"));
      // Codes from kBgMapEmptyCode up leave the cell without a chip but still use up its place.
      if (code < kBgMapEmptyCode) {
        const TBgMapPaletteItem& item = Palette[static_cast<size_t>(code)];
        if (item.ChipIndex < 0) {
          const std::string shown = Format("%.4x", {code});
          return failed(MapFault(
              MapFile, LineNumber(i) + ": the cell code " + shown +
                           (item.ChipName.empty() ? " has no palette entry"
                                                  : " names the chip " + QuotedForMessage(item.ChipName) + ", which " +
                                                        platform::ExtractFileName(chipFile) + " does not hold")));
        }
        Cells[cell]->SetChip(Chips->Chips(item.ChipIndex));
      }
      // Cells fill row by row regardless of where the text lines break: with 30 columns, cell 31
      // is column 1 of row 1. If the codes run out early, the remaining cells stay empty.
      ++cell;
    }
  }

  Lines.clear();
  if (FreePaletteAfter) FreePalette();
  return true;
}

bool HitFrameRect(const TPoint& P, const TBgCell* Cell, int32_t Kind, int X, int Y, TRect& R) {
  if (!Cell || Cell->Visible == 0 || Cell->HasChip != 1 || !Cell->Chip) return false;
  // Taken from FrameIndex rather than Cell->Frame, which is null until the cell has been drawn
  // with its chip.
  const TSpriteFrame* frame = Cell->Chip->GetFrame(Cell->FrameIndex);
  for (int i = 0; i < frame->Rects.Count(); ++i) {
    const TSpriteFrameRect& r = frame->Rects.Items(i);
    if (r.Kind != Kind) continue;
    // Rectangles are stored relative to the hot spot: with X = 50, a Left of -6 and a Right of 6
    // become 44 and 56. Where several match, the first in list order wins.
    const TRect abs{SumPos(X, r.Left), SumPos(Y, r.Top), SumPos(X, r.Right), SumPos(Y, r.Bottom)};
    if (PointInRect(P.X, P.Y, abs)) {
      R = abs;
      return true;
    }
  }
  return false;
}
