#pragma once
// The ending's camera: it narrows the playfield screen to a window, scrolls
// it inside world bounds and either keeps the player at one point of the
// window or pans to a scroll position one step at a time.
#include <cstdint>

#include "framework/BasicGames.h"
#include "sprites/PavikGraphics.h"

class TCustomSpriteScreen;
class TGeltoOsara;
class TMover;

enum : uint8_t { cmIdle = 0, cmFollow = 1, cmPan = 2 };

class TGeltoCamera {
 public:
  uint8_t Attached = 0;  // every operation but Attach does nothing while 0
  uint8_t Mode = cmIdle;
  TCustomSpriteScreen* AppScreen = nullptr;  // the window's screen; not owned
  TCustomSpriteScreen* View = nullptr;       // the playfield screen; not owned
  TGeltoOsara* Scene = nullptr;
  TDangoHandle<TMover> Target;               // the player
  int32_t CenterX = 0, CenterY = 0;          // where the target is held in the view
  TRect World{0, 0, 0, 0};                   // the scroll bounds, inclusive
  int32_t ScrollX = 0, ScrollY = 0;
  int32_t ViewWidth = 0, ViewHeight = 0;
  int32_t SavedScrollX = 0, SavedScrollY = 0, SavedX = 0, SavedY = 0, SavedWidth = 0, SavedHeight = 0;
  uint8_t LockX = 0, LockY = 0;              // 1: following leaves that axis alone
  int32_t DelayCounter = 0, Delay = 0;       // frames between two pan steps
  int32_t TargetScrollX = 0, TargetScrollY = 0;
  int32_t StepX = 1, StepY = 1;              // signed pixels a step; 0 = the axis stays
  uint8_t PanFinished = 0;
  int32_t MinScrollX = 0, MinScrollY = 0, MaxScrollX = 0, MaxScrollY = 0;

  void Attach(TGeltoOsara* AScene, const TRect& AWorld);
  // The view gets back its size, position and scroll of the attach.
  void Detach();
  void SetViewSize(int Width, int Height);
  // The view centred in the window's screen.
  void CenterView();
  void SetScroll(int X, int Y);
  void SetDelay(int N);
  void StartFollow();
  void PanTo(int TargetX, int TargetY, int ADelay, int Step);
  // One frame: the mode's step, then the scroll goes to the view.
  void Update();
  void Apply();

  // The scroll that puts the target at (CenterX, CenterY).
  TPoint FollowTarget() const;
  void ChooseSteps(const TPoint& Target);
  void FollowStep();
  void PanStep();
  // True while either axis is still short of its target.
  bool MoveToward();

 private:
  void ComputeBounds();
};
