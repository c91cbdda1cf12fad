#pragma once
// The base of every enemy, obstacle, group controller, boss and enemy shot.
// It adds to the mover the enemy interface (blocking, free directions, the
// stand-here probe, placement from the map, the drawn position), the fields
// that every enemy shares (roster link, arc and bounce offsets, the straight
// move between two pixels, dying, gravity, home cell, hit points, direction
// candidates, the outcome of the last ball hit) and the grid, direction,
// random and probe helpers. It has no behaviour of its own per frame.
//
// Enemies live in the play area: columns 2 to 14 and rows 2 to 11.
#include <cstdint>
#include <memory>
#include <string>

#include "game/Mover.h"

class TGeltoEnemies;
class TSpriteChip;
class TSpriteChips;

// A pair of reals: an offset in pixels or a velocity in pixels a frame.
struct TVec2 {
  double dx = 0.0;
  double dy = 0.0;
};

// What the last ball hit did (HitReaction).
enum : uint8_t { hrDefeated = 0, hrSurvived = 1, hrBlocked = 2 };

class TCustomEnemy : public TMover {
 public:
  TCustomEnemy() = default;
  // Both sprites leave their screen before the mover frees them.
  ~TCustomEnemy() override;

  TGeltoEnemies* OwnerRoster = nullptr;       // not owned; set by the roster's AddMember
  std::shared_ptr<TSpriteChips> ShadowChips;  // "shadows.spr" for most classes
  TVec2 ArcOffset;        // drawing offset of a hop or jump arc
  TVec2 ArcVelocity;
  TVec2 BounceOffset;     // drawing offset of the knock-up after a ball hit
  TVec2 BounceVelocity;
  uint8_t Placed = 0;     // 1 once placed from the map; a second placement is refused
  TPoint MoveStart;       // the current straight move, in pixels
  TPoint MoveEnd;
  int32_t MoveStep = 0;
  int32_t MoveStepCount = 0;
  double MoveSpeed = 0.0;
  uint8_t Dying = 0;      // 1 once defeated: the hit tests answer nothing
  double Gravity = 0.0;   // added to the vertical arc and bounce velocities each frame
  TPoint HomeCell;        // the map cell the enemy was placed on
  int32_t WaitFrames = 0; // the keeper's pause
  int32_t HitPoints = 0;  // ball hits still needed by the two-hit enemies
  uint8_t DirCandidates[4] = {0, 0, 0, 0};
  int32_t DirCandidateCount = 0;
  uint8_t HitReaction = hrDefeated;  // read by the big ball right after msgBallHit
  int32_t SavedRadius = 0;
  // Left, right, up, down: 1 = CollectFreeDirections may offer it.
  uint8_t AllowedDirections[4] = {0, 0, 0, 0};

  // The two actor operations every enemy shares.
  void StageStart() override;
  // Both sprites leave their screen; then the enemy dies.
  void StageEnd() override;

  // The enemy interface.
  // True when the object never blocks another enemy's probe.
  virtual bool IsNonBlocking() { return false; }
  // The free neighbouring cells in the order left, right, up, down.
  virtual void CollectFreeDirections();
  // No visible blocking enemy within 3 pixels of (PX, PY) plus its own radius.
  virtual bool CanStandAt(double PX, double PY);
  virtual bool PlaceAt(int32_t Col, int32_t Row);
  virtual bool PlaceAtWithParams(int32_t Col, int32_t Row, const std::string& ParamA,
                                 const std::string& ParamB);
  // Where the enemy is drawn: the main sprite's position.
  void GetSpritePos(TPoint& P) const;

  // Grid and direction helpers.
  static bool InPlayArea(const TPoint& C);
  bool IsWalkableCell(const TPoint& C) const;
  bool IsSwimmableCell(const TPoint& C) const;
  // The lotus layer's chip in that cell is not a leaf ("HS1"); no chip counts as not a leaf.
  bool IsNotLotusCell(const TPoint& C) const;
  static void DirToDelta(uint8_t Dir, int& DX, int& DY);
  static uint8_t OppositeDir(uint8_t Dir);
  static uint8_t MirrorDirH(uint8_t Dir);
  static uint8_t MirrorDirV(uint8_t Dir);
  // Cell moved N cells in the straight direction Dir; P is left alone for any other Dir.
  static void OffsetPoint(uint8_t Dir, const TPoint& C, int N, TPoint& P);

  // Random helpers (the program's one generator).
  static uint8_t RandomDirExcept(uint8_t Dir);
  static uint8_t RandomLeftRight();
  // A straight direction whose neighbour cell is in the play area, other than
  // Current and, with NoReverse 1, not its reverse; 0 (no draw) when none is.
  uint8_t RandomTurn(uint8_t Current, uint8_t NoReverse) const;
  // (X + Random(W), Y + Random(H)) held to the play area.
  static void RandomCellNear(int X0, int Y0, int W, int H, TPoint& P);
  uint8_t PickFreeDirection();

  // Walkable cells in a row from the neighbour of C towards the play-area edge.
  int RunLength(const TPoint& C, uint8_t Dir) const;
  int OwnRunLength(uint8_t Dir) const { return RunLength(Cell, Dir); }
  int SwimRunLength(uint8_t Dir) const;

  // The pixel at Step / Count of the way; offsets truncated towards zero.
  static void PointAlongLine(int StartX, int StartY, int EndX, int EndY, int Step, int Count, TPoint& P);
  // Frames of the current straight move: Trunc(distance / MoveSpeed), 0 at speed 0.
  int MoveFrameCount() const;
  // The position at MoveStep / MoveStepCount of the current straight move
  // (PointAlongLine from MoveStart to MoveEnd).
  void StepAlongMove();
  // Up to Count cells from C in Dir over walkable cells (Mode 1 tries the
  // jump first); a diagonal Dir stopped early is reflected.
  void MoveSteps(TPoint& C, uint8_t& Dir, int& Count, uint8_t Mode) const;
  uint8_t ReflectDiagonal(const TPoint& C, uint8_t Dir) const;
  // The next cell of a straight patrol limited by TargetCell.
  void NextPatrolCell(uint8_t& Dir, TPoint& C);
  // Other blocks and lies ahead in the own Direction.
  bool IsAhead(TMover* Other);
  uint8_t DirectionToAnchor();

  // The one form of every enemy's hit test: Key must be an accepted kind, the
  // enemy visible and not dying; qkPlayerBody uses BodyRadius instead of HitRadius.
  int EnemyHitTest(TMover* Other, int Key, bool AcceptEnemy, bool AcceptObstacle, bool AcceptPlayerBody,
                   int32_t BodyRadius);
  // The knock-up after a ball hit starts: from no offset, 6 pixels a frame
  // upwards.
  void StartKnockUp();
  // One frame of the knock-up after a ball hit: the bounce offset moves by its
  // velocity, gravity pulls, the sprites are drawn. True once the offset is
  // back down at the ground line (0 or more).
  bool BounceFrame();
  // The same with the main sprite animated first.
  bool FallFrame();
  // The named chip of Set; null without the set or without a name.
  static TSpriteChip* ChipOf(const std::shared_ptr<TSpriteChips>& Set, const char* Name);
  // The position on the anchor of the own cell.
  void MoveToCellAnchor();
  // The anchor of the own class for a cell, or the cell's pixel when there is no board.
  TPoint CellPixel(const TPoint& C) const;
  // The cell under a pixel, or (0, 0) without a board.
  TPoint PixelCell(const TPoint& P) const;
  // The named sound of the scene, when there is a sound manager.
  void PlaySound(const char* Name) const;

 protected:
  // The set-up that blocks, pillars and the enemies' shots share when they
  // join the scene: both sprites made, hidden and put on the scene's screen
  // (main priority 5, shadow 6 at opacity 60), offsets and speeds cleared (and
  // the position, with AtOrigin), the shadow on the position, unplaced, hidden.
  void AddHidden(bool AtOrigin);
  // The rest of the set-up of an enemy that is placed later (the golem, the
  // ending's creatures, the crow, the witch, the walkers) once its sprites are
  // on the screen: at cell (0, 0) and unplaced, the arc offset Arc (the
  // crow's flight height) and no bounce, no speed, the shadow on the position
  // or ShadowLift pixels above it (the walkers' shadow), both animations from
  // their start, drawn, and then shown (Visible 1) or hidden.
  void ResetUnplaced(uint8_t Visible, const TVec2& Arc = {}, double ShadowLift = 0);
  // The placement on a map cell of those, the crow and the witch: facing down
  // on the cell's anchor with the arc offset Arc, no bounce and no speed, the
  // shadow on the rounded position, both animations from their start, drawn.
  void StandOnCell(const TPoint& C, const TVec2& Arc);
  // Both sprites hidden and put on the scene's screen: the main sprite at
  // priority 5 and full opacity, the shadow at priority 6 and ShadowAlpha.
  void PutSpritesOnScreen(int32_t ShadowAlpha);
  // Visible, with both sprites shown or hidden alike.
  void ShowBothSprites(uint8_t Value);
  // The main sprite at the draw order Z, the shadow under everything
  // (priority 500).
  void DrawOverShadow(int32_t Z);
  // Whether no visible blocking object answers the query Key for this enemy
  // standing at (PX, PY) with the radius Radius; position and radius are
  // restored afterwards.
  bool NothingBlocksAt(double PX, double PY, int32_t Radius, int Key);
};

// The enemy behind a mover, or null.
inline TCustomEnemy* AsEnemy(TMover* M) { return dynamic_cast<TCustomEnemy*>(M); }
