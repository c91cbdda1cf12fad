/*
 * Checks the framework's random numbers, rounding, sorting, number formatting and number parsing
 * against fixed results, so a change in exact behaviour shows up even where the new answer looks
 * reasonable. The generator keeps its seed, and an optional script that replaces it, outside the
 * tests, so a test sets RandSeed before it draws and removes a script after use. One sort test
 * also draws from that generator to get a compare that contradicts itself. The rest are tables of
 * input and expected output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/PavikSort.h"
#include "framework/Random.h"
#include "framework/Rounding.h"
#include "framework/TextFormat.h"

TEST(Random, EightDrawsBelowHundredFromTheStart) {
  RandSeed = 0;
  std::vector<int> got;
  for (int i = 0; i < 8; ++i) got.push_back(Random(100));
  EXPECT_EQ(got, (std::vector<int>{0, 3, 86, 20, 27, 67, 31, 16}));
}

// A bound of 0 or -5 still uses up a draw, so the next call gives 86, not the opening 0 or 3.
TEST(Random, NonPositiveBoundGivesZeroAndStillAdvances) {
  RandSeed = 0;
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
  EXPECT_EQ(Random(100), 86);  // the third draw of the sequence
}

// The first step takes seed 0 to 1, and the division sees the seed after that step.
TEST(Random, RealIsSeedOverTwoToThe32) {
  RandSeed = 0;
  EXPECT_DOUBLE_EQ(RandomReal(), 1.0 / 4294967296.0);
}

// The script returns 4 + 5 = 9, which is cut to 3, the highest value below the bound.
TEST(Random, ScriptReplacesDrawsWithoutAdvancing) {
  RandSeed = 7;
  SetRandomScript([](int n) { return n + 5; });
  EXPECT_EQ(Random(4), 3);
  ClearRandomScript();
  EXPECT_EQ(RandSeed, 7u);
}

TEST(Rounding, HalvesGoToEven) {
  struct Case { double in; int64_t out; } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {76.5, 76}, {77.5, 78}, {2.4999, 2}};
  for (auto c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

// The double 0.8 lies slightly above 0.8, so 12 / 0.8 is just under 15 and truncates to 14.
// Dividing in plain double would round to 15 first.
TEST(Rounding, FrameCountsUseExtendedPrecision) {
  struct Case { double dist, speed; int frames; } cases[] = {
      {12, 0.8, 14}, {12, 0.4, 29}, {12, 0.3, 40}, {12, 0.6, 20}, {12, 1.0, 12}};
  for (auto c : cases) EXPECT_EQ(TruncFrames(c.dist, c.speed), c.frames) << c.dist << "/" << c.speed;
}

TEST(PavikSort, TiesComeOutAsTheProcedureLeavesThem) {
  struct Item { char name; int prio; };
  struct Case { std::vector<Item> in; std::string out; } cases[] = {
      {{{'A', 10}, {'B', 5}, {'C', 10}}, "BCA"},
      {{{'A', 1}}, "A"},
      {{{'A', 3}, {'B', 2}, {'C', 1}}, "CBA"},
      {{{'A', 0}, {'B', 0}, {'C', 0}, {'D', 0}}, "CDAB"},
  };
  for (auto& c : cases) {
    std::vector<Item*> list;
    for (auto& it : c.in) list.push_back(&it);
    // The compare gets the items themselves while the sort moves only the pointers, so c.in keeps
    // its order.
    PavikQuickSort(list, [](const Item& a, const Item& b) { return a.prio - b.prio; });
    std::string got;
    for (auto* it : list) got += it->name;
    EXPECT_EQ(got, c.out);
  }
}

// The largest difference is 4294967295. Narrowed to 32 bits it would turn into -1 and reverse the
// order.
TEST(PavikSort, ExtremeKeysDoNotOverflow) {
  std::vector<int64_t> v{INT32_MAX, INT32_MIN, 0, INT32_MIN, INT32_MAX};
  PavikQuickSort(v, [](int64_t a, int64_t b) { return a - b; });
  EXPECT_EQ(v, (std::vector<int64_t>{INT32_MIN, INT32_MIN, 0, INT32_MAX, INT32_MAX}));
}

TEST(PavikSort, InconsistentCompareStaysInsideTheList) {
  // A compare that answers at random must neither read outside the list nor
  // hang; the list keeps its elements.
  for (int size : {1, 2, 3, 7, 50}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<int> v;
      for (int i = 0; i < size; ++i) v.push_back(i);
      // Each size and round has its own seed, such as 703 for size 7, round 3, so a failure can be
      // repeated.
      RandSeed = static_cast<uint32_t>(size * 100 + round);
      PavikQuickSort(v, [](int, int) { return Random(3) - 1; });
      std::vector<int> sorted = v;
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < size; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i);
    }
  }
  RandSeed = 0;
}

// A leading zero in the width still pads with spaces; only a precision pads with zeros, and the
// minus sign is not counted in it. A missing argument prints as nothing, and an enormous width
// stops at 4096 characters.
TEST(TextFormat, GameFormats) {
  EXPECT_EQ(Format("%6d", {42}), "    42");
  EXPECT_EQ(Format("%06d", {42}), "    42");
  EXPECT_EQ(Format("%.6d", {42}), "000042");
  EXPECT_EQ(Format("%.5d", {7}), "00007");
  EXPECT_EQ(Format("%x", {255}), "FF");
  EXPECT_EQ(Format("%-12s|", {"abc"}), "abc         |");
  EXPECT_EQ(Format("%-4s|", {"abcdef"}), "abcdef|");
  EXPECT_EQ(Format("%-6s|", {"ぽて"}), "ぽて  |");  // 4 CP932 bytes
  EXPECT_EQ(Format("debug#%.5d ... %s", {3, "x"}), "debug#00003 ... x");
  EXPECT_EQ(Format("%d%%", {50}), "50%");
  EXPECT_EQ(Format("%6d", {-42}), "   -42");
  EXPECT_EQ(Format("%.5d", {-12}), "-00012");
  EXPECT_EQ(Format("%x", {-1}), "FFFFFFFF");
  EXPECT_EQ(Format("%u", {-1}), "4294967295");
  EXPECT_EQ(Format("%f|%.1f|%6.2f", {1.5, 2.26, 3.0}), "1.50|2.3|  3.00");
  EXPECT_EQ(Format("%d %s", {1}), "1 ");
  EXPECT_EQ(Format("%99999999999999999999d", {1}).size(), 4096u);
}

// The whole text must be a number that fits 32 bits: a sign is accepted, but a space, a trailing
// letter or a lone sign gives no value.
TEST(TextFormat, StrictStrToInt) {
  struct Case { const char* in; std::optional<int32_t> out; } cases[] = {
      {"3", 3}, {"-12", -12}, {"+7", 7}, {"", std::nullopt}, {" 3", std::nullopt}, {"3a", std::nullopt},
      {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"-2147483648", INT32_MIN},
      {"99999999999999999999", std::nullopt}, {"-", std::nullopt}};
  for (auto c : cases) EXPECT_EQ(StrToIntStrict(c.in), c.out) << c.in;
}
