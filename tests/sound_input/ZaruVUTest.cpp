/*
 * Exercises the sound manager TZaruVU, which keeps named sounds in numbered slots, one for each
 * copy of a sound. Tests load WAV files from a temporary folder, then follow slot numbers, playing
 * state and group release through the return values, where -1 means none. ManualSound moves time
 * on only when a test runs it, so sounds started in between stay playing and the choice of copy is
 * predictable. Failed loads, a full slot table and a missing device are covered too, since callers
 * get ordinary return values in those cases.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SoundFixtures.h"
#include "platform/Paths.h"

using fixtures::ManualSound;

namespace {
// A sound folder with a few WAV effects.
class Manager : public ::testing::Test {
 protected:
  // Runs before each test on a fresh fixture object, so files that one test adds to the folder do
  // not reach another.
  void SetUp() override {
    // Half a second of a tone: long enough to stay playing while nothing advances.
    auto half = fixtures::Samples16(fixtures::Blip(22050, 0.5, 440, 8000));
    dir.Write("hopper.wav", fixtures::MakeWav(1, 22050, 16, half));
    dir.Write("jump.wav", fixtures::MakeWav(1, 22050, 16, half));
    dir.Write("splash.wav", fixtures::MakeWav(1, 22050, 16, half));
    // Four samples at 44100 Hz last under a tenth of a millisecond, so even a very short run
    // finishes this sound.
    dir.Write("short.wav", fixtures::MakeWav(1, 44100, 16, fixtures::Samples16({100, 100, 100, 100})));
  }
  // Only builds the path; the file need not exist, which the tests for missing files depend on.
  std::string F(const std::string& name) { return dir.File(name); }
  fixtures::TempDir dir;
};
}  // namespace

TEST_F(Manager, CopiesTakeTheLowestFreeSlotsAndALoadedNameIsKept) {
  ManualSound ms;
  TZaruVU& z = *ms.zaru;
  EXPECT_EQ(z.SlotCount(), 8);
  EXPECT_EQ(z.LoadSound("hopper", F("hopper.wav"), 2, -300, "STAGE"), 0);
  // The name alone decides: the other file, the five copies, the volume and the group are all
  // ignored, and the first slot of the existing sound comes back.
  EXPECT_EQ(z.LoadSound("hopper", F("jump.wav"), 5, 0, "BGM"), 0);
  struct Expect {
    int slot, instance;
    // Only the copy with instance 0 has First and Loaded set, so Loaded being false on a later
    // copy does not mean that its load failed.
    bool first, loaded;
  } expect[] = {{0, 0, true, true}, {1, 1, false, false}};
  for (const Expect& e : expect) {
    TZaruVUSoundChannel& s = *z.Slots(e.slot);
    EXPECT_EQ(s.Name, "hopper");
    EXPECT_EQ(s.Instance, e.instance);
    EXPECT_EQ(s.First, e.first);
    EXPECT_EQ(s.Loaded, e.loaded);
    EXPECT_EQ(s.Copies, 2);
    EXPECT_EQ(s.Group, "STAGE");
    EXPECT_EQ(s.ChannelIndex, e.slot);
    EXPECT_EQ(ms.sound.GetChannel(e.slot)->Volume, -300);
  }
  EXPECT_TRUE(z.Slots(2)->Name.empty());
  EXPECT_EQ(z.FindCopy("hopper", 1), 1);
  // Instances count from 0, so two copies end at instance 1.
  EXPECT_EQ(z.FindCopy("hopper", 2), -1);
  // Forced: loaded again into further slots.
  EXPECT_EQ(z.LoadSoundEx("hopper", F("hopper.wav"), 1, 0, "", true), 2);
}

TEST_F(Manager, BusyCopiesAreRestartedLeastOftenFirst) {
  ManualSound ms;
  TZaruVU& z = *ms.zaru;
  z.LoadSound("hopper", F("hopper.wav"), 2, 0, "STAGE");
  // Idle copies are used first, in slot order, and starting them does not count as a restart.
  EXPECT_EQ(z.PlaySound("hopper"), 0);
  EXPECT_EQ(z.PlaySound("hopper"), 1);
  struct Step {
    int slot, count;
  } steps[] = {{0, 1}, {1, 1}, {0, 2}, {1, 2}};
  // Both copies are busy from here on. Counts go from 0, 0 to 1, 0, then 1, 1; the tie falls to
  // the lower slot, giving 2, 1, and then 2, 2.
  for (const Step& s : steps) {
    EXPECT_EQ(z.PlaySound("hopper"), s.slot);
    EXPECT_EQ(z.Slots(s.slot)->RestartCount, s.count);
  }
  // A copy that has finished is taken before any playing copy, its count reset.
  z.Slots(1)->Stop();
  EXPECT_EQ(z.Slots(1)->RestartCount, 0);
  // Stopping the channel directly, without the slot's own Stop, leaves the 7 in place, as when a
  // sound ends by itself. Slot 1 must then win although its count is higher than the 2 of slot 0.
  z.Slots(1)->RestartCount = 7;
  ms.sound.GetChannel(1)->Stop();
  EXPECT_EQ(z.PlaySound("hopper"), 1);
  EXPECT_EQ(z.Slots(1)->RestartCount, 0);
  // The result is a slot number, not a flag: 0 means that slot 0 is playing.
  EXPECT_EQ(z.IsPlaying("hopper"), 0);
}

TEST_F(Manager, PlayOnceEndsAndLoopGoesOn) {
  ManualSound ms;
  TZaruVU& z = *ms.zaru;
  z.LoadSoundNoGroup("short", F("short.wav"), 1);
  z.LoadSoundNoGroup("jump", F("jump.wav"), 1);
  EXPECT_EQ(z.PlaySound("short"), 0);
  EXPECT_EQ(z.PlayLoop("jump"), 1);
  EXPECT_EQ(z.IsPlaying("short"), 0);
  ms.Run(10);
  EXPECT_EQ(z.IsPlaying("short"), -1);
  // Two seconds is four times the length of the tone, so only a looping sound can still be
  // playing.
  ms.RunSeconds(2);
  EXPECT_EQ(z.IsPlaying("jump"), 1);
  z.StopSound("jump");
  EXPECT_EQ(z.IsPlaying("jump"), -1);
  z.PlayLoop("jump");
  z.PlayLoop("short");
  z.StopAll();
  EXPECT_EQ(z.IsPlaying("jump"), -1);
  EXPECT_EQ(z.IsPlaying("short"), -1);
}

TEST_F(Manager, GroupsAreReleasedTogetherAndTheirSlotsReused) {
  ManualSound ms;
  TZaruVU& z = *ms.zaru;
  z.LoadSoundNoGroup("jump", F("jump.wav"), 1);          // 0
  z.LoadSound("hopper", F("hopper.wav"), 2, 0, "STAGE");  // 1, 2
  z.LoadSound("bgm", F("splash.wav"), 1, -200, "BGM");    // 3
  z.LoadSound("splash", F("splash.wav"), 1, 0, "STAGE");  // 4
  z.PlaySound("hopper");
  // Frees slots 1, 2 and 4, two of them while playing. Slot 3 stays although it uses the same file
  // as slot 4, because the group decides and not the file.
  z.UnloadGroup("STAGE");
  std::vector<std::string> names;
  for (int i = 0; i < z.SlotCount(); ++i) names.push_back(z.Slots(i)->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"jump", "", "", "bgm", "", "", "", ""}));
  EXPECT_EQ(z.IsPlaying("hopper"), -1);
  EXPECT_EQ(z.FindSound("hopper"), -1);
  TZaruVUSoundChannel& freed = *z.Slots(1);
  EXPECT_EQ(freed.SlotIndex, -1);
  EXPECT_EQ(freed.ChannelIndex, -1);
  EXPECT_EQ(freed.Wave, nullptr);
  EXPECT_EQ(ms.sound.GetChannel(1)->Buffer(), nullptr);
  // The freed slots are reused from the lowest index.
  EXPECT_EQ(z.LoadSound("splash", F("splash.wav"), 3, 0, "STAGE"), 1);
  EXPECT_EQ(z.FindCopy("splash", 1), 2);
  EXPECT_EQ(z.FindCopy("splash", 2), 4);
  z.UnloadSound("splash");
  EXPECT_EQ(z.FindSound("splash"), -1);
  z.UnloadAll();
  // No buffer may be left in the mixer once every sound is unloaded.
  EXPECT_EQ(ms.sound.Mixer()->BufferCount(), 0u);
}

TEST_F(Manager, WhenTheSlotsRunOutOnlyTheCopiesThatFoundOneStay) {
  // Three channels give three slots: the first sound takes 0 and 1, the second gets one of its
  // four copies, and the third gets none.
  ManualSound ms(3);
  TZaruVU& z = *ms.zaru;
  EXPECT_EQ(z.LoadSound("jump", F("jump.wav"), 2, 0, ""), 0);
  EXPECT_EQ(z.LoadSound("hopper", F("hopper.wav"), 4, 0, ""), 2);
  EXPECT_EQ(z.LoadSound("splash", F("splash.wav"), 1, 0, ""), -1);
  EXPECT_EQ(z.FindCopy("hopper", 0), 2);
  EXPECT_EQ(z.FindCopy("hopper", 1), -1);
  EXPECT_EQ(z.PlaySound("hopper"), 2);
}

TEST_F(Manager, MissingAndDamagedFilesGiveSilentSlots) {
  // Three channels, which the WAV reader refuses.
  dir.Write("broken.wav", fixtures::MakeWav(3, 22050, 16, {1, 2, 3, 4, 5, 6}));
  dir.Write("odd.mp3", {1, 2, 3});
  // A sound file past the largest the game reads, and one that never ends.
  fixtures::WriteSized(dir, "huge.wav", fixtures::MakeWav(1, 22050, 16, {1, 0}), kMaxSoundFileBytes + 1);
  // A read that waits for the end of this file would never return, so the loader has to stop by
  // itself.
  std::filesystem::create_symlink("/dev/zero", F("endless.wav"));
  for (const char* file : {"nothing.wav", "broken.wav", "odd.mp3", "huge.wav", "endless.wav"}) {
    ManualSound ms;
    TZaruVU& z = *ms.zaru;
    // A failed load still claims the slot under its name, so callers get a normal index and
    // PlaySound returns it, though nothing sounds.
    EXPECT_EQ(z.LoadSound("x", F(file), 2, 0, "STAGE"), 0) << file;
    TZaruVUSoundChannel& s = *z.Slots(0);
    EXPECT_EQ(s.Name, "x");
    EXPECT_FALSE(s.Loaded);
    EXPECT_EQ(s.ChannelIndex, -1);
    EXPECT_EQ(z.PlaySound("x"), 0);
    EXPECT_EQ(z.IsPlaying("x"), -1);
    // A later load of the name gives the slot again without trying once more.
    dir.Write("nothing.wav", fixtures::MakeWav(1, 22050, 16, {1, 0}));
    EXPECT_EQ(z.LoadSound("x", F("nothing.wav"), 1, 0, ""), 0);
    EXPECT_FALSE(z.Slots(0)->Loaded);
    std::filesystem::remove(F("nothing.wav"));
    // The slot still belongs to the group of the first load; the later load with another group did
    // not move it.
    z.UnloadGroup("STAGE");
    EXPECT_EQ(z.FindSound("x"), -1);
  }
}

TEST_F(Manager, UnknownNamesDoNothing) {
  ManualSound ms;
  TZaruVU& z = *ms.zaru;
  EXPECT_EQ(z.PlaySound("none"), -1);
  EXPECT_EQ(z.PlayLoop(""), -1);
  EXPECT_EQ(z.IsPlaying("none"), -1);
  EXPECT_EQ(z.FindSound(""), -1);
  // These three calls return nothing to check; they only have to get through an unknown name or an
  // index past the last slot.
  z.StopSound("none");
  z.UnloadSound("none");
  z.StopSlot(99);
  EXPECT_EQ(z.Slots(99), nullptr);
}

TEST_F(Manager, WithoutASoundDeviceEverythingLoadsAndNothingPlays) {
  auto tune = fixtures::EncodeOgg(2, 44100, fixtures::Tune(2, 44100, 0.5));
  dir.Write("tune.ogg", tune);
  ManualSound ms(8, TDDSDDevice::None);
  TZaruVU& z = *ms.zaru;
  EXPECT_FALSE(ms.sound.DevicePresent());
  EXPECT_EQ(z.LoadSound("hopper", F("hopper.wav"), 2, 0, "STAGE"), 0);
  // Only tune.ogg exists, so this load succeeds by falling back from the .wav name to the .ogg
  // file beside it.
  EXPECT_EQ(z.LoadSound("tune", F("tune.wav"), 1, -200, "BGM"), 2);
  EXPECT_TRUE(z.Slots(0)->Loaded);
  EXPECT_TRUE(z.Slots(2)->Loaded);
  // Without a device the call still returns the chosen slot, but IsPlaying reports -1 straight
  // afterwards.
  EXPECT_EQ(z.PlaySound("hopper"), 0);
  EXPECT_EQ(z.PlayLoop("tune"), 2);
  EXPECT_EQ(z.IsPlaying("hopper"), -1);
  EXPECT_EQ(z.IsPlaying("tune"), -1);
  z.UnloadAll();
}

TEST_F(Manager, FileNamesIgnoreCaseAndBackslashes) {
  ManualSound ms;
  TZaruVU& z = *ms.zaru;
  // The game's own name, written with "\\", under a folder of this system.
  const std::filesystem::path folder(dir.Path());
  // The backslash stands between the folder and the file name, and the capitals differ from
  // hopper.wav on disk, so both have to be resolved for the load to succeed.
  std::string name = platform::JoinPath(folder.parent_path().string(), folder.filename().string() + "\\HOPPER.WAV");
  EXPECT_EQ(z.LoadSound("hopper", name, 1, 0, ""), 0);
  EXPECT_TRUE(z.Slots(0)->Loaded);
}
