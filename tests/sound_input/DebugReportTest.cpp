/*
 * Tests how the sound and input components report errors: as numbered lines in a log file, as
 * exceptions, or by ending the process. The options set on a component choose which of these
 * happen, and the free check functions obey them although no component is passed in, so the two
 * share state. The log folder is shared in the same way, so a test points it at a temporary
 * directory before the first report and resets it at the end.
 */
#include <gtest/gtest.h>

#include "SoundFixtures.h"
#include "platform/Cp932.h"
#include "framework/TextFormat.h"
#include "sound_input/DebugReport.h"

namespace {
// Converts the whole file to UTF-8 so that it can be compared with the UTF-8 literals here.
std::string ReadLog(const std::string& path) {
  auto b = fixtures::ReadFile(path);
  return platform::Cp932ToUtf8(std::string(b.begin(), b.end()));
}
}  // namespace

TEST(DebugReport, TheFirstReportOfARunStartsTheLogAndLinesAreNumbered) {
  fixtures::TempDir dir;
  SetDebugLogFolder(dir.Path());
  // An earlier log: its text must be gone after the first report, while the second report is
  // appended.
  dir.Write("test.debug", {'o', 'l', 'd', '\r', '\n'});
  TDebugLog log("test.debug");
  WriteDebugLine(log, "一次バッファの作成に失敗しました");
  WriteDebugLine(log, "two");
  EXPECT_EQ(ReadLog(dir.File("test.debug")), "debug#00001 ... 一次バッファの作成に失敗しました\r\ndebug#00002 ... two\r\n");
  // The log text is CP932.
  auto raw = fixtures::ReadFile(dir.File("test.debug"));
  // The prefix "debug#00001 ... " is 6 + 5 + 5 = 16 bytes, so the first character of the message
  // is the two bytes at 16 and 17.
  EXPECT_EQ(std::string(raw.begin() + 16, raw.begin() + 18), platform::Utf8ToCp932("一"));
  SetDebugLogFolder("");
}

TEST(DebugReport, ResultChecksAddTheErrorCode) {
  fixtures::TempDir dir;
  SetDebugLogFolder(dir.Path());
  TDDSD sound;
  sound.SetDebugOption(dsoDebugMessage | dsoExceptOnError);
  // Zero means success, so this neither throws nor logs.
  DDSDCheckResult(0, "never");
  try {
    DDSDCheckResult(0x88780078, "DirectSoundBufferのロックに失敗しました");
    FAIL() << "no exception";
  } catch (const EDDSD& e) {
    EXPECT_EQ(std::string(e.what()), "DirectSoundBufferのロックに失敗しました(Error Code(88780078))");
  }
  std::string log = ReadLog(dir.File("ddsd.debug"));
  EXPECT_NE(log.find(" ... DirectSoundBufferのロックに失敗しました(Error Code(88780078))\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("never"), std::string::npos);

  TDDIDEX input;
  input.AutoInitialize = false;
  input.SetDebugOption(dioDebugMessage | dioExceptOnError);
  EXPECT_THROW(DDIDCheckResult(5, "DirectInputの作成に失敗しました"), EDDID);
  EXPECT_NE(ReadLog(dir.File("ddid.debug")).find("DirectInputの作成に失敗しました(Error Code(5))\r\n"), std::string::npos);
  input.SetDebugOption(dioDebugMessage);
  DDIDReportError("quiet");  // a report alone never ends the program
  SetDebugLogFolder("");
}

TEST(DebugReport, AnInvalidChannelIsReportedWithTheRange) {
  TDDSD sound;
  sound.ChannelCount = 4;
  sound.Device = TDDSDDevice::Manual;
  sound.SetDebugOption(dsoExceptOnError);
  sound.Loaded();
  EXPECT_NE(sound.GetChannel(3), nullptr);
  // With four channels, 4 is the first index past the end and -1 the first below it; the message
  // gives the last valid index, 3.
  for (int bad : {4, -1}) {
    try {
      sound.GetChannel(bad);
      FAIL() << bad;
    } catch (const EDDSD& e) {
      EXPECT_EQ(std::string(e.what()), Format("チャンネル番号%dは無効です、0～3の範囲で指定してください", {bad}));
    }
  }
  // With no option set, the same bad index just yields null.
  sound.SetDebugOption(0);
  EXPECT_EQ(sound.GetChannel(4), nullptr);
}

TEST(DebugReport, NoChannelsGiveAWorkingSilentComponent) {
  TDDSD sound;
  sound.ChannelCount = 0;
  sound.Device = TDDSDDevice::Manual;
  sound.SetDebugOption(0);
  sound.Loaded();
  EXPECT_TRUE(sound.DevicePresent());
  EXPECT_EQ(sound.GetChannel(0), nullptr);
  TDDIDEX input;
  input.AutoInitialize = false;
  TZaruVU z(input, sound, "Sound", "Bin");
  EXPECT_EQ(z.SlotCount(), 0);
  EXPECT_EQ(z.LoadSoundNoGroup("x", "x.wav", 1), -1);
}

using DebugReportDeathTest = ::testing::Test;

TEST_F(DebugReportDeathTest, HaltOnErrorEndsTheProgramAtOnce) {
  // In this style the child process runs the test again from its start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TDDSD sound;
        sound.SetDebugOption(dsoHaltOnError);
        DDSDCheckResult(0x80070057, "サウンドバッファの作成に失敗しました");
      },
      ::testing::ExitedWithCode(1), "Error Code\\(80070057\\)");
  // No option is set here, so a new component's defaults must already end the program.
  EXPECT_EXIT(
      {
        TDDSD sound;
        sound.ChannelCount = 2;
        sound.Device = TDDSDDevice::None;
        sound.Loaded();
        sound.GetChannel(2);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        TDDIDEX input;
        input.AutoInitialize = false;
        input.SetDebugOption(dioHaltOnError);
        DDIDCheckResult(1, "x");
      },
      ::testing::ExitedWithCode(1), "");
}
