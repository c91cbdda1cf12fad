// The stage's tune replaced by a hostile one: the game plays on with the tune
// silent, says so in one line, and stays small.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/OggEncode.h"
#include "support/ProgramRun.h"
#include "support/Sanitizers.h"

using namespace program;


TEST_F(ProgramWindow, AHostileStageTunePlaysSilentAndSaysSoInOneLineUnderXvfb) {
  const fs::path tune = Game / "Sound" / "bgm_stage1.ogg";
  const fs::path log = Run.Path / "game.log";
  // Starts stage 1 with the tune in place, plays six seconds of it and
  // closes; the peak, or 0 when it did not play on.
  auto play = [&]() -> long {
    Geometry g;
    std::string stalled;
    pid_t pid = Display.Launch({Program()}, Env, log, 624, 480, g, stalled);
    if (pid == -1) {
      ADD_FAILURE() << stalled;
      return 0;
    }
    Display.X("xdotool windowfocus --sync " + g.Id);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // "はじめから", the first entry, starts stage 1 and its tune.
    Display.Hold("z", 120);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    Picture stage;
    const fs::path ppm = Run.Path / "stage.ppm";
    Display.Screenshot(ppm, &g);
    EXPECT_TRUE(ReadPpm(ppm, stage));
    EXPECT_GT(stage.Lit(), 0.5) << "the stage's water and ground cover the picture";
    EXPECT_EQ(WaitExit(pid, 0), -1) << "the game plays on";
    kill(pid, SIGTERM);
    long peakKb = 0;
    int rc = WaitExit(pid, 30, &peakKb);
    if (rc == -1) Stop(pid);
    EXPECT_EQ(rc, 0) << "the program ends by itself when asked to close";
    return peakKb;
  };
  const long plainKb = play();
  EXPECT_EQ(Contents(log), "") << "the shipped tune";

  for (const oggencode::THostileTune& c : oggencode::HostileTunes()) {
    SCOPED_TRACE(c.Name);
    {
      std::ofstream out(tune, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(c.Bytes.data()), static_cast<std::streamsize>(c.Bytes.size()));
    }
    const long peakKb = play();
    // The sanitizer's own memory makes the game's peak near 300 MB by itself.
    if (!kSanitized) {
      EXPECT_LT(peakKb, 300 * 1024) << peakKb << " KB at the peak";
    }
    EXPECT_LT(peakKb, plainKb + 32 * 1024) << peakKb << " KB at the peak, " << plainKb << " KB with the shipped tune";
    EXPECT_EQ(Contents(log), tune.string() + " is damaged (" + c.Why + "): the tune plays silent.\n");
  }
}
