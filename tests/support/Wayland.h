#pragma once
// GNOME's compositor for the tests of the real program: mutter as a Wayland
// compositor within a D-Bus session of its own, run headless on a virtual
// monitor with its Xwayland (as a GNOME session runs it), or nested in an X
// display; and a player's keys typed through mutter's remote desktop, a
// keyboard of its own on mutter's seat.
#include <dbus/dbus.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/Xvfb.h"

namespace wayland {
namespace fs = std::filesystem;
using namespace xvfb;

// mutter as a Wayland compositor, for the object's life, with everything it
// starts (its D-Bus session, Xwayland, the portals) in one process group.
class Mutter {
 public:
  // Headless on a virtual monitor of 1280 x 1024 with its Xwayland, or with
  // NestedIn an X display's name, nested in a window of Width x Height there
  // and without Xwayland. Its runtime folder and home are in Folder. False,
  // with the reason in Why, where it is not installed or does not start.
  bool Start(const fs::path& folder, std::string& why, const std::string& nestedIn = "", int width = 1024,
             int height = 768) {
    for (const char* tool : {"mutter", "dbus-run-session"})
      if (!Installed(tool)) {
        why = std::string(tool) + " is not installed (tools/deps.sh test installs it)";
        return false;
      }
    if (nestedIn.empty() && !Installed("Xwayland")) {
      why = "Xwayland is not installed (Debian: xwayland; tools/deps.sh test installs it)";
      return false;
    }
    // A folder of a short name: the path of the compositor's socket in it
    // must fit an address (108 bytes).
    char runtime[] = "/tmp/gelto-wayland-XXXXXX";
    if (!mkdtemp(runtime)) {
      why = "no runtime folder for the compositor";
      return false;
    }
    Runtime = runtime;
    const fs::path said = folder / "mutter.env";
    std::error_code ec;
    fs::remove(said, ec);
    // Its settings from a file of its own, which turns off the repeat of a
    // held key: the clients repeat a key themselves while they have seen it
    // go down and not yet up, and on a busy machine a key typed here for
    // 120 ms reached the game with its release 0.5 s after its press, and
    // one F3 zoomed three steps more. A key typed is one press, however late
    // its release comes.
    const std::map<std::string, std::string> home = OwnHome(folder / "mutter_home");
    const fs::path settings = fs::path(home.at("XDG_CONFIG_HOME")) / "glib-2.0" / "settings";
    fs::create_directories(settings, ec);
    std::ofstream(settings / "keyfile") << "[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n";
    std::vector<std::string> argv = {"env", "XDG_RUNTIME_DIR=" + Runtime.string(), "NO_AT_BRIDGE=1",
                                     "GSETTINGS_BACKEND=keyfile"};
    for (const auto& [name, value] : home) argv.push_back(name + "=" + value);
    if (nestedIn.empty()) {
      argv.insert(argv.end(), {"dbus-run-session", "--", "mutter", "--wayland", "--headless", "--virtual-monitor",
                               "1280x1024"});
    } else {
      argv.insert(argv.end(), {"DISPLAY=" + nestedIn,
                               "MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(width) + "x" + std::to_string(height),
                               "dbus-run-session", "--", "mutter", "--wayland", "--nested", "--no-x11"});
    }
    // Once it is up, mutter starts the command with the session's variables.
    argv.insert(argv.end(), {"--wayland-display", kSocket, "--", "sh", "-c",
                             "env > " + said.string() + ".part && mv " + said.string() + ".part " + said.string() +
                                 " && exec sleep 100000"});
    Log = folder / "mutter.log";
    Pid = SpawnGroup(argv, {}, Log.string());
    for (int i = 0; i < 400 && !fs::exists(said); ++i) {
      if (WaitExit(Pid, 0) != -1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(said);
    std::string line;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) Env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    FCompositor = Compositor();
    if (Env["WAYLAND_DISPLAY"].empty() || (nestedIn.empty() && Env["DISPLAY"].empty())) {
      std::ifstream log(Log);
      why = "mutter did not start; its output: " + std::string(std::istreambuf_iterator<char>(log), {});
      StopGroup(Pid);
      Pid = -1;
      return false;
    }
    return true;
  }
  ~Mutter() {
    StopGroup(Pid);
    // The X displays it took for Xwayland, which a compositor killed leaves
    // taken: their lock files, naming it, and their sockets.
    for (const char* name : {"DISPLAY", "GNOME_SETUP_DISPLAY"}) {
      const std::string display = Value(name);
      if (display.size() < 2 || display[0] != ':' || FCompositor <= 0) continue;
      const std::string number = display.substr(1);
      const fs::path lock = "/tmp/.X" + number + "-lock";
      pid_t holder = -1;
      std::ifstream(lock) >> holder;
      if (holder != FCompositor) continue;
      std::error_code ec;
      fs::remove(lock, ec);
      fs::remove("/tmp/.X11-unix/X" + number, ec);
    }
    if (!Runtime.empty()) {
      std::error_code ec;
      fs::remove_all(Runtime, ec);
    }
  }

  // The compositor's own process (its group holds its D-Bus session and
  // what it starts); -1 once it has gone.
  pid_t Compositor() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      std::ifstream stat(entry.path() / "stat");
      std::string id, name, state, parent, group;
      if (!(stat >> id >> name >> state >> parent >> group)) continue;
      if (name == "(mutter)" && group == std::to_string(Pid) && state != "Z") return std::stoi(id);
    }
    return -1;
  }

  // The compositor ends at once, as in a crash; its Xwayland goes with it.
  void Crash() const {
    if (const pid_t compositor = Compositor(); compositor > 0) kill(compositor, SIGKILL);
  }

  // What a program of the session is started with: the runtime folder of
  // the compositor's socket, its name, the session's bus, and Xwayland's
  // display and access.
  std::map<std::string, std::string> ClientEnv() const {
    std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", Runtime.string()},
                                              {"WAYLAND_DISPLAY", Value("WAYLAND_DISPLAY")},
                                              {"DBUS_SESSION_BUS_ADDRESS", Value("DBUS_SESSION_BUS_ADDRESS")}};
    if (!Value("DISPLAY").empty()) {
      env["DISPLAY"] = Value("DISPLAY");
      env["XAUTHORITY"] = Value("XAUTHORITY");
    }
    return env;
  }
  std::string Value(const std::string& name) const {
    const auto it = Env.find(name);
    return it == Env.end() ? std::string() : it->second;
  }

  static constexpr const char* kSocket = "gelto-wayland";
  fs::path Runtime, Log;
  std::map<std::string, std::string> Env;  // the session's, as mutter gives them
  pid_t Pid = -1;

 private:
  pid_t FCompositor = -1;
};

// Keys typed on mutter's seat through its remote desktop, for the object's
// life (mutter ends the session when its caller goes).
class RemoteKeys {
 public:
  // Opens the session on the compositor's D-Bus session; false, with the
  // reason in Why, where it cannot be had. The keyboard comes to the seat
  // with the first key: one is typed here, before any window wants keys.
  bool Open(const Mutter& m, std::string& why) {
    DBusError error;
    dbus_error_init(&error);
    FBus = dbus_connection_open_private(m.Value("DBUS_SESSION_BUS_ADDRESS").c_str(), &error);
    if (!FBus || !dbus_bus_register(FBus, &error)) {
      why = std::string("no D-Bus session: ") + (error.message ? error.message : "?");
      dbus_error_free(&error);
      return false;
    }
    DBusMessage* reply = Call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession",
                              why);
    const char* path = nullptr;
    if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID)) FSession = path;
    if (reply) dbus_message_unref(reply);
    dbus_error_free(&error);
    if (FSession.empty()) {
      why = "mutter made no remote desktop session: " + why;
      return false;
    }
    reply = Call(FSession, kSessionInterface, "Start", why);
    if (!reply) return false;
    dbus_message_unref(reply);
    Key(0xffe1, 50);  // Shift
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
  }
  ~RemoteKeys() {
    if (!FBus) return;
    std::string why;
    if (!FSession.empty())
      if (DBusMessage* reply = Call(FSession, kSessionInterface, "Stop", why)) dbus_message_unref(reply);
    dbus_connection_close(FBus);
    dbus_connection_unref(FBus);
  }

  // The key of the X key symbol held down for Ms milliseconds (long enough
  // for a frame to read it), then a short pause.
  void Key(uint32_t keysym, int ms = 120) {
    Press(keysym, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Press(keysym, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }

  static constexpr uint32_t kF2 = 0xffbf, kF3 = 0xffc0, kF4 = 0xffc1;

 private:
  static constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
  void Press(uint32_t keysym, bool down) {
    DBusMessage* m = dbus_message_new_method_call("org.gnome.Mutter.RemoteDesktop", FSession.c_str(), kSessionInterface,
                                                  "NotifyKeyboardKeysym");
    dbus_bool_t pressed = down;
    dbus_message_append_args(m, DBUS_TYPE_UINT32, &keysym, DBUS_TYPE_BOOLEAN, &pressed, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    if (DBusMessage* reply = dbus_connection_send_with_reply_and_block(FBus, m, 5000, &error))
      dbus_message_unref(reply);
    dbus_error_free(&error);
    dbus_message_unref(m);
  }
  // The method's reply, or null with the error in Why. mutter takes its
  // name on the bus as it starts: it is asked for up to five seconds.
  DBusMessage* Call(const std::string& path, const char* interface, const char* method, std::string& why) {
    for (int i = 0; i < 50; ++i) {
      DBusMessage* m = dbus_message_new_method_call("org.gnome.Mutter.RemoteDesktop", path.c_str(), interface, method);
      DBusError error;
      dbus_error_init(&error);
      DBusMessage* reply = dbus_connection_send_with_reply_and_block(FBus, m, 5000, &error);
      dbus_message_unref(m);
      if (reply) return reply;
      why = std::string(method) + ": " + (error.message ? error.message : "?");
      const bool notYet = dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN);
      dbus_error_free(&error);
      if (!notYet) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
  }
  DBusConnection* FBus = nullptr;
  std::string FSession;
};

}  // namespace wayland
