#pragma once
// What the stage load asks of the actors it places. The player, the big ball
// and the small balls implement these beside TMover; the game scene and the
// board find them among the movers by their type code and these interfaces.
#include <cstdint>
#include <string>

#include "framework/BasicGames.h"

class TBgMap;

// The player (type code 2).
class TStagePlayer {
 public:
  virtual ~TStagePlayer() = default;
  // Puts the player on the first cell (rows from the top, columns from the
  // left) whose chip's first frame has the kind name Marker.
  virtual void PlaceAtStartMarker(TBgMap* Layer, const std::string& Marker) = 0;
  // The stage's time limit in frames.
  virtual void SetTimeLimit(int32_t Frames) = 0;
  virtual int32_t GetLives() const = 0;
  virtual void SetLives(int32_t Lives) = 0;
  // The run's score: the tally raises it, the game over ranks it.
  virtual int32_t GetScore() const { return 0; }
  virtual void SetScore(int32_t /*Score*/) {}
  // Input handling off (1) or on (0): the game clear's tableau stands still.
  virtual void SetInputLocked(uint8_t /*Locked*/) {}
  // Stands at (X, Y) facing the board direction Dir.
  virtual void SetPositionAndFacing(double /*X*/, double /*Y*/, uint8_t /*Dir*/) {}
};

// The big ball (type code 3): its start cell, from a "TP" marker.
class TStageBigBall {
 public:
  virtual ~TStageBigBall() = default;
  virtual void PlaceAtStart(const TPoint& Cell) = 0;
};

// A small ball (type code 4). False when the ball already has a cell this stage.
class TSmallBallPlacement {
 public:
  virtual ~TSmallBallPlacement() = default;
  virtual bool Place(int32_t Col, int32_t Row) = 0;
};
