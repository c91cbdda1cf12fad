#pragma once
// The report routine the sound and input components share: a numbered line in
// the component's debug log beside the program, and the end of the program
// when the component's options ask for it.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// One component's log: its file name and its line counter for this run.
struct TDebugLog {
  explicit TDebugLog(const char* fileName) : FileName(fileName) {}
  const char* FileName;
  int Counter = 0;  // 0 until the first report of the run, which starts the file anew
  std::mutex Lock;
};

// Writes Format("debug#%.5d ... %s", [counter, Message]) as one CP932 line.
void WriteDebugLine(TDebugLog& log, std::string_view message);
// The folder the logs go to: the program's folder unless a test chose another.
std::string DebugLogFolder();
void SetDebugLogFolder(std::string folder);
// Message + "(Error Code(%x))".
std::string WithErrorCode(std::string_view message, uint32_t code);
// Ends the program at once, from any thread, without saving anything; the
// message goes to standard error first.
[[noreturn]] void HaltProgram(std::string_view message);
