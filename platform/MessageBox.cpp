#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {
std::function<void(const std::string&, const std::string&)>& Sink() {
  static std::function<void(const std::string&, const std::string&)> sink;
  return sink;
}

bool HeadlessVideo() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && std::strcmp(driver, "dummy") == 0) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return !(x11 && *x11) && !(wayland && *wayland);
}
}  // namespace

void ShowMessageBox(const std::string& title, const std::string& text, void* parentWindow) {
  if (auto& sink = Sink()) {
    sink(title, text);
    return;
  }
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  if (!HeadlessVideo() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), plain.c_str(),
                               static_cast<SDL_Window*>(parentWindow)) == 0)
    return;
  std::fprintf(stderr, "%s\n%s\n", title.c_str(), plain.c_str());
}

void SetMessageBoxSink(std::function<void(const std::string&, const std::string&)> sink) {
  Sink() = std::move(sink);
}
}  // namespace platform
