// Why a child cannot start on Windows, in one set of words for the start and for the settings
// check of tolvane-query.
#pragma once

#include <windows.h>

#include "platform/process.h"

namespace tolvane::platform::win32 {

// Fills failure for the GetLastError code of a failed CreateProcessA of commandLine: the program
// token, the cause, where a bare name was looked for, and the system's text.
void ExplainStartError(DWORD code, const char* commandLine, StartFailure* failure);

}  // namespace tolvane::platform::win32
