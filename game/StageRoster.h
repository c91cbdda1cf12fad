#pragma once
// The base of the enemy roster as the game scene drives it: a group that
// creates the stage's enemies from the object layer at each stage load,
// freezes them at the clear banner and kills and frees them at the end of
// play. The roster of the enemies unit derives from it.
#include "framework/BasicGames.h"

class TGeltoBoard;

class TGeltoEnemiesBase : public TAdminDango {
 public:
  TGeltoBoard* Board = nullptr;  // not owned; set by the game scene

  // The stage's enemies are created and started (nothing here).
  virtual void StartStageEnemies() {}
  // Every member killed and freed, the list emptied.
  virtual void ClearEnemies();
  // Every member frozen, then the roster.
  virtual void PauseEnemies();
  // The scene's destructor: every member freed now.
  virtual void ReleaseEnemies();
};
