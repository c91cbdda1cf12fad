#include <gtest/gtest.h>

#include "framework/FormConfig.h"

#include <ostream>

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
      // 640 x 480 centred, fitted to zoom 4: the picture is 624 x 480.
      {184, 128, 640, 480, 624, 480, {191, 127, 624, 480}},
      // Zoom 6 grows the window round its centre (the centre of an odd-sized
      // frame rounds down, so each fit may move it a pixel up and left).
      {192, 128, 624, 480, 936, 720, {35, 7, 936, 720}},
      // Zoom 1 from 936 x 720.
      {36, 8, 936, 720, 156, 120, {425, 307, 156, 120}},
      // Grown past the top-left corner: raised to 0.
      {0, 0, 624, 480, 936, 720, {0, 0, 936, 720}},
      // Left edge beyond desktop width - 50: moved back.
      {1000, 740, 156, 120, 156, 120, {974, 718, 156, 120}},
  };
  for (const Case& c : cases) {
    TFormBounds got = FitWindowBounds(c.left, c.top, c.clientW + 16, c.clientH + 38, c.clientW, c.clientH,
                                      c.outW, c.outH, 1024, 768);
    EXPECT_EQ(got, c.expect) << c.left << "," << c.top << " -> " << c.outW;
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
  for (const Case& c : cases) {
    TFormSnapshot s{c.borderless, c.state, now, saved, 7, "Gelto"};
    BasicGameFormConfig got = MakeFormConfig(s);
    EXPECT_EQ((TFormBounds{got.Left, got.Top, got.ClientWidth, got.ClientHeight}), c.bounds) << c.what;
    EXPECT_EQ(got.WindowState, c.storedState) << c.what;
    EXPECT_EQ(got.FullScreen, c.fullScreen) << c.what;
    EXPECT_EQ(got.FullScreenZoom, c.zoom) << c.what;
    EXPECT_TRUE(got.Valid);
    EXPECT_EQ(got.ID, "Gelto");
  }
}
