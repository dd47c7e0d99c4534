#include "platform/posix/terminal/title.h"

#include "common/text.h"

namespace tolvane::posix {

namespace {

// Length of the valid UTF-8 sequence at text[i] (of size bytes), or 0 when the bytes there are
// not one.
size_t SequenceLength(const char* text, size_t size, size_t i) {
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
  if (i + length > size) {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xc0) != 0x80) {
      return 0;
    }
    cp = (cp << 6) | (c & 0x3f);
  }
  if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
    return 0;
  }
  return length;
}

}  // namespace

uint32_t CleanTitle(const char* title, bool utf8Terminal, char* buffer, uint32_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  buffer[0] = '\0';
  size_t size = TextLength(title);
  uint32_t stored = 0;
  for (size_t i = 0; i < size;) {
    unsigned char c = static_cast<unsigned char>(title[i]);
    size_t length = SequenceLength(title, size, i);
    const char* piece = nullptr;
    uint32_t pieceLength = 1;
    if (length == 0 || (length > 1 && !utf8Terminal)) {
      piece = "?";
    } else if (length == 1) {
      piece = c >= 0x20 && c != 0x7f ? title + i : nullptr;
    } else if (length == 2 && c == 0xc2 && static_cast<unsigned char>(title[i + 1]) < 0xa0) {
      piece = nullptr;  // U+0080-U+009F: the C1 controls
    } else {
      piece = title + i;
      pieceLength = static_cast<uint32_t>(length);
    }
    i += length == 0 ? 1 : length;
    if (piece == nullptr) {
      continue;
    }
    if (stored + pieceLength >= capacity) {
      break;  // a character that does not fit whole is left out, with all after it
    }
    stored += CopyText(buffer + stored, capacity - stored, piece, pieceLength);
  }
  return stored;
}

void AppendTitleSequence(const std::string& title, bool utf8Terminal, std::string* out) {
  constexpr uint32_t kCleanCapacity = 4352;  // more than the longest title the tracker keeps
  char clean[kCleanCapacity];
  CleanTitle(title.c_str(), utf8Terminal, clean, sizeof clean);
  out->append("\x1b]2;");
  out->append(clean);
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
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xc0) == 0x80) {
      --cut;
    }
    length = cut;
  }
  return CopyText(buffer, capacity, title.c_str(), static_cast<uint32_t>(length));
}

bool TitleKeeper::Track(const StreamTracker& tracker) {
  if (tracker.TitleCount() == seen_) {
    return false;
  }
  seen_ = tracker.TitleCount();
  current_ = tracker.Title();
  ours_ = false;
  return true;
}

}  // namespace tolvane::posix
