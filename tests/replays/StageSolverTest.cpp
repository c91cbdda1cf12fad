// The stage solver: plays a shipped stage headless and writes the keys of a
// run that clears it to tests/replays/stageN.txt. It is a tool, not a check,
// so it is disabled in the normal test run; after a stage changed, run
//
//   GELTO_SOLVE=1 build/dev/tests/test_replays --gtest_also_run_disabled_tests
//       --gtest_filter='*SolveStages*'   (one command line)
//
// (GELTO_SOLVE holds the stage numbers 1 .. 8, comma separated; GELTO_TRIES
// the number of attempts a stage, 40 by default; GELTO_FIRST_SEED the first
// attempt's tie-break seed, 1 by default; GELTO_FRAMES the frames an
// attempt may take, 3000 by default; GELTO_NO_BONUS=1 gives up the bonus
// conditions; GELTO_SOLVE_OUT names the file a chained run goes to, so that
// several solvers can work on one stage at once. Of the runs found it keeps the first that earns the bonus, or
// else the shortest.)
//
// How it plays: whenever the hero stands, every key it could press now is
// tried in a forked copy of the game, all at once (a step in each direction, with each
// push direction when the step touches the big ball, or a short wait), the
// copy plays on a little with no keys, and the try is scored: enemies
// defeated, the bonus condition kept, no hit taken, and the hero closer to
// the small balls or, once they are collected, to the big ball. The parent
// takes the best try and plays it itself; the game is deterministic, so it
// gets the same result. An attempt that takes too long starts over with
// other tie-breaks.
//
// GELTO_CHAIN=1 records the runs in sequence for the whole-game run: each
// stage starts where the title, "はじめから" and the chained runs of the
// stages before it leave the game (see TReplayGame::StartChained), and the
// keys go to tests/replays/chain/stageN.txt. Solve the stages in order.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>

#include "enemies/CustomEnemy.h"
#include "enemies/MultiBrimbles.h"
#include "game/ChibiGeltoDama.h"
#include "tests/e2e/WholeGame.h"
#include "tests/replays/ReplayGame.h"

namespace {

// One try: press MoveKey on its first frame, hold PushKey while the push
// window is open, and go on until the hero stands again (at least WaitFrames
// frames).
struct TAction {
  uint8_t MoveKey = kkNone;
  uint8_t PushKey = kkNone;
  int WaitFrames = 0;
};

struct TOutcome {
  int Defeated = 0;
  int Hit = 0;  // the hero was hit during the try or soon after
  int Misses = 0;
  int BonusLost = 0;
  int PushStarted = 0;
  int Distance = 0;  // moves from where the try ends to the goal
  int Cleared = 0;
  int LotusStepped = 0;
  int Collected = 0;  // small balls picked up
  int OrderBroken = 0;  // an enemy went before those the condition wants first
};

// Counted enemies still standing, by type code.
std::vector<int> StandingEnemies(TReplayGame& g) {
  std::vector<int> types;
  for (int i = 0; i < g.Board()->MoverCount(); ++i)
    if (auto* e = dynamic_cast<TCustomEnemy*>(g.Board()->GetMover(i)))
      if (e->Visible == 1 && e->Dying == 0 &&
          (e->TypeCode == 7 || e->TypeCode == 8 || e->TypeCode == 9 || e->TypeCode == 10 || e->TypeCode == 19))
        types.push_back(e->TypeCode);
  return types;
}

// The train's members not yet defeated, by their place in the chain.
std::vector<int> TrainStanding(TReplayGame& g) {
  std::vector<int> members;
  for (int i = 0; i < g.Board()->MoverCount(); ++i)
    if (auto* m = dynamic_cast<TMultiBrimble*>(g.Board()->GetMover(i)))
      if (m->Defeated == 0) members.push_back(m->Index);
  return members;
}

bool TrainInOrder(TReplayGame& g) {
  for (int i = 0; i < g.Board()->MoverCount(); ++i)
    if (auto* o = dynamic_cast<TMultiBrimbleOwner*>(g.Board()->GetMover(i))) return o->InOrder == 1;
  return false;
}

// On the stages whose condition is an order (1-2: the walkers last; 1-3:
// the hoppers last): whether defeating one of type T now breaks it.
bool BreaksOrder(int Stage, int T, const std::vector<int>& Standing) {
  auto isLast = [Stage](int t) { return Stage == 1 ? t == 7 : (t == 9 || t == 10); };
  if (Stage != 1 && Stage != 2) return false;
  if (!isLast(T)) return false;
  for (int t : Standing)
    if (!isLast(t)) return true;
  return false;
}

bool Standing(TReplayGame& g) {
  TGelto* p = g.Player();
  return p && p->State == gsStand && p->Busy == 0 && p->Visible == 1 && g.Playing();
}

bool IsLotus(TReplayGame& g, const TPoint& c) {
  const TSpriteFrame* f = TGeltoBoard::FirstFrame(g.Board()->GroundLayer, c);
  return f && f->KindName == "HS1";
}

// The board direction's key.
uint8_t KeyOfDir(int Dir) {
  static const uint8_t keys[] = {kkNone, kkLeft, kkUp, kkRight, kkDown};
  return keys[Dir];
}

bool AvoidLotusOn(int Stage) { return Stage == 0 || Stage == 6; }

// Breadth-first moves of the hero from its cell to the nearest goal cell.
int GoalDistance(TReplayGame& g, bool AvoidLotus) {
  TGeltoBoard* b = g.Board();
  TGelto* p = g.Player();
  if (!b || !p) return 99;
  std::vector<TPoint> goals;
  if (b->SmallBallsCollected < b->SmallBallsPlaced) {
    for (int i = 0; i < b->MoverCount(); ++i)
      if (auto* s = dynamic_cast<TChibiGeltoDama*>(b->GetMover(i)))
        if (s->Visible == 1 && s->State < csCollected) goals.push_back(s->Cell);
  } else if (TOhaGeltoDama* ball = g.BigBall()) {
    const TPoint c = ball->Cell;
    goals = {{c.X - 1, c.Y}, {c.X + 1, c.Y}, {c.X, c.Y - 1}, {c.X, c.Y + 1}};
  }
  if (goals.empty()) return 0;
  int dist[30][30];
  for (auto& row : dist)
    for (int& d : row) d = -1;
  std::deque<TPoint> queue;
  const TPoint start = p->Cell;
  if (start.X < 0 || start.Y < 0 || start.X >= 30 || start.Y >= 30) return 99;
  dist[start.X][start.Y] = 0;
  queue.push_back(start);
  while (!queue.empty()) {
    const TPoint c = queue.front();
    queue.pop_front();
    for (const TPoint& goal : goals)
      if (goal.X == c.X && goal.Y == c.Y) return dist[c.X][c.Y];
    for (uint8_t dir = 1; dir <= 4; ++dir) {
      TPoint to = c;
      int d = 0;
      b->FindLandingCell(c, dir, to, d);
      if ((to.X == c.X && to.Y == c.Y) || b->CellIsGround(to) != 1) continue;
      if (to.X < 0 || to.Y < 0 || to.X >= 30 || to.Y >= 30) continue;
      if (AvoidLotus && IsLotus(g, to)) continue;
      if (dist[to.X][to.Y] >= 0) continue;
      dist[to.X][to.Y] = dist[c.X][c.Y] + 1;
      queue.push_back(to);
    }
  }
  return 99;
}

// Plays the action's frames; Keys gets what was held.
void PlayAction(TReplayGame& g, const TAction& a, std::vector<uint8_t>* Keys, TOutcome* Out) {
  TGelto* p = g.Player();
  for (int f = 0; f < 90; ++f) {
    uint8_t key = kkNone;
    if (f == 0) key = a.MoveKey;
    if (p && (p->State == 12 || p->State == 13) && p->PushDirSent == 0) {
      key = a.PushKey;
      if (Out) Out->PushStarted = 1;
    }
    g.Frame(key);
    if (Keys) Keys->push_back(key);
    if (g.Cleared()) return;
    p = g.Player();
    if (p && p->State >= 17 && Out) Out->Hit = 1;
    if (f + 1 >= a.WaitFrames && Standing(g)) return;
    if (!g.Playing()) return;
  }
}

// The try in a forked copy of the game: the copy writes its outcome to Fd
// and ends.
[[noreturn]] void TryInCopy(TReplayGame& g, const TAction& a, int Stage, int Fd) {
  {
    TOutcome out;
    TGeltoEnemies* roster = g.Roster();
    const int before = roster ? roster->RemainingCount : 0;
    const int missesBefore = g.Tally().Misses;
    const bool bonusBefore = g.BonusEarned();
    const uint8_t lotusBefore = g.Tally().LotusKept;
    const int collectedBefore = g.Board()->SmallBallsCollected;
    const std::vector<int> standingBefore = StandingEnemies(g);
    const std::vector<int> trainBefore = TrainStanding(g);
    PlayAction(g, a, nullptr, &out);
    out.Distance = GoalDistance(g, AvoidLotusOn(Stage));
    out.Collected = g.Board()->SmallBallsCollected - collectedBefore;
    // A little more with no keys: the ball's flight, and what comes near.
    for (int f = 0; f < 40 && !g.Cleared() && g.Playing(); ++f) {
      g.Frame(kkNone);
      TGelto* p = g.Player();
      if (p && p->State >= 17 && f < 12) out.Hit = 1;
    }
    std::vector<int> gone = standingBefore;
    // (An enemy that came onto the board during the try was not standing
    // before it.)
    for (int t : StandingEnemies(g)) {
      const auto it = std::find(gone.begin(), gone.end(), t);
      if (it != gone.end()) gone.erase(it);
    }
    for (int t : gone)
      if (BreaksOrder(Stage, t, standingBefore)) out.OrderBroken = 1;
    // The boss stage: the train from its first head to its red tail.
    if (Stage == 7 && !trainBefore.empty()) {
      const int first = *std::min_element(trainBefore.begin(), trainBefore.end());
      std::vector<int> trainAfter = TrainStanding(g);
      for (int m : trainBefore)
        if (m != first && std::find(trainAfter.begin(), trainAfter.end(), m) == trainAfter.end()) out.OrderBroken = 1;
    }
    out.Cleared = g.Cleared() ? 1 : 0;
    out.Defeated = before - (roster ? roster->RemainingCount : 0);
    out.Misses = g.Tally().Misses - missesBefore;
    out.BonusLost = bonusBefore && !g.BonusEarned() ? 1 : 0;
    out.LotusStepped = lotusBefore == 1 && g.Tally().LotusKept == 0 ? 1 : 0;
    if (write(Fd, &out, sizeof out) != static_cast<ssize_t>(sizeof out)) _exit(1);
  }
  _exit(0);
}

// The tries, each in a forked copy of the game, all at once; a copy that
// fails counts as a hit.
std::vector<TOutcome> TryInForks(TReplayGame& g, const std::vector<TAction>& Tries, int Stage) {
  TOutcome failed;
  failed.Hit = 1;
  std::vector<TOutcome> outs(Tries.size(), failed);
  std::vector<int> fds(Tries.size(), -1);
  std::vector<pid_t> pids(Tries.size(), -1);
  std::fflush(stdout);
  for (size_t i = 0; i < Tries.size(); ++i) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) continue;
    pids[i] = fork();
    if (pids[i] == 0) {
      close(pipeFds[0]);
      TryInCopy(g, Tries[i], Stage, pipeFds[1]);
    }
    close(pipeFds[1]);
    fds[i] = pipeFds[0];
  }
  // A copy that has not answered within a minute is stuck: it is ended and
  // its try counts as failed.
  for (size_t i = 0; i < Tries.size(); ++i) {
    if (fds[i] < 0) continue;
    if (pids[i] > 0) {
      pollfd p{fds[i], POLLIN, 0};
      if (poll(&p, 1, 60000) != 1 || read(fds[i], &outs[i], sizeof outs[i]) != static_cast<ssize_t>(sizeof outs[i])) {
        outs[i] = failed;
        kill(pids[i], SIGKILL);
      }
      int status = 0;
      waitpid(pids[i], &status, 0);
    }
    close(fds[i]);
  }
  return outs;
}

// Idle is the number of frames since the last defeat or shot: the ball only
// moves when it is pushed, so a hero that waits too long for an enemy to
// line up pushes it anyway, and the ball hops somewhere else.
double Score(const TOutcome& o, int Stage, bool WantBonus, int Idle) {
  double s = 0;
  if (WantBonus && o.OrderBroken) s -= 5000;
  if (o.PushStarted && Idle > 150) s += 150;
  if (o.PushStarted && Idle > 900) s += 2000;
  if (o.Cleared) s += 100000;
  s += 1000.0 * o.Defeated;
  if (o.Hit) s -= 20000;
  s -= (Stage == 4 && WantBonus ? 2000.0 : 60.0) * o.Misses;
  if (WantBonus && o.BonusLost && Stage != 1 && Stage != 2) s -= 5000;
  if (o.LotusStepped && AvoidLotusOn(Stage)) s -= 8000;
  s += 300.0 * o.Collected;
  s -= 10.0 * o.Distance;
  return s;
}

// One attempt; true with Keys filled when the stage was cleared.
bool Attempt(int Stage, unsigned Seed, bool WantBonus, std::vector<uint8_t>& Keys, bool& Bonus, int FrameLimit) {
  std::mt19937 rng(Seed);
  std::uniform_real_distribution<double> noise(0.0, 30.0);
  static const bool chain = std::getenv("GELTO_CHAIN") != nullptr;
  static const uint32_t stage1Seed = chain ? e2e::RecordedStartSeed(0) : 0;
  TReplayGame g(chain ? -1 : Stage, false);
  if (chain) {
    std::string error;
    if (!g.StartChained(Stage, stage1Seed, error)) {
      std::printf("no chained start: %s\n", error.c_str());
      return false;
    }
  }
  if (!g.Playing()) return false;
  Keys.clear();
  int idle = 0;
  while (!g.Cleared() && static_cast<int>(Keys.size()) < FrameLimit) {
    if (!g.Playing()) return false;  // game over
    if (!Standing(g)) {
      g.Frame(kkNone);
      Keys.push_back(kkNone);
      ++idle;
      continue;
    }
    std::vector<TAction> tries;
    tries.push_back({kkNone, kkNone, GoalDistance(g, AvoidLotusOn(Stage)) == 0 ? 2 : 4});
    for (int dir = 1; dir <= 4; ++dir) tries.push_back({KeyOfDir(dir), kkNone, 1});
    // The steps first, then, for a step that pushes the ball, every push
    // direction as a try of its own.
    std::vector<TOutcome> outcomes = TryInForks(g, tries, Stage);
    std::vector<TAction> pushes;
    for (size_t i = 0; i < tries.size(); ++i)
      if (outcomes[i].PushStarted)
        for (uint8_t k = kkLeft; k <= kkDownRight; ++k) pushes.push_back({tries[i].MoveKey, k, 1});
    if (!pushes.empty()) {
      const std::vector<TOutcome> pushOutcomes = TryInForks(g, pushes, Stage);
      tries.insert(tries.end(), pushes.begin(), pushes.end());
      outcomes.insert(outcomes.end(), pushOutcomes.begin(), pushOutcomes.end());
    }
    double best = -1e18;
    TAction chosen = tries[0];
    for (size_t i = 0; i < tries.size(); ++i) {
      double s = Score(outcomes[i], Stage, WantBonus, idle) + noise(rng);
      if (tries[i].MoveKey == kkNone) s -= 5;  // moving on is a little better than waiting
      if (s > best) {
        best = s;
        chosen = tries[i];
      }
    }
    if (std::getenv("GELTO_SOLVE_LOG")) {
      TGelto* p = g.Player();
      TOhaGeltoDama* ball = g.BigBall();
      std::printf("d%d f%zu hero (%d,%d) balls %d/%d big %d@(%d,%d) left %d lives %d: key %s push %s score %.0f\n",
                  GoalDistance(g, AvoidLotusOn(Stage)), Keys.size(), p->Cell.X, p->Cell.Y, g.Board()->SmallBallsCollected, g.Board()->SmallBallsPlaced,
                  ball ? ball->State : -1, ball ? ball->Cell.X : 0, ball ? ball->Cell.Y : 0,
                  g.Roster() ? g.Roster()->RemainingCount : -1, p->Lives, ReplayKeyName(chosen.MoveKey),
                  ReplayKeyName(chosen.PushKey), best);
      for (int i = 0; i < g.Board()->MoverCount(); ++i)
        if (auto* e = dynamic_cast<TCustomEnemy*>(g.Board()->GetMover(i)))
          if (e->Visible == 1 && e->Dying == 0) std::printf("  enemy %d at (%.0f,%.0f)\n", e->TypeCode, e->X, e->Y);
    }
    const size_t before = Keys.size();
    TOutcome played;
    PlayAction(g, chosen, &Keys, &played);
    idle = played.PushStarted ? 0 : idle + static_cast<int>(Keys.size() - before);
    if (Stage == 7 ? !TrainInOrder(g) : !g.BonusEarned()) WantBonus = false;
  }
  Bonus = g.Cleared() && g.BonusEarned();
  return g.Cleared();
}

std::vector<int> StagesToSolve() {
  std::vector<int> stages;
  const char* env = std::getenv("GELTO_SOLVE");
  std::stringstream list(env ? env : "");
  std::string item;
  while (std::getline(list, item, ','))
    if (!item.empty()) stages.push_back(std::atoi(item.c_str()) - 1);
  return stages;
}

}  // namespace

TEST(StageSolver, DISABLED_SolveStages) {
  const char* triesEnv = std::getenv("GELTO_TRIES");
  const int tries = triesEnv ? std::atoi(triesEnv) : 40;
  const char* framesEnv = std::getenv("GELTO_FRAMES");
  const int frameLimit = framesEnv ? std::atoi(framesEnv) : 3000;
  const bool wantBonus = std::getenv("GELTO_NO_BONUS") == nullptr;
  for (int stage : StagesToSolve()) {
    std::vector<uint8_t> best;
    bool bestBonus = false;
    const char* firstEnv = std::getenv("GELTO_FIRST_SEED");
    const int first = firstEnv ? std::atoi(firstEnv) : 1;
    for (int seed = first; seed < first + tries; ++seed) {
      std::vector<uint8_t> keys;
      bool bonus = false;
      const bool ok = Attempt(stage, static_cast<unsigned>(seed), wantBonus, keys, bonus, frameLimit);
      std::printf("stage %d seed %d: %s in %zu frames%s\n", stage + 1, seed, ok ? "cleared" : "not cleared",
                  keys.size(), bonus ? ", bonus earned" : "");
      std::fflush(stdout);
      if (!ok) continue;
      if (best.empty() || (bonus && !bestBonus) || (bonus == bestBonus && keys.size() < best.size())) {
        best = keys;
        bestBonus = bonus;
      }
      if (bestBonus || !wantBonus) break;
    }
    ASSERT_FALSE(best.empty()) << "stage " << stage + 1 << " was not cleared";
    TReplay r;
    r.Stage = stage;
    r.Keys = best;
    std::string comment = "Stage" + std::to_string(stage + 1) + ": keys of a run that clears it";
    if (bestBonus) comment += " and earns its bonus";
    comment += "; written by the stage solver (StageSolverTest.cpp)";
    if (std::getenv("GELTO_CHAIN")) {
      comment = "Stage" + std::to_string(stage + 1) + ": keys of a run that clears it after the stages before it, "
                "played from the title" + std::string(bestBonus ? ", and earns its bonus" : "") +
                "; written by the stage solver (StageSolverTest.cpp) with GELTO_CHAIN=1";
      std::filesystem::create_directories(ReplayFolder() + "/chain");
      const char* outEnv = std::getenv("GELTO_SOLVE_OUT");
      ASSERT_TRUE(WriteReplay(outEnv ? std::string(outEnv) : ChainFile(stage), r, comment));
    } else {
      ASSERT_TRUE(WriteReplay(ReplayFile(stage), r, comment));
    }
  }
}
