#pragma once
// The pincer squad on a fixture stage: the riders' chip set, lotus leaves on
// the ground layer, a recorder of the effects the riders ask for and the
// controller placed on (8, 1) after its stage start.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/HasamiBrimbles.h"
#include "game/Gelto.h"
#include "sprites/BgMap.h"
#include "tests/enemies/EnemyFixture.h"

// Every effect request, kept and passed on to the effect pool.
class TEffectLog : public TDango {
 public:
  TEffectLog() { Priority = -1000; }
  bool HandleEffectRequest(int Code, const TPoint& /*Cell*/, double X, double Y) override {
    Requests.push_back({Code, X, Y});
    return false;
  }
  struct Request { int Code; double X, Y; };
  int Count(int Code) const {
    int n = 0;
    for (const auto& r : Requests) n += r.Code == Code ? 1 : 0;
    return n;
  }
  std::vector<Request> Requests;
};

// The rider animations are three frames of one tick; the turtle's are
// TurtleFrames frames of TurtleWait ticks.
inline void WriteRiderChips(TStageFixture& data, int TurtleFrames = 2, int TurtleWait = 1) {
  auto chip = [](const char* name, int frames, int wait) {
    return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", wait, {}};
  };
  std::vector<FixtureChip> chips;
  for (const char* n : {"ride_l", "ride_r", "ride_u", "ride_d", "push_l", "push_r", "back_l", "back_r", "damege"})
    chips.push_back(chip(n, 3, 1));
  for (const char* n : {"kame_l", "kame_u", "kame_r", "kame_d"}) chips.push_back(chip(n, TurtleFrames, TurtleWait));
  data.WriteChips("kame", chips);
}

class HasamiStageTest : public EnemyStageTest {
 protected:
  HasamiStageTest() { WriteRiderChips(Data); }

  // The ground with leaves on the given cells.
  static std::vector<std::string> GroundWithLeaves(const std::vector<TPoint>& Leaves) {
    auto rows = OpenGround();
    for (const TPoint& p : Leaves) rows[static_cast<size_t>(p.Y)][static_cast<size_t>(p.X)] = 'o';
    return rows;
  }

  THasamiBrimbleOwner& StartSquad(const std::vector<TPoint>& Leaves = {}) {
    LoadStage(Objects({}), 0, GroundWithLeaves(Leaves));
    Effects = Game.Scene->AddNew(std::make_unique<TEffectLog>());
    Game.Frame();  // the scene sorts the recorder in front of the effect pool
    Owner = Roster().AddNewMember(std::make_unique<THasamiBrimbleOwner>());
    EXPECT_TRUE(Owner->PlaceAtWithParams(8, 1, "", ""));
    Owner->StageStart();
    return *Owner;
  }
  THasamiBrimble& Rider(int I) { return *Owner->Riders[I]; }

  // A player standing with its hit position at (PX, PY).
  TGelto& AddPlayer(double PX, double PY) {
    auto* p = static_cast<TGelto*>(AddActor(std::make_unique<TGelto>()));
    p->X = PX;
    p->Y = PY;
    p->BaseY = PY;
    p->Direction = dirDown;
    p->HitRadius = 3;
    p->SetVisible(1);
    return *p;
  }

  // Sends riders A (left, leader) and B as a pair over columns L .. L + W - 1.
  void SendPair(int A, int B, int L, int W) {
    const int f = (W - 2) / 2, r = L + W - 1;
    Rider(A).StartRide({L, 0}, {L, 13}, L + f, dirRight, 1.8, 1.0, 1, 0, &Rider(B));
    Rider(B).StartRide({r, 0}, {r, 13}, r - f, dirLeft, 1.8, 1.0, 0, 0, &Rider(A));
  }
  void TickPair(int A, int B, int Frames = 1) {
    for (int i = 0; i < Frames; ++i) {
      Rider(A).Tick();
      Rider(B).Tick();
    }
  }

  THasamiBrimbleOwner* Owner = nullptr;
  TEffectLog* Effects = nullptr;
};
