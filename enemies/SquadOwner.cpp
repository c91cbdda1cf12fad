/*
 * Places a squad's controller on its map cell: Added clears Placed, PlaceOwner sets it, and the
 * cells are filled in before MoveToCellAnchor runs.
 */
#include "enemies/SquadOwner.h"

#include "framework/SceneProtocol.h"

TSquadOwner::TSquadOwner(uint8_t Type) {
  Priority = 15;
  HitGroup = hgEnemy;
  TypeCode = Type;
  Gravity = 1.0;
}

void TSquadOwner::Added() {
  TMover::Added();
  Placed = 0;
  SetVisible(0);
}

void TSquadOwner::CellToAnchor(const TPoint& C, TPoint& P) {
  P = CellPixel(C);
  P.X += 6;
  P.Y += 10;
}

bool TSquadOwner::PlaceOwner(int32_t Col, int32_t Row, bool FaceDown) {
  if (Placed == 1) return false;
  HomeCell = {Col, Row};
  Cell = HomeCell;
  TargetCell = HomeCell;
  // Without FaceDown, Heading and Direction keep their earlier values.
  if (FaceDown) {
    Heading = dirDown;
    Direction = dirDown;
  }
  MoveToCellAnchor();
  SetVisible(1);
  Placed = 1;
  return true;
}
