// Keystroke latency: starts each given command on a pty of its own (the command runs
// "bench_child echo" under some wrapper), then sends single bytes and times each until its echo
// comes back. The sessions take turns byte by byte, the first changing each round, so that every
// session sees the same machine. Prints the median, the 99th percentile and the mean per session.
//
// Usage: echo_latency COUNT -- COMMAND [ARGS...] [-- COMMAND [ARGS...]]...
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using tolvane::bench::NowNs;
using tolvane::bench::PtySession;

// The byte sent: the wrappers' own output (status line, title) never holds it.
constexpr char kKey = 'z';
constexpr int kWarmUp = 20;
constexpr int kTimeoutMs = 5000;

// Reads until the text has been seen, or the time is out.
bool AwaitText(int master, const char* wanted, int timeoutMs) {
  std::string seen;
  int64_t deadline = NowNs() + static_cast<int64_t>(timeoutMs) * 1000000;
  size_t length = std::strlen(wanted);
  while (NowNs() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0) {
      continue;
    }
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) {
      return false;
    }
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.find(wanted) != std::string::npos) {
      return true;
    }
    if (seen.size() > 2 * length + 4096) {
      seen.erase(0, seen.size() - length);
    }
  }
  return false;
}

// One echo: nanoseconds from the write of the key to the read that holds it, or -1.
int64_t EchoOnce(int master) {
  int64_t start = NowNs();
  if (write(master, &kKey, 1) != 1) {
    return -1;
  }
  const char wanted[2] = {kKey, '\0'};
  return AwaitText(master, wanted, kTimeoutMs) ? NowNs() - start : -1;
}

double Quantile(std::vector<int64_t> values, double q) {
  std::sort(values.begin(), values.end());
  auto index = static_cast<size_t>(std::llround(q * static_cast<double>(values.size() - 1)));
  return static_cast<double>(values[index]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    (void)std::fprintf(stderr, "usage: echo_latency COUNT -- COMMAND... [-- COMMAND...]...\n");
    return 2;
  }
  int count = std::atoi(argv[1]);
  std::vector<std::vector<char*>> commands;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0 || commands.empty()) {
      commands.emplace_back();
      if (std::strcmp(argv[i], "--") == 0) {
        continue;
      }
    }
    commands.back().push_back(argv[i]);
  }
  std::vector<PtySession> sessions(commands.size());
  for (size_t s = 0; s < commands.size(); ++s) {
    commands[s].push_back(nullptr);
    if (!tolvane::bench::StartOnPty(commands[s].data(), 24, 80, &sessions[s]) ||
        !AwaitText(sessions[s].master, "READY", 10000)) {
      (void)std::fprintf(stderr, "echo_latency: %s did not start\n", commands[s][0]);
      return 1;
    }
  }
  std::vector<std::vector<int64_t>> times(sessions.size());
  bool failed = false;
  for (int i = -kWarmUp; i < count && !failed; ++i) {
    for (size_t k = 0; k < sessions.size(); ++k) {
      size_t s = (static_cast<size_t>(i + kWarmUp) + k) % sessions.size();
      int64_t time = EchoOnce(sessions[s].master);
      failed = failed || time < 0;
      if (i >= 0) {
        times[s].push_back(time);
      }
      timespec gap{0, 1000000 + (i * 7919 % 2000) * 1000};  // 1 to 3 ms, not in step with ticks
      nanosleep(&gap, nullptr);
    }
  }
  for (PtySession& session : sessions) {
    const char quit = 'q';
    ssize_t ignored = write(session.master, &quit, 1);
    (void)ignored;
    while (tolvane::bench::DrainOnce(session.master, 2000) > 0) {
    }
    close(session.master);
    int status = 0;
    waitpid(session.pid, &status, 0);
  }
  if (failed) {
    (void)std::fprintf(stderr, "echo_latency: an echo did not come back\n");
    return 1;
  }
  for (size_t s = 0; s < sessions.size(); ++s) {
    double sum = 0;
    for (int64_t t : times[s]) {
      sum += static_cast<double>(t) / 1000.0;
    }
    std::printf("session %zu median_us %.1f p99_us %.1f mean_us %.1f count %zu\n", s,
                Quantile(times[s], 0.5), Quantile(times[s], 0.99),
                sum / static_cast<double>(times[s].size()), times[s].size());
  }
  return 0;
}
