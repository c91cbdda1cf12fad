/*
 * Reads keyboard, mouse and joysticks into one joystick state, which is then asked for directions
 * and buttons. Initialize has to run first: it fills the key maps, and PollDevice returns false
 * for a device not yet marked ready or opened. Poll goes through a list of devices, the first
 * clearing JoyState before it is read; GetDirections and ButtonDown look only at what the last
 * poll left there. Errors are handled by option flags shared across the program.
 */
#include "sound_input/Ddidex.h"

#include <atomic>
#include <cstring>

#include "sound_input/DebugReport.h"

namespace {
// The error functions have no component to ask, so the last SetDebugOption of any TDDIDEX decides
// for them all.
std::atomic<unsigned> unitFlags{dioHaltOnError};
TDebugLog ddidLog{"ddid.debug"};

int32_t Sign(int32_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
}  // namespace

void DDIDReportError(const std::string& message) {
  unsigned flags = unitFlags.load();
  if (flags & dioDebugMessage) WriteDebugLine(ddidLog, message);
  if (flags & dioExceptOnError) throw EDDID(message);
}

void DDIDCheckResult(uint32_t code, const std::string& message) {
  if (code == 0) return;
  std::string m = WithErrorCode(message, code);
  DDIDReportError(m);
  // Not reached under dioExceptOnError, since DDIDReportError has thrown by then: options 5 (halt
  // and except) raise and do not halt.
  if (unitFlags.load() & dioHaltOnError) HaltProgram(m);
}

TDDIDEX::TDDIDEX() : devices_(std::make_unique<platform::InputDevices>()) { SetDebugOption(dioHaltOnError); }

TDDIDEX::~TDDIDEX() {
  for (auto& j : joysticks_) j.reset();
  devices_.reset();
}

void TDDIDEX::SetDebugOption(unsigned options) {
  debugOption_ = options;
  unitFlags.store(options);
}

void TDDIDEX::Loaded() {
  SetDebugOption(debugOption_);
  if (AutoInitialize) Initialize();
}

void TDDIDEX::Initialize() {
  keyboard_ = false;
  mouse_ = false;
  // Goes by the count of the previous run, so it must come before JoystickCount is zeroed below.
  for (int k = 0; k < JoystickCount; ++k) joysticks_[k].reset();
  std::memset(KeyMapA, 0, sizeof KeyMapA);
  std::memset(KeyMapB, 0, sizeof KeyMapB);
  using namespace platform;
  const uint32_t a[] = {Key::Z, Key::X, Key::C, Key::A, Key::S, Key::D};
  for (int e = 0; e < 6; ++e) KeyMapA[e] = a[e];
  // Entries 6 to 14 become the digits 1 to 9, which relies on their key codes being consecutive;
  // entry 15 is the digit 0.
  for (int e = 6; e < 16; ++e) KeyMapA[e] = e == 15 ? Key::Digit0 : Key::Digit1 + static_cast<uint32_t>(e - 6);
  KeyMapB[0] = Key::Space;
  KeyMapB[1] = Key::Escape;
  // Entries below 32 are buttons. From 32 on they are directions: up, down, left, right, then the
  // four diagonals, which only the keypad map fills.
  KeyMapA[32] = Key::Up;
  KeyMapA[33] = Key::Down;
  KeyMapA[34] = Key::Left;
  KeyMapA[35] = Key::Right;
  KeyMapB[32] = Key::Keypad8;
  KeyMapB[33] = Key::Keypad2;
  KeyMapB[34] = Key::Keypad4;
  KeyMapB[35] = Key::Keypad6;
  KeyMapB[36] = Key::Keypad7;
  KeyMapB[37] = Key::Keypad9;
  KeyMapB[38] = Key::Keypad1;
  KeyMapB[39] = Key::Keypad3;
  // The devices live as long as the component; a re-initialisation finds the joysticks anew.
  keyboard_ = true;
  mouse_ = true;
  std::memset(DeviceForceFeedback, 0, sizeof DeviceForceFeedback);
  JoystickNames.clear();
  JoystickCount = 0;
  // Two passes over one list, so that joysticks with force feedback get the lowest device numbers.
  std::vector<JoystickInfo> attached = devices_->EnumerateJoysticks();
  for (int i = 0; i < static_cast<int>(attached.size()); ++i)
    if (attached[i].ForceFeedback) EnumJoystick(attached[i], i, true);
  for (int i = 0; i < static_cast<int>(attached.size()); ++i) EnumJoystick(attached[i], i, false);
}

void TDDIDEX::EnumJoystick(const platform::JoystickInfo& info, int index, bool forceFeedbackPass) {
  if (!forceFeedbackPass) {
    // Leaves out what the first pass opened. The name is the only thing compared.
    for (int k = 0; k < JoystickCount; ++k)
      if (DeviceForceFeedback[2 + k] && JoystickNames[k] == info.Name) return;
  }
  if (JoystickCount >= kMaxJoysticks) return;
  auto j = devices_->OpenJoystick(index);
  if (!j) return;  // a device that cannot be opened is skipped silently
  // Slot, name and flag share one index, counted over opened joysticks, so it can differ from the
  // index in the attached list.
  joysticks_[JoystickCount] = std::move(j);
  JoystickNames.push_back(info.Name);
  DeviceForceFeedback[2 + JoystickCount] = forceFeedbackPass;
  ++JoystickCount;
}

bool TDDIDEX::Poll(std::initializer_list<int> devices) {
  bool any = false;
  bool first = true;
  for (int d : devices) {
    // PollDevice stands left of the ||, so a device is still read after an earlier one has
    // succeeded.
    any = PollDevice(!first, d) || any;
    first = false;
  }
  return any;
}

int32_t TDDIDEX::ApplyDeadZone(int32_t v) const {
  const int64_t dz = DeadZone;
  if (dz == 0) return v;
  // What lies beyond the zone is stretched back to the full range, with no jump at its edge. At 5
  // percent the limits are -1638 and 1638: 1638 gives 0, 1639 gives 1, and 32767 gives 31129 * 100
  // / 95 = 32767.
  const int64_t lower = dz * -32768 / 100, upper = dz * 32767 / 100;
  if (lower <= v && v <= upper) return 0;
  if (dz >= 100) return 0;
  if (v < 0) return static_cast<int32_t>((v - lower) * 100 / (100 - dz));
  return static_cast<int32_t>((v - upper) * 100 / (100 - dz));
}

bool TDDIDEX::PollDevice(bool accumulate, int device) {
  LastDevice = device;
  // Cleared before the read, so a first device that fails leaves a state at rest, not the last
  // poll's.
  if (!accumulate) JoyState = TJoyState();
  if (!devices_) return false;
  if (device == kDeviceKeyboard) {
    if (!keyboard_) return false;
    uint8_t (&keys)[platform::kKeyCount] = keys_;
    if (!devices_->ReadKeyboard(keys)) return false;
    auto key = [&](uint32_t code) -> uint8_t {
      // Code 0 marks an unassigned map entry and reads as up.
      return code != 0 && code < static_cast<uint32_t>(platform::kKeyCount) ? keys[code] : 0;
    };
    for (int b = 0; b < 32; ++b) JoyState.Buttons[b] |= key(KeyMapA[b]) | key(KeyMapB[b]);
    auto down = [&](int e) { return (key(KeyMapA[e]) | key(KeyMapB[e])) >= 128; };
    bool left = down(34) || down(36) || down(38);
    bool right = down(35) || down(37) || down(39);
    bool up = down(32) || down(36) || down(37);
    bool dn = down(33) || down(38) || down(39);
    // Opposite keys cancel to 0. Keypad 7 (entry 36) counts as left and up, giving -32767 on both
    // axes.
    int32_t x = (left ? -32767 : 0) + (right ? 32767 : 0);
    int32_t y = (up ? -32767 : 0) + (dn ? 32767 : 0);
    // With OR, an axis at rest (0) lets the other device's value through unchanged.
    JoyState.X |= x;
    JoyState.Y |= y;
    return true;
  }
  if (device == kDeviceMouse) {
    if (!mouse_) return false;
    platform::MouseReading m;
    if (!devices_->ReadMouse(m)) return false;
    JoyState.X = m.X;
    JoyState.Y = m.Y;
    JoyState.Z = m.Z;
    for (int b = 0; b < 4; ++b) JoyState.Buttons[b] |= m.Buttons[b];
    return true;
  }
  int k = device - kDeviceJoystick0;
  // An empty slot counts as not read, as does a number outside the joysticks' range.
  if (k < 0 || k >= kMaxJoysticks || !joysticks_[k]) return false;
  platform::JoystickReading r;
  if (!joysticks_[k]->Read(r)) return false;
  int32_t v[8];
  for (int a = 0; a < 8; ++a) {
    v[a] = ApplyDeadZone(r.Axes[a]);
    // Centred now, but pushed out since the last frame: the push counts.
    if (v[a] == 0) v[a] = ApplyDeadZone(r.Pushes[a]);
  }
  if (!accumulate) {
    JoyState.X = v[0];
    JoyState.Y = v[1];
    JoyState.Z = v[2];
    JoyState.RotX = v[3];
    JoyState.RotY = v[4];
    JoyState.RotZ = v[5];
    JoyState.Slider[0] = v[6];
    JoyState.Slider[1] = v[7];
    for (int p = 0; p < 4; ++p) JoyState.POV[p] = r.Pov[p];
    std::memcpy(JoyState.Buttons, r.Buttons, 32);
  } else {
    JoyState.X |= v[0];
    JoyState.Y |= v[1];
    JoyState.Z |= v[2];
    JoyState.RotX |= v[3];
    JoyState.RotY |= v[4];
    JoyState.RotZ |= v[5];
    JoyState.Slider[0] |= v[6];
    JoyState.Slider[1] |= v[7];
    for (int p = 0; p < 4; ++p) JoyState.POV[p] |= r.Pov[p];
    for (int b = 0; b < 32; ++b) JoyState.Buttons[b] |= r.Buttons[b];
  }
  return true;
}

void TDDIDEX::EndFrame() {
  if (!devices_) return;
  devices_->EndFrame();
  for (auto& j : joysticks_)
    if (j) j->EndFrame();
}

TDDIDDirections TDDIDEX::GetDirections() const {
  TDDIDDirections d;
  // The dead zone was applied when the joystick was polled, so any value but 0 is a direction
  // here.
  d.X = Sign(JoyState.X);
  d.Y = Sign(JoyState.Y);
  d.Z = Sign(JoyState.Z);
  d.RotX = Sign(JoyState.RotX);
  d.RotY = Sign(JoyState.RotY);
  d.RotZ = Sign(JoyState.RotZ);
  d.Slider[0] = Sign(JoyState.Slider[0]);
  d.Slider[1] = Sign(JoyState.Slider[1]);
  for (int p = 0; p < 4; ++p) d.POV[p] = JoyState.POV[p];
  return d;
}

bool TDDIDEX::ButtonDown(int index) const {
  if (index < 0 || index >= 32) return false;
  // ORed button bytes keep the top bit if any device had it set.
  return JoyState.Buttons[index] >= 128;
}
