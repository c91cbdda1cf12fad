#pragma once
// File names as the game builds them: a folder of this system, taken as it
// stands (the folder the program lives in may have a "\" in its name), and
// under it a name of the game's own, which the game writes with "\"
// ("Data\Stage1.map"). JoinPath puts the two together; every other call takes
// a path of this system as it stands.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
// The folder that holds the running program, without a trailing separator.
std::string ProgramFolder();
// Folder + "/" + name: the folder as it stands, every "\" of the game's name
// turned into "/".
std::string JoinPath(std::string_view folder, std::string_view name);
// True when the file exists, found as ResolveFile finds it.
bool FileExists(std::string_view path);
// Why the file cannot be read as a text of at most maxBytes, for a message:
// "there is no such file", "it is not a regular file" (a folder, a device, a
// link that leads nowhere), "it is larger than N bytes", "it has more than N
// lines", the system's reason where it refuses to open the file ("Permission
// denied"), else "it could not be read". Found as ResolveFile finds it.
std::string UnreadableFileCause(std::string_view path, uint64_t maxBytes);
// The path of an existing file: the exact path if it exists, else the path
// whose folder and file names match without regard to ASCII case (the first
// match in name order where several do), else the path as given. Windows file
// names ignore case, and the game's data relies on it.
std::string ResolveFile(std::string_view path);
// True when the names are equal without regard to ASCII letter case, as
// Windows compares file, section and key names.
bool SameNameNoCase(std::string_view a, std::string_view b);
// One folder's names, read once, for many questions about files in it: the
// answers FileExists(JoinPath(folder, name)) gives, while the folder does not
// change. Name is a single file name.
class FolderNames {
 public:
  explicit FolderNames(std::string_view folder);
  bool FileExists(std::string_view name) const;
  // True when the folder has an entry of the name, of any kind: a regular
  // file, a folder, a device, a link that leads nowhere.
  bool Has(std::string_view name) const;

 private:
  std::string folder_;  // found as ResolveFile finds it
  std::vector<std::string> names_;
};
// Why the files in the folder cannot be read, in a few words of the system's
// ("Permission denied"): the folder is missing or no folder, it cannot be
// listed, or the path of a name in it would be longer than this system takes.
// Empty when they can. The folder is found as ResolveFile finds it.
std::string UnreadableFolderReason(std::string_view folder);
// The name after the last "/" of a path of this system.
std::string ExtractFileName(std::string_view path);
// Extension with its dot ("Stage1.map" -> ".map"); empty without one.
std::string ExtractFileExt(std::string_view path);
// The path with its extension replaced by ext (which includes the dot).
std::string ChangeFileExt(std::string_view path, std::string_view ext);
}  // namespace platform
