// The values of [App's] in force: numbers that read otherwise than they look, numbers that the
// program cuts or replaces, colors that cannot be seen, tags and notes in the texts.
#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "query/check_context.h"
#include "query/read_log.h"
#include "query/value_check.h"

namespace tolvane::query {

namespace {

// What the reader's number rules make of a value: blanks, one sign, a lower-case 0x, 0o or 0b,
// then the digits of that base up to the first other character, modulo 2^32.
struct NumberReading {
  bool UpperPrefix;  // 0X, 0O or 0B: the number 0 and text
  bool NoDigits;     // no digit where the number begins: 0
  bool Wraps;        // more than 32 bits
  std::string Rest;  // what follows the digits
};

// Works on the spelling alone and does not return the number; CheckNumber takes that from the read
// log. "0x1F;a" stops at the semicolon with Rest ";a", and "0b12" stops at the 2, which is no
// binary digit, with Rest "2".
NumberReading ReadNumber(const std::string& text) {
  NumberReading reading{false, false, false, std::string()};
  size_t p = 0;
  while (p < text.size() && static_cast<unsigned char>(text[p]) <= ' ') {
    ++p;
  }
  // The sign is skipped and not kept, since it changes none of the four results. A blank after it
  // is no digit, so "- 5" sets NoDigits.
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    ++p;
  }
  uint64_t base = 10;
  // A prefix needs both characters. After a lower-case one the digits must still follow, so "0x"
  // alone sets NoDigits. An upper-case one is not skipped: the 0 counts as a decimal digit and the
  // letter ends the number, so "0X1F" leaves Rest "X1F".
  if (p + 1 < text.size() && text[p] == '0') {
    char marker = text[p + 1];
    if (marker == 'x' || marker == 'o' || marker == 'b') {
      base = marker == 'x' ? 16 : (marker == 'o' ? 8 : 2);
      p += 2;
    } else if (marker == 'X' || marker == 'O' || marker == 'B') {
      reading.UpperPrefix = true;
    }
  }
  uint64_t total = 0;
  size_t digits = 0;
  for (; p < text.size(); ++p) {
    char c = text[p];
    // 99 is above every base, so a character that is neither digit nor letter ends the number at
    // the test below.
    uint64_t digit = 99;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(static_cast<unsigned char>(c)) - '0';
    } else if (c >= 'a' && c <= 'z') {
      digit = static_cast<uint64_t>(static_cast<unsigned char>(c)) - 'a' + 10;
    } else if (c >= 'A' && c <= 'Z') {
      digit = static_cast<uint64_t>(static_cast<unsigned char>(c)) - 'A' + 10;
    }
    if (digit >= base) {
      break;
    }
    // Cutting to 32 bits after each digit keeps the 64-bit product from overflowing, however long
    // the text is. Wraps has to be noted before the cut: 4294967296 exceeds the limit at its last
    // digit and is then cut to 0.
    total = total * base + digit;
    reading.Wraps = reading.Wraps || total > 0xFFFFFFFFULL;
    total &= 0xFFFFFFFFULL;
    ++digits;
  }
  reading.NoDigits = digits == 0;
  reading.Rest = text.substr(p);
  return reading;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    text += (text.empty() ? "" : "; ") + part;
  }
  return text;
}

// What the program does with the number of a key, as parts of one finding, and the fix.
void Consequences(const CheckContext& context, const std::string& key, int32_t read,
                  std::vector<std::string>* parts, std::string* fix) {
  // Keys without a branch here, such as XCenter and CenterMode, are checked for their spelling
  // only.
  if (key == "RefreshTime" && read < 100) {
    parts->push_back(std::to_string(read) + " is below 100, so tolvane waits 500 ms");
    *fix = "write 100 or more";
  } else if (key == "Color") {
    // Only the low 16 bits are judged: 65550 is 0x1000E and becomes color 14.
    uint32_t color = static_cast<uint32_t>(read) & 0xFFFFU;
    bool cut = static_cast<uint32_t>(read) > 0xFFFFU;
    std::string trouble = ColorTrouble(color);
    // A cut number that still gives a usable color is reported without advice; when the color has
    // a trouble, the branch below names the cut and the trouble in one part.
    if (cut && trouble.empty()) {
      parts->push_back("tolvane keeps its low 16 bits, " + ColorWords(color));
    }
    if (!trouble.empty()) {
      parts->push_back(std::string(cut ? "tolvane keeps its low 16 bits, " : "tolvane uses ") +
                       ColorWords(color) + ", which " + trouble);
      *fix =
          "write 16 times the background plus the foreground, 0 to 255 (14 is yellow on "
          "black)";
    }
  } else if (key == "DispHdrNodeX") {
    // The same cut as in the capture, with the sign kept. This test stands apart from the range
    // tests below, so one number can add two parts: on 80 columns, 65616 is reported as cut to
    // column 80 and also as past the screen.
    auto column = static_cast<int16_t>(static_cast<uint32_t>(read) & 0xFFFFU);
    if (static_cast<uint32_t>(read) > 0xFFFFU) {
      parts->push_back("tolvane keeps its low 16 bits, column " + std::to_string(column));
    }
    if (column < 0) {
      parts->push_back("column " + std::to_string(column) +
                       " is left of the screen: the capture reads nothing and no status line "
                       "is drawn");
      *fix = "write the column where the child shows its addresses (tolvane-query -probe finds it)";
    } else if (column >= context.Columns) {
      parts->push_back("column " + std::to_string(column) + " is past the " +
                       std::to_string(context.Columns) +
                       " columns of the screen: the capture reads nothing and no status line is "
                       "drawn");
      *fix = "write the column where the child shows its addresses (tolvane-query -probe finds it)";
    } else if (column + 16 > context.Columns) {
      parts->push_back("the 16 cells read from column " + std::to_string(column) +
                       " run past the end of the row into the next one");
      *fix = "write the column where the child shows its addresses (tolvane-query -probe finds it)";
    }
  }
}

// Joins two sources: ReadValue gives the spelling, and the read log gives the number that the
// settings were loaded with. The log must therefore still hold the reads of that load. A default
// or an empty value gives no finding.
void CheckNumber(const CheckContext& context, const char* key) {
  const CheckedFile* file = nullptr;
  const IniKey* line = nullptr;
  if (!EntryInForce(context, key, &file, &line)) {
    return;
  }
  std::string text = ReadValue(*file, kAppSection, key, 30);
  if (text.empty()) {
    return;
  }
  NumberReading reading = ReadNumber(text);
  int32_t read = 0;
  SettingTry tries[kTryCapacity];
  uint32_t count = GroupTries(tries, kTryCapacity);
  SettingTry found{};
  if (FindTry(tries, count, kAppSection, key, &found)) {
    read = Answer(found).Value;
  }

  std::vector<std::string> parts;
  std::string fix;
  // The order of these branches matters, because the earlier cases leave a Rest too: "0X1F" leaves
  // "X1F" and "abc" leaves "abc". Tested first, Rest would describe both as a number with text
  // after it.
  if (reading.UpperPrefix) {
    parts.push_back(ShownCodePage(text) +
                    " reads as 0: only a lower-case 0x starts a hex number (0X, 0O and 0B read "
                    "as 0 and text)");
    std::string lower = text;
    // Only blanks and one sign can stand before the prefix, so the first 0 in the text is the one
    // of the prefix: "-0X1F" becomes "-0x1F".
    size_t zero = lower.find('0');
    if (zero != std::string::npos && zero + 1 < lower.size()) {
      lower[zero + 1] = static_cast<char>(lower[zero + 1] - 'A' + 'a');
    }
    fix = "write " + ShownCodePage(lower);
  } else if (reading.NoDigits) {
    parts.push_back(ShownCodePage(text) + " is no number: it reads as 0");
    fix = "write a decimal number, or hex with 0x";
  } else if (!reading.Rest.empty()) {
    parts.push_back("the text after the number, \"" + ShownCodePage(reading.Rest) +
                    "\", is ignored: it reads as " + std::to_string(read));
    // A semicolon suggests a note behind the value, as in "500 ; slow", so the advice is to move
    // the note.
    fix = reading.Rest.find(';') != std::string::npos ? "a note must stand on a line of its own"
                                                      : "write the number alone";
  }
  // Outside the chain above, since a number can be too large and have text after it. Both parts
  // are then shown, but the advice to write a smaller number replaces the earlier one.
  if (reading.Wraps) {
    parts.push_back(ShownCodePage(text) + " does not fit 32 bits and reads as " +
                    std::to_string(read));
    fix = "write a smaller number";
  }
  std::string consequenceFix;
  Consequences(context, key, read, &parts, &consequenceFix);
  // Advice about the spelling goes first: until the text reads as meant, advice about the
  // resulting number would miss the cause.
  if (fix.empty()) {
    fix = consequenceFix;
  }
  if (parts.empty()) {
    return;
  }
  AddFinding(At(*file, line->Line), KeyText(*file, *line) + ": " + Joined(parts) +
                                        (fix.empty() ? std::string() : "; " + fix));
}

// With tagged set, a color tag is legal in the value and CheckColorTag judges it; otherwise a
// ";C:" is itself the finding. Both kinds then go through the check for notes.
void CheckText(const CheckContext& context, const char* key, bool tagged) {
  const CheckedFile* file = nullptr;
  const IniKey* line = nullptr;
  if (!EntryInForce(context, key, &file, &line)) {
    return;
  }
  std::string value = ReadValue(*file, kAppSection, key, kMarginCapacity);
  if (tagged) {
    CheckColorTag(*file, *line, key, value);
  } else if (value.find(";C:") != std::string::npos) {
    AddFinding(
        At(*file, line->Line),
        std::string(key) + " holds ;C:, which is no color tag there: it shows as text; remove it");
  }
  CheckNoteInValue(*file, *line, key, value);
}

}  // namespace

// Needs the settings loaded and their reads still in the log, because each check asks EntryInForce
// for the line to report.
void CheckAppValues(const CheckContext& context) {
  for (const char* key : {"RefreshTime", "DispHdrNodeX", "Color", "XCenter", "CenterMode"}) {
    CheckNumber(context, key);
  }
  // Without a caption the mode has no effect here, so CaptionMode is checked only when Caption is
  // set.
  if (settings.Caption[0] != '\0') {
    CheckNumber(context, "CaptionMode");
    const CheckedFile* file = nullptr;
    const IniKey* line = nullptr;
    // The finding goes to the CaptionMode line when that line is in force, else to the Caption
    // line, as a default has no line of its own. "CaptionMode=0X2" gives two findings: one for the
    // spelling, one for the resulting 0.
    if (settings.CaptionMode < 1 || settings.CaptionMode > 3) {
      if (EntryInForce(context, "CaptionMode", &file, &line)) {
        AddFinding(At(*file, line->Line),
                   KeyText(*file, *line) +
                       ": the caption is shown only with 1 (before the title), 2 (the whole "
                       "title) or 3 (after it), so Caption is never shown; write 1, 2 or 3");
      } else if (EntryInForce(context, "Caption", &file, &line)) {
        AddFinding(At(*file, line->Line),
                   "Caption is set but CaptionMode is not, so the caption is never shown; add "
                   "CaptionMode=1 (before the title), 2 (the whole title) or 3 (after it)");
      }
    }
  }
  CheckText(context, "MarginL", true);
  CheckText(context, "MarginR", true);
  CheckText(context, "Divider", false);
  CheckText(context, "Caption", false);
}

}  // namespace tolvane::query
