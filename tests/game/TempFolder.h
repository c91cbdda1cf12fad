#pragma once
// A fresh folder under the system's temporary folder, removed with the object.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
 public:
  explicit TempFolder(const std::string& tag) {
    static std::atomic<int> counter{0};
    Path = std::filesystem::temp_directory_path() /
           ("gelto_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Str() const { return Path.string(); }
  std::string File(const std::string& name) const { return (Path / name).string(); }
  // Writes bytes as they are into a file of the folder.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path / name, std::ios::binary);
    out << bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path / name); }

  std::filesystem::path Path;
};
