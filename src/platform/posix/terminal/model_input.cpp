#include "platform/posix/terminal/model_input.h"

#include <cstring>

namespace tolvane::posix {

bool ModelTakesControl(unsigned char c) { return c >= 0x08 && c <= 0x0f; }

void LibraryControl(LibraryText* text, unsigned char c) {
  if (c == 0x0e) {
    text->Gl = 1;  // SO
  } else if (c == 0x0f) {
    text->Gl = 0;  // SI
  }
}

void LibraryEscape(LibraryText* text, const char* intermediates, uint8_t count,
                   unsigned char final) {
  if (count == 0) {
    if (final == 'c') {
      bool protect = text->ProtectMaybe;
      *text = LibraryText{};  // RIS
      text->ProtectMaybe = protect;
    } else if (final == 'n' || final == 'o') {
      text->Gl = final == 'n' ? 2 : 3;  // LS2, LS3
    }
    return;
  }
  // A designation: ESC ( ) * + for G0 to G3, ESC - . / for a 96-character set in G1 to G3. Only
  // ESC ( B and its like make a set ASCII again; the library leaves a set that it does not know as
  // it was, which the record takes for "may be another".
  const char* designators = "()*+-./";
  const char* found = std::strchr(designators, intermediates[0]);
  if (found == nullptr || intermediates[0] == '\0') {
    return;
  }
  auto index = static_cast<int>(found - designators);
  int set = index < 4 ? index : index - 3;
  auto bit = static_cast<uint8_t>(1u << set);
  if (index < 4 && count == 1 && final == 'B') {
    text->OtherSets = static_cast<uint8_t>(text->OtherSets & ~bit);
  } else {
    text->OtherSets = static_cast<uint8_t>(text->OtherSets | bit);
  }
}

// SM and RM (insert and newline mode), DECSET and DECRST (origin mode, autowrap), DECSTBM and
// DECSCA matter. The library gets each mode of these in a sequence of its own (libvterm 0.1.4
// acts on the first one named only: StreamTracker::EachMode), and what follows a ':' in a
// parameter names none; the record takes a mode for "may be on" when any mode of a set is it.
// Only a DECSTBM without parameters certainly gives the whole screen.
void LibraryCsi(LibraryText* text, const ModelCsi& csi) {
  if (csi.Length < 3) {
    return;
  }
  auto final = static_cast<unsigned char>(csi.Bytes[csi.Length - 1]);
  auto marker = static_cast<unsigned char>(csi.Bytes[2]);
  bool isPrivate = marker >= '<' && marker <= '?';
  if (final == 'r') {
    text->RegionMaybe = csi.Length != 3;
    return;
  }
  if (final == 'q' && csi.Length >= 4 && csi.Bytes[csi.Length - 2] == '"') {
    // DECSCA: only none, 0 and 2 certainly leave characters unprotected. Once on, it stays "may".
    bool off = csi.Length == 4 || (csi.Length == 5 && (csi.Bytes[2] == '0' || csi.Bytes[2] == '2'));
    text->ProtectMaybe = text->ProtectMaybe || !off;
    return;
  }
  if ((final != 'h' && final != 'l') || (isPrivate && marker != '?')) {
    return;
  }
  bool intermediates = false;
  bool anyInsert = false;
  bool anyOrigin = false;
  bool anyNewline = false;
  bool anyWrap = false;
  uint32_t value = 0;
  bool digits = false;
  auto endMode = [&]() {
    uint32_t mode = digits ? value : 0;
    anyInsert = anyInsert || mode == 4;
    anyOrigin = anyOrigin || mode == 6;
    anyNewline = anyNewline || mode == 20;
    anyWrap = anyWrap || mode == 7;
    value = 0;
    digits = false;
  };
  bool sub = false;
  for (uint8_t i = isPrivate ? 3 : 2; i + 1 < csi.Length; ++i) {
    auto c = static_cast<unsigned char>(csi.Bytes[i]);
    if (c >= '0' && c <= '9') {
      if (!sub) {
        value = value * 10 + (c - '0');
        digits = true;
      }
    } else if (c == ';') {
      endMode();
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else {
      intermediates = true;
    }
  }
  endMode();
  if (isPrivate) {
    if (final == 'h' && anyOrigin) {
      text->OriginMaybe = true;
    } else if (final == 'l' && !intermediates && anyOrigin) {
      text->OriginMaybe = false;
    }
    if (final == 'l' && anyWrap) {
      text->NoWrapMaybe = true;
    } else if (final == 'h' && !intermediates && anyWrap) {
      text->NoWrapMaybe = false;
    }
    return;
  }
  if (final == 'h' && anyInsert) {
    text->InsertMaybe = true;
  } else if (final == 'l' && !intermediates && anyInsert) {
    text->InsertMaybe = false;
  }
  if (final == 'h' && anyNewline) {
    text->NewlineMaybe = true;
  } else if (final == 'l' && !intermediates && anyNewline) {
    text->NewlineMaybe = false;
  }
}

EscapeForModel ClassifyEscape(const char* intermediates, uint8_t count, unsigned char final) {
  if (count == 0) {
    // ST with no string open ends nothing (the strings themselves never reach the model).
    return final == '\\' ? EscapeForModel::kLeaveOut : EscapeForModel::kWrite;
  }
  if (count == 1 && intermediates[0] == '#' && final >= '3' && final <= '6') {
    return EscapeForModel::kLineSize;
  }
  // libvterm 0.1.4: it takes ESC [, ESC ], ESC P and the other string openers for a control
  // sequence or a string even behind intermediates; the terminal ends the escape sequence there.
  if (final == '[' || final == ']' || final == 'P' || final == 'X' || final == '^' ||
      final == '_') {
    return EscapeForModel::kLeaveOut;
  }
  return EscapeForModel::kWrite;
}

CsiForModel ClassifyCsi(char privateMarker, uint8_t intermediateCount, unsigned char final) {
  if (final != 'b') {
    return CsiForModel::kWrite;
  }
  // libvterm 0.1.4 repeats (REP) the character written last with no check of its width: a wide
  // one that reaches the row's last column is written past the row's end (a crash), a combining
  // mark alone, of width 0, never moves the cursor on (a hang). The model repeats the character
  // itself (ScreenModel::Repeat), and no other sequence ending in 'b' reaches the library.
  return privateMarker == 0 && intermediateCount == 0 ? CsiForModel::kRepeat
                                                      : CsiForModel::kLeaveOut;
}

uint8_t CharacterForModel(const char* bytes, uint8_t length, char* out) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  auto second = static_cast<unsigned char>(length > 1 ? bytes[1] : 0);
  bool invalid = length < 2 || length > 4 || (lead == 0xe0 && second < 0xa0) ||
                 (lead == 0xed && second >= 0xa0) || (lead == 0xf0 && second < 0x90) ||
                 (lead == 0xf4 && second >= 0x90);
  if (invalid) {
    std::memcpy(out, kReplacement, kReplacementLength);
    return kReplacementLength;
  }
  // libvterm 0.1.4: it gives a C1 code point (U+0080 to U+009F) the width -1, so that the cursor
  // moves left, past column 0 at the left edge (an erase or insert mode there crashed it, a REP
  // never ended). The terminal shows no cell for it either way; the model shows U+00A0.
  if (lead == 0xc2 && second < 0xa0) {
    out[0] = '\xc2';
    out[1] = '\xa0';
    return 2;
  }
  // libvterm 0.1.4: it joins U+302A to U+302F, U+3099 and U+309A, combining marks, to the
  // character before them and adds two cells to its width for each, until the character is wider
  // than its row (written past the row's end, a crash). The terminal shows them in no cell of
  // their own; the model leaves them out.
  if (lead == 0xe3) {
    auto third = static_cast<unsigned char>(bytes[2]);
    if ((second == 0x80 && third >= 0xaa && third <= 0xaf) ||
        (second == 0x82 && (third == 0x99 || third == 0x9a))) {
      return 0;
    }
  }
  return kCharacterAsItIs;
}

bool CsiColorsWhole(ModelCsi* csi) {
  if (std::memchr(csi->Bytes + 2, '8', csi->Length - 2u) == nullptr) {
    return true;  // (no 38 or 48: the most of any)
  }
  // Where each parameter begins, and its value (-1: none given); ':' separates as ';' does.
  constexpr int kMost = kCsiMaxSeparators + 1;
  uint8_t starts[kMost];
  int32_t values[kMost];
  int count = 0;
  uint8_t end = csi->Length - 1;  // the final byte
  for (uint8_t i = 2; i <= end && count < kMost;) {
    starts[count] = i;
    int32_t value = -1;
    while (i < end && csi->Bytes[i] >= '0' && csi->Bytes[i] <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (csi->Bytes[i] - '0');
      ++i;
    }
    values[count++] = value;
    if (i < end && (csi->Bytes[i] == ';' || csi->Bytes[i] == ':')) {
      ++i;
      continue;
    }
    break;
  }
  for (int k = 0; k < count; ++k) {
    if (values[k] != 38 && values[k] != 48) {
      continue;
    }
    int after = count - k - 1;  // the parameters behind it
    int palette = after >= 1 ? values[k + 1] : -1;
    int needed = palette == 5 ? 2 : palette == 2 ? 4 : 1;
    if (after >= needed) {
      k += palette == 5 ? 2 : palette == 2 ? 4 : 1;  // (as libvterm steps over them)
      continue;
    }
    if (k == 0) {
      return false;
    }
    // The sequence ends before this color (and the separator in front of it).
    csi->Length = static_cast<uint8_t>(starts[k] - 1);
    csi->Bytes[csi->Length++] = 'm';
    csi->Clean = false;
    return true;
  }
  return true;
}

void CsiRewriteValue(ModelCsi* csi) {
  csi->Clean = false;
  char digits[8];
  int n = 0;
  for (uint32_t v = csi->Value; n == 0 || v > 0; v /= 10) {
    digits[n++] = static_cast<char>('0' + v % 10);
  }
  csi->Length = csi->ValueAt;
  while (n > 0) {
    CsiAppend(csi, digits[--n]);
  }
}

}  // namespace tolvane::posix
