#pragma once
// Small stand-ins for the actors that the game scene creates and places:
// they answer the scene's questions and record what the stage load did.
#include <memory>
#include <string>
#include <vector>

#include "framework/SceneProtocol.h"
#include "game/GeltoBoard.h"
#include "game/GeltoCast.h"
#include "game/Mover.h"
#include "game/StageActors.h"
#include "sprites/BgMap.h"

// A mover that turns the scene's stage messages into its actor operations,
// as every actor class does.
class TFakeMover : public TMover {
 public:
  bool HandleMessage(int Code) override {
    Messages.push_back(Code);
    switch (Code) {
      case msgStageEnd: StageEnd(); break;
      case msgStageStart: StageStart(); break;
      case msgNewRun: ResetRun(); break;
      case msgFreeze: Pause(); break;
      case msgLoadStageSounds: LoadStageSounds(); break;
      default: break;
    }
    return Answer(Code);
  }
  virtual bool Answer(int /*Code*/) { return false; }
  std::vector<int> Messages;
};

// Counts its frames and the messages it gets.
class TCountingActor : public TFakeMover {
 public:
  void Tick() override {
    if (Active) ++Ticks;
  }
  void StageEnd() override { ++StageEnds; }  // stays in the scene
  int Ticks = 0;
  int StageEnds = 0;
};

class TFakePlayer : public TFakeMover, public TStagePlayer {
 public:
  TFakePlayer() { TypeCode = 2; }
  bool Answer(int Code) override { return Code == msgIsPlayer; }
  bool HandleCommand(const std::string& Name, const std::string& Value) override {
    Commands.push_back(Name + "=" + Value);
    return Name == cmdSetPlayerCount;
  }
  void StageEnd() override { SetVisible(0); }
  void PlaceAtStartMarker(TBgMap* Layer, const std::string& Marker) override {
    for (int r = 0; Layer && r < Layer->GetRows(); ++r)
      for (int c = 0; c < Layer->GetCols(); ++c) {
        const TSpriteFrame* f = TGeltoBoard::FirstFrame(Layer, {c, r});
        if (f && f->KindName == Marker) {
          Cell = {c, r};
          return;
        }
      }
  }
  void SetTimeLimit(int32_t Frames) override { TimeLimit = Frames; }
  int32_t GetLives() const override { return Lives; }
  void SetLives(int32_t V) override { Lives = V; }
  int32_t Lives = 3;
  int32_t TimeLimit = 300;
  std::vector<std::string> Commands;
};

class TFakeSmallBall : public TFakeMover, public TSmallBallPlacement {
 public:
  TFakeSmallBall() { TypeCode = 4; }
  void StageStart() override { Placed = false; }
  void StageEnd() override { SetVisible(0); }  // stays for the next stage
  bool Answer(int Code) override { return Code == msgIsSmallBall; }
  bool Place(int32_t Col, int32_t Row) override {
    if (Placed) return false;
    Placed = true;
    Cell = {Col, Row};
    return true;
  }
  bool Placed = false;
};

class TFakeBigBall : public TFakeMover, public TStageBigBall {
 public:
  TFakeBigBall() { TypeCode = 3; }
  bool Answer(int Code) override {
    if (Code == msgIsBigBall) return true;
    if (Code == msgIsUnplacedBall) return !Placed;
    return false;
  }
  void PlaceAtStart(const TPoint& C) override {
    Placed = true;
    Cell = C;
  }
  bool Placed = false;
};

// A fairy that answers the all-defeated question of the fairy bonus.
class TFakeFairy : public TFakeMover {
 public:
  TFakeFairy() { TypeCode = 5; }
  bool Answer(int Code) override { return Code == msgFairyUnseen && Unseen; }
  bool Unseen = true;
};

// The fakes into a cast.
inline void AddFakeActors(TGeltoCast& cast) {
  cast.Player = [] { return std::make_unique<TFakePlayer>(); };
  cast.SmallBall = [] { return std::make_unique<TFakeSmallBall>(); };
  cast.BigBall = [] { return std::make_unique<TFakeBigBall>(); };
  cast.Fairy = [] { return std::make_unique<TFakeFairy>(); };
}
