// The status line of -check: for each place, the line that tolvane would draw with it, its width
// and where it starts and ends with the CenterMode and XCenter in force, against the width of
// the screen.
#include <initializer_list>
#include <string>
#include <vector>

#include "config/color_tag.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "display/status_line.h"
#include "query/check_context.h"

namespace tolvane::query {

namespace {

constexpr uint32_t kPlaceReadCapacity = 199;
constexpr size_t kLineMost = kLineCapacity - 1;

// The place that a search answering with this key gives, tag split off, as tolvane reads it.
std::string PlaceOf(const std::string& key) {
  char place[kPlaceReadCapacity];
  ReadSettingText(kCitySection, key.c_str(), "", place, kPlaceReadCapacity);
  SplitColorTag(place);
  return place;
}

// The first column of a line of that length, as the status line places it (in wrapping 32-bit
// arithmetic, then cut to the 16 bits of a cell position).
int32_t StartColumn(int32_t length) {
  int64_t column = static_cast<int64_t>(settings.XCenter) - length / 2;
  if (settings.CenterMode == 1) {
    column = settings.XCenter;
  } else if (settings.CenterMode == 3) {
    column = static_cast<int64_t>(settings.XCenter) - length;
  }
  return static_cast<int16_t>(static_cast<uint32_t>(column) & 0xFFFFU);
}

std::string Placement() {
  std::string mode = settings.CenterMode == 1   ? "starting at"
                     : settings.CenterMode == 3 ? "ending before"
                                                : "centered on";
  return "CenterMode " + std::to_string(settings.CenterMode) + ": " + mode + " XCenter " +
         std::to_string(settings.XCenter);
}

// What is wrong with a line of length cells drawn from start, or empty.
std::string Trouble(int32_t start, int32_t length, int columns) {
  int32_t end = start + length - 1;
  std::string span = "from column " + std::to_string(start) + " to " + std::to_string(end) + " (" +
                     Placement() + ")";
  if (start < 0) {
    return span + ": it starts left of the screen, so the console draws none of it";
  }
  if (start >= columns) {
    return span + ": it starts past the " + std::to_string(columns) +
           " columns of the screen, so the console draws none of it";
  }
  if (end >= columns) {
    int32_t lastRow = kStatusRow + end / columns;
    std::string rows = "row " + std::to_string(kStatusRow + 1);
    if (lastRow == kStatusRow + 2) {
      rows = "rows " + std::to_string(kStatusRow + 1) + " and " + std::to_string(lastRow);
    } else if (lastRow > kStatusRow + 2) {
      rows = "rows " + std::to_string(kStatusRow + 1) + " to " + std::to_string(lastRow);
    }
    return span + ": it runs past the " + std::to_string(columns) + " columns and wraps onto " +
           rows + ", over the child's screen";
  }
  return std::string();
}

// The parts of a line one after the other, cut as the status line's buffer cuts it.
std::string Line(std::initializer_list<const char*> parts) {
  std::string line;
  for (const char* part : parts) {
    line += part;
  }
  return line.size() > kLineMost ? line.substr(0, kLineMost) : line;
}

// The parts of a finding one after the other.
std::string Text(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) {
    text += part;
  }
  return text;
}

}  // namespace

void CheckStatusLine(const CheckContext& context) {
  int columns = context.Columns;
  std::string fix = "; shorten the place, the margins or the divider, or move XCenter";
  for (const PlaceEntry& entry : PlacesInForce(context)) {
    if (!EverAnswers(context, entry)) {
      continue;  // reported as such by the place table's check
    }
    std::string place = PlaceOf(entry.Key->Name);
    std::string raw = ReadValue(*entry.File, kCitySection, entry.Key->Name, 4096);
    std::string alone = Line({settings.MarginL, place.c_str(), settings.MarginR});
    std::string pair =
        Line({settings.MarginL, place.c_str(), settings.Divider, place.c_str(), settings.MarginR});
    std::string note;
    if (raw.size() >= kPlaceReadCapacity) {
      note = Text({" (the place is ", std::to_string(raw.size()), " characters, tolvane reads ",
                   std::to_string(kPlaceReadCapacity - 1), ")"});
    }
    auto aloneLength = static_cast<int32_t>(alone.size());
    auto pairLength = static_cast<int32_t>(pair.size());
    std::string trouble = Trouble(StartColumn(aloneLength), aloneLength, columns);
    std::string what = Text({"[City] ", Shown(*entry.File, entry.Key->Name), ": the status line"});
    if (!trouble.empty()) {
      AddFinding(At(*entry.File, entry.Key->Line),
                 Text({what, " with this place and the margins is ", std::to_string(aloneLength),
                       " wide", note, ", ", trouble, fix}));
      continue;
    }
    trouble = Trouble(StartColumn(pairLength), pairLength, columns);
    if (!trouble.empty()) {
      AddFinding(At(*entry.File, entry.Key->Line),
                 Text({what, " with this place on rows 2 and 3, the divider and the margins is ",
                       std::to_string(pairLength), " wide", note, ", ", trouble, fix}));
    }
  }
  if (settings.XCenter < 0 || settings.XCenter >= columns) {
    const IniKey* line = nullptr;
    const CheckedFile* file = nullptr;
    for (const CheckedFile* candidate : {&context.Main, &context.Additional}) {
      const IniKey* found =
          candidate->Named ? FirstKey(*candidate, kAppSection, "XCenter") : nullptr;
      if (found != nullptr && !found->Value.empty() && line == nullptr) {
        line = found;
        file = candidate;
      }
    }
    if (line != nullptr) {
      AddFinding(At(*file, line->Line),
                 KeyText(*file, *line) + ": XCenter " + std::to_string(settings.XCenter) +
                     " lies outside the " + std::to_string(columns) +
                     " columns of the screen, so the status line is placed by a column that is "
                     "not on it; write a column from 0 to " +
                     std::to_string(columns - 1));
    }
  }
}

}  // namespace tolvane::query
