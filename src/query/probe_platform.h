// What -probe asks of the platform: a child started unseen on a screen of its own, let run while
// what it draws is taken in, the screen read as console cells, and the child ended.
#pragma once

#include <string>

#include "query/screen_report.h"

namespace tolvane::query {

enum class ProbeStart { kStarted, kFailed, kUnavailable };

// Starts the child from its command line in appDir (null: the current directory) on a screen of
// rows x columns. kFailed and kUnavailable set why.
ProbeStart StartProbeChild(const char* commandLine, const char* appDir, int rows, int columns,
                           std::string* why);

// Lets the child run for up to milliseconds; false once it has ended.
bool RunProbeChild(int milliseconds);

// The child's screen as it stands, in the console's code page.
void ReadProbeScreen(ScreenText* screen);

// Ends the child (when it still runs) and lets go of its screen.
void EndProbeChild();

}  // namespace tolvane::query
