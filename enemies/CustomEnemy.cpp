/*
 * Lends derived enemy classes their common machinery: setting up and placing the sprite pair,
 * answering and asking hit tests, reading board cells, turning directions and moving along a
 * straight line. A derived class joins the scene through one of the set-up helpers, then stands on
 * a cell, and from there calls the movement helpers itself. CollectFreeDirections fills
 * DirCandidates and PickFreeDirection draws from it, so the first must run before the second. For
 * a straight move, MoveStart, MoveEnd and MoveSpeed are set first, MoveFrameCount then gives the
 * length, and StepAlongMove turns MoveStep into a position. X and Y hold the place on the ground,
 * while the arc and bounce offsets shift only the drawing.
 */
#include "enemies/CustomEnemy.h"

#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "sound_input/ZaruVU.h"
#include "sprites/PavikGraphics.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {

// Both ends are inclusive, so the area is 13 columns by 10 rows and the longest straight walk
// inside it is 12 steps, below kWalkCap.
constexpr int kPlayLeft = 2, kPlayTop = 2, kPlayRight = 14, kPlayBottom = 11;
constexpr int kCell = 12;
// RandomDirExcept redraws while it hits the excluded direction; a generator
// that kept giving it would otherwise hold the game in the loop.
constexpr int kRedrawCap = 1000;
// No walk inside the play area takes more steps than this; a direction
// without a cell step would otherwise walk on the spot up to any count.
constexpr int kWalkCap = 16;

int Clamp(int V, int Lo, int Hi) { return V < Lo ? Lo : V > Hi ? Hi : V; }

}  // namespace

TCustomEnemy::~TCustomEnemy() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  // The board's list of movers holds plain pointers that NothingBlocksAt walks through, so this
  // object has to leave the list before it is gone.
  if (Board) Board->RemoveMover(ID);
}

void TCustomEnemy::StageStart() { TMover::StageStart(); }

// Both sprites must already exist, as they are used without a test; the callers run
// TMover::Added() first. Without a screen the sprites are still set up but not listed anywhere.
void TCustomEnemy::PutSpritesOnScreen(int32_t ShadowAlpha) {
  Sprite->SetVisible(0);
  Sprite->SetPriority(5);
  Sprite->SetAlpha(100);
  ShadowSprite->SetVisible(0);
  ShadowSprite->SetPriority(6);
  ShadowSprite->SetAlpha(ShadowAlpha);
  if (Osara->Screen) {
    Osara->Screen->AddItem(Sprite.get());
    Osara->Screen->AddItem(ShadowSprite.get());
  }
}

void TCustomEnemy::ShowBothSprites(uint8_t Value) {
  Visible = Value;
  if (Sprite) Sprite->SetVisible(Value);
  if (ShadowSprite) ShadowSprite->SetVisible(Value);
}

void TCustomEnemy::DrawOverShadow(int32_t Z) {
  // The call names TMover because derived classes route their own SetDrawOrder through here; a
  // virtual call would come straight back and recurse without end.
  TMover::SetDrawOrder(Z);
  if (ShadowSprite) ShadowSprite->SetPriority(500);
}

void TCustomEnemy::AddHidden(bool AtOrigin) {
  TMover::Added();
  PutSpritesOnScreen(60);
  ArcOffset = {};
  BounceOffset = {};
  SpeedX = 0;
  SpeedY = 0;
  // The position is cleared before the shadow copies it below; the other way round the shadow
  // would stay at the old place.
  if (AtOrigin) {
    X = 0;
    Y = 0;
  }
  Cell = {0, 0};
  TargetCell = {0, 0};
  ShadowX = X;
  ShadowY = Y;
  UpdateSprites();
  Placed = 0;
  SetVisible(0);
}

// The parameter Visible hides the member of the same name, so the last line passes on the caller's
// choice and not the current state. The sprites are moved by UpdateSprites before they are shown,
// so they do not appear at an old position.
void TCustomEnemy::ResetUnplaced(uint8_t Visible, const TVec2& Arc, double ShadowLift) {
  Cell = {0, 0};
  TargetCell = {0, 0};
  ArcOffset = Arc;
  BounceOffset = {};
  ShadowX = X;
  ShadowY = Y - ShadowLift;
  SpeedX = 0;
  SpeedY = 0;
  Sprite->ResetAnimation();
  ShadowSprite->ResetAnimation();
  UpdateSprites();
  Placed = 0;
  SetVisible(Visible);
}

// Leaves Placed and the visibility alone; the caller sets them once the enemy stands.
void TCustomEnemy::StandOnCell(const TPoint& C, const TVec2& Arc) {
  Cell = C;
  // With the target equal to the own cell, no leftover destination from an earlier move survives
  // the placement.
  TargetCell = Cell;
  Heading = dirDown;
  Direction = dirDown;
  // Reads Cell, so it must come after the assignment above and before the shadow takes over X and
  // Y.
  MoveToCellAnchor();
  ArcOffset = Arc;
  BounceOffset = {};
  ShadowX = RoundInt(X);
  ShadowY = RoundInt(Y);
  SpeedX = 0;
  SpeedY = 0;
  if (Sprite) Sprite->ResetAnimation();
  if (ShadowSprite) ShadowSprite->ResetAnimation();
  UpdateSprites();
}

void TCustomEnemy::StageEnd() {
  if (Sprite) Sprite->Detach();
  if (ShadowSprite) ShadowSprite->Detach();
  TMover::StageEnd();
}

// ------------------------------------------------------------ the probes

bool TCustomEnemy::CanStandAt(double PX, double PY) { return NothingBlocksAt(PX, PY, 3, qkObstacle); }

// Moves this enemy to the probed spot for a moment, because the other movers' hit tests read
// position and radius from the object they are given. With radius 3 against an obstacle of radius
// 6, anything up to 9 pixels away blocks, so an obstacle a full cell (12 pixels) off does not.
// Without a board nothing blocks.
bool TCustomEnemy::NothingBlocksAt(double PX, double PY, int32_t Radius, int Key) {
  const double keptX = X, keptY = Y;
  const int32_t keptRadius = HitRadius;
  X = PX;
  Y = PY;
  HitRadius = Radius;
  bool free = true;
  if (Board) {
    for (int i = 0; i < Board->MoverCount(); ++i) {
      TMover* m = Board->GetMover(i);
      int key = Key;
      const int answer = m->HitTest(this, key);
      // The list can contain this enemy too, which would find itself at distance 0 and answer with
      // its own ID; that answer must not count as a block.
      if (answer == -1 || answer == ID) continue;
      TCustomEnemy* e = AsEnemy(m);
      if (e && e->IsNonBlocking()) continue;
      if (m->Visible != 1) continue;
      free = false;
      break;
    }
  }
  // There is no return inside the loop, so these three lines run on both outcomes; an early exit
  // added above would leave the enemy at the probed spot.
  HitRadius = keptRadius;
  X = keptX;
  Y = keptY;
  return free;
}

// Probes one cell, 12 pixels, to each side of the current position. The present Heading is left
// out even when it is free, so a caller that wants to go straight on has to test that itself.
void TCustomEnemy::CollectFreeDirections() {
  struct Probe { uint8_t dir; int allowed; double dx, dy; };
  static constexpr Probe kProbes[] = {
      {dirLeft, 0, -12, 0}, {dirRight, 1, 12, 0}, {dirUp, 2, 0, -12}, {dirDown, 3, 0, 12}};
  DirCandidateCount = 0;
  for (const Probe& p : kProbes) {
    // The index into AllowedDirections is stored in the table, since the order there (left, right,
    // up, down) need not match the values of the direction constants.
    if (AllowedDirections[p.allowed] != 1 || p.dir == Heading) continue;
    if (!CanStandAt(X + p.dx, Y + p.dy)) continue;
    DirCandidates[DirCandidateCount++] = p.dir;
  }
}

// The base places nothing and only reports success; the variant with parameters reports a refusal.
// Classes that can be placed override the one they need.
bool TCustomEnemy::PlaceAt(int32_t /*Col*/, int32_t /*Row*/) { return true; }

bool TCustomEnemy::PlaceAtWithParams(int32_t /*Col*/, int32_t /*Row*/, const std::string& /*ParamA*/,
                                     const std::string& /*ParamB*/) {
  return false;
}

void TCustomEnemy::GetSpritePos(TPoint& P) const {
  if (Sprite) P = {Sprite->X, Sprite->Y};
  else P = {0, 0};
}

// Answers the own ID when the two circles touch or overlap, and -1 otherwise. The comparison
// includes equality: radii 6 and 3 hit at a distance of exactly 9.
int TCustomEnemy::EnemyHitTest(TMover* Other, int Key, bool AcceptEnemy, bool AcceptObstacle,
                               bool AcceptPlayerBody, int32_t BodyRadius) {
  const bool accepted = (AcceptEnemy && Key == hgEnemy) || (AcceptObstacle && Key == qkObstacle) ||
                        (AcceptPlayerBody && Key == qkPlayerBody);
  if (!accepted || !Other || Visible != 1 || Dying != 0) return -1;
  TPoint a, b;
  GetHitPosition(a);
  Other->GetHitPosition(b);
  SavedRadius = HitRadius;
  // The body radius replaces HitRadius only for this one comparison and is undone before
  // returning, so later queries of other kinds see the normal size.
  if (Key == qkPlayerBody) HitRadius = BodyRadius;
  const double d = PointDistance(a.X, a.Y, b.X, b.Y);
  const int answer = d <= static_cast<double>(Other->HitRadius) + HitRadius ? ID : -1;
  HitRadius = SavedRadius;
  return answer;
}

void TCustomEnemy::StartKnockUp() {
  BounceOffset = {};
  BounceVelocity = {0.0, -6.0};
}

// The offset moves before gravity changes the velocity. From StartKnockUp with Gravity 1 it runs
// -6, -11, -15, -18, -20, -21, -21, -20 and so on, and reaches 0 on the 13th call, which returns
// true. Gravity must be above 0, or the enemy never comes down.
bool TCustomEnemy::BounceFrame() {
  BounceOffset.dy += BounceVelocity.dy;
  BounceVelocity.dy += Gravity;
  UpdateSprites();
  return BounceOffset.dy >= 0;
}

bool TCustomEnemy::FallFrame() {
  if (Sprite) Sprite->Animate();
  return BounceFrame();
}

// ------------------------------------------------------------ the grid

bool TCustomEnemy::InPlayArea(const TPoint& C) {
  return C.X >= kPlayLeft && C.X <= kPlayRight && C.Y >= kPlayTop && C.Y <= kPlayBottom;
}

bool TCustomEnemy::IsWalkableCell(const TPoint& C) const {
  // The area test comes first, so the board is not asked about cells outside the play area.
  return InPlayArea(C) && Board && Board->CellIsEnemyWalkable(C);
}

bool TCustomEnemy::IsSwimmableCell(const TPoint& C) const {
  return InPlayArea(C) && Board && Board->CellIsEnemySwimmable(C);
}

bool TCustomEnemy::IsNotLotusCell(const TPoint& C) const {
  // Without a board the frame is null, and the cell then counts as not a leaf.
  const TSpriteFrame* f = Board ? TGeltoBoard::FirstFrame(Board->LotusLayer, C) : nullptr;
  return !f || f->KindName != "HS1";
}

TSpriteChip* TCustomEnemy::ChipOf(const std::shared_ptr<TSpriteChips>& Set, const char* Name) {
  return Set && Name ? Set->ChipByName(Name) : nullptr;
}

// CellToAnchor belongs to the concrete class, so the same cell can give different pixel positions
// for different enemies.
void TCustomEnemy::MoveToCellAnchor() {
  TPoint a;
  CellToAnchor(Cell, a);
  X = a.X;
  Y = a.Y;
}

TPoint TCustomEnemy::CellPixel(const TPoint& C) const {
  // Filled in beforehand as the fallback: without a board, cell (3, 2) gives pixel (36, 24).
  TPoint p{C.X * kCell, C.Y * kCell};
  if (Board) Board->CellToPixel(C, p);
  return p;
}

TPoint TCustomEnemy::PixelCell(const TPoint& P) const {
  TPoint c{0, 0};
  if (Board) Board->PixelToCell(P, c);
  return c;
}

void TCustomEnemy::PlaySound(const char* Name) const {
  if (Osara && Osara->QD) Osara->QD->PlaySound(Name);
}

// ------------------------------------------------------------ directions

void TCustomEnemy::DirToDelta(uint8_t Dir, int& DX, int& DY) {
  const TPoint d = ::DirToDelta(Dir);
  DX = d.X;
  DY = d.Y;
}

// A value that is none of the eight directions gives dirNone, whereas the two mirror functions
// hand such a value back unchanged.
uint8_t TCustomEnemy::OppositeDir(uint8_t Dir) {
  switch (Dir) {
    case dirLeft: return dirRight;
    case dirRight: return dirLeft;
    case dirUp: return dirDown;
    case dirDown: return dirUp;
    case dirUpLeft: return dirDownRight;
    case dirDownRight: return dirUpLeft;
    case dirUpRight: return dirDownLeft;
    case dirDownLeft: return dirUpRight;
    default: return dirNone;
  }
}

// Swaps left and right only; straight up and down have no horizontal part and pass through the
// default.
uint8_t TCustomEnemy::MirrorDirH(uint8_t Dir) {
  switch (Dir) {
    case dirLeft: return dirRight;
    case dirRight: return dirLeft;
    case dirUpLeft: return dirUpRight;
    case dirUpRight: return dirUpLeft;
    case dirDownLeft: return dirDownRight;
    case dirDownRight: return dirDownLeft;
    default: return Dir;
  }
}

uint8_t TCustomEnemy::MirrorDirV(uint8_t Dir) {
  switch (Dir) {
    case dirUp: return dirDown;
    case dirDown: return dirUp;
    case dirUpLeft: return dirDownLeft;
    case dirDownLeft: return dirUpLeft;
    case dirUpRight: return dirDownRight;
    case dirDownRight: return dirUpRight;
    default: return Dir;
  }
}

void TCustomEnemy::OffsetPoint(uint8_t Dir, const TPoint& C, int N, TPoint& P) {
  switch (Dir) {
    case dirLeft: P = {C.X - N, C.Y}; break;
    case dirUp: P = {C.X, C.Y - N}; break;
    case dirRight: P = {C.X + N, C.Y}; break;
    case dirDown: P = {C.X, C.Y + N}; break;
    default: break;
  }
}

// ------------------------------------------------------------ random helpers

uint8_t TCustomEnemy::RandomDirExcept(uint8_t Dir) {
  for (int i = 0; i < kRedrawCap; ++i) {
    const int r = Random(100);
    // The bands are slightly uneven: of the draws 0 to 99, 26 give left, 25 up, 25 right and 24
    // down.
    const uint8_t d = r < 26 ? dirLeft : r < 51 ? dirUp : r < 76 ? dirRight : dirDown;
    if (d != Dir) return d;
  }
  // Past the cap: the first straight direction other than Dir.
  return Dir == dirLeft ? dirUp : dirLeft;
}

uint8_t TCustomEnemy::RandomLeftRight() { return Random(50) < 26 ? dirLeft : dirRight; }

// Looks only at the play area, not at whether the neighbour can be walked on. In the corner cell
// (2, 2) with Current up and NoReverse 1, left and up lead out and down is the reverse, so right
// is the sole choice.
uint8_t TCustomEnemy::RandomTurn(uint8_t Current, uint8_t NoReverse) const {
  static constexpr uint8_t kOrder[] = {dirLeft, dirRight, dirUp, dirDown};
  uint8_t found[4];
  int n = 0;
  for (uint8_t d : kOrder) {
    const TPoint delta = ::DirToDelta(d);
    if (!InPlayArea({Cell.X + delta.X, Cell.Y + delta.Y})) continue;
    if (d == Current) continue;
    if (NoReverse == 1 && d == OppositeDir(Current)) continue;
    found[n++] = d;
  }
  if (n == 0) return dirNone;
  return found[Random(n)];
}

// Clamping makes the edge cells more likely: X0 12 with W 6 draws columns 12 to 17, and 15, 16 and
// 17 all become 14. The column is drawn before the row, which fixes the order in which random
// numbers are used up.
void TCustomEnemy::RandomCellNear(int X0, int Y0, int W, int H, TPoint& P) {
  const int rx = Random(W);
  const int ry = Random(H);
  P = {Clamp(X0 + rx, kPlayLeft, kPlayRight), Clamp(Y0 + ry, kPlayTop, kPlayBottom)};
}

uint8_t TCustomEnemy::PickFreeDirection() {
  // The draw is made even for an empty list, so the sequence of numbers stays
  // the same; an empty list means no move.
  const int r = Random(DirCandidateCount);
  if (DirCandidateCount <= 0) return dirNone;
  return DirCandidates[r];
}

// ------------------------------------------------------------ runs and moves

int TCustomEnemy::RunLength(const TPoint& C, uint8_t Dir) const {
  int n = 0;
  switch (Dir) {
    case dirLeft:
      for (int x = C.X - 1; x >= kPlayLeft && IsWalkableCell({x, C.Y}); --x) ++n;
      break;
    case dirUp:
      for (int y = C.Y - 1; y >= kPlayTop && IsWalkableCell({C.X, y}); --y) ++n;
      break;
    case dirRight:
      for (int x = C.X + 1; x <= kPlayRight && IsWalkableCell({x, C.Y}); ++x) ++n;
      break;
    case dirDown:
      for (int y = C.Y + 1; y <= kPlayBottom && IsWalkableCell({C.X, y}); ++y) ++n;
      break;
    default: break;
  }
  return n;
}

// Works like RunLength, but over swimmable cells and from the own Cell.
int TCustomEnemy::SwimRunLength(uint8_t Dir) const {
  const TPoint C = Cell;
  int n = 0;
  switch (Dir) {
    case dirLeft:
      for (int x = C.X - 1; x >= kPlayLeft && IsSwimmableCell({x, C.Y}); --x) ++n;
      break;
    case dirUp:
      for (int y = C.Y - 1; y >= kPlayTop && IsSwimmableCell({C.X, y}); --y) ++n;
      break;
    case dirRight:
      for (int x = C.X + 1; x <= kPlayRight && IsSwimmableCell({x, C.Y}); ++x) ++n;
      break;
    case dirDown:
      for (int y = C.Y + 1; y <= kPlayBottom && IsSwimmableCell({C.X, y}); ++y) ++n;
      break;
    default: break;
  }
  return n;
}

void TCustomEnemy::PointAlongLine(int StartX, int StartY, int EndX, int EndY, int Step, int Count, TPoint& P) {
  // A move with no frames counts as finished, so the result is the end point and there is no
  // division by zero. A Step beyond Count is not held back and would land past the end.
  const double f = Count == 0 ? 1.0 : static_cast<double>(Step) / Count;
  const double angle = PointAngle(StartX, StartY, EndX, EndY);
  const double length = PointDistance(StartX, StartY, EndX, EndY) * f;
  P.Y = StartY + TruncInt(SinLength(length, angle));
  P.X = StartX + TruncInt(CosLength(length, angle));
}

void TCustomEnemy::StepAlongMove() {
  TPoint p;
  PointAlongLine(MoveStart.X, MoveStart.Y, MoveEnd.X, MoveEnd.Y, MoveStep, MoveStepCount, p);
  X = p.X;
  Y = p.Y;
}

int TCustomEnemy::MoveFrameCount() const {
  // Avoids dividing by zero; the count 0 then makes StepAlongMove go to MoveEnd at once.
  if (MoveSpeed == 0.0) return 0;
  return TruncFrames(PointDistance(MoveStart.X, MoveStart.Y, MoveEnd.X, MoveEnd.Y), MoveSpeed);
}

// All three references carry results back: C becomes the cell reached, Count the steps really
// taken and Dir the direction to go on in. From (5, 5) to the right with Count 4, and column 8
// blocked, the result is (7, 5), Count 2 and Dir left.
void TCustomEnemy::MoveSteps(TPoint& C, uint8_t& Dir, int& Count, uint8_t Mode) const {
  int moved = 0;
  TPoint last = C;
  int dx, dy;
  DirToDelta(Dir, dx, dy);
  bool jumped = false;
  if (Mode == 1) {
    // The jump tests only the landing cell, so cells in between may be blocked. If the landing
    // cell fails, the walk below is tried from C instead.
    const TPoint probe{C.X + Count * dx, C.Y + Count * dy};
    if (InPlayArea(probe) && IsWalkableCell(probe)) {
      moved = Count;
      last = probe;
      jumped = true;
    }
  }
  if (!jumped) {
    TPoint at = C;
    do {
      const TPoint next{at.X + dx, at.Y + dy};
      if (!InPlayArea(next) || !IsWalkableCell(next)) break;
      at = next;
      last = next;
      ++moved;
    } while (moved < Count && moved < kWalkCap);
  }
  // Must compare against the requested Count before the next line overwrites it. Straight
  // directions turn round here as well.
  if (moved < Count) Dir = ReflectDiagonal(last, Dir);
  Count = moved;
  C = last;
}

uint8_t TCustomEnemy::ReflectDiagonal(const TPoint& C, uint8_t Dir) const {
  int hx = 0, vy = 0;
  switch (Dir) {
    case dirUpLeft: hx = -1; vy = -1; break;
    case dirUpRight: hx = 1; vy = -1; break;
    case dirDownLeft: hx = -1; vy = 1; break;
    case dirDownRight: hx = 1; vy = 1; break;
    default: return OppositeDir(Dir);
  }
  // Tests the two side neighbours of the diagonal. If just one is blocked, the enemy bounces off
  // that side: going up-left with the left cell blocked and the upper one free gives up-right.
  // Both blocked or both free sends it straight back.
  const bool hFree = IsWalkableCell({C.X + hx, C.Y});
  const bool vFree = IsWalkableCell({C.X, C.Y + vy});
  if (!hFree && vFree) return MirrorDirH(Dir);
  if (hFree && !vFree) return MirrorDirV(Dir);
  return OppositeDir(Dir);
}

// Reads the travel direction from Direction and returns the new one in Dir. Moving left and past
// the anchor of column 5, a TargetCell column of 4 gives column 4 and left again, while a target
// of 5 gives a turn to the right with C still at column 5.
void TCustomEnemy::NextPatrolCell(uint8_t& Dir, TPoint& C) {
  const TPoint k = PixelCell({RoundInt(X), RoundInt(Y)});
  TPoint a;
  CellToAnchor(k, a);
  C = k;
  switch (Direction) {
    case dirLeft:
      if (a.X > X) {
        if (k.X - 1 < TargetCell.X) Dir = dirRight;
        else { C = {k.X - 1, k.Y}; Dir = dirLeft; }
      } else {
        Dir = dirRight;
      }
      break;
    case dirRight:
      if (a.X < X) {
        if (k.X + 1 > TargetCell.X) Dir = dirLeft;
        else { C = {k.X + 1, k.Y}; Dir = dirRight; }
      } else {
        Dir = dirLeft;
      }
      break;
    case dirUp:
      if (a.Y > Y) {
        if (k.Y - 1 < TargetCell.Y) Dir = dirDown;
        else { C = {k.X, k.Y - 1}; Dir = dirUp; }
      } else {
        Dir = dirDown;
      }
      break;
    case dirDown:
      if (a.Y < Y) {
        if (k.Y + 1 > TargetCell.Y) Dir = dirUp;
        else { C = {k.X, k.Y + 1}; Dir = dirDown; }
      } else {
        Dir = dirUp;
      }
      break;
    default: break;
  }
}

// Compares only along the axis of Direction, so an object far off to the side still counts as
// ahead. The same rounded coordinate is not ahead.
bool TCustomEnemy::IsAhead(TMover* Other) {
  if (!Other) return false;
  if (TCustomEnemy* e = AsEnemy(Other); e && e->IsNonBlocking()) return false;
  TPoint b;
  Other->GetHitPosition(b);
  switch (Direction) {
    case dirLeft: return b.X < RoundInt(X);
    case dirRight: return b.X > RoundInt(X);
    case dirUp: return b.Y < RoundInt(Y);
    case dirDown: return b.Y > RoundInt(Y);
    default: return false;
  }
}

// Answers only while the enemy is on the anchor's line along its Heading: the row for left and
// right, the column for up and down. Off that line, or exactly on the anchor, the result is
// dirNone.
uint8_t TCustomEnemy::DirectionToAnchor() {
  const TPoint p{RoundInt(X), RoundInt(Y)};
  TPoint a;
  CellToAnchor(PixelCell(p), a);
  switch (Heading) {
    case dirLeft:
      if (p.Y == a.Y) return p.X < a.X ? dirRight : p.X > a.X ? dirLeft : dirNone;
      break;
    case dirRight:
      if (p.Y == a.Y) return p.X < a.X ? dirLeft : p.X > a.X ? dirRight : dirNone;
      break;
    case dirUp:
      if (p.X == a.X) return p.Y < a.Y ? dirDown : p.Y > a.Y ? dirUp : dirNone;
      break;
    case dirDown:
      if (p.X == a.X) return p.Y < a.Y ? dirUp : p.Y > a.Y ? dirDown : dirNone;
      break;
    default: break;
  }
  return dirNone;
}
