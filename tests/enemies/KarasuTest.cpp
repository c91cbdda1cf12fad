/*
 * Exercises a crow that flies legs across the stage, dives at the player and goes away again, with
 * its behaviour set by a mode read from the map chip. A crow hides for a countdown, draws an entry
 * leg, flies it, may dive or turn towards the player on the way, then vanishes and hides again.
 * Roster messages call it or send it off, and a ball hit near the bottom of a dive knocks it away.
 * The tests feed scripted draws in the order the crow asks, and some force a state directly to
 * reach one step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/Karasues.h"
#include "framework/Rounding.h"
#include "tests/enemies/EnemyFixture.h"

namespace {

// One crow of each mode on an open stage; the crow's chips run one tick a
// frame, the dive's wind-up has three frames.
class KarasuTest : public EnemyStageTest {
 protected:
  // Each extra chip uses the same crow kind and differs in its parameter, the mode. Nonsense is
  // there for the fallback: an unknown mode ends up as kmTimeWatch.
  KarasuTest() {
    auto chips = EnemyBgChips();
    for (const char* mode : {"OnStage", "Special", "Demo", "TuboDemo", "Nonsense"})
      chips.push_back({std::string("crow") + mode, {"karasu1"}, mode, 1, {}});
    Data.WriteBgChips(chips);
    // The frame counts set the timing: with one tick a frame, the three frames of attack_d are the
    // three frames of the wind-up.
    auto chip = [](const char* name, int frames) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", 1, {}};
    };
    Data.WriteChips("karasu", {chip("karasu_l", 2), chip("karasu_u", 2), chip("karasu_r", 2), chip("karasu_d", 2),
                               chip("attack_d", 3), chip("atc_false", 2), chip("attack_u", 2),
                               chip("karasu_dmg", 2)});
  }

  std::map<char, std::string> Legend() {
    auto legend = EnemyLegend();
    legend['O'] = "crowOnStage";
    legend['S'] = "crowSpecial";
    legend['D'] = "crowDemo";
    legend['U'] = "crowTuboDemo";
    legend['N'] = "crowNonsense";
    return legend;
  }

  // A crow of the letter at (8, 6).
  TKarasu& Place(char Letter) {
    std::vector<std::string> rows = Objects({});
    rows[6][8] = Letter;
    LoadStage(rows, 0, OpenGround(), Legend());
    return Only<TKarasu>();
  }

  // Scripted draws for the whole test. Then queues the next values, so it must be called before
  // the frame that draws them.
  ScriptedRandom Rnd;
};

}  // namespace

TEST_F(KarasuTest, ModesComeFromTheChipsFirstParameter) {
  struct Case { char letter; uint8_t mode; bool demo; } cases[] = {
      {'k', TKarasu::kmTimeWatch, false}, {'O', TKarasu::kmOnStage, false}, {'S', TKarasu::kmSpecial, false},
      {'D', TKarasu::kmDemo, true},       {'U', TKarasu::kmTuboDemo, true}, {'N', TKarasu::kmTimeWatch, false}};
  std::vector<std::string> rows = Objects({});
  // One crow to a row, because members come in row order and crows[i] has to match cases[i].
  for (size_t i = 0; i < std::size(cases); ++i) rows[2 + i][3] = cases[i].letter;
  LoadStage(rows, 0, OpenGround(), Legend());
  auto crows = MembersOf<TKarasu>();
  ASSERT_EQ(crows.size(), std::size(cases));
  for (size_t i = 0; i < crows.size(); ++i) {
    EXPECT_EQ(crows[i]->CrowMode, cases[i].mode) << cases[i].letter;
    EXPECT_EQ(crows[i]->HandleMessage(msgIsDemoCrow), cases[i].demo) << cases[i].letter;
    EXPECT_TRUE(crows[i]->IsNonBlocking());
  }
  // The crow is not counted. The stage start allows one placement more; a
  // second is refused, though its mode is taken all the same.
  EXPECT_EQ(Roster().RemainingCount, 0);
  EXPECT_TRUE(crows[0]->PlaceAtWithParams(5, 5, "OnStage", ""));
  EXPECT_FALSE(crows[0]->PlaceAtWithParams(6, 6, "Special", ""));
  EXPECT_EQ(crows[0]->HomeCell, (TPoint{5, 5}));
  EXPECT_EQ(crows[0]->CrowMode, TKarasu::kmSpecial);
  EXPECT_EQ(Roster().RemainingCount, 0);
}

// The first value picks the side, the next two a column and a row counted from (2, 2); both are
// drawn though a leg uses just one. The fourth decides the length: 69 is still a long leg, 70 a
// short one that draws a fifth value for its span. So 10,4,3,80,0 enters at column 16 on row 5
// and, with a span of 3, stops at column 13. A long leg runs to the last cell of the play area.
TEST_F(KarasuTest, EntryLegsStartOutsideThePlayArea) {
  TKarasu& k = Place('k');
  struct Case { std::vector<int> draws; TPoint start, target; uint8_t dir; uint8_t longLeg; } cases[] = {
      {{10, 4, 3, 0}, {16, 5}, {2, 5}, dirLeft, 1},
      {{10, 4, 3, 80, 0}, {16, 5}, {13, 5}, dirLeft, 0},  // a short leg is at least three cells
      {{30, 4, 3, 69}, {6, 13}, {6, 2}, dirUp, 1},
      {{30, 4, 3, 70, 11}, {6, 13}, {6, 2}, dirUp, 0},
      {{60, 4, 3, 99, 14}, {0, 5}, {14, 5}, dirRight, 0},
      {{90, 4, 3, 70, 1}, {6, 0}, {6, 3}, dirDown, 0},
      {{90, 12, 9, 0}, {14, 0}, {14, 11}, dirDown, 1},
  };
  for (const auto& c : cases) {
    Rnd.Then(c.draws);
    k.ChooseEntry();
    // Catches a leg that draws fewer values than it should, for example a short leg that leaves
    // out its span.
    EXPECT_TRUE(Rnd.Values.empty());
    EXPECT_EQ(k.Cell, c.start);
    EXPECT_EQ(k.TargetCell, c.target);
    EXPECT_EQ(k.Direction, c.dir);
    EXPECT_EQ(k.LongLeg, c.longLeg);
    EXPECT_DOUBLE_EQ(k.LegSpeed, 1.5);
  }
  // A draw below three is raised to three, but the result does not exceed n: a draw of 0 gives 3
  // out of 14, 2 out of 2 and 0 out of 0.
  struct Span { int n, draw, span; } spans[] = {{14, 0, 3}, {14, 9, 9}, {2, 0, 2}, {0, 0, 0}, {5, 5, 5}};
  for (const auto& s : spans) {
    Rnd.Then({s.draw});
    EXPECT_EQ(TKarasu::RandomSpan(s.n), s.span) << s.n << " " << s.draw;
  }
}

TEST_F(KarasuTest, AnOnStageCrowAppearsOnTheFirstFrameAndStaysAwayLessAfterEachExit) {
  TKarasu& k = Place('O');
  EXPECT_EQ(k.CrowState, TKarasu::ksAppear);
  EXPECT_EQ(k.Visible, 0);
  Rnd.Then({90, 4, 3, 0});  // down column 6, a long leg
  Game.Frame();
  EXPECT_EQ(k.Visible, 1);
  EXPECT_EQ(k.CrowState, TKarasu::ksFly);
  // From row 0 to row 11 are eleven cells of 12 pixels.
  EXPECT_EQ(k.MoveStepCount, 88);  // 132 pixels at 1.5
  // The 13 is the height kept in flight, the 7 a fixed offset of the sprite: at the bottom of a
  // dive only the 7 remains.
  EXPECT_EQ(k.Sprite->Y, RoundInt(k.Y) - 13 - 7);
  std::vector<int> hidden;
  // Forcing the vanish state skips the flights. Each exit shortens the wait by 90, but not below
  // 150, so 180 is followed by 150 and not 90.
  for (int i = 0; i < 5; ++i) {
    k.CrowState = TKarasu::ksVanish;
    k.Tick();
    EXPECT_EQ(k.CrowState, TKarasu::ksHidden);
    EXPECT_EQ(k.Visible, 0);
    hidden.push_back(k.AppearCountdown + 1);  // the hidden step ran once already
  }
  EXPECT_EQ(hidden, (std::vector<int>{450, 360, 270, 180, 150}));
}

// Without the call it stays hidden however long the stage runs. The call starts a wait of 120
// frames and sets the interval to its shortest, 150; the 149 at the end is that interval after the
// first hidden step, which runs in the vanish tick.
TEST_F(KarasuTest, ATimeWatchCrowComesOnlyWhenCalledAndThenHurries) {
  TKarasu& k = Place('k');
  Game.Frames(300);
  EXPECT_EQ(k.CrowState, TKarasu::ksHidden);
  EXPECT_EQ(k.Visible, 0);
  EXPECT_TRUE(k.HandleMessage(msgLastEnemy));
  EXPECT_EQ(k.Hurry, 1);
  Game.Frames(119);
  EXPECT_EQ(k.CrowState, TKarasu::ksHidden);
  Game.Frame();
  EXPECT_EQ(k.CrowState, TKarasu::ksAppear);
  EXPECT_EQ(k.AppearInterval, 150);
  Game.Frame();
  EXPECT_EQ(k.Visible, 1);
  k.CrowState = TKarasu::ksVanish;
  k.Tick();
  EXPECT_EQ(k.AppearCountdown, 149);
}

// The order of the messages matters. The first call cancels a pending leave, clears the countdown
// and sets Triggered; once that is set, a later call still returns true but no longer cancels the
// leave. A true result therefore does not mean that the crow will stay.
TEST_F(KarasuTest, MessagesOfTheRosterByMode) {
  TKarasu& k = Place('S');
  EXPECT_TRUE(k.HandleMessage(msgBossTrigger));
  EXPECT_EQ(k.Leaving, 0);  // the boss trigger never sends a special crow off
  EXPECT_EQ(k.AppearCountdown, 90);
  EXPECT_TRUE(k.HandleMessage(msgCrowDismiss));
  EXPECT_EQ(k.Leaving, 1);
  EXPECT_FALSE(k.HandleMessage(msgCrowDismiss));
  EXPECT_TRUE(k.HandleMessage(msgCrowCall));  // not yet triggered: the leave is cancelled
  EXPECT_EQ(k.Leaving, 0);
  EXPECT_EQ(k.AppearCountdown, 0);
  EXPECT_EQ(k.Triggered, 1);
  EXPECT_TRUE(k.HandleMessage(msgCrowDismiss));
  EXPECT_TRUE(k.HandleMessage(msgCrowCall));  // triggered: the leave stands
  EXPECT_EQ(k.Leaving, 1);
  EXPECT_FALSE(k.HandleMessage(msgStageTimeUp));
  EXPECT_FALSE(k.HandleMessage(msgLastEnemy));
  EXPECT_TRUE(k.HandleMessage(msgLoadStageSounds));
  EXPECT_FALSE(k.HandleMessage(msgAllDefeated));
}

TEST_F(KarasuTest, TheBossTriggerSendsAnOnStageCrowOffForGood) {
  TKarasu& k = Place('O');
  Rnd.Then({90, 4, 3, 0});
  Game.Frames(10);
  ASSERT_EQ(k.CrowState, TKarasu::ksFly);
  EXPECT_TRUE(k.HandleMessage(msgBossTrigger));
  // The way out takes a single draw, the side, because the crow keeps the height it is flying at.
  Rnd.Then({10});  // out to the left at 2.0, along its own row
  Game.Frame();
  EXPECT_EQ(k.CrowState, TKarasu::ksFlyOut);
  EXPECT_DOUBLE_EQ(k.MoveSpeed, 2.0);
  EXPECT_EQ(k.MoveEnd.Y, RoundInt(k.Y));
  for (int i = 0; i < 100 && k.CrowState != TKarasu::ksGone; ++i) Game.Frame();
  EXPECT_EQ(k.CrowState, TKarasu::ksGone);
  // Far longer than the longest wait of 450 frames, so a crow that was merely hidden would have
  // come back by now.
  Game.Frames(1000);
  EXPECT_EQ(k.CrowState, TKarasu::ksGone);
  EXPECT_EQ(k.Visible, 0);
}

TEST_F(KarasuTest, ItDivesWhereThePlayerStandsAndTheBottomKills) {
  TKarasu& k = Place('O');
  AddPlayer({6, 5});
  Rnd.Then({90, 4, 3, 0});  // down column 6 from row 0
  // The cap ends the loop if no dive begins; the assertion after it then reports the wrong state.
  int frames = 0;
  while (k.CrowState != TKarasu::ksDiveStart && frames < 200) {
    Game.Frame();
    ++frames;
  }
  ASSERT_EQ(k.CrowState, TKarasu::ksDiveStart);
  EXPECT_EQ(k.DiveCell, (TPoint{6, 5}));
  EXPECT_EQ(k.DiveStart.Y, 38);  // the first ground point within reach of the player
  EXPECT_EQ(k.DiveSteps, 26);
  EXPECT_EQ(k.DiveDone, 1);
  Game.Frame();
  EXPECT_EQ(k.CrowState, TKarasu::ksDiveWindup);
  EXPECT_EQ(ChipName(k.Sprite.get()), "attack_d");
  Game.Frames(3);
  EXPECT_EQ(k.CrowState, TKarasu::ksDiveDown);
  std::vector<int> deadly;
  // The contact question is asked after each frame, so the list holds 26 steps and the frame that
  // reaches the bottom, 27 entries. Asking does not disturb the dive.
  while (k.CrowState == TKarasu::ksDiveDown) {
    Game.Frame();
    deadly.push_back(k.HandleMessage(msgPlayerContact));
  }
  // Steps 1 to 20 of 26 are safe, 21 to 26 and the bottom deadly.
  std::vector<int> expected(20, 0);
  // Keeps the twenty zeros and fills entries 21 to 27 with ones.
  expected.resize(27, 1);
  EXPECT_EQ(deadly, expected);
  EXPECT_EQ(k.CrowState, TKarasu::ksDiveBottom);
  EXPECT_EQ(k.Sprite->Y, 38 - 7);
  EXPECT_EQ(k.DiveHeight, 0);
  Game.Frames(2);
  EXPECT_EQ(k.CrowState, TKarasu::ksDiveUp);
  // The way up does not kill, unlike the last steps down.
  EXPECT_FALSE(k.HandleMessage(msgPlayerContact));
  for (int i = 0; i < 40 && k.CrowState == TKarasu::ksDiveUp; ++i) Game.Frame();
  EXPECT_EQ(k.CrowState, TKarasu::ksFly);
  // Only one dive a leg, and none within ten flying frames of the last.
  EXPECT_GT(k.DiveCooldown, 0);
  EXPECT_FALSE(k.CheckDiveAttack());
}

// The ball reaches the crow in the lower half of the dive: from step 14 of 26 on the way down, and
// before step 13 on the way up. The deadly part is shorter and lies inside it, so on steps 14 to
// 20 the ball can knock the crow while touching it does not kill.
TEST_F(KarasuTest, TheBallKnocksItOnlyAroundTheBottomOfTheDive) {
  TKarasu& k = Place('O');
  k.DiveSteps = 26;
  struct Case { uint8_t state; int step; bool knocked, deadly; } cases[] = {
      {TKarasu::ksDiveDown, 13, false, false}, {TKarasu::ksDiveDown, 14, true, false}, {TKarasu::ksDiveDown, 20, true, false},
      {TKarasu::ksDiveDown, 21, true, true},   {TKarasu::ksDiveBottom, 26, true, true}, {TKarasu::ksDiveUp, 12, true, false},
      {TKarasu::ksDiveUp, 13, false, false},   {TKarasu::ksFly, 0, false, false},       {TKarasu::ksDiveWindup, 0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.step));
    k.CrowState = c.state;
    k.DiveStep = c.step;
    k.HitReaction = 0;
    // Contact has to be asked first, since a successful hit changes CrowState to ksKnockRise and
    // the answer would no longer belong to the case.
    EXPECT_EQ(k.HandleMessage(msgPlayerContact), c.deadly);
    EXPECT_EQ(k.HandleMessage(msgBallHit), c.knocked);
    if (c.knocked) {
      EXPECT_EQ(k.HitReaction, hrBlocked);
      EXPECT_EQ(k.CrowState, TKarasu::ksKnockRise);
      EXPECT_EQ(k.Dying, 1);
      k.Dying = 0;
    }
  }
}

// The knock rises by 5 pixels, then by half a pixel less each frame, down to 0.5, which adds up to
// 27.5. The first offset is already set by the hit message, before a frame has run.
TEST_F(KarasuTest, AKnockedCrowRisesAndFliesOutAlongTheDiveCellsLine) {
  TKarasu& k = Place('O');
  Rnd.Then({90, 4, 3, 0});
  Game.Frame();
  // A crow at the bottom of a dive on (6, 5).
  TPoint a;
  k.CellToAnchor({6, 5}, a);
  k.X = a.X;
  k.Y = a.Y;
  k.CrowState = TKarasu::ksDiveBottom;
  k.DiveCell = {6, 5};
  k.DiveHeight = 0;
  k.DiveSteps = 26;
  k.DiveStep = 26;
  ASSERT_TRUE(k.HandleMessage(msgBallHit));
  EXPECT_EQ(ChipName(k.Sprite.get()), "karasu_dmg");
  std::vector<double> rise = {k.BounceOffset.dy};
  while (k.CrowState == TKarasu::ksKnockRise) {
    Game.Frame();
    // The frame that ends the rise has already switched to ksFlyAway, so that state is accepted
    // too; otherwise the last offset, -27.5, would be lost.
    if (k.CrowState == TKarasu::ksKnockRise || k.CrowState == TKarasu::ksFlyAway) rise.push_back(k.BounceOffset.dy);
  }
  EXPECT_EQ(rise, (std::vector<double>{-5, -9.5, -13.5, -17, -20, -22.5, -24.5, -26, -27, -27.5}));
  EXPECT_EQ(k.CrowState, TKarasu::ksFlyAway);
  TFakeBall& ball = AddBall();
  ball.X = k.X;
  ball.Y = k.Y;
  int key = hgEnemy;
  // The ball sits exactly on the crow and still misses: a knocked crow cannot be hit a second
  // time.
  EXPECT_EQ(k.HitTest(&ball, key), -1);
  Rnd.Then({60});  // out to the right
  Game.Frame();
  EXPECT_EQ(k.CrowState, TKarasu::ksFlyOut);
  EXPECT_EQ(k.Cell, (TPoint{6, 5}));
  // The exit starts from the dive cell and not from the cell where the leg began: ten cells from
  // column 6 to 16 are the 120 pixels.
  EXPECT_EQ(k.TargetCell, (TPoint{16, 5}));
  EXPECT_DOUBLE_EQ(k.MoveSpeed, 3.0);
  EXPECT_EQ(k.MoveStepCount, 40);  // 120 pixels at 3.0
  EXPECT_EQ(k.MoveEnd.Y, a.Y);
  int frames = 0;
  while (k.CrowState != TKarasu::ksHidden && frames < 100) {
    Game.Frame();
    ++frames;
    if (k.CrowState == TKarasu::ksFlyOut) { EXPECT_EQ(RoundInt(k.Y), a.Y); }
  }
  EXPECT_EQ(frames, 41);  // the remaining 40 steps, then the vanish frame
  EXPECT_EQ(k.CrowState, TKarasu::ksHidden);
  EXPECT_EQ(k.Visible, 0);
  EXPECT_EQ(k.Dying, 0);
  // The knock counts as an ordinary exit, so the next wait is one step shorter than the first 450,
  // and the cleared Dying lets the crow return.
  EXPECT_EQ(k.AppearInterval, 360);
}

// The barred area covers columns 7 to 9 in the rows down to 6; one column to the side or one row
// lower a dive is allowed again. The boss trigger arms a run here, where it sends an on-stage crow
// off.
TEST_F(KarasuTest, APotCrowNeverDivesOverTheMiddleOfTheTopRows) {
  TKarasu& pot = Place('U');
  struct Case { TPoint cell; bool dive; } cases[] = {
      {{7, 2}, false}, {{9, 6}, false}, {{8, 4}, false}, {{6, 4}, true}, {{10, 2}, true}, {{8, 7}, true}};
  for (const auto& c : cases) EXPECT_EQ(pot.MayDiveAt(c.cell), c.dive) << c.cell.X << "," << c.cell.Y;
  EXPECT_TRUE(pot.HandleMessage(msgBossTrigger));
  EXPECT_EQ(pot.PotRunArmed, 1);
}

TEST_F(KarasuTest, OnALongLegItTurnsTowardsThePlayerAtTheNextCell) {
  TKarasu& k = Place('O');
  AddPlayer({8, 9});
  Rnd.Then({60, 4, 3, 0});  // right along row 5 from column 0, a long leg
  Game.Frame();
  ASSERT_EQ(k.Direction, dirRight);
  ASSERT_EQ(k.TargetCell, (TPoint{14, 5}));
  // Seeing the player only plans the turn: direction and cell are stored and the current leg is
  // cut short. The crow keeps flying right until that leg ends.
  for (int i = 0; i < 200 && k.TurnPending == 0; ++i) Game.Frame();
  ASSERT_EQ(k.TurnPending, 1);
  EXPECT_EQ(k.TurnDir, dirDown);
  EXPECT_EQ(k.TurnCell, (TPoint{8, 9}));
  // The leg now ends at the anchor of column 8.
  EXPECT_EQ(k.TargetCell, (TPoint{8, 5}));
  TPoint a;
  k.CellToAnchor({8, 5}, a);
  // Ending the leg on the exact anchor puts the crow in the middle of the player's column. Turning
  // at once would leave it flying down beside the column, which the last check on X would show.
  EXPECT_EQ(k.MoveEnd, a);
  for (int i = 0; i < 100 && k.Direction == dirRight; ++i) Game.Frame();
  EXPECT_EQ(k.Direction, dirDown);
  EXPECT_EQ(k.TargetCell, (TPoint{8, 9}));
  EXPECT_EQ(k.TurnPending, 0);
  EXPECT_EQ(RoundInt(k.X), a.X);
}
