// The console screen on Windows: the console API itself, called with the arguments given.
#include "platform/console.h"

#include <windows.h>

#include "common/text.h"

namespace tolvane::platform {

namespace {

COORD ToCoord(CellPos position) { return COORD{position.X, position.Y}; }

// Hands on the count that a console call reported, or 0 when the call failed.
bool Report(BOOL succeeded, DWORD count, uint32_t* result) {
  if (result != nullptr) {
    *result = succeeded ? count : 0;
  }
  return succeeded != FALSE;
}

}  // namespace

bool ReadScreenCharacters(ScreenHandle screen, char* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  DWORD done = 0;
  const BOOL succeeded = ReadConsoleOutputCharacterA(screen, buffer, count, ToCoord(start), &done);
  return Report(succeeded, done, read);
}

bool ReadScreenAttributes(ScreenHandle screen, Attribute* buffer, uint32_t count, CellPos start,
                          uint32_t* read) {
  DWORD done = 0;
  const BOOL succeeded = ReadConsoleOutputAttribute(screen, buffer, count, ToCoord(start), &done);
  return Report(succeeded, done, read);
}

bool WriteScreenAttributes(ScreenHandle screen, const Attribute* buffer, uint32_t count,
                           CellPos start, uint32_t* written) {
  DWORD done = 0;
  const BOOL succeeded = WriteConsoleOutputAttribute(screen, buffer, count, ToCoord(start), &done);
  return Report(succeeded, done, written);
}

bool WriteScreenCharacters(ScreenHandle screen, const char* buffer, uint32_t count, CellPos start,
                           uint32_t* written) {
  DWORD done = 0;
  const BOOL succeeded = WriteConsoleOutputCharacterA(screen, buffer, count, ToCoord(start), &done);
  return Report(succeeded, done, written);
}

uint32_t GetScreenTitle(char* buffer, uint32_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  // Windows' console stores nothing for a title longer than the buffer and no terminator for one
  // that fills it exactly; Wine stores a cut title and returns the full length. Either way the
  // caller gets a terminated text and its length.
  if (GetConsoleTitleA(buffer, capacity) == 0) {
    buffer[0] = '\0';
  }
  buffer[capacity - 1] = '\0';
  return TextLength(buffer, capacity);
}

bool SetScreenTitle(const char* title) { return SetConsoleTitleA(title) != FALSE; }

}  // namespace tolvane::platform
