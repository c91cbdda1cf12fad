// The game window with the real game scene, headless on a fake clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/BasicGameFormUnit.h"
#include "game/GeltoOsara.h"
#include "platform/Window.h"

namespace fs = std::filesystem;

// Plays the game from a throwaway copy of its data: each pass of the form's loop moves the fake
// clock one step and ticks the timer by hand, until a queued close request ends the run and the
// placement file is read back.
TEST(GameSceneWindow, RunsTheTitleForAFewSecondsAndClosesSavingThePlacement) {
  fs::path dir = fs::temp_directory_path() / ("gelto_scene_window_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::error_code ec;
  fs::copy(fs::path(GELTO_BIN_DIR) / "Data", dir / "Data", fs::copy_options::recursive, ec);
  if (ec) GTEST_SKIP() << "the game data is not built: " << ec.message();
  fs::copy(fs::path(GELTO_BIN_DIR) / "Sound", dir / "Sound", fs::copy_options::recursive, ec);
  // Gone before the run, so the "Form.ini" read at the end can only be one this run wrote.
  fs::remove(dir / "Data" / "Form.ini", ec);

  uint32_t now = 1000;
  std::vector<std::string> messages;
  TGameFormOptions o;
  o.Headless = true;
  o.ProgramFolder = dir.string();
  o.Clock = [&] { return now; };
  o.ShowMessage = [&](const std::string&, const std::string& t) { messages.push_back(t); };
  o.Scene = GameSceneClassOf<TGeltoOsara>();
  o.EachPass = [&](TGameForm& f) {
    ++now;
    f.Timer()->TimerTick();
    if (f.FrameCount == 90) {  // three seconds of title
      platform::WindowEvent e;
      e.Type = platform::WindowEvent::Kind::KeyDown;
      e.Key = platform::vk::F2;
      f.GetWindow().PushEvent(e);
      e.Type = platform::WindowEvent::Kind::Close;
      f.GetWindow().PushEvent(e);
    }
    // A way out if frame 90 never comes: from 1000 the clock passes 60000 on pass 59,001, Run can
    // return, and the check on now fails instead of the test hanging.
    if (now > 60000 && !f.Closed()) f.Close();
  };
  {
    TGameForm form(std::move(o));
    EXPECT_EQ(form.GetWindow().Title(), "ぽてりと月のかけら 番外編 - ぶりむ来襲 -");
    form.Run();
    EXPECT_GE(form.FrameCount, 90);
    EXPECT_LT(now, 60000u) << "the close request ended the run";
  }
  // front() is evaluated only when the expectation fails, so never on an empty list.
  EXPECT_TRUE(messages.empty()) << messages.front();
  BasicGameFormConfig c = ReadFormIni((dir / "Data" / "Form.ini").string());
  EXPECT_TRUE(c.Valid);
  EXPECT_EQ(c.ClientWidth, 468);
  EXPECT_EQ(c.ClientHeight, 360);
  fs::remove_all(dir);
}
