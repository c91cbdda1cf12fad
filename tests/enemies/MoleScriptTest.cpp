/*
 * Checks the two mole-wave scripts, first as data and then in motion. The data tests start a wave
 * and read its command table: the order of opcodes, the parameters, the resolved jumps and the
 * steps of each walker's path. The running tests start and trigger a wave, advance it frame by
 * frame while hitting chosen walkers, and compare Spawned, which lists the command index of each
 * started walker in order, with the route the script should take. Because walkers are named by
 * command index, inserting or removing a command shifts the expected numbers throughout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/GeltoOsara.h"
#include "tests/enemies/MoleWaveTestFixture.h"

namespace {

class MoleScriptTest : public MoleWaveStageTest {
 protected:
  // The script's commands as letters: Label, Killtarget, resetHits,
  // Maxactive, Spawn, lOoping spawn, Ifhitsbelow, Jumpifidle, Goto, Wait,
  // Randomjump, ifsPawnedbelow, resetkills k, resetspawned s.
  std::string Shape() const {
    // An opcode missing from this map comes out as '?', so an unexpected command fails the
    // comparison at its own position and the letters after it stay aligned with their indexes.
    const std::map<int, char> letters = {{mcLabel, 'L'},       {mcSetKillTarget, 'K'}, {mcResetHits, 'H'},
                                         {mcSetMaxActive, 'M'}, {mcSpawn, 'S'},         {mcSpawnLooping, 'O'},
                                         {mcIfHitsBelow, 'I'},  {mcJumpIfIdle, 'J'},    {mcGoto, 'G'},
                                         {mcWait, 'W'},         {mcRandomJump, 'R'},    {mcIfSpawnedBelow, 'P'},
                                         {mcResetKills, 'k'},   {mcResetSpawned, 's'}};
    std::string out;
    for (int i = 0; i < Owner->CommandCount; ++i) {
      const auto it = letters.find(Owner->Commands[static_cast<size_t>(i)].Opcode);
      out += it == letters.end() ? '?' : it->second;
    }
    return out;
  }
  // Counts the leading valid steps only, so a valid step behind an invalid one is not counted. The
  // bound is tested before the index, so a full path of ten never reads an eleventh step.
  static int ValidSteps(const MoguraBrimbleCommandRec& C) {
    int n = 0;
    while (n < 10 && C.Steps[static_cast<size_t>(n)].Valid == 1) ++n;
    return n;
  }

  // Runs the wave until Want walkers have started (or Limit frames). Every
  // frame the walkers that Shoot picks are hit by the ball once they walk in
  // the play area.
  void RunUntil(size_t Want, const std::function<bool(int32_t)>& Shoot, int Limit = 30000) {
    // Want is the total since the wave began, not the number of new walkers: after RunUntil(17),
    // RunUntil(18) waits for one more.
    RunWhile([&] { return Spawned.size() < Want; }, Shoot, Limit);
  }
  // Going is asked before each frame, so nothing runs if it is already false. Reaching Limit ends
  // the loop without a failure, so the caller has to check the outcome itself.
  void RunWhile(const std::function<bool()>& Going, const std::function<bool(int32_t)>& Shoot, int Limit) {
    for (int f = 0; f < Limit && Going(); ++f) {
      Frame();
      for (TMoguraBrimble* w : Owner->Walkers) {
        // Shoot gets the index of the spawning command, not of the walker, so it picks all walkers
        // of that command alike.
        if (w->Visible != 1 || w->Defeated != 0 || w->State != mwWalk || !Shoot(w->CommandIndex)) continue;
        TPoint hit;
        w->GetHitPosition(hit);
        // The hit point decides, not the walker's own position. A walker still outside is tried
        // again in the next frame; once inside, it must accept the hit.
        if (TCustomEnemy::InPlayArea(w->PixelCell(hit))) { EXPECT_TRUE(w->HandleMessage(msgBallHit)); }
      }
    }
  }
  static bool None(int32_t) { return false; }
};

}  // namespace

TEST_F(MoleScriptTest, TheFirstScriptHasItsHundredAndOneCommands) {
  StartWave();
  // One letter stands for one command, so a letter's position is its index: the first S is command
  // 5, and the LIJG after it is 6 to 9. The split into pieces only shows the phases.
  EXPECT_EQ(Shape(),
            "LKHML" "S" "LIJG" "LJG" "L" "SS" "LIJG" "LJG" "L" "SS" "LIJG" "LIJG" "LJG" "L" "SS" "LIJG" "LJG" "L"
            "SS" "LIJG" "LJG" "L" "SWSWS" "LIJG" "LJG" "L" "SSSS" "LIJG" "LJG" "L" "RRRRG" "LSG" "LSG" "LSG" "LSG"
            "L");
  const auto& c = Owner->Commands;
  EXPECT_EQ(c[0].Label, "#START");
  EXPECT_EQ(c[100].Label, "#END");
  EXPECT_EQ(c[1].Param, 11);
  EXPECT_EQ(c[3].Param, 4);
  // Command 7 is the hit check in the waiting loop 6 to 9. With one hit it leaves for the label at
  // 10; below that it falls through to the idle jump at 8, and the goto at 9 closes the loop.
  EXPECT_EQ(c[7].Param, 1);
  EXPECT_EQ(c[7].TargetLabel, "#WARP1_3");
  EXPECT_EQ(c[7].TargetIndex, 10);
  EXPECT_EQ(c[28].TargetIndex, 4);   // phase 3 back to phase 1
  EXPECT_EQ(c[76].Param, 10);
  EXPECT_EQ(c[83].Param, 10);
  EXPECT_EQ(c[83].TargetIndex, 88);
  EXPECT_EQ(c[87].TargetIndex, 82);
  EXPECT_EQ(c[59].Param, 20);
  // A command that does not jump keeps -1 as its target.
  EXPECT_EQ(c[59].TargetIndex, -1);
  // Phase 1's walker: right along row 9, then up column 12 with its chance hops.
  ASSERT_EQ(ValidSteps(c[5]), 3);
  const MoguraBrimblePos& s0 = c[5].Steps[0];
  EXPECT_EQ(s0.Cell, (TPoint{0, 9}));
  EXPECT_EQ(s0.Dir, dirRight);
  // The comparison is exact, so the speed has to be held as a double: 1.1 rounded to float would
  // not equal this literal.
  EXPECT_EQ(s0.Speed, 1.1);
  EXPECT_EQ(s0.Act, waNone);
  EXPECT_EQ(s0.MoleSpeed, 0.0f);
  const MoguraBrimblePos& s2 = c[5].Steps[2];
  EXPECT_EQ(s2.Cell, (TPoint{12, 0}));
  EXPECT_EQ(s2.Dir, dirUp);
  EXPECT_EQ(s2.Act, waHopChance);
  EXPECT_EQ(s2.Side, dirLeft);
  EXPECT_EQ(s2.Interval, 20);
  EXPECT_EQ(s2.Chance, 30);
  EXPECT_EQ(s2.MoleSpeed, 1.5f);
  EXPECT_EQ(s2.MoleDistance, 0);
  EXPECT_EQ(c[15].Steps[2].Side, dirRight);
  EXPECT_EQ(c[15].Steps[2].Chance, 10);
  EXPECT_EQ(c[58].Steps[0].Speed, 1.1);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(c[58].Steps[static_cast<size_t>(i)].Speed, 0.8);
  EXPECT_EQ(c[58].Steps[5].Speed, 1.1);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(c[62].Steps[static_cast<size_t>(i)].Speed, 1.5);
  EXPECT_EQ(ValidSteps(c[48]), 8);
  EXPECT_EQ(ValidSteps(c[73]), 9);
}

TEST_F(MoleScriptTest, TheSecondScriptHasItsSixtyTwoCommands) {
  StartWave("second");
  EXPECT_EQ(Shape(), "LKMH" "LWS" "LJG" "LS" "LJG" "L" "OWOWOWOW" "LJG" "LKMksH" "LSWPG" "LLSWSWIG" "LJG" "LLWMS"
                     "LJG" "LLJG" "L");
  const auto& c = Owner->Commands;
  EXPECT_EQ(c[5].Param, 120);
  EXPECT_EQ(c[36].Param, 10);
  // Command 36 leaves the spawning loop 33 to 37 once ten walkers have been spawned; until then
  // the goto at 37 repeats it. That is why 34 appears ten times in the runs below.
  EXPECT_EQ(c[36].TargetIndex, 38);
  EXPECT_EQ(c[50].Label, "@StopBgm");
  EXPECT_EQ(c[52].Param, 1);
  EXPECT_EQ(c[59].TargetIndex, 61);
  // The four looping spawns, with a wait after each at 17, 19, 21 and 23. Restart step 3 lies
  // within both path lengths, 6 and 7.
  for (int i : {16, 18, 20, 22}) {
    EXPECT_EQ(c[static_cast<size_t>(i)].RestartStep, 3) << i;
    EXPECT_EQ(ValidSteps(c[static_cast<size_t>(i)]), i == 22 ? 7 : 6) << i;
  }
  const MoguraBrimblePos& pause = c[16].Steps[2];
  EXPECT_EQ(pause.Cell, (TPoint{3, 6}));
  EXPECT_EQ(pause.Dir, dirRight);
  EXPECT_EQ(pause.Wait, 4);
  EXPECT_EQ(pause.Act, waHopChance);
  EXPECT_EQ(pause.Side, dirRight);
  EXPECT_EQ(pause.Interval, 0);
  EXPECT_EQ(pause.Chance, 60);
  // The last walker: down, two jumps in place, looking about, and off upward.
  const auto& last = c[53];
  // This path fills all ten steps, so the count ends at its bound and not at an invalid step.
  ASSERT_EQ(ValidSteps(last), 10);
  EXPECT_EQ(last.Steps[1].Act, waHopNoThrow);
  EXPECT_EQ(last.Steps[1].Side, dirLeft);
  EXPECT_EQ(last.Steps[1].Chance, 30);
  EXPECT_EQ(last.Steps[1].Speed, 0.8);
  const int waits[] = {0, 0, 5, 1, 35, 15, 12, 12, 50, 0};
  const uint8_t dirs[] = {dirDown, dirDown, dirLeft, dirLeft, dirLeft, dirRight, dirLeft, dirRight, dirLeft, dirUp};
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(last.Steps[i].Wait, waits[i]) << i;
    EXPECT_EQ(last.Steps[i].Dir, dirs[i]) << i;
  }
  EXPECT_EQ(last.Steps[3].Chance, 100);
  EXPECT_EQ(last.Steps[4].Act, waNone);
  EXPECT_EQ(last.Steps[9].Cell, (TPoint{13, 1}));
  EXPECT_EQ(last.Steps[9].Speed, 1.8);
}

TEST_F(MoleScriptTest, EveryPathComesInFromOutsideThePlayAreaAndCarriesNoLabel) {
  for (const char* param : {"", "second"}) {
    StartWave(param);
    int paths = 0;
    for (int i = 0; i < Owner->CommandCount; ++i) {
      const auto& c = Owner->Commands[static_cast<size_t>(i)];
      if (c.Opcode != mcSpawn && c.Opcode != mcSpawnLooping) {
        EXPECT_EQ(ValidSteps(c), 0);
        continue;
      }
      ++paths;
      EXPECT_FALSE(TCustomEnemy::InPlayArea(c.Steps[0].Cell)) << param << " " << i;
      for (const auto& s : c.Steps) EXPECT_TRUE(s.Label.empty());
    }
    // These equal the S and O letters in the shapes: 1+2+2+2+2+3+4+4 for the first script, and six
    // S with four O for the second.
    EXPECT_EQ(paths, std::string(param).empty() ? 20 : 10);
  }
}

TEST_F(MoleScriptTest, OnlyTheSecondScriptTriggersItselfAndSilencesTheRostersMessages) {
  StartWave();
  EXPECT_EQ(Owner->State, moWaiting);
  EXPECT_EQ(Roster().BossTriggerSent, 0);
  EXPECT_TRUE(Log->Codes.empty());
  StartWave("second");
  EXPECT_EQ(Owner->State, moTriggered);
  EXPECT_EQ(Roster().BossTriggerSent, 1);
  EXPECT_EQ(Roster().LastOneSent, 1);
  // LastOneSent is set as well, yet only the boss trigger reaches the log.
  EXPECT_EQ(Log->Codes, (std::vector<int>{msgBossTrigger}));
  // After the last life, nothing starts by itself.
  Log->Codes.clear();
  // The first build left these fields set. They are cleared by hand so that the checks below show
  // what the second build does under GameOver.
  Owner->State = moWaiting;
  Roster().BossTriggerSent = 0;
  Roster().LastOneSent = 0;
  Roster().GameOver = 1;
  Owner->BuildScript();
  EXPECT_EQ(Owner->State, moWaiting);
  EXPECT_EQ(Roster().BossTriggerSent, 0);
  EXPECT_TRUE(Log->Codes.empty());
}

TEST_F(MoleScriptTest, TheSecondScriptStartsItsFirstWalkerInItsHundredAndTwentyFourthFrame) {
  StartWave("second");
  for (int i = 0; i < 6; ++i) Owner->Tick();
  ASSERT_EQ(Owner->State, moCountdown);
  Owner->Tick();
  ASSERT_EQ(Owner->State, moRunning);
  // Command 5 alone waits 120 of these frames. Checking after 123 and again after 124 pins the
  // start to a single frame.
  Frames(123);
  EXPECT_TRUE(Spawned.empty());
  Frame();
  EXPECT_EQ(Spawned, (std::vector<int32_t>{6}));
  EXPECT_EQ(Owner->KillTarget, 11);
  EXPECT_EQ(Owner->MaxActive, 10);
}

TEST_F(MoleScriptTest, TheFirstScriptWithoutADefeatRunsItsFirstThreePhasesAgainAndAgain) {
  StartWave();
  ScriptedRandom rnd;
  Trigger();
  RunUntil(10, None);
  // Two rounds of five. Without hits each phase is left through its idle jump, and the one at
  // command 28 leads back to phase 1, so the spawns from 38 on are never reached.
  EXPECT_EQ(Spawned, (std::vector<int32_t>{5, 14, 15, 24, 25, 5, 14, 15, 24, 25}));
  EXPECT_EQ(Owner->Hits, 0);
  EXPECT_EQ(Owner->State, moRunning);
  EXPECT_EQ(Roster().RemainingCount, 11);
}

TEST_F(MoleScriptTest, DefeatingTheFirstPhasesWalkerLeadsStraightToPhaseThree) {
  StartWave();
  ScriptedRandom rnd;
  Trigger();
  // One hit satisfies command 7, whose target skips phase 2 and its walkers 14 and 15.
  RunUntil(3, [](int32_t c) { return c == 5; });
  EXPECT_EQ(Spawned, (std::vector<int32_t>{5, 24, 25}));
  EXPECT_EQ(Owner->Hits, 1);
  EXPECT_EQ(Owner->Kills, 1);
}

TEST_F(MoleScriptTest, TheSecondScriptEndsOnTheEleventhKillSincePhaseFour) {
  StartWave("second");
  ScriptedRandom rnd;
  Trigger();
  auto all = [](int32_t) { return true; };
  RunUntil(17, all);
  // Phase 5 begins while the tenth walker of phase 4 is still out: with ten
  // kills of eleven, its first spawn finds no room.
  const std::vector<int32_t> start = {6, 11, 16, 18, 20, 22, 34, 34, 34, 34, 34, 34, 34, 34, 34, 34, 42};
  EXPECT_EQ(Spawned, start);
  RunWhile([&] { return Roster().RemainingCount > 0; }, all, 400);
  // Seventeen walkers were hit, but command 30 resets the kills after the first six, leaving the
  // ten of command 34 and the one of 42.
  EXPECT_EQ(Owner->Kills, 11);
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_EQ(Log->Codes.back(), msgAllDefeated);
  EXPECT_EQ(Game.Scene->KeepSoundsFlag, 1);
  EXPECT_EQ(Owner->MusicStopped, 1);
  EXPECT_EQ(Spawned, start);  // the last walker never came
}

TEST_F(MoleScriptTest, TheSecondScriptsLastWalkerComesAfterTheStopLabelAndEndsTheWave) {
  StartWave("second");
  ScriptedRandom rnd;
  Trigger();
  // Phase 5's walkers are spared: they leave the field.
  auto spare = [](int32_t c) { return c != 40 && c != 42; };
  RunUntil(17, spare);
  // The hits were reset at command 32, so only the ten walkers of command 34 count here.
  EXPECT_EQ(Owner->Hits, 10);
  RunWhile([&] { return Owner->MusicStopped == 0; }, spare, 3000);
  EXPECT_EQ(Owner->PC, 51);  // just past the stop label
  EXPECT_EQ(Game.Scene->KeepSoundsFlag, 1);
  EXPECT_EQ(Spawned.size(), 17u);
  // 101 frames on the wait and one on the maximum.
  for (int i = 0; i < 101; ++i) RunUntil(18, spare, 1);
  EXPECT_EQ(Spawned.size(), 17u);
  // With a limit of 1 each call runs a single frame, so the walker starts in the 102nd frame after
  // the stop label.
  RunUntil(18, spare, 1);
  const std::vector<int32_t> all = {6, 11, 16, 18, 20, 22, 34, 34, 34, 34, 34, 34, 34, 34, 34, 34, 42, 53};
  EXPECT_EQ(Spawned, all);
  EXPECT_EQ(Owner->MusicStopped, 1);
  EXPECT_EQ(Game.Scene->KeepSoundsFlag, 1);
  EXPECT_EQ(Owner->MaxActive, 1);
  EXPECT_EQ(Owner->Kills, 10);
  // Single kills do not lower the roster's count: it is still 11 after ten kills and drops to 0
  // with the eleventh.
  EXPECT_EQ(Roster().RemainingCount, 11);
  RunWhile([&] { return Roster().RemainingCount > 0; }, spare, 400);
  EXPECT_EQ(Owner->Kills, 11);
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_EQ(Log->Codes.back(), msgAllDefeated);
}
