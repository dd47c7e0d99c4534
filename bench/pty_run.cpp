// Runs one program on a pty of its own until it ends and the pty is closed, reading and dropping
// all it writes, as a fast terminal would. Prints the wall time, the bytes read and the exit
// status; with --cpu-window, also the CPU time the program used between two moments of the run;
// with --expect, whether the text was seen in what it wrote; with --usage, the CPU time and the
// peak memory of the program.
//
// --usage prints, once the program has ended, the user and system time of its own (all its
// threads, read from /proc/PID/stat of the zombie before it is reaped, so its children are not in
// it), the time of its children that it waited for, wait4's maxrss (the larger of its own peak
// and that of a waited-for child) and, sampled every 10 ms while it ran, the largest VmHWM of its
// own /proc/PID/status and the most threads it had at once.
//
// Usage: pty_run [--size ROWSxCOLS] [--cpu-window FROM_MS TO_MS] [--expect TEXT] [--usage]
//                -- PROGRAM ...
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pty_session.h"

using tolvane::bench::NowNs;

namespace {

struct Usage {
  long long selfTicks = -1;   // user + system of the process, all its threads
  long long userTicks = -1;   // the user part of it
  long long childTicks = -1;  // user + system of the children it waited for
};

// Reads the times of a zombie from /proc/PID/stat: fields 14-17 (utime, stime, cutime, cstime),
// counted after the command name in parentheses, which may hold spaces.
Usage ZombieUsage(pid_t pid) {
  Usage usage;
  char path[64];
  (void)std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    return usage;
  }
  char line[1024];
  bool read = std::fgets(line, sizeof line, file) != nullptr;
  (void)std::fclose(file);
  const char* end = read ? std::strrchr(line, ')') : nullptr;
  long long times[4] = {0, 0, 0, 0};
  // After ") " come state (field 3) and fields 4-13, then the four times.
  if (end != nullptr &&
      std::sscanf(end + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld %lld %lld",
                  &times[0], &times[1], &times[2], &times[3]) == 4) {
    usage.selfTicks = times[0] + times[1];
    usage.userTicks = times[0];
    usage.childTicks = times[2] + times[3];
  }
  return usage;
}

// VmHWM (kB) and Threads of /proc/PID/status; false when the file cannot be read.
bool SampleStatus(pid_t pid, long long* hwmKb, long long* threads) {
  char path[64];
  (void)std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    return false;
  }
  char line[256];
  long long value = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::sscanf(line, "VmHWM: %lld", &value) == 1 && value > *hwmKb) {
      *hwmKb = value;
    } else if (std::sscanf(line, "Threads: %lld", &value) == 1 && value > *threads) {
      *threads = value;
    }
  }
  (void)std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 24;
  int cols = 80;
  long long fromMs = -1;
  long long toMs = -1;
  const char* expect = nullptr;
  bool usage = false;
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
    } else if (std::strcmp(argv[first], "--usage") == 0) {
      usage = true;
    } else {
      (void)std::fprintf(
          stderr,
          "usage: pty_run [--size RxC] [--cpu-window FROM TO] [--expect TEXT] [--usage] -- "
          "PROGRAM ...\n");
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
  long long hwmKb = -1;
  long long threads = -1;
  int64_t sampledNs = 0;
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
    if (usage && NowNs() - sampledNs >= 10000000) {
      (void)SampleStatus(session.pid, &hwmKb, &threads);
      sampledNs = NowNs();
    }
  }
  int status = 0;
  Usage own;
  if (usage) {
    // Waits for the end without reaping, so that the zombie's times can still be read.
    siginfo_t info{};
    (void)waitid(P_PID, static_cast<id_t>(session.pid), &info, WEXITED | WNOWAIT);
    own = ZombieUsage(session.pid);
  }
  rusage resources{};
  (void)wait4(session.pid, &status, 0, &resources);
  double wall = static_cast<double>(NowNs() - start) / 1e9;
  std::printf("wall_s %.6f\nbytes %lld\nexit %d\n", wall, bytes,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  if (expect != nullptr) {
    std::printf("expect_seen %d\n", seen ? 1 : 0);
  }
  if (usage) {
    double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    std::printf("cpu_self_s %.3f\ncpu_self_user_s %.3f\ncpu_children_s %.3f\ncpu_wait4_s %.6f\n",
                own.selfTicks < 0 ? -1.0 : static_cast<double>(own.selfTicks) / tick,
                own.userTicks < 0 ? -1.0 : static_cast<double>(own.userTicks) / tick,
                own.childTicks < 0 ? -1.0 : static_cast<double>(own.childTicks) / tick,
                seconds(resources.ru_utime) + seconds(resources.ru_stime));
    std::printf("maxrss_wait4_kb %ld\nhwm_sampled_kb %lld\nthreads_max %lld\n", resources.ru_maxrss,
                hwmKb, threads);
  }
  if (fromMs >= 0) {
    std::printf("cpu_window_ns %lld\nwindow_ms %lld\n",
                cpuFrom >= 0 && cpuTo >= 0 ? static_cast<long long>(cpuTo - cpuFrom) : -1LL,
                toMs - fromMs);
  }
  return 0;
}
