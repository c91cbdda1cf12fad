// The stage's tune replaced by a hostile one: the game plays on with the tune
// silent, says so in one line, and stays small. A tune within the caps plays
// on a small stack.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "sound_input/OggStream.h"
#include "support/OggEncode.h"
#include "support/ProgramRun.h"
#include "support/Sanitizers.h"

using namespace program;

namespace {
// What a run of stage 1 showed.
struct TStageRun {
  bool PlayedOn = false;  // it still ran when the seconds were up
  int Status = -1;        // its exit status once asked to close (128 + n: signal n)
  long PeakKb = 0;
};
}  // namespace

class ProgramTune : public ProgramWindow {
 protected:
  void UseTune(const std::vector<uint8_t>& bytes) {
    std::ofstream out(Game / "Sound" / "bgm_stage1.ogg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Starts stage 1 with the tune in place (Prepare, when given, runs in the
  // program's process before it starts), plays Seconds of it and closes.
  TStageRun PlayStage(int seconds, const std::function<void()>& prepare = nullptr) {
    TStageRun r;
    pid_t pid = Spawn({Program()}, Env, Log.string(), -1, prepare);
    Geometry g;
    if (!Display.WaitForSize(pid, 624, 480, g)) {
      ADD_FAILURE() << "no window; its output: " << Contents(Log);
      Stop(pid);
      return r;
    }
    Display.X("xdotool windowfocus --sync " + g.Id);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // "はじめから", the first entry, starts stage 1 and its tune.
    Display.Hold("z", 120);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Picture stage;
    const fs::path ppm = Run.Path / "stage.ppm";
    Display.Screenshot(ppm, &g);
    EXPECT_TRUE(ReadPpm(ppm, stage));
    EXPECT_GT(stage.Lit(), 0.5) << "the stage's water and ground cover the picture";
    const int ended = WaitExit(pid, 0, &r.PeakKb);
    r.PlayedOn = ended == -1;
    if (!r.PlayedOn) {
      r.Status = ended;
      return r;
    }
    kill(pid, SIGTERM);
    r.Status = WaitExit(pid, 30, &r.PeakKb);
    if (r.Status == -1) Stop(pid);
    return r;
  }

  const fs::path Log = Run.Path / "game.log";
};

TEST_F(ProgramTune, AHostileStageTunePlaysSilentAndSaysSoInOneLineUnderXvfb) {
  const TStageRun plain = PlayStage(6);
  EXPECT_TRUE(plain.PlayedOn) << "status " << plain.Status;
  EXPECT_EQ(plain.Status, 0) << "the program ends by itself when asked to close";
  EXPECT_EQ(Contents(Log), "") << "the shipped tune";

  for (const oggencode::THostileTune& c : oggencode::HostileTunes()) {
    SCOPED_TRACE(c.Name);
    UseTune(c.Bytes);
    const TStageRun run = PlayStage(6);
    EXPECT_TRUE(run.PlayedOn) << "the game plays on; status " << run.Status;
    EXPECT_EQ(run.Status, 0) << "the program ends by itself when asked to close";
    // The sanitizer's own memory makes the game's peak near 300 MB by itself.
    if (!kSanitized) {
      EXPECT_LT(run.PeakKb, 300 * 1024) << run.PeakKb << " KB at the peak";
    }
    EXPECT_LT(run.PeakKb, plain.PeakKb + 32 * 1024)
        << run.PeakKb << " KB at the peak, " << plain.PeakKb << " KB with the shipped tune";
    EXPECT_EQ(Contents(Log), (Game / "Sound" / "bgm_stage1.ogg").string() + " is damaged (" + c.Why +
                                 "): the tune plays silent.\n");
  }
}

// The decoder readies a link's codebooks on the stack of the thread that
// first decodes it: the main thread at the music's start, a refill thread at
// a later link. Under `ulimit -s 256` (the refill threads' stacks are as
// large) a tune of books at the cap plays on.
TEST_F(ProgramTune, ATuneOfBooksAtTheCapPlaysOnAStackOf256KB) {
  // Two links of four books at the cap, the first longer than the half the
  // start decodes: a refill readies the second.
  UseTune(oggencode::ChainedSetupHeaderOgg(2, std::vector<oggencode::TBook>(4, {TVorbisSetupCaps::BookEntries}),
                                           400));
  const TStageRun run = PlayStage(10, [] {
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    stack.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_STACK, &stack);
  });
  EXPECT_TRUE(run.PlayedOn) << "status " << run.Status << " (128 + n: signal n)";
  EXPECT_EQ(run.Status, 0) << "the program ends by itself when asked to close";
  EXPECT_EQ(Contents(Log), "") << "the tune plays";
}
