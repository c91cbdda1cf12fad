#include "platform/Display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Faults.h"

// Xlib names a type "Display" and a value "None": its headers come after ours.
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace platform {
namespace {
// The text as one line of at most Most bytes: control bytes shown as "?",
// the white space at its ends dropped, a longer text cut with "...".
std::string Printable(std::string_view text, size_t most) {
  while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.remove_suffix(1);
  while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
  std::string r;
  for (char c : text.substr(0, most)) {
    const auto u = static_cast<unsigned char>(c);
    r += (c == '\n' || c == '\r' || c == '\t') ? ' ' : (u < 0x20 || u == 0x7F) ? '?' : c;
  }
  if (text.size() > most) r += "...";
  return r;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// What is written to standard error while one exists is kept, not shown
// (a library that says why it failed only there). Text() ends the catch.
class CaughtStandardError {
 public:
  CaughtStandardError() {
    std::fflush(stderr);
    FCatch = memfd_create("gelto-caught-stderr", MFD_CLOEXEC);
    if (FCatch < 0) return;
    FSaved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (FSaved < 0 || dup2(FCatch, STDERR_FILENO) < 0) {
      if (FSaved >= 0) close(FSaved);
      close(FCatch);
      FCatch = FSaved = -1;
    }
  }
  ~CaughtStandardError() { Text(); }
  // Where standard error goes meanwhile for a line that must be seen.
  int Shown() const { return FCatch >= 0 ? FSaved : STDERR_FILENO; }
  CaughtStandardError(const CaughtStandardError&) = delete;
  CaughtStandardError& operator=(const CaughtStandardError&) = delete;

  // Standard error is back; what was written meanwhile (its first 1 KB).
  std::string Text() {
    if (FCatch < 0) return {};
    std::fflush(stderr);
    dup2(FSaved, STDERR_FILENO);
    close(FSaved);
    char text[1024];
    const ssize_t n = pread(FCatch, text, sizeof text, 0);
    close(FCatch);
    FCatch = FSaved = -1;
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
  }

 private:
  int FCatch = -1;
  int FSaved = -1;
};

// "it does not answer (no whole answer came within 5 seconds)".
std::string NoAnswerIn(std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  const std::string span = ms % 1000 == 0 ? std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds")
                                          : std::to_string(ms) + " ms";
  return "it does not answer (no whole answer came within " + span + ")";
}

// An X connection being made on a thread of its own (ConnectWithin).
struct PendingConnect {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  bool Abandoned = false;  // waited for no longer: the thread lets go of what it gets
  xcb_connection_t* Connection = nullptr;
};

// xcb_connect, given Wait to come back: a server that takes the connection
// and never sends the whole of its answer would keep it for ever. It runs on
// a thread of its own, which is left to end by itself where it does not come
// back in time (null then). Where no thread can be had, the program ends at
// Wait with NoAnswer, the line the start would have ended with, on Shown.
xcb_connection_t* ConnectWithin(const std::string& name, std::chrono::milliseconds wait, const std::string& noAnswer,
                                int shown) {
  const auto pending = std::make_shared<PendingConnect>();
  try {
    std::thread([pending, name] {
      xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
      std::lock_guard g(pending->Lock);
      if (pending->Abandoned) {
        xcb_disconnect(c);
        return;
      }
      pending->Connection = c;
      pending->Finished = true;
      pending->Done.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had (the address space cut short): asked here, with
    // a deadline that needs no thread. The game cannot play so, and says so
    // once the display has answered.
    const StartDeadline bound(noAnswer, wait, shown);
    return xcb_connect(name.c_str(), nullptr);
  }
  std::unique_lock g(pending->Lock);
  if (pending->Done.wait_for(g, wait, [&] { return pending->Finished; })) return pending->Connection;
  pending->Abandoned = true;
  return nullptr;
}

// Why the X display cannot be used, empty when it answered; the connection
// that answered is left in Held.
std::string WhyXUnreachable(const std::string& name, std::chrono::milliseconds wait, bool& lasting,
                            xcb_connection_t*& held) {
  char* host = nullptr;
  int number = 0, screen = 0;
  if (!xcb_parse_display(name.c_str(), &host, &number, &screen)) {
    lasting = true;
    return "that is not the name of an X display";
  }
  std::free(host);
  // No socket to be had: the server cannot be asked.
  if (std::string shortage = DescriptorShortage(); !shortage.empty()) return shortage;
  int error = 0;
  std::string said;
  {
    CaughtStandardError caught;
    xcb_connection_t* c =
        ConnectWithin(name, wait, "no display: " + DisplayTitle({NamedDisplay::Protocol::X11, name}) + ": " +
                                      NoAnswerIn(wait), caught.Shown());
    if (!c) {
      // Asked again at once, it would keep the player waiting as long again.
      lasting = true;
      return NoAnswerIn(wait);
    }
    error = xcb_connection_has_error(c);
    if (error == 0)
      held = c;
    else
      xcb_disconnect(c);
    said = Printable(caught.Text(), 200);
  }
  if (error == 0) return {};
  // The server answered and said no (its access control, a wrong cookie).
  if (!said.empty()) return "the server refused the connection: " + said;
  switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      lasting = true;
      return "that is not the name of an X display";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      lasting = true;
      return "it has no screen " + std::to_string(screen);
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "no memory to connect";
    default:
      return "no X server answers there";
  }
}

// A compositor that took the connection on Fd is asked for a round trip
// (wl_display.sync, a new callback of id 2) and given until Deadline for the
// first word of its answer (Wait in all). Why it does not answer, empty when
// it did.
std::string WhyNoRoundTrip(int fd, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds wait) {
  // Each message: the object, then its size (high half) and opcode, in the
  // machine's byte order.
  constexpr uint32_t kDisplay = 1, kCallback = 2;
  const uint32_t sync[3] = {kDisplay, (12u << 16) | 0u, kCallback};
  if (send(fd, sync, sizeof sync, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof sync))
    return std::string("it closed the connection (") + std::strerror(errno) + ")";
  uint32_t header[2];
  size_t got = 0;
  while (got < sizeof header) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return NoAnswerIn(wait);
    const ssize_t n = recv(fd, reinterpret_cast<char*>(header) + got, sizeof header - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "it closed the connection without an answer";
    got += static_cast<size_t>(n);
  }
  // The callback's done, or the display's own word (an error, the id let go).
  const uint32_t size = header[1] >> 16;
  if ((header[0] != kCallback && header[0] != kDisplay) || size < sizeof header)
    return "what it answers is not a compositor's word";
  return {};
}

// The address of a compositor's socket by its name (one in XDG_RUNTIME_DIR,
// or the socket's own path); false, with Why, where it has none.
bool WaylandAddress(const std::string& name, sockaddr_un& address, std::string& why) {
  std::string path = name;
  if (path.empty() || path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
      why = "XDG_RUNTIME_DIR, the folder of its socket, is unset";
      return false;
    }
    path = std::string(runtime) + "/" + name;
  }
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    why = "the path of its socket is too long";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string WhyWaylandUnreachable(const std::string& name, std::chrono::milliseconds wait, bool& lasting) {
  sockaddr_un address{};
  std::string why;
  if (!WaylandAddress(name, address, why)) {
    lasting = true;
    return why;
  }
  const std::string path = address.sun_path;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  int fd = -1, error = 0;
  for (;;) {
    // Not blocking: a compositor that takes no more connections would keep
    // the connect waiting.
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::string("no socket: ") + std::strerror(errno);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    error = errno;
    close(fd);
    fd = -1;
    // Refused at once where the compositor's queue of connections it has
    // not taken yet is full: it is there, and does not answer. Asked again
    // until its time is out.
    if (error != EAGAIN) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      lasting = true;
      return NoAnswerIn(wait);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (fd < 0) return "no compositor answers at " + Printable(path, 200) + " (" + std::strerror(error) + ")";
  why = WhyNoRoundTrip(fd, deadline, wait);
  close(fd);
  if (!why.empty()) lasting = true;  // asked again, it would keep the player waiting as long again
  return why;
}

// How long a watch lets its display be between an answer and the next
// round trip, and how often it looks whether it has been let go meanwhile.
constexpr std::chrono::milliseconds kWatchPause{250};
}  // namespace

// What a watch's thread shares with the watch: whether it has been let go.
struct WatchState {
  std::mutex Lock;
  std::condition_variable Woken;
  bool Stopped = false;
  void (*Answered)() noexcept = nullptr;

  // The display answered: told while the watch is held.
  void Tell() {
    std::lock_guard g(Lock);
    if (!Stopped) Answered();
  }
  // A pause; true where the watch was let go meanwhile.
  bool Pause() {
    std::unique_lock g(Lock);
    return Woken.wait_for(g, kWatchPause, [this] { return Stopped; });
  }
  // Whether the watch has been let go.
  bool Stopping() {
    std::lock_guard g(Lock);
    return Stopped;
  }
  // Until Fd has something to read (or has ended); false where the watch
  // was let go first, or Fd cannot be waited on.
  bool Readable(int fd) {
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(kWatchPause.count()));
      if (Stopping() || (ready < 0 && errno != EINTR)) return false;
      if (ready > 0) return true;
    }
  }
};

namespace {
// An X server's watch: its setup reply, then GetInputFocus, each answer
// awaited, a pause between.
void WatchX(const std::shared_ptr<WatchState>& s, const std::string& name) {
  xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
  if (xcb_connection_has_error(c) || s->Stopping()) {
    xcb_disconnect(c);
    return;
  }
  s->Tell();
  const int fd = xcb_get_file_descriptor(c);
  while (!s->Pause()) {
    s->Tell();  // the silence is counted from this round trip's asking
    const xcb_get_input_focus_cookie_t asked = xcb_get_input_focus(c);
    xcb_flush(c);
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    bool waiting = true;
    while (!xcb_poll_for_reply(c, asked.sequence, &reply, &error))
      if (!s->Readable(fd)) {
        waiting = false;
        break;
      }
    const bool answered = reply || error;
    std::free(reply);
    std::free(error);
    // Let go, or broken (the video library's own connection tells of that).
    if (!waiting || !answered) break;
    s->Tell();
  }
  xcb_disconnect(c);
}

// A compositor's watch: wl_display.sync, a new callback each time, its done
// awaited (every whole message the compositor sends is an answer), a pause
// between.
void WatchWayland(const std::shared_ptr<WatchState>& s, const sockaddr_un address) {
  int fd = -1;
  for (;;) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    const int error = errno;
    close(fd);
    // Its queue of connections not taken yet is full: asked again, as it
    // does not answer.
    if (error != EAGAIN || s->Pause()) return;
  }
  constexpr uint32_t kDisplay = 1;
  std::string heard;
  for (uint32_t callback = 2;; ++callback) {
    if (callback > 2) s->Tell();  // the silence is counted from this round trip's asking
    const uint32_t sync[3] = {kDisplay, (12u << 16) | 0u, callback};
    if (send(fd, sync, sizeof sync, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof sync)) break;
    bool done = false;
    while (!done) {
      if (!s->Readable(fd)) break;
      char buf[512];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      heard.append(buf, static_cast<size_t>(n));
      // Each message: the object, then its size (high half) and opcode.
      uint32_t header[2];
      bool word = true;
      while (word && heard.size() >= sizeof header) {
        std::memcpy(header, heard.data(), sizeof header);
        const uint32_t size = header[1] >> 16;
        word = size >= sizeof header;
        if (!word || heard.size() < size) break;
        heard.erase(0, size);
        s->Tell();
        done = done || (header[0] == callback && (header[1] & 0xFFFF) == 0);
      }
      if (!word) break;  // what it says is no compositor's
    }
    if (!done || s->Pause()) break;
  }
  close(fd);
}

std::atomic<void (*)(const std::string&)> gDisplayLost{nullptr};
// The program's own process: one forked from it (the video library shows
// its message box in one) ends without a word where its connection breaks,
// as the program tells of the same display.
std::atomic<pid_t> gWatcher{0};

// Whether the other end of the connection on Fd has gone: the server closed
// it or ended, or the connection broke.
bool HungUp(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return fd >= 0 && poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

// Xlib calls this when the connection breaks; it must not return, or Xlib
// ends the process itself with nothing said. What happened is told by the
// socket: errno is whatever the thread's last failed call left there (a
// server that ended is a read of nothing, which sets none), often a file
// looked for and not found.
extern "C" int XConnectionLost(Display* display) {
  if (getpid() != gWatcher.load()) _exit(1);
  std::string what = DisplayTitle({NamedDisplay::Protocol::X11, display ? XDisplayString(display) : ""});
  if (!display || HungUp(ConnectionNumber(display)))
    what += " went away (its server ended or the connection broke)";
  else
    what += " failed: the X library gave up its connection, which the server still holds";
  DisplayLost(what);
}
}  // namespace

DisplayChoice ChooseDisplay(const std::function<std::string(const char*)>& Variable) {
  DisplayChoice c;
  c.Driver = Variable("SDL_VIDEODRIVER");
  const std::string x = Variable("DISPLAY");
  const std::string wayland = Variable("WAYLAND_DISPLAY");
  using Kind = DisplayChoice::Kind;
  using Protocol = NamedDisplay::Protocol;
  // SDL takes the driver's name without regard to case.
  const std::string driver = Lower(c.Driver);
  if (driver.empty()) {
    if (!x.empty()) c.Displays.push_back({Protocol::X11, x});
    if (!wayland.empty()) c.Displays.push_back({Protocol::Wayland, wayland});
    c.Is = c.Displays.empty() ? Kind::NoneNamed : Kind::Displays;
    if (c.Displays.empty()) c.Why = "DISPLAY and WAYLAND_DISPLAY are unset";
  } else if (driver == "dummy" || driver == "offscreen") {
    c.Is = Kind::ShowsNothing;
  } else if (driver == "x11") {
    c.Is = x.empty() ? Kind::NoneNamed : Kind::Displays;
    if (x.empty()) c.Why = "SDL_VIDEODRIVER is x11 and DISPLAY is unset";
    else c.Displays.push_back({Protocol::X11, x});
  } else if (driver == "wayland") {
    // The Wayland library's own default name.
    c.Is = Kind::Displays;
    c.Displays.push_back({Protocol::Wayland, wayland.empty() ? "wayland-0" : wayland});
  } else {
    c.Is = Kind::OtherDriver;
  }
  return c;
}

DisplayChoice ChosenDisplay() {
  return ChooseDisplay([](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  });
}

std::string DisplayTitle(const NamedDisplay& Named) {
  return std::string(Named.Is == NamedDisplay::Protocol::X11 ? "the X display \"" : "the Wayland display \"") +
         Printable(Named.Name, 100) + "\"";
}

DisplayProbe::DisplayProbe(const NamedDisplay& Named, std::chrono::milliseconds Wait) {
  if (Named.Is == NamedDisplay::Protocol::X11) {
    xcb_connection_t* held = nullptr;
    FWhy = WhyXUnreachable(Named.Name, Wait, FLasting, held);
    FConnection = held;
  } else {
    FWhy = WhyWaylandUnreachable(Named.Name, Wait, FLasting);
  }
}

DisplayProbe::~DisplayProbe() {
  if (FConnection) xcb_disconnect(static_cast<xcb_connection_t*>(FConnection));
}

DisplayWatch::DisplayWatch(const NamedDisplay& Named, void (*Answered)() noexcept) {
  auto state = std::make_shared<WatchState>();
  state->Answered = Answered;
  sockaddr_un address{};
  std::string why;
  if (Named.Is == NamedDisplay::Protocol::Wayland && !WaylandAddress(Named.Name, address, why)) return;
  try {
    if (Named.Is == NamedDisplay::Protocol::X11)
      std::thread([state, name = Named.Name] { WatchX(state, name); }).detach();
    else
      std::thread([state, address] { WatchWayland(state, address); }).detach();
  } catch (const std::system_error&) {
    return;  // no thread to be had
  }
  FState = std::move(state);
}

DisplayWatch::~DisplayWatch() {
  if (!FState) return;
  std::lock_guard g(FState->Lock);
  FState->Stopped = true;
  FState->Woken.notify_one();
}

std::string DescriptorShortage() {
  // A connection to a display takes a few at once (its socket, the video
  // library's own, the files of the libraries it loads): fewer than these
  // left is too few.
  constexpr int kFew = 8;
  int taken[kFew];
  int n = 0, error = 0;
  for (; n < kFew; ++n) {
    taken[n] = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (taken[n] < 0) {
      error = errno;
      break;
    }
  }
  for (int i = 0; i < n; ++i) close(taken[i]);
  if (error == ENFILE) return "too many open files in the system";
  if (error != EMFILE) return {};
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "too many open files";
  // Every number below the limit but the n free ones is taken.
  const std::string left = n == 0   ? "none is left"
                           : n == 1 ? "the 1 left is too few"
                                    : "the " + std::to_string(n) + " left are too few";
  return "too many open files: " + std::to_string(limit.rlim_cur - static_cast<rlim_t>(n)) + " of the " +
         std::to_string(limit.rlim_cur) + " this process may have are open, and " + left + " to reach a display";
}

void SetDisplayLostHandler(void (*Handler)(const std::string& What)) { gDisplayLost.store(Handler); }

void WatchXConnection() {
  gWatcher.store(getpid());
  XSetIOErrorHandler(XConnectionLost);
}

void DisplayLost(const std::string& What) {
  if (auto* handler = gDisplayLost.load()) handler(What);
  std::fprintf(stderr, "%s\n", What.c_str());
  std::fflush(stderr);
  _exit(1);
}

}  // namespace platform
