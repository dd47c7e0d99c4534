// The Windows console: cells written straight into the screen buffer (the cursor does not move and
// nothing scrolls), keys and size changes read as console input records, Ctrl+C through a handler.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal.h"

namespace nodeview {
namespace {

// How often the size is looked at while waiting: a console does not always send a size event.
constexpr DWORD kSizePollMilliseconds = 100;

// Everything the backend holds while the console is ours.
struct ConsoleState {
  bool Open = false;
  HANDLE Output = INVALID_HANDLE_VALUE;
  HANDLE Input = INVALID_HANDLE_VALUE;
  bool HasScreen = false;    // standard output is a console screen buffer
  bool HasKeyboard = false;  // standard input is a console; SavedInputMode must be put back
  DWORD SavedInputMode = 0;
  CONSOLE_CURSOR_INFO SavedCursor{};
  char SavedTitle[1024] = {};  // the console title as found
  DWORD SavedTitleLength = 0;
  WORD NormalAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  ScreenSize Size{80, 25};
};

ConsoleState state;
std::atomic<int> endRequest{-1};  // set by the control handler: the event number

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    endRequest.store(static_cast<int>(event));
    return TRUE;
  }
  return FALSE;
}

WORD LookAttributes(Look look) {
  switch (look) {
    case Look::kBar:
      return FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY |
             BACKGROUND_BLUE;
    case Look::kValue:
      return static_cast<WORD>((state.NormalAttributes & 0xF0) | (state.NormalAttributes & 0x0F) |
                               FOREGROUND_INTENSITY);
    case Look::kNormal:
      break;
  }
  return state.NormalAttributes;
}

// The visible part of the buffer gives the rows, the buffer its width. The drawing starts at the
// top of the buffer, where a companion reads rows 2 and 3.
bool ReadSize(ScreenSize* size) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(state.Output, &info)) {
    return false;
  }
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  size->Cols = info.dwSize.X;
  size->Rows = std::min<int>(rows, info.dwSize.Y);
  return size->Cols > 0 && size->Rows > 0;
}

void ShowBufferTop() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(state.Output, &info) || info.srWindow.Top == 0) {
    return;
  }
  SMALL_RECT window = info.srWindow;
  window.Bottom = static_cast<SHORT>(window.Bottom - window.Top);
  window.Top = 0;
  SetConsoleWindowInfo(state.Output, TRUE, &window);
}

}  // namespace

// The alternate screen is not used: a second buffer would hide our rows from a companion that
// reads the buffer it shares with us.
void OpenTerminal(bool /*alternateScreen*/, const std::string& title) {
  if (state.Open) {
    return;
  }
  state.Open = true;
  state.Output = GetStdHandle(STD_OUTPUT_HANDLE);
  state.Input = GetStdHandle(STD_INPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  state.HasScreen = GetConsoleScreenBufferInfo(state.Output, &info) != 0;
  if (state.HasScreen) {
    state.NormalAttributes = info.wAttributes;
    ShowBufferTop();
    if (GetConsoleCursorInfo(state.Output, &state.SavedCursor)) {
      CONSOLE_CURSOR_INFO hidden = state.SavedCursor;
      hidden.bVisible = FALSE;
      SetConsoleCursorInfo(state.Output, &hidden);
    }
  }
  if (GetConsoleMode(state.Input, &state.SavedInputMode)) {
    state.HasKeyboard =
        SetConsoleMode(state.Input, ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT) != 0;
  }
  SetConsoleCtrlHandler(OnControl, TRUE);
  state.SavedTitleLength = GetConsoleTitleA(state.SavedTitle, sizeof state.SavedTitle);
  SetConsoleTitleA(title.c_str());
  TerminalSize();
  ClearScreen();
}

void CloseTerminal() {
  if (!state.Open) {
    return;
  }
  state.Open = false;
  if (state.HasScreen) {
    ClearScreen();
    SetConsoleCursorPosition(state.Output, COORD{0, 0});
    SetConsoleCursorInfo(state.Output, &state.SavedCursor);
  }
  if (state.HasKeyboard) {
    SetConsoleMode(state.Input, state.SavedInputMode);
  }
  // A title that could not be read (or was empty) is left as ours: an empty one cannot be set.
  if (state.SavedTitleLength > 0) {
    SetConsoleTitleA(state.SavedTitle);
  }
  state.HasKeyboard = false;
  SetConsoleCtrlHandler(OnControl, FALSE);
}

ScreenSize TerminalSize() {
  ScreenSize size{80, 25};
  if (state.HasScreen && ReadSize(&size)) {
    state.Size = size;
  } else {
    state.Size = ScreenSize{80, 25};
  }
  return state.Size;
}

void ClearScreen() {
  if (!state.HasScreen) {
    return;
  }
  const DWORD cells = static_cast<DWORD>(state.Size.Cols) * static_cast<DWORD>(state.Size.Rows);
  DWORD done = 0;
  FillConsoleOutputCharacterA(state.Output, ' ', cells, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(state.Output, state.NormalAttributes, cells, COORD{0, 0}, &done);
}

void PutText(int row, int col, const std::string& text, Look look) {
  const ScreenSize size = state.Size;
  if (!state.HasScreen || row < 0 || row >= size.Rows || col >= size.Cols) {
    return;
  }
  int first = 0;
  if (col < 0) {
    first = -col;
    col = 0;
  }
  if (first >= static_cast<int>(text.size())) {
    return;
  }
  int room = size.Cols - col;
  if (row == size.Rows - 1) {
    --room;  // the same rule as on a terminal: never the last cell
  }
  const int count = std::min(room, static_cast<int>(text.size()) - first);
  if (count <= 0) {
    return;
  }
  const COORD at{static_cast<SHORT>(col), static_cast<SHORT>(row)};
  const std::vector<WORD> attributes(static_cast<size_t>(count), LookAttributes(look));
  DWORD done = 0;
  WriteConsoleOutputAttribute(state.Output, attributes.data(), static_cast<DWORD>(count), at,
                              &done);
  WriteConsoleOutputCharacterA(state.Output, text.data() + first, static_cast<DWORD>(count), at,
                               &done);
}

void FlushScreen() {
  if (!state.HasScreen) {
    return;
  }
  SetConsoleCursorPosition(state.Output, COORD{0, static_cast<SHORT>(state.Size.Rows - 1)});
}

Event WaitForEvent(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const int request = endRequest.exchange(-1);
    if (request >= 0) {
      return Event{EventKind::kSignal, 0, request};
    }
    if (state.HasScreen) {
      ScreenSize now{0, 0};
      if (ReadSize(&now) && (now.Cols != state.Size.Cols || now.Rows != state.Size.Rows)) {
        return Event{EventKind::kResize, 0, 0};
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return Event{EventKind::kTimeout, 0, 0};
    }
    const DWORD slice = std::min<DWORD>(static_cast<DWORD>(left), kSizePollMilliseconds);
    if (!state.HasKeyboard) {
      Sleep(slice);
      continue;
    }
    if (WaitForSingleObject(state.Input, slice) != WAIT_OBJECT_0) {
      continue;
    }
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputA(state.Input, &record, 1, &count) || count == 0) {
      continue;
    }
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      return Event{EventKind::kResize, 0, 0};
    }
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        record.Event.KeyEvent.uChar.AsciiChar != 0) {
      return Event{EventKind::kKey, record.Event.KeyEvent.uChar.AsciiChar, 0};
    }
  }
}

void EndBySignal(int /*signal*/) {
  CloseTerminal();
  // What a console program that Ctrl+C ends reports as its exit code.
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace nodeview
