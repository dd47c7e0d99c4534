// The program's own command line, its current directory and the caption's code page.
#pragma once

#include <cstdint>

namespace tolvane::platform {

// Called once by main before anything else; keeps what the platform needs of its arguments.
void InitProgram(int argc, char** argv);

// The program's whole command line as one text, its own name included.
const char* ProgramCommandLine();

// Where the platform has a home directory for settings paths (POSIX: a leading "~/" is $HOME/),
// puts it into the path in place, cut to capacity - 1 bytes; elsewhere the path stays as it is.
void ExpandHomeDirectory(char* path, uint32_t capacity);

// The buffer receives the current directory. Returns its length, or 0 when it cannot be had or
// does not fit the capacity (the buffer then holds an empty text).
uint32_t CurrentDirectory(char* buffer, uint32_t capacity);

// Converts a text in place from the console's code page to the code page of the window title,
// truncated to capacity - 1 bytes.
void OemToTitle(char* text, uint32_t capacity);

}  // namespace tolvane::platform
