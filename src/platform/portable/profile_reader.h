// The portable INI reader: behaves like the Windows profile reader (GetPrivateProfileStringA and
// GetPrivateProfileIntA) for every rule that matters to application settings files. Its reads
// keep no cache: every call reads the file whole, in one read, and scans it. The place search
// (SearchIniKeys) keeps the files it reads and an index of the section it searched.
#pragma once

#include <cstdint>

// Where it must differ on POSIX: a name without '\' or '/' is looked for in the current
// directory (there is no Windows directory); '\' separates directories like '/'; a name that
// differs only in ASCII case is found; DOS device names are ordinary files. UTF-8 files (with a
// BOM, or valid UTF-8 with non-ASCII text) and UTF-16 files come back converted into the active
// console code page (codepage::Active()); any other file comes back byte for byte.
namespace tolvane::portable {

// The value of the key in the section, or the default (nullptr reads as "") when the file, the
// section or the key is absent, cut to capacity - 1 characters and terminated; returns the count.
// Only the characters kept and the terminator are written. A null key lists the section's key
// names, a null section the file's section names, each NUL-ended, with a NUL after the last.
uint32_t ReadIniText(const char* section, const char* key, const char* defaultText, char* buffer,
                     uint32_t capacity, const char* file);

// The key's value as a number (base prefixes 0x, 0o, 0b; modulo 2^32), 0 for a value that is no
// number, the default when the key is absent or its value empty.
int32_t ReadIniInt(const char* section, const char* key, int32_t defaultValue, const char* file);

// The place search over two files in one call: the keys in order, each read from the section
// as a layered read takes it (from the main file, read with the default "\"" when an additional
// file is named, and from the additional file with the default "" where the main file answered
// exactly "\""), until one key answers with at least one character. Returns that key's index,
// its value in the buffer; -1 and an empty buffer when none answers. The answers are those of
// ReadIniText key by key. Each file is read at most once per call, all keys are found with one
// pass over the section, and a file whose identity and modification time are unchanged since an
// earlier call is not read again (its text and the section's index are kept).
int32_t SearchIniKeys(const char* section, const char* const* keys, uint32_t keyCount, char* buffer,
                      uint32_t capacity, const char* mainFile, const char* addFile);

}  // namespace tolvane::portable
