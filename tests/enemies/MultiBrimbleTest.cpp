/*
 * Exercises a train of eleven members that follow one head, and the controller that keeps them in
 * a chain. The head's steps are recorded in a ring of 199 trail entries, and each follower takes
 * its place from the entry 18 steps behind the member in front. Reversals and splits therefore
 * have to move Head, Tail, Reversed and WriteIndex together, or the followers would jump. Some
 * tests play real frames after BringOut; others set the members' flags directly and call the
 * controller's methods on a train that was never triggered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "enemies/Brimbles.h"
#include "enemies/MultiBrimbles.h"
#include "game/StageTables.h"
#include "sound_input/ZaruVU.h"
#include "framework/Rounding.h"
#include "tests/enemies/EnemyFixture.h"

namespace {

// A short silent wave file, so that a named tune loads and can play.
std::string SilentWave() {
  // RIFF files store their numbers with the lowest byte first, so the bytes are built one by one,
  // independent of the machine's own order.
  auto u32 = [](uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  };
  auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  const uint32_t samples = 22050;
  // One second of 16-bit mono at 22050 Hz: two zero bytes per sample, 44100 in all.
  std::string data(samples * 2, '\0');
  // The RIFF size counts what follows it, 36 header bytes plus the 44100 of data. The byte rate is
  // 22050 samples of 2 bytes, and the block size 2.
  return "RIFF" + u32(36 + samples * 2) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(22050) +
         u32(44100) + u16(2) + u16(16) + "data" + u32(samples * 2) + data;
}

// The train's controller on row 2 of an open stage; its members wait on row 1.
class MultiBrimbleTest : public EnemyStageTest {
 protected:
  // The chip files are written in the constructor because LoadStage comes later, in Place. A test
  // that wants other chips overwrites them before it calls Place.
  MultiBrimbleTest() {
    auto chips = EnemyBgChips();
    chips.push_back({"train", {"multibrimble1"}, "", 1, {}});
    Data.WriteBgChips(chips);
    auto chip = [](const char* name, int frames) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", 1, {}};
    };
    // The walk chips have two frames of two ticks.
    auto walk = [](const char* name) { return FixtureChip{name, {"", ""}, "", 2, {}}; };
    // Two walk frames are what allows a random pick of frame 1 to show in FrameIndex.
    Data.WriteChips("inkaotuno", {walk("aotuno_l"), walk("aotuno_u"), walk("aotuno_r"), walk("aotuno_d"),
                                  chip("aotuno_dmg", 4), walk("Walker1L"), walk("Walker1U"), walk("Walker1R"),
                                  walk("Walker1D"), chip("brimbledmg", 4)});
  }

  std::map<char, std::string> Legend() {
    auto legend = EnemyLegend();
    legend['M'] = "train";
    return legend;
  }

  TMultiBrimbleOwner& Place(int32_t Stage = 0, std::vector<std::string> Rows = {}) {
    // Without rows of its own a test gets an open stage with the controller at column 7 of row 2.
    if (Rows.empty()) {
      Rows = Objects({});
      Rows[2][7] = 'M';
    }
    LoadStage(Rows, Stage, OpenGround(), Legend());
    return Only<TMultiBrimbleOwner>();
  }

  // The boss trigger and the 61 frames until the train is out.
  void BringOut(TMultiBrimbleOwner& o) {
    ASSERT_TRUE(o.HandleMessage(msgBossTrigger));
    // One frame leaves toArming and sets the countdown to 60, and 60 more run it down. A failed
    // assertion here ends the helper but not the calling test.
    Game.Frames(61);
    ASSERT_EQ(o.State, TMultiBrimbleOwner::toRunning);
  }

  // Every member as if the train had come into the field.
  void AllInside(TMultiBrimbleOwner& o) {
    // Sets the flags directly, without trigger or movement, so the split tests need no frames. The
    // controller's state is left as it was.
    for (TMultiBrimble* m : o.Members) {
      m->SetVisible(1);
      m->Entered = 1;
    }
  }

  void Defeat(TMultiBrimble* m) {
    // Marks the member without telling the controller. The test itself then calls SplitChainAt or
    // sends msgEnemyHit, so the two effects can be checked apart.
    m->Defeated = 1;
    m->SetVisible(0);
  }

  // Draws are queued with Then before BringOut, because the followers take theirs while the train
  // comes out.
  ScriptedRandom Rnd;
};

}  // namespace

TEST_F(MultiBrimbleTest, ElevenHiddenMembersWaitAboveTheController) {
  TMultiBrimbleOwner& o = Place();
  auto members = MembersOf<TMultiBrimble>();
  ASSERT_EQ(members.size(), 11u);
  EXPECT_EQ(Roster().RemainingCount, 11);  // the members count, the controller does not
  EXPECT_EQ(Roster().InitialCount, 11);
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toWaiting);
  EXPECT_EQ(o.Head, o.Members[0]);
  EXPECT_EQ(o.Tail, o.Members[10]);
  EXPECT_EQ(o.WriteIndex, -1);
  for (int n = 0; n < 11; ++n) {
    TMultiBrimble* m = o.Members[static_cast<size_t>(n)];
    SCOPED_TRACE(n);
    EXPECT_EQ(m, members[static_cast<size_t>(n)]);
    EXPECT_EQ(m->Index, n);
    EXPECT_EQ(m->HomeCell, (TPoint{7, 1}));
    EXPECT_EQ(m->State, TMultiBrimble::tmHidden);
    EXPECT_EQ(m->Visible, 0);
    EXPECT_EQ(m->IsFollower, n == 0 ? 0 : 1);
    EXPECT_EQ(m->RedLook, n == 10 ? 1 : 0);
    EXPECT_EQ(m->Owner, &o);
  }
  TPoint spot;
  o.CellToAnchor({7, 1}, spot);
  // The ring starts out filled with the starting place. A follower whose entry the head has not
  // yet written therefore samples that place and stands still.
  for (const auto& e : o.Trail) {
    EXPECT_EQ(e.X, spot.X);
    EXPECT_EQ(e.Y, spot.Y);
    EXPECT_EQ(e.Facing, dirDown);
  }
  int key = hgEnemy;
  EXPECT_EQ(o.HitTest(o.Members[0], key), -1);
  EXPECT_TRUE(o.IsNonBlocking());
}

TEST_F(MultiBrimbleTest, TheTrainComesOutSixtyFramesAfterTheBossTrigger) {
  TMultiBrimbleOwner& o = Place();
  AddPlayer({7, 11});
  Game.Frames(30);
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toWaiting);
  EXPECT_TRUE(o.HandleMessage(msgBossTrigger));
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toArming);
  EXPECT_FALSE(o.HandleMessage(msgBossTrigger));
  Game.Frame();
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toCountdown);
  EXPECT_EQ(o.AppearCountdown, 60);
  // The countdown was set to 60 in the frame before and loses one per frame, so 59 frames leave 1
  // and the members are still hidden.
  Game.Frames(59);
  EXPECT_EQ(o.AppearCountdown, 1);
  EXPECT_EQ(o.Members[0]->Visible, 0);
  Game.Frame();
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toRunning);
  for (TMultiBrimble* m : o.Members) EXPECT_EQ(m->Visible, 1);
  // The head starts at once, straight down; the followers stay on the spot.
  TMultiBrimble& head = *o.Members[0];
  EXPECT_EQ(head.State, TMultiBrimble::tmMove);
  EXPECT_EQ(head.Direction, dirDown);
  EXPECT_EQ(head.TargetCell, (TPoint{7, 11}));
  // WriteIndex was -1, so the head's first recorded step lands in entry 0.
  EXPECT_EQ(o.WriteIndex, 0);
  EXPECT_EQ(o.Members[1]->State, TMultiBrimble::tmMove);
  EXPECT_EQ(o.Members[1]->Y, head.MoveStart.Y);
}

TEST_F(MultiBrimbleTest, TheGameOverKeepsTheTrainWaiting) {
  TMultiBrimbleOwner& o = Place();
  Roster().GameOver = 1;
  EXPECT_FALSE(o.HandleMessage(msgBossTrigger));
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toWaiting);
}

TEST_F(MultiBrimbleTest, FollowersStandEighteenHeadStepsBehindEachOther) {
  TMultiBrimbleOwner& o = Place();
  AddPlayer({7, 11});
  BringOut(o);
  // Entry 0 is where the head stands when BringOut returns, so headPath[t] is its place t frames
  // later.
  std::vector<TPoint> headPath = {{RoundInt(o.Members[0]->X), RoundInt(o.Members[0]->Y)}};
  for (int t = 1; t < 60; ++t) {
    Game.Frame();
    headPath.push_back({RoundInt(o.Members[0]->X), RoundInt(o.Members[0]->Y)});
    for (int m = 1; m <= 3; ++m) {
      // At frame 40 member 2 stands where the head was at frame 40 - 36 = 4. Member 3 would need
      // frame -14, so it is still at the start.
      const int back = t - 18 * m;
      const TPoint expected = back >= 0 ? headPath[static_cast<size_t>(back)] : headPath[0];
      TMultiBrimble* f = o.Members[static_cast<size_t>(m)];
      EXPECT_EQ((TPoint{RoundInt(f->X), RoundInt(f->Y)}), expected) << "frame " << t << " member " << m;
    }
  }
  // Nobody can touch a member before it came into the field.
  TFakeBall& ball = AddBall();
  // The last member is 10 * 18 = 180 steps behind the head and has not left the start after 59
  // frames. A ball exactly on it still gets -1, while the head, which has entered, answers with
  // its ID.
  TMultiBrimble& last = *o.Members[10];
  EXPECT_EQ(last.Entered, 0);
  ball.X = last.X;
  ball.Y = last.Y;
  int key = hgEnemy;
  EXPECT_EQ(last.HitTest(&ball, key), -1);
  TMultiBrimble& head = *o.Members[0];
  EXPECT_EQ(head.Entered, 1);
  ball.X = head.X;
  ball.Y = head.Y;
  EXPECT_EQ(head.HitTest(&ball, key), head.ID);
}

TEST_F(MultiBrimbleTest, TrailIndicesWrapInsideTheRingBothWays) {
  TMultiBrimbleOwner& o = Place();
  struct Case { int64_t i; int32_t folded; } cases[] = {
      {0, 0}, {198, 198}, {199, 0}, {-1, 198}, {-19, 180}, {-199, 0}, {-200, 198}, {400, 2}, {-398, 0}};
  // The ring has 199 entries, so 199 folds to 0, -19 to 180 and 400 to 400 - 398 = 2. Negative
  // input has to give a valid index too, because sampling subtracts.
  for (const auto& c : cases) EXPECT_EQ(TMultiBrimbleOwner::TrailIndex(c.i), c.folded) << c.i;
  // Recording forwards wraps 198 to 0, backwards 0 to 198.
  o.WriteIndex = 198;
  // RecordTrail moves the index first and then writes, so WriteIndex names the newest entry.
  o.RecordTrail({1, 2, dirLeft});
  EXPECT_EQ(o.WriteIndex, 0);
  o.Reversed = 1;
  o.RecordTrail({3, 4, dirRight});
  EXPECT_EQ(o.WriteIndex, 198);
  EXPECT_EQ(o.Trail[198].X, 3);
  // Sampling behind the head wraps too.
  o.Reversed = 0;
  o.WriteIndex = 5;
  o.Trail[5 - 18 + 199] = {7, 8, dirUp};
  // One place behind the head is 5 - 18 = -13, which folds to 186.
  EXPECT_EQ(o.SampleTrail(1).X, 7);
  o.Reversed = 1;
  o.Head = o.Members[10];
  o.WriteIndex = 190;
  o.Trail[(190 + 18) - 199] = {9, 10, dirDown};
  // Member 10 is the head now, so member 9 is one place behind it. In a reversed train older
  // entries lie at higher indices: 190 + 18 = 208 folds to 9.
  EXPECT_EQ(o.SampleTrail(9).X, 9);
  // A reversal across the whole chain moves the write index 180 entries.
  o.Reversed = 0;
  o.Head = o.Members[0];
  o.Tail = o.Members[10];
  o.WriteIndex = 10;
  // Ten members behind the head make 180 entries. With argument 1 the index goes back, 10 - 180 =
  // -170, which folds to 29; with 0 it goes forward, 150 + 180 = 330, which folds to 131.
  o.ReverseTrail(1);
  EXPECT_EQ(o.WriteIndex, 29);
  EXPECT_EQ(o.Trail[0].Facing, dirRight);  // every facing turned
  EXPECT_EQ(o.Trail[1].Facing, dirUp);
  o.WriteIndex = 150;
  o.ReverseTrail(0);
  EXPECT_EQ(o.WriteIndex, 131);
}

TEST_F(MultiBrimbleTest, AReversalTurnsTheMembersOneEveryThreeFramesFromTheOldHead) {
  TMultiBrimbleOwner& o = Place();
  // The head goes down, lines up with the player's row, goes left to it and
  // turns down again: by then every member is inside.
  AddPlayer({2, 6});
  BringOut(o);
  // The last member moves off 180 head steps after the first, so 210 frames give it time to enter.
  // CanReverse is checked further down.
  Game.Frames(210);
  ASSERT_TRUE(o.AllEntered());
  TMultiBrimble& oldHead = *o.Head;
  ASSERT_EQ(oldHead.Index, 0);
  // Looks for a moment when the head is well into a move. The bound of 100 keeps a head that never
  // gets there from hanging the test; the assertion below fails instead.
  for (int i = 0; i < 100 && !(oldHead.State == TMultiBrimble::tmMove && oldHead.StepCount > 5); ++i) Game.Frame();
  ASSERT_TRUE(o.CanReverse());
  std::vector<MultiBrimbleTrailPos> before;
  // Taken before the reversal, as the same call afterwards measures from the new head and in the
  // other direction.
  for (int m = 1; m <= 10; ++m) before.push_back(o.SampleTrail(m));
  std::vector<uint8_t> facing;
  for (TMultiBrimble* m : o.Members) facing.push_back(m->Heading);

  // The reversal is started by hand, so the test does not depend on something blocking the head.
  oldHead.State = TMultiBrimble::tmStartReversal;
  oldHead.StartReversal();
  EXPECT_EQ(o.Reversed, 1);
  EXPECT_EQ(o.Head, o.Members[10]);
  EXPECT_EQ(o.Tail, o.Members[0]);
  EXPECT_EQ(o.Members[10]->IsFollower, 0);
  EXPECT_EQ(oldHead.IsFollower, 1);
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toTurning);
  EXPECT_FALSE(o.CanReverse());
  // Every follower keeps sampling the entry it stood on, facing the other way.
  for (int m = 1; m <= 9; ++m) {
    // Member 10 leads now and samples nothing, so the comparison stops at 9. Equal places mean
    // that no follower jumps when the direction changes.
    const auto now = o.SampleTrail(m);
    const auto& was = before[static_cast<size_t>(m - 1)];
    EXPECT_EQ(now.X, was.X) << m;
    EXPECT_EQ(now.Y, was.Y) << m;
    EXPECT_EQ(now.Facing, TCustomEnemy::OppositeDir(was.Facing)) << m;
  }
  std::vector<int> turnedAt(11, -1);
  for (int frame = 1; frame <= 40 && o.State != TMultiBrimbleOwner::toRunning; ++frame) {
    Game.Frame();
    for (int m = 0; m < 11; ++m) {
      TMultiBrimble* mm = o.Members[static_cast<size_t>(m)];
      // Notes the first frame in which a member has a new heading and is in tmTurnWait; later
      // frames do not overwrite it.
      if (turnedAt[static_cast<size_t>(m)] < 0 && mm->Heading != facing[static_cast<size_t>(m)] &&
          mm->State == TMultiBrimble::tmTurnWait)
        turnedAt[static_cast<size_t>(m)] = frame;
    }
  }
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toRunning);
  EXPECT_EQ(o.AllowBacktrack, 0);  // set at the end, cleared by the new head's move
  // The old head turns in frame 2 and member 9 in frame 2 + 27 = 29. Member 10, the new head, is
  // left out.
  for (int m = 0; m < 10; ++m) EXPECT_EQ(turnedAt[static_cast<size_t>(m)], 2 + 3 * m) << m;
}

TEST_F(MultiBrimbleTest, SplitsCutOffTheSmallerSide) {
  TMultiBrimbleOwner& o = Place();
  AllInside(o);
  // Member 5 of eleven: five on either side; the part away from the head goes.
  Defeat(o.Members[5]);
  // Members 0 to 4 and 6 to 10 are equal in number, so the tie is broken by where the head is. The
  // cut-off members are no longer followers and take the red look.
  o.SplitChainAt(5);
  EXPECT_EQ(o.AttachedCount, 5);
  for (int m = 0; m < 11; ++m) {
    TMultiBrimble* mm = o.Members[static_cast<size_t>(m)];
    EXPECT_EQ(mm->Attached, m < 5 ? 1 : 0) << m;
    if (m > 5) {
      EXPECT_EQ(mm->RedLook, 1) << m;
      EXPECT_EQ(mm->IsFollower, 0) << m;
    }
  }
  EXPECT_EQ(o.Head, o.Members[0]);
  EXPECT_EQ(o.Tail, o.Members[4]);
  EXPECT_EQ(o.AllowBacktrack, 1);
  // Member 1 of the five left: the head's side is smaller and is cut off; the
  // new head takes the trail with it.
  o.WriteIndex = 10;
  Defeat(o.Members[1]);
  // Attached are 0 to 4, so the defeat of 1 leaves one member on the head's side and three on the
  // other.
  o.SplitChainAt(1);
  EXPECT_EQ(o.AttachedCount, 3);
  EXPECT_EQ(o.Members[0]->Attached, 0);
  EXPECT_EQ(o.Members[0]->RedLook, 1);
  EXPECT_EQ(o.Head, o.Members[2]);
  EXPECT_EQ(o.Members[2]->IsFollower, 0);
  // Member 2 stood two places behind the old head, so the index goes back 36: 10 - 36 = -26, which
  // folds to 173. Member 3 then samples 173 - 18 = 155, the same entry as before, 10 - 54 folded.
  EXPECT_EQ(o.WriteIndex, TMultiBrimbleOwner::TrailIndex(10 - 2 * 18));
}

TEST_F(MultiBrimbleTest, ADefeatBeforeEveryoneEnteredCutsOffTheFront) {
  TMultiBrimbleOwner& o = Place();
  AllInside(o);
  o.Members[10]->Entered = 0;
  Defeat(o.Members[8]);
  // Member 10 is still outside, so size does not decide: the eight members in front are cut off
  // and the two behind remain, with member 9 as head.
  o.SplitChainAt(8);
  for (int m = 0; m < 11; ++m) EXPECT_EQ(o.Members[static_cast<size_t>(m)]->Attached, m > 8 ? 1 : 0) << m;
  EXPECT_EQ(o.Head, o.Members[9]);
  EXPECT_EQ(o.AttachedCount, 2);
}

TEST_F(MultiBrimbleTest, AnEvenSplitOfAReversedTrainCutsOffTheLowIndices) {
  TMultiBrimbleOwner& o = Place();
  AllInside(o);
  o.Reversed = 1;
  o.Head = o.Members[10];
  o.Tail = o.Members[0];
  Defeat(o.Members[5]);
  // Five members are on each side again, but the head is member 10, so the part away from it is
  // now 0 to 4.
  o.SplitChainAt(5);
  for (int m = 0; m < 11; ++m) EXPECT_EQ(o.Members[static_cast<size_t>(m)]->Attached, m > 5 ? 1 : 0) << m;
  EXPECT_EQ(o.Head, o.Members[10]);
  EXPECT_EQ(o.Tail, o.Members[6]);
}

TEST_F(MultiBrimbleTest, TheInOrderBonusIsGrantedOnceWhenTheTrainIsGone) {
  TMultiBrimbleOwner& o = Place();
  const int32_t rows = Counter().BonusRowCount;
  for (TMultiBrimble* m : o.Members) {
    Defeat(m);
    // The message does not say who was hit. The controller has to find that from the Defeated
    // flags, so Defeat must come before it.
    EXPECT_TRUE(o.HandleMessage(msgEnemyHit));
  }
  EXPECT_EQ(o.InOrder, 1);
  EXPECT_EQ(Counter().BonusRowCount, rows + 1);
  // The train is already gone, and a further hit must not add a second bonus row.
  EXPECT_TRUE(o.HandleMessage(msgEnemyHit));
  EXPECT_EQ(Counter().BonusRowCount, rows + 1);
}

TEST_F(MultiBrimbleTest, ADefeatOutOfOrderLosesTheBonus) {
  TMultiBrimbleOwner& o = Place();
  const int32_t rows = Counter().BonusRowCount;
  Defeat(o.Members[3]);
  o.HandleMessage(msgEnemyHit);
  EXPECT_EQ(o.InOrder, 0);
  // InOrder does not recover: with member 3 down first, defeating the rest brings no row.
  for (TMultiBrimble* m : o.Members) Defeat(m);
  o.HandleMessage(msgEnemyHit);
  EXPECT_EQ(o.InOrder, 0);
  EXPECT_EQ(Counter().BonusRowCount, rows);
}

TEST_F(MultiBrimbleTest, APickedFollowerFrameIsOneOfTheFirstTwo) {
  TMultiBrimbleOwner& o = Place();
  AddPlayer({7, 11});
  // Each follower draws its frame during BringOut, so the ones are queued first; 40 are more than
  // the ten followers' picks need.
  Rnd.Then(std::vector<int>(40, 1));
  BringOut(o);
  // Each follower's first trail step set its walk animation and drew its frame.
  for (int m = 1; m < 11; ++m) EXPECT_EQ(o.Members[static_cast<size_t>(m)]->Sprite->FrameIndex, 1) << m;
  EXPECT_EQ(ChipName(o.Members[3]->Sprite.get()), "aotuno_d");
  EXPECT_EQ(ChipName(o.Members[10]->Sprite.get()), "Walker1D");
}

TEST_F(MultiBrimbleTest, TheBossStageSendsTheTrainAfterThreeDefeatsAndClearsWhenAllAreDown) {
  // The boss tune of stage 7 must be on disk before the stage loads, or the IsPlaying check below
  // would have nothing to find.
  Data.WriteData("../Sound/" + BossMusicOf(7) + ".wav", SilentWave());
  std::vector<std::string> rows = Objects({});
  rows[2][7] = 'M';
  rows[6][3] = 'e';
  rows[9][8] = 'e';
  rows[5][12] = 'e';
  TMultiBrimbleOwner& o = Place(7, rows);
  AddPlayer({7, 11});
  EXPECT_EQ(Roster().InitialCount, 14);
  auto walkers = MembersOf<TBrimble>();
  ASSERT_EQ(walkers.size(), 3u);
  Game.Frames(5);
  for (TBrimble* w : walkers) {
    EXPECT_TRUE(w->HandleMessage(msgBallHit));
    Game.Frame();
  }
  // Both messages are sent at the third walker's defeat, and the frame after that hit has already
  // taken the controller from toArming to toCountdown. That is why 60 frames follow here and not
  // the 61 of BringOut.
  EXPECT_EQ(Log->Codes, (std::vector<int>{msgLastEnemy, msgBossTrigger}));
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toCountdown);
  Game.Frames(60);
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toRunning);
  EXPECT_GE(Game.QD->IsPlaying(BossMusicOf(7)), 0);
  for (TMultiBrimble* m : o.Members) EXPECT_EQ(m->Visible, 1);
  Game.Frames(30);
  for (TMultiBrimble* m : o.Members) {
    // The hit goes straight to the member and not through HitTest, so it also defeats those that
    // are still outside the field after 30 frames.
    EXPECT_TRUE(m->HandleMessage(msgBallHit));
    Game.Frame();
  }
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_EQ(Log->Codes.back(), msgAllDefeated);
  Game.Frame();
  EXPECT_NE(std::find(Game.Log.begin(), Game.Log.end(), "start banner"), Game.Log.end());
}

TEST_F(MultiBrimbleTest, ABrokenUpTrainSetsFreeEveryMemberThatCameIn) {
  TMultiBrimbleOwner& o = Place();
  for (int m = 0; m < 11; ++m) {
    o.Members[static_cast<size_t>(m)]->SetVisible(1);
    o.Members[static_cast<size_t>(m)]->Entered = m <= 3 ? 1 : 0;
  }
  // The members that entered, 0 to 3, are set free. The other seven stay a train, and member 4
  // becomes its head.
  o.BreakUpTrain();
  for (int m = 0; m < 11; ++m) {
    TMultiBrimble* mm = o.Members[static_cast<size_t>(m)];
    EXPECT_EQ(mm->Attached, m <= 3 ? 0 : 1) << m;
    EXPECT_EQ(mm->RedLook, m <= 3 || m == 10 ? 1 : 0) << m;
  }
  EXPECT_EQ(o.AttachedCount, 7);
  EXPECT_EQ(o.Head, o.Members[4]);
  // Reversed, the whole train breaks up.
  o.Reversed = 1;
  o.BreakUpTrain();
  EXPECT_EQ(o.AttachedCount, 0);
  for (TMultiBrimble* m : o.Members) EXPECT_EQ(m->Attached, 0);
}

TEST_F(MultiBrimbleTest, AHeadBlockedByAnotherEnemyWaitsThenReverses) {
  TMultiBrimbleOwner& o = Place();
  AddPlayer({2, 6});
  BringOut(o);
  Game.Frames(210);
  ASSERT_TRUE(o.AllEntered());
  TMultiBrimble& head = *o.Head;
  ASSERT_EQ(head.Index, 0);
  for (int i = 0; i < 100 && !(head.State == TMultiBrimble::tmMove && head.StepCount > 5); ++i) Game.Frame();
  ASSERT_TRUE(o.CanReverse());
  // A walker-sized enemy right ahead of the head.
  int dx = 0, dy = 0;
  TCustomEnemy::DirToDelta(head.Direction, dx, dy);
  // Placed 8 units ahead in the head's direction, so it blocks the very next step.
  FakeEnemy blocker(9000, head.X + 8 * dx, head.Y + 8 * dy);
  blocker.Board = &Board();
  Board().AddMover(&blocker);
  const double x = head.X, y = head.Y;
  // The head stands still for ten frames with the train unreversed; the reversal comes in the
  // eleventh.
  Game.Frames(10);
  EXPECT_EQ(head.X, x);  // ten frames of waiting where it stands
  EXPECT_EQ(head.Y, y);
  EXPECT_EQ(o.Reversed, 0);
  Game.Frame();
  // The board was given the address of a local object, so it has to be taken off before the test
  // returns.
  Board().RemoveMover(blocker.ID);
  EXPECT_EQ(o.Reversed, 1);
  EXPECT_EQ(o.Head, o.Members[10]);
  EXPECT_EQ(o.State, TMultiBrimbleOwner::toTurning);
}

TEST_F(MultiBrimbleTest, AOneFrameWalkChipKeepsTheFollowersOnItsFrame) {
  // A damaged chip file with single-frame walks: the random pick of frame 1
  // must not read past the chip.
  auto one = [](const char* name) { return FixtureChip{name, {""}, "", 1, {}}; };
  // Replaces the two-frame set written by the constructor and has to come before Place, which
  // loads the stage.
  Data.WriteChips("inkaotuno", {one("aotuno_l"), one("aotuno_u"), one("aotuno_r"), one("aotuno_d"),
                                one("aotuno_dmg"), one("Walker1L"), one("Walker1U"), one("Walker1R"),
                                one("Walker1D"), one("brimbledmg")});
  TMultiBrimbleOwner& o = Place();
  AddPlayer({7, 11});
  Rnd.Then(std::vector<int>(40, 1));
  BringOut(o);
  Game.Frames(30);
  // The draws ask for frame 1, which a one-frame chip does not have, so the index has to stay 0.
  for (int m = 1; m < 11; ++m) EXPECT_EQ(o.Members[static_cast<size_t>(m)]->Sprite->FrameIndex, 0) << m;
}

TEST_F(MultiBrimbleTest, AMemberIndexOutsideTheChainIsMemberZero) {
  TMultiBrimbleOwner& o = Place();
  TMultiBrimble& m = *o.Members[3];
  struct Case { const char* param; int32_t index; } cases[] = {{"7", 7}, {"10", 10}, {"11", 0}, {"-1", 0}, {"x", 0}};
  for (const auto& c : cases) {
    // A member that is already placed refuses to be placed again, as the last check shows, so the
    // flag is cleared for each case. Indices 0 to 10 exist; 11, -1 and text that is no number give
    // 0.
    m.Placed = 0;
    EXPECT_TRUE(m.PlaceAtWithParams(7, 1, "", c.param));
    EXPECT_EQ(m.Index, c.index) << c.param;
  }
  EXPECT_FALSE(m.PlaceAtWithParams(7, 1, "", "4"));
}
