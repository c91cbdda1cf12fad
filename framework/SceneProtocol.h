#pragma once
// The codes game objects exchange through the scene: message codes, named
// commands, effect kinds, hit groups and query kinds, and the two direction
// codings. Each code means the same to every sender and receiver.
#include <cstdint>

#include "framework/BasicGames.h"

// Message codes (TDango::HandleMessage). For a question, true means yes; for
// an event, true means handled.
constexpr int msgPlayerContact = 1;         // to a mover touching the player's body: true kills the player
constexpr int msgBallHit = 2;               // to a mover the flying big ball hit: true when the hit counts
constexpr int msgLoadStageSounds = 3;       // stage loaded: register the stage sounds in group "STAGE"
constexpr int msgIsBlock = 4;               // a standing block answers true
constexpr int msgIsIdleFireShot = 5;        // an idle fire shot answers true
constexpr int msgFreeze = 6;                // the clear banner appears: movers pause
constexpr int msgBossTrigger = 7;           // the boss part of the stage starts
constexpr int msgStageTimeUp = 8;           // the stage's time value has run out
constexpr int msgLastEnemy = 9;             // one enemy is left
constexpr int msgCrowCall = 10;
constexpr int msgCrowDismiss = 11;
constexpr int msgIsDemoCrow = 12;
constexpr int msgEnemyHit = 14;             // the big ball hit at least one enemy this step
constexpr int msgGolemReady = 16;
constexpr int msgIsFreeWitchShot = 18;
constexpr int msgGolemEnrage = 19;
constexpr int msgGolemCalm = 20;            // sent by nothing
constexpr int msgGolemHold = 21;            // sent by nothing
constexpr int msgGolemRelease = 22;         // sent by nothing
constexpr int msgGolemStatueOn = 23;        // sent by nothing
constexpr int msgGolemStatueOff = 24;
constexpr int msgGolemAttackOn = 25;
constexpr int msgGolemAttackOff = 26;       // sent by nothing
constexpr int msgWakeGolem = 27;
constexpr int msgIsFreeGolemShot = 29;
constexpr int msgStageEnd = 30;             // play ends
constexpr int msgAllDefeated = 31;          // the game scene raises its stage-clear request
constexpr int msgGameOver = 32;             // the game scene raises its game-over request while playing
constexpr int msgReleaseStageSounds = 33;   // the game scene releases sound group "STAGE"
constexpr int msgIsPlayer = 34;
constexpr int msgStageStart = 35;           // a stage is loaded, before the actors are placed
constexpr int msgNewRun = 36;               // new game or continue: lives and score reset
constexpr int msgPushDirection = 37;
constexpr int msgPlayerNotFlying = 38;
constexpr int msgCatchPlayer = 39;
constexpr int msgStartPlayerScript = 40;    // sent by nothing
constexpr int msgUnlockInput = 41;          // sent by nothing
constexpr int msgRequestPlayerDeath = 42;   // sent by nothing
constexpr int msgIsBigBall = 43;
constexpr int msgIsUnplacedBall = 44;
constexpr int msgActionPressed = 45;
constexpr int msgRemoveBall = 46;           // sent by nothing
constexpr int msgLastLifeLost = 47;
constexpr int msgRelocateBall = 48;         // sent by nothing
constexpr int msgPushBall = 49;             // true: the push is accepted
constexpr int msgSmallBallsCollected = 50;
constexpr int msgSecondBallAppear = 51;
constexpr int msgDisableMainBall = 52;
constexpr int msgIsSmallBall = 53;
constexpr int msgCollectSmallBall = 54;     // true: collected
constexpr int msgIsUnboundFairy = 55;
constexpr int msgIsFairy = 56;              // sent by nothing
constexpr int msgFairyUnseen = 57;          // true grants the fairy bonus
constexpr int msgFairiesSwirl = 58;         // sent by nothing
constexpr int msgFairiesStart = 59;
constexpr int msgAnnounceMainBall = 60;
constexpr int msgEndingPan = 61;
constexpr int msgIsPanDone = 62;
constexpr int msgGolemBounce = 63;
constexpr int msgCanJumpOver = 65;          // true: the flying player passes over it
constexpr int msgSlowMoles = 66;

// Named commands (TDango::HandleCommand); names compare exactly.
inline constexpr char cmdSetPlayerCount[] = "SetPlayerCount";  // value: the player count, "3"
inline constexpr char cmdMainOhaDamaID[] = "MainOhaDamaID";    // value: the decimal id of the main big ball

// Effect kinds (TOsara::RequestEffect). fxRipple is placed at the centre of
// the cell moved by (X, Y); every other kind at the playfield pixel (X, Y).
constexpr int fxRipple = 1;
constexpr int fxRespawnFlash = 2;
constexpr int fxCrownSplash = 3;
constexpr int fxRippleAt = 4;
constexpr int fxDefeatFlash = 5;
constexpr int fxDefeatRing = 6;
constexpr int fxHitFlash = 7;
constexpr int fxBlockFlash = 8;
constexpr int fxClash = 9;
constexpr int fxDust = 10;
constexpr int fxSplash = 11;
constexpr int fxTurtle = 12;

// Hit-test keys: a mover's own hit group (hg) or a query kind (qk) that some
// classes answer besides their group.
constexpr int hgNone = 0;
constexpr int qkObstacle = 1;
constexpr int qkTrain = 2;
constexpr int qkPlayerBody = 3;
constexpr int hgPlayer = 4;
constexpr int qkShot = 5;
constexpr int hgEnemy = 6;
constexpr int hgDebris = 7;
constexpr int hgBigBall = 8;
constexpr int hgSmallBall = 9;
constexpr int qkBallOverlap = 10;
constexpr int hgFairy = 11;
constexpr int hgEffect = 12;
constexpr int hgEnding = 13;

// Board directions: every actor's heading and move direction.
constexpr uint8_t dirNone = 0;
constexpr uint8_t dirLeft = 1;
constexpr uint8_t dirUp = 2;
constexpr uint8_t dirRight = 3;
constexpr uint8_t dirDown = 4;
constexpr uint8_t dirUpLeft = 5;
constexpr uint8_t dirUpRight = 6;
constexpr uint8_t dirDownLeft = 7;
constexpr uint8_t dirDownRight = 8;

// Input directions, as the sound-and-input manager reads them. Right and up
// are ordered differently from the board directions.
constexpr int kdNone = 0;
constexpr int kdLeft = 1;
constexpr int kdRight = 2;
constexpr int kdUp = 3;
constexpr int kdDown = 4;
constexpr int kdUpLeft = 5;
constexpr int kdUpRight = 6;
constexpr int kdDownLeft = 7;
constexpr int kdDownRight = 8;

// An input direction as a board direction: left, right, up, down become
// 1, 3, 2, 4; the diagonals keep their codes; anything else is dirNone.
constexpr uint8_t InputToBoardDir(int kd) {
  switch (kd) {
    case kdLeft: return dirLeft;
    case kdRight: return dirRight;
    case kdUp: return dirUp;
    case kdDown: return dirDown;
    case kdUpLeft: case kdUpRight: case kdDownLeft: case kdDownRight: return static_cast<uint8_t>(kd);
    default: return dirNone;
  }
}

// A board direction as an input direction (the inverse); anything else is kdNone.
constexpr int BoardToInputDir(int dir) {
  switch (dir) {
    case dirLeft: return kdLeft;
    case dirRight: return kdRight;
    case dirUp: return kdUp;
    case dirDown: return kdDown;
    case dirUpLeft: case dirUpRight: case dirDownLeft: case dirDownRight: return dir;
    default: return kdNone;
  }
}

// The cell step of a board direction; (0, 0) for dirNone and unknown codes.
constexpr TPoint DirToDelta(int dir) {
  switch (dir) {
    case dirLeft: return {-1, 0};
    case dirUp: return {0, -1};
    case dirRight: return {1, 0};
    case dirDown: return {0, 1};
    case dirUpLeft: return {-1, -1};
    case dirUpRight: return {1, -1};
    case dirDownLeft: return {-1, 1};
    case dirDownRight: return {1, 1};
    default: return {0, 0};
  }
}

// The frame-name suffix of a straight board direction ("_l", "_u", "_r",
// "_d"); empty for the others. The player uses "_t" and "_b" for up and down.
constexpr const char* DirSuffix(int dir) {
  switch (dir) {
    case dirLeft: return "_l";
    case dirUp: return "_u";
    case dirRight: return "_r";
    case dirDown: return "_d";
    default: return "";
  }
}
