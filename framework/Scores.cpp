#include "framework/Scores.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framework/PavikSort.h"
#include "framework/TextFormat.h"
#include "platform/Cp932.h"
#include "platform/Paths.h"
#include "platform/TextLines.h"

namespace {
void PutInt(std::string& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::string& utf8) {
  std::string bytes = platform::Utf8ToCp932(utf8);
  PutInt(out, static_cast<int32_t>(bytes.size()));
  out += bytes;
}

// Reads the file's bytes front to back; every fault (a read past the end, a
// length that is negative or longer than what is left) raises
// EScoreStreamError with the cause, so a damaged file never makes a huge
// allocation. Where says what is being read ("record 3 of 12").
class ScoreReader {
 public:
  explicit ScoreReader(std::string_view bytes) : Left(bytes) {}

  int32_t Int(const std::string& where) {
    if (Left.size() < 4) throw EScoreStreamError("it ends inside " + where);
    const std::string_view b = Bytes(4);
    return static_cast<int32_t>(Byte(b[0]) | Byte(b[1]) << 8 | Byte(b[2]) << 16 | Byte(b[3]) << 24);
  }

  // Field is the text's name ("the name").
  std::string Text(const char* field, const std::string& where) {
    const int32_t len = Int(where);
    if (len < 0)
      throw EScoreStreamError(std::string(field) + " of " + where + " has the length " + std::to_string(len));
    if (static_cast<size_t>(len) > Left.size())
      throw EScoreStreamError(std::string(field) + " of " + where + " runs past the end of the file: its length is " +
                              std::to_string(len) + ", and " + std::to_string(Left.size()) +
                              (Left.size() == 1 ? " byte follows" : " bytes follow"));
    return platform::Cp932ToUtf8(std::string(Bytes(static_cast<size_t>(len))));
  }

 private:
  static uint32_t Byte(char c) { return static_cast<unsigned char>(c); }
  std::string_view Bytes(size_t n) {
    std::string_view b = Left.substr(0, n);
    Left.remove_prefix(n);
    return b;
  }

  std::string_view Left;
};

// True when something of any kind is at the path, found as the readers find it.
bool SomethingAt(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(platform::ResolveFile(path), ec));
}
}  // namespace

TScores::TScores(int32_t Capacity) : Capacity(Capacity) { Rebuild(Capacity); }

TScore& TScores::Items(int32_t Index) {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("List index out of bounds");
  return Records[static_cast<size_t>(Index)];
}

const TScore& TScores::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("List index out of bounds");
  return Records[static_cast<size_t>(Index)];
}

void TScores::Rebuild(int32_t N) {
  Records.clear();
  if (N > 0) Records.resize(static_cast<size_t>(N));
}

int32_t TScores::RankOf(const TScore& Rec) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Records[static_cast<size_t>(i)].Score < Rec.Score) return i;
  return -1;
}

int32_t TScores::AddScore(const TScore& Rec) {
  int32_t equal = 0;
  int32_t index = -1;
  for (int32_t i = 0; i < Count(); ++i) {
    int32_t s = Records[static_cast<size_t>(i)].Score;
    if (s < Rec.Score) {
      index = i;
      break;
    }
    if (s == Rec.Score) ++equal;
  }
  if (index < 0) return -1;
  InsertAt(index, Rec, equal);
  SortScores();
  return index;
}

void TScores::SortScores() {
  PavikQuickSort(Records, [](const TScore& a, const TScore& b) -> int64_t {
    if (a.Score != b.Score) return int64_t{b.Score} - a.Score;
    return int64_t{a.Order} - b.Order;
  });
}

void TScores::InsertAt(int32_t Index, const TScore& Rec, int32_t Order) {
  if (Index < 0 || Index > Count()) throw std::out_of_range("List index out of bounds");
  TScore copy = Rec;
  copy.Order = Order;
  Records.insert(Records.begin() + Index, std::move(copy));
  while (Count() > Capacity && !Records.empty()) Records.pop_back();
}

bool TScores::SaveToFile(const std::string& FileName) const {
  std::string image;
  PutInt(image, Count());
  for (const TScore& r : Records) {
    PutInt(image, r.Score);
    PutText(image, r.Name);
    PutInt(image, r.Order);
    PutInt(image, r.Extra);
    PutInt(image, r.Value);
    PutInt(image, r.Color);
    PutText(image, r.Title);
    PutText(image, r.Note);
  }

  // Written beside the old table and renamed over it, so a failed or
  // interrupted save never destroys it.
  return platform::WriteFileAtomic(FileName, image);
}

bool TScores::LoadFromFile(const std::string& FileName) {
  Reset();
  LoadError.clear();
  bool unread = false;  // the file itself was refused, not what it holds
  try {
    // A table is a few hundred bytes: a file past the cap is damaged, and is
    // refused by its size before anything is read.
    std::string bytes;
    if (!platform::ReadFileBytes(FileName, bytes, kMaxScoreFileBytes)) {
      std::string cause = platform::UnreadableFileCause(FileName, kMaxScoreFileBytes);
      unread = cause.rfind("it is larger than ", 0) != 0;
      throw EScoreStreamError(std::move(cause));
    }
    if (bytes.empty()) throw EScoreStreamError("it is empty");
    ScoreReader reader(bytes);

    LoadedCount = reader.Int("the record count");
    if (LoadedCount < 0 || LoadedCount > Count()) {
      const std::string cause = "the record count is " + std::to_string(LoadedCount) + ", outside 0 to " +
                                std::to_string(Count());
      LoadedCount = 0;
      throw EScoreStreamError(cause);
    }
    for (int32_t i = 0; i < LoadedCount; ++i) {
      const std::string where = "record " + std::to_string(i + 1) + " of " + std::to_string(LoadedCount);
      TScore& r = Records[static_cast<size_t>(i)];
      r.Score = reader.Int(where);
      r.Name = reader.Text("the name", where);
      r.Order = reader.Int(where);
      r.Extra = reader.Int(where);
      r.Value = reader.Int(where);
      r.Color = reader.Int(where);
      r.Title = reader.Text("the title", where);
      r.Note = reader.Text("the note", where);
    }
    return true;
  } catch (const EScoreStreamError& e) {
    LoadError = e.Cause;
  } catch (const std::exception& e) {
    LoadError = e.what();
  }
  Reset();
  // The table stays blank, and the next save writes over the file: the player
  // is told which file it was and why.
  if (SomethingAt(FileName))
    std::fprintf(stderr, "%s %s (%s): the high scores start blank.\n", FileName.c_str(),
                 unread ? "cannot be read" : "is damaged", LoadError.c_str());
  return false;
}

void TScores::MakeLines(uint8_t Style) {
  Lines.clear();
  if (Style > 3) return;
  if (Style == 1 || Style == 2) Lines.push_back("HIGH-SCORE");
  if (Style == 1) Lines.push_back("");
  if (Style == 3) {
    Lines.push_back("ハイスコア");
    Lines.push_back("");
  }
  for (int32_t i = 0; i < Count(); ++i) {
    const TScore& r = Records[static_cast<size_t>(i)];
    int rank = i + 1;
    switch (Style) {
      case 0:
      case 1:
        Lines.push_back(Format("%2d: %.6d  %-12s", {rank, r.Score, r.Name}));
        break;
      case 2:
        Lines.push_back(Format("%2d: %.6d  %-12s", {rank, r.Score, r.Title}));
        break;
      case 3:
        // The score right-aligned in six places, padded with spaces.
        Lines.push_back(Format("%2d: %6d  ", {rank, r.Score}) + PadText(r.Title, "\u3000", 12) +
                        "    " + Format("%-8s", {r.Note}));
        break;
    }
  }
}

namespace {
// Length of the first UTF-8 character of s (1 for a stray byte).
size_t FirstCharBytes(std::string_view s) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  return n > s.size() ? s.size() : n;
}

// Characters as the game counted them: UTF-16 units.
int64_t WideLength(std::string_view s) {
  int64_t n = 0;
  while (!s.empty()) {
    size_t b = FirstCharBytes(s);
    n += b == 4 ? 2 : 1;
    s.remove_prefix(b);
  }
  return n;
}
}  // namespace

std::string PadText(std::string_view Text, std::string_view Pad, int32_t Width) {
  std::string out(Text);
  if (Pad.empty()) return out;
  std::string_view pad = Pad.substr(0, FirstCharBytes(Pad));
  for (int64_t n = int64_t{Width} - WideLength(Text); n > 0; --n) out += pad;
  return out;
}
