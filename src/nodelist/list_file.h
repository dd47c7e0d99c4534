// The files the tool reads: a list or a diff as plain text or packed in a zip (its one file, or
// the first that is no directory), and their lines.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::nodelist {

// The bytes of a list: held in memory, or (a plain file on POSIX) the file mapped read-only.
class ListText {
 public:
  explicit ListText(std::string bytes) : owned_(std::move(bytes)), view_(owned_) {}
  ListText(const void* mapped, size_t size);
  ~ListText();
  ListText(const ListText&) = delete;
  ListText& operator=(const ListText&) = delete;
  std::string_view View() const { return view_; }

 private:
  std::string owned_;
  const void* mapped_ = nullptr;
  size_t mappedSize_ = 0;
  std::string_view view_;
};

// Reads the whole file; a zip is unpacked. False with the reason in *error on failure.
bool ReadListFile(const std::string& path, std::string* text, std::string* error);

// The same, without a copy where the file can be mapped; nullptr with the reason on failure.
std::shared_ptr<const ListText> LoadListFile(const std::string& path, std::string* error);

// Calls back for each line as SplitLines gives it, with whether CR LF ended it.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit);

// Writes the bytes to a new file beside the path and renames it over the path, so that a failed
// write leaves nothing behind.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error);

// The lines of a text: each ends at CR LF, LF or CR; the text ends at its first Ctrl-Z. A last
// line without a line end counts.
std::vector<std::string> SplitLines(const std::string& text);
std::vector<std::string_view> SplitLineViews(std::string_view text);

template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  const char* data = text.data();
  const void* eof = std::memchr(data, '\x1a', text.size());
  size_t end =
      eof == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(eof) - data);
  auto next = [data, end](size_t from, char byte) {
    const void* found = std::memchr(data + from, byte, end - from);
    return found == nullptr ? end : static_cast<size_t>(static_cast<const char*>(found) - data);
  };
  // The next LF and the next CR, each searched for again only once passed.
  size_t lf = next(0, '\n');
  size_t cr = next(0, '\r');
  size_t at = 0;
  while (at < end) {
    if (lf < at) {
      lf = next(at, '\n');
    }
    if (cr < at) {
      cr = next(at, '\r');
    }
    size_t stop = lf < cr ? lf : cr;
    bool crlf = stop + 1 < end && data[stop] == '\r' && data[stop + 1] == '\n';
    visit(std::string_view(data + at, stop - at), crlf);
    at = stop + (crlf ? 2 : 1);
  }
}

}  // namespace tolvane::nodelist
