/*
 * Gives the flow scenes their common helpers for reaching the game scene, making sprites and text
 * screens, reading keys and exchanging the player's score, and registers the scenes in the cast.
 * The helpers look up their owner on each call instead of storing it, and fall back to a null, a
 * default or false when it is absent, so a scene can run without a full game around it. Sprites
 * and screens made here belong to the caller, who gives them back through FreeSceneItem.
 */
#include "game/GeltoEvents.h"

#include <exception>

#include "game/Fairly.h"
#include "game/GeltoCast.h"
#include "game/GeltoOsara.h"
#include "game/Mover.h"
#include "game/StageActors.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {
// Enter on the keypad, beside the main Enter key.
constexpr uint32_t kKeypadEnter = 88;
}  // namespace

// Null both without a scene and when the scene is not a TGeltoOsara, so callers have one case to
// test.
TGeltoOsara* TGeltoOsaraEvent::Owner() const { return dynamic_cast<TGeltoOsara*>(Osara); }

TSpriteScreen* TGeltoOsaraEvent::GameScreen() const {
  TGeltoOsara* owner = Owner();
  return owner ? owner->GameScreen.get() : nullptr;
}

int TGeltoOsaraEvent::FontYOffset(uint8_t Role, int Size) const {
  TGeltoOsara* owner = Owner();
  // Without an owner the font size itself serves as the offset.
  return owner ? owner->FontYOffset(Role, Size) : Size;
}

TSpriteAppScreen* TGeltoOsaraEvent::AppScreen() const {
  TGeltoOsara* owner = Owner();
  return owner ? dynamic_cast<TSpriteAppScreen*>(owner->AppScreen) : nullptr;
}

TZaruVU* TGeltoOsaraEvent::QD() const { return Osara ? Osara->QD : nullptr; }

int TGeltoOsaraEvent::TextZoom() const {
  TGeltoOsara* owner = Owner();
  const int zoom = owner ? owner->GameScreenFontSize() : 1;
  // Keeps the zoom at 1 or more, since MeasureWidth passes it on to the text measurement.
  return zoom < 1 ? 1 : zoom;
}

int TGeltoOsaraEvent::CursorOffsetOfRole0() const {
  TGeltoOsara* owner = Owner();
  return owner && owner->IsWideFont(0) ? -1 : 0;
}

std::string TGeltoOsaraEvent::RoleFont(uint8_t Role) const {
  TGeltoOsara* owner = Owner();
  return owner ? owner->FontNameForRole(Role) : std::string();
}

void TGeltoOsaraEvent::PlaySound(const std::string& Name) const {
  if (TZaruVU* qd = QD()) qd->PlaySound(Name);
}

bool TGeltoOsaraEvent::EnterDown() const {
  TZaruVU* qd = QD();
  if (!qd) return false;
  uint8_t keys[platform::kKeyCount] = {};
  if (!qd->Input.Devices().ReadKeyboard(keys)) return false;
  // The high bit of a key's byte means it is held. This stays true for as long as Enter is down,
  // so a scene that wants a single press must compare with the previous call.
  return (keys[platform::Key::Return] & 0x80) != 0 || (keys[kKeypadEnter] & 0x80) != 0;
}

bool TGeltoOsaraEvent::WindowActive() const { return Osara && Osara->Form && Osara->Form->IsActiveWindow(); }

// The 32-bit count wraps after about 49.7 days, so take elapsed time by unsigned subtraction
// rather than comparing two readings.
uint32_t TGeltoOsaraEvent::NowMs() { return platform::NowMs32(); }

std::unique_ptr<TSpriteScreen> TGeltoOsaraEvent::NewTextScreen(int Width, int Height, int32_t Priority,
                                                               uint8_t Role) const {
  auto screen = std::make_unique<TSpriteScreen>(Osara ? Osara->Provider : nullptr, Width, Height, Priority, 0);
  screen->FontName = RoleFont(Role);
  return screen;
}

std::unique_ptr<TSprite> TGeltoOsaraEvent::NewSprite(int32_t Priority) const {
  auto sprite = std::make_unique<TSprite>(Osara ? Osara->Provider : nullptr);
  sprite->SetPriority(Priority);
  // Starts hidden, so nothing appears before the scene has given the sprite its chip and position.
  sprite->SetVisible(0);
  sprite->SetAlpha(100);
  sprite->LoopMode = lmOnce;
  return sprite;
}

TSpriteChip* TGeltoOsaraEvent::ChipOf(const std::shared_ptr<TSpriteChips>& Set, const std::string& Name) {
  return Set ? Set->ChipByName(Name) : nullptr;
}

std::shared_ptr<TSpriteChips> TGeltoOsaraEvent::SharedChips(const std::string& FileName) const {
  if (!Osara) return nullptr;
  // A damaged chip file leaves the scene without its pictures, never without its texts.
  try {
    return Osara->GetChips(FileName);
  } catch (const std::exception&) {
    // ChipOf accepts this null set and answers with a null chip, so callers need no separate
    // check.
    return nullptr;
  }
}

void TGeltoOsaraEvent::ShowCentred(TSpriteScreen& Screen, int Y, const std::string& Text, int Size,
                                   TColor Colour) {
  Screen.ShowText(0, Y, Text, Size, Colour, 1, txaCenter);
}

void TGeltoOsaraEvent::ShowLeft(TSpriteScreen& Screen, int X, int Y, const std::string& Text, int Size,
                                TColor Colour) {
  Screen.ShowTextLeft(X, Y, Text, Size, Colour, 1);
}

int TGeltoOsaraEvent::MeasureWidth(TSpriteScreen& Screen, const std::string& Text, int Size) const {
  const int32_t kept = Screen.FontHeight;
  // The measurement depends on the screen's current font height, so it is swapped for the call and
  // then put back for later text.
  Screen.FontHeight = Size;
  const int width = Screen.MeasureText(TextZoom(), Text).X;
  Screen.FontHeight = kept;
  return width;
}

namespace {
TStagePlayer* StagePlayerOf(TGeltoOsara* Owner) {
  return Owner ? dynamic_cast<TStagePlayer*>(Owner->GetPlayer()) : nullptr;
}
}  // namespace

bool TGeltoOsaraEvent::ReadPlayerScore(int32_t& Score) const {
  // Cleared first, so a caller that ignores the result reads 0 rather than a stale score.
  Score = 0;
  TStagePlayer* player = StagePlayerOf(Owner());
  if (!player) return false;
  Score = player->GetScore();
  return true;
}

bool TGeltoOsaraEvent::WritePlayerScore(int32_t Score) const {
  TStagePlayer* player = StagePlayerOf(Owner());
  // False means that the score was not stored anywhere.
  if (!player) return false;
  player->SetScore(Score);
  return true;
}

void FreeSceneItem(std::unique_ptr<TSpriteScreen>& Screen) {
  if (!Screen) return;
  Screen->Visible = 0;
  // Detached before it is freed, or the parent screen would keep a pointer to a deleted item. The
  // reset leaves the caller's pointer null, so a second call does nothing.
  Screen->Detach();
  Screen.reset();
}

void FreeSceneItem(std::unique_ptr<TSprite>& Sprite) {
  if (!Sprite) return;
  Sprite->SetVisible(0);
  Sprite->Detach();
  Sprite.reset();
}

// Replaces whatever these entries held, so a cast with its own scenes must set them after this
// call.
void AddFlowScenesTo(TGeltoCast& Cast) {
  Cast.Title = [] { return std::make_unique<TGeltoGameTitle>(); };
  Cast.Card = [] { return std::make_unique<TGeltoStageStart>(); };
  Cast.Tally = [] { return std::make_unique<TGeltoStageClear>(); };
  Cast.GameOver = [] { return std::make_unique<TGeltoGameOver>(); };
  Cast.Banner = [] { return std::make_unique<TGeltoStageClearLogo>(); };
  Cast.Reset = [] { return std::make_unique<TGeltoGameReset>(); };
  Cast.Fairy = [] { return std::make_unique<TFairly>(); };
}
