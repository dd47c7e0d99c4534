// The screen and keyboard of nodeview: a narrow set of operations with one backend per platform
// (terminal_posix.cpp: termios and ANSI sequences; terminal_win32.cpp: the console API).
#pragma once

#include <string>

namespace nodeview {

struct ScreenSize {
  int Cols;
  int Rows;
};

// How a text run looks.
enum class Look {
  kNormal,  // the terminal's own colors
  kBar,     // the title bar: bright white on blue
  kValue,   // the values of the header: bright
};

enum class EventKind {
  kTimeout,  // the wait ran out
  kKey,      // a key was pressed; Key holds its character
  kResize,   // the screen changed its size
  kSignal,   // the program was asked to end (POSIX signal, Windows Ctrl+C or close)
};

struct Event {
  EventKind Kind;
  char Key;    // for kKey
  int Signal;  // for kSignal: the signal number (POSIX) or 0
};

// Takes the terminal: keys unbuffered and unechoed, cursor hidden, the window title set to title,
// the screen cleared (on the alternate screen when asked and the platform has one). Also works
// when standard input or output is no terminal: then the keyboard or the drawing is left out.
void OpenTerminal(bool alternateScreen, const std::string& title);

// Gives the terminal back as it was found: modes, cursor, title, and the main screen (cleared,
// with the cursor at the top left, unless the alternate screen was used). Safe to call again.
void CloseTerminal();

// The current size; 80 x 25 when it cannot be had.
ScreenSize TerminalSize();

// Blanks the whole screen in the normal look.
void ClearScreen();

// Puts text at a cell. What falls outside the screen is cut off, and the last cell of the last row
// is never written, so that the screen cannot scroll.
void PutText(int row, int col, const std::string& text, Look look);

// Makes everything put so far visible and parks the cursor at the start of the last row.
void FlushScreen();

// Waits up to milliseconds for a key, a resize or an end request.
Event WaitForEvent(int milliseconds);

// Ends the program as the end request given by signal would have ended it, after CloseTerminal.
[[noreturn]] void EndBySignal(int signal);

}  // namespace nodeview
