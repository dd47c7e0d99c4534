/*
 * Puts one text on the screen, lets CaptureNode look it up, and reports each stage: the cells
 * read, the token cut from them, the keys tried, and the place and color. CaptureNode alone
 * decides the result; RefusalOf only puts a refusal into words, so its rules have to follow those
 * of the capture. The list of tries comes from the shared readLog, which ExplainAddress clears
 * before the lookup so that tries of an earlier address do not appear.
 */
#include "query/address_report.h"

#include <cstring>

#include "common/text.h"
#include "config/settings.h"
#include "display/console_screen.h"
#include "display/node_capture.h"
#include "platform/console.h"
#include "query/query_platform.h"
#include "query/read_log.h"
#include "query/report_output.h"
#include "query/settings_files.h"

namespace tolvane::query {

namespace {

constexpr uint32_t kCaptureCells = 16;
constexpr uint32_t kLabelWidth = 9;
constexpr uint32_t kKeyWidth = 18;
constexpr uint32_t kFileWidth = 12;

// The low 16 bits are taken as a signed column: 65616 gives column 80, and 65535 gives column -1.
int16_t CaptureColumn() { return static_cast<int16_t>(settings.DispHdrNodeX & 0xFFFF); }

// Why the cells give no address, by the rules of the capture; token receives what it cut out.
const char* RefusalOf(const char* cells, char* token, uint32_t capacity) {
  // The token stays empty for the first two refusals; ExplainAddress relies on that to know
  // whether there is a token to quote.
  token[0] = '\0';
  const char* digit = cells;
  while (*digit != '\0' && !(*digit >= '0' && *digit <= '9')) {
    ++digit;
  }
  if (*digit == '\0') {
    return "none: no digit among the cells read";
  }
  // The first test keeps digit[-1] inside the array when the digit is in the first cell.
  if (digit > cells && digit[-1] == '(') {
    return "none: the first digit follows '(', as in (1:234/56)";
  }
  // The token runs to the first blank: "Node 1:234/56 ok" gives "1:234/56".
  CopyText(token, capacity, digit, static_cast<uint32_t>(std::strcspn(digit, " ")));
  if (IsNodeAddress(token)) {
    return nullptr;
  }
  // Only the slash decides the wording: "1:234" has none, while "234/56" has one and gets the
  // second text.
  const char* slash = std::strchr(token, '/');
  return slash == nullptr ? "not a node address: it has no '/'"
                          : "not a node address: no ':' before its first '/'";
}

// What the two files hold for a key that did not answer, when that explains why.
void WriteMissNotes(const SettingTry& attempt) {
  const ProfileRead& main = readLog.Reads[attempt.First];
  KeyState inMain = StateIn(FileRole::kMain, main);
  bool additional = settings.AddIniFile[0] != '\0';
  if (inMain == KeyState::kEmpty) {
    Write(additional ? "  (main has it empty, so the additional file is not asked)"
                     : "  (main has it empty)");
  } else if (inMain == KeyState::kValue && additional) {
    Write("  (main has it as \", which reads as no value)");
  }
  // The additional file is judged only when one is set and this try read it, so the note never
  // speaks of a file that was not asked.
  if (additional && ReadAdditional(attempt) &&
      StateIn(FileRole::kAdditional, main) == KeyState::kEmpty) {
    Write("  (additional has it empty)");
  }
}

void WriteTry(const SettingTry& attempt) {
  const ProfileRead& answer = Answer(attempt);
  WriteLabel(2, "try", kLabelWidth);
  WriteCodePage(readLog.Reads[attempt.First].Key);
  PadFrom(TextLength(readLog.Reads[attempt.First].Key), kKeyWidth);
  if (answer.Count > 0) {
    Write(RoleName(answer.Role));
    PadFrom(TextLength(RoleName(answer.Role)), kFileWidth);
    WriteQuoted(answer.Result);
  } else {
    Write("-");
    WriteMissNotes(attempt);
  }
  Write("\n");
}

}  // namespace

void DescribeCapture() {
  WriteLabel(0, "capture", 17);
  // The 16 is written out in the text, so it has to change together with kCaptureCells.
  Write("16 cells at column ");
  WriteNumber(CaptureColumn());
  Write(" of row ");
  WriteNumber(kFirstNodeRow);
  Write(" (DispHdrNodeX)\n");
}

bool ExplainAddress(const char* screenText) {
  ClearReadLog();
  ResetLineMemory();
  ShowOnScreen(CaptureColumn(), kFirstNodeRow, screenText);

  Write("\naddress ");
  WriteQuoted(screenText);
  Write("\n");

  // Zeroed and one longer than the read, so the text ends in a null even with all 16 cells filled.
  // When nothing is read it is empty, and RefusalOf then finds no digit.
  char cells[kCaptureCells + 1] = {};
  uint32_t read = 0;
  platform::ReadScreenCharacters(consoleScreen, cells, kCaptureCells,
                                 CellPos{CaptureColumn(), kFirstNodeRow}, &read);
  WriteLabel(2, "screen", kLabelWidth);
  if (read == 0) {
    Write("nothing: column ");
    WriteNumber(CaptureColumn());
    Write(" lies outside the screen\n");
  } else {
    WriteQuoted(cells);
    Write("\n");
  }

  char place[kPlaceCapacity] = {};
  Attribute color = 0;
  bool found = CaptureNode(kFirstNodeRow, place, &color);

  char token[kCaptureCells + 1];
  const char* refusal = RefusalOf(cells, token, sizeof token);
  WriteLabel(2, "token", kLabelWidth);
  if (refusal != nullptr) {
    if (token[0] != '\0') {
      WriteQuoted(token);
      Write(" ");
    }
    Write(refusal);
    Write("\n");
  } else {
    WriteQuoted(token);
    Write(" is a node address\n");
  }

  SettingTry tries[kTryCapacity];
  uint32_t count = GroupTries(tries, kTryCapacity);
  for (uint32_t i = 0; i < count; ++i) {
    WriteTry(tries[i]);
  }
  if (readLog.Overflowed) {
    Write("  (more reads were made than the query records)\n");
  }

  WriteLabel(2, "place", kLabelWidth);
  if (found) {
    WriteQuoted(place);
    Write("\n");
    WriteLabel(2, "color", kLabelWidth);
    WriteColor(color);
    Write("\n");
  } else if (refusal != nullptr) {
    Write("none: the row gives no address, so the status line is not drawn\n");
  } else {
    Write("none: no key answers, so the status line is not drawn\n");
  }
  return found;
}

}  // namespace tolvane::query
