#include "platform/posix/terminal/screen_model.h"

#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/posix/terminal/attribute_sgr.h"
#include "platform/posix/terminal/glyph_probe.h"
#include "platform/posix/terminal/screen_grid.h"

// Only calls that 0.1.x and 0.2/0.3.x share are used: no string properties (0.2 made them
// fragments), no parser callbacks, and of the state callbacks all but resize (its signature
// changed), set by field. libvterm's screen layer is not used: the cells are our grid's.
#if !defined(VTERM_VERSION_MAJOR) || (VTERM_VERSION_MAJOR == 0 && VTERM_VERSION_MINOR < 1)
#error "libvterm 0.1 or later is needed"
#endif

namespace tolvane::posix {

namespace {

CellRect FromVterm(VTermRect r) { return CellRect{r.start_row, r.end_row, r.start_col, r.end_col}; }
GridRect GridOf(VTermRect r) { return GridRect{r.start_row, r.end_row, r.start_col, r.end_col}; }

CellColor FromVtermColor(const VTermColor& color, bool background) {
  CellColor result{};
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&color) : VTERM_COLOR_IS_DEFAULT_FG(&color)) {
    result.Kind = ColorKind::kDefault;
  } else if (VTERM_COLOR_IS_INDEXED(&color)) {
    result.Kind = ColorKind::kIndexed;
    result.Index = color.indexed.idx;
  } else {
    result.Kind = ColorKind::kRgb;
    result.Red = color.rgb.red;
    result.Green = color.rgb.green;
    result.Blue = color.rgb.blue;
  }
  return result;
}

// Where the guards of Feed stand in the sequences that libvterm 0.1.4 reads.
enum SequenceState : uint8_t {
  kOutside,
  kEscape,        // behind ESC (and its intermediates)
  kCsi,           // inside ESC [
  kCsiPast,       // inside ESC [, past its 16th parameter
  kString,        // inside OSC or DCS (libvterm 0.1.4 takes SOS, PM and APC for no string)
  kStringEscape,  // behind an ESC inside one
};

// Where a control sequence stands, and how many separators it holds.
struct SequenceGuard {
  uint8_t Sequence;  // a SequenceState
  int Separators;
  bool Osc;  // the string is an OSC, which BEL ends
  // A REP (CSI Ps b, no leader, no intermediate): its count, read from the first parameter.
  bool MayRepeat;  // no leader or intermediate so far
  bool InFirst;    // the first parameter is still being read
  uint32_t Count;  // its value so far (capped: libvterm stops at the row's end anyway)
  bool Repeat;     // the byte just followed ended a REP, which was left out (Feed repeats)
  bool Moved;      // since the sequence's ESC, a control or a byte above 7F (the cursor may move)
  bool Hash;       // the escape sequence has the intermediate '#'
  bool LineSize;   // the byte just followed ended ESC # 3 to 6, which was left out (Feed writes it)
};

// Follows one byte through the sequences (see Feed); true when libvterm must not get it.
bool LeftOut(SequenceGuard* m, unsigned char c) {
  if (c == 0x18 || c == 0x1a) {
    m->Sequence = kOutside;  // CAN and SUB end any sequence
    return false;
  }
  switch (m->Sequence) {
    case kStringEscape:
      if (c == '\\') {
        m->Sequence = kOutside;  // ST
        return false;
      }
      if ((c < 0x20 && c != 0x1b) || c >= 0x7f) {
        return true;  // a control, DEL or byte above 7F between the ESC and the backslash of ST
      }
      m->Sequence = kEscape;  // anything else ends the string and begins an escape sequence
      return LeftOut(m, c);
    case kString:
      if (c == 0x1b) {
        m->Sequence = kStringEscape;
      } else if (c == 0x07 && m->Osc) {
        m->Sequence = kOutside;
      }
      // A control or DEL that ended a string's text read past it too, when a write ended inside
      // the ST; they act on no cell there.
      return (c < 0x20 && c != 0x1b && c != 0x07) || c == 0x7f || (c == 0x07 && !m->Osc);
    case kCsi:
    case kCsiPast:
      if (c >= '0' && c <= '9') {
        m->Count = m->InFirst && m->Count < 100000 ? m->Count * 10 + (c - '0') : m->Count;
      } else if (c == ';' || c == ':') {
        m->InFirst = false;
      } else if (c >= 0x20 && c < 0x40) {
        m->MayRepeat = false;  // an intermediate, or a leader (or one that libvterm ends at)
      } else if (c < 0x20) {
        m->Moved = true;
      }
      if (c == 'b' && m->MayRepeat) {
        m->Sequence = kOutside;
        m->Repeat = true;
        return true;
      }
      if (c == 0x1b) {
        m->Sequence = kEscape;
      } else if (c >= 0x40 && c != 0x7f) {
        m->Sequence = kOutside;  // the final byte, or a byte above 7F, which libvterm leaves at
      } else if (m->Sequence == kCsi && (c == ';' || c == ':') && m->Separators < 15) {
        ++m->Separators;
      } else if ((c >= '0' && c <= '9' && m->Sequence == kCsiPast) || c == ';' || c == ':') {
        // (A leader byte '<' to '?' goes in: libvterm ends the sequence at it, as it ends a
        // shorter one, where left out it would have made the sequence a REP that the guard did
        // not follow.)
        m->Sequence = kCsiPast;
        return true;
      }
      return false;
    case kEscape:
      if (c >= '3' && c <= '6' && m->Hash) {
        m->Sequence = kOutside;
        m->LineSize = true;
        return true;
      }
      m->Hash = m->Hash || c == '#';
      if (c >= 0x30 && c < 0x7f) {  // intermediates, controls, DEL and bytes above 7F wait
        m->Sequence = c == '[' ? kCsi : (c == ']' || c == 'P') ? kString : kOutside;
        m->Separators = 0;
        m->Osc = c == ']';
        m->MayRepeat = true;
        m->InFirst = true;
        m->Count = 0;
      } else if (c < 0x20 || c >= 0x80) {
        m->Moved = true;  // a control, or a byte that libvterm may show as text
      }
      return false;
    default:
      if (c == 0x1b) {
        m->Sequence = kEscape;
        m->Moved = false;
        m->Hash = false;
      }
      return false;
  }
}

// A 0-based position at or past either end of a count of rows or columns, as a 1-based CUP
// parameter on the screen.
int OnScreen(int at, int count) { return at < 0 ? 1 : at >= count ? count : at + 1; }

// The end of the run of bytes below 80 other than ESC that starts at from: eight bytes at a time,
// then one by one. (It stops at the first ESC, so that a write of many sequences costs one pass.)
size_t PlainRunEnd(const char* data, size_t from, size_t length) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  size_t i = from;
  while (i + sizeof(uint64_t) <= length) {
    uint64_t word = 0;
    std::memcpy(&word, data + i, sizeof word);
    uint64_t escapes = word ^ (kOnes * 0x1b);
    if (((word | ((escapes - kOnes) & ~escapes)) & kHigh) != 0) {
      break;
    }
    i += sizeof word;
  }
  while (i < length && static_cast<unsigned char>(data[i]) < 0x80 && data[i] != 0x1b) {
    ++i;
  }
  return i;
}

void DropReplies(const char* /*bytes*/, size_t /*length*/, void* /*user*/) {}

}  // namespace

struct ScreenModel::Impl {
  VTerm* Term;
  VTermState* State;
  VTermStateCallbacks Callbacks;
  ScreenGrid Grid;     // the cells, beneath the state layer
  CellPen CurrentPen;  // the pen that the state set last (setpenattr)
  GridPen Packed;      // the same, packed for the grid's cells (ModelCallbacks::Packed)
  bool PenChanged;     // CurrentPen changed since it was packed
  bool DamageWatched;  // the ghost map hears of every cell written (WatchDamage)
  bool LeadHeld;       // a C2 lead waits for the byte behind it, in this write or the next (Feed)
  char Held[2];        // an E3 lead (and the byte behind it) that waits for the rest (Feed)
  uint8_t HeldLength;
  SequenceGuard Guard;  // the guard against long parameter lists and bad ST (Feed)
  GlyphProbe Glyphs;    // which code points libvterm takes for marks and for wide ones (Cell)
  // The text before the current sequence (Repeat): whether its last byte was above 7F, whether
  // the sequence follows a character just put with nothing between, and how many continuation
  // bytes the UTF-8 character begun still wants (kUnknownPending after bytes that libvterm may
  // have read otherwise).
  bool TextHigh;
  bool TextAdjacent;
  uint8_t Pending;
  bool RepeatHigh;
  bool RepeatAdjacent;
};

// The state layer's callbacks: what it puts, moves and erases goes to the grid, and to the ghost
// map as the terminal moves or overwrites cells.
struct ModelCallbacks {
  static ScreenModel::Impl& M(void* user) { return *static_cast<ScreenModel*>(user)->impl_; }

  static void Damage(void* user, GridRect rect) {
    ScreenModel* model = static_cast<ScreenModel*>(user);
    if (model->impl_->DamageWatched) {
      int cols = model->impl_->Grid.Cols();
      model->OnDamage(
          CellRect{rect.Top, rect.Bottom, rect.Left, rect.Right < cols ? rect.Right : cols});
    }
  }

  // The pen that the state set last, packed for the grid when it changed since.
  static const GridPen& Packed(ScreenModel::Impl& m) {
    if (m.PenChanged) {
      m.Packed = PackPen(m.CurrentPen);
      m.PenChanged = false;
    }
    return m.Packed;
  }

  // libvterm reports every glyph it writes, one call each: one character of width 1 or 2 without
  // marks, the most of any text, goes straight into its cells; anything else takes PutMarked.
  static int PutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    ScreenModel::Impl& m = M(user);
    uint32_t first = info->chars[0];
    if (first != 0 && info->chars[1] == 0 && (info->width == 1 || info->width == 2)) {
      m.Grid.PutSingle(pos.row, pos.col, first, info->width == 2, Packed(m),
                       info->protected_cell != 0);
      if (m.DamageWatched) {
        DamageGlyph(pos, info->width, user);
      }
      return 1;
    }
    PutMarked(info, pos, user);
    return 1;
  }

  // (Out of line, as PutMarked: the ghost map's rectangle costs PutGlyph nothing when unwatched.)
  __attribute__((noinline)) static void DamageGlyph(VTermPos pos, int width, void* user) {
    Damage(user, GridRect{pos.row, pos.row + 1, pos.col, pos.col + width});
  }

  // (Kept out of PutGlyph, so that its array costs the common case nothing.)
  __attribute__((noinline)) static void PutMarked(const VTermGlyphInfo* info, VTermPos pos,
                                                  void* user) {
    ScreenModel::Impl& m = M(user);
    uint32_t chars[kCellChars + 1] = {};
    for (int k = 0; k < kCellChars && k < VTERM_MAX_CHARS_PER_CELL && info->chars[k] != 0; ++k) {
      chars[k] = info->chars[k];
    }
    m.Grid.Put(pos.row, pos.col, chars, info->width, Packed(m), info->protected_cell != 0);
    Damage(user,
           GridRect{pos.row, pos.row + 1, pos.col, pos.col + (info->width > 1 ? info->width : 1)});
  }

  static int MoveRect(VTermRect dest, VTermRect src, void* user) {
    M(user).Grid.Move(GridOf(dest), GridOf(src));
    static_cast<ScreenModel*>(user)->OnMove(FromVterm(dest), FromVterm(src));
    return 1;
  }

  static int EraseRect(VTermRect rect, int selective, void* user) {
    ScreenModel::Impl& m = M(user);
    m.Grid.Erase(GridOf(rect), Packed(m), selective != 0);
    Damage(user, GridOf(rect));
    return 1;
  }

  static int ScrollRect(VTermRect rect, int downward, int rightward, void* user) {
    vterm_scroll_rect(rect, downward, rightward, MoveRect, EraseRect, user);
    return 1;
  }

  static int SetPenAttr(VTermAttr attr, VTermValue* value, void* user) {
    ScreenModel::Impl& m = M(user);
    CellPen& pen = m.CurrentPen;
    switch (attr) {
      case VTERM_ATTR_BOLD:
        pen.Bold = value->boolean != 0;
        break;
      case VTERM_ATTR_UNDERLINE:
        pen.Underline = static_cast<uint8_t>(value->number);
        break;
      case VTERM_ATTR_ITALIC:
        pen.Italic = value->boolean != 0;
        break;
      case VTERM_ATTR_BLINK:
        pen.Blink = value->boolean != 0;
        break;
      case VTERM_ATTR_REVERSE:
        pen.Reverse = value->boolean != 0;
        break;
      case VTERM_ATTR_STRIKE:
        pen.Strike = value->boolean != 0;
        break;
      case VTERM_ATTR_FOREGROUND:
        pen.Foreground = FromVtermColor(value->color, false);
        break;
      case VTERM_ATTR_BACKGROUND:
        pen.Background = FromVtermColor(value->color, true);
        break;
      default:
        return 1;
    }
    m.PenChanged = true;  // packed at its next use: SGR 0 sets every attribute in turn
    return 1;
  }

  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    ScreenModel* model = static_cast<ScreenModel*>(user);
    ScreenModel::Impl& m = *model->impl_;
    GridRect all{0, m.Grid.Rows(), 0, m.Grid.Cols()};
    if (prop == VTERM_PROP_ALTSCREEN) {
      bool on = value->boolean != 0;
      m.Grid.SelectScreen(on);
      if (!on) {
        Damage(user, all);  // (entering it, the state erases the screen, which damages it)
      }
      model->OnAltScreen(on);
    } else if (prop == VTERM_PROP_REVERSE) {
      Damage(user, all);
      model->OnScreenReverse(value->boolean != 0);
    }
    return 1;
  }

  // A row made double width shows its left half; the right half is erased, as the terminal
  // shows none of it. The marks of our cells there stay (SetLineSize).
  static int SetLineInfo(int row, const VTermLineInfo* now, const VTermLineInfo* before,
                         void* user) {
    if (now->doublewidth != 0 && before->doublewidth == 0) {
      ScreenModel::Impl& m = M(user);
      int cols = m.Grid.Cols();
      m.Grid.Erase(GridRect{row, row + 1, cols / 2, cols}, Packed(m), false);
    }
    return 1;
  }
};

namespace {

// What a run of bytes below 80, outside any sequence, leaves of the text before a sequence: its
// last printable character is ASCII, and a control behind that character moves the cursor on.
// DEL does nothing in libvterm.
template <class State>
void NoteAsciiText(State* m, const char* bytes, size_t length) {
  bool controlAfter = false;
  for (size_t k = length; k > 0; --k) {
    auto c = static_cast<unsigned char>(bytes[k - 1]);
    if (c >= 0x20 && c < 0x7f) {
      m->TextHigh = false;
      m->TextAdjacent = !controlAfter;
      m->Pending = 0;  // an ASCII character cuts a UTF-8 character begun
      return;
    }
    controlAfter = controlAfter || c != 0x7f;
  }
  m->TextAdjacent = m->TextAdjacent && !controlAfter;
}

constexpr uint8_t kUnknownPending = 0xff;

// E3 and these two bytes: U+302A to U+302F, U+3099 or U+309A (see Feed).
bool WidenedMark(unsigned char second, unsigned char third) {
  return (second == 0x80 && third >= 0xaa && third <= 0xaf) ||
         (second == 0x82 && (third == 0x99 || third == 0x9a));
}

// A byte above 7F in text, as libvterm's decoder reads it: true when it puts a character (U+FFFD
// for a stray continuation, FE or FF, which leave a character begun as it was).
template <class State>
bool NoteHighText(State* m, unsigned char c) {
  m->TextHigh = true;
  if (c >= 0xfe) {
    return true;
  }
  if (c >= 0xc0) {
    m->Pending = c < 0xe0 ? 1 : c < 0xf0 ? 2 : c < 0xf8 ? 3 : c < 0xfc ? 4 : 5;
    return false;
  }
  if (m->Pending == kUnknownPending) {
    return false;
  }
  if (m->Pending == 0) {
    return true;
  }
  return --m->Pending == 0;
}

}  // namespace

ScreenModel::ScreenModel(int rows, int cols) : impl_(new Impl{}), rows_(rows), cols_(cols) {
  impl_->Term = vterm_new(rows, cols);
  vterm_set_utf8(impl_->Term, 1);
  vterm_output_set_callback(impl_->Term, DropReplies, nullptr);
  impl_->State = vterm_obtain_state(impl_->Term);
  impl_->Grid.Resize(rows, cols);
  impl_->Callbacks = VTermStateCallbacks{};
  impl_->Callbacks.putglyph = ModelCallbacks::PutGlyph;
  impl_->Callbacks.scrollrect = ModelCallbacks::ScrollRect;
  impl_->Callbacks.moverect = ModelCallbacks::MoveRect;
  impl_->Callbacks.erase = ModelCallbacks::EraseRect;
  impl_->Callbacks.setpenattr = ModelCallbacks::SetPenAttr;
  impl_->Callbacks.settermprop = ModelCallbacks::SetTermProp;
  impl_->Callbacks.setlineinfo = ModelCallbacks::SetLineInfo;
  // (resize stays unset: its signature differs between 0.1 and 0.3; Resize does the grid's part)
  vterm_state_set_callbacks(impl_->State, &impl_->Callbacks, this);
  vterm_state_reset(impl_->State, 1);
  // libvterm 0.1.4 loops for ever on a REP (CSI b) before any character was printed: one blank,
  // written and then stepped back over, gives it a character to repeat (a blank, as terminals
  // show nothing for such a REP).
  vterm_input_write(impl_->Term, " \x1b[H", 4);
  ghosts_.Resize(rows, cols);
}

ScreenModel::~ScreenModel() {
  vterm_free(impl_->Term);
  delete impl_;
}

// libvterm 0.1.4 gives a C1 code point that it decodes from UTF-8 (C2 80 to C2 9F) the width -1:
// the cursor moves left, past column 0 at the left edge, and an erase there (EL, ECH) or text in
// insert mode crashes it, a REP there never ends. Its decoder rejects overlong forms, so a C2 lead
// is the only way to such a code point; and its decoder keeps a lead waiting across controls,
// escape sequences and writes, so where a text run starts cannot be told from the bytes alone.
// Hence no C2 lead is ever left waiting in it: a C2 goes in only together with the continuation
// that follows it in the same write, and a continuation 80 to 9F goes in as A0 there (libvterm
// shows U+00A0). A C2 that no continuation follows goes in as a lone continuation BF, which
// libvterm shows as U+FFFD in text, as it shows the lead, and treats as the same byte above 7F
// inside a sequence. A C2 at the end of a write waits here for the next one.
//
// Nor does libvterm 0.1.4 bound the parameters of a control sequence: a 17th (16 separators, ';'
// or ':') is written past its array, and SGR or DECSET then crashed it. From the 16th separator
// on, its digits and separators are left out (a leader byte, intermediates and the final byte go
// in), so libvterm gets the first 16 parameters. It takes ESC [ as CSI even behind intermediates,
// DEL and bytes above 7F, and leaves a CSI at a byte above 7F.
//
// libvterm 0.1.4 also joins U+302A to U+302F and U+3099 to U+309A, combining marks, to the
// character before them and adds two cells to its width for each: enough of them (one on a screen
// of two columns) make a character wider than the row, written past its end (a crash). So an E3
// lead waits here until the bytes behind it tell the character (controls and sequences go on
// meanwhile, as libvterm keeps a lead waiting across them): one of those marks is left out (the
// terminal shows it in no cell of its own), any other character goes in whole, and a lead cut off
// goes in as the U+FFFD that libvterm shows for it (FE and FF, which libvterm shows so without
// ending the character, too).
//
// Nor does it end a string (OSC, DCS) well at an ST with a control between its ESC and its
// backslash, or behind a control or DEL when a write ends inside the ST: it read past its buffer
// then. Controls (but BEL that ends an OSC) and DEL in a string are left out: none acts on a cell.
void ScreenModel::Feed(const char* data, size_t length) {
  if (length == 0) {
    return;
  }
  Impl& m = *impl_;
  size_t done = 0;  // bytes of data written so far, or passed over
  auto writeUpTo = [&m, data, &done](size_t end) {
    if (done < end) {
      vterm_input_write(m.Term, data + done, end - done);
    }
  };
  WatchDamage();
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x80 && !m.LeadHeld && m.HeldLength == 0 && m.Guard.Sequence == kOutside) {
      // A run of ASCII outside any sequence changes nothing here: skip it whole, up to an escape.
      size_t end = PlainRunEnd(data, i, length);
      NoteAsciiText(&m, data + i, end - i);
      if (end == length || data[end] != 0x1b) {
        i = end - 1;  // (end > i: the byte at i is no ESC then)
        continue;
      }
      i = end;
      c = 0x1b;
    }
    // (A byte above 7F inside an escape or control sequence counts as text that libvterm may read
    // otherwise: libvterm shows some of them behind an ESC.)
    if (c == 0x1b) {
      m.RepeatHigh = m.TextHigh;
      m.RepeatAdjacent = m.TextAdjacent && m.Guard.Sequence == kOutside;
      m.TextAdjacent = false;
    } else if (c >= 0x80 && m.Guard.Sequence == kOutside) {
      m.TextAdjacent = NoteHighText(&m, c);
    } else if (c >= 0x80 && m.Guard.Sequence != kString && m.Guard.Sequence != kStringEscape) {
      m.TextHigh = true;
      m.TextAdjacent = false;
      m.Pending = kUnknownPending;
    } else if (m.Guard.Sequence == kOutside) {
      NoteAsciiText(&m, data + i, 1);
    }
    bool outside = m.Guard.Sequence == kOutside;  // before this byte
    bool inCsi = m.Guard.Sequence == kCsi || m.Guard.Sequence == kCsiPast;
    bool leftOut = (m.Guard.Sequence != kOutside || c == 0x1b) && LeftOut(&m.Guard, c);
    if (m.HeldLength > 0 && outside && c != 0x1b && c >= 0x20 && c != 0x7f) {
      writeUpTo(i);
      done = i + 1;
      if (c >= 0xfe) {
        vterm_input_write(m.Term, "\xef\xbf\xbd", 3);  // libvterm's U+FFFD, the rest still awaited
        continue;
      }
      if (c >= 0x80 && c < 0xc0 && m.HeldLength == 1) {
        m.Held[1] = static_cast<char>(c);
        m.HeldLength = 2;
        continue;
      }
      if (c >= 0x80 && c < 0xc0) {
        if (!WidenedMark(static_cast<unsigned char>(m.Held[1]), c)) {
          const char bytes[3] = {'\xe3', m.Held[1], static_cast<char>(c)};
          vterm_input_write(m.Term, bytes, sizeof bytes);
        }
        m.HeldLength = 0;
        continue;
      }
      vterm_input_write(m.Term, "\xef\xbf\xbd", 3);  // cut off, as libvterm shows it
      m.HeldLength = 0;
      done = i;
    }
    if (m.LeadHeld) {
      m.LeadHeld = false;
      writeUpTo(i);
      if (!leftOut && c >= 0x80 && c < 0xc0) {
        const char pair[2] = {'\xc2', c < 0xa0 ? '\xa0' : static_cast<char>(c)};
        vterm_input_write(m.Term, pair, sizeof pair);
        done = i + 1;
        continue;
      }
      vterm_input_write(m.Term, "\xbf", 1);
      done = i;
    }
    if (leftOut || c == 0xc2) {
      writeUpTo(i);
      done = i + 1;
      m.LeadHeld = c == 0xc2 && !leftOut;
    } else if (c == 0xe3 && (outside || (inCsi && m.Guard.Sequence == kOutside))) {
      // (libvterm leaves a CSI at a byte above 7F and may read it as text: when the lead does not
      // go in now, an ignored final byte ends the CSI in libvterm instead, as here.)
      auto endSequence = [&m, outside] {
        if (!outside) {
          vterm_input_write(m.Term, "y", 1);
        }
      };
      auto continues = [data, length](size_t k) {
        return k < length && (static_cast<unsigned char>(data[k]) & 0xc0) == 0x80;
      };
      if (continues(i + 1) && continues(i + 2)) {  // the whole character is here: no wait
        if (WidenedMark(static_cast<unsigned char>(data[i + 1]),
                        static_cast<unsigned char>(data[i + 2]))) {
          writeUpTo(i);
          endSequence();
          done = i + 3;
        }
        m.Pending = 0;
        m.TextAdjacent = done != i + 3;
        i += 2;
        continue;
      }
      writeUpTo(i);
      endSequence();
      done = i + 1;
      m.Held[0] = static_cast<char>(c);
      m.HeldLength = 1;
    }
    if (m.Guard.Repeat) {
      m.Guard.Repeat = false;
      Repeat(m.Guard.Count);
    }
    if (m.Guard.LineSize) {
      m.Guard.LineSize = false;
      SetLineSize(static_cast<char>(c));
    }
  }
  writeUpTo(length);
  // libvterm 0.1.4 leaves the cursor where it was when its row becomes one of double width (ESC #
  // 3, 4, 6), past the half that the row shows; terminals move it to the row's last column, as
  // libvterm's own DECRC does.
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(m.Term), &cursor);
  int shown = RowWidth(cursor.row);
  if (cursor.col >= shown && shown > 0) {
    char back[24];
    int n = std::snprintf(back, sizeof back, "\x1b[%dD", cursor.col - shown + 1);
    vterm_input_write(m.Term, back, static_cast<size_t>(n));
  }
}

// libvterm 0.1.4 repeats (REP) the character written last with no check of its width: a wide
// one that reaches the row's last column is written past the row's end (a crash), and a
// combining mark that stood alone, of width 0, never moves the cursor on (a hang). So the model
// repeats only a character that it can tell: ASCII (one cell), or other text that the REP
// follows directly (no control inside it either), with no mark alone under the cursor. A repeat
// that ends before the last column goes in at once; one that reaches it goes in two steps, up to
// the last column but one, then into it only when the character repeated there is narrow (a wide
// one that ended in the last column stops there as well). Any other REP is left out: its character
// is not known here.
void ScreenModel::Repeat(uint32_t count) {
  Impl& m = *impl_;
  vterm_input_write(m.Term, "y", 1);  // ends the sequence begun; libvterm does nothing for it
  auto repeat = [&m](uint32_t n) {
    char rep[24];
    int length = std::snprintf(rep, sizeof rep, "\x1b[%ub", n);
    vterm_input_write(m.Term, rep, static_cast<size_t>(length));
  };
  uint32_t n = count == 0 ? 1 : count;
  VTermState* state = vterm_obtain_state(m.Term);
  VTermPos cursor{};
  vterm_state_get_cursorpos(state, &cursor);
  const GridCell* under = m.Grid.At(cursor.row, cursor.col);
  if (m.RepeatHigh && (!m.RepeatAdjacent || m.Guard.Moved || under == nullptr ||
                       m.Glyphs.IsMark(m.Grid.First(*under)))) {
    return;
  }
  int width = RowWidth(cursor.row);
  if (cursor.col + static_cast<int64_t>(n) < width || (!m.RepeatHigh && cursor.col == width - 1)) {
    repeat(n);  // (ASCII is one cell wide: in the last column too)
    return;
  }
  if (cursor.col >= width - 1) {
    return;
  }
  repeat(static_cast<uint32_t>(width - 1 - cursor.col));
  vterm_state_get_cursorpos(state, &cursor);
  const GridCell* last = m.Grid.At(cursor.row, width - 2);
  if (cursor.col == width - 1 && last != nullptr && last->Char != kRightHalf &&
      (last->Back & kCellTwo) == 0) {
    repeat(1);
  }
}

// A row made double or single width or height (ESC # 3 to 6) shows the cells it held, in another
// size; libvterm 0.1.4 reports the whole row damaged, which cleared the marks of our cells there.
// They are kept.
void ScreenModel::SetLineSize(char final) {
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->Term), &cursor);
  int row = cursor.row;
  lineMarks_.resize(static_cast<size_t>(cols_));
  for (int col = 0; col < cols_; ++col) {
    lineMarks_[static_cast<size_t>(col)] = ghosts_.At(row, col);
  }
  // libvterm 0.1.4 gives a row of double width half the columns, none on a screen of one column:
  // the cursor there goes to column -1. Such a row stays single (DECSWL ends the sequence).
  vterm_input_write(impl_->Term, cols_ < 2 ? "5" : &final, 1);
  for (int col = 0; col < cols_; ++col) {
    auto mark = static_cast<GhostMap::Mark>(lineMarks_[static_cast<size_t>(col)]);
    if (ghosts_.At(row, col) != mark) {
      ghosts_.Set(row, col, mark);
    }
  }
}

// Every row of double width or height becomes single (DECSWL), the cursor left elsewhere.
void ScreenModel::MakeRowsSingle(int rows) {
  for (int row = 0; row < rows; ++row) {
    const VTermLineInfo* info = vterm_state_get_lineinfo(impl_->State, row);
    if (info != nullptr && (info->doublewidth != 0 || info->doubleheight != 0)) {
      char single[24];
      int n = std::snprintf(single, sizeof single, "\x1b[%d;1H\x1b#5", row + 1);
      vterm_input_write(impl_->Term, single, static_cast<size_t>(n));
    }
  }
}

void ScreenModel::Resize(int rows, int cols) {
  if (rows <= 0 || cols <= 0 || (rows == rows_ && cols == cols_)) {
    return;
  }
  WatchDamage();
  Impl& m = *impl_;
  VTermPos before{};
  vterm_state_get_cursorpos(m.State, &before);
  // Fewer rows on the main screen: the rows below the cursor that hold text stay on it, and the
  // screen moves up as far as they need (the top rows go), as libvterm 0.1.4's screen did.
  int shift = 0;
  if (!altScreen_ && rows < rows_) {
    int firstBlank = m.Grid.BlankTail(before.row);
    shift = firstBlank > rows ? firstBlank - rows : 0;
  }
  if (shift > 0) {
    m.Grid.ShiftUp(shift, ModelCallbacks::Packed(m));
    OnMove(CellRect{0, rows_ - shift, 0, cols_}, CellRect{shift, rows_, 0, cols_});
    if (m.DamageWatched) {
      OnDamage(CellRect{rows_ - shift, rows_, 0, cols_});
    }
  }
  vterm_set_size(m.Term, rows, cols);
  m.Grid.Resize(rows, cols);
  // libvterm 0.1.4 keeps the scroll region of the old size: a line feed at its bottom past the
  // new last row then moved a negative length of cells. Terminals reset the region on a resize,
  // and so does the model (the stream tracker counts on it too). DECSTBM homes the cursor, which
  // goes back where it was (moved up with the screen, and onto it).
  VTermPos cursor{};
  vterm_state_get_cursorpos(m.State, &cursor);
  cursor.row = before.row - shift;
  char move[40];
  int n = std::snprintf(move, sizeof move, "\x1b[r");
  if (cols < 2) {
    // (See SetLineSize.) Before the saved cursor is brought onto the screen: restored on a row
    // of double width, it would go to column -1 there.
    vterm_input_write(impl_->Term, move, static_cast<size_t>(n));
    MakeRowsSingle(rows);
  }
  if (rows < rows_ || cols < cols_) {
    KeepSavedCursorOnScreen(rows, cols);
  }
  vterm_input_write(impl_->Term, move, static_cast<size_t>(n));
  n = std::snprintf(move, sizeof move, "\x1b[%d;%dH", OnScreen(cursor.row, rows),
                    OnScreen(cursor.col, cols));
  vterm_input_write(impl_->Term, move, static_cast<size_t>(n));
  // Those sequences end any of the child's that a write had left open, in libvterm and here.
  impl_->Guard.Sequence = kOutside;
  impl_->TextAdjacent = false;
  rows_ = rows;
  cols_ = cols;
  ghosts_.Resize(rows, cols);
}

// libvterm 0.1.4 keeps the saved cursor (DECSC, and the one that ?1049 h saves) where it was: a
// DECRC after a shrink put the cursor off the screen, and a DECDWL there crashed it. Terminals
// bring a restored cursor onto the screen; the model brings the saved one there when the screen
// shrinks: restored, moved and saved again, and the pen of the moment set back (the cursor goes
// back where it was right after).
void ScreenModel::KeepSavedCursorOnScreen(int rows, int cols) {
  CellPen pen = Pen();
  vterm_input_write(impl_->Term,
                    "\x1b"
                    "8",
                    2);
  VTermPos saved{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->Term), &saved);
  if (saved.row < 0 || saved.row >= rows || saved.col < 0 || saved.col >= cols) {
    char move[40];
    int n = std::snprintf(move, sizeof move,
                          "\x1b[%d;%dH\x1b"
                          "7",
                          OnScreen(saved.row, rows), OnScreen(saved.col, cols));
    vterm_input_write(impl_->Term, move, static_cast<size_t>(n));
  }
  char sgr[kSgrCapacity];
  uint32_t length = PenSgr(pen, sgr);
  vterm_input_write(impl_->Term, sgr, length);
}

bool ScreenModel::Cell(int row, int col, ModelCell* cell) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
    return false;
  }
  const ScreenGrid& grid = impl_->Grid;
  const GridCell* at = grid.At(row, col);
  if (at == nullptr) {
    return false;
  }
  *cell = ModelCell{};
  // A right half without its wide character, and a wide character without its right half (a
  // move of part of a row, an erase or a write over one half, no room in the row) show blank.
  auto hasRightHalf = [&grid, row](int left) {
    const GridCell* l = grid.At(row, left);
    const GridCell* r = grid.At(row, left + 1);
    return l != nullptr && r != nullptr &&
           (l->Back & (kCellWide | kCellTwo)) == (kCellWide | kCellTwo) && l->Char != kRightHalf &&
           r->Char == kRightHalf;
  };
  bool wide = (at->Back & kCellWide) != 0;
  if (at->Char == kRightHalf) {
    cell->Width = col > 0 && hasRightHalf(col - 1) ? 0 : 1;
  } else if (wide && !hasRightHalf(col)) {
    cell->Width = 1;  // printed into one cell, it would spill into the next
  } else {
    cell->Width = wide ? 2 : 1;
    uint32_t chars[kCellChars];
    int count = grid.Chars(*at, chars);
    // A combining mark that libvterm found nothing to join stands alone in its cell. A terminal
    // shows it on a blank, and it reads so: printed alone again, the mark would join whatever the
    // terminal wrote last, or be dropped, and not move the cursor.
    int first = cell->Width == 1 && impl_->Glyphs.IsMark(chars[0]) ? 1 : 0;
    if (first == 1) {
      cell->Chars[0] = ' ';
    }
    for (int i = 0; i + first < 6 && i < count; ++i) {
      cell->Chars[i + first] = chars[i];
    }
  }
  // The cell's own pen: the screen's reverse video (DECSCNM) is not folded in, as a repaint in
  // the cell sets what the cell holds and the terminal reverses the screen itself.
  cell->Pen = UnpackPen(GridPen{at->Front, at->Back});
  return true;
}

void ScreenModel::Cursor(int* row, int* col) const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->Term), &pos);
  *row = pos.row;
  *col = pos.col;
}

CellPen ScreenModel::Pen() const { return impl_->CurrentPen; }

bool ScreenModel::HasDoubleLines() const {
  for (int row = 0; row < rows_; ++row) {
    if (RowWidth(row) < cols_) {
      return true;
    }
  }
  return false;
}

int ScreenModel::RowWidth(int row) const {
  if (row < 0 || row >= rows_) {
    return cols_;
  }
  const VTermLineInfo* info = vterm_state_get_lineinfo(vterm_obtain_state(impl_->Term), row);
  bool doubled = info != nullptr && (info->doublewidth != 0 || info->doubleheight != 0);
  return doubled ? cols_ / 2 : cols_;
}

void ScreenModel::OnMove(const CellRect& dest, const CellRect& src) { ghosts_.Move(dest, src); }

void ScreenModel::OnDamage(const CellRect& rect) { ghosts_.Clear(rect); }

void ScreenModel::OnAltScreen(bool on) {
  // libvterm 0.1.4 reports the main screen's every cell as damaged when the child leaves the
  // alternate screen, even when it was not on it (a ?1049 l on the main screen): the terminal
  // changed nothing then, and the marks that damage cleared come back.
  if (!on && !altScreen_ && impl_->DamageWatched) {
    ghosts_.UndoWholeClear();
  }
  altScreen_ = on;
  ghosts_.SelectScreen(on);
  WatchDamage();  // the screen come back may hold marks
}

void ScreenModel::OnScreenReverse(bool on) {
  // libvterm 0.1.4 reports every cell damaged at each DECSCNM, set or reset: the terminal shows
  // the same cells in other colors, so the marks that damage cleared come back. (With damage not
  // watched, there were no marks and no such clear; an earlier clear stays.)
  if (impl_->DamageWatched) {
    ghosts_.UndoWholeClear();
  }
  screenReverse_ = on;
}

// Damage serves the ghost map alone, and libvterm reports every glyph it writes (a call per
// cell): it is asked for only while a mark of ours is on the screen shown. Marks are set only
// between writes, by a refresh, and within a write only the return from the alternate screen
// brings marks back, so this is checked before each write and resize and at that return.
// Moves stay reported: GhostMap::Move returns at once on an empty map.
void ScreenModel::WatchDamage() {
  bool wanted = !ghosts_.Empty();
  impl_->DamageWatched = wanted;
}

}  // namespace tolvane::posix
