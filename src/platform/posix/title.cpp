/*
 * Filters a title character by character for sending to a terminal, and copies one into a fixed
 * buffer without splitting a character. SequenceLength decides for CleanTitle how many bytes
 * belong together. CopyTitle does no filtering; it looks only at continuation bytes to find its
 * cut.
 */
#include "platform/posix/title.h"

#include "common/text.h"

namespace tolvane::posix {

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t SequenceLength(const std::string& text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = 0;
  uint32_t minimum = 0;
  uint32_t cp = 0;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    cp = lead & 0x1f;
    minimum = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    cp = lead & 0x0f;
    minimum = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    cp = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xc0) != 0x80) {
      return 0;
    }
    // Each continuation byte adds six bits: C3 A9 starts with 3, and (3 << 6) | 0x29 gives 0xE9.
    cp = (cp << 6) | (c & 0x3f);
  }
  // Rejects overlong forms, such as E0 80 80, which decodes to 0 and is below 0x800, and
  // surrogates, such as ED A0 80, which gives 0xD800.
  if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string CleanTitle(const std::string& title, bool utf8Terminal) {
  std::string clean;
  for (size_t i = 0; i < title.size();) {
    unsigned char c = static_cast<unsigned char>(title[i]);
    size_t length = SequenceLength(title, i);
    if (length == 0) {
      clean.push_back('?');
      // Skips one byte only, so a good character behind a bad lead survives: C3 41 becomes "?A".
      ++i;
      continue;
    }
    if (length == 1) {
      if (c >= 0x20 && c != 0x7f) {
        clean.push_back(static_cast<char>(c));
      }
    } else if (length == 2 && c == 0xc2 && static_cast<unsigned char>(title[i + 1]) < 0xa0) {
      // U+0080-U+009F: the C1 controls
    } else if (utf8Terminal) {
      clean.append(title, i, length);
    } else {
      clean.push_back('?');
    }
    i += length;
  }
  return clean;
}

void AppendTitleSequence(const std::string& title, bool utf8Terminal, std::string* out) {
  // The cleaned text holds no ESC or BEL, so the title cannot end the sequence early.
  out->append("\x1b]2;");
  out->append(CleanTitle(title, utf8Terminal));
  out->push_back('\a');
}

uint32_t CopyTitle(const std::string& title, char* buffer, uint32_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  size_t length = title.size() < capacity - 1 ? title.size() : capacity - 1;
  if (length < title.size()) {
    // step back over continuation bytes to the start of the character that would be cut
    size_t cut = length;
    // With 61 C3 A9 and capacity 3, length is 2 and title[2] is a continuation byte, so cut moves
    // to 1 and just 61 is kept.
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xc0) == 0x80) {
      --cut;
    }
    length = cut;
  }
  return CopyText(buffer, capacity, title.c_str(), static_cast<uint32_t>(length));
}

void TitleKeeper::Track(const StreamTracker& tracker) {
  // The count is compared, not the text, so the title is copied only when the count has moved.
  if (tracker.TitleCount() != seen_) {
    seen_ = tracker.TitleCount();
    current_ = tracker.Title();
  }
}

}  // namespace tolvane::posix
