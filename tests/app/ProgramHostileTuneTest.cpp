// The stage's tune replaced by a hostile one: the game plays on with the tune
// silent, says so in one line, and stays small. A tune within the caps plays
// on a small stack.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "sound_input/OggStream.h"
#include "support/OggEncode.h"
#include "support/ProgramRun.h"
#include "support/FifosAndDevices.h"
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

// Tunes as players have them: what encoders write, joined into the longest
// chain the game takes, links of other formats, and something else than a
// file in the tune's place. Each plays, or is said in one line at the load.
TEST_F(ProgramTune, ChainsOfRealTunesPlayAndATuneThatIsNoFileIsSaidUnderXvfb) {
  const fs::path tune = Game / "Sound" / "bgm_stage1.ogg";
  std::ifstream in(tune, std::ios::binary);
  const std::vector<uint8_t> shipped((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(shipped.empty());
  const TStageRun plain = PlayStage(6);
  ASSERT_TRUE(plain.PlayedOn) << "status " << plain.Status;
  auto sine = [](int channels, int rate) {
    std::vector<float> v(static_cast<size_t>(rate) * 3 * static_cast<size_t>(channels));
    for (size_t i = 0; i < v.size(); ++i)
      v[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i / channels) / rate));
    return v;
  };
  std::vector<uint8_t> mixed = oggencode::EncodeOgg(2, 44100, sine(2, 44100));
  const std::vector<uint8_t> second = oggencode::ChainOf(oggencode::EncodeOgg(1, 22050, sine(1, 22050)), 2);
  mixed.insert(mixed.end(), second.begin() + static_cast<long>(second.size() / 2), second.end());
  auto bytes = [&](const std::vector<uint8_t>& b) {
    return [&tune, b] {
      std::error_code ec;
      fs::remove_all(tune, ec);
      std::ofstream out(tune, std::ios::binary);
      out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
  };
  auto link = [&tune](const char* to) {
    return [&tune, to] {
      std::error_code ec;
      fs::remove_all(tune, ec);
      fs::create_symlink(to, tune, ec);
    };
  };
  const std::string noFile = tune.string() + " cannot be read (it is not a regular file): the tune plays silent.\n";
  struct Case {
    const char* name;
    std::function<void()> put;
    std::string said;  // empty: it plays
  } cases[] = {
      {"32 links of the game's tune", bytes(oggencode::ChainOf(shipped, 32)), ""},
      {"a 22,050 Hz mono link after a 44,100 Hz stereo one", bytes(mixed), ""},
      {"a link to /dev/zero", link("/dev/zero"), noFile},
      {"a FIFO", [&tune] { std::error_code ec; fs::remove_all(tune, ec); special::MakeFifo(tune); }, noFile},
      {"a folder", [&tune] { std::error_code ec; fs::remove_all(tune, ec); fs::create_directory(tune, ec); }, noFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.put();
    const TStageRun run = PlayStage(6);
    EXPECT_TRUE(run.PlayedOn) << "the game plays on; status " << run.Status;
    EXPECT_EQ(run.Status, 0) << "the program ends by itself when asked to close";
    EXPECT_EQ(Contents(Log), c.said);
    // The chain is held whole, 13 MB, and one link's setup at a time.
    EXPECT_LT(run.PeakKb, plain.PeakKb + 32 * 1024)
        << run.PeakKb << " KB at the peak, " << plain.PeakKb << " KB with the shipped tune";
  }
}
