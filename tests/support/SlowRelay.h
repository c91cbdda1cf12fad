#pragma once
// A display far away: a relay at an X display's socket that carries every
// connection on to a real X server's socket, and holds each message a while
// on its way, each way (an X connection forwarded across a country, a
// display on a slow link). Everything the server says arrives whole and in
// order, only later. It also counts the turns of each connection: the times
// the server's answer came after the client had spoken since its last one,
// which is how often a client waited on the server, at most; and its waits,
// the turns whose answer held a reply (the server's events, which it sends
// of its own accord after a request that has no reply, are no wait).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/MuteDisplay.h"

namespace slow {
namespace fs = std::filesystem;

class Relay {
 public:
  using Clock = std::chrono::steady_clock;

  // Listens at Path (an X display's socket, as mute::FreeXDisplay gives) and
  // carries each connection to the server's socket at To, holding each
  // message Delay each way. False where the socket cannot be made.
  bool Start(const fs::path& path, const fs::path& to, std::chrono::milliseconds delay) {
    Path = path;
    FTo = to;
    FDelay = delay;
    FListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (FListen < 0 || path.native().size() >= sizeof a.sun_path) return false;
    std::strcpy(a.sun_path, path.c_str());
    fs::remove(path);
    if (bind(FListen, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(FListen, 64) != 0) return false;
    if (pipe2(FStop, O_CLOEXEC) != 0) return false;
    FThread = std::thread([this] { Serve(); });
    return true;
  }
  ~Relay() {
    if (FThread.joinable()) {
      if (write(FStop[1], "x", 1) < 0) {
      }
      FThread.join();
    }
    for (int fd : {FListen, FStop[0], FStop[1]})
      if (fd >= 0) close(fd);
    if (!Path.empty()) fs::remove(Path);
  }

  // From now on each message is held More longer each way: a link that
  // slows down while its clients are connected.
  void HoldLonger(std::chrono::milliseconds More) { FMore.store(More.count()); }

  // The connections taken so far, and the turns and the waits counted over
  // all of them.
  int Connections() const { return FConnections.load(); }
  int Turns() const { return FTurns.load(); }
  int Waits() const { return FWaits.load(); }

  fs::path Path;

 private:
  struct Held {
    Clock::time_point Due;
    std::string Bytes;
  };
  // One way of one connection: what was read and waits to be sent on.
  struct Way {
    int From = -1, To = -1;
    std::deque<Held> Queue;
    bool Closed = false;  // its reader ended: the rest goes on, then the end
  };
  // Where the server's messages begin in what it sends: its setup's answer
  // (8 bytes, then 4 a unit of its length), then 32 bytes each, a reply and
  // a generic event longer by 4 a unit of theirs.
  struct Messages {
    bool SetupSeen = false;
    std::string Head;  // the start of a message not yet whole enough to size
    size_t Skip = 0;   // what is left of the message being passed
    // Whether Bytes, as they follow what came before, begin a reply (or the
    // setup's answer).
    bool HoldReply(const std::string& bytes) {
      bool reply = false;
      for (size_t i = 0; i < bytes.size();) {
        if (Skip > 0) {
          const size_t n = std::min(Skip, bytes.size() - i);
          Skip -= n;
          i += n;
          continue;
        }
        const size_t need = SetupSeen ? 32 : 8;
        const size_t n = std::min(need - Head.size(), bytes.size() - i);
        Head.append(bytes, i, n);
        i += n;
        if (Head.size() < need) break;
        const auto byte = [&](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(Head[at])); };
        size_t whole = 32;
        if (!SetupSeen) {
          whole = 8 + 4 * (byte(6) | byte(7) << 8);
          SetupSeen = true;
          reply = true;
        } else if (byte(0) == 1 || byte(0) == 35) {
          whole = 32 + 4 * (byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24);
          reply = reply || byte(0) == 1;
        }
        Skip = whole - Head.size();
        Head.clear();
      }
      return reply;
    }
  };
  struct Link {
    Way Up, Down;            // client to server, server to client
    bool ClientSpoke = false;  // since the server's last answer
    bool ClientAsked = false;  // since the server's last reply
    Messages FromServer;
  };

  void Serve() {
    std::vector<std::unique_ptr<Link>> links;
    for (;;) {
      const Clock::time_point now = Clock::now();
      // What is due goes on; a way whose reader ended and whose queue is
      // empty ends its writer's side.
      Clock::time_point next = Clock::time_point::max();
      for (auto& l : links)
        for (Way* w : {&l->Up, &l->Down}) {
          while (!w->Queue.empty() && w->Queue.front().Due <= now) {
            const std::string& b = w->Queue.front().Bytes;
            if (w == &l->Down && l->ClientSpoke) {
              ++FTurns;
              l->ClientSpoke = false;
            }
            if (w == &l->Down && l->FromServer.HoldReply(b) && l->ClientAsked) {
              ++FWaits;
              l->ClientAsked = false;
            }
            SendAll(w->To, b);
            w->Queue.pop_front();
          }
          if (!w->Queue.empty()) next = std::min(next, w->Queue.front().Due);
          if (w->Closed && w->Queue.empty() && w->To >= 0) shutdown(w->To, SHUT_WR);
        }
      links.erase(std::remove_if(links.begin(), links.end(),
                                 [](const std::unique_ptr<Link>& l) {
                                   const bool done = l->Up.Closed && l->Down.Closed && l->Up.Queue.empty() &&
                                                     l->Down.Queue.empty();
                                   if (done) {
                                     close(l->Up.From);
                                     close(l->Down.From);
                                   }
                                   return done;
                                 }),
                  links.end());
      std::vector<pollfd> fds = {{FStop[0], POLLIN, 0}, {FListen, POLLIN, 0}};
      std::vector<Way*> ways;
      for (auto& l : links)
        for (Way* w : {&l->Up, &l->Down})
          if (!w->Closed) {
            fds.push_back({w->From, POLLIN, 0});
            ways.push_back(w);
          }
      int wait = -1;
      if (next != Clock::time_point::max())
        wait = static_cast<int>(std::max<int64_t>(
            0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
      if (poll(fds.data(), fds.size(), wait) < 0) continue;
      if (fds[0].revents) break;
      const Clock::time_point read = Clock::now();
      for (size_t i = 0; i < ways.size(); ++i) {
        if (!fds[i + 2].revents) continue;
        Way& w = *ways[i];
        char buf[65536];
        const ssize_t n = recv(w.From, buf, sizeof buf, 0);
        if (n <= 0) {
          w.Closed = true;
          continue;
        }
        w.Queue.push_back({read + FDelay + std::chrono::milliseconds(FMore.load()),
                           std::string(buf, static_cast<size_t>(n))});
        for (auto& l : links)
          if (&l->Up == &w) l->ClientSpoke = l->ClientAsked = true;
      }
      if (fds[1].revents & POLLIN) {
        const int c = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        const int s = Connect(FTo);
        if (s < 0) {
          close(c);
          continue;
        }
        ++FConnections;
        auto l = std::make_unique<Link>();
        l->Up.From = c;
        l->Up.To = s;
        l->Down.From = s;
        l->Down.To = c;
        links.push_back(std::move(l));
      }
    }
    for (auto& l : links) {
      close(l->Up.From);
      close(l->Down.From);
    }
  }

  static void SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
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

  fs::path FTo;
  std::chrono::milliseconds FDelay{0};
  std::atomic<int64_t> FMore{0};
  int FListen = -1;
  int FStop[2] = {-1, -1};
  std::thread FThread;
  std::atomic<int> FConnections{0};
  std::atomic<int> FTurns{0};
  std::atomic<int> FWaits{0};
};

// An X display far away: a display number of its own whose relay carries
// each connection on to the real server's display Behind (":N"), every
// message held Delay each way. False where no number is free or the socket
// cannot be made.
class FarDisplay {
 public:
  bool Start(const std::string& behind, std::chrono::milliseconds delay) {
    return Free.Number >= 0 && Through.Start(Free.SocketPath(), "/tmp/.X11-unix/X" + behind.substr(1), delay);
  }
  std::string Name() const { return Free.Name(); }

  mute::FreeXDisplay Free;
  Relay Through;
};

}  // namespace slow
