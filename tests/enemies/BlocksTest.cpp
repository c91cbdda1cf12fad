/*
 * Checks blocks as roster members that stop balls and walkers but are never defeated. The tests
 * place them by letters in row 5 of the object layer, then send messages, probes or frames
 * straight to them without playing a whole shot. What a hit changes is the reaction stored on the
 * block and the stage's counter, while the block stays where it is.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/enemies/EnemyFixture.h"

namespace {

class BlocksTest : public EnemyStageTest {
 protected:
  // Looks a block up by its current cell. A reference has to be returned even when nothing
  // matches, so a miss records a failure and falls back to the first block; with no block on the
  // stage, at(0) throws and ends the test.
  TBlock& BlockAt(TPoint cell) {
    for (TBlock* b : MembersOf<TBlock>())
      if (b->Cell == cell) return *b;
    ADD_FAILURE() << "no block at " << cell.X << "," << cell.Y;
    return *MembersOf<TBlock>().at(0);
  }
};

}  // namespace

// Matching is case-sensitive and nothing is trimmed: "Rock2", "pole2 " with its trailing space and
// the empty name all fall back to bkPole1.
TEST(BlockKinds, NamesAreTakenExactly) {
  struct Case { const char* name; uint8_t kind; } cases[] = {
      {"pole1", bkPole1}, {"pole2", bkPole2}, {"rock1", bkRock1}, {"rock2", bkRock2},
      {"Rock2", bkPole1}, {"", bkPole1},      {"rock3", bkPole1}, {"pole2 ", bkPole1}};
  for (const auto& c : cases) EXPECT_EQ(TBlock::BlockKindFromName(c.name), c.kind) << c.name;
}

TEST_F(BlocksTest, EachLookStandsOnItsCellWithItsRadius) {
  LoadStage(Objects({"", "", "", "", "", ".....B.P.q.Q"}));
  struct Case { int col; uint8_t kind; const char* chip; int y; int radius; } cases[] = {
      {5, bkPole1, "pole1", 44, 6}, {7, bkPole2, "pole2", 44, 6}, {9, bkRock1, "rock1", 46, 3},
      {11, bkRock2, "rock2", 46, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    TBlock& b = BlockAt({c.col, 5});
    EXPECT_EQ(b.BlockKind, c.kind);
    EXPECT_EQ(b.TypeCode, 16);
    EXPECT_EQ(b.Priority, 15);
    // Column 2 starts at pixel 0 and the foot point lies 6 further in, so column 5 gives 60 - 24 +
    // 6 = 42. Down the screen the foot point of row 5 is 46: rocks stand on it, poles 2 pixels
    // higher.
    EXPECT_EQ(b.X, c.col * 12 - 24 + 6);
    EXPECT_EQ(b.Y, c.y);
    EXPECT_EQ(b.HomeCell, (TPoint{c.col, 5}));
    EXPECT_EQ(ChipName(b.Sprite.get()), c.chip);
    EXPECT_EQ(b.Sprite->Visible, 1);
    EXPECT_EQ(b.ShadowSprite->Visible, 0);  // loaded, never shown
    EXPECT_EQ(ChipName(b.ShadowSprite.get()), "shadow8");
    EXPECT_EQ(b.Heading, dirNone);
    EXPECT_EQ(b.HitRadius, 6);  // until its first frame
    // The first frame gives the block its look's own radius, so the rocks shrink from 6 to 3 while
    // the poles keep 6.
    b.Tick();
    EXPECT_EQ(b.HitRadius, c.radius);
    EXPECT_EQ(b.Sprite->X, RoundInt(b.X));
    EXPECT_EQ(b.Sprite->Y, c.y);
  }
  // Blocks are no enemies to defeat.
  EXPECT_EQ(Roster().RemainingCount, 0);
}

TEST_F(BlocksTest, ABallHitIsBlockedAndReportedAsAMissAndABlockHit) {
  // The miss is counted in all four cases, but the block hit depends on stage and look: on stage 5
  // the rock counts and the second pole does not.
  struct Case { int32_t stage; char letter; int blockHits; } cases[] = {
      {5, 'q', 1}, {5, 'P', 0}, {0, 'B', 1}, {0, 'Q', 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("stage ") + std::to_string(c.stage) + " " + c.letter);
    LoadStage(Objects({"", "", "", "", "", std::string(".....") + c.letter}), c.stage);
    TBlock& b = BlockAt({5, 5});
    // A running chain gives the miss something to clear, and the reaction is preset to another
    // value below so that hrBlocked can only come from the message.
    Counter().Chain = 3;
    const double x = b.X, y = b.Y;
    b.HitReaction = hrDefeated;
    EXPECT_TRUE(b.HandleMessage(msgBallHit));
    EXPECT_EQ(b.HitReaction, hrBlocked);
    EXPECT_EQ(Counter().Misses, 1);
    EXPECT_EQ(Counter().Chain, 0);
    EXPECT_EQ(Counter().BlockHits, c.blockHits);
    // The block itself never changes.
    EXPECT_EQ(b.Visible, 1);
    EXPECT_EQ(b.Dying, 0);
    EXPECT_EQ(b.X, x);
    EXPECT_EQ(b.Y, y);
    EXPECT_FALSE(b.Dead);
  }
}

TEST_F(BlocksTest, MessagesItAnswers) {
  LoadStage(Objects({"", "", "", "", "", ".....B"}));
  TBlock& b = BlockAt({5, 5});
  b.HitReaction = hrDefeated;
  // The question leaves the same reaction as a ball hit but counts no miss, as the last check
  // shows.
  EXPECT_TRUE(b.HandleMessage(msgIsBlock));
  EXPECT_EQ(b.HitReaction, hrBlocked);
  EXPECT_TRUE(b.HandleMessage(msgLoadStageSounds));
  // Touching a block does not harm the player.
  EXPECT_FALSE(b.HandleMessage(msgPlayerContact));
  EXPECT_FALSE(b.HandleMessage(msgCanJumpOver));
  EXPECT_FALSE(b.HandleMessage(msgStageEnd));
  EXPECT_EQ(Counter().Misses, 0);
}

TEST_F(BlocksTest, ABlockStopsAWalkersProbeAndAnswersThePlayersBody) {
  LoadStage(Objects({"", "", "", "", "", ".....eB"}));
  TBrimble& w = *MembersOf<TBrimble>().at(0);
  TBlock& b = BlockAt({6, 5});
  EXPECT_FALSE(w.CanStandAt(w.X + 12, w.Y));
  EXPECT_TRUE(w.CanStandAt(w.X - 12, w.Y));
  w.CollectFreeDirections();
  std::vector<uint8_t> dirs(w.DirCandidates, w.DirCandidates + w.DirCandidateCount);
  // Right is taken by the block, and down is left out because a walker's own heading is never
  // offered.
  EXPECT_EQ(dirs, (std::vector<uint8_t>{dirLeft, dirUp}));
  PlainMover player(700, b.X + 9, b.Y);
  player.HitRadius = 3;
  // HitTest takes the key by reference, so it needs a variable. The body probe meets the pole's
  // full radius: 6 + 3 touches at 9 pixels and no longer at 10.
  int key = qkPlayerBody;
  EXPECT_EQ(b.HitTest(&player, key), b.ID);
  player.X = b.X + 10;
  EXPECT_EQ(b.HitTest(&player, key), -1);
}

TEST_F(BlocksTest, TheDrawOffsetMovesOnlyThePicture) {
  LoadStage(Objects({"", "", "", "", "", ".....B"}));
  TBlock& b = BlockAt({5, 5});
  b.DrawOffset = {2, -3};
  b.Tick();
  // 42 + 2 and 44 - 3: the offset is added when the frame places the sprite, while the hit
  // position stays at the block's own point.
  EXPECT_EQ(b.Sprite->X, 44);
  EXPECT_EQ(b.Sprite->Y, 41);
  TPoint hit;
  b.GetHitPosition(hit);
  EXPECT_EQ(hit, (TPoint{42, 44}));
  EXPECT_EQ(b.GetSprite(), b.Sprite.get());
}
