// Starts a program from a command line given byte for byte, as a Windows user would type it, in
// this console, and ends with its exit code. The end-to-end tests need it because Wine builds the
// command line of a program started from a Unix shell by quoting each argument on its own.
//
//   win32_launcher FILE [OUT ERR]   FILE holds the command line (its first line); with OUT and ERR
//                                   the program's standard output and error go to these files
//
// With TOLVANE_LAUNCHER_REPORT naming a file, the launcher also says there what became of the
// start, one line each: "began" first thing in main, then "ended CODE" with the program's exit
// code or "cannot start ERROR" with the system's error code. A run whose report lacks "began"
// never reached this program: Wine ended before it. With TOLVANE_LAUNCHER_CONSOLE=required (a
// launcher run on a terminal), a launcher that has no console says "no console" there and ends
// with 254 without starting the program, which would otherwise get a console of its own that
// no one sees.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

char reportPath[MAX_PATH];

// Appends one line to the report, when there is one: a word, and a number after it if given.
void Report(const char* word, const unsigned long* number = nullptr) {
  if (reportPath[0] == '\0') {
    return;
  }
  std::FILE* report = std::fopen(reportPath, "ab");
  if (report == nullptr) {
    return;
  }
  if (number != nullptr) {
    std::fprintf(report, "%s %lu\n", word, *number);
  } else {
    std::fprintf(report, "%s\n", word);
  }
  std::fclose(report);
}

}  // namespace

int main(int argc, char** argv) {
  const DWORD pathLength =
      GetEnvironmentVariableA("TOLVANE_LAUNCHER_REPORT", reportPath, sizeof reportPath);
  if (pathLength == 0 || pathLength >= sizeof reportPath) {
    reportPath[0] = '\0';
  }
  Report("began");
  char consoleSetting[16];
  const DWORD settingLength =
      GetEnvironmentVariableA("TOLVANE_LAUNCHER_CONSOLE", consoleSetting, sizeof consoleSetting);
  DWORD mode = 0;
  if (settingLength > 0 && settingLength < sizeof consoleSetting &&
      std::strcmp(consoleSetting, "required") == 0 &&
      GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == FALSE) {
    Report("no console");
    return 254;
  }
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: win32_launcher FILE [OUT ERR]\n");
    return 250;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "win32_launcher: cannot open %s\n", argv[1]);
    return 251;
  }
  std::string commandLine;
  for (int c = std::fgetc(file); c != EOF && c != '\r' && c != '\n'; c = std::fgetc(file)) {
    commandLine += static_cast<char>(c);
  }
  std::fclose(file);

  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  if (argc == 4) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(argv[2], GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA(argv[3], GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "win32_launcher: cannot create %s or %s\n", argv[2], argv[3]);
      return 253;
    }
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
  }
  PROCESS_INFORMATION started;
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    const unsigned long error = GetLastError();
    Report("cannot start", &error);
    std::fprintf(stderr, "win32_launcher: cannot start [%s]: error %lu\n", commandLine.c_str(),
                 error);
    return 252;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  const unsigned long ended = code;
  Report("ended", &ended);
  return static_cast<int>(code);
}
