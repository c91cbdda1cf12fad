#pragma once
// A modal message box with one OK button.
#include <functional>
#include <string>

namespace platform {
class Window;

// Shows text (lines broken by "\r\n" or "\n") under title and waits for OK.
// parentWindow is the game window it belongs to, or nullptr: the box stands
// over it, whole on its monitor. Where no one could see it (ChosenDisplay:
// no display is named, a video driver that shows nothing is, or no display
// named answers), or the box cannot be shown or is closed without its
// button, the text goes to standard error. A box another program destroys
// is answered.
void ShowMessageBox(const std::string& title, const std::string& text, const Window* parentWindow = nullptr);

// Tests: while set, every message box goes to sink instead.
void SetMessageBoxSink(std::function<void(const std::string& title, const std::string& text)> sink);
}  // namespace platform
