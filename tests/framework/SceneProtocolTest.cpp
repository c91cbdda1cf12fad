/*
 * Pins the numbers and names that scene objects use to talk to each other: direction codes, cell
 * steps, message codes and command names. Input and board number their directions differently, so
 * the tables check the conversion both ways and then what a board direction means as a step and as
 * a name suffix. The message codes are checked as one set for clashes, with a few values fixed
 * outright.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/SceneProtocol.h"

TEST(SceneProtocol, InputDirectionsBecomeBoardDirections) {
  struct Case { int kd; int dir; } cases[] = {
      {kdNone, dirNone},         {kdLeft, dirLeft},          {kdRight, dirRight},
      {kdUp, dirUp},             {kdDown, dirDown},          {kdUpLeft, dirUpLeft},
      {kdUpRight, dirUpRight},   {kdDownLeft, dirDownLeft},  {kdDownRight, dirDownRight},
      {-1, dirNone},             {9, dirNone},               {1000, dirNone}};
  for (auto c : cases) {
    EXPECT_EQ(InputToBoardDir(c.kd), c.dir) << c.kd;
    // The way back is checked only for real input codes. -1, 9 and 1000 all become dirNone, which
    // cannot tell which of them it came from.
    if (c.kd >= 0 && c.kd <= 8) {
      EXPECT_EQ(BoardToInputDir(c.dir), c.kd) << c.dir;
    }
  }
  // The plain codes: input 1, 2, 3, 4 step on the board as 1, 3, 2, 4.
  EXPECT_EQ(InputToBoardDir(2), 3);
  EXPECT_EQ(InputToBoardDir(3), 2);
}

// Rows grow downwards, so up is -1 in y. Only the four straight directions have a suffix;
// diagonals and unknown codes give an empty string, and a null pointer would fail the comparison.
TEST(SceneProtocol, BoardDirectionsGiveCellSteps) {
  struct Case { int dir; TPoint delta; const char* suffix; } cases[] = {
      {dirNone, {0, 0}, ""},       {dirLeft, {-1, 0}, "_l"},   {dirUp, {0, -1}, "_u"},
      {dirRight, {1, 0}, "_r"},    {dirDown, {0, 1}, "_d"},    {dirUpLeft, {-1, -1}, ""},
      {dirUpRight, {1, -1}, ""},   {dirDownLeft, {-1, 1}, ""}, {dirDownRight, {1, 1}, ""},
      {9, {0, 0}, ""},             {255, {0, 0}, ""}};
  for (auto c : cases) {
    EXPECT_EQ(DirToDelta(c.dir), c.delta) << c.dir;
    EXPECT_STREQ(DirSuffix(c.dir), c.suffix) << c.dir;
  }
}

TEST(SceneProtocol, MessageCodesAreDistinctAndKeepTheirValues) {
  const int codes[] = {
      msgPlayerContact, msgBallHit, msgLoadStageSounds, msgIsBlock, msgIsIdleFireShot, msgFreeze,
      msgBossTrigger, msgStageTimeUp, msgLastEnemy, msgCrowCall, msgCrowDismiss, msgIsDemoCrow,
      msgEnemyHit, msgGolemReady, msgIsFreeWitchShot, msgGolemEnrage, msgGolemCalm, msgGolemHold,
      msgGolemRelease, msgGolemStatueOn, msgGolemStatueOff, msgGolemAttackOn, msgGolemAttackOff,
      msgWakeGolem, msgIsFreeGolemShot, msgStageEnd, msgAllDefeated, msgGameOver,
      msgReleaseStageSounds, msgIsPlayer, msgStageStart, msgNewRun, msgPushDirection,
      msgPlayerNotFlying, msgCatchPlayer, msgStartPlayerScript, msgUnlockInput,
      msgRequestPlayerDeath, msgIsBigBall, msgIsUnplacedBall, msgActionPressed, msgRemoveBall,
      msgLastLifeLost, msgRelocateBall, msgPushBall, msgSmallBallsCollected, msgSecondBallAppear,
      msgDisableMainBall, msgIsSmallBall, msgCollectSmallBall, msgIsUnboundFairy, msgIsFairy,
      msgFairyUnseen, msgFairiesSwirl, msgFairiesStart, msgAnnounceMainBall, msgEndingPan,
      msgIsPanDone, msgGolemBounce, msgCanJumpOver, msgSlowMoles};
  // The set drops repeats, so two messages with the same code make it smaller than the array. A
  // new message is covered only once it is added to the list above.
  std::set<int> seen(std::begin(codes), std::end(codes));
  EXPECT_EQ(seen.size(), std::size(codes));
  // Codes no object uses.
  for (int unused : {13, 15, 17, 28, 64}) EXPECT_EQ(seen.count(unused), 0u) << unused;
  EXPECT_EQ(msgAllDefeated, 31);
  EXPECT_EQ(msgGameOver, 32);
  EXPECT_EQ(msgReleaseStageSounds, 33);
  EXPECT_EQ(msgSlowMoles, 66);
  // Wrapping the constants in std::string compares their text; two bare literals could be compared
  // by address.
  EXPECT_EQ(std::string(cmdSetPlayerCount), "SetPlayerCount");
  EXPECT_EQ(std::string(cmdMainOhaDamaID), "MainOhaDamaID");
  EXPECT_EQ(fxTurtle, 12);
  EXPECT_EQ(hgEnding, 13);
}
