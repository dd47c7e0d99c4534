// Runs one program on a pty of its own until it ends and the pty is closed, reading and dropping
// all it writes, as a fast terminal would. Prints the wall time, the bytes read and the exit
// status; with --cpu-window, also the CPU time the program used between two moments of the run;
// with --expect, whether the text was seen in what it wrote.
//
// Usage: pty_run [--size ROWSxCOLS] [--cpu-window FROM_MS TO_MS] [--expect TEXT] -- PROGRAM ...
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pty_session.h"

using tolvane::bench::NowNs;

int main(int argc, char** argv) {
  int rows = 24;
  int cols = 80;
  long long fromMs = -1;
  long long toMs = -1;
  const char* expect = nullptr;
  int first = 1;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--") == 0) {
      ++first;
      break;
    }
    if (std::strcmp(argv[first], "--size") == 0 && first + 1 < argc) {
      if (std::sscanf(argv[++first], "%dx%d", &rows, &cols) != 2) {
        (void)std::fprintf(stderr, "pty_run: --size wants ROWSxCOLS\n");
        return 2;
      }
    } else if (std::strcmp(argv[first], "--cpu-window") == 0 && first + 2 < argc) {
      fromMs = std::atoll(argv[first + 1]);
      toMs = std::atoll(argv[first + 2]);
      first += 2;
    } else if (std::strcmp(argv[first], "--expect") == 0 && first + 1 < argc) {
      expect = argv[++first];
    } else {
      (void)std::fprintf(
          stderr,
          "usage: pty_run [--size RxC] [--cpu-window FROM TO] [--expect TEXT] -- PROGRAM ...\n");
      return 2;
    }
  }
  if (first >= argc) {
    (void)std::fprintf(stderr, "pty_run: no program\n");
    return 2;
  }
  int64_t start = NowNs();
  tolvane::bench::PtySession session{};
  if (!tolvane::bench::StartOnPty(argv + first, rows, cols, &session)) {
    (void)std::fprintf(stderr, "pty_run: cannot start %s\n", argv[first]);
    return 1;
  }
  long long bytes = 0;
  int64_t cpuFrom = -1;
  int64_t cpuTo = -1;
  bool seen = false;
  std::string tail;  // the end of the output, long enough to hold the expected text across reads
  for (;;) {
    const char* data = nullptr;
    ssize_t got = tolvane::bench::DrainOnce(session.master, 20, &data);
    if (got < 0) {
      break;
    }
    bytes += got;
    if (expect != nullptr && !seen && got > 0) {
      tail.append(data, static_cast<size_t>(got));
      seen = tail.find(expect) != std::string::npos;
      size_t keep = std::strlen(expect);
      if (tail.size() > keep) {
        tail.erase(0, tail.size() - keep);
      }
    }
    int64_t elapsedMs = (NowNs() - start) / 1000000;
    if (fromMs >= 0 && cpuFrom < 0 && elapsedMs >= fromMs) {
      cpuFrom = tolvane::bench::ProcessCpuNs(session.pid);
    }
    if (toMs >= 0 && cpuTo < 0 && elapsedMs >= toMs) {
      cpuTo = tolvane::bench::ProcessCpuNs(session.pid);
    }
  }
  int status = 0;
  waitpid(session.pid, &status, 0);
  double wall = static_cast<double>(NowNs() - start) / 1e9;
  std::printf("wall_s %.6f\nbytes %lld\nexit %d\n", wall, bytes,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  if (expect != nullptr) {
    std::printf("expect_seen %d\n", seen ? 1 : 0);
  }
  if (fromMs >= 0) {
    std::printf("cpu_window_ns %lld\nwindow_ms %lld\n",
                cpuFrom >= 0 && cpuTo >= 0 ? static_cast<long long>(cpuTo - cpuFrom) : -1LL,
                toMs - fromMs);
  }
  return 0;
}
