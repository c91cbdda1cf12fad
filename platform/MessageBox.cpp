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

// Whether the box was seen: shown, and dismissed with its button.
bool Shown(const std::string& title, const std::string& text, void* parentWindow) {
  const DisplayChoice choice = ChosenDisplay();
  if (!choice.Seen()) return false;
  // Without a window of the game's to stand over, the video library's box
  // opens the display itself, and where it cannot it falls back on zenity,
  // which cannot open it either and exits as a box dismissed does (with a
  // warning of its own on standard error): the box is shown only where a
  // display named answers. (A window's box is on the window's display.)
  if (!parentWindow && choice.Is == DisplayChoice::Kind::Displays) {
    bool answered = false;
    for (const NamedDisplay& d : choice.Displays) answered = answered || DisplayProbe(d).Answered();
    if (!answered) return false;
  }
  constexpr int kOk = 1;
  const SDL_MessageBoxButtonData ok = {
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kOk, "OK"};
  const SDL_MessageBoxData box = {SDL_MESSAGEBOX_INFORMATION, static_cast<SDL_Window*>(parentWindow),
                                  title.c_str(), text.c_str(), 1, &ok, nullptr};
  int pressed = -1;
  // Only its button tells that the box was seen: zenity failing to show it
  // answers as a box closed without it does, so a box closed so leaves its
  // text to standard error as well.
  return SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == kOk;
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
  if (Shown(title, plain, parentWindow)) return;
  std::fprintf(stderr, "%s\n%s\n", title.c_str(), plain.c_str());
}

void SetMessageBoxSink(std::function<void(const std::string&, const std::string&)> sink) {
  Sink() = std::move(sink);
}
}  // namespace platform
