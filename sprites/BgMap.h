#pragma once
// Tile grids and tile maps.
//
// A tile grid (TBGScreen) is a screen item of Cols x Rows animated cells of one
// size; it draws only the cells that overlap its owner screen. A tile map
// (TBgMap) is a grid loaded from a ".map" file with a chip set of its own. The
// game keeps four map layers per stage (water, ground, objects, ball markers)
// and reads the cells' chips and frames to answer terrain questions.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sprites/BgMapFile.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"

// One cell of a grid: an animated chip drawn at the cell's position. Cells
// are not children of any screen; their grid draws them.
class TBgCell : public TSpriteScreenItem, public TChipAnimation {
 public:
  explicit TBgCell(const TSpriteProvider* Provider);

  // Chip := Chip, HasChip := (Chip is not null), then ResetAnimation.
  void SetChip(TSpriteChip* Chip);
  void SetAlpha(int32_t Percent) { Alpha = Percent; }
  // As for sprites; each does nothing while the cell has no chip.
  void ResetAnimation();
  void LoadFrameWait();
  void TickFrame();
  void StepFrame();
  void Animate();

  // Draws the current frame with its hot spot at (X, Y).
  void Draw(int X, int Y, TBitmap* HiRes, TAlphaBitmap& Target) override;
  // A cell drops its chip.
  void Detach() override;

  TSpriteChip* Chip = nullptr;    // not owned
  TSpriteFrame* Frame = nullptr;  // fetched by the last draw
  uint8_t AddBlend = 0;
  int32_t Alpha = 100;
  uint8_t Visible = 1;
  uint8_t HasChip = 0;            // every animation step is skipped without a chip
};

class TBGScreen : public TSpriteScreenItem {
 public:
  explicit TBGScreen(const TSpriteProvider* Provider);
  TBGScreen(const TSpriteProvider* Provider, int32_t Cols, int32_t Rows, int32_t CellWidth, int32_t CellHeight);
  // Leaves its owner, drops every cell's chip and frees the cells.
  ~TBGScreen() override;

  // Frees all cells and makes Cols x Rows new empty ones.
  void BuildCells();
  void FreeCells();
  void DetachCells();

  int32_t GetCols() const { return Cols; }
  int32_t GetRows() const { return Rows; }
  int CellCount() const { return static_cast<int>(Cells.size()); }
  // The list's index error outside the grid.
  TBgCell* CellByIndex(int Index) const;
  TBgCell* CellAt(int Col, int Row) const;
  // (X div CellWidth, Y div CellHeight), truncating toward zero.
  TPoint PixelToCell(int X, int Y) const;
  // Animate of every cell; the game calls it once per frame for water and ground.
  void AnimateCells();

  void DrawTo(TBitmap* HiRes, TAlphaBitmap& Target) override;
  // Draws the cells that overlap the owner screen, row by row.
  void Draw(int X, int Y, TBitmap* HiRes, TAlphaBitmap& Target) override;
  void Detach() override;

  int32_t Cols = 20;
  int32_t Rows = 20;
  int32_t CellWidth = 16;
  int32_t CellHeight = 16;
  int32_t OffsetY = 0;  // the grid origin (cell (0, 0)) in the owner screen
  int32_t OffsetX = 0;
  uint8_t Visible = 1;
  // Cell (Col, Row) is at Col + Row x Cols.
  std::vector<std::unique_ptr<TBgCell>> Cells;
};

// A palette entry of a map load: the chip name of a code and its chip.
struct TBgMapPaletteItem {
  std::string ChipName;
  int32_t ChipIndex = -1;  // -1 = no chip
};

class TBgMap : public TBGScreen {
 public:
  // The game passes 12, 12, 30, 30; a loaded header replaces all four.
  TBgMap(const TSpriteProvider* Provider, int32_t CellWidth, int32_t CellHeight, int32_t Cols, int32_t Rows);
  ~TBgMap() override;

  bool LoadFromFile(const std::string& MapFile, const std::string& ChipFile);
  // Loads the chip set (ChipFile, or MapFile, with the extension ".spr") and
  // the map. Never raises: every fault is a failed load, which leaves the map
  // as far as it got. FreePalette = true frees the palette after a good load.
  bool LoadFromFileEx(const std::string& MapFile, const std::string& ChipFile, bool FreePalette);

  // The first line of the map text equal to Text, -1 when none.
  int FindLine(const std::string& Text) const;
  // 65536 fresh entries (empty name, no chip).
  void ResetPalette();
  void FreePalette();
  // The entry of Code; null outside 0..65535 or while the palette is freed.
  TBgMapPaletteItem* PaletteItem(int32_t Code);
  // SetChip(null) for every cell.
  void ClearCellChips();

  std::vector<TBgMapPaletteItem> Palette;  // code -> chip during a load
  std::shared_ptr<TSpriteChips> Chips;     // the map's own chip set
  std::vector<std::string> Lines;          // the map text during a load
  // Of the last load: palette pairs read plus the sum of all cell codes read.
  uint32_t IntegrityValue = 0;
  // Why the last load failed, naming the file at fault: "Stage1.map could not
  // be read as a map: line 5: ..." or "the chip set of Stage1.map: Bg.rct
  // line 2: ...". Empty after a good load.
  std::string LoadError;

 private:
  bool LoadSteps(const std::string& MapFile, const std::string& ChipFile, bool FreePalette);
};

// The first hit rectangle of kind Kind of the cell's current frame that holds
// P, with the frame's hot spot at (X, Y); false (R unchanged) for no cell, an
// invisible cell, a cell without a chip or no such rectangle.
bool HitFrameRect(const TPoint& P, const TBgCell* Cell, int32_t Kind, int X, int Y, TRect& R);
