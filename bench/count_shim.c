/* Counts, in a program it is preloaded into (LD_PRELOAD), the heap allocations (malloc, calloc,
 * realloc, aligned forms; operator new goes through malloc) and the opens and reads of files whose
 * path holds BENCH_COUNT_MATCH. Each event counts in one of three phases by the time since the
 * program started: before BENCH_COUNT_FROM_MS, up to BENCH_COUNT_TO_MS, after. At exit the counts
 * are appended to the file BENCH_COUNT_OUT as "program kind phase count" lines. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* These are glibc's own allocator entry points, called directly because dlsym may itself allocate
   and would then re-enter the malloc below before it had anything to forward to. */
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

/* Both lists end with their size, which dimensions counts and the name tables, so a new kind or
   phase goes before that last entry and needs its name at the same position below. */
enum { kAllocations, kOpens, kReads, kKinds };
enum { kBefore, kWindow, kAfter, kPhases };
static const char* const kKindNames[kKinds] = {"allocations", "settings_opens", "settings_reads"};
static const char* const kPhaseNames[kPhases] = {"before", "window", "after"};

static unsigned long counts[kKinds][kPhases];
static long long startNs;
static long long fromNs = -1;
static long long toNs = -1;
static const char* match;
static int ready;
static unsigned char watched[4096]; /* fds open on a matching file */

/* The coarse clock is cheap to read on every counted event but advances only with the kernel tick,
   so an event close to a phase bound may land on either side of it. */
static long long Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

/* Drops events that come before Start has set the bounds or after Report has begun. */
static void Count(int kind) {
  if (!ready) {
    return;
  }
  long long elapsed = Now() - startNs;
  /* With bounds of 2000 and 5000 ms, an event at 1999 ms is before, one at exactly 5000 ms is
     still window, and a later one is after; a negative toNs leaves the window open to the end. */
  int phase = elapsed < fromNs ? kBefore : (toNs < 0 || elapsed <= toNs ? kWindow : kAfter);
  /* Threads may count at the same time, so the addition must be atomic; relaxed order is enough
     because only the totals matter. */
  __atomic_add_fetch(&counts[kind][phase], 1, __ATOMIC_RELAXED);
}

__attribute__((constructor)) static void Start(void) {
  startNs = Now();
  const char* from = getenv("BENCH_COUNT_FROM_MS");
  const char* to = getenv("BENCH_COUNT_TO_MS");
  fromNs = from != NULL ? atoll(from) * 1000000LL : 0;
  toNs = to != NULL ? atoll(to) * 1000000LL : -1;
  match = getenv("BENCH_COUNT_MATCH");
  /* Set last, since Count relies on startNs and both bounds once this is 1. */
  ready = 1;
}

__attribute__((destructor)) static void Report(void) {
  const char* out = getenv("BENCH_COUNT_OUT");
  /* Counting stops first, because the open below resolves to this library's own wrapper and would
     otherwise add to the figures being reported. */
  ready = 0;
  if (out == NULL) {
    return;
  }
  int fd = open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return;
  }
  for (int kind = 0; kind < kKinds; ++kind) {
    for (int phase = 0; phase < kPhases; ++phase) {
      char line[160];
      int length = snprintf(line, sizeof line, "%.40s %s %s %lu\n", program_invocation_short_name,
                            kKindNames[kind], kPhaseNames[phase], counts[kind][phase]);
      if (length > 0 && write(fd, line, (size_t)length) < 0) {
        break;
      }
    }
  }
  close(fd);
}

void* malloc(size_t size) {
  Count(kAllocations);
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  Count(kAllocations);
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
  Count(kAllocations);
  return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
  Count(kAllocations);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  Count(kAllocations);
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
  Count(kAllocations);
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == NULL) {
    return 12; /* ENOMEM */
  }
  *result = pointer;
  return 0;
}

/* Rewrites the mark on every successful open, so a reused descriptor number never keeps the state
   of an earlier file. Failed opens and descriptors of 4096 and up are neither marked nor counted. */
static void Opened(int fd, const char* path) {
  if (fd >= 0 && fd < (int)sizeof watched) {
    watched[fd] = match != NULL && path != NULL && strstr(path, match) != NULL;
    if (watched[fd]) {
      Count(kOpens);
    }
  }
}

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);
typedef ssize_t (*ReadFunction)(int, void*, size_t);
typedef int (*CloseFunction)(int);

static int OpenWith(const char* name, const char* path, int flags, mode_t mode) {
  /* RTLD_NEXT finds the definition after this library in search order; an ordinary call by name
     would come back to the wrapper and recurse. */
  OpenFunction real = (OpenFunction)dlsym(RTLD_NEXT, name);
  int fd = real(path, flags, mode);
  Opened(fd, path);
  return fd;
}

static int OpenAtWith(const char* name, int dir, const char* path, int flags, mode_t mode) {
  OpenAtFunction real = (OpenAtFunction)dlsym(RTLD_NEXT, name);
  int fd = real(dir, path, flags, mode);
  Opened(fd, path);
  return fd;
}

/* A macro, since va_start works only inside the variadic function itself; it leaves mode declared
   in the caller's scope, 0 unless read from the arguments. */
#define MODE_ARGUMENT(flags, mode)       \
  mode_t mode = 0;                       \
  if ((flags) & (O_CREAT | O_TMPFILE)) { \
    va_list list;                        \
    va_start(list, flags);               \
    mode = (mode_t)va_arg(list, int);    \
    va_end(list);                        \
  }

int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode);
  return OpenWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode);
  return OpenWith("open64", path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode);
  return OpenAtWith("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode);
  return OpenAtWith("openat64", dir, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static ReadFunction real;
  if (real == NULL) {
    real = (ReadFunction)dlsym(RTLD_NEXT, "read");
  }
  /* Counted before the call, so reads that fail or hit the end of the file count too. */
  if (fd >= 0 && fd < (int)sizeof watched && watched[fd]) {
    Count(kReads);
  }
  return real(fd, buffer, size);
}

int close(int fd) {
  static CloseFunction real;
  if (real == NULL) {
    real = (CloseFunction)dlsym(RTLD_NEXT, "close");
  }
  /* The mark goes before the real close: once the number is free, another thread's open may
     receive it, and clearing afterwards would wipe that new mark. */
  if (fd >= 0 && fd < (int)sizeof watched) {
    watched[fd] = 0;
  }
  return real(fd);
}
