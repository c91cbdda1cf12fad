// Preloaded into the real program by its tests (LD_PRELOAD): the program's
// first connections to an X server's socket are refused, the way an X server
// refuses whoever connects while it resets. GELTO_REFUSED_X_CONNECTS says how
// many (default 6); each refusal is told by a line appended to the file
// GELTO_REFUSED_X_LOG names, else on standard error (which the program may
// be catching at that moment).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

typedef int (*connect_fn)(int, const struct sockaddr*, socklen_t);

static int refused;

int connect(int fd, const struct sockaddr* addr, socklen_t len) {
  connect_fn real = (connect_fn)dlsym(RTLD_NEXT, "connect");
  const size_t path = offsetof(struct sockaddr_un, sun_path);
  if (addr && addr->sa_family == AF_UNIX && len > path) {
    // An abstract socket's name begins with a zero byte: memmem, not strstr.
    const char* name = ((const struct sockaddr_un*)addr)->sun_path;
    const char* limit = getenv("GELTO_REFUSED_X_CONNECTS");
    const int most = limit ? atoi(limit) : 6;
    if (memmem(name, len - path, "/.X11-unix/X", 12)) {
      const int seen = __atomic_add_fetch(&refused, 1, __ATOMIC_SEQ_CST);
      if (seen <= most) {
        char line[64];
        const int n = snprintf(line, sizeof line, "refused X connection %d\n", seen);
        const char* log = getenv("GELTO_REFUSED_X_LOG");
        const int fd = log ? open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : 2;
        if (n > 0 && fd >= 0 && write(fd, line, (size_t)n) < 0) errno = 0;
        if (log && fd >= 0) close(fd);
        errno = ECONNREFUSED;
        return -1;
      }
    }
  }
  return real ? real(fd, addr, len) : (errno = ENOSYS, -1);
}
