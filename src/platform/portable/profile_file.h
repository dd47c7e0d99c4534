// The file side of the portable INI reader: finds the file as the Windows reader would, reads it
// whole in one read into a buffer of the calling thread and decodes a BOM or UTF-16. No parsed copy
// is kept: the next load on the same thread reuses the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::portable {

// What became of the attempt to read the file. A missing file in an existing directory reads as a
// file without keys; every other failure gives the caller's default exactly as given.
enum class FileState { kRead, kMissing, kFailed };

// Bytes: each byte is one code page character and comes back unchanged. Utf8: names and values
// are UTF-8 and are converted into the code page (a UTF-8 BOM, or a UTF-16 file re-encoded).
// Undecided: no BOM; the text is UTF-8 if it is valid UTF-8 with non-ASCII characters, which is
// only worked out when a non-ASCII name or value is met.
enum class Encoding { kBytes, kUtf8, kUndecided };

struct ProfileText {
  const char* data;  // BOM skipped; valid until the next load on this thread
  const char* end;
  FileState state;
  Encoding encoding;
};

// Files larger than this read like files that cannot be opened.
constexpr size_t kMaxProfileBytes = size_t{64} << 20;

// Loads the named file. nullptr (the Windows default of win.ini) reads as a missing file.
ProfileText LoadProfile(const char* file);

// A file loaded for the place search and kept between searches: its text stays valid until the
// next LoadKeptProfile on this thread that reads it again, and version names this reading.
struct KeptProfile {
  ProfileText text;
  uint64_t version;  // 0 for a file that is not kept: missing or unreadable
};

// Loads the named file like LoadProfile, keeping a copy of its text (a few files per thread). A
// file whose device, inode, size and modification time are those of the kept copy is not read
// again: the kept copy comes back with the same version.
KeptProfile LoadKeptProfile(const char* file);

// Position of the first byte above 0x7F, or length.
size_t FirstNonAscii(const char* text, size_t length);

bool IsValidUtf8(const char* text, size_t length);

// Names compare exactly but for the case of ASCII letters.
bool SameAsciiName(const char* text, size_t length, const char* wanted, size_t wantedLength);

}  // namespace tolvane::portable
