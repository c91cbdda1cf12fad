#pragma once
// The disk under the game's safe saves (platform::SaveCalls), for tests: it
// counts the renames and can make one step of a save fail, the write part-way
// through the file, from a given save on. The real calls come back when it goes.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/TextLines.h"

class TestDisk {
 public:
  enum Fault { kNone, kWriteStopsPartWay, kSyncFails, kRenameFails };

  // The first cleanSaves saves go through; every later one meets the fault.
  explicit TestDisk(Fault fault = kNone, int cleanSaves = 0) : FSaved(platform::SaveCalls()) {
    State() = {fault, cleanSaves, 0, 0};
    platform::SaveCalls() = {&Write, &Sync, &Rename};
  }
  ~TestDisk() { platform::SaveCalls() = FSaved; }
  TestDisk(const TestDisk&) = delete;
  TestDisk& operator=(const TestDisk&) = delete;

  // Renames asked for since the disk was set up, failed ones included.
  int Renames() const { return State().renames; }

  static const char* Name(Fault fault) {
    switch (fault) {
      case kWriteStopsPartWay: return "the write stops part-way";
      case kSyncFails: return "the flush to the disk fails";
      case kRenameFails: return "the rename fails";
      default: return "no fault";
    }
  }

 private:
  struct Data {
    Fault fault;
    int cleanSaves;
    int saves;  // started: a save begins by writing at the start of its file
    int renames;
  };
  static Data& State() {
    static Data data{kNone, 0, 0, 0};
    return data;
  }
  static bool Failing(Fault fault) { return State().fault == fault && State().saves > State().cleanSaves; }
  // The first write of a save puts half its bytes in the file; the next fails
  // as a full disk does.
  static ssize_t Write(int fd, const void* data, size_t size) {
    if (::lseek(fd, 0, SEEK_CUR) == 0) ++State().saves;
    if (!Failing(kWriteStopsPartWay)) return ::write(fd, data, size);
    if (::lseek(fd, 0, SEEK_CUR) > 0 || size < 2) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, size / 2);
  }
  static int Sync(int fd) {
    if (!Failing(kSyncFails)) return ::fsync(fd);
    errno = EIO;
    return -1;
  }
  static int Rename(const char* from, const char* to) {
    ++State().renames;
    if (!Failing(kRenameFails)) return ::rename(from, to);
    errno = EIO;
    return -1;
  }

  platform::SafeSaveCalls FSaved;
};
