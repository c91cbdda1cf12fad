#pragma once
// Where the game's window and its message box show, as the environment names
// it (SDL_VIDEODRIVER, DISPLAY, WAYLAND_DISPLAY): the one answer the window and
// the message box both go by; and whether a named display can be reached.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A display the environment names.
struct NamedDisplay {
  enum class Protocol { X11, Wayland };
  Protocol Is = Protocol::X11;
  std::string Name;  // DISPLAY's or WAYLAND_DISPLAY's value
};

struct DisplayChoice {
  enum class Kind {
    NoneNamed,     // no display is named: no one could see a window
    ShowsNothing,  // SDL_VIDEODRIVER names a driver that shows nothing (dummy, offscreen)
    Displays,      // the displays listed, asked in this order
    OtherDriver,   // SDL_VIDEODRIVER names a driver of its own (kmsdrm, ...): it is left to SDL
  };
  Kind Is = Kind::NoneNamed;
  std::string Driver;                  // SDL_VIDEODRIVER, when it is set
  std::vector<NamedDisplay> Displays;  // X first where both are named, as SDL asks them
  std::string Why;                     // for NoneNamed: why there is none
  // A person could see a window or a message box there.
  bool Seen() const { return Is == Kind::Displays || Is == Kind::OtherDriver; }
};

// The choice the variables make; Variable gives one's value, empty when unset.
DisplayChoice ChooseDisplay(const std::function<std::string(const char* Name)>& Variable);
// The choice this process's environment makes.
DisplayChoice ChosenDisplay();

// "the X display ":0"", "the Wayland display "wayland-0"" (a long or odd
// name shortened and its control bytes shown as "?").
std::string DisplayTitle(const NamedDisplay& Named);

// How long a display is given to answer the first word: one that takes the
// connection and then says nothing, or not all it must (a stopped X server,
// a wedged forwarding, a compositor that hangs), does not answer.
inline constexpr std::chrono::milliseconds kDisplayAnswerWait{5000};

// A display asked once whether it answers: an X server for the start of a
// connection, a compositor for a round trip, each given Wait to answer. An X
// server that is there but refuses this program says why on standard error:
// that text is caught while it is asked and goes into Why, so nothing else
// may write to standard error meanwhile. The connection of an X display that
// answered is held while the object lives, so that the server keeps a client
// while the video library connects (an X server whose last client leaves
// resets, and refuses whoever comes meanwhile).
class DisplayProbe {
 public:
  explicit DisplayProbe(const NamedDisplay& Named, std::chrono::milliseconds Wait = kDisplayAnswerWait);
  ~DisplayProbe();
  DisplayProbe(const DisplayProbe&) = delete;
  DisplayProbe& operator=(const DisplayProbe&) = delete;

  bool Answered() const { return FWhy.empty(); }
  // Why it cannot be used, in a few words; empty when it answered.
  const std::string& Why() const { return FWhy; }
  // Asking again cannot help (the name is no display's name).
  bool Lasting() const { return FLasting; }

 private:
  std::string FWhy;
  bool FLasting = false;
  void* FConnection = nullptr;  // the X connection held
};

// While one lives, the display is asked for a round trip every few hundred
// ms, on a thread of its own and a connection of the watch's own: a fresh
// one, as a server that hangs may still answer a connection it had before
// (the probe's held one). Answered is called as the connection is taken (an
// X server's whole setup reply), at each answer after, and as each round
// trip after an answer is asked (a silence is counted from there); nothing
// is asked where no thread could be had (Running is false), or once the
// connection failed or broke. Its going waits on nothing: the thread ends by itself
// within a pause, or, where it still waits on a connection's setup, once the
// server answers or lets the connection go.
class DisplayWatch {
 public:
  DisplayWatch(const NamedDisplay& Named, void (*Answered)() noexcept);
  ~DisplayWatch();
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

  bool Running() const { return FState != nullptr; }

 private:
  std::shared_ptr<struct WatchState> FState;
};

// "too many open files: ..." (how many of how many are open) when this
// process has all but a few of the descriptors it may open already open: a
// display cannot be reached then, however it would answer. Empty otherwise.
std::string DescriptorShortage();

// What the program does when the display goes away under its window (the X
// server ended, the connection broke): Handler gets one line saying which
// display and what happened, and must end the program, as nothing can be
// drawn or read after it. Without one the line goes to standard error and the
// program ends with status 1.
void SetDisplayLostHandler(void (*Handler)(const std::string& What));
// From now on a lost X connection goes to that handler. For the window, once
// its video runs on X. A process forked from this one (the video library's
// message box) ends with status 1 and no word of its own.
void WatchXConnection();
// The display went away (What says which, and what happened): the handler
// gets the line, or standard error does and the program ends with status 1.
[[noreturn]] void DisplayLost(const std::string& What);

}  // namespace platform
