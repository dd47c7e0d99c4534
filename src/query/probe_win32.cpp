// The child of -probe on Windows: started in a console of its own that has no window; its screen
// buffer is read by attaching to that console for each sample, and the query returns to its own
// console between samples.
#include <windows.h>

#include <cstdio>
#include <string>

#include "query/probe_platform.h"

namespace tolvane::query {

namespace {

PROCESS_INFORMATION child{};
bool started = false;
bool ownConsoleOutput = false;
int screenRows = 0;
int screenColumns = 0;

// How long the child's console may take to come up: attempts, and the pause after each.
constexpr int kReadyAttempts = 40;
constexpr DWORD kReadyPauseMs = 50;

// Back to the console that the query was started in, with its standard output on it again when
// that was a console.
void ReturnToOwnConsole() {
  FreeConsole();
  if (AttachConsole(ATTACH_PARENT_PROCESS) && ownConsoleOutput) {
    std::FILE* reopened = std::freopen("CONOUT$", "w", stdout);
    static_cast<void>(reopened);  // nothing better to do when it fails
  }
}

// Whether the console of a process can be read: attached to, its buffer opened and asked for its
// size; the buffer is made rows x columns on the way.
bool ConsoleReadable(DWORD processId, int rows, int columns, DWORD* error) {
  FreeConsole();
  bool readable = false;
  *error = 0;
  if (AttachConsole(processId)) {
    HANDLE output =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    readable = output != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(output, &info);
    if (readable) {
      COORD size{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
      SetConsoleScreenBufferSize(output, size);
    }
    *error = GetLastError();
    if (output != INVALID_HANDLE_VALUE) {
      CloseHandle(output);
    }
  } else {
    *error = GetLastError();
  }
  ReturnToOwnConsole();
  return readable;
}

}  // namespace

ProbeStart StartProbeChild(const char* commandLine, const char* appDir, int rows, int columns,
                           std::string* why) {
  DWORD mode = 0;
  ownConsoleOutput = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  screenRows = rows;
  screenColumns = columns;
  // A console of its own without a window (CREATE_NEW_CONSOLE with a hidden window gives one that
  // cannot be read under Wine without a display). The console is there once the child has come up.
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, appDir,
                      &startup, &child)) {
    *why = "CreateProcess failed with system error " + std::to_string(GetLastError());
    return ProbeStart::kFailed;
  }
  started = true;
  DWORD error = 0;
  for (int attempt = 0; attempt < kReadyAttempts; ++attempt) {
    if (ConsoleReadable(child.dwProcessId, rows, columns, &error)) {
      return ProbeStart::kStarted;
    }
    if (WaitForSingleObject(child.hProcess, kReadyPauseMs) != WAIT_TIMEOUT) {
      break;  // ended before its console could be read
    }
  }
  EndProbeChild();
  *why = "the child's console without a window cannot be read (system error " +
         std::to_string(error) + ")";
  return ProbeStart::kUnavailable;
}

bool RunProbeChild(int milliseconds) {
  return WaitForSingleObject(child.hProcess, static_cast<DWORD>(milliseconds)) == WAIT_TIMEOUT;
}

void ReadProbeScreen(ScreenText* screen) {
  screen->Rows.assign(static_cast<size_t>(screenRows), std::string());
  FreeConsole();
  if (AttachConsole(child.dwProcessId)) {
    HANDLE output =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (output != INVALID_HANDLE_VALUE) {
      std::string cells(static_cast<size_t>(screenColumns), ' ');
      for (int row = 0; row < screenRows; ++row) {
        DWORD read = 0;
        COORD at{0, static_cast<SHORT>(row)};
        if (ReadConsoleOutputCharacterA(output, &cells[0], static_cast<DWORD>(screenColumns), at,
                                        &read)) {
          screen->Rows[static_cast<size_t>(row)] = cells.substr(0, read);
        }
      }
      CloseHandle(output);
    }
  }
  ReturnToOwnConsole();
}

void EndProbeChild() {
  if (started) {
    if (WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(child.hProcess, 1);
      WaitForSingleObject(child.hProcess, 2000);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    started = false;
  }
}

}  // namespace tolvane::query
