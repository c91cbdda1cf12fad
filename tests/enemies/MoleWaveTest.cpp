/*
 * Drives the mole wave's controller through short scripts and checks its behaviour frame by frame.
 * Many tests call Run, which places a fresh controller, replaces its built-in script, resolves the
 * labels and ticks it through trigger and countdown, so that the next Frame executes command 0.
 * Others add commands by hand and must call ResolveLabels before Trigger. Results are read from
 * the controller's own fields (PC, State, the counters), from the roster and from the log of
 * messages sent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/GeltoOsara.h"
#include "game/StageTables.h"
#include "platform/Paths.h"
#include "sound_input/ZaruVU.h"
#include "tests/enemies/MoleWaveTestFixture.h"
#include "tests/sound_input/SoundFixtures.h"

namespace {

class MoleWaveTest : public MoleWaveStageTest {
 protected:
  // The wave with its script replaced, triggered and counted down.
  void Run(const std::string& Text) {
    StartWave();
    UseScript(Text);
    Trigger();
  }
  int Count(int Code) const {
    int n = 0;
    for (int c : Log->Codes) n += c == Code ? 1 : 0;
    return n;
  }
  // A short sound, loaded and looping.
  void PlayTune(const std::string& Name) {
    auto wav = fixtures::MakeWav(1, 22050, 16, fixtures::Samples16(fixtures::Blip(22050, 0.2, 440, 8000)));
    // The file has to exist before LoadSound is given its path.
    Data.Dir.Write("Sound/" + Name + ".wav", std::string(wav.begin(), wav.end()));
    Game.QD->LoadSound(Name, platform::JoinPath(Data.SoundDir(), Name + ".wav"), 1, 0, "BGM");
    // A fatal assertion leaves just this helper; the calling test runs on after it.
    ASSERT_GE(Game.QD->PlayLoop(Name), 0);
  }
};

}  // namespace

TEST_F(MoleWaveTest, OnlyTheExactParamSecondChoosesTheSecondScript) {
  struct Case { const char* param; int kind; size_t commands; } cases[] = {
      {"second", 1, 62}, {"Second", 0, 101}, {"second ", 0, 101}, {"", 0, 101}, {"first", 0, 101}};
  // Case and a trailing blank matter: "Second" and "second " fall back to the first script. The
  // command count tells the scripts apart, 62 against 101.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    StartWave(c.param);
    EXPECT_EQ(Owner->ScriptKind, c.kind);
    EXPECT_EQ(Owner->CommandCount, static_cast<int32_t>(c.commands));
    EXPECT_EQ(Owner->HomeCell, (TPoint{8, 1}));
  }
}

TEST_F(MoleWaveTest, TheTriggerIsTakenOnlyWhileWaitingAndNotAfterTheLastLife) {
  StartWave();
  // A refused trigger must leave the state at moWaiting, because the same controller has to accept
  // the message once GameOver is cleared. From then on the state is moTriggered and a repeat is
  // refused.
  Roster().GameOver = 1;
  EXPECT_FALSE(Owner->HandleMessage(msgBossTrigger));
  EXPECT_EQ(Owner->State, moWaiting);
  Roster().GameOver = 0;
  EXPECT_TRUE(Owner->HandleMessage(msgBossTrigger));
  EXPECT_EQ(Owner->State, moTriggered);
  EXPECT_FALSE(Owner->HandleMessage(msgBossTrigger));
  EXPECT_TRUE(Owner->HandleMessage(msgLoadStageSounds));
  EXPECT_FALSE(Owner->HandleMessage(msgBallHit));
  EXPECT_FALSE(Owner->HandleMessage(msgAllDefeated));
  EXPECT_EQ(Owner->MusicStopped, 1);
}

TEST_F(MoleWaveTest, TheFirstScriptStartsSixtyFramesAfterTheTriggerAndRunsInTheNext) {
  StartWave();
  // The boss music of a boss stage, loaded and silent.
  const std::string boss = BossMusicOf(7);
  ASSERT_FALSE(boss.empty());
  PlayTune(boss);
  // PlayTune leaves the tune looping. Silenced here, it can be heard at tick 56 only if the
  // controller started it.
  Game.QD->StopAll();
  Game.Scene->CurrentStage = 7;
  ASSERT_TRUE(Owner->HandleMessage(msgBossTrigger));
  // Tick 1 enters the countdown at 60 and each later tick takes one off. Tick 56 reads 60 - 55 =
  // 5, the value at which the boss music starts, and tick 61 reaches 0 and sets moRunning. No
  // command runs in tick 61, so PC is still 0 there.
  for (int frame = 1; frame <= 62; ++frame) {
    Owner->Tick();
    if (frame == 1) { EXPECT_EQ(Owner->Countdown, 60); }
    if (frame == 55) { EXPECT_LT(Game.QD->IsPlaying(boss), 0); }
    if (frame == 56) {
      EXPECT_EQ(Owner->Countdown, 5);
      EXPECT_GE(Game.QD->IsPlaying(boss), 0);
    }
    if (frame < 61) {
      EXPECT_EQ(Owner->State, frame == 0 ? moTriggered : moCountdown) << frame;
      EXPECT_EQ(Owner->Visible, 0);
    }
    if (frame == 61) {
      EXPECT_EQ(Owner->State, moRunning);
      EXPECT_EQ(Owner->Visible, 1);
      EXPECT_EQ(Owner->PC, 0);
      EXPECT_EQ(Owner->KillTarget, -1);
      EXPECT_EQ(Owner->MaxActive, 11);
    }
  }
  // The label and the kill target, which yields.
  EXPECT_EQ(Owner->PC, 2);
  EXPECT_EQ(Owner->KillTarget, 11);
}

TEST_F(MoleWaveTest, AWaitHoldsTheScriptItsFramesPlusOneAndGoesOnToItsTarget) {
  // The counter reads 20 after 20 frames; frame 21 clears it and moves PC to 1. Frame 22 runs
  // killtarget 1. Frame 23 runs the wait of 0, which goes to the label at index 4 and so passes
  // over killtarget 2. A label costs no frame, so killtarget 3 runs in frame 24.
  Run("wait 20\nkilltarget 1\nwait 0 #T\nkilltarget 2\nlabel #T\nkilltarget 3");
  Frames(20);
  EXPECT_EQ(Owner->PC, 0);
  EXPECT_EQ(Owner->WaitCounter, 20);
  Frame();
  EXPECT_EQ(Owner->PC, 1);
  EXPECT_EQ(Owner->WaitCounter, 0);
  Frame();
  EXPECT_EQ(Owner->KillTarget, 1);
  Frame();  // a wait of 0 is still one frame
  EXPECT_EQ(Owner->PC, 4);
  Frame();
  EXPECT_EQ(Owner->KillTarget, 3);
}

TEST_F(MoleWaveTest, JumpsGoToTheLastLabelOfTheNameOrOnWhenNoneCarriesIt) {
  // The unresolved goto at index 0 has target -1 and falls through to killtarget 5 in the same
  // frame. #L stands at indices 3 and 5; the later one wins, so killtarget 6 is jumped over.
  Run("goto #NOWHERE\nkilltarget 5\ngoto #L\nlabel #L\nkilltarget 6\nlabel #L\nkilltarget 7");
  EXPECT_EQ(Owner->Commands[0].TargetIndex, -1);
  EXPECT_EQ(Owner->Commands[2].TargetIndex, 5);
  EXPECT_EQ(Owner->Commands[3].TargetIndex, -1);
  Frame();
  EXPECT_EQ(Owner->KillTarget, 5);
  Frame();
  EXPECT_EQ(Owner->KillTarget, 7);
}

TEST_F(MoleWaveTest, ASpawnWithoutRoomIsSkippedInTheSameFrame) {
  // A walker starts when fewer than maxactive are visible and, for a kill target above 0, kills
  // plus visible stay below it: 9 + 2 = 11 blocks a target of 11, 9 + 1 = 10 does not. Targets of
  // 0 and -1 set no limit.
  struct Case { int maxActive, visible, killTarget, kills; bool starts; } cases[] = {
      {4, 4, -1, 0, false}, {4, 3, -1, 0, true},  {11, 2, 11, 9, false}, {11, 1, 11, 9, true},
      {11, 0, 11, 11, false}, {11, 0, 0, 5, true}, {0, 0, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxActive << " " << c.visible << " " << c.kills);
    Run("maxactive " + std::to_string(c.maxActive) + "\nspawn 2,9R 4,9R\nkilltarget 1");
    // maxactive ends its frame, so the spawn at index 1 has not run yet and the case's counts can
    // still be set.
    Frame();
    Owner->KillTarget = c.killTarget;
    Owner->Kills = c.kills;
    // Visible walkers at the end of the pool, so the first one stays free.
    for (int i = 0; i < c.visible; ++i) Walker(10 - i).SetVisible(1);
    // The walkers are not ticked, so walker 0 keeps the state the spawn gave it. Done or skipped,
    // the spawn costs no frame: killtarget at index 2 runs in this tick too and leaves PC at 3.
    Owner->Tick();
    EXPECT_EQ(Owner->PC, 3);
    EXPECT_EQ(Walker(0).State != mwPooled, c.starts);
    EXPECT_EQ(Owner->SpawnCount, c.starts ? 1 : 0);
    EXPECT_EQ(Owner->SpawnCount2, c.starts ? 1 : 0);
  }
}

TEST_F(MoleWaveTest, ASpawnTakesTheFirstPooledWalkerAndCountsNothingWhenNoneIsFree) {
  Run("spawn 2,9R 4,9R\nspawn 2,9R 4,9R\nwait 1000");
  // The state decides whether a walker is free, not its visibility: walker 0 is still hidden, yet
  // both spawns pass it over. They run in one frame, which ends at the wait.
  Walker(0).State = mwWalk;
  Frame();
  EXPECT_EQ(Walker(1).CommandIndex, 0);
  EXPECT_EQ(Walker(2).CommandIndex, 1);
  EXPECT_EQ(Owner->SpawnCount, 2);
  Run("spawn 2,9R 4,9R\nwait 1000");
  for (int i = 0; i < 11; ++i) Walker(i).State = mwFall;
  Frame();
  EXPECT_EQ(Owner->SpawnCount, 0);
  EXPECT_EQ(Owner->PC, 1);
}

TEST_F(MoleWaveTest, IdleMeansNoPooledWalkerIsVisibleAndAFallingOneStillCounts) {
  Run("label #L\njumpifidle #OUT\ngoto #L\nlabel #OUT\nkilltarget 9");
  Walker(3).SetVisible(1);
  Walker(3).State = mwFall;
  for (int i = 0; i < 5; ++i) Owner->Tick();
  EXPECT_EQ(Owner->KillTarget, -1);
  // The state stays mwFall; hiding the walker is enough to make the wave idle.
  Walker(3).SetVisible(0);
  Owner->Tick();
  Owner->Tick();
  EXPECT_EQ(Owner->KillTarget, 9);
}

TEST_F(MoleWaveTest, CounterTestsAndTheRandomJumpBranchAsTheirTablesSay) {
  // The "below" tests jump when the counter is not below the number: hits 1 against 2 goes on to
  // the next command, hits 2 jumps. The random jump is the other way round, 9 being below 10 and
  // 10 not.
  struct Case { const char* test; int hits, spawned, draw; bool jumps; } cases[] = {
      {"ifhitsbelow 2 #J", 1, 0, 0, false},     {"ifhitsbelow 2 #J", 2, 0, 0, true},
      {"ifspawnedbelow 3 #J", 0, 2, 0, false},  {"ifspawnedbelow 3 #J", 0, 3, 0, true},
      {"randomjump 10 #J", 0, 0, 9, true},      {"randomjump 10 #J", 0, 0, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    Run(std::string(c.test) + "\nkilltarget 1\nlabel #J\nkilltarget 2");
    Owner->Hits = c.hits;
    Owner->SpawnCount = c.spawned;
    ScriptedRandom rnd({c.draw});
    Frame();
    // The test command ends its frame whichever way it goes, so PC shows the branch itself: 2 is
    // the label, 1 the command after the test.
    EXPECT_EQ(Owner->PC, c.jumps ? 2 : 1);
    EXPECT_EQ(rnd.Asked.size(), std::string(c.test).rfind("random", 0) == 0 ? 1u : 0u);
  }
}

TEST_F(MoleWaveTest, TheOtherCountersAndOpcodesWithoutAText) {
  StartWave();
  Owner->ClearCommands();
  Owner->AddCommand(mcIfSpawned2Below, 5, "#J");
  Owner->AddCommand(mcResetSpawned2, 0, "");
  Owner->AddCommand(mcJumpIfNoneActive, 0, "#J");
  Owner->AddLabel("#J");
  Owner->AddCommand(mcJumpIfIdleAlt, 0, "#H");
  Owner->AddLabel("#H");
  Owner->AddCommand(mcHalt, 0, "");
  Owner->ResolveLabels();
  Trigger();
  // 3 is below 5, so command 0 does not jump and PC becomes 1. The reset then costs no frame, and
  // the jump at index 2 lands on #J at 3; the next one goes from 4 to #H at 5, and the halt stands
  // at 6.
  Owner->SpawnCount2 = 3;
  Frame();
  EXPECT_EQ(Owner->PC, 1);
  Frame();
  EXPECT_EQ(Owner->SpawnCount2, 0);
  EXPECT_EQ(Owner->PC, 3);
  Frame();
  EXPECT_EQ(Owner->PC, 5);
  Frame();
  EXPECT_EQ(Owner->PC, 6);
  // A halt holds the script for good.
  Frames(200);
  EXPECT_EQ(Owner->PC, 6);
  EXPECT_EQ(Owner->State, moRunning);
  // Halted is set when a script ends, not by the halt command.
  EXPECT_EQ(Owner->Halted, 0);
}

TEST_F(MoleWaveTest, RunningOffTheEndTellsTheRosterNoEnemyIsLeftInThatFrame) {
  Run("killtarget 3");
  EXPECT_EQ(Roster().RemainingCount, 11);
  Frame();
  EXPECT_EQ(Owner->State, moRunning);
  EXPECT_EQ(Count(msgAllDefeated), 0);
  // No command is left at index 1, so this frame ends the script.
  Frame();
  EXPECT_EQ(Owner->State, moWaiting);
  EXPECT_EQ(Owner->Halted, 1);
  EXPECT_EQ(Owner->MusicStopped, 1);
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_EQ(Count(msgAllDefeated), 1);
}

TEST_F(MoleWaveTest, AnUnknownOpcodeEndsTheScriptInsteadOfStandingOnIt) {
  for (const uint8_t op : {uint8_t{14}, uint8_t{20}, uint8_t{255}}) {
    SCOPED_TRACE(int{op});
    StartWave();
    Owner->ClearCommands();
    Owner->AddResetHits();
    Owner->AddCommand(op, 0, "");
    // Must not be reached: resethits does not yield, so the unknown opcode is met in the first
    // frame.
    Owner->AddKillTarget(4);
    Owner->ResolveLabels();
    Trigger();
    Frame();
    EXPECT_EQ(Owner->State, moWaiting);
    EXPECT_EQ(Owner->KillTarget, -1);
    EXPECT_EQ(Roster().RemainingCount, 0);
  }
}

TEST_F(MoleWaveTest, ALoopWithoutAYieldingCommandEndsTheFrameInsteadOfHanging) {
  Run("label #L\nspawn 2,9R 4,9R\ngoto #L");
  Frame();
  EXPECT_EQ(Owner->State, moRunning);
  EXPECT_EQ(Visible(), 11);  // the pool is the limit of what it starts
  EXPECT_EQ(Owner->SpawnCount, 11);
  Frame();
  EXPECT_EQ(Owner->SpawnCount, 11);
}

TEST_F(MoleWaveTest, ACommandAtTheLastIndexNeverRuns) {
  StartWave();
  Owner->ClearCommands();
  // The labels fill indices 0 to 119 and killtarget takes 120, the last place in the table. Labels
  // cost no frame, so one frame gets to index 120 and ends the script there.
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(Owner->AddLabel(std::string("#").append(std::to_string(i))));
  ASSERT_TRUE(Owner->AddKillTarget(4));
  EXPECT_FALSE(Owner->AddKillTarget(5));
  EXPECT_FALSE(Owner->AddLabel("#X"));
  EXPECT_EQ(Owner->CommandCount, 121);
  Owner->ResolveLabels();
  Trigger();
  Frame();
  EXPECT_EQ(Owner->KillTarget, -1);
  EXPECT_EQ(Owner->State, moWaiting);
}

TEST_F(MoleWaveTest, TheEleventhKillEndsTheWaveAtOnceAndLaterKillsTellTheRosterAgain) {
  for (const char* param : {"", "second"}) {
    SCOPED_TRACE(param);
    StartWave(param);
    UseScript("killtarget 11\nwait 10000");
    // The second script has triggered itself, so the state is put back for Trigger to send the
    // message in both cases. Replacing the commands does not change which script the controller
    // counts as its own, and the sound checks below depend on that.
    Owner->State = moWaiting;
    Trigger();
    Frame();
    Game.Scene->KeepSoundsFlag = 0;
    PlayTune("boss1");
    Log->Codes.clear();
    // The first call makes 10 kills, one short of the target; the second reaches 11. The state
    // stays moRunning, as the kills do not end the script itself.
    Owner->Kills = 9;
    Owner->RegisterWalkerKill();
    EXPECT_EQ(Count(msgAllDefeated), 0);
    EXPECT_EQ(Owner->MusicStopped, 0);
    Owner->RegisterWalkerKill();
    EXPECT_EQ(Owner->Hits, 2);
    EXPECT_EQ(Owner->Kills, 11);
    EXPECT_EQ(Roster().RemainingCount, 0);
    EXPECT_EQ(Count(msgAllDefeated), 1);
    EXPECT_EQ(Owner->MusicStopped, 1);
    EXPECT_EQ(Owner->State, moRunning);
    // Only the second script stops the music and keeps the sounds stopped.
    const bool second = std::string(param) == "second";
    EXPECT_EQ(Game.Scene->KeepSoundsFlag, second ? 1 : 0);
    if (second) { EXPECT_LT(Game.QD->IsPlaying("boss1"), 0); }
    // A walker still out is defeated later: the roster hears it again; the
    // second script's sounds are left alone from now on.
    ASSERT_GE(Game.QD->PlayLoop("boss1"), 0);
    Owner->RegisterWalkerKill();
    EXPECT_EQ(Count(msgAllDefeated), 2);
    if (second) { EXPECT_GE(Game.QD->IsPlaying("boss1"), 0); }
  }
}

TEST_F(MoleWaveTest, TheStopLabelStopsEverySoundOnceAndKeepsThemStopped) {
  Run("label #L\nlabel @StopBgm\nwait 1\ngoto #L");
  PlayTune("boss1");
  Game.Scene->KeepSoundsFlag = 0;
  Frame();
  EXPECT_EQ(Owner->MusicStopped, 1);
  EXPECT_EQ(Game.Scene->KeepSoundsFlag, 1);
  EXPECT_LT(Game.QD->IsPlaying("boss1"), 0);
  ASSERT_GE(Game.QD->PlayLoop("boss1"), 0);
  // The first of these frames finishes the wait of 1, the second runs the goto, both labels and
  // the wait again.
  Frames(2);
  EXPECT_EQ(Owner->PC, 2);  // passed the label a second time
  EXPECT_GE(Game.QD->IsPlaying("boss1"), 0);
}

TEST_F(MoleWaveTest, AThrownMoleComesOutBesideTheLandingCellOnTheThrowSide) {
  StartWave();
  ScriptedRandom rnd;
  struct Case { TPoint cell; uint8_t side; TPoint offset; TPoint mole; } cases[] = {
      {{6, 5}, dirLeft, {0, 0}, {5, 5}},  {{6, 5}, dirRight, {0, 0}, {7, 5}},
      {{6, 5}, dirRight, {2, -1}, {9, 4}}, {{6, 5}, dirLeft, {-1, 1}, {4, 6}},
  };
  int used = 0;
  for (const Case& c : cases) {
    // The mole's column is the landing column, one more or less for the side, plus the offset: 6 +
    // 1 + 2 = 9 and 6 - 1 - 1 = 4.
    EXPECT_TRUE(Owner->ThrowMole(c.cell, c.side, 1.5, 3, c.offset));
    TMogura& m = Mole(used++);
    EXPECT_EQ(m.Cell, c.mole);
    EXPECT_EQ(m.Direction, c.side);
    EXPECT_EQ(m.RunSpeed, 1.5);
    EXPECT_EQ(m.Visible, 1);
  }
  for (int i = used; i < 11; ++i) EXPECT_TRUE(Owner->ThrowMole({8, 6}, dirLeft, 1.5, 1, {0, 0}));
  EXPECT_EQ(MolesOut(), 11);
  // The pool holds eleven moles, so a twelfth throw is refused.
  EXPECT_FALSE(Owner->ThrowMole({8, 6}, dirLeft, 1.5, 1, {0, 0}));
}

TEST_F(MoleWaveTest, ABadScriptLineEndsTheScriptThere) {
  // The text form refuses halt, so a test that needs it adds the opcode by hand. maxactive 12 is
  // more than the pool of 11 walkers, and the last line has eleven steps where a spawn takes ten.
  const char* bad[] = {
      "spawn",          "spawn 17,0D",    "spawn 2,14D",       "spawn 2,9X",        "spawn 2,9R s0",
      "spawn 2,9R s-1", "spawn 2,9R s1e5", "spawn w4 2,9R",    "spawn 2,9R hopU1/2", "spawn 2,9R hopL1/101",
      "spawn 2,9R hopL", "spawn 2,9R w-1", "spawn 2,9 R",      "spawnloop 10 2,9R", "spawnloop x 2,9R",
      "wait -1",        "wait x",         "maxactive 12",      "label",             "goto a b",
      "killtarget x",   "resethits 1",    "halt",              "randomjump 101 #A", "spawn ,9R",
      "spawn 2,9R 3,9R 4,9R 5,9R 6,9R 7,9R 8,9R 9,9R 10,9R 11,9R 12,9R",
  };
  StartWave();
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    Owner->ClearCommands();
    // Commands read before the bad line stay in the table and the lines after it are not read,
    // hence a count of 1.
    EXPECT_FALSE(Owner->AppendScriptText(std::string("killtarget 3\n") + line + "\nkilltarget 4"));
    EXPECT_EQ(Owner->CommandCount, 1);
  }
  Owner->ClearCommands();
  // Blank lines, leading spaces and carriage returns are skipped without adding commands. Ten
  // steps are the most a spawn takes.
  EXPECT_TRUE(Owner->AppendScriptText("\n  killtarget 3\r\n\nspawn 2,9R 3,9R 4,9R 5,9R 6,9R 7,9R 8,9R 9,9R 10,9R 11,9R\n"));
  EXPECT_EQ(Owner->CommandCount, 2);
  EXPECT_EQ(Owner->Commands[1].Steps[9].Valid, 1);
}

TEST(MoleWaveFactory, TheMapChipMakesTheControllerThoughThisEditionCreatesNone) {
  auto e = NewEnemyOfKind(otMoguraBrimble);
  auto* owner = dynamic_cast<TMoguraBrimbleOwner*>(e.get());
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->TypeCode, 25);
  EXPECT_EQ(owner->Priority, 15);
  EXPECT_TRUE(PlacedWithParams(otMoguraBrimble));
  EXPECT_FALSE(EditionEnemyKind(otMoguraBrimble));
}
