#pragma once
// Keyboard, mouse and joysticks as the game reads them.
//
// The keyboard is the key state by scancode (USB usage numbers, as SDL names
// them) that the window's event pump keeps up to date; the joysticks are the
// attached ones in the system's order. Tests replace both by injected state.
//
// The game reads its devices' state at frames, 30 a second; a key or a
// button pressed and let go between two of them would never be seen. So a
// press since the last frame reads as down until the frame loop says a frame
// has run (EndFrame), whatever its length; what is held reads as held.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr int kKeyCount = 512;

// Scancodes the game's key maps use.
namespace Key {
inline constexpr uint32_t A = 4, C = 6, D = 7, S = 22, X = 27, Z = 29;
inline constexpr uint32_t Digit1 = 30, Digit0 = 39;  // 1 .. 9 are 30 .. 38
inline constexpr uint32_t Return = 40, Escape = 41, Space = 44;
inline constexpr uint32_t Right = 79, Left = 80, Down = 81, Up = 82;
inline constexpr uint32_t Keypad1 = 89, Keypad2 = 90, Keypad3 = 91, Keypad4 = 92, Keypad6 = 94,
                          Keypad7 = 95, Keypad8 = 96, Keypad9 = 97;
}  // namespace Key

// One joystick reading, laid out as the game's combined joystick state:
// axes X, Y, Z, rotation X, Y, Z, two sliders (-32768 .. 32767), four
// point-of-view hats (hundredths of a degree clockwise from up, 0xFFFFFFFF
// centred) and 32 buttons (0x80 = down).
struct JoystickReading {
  int32_t Axes[8] = {};
  uint32_t Pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint8_t Buttons[32] = {};
  // Each axis's furthest push out of the centre that began since the last
  // frame (0: none); the reader takes it where the axis reads centred now,
  // so a stick flicked and let go between two frames still points. The
  // spring's swing past the centre as a stick is let go is no push, and
  // reads centred in Axes too while it is new since the last frame.
  int32_t Pushes[8] = {};
};

struct MouseReading {
  int32_t X = 0, Y = 0, Z = 0;  // movement since the last reading
  uint8_t Buttons[4] = {};      // 0x80 = down
};

struct JoystickInfo {
  std::string Name;
  bool ForceFeedback = false;
};

// An opened joystick.
class Joystick {
 public:
  virtual ~Joystick() = default;
  // False when the device is gone. The buttons pressed since the last frame
  // read as down, and Pushes holds the pushes of the axes since then.
  virtual bool Read(JoystickReading& out) = 0;
  // A frame has run: what was pressed since the last one is forgotten.
  virtual void EndFrame() {}
};

// A joystick a test holds: the reading it gives, and whether it is attached.
struct FakeJoystickState {
  JoystickReading Reading;
  bool Attached = true;
};

// A joystick that exists only inside the program (the system's virtual
// joystick): the system lists it, opens it and reads it as any plugged-in
// stick. For tests; a live InputDevices must exist while it is used.
class VirtualJoystick {
 public:
  // Plugs in a stick with the given axes, buttons and hats; a Pad is one of
  // the system's known game pads (two sticks, triggers, a cross and the face
  // buttons). Rumble makes it one with force feedback. Null when the system
  // has no virtual joysticks.
  static std::unique_ptr<VirtualJoystick> Plug(const std::string& Name, int Axes, int Buttons, int Hats,
                                               bool Pad = false, bool Rumble = false);
  // Unplugs it.
  ~VirtualJoystick();
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;

  // The new values reach the system's joystick state at once.
  void SetAxis(int Axis, int16_t Value);
  void SetButton(int Button, bool Down);
  // A hat as its direction bits: 1 up, 2 right, 4 down, 8 left (0 centred).
  void SetHat(int Hat, uint8_t Bits);
  void Unplug();

 private:
  friend class InputDevices;
  VirtualJoystick() = default;
  struct Sdl;
  std::unique_ptr<Sdl> FSdl;
};

class InputDevices {
 public:
  InputDevices();
  ~InputDevices();
  InputDevices(const InputDevices&) = delete;
  InputDevices& operator=(const InputDevices&) = delete;

  // Key bytes by scancode (0x80 = down): SDL's keyboard state after the last
  // event pump, or the injected keys, with every key pressed since the last
  // frame down as well.
  bool ReadKeyboard(uint8_t (&keys)[kKeyCount]);
  // A frame has run: the keys pressed since the last one now read as they stand.
  void EndFrame();
  bool ReadMouse(MouseReading& out);
  // The joysticks attached now, in order, and opening one of them (null on failure).
  std::vector<JoystickInfo> EnumerateJoysticks();
  std::unique_ptr<Joystick> OpenJoystick(int index);

  // Test hooks. The first SetKey switches the keyboard to injected keys; a
  // key set down counts as a press as a key of the keyboard does.
  // ReleaseAllKeys is the keyboard as it starts: nothing down, nothing pressed.
  void SetKey(uint32_t scancode, bool down);
  void ReleaseAllKeys();
  // The fake joysticks (none until added) replace the system's joysticks.
  void UseFakeJoysticks() { fakeJoysticks_ = true; }
  std::shared_ptr<FakeJoystickState> AddFakeJoystick(const std::string& name, bool forceFeedback = false);

 private:
  bool injectKeys_ = false;
  uint8_t keys_[kKeyCount] = {};
  uint8_t pressed_[kKeyCount] = {};  // keys pressed since the last frame (0x80)
  bool eventSystem_ = false;
  // Notes each key press of the system's keyboard as the event pump takes it in.
  struct KeyWatch;
  bool joystickSystem_ = false;
  // Test runs of the whole program, in builds with the test hooks
  // (GELTO_TEST_HOOKS): a virtual stick driven by the lines of the file that
  // GELTO_TEST_JOYSTICK names. Other builds ignore the variable.
  struct Scripted;
  std::unique_ptr<Scripted> scripted_;
  void PlugScriptedStick();
  bool fakeJoysticks_ = false;
  std::vector<std::pair<JoystickInfo, std::shared_ptr<FakeJoystickState>>> fakes_;
};

}  // namespace platform
