// The player in the ending: the walk's command list, the script that drives
// the player instead of its input, and the crown that rides on its head,
// drops into the water and sinks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/SceneProtocol.h"
#include "game/Gelto.h"
#include "game/GeltoPosList.h"
#include "platform/Input.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "tests/game/EndingFixture.h"

namespace {

GeltoScriptItem Wait(int n) { return {scWait, 0, 0, 0, n}; }

// A missing sprite or chip gives an empty name, so a comparison fails instead of crashing.
std::string ChipName(const TSprite* s) { return s && s->Chip ? s->Chip->Name() : std::string(); }

}  // namespace

TEST(GeltoPosListTest, AFullListKeepsTheFirst200AndTheLastAppended) {
  TGeltoPosList list;
  EXPECT_EQ(list.LastIndex, -1);
  // The list has slots 0 to 200. Once they are full, each further append overwrites slot 200,
  // which therefore ends with 249 while slot 199 keeps its own value.
  for (int i = 0; i < 250; ++i) list.Append(Wait(i));
  EXPECT_EQ(list.LastIndex, 200);
  EXPECT_EQ(list.Items[199].N, 199);
  EXPECT_EQ(list.Items[200].N, 249);
}

TEST(GeltoPosListTest, AdvanceIsTrueWhileTheCursorIsOnAnItem) {
  TGeltoPosList list;
  for (int i = 0; i < 3; ++i) list.Append(Wait(i + 1));
  GeltoScriptItem it;
  list.Current(it);
  EXPECT_EQ(it.N, 1);
  EXPECT_TRUE(list.Advance());
  EXPECT_TRUE(list.Advance());
  list.Current(it);
  EXPECT_EQ(it.N, 3);
  // The third call moves the cursor past the last of three items, which is what ends a script.
  EXPECT_FALSE(list.Advance());
}

TEST(GeltoPosListTest, TheWalkHas151CommandsFromTheLongWaitToTheLastWinks) {
  TGeltoPosList list;
  BuildGeltoWalk(list);
  ASSERT_EQ(list.Count(), 151);
  EXPECT_EQ(list.Items[0].Command, scWinkOn);
  EXPECT_EQ(list.Items[1].Command, scWait);
  EXPECT_EQ(list.Items[1].N, 300);
  const GeltoScriptItem& first = list.Items[2];
  EXPECT_EQ(first.Command, scStep);
  EXPECT_EQ(first.Dir, dirLeft);
  EXPECT_EQ(first.DX, -1);
  EXPECT_EQ(first.DY, 0);
  EXPECT_EQ(list.Items[150].Command, scWait);
  EXPECT_EQ(list.Items[150].N, 10);
  EXPECT_EQ(list.Items[149].Command, scWinkOn);
  int drops = 0, pans = 0, offs = 0, winks = 0, ups = 0, rights = 0;
  for (int i = 0; i < list.Count(); ++i) {
    const GeltoScriptItem& c = list.Items[static_cast<size_t>(i)];
    drops += c.Command == scDropCrown;
    pans += c.Command == scPan;
    offs += c.Command == scWinkOff;
    winks += c.Command == scWink;
    // Steps count only when they really move in their direction; a step command with no offset is
    // left out.
    ups += c.Command == scStep && c.Dir == dirUp && c.DY < 0;
    rights += c.Command == scStep && c.Dir == dirRight && c.DX > 0;
  }
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(pans, 1);
  EXPECT_EQ(offs, 1);
  EXPECT_EQ(winks, 3);
  EXPECT_EQ(ups, 7);
  EXPECT_EQ(rights, 2);
  // The random winks stop just before the crown drops.
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Items[static_cast<size_t>(i)].Command == scDropCrown) {
      EXPECT_EQ(list.Items[static_cast<size_t>(i) - 1].Command, scWinkOff);
    }
  }
}

class EndingWalkTest : public EndingFixture {};

TEST_F(EndingWalkTest, EnteringPutsOnTheCrownAndLocksTheInput) {
  Play(FieldWithStart(13, 6));
  Player->EnterEndingMode();
  EXPECT_EQ(Player->EndingMode, 1);
  EXPECT_EQ(Player->InputLocked, 1);
  EXPECT_EQ(Player->ScriptRunning, 1);
  EXPECT_EQ(Player->ScriptMore, 1);
  EXPECT_EQ(Player->CrownShown, 1);
  EXPECT_EQ(Player->CrownDropDelay, 8);
  ASSERT_TRUE(Player->CrownSprite && Player->CrownShadow);
  EXPECT_EQ(Player->CrownSprite->Visible, 1);
  // The shadow exists from the start but stays hidden as long as the crown is on the head.
  EXPECT_EQ(Player->CrownShadow->Visible, 0);
  EXPECT_EQ(Player->CrownShadow->Alpha, 60);
  EXPECT_EQ(Player->CrownShadow->GetPriority(), 500);
  EXPECT_EQ(Player->CrownSprite->GetOwner(), Game.Scene->GameScreen.get());
  // Facing right the crown sits 1 right of and 11 above the player.
  EXPECT_EQ(ChipName(Player->CrownSprite.get()), "crown_r");
  EXPECT_EQ(Player->CrownSprite->X, RoundInt(Player->X) + 1);
  EXPECT_EQ(Player->CrownSprite->Y, RoundInt(Player->Y) - 11);
  // A second call changes nothing.
  TSprite* crown = Player->CrownSprite.get();
  Player->EnterEndingMode();
  EXPECT_EQ(Player->CrownSprite.get(), crown);
}

TEST_F(EndingWalkTest, TheWalkWaits300StandingFramesBeforeItsFirstStepWhateverTheKeys) {
  NoChance();
  Play(FieldWithStart(13, 6));
  Player->EnterEndingMode();
  // The key points away from the walk's first step, so obeyed input would show at once as a move
  // to the right.
  Hold(platform::Key::Right);
  const TPoint start = Player->Cell;
  // Frame 1 takes the scWinkOn command and frame 2 the wait of 300, so the next command is due in
  // frame 2 + 300 = 302.
  for (int f = 1; f <= 301; ++f) {
    Frame();
    ASSERT_EQ(Player->Busy, 0) << "frame " << f;
  }
  EXPECT_EQ(Player->Cell, start);
  Frame();  // 302: the wait is over and the first step to the left begins
  EXPECT_EQ(Player->Busy, 1);
  // Only the target changes when a step begins; Cell follows once the step is finished.
  EXPECT_EQ(Player->TargetCell, (TPoint{start.X - 1, start.Y}));
  Frames(20);
  EXPECT_EQ(Player->Cell, (TPoint{start.X - 1, start.Y}));
}

TEST_F(EndingWalkTest, EachCommandIsTakenInTheFrameThePreviousOneCompletes) {
  NoChance();
  Play(FieldWithStart(2, 6));  // nothing to stand on to the left
  Player->EnterEndingMode();
  auto script = std::make_unique<TGeltoPosList>();
  script->Append(Wait(3));
  script->Append({scFace, dirUp, 0, 0, 0});
  script->Append({scStep, dirLeft, -1, 0, 0});
  script->Append({scWink, 0, 0, 0, 0});
  script->Append({scWinkOff, 0, 0, 0, 0});
  // This replaces the walk that EnterEndingMode built. Setting StepDone makes the next frame take
  // the first command of the new list.
  Player->Script = std::move(script);
  Player->StepDone = 1;
  // Frame -> the script's cursor after it (the command being carried out is the one before).
  struct Expect { int Frame; int Cursor; uint8_t Heading; };
  // Wait(3) is taken in frame 1, the turn in 4, the blocked step in 5 and the wink in 6. The wink
  // lasts six frames, so scWinkOff comes in 12 and leaves the cursor at 5, past the end.
  const std::vector<Expect> table = {{1, 1, dirRight}, {3, 1, dirRight}, {4, 2, dirUp},  {5, 3, dirLeft},
                                     {6, 4, dirLeft}, {11, 4, dirLeft}, {12, 5, dirLeft}};
  const TPoint start = Player->Cell;
  int f = 0;
  for (const Expect& e : table) {
    // The frame count carries over from row to row, so the table must be in rising frame order.
    while (f < e.Frame) {
      Frame();
      ++f;
    }
    EXPECT_EQ(Player->Script->Cursor, e.Cursor) << "frame " << f;
    EXPECT_EQ(Player->Heading, e.Heading) << "frame " << f;
  }
  EXPECT_EQ(Player->Cell, start);  // the blocked step only turned the player
  EXPECT_EQ(Player->ScriptMore, 0);
  EXPECT_EQ(Player->ScriptRunning, 0);  // the last command was done at once
  EXPECT_EQ(Player->WinkAllowed, 0);
  EXPECT_EQ(Player->InputLocked, 1);  // the ending never gives the input back
}

TEST_F(EndingWalkTest, ThePanCommandBroadcastsAndThePlayerAsksUntilThePanIsDone) {
  NoChance();
  Play(FieldWithStart(13, 6));
  TPanAnswerer* answerer = Game.Scene->AddNew(std::make_unique<TPanAnswerer>());
  Player->EnterEndingMode();
  auto script = std::make_unique<TGeltoPosList>();
  script->Append({scPan, 0, 0, 0, 0});
  // The long wait keeps the script busy, so the player goes on standing while it asks.
  script->Append(Wait(50));
  Player->Script = std::move(script);
  Player->StepDone = 1;
  Frames(10);
  // Ten frames have just run, so FrameNo - 9 is the first of them: the command is broadcast once
  // and not repeated with the questions.
  EXPECT_EQ(Recorder->FramesOf(msgEndingPan), std::vector<int>{FrameNo - 9});
  EXPECT_EQ(answerer->Asked, 10);  // every standing frame
  answerer->Answer = true;
  Frame();
  EXPECT_EQ(Player->PanDone, 1);
  Frames(5);
  // Ten refused questions and the one that was answered make 11.
  EXPECT_EQ(answerer->Asked, 11);  // no more questions once answered
}

TEST_F(EndingWalkTest, TheCrownOnTheHeadFollowsTheFacingAndTheBodysOffset) {
  Play(FieldWithStart(8, 6));
  Player->EnterEndingMode();
  struct Case { uint8_t Dir; int DX, DY; int X, Y; const char* Chip; };
  // Each expected place is the body's offset plus the crown's own for that facing. Facing left
  // with the body at (2, -3) gives (2 - 1, -3 - 12) = (1, -15).
  const std::vector<Case> cases = {{dirLeft, 2, -3, 2 - 1, -3 - 12, "crown_l"},
                                   {dirUp, 1, -6, 1, -6 - 12, "crown_u"},
                                   {dirRight, 2, -9, 2 + 1, -9 - 11, "crown_r"},
                                   {dirDown, 0, 5, 0, 5 - 13, "crown_d"}};
  for (const Case& c : cases) {
    Player->Face(c.Dir);
    Player->UpdateCrown(c.DX, c.DY);
    EXPECT_EQ(Player->CrownSprite->X, RoundInt(Player->X) + c.X) << int(c.Dir);
    EXPECT_EQ(Player->CrownSprite->Y, RoundInt(Player->Y) + c.Y) << int(c.Dir);
    EXPECT_EQ(ChipName(Player->CrownSprite.get()), c.Chip);
    EXPECT_EQ(Player->CrownShadow->Visible, 0);
  }
}

TEST_F(EndingWalkTest, TheCrownRidesEightMoreFramesThenFallsSplashesAndSinks) {
  Play(FieldWithStart(8, 6));
  Player->EnterEndingMode();
  Player->Face(dirUp);  // the crown 12 above the player: a height of -12
  // The drop is started by hand here, without the script, so each UpdateCrown call is exactly one
  // step of it.
  Player->CrownDropMode = 1;
  Player->CrownState = 1;
  // These eight calls use up CrownDropDelay; the ninth lets go of the crown.
  for (int i = 0; i < 8; ++i) {
    Player->UpdateCrown(0, 0);
    EXPECT_EQ(Player->CrownState, 1);
  }
  Player->UpdateCrown(0, 0);
  ASSERT_EQ(Player->CrownState, 2);
  EXPECT_DOUBLE_EQ(Player->CrownZ, -12.0);
  EXPECT_EQ(Player->CrownShadow->Visible, 1);
  EXPECT_EQ(ChipName(Player->CrownSprite.get()), "crown_drop");
  // From here on the crown keeps a ground position of its own and a height above it.
  const double x0 = Player->CrownX, y0 = Player->CrownY;
  EXPECT_EQ(x0, RoundInt(Player->X));
  // The speed starts at -0.7 and grows by 0.3 a step: -12 - 0.7 = -12.7, then -0.4 gives -13.1 and
  // -0.1 gives -13.2, the top. The twelfth step adds 2.6 and ends at -0.6, still above the water.
  const std::vector<double> heights = {-12.7, -13.1, -13.2, -13.0, -12.5, -11.7,
                                       -10.6, -9.2,  -7.5,  -5.5,  -3.2,  -0.6};
  for (double h : heights) {
    Player->UpdateCrown(0, 0);
    EXPECT_NEAR(Player->CrownZ, h, 1e-9);
    EXPECT_EQ(Player->CrownSprite->Y, RoundInt(y0 + h));
    // The shadow stays at ground level while the crown rises and falls above it.
    EXPECT_EQ(Player->CrownShadow->Y, RoundInt(y0));
  }
  EXPECT_EQ(BusyEffects(), 0);
  Player->UpdateCrown(0, 0);  // 13th: it lands, splashes and sinks its first step
  EXPECT_EQ(Player->CrownState, 4);
  // The crown drifts 0.2 to the left in each of the 13 falling steps, 2.6 in all.
  EXPECT_NEAR(Player->CrownX, x0 - 13 * 0.2, 1e-9);
  // The height does not carry on from the fall, which would give -0.6 + 2.9 = 2.3. It starts again
  // from 0 at the surface and grows by 0.2 a step.
  EXPECT_NEAR(Player->CrownZ, 0.2, 1e-12);
  EXPECT_EQ(Player->CrownSprite->Alpha, 69);
  EXPECT_EQ(Player->CrownShadow->Visible, 0);
  EXPECT_EQ(ChipName(Player->CrownSprite.get()), "crown_water");
  EXPECT_EQ(BusyEffects(), 2);  // the splash and the ripple
  // Alpha drops by one a step from 70, so it is 0 from step 70 on, yet the sprite stays visible
  // until the sinking ends.
  for (int step = 2; step <= 125; ++step) {
    Player->UpdateCrown(0, 0);
    ASSERT_EQ(Player->CrownState, 4) << step;
    if (step >= 70) { EXPECT_EQ(Player->CrownSprite->Alpha, 0); }
  }
  EXPECT_EQ(Player->CrownSprite->Visible, 1);
  Player->UpdateCrown(0, 0);  // the 126th sinking step reaches 25
  EXPECT_EQ(Player->CrownState, 5);
  // 126 steps of 0.2 would make 25.2; the depth is cut to exactly 25.
  EXPECT_EQ(Player->CrownZ, 25.0);
  EXPECT_EQ(Player->CrownSprite->Visible, 0);
  EXPECT_EQ(Player->CrownShown, 0);
  Player->UpdateCrown(0, 0);  // gone: nothing more
  EXPECT_EQ(Player->CrownState, 5);
}

TEST_F(EndingWalkTest, TheCrownIsDrawnWithTheBodyAfterTheDepthSort) {
  Play(FieldWithStart(8, 6));
  Player->EnterEndingMode();
  // The body gets its priority from the sort during a frame, so one has to run before the two can
  // be compared. With different values another sprite could be drawn between head and crown.
  Frame();
  EXPECT_EQ(Player->CrownSprite->GetPriority(), Player->Sprite->GetPriority());
}

TEST_F(EndingWalkTest, TheStageEndTakesOffTheCrownAndEndsTheWalk) {
  Play(FieldWithStart(8, 6));
  Player->EnterEndingMode();
  Frames(3);
  Game.Scene->EndPlay();
  EXPECT_EQ(Player->EndingMode, 0);
  // Running out of commands leaves the input locked; the stage end is what releases it.
  EXPECT_EQ(Player->InputLocked, 0);
  EXPECT_EQ(Player->ScriptMore, 0);
  EXPECT_EQ(Player->ScriptRunning, 0);
  EXPECT_EQ(Player->CrownShown, 0);
  EXPECT_EQ(Player->CrownSprite, nullptr);
  EXPECT_EQ(Player->CrownShadow, nullptr);
  EXPECT_EQ(Player->Script, nullptr);
  EXPECT_EQ(Player->EndingChips, nullptr);
}

TEST_F(EndingWalkTest, AStartScriptMessageAfterTheWalkStartsItAgain) {
  Play(FieldWithStart(8, 6));
  Player->EnterEndingMode();
  EXPECT_FALSE(Player->HandleMessage(msgStartPlayerScript));  // the walk still runs
  // These three lines put the script in its finished state without playing all its commands: the
  // cursor one past the last item and both flags cleared.
  Player->Script->Cursor = Player->Script->LastIndex + 1;
  Player->ScriptMore = 0;
  Player->ScriptRunning = 0;
  EXPECT_TRUE(Player->HandleMessage(msgStartPlayerScript));
  EXPECT_EQ(Player->Script->Cursor, 0);
  // The count is still 151, so the restart does not append a second walk behind the first.
  EXPECT_EQ(Player->Script->Count(), 151);
  EXPECT_EQ(Player->ScriptMore, 1);
}
