// A chip set of many lines made from a small input: its ".spr" and ".rct"
// parts are scripts in which a line "*N text" stands for N lines of the text,
// each "#" in it replaced by the line's number (0, 1, 2 ...); every other line
// stands for itself. The sheet and mask parts are pictures as in the "spr"
// target. A long set must load in well under the fuzzer's second.
#include <charconv>

#include "tests/fuzz/ChipSetFuzz.h"

namespace {
// Each expanded file stays below this: a long set, yet one that loads in well
// under a second in this instrumented build.
constexpr size_t kMaxExpandedBytes = size_t{128} << 10;

std::string Expand(std::string_view script) {
  std::string out;
  while (!script.empty() && out.size() < kMaxExpandedBytes) {
    const size_t end = script.find('\n');
    std::string_view line = script.substr(0, end);
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    unsigned count = 1;
    if (line.size() > 1 && line[0] == '*') {
      const char* digits = line.data() + 1;
      const auto [rest, ec] = std::from_chars(digits, line.data() + line.size(), count);
      if (ec == std::errc() && rest < line.data() + line.size() && *rest == ' ')
        line.remove_prefix(static_cast<size_t>(rest - line.data()) + 1);
      else
        count = 1;
    }
    for (unsigned i = 0; i < count && out.size() < kMaxExpandedBytes; ++i) {
      const std::string number = std::to_string(i);
      std::string_view rest = line;
      for (size_t at; (at = rest.find('#')) != std::string_view::npos; rest.remove_prefix(at + 1))
        out.append(rest.substr(0, at)).append(number);
      out.append(rest).append(1, '\n');
    }
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  auto parts = fuzz::SplitParts(fuzz::Bytes(Data, Size), 4);
  std::optional<std::string> spr, rct;
  if (parts[0]) spr = Expand(*parts[0]);
  if (parts[1]) rct = Expand(*parts[1]);
  fuzz::LoadAndCheckChipSet(spr, rct, parts[2], parts[3]);
  return 0;
}
