#pragma once
// Keyboard, mouse and joysticks as the game reads them.
//
// The keyboard is the key state by scancode (USB usage numbers, as SDL names
// them) that the window's event pump keeps up to date; the joysticks are the
// attached ones in the system's order. Tests replace both by injected state.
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
  // False when the device is gone.
  virtual bool Read(JoystickReading& out) = 0;
};

// A joystick a test holds: the reading it gives, and whether it is attached.
struct FakeJoystickState {
  JoystickReading Reading;
  bool Attached = true;
};

class InputDevices {
 public:
  InputDevices();
  ~InputDevices();
  InputDevices(const InputDevices&) = delete;
  InputDevices& operator=(const InputDevices&) = delete;

  // Key bytes by scancode (0x80 = down): SDL's keyboard state after the last
  // event pump, or the injected keys.
  bool ReadKeyboard(uint8_t (&keys)[kKeyCount]);
  bool ReadMouse(MouseReading& out);
  // The joysticks attached now, in order, and opening one of them (null on failure).
  std::vector<JoystickInfo> EnumerateJoysticks();
  std::unique_ptr<Joystick> OpenJoystick(int index);

  // Test hooks. The first SetKey switches the keyboard to injected keys.
  void SetKey(uint32_t scancode, bool down);
  void ReleaseAllKeys();
  // The fake joysticks (none until added) replace the system's joysticks.
  void UseFakeJoysticks() { fakeJoysticks_ = true; }
  std::shared_ptr<FakeJoystickState> AddFakeJoystick(const std::string& name, bool forceFeedback = false);

 private:
  bool injectKeys_ = false;
  uint8_t keys_[kKeyCount] = {};
  bool joystickSystem_ = false;
  bool fakeJoysticks_ = false;
  std::vector<std::pair<JoystickInfo, std::shared_ptr<FakeJoystickState>>> fakes_;
};

}  // namespace platform
