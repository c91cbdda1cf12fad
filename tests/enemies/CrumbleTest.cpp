/*
 * Checks the breaker that wears a sprite away from the top while debris drops from the worn edge.
 * StartBreak names the mask and the target and resets the timers, ActivateBreak sets it going, and
 * Tick then runs two rhythms: a mask step every 20 frames and a burst of pieces every 3. The
 * damage goes into the target frame's own mask bitmap, so the tests measure progress by reading
 * that bitmap. Random draws are scripted and recorded, which also shows how often the code looked
 * for a place.
 */
#include "tests/enemies/GolemTestFixture.h"

namespace {

class CrumbleTest : public GolemTest {
 protected:
  // A breaker in the scene and a statue sprite at (80, 70) to erase.
  void SetUpBreak() {
    LoadGolemStage();
    Breaker = static_cast<TSpriteBreaker*>(AddActor(std::make_unique<TSpriteBreaker>()));
    Set = Game.Scene->GetChips("boss1.spr");
    ASSERT_NE(Set, nullptr);
    Statue = std::make_unique<TSprite>(Game.Scene->Provider);
    Statue->SetChip(Set->ChipByName("statue"));
    Statue->SetX(80);
    Statue->SetY(70);
    ASSERT_EQ(Statue->FrameWidth(), kStatueW);
  }
  // This is the live bitmap that the breaker erases, not a copy, so writing to it also changes
  // what the breaker finds.
  TBitmap& Mask() { return *Statue->FrameMask(); }
  // The rows of the target's mask that are wholly erased, from the top.
  int ErasedRows() {
    // Counting stops at the first row that still has a pixel other than white; erased rows below
    // such a row do not count. A wholly erased mask gives its full height.
    int rows = 0;
    for (int y = 0; y < Mask().Height(); ++y) {
      for (int x = 0; x < Mask().Width(); ++x)
        if (GetPixelSafe(x, y, Mask()) != 0xFFFFFF) return rows;
      ++rows;
    }
    return rows;
  }
  int FlyingPieces() {
    int n = 0;
    for (int i = 0; i < TSpriteBreaker::kPieceCount; ++i)
      if (TFallMover* p = Breaker->Piece(i)) n += p->State != TFallMover::fsIdle;
    return n;
  }

  // The scene owns the breaker; the statue belongs to the fixture. Members are destroyed in
  // reverse order, so the statue goes before the fixture lets go of its chip set.
  TSpriteBreaker* Breaker = nullptr;
  std::shared_ptr<TSpriteChips> Set;
  std::unique_ptr<TSprite> Statue;
};

}  // namespace

TEST_F(CrumbleTest, TheBreakerWaitsInactiveWithItsThirtyOnePieces) {
  SetUpBreak();
  EXPECT_FALSE(Breaker->Active);
  EXPECT_EQ(Breaker->BreakState, TSpriteBreaker::bsIdle);
  for (int i = 0; i < TSpriteBreaker::kPieceCount; ++i) EXPECT_NE(Breaker->Piece(i), nullptr) << i;
  EXPECT_FALSE(Breaker->HandleMessage(msgBallHit));
  TFakeBall probe;
  for (int key : {hgDebris, qkObstacle, hgEnemy}) EXPECT_EQ(Breaker->HitTest(&probe, key), -1) << key;
  // Without StartBreak and ActivateBreak a frame must not finish anything.
  Breaker->Tick();
  EXPECT_EQ(Breaker->Done, 0);
}

TEST_F(CrumbleTest, TheMaskWipesTheSharedFrameFromTheTopTwoRowsEveryTwentyFrames) {
  SetUpBreak();
  ScriptedRandom rnd;
  Breaker->StartBreak("breakmap.spr", "large", Statue.get(), 30);
  Breaker->ActivateBreak();
  // The mask starts wholly above the frame, so its first step of two pixels covers exactly two
  // rows.
  EXPECT_EQ(Breaker->Sprite->Y, -kMaskH);
  EXPECT_EQ(Breaker->FloorY, 70 - 28 + kStatueH + 1);
  for (int f = 1; f <= 19; ++f) Breaker->Tick();
  EXPECT_EQ(ErasedRows(), 0);
  Breaker->Tick();
  EXPECT_EQ(ErasedRows(), 2);
  // Four more steps of two rows: 2 + 8 = 10.
  for (int f = 0; f < 20 * 4; ++f) Breaker->Tick();
  EXPECT_EQ(ErasedRows(), 10);
  // The mask's spread: Random(30 - 28 + 1) for its horizontal offset.
  int spreads = 0;
  // Debris draws land in the same list, but they ask for the statue's width. Counting only this
  // range leaves one draw for each of the five steps.
  for (int n : rnd.Asked) spreads += n == kMaskW - kStatueW + 1;
  EXPECT_EQ(spreads, 5);
  // Every sprite that shows the frame sees the damage.
  TSprite other(Game.Scene->Provider);
  other.SetChip(Set->ChipByName("statue"));
  other.FrameWidth();
  EXPECT_EQ(other.FrameMask(), Statue->FrameMask());
}

TEST_F(CrumbleTest, TheBreakEndsOnTheFirstStepThatTakesTheMaskPastItsEnd) {
  SetUpBreak();
  ScriptedRandom rnd;
  Breaker->StartBreak("breakmap.spr", "large", Statue.get(), 30);
  Breaker->ActivateBreak();
  // (10 + 31) / 2 rounded up: 21 steps of 20 frames.
  for (int f = 1; f < 21 * 20; ++f) {
    Breaker->Tick();
    ASSERT_EQ(Breaker->Done, 0) << f;
  }
  Breaker->Tick();
  EXPECT_EQ(Breaker->Done, 1);
  EXPECT_EQ(Breaker->BreakState, TSpriteBreaker::bsDone);
  EXPECT_EQ(ErasedRows(), kStatueH);
  // A done break does nothing more; a new start resets it.
  const int y = Breaker->Sprite->Y;
  Breaker->Tick();
  EXPECT_EQ(Breaker->Sprite->Y, y);
  Breaker->StartBreak("breakmap.spr", "large", Statue.get(), 30);
  EXPECT_EQ(Breaker->Done, 0);
  EXPECT_EQ(Breaker->MaskTimer, 20);
  EXPECT_EQ(Breaker->BurstTimer, 3);
  EXPECT_EQ(Breaker->Sprite->Y, -kMaskH);
}

TEST_F(CrumbleTest, EveryThirdFrameSixPiecesFallFromTheErodingEdge) {
  SetUpBreak();
  ScriptedRandom rnd;
  Breaker->StartBreak("breakmap.spr", "large", Statue.get(), 30);
  Breaker->ActivateBreak();
  // The burst timer starts at 3, so two frames pass without debris and the third releases six
  // pieces at once.
  Breaker->Tick();
  Breaker->Tick();
  EXPECT_EQ(FlyingPieces(), 0);
  Breaker->Tick();
  EXPECT_EQ(FlyingPieces(), 6);
  // Column 0 of the untouched frame: the edge is its top pixel.
  TFallMover* p = Breaker->Piece(0);
  ASSERT_NE(p, nullptr);
  const TPoint corner = Statue->TopLeft();
  EXPECT_EQ(p->Sprite->X, corner.X);
  EXPECT_EQ(p->Sprite->Y, corner.Y);
  EXPECT_EQ(p->FloorY, corner.Y + 20);
  EXPECT_EQ(p->Frames, -1);
  EXPECT_EQ(p->Gravity, 0.5);
  // The piece's own position is the statue's, one pixel lower, although its picture starts at the
  // edge pixel checked above.
  EXPECT_EQ(p->X, 80);
  EXPECT_EQ(p->Y, 71);
}

TEST_F(CrumbleTest, WithoutIdlePiecesOrWithoutAnEdgeNoDebrisFalls) {
  SetUpBreak();
  ScriptedRandom rnd;
  Breaker->StartBreak("breakmap.spr", "large", Statue.get(), 30);
  Breaker->ActivateBreak();
  // Setting the states by hand uses up the whole pool, so the spawn finds nothing to reuse and
  // must leave the flying pieces alone.
  for (int i = 0; i < TSpriteBreaker::kPieceCount; ++i) Breaker->Piece(i)->State = TFallMover::fsFlying;
  Breaker->SpawnDebris({10, 10});  // no idle piece: skipped
  EXPECT_EQ(FlyingPieces(), TSpriteBreaker::kPieceCount);
  for (int i = 0; i < TSpriteBreaker::kPieceCount; ++i) Breaker->Piece(i)->State = TFallMover::fsIdle;
  FillBitmap(Mask(), 0xFFFFFF);  // nothing left to erode
  TPoint edge;
  // Cleared so that the list holds only the draws of this one search.
  rnd.Asked.clear();
  EXPECT_FALSE(Breaker->FindEdgePixel(edge));
  EXPECT_EQ(rnd.Asked, std::vector<int>(6, kStatueW));  // six columns tried
  // Three frames bring a burst due; with no edge to start from, the idle pieces stay idle.
  for (int f = 0; f < 3; ++f) Breaker->Tick();
  EXPECT_EQ(FlyingPieces(), 0);
}

TEST_F(CrumbleTest, FreeingTheBreakerKillsItsPieces) {
  SetUpBreak();
  TFallMover* p = Breaker->Piece(30);
  ASSERT_NE(p, nullptr);
  // The ID is copied first because the piece may no longer be read once the dead are removed.
  // Piece 30 is the last of the 31, so the clean-up has to reach the end of the pool.
  const int32_t id = p->ID;
  Game.Scene->RemoveDango(Breaker->ID);
  Game.Scene->RemoveDead();
  EXPECT_EQ(Game.Scene->FindDango(id), nullptr);
}
