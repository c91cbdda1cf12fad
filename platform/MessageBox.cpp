#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>

#include "platform/Display.h"

namespace platform {
namespace {
std::function<void(const std::string&, const std::string&)>& Sink() {
  static std::function<void(const std::string&, const std::string&)> sink;
  return sink;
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
  if (ChosenDisplay().Seen() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), plain.c_str(),
                               static_cast<SDL_Window*>(parentWindow)) == 0)
    return;
  std::fprintf(stderr, "%s\n%s\n", title.c_str(), plain.c_str());
}

void SetMessageBoxSink(std::function<void(const std::string&, const std::string&)> sink) {
  Sink() = std::move(sink);
}
}  // namespace platform
