#pragma once
// Displays that take the connection and never answer as a display does: a
// socket where an X server's or a compositor's would be, whose listener
// says nothing, says garbage, or sends half of an X server's setup reply;
// one that answers the first connection only (a compositor's round trip, or
// a real X server's whole answer through it) and then no one; one whose
// queue of connections is full; and, beside them, one that answers a
// compositor's round trip, or every one, as a compositor does. Each serves on a thread of
// its own while it lives.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace mute {
namespace fs = std::filesystem;

enum class Answer {
  Nothing,     // takes the connection and says nothing (a stopped server, a wedged forwarding)
  Garbage,     // a few words that are no display's
  HalfASetup,  // an X server's setup reply that promises more than it sends
  RoundTrip,   // a compositor's answer to wl_display.sync (the callback's done)
  RoundTrips,  // the same to every wl_display.sync, each callback's own done (a compositor at work)
  // Only the first connection's round trip is answered (the game's probe),
  // then nothing more to anyone (a compositor that hangs).
  OneRoundTrip,
  // The first connection is the real server's at RelayTo (the game's probe
  // gets its answer), the later ones say nothing (a server that takes one
  // client only).
  FirstRelayed,
};

class Server {
 public:
  // Listens at Path; false where the socket cannot be made.
  bool Start(const fs::path& path, Answer answer, const fs::path& relayTo = {}) {
    Path = path;
    FRelayTo = relayTo;
    FAnswer = answer;
    FListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (FListen < 0 || path.native().size() >= sizeof a.sun_path) return false;
    std::strcpy(a.sun_path, path.c_str());
    fs::remove(path);
    if (bind(FListen, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(FListen, 16) != 0) return false;
    if (pipe2(FStop, O_CLOEXEC) != 0) return false;
    FThread = std::thread([this] { Serve(); });
    return true;
  }
  ~Server() {
    if (FThread.joinable()) {
      if (write(FStop[1], "x", 1) < 0) {
      }
      FThread.join();
    }
    for (int fd : {FListen, FStop[0], FStop[1]})
      if (fd >= 0) close(fd);
    if (!Path.empty()) fs::remove(Path);
  }

  fs::path Path;

 private:
  void Serve() {
    std::vector<int> taken;
    std::vector<size_t> heard;  // bytes read from each connection
    std::vector<std::string> unread;  // and what was not answered yet (RoundTrips)
    int relayed[2] = {-1, -1};  // the first connection, and the real server's
    bool first = true;
    for (;;) {
      std::vector<pollfd> fds = {{FStop[0], POLLIN, 0}, {FListen, POLLIN, 0}};
      for (int fd : taken) fds.push_back({fd, POLLIN, 0});
      for (int fd : relayed)
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) break;
      for (size_t i = 2 + taken.size(); i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        char buf[4096];
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        const int to = fds[i].fd == relayed[0] ? relayed[1] : relayed[0];
        if (n <= 0 || send(to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
          for (int& fd : relayed) {
            if (fd >= 0) close(fd);
            fd = -1;
          }
          break;
        }
      }
      // The connections polled, then one more taken.
      const size_t polled = taken.size();
      for (size_t i = polled; i-- > 0;) {
        if (!(fds[i + 2].revents & (POLLIN | POLLHUP))) continue;
        char buf[512];
        const ssize_t n = read(taken[i], buf, sizeof buf);
        if (n <= 0) {
          close(taken[i]);
          taken.erase(taken.begin() + static_cast<long>(i));
          heard.erase(heard.begin() + static_cast<long>(i));
          unread.erase(unread.begin() + static_cast<long>(i));
          continue;
        }
        if (FAnswer == Answer::RoundTrips) {
          unread[i].append(buf, static_cast<size_t>(n));
          AnswerSyncs(taken[i], unread[i]);
          continue;
        }
        const size_t before = heard[i];
        heard[i] += static_cast<size_t>(n);
        // Each answers once the first request has come whole (X's setup
        // request starts with 12 bytes, a compositor's sync is 12).
        if (before < 12 && heard[i] >= 12 && (FAnswer != Answer::OneRoundTrip || !FReplied)) {
          Reply(taken[i]);
          FReplied = true;
        }
      }
      if (fds[1].revents & POLLIN) {
        const int c = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0 && FAnswer == Answer::FirstRelayed && first) {
          first = false;
          relayed[0] = c;
          relayed[1] = Connect(FRelayTo);
        } else if (c >= 0) {
          taken.push_back(c);
          heard.push_back(0);
          unread.emplace_back();
          if (FAnswer == Answer::Garbage) Send(c, "This is no display at all, only a few words.\n");
        }
      }
    }
    for (int fd : taken) close(fd);
    for (int fd : relayed)
      if (fd >= 0) close(fd);
  }

  static int Connect(const fs::path& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof a.sun_path) return -1;
    std::strcpy(a.sun_path, path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
  }

  void Reply(int c) const {
    if (FAnswer == Answer::HalfASetup) {
      // Success, protocol 11.0, and 100 words more to come: 200 bytes of them.
      uint8_t reply[8 + 200] = {1, 0, 11, 0, 0, 0, 100, 0};
      Send(c, std::string(reinterpret_cast<const char*>(reply), sizeof reply));
    } else if (FAnswer == Answer::RoundTrip || FAnswer == Answer::OneRoundTrip) {
      // wl_callback 2's done (opcode 0, 12 bytes), its serial 1.
      const uint32_t done[3] = {2, (12u << 16) | 0u, 1};
      Send(c, std::string(reinterpret_cast<const char*>(done), sizeof done));
    }
  }

  // Each whole wl_display.sync in Unread gets its callback's done and the
  // callback's id let go (wl_display.delete_id), as a compositor answers.
  static void AnswerSyncs(int c, std::string& unread) {
    while (unread.size() >= 12) {
      uint32_t sync[3];
      std::memcpy(sync, unread.data(), sizeof sync);
      const uint32_t size = sync[1] >> 16;
      if (size < 8) return;  // no client's word: it goes unanswered
      if (unread.size() < size) return;
      unread.erase(0, size);
      if (sync[0] != 1 || (sync[1] & 0xFFFF) != 0 || size != 12) continue;
      const uint32_t done[6] = {sync[2], (12u << 16) | 0u, 1, 1, (12u << 16) | 1u, sync[2]};
      Send(c, std::string(reinterpret_cast<const char*>(done), sizeof done));
    }
  }

  static void Send(int c, const std::string& bytes) {
    if (send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
    }
  }

  Answer FAnswer = Answer::Nothing;
  fs::path FRelayTo;
  bool FReplied = false;
  int FListen = -1;
  int FStop[2] = {-1, -1};
  std::thread FThread;
};

// A display's socket whose queue of connections not taken yet is full: a
// server that is there and takes no one (it hangs, or is flooded). A
// connect that does not wait is refused at once (EAGAIN), one that waits
// waits.
class FullQueue {
 public:
  // Listens at Path and fills the queue; false where that cannot be done.
  bool Start(const fs::path& path) {
    Path = path;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof a.sun_path) return false;
    std::strcpy(a.sun_path, path.c_str());
    fs::remove(path);
    FListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0 || bind(FListen, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(FListen, 0) != 0)
      return false;
    // Queued until the queue holds all it may: the next is refused.
    for (int i = 0; i < 8; ++i) {
      const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (c < 0) return false;
      if (connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        const bool full = errno == EAGAIN;
        close(c);
        return full;
      }
      FQueued.push_back(c);
    }
    return false;
  }
  ~FullQueue() {
    for (int fd : FQueued) close(fd);
    if (FListen >= 0) close(FListen);
    if (!Path.empty()) fs::remove(Path);
  }

  fs::path Path;

 private:
  int FListen = -1;
  std::vector<int> FQueued;
};

// An X display number that no server has taken, held while the object
// lives: its socket is where every X client looks for display :N, and its
// lock file keeps an X server that looks for a free number (Xvfb
// -displayfd) off it. Number is -1 where none could be had.
class FreeXDisplay {
 public:
  FreeXDisplay() {
    std::error_code ec;
    if (!fs::exists("/tmp/.X11-unix", ec)) {
      fs::create_directories("/tmp/.X11-unix", ec);
      chmod("/tmp/.X11-unix", 01777);
    }
    for (int n = 4600; n < 5000; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (fs::exists(Socket(n), ec) || fs::exists(lock, ec) || AbstractTaken(n)) continue;
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (fd < 0) continue;
      close(fd);
      Number = n;
      Lock = lock;
      return;
    }
  }
  ~FreeXDisplay() {
    std::error_code ec;
    if (!Lock.empty()) fs::remove(Lock, ec);
  }
  FreeXDisplay(const FreeXDisplay&) = delete;
  FreeXDisplay& operator=(const FreeXDisplay&) = delete;

  std::string Name() const { return ":" + std::to_string(Number); }
  fs::path SocketPath() const { return Socket(Number); }

  int Number = -1;

 private:
  static fs::path Socket(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }
  // A server listening on the abstract name, which X clients on Linux try first.
  static bool AbstractTaken(int n) {
    const std::string name = Socket(n).string();
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool taken = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&a),
                                          static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
    if (fd >= 0) close(fd);
    return taken;
  }
  std::string Lock;
};

}  // namespace mute
