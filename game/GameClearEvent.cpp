// The game clear's tableau and closing text: the player stands between two
// defeated enemies while the fanfare plays, then the closing text stays for
// 450 frames, then the scene's pictures go and the title follows 50 frames on.
#include "framework/SceneProtocol.h"
#include "game/GameOverEvent.h"
#include "game/GeltoOsara.h"
#include "game/Mover.h"
#include "game/StageActors.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {
constexpr TColor kWhite = 0xFFFFFF;
constexpr int kEnemyOffsetX = 20;
constexpr int kStandOffsetY = 34;
}  // namespace

void TGeltoGameOver::BuildTableau() {
  TGeltoOsara* owner = Owner();
  TSpriteScreen* game = GameScreen();
  if (!owner || !game) return;
  const int y = kTableauY + kStandOffsetY + BaseY;
  // 1.
  TMover* player = owner->GetPlayer();
  TableauPlayer = TDangoHandle<TMover>(player);
  if (player) {
    player->StageStart();
    if (auto* stage = dynamic_cast<TStagePlayer*>(player)) {
      stage->SetInputLocked(1);
      stage->SetPositionAndFacing(kTableauX, y, dirDown);
    }
  }
  // 2.
  TableauChips = SharedChips("enemy.spr");
  const int xs[2] = {kTableauX + kEnemyOffsetX, kTableauX - kEnemyOffsetX};
  for (size_t i = 0; i < TableauEnemies.size(); ++i) {
    auto& s = TableauEnemies[i];
    s = NewSprite(0);
    s->SetChip(ChipOf(TableauChips, "gameclear1"));
    s->LoopMode = lmLoop;
    s->SetX(xs[i]);
    s->SetY(y);
    s->SetVisible(1);
    game->AddItem(s.get());
  }
  // 3.
  ClearMode = 1;
  SparkleTime = ActNow - 30;
  TextShown = 0;
}

void TGeltoGameOver::ReleaseTableau() {
  for (auto& s : TableauEnemies) FreeSceneItem(s);
  TableauChips.reset();
  // The player may have gone with the scene's objects: only a live one is touched.
  if (TMover* player = TableauPlayer.Get()) player->StageEnd();
  TableauPlayer = {};
  ClearMode = 0;
  TextShown = 0;
}

void TGeltoGameOver::ShowClosingText() {
  for (auto& s : OverScreens)
    if (s) s->Visible = 0;
  if (Cursor) Cursor->SetVisible(0);
  Sparkles.HideAll();
  for (auto& s : TableauEnemies)
    if (s) s->SetVisible(0);
  if (TMover* player = TableauPlayer.Get()) player->SetVisible(0);
  const int size = FontYOffset(0, 7);
  TSpriteScreen& text = *OverScreens[osTitle];
  ShowCentred(text, 45, "こうして、ぶりむは撃退されました。", size, kWhite);
  text.Lines.push_back("そしてその後、ぽてりと妖精は");
  text.Lines.push_back("モンスターをあやつる魔女を倒す旅に出かけるのでした。");
  text.TextColor = kWhite;
  ShowCentred(*OverScreens[osTitle2], 77, "「ぽてりと月のかけら」本編につづく", size, kWhite);
  TextShown = 1;
}

void TGeltoGameOver::ClearStep() {
  // 7.
  for (auto& s : TableauEnemies)
    if (s) s->Animate();
  // 8.
  --ActNow;
  if (ActNow >= 1) return;
  if (!TextShown) {
    ActNow = kClearStepFrames;
    ShowClosingText();
    return;
  }
  ExitCountdown = kExitFrames;
  StopScene();
  Activate();  // the countdown runs on a scene with nothing left to show
}
