/*
 * Drives the player frame by frame through small stages drawn with letters, and compares its pose,
 * cell, lives and messages with exact frame numbers. A test builds a field, starts it through
 * PlayField, then holds keys, sets fields or sends messages and runs frames. Results are read from
 * the player, from the recorder of broadcasts and from the stage's leaves and effects. The timings
 * are exact, so one more Frame call or a key held a frame later shifts the numbers that follow.
 * The hit tests count from the frame after the contact, while the table tests need no stage at
 * all.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Input.h"
#include "tests/game/HeroFixture.h"

namespace Key = platform::Key;

namespace {

struct Pose {
  int X, Y, State;
};

class GeltoTest : public HeroTest {
 protected:
  // An open field with the player's start marker at (4, 6): it stands at
  // pixel (30, 58), its cell's anchor is (30, 56).
  HeroStage Field() {
    HeroStage s = OpenField();
    PutAt(s.Objects, 4, 6, 'g');
    return s;
  }
  void PlayField(HeroStage s, int stage = 0) {
    // Chance is switched off before Play, so that it is already off while the stage starts.
    NoChance();
    Play(s, stage);
  }
  // Rounding lets positions between two pixels be compared as whole numbers.
  Pose Now() const { return {RoundInt(Player->X), RoundInt(Player->Y), Player->State}; }
  // Presses Key for one frame, then records the pose after each frame.
  std::vector<Pose> TapAndWatch(uint32_t key, int frames) {
    // The key is down for the first frame only, which is enough for one step. That frame's pose is
    // the first entry, so the loop starts at 1 and the result holds exactly as many poses as
    // frames asked for.
    std::vector<Pose> out;
    Hold(key);
    Frame();
    Release(key);
    out.push_back(Now());
    for (int i = 1; i < frames; ++i) {
      Frame();
      out.push_back(Now());
    }
    return out;
  }
  void ExpectTimeline(const std::vector<Pose>& got, const std::vector<Pose>& want) {
    // A difference in length leaves this helper at once, before the loop could read past the end
    // of got.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "frame " << i + 1);
      EXPECT_EQ(got[i].X, want[i].X);
      EXPECT_EQ(got[i].Y, want[i].Y);
      EXPECT_EQ(got[i].State, want[i].State);
    }
  }
};

}  // namespace

TEST(GeltoTables, StartFacingByStage) {
  for (int s : {2, 3, 10, 15, 24, 27}) EXPECT_EQ(StartDirectionOf(s), dirDown) << s;
  for (int s : {4, 7, 8, 9, 13, 14, 18, 19, 23, 28, 29}) EXPECT_EQ(StartDirectionOf(s), dirUp) << s;
  for (int s : {26, 30}) EXPECT_EQ(StartDirectionOf(s), dirLeft) << s;
  // Right is the answer for every stage not named in the other rows, including numbers outside the
  // table such as 31 and -1.
  for (int s : {0, 1, 5, 6, 11, 12, 16, 17, 20, 21, 22, 25, 31, -1}) EXPECT_EQ(StartDirectionOf(s), dirRight) << s;
}

// A push counts as backward when the input has a part opposite to the facing. Up-left is backward
// for a player facing right or down, but not for one facing left or up; plain left while facing up
// is not backward either.
TEST(GeltoTables, PushInputChoosesTheBallsDirectionAndTheBackAttack) {
  struct Case { int input; uint8_t facing; uint8_t dir; uint8_t backward; } cases[] = {
      {kdLeft, dirRight, dirLeft, 1},        {kdLeft, dirUp, dirLeft, 0},
      {kdRight, dirLeft, dirRight, 1},       {kdRight, dirRight, dirRight, 0},
      {kdUp, dirDown, dirUp, 1},             {kdUp, dirLeft, dirUp, 0},
      {kdDown, dirUp, dirDown, 1},           {kdDown, dirDown, dirDown, 0},
      {kdUpLeft, dirRight, dirUpLeft, 1},    {kdUpLeft, dirDown, dirUpLeft, 1},
      {kdUpLeft, dirLeft, dirUpLeft, 0},     {kdUpLeft, dirUp, dirUpLeft, 0},
      {kdUpRight, dirLeft, dirUpRight, 1},   {kdUpRight, dirDown, dirUpRight, 1},
      {kdUpRight, dirRight, dirUpRight, 0},  {kdDownLeft, dirRight, dirDownLeft, 1},
      {kdDownLeft, dirUp, dirDownLeft, 1},   {kdDownLeft, dirDown, dirDownLeft, 0},
      {kdDownRight, dirLeft, dirDownRight, 1}, {kdDownRight, dirUp, dirDownRight, 1},
      {kdDownRight, dirRight, dirDownRight, 0},
  };
  for (const auto& c : cases) {
    // Both outputs start at 9, a value no case expects, so each must really be written.
    uint8_t dir = 9, back = 9;
    ASSERT_TRUE(PushChoiceOf(c.input, c.facing, dir, back)) << c.input;
    EXPECT_EQ(dir, c.dir) << c.input << " facing " << int(c.facing);
    EXPECT_EQ(back, c.backward) << c.input << " facing " << int(c.facing);
  }
  // Without input the function returns false and must leave both outputs as the caller set them.
  uint8_t dir = 5, back = 1;
  EXPECT_FALSE(PushChoiceOf(kdNone, dirRight, dir, back));
  EXPECT_EQ(dir, 5);
  EXPECT_EQ(back, 1);
}

TEST_F(GeltoTest, StageStartPutsThePlayerOnItsMarkerFacingTheStagesWay) {
  PlayField(Field());
  EXPECT_EQ(Player->Cell, (TPoint{4, 6}));
  EXPECT_EQ(Player->RespawnCell, (TPoint{4, 6}));
  EXPECT_EQ(Now().X, 30);
  // Cells are 12 pixels apart: cell (4, 6) has its anchor at 4 * 12 - 18 = 30 and 6 * 12 - 16 =
  // 56. At the stage start the player stands two pixels lower, at 58.
  EXPECT_EQ(Now().Y, 58);
  EXPECT_EQ(Player->Direction, dirRight);
  EXPECT_EQ(Player->Visible, 1);
  EXPECT_TRUE(Player->Active);
  EXPECT_EQ(Player->Lives, 3);
  EXPECT_EQ(Player->TimeLimit, Game.Scene->StageTimeLimit);
}

TEST_F(GeltoTest, AStageWithoutAStartMarkerKeepsThePlayerOnItsStartCell) {
  PlayField(OpenField(), 2);
  EXPECT_EQ(Player->Cell, (TPoint{7, 6}));
  EXPECT_EQ(Player->RespawnCell, (TPoint{7, 6}));
  // Stage 2 is one of those whose start facing is down.
  EXPECT_EQ(Player->Direction, dirDown);
}

TEST_F(GeltoTest, ASidewaysStepTakesSixFrames) {
  PlayField(Field());
  // Two frames of crouching come before any travel, then 4 + 4 + 2 + 2 = 12 pixels, one cell. The
  // first frame already moves Y from 58 to the anchor at 56, and the hop peaks four pixels above
  // that.
  ExpectTimeline(TapAndWatch(Key::Right, 6),
                 {{30, 56, 4}, {30, 56, 5}, {34, 52, 9}, {38, 52, 10}, {40, 52, 11}, {42, 56, 0}});
  EXPECT_EQ(Player->Cell, (TPoint{5, 6}));
  EXPECT_EQ(Player->Busy, 0);
}

TEST_F(GeltoTest, AStepLeftRisesLessThanAStepRight) {
  PlayField(Field());
  ExpectTimeline(TapAndWatch(Key::Left, 6),
                 {{30, 56, 4}, {30, 56, 5}, {26, 53, 9}, {22, 53, 10}, {20, 53, 11}, {18, 56, 0}});
}

TEST_F(GeltoTest, StepsUpAndDownTakeEightFrames) {
  PlayField(Field());
  // A vertical step spends two more frames in place than a sideways one. Up then moves 6 + 2 + 2 +
  // 2 pixels and down 2 + 1 + 1 + 8, both 12. The second tap goes on from where the first one
  // landed.
  ExpectTimeline(TapAndWatch(Key::Up, 8), {{30, 56, 4}, {30, 56, 5}, {30, 56, 7}, {30, 56, 8}, {30, 50, 9},
                                           {30, 48, 10}, {30, 46, 11}, {30, 44, 0}});
  EXPECT_EQ(Player->Cell, (TPoint{4, 5}));
  ExpectTimeline(TapAndWatch(Key::Down, 8), {{30, 44, 4}, {30, 44, 5}, {30, 44, 7}, {30, 44, 8}, {30, 46, 9},
                                             {30, 47, 10}, {30, 48, 11}, {30, 56, 0}});
  EXPECT_EQ(Player->Cell, (TPoint{4, 6}));
}

TEST_F(GeltoTest, ALongJumpOverTwoWaterCellsIsClampedAndSnapsOntoTheLandingAnchor) {
  HeroStage s = Field();
  PutAt(s.Ground, 5, 6, '.');
  PutAt(s.Ground, 6, 6, '.');
  PutAt(s.Water, 5, 6, '~');
  PutAt(s.Water, 6, 6, '~');
  PlayField(s);
  // Three cells are 36 pixels, from 30 to 66. The flight advances by 6 a frame, but after 44 it is
  // held at 48 instead of 50. The landing covers the last 18 pixels as 10 + 4 + 2 + 2 and returns
  // Y to 56.
  ExpectTimeline(TapAndWatch(Key::Right, 10), {{30, 56, 4}, {30, 56, 5}, {32, 54, 6}, {38, 54, 6}, {44, 54, 6},
                                               {48, 54, 8}, {58, 56, 9}, {62, 56, 10}, {64, 56, 11}, {66, 56, 0}});
  EXPECT_EQ(Player->Cell, (TPoint{7, 6}));
  EXPECT_EQ(Player->JumpDistance, 3);
}

TEST_F(GeltoTest, TheLongJumpsFlightIsTheOnlyStateThatAnswersFlying) {
  HeroStage s = Field();
  PutAt(s.Ground, 5, 6, '.');
  PutAt(s.Ground, 6, 6, '.');
  PlayField(s);
  std::vector<bool> notFlying;
  Hold(Key::Right);
  for (int i = 0; i < 10; ++i) {
    Frame();
    Release(Key::Right);
    notFlying.push_back(Player->HandleMessage(msgPlayerNotFlying));
  }
  // The message is answered with true except in frames 3 to 5, the three flight frames of a jump
  // over two cells.
  EXPECT_EQ(notFlying, (std::vector<bool>{true, true, false, false, false, true, true, true, true, true}));
}

TEST_F(GeltoTest, AHeldKeyHopsEveryFiveFramesWithNoStandingFrame) {
  PlayField(Field());
  Hold(Key::Right);
  std::vector<int> arrivals;
  int standing = 0;
  for (int f = 1; f <= 21; ++f) {
    TPoint before = Player->Cell;
    Frame();
    if (Player->Cell.X != before.X) arrivals.push_back(f);
    standing += Player->State == gsStand;
  }
  // The first hop arrives in frame 6. With the key still down, the arrival frame also begins the
  // next hop in place of a standing frame, so the later ones come five frames apart.
  EXPECT_EQ(arrivals, (std::vector<int>{6, 11, 16, 21}));
  EXPECT_EQ(standing, 0);
  EXPECT_EQ(Player->Cell, (TPoint{8, 6}));
}

TEST_F(GeltoTest, AStepIntoAnObstacleTurnsAtOnceAndIsRetriedEveryThirdFrame) {
  HeroStage s = Field();
  PutAt(s.Objects, 3, 6, 'B');
  PlayField(s);
  Hold(Key::Left);
  Frame();
  EXPECT_EQ(Player->Direction, dirLeft);
  EXPECT_EQ(Player->State, gsStand);
  EXPECT_EQ(Player->Cell, (TPoint{4, 6}));
  // The cell is freed right after the failed first try. The player still waits through frames 2
  // and 3 and steps off only in frame 4, when the input is tried again.
  Board->ReleaseObstacleCell({3, 6});
  Frame();
  EXPECT_EQ(Player->State, gsStand);
  Frame();
  EXPECT_EQ(Player->State, gsStand);
  Frame();
  EXPECT_EQ(Player->State, gsCrouch2);
}

TEST_F(GeltoTest, AWallOnlyTurnsThePlayer) {
  HeroStage s = OpenField();
  PutAt(s.Objects, 2, 6, 'g');
  PlayField(s);
  Hold(Key::Left);
  // Seven frames cover the tries in frames 1, 4 and 7, so the wall has to hold more than once.
  Frames(7);
  EXPECT_EQ(Player->Cell, (TPoint{2, 6}));
  EXPECT_EQ(Player->Direction, dirLeft);
  EXPECT_EQ(Player->State, gsStand);
}

TEST_F(GeltoTest, ADiagonalInputMovesNothing) {
  PlayField(Field());
  // Both keys go down before the first frame, so no frame sees a single direction that could start
  // a step.
  Hold(Key::Up);
  Hold(Key::Right);
  Frames(6);
  EXPECT_EQ(Player->Cell, (TPoint{4, 6}));
  EXPECT_EQ(Player->State, gsStand);
  EXPECT_EQ(Player->Direction, dirRight);
  EXPECT_EQ(Player->LastInput, 0);
}

TEST_F(GeltoTest, LandingOnAndLeavingALeafRipplesOnceEachAndTellsTheTally) {
  HeroStage s = Field();
  PutAt(s.Ground, 5, 6, 'o');
  PlayField(s);
  TBgCell* leaf = Game.Scene->GroundLayer->CellAt(5, 6);
  // The leaf counts as kept until the player touches it; the landing brings the tally to 0.
  EXPECT_EQ(Game.Scene->EnemyCounter->LotusKept, 1);
  TapAndWatch(Key::Right, 3);
  EXPECT_EQ(BusyEffects(), 0);
  Frame();  // touch-down on the leaf
  EXPECT_EQ(BusyEffects(), 1);
  EXPECT_EQ(Game.Scene->EnemyCounter->LotusKept, 0);
  // Under the player the leaf is held still on its second frame. Leaving lets it play once in
  // reverse, back to the first.
  EXPECT_EQ(leaf->LoopMode, lmFrozen);
  EXPECT_EQ(leaf->FrameIndex, 1);
  EXPECT_EQ(leaf->Reverse, 1);
  // These frames let the landing ripple run out, so that the one counted next can only come from
  // leaving.
  Frames(10);
  EXPECT_EQ(Player->Cell, (TPoint{5, 6}));
  EXPECT_EQ(BusyEffects(), 0);
  Hold(Key::Right);
  Frame();  // leaving: the leaf rises back
  Release(Key::Right);
  EXPECT_EQ(BusyEffects(), 1);
  EXPECT_EQ(leaf->LoopMode, lmOnce);
  EXPECT_EQ(leaf->Reverse, 1);
  Frames(5);
  EXPECT_EQ(Player->Cell, (TPoint{6, 6}));
}

TEST_F(GeltoTest, TheActionButtonIsBroadcastWhenNewlyPressed) {
  PlayField(Field());
  Frame();  // the button is seen up once
  Hold(Key::Z);
  Frames(3);
  Release(Key::Z);
  Frame();
  Hold(Key::Z);
  Frame();
  // The hold over frames 2 to 4 counts once. The button is up in frame 5, which makes the press in
  // frame 6 a new one.
  EXPECT_EQ(Recorder->FramesOf(msgActionPressed), (std::vector<int>{2, 6}));
}

TEST_F(GeltoTest, TheStagesTimeRunsOutOnceFromTheStandingState) {
  PlayField(Field());
  Player->TimeLimit = 5;
  Frames(12);
  // Twelve frames are run so that a repeat after frame 7 would show up.
  EXPECT_EQ(Recorder->FramesOf(msgStageTimeUp), (std::vector<int>{7}));
}

TEST_F(GeltoTest, SetPlayerCountReadsANumberAndKeepsTheCountOtherwise) {
  PlayField(Field());
  EXPECT_EQ(Player->PlayerCount, 3);
  EXPECT_TRUE(Player->HandleCommand("SetPlayerCount", "5"));
  EXPECT_EQ(Player->PlayerCount, 5);
  // A text that is no number is still accepted as a command but changes nothing. A name in the
  // wrong case is not recognised and returns false.
  EXPECT_TRUE(Player->HandleCommand("SetPlayerCount", "five"));
  EXPECT_EQ(Player->PlayerCount, 5);
  EXPECT_FALSE(Player->HandleCommand("setplayercount", "2"));
  EXPECT_EQ(Player->PlayerCount, 5);
  Player->Score = 900;
  // The count becomes lives only when a new run starts, which also clears the score.
  Player->HandleMessage(msgNewRun);
  EXPECT_EQ(Player->Lives, 5);
  EXPECT_EQ(Player->Score, 0);
}

TEST_F(GeltoTest, HitBoxTestUsesTheFacingsVerticalMargins) {
  PlayField(Field());
  // Hit position (30, 58) while facing right.
  struct Case { TPoint p; bool hit; } sideways[] = {
      {{30, 58}, true}, {{36, 58}, true}, {{37, 58}, false}, {{30, 55}, true},
      {{30, 54}, false}, {{30, 61}, true}, {{30, 62}, false}};
  for (const auto& c : sideways)
    EXPECT_EQ(Player->HitBoxTest(c.p, 2, 3, 1, 0) != -1, c.hit) << c.p.X << "," << c.p.Y;
  Player->Direction = dirDown;
  EXPECT_NE(Player->HitBoxTest({30, 55}, 2, 3, 1, 0), -1);  // below: 3 + 2
  // Facing down, the reach towards smaller Y is 5, so 55 at a distance of 3 hits and 52 at a
  // distance of 6 misses.
  EXPECT_EQ(Player->HitBoxTest({30, 52}, 2, 3, 1, 0), -1);
  EXPECT_NE(Player->HitBoxTest({30, 61}, 2, 3, 1, 0), -1);  // above: 1 + 2
}

TEST_F(GeltoTest, AFlyingPlayerPassesOverWhatItCanJumpOver) {
  HeroStage s = Field();
  PutAt(s.Ground, 5, 6, '.');
  PutAt(s.Ground, 6, 6, '.');
  PlayField(s);
  TFakeEnemy* shot = AddEnemy({5, 6});
  shot->JumpOver = true;
  shot->Y -= 4;
  Hold(Key::Right);
  Frames(10);
  // The question must have been asked at least once. Otherwise the lack of contact could just mean
  // that the enemy was out of reach.
  EXPECT_GT(shot->Count(msgCanJumpOver), 0);
  EXPECT_EQ(shot->Count(msgPlayerContact), 0);
  EXPECT_EQ(Player->Cell, (TPoint{7, 6}));
}

TEST_F(GeltoTest, NoContactIsTestedOnceEveryEnemyIsDefeated) {
  PlayField(Field());
  Player->HandleMessage(msgAllDefeated);
  // The enemy shares the player's cell, where a single frame is enough for a contact while enemies
  // are left to defeat.
  TFakeEnemy* e = AddEnemy({4, 6});
  Frames(3);
  EXPECT_EQ(e->Count(msgPlayerContact), 0);
  EXPECT_EQ(Player->State, gsStand);
}

namespace {

// The player stands on its marker with a deadly enemy on its own cell.
class GeltoHitTest : public GeltoTest {
 protected:
  void PlayWithEnemy(int lives) {
    PlayField(Field());
    Player->Lives = lives;
    // Lives is set directly, so the indicator has to be told separately or its digit would be out
    // of date.
    Player->GetIndicator()->Show(lives);
    Enemy = AddEnemy({4, 6});
    Frame();  // the contact
    ASSERT_EQ(Player->State, gsHit);
    // The contact frame only puts the player into gsHit; the hit is worked off in the next frame.
    // That one is frame 0 for the timings below.
    HitFrame = FrameNo + 1;
  }
  // Frames until (and including) absolute frame f.
  void RunTo(int f) {
    while (FrameNo < f) Frame();
  }
  std::string Digit() const { return Player->GetIndicator()->DigitSprite->Chip->Name(); }

  TFakeEnemy* Enemy = nullptr;
  int HitFrame = 0;
};

}  // namespace

TEST_F(GeltoHitTest, HitFlashDeathJumpVanishAndRespawnFollowTheirFrames) {
  PlayWithEnemy(3);
  EXPECT_EQ(Digit(), "2");
  // The entries give the edges of the states: the jump lasts from 7 to 27, the hidden wait from 29
  // to 79. They must stay in rising order, since RunTo cannot go back.
  struct Step { int after; int state; int visible; } timeline[] = {
      {0, gsHitFlash, 1},  {6, gsHitFlash, 1},   {7, gsDeathJump, 1}, {27, gsDeathJump, 1},
      {28, gsVanish, 1},   {29, gsRespawnWait, 0}, {79, gsRespawnWait, 0}, {80, gsStand, 1}};
  for (const auto& t : timeline) {
    RunTo(HitFrame + t.after);
    SCOPED_TRACE(t.after);
    EXPECT_EQ(Player->State, t.state);
    EXPECT_EQ(Player->Visible, t.visible);
  }
  EXPECT_EQ(Player->Lives, 2);
  // The digit is one less than Lives, the lives in reserve. During the death it drops at once,
  // ahead of Lives.
  EXPECT_EQ(Digit(), "1");
  EXPECT_EQ(Player->Invincible, 1);
  EXPECT_EQ(Player->Cell, (TPoint{4, 6}));
  EXPECT_EQ(Now().X, 30);
  EXPECT_EQ(Now().Y, 58);
  EXPECT_TRUE(Recorder->FramesOf(msgLastLifeLost).empty());
  EXPECT_TRUE(Recorder->FramesOf(msgGameOver).empty());
}

TEST_F(GeltoHitTest, TheHitShowsOneLifeLessAtOnceAndTakesItAtTheEndOfTheWait) {
  PlayWithEnemy(3);
  RunTo(HitFrame);
  EXPECT_EQ(Digit(), "1");
  EXPECT_EQ(Player->Lives, 3);
  RunTo(HitFrame + 79);
  EXPECT_EQ(Player->Lives, 3);
  RunTo(HitFrame + 80);
  EXPECT_EQ(Player->Lives, 2);
}

TEST_F(GeltoHitTest, TheBodyFlashesRedOnEverySecondFrameFourTimes) {
  PlayWithEnemy(3);
  std::vector<int> rates;
  for (int i = 0; i < 8; ++i) {
    Frame();
    rates.push_back(Player->Sprite->TintRate);
  }
  // The first of these frames is HitFrame itself. The tint comes on in it and goes off in the
  // next, so eight frames hold four flashes.
  EXPECT_EQ(rates, (std::vector<int>{60, 0, 60, 0, 60, 0, 60, 0}));
  EXPECT_EQ(Player->Sprite->TintColor, 0x0000FFu);
}

TEST_F(GeltoHitTest, TheDeathJumpPeaksTwentySevenAndAHalfPixelsUp) {
  PlayWithEnemy(3);
  RunTo(HitFrame + 7);
  std::vector<double> heights;
  for (int i = 0; i < 21; ++i) {
    Frame();
    heights.push_back(Player->Height);
  }
  // Up is negative. The jump starts and ends at -6, so the peak of -33.5 lies 27.5 higher. The
  // numbers fit a speed of 5 that loses 0.5 a frame: 5 + 4.5 + ... + 0.5 = 27.5.
  EXPECT_DOUBLE_EQ(heights[9], -33.5);
  EXPECT_DOUBLE_EQ(heights[10], -33.5);
  EXPECT_DOUBLE_EQ(heights[20], -6.0);
  EXPECT_EQ(Player->State, gsVanish);
}

TEST_F(GeltoHitTest, TheRespawnFlashMarksTheSpotTwentySixFramesBefore) {
  PlayWithEnemy(3);
  RunTo(HitFrame + 53);
  // Other effects may still be running, so only the increase is compared. Frame 54 plus 26 is
  // frame 80, the respawn.
  int before = BusyEffects();
  Frame();
  EXPECT_EQ(BusyEffects(), before + 1);
  EXPECT_EQ(Player->RespawnTimer, 25);
}

TEST_F(GeltoHitTest, TheRespawnedPlayerIsUntouchableForOneHundredAndThirtyBlinkSteps) {
  PlayWithEnemy(3);
  RunTo(HitFrame + 80);
  ASSERT_EQ(Player->State, gsStand);
  std::vector<int> alpha;
  for (int i = 0; i < 130; ++i) {
    // The state is checked before the frame runs, because the enemy is still on the cell and the
    // last of the 130 frames ends in a new hit.
    EXPECT_EQ(Player->State, gsStand) << i;
    Frame();
    alpha.push_back(Player->Sprite->Alpha);
  }
  EXPECT_EQ(Player->Invincible, 0);
  EXPECT_EQ(Player->State, gsHit);  // touched again in the frame the blink ended
  // lit 10, dim 10, lit 10, dim 10, lit 10, dim 10, lit 10, then dim 5, lit 10 four times
  std::vector<int> want;
  // Seven phases of 10 frames make 70 and four rounds of 15 make 60, together the 130 steps.
  for (int half = 0; half < 7; ++half) want.insert(want.end(), 10, half % 2 == 0 ? 100 : 50);
  for (int k = 0; k < 4; ++k) {
    want.insert(want.end(), 5, 50);
    want.insert(want.end(), 10, 100);
  }
  EXPECT_EQ(alpha, want);
}

TEST_F(GeltoHitTest, TheLastLifeStopsTheSoundsAndEndsTheGameEightyOneFramesLater) {
  PlayWithEnemy(1);
  EXPECT_EQ(Digit(), "0");
  RunTo(HitFrame + 100);
  EXPECT_EQ(Recorder->FramesOf(msgLastLifeLost), (std::vector<int>{HitFrame}));
  // The end comes one frame after the point where a player with lives left would stand again.
  // Running to 100 shows that neither message is sent twice.
  EXPECT_EQ(Recorder->FramesOf(msgGameOver), (std::vector<int>{HitFrame + 81}));
  EXPECT_EQ(Player->Lives, 0);
  EXPECT_FALSE(Player->Active);
}

TEST_F(GeltoHitTest, EveryoneDefeatedDuringTheDeathKeepsThePlayerHiddenWithItsLives) {
  PlayWithEnemy(2);
  RunTo(HitFrame + 40);
  Player->HandleMessage(msgAllDefeated);
  // A respawn would have come at frame 80. At 120 the player still waits and the life has not been
  // taken.
  RunTo(HitFrame + 120);
  EXPECT_EQ(Player->State, gsRespawnWait);
  EXPECT_EQ(Player->Visible, 0);
  EXPECT_EQ(Player->Lives, 2);
}

TEST_F(GeltoTest, AHitAfterEveryoneIsDefeatedGoesBackToStanding) {
  PlayField(Field());
  ASSERT_TRUE(Player->HandleMessage(msgCatchPlayer));
  // The order matters: the catch is already accepted, but its hit has not been worked off when the
  // last enemy falls.
  Player->HandleMessage(msgAllDefeated);
  Frame();
  EXPECT_EQ(Player->State, gsStand);
  EXPECT_EQ(Player->Lives, 3);
}

TEST_F(GeltoTest, ACatchIsRefusedInThePushWindowAndWhileHitOrInvincible) {
  PlayField(Field());
  for (uint8_t s : {gsPush, gsPushWindow, gsPushAfter, gsHit, gsRespawnWait, gsGameOver}) {
    Player->State = s;
    EXPECT_FALSE(Player->HandleMessage(msgCatchPlayer)) << int(s);
  }
  for (uint8_t s : {gsStand, gsFlight, gsBackView, gsBackViewRun}) {
    // An accepted catch changes the state to gsHit, which would refuse the next one, so it is set
    // anew for each case.
    Player->State = s;
    EXPECT_TRUE(Player->HandleMessage(msgCatchPlayer)) << int(s);
    EXPECT_EQ(Player->State, gsHit);
  }
  Player->State = gsStand;
  Player->Invincible = 1;
  EXPECT_FALSE(Player->HandleMessage(msgCatchPlayer));
}

TEST_F(GeltoTest, AHitOnALeafMakesItRiseWithOneRipple) {
  HeroStage s = Field();
  PutAt(s.Ground, 4, 6, 'o');
  PlayField(s);
  TBgCell* leaf = Game.Scene->GroundLayer->CellAt(4, 6);
  Player->HandleMessage(msgCatchPlayer);
  // The catch alone only sets the state; the leaf and the ripple follow in the next frame.
  Frame();
  EXPECT_EQ(BusyEffects(), 1);
  EXPECT_EQ(leaf->LoopMode, lmOnce);
  EXPECT_EQ(leaf->Reverse, 1);
}

TEST_F(GeltoTest, ARequestedDeathDuringAHopIsServedInTheFrameAfterTheLanding) {
  PlayField(Field());
  Hold(Key::Right);
  Frame();
  Player->HandleMessage(msgRequestPlayerDeath);
  // With the press frame these five complete the six-frame hop. The key is still held, which would
  // otherwise begin the next hop in the landing frame.
  Frames(5);  // the hop lands; input is ignored, so no second hop
  EXPECT_EQ(Player->Cell, (TPoint{5, 6}));
  EXPECT_EQ(Player->State, gsStand);
  Frame();
  EXPECT_EQ(Player->State, gsHit);
  // A requested death cuts the lives from 3 to 1, so the hit that follows costs the last one and
  // ends the run.
  EXPECT_EQ(Player->Lives, 1);
  Frame();
  EXPECT_EQ(Recorder->FramesOf(msgLastLifeLost), (std::vector<int>{FrameNo}));
}

TEST_F(GeltoTest, ARequestedDeathWaitsForTheBlinkToEnd) {
  PlayField(Field());
  Player->Invincible = 2;
  Player->BlinkSetup(2);
  Player->BlinkCycles = 1;  // dim 5, lit 10: the blink ends in the 15th frame
  Player->HandleMessage(msgRequestPlayerDeath);
  Frames(14);
  EXPECT_EQ(Player->State, gsStand);
  Frame();
  EXPECT_EQ(Player->Invincible, 0);
  EXPECT_EQ(Player->State, gsHit);
}

TEST_F(GeltoTest, ARequestedDeathAfterEveryoneIsDefeatedIsNeverServed) {
  PlayField(Field());
  Player->HandleMessage(msgAllDefeated);
  Player->HandleMessage(msgRequestPlayerDeath);
  Frames(10);
  EXPECT_EQ(Player->State, gsStand);
  // The request stays pending after the last enemy and is dropped only when a stage starts.
  EXPECT_EQ(Player->DeathRequested, 1);
  Game.Scene->SendToAll(msgStageStart);
  EXPECT_EQ(Player->DeathRequested, 0);
}

TEST_F(GeltoTest, TheStageEndHidesThePlayerAndItsIndicator) {
  PlayField(Field());
  EXPECT_EQ(Player->GetIndicator()->Shown, 1);
  Game.Scene->SendToAll(msgStageEnd);
  EXPECT_FALSE(Player->Active);
  EXPECT_EQ(Player->Visible, 0);
  EXPECT_EQ(Player->GetIndicator()->Shown, 0);
  // The player is put away but not marked dead.
  EXPECT_FALSE(Player->Dead);
}

TEST_F(GeltoTest, ALeafOfOneFrameKeepsItsFrameWhenLandedOn) {
  HeroStage s = Field();
  PutAt(s.Ground, 5, 6, 'l');
  PlayField(s);
  TBgCell* leaf = Game.Scene->GroundLayer->CellAt(5, 6);
  TapAndWatch(Key::Right, 6);
  EXPECT_EQ(Player->Cell, (TPoint{5, 6}));
  // With a single picture there is no second frame to press the leaf down to, so it is frozen on
  // frame 0. The hit below must not move it either.
  EXPECT_EQ(leaf->FrameIndex, 0);
  EXPECT_EQ(leaf->LoopMode, lmFrozen);
  Player->HandleMessage(msgCatchPlayer);
  Frames(2);
  EXPECT_EQ(leaf->FrameIndex, 0);
  EXPECT_EQ(Player->State, gsHitFlash);
}

TEST_F(GeltoTest, AHitOverACellWithoutAChipChangesNoCellAndRipplesNothing) {
  PlayField(Field());
  Player->X = Player->BaseY = -20;  // over cell (0, 0), which holds no chip
  Player->HandleMessage(msgCatchPlayer);
  Frame();
  // With no cell to animate, the hit must still go on to its flash.
  EXPECT_EQ(Player->State, gsHitFlash);
  EXPECT_EQ(BusyEffects(), 0);
}

TEST_F(GeltoTest, TheFlowScenesReachScoreInputAndPoseThroughTheStageInterface) {
  PlayField(Field());
  TStagePlayer* stage = Player;
  stage->SetScore(1200);
  EXPECT_EQ(stage->GetScore(), 1200);
  EXPECT_EQ(Player->Score, 1200);
  stage->SetInputLocked(1);
  Hold(Key::Right);
  Frames(3);
  EXPECT_EQ(Player->State, gsStand);
  stage->SetInputLocked(0);
  // The key has been held all along, so unlocking is enough to start the step without a new press.
  Frame();
  EXPECT_EQ(Player->State, gsCrouch2);
  stage->SetPositionAndFacing(70, 50, dirDown);
  EXPECT_EQ(Player->X, 70);
  EXPECT_EQ(Player->Y, 50);
  EXPECT_EQ(Player->Direction, dirDown);
}

TEST_F(GeltoTest, AWinkWhileInvincibleAdvancesTheBlinkTwiceAFrame) {
  PlayField(Field());
  Player->Invincible = 1;
  Player->BlinkSetup(1);
  Frame();
  EXPECT_EQ(Player->BlinkTimer, 9);
  Player->Winking = 1;
  Player->WinkFrame = 0;
  Frame();
  // The timer starts at 10 and loses 1 in a plain frame. The wink takes it from 9 to 7 in a single
  // frame, so a blink runs shorter while winking.
  EXPECT_EQ(Player->BlinkTimer, 7);
  EXPECT_EQ(Player->Sprite->Chip->Name(), "wink_r");
}

TEST_F(GeltoTest, APushDoesNotAdvanceTheBlink) {
  PlayField(Field());
  Player->Invincible = 1;
  Player->BlinkSetup(1);
  Player->State = gsPushAfter;
  // No real push led here, so its remaining time and the state to return to are set by hand. The
  // blink timer must keep its starting 10 through all three frames.
  Player->PushTimer = 3;
  Player->ReturnState = gsStand;
  Frames(3);
  EXPECT_EQ(Player->BlinkTimer, 10);
}
