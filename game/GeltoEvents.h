#pragma once
// The base of the six flow scenes (title, intro card, tally, game over, clear
// banner, return-to-title overlay). The game scene creates them once, opens
// one with StartScene and closes it with StopScene; a closed scene stays in
// the object list and does nothing.
//
// The scenes' texts are text screens 156 pixels wide drawn at the zoomed
// resolution; "size N of role R" is FontYOffset(R, N). Menus act once per
// change of the direction code and confirm on a new press of button A, or on
// Enter while the game window is active.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/BasicGames.h"
#include "sprites/PavikGraphics.h"

class TGeltoOsara;
class TSprite;
class TSpriteChip;
class TSpriteChips;
class TSpriteScreen;
class TSpriteAppScreen;
class TZaruVU;
struct TGeltoCast;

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

  // The services the scenes share.
  // The window's application screen; null outside a game scene.
  TSpriteAppScreen* AppScreen() const;
  // The sound-and-input manager; null when the scene has none.
  TZaruVU* QD() const;
  // The zoom the texts are measured at (at least 1).
  int TextZoom() const;
  // 0, or -1 when the caption role runs wide: the scenes lift their icons.
  int CursorOffsetOfRole0() const;
  // The font name of a text role.
  std::string RoleFont(uint8_t Role) const;
  // Plays a permanent sound by name, when there is a sound manager.
  void PlaySound(const std::string& Name) const;
  // Enter (main or keypad) is down now.
  bool EnterDown() const;
  // The game window is the active window.
  bool WindowActive() const;
  // The millisecond clock.
  static uint32_t NowMs();

  // A text screen of the width and height, invisible, in the font of Role.
  std::unique_ptr<TSpriteScreen> NewTextScreen(int Width, int Height, int32_t Priority, uint8_t Role) const;
  // An invisible sprite on the scene's provider.
  std::unique_ptr<TSprite> NewSprite(int32_t Priority) const;
  // The chip of a set by name; null for no set or no such chip.
  static TSpriteChip* ChipOf(const std::shared_ptr<TSpriteChips>& Set, const std::string& Name);
  // The chip set of a file, shared through the scene's chip cache; null when
  // the file cannot be loaded.
  std::shared_ptr<TSpriteChips> SharedChips(const std::string& FileName) const;

  // One line of high-resolution text: centred in the screen's width at Y, or
  // left-aligned at (X, Y). Size is the font height already adjusted.
  static void ShowCentred(TSpriteScreen& Screen, int Y, const std::string& Text, int Size, TColor Colour);
  static void ShowLeft(TSpriteScreen& Screen, int X, int Y, const std::string& Text, int Size, TColor Colour);
  // The width of Text at the font height, measured at the text zoom, in
  // logical pixels.
  int MeasureWidth(TSpriteScreen& Screen, const std::string& Text, int Size) const;

  // The player's score; false (and 0) without a player.
  bool ReadPlayerScore(int32_t& Score) const;
  // Writes the player's score; false (nothing written) without a player.
  bool WritePlayerScore(int32_t Score) const;
};

// Sparkles scattered around a centre: 21 slots, at most one new sparkle a
// frame, each playing "flash1" once. The clear banner and the game over use it.
class TSparkleSlots {
 public:
  static constexpr int kSlots = 21;
  std::array<std::unique_ptr<TSprite>, kSlots> Sparkles;
  std::array<uint8_t, kSlots> SparkleBusy{};
  std::shared_ptr<TSpriteChips> SparkleChips;

  // The chip set "fairly.spr" and 21 invisible sprites on Screen, all free.
  void Create(const TGeltoOsaraEvent& Scene, TSpriteScreen* Screen);
  void Release();
  // Maybe starts one sparkle within MaxLength - 1 pixels of (80, 60) when
  // Start is true; then every visible sparkle animates, and one whose
  // animation has ended is hidden and its slot freed.
  void Step(bool Start, int MaxLength);
  void HideAll();
  int BusyCount() const;
};

// Hides, detaches and frees a screen or a sprite; nothing for none.
void FreeSceneItem(std::unique_ptr<TSpriteScreen>& Screen);
void FreeSceneItem(std::unique_ptr<TSprite>& Sprite);

// The game's six flow scenes and the stage fairy in the cast the game scene
// creates them from.
void AddFlowScenesTo(TGeltoCast& Cast);

#include "game/ClearBannerEvent.h"
#include "game/GameOverEvent.h"
#include "game/IntroCardEvent.h"
#include "game/ReturnToTitleEvent.h"
#include "game/TallyEvent.h"
#include "game/TitleEvent.h"
