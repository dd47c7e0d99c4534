// The scratch directory of a fuzz run: the settings files that a target writes are kept there,
// and it is removed when the run ends. The current directory is left alone, so that libFuzzer's
// relative paths keep working.
#pragma once

#include <cstddef>
#include <string>

namespace tolvane::fuzz {

// Makes the directory at the first call; returns its path.
const std::string& EnterScratchDirectory();

// Writes a file in the scratch directory, bytes as given; returns its full path.
std::string WriteFile(const char* name, const char* data, size_t length);

}  // namespace tolvane::fuzz
