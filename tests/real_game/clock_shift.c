/* A clock a test moves ahead: preloaded into the real game, clock_gettime of CLOCK_MONOTONIC and
   CLOCK_REALTIME reads later by the milliseconds held in the file QUORIX_CLOCK_SHIFT names (a
   signed 64-bit number in the machine's order, written by the test at any time). Without the
   file, or with a file shorter than that, the clocks are the machine's own. A sleep until a time
   on those clocks sleeps until that time as the game reads them. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static volatile const int64_t* shift;
static int looked;

static int64_t shiftNow(void) {
  if (!looked) {
    looked = 1;
    const char* path = getenv("QUORIX_CLOCK_SHIFT");
    const int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd >= 0) {
      void* map = mmap(NULL, sizeof(int64_t), PROT_READ, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) shift = map;
      close(fd);
    }
  }
  return shift ? *shift : 0;
}

int clock_gettime(clockid_t id, struct timespec* t) {
  const long done = syscall(SYS_clock_gettime, id, t);
  if (done != 0 || (id != CLOCK_MONOTONIC && id != CLOCK_REALTIME)) return (int)done;
  const int64_t ms = shiftNow();
  int64_t ns = t->tv_nsec + (ms % 1000) * 1000000;
  t->tv_sec += ms / 1000 + ns / 1000000000;
  t->tv_nsec = ns % 1000000000;
  return 0;
}

int clock_nanosleep(clockid_t id, int flags, const struct timespec* request, struct timespec* left) {
  struct timespec until = *request;
  if ((flags & TIMER_ABSTIME) && (id == CLOCK_MONOTONIC || id == CLOCK_REALTIME)) {
    const int64_t ns = (int64_t)until.tv_sec * 1000000000 + until.tv_nsec - shiftNow() * 1000000;
    until.tv_sec = ns / 1000000000;
    until.tv_nsec = ns % 1000000000;
  }
  /* The kernel's answer is the error itself, as clock_nanosleep returns it. */
  const long done = syscall(SYS_clock_nanosleep, id, flags, &until, left);
  return done == 0 ? 0 : errno;
}
