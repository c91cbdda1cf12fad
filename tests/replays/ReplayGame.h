#pragma once
// A shipped stage played from its start by recorded keys: the game's own
// cast on a copy of the built Data/ and Sound/, a fresh random state, a new
// run entered on the stage, and one key state a frame.
//
// A replay file (tests/replays/stageN.txt) holds the stage index and then
// the keys as runs, one run a line: "<frames> <keys>", where keys is "." for
// none or one of L R U D UL UR DL DR. Lines starting with "#" are comments.
//
//   TReplayGame game(0);          // stage index 0, its card waited out
//   game.Step(kkRight);           // one frame with the right key held
//   game.Cleared();               // the stage-clear request came
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "enemies/GeltoEnemies.h"
#include "framework/Random.h"
#include "game/EnemyCounter.h"
#include "game/Gelto.h"
#include "game/GeltoBoard.h"
#include "game/GeltoCast.h"
#include "game/GeltoOsara.h"
#include "game/OhaGeltoDama.h"
#include "platform/Input.h"
#include "tests/game/Harness.h"

// The key states a replay can hold in a frame.
enum TReplayKeys : uint8_t { kkNone = 0, kkLeft, kkRight, kkUp, kkDown, kkUpLeft, kkUpRight, kkDownLeft, kkDownRight };

inline const char* ReplayKeyName(uint8_t K) {
  static const char* names[] = {".", "L", "R", "U", "D", "UL", "UR", "DL", "DR"};
  return K <= kkDownRight ? names[K] : ".";
}

inline int ReplayKeyFromName(const std::string& S) {
  for (uint8_t k = 0; k <= kkDownRight; ++k)
    if (S == ReplayKeyName(k)) return k;
  return -1;
}

struct TReplay {
  int Stage = -1;
  std::vector<uint8_t> Keys;  // one a frame
};

inline std::string ReplayFolder() { return std::string(GELTO_SOURCE_DIR) + "/tests/replays"; }
inline std::string ReplayFile(int Stage) { return ReplayFolder() + "/stage" + std::to_string(Stage + 1) + ".txt"; }
// The runs recorded in sequence: stage 1's is its own replay; each later one
// starts where the stages before it, played from the title, leave the game.
inline std::string ChainFile(int Stage) {
  return Stage == 0 ? ReplayFile(0) : ReplayFolder() + "/chain/stage" + std::to_string(Stage + 1) + ".txt";
}

// Reads a replay file; false with Error set when a line is not understood.
inline bool ReadReplay(const std::string& Path, TReplay& R, std::string& Error) {
  std::ifstream in(Path);
  if (!in) {
    Error = "no file " + Path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == "stage") {
      R.Stage = std::atoi(second.c_str());
      continue;
    }
    const int count = std::atoi(first.c_str());
    const int key = ReplayKeyFromName(second);
    if (count < 1 || count > 100000 || key < 0) {
      Error = "line " + std::to_string(number) + ": " + line;
      return false;
    }
    R.Keys.insert(R.Keys.end(), static_cast<size_t>(count), static_cast<uint8_t>(key));
  }
  if (R.Stage < 0) {
    Error = "no stage line";
    return false;
  }
  return true;
}

inline bool WriteReplay(const std::string& Path, const TReplay& R, const std::string& Comment) {
  std::ofstream out(Path, std::ios::binary);
  if (!out) return false;
  out << "# " << Comment << "\n";
  out << "stage " << R.Stage << "\n";
  for (size_t i = 0; i < R.Keys.size();) {
    size_t j = i;
    while (j < R.Keys.size() && R.Keys[j] == R.Keys[i]) ++j;
    out << (j - i) << " " << ReplayKeyName(R.Keys[i]) << "\n";
    i = j;
  }
  return static_cast<bool>(out);
}

class TReplayGame {
 public:
  // Music = false leaves the streamed tunes out (nothing in play listens to
  // them; the stage solver forks the game and wants no stream threads).
  // Stage -1 leaves the game on its title.
  explicit TReplayGame(int Stage, bool Music = true) {
    namespace fs = std::filesystem;
    const fs::path bin(GELTO_BIN_DIR);
    fs::copy(bin / "Data", Data.Dir.Path / "Data", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(bin / "Sound")) {
      if (!Music && entry.path().extension() == ".ogg") continue;
      fs::copy_file(entry.path(), Data.Dir.Path / "Sound" / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
    RandSeed = 0;
    ClearRandomScript();
    Game = std::make_unique<TGameHarness>(Data);
    TGeltoOsara& s = Game->Start(GeltoCast());
    s.AfterCreate();
    Game->QD->PollInput();
    s.StartTitle();
    if (Stage < 0) return;
    if (s.TitleScene) s.TitleScene->StopScene();
    s.CurrentStage = Stage;
    s.RequestNewGame();
    for (int i = 0; i < 600 && !(s.Playing == 1 && s.CardWaiting == 0); ++i) Frame(kkNone);
    Frames = 0;
  }

  // The game as the whole run leaves it when stage Stage comes into play:
  // the title, "はじめから" tapped after a second of it, stage 1 under the
  // random state Stage1Seed from its card on (the state its replay was made
  // from), and each stage before Stage played by its chained run, with the
  // tally waited out with no keys, then the next card. False when
  // a chained run is missing or the stage did not come into play.
  bool StartChained(int Stage, uint32_t Stage1Seed, std::string& Error) {
    using namespace platform;
    bool seedSet = false;
    auto frame = [&](uint8_t Keys) {
      Frame(Keys);
      if (Scene().CardScene->Active && Scene().Playing == 0 && !seedSet) {
        if (Scene().CurrentStage == 0) RandSeed = Stage1Seed;
        seedSet = true;
      }
      if (!Scene().CardScene->Active) seedSet = false;
    };
    auto inPlay = [&] { return Scene().Playing == 1 && Scene().CardWaiting == 0 && !Scene().CardScene->Active; };
    int n = 0;
    for (frame(kkNone); !(Scene().TitleScene && Scene().TitleScene->Active); frame(kkNone))
      if (++n > 10) return Error = "no title", false;
    for (int i = 0; i < 31; ++i) frame(kkNone);
    frame(kkNone);  // the tap's first step presses the key for the next frame
    Game->SetKey(Key::Z, true);
    frame(kkNone);
    frame(kkNone);
    Game->SetKey(Key::Z, false);
    frame(kkNone);
    frame(kkNone);
    for (int stage = 0; stage <= Stage; ++stage) {
      for (n = 0; !inPlay(); frame(kkNone))
        if (++n > 5000) return Error = "stage index " + std::to_string(stage) + " did not come into play", false;
      if (Scene().CurrentStage != stage) return Error = "stage index " + std::to_string(stage) + " was not entered", false;
      if (stage == Stage) break;
      TReplay r;
      if (!ReadReplay(ChainFile(stage), r, Error)) return false;
      ClearSeen = false;
      for (uint8_t k : r.Keys) frame(k);
      if (!ClearSeen) return Error = "the chained run of stage index " + std::to_string(stage) + " did not clear it", false;
      for (n = 0; !Scene().TallyScene->Active; frame(kkNone))
        if (++n > 2000) return Error = "no tally after stage index " + std::to_string(stage), false;
      for (n = 0; Scene().TallyScene->Active; frame(kkNone))
        if (++n > 5000) return Error = "the tally of stage index " + std::to_string(stage) + " did not end", false;
    }
    Frames = 0;
    ClearSeen = false;
    return true;
  }

  TGeltoOsara& Scene() { return *Game->Scene; }
  bool Playing() { return Scene().Playing == 1 && Scene().CardWaiting == 0; }
  TGelto* Player() { return dynamic_cast<TGelto*>(Scene().GetPlayer()); }
  TGeltoBoard* Board() { return Scene().GetBoard(); }
  TGeltoEnemies* Roster() { return dynamic_cast<TGeltoEnemies*>(Scene().Enemies); }
  TEnemyCounter& Tally() { return *Scene().EnemyCounter; }
  TOhaGeltoDama* BigBall() {
    TGeltoBoard* b = Board();
    for (int i = 0; b && i < b->MoverCount(); ++i)
      if (auto* ball = dynamic_cast<TOhaGeltoDama*>(b->GetMover(i))) return ball;
    return nullptr;
  }

  // One frame as the window runs it, with Keys held.
  void Frame(uint8_t Keys) {
    using namespace platform;
    const bool left = Keys == kkLeft || Keys == kkUpLeft || Keys == kkDownLeft;
    const bool right = Keys == kkRight || Keys == kkUpRight || Keys == kkDownRight;
    const bool up = Keys == kkUp || Keys == kkUpLeft || Keys == kkUpRight;
    const bool down = Keys == kkDown || Keys == kkDownLeft || Keys == kkDownRight;
    Game->SetKey(Key::Left, left);
    Game->SetKey(Key::Right, right);
    Game->SetKey(Key::Up, up);
    Game->SetKey(Key::Down, down);
    Game->Clock.Advance(33);
    Game->QD->PollInput();
    Scene().Tick();
    Game->Input.EndFrame();
    ++Frames;
    if (Scene().StageClearRequest == 1) ClearSeen = true;
  }
  void Step(uint8_t Keys) { Frame(Keys); }
  bool Cleared() const { return ClearSeen; }

  // The stage's bonus condition as the tally will judge it.
  bool BonusEarned() {
    TEnemyCounter& t = Tally();
    const int stage = Scene().CurrentStage;
    if (stage == 0 || stage == 6) return t.LotusKept == 1;
    if (stage == 4) return t.Misses == 0;
    if (stage == 7) return t.BonusRowCount > 0;
    return t.ConditionMet == 1;
  }

  TStageFixture Data;
  std::unique_ptr<TGameHarness> Game;
  int Frames = 0;
  bool ClearSeen = false;
};
