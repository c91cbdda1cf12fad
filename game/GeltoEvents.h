#pragma once
// The base of the six flow scenes (title, intro card, tally, game over, clear
// banner, return-to-title overlay). The game scene creates them once, opens
// one with StartScene and closes it with StopScene; a closed scene stays in
// the object list and does nothing.
#include <cstdint>
#include <string>

#include "framework/BasicGames.h"

class TGeltoOsara;
class TSpriteScreen;

class TGeltoOsaraEvent : public TDango {
 public:
  // A flow scene ticks after every actor.
  TGeltoOsaraEvent() { Priority = 9999; }

  // A scene is inactive from the moment it joins the game scene.
  void Added() override { Deactivate(); }

  virtual void ReleaseSceneResources() {}
  virtual void CreateSceneResources() {}
  virtual void StartScene() {}
  virtual void StartSceneWithReason(const std::string& /*Reason*/) {}
  virtual void StopScene() {}
  virtual bool CanStartScene() { return true; }
  // The title's stage select back to the first world (only the title acts).
  virtual void ResetStageChoice() {}

  // The owning game scene; null outside one.
  TGeltoOsara* Owner() const;
  // The owner's playfield screen.
  TSpriteScreen* GameScreen() const;
  // The owner's font size for a text role, adjusted for a wide font.
  int FontYOffset(uint8_t Role, int Size) const;
};
