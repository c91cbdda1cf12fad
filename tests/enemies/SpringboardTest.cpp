#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/JumpBrimbles.h"
#include "tests/enemies/EnemyFixture.h"

namespace {

// The board's idle animation is two frames of one tick, its bounce three of two.
class SpringboardTest : public EnemyStageTest {
 protected:
  SpringboardTest() {
    auto chip = [](const char* name, int frames, int wait) {
      return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", wait, {}};
    };
    Data.WriteChips("enemy", {chip("enemy1", 1, 1), chip("jumpboard1", 2, 1), chip("jp_bound1", 3, 2),
                              chip("jmpbrd_shadow", 1, 1)});
  }
  TJumpBoard& AddBoard(int Col, int Row, const std::string& Facing) {
    if (!Game.Scene) LoadStage(Objects({}));
    auto* b = Roster().AddNewMember(std::make_unique<TJumpBoard>());
    b->PlaceAtWithParams(Col, Row, Facing, "0");
    b->StageStart();
    return *b;
  }
};

}  // namespace

TEST_F(SpringboardTest, PlacedOnItsCellWithItsFacingAndNotCounted) {
  struct Case { const char* param; uint8_t facing; } cases[] = {
      {"Left", dirLeft}, {"Right", dirRight}, {"Up", dirUp}, {"Down", dirDown}, {"down", dirNone}};
  for (const auto& c : cases) {
    TJumpBoard& b = AddBoard(7, 4, c.param);
    EXPECT_EQ(b.Heading, c.facing) << c.param;
    EXPECT_EQ(b.Direction, c.facing);
  }
  TJumpBoard& b = AddBoard(7, 4, "Down");
  EXPECT_EQ(b.Priority, 20);
  EXPECT_EQ(b.TypeCode, 23);
  EXPECT_EQ(b.BoardCell, (TPoint{7, 4}));
  EXPECT_EQ(b.Cell, (TPoint{7, 4}));
  EXPECT_EQ(b.Visible, 1);
  EXPECT_EQ(b.State, bdIdle);
  EXPECT_EQ(b.HitRadius, 6);
  EXPECT_EQ(Roster().RemainingCount, 0);
  // The anchor is 8 pixels down the cell, the shadow 5 below it.
  EXPECT_EQ(b.X, 66);
  EXPECT_EQ(b.Y, 32);
  EXPECT_EQ(b.Sprite->X, 66);
  EXPECT_EQ(b.Sprite->Y, 32);
  EXPECT_EQ(b.ShadowSprite->Y, 37);
  EXPECT_EQ(b.ShadowSprite->Alpha, 60);
  EXPECT_EQ(ChipName(b.Sprite.get()), "jumpboard1");
  EXPECT_EQ(ChipName(b.ShadowSprite.get()), "jmpbrd_shadow");
  EXPECT_EQ(b.Sprite->LoopMode, lmLoop);
  b.SetDrawOrder(30);
  EXPECT_EQ(b.Sprite->GetPriority(), 30);
  EXPECT_EQ(b.ShadowSprite->GetPriority(), 500);
}

TEST_F(SpringboardTest, ABoardIsHiddenUntilPlacedAndAStageStartKeepsItsVisibility) {
  LoadStage(Objects({}));
  auto* b = Roster().AddNewMember(std::make_unique<TJumpBoard>());
  EXPECT_EQ(b->Sprite->Visible, 0);
  EXPECT_EQ(b->ShadowSprite->Visible, 0);
  b->StageStart();
  EXPECT_EQ(b->Visible, 0);
  b->PlaceAtWithParams(9, 4, "Down", "1");
  b->StageStart();
  EXPECT_EQ(b->Visible, 1);
  EXPECT_EQ(b->ShadowSprite->Visible, 1);
}

TEST_F(SpringboardTest, NothingCollidesWithABoard) {
  TJumpBoard& b = AddBoard(7, 4, "Down");
  FakeEnemy probe(900, b.X, b.Y);
  for (int key : {hgEnemy, qkObstacle, qkPlayerBody, hgBigBall, qkShot}) {
    int k = key;
    EXPECT_EQ(b.HitTest(&probe, k), -1) << key;
  }
  for (int code : {msgBallHit, msgPlayerContact, msgLoadStageSounds}) EXPECT_FALSE(b.HandleMessage(code));
  // A walker may stand on it.
  EXPECT_TRUE(probe.CanStandAt(b.X, b.Y));
}

TEST_F(SpringboardTest, ALandingBouncesItOnceAndItGoesBackToIdle) {
  TJumpBoard& b = AddBoard(7, 4, "Down");
  b.Bounce();
  EXPECT_EQ(b.State, bdBouncing);
  EXPECT_EQ(ChipName(b.Sprite.get()), "jp_bound1");
  EXPECT_EQ(b.Sprite->LoopMode, lmOnce);
  int frames = 0;
  while (b.State == bdBouncing && frames < 50) {
    b.Tick();
    ++frames;
  }
  EXPECT_EQ(frames, 6);  // three frames of two ticks
  EXPECT_EQ(b.State, bdBounceEnd);
  b.Tick();
  EXPECT_EQ(b.State, bdIdle);
  EXPECT_EQ(ChipName(b.Sprite.get()), "jumpboard1");
  EXPECT_EQ(b.Sprite->LoopMode, lmLoop);
}

TEST_F(SpringboardTest, ASecondLandingRestartsTheBounce) {
  TJumpBoard& b = AddBoard(7, 4, "Down");
  b.Bounce();
  for (int i = 0; i < 4; ++i) b.Tick();
  EXPECT_EQ(b.Sprite->FrameIndex, 2);
  b.Bounce();
  EXPECT_EQ(b.State, bdBouncing);
  EXPECT_EQ(b.Sprite->FrameIndex, 0);
  int frames = 0;
  while (b.State == bdBouncing && frames < 50) {
    b.Tick();
    ++frames;
  }
  EXPECT_EQ(frames, 6);
}
