#pragma once
// What every fuzz target shares: the loaders read files by name, so each
// input is written into a folder of the fuzzing process (in memory where the
// system has /dev/shm) and the game's own loading function reads it from there.
// An input of several files holds them one after another, split by kPartBreak;
// an empty part is a file that is not there.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {
namespace fs = std::filesystem;

// Between the files of one input (a line of its own, so text files stay text).
inline constexpr std::string_view kPartBreak = "\n--gelto-part--\n";

class TFuzzFolder {
 public:
  TFuzzFolder() {
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    Path = base / ("gelto_fuzz_" + std::to_string(::getpid()));
    fs::remove_all(Path, ec);
    fs::create_directories(Path);
  }
  ~TFuzzFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }

  std::string File(std::string_view Name) const { return (Path / Name).string(); }
  // Writes the bytes as they are; an absent part removes the file.
  std::string Write(std::string_view Name, std::optional<std::string_view> Bytes) const {
    const std::string path = File(Name);
    if (!Bytes) {
      std::error_code ec;
      fs::remove(path, ec);
      return path;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(Bytes->data(), static_cast<std::streamsize>(Bytes->size()));
    return path;
  }
  // Copies a file of the built program's Data/ into the folder.
  void CopyData(std::string_view Name) const {
    fs::copy_file(fs::path(GELTO_BIN_DIR) / "Data" / Name, Path / Name, fs::copy_options::overwrite_existing);
  }

  fs::path Path;
};

// The folder lives as long as the process; the fuzzer ends with exit(), which
// runs the destructors of statics.
inline const TFuzzFolder& Folder() {
  static TFuzzFolder folder;
  return folder;
}

// What a loader promises of what it loaded; a broken promise stops the fuzzer
// as a crash does.
#define FUZZ_CHECK(Condition)                                                        \
  do {                                                                               \
    if (!(Condition)) {                                                              \
      std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #Condition); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)

inline std::string_view Bytes(const uint8_t* Data, size_t Size) {
  return {reinterpret_cast<const char*>(Data), Size};
}

// The first Count parts of the input; empty parts and parts beyond the
// input's last break are absent.
inline std::vector<std::optional<std::string_view>> SplitParts(std::string_view Input, size_t Count) {
  std::vector<std::optional<std::string_view>> parts(Count);
  for (size_t i = 0; i < Count; ++i) {
    const size_t at = Input.find(kPartBreak);
    const bool last = i + 1 == Count || at == std::string_view::npos;
    const std::string_view part = last ? Input : Input.substr(0, at);
    if (!part.empty()) parts[i] = part;
    if (last) break;
    Input.remove_prefix(at + kPartBreak.size());
  }
  return parts;
}
}  // namespace fuzz
