#include "platform/posix/terminal/stream_tracker.h"

#include <cstdint>
#include <cstring>

#include "common/text.h"

namespace tolvane::posix {

namespace {

constexpr size_t kMaxControlString = 4096;
constexpr int kMaxParameter = 99999;

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1a;
constexpr unsigned char kShiftOut = 0x0e;
constexpr unsigned char kShiftIn = 0x0f;
constexpr unsigned char kDel = 0x7f;

// A printable ASCII byte: in the ground state one whole character, with nothing else to track.
bool IsPlainText(unsigned char c) { return c >= 0x20 && c < kDel; }

// BS, HT, LF, VT, FF, CR: controls that change nothing here but the last character.
bool IsLineControl(unsigned char c) { return c >= 0x08 && c <= 0x0d; }

// The end of the run of plain text that starts at from: eight bytes at a time while no byte of
// the word lies below 20 or above 7E (the two tests of a byte range across a word), then one by
// one.
size_t PlainRunEnd(const char* data, size_t from, size_t length) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  size_t i = from;
  while (i + sizeof(uint64_t) <= length) {
    uint64_t word = 0;
    std::memcpy(&word, data + i, sizeof word);
    uint64_t below = (word - kOnes * 0x20) & ~word & kHigh;
    uint64_t above = ((word + kOnes) | word) & kHigh;
    if ((below | above) != 0) {
      break;
    }
    i += sizeof word;
  }
  while (i < length && IsPlainText(static_cast<unsigned char>(data[i]))) {
    ++i;
  }
  return i;
}

// Where the final byte of a control sequence lies whose parameters, from `from`, are digits and
// semicolons only, within what the model's form keeps as it is (kCsiMaxSeparators, kCsiMaxDigits):
// the most of any, read at once (StreamTracker::ReadPlainCsi). 0 for any other, or one that the
// chunk does not hold whole.
size_t PlainCsiEnd(const char* data, size_t from, size_t length) {
  uint8_t separators = 0;
  uint8_t digits = 0;
  for (size_t i = from; i < length; ++i) {
    auto c = static_cast<unsigned char>(data[i]);
    if (c >= '0' && c <= '9') {
      if (++digits > kCsiMaxDigits) {
        return 0;
      }
    } else if (c == ';') {
      if (++separators > kCsiMaxSeparators) {
        return 0;
      }
      digits = 0;
    } else {
      return c >= 0x40 && c < kDel ? i : 0;
    }
  }
  return 0;
}

// The length of each UTF-8 character that LeadAsItIs takes, by its lead; 0 for any other byte.
struct LeadLengths {
  uint8_t Of[256];
};

constexpr LeadLengths MakeLeadLengths() {
  LeadLengths lengths{};
  for (int c = 0; c < 256; ++c) {
    auto lead = static_cast<unsigned char>(c);
    lengths.Of[c] = !LeadAsItIs(lead) ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
  }
  return lengths;
}

constexpr LeadLengths kLeadLengths = MakeLeadLengths();

// The length of the whole UTF-8 character at `at` whose lead LeadAsItIs takes; 0 for another
// lead, or for a character that the chunk does not hold whole.
size_t WholeCharacterAsItIs(const char* data, size_t at, size_t length) {
  const auto* d = reinterpret_cast<const unsigned char*>(data) + at;
  size_t n = kLeadLengths.Of[d[0]];
  if (n == 0 || at + n > length) {
    return 0;
  }
  bool whole = (d[1] & 0xc0) == 0x80;
  if (n > 2) {
    whole = whole && (d[2] & 0xc0) == 0x80;
  }
  if (n > 3) {
    whole = whole && (d[3] & 0xc0) == 0x80;
  }
  return whole ? n : 0;
}

StreamModes DefaultModes() {
  StreamModes modes{};
  modes.AutoWrap = true;
  modes.CursorVisible = true;
  CopyText(modes.G0, "B");
  modes.ScrollTop = 1;
  modes.WholeScreenScrolls = true;
  return modes;
}

}  // namespace

StreamTracker::StreamTracker() { HardReset(); }

void StreamTracker::HardReset() {
  modes_ = DefaultModes();
  repeatLength_ = 0;
  for (SavedState& slot : saved_) {
    slot.Origin = false;
    CopyText(slot.G0, "B");
    slot.Shift = 0;
  }
  singleShift_ = false;
}

void StreamTracker::SoftReset() {
  modes_.Insert = false;
  modes_.Origin = false;
  modes_.AutoWrap = true;
  modes_.CursorVisible = true;
  CopyText(modes_.G0, "B");
  modes_.Shift = 0;
  // (libvterm 0.1.4 keeps its scroll region, from which the model's cursor counts in origin mode:
  // so does the record.)
  modes_.CursorKeys = false;
  modes_.Keypad = false;
  modes_.SavedCursorOpen = false;
  for (SavedState& slot : saved_) {
    slot.Origin = false;
    CopyText(slot.G0, "B");
    slot.Shift = 0;
  }
}

bool StreamTracker::AtGround() const {
  return state_ == State::kGround && utf8Needed_ == 0 && !singleShift_;
}

void StreamTracker::Feed(const char* data, size_t length) { Feed(data, length, nullptr); }

void StreamTracker::Feed(const char* data, size_t length, ModelInput* model) {
  model_ = model;
  chunk_ = data;
  spanBegin_ = 0;
  spanEnd_ = 0;
  unitInChunk_ = false;  // a sequence or character still open began in an earlier chunk
  chunkStartAt_ = fed_;
  for (size_t i = 0; i < length; ++i, ++fed_) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (state_ == State::kGround && utf8Needed_ == 0 &&
        (IsPlainText(c) || IsLineControl(c) || c >= 0x80 || c == kEsc)) {
      size_t last = PassOverRun(data, i, length);
      if (last > i) {
        fed_ += last - i;
        i = last;
        c = static_cast<unsigned char>(data[i]);
      }
    }
    at_ = i;
    bool wasGlyph = glyph_.Present;
    glyph_.Present = false;
    if (c >= 0x80) {
      highSinceAscii_ = true;
    }

    if (c == kCan || c == kSub) {
      if (model_ != nullptr && utf8Needed_ > 0) {
        CutCharacter();
      }
      state_ = State::kGround;
      utf8Needed_ = 0;
      continue;
    }
    if (c == kEsc) {
      if (state_ == State::kOsc) {
        OscDispatch();
      }
      if (model_ != nullptr && utf8Needed_ > 0) {
        CutCharacter();
      }
      utf8Needed_ = 0;
      EnterEscape();
      continue;
    }
    switch (state_) {
      case State::kGround:
        if (c == kDel) {
          glyph_.Present = wasGlyph;  // ignored by terminals
          // libvterm 0.1.4: a DEL inside a UTF-8 character leaves the character cut in its
          // decoder, which then puts U+FFFD where a later write happens to begin. The model
          // gets the character without it, as the terminal reads it.
          unitClean_ = unitClean_ && utf8Needed_ == 0;
        } else {
          Ground(c);
        }
        break;

      case State::kEscape:
        if (c < 0x20) {
          Control(c);
        } else if (c < 0x30) {
          intermediates_[0] = static_cast<char>(c);
          intermediateCount_ = 1;
          state_ = State::kEscapeIntermediate;
        } else if (c == '[') {
          CsiBegin(&csi_);
          privateMarker_ = 0;
          paramCount_ = 0;
          paramStarted_ = false;
          inSubParameter_ = false;
          params_[0] = 0;
          state_ = State::kCsi;
          size_t final = PlainCsiEnd(data, i + 1, length);
          if (final != 0) {
            ReadPlainCsi(data + i + 1, final - i - 1);
            fed_ += final - i;
            i = final;
            at_ = i;
            state_ = State::kGround;
            CsiDispatch(static_cast<unsigned char>(data[i]));
          }
        } else if (c == ']') {
          osc_.clear();
          state_ = State::kOsc;
        } else if (c == 'P') {
          state_ = State::kDcs;
        } else if (c == 'X' || c == '^' || c == '_') {
          state_ = State::kIgnoredString;
        } else if (c < kDel) {
          state_ = State::kGround;
          EscapeDispatch(c);
        } else if (c > kDel) {
          state_ = State::kGround;
          Ground(c);
        } else {
          unitClean_ = false;  // DEL, passed over
        }
        break;

      case State::kEscapeIntermediate:
        if (c < 0x20) {
          Control(c);
        } else if (c < 0x30) {
          if (intermediateCount_ < sizeof intermediates_ - 1) {
            intermediates_[intermediateCount_++] = static_cast<char>(c);
          } else {
            unitClean_ = false;
          }
        } else if (c < kDel) {
          state_ = State::kGround;
          EscapeDispatch(c);
        } else {
          unitClean_ = false;
        }
        break;

      case State::kCsi:
        if (c < 0x20) {
          Control(c);
        } else if (c >= '0' && c <= '9') {
          if (intermediateCount_ > 0) {
            state_ = State::kCsiIgnore;
            break;
          }
          CsiDigit(&csi_, c);
          if (!inSubParameter_) {
            if (!paramStarted_) {
              paramStarted_ = true;
              paramCount_ = paramCount_ == 0 ? 1 : paramCount_;
            }
            int& p = params_[paramCount_ - 1];
            p = p > kMaxParameter ? p : p * 10 + (c - '0');
          }
        } else if (c == ';') {
          if (intermediateCount_ > 0) {
            state_ = State::kCsiIgnore;
          } else {
            CsiSeparator(&csi_, c);
            if (paramCount_ == 0) {
              paramCount_ = 1;  // an empty first parameter
            }
            if (paramCount_ < sizeof params_ / sizeof params_[0]) {
              params_[paramCount_++] = 0;
            }
            paramStarted_ = true;
            inSubParameter_ = false;
          }
        } else if (c == ':') {
          inSubParameter_ = true;
          if (intermediateCount_ > 0) {
            CsiLeaveOut(&csi_);  // no form that the model reads as the terminal does
          }
          CsiSeparator(&csi_, c);
        } else if (c >= 0x3c && c <= 0x3f) {
          if (paramCount_ == 0 && !paramStarted_ && privateMarker_ == 0 &&
              intermediateCount_ == 0) {
            privateMarker_ = static_cast<char>(c);
            CsiByte(&csi_, c);
          } else {
            state_ = State::kCsiIgnore;
          }
        } else if (c < 0x30) {
          if (intermediateCount_ < sizeof intermediates_ - 1) {
            intermediates_[intermediateCount_++] = static_cast<char>(c);
            CsiByte(&csi_, c);
          } else {
            state_ = State::kCsiIgnore;
          }
        } else if (c < kDel) {
          state_ = State::kGround;
          CsiDispatch(c);
        } else {
          unitClean_ = false;  // DEL or a byte above 7F, passed over
        }
        break;

      case State::kCsiIgnore:
        if (c < 0x20) {
          Control(c);
        } else if (c >= 0x40 && c < kDel) {
          state_ = State::kGround;
        }
        break;

      case State::kOsc:
        if (c == kBel) {
          OscDispatch();
          state_ = State::kGround;
        } else if (c >= 0x20 && osc_.size() < kMaxControlString) {
          osc_.push_back(static_cast<char>(c));
        }
        break;

      case State::kDcs:
      case State::kIgnoredString:
        break;  // only ESC (above) or CAN/SUB ends these
    }
  }
  glyph_.SplitAt = glyphStartAt_ >= chunkStartAt_ ? glyphStartAt_ - chunkStartAt_ : 0;
  if (model_ != nullptr) {
    FlushLast(length);
    model_ = nullptr;
  }
}

// A run of text (printable ASCII and whole UTF-8 characters that the model gets as they are) and
// line controls, from i in the ground state: only its last character or control is left of it,
// so the ones before are passed over at once (and go to the model whole). Returns where that
// last one begins. The first character of them ends a single shift.
size_t StreamTracker::PassOverRun(const char* data, size_t i, size_t length) {
  size_t at = i;
  size_t last = i;         // where the last character or control begins
  size_t text = length;    // where the last character begins (length: none)
  size_t before = length;  // where the character before that begins
  size_t firstText = length;
  size_t keepFrom = i;  // what goes to the model as it is from here (Keep)
  // The characters between two line controls (a text run): where its second one begins, and
  // whether a single shift waited for its first.
  size_t second = length;
  bool shifted = false;
  // A long run, where the library's reading changed since the last write (which then goes to the
  // library; else the model puts the write's text itself): its first character goes with what
  // came before it, then the characters up to
  // its last (which may be the pass's last, and which the model may look at) as Text. Neither
  // part ends in front of a combining mark: libvterm 0.1.4 joins a mark that a write begins with
  // to the character before it only where its cursor moved on from that one, which it does not
  // on the last column.
  auto joins = [&](size_t at) {
    auto lead = static_cast<unsigned char>(data[at]);
    return lead >= 0x80 && model_->JoinsBefore(data + at, lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4);
  };
  auto endRun = [&]() {
    if (model_ == nullptr || second >= text || text - second < kTextRunLeast || shifted ||
        !LibraryTakesAscii(model_->Library) || model_->LibraryChanges == changesWritten_) {
      second = length;
      return;
    }
    size_t end = joins(text) ? before : text;
    if (end != length && second < end && end - second >= kTextRunLeast && !joins(second)) {
      Keep(keepFrom, second);
      Flush();
      model_->Text(data + second, end - second);
      keepFrom = end;
      spanBegin_ = keepFrom;
      spanEnd_ = keepFrom;
    }
    second = length;
  };
  while (at < length) {
    auto c = static_cast<unsigned char>(data[at]);
    if (IsPlainText(c)) {
      size_t end = PlainRunEnd(data, at, length);
      if (second == length) {
        second = at + 1;
        shifted = singleShift_ && firstText == length;
      }
      firstText = firstText == length ? at : firstText;
      before = end - at >= 2 ? end - 2 : text;
      text = end - 1;
      last = text;
      at = end;
    } else if (IsLineControl(c)) {
      endRun();
      last = at++;
    } else if (c == kEsc) {
      // An SGR or CUP of digits and semicolons, which the model gets as it is and which changes
      // nothing here: passed over as a line control is (none that may hold a color of 38 or 48,
      // whose form the model may get cut: CsiDispatch).
      size_t final = at + 2 < length && data[at + 1] == '[' ? PlainCsiEnd(data, at + 2, length) : 0;
      if (final == 0 || (data[final] != 'm' && data[final] != 'H') ||
          (data[final] == 'm' && std::memchr(data + at + 2, '8', final - at - 2) != nullptr)) {
        break;
      }
      endRun();
      last = at;
      at = final + 1;
    } else if (size_t n = WholeCharacterAsItIs(data, at, length)) {
      if (second == length) {
        second = at + n;
        shifted = singleShift_ && firstText == length;
      }
      firstText = firstText == length ? at : firstText;
      before = text;
      text = at;
      last = at;
      at += n;
      // the like characters behind it, at once
      while (at < length && (n = WholeCharacterAsItIs(data, at, length)) != 0) {
        before = text;
        text = at;
        last = at;
        at += n;
      }
    } else {
      break;
    }
  }
  endRun();
  if (last <= i) {
    return i;
  }
  // The last character passed over: the one that a REP repeats, and that tells whether a byte
  // above 7F came since the last ASCII character.
  size_t passed = text == last ? before : text;
  if (passed != length) {
    auto lead = static_cast<unsigned char>(data[passed]);
    highSinceAscii_ = lead >= 0x80;
    if (model_ != nullptr) {
      size_t n = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
      NoteGlyph(data + passed, static_cast<uint8_t>(n), singleShift_ && passed == firstText);
    }
    singleShift_ = false;
  }
  if (model_ != nullptr) {
    Keep(keepFrom, last);
  }
  return last;
}

// The parameters of a control sequence that PlainCsiEnd found, as the byte loop reads them (its
// kCsi state): the model's form is the bytes themselves.
void StreamTracker::ReadPlainCsi(const char* bytes, size_t length) {
  std::memcpy(csi_.Bytes + csi_.Length, bytes, length);
  csi_.Length = static_cast<uint8_t>(csi_.Length + length);
  for (size_t k = 0; k < length; ++k) {
    char c = bytes[k];
    if (c == ';') {
      ++csi_.Separators;
      if (paramCount_ == 0) {
        paramCount_ = 1;  // an empty first parameter
      }
      if (paramCount_ < sizeof params_ / sizeof params_[0]) {
        params_[paramCount_++] = 0;
      }
      paramStarted_ = true;
      continue;
    }
    if (!paramStarted_) {
      paramStarted_ = true;
      paramCount_ = paramCount_ == 0 ? 1 : paramCount_;
    }
    int& p = params_[paramCount_ - 1];
    p = p * 10 + (c - '0');
  }
  csi_.Digits = 0;
}

void StreamTracker::EnterEscape() {
  intermediateCount_ = 0;
  intermediates_[0] = 0;
  state_ = State::kEscape;
  unitStart_ = at_;
  unitInChunk_ = true;
  unitClean_ = true;
}

// The bytes [from, to) of the chunk go to the model as they are, behind those kept before when
// nothing lay between them.
void StreamTracker::Keep(size_t from, size_t to) {
  if (from != spanEnd_ || heldLength_ > 0) {
    Flush();
    spanBegin_ = from;
  }
  spanEnd_ = to;
}

void StreamTracker::Flush() {
  if (spanEnd_ > spanBegin_) {
    model_->Write(chunk_ + spanBegin_, spanEnd_ - spanBegin_);
    changesWritten_ = model_->LibraryChanges;
  }
  spanBegin_ = spanEnd_;
  if (heldLength_ > 0) {
    model_->Write(held_, heldLength_);
    changesWritten_ = model_->LibraryChanges;
    heldLength_ = 0;
  }
}

// A character of our own form goes to the model behind what was kept before it; it waits until
// the next bytes or the chunk's end, which it may be.
void StreamTracker::HoldGlyph(const char* bytes, uint8_t length) {
  Flush();
  std::memcpy(held_, bytes, length);
  heldLength_ = length;
}

// At the chunk's end: a last character that nothing follows goes to the model on its own.
void StreamTracker::FlushLast(size_t length) {
  if (glyph_.Present && heldLength_ > 0) {
    uint8_t n = heldLength_;
    heldLength_ = 0;
    Flush();
    model_->Glyph(held_, n);
    return;
  }
  size_t start = glyphStartAt_ - chunkStartAt_;
  if (glyph_.Present && glyphStartAt_ >= chunkStartAt_ && spanEnd_ == length &&
      start >= spanBegin_ && start < spanEnd_) {
    spanEnd_ = start;
    Flush();
    model_->Glyph(chunk_ + start, length - start);
    return;
  }
  Flush();
}

// Bytes of our own (a sequence's form, a character's) go to the model behind those kept so far.
void StreamTracker::Emit(const char* bytes, size_t length) {
  Flush();
  model_->Write(bytes, length);
  changesWritten_ = model_->LibraryChanges;
}

// The sequence or character that ends at this byte: its own bytes when they are the form that
// the model gets, all in this chunk, and nothing was taken out of them; else that form.
void StreamTracker::KeepUnit(const char* canonical, size_t length) {
  if (unitInChunk_ && unitClean_) {
    Keep(unitStart_, at_ + 1);
  } else {
    Emit(canonical, length);
  }
}

// A UTF-8 character that a byte cut off before its end: the terminal shows U+FFFD for it.
void StreamTracker::CutCharacter() {
  HoldGlyph(kReplacement, kReplacementLength);
  NoteGlyph(kReplacement, kReplacementLength, glyph_.SingleShifted);
}

// The UTF-8 character in glyph_ is whole.
void StreamTracker::CharacterDone() {
  char form[4];
  uint8_t n = CharacterForModel(glyph_.Bytes, glyph_.Length, form);
  if (n == 0) {
    return;
  }
  if (n == kCharacterAsItIs && unitInChunk_ && unitClean_) {
    Keep(unitStart_, at_ + 1);
  } else if (n == kCharacterAsItIs) {
    HoldGlyph(glyph_.Bytes, glyph_.Length);
  } else {
    HoldGlyph(form, n);
  }
  if (n == kCharacterAsItIs) {
    NoteGlyph(glyph_.Bytes, glyph_.Length, glyph_.SingleShifted);
  } else {
    NoteGlyph(form, n, glyph_.SingleShifted);
  }
}

// The character written last to the model, which a REP repeats; none when it came behind a
// single shift (its bytes alone do not give it again).
void StreamTracker::NoteGlyph(const char* bytes, uint8_t length, bool singleShifted) {
  if (singleShifted || length > sizeof repeatGlyph_) {
    repeatLength_ = 0;
    return;
  }
  std::memcpy(repeatGlyph_, bytes, length);
  repeatLength_ = length;
}

void StreamTracker::Ground(unsigned char c) {
  if (c < 0x20) {
    if (model_ != nullptr && utf8Needed_ > 0) {
      CutCharacter();
    }
    utf8Needed_ = 0;
    Control(c);
    return;
  }
  if (utf8Needed_ > 0 && (c & 0xc0) == 0x80) {
    if (glyph_.Length < sizeof glyph_.Bytes) {
      glyph_.Bytes[glyph_.Length++] = static_cast<char>(c);
    }
    if (--utf8Needed_ == 0) {
      glyph_.Present = true;
      singleShift_ = false;
      if (model_ != nullptr) {
        CharacterDone();
      }
    }
    return;
  }
  if (model_ != nullptr && utf8Needed_ > 0) {
    CutCharacter();
  }
  if (c < kDel) {
    highSinceAscii_ = false;
  }
  // A new character begins; an unfinished one before it is abandoned.
  glyphStartAt_ = fed_;
  glyph_.SingleShifted = singleShift_;
  glyph_.Bytes[0] = static_cast<char>(c);
  glyph_.Length = 1;
  if (c >= 0xc2 && c <= 0xdf) {
    utf8Needed_ = 1;
  } else if (c >= 0xe0 && c <= 0xef) {
    utf8Needed_ = 2;
  } else if (c >= 0xf0 && c <= 0xf4) {
    utf8Needed_ = 3;
  } else {
    // ASCII, or a byte that cannot begin a character and shows as one replacement glyph
    utf8Needed_ = 0;
    glyph_.Present = true;
    singleShift_ = false;
    if (model_ != nullptr && c < kDel) {
      Keep(at_, at_ + 1);
      NoteGlyph(glyph_.Bytes, 1, glyph_.SingleShifted);
    } else if (model_ != nullptr) {
      CutCharacter();
    }
    return;
  }
  if (model_ != nullptr) {
    unitStart_ = at_;
    unitInChunk_ = true;
    unitClean_ = true;
  }
}

// After a unit that the model got: a change of the library's reading is counted.
void StreamTracker::CountChange(const LibraryText& before) {
  if (!SameReading(before, model_->Library)) {
    ++model_->LibraryChanges;
  }
}

void StreamTracker::Control(unsigned char c) {
  if (model_ != nullptr) {
    unitClean_ = false;  // (of a sequence that the control stands in: the control goes first)
    if (ModelTakesControl(c)) {
      Keep(at_, at_ + 1);
      LibraryText before = model_->Library;
      LibraryControl(&model_->Library, c);
      CountChange(before);
    }
    if (c == kShiftOut || c == kShiftIn) {
      repeatLength_ = 0;  // another set: the bytes of the character written last mean another
    }
  }
  if (c == kShiftOut) {
    modes_.Shift = 1;
  } else if (c == kShiftIn) {
    modes_.Shift = 0;
  }
}

void StreamTracker::EscapeDispatch(unsigned char final) {
  if (model_ != nullptr) {
    switch (ClassifyEscape(intermediates_, intermediateCount_, final)) {
      case EscapeForModel::kWrite: {
        char form[sizeof intermediates_ + 2];
        form[0] = static_cast<char>(kEsc);
        std::memcpy(form + 1, intermediates_, intermediateCount_);
        form[intermediateCount_ + 1] = static_cast<char>(final);
        KeepUnit(form, intermediateCount_ + 2u);
        LibraryText before = model_->Library;
        LibraryEscape(&model_->Library, intermediates_, intermediateCount_, final);
        CountChange(before);
        break;
      }
      case EscapeForModel::kLineSize:
        Flush();
        model_->LineSize(static_cast<char>(final));
        break;
      case EscapeForModel::kLeaveOut:
        break;
    }
    // A designation, a locking shift or a reset: the character written last means another now.
    if (intermediateCount_ > 0 ? intermediates_[0] != '#' && intermediates_[0] != ' '
                               : final == 'c' || final == 'n' || final == 'o') {
      repeatLength_ = 0;
    }
  }
  if (intermediateCount_ == 0) {
    switch (final) {
      case '7':
        SaveCursor();
        OpenSavedCursor();
        break;
      case '8':
        RestoreCursor();
        break;
      case 'c':
        HardReset();
        break;
      case 'N':
      case 'O':
        singleShift_ = true;
        break;
      case 'n':
        modes_.Shift = 2;
        break;
      case 'o':
        modes_.Shift = 3;
        break;
      case '=':
      case '>':
        modes_.Keypad = final == '=';
        break;
      default:
        break;
    }
    return;
  }
  if (intermediates_[0] == '(') {
    char designation[4];
    uint32_t n = CopyText(designation, intermediates_ + 1, intermediateCount_ - 1u);
    designation[n] = static_cast<char>(final);
    designation[n + 1 < sizeof designation ? n + 1 : sizeof designation - 1] = '\0';
    CopyText(modes_.G0, designation);
  }
}

void StreamTracker::SaveCursor() {
  SavedState& slot = saved_[modes_.AltScreen ? 1 : 0];
  slot.Origin = modes_.Origin;
  CopyText(slot.G0, modes_.G0);
  slot.Shift = modes_.Shift;
}

void StreamTracker::OpenSavedCursor() {
  modes_.SavedCursorOpen = true;
  ++saveCount_;
}

void StreamTracker::RestoreCursor() {
  const SavedState& slot = saved_[modes_.AltScreen ? 1 : 0];
  modes_.Origin = slot.Origin;
  CopyText(modes_.G0, slot.G0);
  modes_.Shift = slot.Shift;
  modes_.SavedCursorOpen = false;
  ++restoreCount_;
}

void StreamTracker::SetPrivateMode(int mode, bool on) {
  for (size_t i = 0; i < sizeof kMouseModes / sizeof kMouseModes[0]; ++i) {
    if (kMouseModes[i] == mode) {
      uint16_t bit = static_cast<uint16_t>(1u << i);
      modes_.Mouse = static_cast<uint16_t>(on ? modes_.Mouse | bit : modes_.Mouse & ~bit);
      return;
    }
  }
  switch (mode) {
    case 1:
      modes_.CursorKeys = on;
      break;
    case 2004:
      modes_.BracketedPaste = on;
      break;
    case 6:
      modes_.Origin = on;
      break;
    case 7:
      modes_.AutoWrap = on;
      break;
    case 25:
      modes_.CursorVisible = on;
      break;
    case 47:
    case 1047:
      modes_.AltScreen = on;
      break;
    case 1048:
      if (on) {
        SaveCursor();
        OpenSavedCursor();
      } else {
        RestoreCursor();
      }
      break;
    case 1049:
      if (on && !modes_.AltScreen) {
        SaveCursor();  // into the main screen's slot
        modes_.AltScreen = true;
      } else if (!on && modes_.AltScreen) {
        modes_.AltScreen = false;
        bool open = modes_.SavedCursorOpen;
        RestoreCursor();
        modes_.SavedCursorOpen = open;
      }
      break;
    case 69:
      modes_.LeftRightMargins = on;
      break;
    case 2026:
      modes_.SyncUpdate = on;
      break;
    default:
      break;
  }
}

void StreamTracker::CsiDispatch(unsigned char final) {
  int count = paramCount_;
  if (model_ != nullptr && csi_.Length > 0) {
    switch (ClassifyCsi(privateMarker_, intermediateCount_, final)) {
      case CsiForModel::kWrite: {
        CsiByte(&csi_, final);
        if (final == 'm' && privateMarker_ == 0 && intermediateCount_ == 0 &&
            !CsiColorsWhole(&csi_)) {
          break;  // (nothing was left of it)
        }
        unitClean_ = unitClean_ && csi_.Clean;
        if ((final == 'h' || final == 'l') && intermediateCount_ == 0 && csi_.Separators > 0) {
          EachMode();
        } else {
          KeepUnit(csi_.Bytes, csi_.Length);
        }
        LibraryText before = model_->Library;
        LibraryCsi(&model_->Library, csi_);
        CountChange(before);
        break;
      }
      case CsiForModel::kRepeat:
        // From the character that the model got last; none known, none repeated.
        Flush();
        if (repeatLength_ > 0) {
          model_->Repeat(count > 0 ? static_cast<uint32_t>(params_[0]) : 0, repeatGlyph_,
                         repeatLength_);
        }
        break;
      case CsiForModel::kLeaveOut:
        break;
    }
  }
  if (privateMarker_ == '?' && intermediateCount_ == 0 && (final == 'h' || final == 'l')) {
    for (int i = 0; i < count; ++i) {
      SetPrivateMode(params_[i], final == 'h');
    }
    return;
  }
  if (privateMarker_ != 0) {
    return;
  }
  if (intermediateCount_ == 1 && intermediates_[0] == '!' && final == 'p') {
    SoftReset();
    return;
  }
  if (intermediateCount_ != 0) {
    return;
  }
  switch (final) {
    case 'h':
    case 'l':
      for (int i = 0; i < count; ++i) {
        if (params_[i] == 4) {
          modes_.Insert = final == 'h';
        }
      }
      break;
    case 'r':
      SetScrollRegion();
      break;
    case 's':
      if (!modes_.LeftRightMargins) {
        SaveCursor();
        OpenSavedCursor();
      }
      break;
    case 'u':
      RestoreCursor();
      break;
    default:
      break;
  }
}

// libvterm 0.1.4 sets or resets only the first mode that an SM, RM, DECSET or DECRST names (csi_,
// its final byte included); the terminal does each. The model gets one sequence a mode, in turn
// (a parameter left empty names none; what follows a ':' in a parameter is no mode, as the byte
// loop reads it).
void StreamTracker::EachMode() {
  const char* bytes = csi_.Bytes;
  size_t end = csi_.Length - 1;  // the final byte
  size_t at = 2;
  bool marked = at < end && bytes[at] >= '<' && bytes[at] <= '?';
  at += marked ? 1 : 0;
  for (size_t from = at, k = at; k <= end; ++k) {
    if (k < end && bytes[k] != ';') {
      continue;
    }
    const char* colon = static_cast<const char*>(std::memchr(bytes + from, ':', k - from));
    size_t stop = colon != nullptr ? static_cast<size_t>(colon - bytes) : k;
    char form[16];
    size_t length = 0;
    form[length++] = '\x1b';
    form[length++] = '[';
    if (marked) {
      form[length++] = bytes[2];
    }
    size_t digits = stop - from;
    if (digits > 0 && digits <= kCsiMaxDigits) {
      std::memcpy(form + length, bytes + from, digits);
      length += digits;
      form[length++] = bytes[end];
      Emit(form, length);
    }
    from = k + 1;
  }
}

// DECSTBM as libvterm 0.1.4 reads it, from the parameters that the model got (the model's cursor
// counts from its region; ':' separates them as ';' does): the bottom margin given, even 0, or the
// last row when none is, and no further than that row; a top past the bottom, or at it, gives the
// whole screen. A form left out of the model changes nothing there.
void StreamTracker::SetScrollRegion() {
  if (csi_.Length == 0) {
    return;
  }
  int values[2] = {-1, -1};  // -1: missing
  int index = 0;
  for (uint8_t i = 2; i < csi_.Length && index < 2; ++i) {  // (the final byte may follow)
    char c = csi_.Bytes[i];
    if (c == ';' || c == ':') {
      ++index;
    } else if (c >= '0' && c <= '9') {
      values[index] = (values[index] < 0 ? 0 : values[index]) * 10 + (c - '0');
    } else {
      break;
    }
  }
  int top = values[0] < 0 ? 1 : values[0];
  int bottom = values[1];
  top = top < 1 ? 1 : top;
  if (rows_ <= 0) {
    modes_.ScrollTop = top;
    modes_.ScrollBottom = bottom > 0 ? bottom : 0;
  } else {
    int last = bottom < 0 || bottom > rows_ ? rows_ : bottom;
    bool valid = top <= rows_ && last >= top;
    modes_.ScrollTop = valid ? top : 1;
    modes_.ScrollBottom = valid && last < rows_ ? last : 0;
  }
  modes_.WholeScreenScrolls = modes_.ScrollTop == 1 && modes_.ScrollBottom == 0;
}

void StreamTracker::OscDispatch() {
  size_t semicolon = osc_.find(';');
  if (semicolon == std::string::npos) {
    return;
  }
  std::string number = osc_.substr(0, semicolon);
  if (number == "0" || number == "2") {
    title_ = osc_.substr(semicolon + 1);
    ++titleCount_;
  } else if (number == "8") {
    size_t target = osc_.find(';', semicolon + 1);
    modes_.HyperlinkOpen = target != std::string::npos && target + 1 < osc_.size();
  }
}

}  // namespace tolvane::posix
