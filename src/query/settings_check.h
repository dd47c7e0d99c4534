// -check: reads both settings files as tolvane does and reports every finding, one line each.
#pragma once

namespace tolvane::query {

// Runs every check on the settings as loaded, for a screen of that many columns; writes the
// findings and the summary and returns how many findings there were.
int CheckSettings(int columns);

}  // namespace tolvane::query
