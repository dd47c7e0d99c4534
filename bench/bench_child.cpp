// The child programs of the whole-process benchmarks:
//   echo         shows two node addresses, then echoes every byte it reads (raw mode) until 'q';
//   idle SECONDS shows two node addresses and sleeps;
//   start FILE   writes to FILE how many nanoseconds passed since the benchmark's exec of the
//                program that started it (BENCH_EXEC_NS), and ends.
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Rows 2 and 3 at column 44 (counted from 0; the escapes count from 1), where the status line
// looks for them.
constexpr char kScreen[] =
    "\x1b[H\x1b[2J"
    "bench child\r\n"
    "\x1b[3;45H2:5020/1042"
    "\x1b[4;45H1:234/56"
    "\x1b[7;1H";

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool WriteAll(const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, text, length);
    if (n <= 0) {
      return false;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

int Echo() {
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  WriteAll(kScreen, sizeof kScreen - 1);
  WriteAll("READY", 5);
  for (;;) {
    char byte = 0;
    ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n <= 0 || byte == 'q') {
      return 0;
    }
    if (!WriteAll(&byte, 1)) {
      return 1;
    }
  }
}

int Idle(int seconds) {
  WriteAll(kScreen, sizeof kScreen - 1);
  timespec rest{seconds, 0};
  while (nanosleep(&rest, &rest) != 0) {
  }
  return 0;
}

int Start(const char* file) {
  long long now = NowNs();
  const char* stamp = std::getenv("BENCH_EXEC_NS");
  if (stamp == nullptr) {
    return 1;
  }
  FILE* out = std::fopen(file, "w");
  if (out == nullptr) {
    return 1;
  }
  bool written = std::fprintf(out, "%lld\n", now - std::atoll(stamp)) > 0;
  return std::fclose(out) == 0 && written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "echo") == 0) {
    return Echo();
  }
  if (argc == 3 && std::strcmp(argv[1], "idle") == 0) {
    return Idle(std::atoi(argv[2]));
  }
  if (argc == 3 && std::strcmp(argv[1], "start") == 0) {
    return Start(argv[2]);
  }
  (void)std::fprintf(stderr, "usage: bench_child echo | idle SECONDS | start FILE\n");
  return 2;
}
