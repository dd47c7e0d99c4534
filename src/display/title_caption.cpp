#include "display/title_caption.h"

#include <cstring>

#include "common/text.h"
#include "config/settings.h"
#include "platform/console.h"

namespace tolvane {

namespace {

char currentTitle[kTitleCapacity];
char newTitle[kTitleCapacity];

void ReadTitle() {
  currentTitle[0] = '\0';
  platform::GetScreenTitle(currentTitle, kTitleCapacity);
  currentTitle[kTitleCapacity - 1] = '\0';
}

bool EndsWith(const char* text, const char* tail) {
  size_t textLength = std::strlen(text);
  size_t tailLength = std::strlen(tail);
  return tailLength <= textLength &&
         std::memcmp(text + textLength - tailLength, tail, tailLength) == 0;
}

// The caption in front of the title; what does not fit is cut off the title's end.
void PutInFront() {
  ReadTitle();
  if (FindText(currentTitle, settings.Caption) == 0) {
    return;
  }
  CopyText(newTitle, settings.Caption);
  AppendText(newTitle, currentTitle);
  platform::SetScreenTitle(newTitle);
}

// The caption behind the title; what does not fit is cut off the title's end, so that the
// caption always stands whole at the end and the next refresh leaves it alone.
void PutBehind() {
  ReadTitle();
  if (EndsWith(currentTitle, settings.Caption)) {
    return;
  }
  uint32_t captionLength = TextLength(settings.Caption, kTitleCapacity - 1);
  CopyText(newTitle, currentTitle, kTitleCapacity - 1 - captionLength);
  AppendText(newTitle, settings.Caption);
  platform::SetScreenTitle(newTitle);
}

}  // namespace

void UpdateTitle() {
  switch (settings.CaptionMode) {
    case 1:
      PutInFront();
      break;
    case 2:
      platform::SetScreenTitle(settings.Caption);
      break;
    case 3:
      PutBehind();
      break;
    default:
      break;
  }
}

}  // namespace tolvane
