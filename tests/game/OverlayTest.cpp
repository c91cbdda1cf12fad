// The return-to-title overlay over a running stage: its choice, the paused
// black picture, the way back to the title and the cool-down.
#include <gtest/gtest.h>

#include "tests/game/FlowHarness.h"

namespace {
using platform::Key::Down;
using platform::Key::Return;
using platform::Key::Up;
using platform::Key::Z;

class OverlayTest : public ::testing::Test {
 protected:
  // The tests share one start: stage 0 in play, with the cool-down already run out. The ASSERT
  // stops SetUp early when no stage is playing, and googletest then skips the test body.
  void SetUp() override {
    game.Start();
    game.PlayStage(0);
    ASSERT_EQ(game.Scene().Playing, 1);
    game.Frames(15);  // the overlay's cool-down from the game's start
  }
  // Checks CanReset before opening, since OpenResetScene is called directly here. A failed
  // ASSERT_TRUE leaves only this helper; the calling test still runs on.
  void Open() {
    ASSERT_TRUE(game.Scene().CanReset());
    game.Scene().OpenResetScene();
  }
  TFlowGame game;
};

TEST_F(OverlayTest, OpensOverABlackPausedPictureWithGoOnChosen) {
  Open();
  auto& r = game.Reset();
  EXPECT_TRUE(r.Active);
  EXPECT_EQ(game.Game.App.Paused, 1);
  EXPECT_EQ(game.Scene().GameScreen->Visible, 0);
  EXPECT_EQ(r.Choice, TGeltoGameReset::choiceGoOn);
  EXPECT_EQ(r.Screens[0]->Lines.at(0), "ゲームを終了しますか？");
  EXPECT_EQ(r.Screens[1]->Lines.at(0), "終了");
  EXPECT_EQ(r.Screens[2]->Lines.at(0), "つづける");
  EXPECT_EQ(r.Screens[1]->X, r.ItemX);
  EXPECT_EQ(r.Screens[1]->Y, 70);
  EXPECT_EQ(r.Screens[2]->Y, 82);
  EXPECT_EQ(r.Cursor->X, r.ItemX - 8);
  // The cursor sits one pixel below the top of its item, plus its own offset: with go on chosen
  // that is 82 + 1 + CursorYOffset.
  EXPECT_EQ(r.Cursor->Y, 82 + 1 + r.CursorYOffset);
  EXPECT_EQ(r.Cursor->GetOwner(), &game.Game.App);
  EXPECT_FALSE(game.Scene().CanReset());
}

TEST_F(OverlayTest, TheChoiceStaysWithinItsTwoItems) {
  struct Case {
    const char* name;
    std::vector<uint32_t> keys;
    int32_t choice;
  };
  const std::vector<Case> cases = {
      {"down twice stays on go on", {Down, Down}, 1},
      {"up reaches quit", {Up}, 0},
      {"up twice stays on quit", {Up, Up}, 0},
      {"up then down comes back", {Up, Down}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own game, so the choice left by one case cannot reach the next. The
    // fixture's game is not used here.
    TFlowGame g;
    g.Start();
    g.PlayStage(0);
    g.Frames(15);
    g.Scene().OpenResetScene();
    for (uint32_t k : c.keys) g.Press(k);
    EXPECT_EQ(g.Reset().Choice, c.choice);
    EXPECT_EQ(g.Reset().Cursor->Y, (c.choice == 0 ? 70 : 82) + 1 + g.Reset().CursorYOffset);
  }
}

TEST_F(OverlayTest, GoOnGivesThePictureBackWhereItWas) {
  Open();
  game.Press(Return);  // confirms
  game.Frame();        // carries it out
  EXPECT_FALSE(game.Reset().Active);
  EXPECT_EQ(game.Game.App.Paused, 0);
  EXPECT_EQ(game.Scene().GameScreen->Visible, 1);
  EXPECT_EQ(game.Scene().Playing, 1);
  EXPECT_EQ(game.Reset().Cursor, nullptr);
}

TEST_F(OverlayTest, QuitLeavesThirtyFramesOnABlackScreenThenOpensTheTitle) {
  Open();
  game.Press(Up);
  // Z is held by hand through two counted frames, so that the frame which starts the leaving is
  // known exactly.
  game.Key(Z, true);
  game.Frame();  // confirm
  game.Frame();  // carried out: leaving
  game.Key(Z, false);
  auto& r = game.Reset();
  ASSERT_EQ(r.Leaving, 1);
  // Passes when the question's screen has left the application or holds a negative index there;
  // either one means it is no longer listed.
  EXPECT_EQ(r.Screens[0]->GetOwner() == &game.Game.App && r.Screens[0]->Index >= 0, false);
  // After 29 frames the overlay must still be active; the thirtieth closes it and opens the title.
  game.Frames(29);
  EXPECT_TRUE(r.Active);
  EXPECT_FALSE(game.Title().Active);
  game.Frame();
  EXPECT_FALSE(r.Active);
  EXPECT_TRUE(game.Title().Active);
  EXPECT_EQ(game.Scene().Playing, 0);
  EXPECT_EQ(game.Game.App.Paused, 0);
}

TEST_F(OverlayTest, CannotReopenWithinFifteenFramesOfClosing) {
  Open();
  game.Press(Z);  // confirmed, then closed in the second frame
  ASSERT_FALSE(game.Reset().Active);
  int frames = 0;
  // The bound of 100 ends the loop even if CanReset stays false; the count then differs from 15
  // and the test fails.
  while (!game.Scene().CanReset() && frames < 100) {
    game.Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 15);
}

TEST_F(OverlayTest, StoppingAClosedOverlayChangesNothing) {
  // The pause is set by the test and not by the overlay, so a stop that lifted it without being
  // open would show.
  game.Game.App.SetPaused(1);
  game.Reset().StopScene();
  EXPECT_EQ(game.Game.App.Paused, 1);
  game.Game.App.SetPaused(0);
  Open();
  game.Reset().StopScene();
  game.Reset().StopScene();
  EXPECT_EQ(game.Game.App.Paused, 0);
  EXPECT_EQ(game.Scene().GameScreen->Visible, 1);
}

}  // namespace

namespace {

TEST(OverlayScreenshot, TheQuestionFitsThePictureAtZoomFour) {
  TFlowGame game(true);
  game.Start();
  game.PlayStage(0);
  game.Frames(15);
  game.Scene().OpenResetScene();
  game.Frame();
  game.Screenshot("overlay");
  // Comparing with an empty list instead of testing a count makes a failure print the texts found.
  EXPECT_EQ(game.TextsOutsidePicture(4), std::vector<std::string>{});
}

}  // namespace
