// Preloaded into the real program by its tests (LD_PRELOAD): fontconfig's
// start made slow, as a scan of the installed fonts with no cache of them
// is (seconds, on a machine of many fonts). Each FcInit first adds a line
// to the file GELTO_TEST_FONT_SCAN names, so that a test knows the scan has
// begun, then waits GELTO_TEST_FONT_SCAN_SECONDS, then starts fontconfig.
// It goes into a program of either build, so it has no sanitizer of its own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

FcBool FcInit(void) {
  FcBool (*real)(void) = (FcBool(*)(void))dlsym(RTLD_NEXT, "FcInit");
  const char* seen = getenv("GELTO_TEST_FONT_SCAN");
  if (seen) {
    const int fd = open(seen, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (write(fd, "scan\n", 5) != 5) {
      }
      close(fd);
    }
  }
  const char* seconds = getenv("GELTO_TEST_FONT_SCAN_SECONDS");
  struct timespec left = {seconds ? atoi(seconds) : 0, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return real ? real() : FcFalse;
}
