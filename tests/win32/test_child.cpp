// A scripted child for the end-to-end tests under Wine: it shows node addresses where a node
// display shows them (column 44 of rows 2 and 3), step by step, through the console's cursor and
// WriteFile, as a full-screen program would.
//
//   win32_test_child [-exit:N] [-lock:FILE] [-pipe:NAME] [-touch:FILE] [-report] STEP...
//   STEP = ROW2,ROW3,WAIT[,TITLE]
//          the texts for rows 2 and 3 (either may be empty), the window title to set if one is
//          given, then the wait: a number of milliseconds, or @FILE to wait until FILE exists
//
// -lock:FILE opens FILE with no sharing and keeps it open to the end, so that no other program
// can open it meanwhile (how a file is made unreadable on Windows).
// -pipe:NAME creates the named pipe \\.\pipe\NAME, writes nothing into it, and at the end exits
// with 102 if no program opened it meanwhile.
// -touch:FILE creates FILE (relative to the child's current directory) at the start.
// -report writes the child's current directory on row 8 and its arguments on row 9.
// At the end the child writes "child done" on row 10 and exits with N (default 0).
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr SHORT kAddressColumn = 44;
constexpr size_t kAddressField = 16;
constexpr DWORD kLongestFileWait = 60000;

void WriteAt(HANDLE out, SHORT column, SHORT row, const std::string& text) {
  SetConsoleCursorPosition(out, COORD{column, row});
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void WaitFor(const std::string& wait) {
  if (!wait.empty() && wait[0] == '@') {
    const std::string file = wait.substr(1);
    for (DWORD waited = 0; waited < kLongestFileWait; waited += 20) {
      if (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return;
      }
      Sleep(20);
    }
    return;
  }
  Sleep(static_cast<DWORD>(std::strtoul(wait.c_str(), nullptr, 10)));
}

// Runs one STEP; returns false when it is malformed.
bool RunStep(HANDLE out, const std::string& step) {
  const size_t first = step.find(',');
  const size_t second = first == std::string::npos ? first : step.find(',', first + 1);
  if (second == std::string::npos) {
    return false;
  }
  const size_t third = step.find(',', second + 1);
  std::string row2 = step.substr(0, first);
  std::string row3 = step.substr(first + 1, second - first - 1);
  row2.resize(kAddressField, ' ');
  row3.resize(kAddressField, ' ');
  WriteAt(out, kAddressColumn, 2, row2);
  WriteAt(out, kAddressColumn, 3, row3);
  if (third != std::string::npos) {
    SetConsoleTitleA(step.substr(third + 1).c_str());
  }
  WaitFor(step.substr(second + 1, third == std::string::npos ? third : third - second - 1));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  int exitCode = 0;
  int arg = 1;
  bool report = false;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (StartsWith(argv[arg], "-exit:")) {
      exitCode = std::atoi(argv[arg] + 6);
    } else if (StartsWith(argv[arg], "-lock:")) {
      // Deliberately never closed: the lock lasts as long as the child.
      if (CreateFileA(argv[arg] + 6, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                      nullptr) == INVALID_HANDLE_VALUE) {
        return 101;
      }
    } else if (StartsWith(argv[arg], "-pipe:")) {
      const std::string name = std::string("\\\\.\\pipe\\") + (argv[arg] + 6);
      pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 1,
                              4096, 4096, 0, nullptr);
      if (pipe == INVALID_HANDLE_VALUE) {
        return 101;
      }
    } else if (StartsWith(argv[arg], "-touch:")) {
      CloseHandle(CreateFileA(argv[arg] + 7, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    } else if (std::strcmp(argv[arg], "-report") == 0) {
      report = true;
    } else {
      break;  // not an option of ours: a switch given to the child for its own sake
    }
  }
  WriteAt(out, 0, 0, "TEST CHILD");
  if (report) {
    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, directory);
    WriteAt(out, 0, 8, std::string("cwd=") + directory);
    std::string arguments = "args=";
    for (int i = 1; i < argc; ++i) {
      arguments += i > 1 ? "|" : "";
      arguments += argv[i];
    }
    WriteAt(out, 0, 9, arguments);
  }
  for (; arg < argc; ++arg) {
    if (argv[arg][0] == '/') {
      continue;  // a switch such as /x: shown by -report, otherwise ignored
    }
    if (!RunStep(out, argv[arg])) {
      WriteAt(out, 0, 10, std::string("bad step: ") + argv[arg]);
      return 100;
    }
  }
  WriteAt(out, 0, 10, "child done");
  // A pipe in no-wait mode tells at once whether a client came: still listening means none did.
  if (pipe != INVALID_HANDLE_VALUE && !ConnectNamedPipe(pipe, nullptr) &&
      GetLastError() == ERROR_PIPE_LISTENING) {
    return 102;
  }
  return exitCode;
}
