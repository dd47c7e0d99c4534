// Starts a program from a command line given byte for byte, as a Windows user would type it, in
// this console, and ends with its exit code. The end-to-end tests need it because Wine builds the
// command line of a program started from a Unix shell by quoting each argument on its own.
//
//   win32_launcher FILE     FILE holds the command line (its first line)
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: win32_launcher FILE\n");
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
  PROCESS_INFORMATION started;
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    std::fprintf(stderr, "win32_launcher: cannot start [%s]: error %lu\n", commandLine.c_str(),
                 GetLastError());
    return 252;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  return static_cast<int>(code);
}
