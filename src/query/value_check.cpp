/*
 * Checks one value at a time and words the trouble it finds for a finding. CheckColorTag looks for
 * a tag first, then tests it in order for missing digits, text behind the number and a bad color,
 * and stops at the first that applies, so a value yields at most one finding about its tag.
 * ColorTrouble and ColorWords supply the wording for the color, and CheckNoteInValue looks for
 * notes independently of the tag.
 */
#include "query/value_check.h"

#include <cstdio>

#include "config/color_tag.h"
#include "query/report_output.h"

namespace tolvane::query {

namespace {

constexpr uint32_t kColorMask = 0xFFFFU;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the reader's tag starts: the first ";C:" at a position below length - 2, as the color
// tag is split; npos when there is none.
size_t TagStart(const std::string& value) {
  if (value.size() <= 2) {
    return std::string::npos;
  }
  for (size_t i = 0; i + 2 < value.size(); ++i) {
    if (value[i] == ';' && value[i + 1] == 'C' && value[i + 2] == ':') {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace

// The low four bits are the foreground and the next four the background: 31 is 0x1F, so color 15
// on color 1. Bits 8 to 15 follow as flags in hex, so 256 adds "flags 0x0100".
std::string ColorWords(uint32_t color) {
  std::string words = std::to_string(color) + " (" + ColorName(color & 0xFU) + " on " +
                      ColorName((color >> 4) & 0xFU);
  if ((color & 0xFF00U) != 0) {
    char flags[16];
    int length = std::snprintf(flags, sizeof flags, "0x%04X", color & 0xFF00U);
    if (length > 0 && static_cast<size_t>(length) < sizeof flags) {
      words += std::string(", flags ") + flags;
    }
  }
  return words + ")";
}

// Both troubles can hold at once and are then joined: 273 is 0x111, whose two color halves are
// both 1 and which also lies above 0xFF.
std::string ColorTrouble(uint32_t color) {
  std::string trouble;
  if ((color & 0xFU) == ((color >> 4) & 0xFU)) {
    trouble = "cannot be seen: its foreground is its background";
  }
  if (color > 0xFFU) {
    trouble += std::string(trouble.empty() ? "" : ", and it ") +
               "keeps bits above 0xFF, which the console takes as flags (grid lines, reverse "
               "video), not as colors";
  }
  return trouble;
}

void CheckColorTag(const CheckedFile& file, const IniKey& key, const std::string& what,
                   const std::string& value) {
  size_t start = TagStart(value);
  if (start == std::string::npos) {
    // The lower-case form is looked for only when no upper-case tag exists, because otherwise the
    // upper-case one decides the color.
    for (size_t i = 0; i + 2 < value.size(); ++i) {
      if (value[i] == ';' && value[i + 1] == 'c' && value[i + 2] == ':') {
        AddFinding(At(file, key.Line),
                   what +
                       " holds ;c: in lower case, which is no color tag: the text keeps it and "
                       "the color is Color's; write ;C:");
        return;
      }
    }
    return;
  }
  std::string tag = value.substr(start);
  std::string shownTag = ShownCodePage(tag);
  size_t digits = 0;
  for (char c : tag) {
    digits += IsDigit(c) ? 1 : 0;
  }
  if (digits == 0) {
    AddFinding(At(file, key.Line), what + " has the color tag \"" + shownTag +
                                       "\" without digits: its color is 0 (black on black), "
                                       "which cannot be seen; write a number after ;C:");
    return;
  }
  // SumDigits gets the whole tag, so digits behind other text count as well. The mask keeps 16
  // bits: a result of 65543 becomes 7.
  uint32_t color = static_cast<uint32_t>(SumDigits(tag.c_str())) & kColorMask;
  bool textBehind = false;
  // Starting at 3 skips ";C:" itself. Blanks and tabs are let through, so ";C:15 " passes while
  // ";C:15 x" is reported.
  for (size_t i = 3; i < tag.size(); ++i) {
    if (!IsDigit(tag[i]) && tag[i] != ' ' && tag[i] != '\t') {
      textBehind = true;
    }
  }
  if (textBehind) {
    AddFinding(At(file, key.Line),
               what + " has text in its color tag \"" + shownTag +
                   "\": everything from ;C: on is dropped, and every digit in it counts, so the "
                   "color is " +
                   ColorWords(color) + "; end the value with ;C: and the number alone");
    return;
  }
  std::string trouble = ColorTrouble(color);
  if (!trouble.empty()) {
    AddFinding(At(file, key.Line), what + " has the color tag \"" + shownTag +
                                       "\": " + ColorWords(color) + ", which " + trouble +
                                       "; a color is 16 times the background plus the "
                                       "foreground, 0 to 255");
  }
}

void CheckNoteInValue(const CheckedFile& file, const IniKey& key, const std::string& what,
                      const std::string& value) {
  // Written as i + 1 < size() because size() is unsigned: size() - 1 would wrap for an empty
  // value.
  for (size_t i = 0; i + 1 < value.size(); ++i) {
    bool blank = value[i] == ' ' || value[i] == '\t';
    // A blank before ";C:" introduces a color tag and not a note, so it is passed over. In "Road ;
    // note" the match is at the blank at index 4, and the finding quotes the value from there on.
    if (blank && value[i + 1] == ';' && value.compare(i + 1, 3, ";C:") != 0) {
      AddFinding(At(file, key.Line),
                 what + " holds \"" + ShownCodePage(value.substr(i)) +
                     "\": the reader knows no note behind a value, so it is part of the text "
                     "and shows on the status line; put the note on a line of its own");
      return;
    }
  }
}

}  // namespace tolvane::query
