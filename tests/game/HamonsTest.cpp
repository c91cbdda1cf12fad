/*
 * Drives a real game scene frame by frame to check its pool of 21 reusable effect objects and a
 * separate flying debris object. The tests ask the scene for an effect, then read the member that
 * took it. A request claims a member and sets its place at once, while its sprite gets its look in
 * the following frame, so the order of requests and frames matters. A member is busy while Visible
 * is 1 and can be taken again once it is back at 0. The debris tests build on the same start-up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/Rounding.h"
#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/Hamons.h"
#include "sprites/SpriteItems.h"
#include "tests/game/Harness.h"

namespace {

// The game scene on an empty program folder with the effect chip sets, its
// pool filled as at a stage load.
class HamonsTest : public testing::Test {
 protected:
  // The chip files are written before the scene is built, and the scene must exist before Pool()
  // can be called, because Pool() dereferences it.
  void StartPool(int frames = 3, int wait = 1) {
    WriteEffectChips(Data, frames, wait);
    Game.Start();
    Pool().StartStageEffects();
  }
  THamons& Pool() { return *Game.Scene->Effects; }
  THamon& Member(int i) { return *Pool().Member(i); }
  // Adds up the Visible values, so the sum is a count only as long as they are 0 or 1.
  int Busy() {
    int n = 0;
    for (int i = 0; i < Pool().MemberCount(); ++i) n += Member(i).Visible;
    return n;
  }
  bool Request(int kind, TPoint cell, double x, double y) { return Game.Scene->RequestEffect(kind, cell, x, y); }

  // Must stay above Game, which is constructed from it. Destruction runs in reverse, so the scene
  // is gone before its folder object.
  TStageFixture Data;
  TGameHarness Game{Data};
};

}  // namespace

TEST_F(HamonsTest, TwentyOneMembersJoinTheSceneAndTheBoard) {
  StartPool();
  ASSERT_EQ(Pool().MemberCount(), 21);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(Member(i).Board, Game.Scene->Board.get());
    EXPECT_EQ(Member(i).Pool, &Pool());
    EXPECT_EQ(Member(i).Priority, 100);
    EXPECT_EQ(Member(i).TypeCode, 6);
    EXPECT_EQ(Member(i).HitGroup, hgEffect);
    EXPECT_EQ(Member(i).HitRadius, 6);
    EXPECT_EQ(Member(i).Visible, 0);
  }
  EXPECT_EQ(Game.Scene->Board->MoverCount(), 21);
}

TEST_F(HamonsTest, TheTwentySecondRequestOfAFrameIsDropped) {
  StartPool();
  // No frame runs between the requests, so no member can finish and make room.
  for (int i = 0; i < 21; ++i) EXPECT_TRUE(Request(fxRipple, {5, 4}, 0, 0)) << i;
  EXPECT_FALSE(Request(fxRipple, {5, 4}, 0, 0));
  EXPECT_EQ(Busy(), 21);
}

TEST_F(HamonsTest, UnknownKindsAreRefused) {
  StartPool();
  for (int kind : {0, 13, -1, 99}) EXPECT_FALSE(Request(kind, {0, 0}, 0, 0)) << kind;
  EXPECT_EQ(Busy(), 0);
}

TEST_F(HamonsTest, EachKindStartsItsLookAtItsPlace) {
  // fxRipple starts from the cell and adds x and y as an offset: cell (5, 4) gives (42, 30), and
  // 1.5, -2.5 move it to (43.5, 27.5). The other kinds take x and y as they are. Halves round to
  // the even number, hence 44 and 28 here and 2 and 4 for the dust at (2.5, 3.5).
  struct Case { int kind; TPoint cell; double x, y; int look; TPoint at; } cases[] = {
      {fxRipple, {5, 4}, 0, 0, 0, {42, 30}},       {fxRipple, {5, 4}, 1.5, -2.5, 0, {44, 28}},
      {fxRespawnFlash, {9, 9}, 10, 20, 5, {10, 20}}, {fxCrownSplash, {0, 0}, 3, 4, 8, {3, 4}},
      {fxRippleAt, {5, 4}, 7, 8, 0, {7, 8}},       {fxDefeatFlash, {0, 0}, 1, 1, 2, {1, 1}},
      {fxDefeatRing, {0, 0}, 1, 1, 6, {1, 1}},     {fxHitFlash, {0, 0}, 1, 1, 4, {1, 1}},
      {fxBlockFlash, {0, 0}, 1, 1, 3, {1, 1}},     {fxClash, {0, 0}, 60, 50, 7, {60, 50}},
      {fxDust, {0, 0}, 2.5, 3.5, 10, {2, 4}},      {fxSplash, {0, 0}, 1, 1, 1, {1, 1}},
      {fxTurtle, {0, 0}, 1, 1, 9, {1, 1}}};
  StartPool();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Hiding the members frees them, so the next request lands in member 0 again, the one the
    // checks read.
    for (int i = 0; i < 21; ++i) Member(i).SetVisible(0);
    ASSERT_TRUE(Request(c.kind, c.cell, c.x, c.y));
    EXPECT_EQ(Member(0).EffectType, c.look);
    EXPECT_EQ(Member(0).State, THamon::hsSetUp);
    EXPECT_EQ(RoundInt(Member(0).X), c.at.X);
    EXPECT_EQ(RoundInt(Member(0).Y), c.at.Y);
  }
}

TEST_F(HamonsTest, AClashIsDrawnSeventeenPixelsAbove) {
  StartPool();
  ASSERT_TRUE(Request(fxClash, {0, 0}, 60, 50));
  Game.Frame();
  EXPECT_EQ(Member(0).Sprite->X, 60);
  // 50 - 17 = 33. The shift belongs to the sprite, as the member's own Y is 50 after the same
  // request in the table above.
  EXPECT_EQ(Member(0).Sprite->Y, 33);
  EXPECT_EQ(Member(0).Sprite->Chip->Name(), "hasami1");
  EXPECT_EQ(Member(0).Sprite->AddBlend, 1);
  EXPECT_EQ(Member(0).Sprite->Alpha, 80);
}

TEST_F(HamonsTest, ADefeatRingFadesUntilItsAnimationEnds) {
  StartPool(4, 2);  // 4 frames of 2 ticks
  ASSERT_TRUE(Request(fxDefeatRing, {0, 0}, 10, 10));
  Game.Frame();  // set-up
  EXPECT_EQ(Member(0).State, THamon::hsPlaying);
  EXPECT_EQ(Member(0).Sprite->Alpha, 100);
  EXPECT_EQ(Member(0).Sprite->Priority, 400);  // behind the actors, in front of the shadows
  std::vector<int> alphas;
  // The limit of 50 keeps the test from hanging if the state never changes.
  while (Member(0).State == THamon::hsPlaying && alphas.size() < 50) {
    Game.Frame();
    alphas.push_back(Member(0).Sprite->Alpha);
  }
  // Keeps the loop below from passing on an almost empty list.
  ASSERT_GE(alphas.size(), 2u);
  // The alpha drops by 6 a frame after the set-up frame: 94, 88, 82 and so on, including the frame
  // that ends the animation.
  for (size_t i = 0; i < alphas.size(); ++i) EXPECT_EQ(alphas[i], 100 - 6 * static_cast<int>(i + 1)) << i;
  EXPECT_EQ(Member(0).State, THamon::hsFinishing);
  EXPECT_EQ(Member(0).Visible, 1);
  Game.Frame();
  EXPECT_EQ(Member(0).State, THamon::hsIdle);
  EXPECT_EQ(Member(0).Visible, 0);
  EXPECT_FALSE(Member(0).Sprite->Visible);
}

// The crown splash leaves AddBlend untouched, so the result depends on what the member showed
// before: 0 on a fresh one, 1 after a defeat flash has used it.
TEST_F(HamonsTest, ACrownSplashKeepsTheAdditiveModeOfThePooledSprite) {
  StartPool(1, 1);
  ASSERT_TRUE(Request(fxCrownSplash, {0, 0}, 5, 5));
  Game.Frame();
  EXPECT_EQ(Member(0).Sprite->AddBlend, 0);  // a fresh member
  Game.Frames(4);
  ASSERT_EQ(Member(0).State, THamon::hsIdle);
  ASSERT_TRUE(Request(fxDefeatFlash, {0, 0}, 5, 5));
  Game.Frames(4);
  ASSERT_EQ(Member(0).State, THamon::hsIdle);
  ASSERT_TRUE(Request(fxCrownSplash, {0, 0}, 5, 5));
  Game.Frame();
  EXPECT_EQ(Member(0).Sprite->Chip->Name(), "crown");
  EXPECT_EQ(Member(0).Sprite->AddBlend, 1);
}

TEST_F(HamonsTest, PerFramePriorityByLook) {
  struct Case { int kind; int priority; } cases[] = {
      {fxRipple, 2500}, {fxDefeatFlash, 0}, {fxDefeatRing, 400}, {fxTurtle, 2500}};
  StartPool();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    for (int i = 0; i < 21; ++i) Member(i).SetVisible(0);
    ASSERT_TRUE(Request(c.kind, {0, 0}, 0, 0));
    // 33 differs from the fixed priorities in the table, so a look that let the passed order
    // through would show up.
    Member(0).SetDrawOrder(33);
    EXPECT_EQ(Member(0).Sprite->Priority, c.priority);
  }
  for (int kind : {fxSplash, fxDust}) {
    for (int i = 0; i < 21; ++i) Member(i).SetVisible(0);
    ASSERT_TRUE(Request(kind, {0, 0}, 0, 0));
    Member(0).SetDrawOrder(33);
    EXPECT_EQ(Member(0).Sprite->Priority, 33) << kind;  // the depth order
  }
}

TEST_F(HamonsTest, ClearingThePoolFreesEveryMember) {
  StartPool();
  // Taken before clearing, since the scene holds other objects besides the 21 members.
  const int objects = Game.Scene->DangoCount();
  Pool().ClearEffects();
  EXPECT_EQ(Pool().MemberCount(), 0);
  EXPECT_EQ(Game.Scene->DangoCount(), objects - 21);
  EXPECT_EQ(Game.Scene->Board->MoverCount(), 0);
  EXPECT_FALSE(Pool().Active);
  EXPECT_FALSE(Request(fxRipple, {0, 0}, 0, 0));
}

TEST_F(HamonsTest, PausedMembersStandStill) {
  StartPool();
  ASSERT_TRUE(Request(fxDefeatRing, {0, 0}, 0, 0));
  Pool().PauseEffects();
  Game.Frames(3);
  // A single running frame would have moved the member on to hsPlaying.
  EXPECT_EQ(Member(0).State, THamon::hsSetUp);
  EXPECT_FALSE(Pool().Active);
}

namespace {
class DebrisTest : public HamonsTest {
 protected:
  // The scene takes ownership, so the returned reference is valid only while the scene keeps the
  // object. StartPool comes first because it writes the "crown" chip used here. Launching at (52,
  // 30) from the base (50, 40) gives starting offsets of 2 and -10.
  TFallMover& Launched(int frames, int floorY) {
    StartPool();
    auto debris = std::make_unique<TFallMover>();
    TFallMover* d = debris.get();
    Game.Scene->AddActor(std::move(debris));
    d->SetFrame(Game.Scene->GetChips("hamon2.spr"), "crown");
    d->SetX(50);
    d->SetY(40);
    d->Launch(52, 30, floorY, frames, 1.0, -2.0, 1.0);
    return *d;
  }
};
}  // namespace

TEST_F(DebrisTest, AFlightOfTenFramesIsSeenElevenFrames) {
  TFallMover& d = Launched(10, 0);
  EXPECT_EQ(d.Visible, 1);
  EXPECT_EQ(d.Sprite->X, 52);
  EXPECT_EQ(d.Sprite->Y, 30);
  EXPECT_GE(d.Sprite->Index, 0);  // on the playfield
  std::vector<int> xs;
  for (int i = 0; i < 10; ++i) {
    Game.Frame();
    EXPECT_EQ(d.Visible, 1) << i;
    xs.push_back(d.Sprite->X);
  }
  EXPECT_EQ(xs.front(), 53);
  // 52 + 10 steps of 1. The launch position counts as the first of the eleven visible frames, and
  // the tenth step is still drawn although the state is already fsEnding.
  EXPECT_EQ(xs.back(), 62);
  EXPECT_EQ(d.State, TFallMover::fsEnding);
  Game.Frame();
  EXPECT_EQ(d.Visible, 0);
  EXPECT_EQ(d.State, TFallMover::fsIdle);
}

TEST_F(DebrisTest, AFlightToTheFloorStopsExactlyOnIt) {
  // With -1 frames the floor ends the flight. The offset +2 means y = 42; the next step would
  // reach +8, y = 48, past the floor at 45, so the offset is held at 5.
  TFallMover& d = Launched(-1, 45);
  // Offsets of y: -10, then -12, -13, -13, -12, -10, -7, -3, +2, ...
  int frames = 0;
  while (d.State == TFallMover::fsFlying && frames < 100) {
    Game.Frame();
    ++frames;
  }
  EXPECT_EQ(d.State, TFallMover::fsEnding);
  EXPECT_EQ(d.Sprite->Y, 45);
  EXPECT_EQ(d.OffsetY, 5.0);
  EXPECT_EQ(d.Sprite->X, 52 + frames);
  EXPECT_EQ(d.Count, frames);
}

TEST_F(DebrisTest, DebrisSettings) {
  TFallMover d;
  EXPECT_EQ(d.Priority, 15);
  EXPECT_EQ(d.HitGroup, hgDebris);
  EXPECT_EQ(d.TypeCode, 33);
  EXPECT_EQ(d.Gravity, 1.0);
}
