#include "platform/Input.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {

static_assert(Key::A == SDL_SCANCODE_A && Key::C == SDL_SCANCODE_C && Key::D == SDL_SCANCODE_D &&
              Key::S == SDL_SCANCODE_S && Key::X == SDL_SCANCODE_X && Key::Z == SDL_SCANCODE_Z);
static_assert(Key::Digit1 == SDL_SCANCODE_1 && Key::Digit0 == SDL_SCANCODE_0 && Key::Return == SDL_SCANCODE_RETURN &&
              Key::Escape == SDL_SCANCODE_ESCAPE && Key::Space == SDL_SCANCODE_SPACE);
static_assert(Key::Right == SDL_SCANCODE_RIGHT && Key::Left == SDL_SCANCODE_LEFT && Key::Down == SDL_SCANCODE_DOWN &&
              Key::Up == SDL_SCANCODE_UP);
static_assert(Key::Keypad1 == SDL_SCANCODE_KP_1 && Key::Keypad2 == SDL_SCANCODE_KP_2 &&
              Key::Keypad3 == SDL_SCANCODE_KP_3 && Key::Keypad4 == SDL_SCANCODE_KP_4 &&
              Key::Keypad6 == SDL_SCANCODE_KP_6 && Key::Keypad7 == SDL_SCANCODE_KP_7 &&
              Key::Keypad8 == SDL_SCANCODE_KP_8 && Key::Keypad9 == SDL_SCANCODE_KP_9);
static_assert(kKeyCount == SDL_NUM_SCANCODES);

namespace {

uint32_t PovFromHat(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
  }
}

class RawJoystick : public Joystick {
 public:
  explicit RawJoystick(SDL_Joystick* j) : j_(j) {}
  ~RawJoystick() override { SDL_JoystickClose(j_); }
  bool Read(JoystickReading& out) override {
    if (!SDL_JoystickGetAttached(j_)) return false;
    out = JoystickReading();
    int axes = std::min(SDL_JoystickNumAxes(j_), 8);
    for (int a = 0; a < axes; ++a) out.Axes[a] = SDL_JoystickGetAxis(j_, a);
    int hats = std::min(SDL_JoystickNumHats(j_), 4);
    for (int h = 0; h < hats; ++h) out.Pov[h] = PovFromHat(SDL_JoystickGetHat(j_, h));
    int buttons = std::min(SDL_JoystickNumButtons(j_), 32);
    for (int b = 0; b < buttons; ++b) out.Buttons[b] = SDL_JoystickGetButton(j_, b) ? 0x80 : 0;
    return true;
  }

 private:
  SDL_Joystick* j_;
};

// A pad with a known layout reads as such pads read through the system's
// joystick interface: left stick X/Y, triggers on Z, right stick on the
// rotations, face buttons first, the pad's cross on the first hat.
class PadJoystick : public Joystick {
 public:
  explicit PadJoystick(SDL_GameController* c) : c_(c) {}
  ~PadJoystick() override { SDL_GameControllerClose(c_); }
  bool Read(JoystickReading& out) override {
    if (!SDL_GameControllerGetAttached(c_)) return false;
    out = JoystickReading();
    out.Axes[0] = SDL_GameControllerGetAxis(c_, SDL_CONTROLLER_AXIS_LEFTX);
    out.Axes[1] = SDL_GameControllerGetAxis(c_, SDL_CONTROLLER_AXIS_LEFTY);
    out.Axes[2] = std::clamp(SDL_GameControllerGetAxis(c_, SDL_CONTROLLER_AXIS_TRIGGERLEFT) -
                                 SDL_GameControllerGetAxis(c_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT),
                             -32768, 32767);
    out.Axes[3] = SDL_GameControllerGetAxis(c_, SDL_CONTROLLER_AXIS_RIGHTX);
    out.Axes[4] = SDL_GameControllerGetAxis(c_, SDL_CONTROLLER_AXIS_RIGHTY);
    static constexpr SDL_GameControllerButton kOrder[] = {
        SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK};
    for (size_t b = 0; b < std::size(kOrder); ++b)
      out.Buttons[b] = SDL_GameControllerGetButton(c_, kOrder[b]) ? 0x80 : 0;
    Uint8 hat = SDL_HAT_CENTERED;
    if (SDL_GameControllerGetButton(c_, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(c_, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(c_, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    if (SDL_GameControllerGetButton(c_, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    out.Pov[0] = PovFromHat(hat);
    return true;
  }

 private:
  SDL_GameController* c_;
};

class FakeJoystick : public Joystick {
 public:
  explicit FakeJoystick(std::shared_ptr<FakeJoystickState> s) : s_(std::move(s)) {}
  bool Read(JoystickReading& out) override {
    if (!s_->Attached) return false;
    out = s_->Reading;
    return true;
  }

 private:
  std::shared_ptr<FakeJoystickState> s_;
};

}  // namespace

InputDevices::InputDevices() {
  // No joystick support (a system without the devices) just means no joysticks.
  joystickSystem_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
}

InputDevices::~InputDevices() {
  if (joystickSystem_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

bool InputDevices::ReadKeyboard(uint8_t (&keys)[kKeyCount]) {
  if (injectKeys_) {
    std::memcpy(keys, keys_, sizeof keys_);
    return true;
  }
  int n = 0;
  const Uint8* state = SDL_GetKeyboardState(&n);
  std::memset(keys, 0, sizeof keys);
  if (!state) return true;
  n = std::min(n, kKeyCount);
  for (int i = 0; i < n; ++i) keys[i] = state[i] ? 0x80 : 0;
  return true;
}

bool InputDevices::ReadMouse(MouseReading& out) {
  out = MouseReading();
  if (injectKeys_) return true;
  int x = 0, y = 0;
  Uint32 b = SDL_GetRelativeMouseState(&x, &y);
  out.X = x;
  out.Y = y;
  out.Buttons[0] = (b & SDL_BUTTON_LMASK) ? 0x80 : 0;
  out.Buttons[1] = (b & SDL_BUTTON_RMASK) ? 0x80 : 0;
  out.Buttons[2] = (b & SDL_BUTTON_MMASK) ? 0x80 : 0;
  out.Buttons[3] = (b & SDL_BUTTON_X1MASK) ? 0x80 : 0;
  return true;
}

std::vector<JoystickInfo> InputDevices::EnumerateJoysticks() {
  std::vector<JoystickInfo> list;
  if (fakeJoysticks_) {
    for (auto& f : fakes_) list.push_back(f.first);
    return list;
  }
  if (!joystickSystem_) return list;
  SDL_JoystickUpdate();
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    JoystickInfo info;
    const char* name = SDL_IsGameController(i) ? SDL_GameControllerNameForIndex(i) : SDL_JoystickNameForIndex(i);
    info.Name = name ? name : "";
    if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
      info.ForceFeedback = SDL_JoystickHasRumble(j) == SDL_TRUE;
      SDL_JoystickClose(j);
    }
    list.push_back(std::move(info));
  }
  return list;
}

std::unique_ptr<Joystick> InputDevices::OpenJoystick(int index) {
  if (fakeJoysticks_) {
    if (index < 0 || index >= static_cast<int>(fakes_.size())) return nullptr;
    return std::make_unique<FakeJoystick>(fakes_[index].second);
  }
  if (!joystickSystem_ || index < 0 || index >= SDL_NumJoysticks()) return nullptr;
  if (SDL_IsGameController(index)) {
    if (SDL_GameController* c = SDL_GameControllerOpen(index)) return std::make_unique<PadJoystick>(c);
  }
  if (SDL_Joystick* j = SDL_JoystickOpen(index)) return std::make_unique<RawJoystick>(j);
  return nullptr;
}

void InputDevices::SetKey(uint32_t scancode, bool down) {
  injectKeys_ = true;
  if (scancode < static_cast<uint32_t>(kKeyCount)) keys_[scancode] = down ? 0x80 : 0;
}

void InputDevices::ReleaseAllKeys() {
  injectKeys_ = true;
  std::memset(keys_, 0, sizeof keys_);
}

std::shared_ptr<FakeJoystickState> InputDevices::AddFakeJoystick(const std::string& name, bool forceFeedback) {
  fakeJoysticks_ = true;
  auto s = std::make_shared<FakeJoystickState>();
  fakes_.push_back({JoystickInfo{name, forceFeedback}, s});
  return s;
}

}  // namespace platform
