// What the program keeps of its start: its command line and whether the terminal takes UTF-8.
#pragma once

namespace tolvane::posix {

// The locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8; otherwise only ASCII is written.
bool TerminalTakesUtf8();

}  // namespace tolvane::posix
