// Reads one file out of a zip archive: finds the end of the central directory, takes the first
// entry that is no directory, and unpacks it (stored, or deflated through zlib), checking its
// CRC-32. No other part of the zip format is needed for a packed nodelist.
#pragma once

#include <string>

namespace tolvane::nodelist {

// Whether the bytes start like a zip archive (a local file header).
bool LooksLikeZip(const std::string& bytes);

// The content and name of the archive's first file. False with the reason in *error.
bool UnpackFirstFile(const std::string& archive, std::string* content, std::string* name,
                     std::string* error);

}  // namespace tolvane::nodelist
