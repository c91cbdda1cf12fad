#include <gtest/gtest.h>
#include <unistd.h>

#include "framework/FormConfig.h"
#include "support/ScreenAreaPrint.h"
#include "support/TestDisk.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// One monitor of 1024 x 768; one large enough that no fit is moved back onto it.
const std::vector<platform::ScreenArea> kDesktop = {{0, 0, 1024, 768}};
const std::vector<platform::ScreenArea> kLargeDesktop = {{0, 0, 4000, 4000}};
}  // namespace

void PrintTo(const TFormBounds& b, std::ostream* os) {
  *os << "(" << b.Left << ", " << b.Top << ", " << b.ClientWidth << " x " << b.ClientHeight << ")";
}

TEST(FormZoom, LargestWholeFactorThatFits) {
  struct Case { int32_t w, h, zoom; } cases[] = {
      {640, 480, 4}, {100, 100, 1}, {1024, 768, 6}, {1920, 1080, 9}, {155, 2000, 1},
      {0, 0, 1}, {-5, 480, 1}, {312, 239, 1}, {312, 240, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoomFor(c.w, c.h, 156, 120), c.zoom) << c.w << "x" << c.h;
}

TEST(FormZoom, WindowKeepsItsCentreAndFrameWhenFitted) {
  // A window with an 8-pixel frame and a 30-pixel caption on a 1024 x 768 desktop.
  struct Case {
    int32_t left, top, clientW, clientH, outW, outH;
    TFormBounds expect;
  } cases[] = {
      // 640 x 480 centred, fitted to zoom 4: the picture is 624 x 480, the
      // frame 8 pixels narrower round the same middle.
      {184, 128, 640, 480, 624, 480, {192, 128, 624, 480}},
      // Zoom 6 grows the window round its centre.
      {192, 128, 624, 480, 936, 720, {36, 8, 936, 720}},
      // Zoom 1 from 936 x 720.
      {36, 8, 936, 720, 156, 120, {426, 308, 156, 120}},
      // Grown past the top-left corner: raised to 0.
      {0, 0, 624, 480, 936, 720, {0, 0, 936, 720}},
      // Shrunk near the far corner: its left and top beyond the desktop size
      // less 50 are moved back.
      {1000, 740, 312, 240, 156, 120, {974, 718, 156, 120}},
      // Left edge beyond desktop width - 50: moved back.
      {1000, 740, 156, 120, 156, 120, {974, 718, 156, 120}},
      // The picture's size already (a saved placement at start-up): it stays.
      {100, 120, 624, 480, 624, 480, {100, 120, 624, 480}},
      {0, 0, 936, 720, 936, 720, {0, 0, 936, 720}},
      {-20, -7, 156, 120, 156, 120, {0, 0, 156, 120}},
  };
  for (const Case& c : cases) {
    TFormBounds got =
        FitWindowBounds({c.left, c.top, c.clientW + 16, c.clientH + 38}, c.clientW, c.clientH, c.outW, c.outH, kDesktop);
    EXPECT_EQ(got, c.expect) << c.left << "," << c.top << " -> " << c.outW;
  }
}

// F3 then F2 puts the window back on the pixel it stood on, whatever the
// frame round it and whatever the sizes' parities; and each fit keeps the
// frame's middle pixel: in half pixels (2 Left + W - 1) the middle is the
// same where the two widths are both odd or both even, and one half pixel
// off, within the same pixel, where they are not.
TEST(FormZoom, AZoomInAndBackOutReturnsTheWindowToItsPixel) {
  struct Frame { int32_t w, h; } frames[] = {
      {0, 0},    // no manager: the client area is the window
      {2, 23},   // a one-pixel border and a caption (openbox)
      {16, 38},  // both even
      {3, 21},   // both odd
      {1, 0},
  };
  struct Sizes { int32_t w, h, zoomedW, zoomedH; } sizes[] = {
      {624, 480, 780, 600},  // zoom 4 and 5 of the 156 x 120 picture
      {156, 120, 312, 240},  // zoom 1 and 2
      {780, 600, 936, 720},  // zoom 5 and 6
      {624, 480, 781, 601},  // a difference of odd sizes
      {625, 481, 780, 600},
      {1, 1, 2, 2},
  };
  struct Place { int32_t left, top; } places[] = {{401, 233}, {1000, 1000}, {1001, 999}};
  auto middle = [](int32_t left, int32_t outer) { return 2 * left + outer - 1; };
  for (const Frame& f : frames)
    for (const Sizes& z : sizes)
      for (const Place& p : places) {
        SCOPED_TRACE(::testing::Message() << "frame " << f.w << " x " << f.h << ", client " << z.w << " x " << z.h
                                          << " <-> " << z.zoomedW << " x " << z.zoomedH << ", at " << p.left << ","
                                          << p.top);
        // A desktop large enough that no fit is moved back onto it.
        const TFormBounds in =
            FitWindowBounds({p.left, p.top, z.w + f.w, z.h + f.h}, z.w, z.h, z.zoomedW, z.zoomedH, kLargeDesktop);
        const TFormBounds out = FitWindowBounds({in.Left, in.Top, z.zoomedW + f.w, z.zoomedH + f.h}, z.zoomedW,
                                                z.zoomedH, z.w, z.h, kLargeDesktop);
        EXPECT_EQ(out, (TFormBounds{p.left, p.top, z.w, z.h}));
        const int32_t gapW = middle(in.Left, z.zoomedW + f.w) - middle(p.left, z.w + f.w);
        const int32_t gapH = middle(in.Top, z.zoomedH + f.h) - middle(p.top, z.h + f.h);
        EXPECT_EQ(std::abs(gapW), (z.w - z.zoomedW) % 2 == 0 ? 0 : 1) << "the middle across";
        EXPECT_EQ(std::abs(gapH), (z.h - z.zoomedH) % 2 == 0 ? 0 : 1) << "the middle down";
        // The middle pixel is the same one: the fit never moves the frame a
        // whole pixel off its centre.
        EXPECT_EQ(middle(in.Left, z.zoomedW + f.w) / 2, middle(p.left, z.w + f.w) / 2);
        EXPECT_EQ(middle(in.Top, z.zoomedH + f.h) / 2, middle(p.top, z.h + f.h) / 2);
      }
}

namespace {
// A zoom key's fit as the window makes it: the fit's rule, then where the
// window stood at that size before, if it has not moved since.
TFormBounds Zoomed(TFitPlaces& places, const TFormBounds& at, int32_t frameW, int32_t frameH, int32_t toW, int32_t toH,
                   const std::vector<platform::ScreenArea>& monitors) {
  return places.Fit(at,
                    FitWindowBounds({at.Left, at.Top, at.ClientWidth + frameW, at.ClientHeight + frameH},
                                    at.ClientWidth, at.ClientHeight, toW, toH, monitors),
                    monitors);
}
}  // namespace

// Four rounds of F3 then F2 from 401,233 on a 1024 x 768 desktop, with no
// frame and in openbox's: each F3 puts the window at the same place, whole
// on the monitor (it would reach 79 columns past its right edge round its
// middle), each F2 back at 401,233.
TEST(FormZoom, FourRoundsOfF3ThenF2LeaveTheWindowWhereItStood) {
  for (const int32_t frameW : {0, 2}) {
    const int32_t frameH = frameW == 0 ? 0 : 23;
    SCOPED_TRACE(frameW == 0 ? "no frame" : "openbox's frame");
    TFitPlaces places;
    TFormBounds at{401, 233, 624, 480};
    const TFormBounds grown{1024 - 780 - frameW, 768 - 600 - frameH, 780, 600};
    for (int round = 0; round < 4; ++round) {
      at = Zoomed(places, at, frameW, frameH, 780, 600, kDesktop);
      EXPECT_EQ(at, grown) << "F3 of round " << round + 1;
      at = Zoomed(places, at, frameW, frameH, 624, 480, kDesktop);
      EXPECT_EQ(at, (TFormBounds{401, 233, 624, 480})) << "F2 of round " << round + 1;
    }
  }
}

TEST(FormZoom, F3ThreeTimesStopsAtTheDesktopLimitAndF2AtOne) {
  // Zoom steps as the window takes them on a 1024 x 768 desktop.
  int32_t maxZoom = ZoomFor(1024, 768, 156, 120);
  int32_t zoom = ZoomFor(640, 480, 156, 120);
  EXPECT_EQ(zoom, 4);
  for (int i = 0; i < 3; ++i)
    if (zoom < maxZoom) ++zoom;
  EXPECT_EQ(zoom * 156, 936);
  EXPECT_EQ(zoom * 120, 720);
  for (int i = 0; i < 10; ++i)
    if (zoom > 1) --zoom;
  EXPECT_EQ(zoom, 1);
}

TEST(FormState, CodesAndUnknownCodesCountAsNormal) {
  struct Case { int32_t code; TWindowState state; } cases[] = {
      {0, TWindowState::wsNormal}, {1, TWindowState::wsMinimized}, {2, TWindowState::wsMaximized},
      {3, TWindowState::wsNormal}, {-1, TWindowState::wsNormal}, {99999, TWindowState::wsNormal},
  };
  for (const Case& c : cases) EXPECT_EQ(IntToWindowState(c.code), c.state) << c.code;
  EXPECT_EQ(WindowStateToInt(TWindowState::wsMaximized), 2);
  EXPECT_EQ(WindowStateToInt(TWindowState::wsMinimized), 1);
}

TEST(FormState, StoredPlacementFollowsTheWindowState) {
  TFormBounds now{100, 50, 624, 480};
  TFormBounds saved{10, 20, 468, 360};
  struct Case {
    const char* what;
    bool borderless;
    TWindowState state;
    TFormBounds bounds;
    TWindowState storedState;
    bool fullScreen;
    int32_t zoom;
  } cases[] = {
      {"normal", false, TWindowState::wsNormal, now, TWindowState::wsNormal, false, 0},
      {"full screen", true, TWindowState::wsMaximized, saved, TWindowState::wsMaximized, true, 7},
      {"maximized", false, TWindowState::wsMaximized, saved, TWindowState::wsMaximized, false, 7},
      {"minimized", false, TWindowState::wsMinimized, saved, TWindowState::wsNormal, false, 0},
      {"minimized from full screen", true, TWindowState::wsMinimized, saved, TWindowState::wsNormal, false, 7},
  };
  // Where the display tells no place (Wayland), the place saved before is
  // stored in every state; the size, the state and the zoom as elsewhere.
  for (const bool known : {true, false})
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (known ? "" : ", its place not told");
      TFormSnapshot s{c.borderless, c.state, now, saved, 7, "Gelto", known, 401, 233};
      BasicGameFormConfig got = MakeFormConfig(s);
      const TFormBounds stored = known ? c.bounds : TFormBounds{401, 233, c.bounds.ClientWidth, c.bounds.ClientHeight};
      EXPECT_EQ((TFormBounds{got.Left, got.Top, got.ClientWidth, got.ClientHeight}), stored) << what;
      EXPECT_EQ(got.WindowState, c.storedState) << what;
      EXPECT_EQ(got.FullScreen, c.fullScreen) << what;
      EXPECT_EQ(got.FullScreenZoom, c.zoom) << what;
      EXPECT_TRUE(got.Valid);
      EXPECT_EQ(got.ID, "Gelto");
    }
}

namespace {
namespace fs = std::filesystem;

class FormIniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("gelto_formini_" + std::to_string(getpid()) + "_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Path() const { return (Dir / "Form.ini").string(); }
  void Write(const std::string& text) const { std::ofstream(Dir / "Form.ini", std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(Dir / "Form.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path Dir;
};

BasicGameFormConfig Sample() {
  BasicGameFormConfig c;
  c.Left = -20;
  c.Top = 35;
  c.ClientWidth = 936;
  c.ClientHeight = 720;
  c.WindowState = TWindowState::wsMaximized;
  c.FullScreen = true;
  c.FullScreenZoom = 6;
  c.Valid = true;
  c.ID = "Gelto";
  return c;
}
}  // namespace

TEST_F(FormIniFile, WrittenPlacementReadsBackTheSame) {
  ASSERT_TRUE(WriteFormIni(Path(), Sample()));
  EXPECT_EQ(ReadFormIni(Path()), Sample());
}

TEST_F(FormIniFile, KeysAreWrittenInTheirOrder) {
  ASSERT_TRUE(WriteFormIni(Path(), Sample()));
  std::string text = Read();
  const char* keys[] = {"[ID]", "Name=Gelto", "[Form]", "Left=-20", "Top=35", "ClientWidth=936",
                        "ClientHeight=720", "FullScreen=1", "FullScreenZoom=6", "WindowState=2"};
  size_t at = 0;
  for (const char* k : keys) {
    size_t found = text.find(k, at);
    ASSERT_NE(found, std::string::npos) << k << " in\n" << text;
    at = found;
  }
}

TEST_F(FormIniFile, FileBytesFreshAndOverAnOlderFile) {
  struct Case { const char* what; std::string before, after; } cases[] = {
      {"fresh", "",
       "[ID]\r\nName=Gelto\r\n\r\n[Form]\r\nLeft=-20\r\nTop=35\r\nClientWidth=936\r\nClientHeight=720\r\n"
       "FullScreen=1\r\nFullScreenZoom=6\r\nWindowState=2\r\n"},
      {"older file", "; mine\n[form]\nTOP=1\nExtra=x\n\n[Id]\nname=Old\n",
       "; mine\r\n[form]\r\nTOP=35\r\nExtra=x\r\nLeft=-20\r\nClientWidth=936\r\nClientHeight=720\r\n"
       "FullScreen=1\r\nFullScreenZoom=6\r\nWindowState=2\r\n\r\n[Id]\r\nname=Gelto\r\n"},
  };
  for (const Case& c : cases) {
    fs::remove(Path());
    if (!c.before.empty()) Write(c.before);
    ASSERT_TRUE(WriteFormIni(Path(), Sample())) << c.what;
    EXPECT_EQ(Read(), c.after) << c.what;
  }
}

TEST_F(FormIniFile, OneSaveIsOneRenameAndAFailedSaveLeavesTheOlderPlacement) {
  BasicGameFormConfig older = Sample();
  older.Left = 100;
  older.ClientWidth = 624;
  older.ClientHeight = 480;
  ASSERT_TRUE(WriteFormIni(Path(), Sample()));
  const std::string newer = Read();
  ASSERT_TRUE(WriteFormIni(Path(), older));
  const std::string before = Read();
  {
    TestDisk disk;
    ASSERT_TRUE(WriteFormIni(Path(), Sample()));
    EXPECT_EQ(disk.Renames(), 1);
    EXPECT_EQ(Read(), newer);
  }
  // The disk fails from the first, second ... save on: the file is the older
  // placement or the new one, never a mixture.
  for (auto fault : {TestDisk::kWriteStopsPartWay, TestDisk::kSyncFails, TestDisk::kRenameFails})
    for (int cleanSaves : {0, 1, 2, 4, 7}) {
      SCOPED_TRACE(std::string(TestDisk::Name(fault)) + " after " + std::to_string(cleanSaves) + " saves");
      Write(before);
      TestDisk disk(fault, cleanSaves);
      bool saved = WriteFormIni(Path(), Sample());
      EXPECT_EQ(saved, cleanSaves > 0);
      EXPECT_EQ(Read(), saved ? newer : before);
      EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1) << "no temporary file is left";
    }
}

TEST_F(FormIniFile, RecordThatIsNotValidWritesNothing) {
  BasicGameFormConfig c = Sample();
  c.Valid = false;
  EXPECT_FALSE(WriteFormIni(Path(), c));
  EXPECT_FALSE(fs::exists(Path()));
  EXPECT_FALSE(WriteFormIni((Dir / "no" / "such" / "Form.ini").string(), Sample()));
}

TEST_F(FormIniFile, ForeignOrBrokenFilesAreIgnored) {
  const std::string form = "[Form]\nLeft=10\nTop=20\nClientWidth=624\nClientHeight=480\n";
  struct Case { const char* what; std::string text; } cases[] = {
      {"empty", ""},
      {"no id", form},
      {"id in another letter case", "[ID]\nName=gelto\n" + form},
      {"another game's id", "[ID]\nName=Other\n" + form},
      {"zero width", "[ID]\nName=Gelto\n[Form]\nClientWidth=0\nClientHeight=480\n"},
      {"negative height", "[ID]\nName=Gelto\n[Form]\nClientWidth=624\nClientHeight=-480\n"},
      {"width not a number", "[ID]\nName=Gelto\n[Form]\nClientWidth=wide\nClientHeight=480\n"},
      {"no sizes", "[ID]\nName=Gelto\n[Form]\nLeft=1\n"},
      {"binary junk", std::string("\x00\xff\x01[ID\n=\n\x80\x81", 11)},
  };
  for (const Case& c : cases) {
    Write(c.text);
    EXPECT_FALSE(ReadFormIni(Path()).Valid) << c.what;
  }
  fs::remove(Path());
  EXPECT_FALSE(ReadFormIni(Path()).Valid) << "missing file";
  EXPECT_FALSE(ReadFormIni("").Valid) << "no file name";
}

TEST_F(FormIniFile, UnknownWindowStateCountsAsNormal) {
  Write("[ID]\nName=Gelto\n[Form]\nLeft=5\nTop=6\nClientWidth=468\nClientHeight=360\nWindowState=9\n"
        "FullScreen=7\nFullScreenZoom=3\n");
  BasicGameFormConfig c = ReadFormIni(Path());
  ASSERT_TRUE(c.Valid);
  EXPECT_EQ(c.WindowState, TWindowState::wsNormal);
  EXPECT_TRUE(c.FullScreen) << "any non-zero number is true";
  EXPECT_EQ(c.FullScreenZoom, 3);
  EXPECT_EQ(c.Left, 5);
  EXPECT_EQ(c.ClientHeight, 360);
}

TEST(FormZoom, ClampKeepsTheWindowOnTheDesktop) {
  struct Case { int32_t l, t, el, et; } cases[] = {
      {-5, -1, 0, 0}, {2000, 100, 974, 100}, {974, 718, 974, 718}, {975, 719, 974, 718}, {10, 5000, 10, 718},
  };
  for (const Case& c : cases) {
    const platform::ScreenArea kept = ClampWindowPosition({c.l, c.t, 624, 480}, kDesktop);
    EXPECT_EQ(kept.Left, c.el) << c.l;
    EXPECT_EQ(kept.Top, c.et) << c.t;
  }
}

namespace {
using platform::ScreenArea;
const std::vector<ScreenArea> kSideBySide = {{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}};
const std::vector<ScreenArea> kOneAboveTheOther = {{0, 0, 1280, 1024}, {0, 1024, 1280, 1024}};
const std::vector<ScreenArea> kOne = {{0, 0, 1280, 1024}};
}  // namespace

// Fitted round a zoomed picture on two monitors (a 16 x 38 frame), the
// window keeps its middle, except where it would reach beyond the monitor
// it stands on while it fits there: grown, it is kept whole on it (past
// the desktop's own edge too); shrunk, it is kept off the other monitor.
// Where it does not fit on its own, only the desktop's rule holds.
TEST(FormZoom, OnTwoMonitorsAFitKeepsTheWindowOnItsOwnMonitorWhereItFits) {
  const std::vector<ScreenArea> threeNarrow = {{0, 0, 800, 600}, {800, 0, 800, 600}, {1600, 0, 800, 600}};
  struct Case {
    const char* what;
    const std::vector<ScreenArea>* monitors;
    int32_t left, top, clientW, clientH, outW, outH;
    TFormBounds expect;
  } cases[] = {
      {"in the middle of the second", &kSideBySide, 1681, 233, 624, 480, 780, 600, {1603, 173, 780, 600}},
      {"beside the seam on the second", &kSideBySide, 1300, 233, 624, 480, 780, 600, {1280, 173, 780, 600}},
      {"beside the seam on the first", &kSideBySide, 600, 233, 624, 480, 780, 600, {484, 173, 780, 600}},
      {"across the seam, most on the second", &kSideBySide, 1230, 233, 624, 480, 780, 600, {1280, 173, 780, 600}},
      {"shrunk across the seam", &kSideBySide, 1200, 233, 780, 600, 624, 480, {1280, 293, 624, 480}},
      {"past the desktop's far edge", &kSideBySide, 2000, 233, 624, 480, 780, 600, {1764, 173, 780, 600}},
      {"shrunk past the desktop's far edge", &kSideBySide, 2000, 233, 780, 600, 624, 480, {2078, 293, 624, 480}},
      {"below the seam", &kOneAboveTheOther, 333, 1040, 624, 480, 780, 600, {255, 1024, 780, 600}},
      {"above the seam", &kOneAboveTheOther, 333, 500, 624, 480, 780, 600, {255, 386, 780, 600}},
      {"wider than its monitor", &threeNarrow, 820, 0, 780, 562, 936, 720, {742, 0, 936, 720}},
  };
  for (const Case& c : cases) {
    const TFormBounds got = FitWindowBounds({c.left, c.top, c.clientW + 16, c.clientH + 38}, c.clientW, c.clientH,
                                            c.outW, c.outH, *c.monitors);
    EXPECT_EQ(got, c.expect) << c.what;
  }
}

// F3 F3 F2 F2, and F3 F2 twice, from a window at an edge, in a corner and
// beside a seam, with no frame and with openbox's (2 x 23): each zoom in
// to a size the window has not had since the start keeps it whole on its
// monitor where it fits there (its frame included), and each zoom back to
// a size it had puts it back on the pixel it stood on at that size, the
// start's at last. (Round its middle alone, F3 F3 at 620,504 on one
// 1280 x 1024 monitor reached 120 columns past the right edge; F2 F2 after
// a push back off an edge came back elsewhere, and beside the seam each
// round of F3 F2 ended 78 pixels further from it.) So does a zoom back in:
// F2 F2 F3 from a place the player left partly off the monitor puts the
// window back there, as the player left it at that size, not whole on the
// monitor where the player never put it.
TEST(FormZoom, AZoomInKeepsTheWindowWholeOnItsMonitorAndAZoomBackReturnsItToItsPixel) {
  struct Case {
    const char* what;
    const std::vector<ScreenArea>* monitors;
    int32_t left, top;
    const char* keys;
  } cases[] = {
      {"the bottom-right corner of one", &kOne, 620, 504, "F3 F3 F2 F2"},
      {"the top-left corner of one", &kOne, 20, 10, "F3 F3 F2 F2"},
      {"the right edge of two side by side", &kSideBySide, 1900, 300, "F3 F3 F2 F2"},
      {"the left edge of two side by side", &kSideBySide, 20, 300, "F3 F3 F2 F2"},
      {"the top edge of two side by side", &kSideBySide, 1600, 10, "F3 F3 F2 F2"},
      {"the bottom edge of two side by side", &kSideBySide, 300, 530, "F3 F3 F2 F2"},
      {"the top edge of one above the other", &kOneAboveTheOther, 300, 10, "F3 F3 F2 F2"},
      {"the bottom edge of one above the other", &kOneAboveTheOther, 300, 1560, "F3 F3 F2 F2"},
      {"the left edge of one above the other", &kOneAboveTheOther, 20, 1300, "F3 F3 F2 F2"},
      {"the right edge of one above the other", &kOneAboveTheOther, 640, 300, "F3 F3 F2 F2"},
      {"flush against the seam side by side", &kSideBySide, 656, 200, "F3 F2 F3 F2"},
      {"flush against the seam on the right", &kSideBySide, 1280, 200, "F3 F2 F3 F2"},
      {"flush against the seam one above the other", &kOneAboveTheOther, 300, 544, "F3 F2 F3 F2"},
      {"flush below the seam one above the other", &kOneAboveTheOther, 300, 1024, "F3 F2 F3 F2"},
      {"partly off the right edge, as the player left it", &kOne, 1100, 300, "F3 F2 F3 F2"},
      {"partly off the right edge, zoomed out and back in", &kOne, 1000, 300, "F3 F2 F2 F3"},
  };
  struct Frame { int32_t w, h; } frames[] = {{0, 0}, {2, 23}};
  for (const Case& c : cases)
    for (const Frame& f : frames) {
      SCOPED_TRACE(::testing::Message() << c.what << ", frame " << f.w << " x " << f.h);
      // The monitor the window stands on at the start.
      const ScreenArea own = platform::MonitorOf(*c.monitors, {c.left, c.top, 624 + f.w, 480 + f.h});
      TFitPlaces places;
      int32_t zoom = 4;
      std::map<int32_t, TFormBounds> stood;  // where it stood at each zoom it had
      TFormBounds at{c.left, c.top, 624, 480};
      std::istringstream keys(c.keys);
      for (std::string key; keys >> key;) {
        const int32_t to = key == "F3" ? zoom + 1 : zoom - 1;
        stood[zoom] = at;
        at = Zoomed(places, at, f.w, f.h, 156 * to, 120 * to, *c.monitors);
        zoom = to;
        const ScreenArea outer{at.Left, at.Top, at.ClientWidth + f.w, at.ClientHeight + f.h};
        if (const auto had = stood.find(zoom); had != stood.end()) {
          EXPECT_EQ(at, had->second) << key << " to zoom " << zoom << ": back where it stood";
        } else if (key == "F3") {
          EXPECT_EQ(WholeOn(outer, own), outer) << key << " to zoom " << zoom << ": whole on " << ::testing::PrintToString(own);
        }
      }
    }
}

// A zoom back returns the window only where it has not moved since, and
// the monitors are as they were: moved by the player (or its manager), or
// with the layout changed, the zoom out keeps the middle as any fit does.
TEST(FormZoom, AZoomBackReturnsOnlyAWindowThatHasNotMovedSince) {
  TFitPlaces places;
  const TFormBounds start{620, 504, 624, 480};
  const TFormBounds grown = Zoomed(places, start, 0, 0, 780, 600, kOne);
  ASSERT_EQ(grown, (TFormBounds{500, 424, 780, 600}));
  EXPECT_EQ(Zoomed(places, grown, 0, 0, 624, 480, kOne), start);
  // Grown again, then dragged by 10 pixels: the zoom out keeps its middle.
  const TFormBounds again = Zoomed(places, start, 0, 0, 780, 600, kOne);
  const TFormBounds dragged{again.Left - 10, again.Top, 780, 600};
  EXPECT_EQ(Zoomed(places, dragged, 0, 0, 624, 480, kOne), (TFormBounds{568, 484, 624, 480}));
  // Grown, then the monitors changed: the same.
  TFitPlaces other;
  const TFormBounds onOne = Zoomed(other, start, 0, 0, 780, 600, kOne);
  EXPECT_EQ(Zoomed(other, onOne, 0, 0, 624, 480, kSideBySide), (TFormBounds{578, 484, 624, 480}));
}

// A saved place on no monitor there is now (its monitor gone since) comes
// whole onto the nearest monitor, its frame included, in every layout it
// was saved in; a place the player left partly on a monitor keeps the
// desktop less 50. (It came back with 50 columns of the window on the
// screen, or 50 rows.)
TEST(FormZoom, APlaceOnAMonitorThatHasGoneComesWholeOntoTheNearest) {
  const std::vector<ScreenArea> wide = {{0, 0, 1920, 1080}};
  const std::vector<ScreenArea> leftOfWide = {{-1280, 0, 1280, 1024}, {0, 0, 1920, 1080}};
  struct Case {
    const char* what;   // where it was saved
    const std::vector<ScreenArea>* monitors;  // what is there now
    int32_t left, top, width, height;
    int32_t el, et;
  } cases[] = {
      {"on the right of two side by side", &kOne, 1580, 200, 624, 480, 656, 200},
      {"so, in openbox's frame", &kOne, 1580, 200, 626, 503, 654, 200},
      {"on the lower of one above the other", &kOne, 300, 1300, 624, 480, 300, 544},
      {"so, in openbox's frame", &kOne, 300, 1300, 626, 503, 300, 521},
      {"on a larger second monitor (1920 x 1200)", &kOne, 2400, 700, 624, 480, 656, 544},
      {"on a second beside a 1920-wide one", &wide, 2200, 200, 624, 480, 1296, 200},
      {"on a monitor left of a 1920-wide one", &wide, -900, 300, 624, 480, 0, 300},
      {"under the first of two, where none is", &kSideBySide, 100, 1100, 624, 480, 100, 544},
      {"beyond both of two", &kSideBySide, 5000, 3000, 624, 480, 1936, 544},
      {"left of both, the first on the right", &leftOfWide, -3000, 500, 624, 480, -1280, 500},
      // Partly on a monitor, as the player left it: the desktop's rule.
      {"partly off the right of one", &kOne, 1250, 200, 624, 480, 1230, 200},
      {"partly below one", &kOne, 300, 1000, 624, 480, 300, 974},
      {"partly off the right of a 1920-wide one", &wide, 1900, 200, 624, 480, 1870, 200},
      {"across the seam", &kSideBySide, 1230, 233, 624, 480, 1230, 233},
  };
  for (const Case& c : cases) {
    const ScreenArea kept = PlaceSavedWindow({c.left, c.top, c.width, c.height}, *c.monitors);
    EXPECT_EQ(kept, (ScreenArea{c.el, c.et, c.width, c.height})) << c.what;
  }
}

// "At most the desktop less 50" holds against the desktop of every monitor:
// a window left on the second monitor stays there, one beyond them all comes
// back onto the last; where monitors of unlike sizes leave a corner no
// monitor shows, a window there comes onto the nearest monitor.
TEST(FormZoom, TheClampHoldsAgainstTheDesktopOfEveryMonitor) {
  const std::vector<ScreenArea> leftOfThePrimary = {{0, 0, 1280, 1024}, {-1280, 0, 1280, 1024}};
  const std::vector<ScreenArea> unlike = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1200}};
  struct Case {
    const std::vector<ScreenArea>* monitors;
    int32_t l, t, el, et;
  } cases[] = {
      {&kSideBySide, 1681, 233, 1681, 233},     {&kSideBySide, 5000, 3000, 2510, 974},
      {&kSideBySide, -5, -1, 0, 0},             {&kOneAboveTheOther, 401, 1257, 401, 1257},
      {&kOneAboveTheOther, 5000, 3000, 1230, 1998}, {&leftOfThePrimary, -1500, 10, -1280, 10},
      {&leftOfThePrimary, 2000, 10, 1230, 10},  {&unlike, 100, 1100, 100, 974},
      {&unlike, 2500, 1100, 2500, 1100},        {&unlike, 100, 1190, 100, 974},
  };
  for (const Case& c : cases) {
    const ScreenArea kept = ClampWindowPosition({c.l, c.t, 624, 480}, *c.monitors);
    EXPECT_EQ(kept.Left, c.el) << c.l << "," << c.t;
    EXPECT_EQ(kept.Top, c.et) << c.l << "," << c.t;
  }
}
