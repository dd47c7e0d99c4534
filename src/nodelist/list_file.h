// The files the tool reads: a list or a diff as plain text or packed in a zip (its one file, or
// the first that is no directory), and their lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::nodelist {

// Reads the whole file; a zip is unpacked. False with the reason in *error on failure.
bool ReadListFile(const std::string& path, std::string* text, std::string* error);

// Writes the bytes to a new file beside the path and renames it over the path, so that a failed
// write leaves nothing behind.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error);

// The lines of a text: each ends at CR LF, LF or CR; the text ends at its first Ctrl-Z. A last
// line without a line end counts.
std::vector<std::string> SplitLines(const std::string& text);
std::vector<std::string_view> SplitLineViews(std::string_view text);

}  // namespace tolvane::nodelist
