#pragma once
// The stage's logical grid: cells of 12 x 12 pixels whose cell (0, 0) starts
// at the board origin, references to the four map layers of the stage, the
// movers that take part in play (not owned), terrain questions answered from
// the kind names of the chips on the layers, the player and big-ball lookups,
// the small balls' placement and the depth sort of every frame.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/BasicGames.h"
#include "sprites/PavikGraphics.h"

class TBgMap;
class TMover;
class TSpriteFrame;

class TGeltoBoard {
 public:
  TGeltoBoard() = default;
  TGeltoBoard(const TGeltoBoard&) = delete;
  TGeltoBoard& operator=(const TGeltoBoard&) = delete;
  // Every mover forgets the board.
  ~TGeltoBoard();

  TBgMap* LotusLayer = nullptr;   // the ground layer again; the terrain tests read it
  TBgMap* MarkerLayer = nullptr;  // ball markers ("TP", "PP", "BP")
  int32_t OriginX = 0;            // playfield pixel of cell (0, 0)
  int32_t OriginY = 0;
  std::vector<TMover*> Movers;    // not owned
  int32_t CellWidth = 12;
  int32_t CellHeight = 12;
  int32_t ScanCols = 20;          // the cells PointHitsLayerRects walks
  int32_t ScanRows = 20;
  int32_t SmallBallsPlaced = 0;
  int32_t SmallBallsCollected = 0;
  TBgMap* WaterLayer = nullptr;
  TBgMap* GroundLayer = nullptr;
  TBgMap* ObjectLayer = nullptr;

  // Truncating towards zero: (-25, -25) is cell (0, 0) with the origin at -24.
  void PixelToCell(const TPoint& P, TPoint& Cell) const;
  // The cell's top-left pixel.
  void CellToPixel(const TPoint& Cell, TPoint& P) const;

  void AddMover(TMover* M);
  // The mover with that ID leaves the list and forgets the board.
  void RemoveMover(int32_t ID);
  void ClearMovers();
  int IndexOfMoverID(int32_t ID) const;
  TMover* FindMoverByID(int32_t ID) const;
  // The list's index error outside the list.
  TMover* GetMover(int Index) const;
  int MoverCount() const { return static_cast<int>(Movers.size()); }

  TMover* FindPlayer() const;
  TMover* FindBigBall() const;
  TMover* FindBigBallByID(int32_t ID) const;
  // (-1, -1) without a visible player.
  void GetPlayerCell(TPoint& Cell) const;

  // 1 ground ("GR" or "HS1" on the ground layer), 2 anything else.
  int CellIsGround(const TPoint& Cell) const;
  // 4 for a block, wall or fire pillar on the object layer or a wall on the
  // ground layer, else 0.
  int CellObstacle(const TPoint& Cell) const;
  bool CellIsEnemyWalkable(const TPoint& Cell) const;
  bool CellIsEnemySwimmable(const TPoint& Cell) const;
  // The player's jump target from From in Dir; Distance is minus the cells
  // jumped, 0 when an obstacle stops it, untouched when nothing is found.
  void FindLandingCell(const TPoint& From, uint8_t Dir, TPoint& Cell, int& Distance) const;
  // P against the hit rectangles of kind Key of the frames the layer's
  // scanned cells show; R is the hit of the last row that hits.
  bool PointHitsLayerRects(const TPoint& P, TBgMap* Layer, TRect& R, int Key) const;
  // Offers every cell whose chip's first frame has the kind name Marker to the
  // small balls, in list order.
  void PlaceSmallBalls(TBgMap* Layer, const std::string& Marker);
  // Movers lowest on the playfield first, then by depth bias, then by x; each
  // gets its draw order 20, 21, ... and then adjusts it.
  void SortMoversByDepth();
  // The object-layer cell shows nothing from now on.
  void ReleaseObstacleCell(const TPoint& Cell);
  // The frame the ground cell shows is renamed for every terrain test.
  void SetGroundCellName(const TPoint& Cell, const std::string& Name);

  // The frame a layer cell shows now, or null for a cell outside the layer,
  // without a chip or unreadable.
  static TSpriteFrame* ShownFrame(const TBgMap* Layer, const TPoint& Cell);
  // Frame 0 of the cell's chip, or null likewise.
  static TSpriteFrame* FirstFrame(const TBgMap* Layer, const TPoint& Cell);
  // The comparison of the depth sort, negative when A goes first.
  static int64_t CompareDepth(const TMover& A, const TMover& B);
};
