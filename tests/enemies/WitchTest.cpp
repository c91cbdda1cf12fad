/*
 * Checks the boss witch TMajyo from placement to defeat: what wakes her, how she enters, how she
 * picks a target and drops fireballs, and how she takes hits. The tests add a witch by hand, put
 * her in a state or send her a message, then step her with Run and compare state, position,
 * sprites and sounds at exact frame counts. ScriptedRandom supplies the numbers she draws and
 * records the bound of each draw, so a choice can be tested on both sides of its chance. Roster,
 * message log, sounds, player and main ball are shared by the witches of one test, so counts are
 * often taken before a step and compared as differences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "tests/enemies/MajyoTestFixture.h"

namespace {

// Adds nothing to the fixture; TEST_F takes the suite name from the class, so these tests are
// grouped under their own name.
class WitchTest : public MajyoTest {};

// The witch sits at the anchor of (8, 2): the cell's pixel plus (6, 6).
constexpr double kWitchX = 78.0;
// Both constants follow from the cell's pixel at (72, 0): 72 + 6 = 78 and 0 + 6 = 6. The expected
// slides, limits and fireball heights below are computed from them.
constexpr double kWitchY = 6.0;

}  // namespace

// KindOfName writes its results into the two variables passed to it. The match is case-sensitive:
// "majyo" counts as unknown although "Majyo" gives the real witch.
TEST(WitchKindTest, TheFirstParameterChoosesKindAndVariant) {
  struct Case {
    const char* param;
    uint8_t kind;
    uint8_t variant;
  };
  // Unknown names give the fake witch and leave the variant as it was (2 here).
  const Case cases[] = {{"NiseMajyo", wkFake, wvPlain},   {"Majyo", wkReal, wvPlain},
                        {"NiseMajyoDemo", wkReal, wvDemo}, {"GolemMajyo", wkReal, wvGolem},
                        {"majyo", wkFake, wvGolem},        {"", wkFake, wvGolem}};
  for (const Case& c : cases) {
    // The start values must be set again for each row. Kind starts as real, so a fake result shows
    // that it was written; variant starts as golem, so an unknown name shows that it was left
    // alone.
    uint8_t kind = wkReal, variant = wvGolem;
    TMajyo::KindOfName(c.param, kind, variant);
    EXPECT_EQ(kind, c.kind) << c.param;
    EXPECT_EQ(variant, c.variant) << c.param;
  }
}

// The factory can build a TMajyo, but EditionEnemyKind turns the kind down, so a stage map yields
// none and the roster counts nothing. That is why the other tests add their witch themselves.
TEST_F(WitchTest, TheFactoryKnowsTheWitchButThisEditionCreatesNone) {
  EXPECT_NE(dynamic_cast<TMajyo*>(NewEnemyOfKind(otMajyo).get()), nullptr);
  EXPECT_FALSE(EditionEnemyKind(otMajyo));
  LoadStage(0, true, {8, 10}, {3, 6}, {"", "", "....n....m"});
  EXPECT_TRUE(MembersOf<TMajyo>().empty());
  EXPECT_EQ(Roster().RemainingCount, 0);
}

// The second placement must change nothing: the count stays at one more than before, and she
// remains the real witch at the first cell although the refused call named another kind and cell.
TEST_F(WitchTest, PlacementCountsHerOnceAndHangsHerAboveTheAnchor) {
  LoadStage();
  TMajyo* w = Roster().AddNewMember(std::make_unique<TMajyo>());
  const int32_t before = Roster().RemainingCount;
  ASSERT_TRUE(w->PlaceAtWithParams(8, 2, "Majyo", ""));
  EXPECT_FALSE(w->PlaceAtWithParams(9, 3, "NiseMajyo", ""));
  EXPECT_EQ(Roster().RemainingCount, before + 1);
  EXPECT_EQ(w->WitchKind, wkReal);
  EXPECT_EQ(w->X, kWitchX);
  EXPECT_EQ(w->Y, kWitchY);
  EXPECT_EQ(w->Direction, dirDown);
  EXPECT_EQ(w->Visible, 1);
  EXPECT_EQ(w->Sprite->Y, 3);  // 3 pixels above her point
  EXPECT_EQ(w->Priority, 15);
  EXPECT_EQ(w->TypeCode, otMajyo);
  EXPECT_TRUE(w->IsNonBlocking());
}

// The stage start hides her until a trigger comes and sets hit points and shot speed by kind: 8
// and 3.0 for the fake witch, 10 and 3.4 for the real one.
TEST_F(WitchTest, StageStartHidesHerMakesThreeFireballsAndAnnouncesTheMainBall) {
  LoadStage();
  struct Case {
    const char* param;
    int32_t points;
    double shotSpeed;
  };
  for (const Case& c : {Case{"NiseMajyo", 8, 3.0}, Case{"Majyo", 10, 3.4}}) {
    // Both witches live on the same roster, so the second row also sees the first witch's three
    // fireballs. Only those from this index on belong to the new witch.
    const size_t shotsBefore = MembersOf<TMajyoShot>().size();
    const int announced = Log->Count(msgAnnounceMainBall);
    TMajyo& w = AddWitch(c.param);
    EXPECT_EQ(w.State, mjWaiting) << c.param;
    EXPECT_EQ(w.Visible, 0);
    EXPECT_EQ(w.Sprite->Visible, 0);
    EXPECT_EQ(w.HitRadius, 6);
    EXPECT_EQ(w.LeftX, 6);
    EXPECT_EQ(w.RightX, 150);
    EXPECT_EQ(w.WitchHitPoints, c.points);
    EXPECT_EQ(w.ShotSpeed, c.shotSpeed);
    EXPECT_EQ(w.MainBallID, -1);
    EXPECT_EQ(w.ArcOffset.dy, -1.0);  // the first hover entry
    EXPECT_EQ(ChipName(w.Sprite.get()), w.WitchKind == wkFake ? "nsmajyo_l" : "majyo_l");
    EXPECT_EQ(Log->Count(msgAnnounceMainBall), announced + 1);
    auto shots = MembersOf<TMajyoShot>();
    ASSERT_EQ(shots.size(), shotsBefore + 3);
    for (size_t i = shotsBefore; i < shots.size(); ++i) {
      EXPECT_EQ(shots[i]->ShotState, wfIdle);
      EXPECT_EQ(shots[i]->HitRadius, 4);
      EXPECT_EQ(shots[i]->Board, &Board());
      EXPECT_TRUE(shots[i]->HandleMessage(msgIsFreeWitchShot));
    }
  }
  // The fireballs are not counted: only the two witches are.
  EXPECT_EQ(Roster().RemainingCount, 2);
}

// The answer tells whether the command is known, not whether its value was taken: "x" is answered
// with true, yet the id stays 12.
TEST_F(WitchTest, MainBallIdCommandTakesOnlyNumbers) {
  LoadStage();
  TMajyo& w = AddWitch("Majyo");
  EXPECT_TRUE(w.HandleCommand(cmdMainOhaDamaID, "12"));
  EXPECT_EQ(w.MainBallID, 12);
  EXPECT_TRUE(w.HandleCommand(cmdMainOhaDamaID, "x"));
  EXPECT_EQ(w.MainBallID, 12);
  EXPECT_FALSE(w.HandleCommand("SetPlayerCount", "3"));
  EXPECT_EQ(w.MainBallID, 12);
}

// The plain witches answer msgBossTrigger, the golem's witch only msgGolemReady, and the demo
// witch does not answer msgBossTrigger. A roster in game over keeps even the right trigger from
// waking her.
TEST_F(WitchTest, TriggersWakeOnlyTheirVariant) {
  LoadStage();
  struct Case {
    const char* param;
    int code;
    uint8_t gameOver;
    bool answer;
  };
  const Case cases[] = {
      {"NiseMajyo", msgBossTrigger, 0, true},   {"Majyo", msgBossTrigger, 0, true},
      {"GolemMajyo", msgBossTrigger, 0, false}, {"GolemMajyo", msgGolemReady, 0, true},
      {"Majyo", msgGolemReady, 0, false},       {"NiseMajyo", msgBossTrigger, 1, false},
      {"NiseMajyoDemo", msgBossTrigger, 0, false},
  };
  for (const Case& c : cases) {
    TMajyo& w = AddWitch(c.param);
    const uint8_t before = w.State;
    Roster().GameOver = c.gameOver;
    EXPECT_EQ(w.HandleMessage(c.code), c.answer) << c.param << " " << c.code;
    EXPECT_EQ(w.State, c.answer ? static_cast<uint8_t>(mjTriggered) : before) << c.param;
    // Cleared before the second trigger and before the next witch is added, so a refusal below
    // comes from her state alone.
    Roster().GameOver = 0;
    // A second trigger finds her no longer waiting.
    if (c.answer) { EXPECT_FALSE(w.HandleMessage(c.code)); }
  }
}

// Follows the fake witch's whole entrance: one frame to mjEnterStart, one to the start of the
// fade, 108 frames of fade, then 30 of settling (1 + 28 + 1) before she can be touched and fights.
TEST_F(WitchTest, TheFakeWitchFadesInAndStartsTheBossMusicInTheFadesNinetySecondFrame) {
  WriteSound("boss1");
  WriteSound("enter_mj");
  LoadStage();
  Game.QD->LoadSound("boss1", platform::JoinPath(Data.SoundDir(), "boss1.wav"), 1, 0, "BGM");
  TMajyo& w = AddWitch("NiseMajyo");
  w.LoadStageSounds();
  ASSERT_TRUE(w.HandleMessage(msgBossTrigger));
  Run(w, 1);
  EXPECT_EQ(w.State, mjEnterStart);
  EXPECT_EQ(w.Visible, 0);
  Run(w, 1);
  EXPECT_EQ(w.State, mjFadeIn);
  EXPECT_EQ(w.Visible, 1);
  EXPECT_EQ(w.Sprite->EffectMode, 1);
  EXPECT_EQ(w.Sprite->Alpha, 0);
  EXPECT_EQ(w.Sprite->EffectWidth, 36);
  EXPECT_EQ(w.ShadowSprite->EffectMode, 1);
  EXPECT_EQ(SoundState(*Game.QD, "enter_mj"), 1);
  int frames = 0;
  TMover probe;
  probe.X = w.X;
  probe.Y = w.Y;
  probe.HitRadius = 6;
  while (w.State == mjFadeIn && frames < 500) {
    // Set anew before each HitTest, so that no call depends on what an earlier one left in the
    // variable.
    int key = hgEnemy;
    EXPECT_EQ(w.HitTest(&probe, key), -1);  // not touchable while she comes in
    Run(w, 1);
    ++frames;
    // SoundState gives 0 for a silent sound, 1 for one playing once and 2 for a loop, so the music
    // is silent through frame 91 and looping from frame 92.
    if (frames == 91) { EXPECT_EQ(SoundState(*Game.QD, "boss1"), 0); }
    if (frames == 92) { EXPECT_EQ(SoundState(*Game.QD, "boss1"), 2); }
    if (frames == 50) {
      // The effect picture is drawn 8 pixels higher, the fake witch's 2 pixels to the right.
      EXPECT_EQ(w.Sprite->Y, RoundInt(w.Y + w.ArcOffset.dy) - 8);
      EXPECT_EQ(w.Sprite->X, RoundInt(w.X) + 2);
      EXPECT_EQ(w.ShadowSprite->X, RoundInt(w.ShadowX) + 1);
    }
  }
  EXPECT_EQ(frames, 108);
  EXPECT_EQ(w.State, mjSettle);
  EXPECT_EQ(w.FadeAlpha, 100);
  EXPECT_EQ(w.ShadowSprite->Alpha, 60);
  // The first settling frame turns the fade effect off and puts the sprite back to full alpha
  // without tint.
  Run(w, 1);
  EXPECT_EQ(w.Sprite->EffectMode, 0);
  EXPECT_EQ(w.Sprite->Alpha, 100);
  EXPECT_EQ(w.Sprite->TintRate, 0);
  Run(w, 28);
  EXPECT_EQ(w.State, mjSettle);
  Run(w, 1);
  EXPECT_EQ(w.State, mjResume);
  int key = hgEnemy;
  EXPECT_EQ(w.HitTest(&probe, key), w.ID);
}

// She skips mjFadeIn and mjSettle. One frame takes her to mjAppearDelay, 59 more leave her hidden,
// and the 60th shows her at full alpha, already in mjResume.
TEST_F(WitchTest, ThePlainRealWitchIsShownSixtyFramesAfterTheTriggerWithoutAFade) {
  LoadStage();
  TMajyo& w = AddWitch("Majyo");
  ASSERT_TRUE(w.HandleMessage(msgBossTrigger));
  Run(w, 1);
  EXPECT_EQ(w.State, mjAppearDelay);
  Run(w, 59);
  EXPECT_EQ(w.Visible, 0);
  Run(w, 1);
  EXPECT_EQ(w.Visible, 1);
  EXPECT_EQ(w.State, mjResume);
  EXPECT_EQ(w.Sprite->EffectMode, 0);
  EXPECT_EQ(w.Sprite->Alpha, 100);
}

// Her trigger leads to the same mjEnterStart and fade as the fake witch's, but she stays in
// mjEnterStart for 40 frames (39 + 1) instead of one. The music delay of 92 is set as the fade
// begins.
TEST_F(WitchTest, TheGolemsWitchWaitsFortyFramesAfterTheGolemIsReady) {
  LoadStage();
  TMajyo& w = AddWitch("GolemMajyo");
  ASSERT_TRUE(w.HandleMessage(msgGolemReady));
  Run(w, 1);
  EXPECT_EQ(w.State, mjEnterStart);
  Run(w, 39);
  EXPECT_EQ(w.State, mjEnterStart);
  EXPECT_EQ(w.Visible, 0);
  Run(w, 1);
  EXPECT_EQ(w.State, mjFadeIn);
  EXPECT_EQ(w.Visible, 1);
  EXPECT_EQ(w.MusicDelay, 92);
}

// Twenty table entries of four frames each make the 80-frame cycle, and 160 frames cover it twice.
// Frame 5 reads entry 5 / 4 = 1, and frame 80 reads entry 20 % 20 = 0 again.
TEST_F(WitchTest, SheBobsOneEntryEveryFourFramesInAnEightyFrameCycle) {
  LoadStage();
  TMajyo& w = AddWitch("Majyo");
  std::vector<double> seen;
  for (int i = 0; i < 160; ++i) {
    // ApplyBob copies the current entry into ArcOffset and BobStep moves on, so the offset is read
    // between the two. Each entry is applied less 1, so offsets from -4 to 2 mean table values
    // from -3 to 3.
    w.ApplyBob();
    seen.push_back(w.ArcOffset.dy);
    w.BobStep();
  }
  for (int i = 0; i < 160; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], w.BobTable[(i / 4) % 20] - 1) << i;
  EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), -4.0);
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 2.0);
}

// She draws for the ball first, then for the player, and only then for a random column. With the
// ball far away the fake witch's chances are 50 and 60 in 100, the real one's 70 and 20; with it
// near, the fake witch's ball chance falls to 15. The rows sit on each edge: 49 takes the ball, 50
// does not.
TEST_F(WitchTest, TheTargetFollowsTheDrawsAndTheDistanceOfBallAndPlayer) {
  LoadStage();
  struct Case {
    const char* param;
    double ballX;
    std::vector<int> draws;
    uint8_t target;
    int32_t targetX;
    double speed;
    int32_t tolerance;
    std::vector<int> asked;
  };
  // The player stands at X 30; a ball at X 130 is far from it, at X 100 not.
  const Case cases[] = {
      {"NiseMajyo", 130, {49}, wtBall, 130, 2.2, 6, {100}},
      {"NiseMajyo", 130, {50, 59}, wtPlayer, 30, 2.2, 8, {100, 100}},
      {"NiseMajyo", 130, {50, 60, 7}, wtRandom, 13, 1.0, 10, {100, 100, 145}},
      {"Majyo", 130, {69}, wtBall, 130, 2.5, 8, {100}},
      {"Majyo", 130, {70, 19}, wtPlayer, 30, 2.5, 8, {100, 100}},
      {"Majyo", 130, {70, 20, 144}, wtRandom, 150, 1.0, 10, {100, 100, 145}},
      {"NiseMajyo", 100, {14}, wtBall, 100, 2.2, 6, {100}},
      {"NiseMajyo", 100, {15, 0}, wtPlayer, 30, 2.2, 8, {100, 100}},
  };
  PlayerAt(30, 60);
  for (const Case& c : cases) {
    BallAt(c.ballX, 70);
    TMajyo& w = FightingWitch(c.param);
    w.State = mjChoose;
    // Made after the witch is set up, so that the first scripted number goes to the choice itself.
    ScriptedRandom draws(c.draws);
    Run(w, 1);
    EXPECT_EQ(w.State, mjApproach) << c.param << " " << c.ballX;
    EXPECT_EQ(w.TargetKind, c.target) << c.param << " " << c.ballX;
    EXPECT_EQ(w.MoveEnd.X, c.targetX);
    EXPECT_EQ(w.MoveSpeed, c.speed);
    EXPECT_EQ(w.StopTolerance, c.tolerance);
    EXPECT_EQ(w.Direction, c.targetX > kWitchX ? dirRight : dirLeft);
    EXPECT_EQ(w.FireDelay, 10);
    EXPECT_EQ(draws.Asked, c.asked);
    w.Kill();
  }
}

// Draws of 0 and 3 pass even the lower ball chance of 15. With no ball to aim at she stays in
// mjChoose and draws once per frame, without falling back to the player or a random column.
TEST_F(WitchTest, WithoutAMainBallTheBallChoiceIsMadeAgainNextFrame) {
  LoadStage(0, false);
  PlayerAt(30, 60);
  TMajyo& w = FightingWitch("NiseMajyo");
  w.State = mjChoose;
  ScriptedRandom draws({0, 3, 0, 0});
  Run(w, 1);
  EXPECT_EQ(w.State, mjChoose);
  Run(w, 1);
  EXPECT_EQ(w.State, mjChoose);
  EXPECT_EQ(draws.Asked, (std::vector<int>{100, 100}));
}

// Two failures of the ball choice differ: a main ball that is in flight turns it into a random
// column at once (6 + 20 = 26), while an id that matches no ball makes her wait in mjChoose.
TEST_F(WitchTest, ABallThatIsNotHoveringOrNotTheMainOneTurnsTheBallChoiceRandom) {
  LoadStage();
  PlayerAt(30, 60);
  BallAt(130, 70, osFlight);
  TMajyo& w = FightingWitch("NiseMajyo");
  w.State = mjChoose;
  ScriptedRandom draws({0, 20});
  Run(w, 1);
  EXPECT_EQ(w.TargetKind, wtRandom);
  EXPECT_EQ(w.MoveEnd.X, 26);
  // A main ball id that no ball has: no ball, the choice waits.
  BallAt(130, 70, osHover);
  w.HandleCommand(cmdMainOhaDamaID, "999");
  w.State = mjChoose;
  draws.Then({0});
  Run(w, 1);
  EXPECT_EQ(w.State, mjChoose);
  w.HandleCommand(cmdMainOhaDamaID, std::to_string(Ball()->ID));
  draws.Then({0});
  Run(w, 1);
  EXPECT_EQ(w.TargetKind, wtBall);
}

TEST_F(WitchTest, ASlideAtThePlayerBrakesAimsElevenFramesAndDropsAFireball) {
  LoadStage();
  PlayerAt(30, 60);
  TMajyo& w = FightingWitch("NiseMajyo");
  w.State = mjChoose;
  // 99 fails the ball chance and 0 passes the player's, so she slides at the player.
  ScriptedRandom draws({99, 0});
  Run(w, 1);
  ASSERT_EQ(w.TargetKind, wtPlayer);
  // Braking starts below 30 + 8 = 38. The 40 pixels from 78 take 19 steps of 2.2 (41.8), which
  // fits the counts here: still approaching after 19 frames, braking in the 20th.
  Run(w, 19);
  EXPECT_EQ(w.State, mjApproach);
  EXPECT_DOUBLE_EQ(w.SpeedX, -2.2);
  Run(w, 1);
  EXPECT_EQ(w.State, mjBrake);  // below 30 + 8
  Run(w, 5);
  EXPECT_EQ(w.State, mjAim);
  EXPECT_NEAR(w.X, 34.0, 1e-9);  // she overshoots the braking point
  EXPECT_EQ(w.ShadowX, w.X);
  Run(w, 11);
  EXPECT_EQ(w.State, mjFire);
  for (TMajyoShot* s : MembersOf<TMajyoShot>()) EXPECT_EQ(s->ShotState, wfIdle);
  Run(w, 1);
  EXPECT_EQ(w.State, mjResume);
  EXPECT_EQ(w.TargetKind, wtNone);
  auto shots = MembersOf<TMajyoShot>();
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0]->ShotState, wfMuzzle);
  EXPECT_EQ(shots[0]->X, 34.0);
  // The fireball starts 7 pixels below her own Y, 6 + 7 = 13; the hover offset is not part of it.
  EXPECT_EQ(shots[0]->Y, kWitchY + 7);
  EXPECT_EQ(shots[0]->SpeedY, 3.0);
  EXPECT_EQ(shots[0]->Direction, dirDown);
  EXPECT_EQ(shots[1]->ShotState, wfIdle);
}

// Both players are placed so that braking starts 70 pixels from her, at 8 or at 148, and both
// limits are 72 pixels away, so the two slides take the same 35 frames. Only what follows differs:
// mjFire at the left limit, mjAim at the right.
TEST_F(WitchTest, AtTheLeftLimitSheFiresAtOnceAtTheRightLimitSheAimsFirst) {
  LoadStage();
  struct Case {
    double playerX;
    uint8_t afterLimit;
    int32_t limitX;
  };
  // Players beyond the limits: the braking runs into the limit.
  for (const Case& c : {Case{0, mjFire, 6}, Case{156, mjAim, 150}}) {
    PlayerAt(c.playerX, 60);
    TMajyo& w = FightingWitch("NiseMajyo");
    w.State = mjChoose;
    ScriptedRandom draws({99, 0});
    Run(w, 1);
    ASSERT_EQ(w.TargetKind, wtPlayer);
    int frames = 0;
    while ((w.State == mjApproach || w.State == mjBrake) && frames < 200) {
      Run(w, 1);
      ++frames;
    }
    EXPECT_EQ(frames, 35) << c.playerX;
    EXPECT_EQ(w.State, c.afterLimit) << c.playerX;
    EXPECT_EQ(w.X, c.limitX) << c.playerX;
    // A fireball of the first row may still be busy in the second, so only the difference shows
    // this witch's shot.
    int launched = 0;
    for (TMajyoShot* s : MembersOf<TMajyoShot>()) launched += s->ShotState != wfIdle;
    // From mjFire one frame launches the shot; from mjAim it takes 11 frames of aiming and then
    // that one.
    Run(w, c.afterLimit == mjFire ? 1 : 12);
    int after = 0;
    for (TMajyoShot* s : MembersOf<TMajyoShot>()) after += s->ShotState != wfIdle;
    EXPECT_EQ(after, launched + 1) << c.playerX;
    EXPECT_EQ(w.State, mjResume);
    w.Kill();
  }
}

// Only a slide with a target drops a fireball. The draw of 130 sends her to column 136, and there
// she passes through aim and fire within one frame, so mjFire never shows between frames.
TEST_F(WitchTest, ARandomSlideEndsWithoutAFireball) {
  LoadStage();
  TMajyo& w = FightingWitch("Majyo");
  w.State = mjChoose;
  // Not far apart (no player): 15 %; 99 fails, 99 fails again: a random column.
  ScriptedRandom draws({99, 99, 130});
  Run(w, 1);
  ASSERT_EQ(w.TargetKind, wtRandom);
  int frames = 0;
  while (w.State != mjResume && frames < 300) {
    Run(w, 1);
    ++frames;
    EXPECT_NE(w.State, mjFire);  // the aim passes through the fire at once
  }
  EXPECT_EQ(w.State, mjResume);
  for (TMajyoShot* s : MembersOf<TMajyoShot>()) EXPECT_EQ(s->ShotState, wfIdle);
}

TEST_F(WitchTest, WithAllThreeFireballsBusyTheShotIsSkipped) {
  LoadStage();
  TMajyo& w = FightingWitch("NiseMajyo");
  auto shots = MembersOf<TMajyoShot>();
  ASSERT_EQ(shots.size(), 3u);
  // Launched by hand at X 10, away from the witch, so that a second launch of this busy fireball
  // would show in its position.
  shots[0]->LaunchMajyoShot(10, 10, 3.0, dirDown);
  w.FireWitchShot();
  EXPECT_EQ(shots[1]->ShotState, wfMuzzle);  // the first free one in board order
  EXPECT_EQ(shots[2]->ShotState, wfIdle);
  w.FireWitchShot();
  EXPECT_EQ(shots[2]->ShotState, wfMuzzle);
  const double y = shots[0]->Y;
  w.FireWitchShot();
  for (TMajyoShot* s : shots) EXPECT_NE(s->ShotState, wfIdle);
  EXPECT_EQ(shots[0]->Y, y);
  EXPECT_EQ(shots[0]->X, 10.0);
}

// The hit message already sets the first bounce offset of -5, so it counts as frame 1 and ten more
// frames end the bounce at 11. Negative offsets are upward, hence the minimum for the highest
// point, 15 pixels up.
TEST_F(WitchTest, ASurvivedHitBouncesElevenFramesThenHerTouchIsHarmlessForTwenty) {
  LoadStage();
  TMajyo& w = FightingWitch("NiseMajyo");
  TMover probe;
  probe.X = w.X;
  probe.Y = w.Y;
  probe.HitRadius = 6;
  int key = hgEnemy;
  ASSERT_EQ(w.HitTest(&probe, key), w.ID);
  EXPECT_TRUE(w.HandleMessage(msgPlayerContact));
  ASSERT_TRUE(w.HandleMessage(msgBallHit));
  EXPECT_EQ(w.HitReaction, hrSurvived);
  EXPECT_EQ(w.WitchHitPoints, 7);
  EXPECT_EQ(w.Dying, 1);
  EXPECT_EQ(ChipName(w.Sprite.get()), "nsmajyo_dmg");
  EXPECT_EQ(w.BounceOffset.dy, -5.0);
  key = hgEnemy;
  EXPECT_EQ(w.HitTest(&probe, key), -1);
  int frames = 1;
  double highest = w.BounceOffset.dy;
  while (w.State == mjHitBounce && frames < 100) {
    Run(w, 1);
    ++frames;
    highest = std::min(highest, w.BounceOffset.dy);
  }
  EXPECT_EQ(frames, 11);
  EXPECT_EQ(highest, -15.0);
  EXPECT_EQ(w.State, mjRecover);
  EXPECT_EQ(w.Dying, 0);
  EXPECT_EQ(ChipName(w.Sprite.get()), "nsmajyo_l");
  // While she recovers, contact with the player is answered with false, but HitTest still finds
  // her, so a ball can hit her again before the 20 frames are over.
  EXPECT_FALSE(w.HandleMessage(msgPlayerContact));
  key = hgEnemy;
  EXPECT_EQ(w.HitTest(&probe, key), w.ID);  // she can be hit again
  Run(w, 19);
  EXPECT_EQ(w.State, mjRecover);
  Run(w, 1);
  EXPECT_EQ(w.State, mjResume);
  EXPECT_TRUE(w.HandleMessage(msgPlayerContact));
  EXPECT_EQ(Roster().RemainingCount, 1);
}

// Each hit waits only for the bounce to end, not for the recovery, since mjRecover accepts a new
// hit. The points go from 8 to 0, and the roster count falls only with the last hit.
TEST_F(WitchTest, TheEighthHitLeavesTheFakeWitchsBodyOnTheGround) {
  LoadStage();
  TMajyo& w = FightingWitch("NiseMajyo");
  const int32_t remaining = Roster().RemainingCount;
  for (int hit = 1; hit <= 8; ++hit) {
    ASSERT_TRUE(w.HandleMessage(msgBallHit));
    EXPECT_EQ(w.HitReaction, hit < 8 ? hrSurvived : hrDefeated) << hit;
    while (w.State == mjHitBounce) Run(w, 1);
    if (hit < 8) { EXPECT_EQ(Roster().RemainingCount, remaining); }
  }
  EXPECT_EQ(Roster().RemainingCount, remaining - 1);
  EXPECT_EQ(Game.Scene->EnemyCounter->LastDefeatedCode, otMajyo);
  EXPECT_EQ(w.State, mjDead);
  // Visible is 0 for the witch herself while her sprite stays on, so the body is still drawn but
  // answers none of the hit tests below.
  EXPECT_EQ(w.Visible, 0);
  EXPECT_EQ(w.Sprite->Visible, 1);
  EXPECT_EQ(w.ShadowSprite->Visible, 0);
  EXPECT_EQ(ChipName(w.Sprite.get()), "nsmajyo_dead");
  EXPECT_EQ(w.Sprite->LoopMode, lmOnce);
  EXPECT_EQ(w.Sprite->Y, RoundInt(w.Y + 3.0));  // 3 pixels lower than her point
  TMover probe;
  probe.X = w.X;
  probe.Y = w.Y;
  probe.HitRadius = 6;
  for (int key : {hgEnemy, qkObstacle, qkPlayerBody}) EXPECT_EQ(w.HitTest(&probe, key), -1);
  Run(w, 10);
  EXPECT_EQ(w.State, mjDead);
  EXPECT_EQ(w.Sprite->Visible, 1);
}

// The real witch's end has two steps: the bounce ends after 31 frames with the messages to ball
// and golem, and only after 60 more in mjDying does the music change and msgFairiesStart go out.
TEST_F(WitchTest, TheTenthHitOnTheRealWitchDisablesTheBallAndSwapsTheMusic) {
  WriteSound("snd013");
  WriteSound("snd014");
  LoadStage();
  Game.QD->LoadSound("snd013", platform::JoinPath(Data.SoundDir(), "snd013.wav"), 1, 0, "BGM");
  ASSERT_GE(Game.QD->PlayLoop("snd013"), 0);
  ASSERT_EQ(SoundState(*Game.QD, "snd013"), 2);
  TMajyo& w = FightingWitch("Majyo");
  // The golem still stands: her defeat does not clear the stage.
  ++Roster().RemainingCount;
  // With one point left, this single hit stands for the tenth.
  w.WitchHitPoints = 1;
  ASSERT_TRUE(w.HandleMessage(msgBallHit));
  EXPECT_EQ(w.HitReaction, hrDefeated);
  int frames = 1;
  double highest = w.BounceOffset.dy;
  while (w.State == mjHitBounce && frames < 100) {
    Run(w, 1);
    ++frames;
    highest = std::min(highest, w.BounceOffset.dy);
  }
  EXPECT_EQ(frames, 31);
  EXPECT_NEAR(highest, -24.0, 1e-9);
  EXPECT_EQ(w.State, mjDying);
  EXPECT_EQ(w.Visible, 0);
  EXPECT_EQ(w.Sprite->Visible, 0);
  // Only these three codes are kept, so other messages in the log do not matter but the order
  // does. The missing msgFairiesStart shows that it has not been sent yet.
  std::vector<int> sent;
  for (int c : Log->Codes)
    if (c == msgDisableMainBall || c == msgGolemEnrage || c == msgFairiesStart) sent.push_back(c);
  EXPECT_EQ(sent, (std::vector<int>{msgDisableMainBall, msgGolemEnrage, msgGolemEnrage}));
  EXPECT_EQ(Ball()->BallKind, 2);  // the main ball was disabled
  Run(w, 59);
  EXPECT_EQ(w.State, mjDying);
  EXPECT_EQ(SoundState(*Game.QD, "snd013"), 2);
  Run(w, 1);
  EXPECT_EQ(w.State, mjDead);
  EXPECT_EQ(Game.QD->FindSound("snd013"), -1);
  EXPECT_EQ(SoundState(*Game.QD, "snd014"), 0);  // loaded, not played
  EXPECT_EQ(Log->Count(msgFairiesStart), 1);
}

// The reach is the sum of both radii and includes the edge: 6 + 2 = 8 hits and 9 misses, while for
// the player's body 4 + 2 = 6 hits and 7 misses. Kinds she does not answer miss even at distance
// 0.
TEST_F(WitchTest, HitTestAnswersItsKindsWithTheSmallerBodyForThePlayer) {
  LoadStage();
  TMajyo& w = FightingWitch("NiseMajyo");
  TMover probe;
  probe.HitRadius = 2;
  struct Case {
    int key;
    double dx;
    bool hits;
  };
  // Own radius 6, 4 for the player's body, plus the asker's 2.
  const Case cases[] = {{hgEnemy, 8, true},      {hgEnemy, 9, false},   {qkObstacle, 8, true},
                        {qkPlayerBody, 6, true}, {qkPlayerBody, 7, false}, {hgBigBall, 0, false},
                        {qkShot, 0, false}};
  for (const Case& c : cases) {
    probe.X = w.X + c.dx;
    probe.Y = w.Y;
    int key = c.key;
    EXPECT_EQ(w.HitTest(&probe, key), c.hits ? w.ID : -1) << c.key << " " << c.dx;
  }
  // The smaller radius for the player must not stay behind in the field.
  EXPECT_EQ(w.HitRadius, 6);
}

// All files are written first, so a sound that is not found was not registered rather than missing
// on disk. The fake witch must come before the real one: both share one sound list, and the real
// witch's sounds would spoil the checks for absence.
TEST_F(WitchTest, SheRegistersHerKindsSounds) {
  for (const char* n : {"mjshot", "tamabreak", "erasetama", "enter_mj", "nm_dead", "mj_dead", "mj_hit", "stoneflash",
                        "stoned"})
    WriteSound(n);
  LoadStage();
  TMajyo& fake = AddWitch("NiseMajyo");
  EXPECT_TRUE(fake.HandleMessage(msgLoadStageSounds));
  for (const char* n : {"mjshot", "tamabreak", "erasetama", "enter_mj", "nm_dead"})
    EXPECT_GE(Game.QD->FindSound(n), 0) << n;
  for (const char* n : {"mj_dead", "mj_hit", "stoneflash"}) EXPECT_LT(Game.QD->FindSound(n), 0) << n;
  TMajyo& real = AddWitch("Majyo");
  real.LoadStageSounds();
  for (const char* n : {"mj_dead", "mj_hit"}) EXPECT_GE(Game.QD->FindSound(n), 0) << n;
  EXPECT_LT(Game.QD->FindSound("stoned"), 0);
  EXPECT_GE(Game.QD->FindCopy("mjshot", 1), 0);  // two copies
  EXPECT_LT(Game.QD->FindCopy("mjshot", 2), 0);
}
