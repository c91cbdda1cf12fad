#pragma once
// The ranked high-score table: a fixed number of records ordered by score,
// earlier equal scores ahead, kept in a little-endian binary file and shown as
// text lines in four layouts.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One record of the table. The game stores the rank colour in Color, the stage
// label in Note, the score again in Value and the rank title in Title.
struct TScore {
  int32_t Color = 0;   // $00BBGGRR
  std::string Note;    // UTF-8
  int32_t Value = 0;
  std::string Title;   // UTF-8
  int32_t Extra = 0;
  int32_t Score = 0;   // the ranking key, higher first
  std::string Name;    // UTF-8
  int32_t Order = 0;   // tie order among equal scores, 0 = the first to reach it

  void Clear() { *this = TScore(); }
};

// A score file larger than this is damaged: the game's table of twelve records
// takes well under 2 KB, and no table this format holds sensibly comes near.
constexpr size_t kMaxScoreFileBytes = 64u << 10;

// Raised and caught inside the file operations only; it never leaves them.
// Cause says what is wrong with the file, for the line the load writes.
class EScoreStreamError : public std::runtime_error {
 public:
  explicit EScoreStreamError(std::string Cause = {})
      : std::runtime_error("スコアファイルでエラーが発生しました"), Cause(std::move(Cause)) {}
  std::string Cause;
};

class TScores {
 public:
  // Starts with Capacity blank records.
  explicit TScores(int32_t Capacity);
  virtual ~TScores() = default;

  // The index the record would take: the first record whose score is lower,
  // passing over equal scores; -1 when it would not enter.
  virtual int32_t RankOf(const TScore& Rec) const;
  // Enters a copy of Rec behind every record of the same score and returns its
  // index, or -1 (table unchanged) when it does not enter. The caller keeps Rec.
  virtual int32_t AddScore(const TScore& Rec);
  // Higher score first; equal scores by Order.
  virtual void SortScores();

  // The record at Index; std::out_of_range outside the table.
  TScore& Items(int32_t Index);
  const TScore& Items(int32_t Index) const;
  int32_t Count() const { return static_cast<int32_t>(Records.size()); }

  // N blank records.
  void Rebuild(int32_t N);
  // Every record blank, the count kept.
  void Reset() { Rebuild(Count()); }
  // A copy of Rec at Index (0 … Count) with the given Order; the last records
  // are dropped until no more than Capacity remain.
  void InsertAt(int32_t Index, const TScore& Rec, int32_t Order);

  // Writes the table to a temporary file beside FileName, flushed to the disk,
  // and renames it into place; False on any failure (the old file is then
  // untouched).
  bool SaveToFile(const std::string& FileName) const;
  // Reads the table; on any failure (missing file or no regular file, a file
  // larger than kMaxScoreFileBytes, a negative count or one above Count, a
  // damaged or short record) every record is blank, LoadError says what is
  // wrong with the file and the answer is False. A file that is there but
  // refused is named in one line on stderr, which says that the table starts
  // blank; a missing file (the first start) says nothing.
  bool LoadFromFile(const std::string& FileName);

  // Rebuilds Lines in layout 0 … 3; any other style leaves Lines empty.
  void MakeLines(uint8_t Style);

  int32_t LoadedCount = 0;         // the record count read from the last file
  std::string LoadError;           // what was wrong with the last file read; empty when it loaded
  std::vector<std::string> Lines;  // UTF-8 display lines of MakeLines
  int32_t Capacity = 0;

 private:
  std::vector<TScore> Records;  // best first
};

// Text followed by (Width - its length in characters) copies of the first
// character of Pad (none when that is 0 or less, or Pad is empty). A longer
// Text is not cut. UTF-8 in and out; characters count as UTF-16 units.
std::string PadText(std::string_view Text, std::string_view Pad, int32_t Width);
