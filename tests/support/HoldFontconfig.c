// Preloaded into the real program by its tests (LD_PRELOAD): another part of
// the process that holds fontconfig's configuration until the process ends,
// as the video library's window decorations on Wayland do (their text
// library keeps its own reference to it). It goes into a program of either
// build, so it has no sanitizer of its own.
#include <fontconfig/fontconfig.h>
#include <stddef.h>

__attribute__((constructor)) static void HoldFontconfig(void) {
  if (FcInit()) FcConfigReference(NULL);
}
