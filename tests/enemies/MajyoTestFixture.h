#pragma once
// The witch and her fireballs on a fixture stage: the game scene with the
// game's player and big ball and the enemies' roster, the witch's, the
// fireball's and the fairy's chip sets written by the test, and helpers that
// put a witch on the stage as the roster's factory would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enemies/GeltoEnemies.h"
#include "enemies/Karasues.h"
#include "enemies/Majyos.h"
#include "framework/Random.h"
#include "framework/SceneProtocol.h"
#include "game/Gelto.h"
#include "game/GeltoBoard.h"
#include "game/GeltoOsara.h"
#include "game/OhaGeltoDama.h"
#include "sound_input/ZaruVU.h"
#include "sound_input/ddsd.h"
#include "sprites/SpriteChips.h"
#include "sprites/SpriteItems.h"
#include "tests/enemies/EnemyFixture.h"
#include "tests/game/HeroFixture.h"
#include "tests/sound_input/SoundFixtures.h"

inline FixtureChip WitchChip(const char* name, int frames, int wait = 1) {
  return FixtureChip{name, std::vector<std::string>(static_cast<size_t>(frames), ""), "", wait, {}};
}

// The witch's, the fireball's and the cut-scene's chip sets. The fireball's
// muzzle shows 2 frames of 2 ticks, its erase animations 3 frames of 1 tick;
// the stone animation has StoneFrames frames of 1 tick.
inline void WriteWitchChipSets(TStageFixture& data, int StoneFrames = 4) {
  data.WriteChips("boss1", {WitchChip("nsmajyo_l", 4, 2), WitchChip("majyo_l", 4, 2), WitchChip("nsmajyo_dmg", 2),
                            WitchChip("majyo_dmg", 2), WitchChip("nsmajyo_dead", 3), WitchChip("stn_flash", 3)});
  data.WriteChips("shadows", {WitchChip("shadow7", 1), WitchChip("shadow8", 1)});
  data.WriteChips("enemy3", {WitchChip("mjfiremuzzle", 2, 2), WitchChip("mjfire1", 2), WitchChip("mjfire_erase1", 3),
                             WitchChip("mjfire_erase2", 3), WitchChip("mjfire_shadow", 1)});
  data.WriteChips("fairly", {WitchChip("last3", 4), WitchChip("stone", StoneFrames), WitchChip("fshadow1", 1)});
  // The demo crow the cut-scene summons.
  data.WriteChips("karasu", {WitchChip("karasu_l", 2), WitchChip("karasu_u", 2), WitchChip("karasu_r", 2),
                             WitchChip("karasu_d", 2), WitchChip("attack_d", 3), WitchChip("atc_false", 2),
                             WitchChip("attack_u", 2), WitchChip("karasu_dmg", 2)});
}

// The playing state of a loaded sound's first copy: -1 not loaded, 0 stopped,
// 1 playing once, 2 looping.
inline int SoundState(TZaruVU& qd, const std::string& name) {
  const int slot = qd.FindSound(name);
  if (slot < 0) return -1;
  const int index = qd.Slots(slot)->ChannelIndex;
  TDDSDChannel* ch = index >= 0 ? qd.Sound.GetChannel(index) : nullptr;
  if (!ch) return -1;
  const uint32_t status = ch->GetStatus();
  if (!(status & platform::kStatusPlaying)) return 0;
  return (status & platform::kStatusLooping) ? 2 : 1;
}

// Notes every broadcast code it hears.
class TCodeLog : public TDango {
 public:
  bool HandleMessage(int Code) override {
    Codes.push_back(Code);
    return false;
  }
  int Count(int Code) const {
    int n = 0;
    for (int c : Codes) n += c == Code;
    return n;
  }
  std::vector<int> Codes;
};

// A mover that answers one query kind inside its radius, with a type code of
// the test's choice (the golem is 30). The test shows it once it is added.
class TProbeTarget : public TCustomEnemy {
 public:
  TProbeTarget(uint8_t Type, int Kind) : Kind(Kind) {
    TypeCode = Type;
    HitRadius = 6;
  }
  int HitTest(TMover* Other, int& Key) override {
    if (Key != Kind || Visible != 1) return -1;
    ++Asked;
    return EnemyHitTest(Other, Key, true, true, true, HitRadius);
  }
  bool HandleMessage(int Code) override {
    Messages.push_back(Code);
    return false;
  }
  int Kind;
  int Asked = 0;
  std::vector<int> Messages;
};

class MajyoTest : public testing::Test {
 protected:
  MajyoTest() {
    auto chips = EnemyBgChips();
    chips.push_back({"demokarasu", {"karasu1"}, "Demo", 1, {}});
    chips.push_back({"nsmajyo1", {"nsmajyo1"}, "NiseMajyo", 1, {}});
    chips.push_back({"majyo1", {"majyo1"}, "Majyo", 1, {}});
    Data.WriteBgChips(chips);
    WriteHeroChips(Data);
    WriteEffectChips(Data);
    WriteWitchChipSets(Data);
  }
  ~MajyoTest() override { ClearRandomScript(); }

  // The stage with the player's start at Player (a cell) and, with Ball, the
  // big ball's start marker at BallCell.
  void LoadStage(int32_t Stage = 0, bool WithBall = true, TPoint PlayerCell = {8, 10}, TPoint BallCell = {3, 6},
                 std::vector<std::string> objects = {}) {
    auto legend = EnemyLegend();
    legend['d'] = "demokarasu";
    legend['n'] = "nsmajyo1";
    legend['m'] = "majyo1";
    objects = Objects(objects);
    objects[static_cast<size_t>(PlayerCell.Y)][static_cast<size_t>(PlayerCell.X)] = 'g';
    auto markers = Objects({});
    markers[static_cast<size_t>(BallCell.Y)][static_cast<size_t>(BallCell.X)] = 'T';
    std::array<uint32_t, kStageLayerCount> checks = {
        Data.WriteLayer("Fix.map", std::vector<std::string>(13, std::string(16, '.')), legend),
        Data.WriteLayer("Fix.map2", OpenGround(), legend), Data.WriteLayer("Fix.map3", objects, legend),
        Data.WriteLayer("Fix.map4", markers, legend)};
    if (!Game.Scene) {
      TGeltoCast cast = Game.RecordingCast();
      cast.Player = [] { return std::make_unique<TGelto>(); };
      if (WithBall) cast.BigBall = [] { return std::make_unique<TOhaGeltoDama>(); };
      cast.Enemies = []() -> std::unique_ptr<TGeltoEnemiesBase> { return std::make_unique<TGeltoEnemies>(); };
      Game.Start(cast);
      Log = Game.Scene->AddNew(std::make_unique<TCodeLog>());
    }
    Game.Scene->StageList = std::vector<std::string>(30, "Fix");
    for (auto& c : Game.Scene->MapChecks) c = checks;
    Game.Scene->CurrentStage = Stage;
    ASSERT_TRUE(Game.Scene->LoadStage());
  }

  // A witch of that first parameter on a cell, placed and started as the
  // roster's factory and stage start do.
  TMajyo& AddWitch(const std::string& ParamA, TPoint C = {8, 2}) {
    TMajyo* w = Roster().AddNewMember(std::make_unique<TMajyo>());
    const int32_t count = Roster().RemainingCount;
    EXPECT_TRUE(w->PlaceAtWithParams(C.X, C.Y, ParamA, ""));
    w->DepthBias = count + 10;
    w->StageStart();
    return *w;
  }

  // A witch started and brought to her first attack cycle, shown.
  TMajyo& FightingWitch(const std::string& ParamA) {
    TMajyo& w = AddWitch(ParamA);
    w.State = mjResume;
    w.SetVisible(1);
    return w;
  }

  TGeltoEnemies& Roster() { return *dynamic_cast<TGeltoEnemies*>(Game.Scene->Enemies); }
  TGeltoBoard& Board() { return *Game.Scene->Board; }
  TGelto* Player() { return dynamic_cast<TGelto*>(Game.Scene->GetPlayer()); }
  TOhaGeltoDama* Ball() { return dynamic_cast<TOhaGeltoDama*>(Board().FindBigBall()); }

  // The big ball frozen in the given state at a pixel, visible.
  TOhaGeltoDama& BallAt(double x, double y, uint8_t state = osHover) {
    TOhaGeltoDama* b = Ball();
    EXPECT_NE(b, nullptr);
    b->Deactivate();
    b->State = state;
    b->X = x;
    b->Y = y;
    b->HitRadius = 6;
    b->SetVisible(1);
    return *b;
  }

  // The player standing at a pixel, frozen.
  TGelto& PlayerAt(double x, double y) {
    TGelto* p = Player();
    EXPECT_NE(p, nullptr);
    p->Deactivate();
    p->X = x;
    p->Y = y;
    p->BaseX = x;
    p->BaseY = y;
    return *p;
  }

  TMover* AddActor(std::unique_ptr<TMover> m) {
    TMover* raw = m.get();
    Game.Scene->AddActor(std::move(m));
    return raw;
  }

  template <class T>
  std::vector<T*> MembersOf() {
    std::vector<T*> found;
    for (int i = 0; i < Roster().MemberCount(); ++i)
      if (auto* m = dynamic_cast<T*>(Roster().Members(i))) found.push_back(m);
    return found;
  }

  // Runs the witch's frame N times (only her, not the whole scene).
  static void Run(TMajyo& w, int N) {
    for (int i = 0; i < N; ++i) w.Tick();
  }

  void WriteSound(const std::string& name) {
    auto wav = fixtures::MakeWav(1, 22050, 16, fixtures::Samples16(fixtures::Blip(22050, 0.2, 440, 8000)));
    Data.Dir.Write("Sound/" + name + ".wav", std::string(wav.begin(), wav.end()));
  }

  static std::string ChipName(const TSprite* s) { return s && s->Chip ? s->Chip->Name() : std::string(); }

  TStageFixture Data;
  TGameHarness Game{Data};
  TCodeLog* Log = nullptr;
};
