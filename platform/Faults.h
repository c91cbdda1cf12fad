#pragma once
// Faults that end the program with the one fatal message: an exception met on
// a thread of its own (a sound refill, the frame timer, the mixer), which the
// main thread answers; termination signals, as a close or while that message
// is up; and a start or a close that a display holds past its time.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IniFile.h"

namespace platform {

// What the exception being handled says of itself (its what()), inside a
// catch block. Memory running out says nothing a player can read of itself
// ("std::bad_alloc"): it is told as "the memory ran out", followed by Where
// (where the program was, "while the game started") when given; with no
// memory left even for that text, "out of memory".
std::string CurrentExceptionText(std::string_view Where = {}) noexcept;

// The one line on standard error that says why the game ends, for whoever
// started it from a terminal or a launcher's log: "Fatal error: " and the
// reason, its line breaks turned into spaces (IfEmpty where it is empty).
void WriteFatalLine(std::string_view Reason, std::string_view IfEmpty = "no reason given") noexcept;

// A worker thread met an exception it cannot handle. It reports it here, in
// its catch block, and stops its own work; the frame loop then ends the
// program.
void ReportThreadFault() noexcept;
// True once if a thread reported a fault since the last call; What, when
// given, gets what the first report's exception said.
bool TakeThreadFault(std::string* What = nullptr) noexcept;

// Opens /dev/null on whichever of standard input, output and error are
// closed, before the program opens anything else: a file or a connection
// opened later would otherwise take their numbers, and a line meant for
// standard error would be written into it (a lock file, the X connection).
void KeepStandardStreamsOpen() noexcept;

// From now on an exception that nothing catches (one thrown from a
// destructor or on a thread with no handler of its own) ends the program
// with one "Fatal error: " line naming what failed and status Status, not
// with the words of the C++ runtime.
void EndUncaughtExceptionsFatally(int Status);

// From now on a write into a pipe whose reader has gone (standard error
// handed to a launcher that has closed its log) fails with EPIPE instead of
// ending the program: what the game writes are reports it plays on without.
void IgnoreBrokenPipes();

// From now on a write past the file-size limit (ulimit -f, or a disk quota
// that sends SIGXFSZ) fails with EFBIG instead of ending the program: a save
// cut short there fails as any failed save does, its line said, the older
// file kept. A program started to ignore the signal keeps ignoring it. The
// signal is caught, not ignored, so a program started from the game (the
// system's message box may run one) gets its default back, as every caught
// signal at a program's start.
void FileSizeLimitFailsTheWrite();

// From now on a hang-up (SIGHUP: the terminal that started the program went)
// is taken as SIGTERM, the system's request for an orderly close, until the
// window's video starts (TerminationAsksTheClose). A program started to
// ignore hang-ups (under nohup) keeps ignoring them.
void HangUpClosesAsTerminationDoes();

// How long a close a signal asks for before the game has anything to save
// (its start) is given; how long a main thread that does no work at all,
// waiting on a connection (a display that gives no answer), holds the close
// before the close's own thread ends it (half of it where the display's own
// process has done none either, a quarter where it is stopped); and how long
// a close that works on, or waits on threads of its own (a machine so busy
// that it is slow to finish), is waited for.
inline constexpr std::chrono::milliseconds kCloseDeadline{1500};
inline constexpr std::chrono::milliseconds kCloseSilence{1000};
inline constexpr std::chrono::seconds kCloseOuterBound{60};

// From now on SIGTERM, SIGINT and SIGHUP each ask the game to close as a quit
// does: TakeCloseRequest answers true after each. The first of them also wakes
// a thread of the close's own, which needs nothing of the main thread (the one
// that called this first, which runs the close). Where the close has saved
// nothing by kCloseDeadline and nothing was published to save
// (PublishCloseSaves: the start has not got so far), the program ends with 0,
// saying nothing: nothing was changed. A main thread that has done no work for
// kCloseSilence since the signal, waiting on a connection while the display's
// own process does none either (CloseWatchesDisplayServer), ends the program
// from that thread, and so do a second signal, at once, and kCloseOuterBound:
// with the saves published last written there where the main thread has not
// begun its close (CloseSaving), after its own where it has, and after any save
// under way (HoldSavesForTheEnd); one line says so, and the status is the
// close's, 0 where everything was saved. Where that thread cannot be made, a
// close that has not saved by kCloseDeadline ends the program with one line
// saying that the close did not come through and that nothing, or not all, was
// saved, and 1. Once the close has saved, a signal ends the program at once
// with its status. A signal the program was started to ignore stays ignored.
// For the window, as its video starts: before, a signal ends the program by its
// own action.
void TerminationAsksTheClose();
bool TakeCloseRequest() noexcept;
// What the close saves, as the game knows it now: the main thread publishes
// it as it starts and again whenever it changes (it is copied here). After
// WithdrawCloseSaves (a fault) nothing is saved.
void PublishCloseSaves(const std::vector<IniSave>& Saves);
void WithdrawCloseSaves() noexcept;
// The close on the main thread begins to save: true where it is to write
// the saves itself, false where the close's thread has taken them. It has
// saved (or had nothing to save) and ends with Status.
bool CloseSaving() noexcept;
void CloseSaved(int Status) noexcept;
// The process that serves the window's display (the X server, the
// compositor), as its connection names it: a main thread waiting on a
// connection holds the close by silence only while that process does no
// work either (a busy machine is slow to run a display that answers). 0, or
// never told: only the main thread is looked at.
void CloseWatchesDisplayServer(pid_t Server) noexcept;

// While one lives, the start is given Wait to get past what it waits on (the
// video library connecting to a display that does not answer it): where it
// has not gone by then, the program ends with the line "Fatal error: " and
// Reason, written to Fd, and status 1. A process forked meanwhile on this
// thread (the video library's bus may start one that asks the same display)
// ends with the program. One at a time.
//
// Given a watch of the display (what calls Answered each time the display
// answers it, kept while the deadline lives and let go after it), Wait is
// counted from the display's last answer: the program ends with Silent where
// none comes for Wait, and with Held where the start, its display still
// answering, has not gone by Most.
class StartDeadline {
 public:
  StartDeadline(std::string_view Reason, std::chrono::milliseconds Wait, int Fd = 2);
  StartDeadline(std::string_view Silent, std::chrono::milliseconds Wait, std::string_view Held,
                std::chrono::milliseconds Most, std::shared_ptr<void> Watch, int Fd = 2);
  ~StartDeadline();
  StartDeadline(const StartDeadline&) = delete;
  StartDeadline& operator=(const StartDeadline&) = delete;

  // The display answered: the one that lives is given Wait again from now,
  // up to its Most. From any thread; nothing where none lives.
  static void Answered() noexcept;

 private:
  std::shared_ptr<void> FWatch;
};

// While one exists, SIGTERM, SIGINT and SIGHUP end the process at once with
// Status: nothing is left to save (the fatal message is up, or the game has
// closed and saved). A process forked meanwhile (the system's message box
// may show in one) ends with it. A signal ignored when it comes (the program
// was started to ignore it, as a background job ignores SIGINT) stays
// ignored. The handlers and the status in place before come back when it
// goes. One made while another lives holds until it goes; they go in the
// order opposite to their making.
class TerminationEndsProgram {
 public:
  explicit TerminationEndsProgram(int Status);
  ~TerminationEndsProgram();
  TerminationEndsProgram(const TerminationEndsProgram&) = delete;
  TerminationEndsProgram& operator=(const TerminationEndsProgram&) = delete;

 private:
  // What was in place before, to come back.
  struct sigaction FActions[3];
  sigset_t FMask;
  int FStatus;
  bool FGuarding;
};

}  // namespace platform
