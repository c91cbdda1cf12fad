/*
 * Loads small chip sets from temporary folders and checks the way from text to frames: lines are
 * split into fields, fields parsed into records, records grouped into chips, and frames cut from a
 * sheet with its mask. LoadFromFile gets the .spr path and finds the sheet, the _Mask picture and
 * the .rct rectangles beside it by name, so a test writes those files before it loads. A load
 * returns true, returns false with the reason in LoadError, or raises ESpriteError with the cause
 * in Detail. The sets also count their memory, for one set and for all held together, and that
 * count must fall again when a set is destroyed.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>
#include <functional>

#include "platform/Cp932.h"
#include "sprites/ImageFiles.h"
#include "sprites/SpriteChips.h"
#include "tests/sprites/PixelsTestFiles.h"

namespace {
// The sheet's other pixels have values from 1 to 32 on 8 x 4, so none of them can equal the key by
// chance.
constexpr TColor kKey = 0xFF00FF;

// An 8 x 4 sheet: the top-left pixel is the key colour, every other pixel (x, y)
// is 1 + x + 8y in red.
TColor SheetPixel(int x, int y) { return x == 0 && y == 0 ? kKey : TColor(1 + x + 8 * y); }

class SpriteChipsTest : public testing::Test {
 protected:
  TempFolder dir;
  // Must stay below dir, whose path it is built from.
  TSpriteProvider provider{dir.Path()};

  // Writes set.spr and its sheet and returns the path to load; a null sheetExt writes no sheet. A
  // mask or .rct file that the test has put in the folder stays there and becomes part of the set.
  std::string Spr(const std::string& text, const char* sheetExt = ".bmp") {
    WriteText(dir / "set.spr", text);
    if (sheetExt) WriteBytes(dir / (std::string("set") + sheetExt), MakeBmp(8, 4, 24, false, SheetPixel));
    return dir / "set.spr";
  }
};

// One chip with one frame: name a, index 0, wait 5, size 2 x 2, hot spot (1, 1), sheet corner (0,
// 0), then four text fields.
const char* kLine = "a,0,5,2,2,1,1,0,0,tag,kind,pa,pb\n";
}  // namespace

TEST(SplitTextViews, PiecesAsTheGameCutsThem) {
  using V = std::vector<std::string_view>;
  // An empty text gives no pieces, while a lone comma gives two empty ones. An empty delimiter
  // leaves the text whole, and blanks around a piece are kept.
  struct Case { const char* s; const char* delim; V pieces; } cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a", ""}},
      {"", ",", {}},
      {",", ",", {"", ""}},
      {" a , b", ",", {" a ", " b"}},
      {"a,b", "", {"a,b"}},
      {"ぽてり,表,x", ",", {"ぽてり", "表", "x"}},
  };
  for (auto& c : cases) EXPECT_EQ(SplitTextViews(c.s, c.delim), c.pieces) << c.s;
}

TEST(SplitTextViews, OnlyTheFirstFieldsAskedForAreCutOff) {
  using V = std::vector<std::string_view>;
  // The limit stops the cutting early, so a very long line costs no more than the fields asked
  // for. Text after the last field taken is dropped, and a limit of 0 gives nothing.
  struct Case { const char* s; size_t most; V fields; } cases[] = {
      {"a,b,c", 2, {"a", "b"}},  // the rest is not joined to the last field
      {"a,b,c", 3, {"a", "b", "c"}},
      {"a,b,c", 9, {"a", "b", "c"}},
      {"a,b,", 3, {"a", "b", ""}},
      {",,,,", 2, {"", ""}},
      {"a,b", 0, {}},
      {"", 2, {}},
  };
  for (auto& c : cases) EXPECT_EQ(SplitTextViews(c.s, ",", c.most), c.fields) << c.s << " " << c.most;
}

TEST(HexToIntDef0, ReadsHexOrGivesZero) {
  // The whole text must be hex digits: a blank, a sign or a wrong letter gives 0, so the result
  // cannot tell an error from a real zero. Eight digits fill the 32 bits, so FFFFFFFF reads as -1.
  // 100000000 needs 33 bits and gives 0, but leading zeros do not count against the length.
  struct Case { const char* s; int32_t v; } cases[] = {
      {"00ff", 255}, {"FFFF", 65535}, {"zz", 0}, {"", 0}, {"1g", 0}, {" 1", 0}, {"-1", 0},
      {"7FFFFFFF", 0x7FFFFFFF}, {"FFFFFFFF", -1}, {"100000000", 0}, {"0000000000ab", 0xAB}};
  for (auto c : cases) EXPECT_EQ(HexToIntDef0(c.s), c.v) << c.s;
}

TEST(ParseSpriteChipLine, FieldsInFileOrder) {
  // Width and height, the two hot spot values and the two sheet values differ within each pair, so
  // swapped fields would show. The 14th field is ignored.
  SpriteChipRec r = ParseSpriteChipLine("walk,9,-1,12,10,6,9,24,36,t,Wall,1,ぽ,extra");
  EXPECT_EQ(r.Name, "walk");
  // The parser hands on the index as written. When a set is loaded, it is replaced by the frame's
  // place in its chip.
  EXPECT_EQ(r.Index, 9);
  EXPECT_EQ(r.Wait, -1);
  EXPECT_EQ(r.Width, 12);
  EXPECT_EQ(r.Height, 10);
  EXPECT_EQ(r.HotX, 6);
  EXPECT_EQ(r.HotY, 9);
  EXPECT_EQ(r.SheetX, 24);
  EXPECT_EQ(r.SheetY, 36);
  EXPECT_EQ(r.Tag, "t");
  EXPECT_EQ(r.KindName, "Wall");
  EXPECT_EQ(r.ParamA, "1");
  EXPECT_EQ(r.ParamB, "ぽ");

  // A rectangle line holds name, frame, left, top, right, bottom, note and kind. The edges may be
  // negative.
  SpriteFrameRectRec q = ParseSpriteFrameRectLine("walk,1,-3,-4,5,6,note,2");
  EXPECT_EQ(q.Name, "walk");
  EXPECT_EQ(q.Frame, 1);
  EXPECT_EQ(q.Left, -3);
  EXPECT_EQ(q.Top, -4);
  EXPECT_EQ(q.Right, 5);
  EXPECT_EQ(q.Bottom, 6);
  EXPECT_EQ(q.Note, "note");
  EXPECT_EQ(q.Kind, 2);
}

TEST(ParseSpriteChipLine, BadLinesRaiseTheDefinitionErrorWithTheirCause) {
  // Each line breaks one rule, and the cause must name that rule with the field's number, its name
  // and the text found. Numbers are strict: a blank, a fraction or a value beyond 32 bits is
  // refused, not rounded or cut.
  struct Case { std::string line; const char* cause; } chipLines[] = {
      {"", "the line is empty; a chip line has 13 fields"},
      {"a,0,5,2,2,1,1,0,0,t,k,pa", "the line has 12 fields; a chip line has 13"},
      {"a", "the line has 1 field; a chip line has 13"},
      {",0,5,2,2,1,1,0,0,t,k,pa,pb", "the chip name is empty"},
      {"a,x,5,2,2,1,1,0,0,t,k,pa,pb", "field 2 (Index) is not an integer: \"x\""},
      {"a,0,5, 2,2,1,1,0,0,t,k,pa,pb", "field 4 (Width) is not an integer: \" 2\""},  // blanks are not part of a number
      {"a,0,5,2,2,1,1,0,1.5,t,k,pa,pb", "field 9 (SheetY) is not an integer: \"1.5\""},
      {"a,0,5,2,2,1,1,0,99999999999,t,k,pa,pb", "field 9 (SheetY) is not an integer: \"99999999999\""},  // beyond 32 bits
      {"a,0,5,0,2,1,1,0,0,t,k,pa,pb", "the frame size 0 x 2 is outside 1 to 4096"},
      {"a,0,5,2,-1,1,1,0,0,t,k,pa,pb", "the frame size 2 x -1 is outside 1 to 4096"},
      {"a,0,5,4097,2,1,1,0,0,t,k,pa,pb", "the frame size 4097 x 2 is outside 1 to 4096"},  // wider than any frame
      {"a,0,5,2,100000,1,1,0,0,t,k,pa,pb", "the frame size 2 x 100000 is outside 1 to 4096"},
      // A field shown in the cause is cut short, and a control character shown as "?".
      {"a,0,5,2,2,1,1,\x1b" + std::string(40, '9') + ",0,t,k,pa,pb",
       "field 8 (SheetX) is not an integer: \"?9999999999999999999999999999999...\""},
      // A line of commas alone: the name is empty, however many fields follow.
      {std::string(100000, ','), "the chip name is empty"},
  };
  for (const auto& c : chipLines) {
    try {
      ParseSpriteChipLine(c.line);
      // Reached when nothing was raised. An exception of another type is not caught here and fails
      // the test as well.
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const ESpriteError& e) {
      EXPECT_EQ(e.Message(), ESpriteError::kBadDefinition);
      // The message shows 40 characters at most, since one of the lines is 100,000 commas long.
      EXPECT_EQ(e.Detail(), c.cause) << c.line.substr(0, 40);
      // what() joins the fixed message and the cause with a colon and a blank; Detail gives the
      // cause alone.
      EXPECT_EQ(std::string(e.what()), std::string("スプライト定義ファイルが不正です: ") + c.cause);
    }
  }
  // 4096 is the largest side accepted; 4097 is refused above.
  EXPECT_NO_THROW(ParseSpriteChipLine("a,0,5,4096,1,1,1,0,0,t,k,pa,pb"));
  // Fields past the 13th are ignored, however many there are.
  EXPECT_EQ(ParseSpriteChipLine("a,0,5,2,2,1,1,0,0,t,k,pa,pb" + std::string(100000, ',')).ParamB, "pb");

  // Rectangle lines follow the same rules for the empty line, field count, name and numbers, but
  // have 8 fields.
  struct Case2 { const char* line; const char* cause; } rectLines[] = {
      {"", "the line is empty; a rectangle line has 8 fields"},
      {"a,0,1,2,3,4,n", "the line has 7 fields; a rectangle line has 8"},
      {",0,1,2,3,4,n,1", "the chip name is empty"},
      {"a,0,1,2,3,4,n,k", "field 8 (Kind) is not an integer: \"k\""},
      {"a,z,1,2,3,4,n,1", "field 2 (Frame) is not an integer: \"z\""},
  };
  for (const auto& c : rectLines) {
    try {
      ParseSpriteFrameRectLine(c.line);
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const ESpriteError& e) {
      EXPECT_EQ(e.Detail(), c.cause) << c.line;
    }
  }
  // The note may be empty, and a ninth field is ignored.
  EXPECT_NO_THROW(ParseSpriteFrameRectLine("a,0,1,2,3,4,,1,more"));
}

TEST_F(SpriteChipsTest, ConsecutiveNamesFormChips) {
  TSpriteChips chips(&provider);
  // Lines with the same name form one chip while they follow each other. The last line is parted
  // from the first two by b, so it starts a third chip, also named a.
  ASSERT_TRUE(chips.LoadFromFile(Spr("a,0,5,2,2,1,1,0,0,,,,\n"
                                     "a,7,6,2,2,1,1,2,0,,,,\n"
                                     "b,0,7,2,2,1,1,4,0,,,,\n"
                                     "a,0,8,2,2,1,1,6,0,,,,\n")));
  ASSERT_EQ(chips.ChipCount(), 3);
  EXPECT_EQ(chips.Chips(0)->FrameCount(), 2);
  EXPECT_EQ(chips.Chips(1)->FrameCount(), 1);
  EXPECT_EQ(chips.Chips(2)->FrameCount(), 1);
  EXPECT_EQ(chips.ChipByName("a"), chips.Chips(0));
  EXPECT_EQ(chips.IndexOfChip("a"), 0);
  // The two searches run from opposite ends: IndexOfChip gives the first chip of a name, this one
  // the last chip with a frame of that name.
  EXPECT_EQ(chips.IndexOfChipWithFrame("a"), 2);
  EXPECT_EQ(chips.IndexOfChip("b"), 1);
  EXPECT_EQ(chips.ChipByName("c"), nullptr);
  EXPECT_EQ(chips.ChipByName("A"), nullptr);  // names compare exactly
  EXPECT_EQ(chips.IndexOfChip("c"), -1);
  EXPECT_EQ(chips.IndexOfChipWithFrame("c"), -1);
  EXPECT_EQ(chips.Chips(0)->GetFrame(1)->Index, 1);  // the file's 7 is replaced
  EXPECT_EQ(chips.Chips(0)->GetFrame(1)->Wait, 6);
  EXPECT_EQ(chips.Chips(0)->Owner(), &chips);
  // With three chips, 3 is the first index out of range.
  EXPECT_THROW(chips.Chips(3), std::out_of_range);
  EXPECT_THROW(chips.Chips(-1), std::out_of_range);
  EXPECT_THROW(chips.Chips(0)->GetFrame(2), std::out_of_range);
}

TEST_F(SpriteChipsTest, RepeatedNamesFindTheirFirstChipAndTheLastChipWithTheirFrames) {
  // first is the answer expected from IndexOfChip and last the one from IndexOfChipWithFrame; -1
  // in both means the name is not in the set.
  struct Query { const char* name; int first, last; };
  struct Case { std::vector<const char*> lines; std::vector<Query> queries; } cases[] = {
      // a a b a c b b: chips a(2), b, a, c, b(2)
      {{"a", "a", "b", "a", "c", "b", "b"},
       {{"a", 0, 2}, {"b", 1, 4}, {"c", 3, 3}, {"a ", -1, -1}, {"A", -1, -1}, {"", -1, -1}}},
      {{"p", "q", "p", "q", "p"}, {{"p", 0, 4}, {"q", 1, 3}, {"r", -1, -1}}},
      {{"x"}, {{"x", 0, 0}}},
  };
  for (auto& c : cases) {
    std::string spr, what;
    for (const char* name : c.lines) {
      spr += std::string(name) + ",0,5,1,1,0,0,0,0,,,,\n";
      what += std::string(name) + " ";
    }
    TSpriteChips chips(&provider);
    ASSERT_TRUE(chips.LoadFromFile(Spr(spr))) << what;
    for (const Query& q : c.queries) {
      EXPECT_EQ(chips.IndexOfChip(q.name), q.first) << what << "/" << q.name;
      EXPECT_EQ(chips.IndexOfChipWithFrame(q.name), q.last) << what << "/" << q.name;
      // ChipByName must agree with IndexOfChip: the same chip, or null where the index is -1.
      EXPECT_EQ(chips.ChipByName(q.name), q.first < 0 ? nullptr : chips.Chips(q.first)) << what << "/" << q.name;
    }
  }

  // The answers follow every change of the set after a lookup.
  TSpriteChips chips(&provider);
  const std::string path = Spr("a,0,5,1,1,0,0,0,0,,,,\nb,0,5,1,1,0,0,0,0,,,,\na,0,5,1,1,0,0,0,0,,,,\n");
  ASSERT_TRUE(chips.LoadFromFile(path));
  // Asked before the set changes on purpose. If the lookup keeps an index of names, each change
  // that follows must bring it up to date, or the later answers would be stale.
  EXPECT_EQ(chips.IndexOfChipWithFrame("a"), 2);
  ASSERT_TRUE(chips.LoadFromFile(path));  // appended: chips 3, 4, 5
  EXPECT_EQ(chips.IndexOfChip("a"), 0);
  EXPECT_EQ(chips.IndexOfChipWithFrame("a"), 5);
  EXPECT_EQ(chips.IndexOfChipWithFrame("b"), 4);
  // The new chip, number 6, has no frames yet, so b is still last found at 4.
  const int made = chips.AddChip();
  EXPECT_EQ(chips.IndexOfChipWithFrame("b"), 4);
  SpriteChipRec rec = ParseSpriteChipLine("b,0,5,1,1,0,0,0,0,,,,");
  chips.Chips(made)->AddFrame(provider, rec);
  rec.Name = "z";  // a chip made in code may hold frames of another name
  chips.Chips(made)->AddFrame(provider, rec);
  EXPECT_EQ(chips.IndexOfChip("b"), 1);
  EXPECT_EQ(chips.IndexOfChipWithFrame("b"), made);
  // The z frame is not the first of its chip, so the search for a chip by name passes it by, while
  // the search by frames finds it.
  EXPECT_EQ(chips.IndexOfChip("z"), -1);
  EXPECT_EQ(chips.IndexOfChipWithFrame("z"), made);
  chips.Chips(made)->Clear();
  EXPECT_EQ(chips.IndexOfChipWithFrame("z"), -1);
  // With chip 6 emptied, the last b is chip 4 from the second load again.
  EXPECT_EQ(chips.IndexOfChipWithFrame("b"), 4);
  chips.ClearChips();
  EXPECT_EQ(chips.IndexOfChip("a"), -1);
  EXPECT_EQ(chips.IndexOfChipWithFrame("a"), -1);
}

TEST_F(SpriteChipsTest, FramesAreCutFromTheSheet) {
  TSpriteChips chips(&provider);
  // The first frame has its hot spot at row 2 of a frame 2 rows high: a hot spot may lie outside
  // its frame.
  ASSERT_TRUE(chips.LoadFromFile(Spr("a,0,5,3,2,1,2,0,0,tag,kind,pa,pb\n"
                                     "b,0,5,2,2,0,0,5,1,,,,\n")));
  TSpriteFrame* f = chips.ChipByName("a")->GetFrame(0);
  EXPECT_EQ(f->Name, "a");
  EXPECT_EQ(f->Width, 3);
  EXPECT_EQ(f->Height, 2);
  EXPECT_EQ(f->HotX, 1);
  EXPECT_EQ(f->HotY, 2);
  EXPECT_EQ(f->Tag, "tag");
  EXPECT_EQ(f->KindName, "kind");
  EXPECT_EQ(f->ParamA, "pa");
  EXPECT_EQ(f->ParamB, "pb");
  ASSERT_NE(f->Bitmap, nullptr);
  // Image and Mask are plain pointers to pictures that Bitmap owns, so they are valid as long as
  // Bitmap is.
  EXPECT_EQ(f->Image, f->Bitmap->Image.get());
  EXPECT_EQ(f->Mask, f->Bitmap->Mask.get());
  EXPECT_EQ(f->Bitmap->Tables, provider.TablesPtr());
  // No mask file: the top-left key colour is transparent, everything else opaque.
  EXPECT_EQ(GetPixelSafe(0, 0, *f->Image), kKey);
  // In a mask white means transparent and black opaque.
  EXPECT_EQ(GetPixelSafe(0, 0, *f->Mask), 0xFFFFFFu);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      if (x == 0 && y == 0) continue;
      EXPECT_EQ(GetPixelSafe(x, y, *f->Image), SheetPixel(x, y));
      EXPECT_EQ(GetPixelSafe(x, y, *f->Mask), 0u);
    }
  TSpriteFrame* g = chips.ChipByName("b")->GetFrame(0);
  // Frame b starts at sheet (5, 1), so its pixel (0, 0) is 1 + 5 + 8 = 14 and its pixel (1, 1) is
  // 1 + 6 + 16 = 23.
  EXPECT_EQ(GetPixelSafe(0, 0, *g->Image), SheetPixel(5, 1));
  EXPECT_EQ(GetPixelSafe(1, 1, *g->Image), SheetPixel(6, 2));
}

TEST_F(SpriteChipsTest, CutsReachingPastTheSheetAreBlackAndOpaque) {
  TSpriteChips chips(&provider);
  // Frame a hangs over the lower right corner, b over the upper left. For c, sheet corner plus
  // frame offset passes the 32-bit range, so the clipping must cope with sums that do not fit.
  ASSERT_TRUE(chips.LoadFromFile(Spr("a,0,5,4,3,0,0,6,2,,,,\n"
                                     "b,0,5,3,3,0,0,-2,-2,,,,\n"
                                     "c,0,5,2,2,0,0,2147483647,-2147483648,,,,\n")));
  TSpriteFrame* a = chips.ChipByName("a")->GetFrame(0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // The sheet is 8 x 4 and the cut starts at (6, 2), so the first two columns and rows of the
      // frame have sheet pixels under them.
      bool on = 6 + x < 8 && 2 + y < 4;
      EXPECT_EQ(GetPixelSafe(x, y, *a->Image), on ? SheetPixel(6 + x, 2 + y) : 0u) << x << "," << y;
      // The key is the colour of the sheet's top-left pixel, not the frame's. Otherwise this
      // frame's own pixel (0, 0) would become transparent.
      EXPECT_EQ(GetPixelSafe(x, y, *a->Mask), 0u);
    }
  TSpriteFrame* b = chips.ChipByName("b")->GetFrame(0);
  EXPECT_EQ(GetPixelSafe(0, 0, *b->Image), 0u);
  // The cut starts at (-2, -2), so frame pixel (2, 2) is sheet pixel (0, 0), which has the key
  // colour and is transparent.
  EXPECT_EQ(GetPixelSafe(2, 2, *b->Image), kKey);  // sheet (0, 0)
  EXPECT_EQ(GetPixelSafe(2, 2, *b->Mask), 0xFFFFFFu);
  TSpriteFrame* c = chips.ChipByName("c")->GetFrame(0);
  EXPECT_EQ(GetPixelSafe(1, 1, *c->Image), 0u);
}

TEST_F(SpriteChipsTest, MaskFileIsUsedWhenPresent) {
  // The mask file gives the cover; the key colour then means nothing.
  WriteBytes(dir / "set_Mask.bmp", MakeBmp(8, 4, 24, false, [](int x, int) { return x == 1 ? 0x808080u : 0u; }));
  TSpriteChips chips(&provider);
  ASSERT_TRUE(chips.LoadFromFile(Spr(kLine)));
  TSpriteFrame* f = chips.ChipByName("a")->GetFrame(0);
  // This pixel has the key colour, yet it is opaque because the mask file says so.
  EXPECT_EQ(GetPixelSafe(0, 0, *f->Mask), 0u);
  // A grey mask value is kept as it is and not rounded to black or white, so partial cover is
  // possible.
  EXPECT_EQ(GetPixelSafe(1, 0, *f->Mask), 0x808080u);
}

TEST_F(SpriteChipsTest, SheetLookupOrder) {
  // Bitmaps with a green top-left pixel; a one-colour JPEG is all key colour.
  auto red = [](int x, int y) { return x == 0 && y == 0 ? 0x00FF00u : 0x0000FFu; };
  auto blue = [](int x, int y) { return x == 0 && y == 0 ? 0x00FF00u : 0xFF0000u; };
  // The first file found in the order .spb, .bmp, .png, .jpg decides, even when it cannot be used:
  // a .png stops the search and the load fails. For a mask, a .png counts as no mask, and the key
  // colour is used.
  struct Case {
    std::vector<std::pair<std::string, int>> files;  // name, 0 red bitmap / 1 blue bitmap / 2 red jpeg
    bool loads;
    TColor pixel;  // of frame pixel (1, 1)
    TColor mask;
  } cases[] = {
      {{{"set.spb", 0}, {"set.bmp", 1}}, true, 0x0000FF, 0},
      {{{"set.bmp", 1}, {"set.jpg", 2}}, true, 0xFF0000, 0},
      {{{"set.png", 0}, {"set.jpg", 2}}, false, 0, 0},  // the .png is found first and not decoded
      {{{"set.png", 0}}, false, 0, 0},
      {{{"set.jpg", 2}, {"set_Mask.jpg", 2}}, true, 0x0000FF, 0x0000FF},
      {{{"set.bmp", 0}, {"set_Mask.png", 1}}, true, 0x0000FF, 0},  // .png mask counts as missing
      {{{"set.bmp", 0}, {"set_Mask.spb", 1}, {"set_Mask.bmp", 0}}, true, 0x0000FF, 0xFF0000},
      {{{"SET.BMP", 1}}, true, 0xFF0000, 0},
      {{{"set.jpg", 2}}, true, 0x0000FF, 0xFFFFFF},  // one colour, no mask: all transparent  // found without regard to case
      {{{"set.bmp", 3}}, false, 0, 0},  // a damaged sheet
      {{}, false, 0, 0},
  };
  for (auto& c : cases) {
    // A new folder for each case, since a picture left from the case before would take part in the
    // search.
    TempFolder d;
    WriteText(d / "set.spr", "a,0,5,2,2,0,0,0,0,,,,\n");
    std::string what;
    for (auto& [name, kind] : c.files) {
      what += name + " ";
      if (kind == 0) WriteBytes(d / name, MakeBmp(8, 4, 24, false, red));
      if (kind == 1) WriteBytes(d / name, MakeBmp(8, 4, 24, false, blue));
      if (kind == 2) WriteBytes(d / name, MakeJpeg(8, 8, 0x0000FF));
      // The two letters that open a bitmap file, with the rest of the header missing.
      if (kind == 3) WriteBytes(d / name, {'B', 'M', 1, 2});
    }
    TSpriteChips chips(&provider);
    ASSERT_EQ(chips.LoadFromFile(d / "set.spr"), c.loads) << what;
    if (!c.loads) {
      EXPECT_EQ(chips.ChipCount(), 0) << what;
      continue;
    }
    TSpriteFrame* f = chips.ChipByName("a")->GetFrame(0);
    uint8_t r, g, b, er, eg, eb;
    SplitColor(GetPixelSafe(1, 1, *f->Image), r, g, b);
    SplitColor(c.pixel, er, eg, eb);
    // JPEG does not give back exact colours, so each channel may be off by 3.
    EXPECT_NEAR(r, er, 3) << what;
    EXPECT_NEAR(g, eg, 3) << what;
    EXPECT_NEAR(b, eb, 3) << what;
    SplitColor(GetPixelSafe(1, 1, *f->Mask), r, g, b);
    SplitColor(c.mask, er, eg, eb);
    // The blue channel is enough to tell the masks apart: 255 for the blue mask and for white, 0
    // for black and for the red JPEG.
    EXPECT_NEAR(b, eb, 3) << what;
  }
}

TEST_F(SpriteChipsTest, ExtensionAndUnreadableFiles) {
  Spr(kLine);
  // Upper and lower case do not matter, neither for the extension nor for finding the file:
  // SET.SPR opens set.spr. A name that does not end in .spr is refused.
  struct Case { std::string name; bool loads; } cases[] = {
      {dir / "set.spr", true}, {dir / "SET.SPR", true}, {dir / "set.txt", false}, {dir / "set", false},
      {dir / "other.spr", false}};
  for (auto& c : cases) {
    TSpriteChips chips(&provider);
    EXPECT_EQ(chips.LoadFromFile(c.name), c.loads) << c.name;
  }
}

TEST_F(SpriteChipsTest, LoadAddsToTheChipsAlreadyHeld) {
  TSpriteChips chips(&provider);
  std::string path = Spr(kLine);
  ASSERT_TRUE(chips.LoadFromFile(path));
  ASSERT_TRUE(chips.LoadFromFile(path));
  // Both loads bring a chip named a, but a load does not continue the last chip of the one before,
  // so there are two chips, not one with two frames.
  EXPECT_EQ(chips.ChipCount(), 2);
  chips.ClearChips();
  EXPECT_EQ(chips.ChipCount(), 0);
  // AddChip returns the index of the new chip, which is 0 again after ClearChips.
  EXPECT_EQ(chips.AddChip(), 0);
  EXPECT_EQ(chips.Chips(0)->FrameCount(), 0);
  EXPECT_EQ(chips.ChipByName(""), nullptr);  // an empty chip has no name to be found by
}

TEST_F(SpriteChipsTest, LineEndingsAndCp932Names) {
  TSpriteChips chips(&provider);
  // The three lines cover CR LF, a lone CR, and a last line with no ending. The file holds CP932
  // bytes, but the names and fields are compared as UTF-8, so the loader must convert them.
  std::string text = platform::Utf8ToCp932("ぽてり,0,5,2,2,0,0,0,0,,表,,\r\nb,0,5,2,2,0,0,0,0,,,,\rc,0,5,2,2,0,0,0,0,,,,");
  ASSERT_TRUE(chips.LoadFromFile(Spr(text)));
  ASSERT_EQ(chips.ChipCount(), 3);
  ASSERT_NE(chips.ChipByName("ぽてり"), nullptr);
  EXPECT_EQ(chips.ChipByName("ぽてり")->GetFrame(0)->KindName, "表");
  EXPECT_NE(chips.ChipByName("c"), nullptr);
}

TEST_F(SpriteChipsTest, MalformedLinesRaiseAndKeepEarlierChips) {
  // The error names the file, the line and the cause.
  struct Case { const char* what; std::string spr; int chipsBefore; const char* detail; } cases[] = {
      {"blank line in the middle", "a,0,5,2,2,0,0,0,0,,,,\n\nb,0,5,2,2,0,0,0,0,,,,\n", 1,
       "set.spr line 2: the line is empty; a chip line has 13 fields"},
      {"12 fields", "a,0,5,2,2,0,0,0,0,,,,\r\nb,0,5,2,2,0,0,0,0,,,\r\n", 1,
       "set.spr line 2: the line has 12 fields; a chip line has 13"},
      {"non-number", "q,0,5,2,2,0,0,0,zero,,,,\n", 0, "set.spr line 1: field 9 (SheetY) is not an integer: \"zero\""},
      {"empty name", ",0,5,2,2,0,0,0,0,,,,\n", 0, "set.spr line 1: the chip name is empty"},
      {"absurd frame", "a,0,5,2,2,0,0,0,0,,,,\rb,0,5,100000,100000,0,0,0,0,,,,\n", 1,
       "set.spr line 2: the frame size 100000 x 100000 is outside 1 to 4096"},
      // Frames of a small sheet fill 1024 x 1024 pixels at most, however many lines share them.
      {"frames past the set's bound",
       "a,0,5,1024,512,0,0,0,0,,,,\nb,0,5,1024,512,0,0,0,0,,,,\nc,0,5,1,1,0,0,0,0,,,,\n"
       "big,0,1,4096,4096,0,0,0,0,,,,\n", 2,
       "set.spr line 3: the frames take more than the 1048576 pixels a sheet of 8 x 4 allows"},
      {"a long line of commas", "a,0,5,2,2,0,0,0,0,,,,\n" + std::string(1 << 20, ','), 1,
       "set.spr line 2: the chip name is empty"},
  };
  for (auto& c : cases) {
    TSpriteChips chips(&provider);
    std::string path = Spr(c.spr);
    try {
      chips.LoadFromFile(path);
      ADD_FAILURE() << "loaded: " << c.what;
    } catch (const ESpriteError& e) {
      EXPECT_EQ(e.Message(), ESpriteError::kBadDefinition) << c.what;
      EXPECT_EQ(e.Detail(), c.detail) << c.what;
    }
    EXPECT_EQ(chips.ChipCount(), c.chipsBefore) << c.what;
  }
  // 14 fields load; the 14th is ignored. A name with a trailing blank is its own chip.
  TSpriteChips chips(&provider);
  // Names are not trimmed, so a and a with a blank are different names and do not join into one
  // chip.
  ASSERT_TRUE(chips.LoadFromFile(Spr("a,0,5,2,2,0,0,0,0,,,,,more\na ,0,5,2,2,0,0,0,0,,,,\n")));
  EXPECT_EQ(chips.ChipCount(), 2);
  EXPECT_EQ(chips.IndexOfChip("a "), 1);
}

TEST_F(SpriteChipsTest, ALargerSheetAllowsFramesOfEightTimesItsPixels) {
  // 1024 x 256 pixels: its frames may hold 8 x 262144 pixels, above the small-sheet bound.
  WriteBytes(dir / "big.bmp", MakeBmp(1024, 256, 24, false, SheetPixel));
  // 8 x 262144 is 2097152 pixels, exactly one frame of 2048 x 1024 or two of 2048 x 512. The third
  // case goes over by a single pixel.
  struct Case { std::string spr; bool loads; } cases[] = {
      {"a,0,5,2048,1024,0,0,0,0,,,,\n", true},
      {"a,0,5,2048,512,0,0,0,0,,,,\na,0,5,2048,512,0,0,0,0,,,,\n", true},
      {"a,0,5,2048,1024,0,0,0,0,,,,\nb,0,5,1,1,0,0,0,0,,,,\n", false},
  };
  for (auto& c : cases) {
    WriteText(dir / "big.spr", c.spr);
    TSpriteChips chips(&provider);
    if (c.loads) {
      EXPECT_TRUE(chips.LoadFromFile(dir / "big.spr")) << c.spr;
    } else {
      EXPECT_THROW(chips.LoadFromFile(dir / "big.spr"), ESpriteError) << c.spr;
    }
  }
}

TEST_F(SpriteChipsTest, SheetsAndMasksLargerThanTheGameReadsAreADamagedSet) {
  const std::vector<uint8_t> small = MakeBmp(8, 4, 24, false, SheetPixel);
  // kRaises is a picture beyond the size limits, which raises an error. kNoSheet is a damaged
  // picture of allowed size, where the load just returns false.
  enum Outcome { kRaises, kLoads, kNoSheet };
  struct Case {
    // The files are tiny but claim large sizes, so the refusal must rest on the claimed size. 2048
    // x 2049 is one row over the pixel limit, while 16385 x 1 has few pixels and fails on the
    // length of its side.
    const char* what;
    std::function<void(const TempFolder&)> files;
    Outcome outcome;
    const char* named = "";  // the picture the error names
  } cases[] = {
      {"a 287-byte JPEG claiming 16384 x 4096",
       [](const TempFolder& d) { WriteBytes(d / "set.jpg", JpegClaiming(16384, 4096)); }, kRaises, "set.jpg"},
      {"an 8 MB one-bit bitmap",
       [](const TempFolder& d) { WriteBytes(d / "set.bmp", BmpClaiming(8192, 8192, 1)); }, kRaises, "set.bmp"},
      {"a JPEG one row past the largest picture",
       [](const TempFolder& d) { WriteBytes(d / "set.jpg", JpegClaiming(2048, 2049)); }, kRaises, "set.jpg"},
      {"a bitmap header alone, claiming a side past the largest",
       [](const TempFolder& d) { WriteBytes(d / "set.bmp", BmpClaiming(16385, 1, 24, false)); }, kRaises, "set.bmp"},
      {"a mask past the largest picture",
       [&](const TempFolder& d) {
         WriteBytes(d / "set.bmp", small);
         WriteBytes(d / "set_Mask.jpg", JpegClaiming(4096, 4096));
       },
       kRaises, "set_Mask.jpg"},
      {"a sheet file past the largest picture file",
       [&](const TempFolder& d) {
         WriteBytes(d / "set.bmp", small);
         // Enlarging the file leaves the small bitmap at its start as it was, so the file size
         // alone is what gets it refused.
         std::filesystem::resize_file(d / "set.bmp", kMaxImageFileBytes + 1);
       },
       kRaises, "set.bmp"},
      {"a JPEG of the largest picture",
       [](const TempFolder& d) { WriteBytes(d / "set.jpg", JpegClaiming(2048, 2048)); }, kLoads},
      {"a small bitmap cut short",
       [](const TempFolder& d) { WriteBytes(d / "set.bmp", BmpClaiming(8, 4, 24, false)); }, kNoSheet},
  };
  // The cases above are built around this limit; if it changes, they must change with it.
  ASSERT_EQ(int64_t{2048} * 2048, kMaxImagePixels);
  for (auto& c : cases) {
    TempFolder d;
    WriteText(d / "set.spr", kLine);
    c.files(d);
    TSpriteChips chips(&provider);
    if (c.outcome == kRaises) {
      try {
        chips.LoadFromFile(d / "set.spr");
        ADD_FAILURE() << "loaded: " << c.what;
      } catch (const ESpriteError& e) {
        EXPECT_EQ(e.Detail(), std::string(c.named) +
                                  ": the picture is larger than the game reads (more than 4194304 pixels, or a file "
                                  "of more than 32 MB)")
            << c.what;
      }
    } else {
      EXPECT_EQ(chips.LoadFromFile(d / "set.spr"), c.outcome == kLoads) << c.what;
    }
    // Neither kind of failure leaves a chip behind.
    EXPECT_EQ(chips.ChipCount(), c.outcome == kLoads ? 1 : 0) << c.what;
  }
}

TEST_F(SpriteChipsTest, FramesPastTheirMemoryBoundsAreADamagedSet) {
  // A sheet of the largest size, so that the frames' pixel bound (8 times the
  // sheet) lies beyond the memory bounds.
  WriteBytes(dir / "big.jpg", JpegClaiming(2048, 2048));
  // 4096 x 2048 pixels at 6 bytes, 3 for the picture and 3 for the mask, make 48 MB. Two such
  // frames reach 96 MB in pixels alone, so the bytes counted for each frame besides its pixels
  // take the second one over the limit.
  const std::string half = "h,0,5,4096,2048,0,0,0,0,,,,\n";  // 48 MB
  // A chipsBefore of -1 means that the exact count is not checked, as it depends on the bytes
  // counted for a frame.
  struct Case { const char* what; std::string spr; int chipsBefore; } cases[] = {
      {"two frames of 48 MB", half + half, 1},
      // 704 + 6 bytes a frame: beyond 96 MB after 141,779 of them.
      {"one-pixel frames", [] {
         std::string spr;
         for (int i = 0; i < 160000; ++i) {
           spr += 'c';
           spr += std::to_string(i) + ",0,5,1,1,0,0,0,0,,,,\n";
         }
         return spr;
       }(), -1},
  };
  for (auto& c : cases) {
    WriteText(dir / "big.spr", c.spr);
    // HeldBytes covers the sets alive in the whole program, so the test compares it with the value
    // at the start rather than with zero.
    const int64_t before = TSpriteChips::HeldBytes();
    {
      TSpriteChips chips(&provider);
      EXPECT_THROW(chips.LoadFromFile(dir / "big.spr"), ESpriteError) << c.what;
      if (c.chipsBefore >= 0) {
        EXPECT_EQ(chips.ChipCount(), c.chipsBefore) << c.what;
      }
      EXPECT_GT(chips.ChipCount(), 0) << c.what;
      EXPECT_LE(chips.LoadedBytes(), kMaxChipSetBytes) << c.what;
      // After a load that broke off, the bytes of the frames already taken must stay counted, in
      // the set and in the total alike.
      EXPECT_EQ(TSpriteChips::HeldBytes() - before, chips.LoadedBytes()) << c.what;
    }
    // Destroying the set gives back exactly what it had counted. A difference here would add up
    // until later sets could not load.
    EXPECT_EQ(TSpriteChips::HeldBytes(), before) << c.what;
  }

  // All sets held at once: two of 66 MB fit, a third does not until one goes.
  WriteText(dir / "big.spr", "w,0,5,4096,2800,0,0,0,0,,,,\n");
  auto load = [&] {
    auto chips = std::make_unique<TSpriteChips>(&provider);
    // When this raises, the half-loaded set is destroyed on the way out and its bytes leave the
    // shared total.
    chips->LoadFromFile(dir / "big.spr");
    return chips;
  };
  auto first = load();
  auto second = load();
  EXPECT_EQ(first->ChipCount(), 1);
  EXPECT_EQ(second->ChipCount(), 1) << TSpriteChips::HeldBytes();
  EXPECT_THROW(load(), ESpriteError);
  first.reset();
  // This set is a temporary and is gone at the end of the statement, so the total falls again
  // before the last check.
  EXPECT_EQ(load()->ChipCount(), 1);
  EXPECT_LE(TSpriteChips::HeldBytes(), kMaxHeldChipSetBytes);
}

TEST_F(SpriteChipsTest, TheCountedMemoryCoversWhatTheFramesTake) {
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer another allocator serves malloc, so the figures from mallinfo2 would
  // not show what the set takes.
  GTEST_SKIP() << "the sanitizer's allocator keeps its own account";
#else
  // rects is the number of rectangles for each frame. The cases shift the weight: per-frame
  // overhead first, then rectangles, then pixels.
  struct Case { const char* what; int frames, width, height, rects; } cases[] = {
      {"one-pixel chips", 20000, 1, 1, 1},
      {"tiles", 2000, 12, 12, 3},
      {"large frames", 20, 256, 200, 0},
  };
  for (auto& c : cases) {
    std::string spr, rct;
    for (int i = 0; i < c.frames; ++i) {
      // Starting from 1000000 keeps the number at seven digits, so each name has 4 + 7 + 5 = 16
      // characters.
      std::string name = "chip" + std::to_string(1000000 + i) + "xyzab";  // 16 bytes: not kept inside the string
      spr += name + ",0,5," + std::to_string(c.width) + "," + std::to_string(c.height) + ",0,0,0,0,,,,\n";
      for (int r = 0; r < c.rects; ++r) rct += name + ",0,0,0,1,1,,1\n";
    }
    // Written in each case, even when empty, so that rectangles of the case before are not loaded
    // again.
    WriteText(dir / "set.rct", rct);
    const std::string path = Spr(spr);
    // Blocks in use, those the allocator maps on their own included.
    auto inUse = [] {
      const struct mallinfo2 m = mallinfo2();
      return static_cast<int64_t>(m.uordblks + m.hblkhd);
    };
    // Taken after the text and the files are made, so the test's own strings are not counted as
    // memory of the set.
    const int64_t before = inUse();
    TSpriteChips chips(&provider);
    ASSERT_TRUE(chips.LoadFromFile(path)) << c.what;
    // The name need not exist: the lookup is there for the index it builds, whose memory the count
    // must cover too.
    chips.IndexOfChip("chip");  // the name index is made
    const int64_t taken = inUse() - before;
    EXPECT_LE(taken, chips.LoadedBytes()) << c.what;
    // The count may not be too low, or the limits would let in more than they promise, and not
    // above twice the real use, or they would refuse sets that fit.
    EXPECT_GE(taken, chips.LoadedBytes() / 2) << c.what;
  }
#endif
}

TEST_F(SpriteChipsTest, RectanglesGoToTheLastChipOfTheName) {
  // The rectangle lines need not follow the order of the chips, since each finds its chip by name.
  // The second field picks the frame within that chip.
  WriteText(dir / "set.rct",
            "a,0,-1,-2,3,4,first,1\n"
            "a,0,0,0,1,1,,2\n"
            "b,0,5,5,6,6,,3\n"
            "a,1,7,7,8,8,,4\n");
  TSpriteChips chips(&provider);
  ASSERT_TRUE(chips.LoadFromFile(Spr("a,0,5,2,2,0,0,0,0,,,,\n"
                                     "b,0,5,2,2,0,0,0,0,,,,\n"
                                     "a,0,5,2,2,0,0,0,0,,,,\n"
                                     "a,0,5,2,2,0,0,0,0,,,,\n")));
  // The lines a, b, a, a make three chips: a with one frame, b, and a with two. The rectangles for
  // a go to chip 2, so chip 0 stays without.
  TSpriteChip* firstA = chips.Chips(0);
  TSpriteChip* lastA = chips.Chips(2);
  EXPECT_EQ(firstA->GetFrame(0)->Rects.Count(), 0);
  const TSpriteFrameRects& r = lastA->GetFrame(0)->Rects;
  ASSERT_EQ(r.Count(), 2);
  EXPECT_EQ(r.Items(0).Kind, 1);
  EXPECT_EQ(r.Items(0).Left, -1);
  EXPECT_EQ(r.Items(0).Top, -2);
  EXPECT_EQ(r.Items(0).Right, 3);
  EXPECT_EQ(r.Items(0).Bottom, 4);
  // Rectangles of one frame keep the order of their lines.
  EXPECT_EQ(r.Items(1).Kind, 2);
  EXPECT_EQ(chips.Chips(1)->GetFrame(0)->Rects.Items(0).Kind, 3);
  EXPECT_EQ(lastA->GetFrame(1)->Rects.Items(0).Kind, 4);
  EXPECT_THROW(r.Items(2), std::out_of_range);
}

TEST_F(SpriteChipsTest, BadRectangleLinesRaise) {
  // The set has one chip, a, with one frame, so 0 is the one valid frame number. The error names
  // the .rct file and counts lines within it.
  struct Case { const char* rct; const char* detail; } cases[] = {
      {"z,0,0,0,1,1,,1\n", "set.rct line 1: no chip is named \"z\""},
      {"a,0,0,0,1,1,,1\na,1,0,0,1,1,,1\n", "set.rct line 2: the chip \"a\" has no frame 1 (it has 1)"},
      {"a,-1,0,0,1,1,,1\n", "set.rct line 1: the chip \"a\" has no frame -1 (it has 1)"},
      {"a,0,0,0,1,1,\n", "set.rct line 1: the line has 7 fields; a rectangle line has 8"},
      {"a,0,0,0,1,1,,x\n", "set.rct line 1: field 8 (Kind) is not an integer: \"x\""},
      {"\n", "set.rct line 1: the line is empty; a rectangle line has 8 fields"},
  };
  for (const auto& c : cases) {
    WriteText(dir / "set.rct", c.rct);
    TSpriteChips chips(&provider);
    try {
      chips.LoadFromFile(Spr(kLine));
      ADD_FAILURE() << "loaded: " << c.rct;
    } catch (const ESpriteError& e) {
      EXPECT_EQ(e.Detail(), c.detail) << c.rct;
    }
  }
}

TEST_F(SpriteChipsTest, AFailedLoadSaysWhichFileAndWhy) {
  // These failures concern a whole file rather than a line in it. They give false and a text in
  // LoadError and raise nothing.
  struct Case {
    const char* what;
    std::function<std::string(const TempFolder&)> files;  // gives the file to load
    const char* error;
  } cases[] = {
      {"another extension", [](const TempFolder& d) { return d / "set.txt"; }, "set.txt: the name of a chip set ends in .spr"},
      {"no such file", [](const TempFolder& d) { return d / "none.spr"; }, "none.spr: there is no such file"},
      {"a folder of the name",
       [](const TempFolder& d) {
         std::filesystem::create_directory(d / "dir.spr");
         return d / "dir.spr";
       },
       "dir.spr: it is not a regular file"},
      {"a text past the size the game reads",
       [](const TempFolder& d) {
         WriteText(d / "big.spr", kLine);
         // One byte more than the 16 MB allowed. The file starts with a good line, so its length
         // is the one thing wrong with it.
         std::filesystem::resize_file(d / "big.spr", (16u << 20) + 1);
         return d / "big.spr";
       },
       "big.spr: it is larger than 16777216 bytes"},
      {"a rectangle file past the size the game reads",
       [](const TempFolder& d) {
         WriteText(d / "set.spr", kLine);
         WriteText(d / "set.rct", "");
         std::filesystem::resize_file(d / "set.rct", (16u << 20) + 1);
         return d / "set.spr";
       },
       "set.rct: it is larger than 16777216 bytes"},
      {"no sheet",
       [](const TempFolder& d) {
         WriteText(d / "set.spr", kLine);
         return d / "set.spr";
       },
       "set.spr: there is no sheet (set.spb, .bmp, .png or .jpg)"},
      {"a sheet that is no picture",
       [](const TempFolder& d) {
         WriteText(d / "set.spr", kLine);
         WriteText(d / "set.bmp", "no picture");
         return d / "set.spr";
       },
       "set.bmp: the sheet could not be read as a picture"},
  };
  for (const auto& c : cases) {
    TempFolder d;
    const std::string file = c.files(d);
    TSpriteChips chips(&provider);
    EXPECT_FALSE(chips.LoadFromFile(file)) << c.what;
    // The text names the file without its folder, which is why it can be compared although the
    // folder differs in each case.
    EXPECT_EQ(chips.LoadError(), c.error) << c.what;
  }
  TSpriteChips chips(&provider);
  // Fails first on purpose, so that the good load has an old error text to clear.
  ASSERT_FALSE(chips.LoadFromFile(dir / "none.spr"));
  ASSERT_TRUE(chips.LoadFromFile(Spr(kLine)));
  EXPECT_EQ(chips.LoadError(), "") << "a good load leaves no error";
}

TEST_F(SpriteChipsTest, SharedSetsKeepThemselvesAlive) {
  auto shared = std::make_shared<TSpriteChips>(&provider);
  ASSERT_TRUE(shared->LoadFromFile(Spr(kLine)));
  TSpriteChip* chip = shared->ChipByName("a");
  // The set owns its chips, so a plain chip pointer is valid only while the set lives. KeepSet
  // gives whoever uses a chip a share in the set, which keeps both alive.
  std::shared_ptr<TSpriteChips> keep = chip->KeepSet();
  EXPECT_EQ(keep, shared);
  std::weak_ptr<TSpriteChips> watch = shared;
  shared.reset();
  // The weak pointer does not count as an owner, so it shows that keep alone still holds the set.
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(chip->GetFrame(0)->Width, 2);  // still there
  keep.reset();
  EXPECT_TRUE(watch.expired());

  TSpriteChips plain(&provider);
  plain.AddChip();
  EXPECT_EQ(plain.Chips(0)->KeepSet(), nullptr);  // not shared: nothing to keep
}

TEST(SpriteProvider, BaseFolderWithoutTrailingSeparator) {
  EXPECT_EQ(TSpriteProvider("/game/").BaseFolder(), "/game");
  EXPECT_EQ(TSpriteProvider("/game").BaseFolder(), "/game");
  EXPECT_FALSE(TSpriteProvider().BaseFolder().empty());
  // The root is the exception to cutting the last separator, since an empty path would be left.
  EXPECT_EQ(TSpriteProvider("/").BaseFolder(), "/");
}
