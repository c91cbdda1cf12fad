#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Window.h"
#include "support/ScopedEnv.h"

using platform::Window;
using platform::WindowEvent;

namespace {
// A picture of w x h pixels, each (blue, green, red) = (x, y, 7).
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w * h * 3));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p[static_cast<size_t>((y * w + x) * 3)];
      px[0] = static_cast<uint8_t>(x);
      px[1] = static_cast<uint8_t>(y);
      px[2] = 7;
    }
  return p;
}

const uint8_t* PixelAt(const Window& w, int x, int y) {
  return &w.HeadlessPicture()[static_cast<size_t>((y * w.ClientWidth() + x) * 3)];
}
}  // namespace

TEST(HeadlessWindow, OpensCentredOnItsDesktop) {
  auto w = Window::Open("Basic Game Form", 640, 480, true);
  EXPECT_TRUE(w->Headless());
  EXPECT_EQ(w->ClientWidth(), 640);
  EXPECT_EQ(w->ClientHeight(), 480);
  EXPECT_EQ(w->Left(), 192);
  EXPECT_EQ(w->Top(), 144);
  EXPECT_EQ(platform::DesktopOf(w->Monitors()), (platform::ScreenArea{0, 0, 1024, 768}));
  w->SetHeadlessMonitors({{0, 0, 1920, 1080}});
  EXPECT_EQ(w->Left(), 640);
  EXPECT_EQ(w->Top(), 300);
  w->SetTitle("ぽてり");
  EXPECT_EQ(w->Title(), "ぽてり");
}

TEST(HeadlessWindow, PictureSitsAtItsOffsetOnBlack) {
  auto w = Window::Open("t", 20, 10, true);
  auto pic = Picture(6, 4);
  w->Present(pic.data(), 6, 4, 6 * 3, 7, 3);
  ASSERT_EQ(w->HeadlessPicture().size(), 20u * 10u * 3u);
  struct Case { int x, y; uint8_t b, g, r; } cases[] = {
      {7, 3, 0, 0, 7}, {12, 6, 5, 3, 7}, {6, 3, 0, 0, 0}, {13, 3, 0, 0, 0}, {7, 7, 0, 0, 0}, {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const uint8_t* p = PixelAt(*w, c.x, c.y);
    EXPECT_EQ(p[0], c.b) << c.x << "," << c.y;
    EXPECT_EQ(p[1], c.g) << c.x << "," << c.y;
    EXPECT_EQ(p[2], c.r) << c.x << "," << c.y;
  }
}

TEST(HeadlessWindow, PictureLargerThanTheClientIsClipped) {
  auto w = Window::Open("t", 4, 4, true);
  auto pic = Picture(10, 10);
  w->Present(pic.data(), 10, 10, 30, -3, -2);  // a negative offset: the picture is centred on a smaller area
  const uint8_t* p = PixelAt(*w, 0, 0);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[1], 2);
  p = PixelAt(*w, 3, 3);
  EXPECT_EQ(p[0], 6);
  EXPECT_EQ(p[1], 5);
  w->Present(nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(w->PresentCount(), 2);
}

TEST(HeadlessWindow, FullScreenCoversTheDesktopAndRestoresTheClientSize) {
  auto w = Window::Open("t", 624, 480, true);
  w->SetFullScreen(true);
  EXPECT_TRUE(w->FullScreen());
  EXPECT_EQ(w->ClientWidth(), 1024);
  EXPECT_EQ(w->ClientHeight(), 768);
  w->SetFullScreen(false);
  EXPECT_FALSE(w->FullScreen());
  EXPECT_EQ(w->ClientWidth(), 624);
  EXPECT_EQ(w->ClientHeight(), 480);
}

TEST(HeadlessWindow, QueuedEventsComeOutInOrder) {
  auto w = Window::Open("t", 10, 10, true);
  WindowEvent a;
  a.Type = WindowEvent::Kind::KeyDown;
  a.Key = platform::vk::F3;
  WindowEvent b;
  b.Type = WindowEvent::Kind::Close;
  w->PushEvent(a);
  w->PushEvent(b);
  WindowEvent e;
  ASSERT_TRUE(w->PollEvent(e));
  EXPECT_EQ(e.Type, WindowEvent::Kind::KeyDown);
  EXPECT_EQ(e.Key, 0x72);
  ASSERT_TRUE(w->PollEvent(e));
  EXPECT_EQ(e.Type, WindowEvent::Kind::Close);
  EXPECT_FALSE(w->PollEvent(e));
}

// ctest runs with SDL's dummy video driver: the real window code must work
// there too (no display, no window manager).
TEST(SdlWindow, OpensPresentsAndPumpsOnTheDummyDriver) {
  std::unique_ptr<Window> w;
  try {
    w = Window::Open("t", 312, 240, false);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no SDL video driver here: " << e.what();
  }
  EXPECT_FALSE(w->Headless());
  w->Show();
  EXPECT_EQ(w->ClientWidth(), 312);
  EXPECT_EQ(w->ClientHeight(), 240);
  auto pic = Picture(156, 120);
  w->Present(pic.data(), 156, 120, 156 * 3, 78, 60);
  w->Present(pic.data(), 156, 120, 156 * 3, 78, 60);
  w->SetClientSize(468, 360);
  EXPECT_EQ(w->ClientWidth(), 468);
  WindowEvent e;
  for (int i = 0; i < 100 && w->PollEvent(e); ++i) {
  }
  EXPECT_GT(platform::DesktopOf(w->Monitors()).Width, 0);
}

// The work the window is given to do ahead runs on a thread of its own
// while the window opens, and is done when Open returns; a fault in it is
// dropped. A window that does not open, or a headless one, runs none.
TEST(SdlWindow, WorkAheadRunsOnAThreadOfItsOwnAndIsDoneWhenTheWindowHasOpened) {
  const std::thread::id here = std::this_thread::get_id();
  std::atomic<int> runs{0};
  std::thread::id where;
  bool done = false;
  std::unique_ptr<Window> w;
  try {
    w = Window::Open("t", 312, 240, false, [&] {
      ++runs;
      where = std::this_thread::get_id();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      done = true;
    });
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no SDL video driver here: " << e.what();
  }
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(done) << "Open returned before the work ahead was done";
  EXPECT_NE(where, here);
  w.reset();
  w = Window::Open("t", 312, 240, false, [&] {
    ++runs;
    throw std::runtime_error("a fault ahead");
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(w->ClientWidth(), 312);
  w.reset();
  w = Window::Open("t", 312, 240, true, [&] { ++runs; });
  EXPECT_EQ(runs, 2) << "a headless window runs no work ahead";
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_THROW(Window::Open("t", 312, 240, false, [&] { ++runs; }), platform::NoDisplay);
  EXPECT_EQ(runs, 2) << "a window that does not open runs no work ahead";
}

// Where a window opens. A video driver that shows nothing (offscreen, dummy)
// only when SDL_VIDEODRIVER names it: with no display named at all the open
// fails at once, and so does a display that is no display's name; one that
// no server answers fails after the tries (SDL alone would take offscreen
// there and run with no picture). No display says which one and why.
TEST(SdlWindow, AVideoDriverThatShowsNothingIsTakenOnlyWhenNamed) {
  enum class Opens { Window, NoDisplay, Fails };
  struct Case {
    const char* driver;   // SDL_VIDEODRIVER
    const char* display;  // DISPLAY
    Opens opens;
    const char* why;  // what NoDisplay says
  } cases[] = {
      {nullptr, nullptr, Opens::NoDisplay, "no display: DISPLAY and WAYLAND_DISPLAY are unset"},
      {"", nullptr, Opens::NoDisplay, "no display: DISPLAY and WAYLAND_DISPLAY are unset"},
      {"dummy", nullptr, Opens::Window, ""},
      {"x11", nullptr, Opens::NoDisplay, "no display: SDL_VIDEODRIVER is x11 and DISPLAY is unset"},
      {nullptr, ":65431", Opens::NoDisplay, "no display: the X display \":65431\": no X server answers there"},
      {"x11", ":65431", Opens::NoDisplay, "no display: the X display \":65431\": no X server answers there"},
      {nullptr, "no display here", Opens::NoDisplay,
       "no display: the X display \"no display here\": that is not the name of an X display"},
  };
  // No Wayland compositor of the machine's own is found either.
  const std::filesystem::path empty =
      std::filesystem::temp_directory_path() / ("gelto_no_display_" + std::to_string(getpid()));
  std::filesystem::create_directories(empty);
  ScopedEnv runtime("XDG_RUNTIME_DIR", empty.c_str());
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver ? c.driver : "(no driver)") + " on " + (c.display ? c.display : "(none)"));
    ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
    ScopedEnv display("DISPLAY", c.display);
    Opens opened = Opens::Window;
    std::string why;
    try {
      auto w = Window::Open("t", 312, 240, false);
    } catch (const platform::NoDisplay& e) {
      opened = Opens::NoDisplay;
      why = e.what();
    } catch (const std::exception& e) {
      opened = Opens::Fails;
      why = e.what();
    }
    EXPECT_EQ(opened, c.opens) << why;
    EXPECT_EQ(why, c.why);
  }
  std::filesystem::remove_all(empty);
}

TEST(WindowPixels, ThirtyTwoBitRowsAreTheTwentyFourBitPixelsWithFullAlpha) {
  // Every length up to a few wide steps, from every start, so that each way
  // through (wide, shuffled, words, single pixels) meets its end.
  std::mt19937 random(24);
  std::vector<uint8_t> src(3 * (80 + 2));
  for (uint8_t& b : src) b = static_cast<uint8_t>(random());
  for (size_t start = 0; start < 3; ++start)
    for (size_t count = 0; count <= 80; ++count) {
      std::vector<uint32_t> got(count + 1, 0x12345678u);
      platform::Pixels24To32(src.data() + 3 * start, got.data(), count);
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &src[3 * (start + i)];
        ASSERT_EQ(got[i], 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0])
            << "pixel " << i << " of " << count;
      }
      EXPECT_EQ(got[count], 0x12345678u) << count;
    }
}

TEST(HeadlessWindow, EachPictureLeavesNothingOfTheLastOne) {
  // Pictures at different places and sizes, one after another: the client
  // area is always exactly the last one on black.
  auto w = Window::Open("t", 20, 10, true);
  std::mt19937 random(3);
  struct Case { int w, h, x, y; } cases[] = {{6, 4, 7, 3}, {5, 8, -2, 5}, {20, 10, 0, 0}, {30, 4, -4, 8},
                                             {3, 3, 25, 0}, {20, 10, 0, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> pic(static_cast<size_t>(c.w * c.h * 3));
    for (uint8_t& b : pic) b = static_cast<uint8_t>(random() | 1);
    w->Present(c.w > 0 ? pic.data() : nullptr, c.w, c.h, c.w * 3, c.x, c.y);
    std::vector<uint8_t> want(20 * 10 * 3, 0);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int cx = c.x + x, cy = c.y + y;
        if (cx >= 0 && cx < 20 && cy >= 0 && cy < 10)
          for (int k = 0; k < 3; ++k)
            want[static_cast<size_t>((cy * 20 + cx) * 3 + k)] = pic[static_cast<size_t>((y * c.w + x) * 3 + k)];
      }
    EXPECT_EQ(w->HeadlessPicture(), want) << c.w << " x " << c.h << " at " << c.x << ", " << c.y;
  }
}
