#include "display/status_line.h"

#include "common/text.h"
#include "config/settings.h"
#include "display/console_screen.h"
#include "display/node_capture.h"
#include "platform/console.h"

namespace tolvane {

namespace {

char lineText[kLineCapacity];
Attribute lineColors[kLineCapacity];
char firstPlace[kPlaceCapacity];
char secondPlace[kPlaceCapacity];
Attribute firstColor;
Attribute secondColor;
CellPos drawPosition;
int32_t previousLength = 0;
bool firstDrawing = true;
EraseCell eraseCell = {'\0', 0};
char eraseChars[kEraseRunLength];
Attribute eraseAttrs[kEraseRunLength];

// Appends text to the line, as much as fits, and gives each appended character the color.
void AppendRun(uint32_t* length, const char* text, Attribute color) {
  uint32_t start = *length;
  *length = AppendText(lineText, text);
  for (uint32_t i = start; i < *length; ++i) {
    lineColors[i] = color;
  }
}

CellPos At(int32_t column) { return CellPos{static_cast<int16_t>(column), kStatusRow}; }

// Blanks count cells from column on with the erase run, attributes first, 80 cells at a time.
void Blank(int32_t column, int32_t count) {
  uint32_t done = 0;
  while (count > 0) {
    uint32_t n = count < static_cast<int32_t>(kEraseRunLength) ? static_cast<uint32_t>(count)
                                                               : kEraseRunLength;
    platform::WriteScreenAttributes(consoleScreen, eraseAttrs, n, At(column), &done);
    platform::WriteScreenCharacters(consoleScreen, eraseChars, n, At(column), &done);
    column += static_cast<int32_t>(n);
    count -= static_cast<int32_t>(n);
  }
}

// At the first drawing: the cell under the start of the line becomes the erase cell.
void CaptureEraseCell(uint32_t length) {
  if (length > 0) {
    uint32_t read = 0;
    platform::ReadScreenAttributes(consoleScreen, &eraseCell.Attr, 1, drawPosition, &read);
    platform::ReadScreenCharacters(consoleScreen, &eraseCell.Char, 1, drawPosition, &read);
  }
  for (uint32_t i = 0; i < kEraseRunLength; ++i) {
    eraseChars[i] = eraseCell.Char;
    eraseAttrs[i] = eraseCell.Attr;
  }
}

}  // namespace

void ResetStatusLine() {
  previousLength = 0;
  firstDrawing = true;
  eraseCell = EraseCell{'\0', 0};
  for (uint32_t i = 0; i < kEraseRunLength; ++i) {
    eraseChars[i] = '\0';
    eraseAttrs[i] = 0;
  }
}

EraseCell CurrentEraseCell() { return eraseCell; }

void DrawStatusLine() {
  if (!CaptureNode(kFirstNodeRow, firstPlace, &firstColor)) {
    return;
  }
  uint32_t length = 0;
  lineText[0] = '\0';
  AppendRun(&length, settings.MarginL, settings.MarginLColor);
  AppendRun(&length, firstPlace, firstColor);
  if (CaptureNode(kSecondNodeRow, secondPlace, &secondColor)) {
    AppendRun(&length, settings.Divider, firstColor);
    AppendRun(&length, secondPlace, secondColor);
  }
  AppendRun(&length, settings.MarginR, settings.MarginRColor);
  auto len = static_cast<int32_t>(length);

  // In 32-bit arithmetic that wraps: only the low 16 bits make the column, and an XCenter near
  // the end of its range must not overflow.
  auto before = [](int32_t center, int32_t count) {
    return static_cast<int32_t>(static_cast<uint32_t>(center) - static_cast<uint32_t>(count));
  };
  int32_t column = before(settings.XCenter, len / 2);
  if (settings.CenterMode == 1) {
    column = settings.XCenter;
  } else if (settings.CenterMode == 3) {
    column = before(settings.XCenter, len);
  }
  drawPosition = At(column);
  column = drawPosition.X;

  if (firstDrawing) {
    CaptureEraseCell(length);
    previousLength = len;
    firstDrawing = false;
  }

  int32_t diff = previousLength - len;
  if (diff > 0) {
    if (settings.CenterMode == 1) {
      Blank(column + len, diff);
    } else if (settings.CenterMode == 3) {
      Blank(column - diff, diff);
    } else {
      int32_t half = (diff + 1) / 2;
      Blank(column - half, half);
      Blank(column + len, half);
    }
  }

  uint32_t written = 0;
  platform::WriteScreenAttributes(consoleScreen, lineColors, length, drawPosition, &written);
  platform::WriteScreenCharacters(consoleScreen, lineText, length, drawPosition, &written);
  previousLength = len;
}

}  // namespace tolvane
