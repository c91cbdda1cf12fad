/*
 * Answers what stands on a cell of the stage grid and keeps the list of movers in play. A terrain
 * question goes from the cell through CellOf, which checks the bounds, to ShownFrame and ends in a
 * comparison of kind names, so renaming a frame or clearing a chip changes the next answer. The
 * movers are borrowed pointers whose Board field is kept in step with the list. The depth sort
 * reorders that same list, so an index holds only until the next sort.
 */
#include "game/GeltoBoard.h"

#include <exception>

#include "framework/PavikSort.h"
#include "framework/SceneProtocol.h"
#include "game/Mover.h"
#include "game/StageActors.h"
#include "sprites/BgMap.h"

namespace {

bool NameIs(const TSpriteFrame* F, const char* Name) { return F && F->KindName == Name; }

bool IsObstacleName(const TSpriteFrame* F) {
  return NameIs(F, "block") || NameIs(F, "wall") || NameIs(F, "firepole1");
}

// Null stands for a missing layer, a cell outside it and a read that throws alike, so the lookups
// built on this need no bounds check of their own.
TBgCell* CellOf(const TBgMap* Layer, const TPoint& Cell) {
  if (!Layer) return nullptr;
  if (Cell.X < 0 || Cell.Y < 0 || Cell.X >= Layer->GetCols() || Cell.Y >= Layer->GetRows())
    return nullptr;
  try {
    return Layer->CellAt(Cell.X, Cell.Y);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

TGeltoBoard::~TGeltoBoard() { ClearMovers(); }

void TGeltoBoard::PixelToCell(const TPoint& P, TPoint& Cell) const {
  // C++ division truncates towards zero, as the board always did.
  Cell = {(P.X - OriginX) / CellWidth, (P.Y - OriginY) / CellHeight};
}

void TGeltoBoard::CellToPixel(const TPoint& Cell, TPoint& P) const {
  P = {Cell.X * CellWidth + OriginX, Cell.Y * CellHeight + OriginY};
}

void TGeltoBoard::AddMover(TMover* M) {
  if (!M) return;
  Movers.push_back(M);
  M->Board = this;
}

void TGeltoBoard::RemoveMover(int32_t ID) {
  int i = IndexOfMoverID(ID);
  if (i < 0) return;
  // This must come before the erase, which moves the next mover into slot i.
  Movers[static_cast<size_t>(i)]->Board = nullptr;
  Movers.erase(Movers.begin() + i);
}

void TGeltoBoard::ClearMovers() {
  // Writes to each listed mover, so a mover has to leave the list before it is destroyed.
  for (TMover* m : Movers) m->Board = nullptr;
  Movers.clear();
}

int TGeltoBoard::IndexOfMoverID(int32_t ID) const {
  for (size_t i = 0; i < Movers.size(); ++i)
    if (Movers[i]->ID == ID) return static_cast<int>(i);
  return -1;
}

TMover* TGeltoBoard::FindMoverByID(int32_t ID) const {
  int i = IndexOfMoverID(ID);
  return i < 0 ? nullptr : Movers[static_cast<size_t>(i)];
}

TMover* TGeltoBoard::GetMover(int Index) const {
  if (Index < 0 || Index >= MoverCount()) throw EListError(Index);
  return Movers[static_cast<size_t>(Index)];
}

TMover* TGeltoBoard::FindPlayer() const {
  for (size_t i = 0; i < Movers.size(); ++i)
    if (Movers[i]->HandleMessage(msgIsPlayer)) return Movers[i];
  return nullptr;
}

TMover* TGeltoBoard::FindBigBall() const {
  for (size_t i = 0; i < Movers.size(); ++i)
    if (Movers[i]->HandleMessage(msgIsBigBall)) return Movers[i];
  return nullptr;
}

TMover* TGeltoBoard::FindBigBallByID(int32_t ID) const {
  for (size_t i = 0; i < Movers.size(); ++i)
    if (Movers[i]->HandleMessage(msgIsBigBall) && Movers[i]->ID == ID) return Movers[i];
  return nullptr;
}

void TGeltoBoard::GetPlayerCell(TPoint& Cell) const {
  TMover* player = FindPlayer();
  if (!player || player->Visible != 1) {
    // This cell fails the bounds check in CellOf, so a terrain test on it finds no frame.
    Cell = {-1, -1};
    return;
  }
  TPoint p;
  player->GetHitPosition(p);
  PixelToCell(p, Cell);
}

TSpriteFrame* TGeltoBoard::ShownFrame(const TBgMap* Layer, const TPoint& Cell) {
  TBgCell* cell = CellOf(Layer, Cell);
  if (!cell || !cell->HasChip || !cell->Chip) return nullptr;
  try {
    return cell->Chip->GetFrame(cell->FrameIndex);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Reads frame 0 whatever the cell's FrameIndex is, so a marker is recognised at any point of its
// animation.
TSpriteFrame* TGeltoBoard::FirstFrame(const TBgMap* Layer, const TPoint& Cell) {
  TBgCell* cell = CellOf(Layer, Cell);
  if (!cell || !cell->HasChip || !cell->Chip || cell->Chip->FrameCount() < 1) return nullptr;
  try {
    return cell->Chip->GetFrame(0);
  } catch (const std::exception&) {
    return nullptr;
  }
}

int TGeltoBoard::CellIsGround(const TPoint& Cell) const {
  const TSpriteFrame* f = ShownFrame(LotusLayer, Cell);
  return (NameIs(f, "GR") || NameIs(f, "HS1")) ? 1 : 2;
}

// A cell outside the layers has no frame and so counts as free; FindLandingCell limits its own
// steps for that reason.
int TGeltoBoard::CellObstacle(const TPoint& Cell) const {
  if (IsObstacleName(ShownFrame(ObjectLayer, Cell))) return 4;
  if (NameIs(ShownFrame(LotusLayer, Cell), "wall")) return 4;
  return 0;
}

// Stricter than CellIsGround: "HS1" is ground there but not walkable here.
bool TGeltoBoard::CellIsEnemyWalkable(const TPoint& Cell) const {
  if (!NameIs(ShownFrame(LotusLayer, Cell), "GR")) return false;
  return !IsObstacleName(ShownFrame(ObjectLayer, Cell));
}

bool TGeltoBoard::CellIsEnemySwimmable(const TPoint& Cell) const {
  if (!NameIs(ShownFrame(WaterLayer, Cell), "water")) return false;
  return !IsObstacleName(ShownFrame(ObjectLayer, Cell));
}

void TGeltoBoard::FindLandingCell(const TPoint& From, uint8_t Dir, TPoint& Cell,
                                  int& Distance) const {
  Cell = From;
  int dx = 0, dy = 0;
  int steps = 0;
  const int cols = LotusLayer ? LotusLayer->GetCols() : 0;
  const int rows = LotusLayer ? LotusLayer->GetRows() : 0;
  switch (Dir) {
    case dirLeft: dx = -1; steps = From.X; break;
    case dirUp: dy = -1; steps = From.Y; break;
    // Counts the cells left before the edge: with 20 columns and From.X at 17 it is 2, for columns
    // 18 and 19.
    case dirRight: dx = 1; steps = cols - 1 - From.X; break;
    case dirDown: dy = 1; steps = rows - 1 - From.Y; break;
    default: return;
  }
  for (int n = 1; n <= steps; ++n) {
    const TPoint c{From.X + dx * n, From.Y + dy * n};
    // Tested before the ground, so a block standing on a "GR" cell stops the jump instead of
    // becoming its target.
    if (CellObstacle(c) == 4) {
      Distance = 0;
      return;
    }
    if (CellIsGround(c) == 1) {
      Cell = c;
      // The nearest ground wins: from column 5 to the right, with 6 and 7 not ground and 8 ground,
      // Cell.X is 8 and Distance is -3.
      Distance = -n;
      return;
    }
  }
}

bool TGeltoBoard::PointHitsLayerRects(const TPoint& P, TBgMap* Layer, TRect& R, int Key) const {
  if (!Layer) return false;
  bool hit = false;
  for (int r = 0; r < ScanRows; ++r) {
    for (int c = 0; c < ScanCols; ++c) {
      TBgCell* cell = CellOf(Layer, {c, r});
      if (!cell) continue;
      TRect found;
      // The rectangle is placed by the layer's own cell size, not the board's, but from the
      // board's origin.
      if (HitFrameRect(P, cell, Key, c * Layer->CellWidth + OriginX,
                       r * Layer->CellHeight + OriginY, found)) {
        R = found;
        hit = true;
        break;  // the first column that hits ends the row
      }
    }
  }
  return hit;
}

void TGeltoBoard::PlaceSmallBalls(TBgMap* Layer, const std::string& Marker) {
  // Both counts restart even when there is no layer to place from.
  SmallBallsPlaced = 0;
  SmallBallsCollected = 0;
  if (!Layer) return;
  for (int r = 0; r < Layer->GetRows(); ++r) {
    for (int c = 0; c < Layer->GetCols(); ++c) {
      const TSpriteFrame* f = FirstFrame(Layer, {c, r});
      if (!f || f->KindName != Marker) continue;
      for (size_t i = 0; i < Movers.size(); ++i) {
        TMover* m = Movers[i];
        if (m->TypeCode != 4) continue;
        auto* ball = dynamic_cast<TSmallBallPlacement*>(m);
        // A ball that refuses leaves the cell to the next one in the list; a cell that none
        // accepts is not counted.
        if (ball && ball->Place(c, r)) {
          ++SmallBallsPlaced;
          break;
        }
      }
    }
  }
}

int64_t TGeltoBoard::CompareDepth(const TMover& A, const TMover& B) {
  TPoint a, b;
  A.GetHitPosition(a);
  B.GetHitPosition(b);
  // 32-bit arithmetic as the board always computed it; it wraps instead of
  // overflowing far off the playfield.
  auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  // The weights rank y over bias over x while bias and x differences stay below 1000. With A at y
  // 101 and B at y 100, a bias difference of 5 and an x difference of 40 give -1000000 + 5000 + 40
  // = -994960, so A still goes first. A y difference beyond 2147 wraps the sign.
  const uint32_t v = (u(b.Y) - u(a.Y)) * 1000000u + (u(A.DepthBias) - u(B.DepthBias)) * 1000u +
                     (u(a.X) - u(b.X));
  return static_cast<int32_t>(v);
}

void TGeltoBoard::SortMoversByDepth() {
  PavikQuickSort(Movers, [](const TMover& a, const TMover& b) { return CompareDepth(a, b); });
  for (size_t i = 0; i < Movers.size(); ++i) Movers[i]->SetDrawOrder(static_cast<int32_t>(i) + 20);
  // A separate pass, so an adjustment that looks at another mover's draw order finds this sort's
  // value there.
  for (size_t i = 0; i < Movers.size(); ++i) Movers[i]->AdjustDrawOrder();
}

void TGeltoBoard::ReleaseObstacleCell(const TPoint& Cell) {
  if (TBgCell* cell = CellOf(ObjectLayer, Cell)) cell->SetChip(nullptr);
}

void TGeltoBoard::SetGroundCellName(const TPoint& Cell, const std::string& Name) {
  // The name belongs to the frame, not the cell, so other cells showing the same frame object
  // change with it.
  if (TSpriteFrame* f = ShownFrame(LotusLayer, Cell)) f->KindName = Name;
}
