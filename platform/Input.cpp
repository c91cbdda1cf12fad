#include "platform/Input.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>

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

// What a stick did since the last frame that its state at the next read may
// no longer show, taken from its whole state at each of its events: the
// buttons that went down, and for each axis the furthest push out of the
// centre that began since then, on either side. A push that was on at the
// frame's end is no new push, so a stick held and let go reads centred at once.
// The spring's swing past the centre as a stick is let go is no push either,
// and reads centred even where a frame reads the stick as it swings.
class StickPresses {
 public:
  void Start(const JoystickReading& now) {
    last_ = now;
    for (int a = 0; a < 8; ++a) axes_[a].Start(now.Axes[a]);
  }
  void Seen(const JoystickReading& now) {
    for (int b = 0; b < 32; ++b)
      if (now.Buttons[b] >= 0x80 && last_.Buttons[b] < 0x80) buttons_[b] = 0x80;
    for (int a = 0; a < 8; ++a) axes_[a].Seen(now.Axes[a]);
    last_ = now;
  }
  void Into(JoystickReading& out) const {
    for (int b = 0; b < 32; ++b) out.Buttons[b] |= buttons_[b];
    for (int a = 0; a < 8; ++a) {
      out.Axes[a] = axes_[a].Now(out.Axes[a]);
      out.Pushes[a] = axes_[a].Push();
    }
  }
  void EndFrame() {
    std::fill(std::begin(buttons_), std::end(buttons_), 0);
    for (Excursions& a : axes_) a.EndFrame();
  }

 private:
  // One axis, as the runs it makes out of the centre, each on one side. A
  // stick let go springs past the centre: that swing is part of letting go,
  // not a push the other way. So a run that swings back from one on the other
  // side is a push only once it goes further than half of it; a run after the
  // stick has rested at the centre (a whole frame) is a push at once, and so
  // is one out again the way a push went. The centre is a little wider than a
  // stick's jitter at rest, so the jitter never comes between a push and its
  // swing back, and narrower than the game's dead zone (1,638).
  class Excursions {
   public:
    void Start(int32_t v) {
      side_ = SideOf(v);
      out_ = side_ != 0;
      reach_ = out_ ? Reach(v) : 0;
    }
    void Seen(int32_t v) {
      const int side = SideOf(v);
      if (side == 0) {
        out_ = false;
        return;
      }
      quiet_ = 0;
      if (!out_ || side != side_) Begin(side);
      out_ = true;
      reach_ = std::max(reach_, Reach(v));
      if (fresh_ && Pushed()) {
        int32_t& furthest = side > 0 ? up_ : down_;
        furthest = std::max(furthest, reach_);
      }
    }
    // The furthest push since the last frame (0: none), signed.
    int32_t Push() const { return down_ > up_ ? -down_ : up_; }
    // The axis at v now, as a frame reads it: centred in a swing back that
    // began since the last frame; one still out at the next frame is held there.
    int32_t Now(int32_t v) const { return out_ && fresh_ && !Pushed() && SideOf(v) == side_ ? 0 : v; }
    void EndFrame() {
      fresh_ = false;
      up_ = down_ = 0;
      if (out_) return;
      if (quiet_ < 2) ++quiet_;
      if (quiet_ == 2) side_ = 0;  // at rest: what went before is over
    }

   private:
    static constexpr int32_t kCentre = 1024;
    static int SideOf(int32_t v) { return v > kCentre ? 1 : v < -kCentre ? -1 : 0; }
    static int32_t Reach(int32_t v) { return v < 0 ? -v : v; }  // -32768 reaches 32768
    bool Pushed() const { return 2 * static_cast<int64_t>(reach_) > from_; }
    void Begin(int side) {
      if (side_ == 0) from_ = 0;               // after a rest
      else if (side != side_) from_ = reach_;  // swinging back from the run before
      else if (Pushed()) from_ = 0;            // out again after a push, the same way
      // (out again after a swing, the same way: still letting go)
      side_ = side;
      reach_ = 0;
      fresh_ = true;
    }
    int side_ = 0;               // the side of the run now or the last one (0: none since a rest)
    bool out_ = false;           // out of the centre now
    int32_t reach_ = 0;          // the run's furthest reach
    int32_t from_ = 0;           // the reach it must go beyond half of to be a push
    bool fresh_ = false;         // the run began since the last frame
    int quiet_ = 0;              // frame ends in a row at the centre, nothing out between (at most 2)
    int32_t up_ = 0, down_ = 0;  // the furthest push each way since the last frame (0: none)
  };

  JoystickReading last_;
  uint8_t buttons_[32] = {};
  Excursions axes_[8];
};

// A system stick: its state as SDL holds it, with what it did between two
// frames. SDL updates the state before it reports each change, so the state
// read at each of the stick's events is every state it passed through.
class SystemJoystick : public Joystick {
 public:
  ~SystemJoystick() override { Unwatch(); }
  bool Read(JoystickReading& out) override {
    if (!ReadNow(out)) return false;
    presses_.Into(out);
    return true;
  }
  void EndFrame() override { presses_.EndFrame(); }

 protected:
  // The state now, without the presses.
  virtual bool ReadNow(JoystickReading& out) = 0;
  void Watch(SDL_Joystick* j) {
    id_ = SDL_JoystickInstanceID(j);
    JoystickReading now;
    if (ReadNow(now)) presses_.Start(now);
    SDL_AddEventWatch(&SystemJoystick::Seen, this);
    watching_ = true;
  }
  // Before the stick is closed.
  void Unwatch() {
    if (watching_) SDL_DelEventWatch(&SystemJoystick::Seen, this);
    watching_ = false;
  }

 private:
  // Inside the event pump, for every event as SDL queues it.
  static int SDLCALL Seen(void* self, SDL_Event* e) {
    auto* j = static_cast<SystemJoystick*>(self);
    SDL_JoystickID which = -1;
    switch (e->type) {
      case SDL_JOYAXISMOTION: which = e->jaxis.which; break;
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP: which = e->jbutton.which; break;
      default: return 1;
    }
    JoystickReading now;
    if (which == j->id_ && j->ReadNow(now)) j->presses_.Seen(now);
    return 1;
  }
  SDL_JoystickID id_ = -1;
  bool watching_ = false;
  StickPresses presses_;
};

class RawJoystick : public SystemJoystick {
 public:
  explicit RawJoystick(SDL_Joystick* j) : j_(j) { Watch(j_); }
  ~RawJoystick() override {
    Unwatch();
    SDL_JoystickClose(j_);
  }

 protected:
  bool ReadNow(JoystickReading& out) override {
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
class PadJoystick : public SystemJoystick {
 public:
  explicit PadJoystick(SDL_GameController* c) : c_(c) { Watch(SDL_GameControllerGetJoystick(c_)); }
  ~PadJoystick() override {
    Unwatch();
    SDL_GameControllerClose(c_);
  }

 protected:
  bool ReadNow(JoystickReading& out) override {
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

// ------------------------------------------------------------ virtual joystick

struct VirtualJoystick::Sdl {
  SDL_Joystick* Handle = nullptr;
  SDL_JoystickID Id = -1;
  // Called whenever the system updates its joysticks (test runs of the program).
  std::function<void()> OnUpdate;

  static void SDLCALL Update(void* self) {
    auto* s = static_cast<Sdl*>(self);
    if (s->OnUpdate) s->OnUpdate();
  }
  static int SDLCALL Rumble(void*, Uint16, Uint16) { return 0; }
};

std::unique_ptr<VirtualJoystick> VirtualJoystick::Plug(const std::string& Name, int Axes, int Buttons, int Hats,
                                                       bool Pad, bool Rumble) {
  std::unique_ptr<VirtualJoystick> v(new VirtualJoystick());
  v->FSdl = std::make_unique<Sdl>();
  SDL_VirtualJoystickDesc d;
  SDL_zero(d);
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = Pad ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
  d.naxes = static_cast<Uint16>(Pad ? SDL_CONTROLLER_AXIS_MAX : std::clamp(Axes, 0, 16));
  d.nbuttons = static_cast<Uint16>(Pad ? SDL_CONTROLLER_BUTTON_MAX : std::clamp(Buttons, 0, 32));
  d.nhats = static_cast<Uint16>(Pad ? 0 : std::clamp(Hats, 0, 4));
  d.name = Name.c_str();
  d.userdata = v->FSdl.get();
  d.Update = &Sdl::Update;
  if (Rumble) d.Rumble = &Sdl::Rumble;
  const int index = SDL_JoystickAttachVirtualEx(&d);
  if (index < 0) return nullptr;
  v->FSdl->Handle = SDL_JoystickOpen(index);
  if (!v->FSdl->Handle) {
    SDL_JoystickDetachVirtual(index);
    return nullptr;
  }
  v->FSdl->Id = SDL_JoystickInstanceID(v->FSdl->Handle);
  return v;
}

VirtualJoystick::~VirtualJoystick() { Unplug(); }

void VirtualJoystick::Unplug() {
  if (!FSdl || !FSdl->Handle) return;
  // Device numbers move as sticks come and go: find this one's.
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == FSdl->Id) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  SDL_JoystickClose(FSdl->Handle);
  FSdl->Handle = nullptr;
  SDL_JoystickUpdate();
}

void VirtualJoystick::SetAxis(int Axis, int16_t Value) {
  if (!FSdl->Handle) return;
  SDL_JoystickSetVirtualAxis(FSdl->Handle, Axis, Value);
  SDL_JoystickUpdate();
}

void VirtualJoystick::SetButton(int Button, bool Down) {
  if (!FSdl->Handle) return;
  SDL_JoystickSetVirtualButton(FSdl->Handle, Button, Down ? SDL_PRESSED : SDL_RELEASED);
  SDL_JoystickUpdate();
}

void VirtualJoystick::SetHat(int Hat, uint8_t Bits) {
  if (!FSdl->Handle) return;
  SDL_JoystickSetVirtualHat(FSdl->Handle, Hat, Bits);
  SDL_JoystickUpdate();
}

#if GELTO_TEST_HOOKS
// A stick for test runs of the whole program, driven by lines appended to a
// file: "axis N VALUE", "button N 0|1", "hat N BITS". The lines are read each
// time the system updates its joysticks (every pass of the window's event
// pump), a bounded amount at a time, so a long file is taken in over many
// passes. Only a regular file is read: a device or a pipe could feed the
// stick without end.
struct InputDevices::Scripted {
  static constexpr size_t kReadBytes = 4096;  // at most this much a pass

  std::string Path;
  int Fd = -1;
  bool Refused = false;
  std::string Pending;
  std::unique_ptr<VirtualJoystick> Stick;

  void Read() {
    if (Fd < 0 && !Open()) return;
    char buf[kReadBytes];
    ssize_t n = ::read(Fd, buf, sizeof buf);
    if (n > 0) {
      Pending.append(buf, static_cast<size_t>(n));
      if (Pending.size() > kReadBytes && Pending.find('\n') == std::string::npos) Pending.clear();  // no line at all
    }
    size_t start = 0, end;
    while ((end = Pending.find('\n', start)) != std::string::npos) {
      Apply(Pending.substr(start, end - start));
      start = end + 1;
    }
    Pending.erase(0, start);
  }
  // A file that is not there yet is looked for again at the next pass; one
  // that is not a regular file is refused for good.
  bool Open() {
    if (Refused) return false;
    Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) return false;
    struct stat st {};
    if (::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "GELTO_TEST_JOYSTICK: %s is not a regular file; the test stick stays still\n",
                   Path.c_str());
      ::close(Fd);
      Fd = -1;
      Refused = true;
      return false;
    }
    return true;
  }
  // Inside the system's update: the values are set without a further update.
  void Apply(const std::string& line) {
    char what[16] = {};
    int n = 0, value = 0;
    if (std::sscanf(line.c_str(), "%15s %d %d", what, &n, &value) != 3) return;
    SDL_Joystick* j = Stick->FSdl->Handle;
    if (!j) return;
    if (std::strcmp(what, "axis") == 0)
      SDL_JoystickSetVirtualAxis(j, n, static_cast<Sint16>(std::clamp(value, -32768, 32767)));
    else if (std::strcmp(what, "button") == 0)
      SDL_JoystickSetVirtualButton(j, n, value ? SDL_PRESSED : SDL_RELEASED);
    else if (std::strcmp(what, "hat") == 0)
      SDL_JoystickSetVirtualHat(j, n, static_cast<Uint8>(value));
  }
  ~Scripted() {
    Stick.reset();
    if (Fd >= 0) ::close(Fd);
  }
};

// The stick of GELTO_TEST_JOYSTICK, when it names a file.
void InputDevices::PlugScriptedStick() {
  const char* script = std::getenv("GELTO_TEST_JOYSTICK");
  if (!joystickSystem_ || !script || !*script) return;
  scripted_ = std::make_unique<Scripted>();
  scripted_->Path = script;
  scripted_->Stick = VirtualJoystick::Plug("Test stick", 2, 4, 1);
  if (scripted_->Stick) {
    Scripted* s = scripted_.get();
    scripted_->Stick->FSdl->OnUpdate = [s] { s->Read(); };
  } else {
    scripted_.reset();
  }
}
#else
// Builds without the test hooks have no scripted stick.
struct InputDevices::Scripted {};
void InputDevices::PlugScriptedStick() {}
#endif

// The watch runs inside the event pump, on the main thread, for every event
// as SDL queues it; a key's repeats while held are no new press.
struct InputDevices::KeyWatch {
  static int SDLCALL Seen(void* self, SDL_Event* e) {
    if (e->type != SDL_KEYDOWN || e->key.repeat) return 1;
    auto* d = static_cast<InputDevices*>(self);
    const int scancode = e->key.keysym.scancode;
    if (!d->injectKeys_ && scancode > 0 && scancode < kKeyCount) d->pressed_[scancode] = 0x80;
    return 1;
  }
};

InputDevices::InputDevices() {
  // The events part is held for the watch's sake: SDL drops its watches when
  // the last of its users lets it go.
  eventSystem_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  if (eventSystem_) SDL_AddEventWatch(&KeyWatch::Seen, this);
  // No joystick support (a system without the devices) just means no joysticks.
  joystickSystem_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
  PlugScriptedStick();
}

InputDevices::~InputDevices() {
  scripted_.reset();
  if (joystickSystem_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  if (eventSystem_) {
    SDL_DelEventWatch(&KeyWatch::Seen, this);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
}

bool InputDevices::ReadKeyboard(uint8_t (&keys)[kKeyCount]) {
  if (injectKeys_) {
    for (int i = 0; i < kKeyCount; ++i) keys[i] = keys_[i] | pressed_[i];
    return true;
  }
  int n = 0;
  const Uint8* state = SDL_GetKeyboardState(&n);
  std::memcpy(keys, pressed_, sizeof pressed_);
  if (!state) return true;
  n = std::min(n, kKeyCount);
  for (int i = 0; i < n; ++i)
    if (state[i]) keys[i] = 0x80;
  return true;
}

void InputDevices::EndFrame() { std::memset(pressed_, 0, sizeof pressed_); }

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
  if (!injectKeys_) ReleaseAllKeys();  // what the system's keyboard pressed is not the script's
  if (scancode >= static_cast<uint32_t>(kKeyCount)) return;
  if (down && !keys_[scancode]) pressed_[scancode] = 0x80;
  keys_[scancode] = down ? 0x80 : 0;
}

void InputDevices::ReleaseAllKeys() {
  injectKeys_ = true;
  std::memset(keys_, 0, sizeof keys_);
  std::memset(pressed_, 0, sizeof pressed_);
}

std::shared_ptr<FakeJoystickState> InputDevices::AddFakeJoystick(const std::string& name, bool forceFeedback) {
  fakeJoysticks_ = true;
  auto s = std::make_shared<FakeJoystickState>();
  fakes_.push_back({JoystickInfo{name, forceFeedback}, s});
  return s;
}

}  // namespace platform
