#pragma once
// The input component: the keyboard, the mouse and the joysticks, read into
// one combined joystick state. The keyboard takes part through two key maps
// that turn keys into joystick buttons and full deflections of the X and Y
// axes, so the game reads keyboard and joystick alike.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Input.h"

class EDDID : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum : unsigned { dioHaltOnError = 1, dioDebugMessage = 2, dioExceptOnError = 4 };

// Code 0 is success; anything else is reported with "(Error Code(%x))"
// appended, then ends the program under dioHaltOnError.
void DDIDCheckResult(uint32_t code, const std::string& message);
// Logs to "ddid.debug" under dioDebugMessage, raises EDDID under dioExceptOnError.
void DDIDReportError(const std::string& message);

// The combined state: six axes, two sliders, four point-of-view values, 32
// button bytes (0x80 = down).
struct TJoyState {
  int32_t X = 0, Y = 0, Z = 0, RotX = 0, RotY = 0, RotZ = 0;
  int32_t Slider[2] = {};
  uint32_t POV[4] = {};
  uint8_t Buttons[32] = {};
};

// Signs (-1, 0, +1) of the eight axis values, then the point-of-view values as read.
struct TDDIDDirections {
  int32_t X = 0, Y = 0, Z = 0, RotX = 0, RotY = 0, RotZ = 0;
  int32_t Slider[2] = {};
  uint32_t POV[4] = {};
};

// Device numbers.
inline constexpr int kDeviceKeyboard = 0;
inline constexpr int kDeviceMouse = 1;
inline constexpr int kDeviceJoystick0 = 2;  // joystick k is 2 + k
inline constexpr int kMaxJoysticks = 16;

class TDDIDEX {
 public:
  TDDIDEX();
  ~TDDIDEX();
  TDDIDEX(const TDDIDEX&) = delete;
  TDDIDEX& operator=(const TDDIDEX&) = delete;

  int32_t DeadZone = 5;  // percent
  bool AutoInitialize = true;
  bool BackGround = false;
  unsigned DebugOption() const { return debugOption_; }
  void SetDebugOption(unsigned options);

  // After the settings are made: re-applies DebugOption and, by AutoInitialize, Initialize.
  void Loaded();
  // (Re)opens the devices and fills the key maps; safe to call again.
  void Initialize();

  // Reads the listed devices in order: the first overwrites JoyState, the
  // rest are folded in. True when at least one was read.
  bool Poll(std::initializer_list<int> devices);
  bool PollDevice(bool accumulate, int device);
  // The frame loop, after each frame: a key, button or stick pressed since
  // the last frame reads as pressed until then, however short the press.
  void EndFrame();
  TDDIDDirections GetDirections() const;
  bool ButtonDown(int index) const;
  int32_t ApplyDeadZone(int32_t v) const;

  // The devices underneath (tests inject keys and joysticks here, then Initialize).
  platform::InputDevices& Devices() { return *devices_; }

  std::vector<std::string> JoystickNames;
  int JoystickCount = 0;
  uint32_t KeyMapA[40] = {};
  uint32_t KeyMapB[40] = {};
  TJoyState JoyState;
  bool DeviceForceFeedback[2 + kMaxJoysticks] = {};
  int LastDevice = 0;

 private:
  void EnumJoystick(const platform::JoystickInfo& info, int index, bool forceFeedbackPass);
  std::unique_ptr<platform::InputDevices> devices_;
  bool keyboard_ = false, mouse_ = false;
  std::unique_ptr<platform::Joystick> joysticks_[kMaxJoysticks];
  unsigned debugOption_ = dioHaltOnError;
  uint8_t keys_[platform::kKeyCount] = {};
};
