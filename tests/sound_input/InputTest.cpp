#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include "SoundFixtures.h"
#include "framework/SceneProtocol.h"

using fixtures::ManualSound;
namespace Key = platform::Key;

namespace {
struct Keys {
  ManualSound ms{1, TDDSDDevice::None};
  TZaruVU& z = *ms.zaru;
  platform::InputDevices& dev = ms.input.Devices();
  Keys() { dev.ReleaseAllKeys(); }
  void Hold(std::initializer_list<uint32_t> keys) {
    dev.ReleaseAllKeys();
    for (uint32_t k : keys) dev.SetKey(k, true);
  }
};
}  // namespace

TEST(KeyMaps, KeysBecomeButtonsAndFullDeflections) {
  struct Case {
    const char* what;
    uint32_t key;
    int button;  // -1: none
    int32_t x, y;
  } cases[] = {
      {"Z", Key::Z, 0, 0, 0},
      {"Space", Key::Space, 0, 0, 0},
      {"X", Key::X, 1, 0, 0},
      {"Escape", Key::Escape, 1, 0, 0},
      {"C", Key::C, 2, 0, 0},
      {"A", Key::A, 3, 0, 0},
      {"S", Key::S, 4, 0, 0},
      {"D", Key::D, 5, 0, 0},
      {"1", Key::Digit1, 6, 0, 0},
      {"9", Key::Digit1 + 8, 14, 0, 0},
      {"0", Key::Digit0, 15, 0, 0},
      {"up", Key::Up, -1, 0, -32767},
      {"down", Key::Down, -1, 0, 32767},
      {"left", Key::Left, -1, -32767, 0},
      {"right", Key::Right, -1, 32767, 0},
      {"keypad 8", Key::Keypad8, -1, 0, -32767},
      {"keypad 2", Key::Keypad2, -1, 0, 32767},
      {"keypad 4", Key::Keypad4, -1, -32767, 0},
      {"keypad 6", Key::Keypad6, -1, 32767, 0},
      {"keypad 7", Key::Keypad7, -1, -32767, -32767},
      {"keypad 9", Key::Keypad9, -1, 32767, -32767},
      {"keypad 1", Key::Keypad1, -1, -32767, 32767},
      {"keypad 3", Key::Keypad3, -1, 32767, 32767},
      {"Return", Key::Return, -1, 0, 0},
  };
  for (const Case& c : cases) {
    Keys k;
    k.Hold({c.key});
    EXPECT_TRUE(k.ms.input.Poll({kDeviceJoystick0, kDeviceKeyboard})) << c.what;
    for (int b = 0; b < 32; ++b) EXPECT_EQ(k.ms.input.ButtonDown(b), b == c.button) << c.what << " button " << b;
    EXPECT_EQ(k.ms.input.JoyState.X, c.x) << c.what;
    EXPECT_EQ(k.ms.input.JoyState.Y, c.y) << c.what;
  }
}

TEST(KeyMaps, DirectionsFoldToFourOrEightWays) {
  struct Case {
    std::vector<uint32_t> keys;
    int four, eight;
  } cases[] = {
      {{}, kdNone, kdNone},
      {{Key::Left}, kdLeft, kdLeft},
      {{Key::Right}, kdRight, kdRight},
      {{Key::Up}, kdUp, kdUp},
      {{Key::Down}, kdDown, kdDown},
      {{Key::Up, Key::Right}, kdNone, kdUpRight},
      {{Key::Up, Key::Left}, kdNone, kdUpLeft},
      {{Key::Down, Key::Left}, kdNone, kdDownLeft},
      {{Key::Down, Key::Right}, kdNone, kdDownRight},
      {{Key::Keypad7}, kdNone, kdUpLeft},
      {{Key::Keypad9}, kdNone, kdUpRight},
      {{Key::Keypad1}, kdNone, kdDownLeft},
      {{Key::Keypad3}, kdNone, kdDownRight},
      // Opposite keys cancel.
      {{Key::Left, Key::Right}, kdNone, kdNone},
      {{Key::Left, Key::Right, Key::Up}, kdUp, kdUp},
      {{Key::Up, Key::Keypad2}, kdNone, kdNone},
      {{Key::Keypad7, Key::Keypad3}, kdNone, kdNone},
      {{Key::Keypad7, Key::Right}, kdUp, kdUp},
  };
  for (const Case& c : cases) {
    Keys k;
    k.dev.ReleaseAllKeys();
    for (uint32_t key : c.keys) k.dev.SetKey(key, true);
    k.z.PollInput4();
    EXPECT_EQ(k.z.GetDirection(), c.four) << c.keys.size();
    k.z.PollInput8();
    EXPECT_EQ(k.z.GetDirection(), c.eight) << c.keys.size();
    k.z.DirectionMode = 2;
    EXPECT_EQ(k.z.GetDirection(), kdNone);
  }
}

TEST(KeyMaps, ButtonAIsNewOnlyInTheFirstFrameItIsHeld) {
  Keys k;
  // One frame: the window's passes read the devices, then the actor reads and resets.
  auto frame = [&](bool down) {
    k.dev.SetKey(Key::Z, down);
    k.z.PollInput();
    k.z.PollInput8();
    bool pushed = k.z.ButtonAPushed();
    k.z.ResetInput();
    k.ms.input.EndFrame();
    return pushed;
  };
  EXPECT_FALSE(frame(false));
  EXPECT_TRUE(frame(true));
  EXPECT_FALSE(frame(true));
  EXPECT_FALSE(frame(true));
  EXPECT_FALSE(frame(false));
  EXPECT_TRUE(frame(true));
  // Released and pressed again between two frames: a read saw it up.
  k.dev.SetKey(Key::Z, false);
  k.z.PollInput();
  EXPECT_TRUE(frame(true));
  EXPECT_TRUE(k.z.ButtonA());
  EXPECT_FALSE(k.z.ButtonB());
}

TEST(KeyMaps, APressThatBeginsBetweenTheLastReadAndTheResetIsNotSwallowed) {
  Keys k;
  k.z.PollInput8();  // A up
  k.z.ResetInput();
  k.z.PollInput8();
  k.dev.SetKey(Key::Space, true);  // pressed after the frame's read
  k.z.ResetInput();                // from the state last read: A was up
  k.z.PollInput8();
  EXPECT_TRUE(k.z.ButtonAPushed());
}

namespace {
// Frames as the window runs them, from a script of words: "Z+" / "Z-" a key
// down or up ("Z", "S" Space, "L", "R"), "." a pass of the window's loop
// (its read of the devices), "|" a frame, which reads as the hero does and
// then ends. Each frame is told as "A" (button A newly pressed), "a" (held)
// or "-", followed by its direction ("<", ">", "^", "v") if any.
std::string PlayFrames(const std::string& script) {
  Keys k;
  const std::map<char, uint32_t> keys = {{'Z', Key::Z}, {'S', Key::Space}, {'L', Key::Left}, {'R', Key::Right},
                                         {'U', Key::Up}};
  std::istringstream words(script);
  std::string word, told;
  while (words >> word) {
    if (word == ".") {
      k.z.PollInput();
    } else if (word == "|") {
      k.z.PollInput8();
      std::string frame = k.z.ButtonAPushed() ? "A" : k.z.ButtonA() ? "a" : "-";
      switch (k.z.GetDirection()) {
        case kdLeft: frame += "<"; break;
        case kdRight: frame += ">"; break;
        case kdUp: frame += "^"; break;
        default: break;
      }
      k.z.ResetInput();
      k.ms.input.EndFrame();
      told += (told.empty() ? "" : " ") + frame;
    } else {
      k.dev.SetKey(keys.at(word[0]), word[1] == '+');
    }
  }
  return told;
}
}  // namespace

// A key pressed and let go between two frames is seen by the next frame, as
// if it had been held for it, and by that frame alone; a held key reads as
// held, and a key let go reads up at once.
TEST(KeyMaps, AKeyTappedBetweenTwoFramesCountsForTheNextFrameAlone) {
  struct Case {
    const char* what;
    const char* script;
    const char* frames;
  } cases[] = {
      {"Z tapped, a pass between", "| Z+ . Z- . | |", "- A -"},
      {"Z tapped, both in one pump", "| Z+ Z- . | |", "- A -"},
      {"Z tapped just before the frame", "| Z+ Z- | |", "- A -"},
      {"Space tapped", "| S+ S- | |", "- A -"},
      {"left tapped", "| L+ L- . | |", "- -< -"},
      {"up tapped", "| U+ . U- | |", "- -^ -"},
      {"two taps between two frames are one press", "| Z+ Z- . Z+ Z- . | |", "- A -"},
      {"Z held over three frames", "| Z+ . | . | . | Z- . | |", "- A a a - -"},
      {"left held, let go between two frames", "| L+ | . | L- . | |", "- -< -< - -"},
      {"Z held, let go and tapped again", "| Z+ | Z- . Z+ Z- . | |", "- A A -"},
      {"Z held, let go and pressed again", "| Z+ | Z- . Z+ . | |", "- A A a"},
      {"left tapped while right is held: both down", "| R+ | L+ L- | |", "- -> - ->"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayFrames(c.script), c.frames) << c.what << ": " << c.script;
}

// The system's keyboard: the event pump that takes in a key's press and its
// release together leaves SDL's key state up, and the press is still seen,
// until the frame ends. A held key's repeats are no new press.
TEST(SystemKeyboard, AKeyPressedAndLetGoInOnePumpReadsAsDownUntilTheFrameEnds) {
  TDDIDEX input;  // no key set: the system's keyboard
  input.AutoInitialize = false;
  input.SetDebugOption(0);
  input.Devices().UseFakeJoysticks();
  input.Initialize();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  auto tap = [](SDL_Scancode scancode, bool repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    e.key.repeat = 0;
    SDL_PushEvent(&e);
  };
  auto read = [&] {
    EXPECT_TRUE(input.Poll({kDeviceJoystick0, kDeviceKeyboard}));
    return std::make_pair(input.ButtonDown(0), input.GetDirections().X);
  };
  ASSERT_EQ(read(), std::make_pair(false, 0));
  tap(SDL_SCANCODE_Z, false);
  tap(SDL_SCANCODE_LEFT, false);
  EXPECT_EQ(read(), std::make_pair(true, -1)) << "the loop's read between the frames";
  EXPECT_EQ(read(), std::make_pair(true, -1)) << "the frame's own read";
  input.EndFrame();
  EXPECT_EQ(read(), std::make_pair(false, 0)) << "the next frame";
  tap(SDL_SCANCODE_RIGHT, true);
  EXPECT_EQ(read(), std::make_pair(false, 0)) << "a repeat";
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST(Joysticks, TheStickAndTheKeyboardReadAsOne) {
  Keys k;
  k.dev.UseFakeJoysticks();
  auto stick = k.dev.AddFakeJoystick("Pad");
  k.ms.input.Initialize();
  ASSERT_EQ(k.ms.input.JoystickCount, 1);
  EXPECT_EQ(k.ms.input.JoystickNames[0], "Pad");
  struct Case {
    const char* what;
    int32_t sx, sy;
    std::vector<uint32_t> keys;
    uint8_t b0, b1;
    int dir8;
    bool a, b;
  } cases[] = {
      {"stick right", 20000, 0, {}, 0, 0, kdRight, false, false},
      {"stick inside the dead zone", 1600, -1638, {}, 0, 0, kdNone, false, false},
      {"stick up-left", -32768, -32768, {}, 0, 0, kdUpLeft, false, false},
      // Right on the stick and left on the keys: the combined axis is negative.
      {"stick right, key left", 32767, 0, {Key::Left}, 0, 0, kdLeft, false, false},
      {"stick down, key up", 0, 30000, {Key::Up}, 0, 0, kdUp, false, false},
      {"first button", 0, 0, {}, 0x80, 0, kdNone, true, false},
      {"second button and Z", 0, 0, {Key::Z}, 0, 0x80, kdNone, true, true},
  };
  for (const Case& c : cases) {
    stick->Reading = platform::JoystickReading();
    stick->Reading.Axes[0] = c.sx;
    stick->Reading.Axes[1] = c.sy;
    stick->Reading.Buttons[0] = c.b0;
    stick->Reading.Buttons[1] = c.b1;
    k.Hold({});
    for (uint32_t key : c.keys) k.dev.SetKey(key, true);
    k.z.PollInput8();
    EXPECT_EQ(k.z.GetDirection(), c.dir8) << c.what;
    EXPECT_EQ(k.z.ButtonA(), c.a) << c.what;
    EXPECT_EQ(k.z.ButtonB(), c.b) << c.what;
  }
  // Unplugged: the stick gives nothing, the keyboard still works.
  stick->Attached = false;
  stick->Reading.Axes[0] = 32767;
  k.Hold({Key::Down});
  EXPECT_FALSE(k.ms.input.PollDevice(false, kDeviceJoystick0));
  k.z.PollInput8();
  EXPECT_EQ(k.z.GetDirection(), kdDown);
  EXPECT_TRUE(k.z.IsDown());
  EXPECT_FALSE(k.z.IsLeft() || k.z.IsRight() || k.z.IsUp());
}

TEST(Joysticks, WithoutAJoystickTheKeyboardAloneDrivesTheGame) {
  Keys k;
  k.dev.UseFakeJoysticks();
  k.ms.input.Initialize();
  EXPECT_EQ(k.ms.input.JoystickCount, 0);
  k.Hold({Key::Keypad9});
  EXPECT_FALSE(k.ms.input.PollDevice(false, kDeviceJoystick0));
  EXPECT_TRUE(k.ms.input.Poll({kDeviceJoystick0, kDeviceKeyboard}));
  TDDIDDirections d = k.ms.input.GetDirections();
  EXPECT_EQ(d.X, 1);
  EXPECT_EQ(d.Y, -1);
  EXPECT_EQ(d.Z, 0);
  EXPECT_FALSE(k.ms.input.PollDevice(false, 2 + kMaxJoysticks));
}

TEST(Joysticks, AForceFeedbackPadIsSetUpOnceAndSixteenAtMost) {
  Keys k;
  k.dev.UseFakeJoysticks();
  k.dev.AddFakeJoystick("Wheel");
  k.dev.AddFakeJoystick("Rumble", true);
  k.dev.AddFakeJoystick("Rumble", false);  // the same name as a force-feedback pad: skipped
  k.dev.AddFakeJoystick("Stick");
  k.ms.input.Initialize();
  EXPECT_EQ(k.ms.input.JoystickNames, (std::vector<std::string>{"Rumble", "Wheel", "Stick"}));
  EXPECT_TRUE(k.ms.input.DeviceForceFeedback[2]);
  EXPECT_FALSE(k.ms.input.DeviceForceFeedback[3]);
  for (int i = 0; i < 20; ++i) k.dev.AddFakeJoystick("Pad " + std::to_string(i));
  k.ms.input.Initialize();
  EXPECT_EQ(k.ms.input.JoystickCount, kMaxJoysticks);
}

TEST(Joysticks, TheDeadZoneRescalesWhatIsOutsideIt) {
  TDDIDEX in;
  struct Case {
    int32_t dz, v, expect;
  } cases[] = {
      {5, 0, 0},        {5, 1638, 0},        {5, -1638, 0},         {5, 1639, 1},
      {5, -1639, -1},   {5, 32767, 32767},   {5, -32768, -32768},   {5, 16000, 15117},
      {0, 123, 123},    {0, -32768, -32768}, {100, 32767, 0},       {150, -32768, 0},
      {50, 16383, 0},   {50, 16384, 2},      {50, -16385, -2},      {50, 32767, 32768},
  };
  for (const Case& c : cases) {
    in.DeadZone = c.dz;
    EXPECT_EQ(in.ApplyDeadZone(c.v), c.expect) << c.dz << " " << c.v;
  }
}

// The same component over the system's joysticks: SDL's virtual joysticks,
// listed, opened and read as plugged-in sticks are.
namespace {
struct SystemSticks : ::testing::Test {
  TDDIDEX input;
  TDDSD sound;
  std::unique_ptr<TZaruVU> zaru;
  void SetUp() override {
    input.AutoInitialize = false;
    input.SetDebugOption(0);
    input.Devices().ReleaseAllKeys();  // the keyboard holds nothing
    sound.Device = TDDSDDevice::None;
    sound.Loaded();
    zaru = std::make_unique<TZaruVU>(input, sound, "Sound", "Bin");
  }
  void TearDown() override { zaru.reset(); }
  // A stick with the game's eight axes, a hat and 32 buttons.
  std::unique_ptr<platform::VirtualJoystick> Plug(const std::string& name, bool pad = false, bool rumble = false) {
    auto j = platform::VirtualJoystick::Plug(name, 8, 32, 4, pad, rumble);
    EXPECT_TRUE(j) << "the system refused a virtual joystick";
    return j;
  }
};
}  // namespace

TEST_F(SystemSticks, AttachedSticksAreFoundForceFeedbackFirstAndASecondAloneIsSkipped) {
  input.Initialize();
  EXPECT_EQ(input.JoystickCount, 0) << "no joystick is attached here";
  auto plain = Plug("Plain stick");
  auto rumble = Plug("Rumble stick", false, true);
  auto twin = Plug("Rumble stick");  // the same name as the force-feedback stick
  ASSERT_TRUE(plain && rumble && twin);
  input.Initialize();
  EXPECT_EQ(input.JoystickNames, (std::vector<std::string>{"Rumble stick", "Plain stick"}));
  EXPECT_TRUE(input.DeviceForceFeedback[2]);
  EXPECT_FALSE(input.DeviceForceFeedback[3]);
}

TEST_F(SystemSticks, AxesPassTheDeadZoneAsTheSystemReportsThem) {
  auto stick = Plug("Stick");
  ASSERT_TRUE(stick);
  input.Initialize();
  ASSERT_EQ(input.JoystickCount, 1);
  struct Case {
    int16_t raw;
    int32_t read;
  } cases[] = {
      {0, 0},           {1638, 0},      {-1638, 0},   {1639, 1},   {-1639, -1},
      {16000, 15117},   {32767, 32767}, {-32768, -32768}, {-20000, -19328},
  };
  int32_t TJoyState::*axes[6] = {&TJoyState::X, &TJoyState::Y, &TJoyState::Z,
                                 &TJoyState::RotX, &TJoyState::RotY, &TJoyState::RotZ};
  for (const Case& c : cases)
    for (int a = 0; a < 8; ++a) {
      for (int other = 0; other < 8; ++other) stick->SetAxis(other, 0);
      stick->SetAxis(a, c.raw);
      ASSERT_TRUE(input.PollDevice(false, kDeviceJoystick0));
      const int32_t got = a < 6 ? input.JoyState.*axes[a] : input.JoyState.Slider[a - 6];
      EXPECT_EQ(got, c.read) << "axis " << a << " at " << c.raw;
      EXPECT_EQ(input.JoyState.X, a == 0 ? c.read : 0) << "axis " << a << " leaves X alone";
      input.EndFrame();  // each case a frame of its own
    }
}

TEST_F(SystemSticks, HatsReadAsPointOfViewAnglesAndButtonsAsBytes) {
  auto stick = Plug("Stick");
  ASSERT_TRUE(stick);
  input.Initialize();
  struct Case {
    uint8_t bits;
    uint32_t pov;
  } cases[] = {
      {0, 0xFFFFFFFFu}, {1, 0},     {3, 4500},  {2, 9000},  {6, 13500},
      {4, 18000},       {12, 22500}, {8, 27000}, {9, 31500},
  };
  for (const Case& c : cases)
    for (int h = 0; h < 4; ++h) {
      stick->SetHat(h, c.bits);
      ASSERT_TRUE(input.PollDevice(false, kDeviceJoystick0));
      EXPECT_EQ(input.JoyState.POV[h], c.pov) << "hat " << h << " bits " << int(c.bits);
      stick->SetHat(h, 0);
    }
  for (int b = 0; b < 32; ++b) {
    stick->SetButton(b, true);
    ASSERT_TRUE(input.PollDevice(false, kDeviceJoystick0));
    for (int k = 0; k < 32; ++k) EXPECT_EQ(input.ButtonDown(k), k == b) << "button " << b << " reads " << k;
    EXPECT_EQ(input.JoyState.Buttons[b], 0x80);
    stick->SetButton(b, false);
    input.EndFrame();
  }
}

TEST_F(SystemSticks, AKnownPadReadsItsLeftStickFaceButtonsAndCross) {
  auto pad = Plug("Pad", true);
  ASSERT_TRUE(pad);
  input.Initialize();
  ASSERT_EQ(input.JoystickCount, 1);
  // The pad's own layout: axis 0/1 the left stick, button 0 its A, 11 .. 14 the cross.
  pad->SetAxis(0, -32768);
  pad->SetAxis(1, 20000);
  pad->SetButton(0, true);
  pad->SetButton(12, true);  // cross down
  ASSERT_TRUE(input.PollDevice(false, kDeviceJoystick0));
  EXPECT_EQ(input.JoyState.X, -32768);
  EXPECT_EQ(input.JoyState.Y, input.ApplyDeadZone(20000));
  EXPECT_TRUE(input.ButtonDown(0));
  EXPECT_FALSE(input.ButtonDown(1));
  EXPECT_EQ(input.JoyState.POV[0], 18000u);
}

TEST_F(SystemSticks, TheStickAndItsFirstButtonDriveTheGameWithTheKeyboard) {
  auto stick = Plug("Stick");
  ASSERT_TRUE(stick);
  input.Initialize();
  // Each read a frame of its own.
  stick->SetAxis(0, 32767);
  zaru->PollInput8();
  EXPECT_EQ(zaru->GetDirection(), kdRight);
  input.EndFrame();
  stick->SetAxis(1, -32768);
  zaru->PollInput8();
  EXPECT_EQ(zaru->GetDirection(), kdUpRight);
  input.EndFrame();
  stick->SetAxis(0, 0);
  stick->SetAxis(1, 1000);  // inside the dead zone
  zaru->PollInput8();
  EXPECT_EQ(zaru->GetDirection(), kdNone);
  // Held right on the stick, left on the keys: left wins.
  stick->SetAxis(0, 30000);
  input.Devices().SetKey(platform::Key::Left, true);
  zaru->PollInput8();
  EXPECT_EQ(zaru->GetDirection(), kdLeft);
  input.Devices().ReleaseAllKeys();
  // The first button is button A, newly pressed once.
  zaru->ResetInput();
  stick->SetButton(0, true);
  zaru->PollInput();
  EXPECT_TRUE(zaru->ButtonA());
  EXPECT_TRUE(zaru->ButtonAPushed());
  zaru->ResetInput();
  zaru->PollInput();
  EXPECT_FALSE(zaru->ButtonAPushed());
  stick->SetButton(1, true);
  zaru->PollInput();
  EXPECT_TRUE(zaru->ButtonB());
}

// A button or the stick pressed and let go between two frames counts for the
// next frame alone, on a plain stick and on a known pad alike; a stick held
// over a frame's end and let go reads centred at once, its spring's swing
// past the centre included.
TEST_F(SystemSticks, AButtonOrTheStickPressedAndLetGoBetweenTwoFramesCountsForTheNextFrameAlone) {
  for (bool pad : {false, true}) {
    auto stick = Plug(pad ? "Pad" : "Stick", pad);
    ASSERT_TRUE(stick);
    input.Initialize();
    ASSERT_EQ(input.JoystickCount, 1);
    // A frame as the hero reads it: A newly pressed, A down, the direction.
    auto frame = [&] {
      zaru->PollInput8();
      auto seen = std::make_tuple(zaru->ButtonAPushed(), zaru->ButtonA(), zaru->GetDirection());
      zaru->ResetInput();
      input.EndFrame();
      return seen;
    };
    frame();  // A seen up
    struct Case {
      const char* what;
      std::function<void()> between;
      std::vector<std::tuple<bool, bool, int>> frames;
    } cases[] = {
      {"button A tapped", [&] { stick->SetButton(0, true); stick->SetButton(0, false); },
       {{true, true, kdNone}, {false, false, kdNone}}},
      {"the stick flicked right", [&] { stick->SetAxis(0, 32767); stick->SetAxis(0, 0); },
       {{false, false, kdRight}, {false, false, kdNone}}},
      {"the stick flicked up, back into the dead zone", [&] { stick->SetAxis(1, -32768); stick->SetAxis(1, 800); },
       {{false, false, kdUp}, {false, false, kdNone}}},
      {"a flick too small to leave the dead zone", [&] { stick->SetAxis(1, 0); stick->SetAxis(0, 1500); stick->SetAxis(0, 0); },
       {{false, false, kdNone}}},
      {"held right over a frame's end", [&] { stick->SetAxis(0, 20000); }, {{false, false, kdRight}}},
      {"then let go", [&] { stick->SetAxis(0, 0); }, {{false, false, kdNone}}},
      {"held right, let go and flicked left", [&] {
         stick->SetAxis(0, 30000);
         frame();
         stick->SetAxis(0, 0);
         stick->SetAxis(0, -30000);
         stick->SetAxis(0, 0);
       }, {{false, false, kdLeft}, {false, false, kdNone}}},
      // A stick let go springs past the centre: the swing is part of letting
      // go, however long the push was held.
      {"held right over two frames' ends", [&] { stick->SetAxis(0, 30000); },
       {{false, false, kdRight}, {false, false, kdRight}}},
      {"then let go, springing past the centre", [&] { stick->SetAxis(0, -4000); stick->SetAxis(0, 0); },
       {{false, false, kdNone}}},
      {"held down over a frame's end", [&] { stick->SetAxis(1, 32767); }, {{false, false, kdDown}}},
      {"then let go, springing up past the centre", [&] { stick->SetAxis(1, -4000); stick->SetAxis(1, 0); },
       {{false, false, kdNone}}},
      {"held left over a frame's end", [&] { stick->SetAxis(0, -30000); }, {{false, false, kdLeft}}},
      {"let go, at the centre at a frame's end", [&] { stick->SetAxis(0, 0); }, {{false, false, kdNone}}},
      {"its swing past the centre after that frame's end", [&] { stick->SetAxis(0, 4000); stick->SetAxis(0, 0); },
       {{false, false, kdNone}}},
      {"a tap that springs past the centre", [&] {
         stick->SetAxis(0, 32767);
         stick->SetAxis(0, -4000);
         stick->SetAxis(0, 0);
       }, {{false, false, kdRight}, {false, false, kdNone}}},
      // A frame may read the stick as it swings.
      {"held right, let go, read as it springs past the centre", [&] {
         stick->SetAxis(0, 30000);
         frame();
         stick->SetAxis(0, -4000);
       }, {{false, false, kdNone}}},
      {"then back at the centre", [&] { stick->SetAxis(0, 0); }, {{false, false, kdNone}}},
      {"a tap, read as it springs past the centre", [&] { stick->SetAxis(0, 32767); stick->SetAxis(0, -4000); },
       {{false, false, kdRight}}},
      {"then back at the centre", [&] { stick->SetAxis(0, 0); }, {{false, false, kdNone}}},
      {"held right, then moved across a little and held there: from the next frame", [&] {
         stick->SetAxis(0, 30000);
         frame();
         stick->SetAxis(0, -10000);
       }, {{false, false, kdNone}, {false, false, kdLeft}, {false, false, kdLeft}}},
      {"then let go", [&] { stick->SetAxis(0, 0); }, {{false, false, kdNone}}},
      {"held right, let go with a jitter at the centre, springing past it", [&] {
         stick->SetAxis(0, 30000);
         frame();
         for (int16_t v : {200, -300, 150, -4000, 0}) stick->SetAxis(0, v);
       }, {{false, false, kdNone}}},
      // A push is no swing: one the other way that goes further than half the
      // push it follows, one after the stick has rested at the centre a frame,
      // one out again the way a push went.
      {"held right, then pushed straight across and held", [&] {
         stick->SetAxis(0, 30000);
         frame();
         stick->SetAxis(0, -30000);
       }, {{false, false, kdLeft}, {false, false, kdLeft}}},
      {"then let go, springing past the centre the other way", [&] { stick->SetAxis(0, 4000); stick->SetAxis(0, 0); },
       {{false, false, kdNone}}},
      {"held right, pushed straight across and held, let go", [&] {
         stick->SetAxis(0, 30000);
         frame();
         stick->SetAxis(0, -30000);
         frame();
         stick->SetAxis(0, 0);
       }, {{false, false, kdNone}}},
      {"then at once tapped left again, a little", [&] { stick->SetAxis(0, -6000); stick->SetAxis(0, 0); },
       {{false, false, kdLeft}, {false, false, kdNone}}},
      {"held right, let go and resting a frame", [&] {
         stick->SetAxis(0, 30000);
         frame();
         stick->SetAxis(0, 0);
       }, {{false, false, kdNone}, {false, false, kdNone}}},
      {"then flicked left a little", [&] { stick->SetAxis(0, -5000); stick->SetAxis(0, 0); },
       {{false, false, kdLeft}, {false, false, kdNone}}},
      {"held right, let go and at once tapped right again", [&] {
         stick->SetAxis(0, 30000);
         frame();
         stick->SetAxis(0, 0);
         frame();
         stick->SetAxis(0, 30000);
         stick->SetAxis(0, 0);
       }, {{false, false, kdRight}, {false, false, kdNone}}},
      // Real sticks jitter round the centre by a few hundred.
      {"resting with a jitter", [&] { for (int16_t v : {300, -250, 200, -150}) stick->SetAxis(0, v); },
       {{false, false, kdNone}, {false, false, kdNone}}},
      {"flicked right from it", [&] { for (int16_t v : {32767, -3000, 250}) stick->SetAxis(0, v); },
       {{false, false, kdRight}, {false, false, kdNone}}},
      {"flicked left from it", [&] { for (int16_t v : {-32768, 2500, -200}) stick->SetAxis(0, v); },
       {{false, false, kdLeft}, {false, false, kdNone}}},
    };
    for (const Case& c : cases) {
      c.between();
      for (size_t f = 0; f < c.frames.size(); ++f)
        EXPECT_EQ(frame(), c.frames[f]) << (pad ? "pad, " : "stick, ") << c.what << ", frame " << f + 1;
    }
  }
}

TEST_F(SystemSticks, APadPluggedInWhileTheGameRunsIsTakenAtTheNextSetUpAndUnpluggedGivesNothing) {
  input.Initialize();
  EXPECT_FALSE(input.PollDevice(false, kDeviceJoystick0));
  auto stick = Plug("Late stick");
  ASSERT_TRUE(stick);
  stick->SetAxis(0, 32767);
  EXPECT_FALSE(input.PollDevice(false, kDeviceJoystick0)) << "not set up yet";
  input.Initialize();  // as after full screen on or off
  ASSERT_EQ(input.JoystickCount, 1);
  EXPECT_EQ(input.JoystickNames[0], "Late stick");
  ASSERT_TRUE(input.PollDevice(false, kDeviceJoystick0));
  EXPECT_EQ(input.JoyState.X, 32767);
  stick->Unplug();
  EXPECT_FALSE(input.PollDevice(false, kDeviceJoystick0)) << "the unplugged stick gives nothing";
  input.Devices().SetKey(platform::Key::Down, true);
  EXPECT_TRUE(input.Poll({kDeviceJoystick0, kDeviceKeyboard}));
  EXPECT_EQ(input.GetDirections().Y, 1) << "the keyboard still works";
  input.Initialize();
  EXPECT_EQ(input.JoystickCount, 0);
  EXPECT_FALSE(input.PollDevice(false, kDeviceJoystick0));
}

// The stick of the tests of the real program, in builds with the test hooks:
// it follows the lines appended to the regular file GELTO_TEST_JOYSTICK
// names, a bounded amount each time the system updates its joysticks, and
// refuses anything else (a device or a pipe could feed it without end).
#if GELTO_TEST_HOOKS
namespace {
struct TestStick {
  std::unique_ptr<platform::InputDevices> Devices;
  explicit TestStick(const std::string& path) {
    setenv("GELTO_TEST_JOYSTICK", path.c_str(), 1);
    Devices = std::make_unique<platform::InputDevices>();
    unsetenv("GELTO_TEST_JOYSTICK");
  }
  // One update of the system's joysticks, then the test stick's X axis
  // (INT32_MIN when it is not plugged in).
  int32_t X() {
    const auto sticks = Devices->EnumerateJoysticks();
    for (size_t i = 0; i < sticks.size(); ++i) {
      if (sticks[i].Name != "Test stick") continue;
      platform::JoystickReading r;
      auto j = Devices->OpenJoystick(static_cast<int>(i));
      if (j && j->Read(r)) return r.Axes[0];
    }
    return INT32_MIN;
  }
};

std::filesystem::path StickFolder() {
  auto dir = std::filesystem::temp_directory_path() / ("gelto_stick_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}
}  // namespace
#endif

TEST(TestStick, ALongFileIsTakenInOverManyUpdates) {
#if !GELTO_TEST_HOOKS
  GTEST_SKIP() << "built without GELTO_TEST_HOOKS: the program has no test stick";
#else
  const auto dir = StickFolder();
  const auto file = dir / "stick.txt";
  {
    std::ofstream out(file);
    for (int k = 1; k <= 20000; ++k) out << "axis 0 " << k << "\n";  // 218,894 bytes
  }
  TestStick stick(file.string());
  const int32_t first = stick.X();
  EXPECT_GT(first, 0) << "the first lines are read at once";
  EXPECT_LT(first, 1000) << "but not the whole file in one update";
  int updates = 1;
  int32_t x = first;
  while (x != 20000 && updates < 1000) {
    x = stick.X();
    ++updates;
  }
  EXPECT_EQ(x, 20000) << "every line is read in the end";
  EXPECT_GE(updates, 50);
  std::filesystem::remove_all(dir);
#endif
}

TEST(TestStick, OnlyARegularFileIsRead) {
#if !GELTO_TEST_HOOKS
  GTEST_SKIP() << "built without GELTO_TEST_HOOKS: the program has no test stick";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto dir = StickFolder();
  std::error_code ec;
  std::filesystem::create_symlink("/dev/zero", dir / "zero_link", ec);
  mkfifo((dir / "fifo").c_str(), 0600);
  std::filesystem::create_directories(dir / "folder");
  struct Case {
    const char* what;
    std::filesystem::path path;
    bool fedPipe;
  } cases[] = {
      {"an endless device", "/dev/zero", false},
      {"a link to it", dir / "zero_link", false},
      {"a device of random bytes", "/dev/urandom", false},
      {"a pipe fed without end", dir / "fifo", true},
      {"a folder", dir / "folder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A reader that does not stop is ended by the alarm.
    EXPECT_EXIT(
        {
          alarm(5);
          if (c.fedPipe) {
            const int w = ::open(c.path.c_str(), O_RDWR);
            std::thread([w] {
              const char line[] = "axis 0 1000\n";
              while (::write(w, line, sizeof line - 1) > 0) {
              }
            }).detach();
          }
          TestStick stick(c.path.string());
          int32_t x = 0;
          for (int i = 0; i < 100; ++i) x = stick.X();
          // The child runs the test from its start, and made a folder of its own.
          std::filesystem::remove_all(dir, ec);
          _exit(x == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "not a regular file");
  }
  std::filesystem::remove_all(dir);
#endif
}
