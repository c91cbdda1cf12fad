/*
 * Writes numbered lines to debug logs, words error codes and ends the program on a fatal error.
 */
#include "sound_input/DebugReport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "framework/TextFormat.h"
#include "platform/Cp932.h"
#include "platform/Paths.h"

namespace {
std::mutex folderLock;
std::string folderOverride;
}  // namespace

std::string DebugLogFolder() {
  std::lock_guard g(folderLock);
  return folderOverride.empty() ? platform::ProgramFolder() : folderOverride;
}

void SetDebugLogFolder(std::string folder) {
  std::lock_guard g(folderLock);
  folderOverride = std::move(folder);
}

void WriteDebugLine(TDebugLog& log, std::string_view message) {
  // Held from the numbering to the write, so lines land in order. DebugLogFolder takes folderLock
  // inside it; the reverse order could deadlock.
  std::lock_guard g(log.Lock);
  bool first = log.Counter == 0;
  ++log.Counter;
  std::string path = platform::JoinPath(DebugLogFolder(), log.FileName);
  // The first line of a run empties the old log, later ones append.
  std::ofstream f(path, first ? std::ios::binary | std::ios::trunc : std::ios::binary | std::ios::app);
  if (!f) return;
  f << platform::Utf8ToCp932(Format("debug#%.5d ... %s", {log.Counter, message})) << "\r\n";
}

std::string WithErrorCode(std::string_view message, uint32_t code) {
  return std::string(message) + Format("(Error Code(%x))", {code});
}

void HaltProgram(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  // Ends at once, with no destructors or exit handlers run.
  std::_Exit(1);
}
