/*
 * Runs the title menu from its opening to the chosen action. StartScene creates the texts, renders
 * the high-score panel hidden and puts the cursor on the first row. Each active Tick reads input
 * through MenuInput until Confirmed is 1; after that it blinks the cursor or goes straight on, and
 * CarryOut acts on Row once ActNow is below 1. Starting and quitting stop the scene before asking
 * the owner, while the high-score row swaps the texts for the panel and goes back to reading
 * input.
 */
#include "game/TitleEvent.h"

#include "framework/Scores.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoOsara.h"
#include "sound_input/ZaruVU.h"
#include "sprites/SpriteItems.h"
#include "sprites/SpriteScreen.h"

namespace {
constexpr int kWidth = 156;
constexpr int kHeight = 120;
constexpr TColor kWhite = 0xFFFFFF;
// Two lines ahead of the ranking entries and up to twelve entries, so the index 2 + i in
// StartScene never passes 13.
constexpr int kPanelLineStyles = 14;
}  // namespace

const std::array<const char*, 7> TGeltoGameTitle::StageChoiceNames = {
    "ステージ1", "ステージ2", "ステージ3", "ステージ4", "ステージ5", "ステージ6", "ステージ7"};

TGeltoGameTitle::TGeltoGameTitle() = default;

TGeltoGameTitle::~TGeltoGameTitle() { ReleaseSceneResources(); }

// Hands over the owning pointers by reference, so that the same walk can also free them; they are
// null before the first CreateSceneResources.
template <class F>
void TGeltoGameTitle::ForEachScreen(F&& f) {
  for (auto* s : {&Panel, &TitleLine, &SubtitleLine, &HelpLine, &StartEntry, &StageLabel, &ScoresEntry,
                  &QuitEntry, &StageValue, &HiddenLabel, &HiddenValue})
    f(*s);
}

void TGeltoGameTitle::CreateSceneResources() {
  ReleaseSceneResources();
  Panel = NewTextScreen(kWidth, kHeight, 0, 0);
  TitleLine = NewTextScreen(kWidth, 20, 1, 0);
  SubtitleLine = NewTextScreen(kWidth, 20, 1, 0);
  HelpLine = NewTextScreen(kWidth, 20, 1, 0);
  StartEntry = NewTextScreen(kWidth, 20, 2, 0);
  StageLabel = NewTextScreen(kWidth, 20, 2, 0);
  ScoresEntry = NewTextScreen(kWidth, 20, 2, 0);
  QuitEntry = NewTextScreen(kWidth, 20, 2, 0);
  StageValue = NewTextScreen(kWidth, 20, 1, 0);
  HiddenLabel = NewTextScreen(kWidth, 20, 2, 0);
  HiddenValue = NewTextScreen(kWidth, 20, 1, 0);
  CursorChips = SharedChips("score.spr");
  Cursor = NewSprite(1);
  CursorRight = NewSprite(1);
  Cursor->SetChip(ChipOf(CursorChips, "cursor3"));
  CursorRight->SetChip(ChipOf(CursorChips, "cursor3"));
}

void TGeltoGameTitle::ReleaseSceneResources() {
  ForEachScreen([](std::unique_ptr<TSpriteScreen>& s) { FreeSceneItem(s); });
  FreeSceneItem(Cursor);
  FreeSceneItem(CursorRight);
  CursorChips.reset();
}

int32_t TGeltoGameTitle::FirstStageOfWorld(int32_t World) { return World == 1 ? 4 : 0; }

// The hidden row takes up no line, so rows 3 and 4 stand only two and three pitches below the
// first. MenuY must be set before the result is of use.
int32_t TGeltoGameTitle::EntryY(int32_t R) const {
  const int pitch = FontYOffset(0, 7) + 2;
  switch (R) {
    case rowStageSelect: return MenuY + pitch;
    case rowHighScores: return MenuY + 2 * pitch;
    case rowQuit: return MenuY + 3 * pitch;
    default: return MenuY;
  }
}

void TGeltoGameTitle::StartScene() {
  TGeltoOsara* owner = Owner();
  TSpriteScreen* game = GameScreen();
  if (!owner || !game) return;
  // 1.
  CreateSceneResources();
  MaxWorld = owner->StageWorld(owner->ClearedProgress);
  EnterHeld = EnterDown() ? 1 : 0;
  // 2.
  game->Unfreeze();
  ForEachScreen([game](std::unique_ptr<TSpriteScreen>& s) { game->AddItem(s.get()); });
  game->AddItem(Cursor.get());
  game->AddItem(CursorRight.get());
  // 3. The high-score panel: an opaque black panel under the ranking's lines.
  const int zoom = TextZoom();
  if (owner->Ranking) {
    owner->Ranking->MakeLines(3);
    Panel->Lines = owner->Ranking->Lines;
  }
  Panel->FontHeight = FontYOffset(0, 7);
  Panel->TextColor = kWhite;
  // The lines and the font height are set before measuring, because the centring needs the size of
  // the block: one of 100 by 80 starts at 28, 20.
  const TPoint block = Panel->MeasureLines(zoom);
  Panel->TextX = (kWidth - block.X) / 2;
  Panel->TextY = (kHeight - block.Y) / 2;
  if (Panel->Image()) FillBitmap(*Panel->Image(), 0);
  if (Panel->Mask()) FillBitmap(*Panel->Mask(), 0);
  Panel->ClearLineColors();
  for (int i = 0; i < kPanelLineStyles; ++i) Panel->AddLineColor(kWhite);
  if (owner->Ranking)
    for (int i = 0; i < 12 && i < owner->Ranking->Count(); ++i)
      (*Panel->LineColors)[static_cast<size_t>(2 + i)].Color = static_cast<TColor>(owner->Ranking->Items(i).Color);
  Panel->SetHiResText(1);
  // Rendered once while hidden; ShowPanel only makes it visible, so the panel shows the ranking as
  // it stood when the title opened.
  Panel->RenderText(0);
  Panel->Visible = 0;
  // 4.
  ShowCentred(*TitleLine, 23, "ぽてりと月のかけら", FontYOffset(0, 14), 0x00CC3F);
  ShowCentred(*SubtitleLine, 40, "番外編 - ぶりむ来襲 -", FontYOffset(0, 7), 0x6B6BFF);
  ShowCentred(*HelpLine, 110, " [F2]:縮小 [F3]:拡大 [F4]:フルスクリーン切り替え [Z][Enter]:確定", FontYOffset(4, 6),
              0x808080);
  // 5.
  const int h = FontYOffset(0, 7);
  const int pitch = h + 2;
  LabelWidth = MeasureWidth(*StageLabel, "ステージ選択", h);
  const int valueWidth = MeasureWidth(*StageLabel, "ステー", h);
  // Label, gap of 10 and value are centred as one block: widths of 60 and 30 give MenuX 28 and
  // ValueX 98.
  MenuX = (kWidth - (LabelWidth + 10 + valueWidth)) / 2;
  MenuY = 55;
  ValueX = MenuX + LabelWidth + 10;
  ShowLeft(*StartEntry, MenuX, 55, "はじめから", h, kWhite);
  ShowLeft(*StageLabel, MenuX, 55 + pitch, "ステージ選択", h, kWhite);
  DrawStageValue();
  ShowLeft(*ScoresEntry, MenuX, 55 + 2 * pitch, "ハイスコアを見る", h, kWhite);
  ShowLeft(*QuitEntry, MenuX, 55 + 3 * pitch, "終了", h, kWhite);
  // 6.
  CursorYOffset = CursorOffsetOfRole0();
  Row = rowStart;
  PlaceCursor();
  LastDir = 0;
  Confirmed = 0;
  BlinkCount = 3;
  Cursor->SetVisible(1);
  // A resting value, not a countdown: Tick acts only below 1, and a confirmed choice sets it to 0
  // directly.
  ActNow = 200;
  Activate();
}

void TGeltoGameTitle::DrawStageValue() {
  if (!StageValue) return;
  // StageChoice outlives one opening, so it is checked before it indexes the names.
  if (StageChoice < 0 || StageChoice >= static_cast<int32_t>(StageChoiceNames.size())) StageChoice = 0;
  ShowLeft(*StageValue, ValueX, EntryY(rowStageSelect), StageChoiceNames[static_cast<size_t>(StageChoice)],
           FontYOffset(0, 7), kWhite);
}

void TGeltoGameTitle::PlaceCursor() {
  if (!Cursor || !CursorRight) return;
  // The stage row has a cursor on each side of the value, which left and right change; the other
  // rows have a single one at their left.
  if (Row == rowStageSelect) {
    const int y = EntryY(rowStageSelect) + CursorYOffset;
    Cursor->SetChip(ChipOf(CursorChips, "cursor3L"));
    Cursor->SetX(ValueX - 8);
    Cursor->SetY(y);
    CursorRight->SetChip(ChipOf(CursorChips, "cursor3"));
    CursorRight->SetX(ValueX + 32);
    CursorRight->SetY(y);
    Cursor->SetVisible(1);
    CursorRight->SetVisible(1);
    return;
  }
  Cursor->SetChip(ChipOf(CursorChips, "cursor3"));
  Cursor->SetX(MenuX - 8);
  Cursor->SetY(EntryY(Row) + CursorYOffset);
  Cursor->SetVisible(1);
  CursorRight->SetVisible(0);
}

bool TGeltoGameTitle::PanelShown() const { return Panel && Panel->Visible == 1; }

void TGeltoGameTitle::Tick() {
  if (!Active) return;
  // 1.
  if (Confirmed == 1) {
    if (Row == rowStart || Row == rowStageSelect) {
      Cursor->Animate();
      CursorRight->Animate();
      // A cursor without its picture counts its blinks as ended, so the
      // choice is still carried out.
      if (!Cursor->Chip || Cursor->AnimEnded) {
        // BlinkCount starts at 3, so the choice is carried out when the third animation ends.
        --BlinkCount;
        if (BlinkCount <= 0) ActNow = 0;
        Cursor->ResetAnimation();
        CursorRight->ResetAnimation();
      }
    } else {
      ActNow = 0;
    }
  } else {
    // 2.
    MenuInput();
  }
  // 3.
  if (ActNow < 1) CarryOut();
}

void TGeltoGameTitle::MenuInput() {
  TZaruVU* qd = QD();
  if (!qd) return;
  // 1.
  qd->PollInput4();
  const int dir = qd->GetDirection();
  // 2. One step per press.
  if (!PanelShown() && dir != LastDir) {
    switch (dir) {
      case kdLeft:
        if (Row == rowStageSelect) {
          --StageChoice;
          // The choice wraps within 0 to MaxWorld: with 3, left from 0 gives 3 and right from 3
          // gives 0. A negative MaxWorld leaves 0 as the only choice.
          if (StageChoice < 0) StageChoice = MaxWorld < 0 ? 0 : MaxWorld;
          DrawStageValue();
        }
        break;
      case kdRight:
        if (Row == rowStageSelect) {
          ++StageChoice;
          if (StageChoice > MaxWorld) StageChoice = 0;
          DrawStageValue();
        }
        break;
      case kdUp:
        --Row;
        // Row 2 is stepped over in both directions: up from 3 gives 1, down from 1 gives 3.
        if (Row == rowHidden) --Row;
        if (Row < 0) Row = rowQuit;
        PlaceCursor();
        break;
      case kdDown:
        ++Row;
        if (Row == rowHidden) ++Row;
        if (Row > rowQuit) Row = rowStart;
        PlaceCursor();
        break;
      default: break;
    }
  }
  // 3.
  LastDir = static_cast<uint8_t>(dir);
  // 4. Enter held since the title opened does nothing until it is let go.
  const bool enter = EnterDown();
  // EnterHeld makes one press of Enter count once. Without it, the Enter that opens the panel
  // would close it again two ticks later if still down.
  if (qd->ButtonAPushed() || (enter && EnterHeld == 0 && WindowActive())) {
    EnterHeld = 1;
    if (PanelShown()) {
      HidePanel();
      Confirmed = 0;
    } else {
      if (Row == rowStart || Row == rowStageSelect) PlaySound("continue");
      Confirmed = 1;
    }
  }
  // 5.
  qd->ResetInput();
  if (!enter) EnterHeld = 0;
}

void TGeltoGameTitle::ShowTitleScreens(bool Show) {
  const uint8_t v = Show ? 1 : 0;
  for (auto* s : {&TitleLine, &SubtitleLine, &HelpLine, &StartEntry, &StageLabel, &ScoresEntry, &QuitEntry,
                  &StageValue})
    if (*s) (*s)->Visible = v;
}

void TGeltoGameTitle::ShowPanel() {
  ShowTitleScreens(false);
  if (Cursor) Cursor->SetVisible(0);
  if (CursorRight) CursorRight->SetVisible(0);
  if (Panel) Panel->Visible = 1;
}

void TGeltoGameTitle::HidePanel() {
  if (Panel) Panel->Visible = 0;
  ShowTitleScreens(true);
  // Row still names the high-score entry, so the cursor returns to it and the right one stays
  // hidden.
  PlaceCursor();
}

void TGeltoGameTitle::CarryOut() {
  TGeltoOsara* owner = Owner();
  if (!owner) return;
  switch (Row) {
    case rowStart:
      owner->CurrentStage = 0;
      StopScene();
      owner->RequestNewGame();
      break;
    case rowStageSelect:
      owner->CurrentStage = FirstStageOfWorld(StageChoice);
      StopScene();
      owner->RequestNewGame();
      break;
    case rowHighScores:
      if (!PanelShown()) {
        ShowPanel();
        PlaySound("fairly3");
        // Confirmed and ActNow are both put back, or the next tick would stay in the confirmed
        // branch instead of reading the input that closes the panel.
        Confirmed = 0;
        ActNow = 200;
      }
      break;
    case rowQuit:
      StopScene();
      owner->CloseGame();
      break;
    default: break;
  }
}

void TGeltoGameTitle::StopScene() {
  ReleaseSceneResources();
  Deactivate();
}
