/*
 * Follows a crow that carries a pot across the stage, drops it and wakes the golem. A stage must
 * be loaded before AddPotCrow, which joins the scene's roster and whose StageStart makes the pot.
 * msgBossTrigger starts a 60-frame wait, after which the crow flies in with the pot, pauses to let
 * it fall, flies off and sends msgWakeGolem while the pot breaks into pieces. Tests about the crow
 * alone call its Tick; those that need the pot to move run whole frames with Game.Frame.
 */
#include "enemies/KarasuTubo.h"
#include "enemies/Karasues.h"
#include "tests/enemies/GolemTestFixture.h"

namespace {

class KarasuTuboTest : public GolemTest {
 protected:
  KarasuTuboTest() { WriteWitchChipSets(Data); WriteGolemChipSets(Data); }

  // A "TuboDemo" crow on a cell, placed and started as the roster does.
  TKarasu& AddPotCrow(TPoint C = {8, 2}) {
    // The roster takes ownership, so the caller holds a plain reference that depends on the loaded
    // scene.
    TKarasu* k = Roster().AddNewMember(std::make_unique<TKarasu>());
    EXPECT_TRUE(k->PlaceAtWithParams(C.X, C.Y, "TuboDemo", ""));
    k->StageStart();
    return *k;
  }
  int LaunchedPieces(TKarasuTubo& pot) {
    int n = 0;
    for (int i = 0; i < TKarasuTubo::kPieceCount; ++i)
      if (TFallMover* p = pot.Piece(i)) n += p->State != TFallMover::fsIdle || p->Visible == 1;
    return n;
  }
};

}  // namespace

TEST_F(KarasuTuboTest, ThePotCrowMakesItsPotOnceAndTheStageEndFreesIt) {
  LoadGolemStage();
  TKarasu& k = AddPotCrow();
  TKarasuTubo* pot = k.Pot.Get();
  ASSERT_NE(pot, nullptr);
  EXPECT_EQ(k.PotCreated, 1);
  EXPECT_EQ(pot->PotState, tsIdle);
  EXPECT_EQ(pot->Visible, 0);
  for (int i = 0; i < TKarasuTubo::kPieceCount; ++i) EXPECT_NE(pot->Piece(i), nullptr) << i;
  // HitTest takes the query kind by reference, so it needs a variable; -1 means no hit, here
  // because the pot is still hidden.
  int key = qkObstacle;
  TFakeBall probe;
  EXPECT_EQ(pot->HitTest(&probe, key), -1);
  k.StageStart();
  EXPECT_EQ(k.Pot.Get(), pot);  // a second stage start keeps it
  k.StageEnd();
  // StageEnd marks the pot dead without deleting it at once, so the old pointer can still be read
  // while the crow's own link already gives null.
  EXPECT_TRUE(pot->Dead);
  EXPECT_EQ(k.Pot.Get(), nullptr);
}

TEST_F(KarasuTuboTest, AHiddenCrowStartsTheRunSixtyFramesAfterTheTrigger) {
  LoadGolemStage();
  TKarasu& k = AddPotCrow();
  EXPECT_TRUE(k.HandleMessage(msgBossTrigger));
  EXPECT_EQ(k.CrowState, TKarasu::ksPotWait);
  EXPECT_EQ(k.PotDelay, 59);  // its step ran at once
  // With 59 left after the message, 59 more ticks still leave the crow waiting and the next one
  // starts the run.
  for (int i = 0; i < 59; ++i) k.Tick();
  EXPECT_EQ(k.CarryingPot, 0);
  k.Tick();
  EXPECT_EQ(k.CarryingPot, 1);
  EXPECT_EQ(k.Leaving, 0);
  EXPECT_EQ(k.FlyHeight, 43);
  EXPECT_EQ(k.Visible, 1);
  EXPECT_EQ(k.Pot.Get()->PotState, tsCarryStart);
  EXPECT_EQ(k.MoveEnd, (TPoint{78, 56}));
  // From x -30 to 78 is 108 pixels, so 72 steps move the crow 1.5 pixels a step at constant
  // height.
  EXPECT_EQ(k.MoveStepCount, 72);
  EXPECT_EQ(k.X, -30);  // the first step of the leg is its start
  EXPECT_EQ(k.Y, 56);
}

TEST_F(KarasuTuboTest, AfterTheLastLifeTheTriggerStartsNoRun) {
  LoadGolemStage();
  TKarasu& k = AddPotCrow();
  Roster().GameOver = 1;
  k.HandleMessage(msgBossTrigger);
  EXPECT_EQ(k.CrowState, TKarasu::ksHidden);
  // 200 ticks go well past the 60-frame wait, so a run that was merely delayed would show up here.
  Run(k, 200);
  EXPECT_EQ(k.CarryingPot, 0);
}

TEST_F(KarasuTuboTest, AFlyingCrowLeavesFirstAndStartsTheRunSixtyFramesAfterItHasGone) {
  LoadGolemStage();
  TKarasu& k = AddPotCrow();
  ScriptedRandom rnd;
  k.Triggered = 1;
  k.CrowState = TKarasu::ksAppear;
  k.Tick();
  ASSERT_EQ(k.CrowState, TKarasu::ksFly);
  EXPECT_TRUE(k.HandleMessage(msgBossTrigger));
  EXPECT_EQ(k.Leaving, 1);
  EXPECT_EQ(k.PotRunPending, 1);
  int goneAt = -1, startAt = -1;
  // The frame limit ends the loop if no run begins; startAt then stays -1 and the difference
  // checks below fail.
  for (int f = 1; f < 2000 && startAt < 0; ++f) {
    k.Tick();
    // Either state counts as gone, since the pot wait can take over from ksGone before the tick
    // returns.
    if (goneAt < 0 && (k.CrowState == TKarasu::ksGone || k.CrowState == TKarasu::ksPotWait)) goneAt = f;
    if (k.CarryingPot == 1) startAt = f;
  }
  ASSERT_GT(goneAt, 0);
  EXPECT_EQ(k.PotRunPending, 0);
  EXPECT_GE(startAt - goneAt, 60);
  EXPECT_LE(startAt - goneAt, 62);
}

TEST_F(KarasuTuboTest, TheRunCarriesDropsAndBreaksThePotAndWakesTheGolemOnce) {
  LoadGolemStage();
  TKarasu& k = AddPotCrow();
  TKarasuTubo& pot = *k.Pot.Get();
  ScriptedRandom rnd;
  k.HandleMessage(msgBossTrigger);
  // Skips the 60-frame wait, so the next crow tick begins the run.
  k.PotDelay = 0;
  int frame = 0, dropAt = -1, landAt = -1, shatterAt = -1, wakeAt = -1;
  double dropY = 0;
  while (frame < 600 && wakeAt < 0) {
    Game.Frame();
    ++frame;
    if (k.CarryingPot == 1 && k.CrowState == TKarasu::ksFly && pot.PotState == tsCarried) {
      // The pot hangs under the crow.
      EXPECT_EQ(pot.AnchorX, k.X);
      EXPECT_EQ(pot.AnchorY, k.Y - 1.0);
      // (The pot draws itself in its own tick.)
      EXPECT_EQ(RoundInt(pot.AnchorX + pot.PotOffset.dx), k.Sprite->X + 1);
      EXPECT_EQ(RoundInt(pot.AnchorY + pot.PotOffset.dy), k.Sprite->Y + 9);
    }
    if (dropAt < 0 && k.CrowState == TKarasu::ksPotPause) {
      dropAt = frame;
      // The height is kept at the moment of release, because the landing check measures the
      // 15-pixel fall from it.
      dropY = pot.AnchorY + pot.PotOffset.dy;
      EXPECT_EQ(k.X, 78);
    }
    if (landAt < 0 && pot.PotState == tsBreaking) {
      landAt = frame;
      EXPECT_EQ(pot.Sprite->Y, RoundInt(dropY) + 15);
    }
    // (The crow's exit may set the pot's state again in the frame it bursts.)
    if (shatterAt < 0 && pot.Piece(0)->Visible == 1) {
      shatterAt = frame;
      EXPECT_EQ(pot.Visible, 0);
    }
    if (Codes->Count(msgWakeGolem) > 0) wakeAt = frame;
  }
  ASSERT_GT(dropAt, 0);
  EXPECT_GE(landAt - dropAt, 8);
  EXPECT_LE(landAt - dropAt, 10);
  EXPECT_GT(shatterAt, landAt);
  EXPECT_EQ(pot.Visible, 0);
  // 15 frames of pause, the leave, 73 flight steps of the 72-frame leg, its
  // end, the path's end, 30 frames of wait and the call itself.
  EXPECT_EQ(wakeAt - dropAt, 15 + 1 + 73 + 1 + 1 + 30);
  EXPECT_EQ(k.CrowState, TKarasu::ksPotDone);
  // Running on after the wake call shows that the finished crow does not send it again.
  Game.Frames(100);
  EXPECT_EQ(Codes->Count(msgWakeGolem), 1);
  // Pieces 22 to 30 are never thrown.
  for (int i = 22; i < TKarasuTubo::kPieceCount; ++i) EXPECT_EQ(pot.Piece(i)->Visible, 0) << i;
}

TEST_F(KarasuTuboTest, TheShatterThrowsTheHalvesTheContentsTheBitsAndTheRippleInItsDrawOrder) {
  LoadGolemStage();
  TKarasu& k = AddPotCrow();
  TKarasuTubo& pot = *k.Pot.Get();
  pot.AnchorX = 80;
  pot.AnchorY = 60;
  pot.PotOffset = {1, 9};
  ScriptedRandom rnd;
  pot.ShatterPot();
  std::vector<int> expected;
  // Six contents with four draws and thirteen bits with five make 24 + 65 = 89 draws in this
  // order; the halves and the ripple draw nothing. Reordering the draws in ShatterPot breaks this
  // check.
  for (int i = 2; i <= 7; ++i) expected.insert(expected.end(), {10, 10, 5, 5});
  for (int i = 8; i <= 20; ++i) expected.insert(expected.end(), {5, 20, 8, 5, 5});
  EXPECT_EQ(rnd.Asked, expected);
  struct Case {
    int Piece;
    const char* Frame;
    double VX, VY, G;
  };
  // Every draw 0: the contents go (-1, -1), the bits (-2, -2) with frame "tb_stuff7".
  const Case cases[] = {{0, "tubo_l", -0.3, -2.0, 0.3},   {1, "tubo_r", 0.3, -2.0, 0.3},
                        {2, "tb_stuff1", -1.0, -1.0, 0.3}, {7, "tb_stuff6", -1.0, -1.0, 0.3},
                        {8, "tb_stuff7", -2.0, -2.0, 0.3}, {20, "tb_stuff7", -2.0, -2.0, 0.3},
                        {21, "hamon2", 0.0, -0.1, 0.05}};
  for (const Case& c : cases) {
    TFallMover* p = pot.Piece(c.Piece);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ChipName(p->Sprite.get()), c.Frame) << c.Piece;
    EXPECT_EQ(p->VelocityX, c.VX) << c.Piece;
    EXPECT_EQ(p->VelocityY, c.VY) << c.Piece;
    EXPECT_EQ(p->Gravity, c.G) << c.Piece;
    EXPECT_EQ(p->Frames, 20);
    // The floor lies 30 pixels below the pot's drawn height, 60 + 9 = 69, which gives 99.
    EXPECT_EQ(p->FloorY, 69 + 30);
  }
  EXPECT_EQ(pot.Piece(0)->X, 75);
  EXPECT_EQ(pot.Piece(1)->X, 85);
  EXPECT_EQ(pot.Piece(8)->Y, 62);
  EXPECT_EQ(pot.Piece(21)->Y, 63);
  // The halves start at the pot; the contents 2 pixels up and left (jitter -2).
  EXPECT_EQ(pot.Piece(0)->Sprite->X, 81);
  EXPECT_EQ(pot.Piece(0)->Sprite->Y, 69);
  EXPECT_EQ(pot.Piece(2)->Sprite->X, 79);
  EXPECT_EQ(pot.Piece(2)->Sprite->Y, 67);
}

TEST_F(KarasuTuboTest, WhileCarryingTheCrowIgnoresTheTimeAndLastEnemyCalls) {
  LoadGolemStage();
  TKarasu& k = AddPotCrow();
  k.HandleMessage(msgBossTrigger);
  k.PotDelay = 0;
  k.Tick();
  ASSERT_EQ(k.CarryingPot, 1);
  // Both flags are cleared by hand so that a change made by either message would be seen; the
  // messages still return true.
  k.Triggered = 0;
  k.Hurry = 0;
  EXPECT_TRUE(k.HandleMessage(msgStageTimeUp));
  EXPECT_TRUE(k.HandleMessage(msgLastEnemy));
  EXPECT_EQ(k.Triggered, 0);
  EXPECT_EQ(k.Hurry, 0);
  EXPECT_EQ(k.DiveDone, 0);
}

// The pause lasts 15 frames and the fall takes 8 to 10 of them, leaving 5 to 7 for a six-tick
// break, so the burst and the crow's exit come very close together.
TEST_F(KarasuTuboTest, APotBreakOfSixTicksStillBurstsBeforeTheCrowFliesOff) {
  // The game's pot: three frames of two ticks.
  std::vector<SizedChip> boss = {{"tubo1", 3, 2, 12, 12, 6, 6}};
  for (const char* n : {"tubo_l", "tubo_r", "tb_stuff1", "tb_stuff2", "tb_stuff3", "tb_stuff4", "tb_stuff5",
                        "tb_stuff6", "tb_stuff7", "tb_stuff8", "tb_stuff9", "tb_stuff10", "tb_water1"})
    boss.push_back({n, 1, 1, 4, 4, 2, 2});
  // The chips have to be written before LoadGolemStage, since the stage's sprites take their
  // animation lengths from them.
  WriteSizedChips(Data, "boss1", boss);
  LoadGolemStage();
  TKarasu& k = AddPotCrow();
  TKarasuTubo& pot = *k.Pot.Get();
  ScriptedRandom rnd;
  k.HandleMessage(msgBossTrigger);
  k.PotDelay = 0;
  bool burst = false;
  for (int f = 0; f < 400 && k.CrowState != TKarasu::ksPotDone; ++f) {
    Game.Frame();
    // The burst is remembered once seen, because a piece may be hidden again before the loop ends.
    burst = burst || pot.Piece(0)->Visible == 1;
    if (k.CrowState == TKarasu::ksPotExitWait) { EXPECT_EQ(pot.Visible, 0); }
  }
  EXPECT_TRUE(burst);
  EXPECT_EQ(k.CrowState, TKarasu::ksPotDone);
}
