#pragma once
// The mole-thrower wave on a fixture stage: the walkers' chip set with the
// hop frames, the moles' chip set, and the controller placed on (8, 1) and
// started as the roster starts it, with its pools and its script.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/MoguraBrimbles.h"
#include "enemies/Moguras.h"
#include "tests/enemies/EnemyFixture.h"

class MoleWaveStageTest : public EnemyStageTest {
 protected:
  MoleWaveStageTest() {
    auto chip = [](const char* name, int frames) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", 1, {}};
    };
    Data.WriteChips("enemy", {chip("enemy1", 3), chip("Walker1L", 3), chip("Walker1U", 3), chip("Walker1R", 3),
                              chip("Walker1D", 3), chip("hop_l", 3), chip("hop_u", 3), chip("hop_r", 3),
                              chip("hop", 3), chip("brimbledmg", 3), chip("pole2", 1)});
    Data.WriteChips("enemy2", {chip("mogura_l", 2), chip("mogura_r", 2), chip("derumogu_l", 8),
                               chip("derumogu_r", 8), chip("irimogu_l", 6), chip("irimogu_r", 6),
                               chip("mogura_dmg", 3)});
  }

  // The controller with its pools; its script is the built-in one of ParamB.
  TMoguraBrimbleOwner& StartWave(const std::string& ParamB = "") {
    LoadStage(Objects({}));
    Owner = Roster().AddNewMember(std::make_unique<TMoguraBrimbleOwner>());
    EXPECT_TRUE(Owner->PlaceAtWithParams(8, 1, "", ParamB));
    Owner->StageStart();
    return *Owner;
  }
  // The controller's script replaced by the text form given.
  void UseScript(const std::string& Text) {
    Owner->ClearCommands();
    EXPECT_TRUE(Owner->AppendScriptText(Text));
    Owner->ResolveLabels();
  }
  // The controller past its trigger and countdown, about to run its script.
  // (The second script has triggered itself.)
  void Trigger() {
    if (Owner->State == moWaiting) { ASSERT_TRUE(Owner->HandleMessage(msgBossTrigger)); }
    for (int i = 0; i < 100 && Owner->State != moRunning; ++i) Owner->Tick();
    ASSERT_EQ(Owner->State, moRunning);
  }

  TMoguraBrimble& Walker(int I) { return *Owner->Walkers[static_cast<size_t>(I)]; }
  TMogura& Mole(int I) { return *Owner->Moles[static_cast<size_t>(I)]; }
  TPoint Anchor(TPoint C) {
    TPoint a;
    Walker(0).CellToAnchor(C, a);
    return a;
  }

  // One frame of the wave in the scene's order: the controller (priority 15)
  // before its walkers (16); the moles last. Walkers that left the pool in
  // the frame are logged with the command they follow.
  void Frame() {
    std::vector<uint8_t> before;
    for (TMoguraBrimble* w : Owner->Walkers) before.push_back(w->State);
    Owner->Tick();
    for (TMoguraBrimble* w : Owner->Walkers) w->Tick();
    for (TMogura* m : Owner->Moles) m->Tick();
    for (size_t i = 0; i < Owner->Walkers.size(); ++i)
      if (before[i] == mwPooled && Owner->Walkers[i]->State != mwPooled) Spawned.push_back(Owner->Walkers[i]->CommandIndex);
  }
  void Frames(int N) {
    for (int i = 0; i < N; ++i) Frame();
  }
  int Visible() const { return Owner->CountActiveWalkers(); }
  int MolesOut() {
    int n = 0;
    for (TMogura* m : Owner->Moles) n += m->State != mgHidden ? 1 : 0;
    return n;
  }

  TMoguraBrimbleOwner* Owner = nullptr;
  std::vector<int32_t> Spawned;
};

// A standing block of no class of its own: it answers msgIsBlock.
class TStandingBlock : public FakeEnemy {
 public:
  TStandingBlock(int32_t id, double x, double y) : FakeEnemy(id, x, y) {}
  bool HandleMessage(int Code) override { return Code == msgIsBlock; }
};
