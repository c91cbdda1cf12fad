#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/BasicGameFormUnit.h"
#include "platform/Faults.h"
#include "platform/Window.h"
#include "support/ScreenAreaPrint.h"
#include "support/TestDisk.h"

namespace {
namespace fs = std::filesystem;
using platform::WindowEvent;

// What the test scene saw, kept outside it so it outlives the scene.
struct SceneLog {
  int Ticks = 0;
  int PausedTicks = 0;
  int AfterCreates = 0;
  int BeforeCloses = 0;
  int Titles = 0;
  int Resets = 0;
  int Shutdowns = 0;
  std::vector<uint16_t> Keys;
  bool CanPause = true;
  bool CanReset = true;
  int ThrowAtTick = -1;      // Tick number (1-based) that throws
  int QuitAtTick = -1;       // Tick number that sets QuitRequest
  bool ThrowOnCreate = false;
  bool ThrowOnShutdown = false;
  bool MemoryRunsOut = false;  // what those throw is memory running out
  int SignalInShutdown = 0;    // sent to the program by the teardown, which then waits for ever
  bool SavedBeforeTeardown = false;  // "Form.ini" is there as it begins, else the teardown ends with 4
  std::string FormFile;
};

SceneLog* gLog = nullptr;

[[noreturn]] void Fail(const char* What) {
  if (gLog->MemoryRunsOut) throw std::bad_alloc();
  throw std::runtime_error(What);
}

class TestScene : public TOsara {
 public:
  explicit TestScene(const BasicGameDeviceSet& d) : TOsara(d) {
    if (gLog->ThrowOnCreate) Fail("no sound device");
  }
  void Tick() override {
    ++gLog->Ticks;
    if (gLog->Ticks == gLog->ThrowAtTick) Fail("broken frame");
    if (gLog->Ticks == gLog->QuitAtTick) QuitRequest = 1;
    TOsara::Tick();
  }
  void PausedTick() override { ++gLog->PausedTicks; }
  bool CanPause() override { return gLog->CanPause; }
  void KeyDown(uint16_t Key, TShiftState) override { gLog->Keys.push_back(Key); }
  void AfterCreate() override { ++gLog->AfterCreates; }
  void BeforeClose() override { ++gLog->BeforeCloses; }
  std::string FormConfigFileName() override { return gLog->FormFile; }
  std::string ConfigId() override { return "Gelto"; }
  void StartTitle() { ++gLog->Titles; }
  bool CanReset() { return gLog->CanReset; }
  void OpenResetScene() { ++gLog->Resets; }
  void Shutdown() {
    ++gLog->Shutdowns;
    if (gLog->ThrowOnShutdown) Fail("teardown failed");
    if (gLog->SignalInShutdown) {
      if (fs::exists(gLog->FormFile) != gLog->SavedBeforeTeardown) _exit(4);
      // The test's folder goes here: the signal ends this process, its
      // test's end unseen.
      std::error_code ec;
      fs::remove_all(fs::path(gLog->FormFile).parent_path(), ec);
      kill(getpid(), gLog->SignalInShutdown);
      // A device or a display that never answers as it ends.
      for (;;) pause();
    }
  }
};

// A headless game window on a fake millisecond clock. Each pass of the loop
// advances the clock by 1 ms and runs the timer's callback, then the test's
// step; after 20 simulated seconds the window is closed.
class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog = &Log;
    Dir = fs::temp_directory_path() /
          ("gelto_form_" + std::to_string(getpid()) + "_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Log.FormFile = (Dir / "Form.ini").string();
  }
  void TearDown() override {
    fs::remove_all(Dir);
    gLog = nullptr;
  }

  TGameFormOptions Options() {
    TGameFormOptions o;
    o.Headless = true;
    o.HeadlessMonitors = Monitors.empty() ? std::vector<platform::ScreenArea>{{0, 0, DesktopW, DesktopH}} : Monitors;
    o.HeadlessPlaceKnown = PlaceKnown;
    o.ProgramFolder = Dir.string();
    o.Clock = [this] { return Now; };
    o.ShowMessage = [this](const std::string& caption, const std::string& text) {
      Messages.push_back(caption + "|" + text);
    };
    o.Scene = GameSceneClassOf<TestScene>();
    o.EachPass = [this](TGameForm& f) {
      ++Now;
      f.Timer()->TimerTick();
      if (Step) Step(f);
      if (Now > 20000 && !f.Closed()) f.Close();
    };
    return o;
  }

  // Runs the window; Step sees it on every pass.
  void RunWith(std::function<void(TGameForm&)> step) {
    Step = std::move(step);
    Now = 5000;
    Form.reset();
    Form = std::make_unique<TGameForm>(Options());
    Form->Run();
  }

  static void Key(TGameForm& f, uint16_t key) {
    WindowEvent e;
    e.Type = WindowEvent::Kind::KeyDown;
    e.Key = key;
    f.GetWindow().PushEvent(e);
  }
  static void CloseButton(TGameForm& f) {
    WindowEvent e;
    e.Type = WindowEvent::Kind::Close;
    f.GetWindow().PushEvent(e);
  }

  void WriteFormIni(int64_t left, int64_t top, int32_t clientWidth = 624, int32_t clientHeight = 480,
                    bool fullScreen = false) const {
    std::ofstream(Log.FormFile, std::ios::trunc)
        << "[ID]\nName=Gelto\n[Form]\nLeft=" << left << "\nTop=" << top << "\nClientWidth=" << clientWidth
        << "\nClientHeight=" << clientHeight << "\nFullScreen=" << (fullScreen ? 1 : 0)
        << "\nFullScreenZoom=0\nWindowState=0\n";
  }

  std::string FormIni() const {
    std::ifstream in(Log.FormFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  SceneLog Log;
  fs::path Dir;
  uint32_t Now = 5000;
  int32_t DesktopW = 1024, DesktopH = 768;
  std::vector<platform::ScreenArea> Monitors;  // empty: one of DesktopW x DesktopH
  bool PlaceKnown = true;
  std::vector<std::string> Messages;
  std::function<void(TGameForm&)> Step;
  std::unique_ptr<TGameForm> Form;
};
}  // namespace

TEST_F(GameWindow, StartsZoomedToFitAndTicksEveryThirtyThreeMilliseconds) {
  uint32_t start = 0;
  RunWith([&](TGameForm& f) {
    if (start == 0) {
      start = Now;
      EXPECT_EQ(f.Zoom(), 4);
      EXPECT_EQ(f.MaxZoom, 6);
      EXPECT_EQ(f.GetWindow().ClientWidth(), 624);
      EXPECT_EQ(f.GetWindow().ClientHeight(), 480);
      EXPECT_EQ(f.Timer()->Interval, 33);
    }
    if (Now - start == 33 * 10 + 5) CloseButton(f);
  });
  EXPECT_EQ(Log.Ticks, 10);
  EXPECT_EQ(Log.AfterCreates, 1);
  EXPECT_EQ(Log.Titles, 1);
  EXPECT_TRUE(Form->Closed());
  EXPECT_TRUE(Messages.empty());
}

TEST_F(GameWindow, EachFramePaintsTheZoomedPictureCentred) {
  RunWith([&](TGameForm& f) {
    if (f.FrameCount == 2) {
      const auto& pic = f.GetWindow().HeadlessPicture();
      EXPECT_EQ(pic.size(), 624u * 480u * 3u);
      EXPECT_EQ(f.ScreenOffset(), (std::pair<int32_t, int32_t>{0, 0}));
      f.Close();
    }
  });
  EXPECT_GE(Form->GetWindow().PresentCount(), 2);
}

TEST_F(GameWindow, ZoomKeysStopAtTheDesktopLimitAndAtOne) {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  int step = 0;
  RunWith([&](TGameForm& f) {
    auto& w = f.GetWindow();
    // One key a pass, then its effect is read on the next.
    const uint16_t keys[] = {platform::vk::F3, platform::vk::F3, platform::vk::F3, platform::vk::F2,
                             platform::vk::F2, platform::vk::F2, platform::vk::F2, platform::vk::F2,
                             platform::vk::F2, platform::vk::F2};
    if (step > 0) sizes.push_back({w.ClientWidth(), w.ClientHeight()});
    if (step < 10)
      Key(f, keys[step]);
    else
      f.Close();
    ++step;
  });
  std::vector<std::pair<int32_t, int32_t>> expect = {
      {780, 600}, {936, 720}, {936, 720}, {780, 600}, {624, 480},
      {468, 360}, {312, 240}, {156, 120}, {156, 120}, {156, 120}};
  EXPECT_EQ(sizes, expect);
  std::vector<uint16_t> seen(Log.Keys.begin(), Log.Keys.end());
  EXPECT_EQ(seen.size(), 10u) << "the scene gets every key after the window";
}

TEST_F(GameWindow, PauseKeyTogglesWhenTheSceneAllowsIt) {
  struct Case { bool canPause; int presses; bool paused; } cases[] = {
      {true, 1, true}, {true, 2, false}, {false, 1, false}};
  for (const Case& c : cases) {
    Log = SceneLog();
    Log.FormFile = (Dir / "Form.ini").string();
    Log.CanPause = c.canPause;
    int pressed = 0;
    bool paused = false;
    RunWith([&](TGameForm& f) {
      if (pressed < c.presses) {
        Key(f, 'P');
        ++pressed;
      } else if (f.FrameCount == 3) {
        paused = f.Paused();
        f.Close();
      }
    });
    EXPECT_EQ(paused, c.paused) << c.canPause << " " << c.presses;
    if (c.paused) {
      EXPECT_EQ(Log.PausedTicks, 3) << "paused frames run the paused tick";
      EXPECT_EQ(Log.Ticks, 0);
    } else {
      EXPECT_EQ(Log.Ticks, 3);
    }
  }
}

TEST_F(GameWindow, ResetKeyOpensTheOverlayOnlyWhenTheSceneAllows) {
  for (bool can : {true, false}) {
    Log = SceneLog();
    Log.FormFile = (Dir / "Form.ini").string();
    Log.CanReset = can;
    bool sent = false;
    RunWith([&](TGameForm& f) {
      if (!sent) {
        Key(f, 'R');
        sent = true;
      } else {
        f.Close();
      }
    });
    EXPECT_EQ(Log.Resets, can ? 1 : 0);
  }
}

TEST_F(GameWindow, ClosingSavesBothSettingsAndThePlacement) {
  RunWith([&](TGameForm& f) {
    if (f.FrameCount == 1) CloseButton(f);
  });
  EXPECT_GE(Log.BeforeCloses, 1);
  BasicGameFormConfig c = ReadFormIni(Log.FormFile);
  ASSERT_TRUE(c.Valid) << FormIni();
  EXPECT_EQ(c.ClientWidth, 624);
  EXPECT_EQ(c.ClientHeight, 480);
  EXPECT_FALSE(c.FullScreen);
  EXPECT_EQ(c.FullScreenZoom, 0);
  EXPECT_EQ(c.WindowState, TWindowState::wsNormal);
  EXPECT_EQ(Log.Shutdowns, 1);
  EXPECT_TRUE(Messages.empty());
}

// The close button's close arrives inside the loop, and the end of the loop
// it stopped closes the window again; however the window closes, the scene's
// settings and the placement are saved once, so a disk that takes no save is
// tried once and reported in one line.
TEST_F(GameWindow, EveryWayOfClosingSavesOnceAndAFailedSaveSaysSoOnce) {
  struct Case { const char* how; std::function<void(TGameForm&)> step; bool quitRequest; } cases[] = {
      {"the close button", [](TGameForm& f) { if (f.FrameCount == 2) CloseButton(f); }, false},
      {"a close from outside the scene", [](TGameForm& f) { if (f.FrameCount == 2) f.Close(); }, false},
      {"quit from the game", [](TGameForm& f) { if (f.FrameCount == 2) f.RequestQuit(); }, false},
      {"the scene's quit request", nullptr, true},
      {"the scene's fatal exit", [](TGameForm& f) { if (f.FrameCount == 2) f.FatalErrorExit("a check failed"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string formFile = Log.FormFile;
    Log = SceneLog();
    Log.FormFile = formFile;
    if (c.quitRequest) Log.QuitAtTick = 2;
    Messages.clear();
    std::string said;
    {
      TestDisk disk(TestDisk::kWriteStopsPartWay);
      ::testing::internal::CaptureStderr();
      RunWith(c.step);
      said = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(Form->Closed());
    EXPECT_EQ(Log.BeforeCloses, 1);
    // The fatal exit says why in a line of its own.
    std::string unsaved;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Fatal error: ", 0) != 0) unsaved += line + "\n";
    EXPECT_EQ(unsaved, formFile + " was not saved: No space left on device\n");
    EXPECT_FALSE(fs::exists(formFile));
  }
}

TEST_F(GameWindow, ExceptionInAFrameShowsTheMessageOnceAndSavesNothing) {
  Log.ThrowAtTick = 2;
  Log.ThrowOnShutdown = true;  // a second fault while the scene is torn down
  RunWith(nullptr);
  EXPECT_EQ(Log.Ticks, 2) << "no frame after the fault";
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0],
            "ぽてりと月のかけら 番外編 - ぶりむ来襲 -|エラーが発生しました\r\nアプリケーションを終了します\r\n"
            "まだファイル(.zip)を解凍していない場合には解凍後に再度実行して下さい");
  EXPECT_EQ(Log.BeforeCloses, 0);
  EXPECT_FALSE(fs::exists(Log.FormFile));
  EXPECT_TRUE(Form->ErrorExit);
  EXPECT_EQ(Log.Shutdowns, 1);
}

TEST_F(GameWindow, FailureWhileStartingShowsTheMessageAndRunsNoFrame) {
  Log.ThrowOnCreate = true;
  int passes = 0;
  RunWith([&](TGameForm&) { ++passes; });
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_EQ(passes, 0);
  EXPECT_TRUE(Form->Closed());
  EXPECT_FALSE(fs::exists(Log.FormFile));
}

TEST_F(GameWindow, SceneFatalExitStillSavesTheSettings) {
  RunWith([&](TGameForm& f) {
    if (f.FrameCount == 1) f.FatalErrorExit("a stage's data check failed");
  });
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_GE(Log.BeforeCloses, 1);
  EXPECT_TRUE(ReadFormIni(Log.FormFile).Valid);
  EXPECT_FALSE(Form->ErrorExit);
}

// The fatal ones also say why on standard error, in one line; the message
// keeps its own text.
TEST_F(GameWindow, EveryEndingGivesTheProgramItsStatusAndAFatalOneItsReason) {
  struct Case {
    const char* ending;
    std::function<void(SceneLog&)> arrange;
    std::function<void(TGameForm&)> step;
    int status;
    const char* line;  // on standard error
  } cases[] = {
      {"quit from the game", nullptr, [](TGameForm& f) { if (f.FrameCount == 2) f.RequestQuit(); }, 0, ""},
      {"the close button", nullptr, [](TGameForm& f) { if (f.FrameCount == 2) CloseButton(f); }, 0, ""},
      {"an exception in a frame", [](SceneLog& l) { l.ThrowAtTick = 2; }, nullptr, kFatalExitStatus,
       "Fatal error: broken frame\n"},
      {"the scene's fatal exit", nullptr,
       [](TGameForm& f) { if (f.FrameCount == 2) f.FatalErrorExit("stage index 0: Stage1.map fails\r\nits check"); },
       kFatalExitStatus, "Fatal error: stage index 0: Stage1.map fails  its check\n"},
      {"a failure while starting", [](SceneLog& l) { l.ThrowOnCreate = true; }, nullptr, kFatalExitStatus,
       "Fatal error: no sound device\n"},
      // Memory running out says so, and where the game was.
      {"memory running out in a frame", nullptr,
       [](TGameForm& f) { if (f.FrameCount == 2) throw std::bad_alloc(); }, kFatalExitStatus,
       "Fatal error: the memory ran out during play\n"},
      {"memory running out while starting",
       [](SceneLog& l) {
         l.ThrowOnCreate = true;
         l.MemoryRunsOut = true;
       },
       nullptr, kFatalExitStatus, "Fatal error: the memory ran out while the game started\n"},
      {"memory running out while closing",
       [](SceneLog& l) {
         l.ThrowOnShutdown = true;
         l.MemoryRunsOut = true;
       },
       [](TGameForm& f) { if (f.FrameCount == 2) f.RequestQuit(); }, kFatalExitStatus,
       "Fatal error: the memory ran out while the game closed\n"},
      {"a fault on another thread", nullptr,
       [](TGameForm& f) {
         if (f.FrameCount == 2 && gLog->Ticks == 2)
           std::thread([] {
             try {
               throw std::runtime_error("refill failed");
             } catch (...) {
               platform::ReportThreadFault();
             }
           }).join();
       },
       kFatalExitStatus, "Fatal error: on another thread: refill failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    Log = SceneLog();
    Log.FormFile = (Dir / "Form.ini").string();
    Messages.clear();
    if (c.arrange) c.arrange(Log);
    testing::internal::CaptureStderr();
    RunWith(c.step);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    EXPECT_TRUE(Form->Closed());
    EXPECT_EQ(Form->ExitStatus(), c.status);
    ASSERT_EQ(Messages.size(), c.status == 0 ? 0u : 1u) << "the one fatal message goes with the status";
    if (c.status != 0) {
      EXPECT_EQ(Messages[0], std::string(kApplicationTitle) + "|" + kFatalErrorText);
    }
  }
}

TEST_F(GameWindow, AFaultOnAnotherThreadEndsTheProgramWithTheFatalMessage) {
  RunWith([&](TGameForm& f) {
    // A sound refill or the frame timer fails on its own thread.
    if (f.FrameCount == 2 && Log.Ticks == 2) std::thread([] { platform::ReportThreadFault(); }).join();
  });
  EXPECT_EQ(Log.Ticks, 2) << "no frame after the fault";
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(kFatalErrorText), std::string::npos);
  EXPECT_TRUE(Form->ErrorExit);
  EXPECT_EQ(Log.BeforeCloses, 0) << "nothing is saved";
  EXPECT_EQ(Form->ExitStatus(), kFatalExitStatus);
  EXPECT_FALSE(platform::TakeThreadFault()) << "the window took the report";
}

// While the fatal message is up, a request to end the program ends it at
// once with the fatal status (the message would otherwise wait for OK).
TEST_F(GameWindow, TerminationWhileTheFatalMessageIsUpEndsAtOnceWithTheFatalStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          signal(sig, SIG_DFL);  // however the test was started
          TGameFormOptions o = Options();
          o.ShowMessage = [sig](const std::string&, const std::string&) {
            kill(getpid(), sig);
            // Only a signal that went unanswered gets here.
            for (int i = 0; i < 100; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            _exit(0);
          };
          Step = [](TGameForm& f) {
            if (f.FrameCount == 1) throw std::runtime_error("broken frame");
          };
          TGameForm form(std::move(o));
          form.Run();
          _exit(2);
        },
        ::testing::ExitedWithCode(kFatalExitStatus), "");
  }
}

namespace {
// What the video library does with a signal: it asks the window to close.
extern "C" void AskForAClose(int) {}
}  // namespace

// Once the window has closed, what is left (the scene's teardown, the sound
// device's end, the window's) may wait on a thread, a device or the display;
// the close's request that a signal makes would change nothing then. A
// signal ends the program at once, with the status it was ending with: 0
// after a quit, its settings saved first, and the fatal status after the
// fatal message, nothing saved.
TEST_F(GameWindow, ASignalWhileTheClosedGameEndsEndsItAtOnceWithItsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool fatal;
    int sig;
  } cases[] = {{"SIGTERM after a quit", false, SIGTERM},
               {"SIGINT after a quit", false, SIGINT},
               {"SIGHUP after the fatal message", true, SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          struct sigaction a {};
          a.sa_handler = AskForAClose;
          sigemptyset(&a.sa_mask);
          sigaction(c.sig, &a, nullptr);
          alarm(5);  // a teardown that waits on for ever ends here
          Log.SignalInShutdown = c.sig;
          Log.SavedBeforeTeardown = !c.fatal;
          TGameFormOptions o = Options();
          o.ShowMessage = [](const std::string&, const std::string&) {};
          Step = [&c](TGameForm& f) {
            if (f.FrameCount != 1) return;
            if (c.fatal) throw std::runtime_error("broken frame");
            CloseButton(f);
          };
          TGameForm form(std::move(o));
          form.Run();
          _exit(2);
        },
        ::testing::ExitedWithCode(c.fatal ? kFatalExitStatus : 0), "");
  }
}

TEST_F(GameWindow, QuitFromTheGameAndFromTheSceneCloseTheWindow) {
  RunWith([&](TGameForm& f) {
    if (f.FrameCount == 2) f.RequestQuit();
  });
  EXPECT_TRUE(Form->Closed());
  EXPECT_EQ(Log.Ticks, 2);
  EXPECT_GE(Log.BeforeCloses, 1);

  Log = SceneLog();
  Log.FormFile = (Dir / "Form.ini").string();
  Log.QuitAtTick = 3;
  RunWith(nullptr);
  EXPECT_TRUE(Form->Closed());
  EXPECT_EQ(Log.Ticks, 3);
  EXPECT_LT(Now, 5000u + 200u) << "the scene's quit request ends the loop at once";
}

TEST_F(GameWindow, FullScreenRoundTripThroughTheSavedPlacement) {
  // First run: zoom 5, then full screen, then close.
  int step = 0;
  RunWith([&](TGameForm& f) {
    switch (step++) {
      case 0: Key(f, platform::vk::F3); break;
      case 1: Key(f, platform::vk::F4); break;
      case 2:
        EXPECT_TRUE(f.Borderless());
        EXPECT_EQ(f.GetWindow().ClientWidth(), 1024);
        EXPECT_EQ(f.Zoom(), 6) << "full screen fits the desktop";
        EXPECT_FALSE(f.GetWindow().CursorVisible());
        Key(f, platform::vk::F2);
        break;
      case 3:
        EXPECT_EQ(f.Zoom(), 5);
        EXPECT_EQ(f.ScreenOffset(), (std::pair<int32_t, int32_t>{(1024 - 780) / 2, (768 - 600) / 2}));
        CloseButton(f);
        break;
    }
  });
  BasicGameFormConfig c = ReadFormIni(Log.FormFile);
  ASSERT_TRUE(c.Valid);
  EXPECT_TRUE(c.FullScreen);
  EXPECT_EQ(c.FullScreenZoom, 5);
  EXPECT_EQ(c.ClientWidth, 780) << "the bounds remembered before full screen";
  EXPECT_EQ(c.ClientHeight, 600);
  EXPECT_EQ(c.WindowState, TWindowState::wsMaximized);

  // Second run on a smaller desktop: full screen again, zoom lowered to fit.
  DesktopW = 700;
  DesktopH = 500;
  step = 0;
  RunWith([&](TGameForm& f) {
    if (step++ == 0) {
      EXPECT_TRUE(f.Borderless());
      EXPECT_EQ(f.Zoom(), 4);
      Key(f, platform::vk::Escape);
    } else {
      EXPECT_FALSE(f.Borderless());
      EXPECT_TRUE(f.GetWindow().CursorVisible());
      EXPECT_EQ(f.GetWindow().ClientWidth(), 780);
      EXPECT_EQ(f.GetWindow().ClientHeight(), 600);
      f.Close();
    }
  });
}

TEST_F(GameWindow, StartsCentredAndComesBackToItsSavedPlaceStartAfterStart) {
  TFormBounds seen;
  auto run = [&] {
    RunWith([&](TGameForm& f) {
      seen = {f.GetWindow().Left(), f.GetWindow().Top(), f.GetWindow().ClientWidth(), f.GetWindow().ClientHeight()};
      f.Close();
    });
  };
  run();
  EXPECT_EQ(seen, (TFormBounds{200, 144, 624, 480})) << "centred on the 1024 x 768 desktop at the fitted size";
  std::ofstream(Log.FormFile) << "[ID]\nName=Gelto\n[Form]\nLeft=100\nTop=120\nClientWidth=624\n"
                                 "ClientHeight=480\nFullScreen=0\nFullScreenZoom=0\nWindowState=0\n";
  for (int start = 1; start <= 3; ++start) {
    run();
    EXPECT_EQ(seen, (TFormBounds{100, 120, 624, 480})) << "start " << start;
    BasicGameFormConfig c = ReadFormIni(Log.FormFile);
    EXPECT_EQ(c.Left, 100) << "start " << start;
    EXPECT_EQ(c.Top, 120) << "start " << start;
  }
}

// A saved place partly off the desktop keeps its top-left within the
// desktop less 50; one off it altogether comes whole onto it.
TEST_F(GameWindow, SavedPlacementIsAppliedAndKeptOnTheDesktop) {
  struct Case { int32_t left, top, seenLeft, seenTop; } cases[] = {
      {1000, -300, 1024 - 50, 0},
      {5000, -300, 1024 - 468, 0},
  };
  for (const Case& c : cases) {
    std::ofstream(Log.FormFile, std::ios::trunc)
        << "[ID]\nName=Gelto\n[Form]\nLeft=" << c.left << "\nTop=" << c.top
        << "\nClientWidth=468\nClientHeight=360\nFullScreen=0\nFullScreenZoom=0\nWindowState=0\n";
    RunWith([&](TGameForm& f) {
      EXPECT_EQ(f.Zoom(), 3);
      EXPECT_EQ(f.GetWindow().ClientWidth(), 468);
      EXPECT_EQ(f.GetWindow().Left(), c.seenLeft) << c.left;
      EXPECT_EQ(f.GetWindow().Top(), c.seenTop) << c.left;
      f.Close();
    });
  }
}

TEST_F(GameWindow, EverySavedPositionComesOnTheDesktopAndIsSavedSo) {
  // On the desktop, whatever the number: the window system takes positions
  // in 16 bits and would wrap the others. Off the desktop altogether, the
  // window comes whole onto it. A client of 500 x 480 is no zoomed picture:
  // the window, put on the desktop, is fitted round the zoom-3 picture from
  // its frame's centre.
  struct Case {
    int64_t left, top;
    int32_t clientWidth;
    bool fullScreen;  // closed in full screen: the remembered place is seen and saved
    TFormBounds seen;
  } cases[] = {
      {-100000, -100000, 624, false, {0, 0, 624, 480}},
      {-40000, 40000, 624, false, {0, 288, 624, 480}},
      {40000, -40000, 624, false, {400, 0, 624, 480}},
      {65536 + 100, 65536 + 120, 624, false, {400, 288, 624, 480}},
      {2147483647, 2147483647, 624, false, {400, 288, 624, 480}},
      {-2147483648LL, -2147483648LL, 624, false, {0, 0, 624, 480}},
      {2147483647, -2147483648LL, 500, false, {540, 60, 468, 360}},
      {-2147483648LL, 2147483647, 500, false, {16, 348, 468, 360}},
      {2147483647, -100000, 624, true, {400, 0, 624, 480}},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.left) + "," + std::to_string(c.top) + " client " +
                             std::to_string(c.clientWidth) + (c.fullScreen ? " full screen" : "");
    std::ofstream(Log.FormFile, std::ios::trunc)
        << "[ID]\nName=Gelto\n[Form]\nLeft=" << c.left << "\nTop=" << c.top << "\nClientWidth=" << c.clientWidth
        << "\nClientHeight=480\nFullScreen=" << (c.fullScreen ? 1 : 0) << "\nFullScreenZoom=0\nWindowState=0\n";
    TFormBounds seen;
    RunWith([&](TGameForm& f) {
      if (f.Borderless())
        seen = f.SavedBounds;
      else
        seen = {f.GetWindow().Left(), f.GetWindow().Top(), f.GetWindow().ClientWidth(), f.GetWindow().ClientHeight()};
      f.Close();
    });
    EXPECT_EQ(seen, c.seen) << what;
    BasicGameFormConfig saved = ReadFormIni(Log.FormFile);
    ASSERT_TRUE(saved.Valid) << what;
    EXPECT_EQ(saved.Left, c.seen.Left) << what;
    EXPECT_EQ(saved.Top, c.seen.Top) << what;
  }
}

// Where the display tells no place (Wayland: the window answers 0, 0), the
// close keeps the place "Form.ini" held, as it stands there, or saves the
// desktop centre the window was first put at; the size, the zoom and the
// full screen are saved as elsewhere. (The close saved 0, 0, and the next
// start on X opened in the corner.)
TEST_F(GameWindow, WhereTheDisplayTellsNoPlaceTheSavedPlaceStaysAsItWas) {
  PlaceKnown = false;
  struct Case {
    const char* what;
    const char* form;  // Form.ini's [Form] section from Left to ClientHeight; null: none
    bool fullScreen;
    uint16_t key;  // pressed once before the close
    int32_t left, top, clientWidth, clientHeight, zoom;
  } cases[] = {
      {"F3 from 401,233", "Left=401\nTop=233\nClientWidth=624\nClientHeight=480\n", false, platform::vk::F3, 401, 233,
       780, 600, 0},
      {"F2 in full screen", "Left=401\nTop=233\nClientWidth=624\nClientHeight=480\n", true, platform::vk::F2, 401,
       233, 624, 480, 5},
      {"a place off the desktop", "Left=40000\nTop=-40000\nClientWidth=624\nClientHeight=480\n", false, 0, 40000,
       -40000, 624, 480, 0},
      {"no Form.ini", nullptr, false, 0, 200, 144, 624, 480, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(Log.FormFile, ec);
    if (c.form)
      std::ofstream(Log.FormFile) << "[ID]\nName=Gelto\n[Form]\n" << c.form << "FullScreen=" << (c.fullScreen ? 1 : 0)
                                  << "\nFullScreenZoom=0\nWindowState=0\n";
    int step = 0;
    RunWith([&](TGameForm& f) {
      if (step++ == 0) {
        EXPECT_EQ(f.GetWindow().Left(), 0) << "the window's place is not told";
        if (c.key) Key(f, c.key);
      } else {
        f.Close();
      }
    });
    const BasicGameFormConfig saved = ReadFormIni(Log.FormFile);
    ASSERT_TRUE(saved.Valid);
    EXPECT_EQ(saved.Left, c.left);
    EXPECT_EQ(saved.Top, c.top);
    EXPECT_EQ(saved.ClientWidth, c.clientWidth);
    EXPECT_EQ(saved.ClientHeight, c.clientHeight);
    EXPECT_EQ(saved.FullScreen, c.fullScreen);
    EXPECT_EQ(saved.FullScreenZoom, c.zoom);
  }
}

TEST_F(GameWindow, ClosingMinimizedStoresANormalWindow) {
  RunWith([&](TGameForm& f) {
    f.GetWindow().Minimize();
    f.Close();
  });
  BasicGameFormConfig c = ReadFormIni(Log.FormFile);
  ASSERT_TRUE(c.Valid);
  EXPECT_EQ(c.WindowState, TWindowState::wsNormal);
  EXPECT_FALSE(c.FullScreen);
}

TEST(GameWindowParts, StopLoopBeforeTheTimerExistsIsSafe) {
  // An empty scene, no timer yet: the window's stop must not fail.
  TGameFormOptions o;
  o.Headless = true;
  o.Clock = [] { return 0u; };
  std::vector<std::string> shown;
  o.ShowMessage = [&](const std::string&, const std::string& t) { shown.push_back(t); };
  o.ProgramFolder = fs::temp_directory_path().string();
  TGameForm f(std::move(o));
  f.FreeDevices();
  f.StopLoop();
  testing::internal::CaptureStderr();
  f.FatalErrorExit("first");
  f.FatalErrorExit("second");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal error: first\n") << "the reason, once";
  EXPECT_EQ(shown.size(), 1u) << "the message shows once";
  EXPECT_TRUE(f.Closed());
}

TEST_F(GameWindow, RunsOnTheSystemWindowCodeToo) {
  // The same loop on a real SDL window (the dummy video driver under ctest).
  TGameFormOptions o = Options();
  o.Headless = false;
  Now = 5000;
  Step = [](TGameForm& f) {
    if (f.FrameCount == 3) f.Close();
  };
  try {
    Form = std::make_unique<TGameForm>(std::move(o));
  } catch (...) {
  }
  if (!Form || Form->Closed()) GTEST_SKIP() << "no SDL video here: the window could not open";
  Form->Run();
  EXPECT_EQ(Log.Ticks, 3);
  EXPECT_GE(Form->GetWindow().PresentCount(), 3);
  EXPECT_TRUE(Messages.empty());
}

// The window zoomed out (F2) and dragged, then maximized or minimized by
// the window manager: the placement it had while normal is remembered,
// and the close saves it (a minimized window as a normal one, its zoom
// with none). A close while minimized saved the place and size the window
// had at the start.
TEST_F(GameWindow, MaximizingOrMinimizingRemembersTheLastNormalPlacement) {
  struct Case {
    const char* what;
    WindowEvent::Kind by;
    TWindowState saved;
    int32_t zoom;
  } cases[] = {{"maximized", WindowEvent::Kind::Maximized, TWindowState::wsMaximized, 3},
               {"minimized", WindowEvent::Kind::Minimized, TWindowState::wsNormal, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(Log.FormFile, ec);
    int step = 0;
    TFormBounds saved;
    RunWith([&](TGameForm& f) {
      auto& w = f.GetWindow();
      WindowEvent e;
      switch (step++) {
        case 0:
          Key(f, platform::vk::F2);
          break;
        case 1:  // the user drags the window
          w.SetPosition(40, 30);
          e.Type = WindowEvent::Kind::Moved;
          w.PushEvent(e);
          break;
        case 2:  // the window manager maximizes or minimizes it
          if (c.by == WindowEvent::Kind::Maximized) {
            w.Maximize();
            w.SetPosition(0, 0);
          } else {
            w.Minimize();
          }
          e.Type = c.by;
          w.PushEvent(e);
          break;
        case 3:
          saved = f.SavedBounds;
          f.Close();
          break;
      }
    });
    EXPECT_EQ(saved, (TFormBounds{40, 30, 468, 360}));
    BasicGameFormConfig form = ReadFormIni(Log.FormFile);
    ASSERT_TRUE(form.Valid);
    EXPECT_EQ(form.WindowState, c.saved);
    EXPECT_EQ(form.Left, 40) << "the normal placement is stored";
    EXPECT_EQ(form.Top, 30);
    EXPECT_EQ(form.ClientWidth, 468);
    EXPECT_EQ(form.ClientHeight, 360);
    EXPECT_FALSE(form.FullScreen);
    EXPECT_EQ(form.FullScreenZoom, c.zoom);
  }
}

namespace {
using platform::ScreenArea;
// Two monitors of 1280 x 1024 side by side and one above the other, as most
// players with two have them; and two of unlike sizes each way.
const std::vector<ScreenArea> kSideBySide = {{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}};
const std::vector<ScreenArea> kOneAboveTheOther = {{0, 0, 1280, 1024}, {0, 1024, 1280, 1024}};
const std::vector<ScreenArea> kUnlikeSideBySide = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1200}};
const std::vector<ScreenArea> kUnlikeOneAboveTheOther = {{0, 0, 1280, 1024}, {0, 1024, 1920, 1200}};

std::string Named(const std::vector<ScreenArea>& monitors) {
  std::string s;
  for (const ScreenArea& m : monitors)
    s += (s.empty() ? "" : " + ") + std::to_string(m.Width) + " x " + std::to_string(m.Height) + " at " +
         std::to_string(m.Left) + "," + std::to_string(m.Top);
  return s;
}
}  // namespace

// On two monitors a window saved on either opens where it was left, and is
// saved there again; one saved partly before them comes back within the
// desktop of both, and one that no monitor would show (beyond every
// monitor, or where monitors of unlike sizes leave a corner) whole on the
// nearest.
TEST_F(GameWindow, OnTwoMonitorsASavedWindowOpensWhereItWasLeft) {
  struct Case {
    const std::vector<ScreenArea>* monitors;
    int64_t left, top;
    int32_t seenLeft, seenTop;
  } cases[] = {
      {&kSideBySide, 333, 222, 333, 222},
      {&kSideBySide, 1681, 233, 1681, 233},
      {&kSideBySide, 1230, 233, 1230, 233},  // across the seam, as the player left it
      {&kSideBySide, 5000, 3000, 1936, 544},
      {&kSideBySide, -300, -300, 0, 0},
      {&kOneAboveTheOther, 401, 1257, 401, 1257},
      {&kOneAboveTheOther, 5000, 3000, 656, 1568},
      {&kUnlikeSideBySide, 2900, 1100, 2900, 1100},
      {&kUnlikeSideBySide, 9999, 9999, 2576, 720},
      // Under the smaller monitor, where neither shows it: onto the nearest.
      {&kUnlikeSideBySide, 100, 1100, 100, 544},
  };
  for (const Case& c : cases) {
    const std::string what = Named(*c.monitors) + ", saved at " + std::to_string(c.left) + "," + std::to_string(c.top);
    Monitors = *c.monitors;
    WriteFormIni(c.left, c.top);
    int32_t x = -1, y = -1;
    RunWith([&](TGameForm& f) {
      x = f.GetWindow().Left();
      y = f.GetWindow().Top();
      f.Close();
    });
    EXPECT_EQ(x, c.seenLeft) << what;
    EXPECT_EQ(y, c.seenTop) << what;
    const BasicGameFormConfig saved = ReadFormIni(Log.FormFile);
    EXPECT_EQ(saved.Left, c.seenLeft) << what << ": saved";
    EXPECT_EQ(saved.Top, c.seenTop) << what << ": saved";
  }
}

// F4 covers the monitor the window stands on (most of it), with that
// monitor's zoom; F4 again puts the window back where it stood. The zoom
// limit of the window is its monitor's too: F3 stops there.
TEST_F(GameWindow, OnTwoMonitorsFullScreenCoversTheMonitorTheWindowStandsOn) {
  struct Case {
    const std::vector<ScreenArea>* monitors;
    int32_t left, top;
    int monitor;    // the one it stands on
    int32_t zoom;   // its full-screen zoom and the zoom limit there
  } cases[] = {
      {&kUnlikeSideBySide, 333, 222, 0, 8},
      {&kUnlikeSideBySide, 1681, 233, 1, 10},
      {&kUnlikeSideBySide, 1000, 233, 1, 10},  // 344 of its 624 columns on the second
      {&kUnlikeSideBySide, 1100, 233, 1, 10},
      {&kUnlikeOneAboveTheOther, 333, 222, 0, 8},
      {&kUnlikeOneAboveTheOther, 401, 1257, 1, 10},
      {&kUnlikeOneAboveTheOther, 401, 800, 1, 10},  // 256 of its 480 rows on the second
  };
  for (const Case& c : cases) {
    const std::string what = Named(*c.monitors) + ", at " + std::to_string(c.left) + "," + std::to_string(c.top);
    Monitors = *c.monitors;
    WriteFormIni(c.left, c.top);
    const ScreenArea& own = (*c.monitors)[static_cast<size_t>(c.monitor)];
    int step = 0;
    int32_t limit = 0, fullZoom = 0, backLeft = -1, backTop = -1;
    ScreenArea covered;
    TFormBounds full;
    RunWith([&](TGameForm& f) {
      auto& w = f.GetWindow();
      switch (step++) {
        case 0:
          limit = f.MaxZoom;
          Key(f, platform::vk::F4);
          break;
        case 1:
          covered = w.Monitor();
          full = {0, 0, w.ClientWidth(), w.ClientHeight()};
          fullZoom = f.Zoom();
          Key(f, platform::vk::F4);
          break;
        default:
          backLeft = w.Left();
          backTop = w.Top();
          f.Close();
          break;
      }
    });
    EXPECT_EQ(limit, c.zoom) << what << ": the zoom limit of the window";
    EXPECT_EQ(covered, own) << what << ": the monitor covered";
    EXPECT_EQ(full.ClientWidth, own.Width) << what;
    EXPECT_EQ(full.ClientHeight, own.Height) << what;
    EXPECT_EQ(fullZoom, c.zoom) << what << ": the full-screen zoom";
    EXPECT_EQ(backLeft, c.left) << what << ": back out of full screen";
    EXPECT_EQ(backTop, c.top) << what << ": back out of full screen";
  }
}

// The first start (no "Form.ini") centres the window on the first monitor,
// not on the seam between the two; F3 keeps the window's middle, and keeps
// it whole on its monitor where it fits there: grown beside the seam, or at
// the desktop's edge, it stays on its side; F2 puts it back where it stood.
TEST_F(GameWindow, OnTwoMonitorsTheWindowStartsOnOneAndTheZoomKeysKeepItThere) {
  for (const auto* monitors : {&kSideBySide, &kOneAboveTheOther}) {
    Monitors = *monitors;
    std::error_code ec;
    fs::remove(Log.FormFile, ec);
    TFormBounds seen;
    RunWith([&](TGameForm& f) {
      seen = {f.GetWindow().Left(), f.GetWindow().Top(), f.GetWindow().ClientWidth(), f.GetWindow().ClientHeight()};
      f.Close();
    });
    EXPECT_EQ(seen, (TFormBounds{328, 272, 624, 480})) << Named(*monitors) << ": the first start";
  }
  struct Case {
    const std::vector<ScreenArea>* monitors;
    int32_t left, top;
    TFormBounds f3, f2;
  } cases[] = {
      // The middle kept, on one monitor.
      {&kSideBySide, 1681, 233, {1603, 173, 780, 600}, {1681, 233, 624, 480}},
      // Beside the seam: grown, it stays on its side; shrunk, it is back.
      {&kSideBySide, 1300, 233, {1280, 173, 780, 600}, {1300, 233, 624, 480}},
      {&kSideBySide, 640, 233, {500, 173, 780, 600}, {640, 233, 624, 480}},
      {&kOneAboveTheOther, 401, 1040, {323, 1024, 780, 600}, {401, 1040, 624, 480}},
      {&kOneAboveTheOther, 401, 540, {323, 424, 780, 600}, {401, 540, 624, 480}},
      // At the desktop's own edge: whole on the monitor all the same.
      {&kSideBySide, 2000, 233, {1780, 173, 780, 600}, {2000, 233, 624, 480}},
  };
  for (const Case& c : cases) {
    const std::string what = Named(*c.monitors) + ", at " + std::to_string(c.left) + "," + std::to_string(c.top);
    Monitors = *c.monitors;
    WriteFormIni(c.left, c.top);
    int step = 0;
    TFormBounds f3, f2;
    RunWith([&](TGameForm& f) {
      auto& w = f.GetWindow();
      const TFormBounds now{w.Left(), w.Top(), w.ClientWidth(), w.ClientHeight()};
      switch (step++) {
        case 0: Key(f, platform::vk::F3); break;
        case 1: f3 = now; Key(f, platform::vk::F2); break;
        default: f2 = now; f.Close(); break;
      }
    });
    EXPECT_EQ(f3, c.f3) << what << ": F3";
    EXPECT_EQ(f2, c.f2) << what << ": F2";
  }
}

// A window saved on a monitor that has gone opens whole on the one there is,
// and stays whole as its manager puts the frame round it once it shows (a
// frame of 2 x 23, openbox's, that the window did not have as it was
// placed); a place the player gives it after the first seconds is its own.
TEST_F(GameWindow, ASavedPlaceOnAMonitorThatHasGoneOpensWholeAndStaysSoWithItsFrame) {
  struct Case {
    const char* what;
    int32_t left, top;
    ScreenArea opened, framed;  // outer, as placed and once framed
  } cases[] = {
      {"the right of two side by side", 1580, 200, {656, 200, 624, 480}, {654, 200, 626, 503}},
      {"the lower of one above the other", 300, 1300, {300, 544, 624, 480}, {300, 521, 626, 503}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Monitors = {{0, 0, 1280, 1024}};
    WriteFormIni(c.left, c.top);
    ScreenArea opened, framed, left;
    RunWith([&](TGameForm& f) {
      auto& w = f.GetWindow();
      const ScreenArea now{w.Left(), w.Top(), w.OuterWidth(), w.OuterHeight()};
      if (f.FrameCount == 0 && opened.Width == 0) {
        opened = now;
        w.SetHeadlessFrame(2, 23);
      } else if (f.FrameCount == 5 && framed.Width == 0) {
        framed = now;
      } else if (f.FrameCount == 120 && left.Width == 0) {
        // The player drags it partly off the monitor.
        w.SetPosition(1200, 900);
        WindowEvent e;
        e.Type = WindowEvent::Kind::Moved;
        w.PushEvent(e);
        left = {1, 1, 1, 1};
      } else if (f.FrameCount == 130) {
        left = now;
        f.Close();
      }
    });
    EXPECT_EQ(opened, c.opened) << "as it opens";
    EXPECT_EQ(framed, c.framed) << "once framed";
    EXPECT_EQ(left, (ScreenArea{1200, 900, 626, 503})) << "where the player left it";
  }
}

// Out of full screen the window comes back where it stood, kept on the
// monitors there are then by its outer size, its frame included (16 x 38):
// one left on a monitor that went away during full screen comes whole onto
// the other, and is saved there.
TEST_F(GameWindow, BackFromFullScreenTheWindowComesWholeWithItsFrameOntoTheMonitorsThereAre) {
  Monitors = kSideBySide;
  WriteFormIni(1681, 233);
  int step = 0;
  ScreenArea back;
  RunWith([&](TGameForm& f) {
    auto& w = f.GetWindow();
    switch (step++) {
      case 0:
        w.SetHeadlessFrame(16, 38);
        Key(f, platform::vk::F4);
        break;
      case 1:
        ASSERT_TRUE(f.Borderless());
        w.SetHeadlessMonitors({{0, 0, 1280, 1024}});
        Key(f, platform::vk::F4);
        break;
      default:
        back = {w.Left(), w.Top(), w.OuterWidth(), w.OuterHeight()};
        f.Close();
        break;
    }
  });
  EXPECT_EQ(back, (ScreenArea{1280 - 640, 233, 640, 518}));
  const BasicGameFormConfig saved = ReadFormIni(Log.FormFile);
  EXPECT_EQ(saved.Left, 640);
  EXPECT_EQ(saved.Top, 233);
}

// Full screen on the second of two monitors, and that monitor gone (the
// display tells of it): the window covers the one left, 1024 x 768, with
// the picture at the zoom that fits it (6, not the gone one's 8), centred;
// out of full screen it comes back whole on it. It covered the gone one.
TEST_F(GameWindow, AFullScreenWhoseMonitorGoesCoversTheOneLeftWithThePictureFittedToIt) {
  Monitors = {{0, 0, 1024, 768}, {1024, 0, 1280, 1024}};
  WriteFormIni(1024 + 401, 233);
  int step = 0;
  int32_t zoomBefore = 0, zoomAfter = 0;
  ScreenArea coveredBefore, coveredAfter, clientAfter, back;
  std::pair<int32_t, int32_t> offset{-1, -1};
  RunWith([&](TGameForm& f) {
    auto& w = f.GetWindow();
    if (step == 0) {
      Key(f, platform::vk::F4);
    } else if (step == 1) {
      ASSERT_TRUE(f.Borderless());
      coveredBefore = w.Monitor();
      zoomBefore = f.Zoom();
      w.SetHeadlessMonitors({{0, 0, 1024, 768}});
      WindowEvent e;
      e.Type = WindowEvent::Kind::MonitorsChanged;
      w.PushEvent(e);
    } else if (coveredAfter == ScreenArea{}) {
      // The frames that follow look at the monitors.
      if (w.Monitor() == coveredBefore && step < 1000) {
        ++step;
        return;
      }
      coveredAfter = w.Monitor();
      clientAfter = {0, 0, w.ClientWidth(), w.ClientHeight()};
      zoomAfter = f.Zoom();
      offset = f.ScreenOffset();
      Key(f, platform::vk::F4);
    } else if (f.Borderless() && step < 2000) {
      ++step;
      return;
    } else {
      back = {w.Left(), w.Top(), w.OuterWidth(), w.OuterHeight()};
      f.Close();
    }
    ++step;
  });
  EXPECT_EQ(coveredBefore, (ScreenArea{1024, 0, 1280, 1024}));
  EXPECT_EQ(zoomBefore, 8);
  EXPECT_EQ(coveredAfter, (ScreenArea{0, 0, 1024, 768})) << "full screen covers the monitor left";
  EXPECT_EQ(clientAfter, (ScreenArea{0, 0, 1024, 768}));
  EXPECT_EQ(zoomAfter, 6) << "the zoom that fits the monitor left";
  EXPECT_EQ(offset, (std::pair<int32_t, int32_t>{(1024 - 936) / 2, (768 - 720) / 2})) << "the picture whole";
  EXPECT_EQ(back, (ScreenArea{1024 - 624, 233, 624, 480})) << "out of full screen, whole on the monitor left";
}

// A full screen the manager keeps smaller than its monitor (1024 x 700 of
// 1024 x 768: a dock's strip kept clear) has the picture that fits it: the
// zoom limit is the cover's, and F3 stops there.
TEST_F(GameWindow, AFullScreenHeldSmallerThanItsMonitorHasAPictureThatFitsIt) {
  int step = 0;
  int32_t zoomIn = 0, zoomAfterF3 = 0, clientH = 0;
  std::pair<int32_t, int32_t> offset{-1, -1};
  RunWith([&](TGameForm& f) {
    switch (step++) {
      case 0:
        f.GetWindow().SetHeadlessFullScreenLimit(1024, 700);
        Key(f, platform::vk::F4);
        break;
      case 1:
        clientH = f.GetWindow().ClientHeight();
        zoomIn = f.Zoom();
        Key(f, platform::vk::F3);
        break;
      default:
        zoomAfterF3 = f.Zoom();
        offset = f.ScreenOffset();
        f.Close();
        break;
    }
  });
  EXPECT_EQ(clientH, 700);
  EXPECT_EQ(zoomIn, 5) << "the zoom that fits 1024 x 700";
  EXPECT_EQ(zoomAfterF3, 5) << "F3 stops at the cover's limit";
  EXPECT_EQ(offset, (std::pair<int32_t, int32_t>{(1024 - 780) / 2, (700 - 600) / 2})) << "the picture whole";
}
