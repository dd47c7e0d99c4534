// The files of -check: a main file or an additional file that is not there, a file in an encoding
// that the platform's reader does not take as console text, characters that the code page lacks,
// and a TOLVANE_CODEPAGE that names no known page.
#include <cstdlib>
#include <set>
#include <string>

#include "platform/portable/codepage.h"
#include "platform/portable/profile_file.h"
#include "query/check_context.h"

namespace tolvane::query {

namespace {

// Reports settings files that cannot be read or whose text would show wrongly and, off Windows, a
// TOLVANE_CODEPAGE without a usable number. CheckFiles drives it: a file is either reported as
// unread, worded by Missing, or handed to CheckEncoding, never both. CheckEncoding has one body
// per platform under the same signature. The Windows one judges the file as a whole and adds at
// most one finding; the other goes key by key, where Lost collects what the active page cannot
// show and PagesWith looks for a page that can. Results leave only through AddFinding.
constexpr int kKnownPages[] = {437, 850, 852, 866};

// Call it only when the state is not kRead: whatever is not kMissing gets the second text, so a
// file that was read would be called unreadable.
std::string Missing(const CheckedFile& file) {
  return file.Scan.State == SourceState::kMissing
             ? "does not exist"
             : "cannot be read (its directory is missing, or it is not a file)";
}

#ifdef _WIN32

bool HasDirectoryPart(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos;
}

// The Windows reader takes every byte as one character of the console's code page.
void CheckEncoding(const CheckedFile& file) {
  if (file.Scan.Encoding == TextEncoding::kUtf16) {
    AddFinding(At(file, 0),
               "the file is in UTF-16: the Windows reader gives its text in the ANSI code page, "
               "not in the console's, so places outside ASCII show as other characters; save it "
               "in the console's code page (OEM, as chcp shows)");
  } else if (file.Scan.Encoding == TextEncoding::kUtf8) {
    int line = 0;
    for (const IniSection& section : file.Scan.Sections) {
      for (const IniKey& key : section.Keys) {
        std::string text = key.Name + key.Value;
        // The test on 0 keeps the first match: later keys cannot replace the line. It stays 0 when
        // no key in a section has a byte above ASCII, as in a file that is UTF-8 only by its BOM.
        if (line == 0 && portable::FirstNonAscii(text.data(), text.size()) < text.size()) {
          line = key.Line;
        }
      }
    }
    AddFinding(At(file, line),
               "the file is in UTF-8: the Windows reader takes each byte as one character of the "
               "console's code page, so each character outside ASCII shows as two or three "
               "others; save it in the console's code page (OEM, as chcp shows)");
  }
}

#else

// The characters of a UTF-8 text that the active code page lacks.
std::set<uint32_t> Lost(const std::string& text) {
  std::set<uint32_t> lost;
  int page = codepage::Active();
  for (size_t i = 0; i < text.size();) {
    uint32_t codePoint = 0;
    size_t left = text.size() - i;
    // The length is capped at the bytes left, so a sequence cut off at the end is not read past
    // it: with 2 bytes left the call gets 2, not 4. The loop advances by the returned count, which
    // must therefore never be 0.
    i += codepage::DecodeUtf8(text.data() + i, left < 4 ? static_cast<uint32_t>(left) : 4,
                              &codePoint);
    // FromUnicode answers '?' for a character that the page lacks. Testing for 0x80 and above
    // first keeps a real '?' (0x3F) in the text from being counted as lost.
    if (codePoint >= 0x80 && codePoint != codepage::kInvalidCodePoint &&
        codepage::FromUnicode(page, codePoint) == '?') {
      lost.insert(codePoint);
    }
  }
  return lost;
}

// The known pages that have every one of the characters.
std::string PagesWith(const std::set<uint32_t>& characters) {
  std::string pages;
  for (int page : kKnownPages) {
    bool all = true;
    for (uint32_t c : characters) {
      all = all && codepage::FromUnicode(page, c) != '?';
    }
    if (all) {
      pages += (pages.empty() ? "" : ", ") + std::to_string(page);
    }
  }
  return pages;
}

// On POSIX a UTF-8 or UTF-16 file is converted into the code page; what the page lacks becomes '?'.
void CheckEncoding(const CheckedFile& file) {
  if (file.Scan.Encoding == TextEncoding::kBytes) {
    return;
  }
  int page = codepage::Active();
  auto check = [&](const IniKey& key) {
    // The '=' is ASCII and so never counts as lost, even for a line that has none; only the quoted
    // text below has to respect HasValue.
    std::set<uint32_t> lost = Lost(key.Name + "=" + key.Value);
    if (lost.empty()) {
      return;
    }
    std::string pages = PagesWith(lost);
    std::string text = key.Name + (key.HasValue ? "=" + key.Value : std::string());
    // The set holds each character once, so the count is of different characters, not of
    // occurrences. substr(0, 3) picks the first page of the list, "850, 852" giving 850, and works
    // only while every entry of kKnownPages has three digits. The pages in the message are typed
    // by hand and must change with that table.
    AddFinding(At(file, key.Line),
               "\"" + text + "\" holds " + std::to_string(lost.size()) +
                   (lost.size() == 1 ? " character" : " different characters") +
                   " that code page " + std::to_string(page) + " lacks: tolvane shows each as '?'" +
                   (pages.empty() ? "; no code page that tolvane knows (437, 850, 852, 866) has "
                                    "them all"
                                  : "; code page " + pages +
                                        " has them: set TOLVANE_CODEPAGE=" + pages.substr(0, 3)));
  };
  for (const IniKey& key : file.Scan.TopKeys) {
    check(key);
  }
  for (const IniSection& section : file.Scan.Sections) {
    for (const IniKey& key : section.Keys) {
      check(key);
    }
  }
}

#endif

}  // namespace

void CheckFiles(const CheckContext& context) {
  const CheckedFile& main = context.Main;
  if (main.Scan.State != SourceState::kRead) {
    std::string text = "the main settings file " + Missing(main) +
                       ": tolvane runs with the built-in settings and an empty place table, so "
                       "it draws no status line; name the file with -ini:";
#ifdef _WIN32
    if (!HasDirectoryPart(main.Name)) {
      text += " (a name without a directory is looked for in the Windows directory: write .\\" +
              main.Name + " for the current one)";
    }
#endif
    AddFinding(At(main, 0), text);
  } else {
    CheckEncoding(main);
  }
  if (context.Additional.Named) {
    const IniKey* line = FirstKey(main, kAppSection, "AddIniFile");
    const CheckedFile& additional = context.Additional;
    if (additional.Scan.State != SourceState::kRead) {
      AddFinding(At(main, line != nullptr ? line->Line : 0),
                 "AddIniFile names " + additional.Name + ", which " + Missing(additional) +
                     ": tolvane reads it as a file without keys; a relative name counts from "
                     "the directory that tolvane is started in, not from that of " +
                     main.Name);
    } else {
      CheckEncoding(additional);
    }
  }
#ifndef _WIN32
  const char* named = std::getenv("TOLVANE_CODEPAGE");
  char* end = nullptr;
  long number = named == nullptr ? 0 : std::strtol(named, &end, 10);
  // The null test has to come first, since end is set only when strtol ran. An unset or empty
  // variable counts as known and gives no finding. The range is tested before the cast to int:
  // "437x" fails on the rest after the number, "70000" on the upper limit.
  bool known = named == nullptr || named[0] == '\0' ||
               (*end == '\0' && number > 0 && number <= 65535 &&
                codepage::IsKnown(static_cast<int>(number)));
  if (!known) {
    AddFinding(FindingPlace{-1, std::string(), 0},
               std::string("TOLVANE_CODEPAGE=") + named +
                   " names no code page that tolvane knows, so it uses 437; the known ones are "
                   "437, 850, 852 and 866");
  }
#endif
}

}  // namespace tolvane::query
