// Starts a program from a command line given byte for byte, as a Windows user would type it, in
// this console, and ends with its exit code. The end-to-end tests need it because Wine builds the
// command line of a program started from a Unix shell by quoting each argument on its own.
//
//   win32_launcher FILE [OUT ERR]   FILE holds the command line (its first line); with OUT and ERR
//                                   the program's standard output and error go to these files
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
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
    std::fprintf(stderr, "win32_launcher: cannot start [%s]: error %lu\n", commandLine.c_str(),
                 GetLastError());
    return 252;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  return static_cast<int>(code);
}
