/*
 * Shows the card before a stage: caption, name, lives, the enemies to beat and the bonus
 * condition. StartScene builds and fills the items from the game scene's current stage and enemy
 * tally, so both must be set before it runs. The first active tick then asks the game scene to
 * load the stage and passes on the time until which the card should stand. StopScene frees the
 * items again.
 */
#include "game/IntroCardEvent.h"

#include <algorithm>

#include "game/EnemyCounter.h"
#include "game/GeltoOsara.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {
constexpr int kWidth = 156;
constexpr TColor kWhite = 0xFFFFFF;
constexpr uint32_t kFrameMs = 30;
}  // namespace

TGeltoStageStart::TGeltoStageStart() = default;

TGeltoStageStart::~TGeltoStageStart() { ReleaseSceneResources(); }

// An empty name means no icon; the card then shows the count alone.
std::string TGeltoStageStart::IconChipOf(uint8_t Code) {
  switch (Code) {
    case 2: return "gelto2";
    case 7: return "brimble";
    case 8: return "gyojin";
    case 9: return "orange";
    case 10: return "grape";
    case 11: return "aotuno";
    case 12: return "mogura";
    case 14: return "banpei";
    case 15: return "keeper";
    case 17: return "firepole";
    case 19: case 20: case 21: case 22:
    case 24: case 25: case 26: case 27:
    case 34: case 35: case 36: case 37:
      return "extra";
    default: return "";
  }
}

// A stage without a case here, such as 7, shows the question mark, so a new condition needs its
// own line.
std::string TGeltoStageStart::ConditionLine(int32_t Stage) {
  switch (Stage) {
    case 0: case 6: return "ボーナス条件: はすを踏まない";
    case 1: return "ボーナス条件: オレンジを先に倒す";
    case 2: return "ボーナス条件: ぶりむを先に倒す";
    case 3: return "ボーナス条件: すべてバックアタックで倒す";
    case 4: return "ボーナス条件: 玉を外さない";
    case 5: return "ボーナス条件: 岩に玉を当てない";
    case 11: return "ボーナス条件: きのこを後から倒す";
    case 12: return "ボーナス条件: 水の怪物を先に倒す";
    case 15: return "ボーナス条件: もぐらを先に倒す";
    case 16: return "ボーナス条件: 右向きのもぐらを５匹";
    case 17: return "ボーナス条件: 左向きのもぐらを５匹";
    case 20: return "ボーナス条件: １回ずつ当ててから青つのを倒す";
    case 21: return "ボーナス条件: 青つのを先に倒す";
    case 22: return "ボーナス条件: 柱に玉を当てないでクリアする";
    case 25: return "ボーナス条件: 番兵２匹をバックアタックで倒す";
    case 26: return "ボーナス条件: 番兵を先に倒す";
    case 27: return "ボーナス条件: １回ずつ当ててから番兵を倒す";
    default: return "ボーナス条件: ？";  // kept secret until the tally names it
  }
}

// Releases first, so a repeated start does not pile up items. They join the playfield only in
// StartScene.
void TGeltoStageStart::CreateSceneResources() {
  ReleaseSceneResources();
  for (auto& s : CardScreens) s = NewTextScreen(kWidth, 20, 1, 0);
  IconChips = SharedChips("score.spr");
  for (auto& icon : CardIcons) icon = NewSprite(0);
}

// Runs before each creation, at the stop and in the destructor, so it has to cope with items
// already freed.
void TGeltoStageStart::ReleaseSceneResources() {
  for (auto& s : CardScreens) FreeSceneItem(s);
  for (auto& icon : CardIcons) FreeSceneItem(icon);
  IconChips.reset();
}

void TGeltoStageStart::StartScene() {
  TGeltoOsara* owner = Owner();
  TSpriteScreen* game = GameScreen();
  // Leaves the scene inactive, so no stage load is asked for either.
  if (!owner || !game) return;
  // 1.
  CreateSceneResources();
  // Lets Tick ask for the load again in this showing.
  LoadIssued = 0;
  owner->StopSoundsUnlessKept();
  // 2.
  for (auto& s : CardScreens) game->AddItem(s.get());
  for (auto& icon : CardIcons) game->AddItem(icon.get());
  // 3.
  const int32_t stage = owner->CurrentStage;
  ShowCentred(*CardScreens[csCaption], 10, owner->StageCaption(stage), FontYOffset(0, 9), kWhite);
  ShowCentred(*CardScreens[csName], 26, owner->StageName(stage), FontYOffset(0, 9), kWhite);
  // 4.
  CursorYOffset = CursorOffsetOfRole0();
  // 5.
  const int h = FontYOffset(0, 7);
  ShowLeft(*CardScreens[csLives], 70, 45, "x " + std::to_string(owner->PlayerLives()), h, kWhite);
  // Slot numbers a text line and its icon alike, so both arrays must keep the same order.
  auto showIcon = [this](int Slot, const std::string& Chip, int X, int Y) {
    TSpriteChip* chip = Chip.empty() ? nullptr : ChipOf(IconChips, Chip);
    if (!chip) return;  // a count without its icon
    TSprite& icon = *CardIcons[static_cast<size_t>(Slot)];
    icon.SetChip(chip);
    icon.SetX(X);
    icon.SetY(Y);
    icon.SetVisible(1);
  };
  showIcon(csLives, "gelto2", 60, 45 + CursorYOffset);
  CardScreens[csVersus]->SetPriority(0);
  ShowLeft(*CardScreens[csVersus], 90, 45, "VS", h, kWhite);
  if (const TEnemyCounter* tally = owner->EnemyCounter.get()) {
    // Rows beyond kEnemyRows are left out, as each row needs its own text and icon slot.
    const int rows = std::clamp(tally->EnemyRowCount, 0, kEnemyRows);
    for (int i = 0; i < rows; ++i) {
      const TEnemyCounterRec& row = tally->EnemyRow(i);
      // Rows start at 60 and lie h + 2 apart: with h = 7 they stand at 60, 69 and 78.
      const int y = 60 + i * (h + 2);
      ShowLeft(*CardScreens[static_cast<size_t>(csFirstRow + i)], 80, y, "x " + std::to_string(row.Count), h,
               kWhite);
      showIcon(csFirstRow + i, IconChipOf(row.Code), 68, y + CursorYOffset);
    }
  }
  // 6.
  ShowCentred(*CardScreens[csCondition], 105, ConditionLine(stage), FontYOffset(0, 7), 0x00B900);
  // 7.
  DisplayFrames = 130;
  // 130 frames of 30 ms put the deadline 3900 ms from now. It is fixed before the load begins, so
  // loading time counts towards the card's time and does not lengthen it.
  Deadline = NowMs() + static_cast<uint32_t>(DisplayFrames) * kFrameMs;
  Activate();
}

// The load is asked for once per showing; later ticks return at LoadIssued until StartScene clears
// it.
void TGeltoStageStart::Tick() {
  if (!Active || LoadIssued) return;
  LoadIssued = 1;
  if (TGeltoOsara* owner = Owner()) owner->LoadStageUnderCard(Deadline);
}

void TGeltoStageStart::StopScene() {
  ReleaseSceneResources();
  Deactivate();
}
