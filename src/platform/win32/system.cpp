// The program's command line, its current directory and the caption's code page on Windows.
#include "platform/system.h"

#include <windows.h>

#include <string>

#include "common/text.h"

namespace tolvane::platform {

void InitProgram(int /*argc*/, char** /*argv*/) {}

// Windows paths have no home shorthand; "~" is an ordinary character of a file name.
void ExpandHomeDirectory(char* /*path*/, uint32_t /*capacity*/) {}

const char* ProgramCommandLine() { return GetCommandLineA(); }

uint32_t CurrentDirectory(char* buffer, uint32_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  // On success the length without the terminator; when the buffer is too small, the size needed.
  const DWORD length = GetCurrentDirectoryA(capacity, buffer);
  if (length == 0 || length >= capacity) {
    buffer[0] = '\0';
    return 0;
  }
  return length;
}

namespace {

// The code page in which SetConsoleTitleA reads its text. Windows' console host converts the
// title with the console's input code page; without a console the OEM code page stands in, which
// is also the console's default.
UINT TitleCodePage() {
  const UINT console = GetConsoleCP();
  return console != 0 ? console : GetOEMCP();
}

}  // namespace

void OemToTitle(char* text, uint32_t capacity) {
  if (capacity == 0) {
    return;
  }
  const int length = static_cast<int>(TextLength(text, capacity - 1));
  if (length == 0) {
    text[0] = '\0';
    return;
  }
  const int wideLength = MultiByteToWideChar(CP_OEMCP, 0, text, length, nullptr, 0);
  if (wideLength <= 0) {
    return;
  }
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, text, length, wide.data(), wideLength);

  // A multi-byte title code page can need more bytes than the OEM text had: keep the characters
  // that fit, whole.
  const UINT codePage = TitleCodePage();
  const int room = static_cast<int>(capacity - 1);
  int characters = wideLength;
  int bytes = 0;
  while (characters > 0) {
    bytes = WideCharToMultiByte(codePage, 0, wide.data(), characters, nullptr, 0, nullptr, nullptr);
    if (bytes > 0 && bytes <= room) {
      break;
    }
    --characters;
  }
  if (characters == 0) {
    text[0] = '\0';
    return;
  }
  std::string converted(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), characters, converted.data(), bytes, nullptr,
                      nullptr);
  CopyText(text, capacity, converted.c_str(), static_cast<uint32_t>(bytes));
}

}  // namespace tolvane::platform
