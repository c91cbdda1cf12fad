// The mole wave's two scripts and the reader of their text form.
//
// One command a line: its name, then its operands. A path step is written
// "column,rowF" with F the facing letter L, U, R or D, followed by its marks:
// "s" and the speed (1.1 without it), "w" and the wait in frames, "hopL" or
// "hopR" and interval/chance (a chance hop that throws a mole to that side),
// "jumpL" or "jumpR" and interval/chance (a hop that throws nothing).
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "enemies/MoguraBrimbles.h"
#include "framework/SceneProtocol.h"
#include "framework/TextFormat.h"

namespace {

// The wave that waits for the stage's boss trigger.
constexpr std::string_view kScriptA = R"(
label #START
killtarget 11
resethits
maxactive 4
label #1
spawn 0,9R 12,9R 12,0U hopL20/30
label #LOOP1
ifhitsbelow 1 #WARP1_3
jumpifidle #2
goto #LOOP1
label #WARP1_3
jumpifidle #3
goto #WARP1_3
label #2
spawn 4,0D 4,4D 12,4R 12,9D hopL20/30 16,9R
spawn 16,9L 4,9L 4,0U hopR30/10
label #LOOP2
ifhitsbelow 2 #WARP2_5
jumpifidle #3
goto #LOOP2
label #WARP2_5
jumpifidle #5
goto #WARP2_5
label #3
spawn 0,9R 3,9R 3,5U hopR20/30 12,5R 12,0U hopL20/30
spawn 12,0D 12,4D 9,4L hopR20/30 9,6D hopR20/30 6,6L hopR20/30 6,9D hopR20/30 0,9L
label #LOOP3
ifhitsbelow 1 #WARP3_4
jumpifidle #1
goto #LOOP3
label #WARP3_4
ifhitsbelow 2 #WARP3_5
jumpifidle #4
goto #WARP3_4
label #WARP3_5
jumpifidle #5
goto #WARP3_5
label #4
spawn 0,9R 7,9R 7,3U hopL20/30 4,3L 4,0U
spawn 16,9L 9,9L 9,3U hopR20/30 12,3R 12,0U
label #LOOP4
ifhitsbelow 5 #WARP4_7
jumpifidle #5
goto #LOOP4
label #WARP4_7
jumpifidle #7
goto #WARP4_7
label #5
spawn 4,0D 4,4D 3,4L 3,10D hopR20/30 8,10R 8,3U hopL20/30 4,3L 4,0U
spawn 12,0D 12,5D 13,5R 13,11D hopL20/30 4,11L 4,0U hopR20/30
label #LOOP5
ifhitsbelow 5 #WARP5_7
jumpifidle #6
goto #LOOP5
label #WARP5_7
jumpifidle #7
goto #WARP5_7
label #6
spawn 16,9L 12,9L s0.8 12,11D s0.8 10,11L s0.8 10,9U s0.8 hopL20/30 16,9R
wait 20
spawn 12,0D 12,3D 10,3L 10,2U 6,2L 6,9D hopL20/30 0,9L
wait 20
spawn 4,0D s1.5 4,8D s1.5 11,8R s1.5 11,4U s1.5 hopL20/30 6,4L s1.5 6,9D s1.5 hopR20/30 16,9R s1.5
label #LOOP6
ifhitsbelow 5 #WARP6_7
jumpifidle #4
goto #LOOP6
label #WARP6_7
jumpifidle #7
goto #WARP6_7
label #7
spawn 4,0D 4,10D 6,10R 6,4U hopR20/30 3,4L 3,9D hopR20/30 0,9L
spawn 12,0D 12,11D 10,11L 10,5U hopL20/30 13,5R 13,9D hopL20/30 16,9R
spawn 0,9R 3,9R 3,10D 4,10R 4,11D 7,11R 7,4U hopL20/30 4,4L 4,0U
spawn 16,9L 13,9L 13,11D 8,11L 8,3U hopR20/30 12,3R 12,0U
label #LOOP7
ifhitsbelow 10 #WARP7_8
jumpifidle #7
goto #LOOP7
label #WARP7_8
jumpifidle #8
goto #WARP7_8
label #8
randomjump 10 #8_1
randomjump 10 #8_2
randomjump 10 #8_3
randomjump 10 #8_4
goto #8
label #8_1
spawn 16,9L 13,9L 13,11D 8,11L 8,3U hopR20/30 12,3R 12,0U
goto #8
label #8_2
spawn 12,0D 12,11D 10,11L 10,5U hopL20/30 13,5R 13,9D hopL20/30 16,9R
goto #8
label #8_3
spawn 4,0D 4,10D 6,10R 6,4U hopR20/30 3,4L 3,9D hopR20/30 0,9L
goto #8
label #8_4
spawn 0,9R 3,9R 3,10D 4,10R 4,11D 7,11R 7,4U hopL20/30 4,4L 4,0U
goto #8
label #END
)";

// The wave that starts by itself and ends with a last walker that looks
// about before it runs.
constexpr std::string_view kScriptB = R"(
label #START
killtarget 11
maxactive 10
resethits
label #1
wait 120
spawn 3,13U 3,0U hopR20/30
label #LOOP1
jumpifidle #2
goto #LOOP1
label #2
spawn 13,0D 13,13D hopL20/30
label #LOOP2
jumpifidle #3
goto #LOOP2
label #3
spawnloop 3 3,0D 3,6D hopR30/10 3,6R w4 hopR0/60 3,2R hopR30/10 3,6R hopR30/10 3,6R w4 hopR0/60
wait 60
spawnloop 3 13,13U 13,7U hopL30/10 13,7L w4 hopL0/60 13,11L hopL30/10 13,7L hopL30/10 13,7L w4 hopL0/60
wait 60
spawnloop 3 3,13U 3,7U hopR30/10 3,7R w4 hopR0/60 3,11R hopR30/10 3,7R hopR30/10 3,7R w4 hopR0/60
wait 60
spawnloop 3 13,0D 13,6D hopL30/10 13,6L w4 hopL0/60 13,2L hopL30/10 13,2L w4 hopL0/60 13,6L hopL30/10 13,6L w4 hopL0/60
wait 60
label #LOOP3
jumpifidle #4
goto #LOOP3
label #4
killtarget 11
maxactive 10
resetkills
resetspawned
resethits
label #LOOP4
spawn 3,13U 3,0U hopR20/30
wait 40
ifspawnedbelow 10 #5
goto #LOOP4
label #5
label #LOOP5
spawn 13,0D 13,13D hopL20/10
wait 20
spawn 3,13U 3,0U hopR20/10
wait 20
ifhitsbelow 10 #WARP5_6
goto #LOOP5
label #WARP5_6
jumpifidle #6
goto #WARP5_6
label #6
label @StopBgm
wait 100
maxactive 1
spawn 13,0D 13,9D s0.8 jumpL20/30 13,9L s0.8 w5 jumpL0/100 13,9L s0.8 w1 jumpL0/100 13,9L s0.8 w35 13,9R s0.8 w15 13,9L s0.8 w12 13,9R s0.8 w12 13,9L s0.8 w50 13,1U s1.8
label #LOOP6
jumpifidle #7
goto #LOOP6
label #7
label #LOOP7
jumpifidle #END
goto #LOOP7
label #END
)";

// The stage frame: steps may lie on its edge cells, outside the play area.
constexpr int kMaxCol = 16, kMaxRow = 13;
constexpr double kDefaultSpeed = 1.1;
// The lower bound lies above zero so that no step can get speed 0: "s0" fails as a mark, and the
// whole line with it.
constexpr double kMinSpeed = 0.01, kMaxSpeed = 12.0;
constexpr double kThrownMoleSpeed = 1.5;
constexpr int32_t kMaxFrames = 100000;

// The tokens are views into Line, not copies, so they hold only as long as the script's text does.
// A carriage return counts as a blank, so text with CRLF line ends reads the same.
std::vector<std::string_view> Tokens(std::string_view Line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < Line.size()) {
    while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t' || Line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < Line.size() && Line[i] != ' ' && Line[i] != '\t' && Line[i] != '\r') ++i;
    // Blanks at the end of a line leave i equal to start. The test keeps that empty token out, and
    // ParsePath relies on it when it takes front() of a token.
    if (i > start) out.push_back(Line.substr(start, i - start));
  }
  return out;
}

// Both bounds are inclusive, and Out changes only on success, so a refused number leaves the
// caller's value as it was.
bool Number(std::string_view S, int32_t Lo, int32_t Hi, int32_t& Out) {
  const auto v = StrToIntStrict(S);
  if (!v || *v < Lo || *v > Hi) return false;
  Out = *v;
  return true;
}

// Plain decimals only ("0.8", "12").
bool Decimal(std::string_view S, double Lo, double Hi, double& Out) {
  if (S.empty()) return false;
  // from_chars alone would also take a minus sign, an exponent, "inf" and "nan"; letting through
  // only digits and points rules them out beforehand.
  for (char c : S)
    if ((c < '0' || c > '9') && c != '.') return false;
  double v = 0.0;
  const auto r = std::from_chars(S.data(), S.data() + S.size(), v);
  // The end pointer must reach the end of the text: of "1.2.3" from_chars reads 1.2 and stops at
  // the second point, so it is refused.
  if (r.ec != std::errc() || r.ptr != S.data() + S.size() || !(v >= Lo && v <= Hi)) return false;
  Out = v;
  return true;
}

// Any other character, small letters included, gives dirNone, which ParseStep and ParseHop both
// treat as a bad token.
uint8_t DirOfLetter(char C) {
  switch (C) {
    case 'L': return dirLeft;
    case 'U': return dirUp;
    case 'R': return dirRight;
    case 'D': return dirDown;
    default: return dirNone;
  }
}

// "column,rowF".
bool ParseStep(std::string_view T, MoguraBrimblePos& P) {
  // The comma, one row digit and the facing letter are the least that must be there. "12,5R" has
  // its comma at 2 and five characters in all, so the row is the 5 - 2 - 2 = 1 character after the
  // comma.
  const size_t comma = T.find(',');
  if (comma == std::string_view::npos || T.size() < comma + 3) return false;
  const uint8_t dir = DirOfLetter(T.back());
  int32_t col = 0, row = 0;
  if (dir == dirNone || !Number(T.substr(0, comma), 0, kMaxCol, col) ||
      !Number(T.substr(comma + 1, T.size() - comma - 2), 0, kMaxRow, row))
    return false;
  // The whole step is overwritten with defaults, so this must come before its marks are read; they
  // then replace single fields.
  P = TMoguraBrimbleOwner::MakePos({col, row}, dir, kDefaultSpeed, 0, waNone, 0, 0.0, 0, {0, 0}, 0, 0, "");
  return true;
}

// "hopL20/30" and its kin, after the name.
bool ParseHop(std::string_view T, uint8_t Act, MoguraBrimblePos& P) {
  // A bare "hop" or "jump" leaves nothing here, and front() needs at least one character.
  if (T.empty()) return false;
  const uint8_t side = DirOfLetter(T.front());
  const size_t slash = T.find('/');
  // A slash in first place already fails the side test, so slash - 1 below can't wrap round. In
  // "L20/30" the slash is at 3, which gives "20" as the interval and "30" as the chance.
  if ((side != dirLeft && side != dirRight) || slash == std::string_view::npos) return false;
  int32_t interval = 0, chance = 0;
  if (!Number(T.substr(1, slash - 1), 0, kMaxFrames, interval) || !Number(T.substr(slash + 1), 0, 100, chance))
    return false;
  // Written only after both numbers have passed. A second hop or jump mark on the same step
  // replaces the first.
  P.Act = Act;
  P.Side = side;
  P.Interval = interval;
  P.Chance = chance;
  P.MoleSpeed = static_cast<float>(kThrownMoleSpeed);
  P.MoleDistance = 0;
  P.Offset = {0, 0};
  return true;
}

// No prefix here begins another, so the order of the tests doesn't matter. A token shorter than a
// prefix simply fails to match, because substr cuts its count to what is there.
bool ParseMark(std::string_view T, MoguraBrimblePos& P) {
  if (T.substr(0, 3) == "hop") return ParseHop(T.substr(3), waHopChance, P);
  if (T.substr(0, 4) == "jump") return ParseHop(T.substr(4), waHopNoThrow, P);
  if (T.substr(0, 1) == "s") return Decimal(T.substr(1), kMinSpeed, kMaxSpeed, P.Speed);
  if (T.substr(0, 1) == "w") return Number(T.substr(1), 0, kMaxFrames, P.Wait);
  return false;
}

// A token that starts with a digit opens a new step, and the marks after it change that step only:
// "12,5R 12,0U hopL20/30" gives two steps, of which the second hops.
bool ParsePath(const std::vector<std::string_view>& T, size_t From, std::vector<MoguraBrimblePos>& Steps) {
  for (size_t i = From; i < T.size(); ++i) {
    const char c = T[i].front();
    if (c >= '0' && c <= '9') {
      // An eleventh step fails the line instead of being dropped, as a command has room for ten.
      if (Steps.size() == TMoguraBrimbleOwner::kSteps) return false;
      Steps.emplace_back();
      if (!ParseStep(T[i], Steps.back())) return false;
    } else if (Steps.empty() || !ParseMark(T[i], Steps.back())) {
      return false;
    }
  }
  return !Steps.empty();
}

}  // namespace

std::string_view TMoguraBrimbleOwner::ScriptText(int32_t Kind) { return Kind == 1 ? kScriptB : kScriptA; }

// Commands appended before a bad line stay in the list. Targets are passed on by name, so a jump
// may stand before its label; the names become indexes only when the labels are resolved.
bool TMoguraBrimbleOwner::AppendScriptText(std::string_view Text) {
  size_t start = 0;
  // With <= a text that ends in a newline yields one more empty line, which does nothing. When no
  // newline is left, end is the size and start becomes size + 1, which ends the loop.
  while (start <= Text.size()) {
    size_t end = Text.find('\n', start);
    if (end == std::string_view::npos) end = Text.size();
    if (!AppendScriptLine(Text.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

// False means a line that can't be read or a full command list. In the numeric commands && puts
// the range test first, so a bad operand appends nothing.
bool TMoguraBrimbleOwner::AppendScriptLine(std::string_view Line) {
  const std::vector<std::string_view> t = Tokens(Line);
  if (t.empty()) return true;
  const std::string_view name = t[0];
  const size_t n = t.size();
  int32_t v = 0;
  auto label = [&](size_t I) { return std::string(t[I]); };
  // Commands of a name and nothing else.
  if (n == 1) {
    if (name == "resethits") return AddResetHits();
    if (name == "resetkills") return AddResetKills();
    if (name == "resetspawned") return AddResetSpawned();
    // A lone word that matches nothing must stop here, because the code below reads t[1];
    // spawnloop does so without a length test of its own.
    return false;
  }
  if (name == "label" && n == 2) return AddLabel(label(1));
  if (name == "goto" && n == 2) return AddGoto(label(1));
  if (name == "jumpifidle" && n == 2) return AddJumpIfIdle(label(1));
  if (name == "killtarget" && n == 2) return Number(t[1], 0, kMaxFrames, v) && AddKillTarget(v);
  if (name == "maxactive" && n == 2) return Number(t[1], 0, kPool, v) && AddMaxActive(v);
  if (name == "wait" && (n == 2 || n == 3))
    return Number(t[1], 0, kMaxFrames, v) && AddWait(v, n == 3 ? label(2) : std::string());
  if (name == "ifhitsbelow" && n == 3) return Number(t[1], 0, kMaxFrames, v) && AddIfHitsBelow(v, label(2));
  if (name == "ifspawnedbelow" && n == 3) return Number(t[1], 0, kMaxFrames, v) && AddIfSpawnedBelow(v, label(2));
  if (name == "randomjump" && n == 3) return Number(t[1], 0, 100, v) && AddRandomJump(v, label(2));
  std::vector<MoguraBrimblePos> steps;
  if (name == "spawn") return ParsePath(t, 1, steps) && AddPath(steps);
  // The first operand is the restart step, 0 to 9, so the path begins at token 2. With no path
  // after it ParsePath finds no step and the line fails.
  if (name == "spawnloop")
    return Number(t[1], 0, kSteps - 1, v) && ParsePath(t, 2, steps) && AddLoopPath(steps, v);
  return false;
}
