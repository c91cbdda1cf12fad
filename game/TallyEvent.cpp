/*
 * Runs the score tally in phases that Tick picks by two flags. StartScene takes the rows and the
 * total from the owner's enemy counter, lets LayOut place and time each line, then hides them.
 * RevealStep shows the lines in slot order until RowsDone is set, and ChargeStep moves the total
 * into a working copy of the score until ChargeDone is set. After a closing wait the scene stops
 * and the next stage is requested.
 */
#include "game/TallyEvent.h"

#include "framework/SceneProtocol.h"
#include "game/EnemyCounter.h"
#include "game/GeltoOsara.h"
#include "game/IntroCardEvent.h"
#include "platform/Clock.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {
constexpr int kWidth = 156;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kScoreColour = 0x00FFFF;
constexpr int kLineX = 45;
constexpr int kIconX = 33;
constexpr int32_t kChargeStep = 200;
constexpr uint32_t kFrameMs = 30;

// The group controllers and the bosses are tallied by their defeat, not by
// points a head.
bool IsDefeatRow(uint8_t Code) {
  switch (Code) {
    case 20: case 22: case 25: case 27: case 34: case 35: case 36: case 37: return true;
    default: return false;
  }
}
}  // namespace

TGeltoStageClear::TGeltoStageClear() = default;

TGeltoStageClear::~TGeltoStageClear() { ReleaseSceneResources(); }

// RowTotal is printed as given, not worked out here: 100 points, a count of 3 and a total of 300
// give 100点 x 3 = 300. A defeat row shows only its caption and total.
std::string TGeltoStageClear::EnemyLineText(uint8_t Code, const std::string& Caption, int32_t UnitPoints,
                                            int32_t Count, int32_t RowTotal) {
  if (IsDefeatRow(Code)) return Caption + " 撃退 = " + std::to_string(RowTotal);
  return std::to_string(UnitPoints) + "点 " + "x " + std::to_string(Count) + " = " + std::to_string(RowTotal);
}

void TGeltoStageClear::CreateSceneResources() {
  ReleaseSceneResources();
  for (auto& s : TallyScreens) s = NewTextScreen(kWidth, 20, 0, 0);
  TallyChips = SharedChips("score.spr");
  for (auto& icon : TallyIcons) icon = NewSprite(0);
  OneUp = NewSprite(0);
}

void TGeltoStageClear::ReleaseSceneResources() {
  for (auto& s : TallyScreens) FreeSceneItem(s);
  for (auto& icon : TallyIcons) FreeSceneItem(icon);
  FreeSceneItem(OneUp);
  TallyChips.reset();
}

// Delay counts the ticks before the line appears, Wait the ticks it holds up the next one, the
// tick of its appearance included. The header's 5 and 15 show it on tick 6 and hand over on tick
// 20.
void TGeltoStageClear::SetLine(int Line, int32_t Delay, int32_t Wait, const std::string& Sound) {
  const size_t i = static_cast<size_t>(Line);
  LinePending[i] = 1;
  LineDelay[i] = Delay;
  LineWait[i] = Wait;
  LineSound[i] = Sound;
}

void TGeltoStageClear::StartScene() {
  TGeltoOsara* owner = Owner();
  TSpriteScreen* game = GameScreen();
  if (!owner || !game || !owner->EnemyCounter) return;
  TEnemyCounter& tally = *owner->EnemyCounter;
  // 1.
  CreateSceneResources();
  Compact = 0;
  NextLife = owner->NextExtraLife;
  SoundsReleased = 0;
  // 2.
  LinePending.fill(0);
  LineDelay.fill(0);
  LineWait.fill(0);
  for (auto& s : LineSound) s.clear();
  IconShown.fill(0);
  CurrentLine = 0;
  ChargeDone = 0;
  ChargeTimer = 1;
  // 3.
  tally.BuildBonusRows();
  if (tally.EnemyRowCount + tally.BonusRowCount > 7) Compact = 1;
  // 4.
  OneUp->SetChip(ChipOf(TallyChips, "1up"));
  game->AddItem(OneUp.get());
  for (auto& s : TallyScreens) game->AddItem(s.get());
  for (auto& icon : TallyIcons) game->AddItem(icon.get());
  // 5.
  Total = tally.TotalPoints();
  ReadPlayerScore(PlayerScore);
  // 6.
  CursorYOffset = CursorOffsetOfRole0();
  // 7.
  LayOut();
  for (auto& s : TallyScreens) s->Visible = 0;
  for (auto& icon : TallyIcons) icon->SetVisible(0);
  // 8.
  LastWait = 100;
  owner->UpdateClearedProgress();
  Activate();
  // 9.
  RowsDone = FindPendingLine(CurrentLine) ? 0 : 1;
}

void TGeltoStageClear::LayOut() {
  TGeltoOsara* owner = Owner();
  const TEnemyCounter& tally = *owner->EnemyCounter;
  const int h = FontYOffset(3, 7);
  const int pitch = h + 2;
  // 1.
  ShowCentred(*TallyScreens[tlHeader], Compact ? 5 : 15, "得点", h, kWhite);
  SetLine(tlHeader, 5, 15, "clearresult");
  // 2. Rows beyond the text slots are not shown; their points are in the total.
  LineY = Compact ? 16 : 30;
  int lastEnemyLine = -1;
  for (int i = 0; i < tally.EnemyRowCount && i < kEnemyLines; ++i) {
    const TEnemyCounterRec& row = tally.EnemyRow(i);
    const int line = tlFirstEnemy + i;
    ShowLeft(*TallyScreens[static_cast<size_t>(line)], kLineX, LineY,
             EnemyLineText(row.Code, row.Caption, row.UnitPoints, row.Count, row.Total), h, kWhite);
    if (!IsDefeatRow(row.Code)) {
      TSprite& icon = *TallyIcons[static_cast<size_t>(line)];
      const std::string chip = TGeltoStageStart::IconChipOf(row.Code);
      // A code without an icon name gets a null picture, and RevealStep then keeps the icon
      // hidden.
      icon.SetChip(chip.empty() ? nullptr : ChipOf(TallyChips, chip));
      icon.SetX(kIconX);
      icon.SetY(LineY + CursorYOffset);
      IconShown[static_cast<size_t>(line)] = 1;
    }
    SetLine(line, 10, 0, "enemybonus");
    lastEnemyLine = line;
    LineY += pitch;
  }
  // Enemy lines follow one another without a wait; the last one shown holds for 15 ticks before
  // the next group.
  if (lastEnemyLine >= 0) LineWait[static_cast<size_t>(lastEnemyLine)] = 15;
  // 3.
  for (int j = 0; j < tally.BonusRowCount && j < kBonusLines; ++j) {
    const TEnemyCounterRec& row = tally.BonusRow(j);
    const int line = tlFirstBonus + j;
    ShowLeft(*TallyScreens[static_cast<size_t>(line)], kLineX, LineY, row.Caption + "  = " + std::to_string(row.Total),
             h, row.Colour);
    SetLine(line, 5, 10, "missionbonus");
    LineY += pitch;
  }
  // 4.
  TotalY = LineY;
  DrawTotal();
  SetLine(tlTotal, 5, 20, "");
  LineY += pitch;
  // 5.
  ScoreY = Compact ? 108 : 100;
  DrawScore();
  SetLine(tlScore, 0, 0, "");
}

void TGeltoStageClear::DrawTotal() {
  ShowLeft(*TallyScreens[tlTotal], kLineX, TotalY, "合計 " + std::to_string(Total), FontYOffset(3, 7), kWhite);
}

void TGeltoStageClear::DrawScore() {
  ShowCentred(*TallyScreens[tlScore], ScoreY, "スコア " + std::to_string(PlayerScore), FontYOffset(3, 11),
              kScoreColour);
}

// The search includes From itself, so RevealStep must clear the current line's pending flag before
// asking for the next. CurrentLine stays as it was when nothing is found.
bool TGeltoStageClear::FindPendingLine(int From) {
  for (int k = From < 0 ? 0 : From; k < kLines; ++k)
    if (LinePending[static_cast<size_t>(k)]) {
      CurrentLine = k;
      return true;
    }
  return false;
}

void TGeltoStageClear::Tick() {
  if (!Active) return;
  TGeltoOsara* owner = Owner();
  if (!owner) return;
  // 1.
  if (!SoundsReleased) {
    SoundsReleased = 1;
    owner->Broadcast(msgReleaseStageSounds);
  }
  // 2.
  if (OneUp && OneUp->Visible) OneUp->Animate();
  // 3.
  if (RowsDone == 0) {
    RevealStep();
  } else if (ChargeDone == 0) {
    ChargeStep();
  } else {
    if (LastWait > 0) --LastWait;
    // The wait ends after 100 ticks or 3000 ms, whichever passes first, so slow frames do not
    // stretch it.
    if (LastWait < 1 || platform::DeadlineReached(NowMs(), LastDeadline)) {
      StopScene();
      owner->RequestNextStage();
    }
  }
}

void TGeltoStageClear::RevealStep() {
  const int k = CurrentLine;
  const size_t i = static_cast<size_t>(k);
  if (LineDelay[i] > 0) {
    --LineDelay[i];
    return;
  }
  if (LinePending[i]) {
    LinePending[i] = 0;
    TallyScreens[i]->Visible = 1;
    if (IconShown[i] && TallyIcons[i]->Chip) TallyIcons[i]->SetVisible(1);
    if (!LineSound[i].empty()) PlaySound(LineSound[i]);
  }
  if (LineWait[i] > 0) --LineWait[i];
  if (LineWait[i] <= 0 && !FindPendingLine(k)) RowsDone = 1;
}

void TGeltoStageClear::ChargeStep() {
  if (ChargeTimer > 0) {
    --ChargeTimer;
    return;
  }
  ChargeTimer = 1;  // one step every second frame
  TGeltoOsara* owner = Owner();
  // 1.
  const int32_t old = PlayerScore;
  // The last step takes the remainder: 450 is charged as 200, 200 and 50. A total of 0 still
  // passes through one step, which sets ChargeDone.
  const int32_t amount = Total < kChargeStep ? Total : kChargeStep;
  Total -= amount;
  PlayerScore += amount;
  // 2.
  if (Total > 0) {
    DrawTotal();
  } else {
    TallyScreens[tlTotal]->Visible = 0;
  }
  DrawScore();
  // 3.
  PlaySound("chargescore");
  // 4.
  if (PlayerScore != old && old < NextLife && NextLife <= PlayerScore) {
    NextLife += kExtraLifeStep;
    owner->NextExtraLife = NextLife;
    owner->AddLives(1);
    if (owner->CurrentStage != 7) {
      OneUp->SetChip(ChipOf(TallyChips, "1up"));
      OneUp->SetVisible(1);
      PlaySound("fairly3");
    }
  }
  OneUp->SetX(28);
  OneUp->SetY(ScoreY + 2);
  // 5.
  if (Total == 0) {
    // The score is written back once, when the whole total is in; stopping the scene earlier
    // leaves the charged points unwritten.
    WritePlayerScore(PlayerScore);
    ChargeDone = 1;
    LastDeadline = NowMs() + static_cast<uint32_t>(LastWait) * kFrameMs;
  }
}

void TGeltoStageClear::StopScene() {
  ReleaseSceneResources();
  Deactivate();
}
