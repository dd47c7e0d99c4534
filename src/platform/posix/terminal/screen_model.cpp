#include "platform/posix/terminal/screen_model.h"

#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/portable/codepage.h"
#include "platform/posix/terminal/attribute_sgr.h"
#include "platform/posix/terminal/glyph_probe.h"
#include "platform/posix/terminal/model_input.h"
#include "platform/posix/terminal/pen_probe.h"
#include "platform/posix/terminal/screen_grid.h"
#include "platform/posix/terminal/stream_tracker.h"
#include "platform/posix/terminal/zeroed_pages.h"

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

// The pen's fields, as bits of PenChange::Fields.
enum PenField : uint8_t {
  kPenBold = 1,
  kPenUnderline = 2,
  kPenItalic = 4,
  kPenBlink = 8,
  kPenReverse = 16,
  kPenStrike = 32,
  kPenForeground = 64,
  kPenBackground = 128,
};

// One attribute that the state sets, into the pen; the field that it set (0 for one that the pen
// does not keep).
uint8_t ApplyPenAttr(CellPen* pen, VTermAttr attr, const VTermValue* value) {
  switch (attr) {
    case VTERM_ATTR_BOLD:
      pen->Bold = value->boolean != 0;
      return kPenBold;
    case VTERM_ATTR_UNDERLINE:
      pen->Underline = static_cast<uint8_t>(value->number);
      return kPenUnderline;
    case VTERM_ATTR_ITALIC:
      pen->Italic = value->boolean != 0;
      return kPenItalic;
    case VTERM_ATTR_BLINK:
      pen->Blink = value->boolean != 0;
      return kPenBlink;
    case VTERM_ATTR_REVERSE:
      pen->Reverse = value->boolean != 0;
      return kPenReverse;
    case VTERM_ATTR_STRIKE:
      pen->Strike = value->boolean != 0;
      return kPenStrike;
    case VTERM_ATTR_FOREGROUND:
      pen->Foreground = FromVtermColor(value->color, false);
      return kPenForeground;
    case VTERM_ATTR_BACKGROUND:
      pen->Background = FromVtermColor(value->color, true);
      return kPenBackground;
    default:
      return 0;
  }
}

// What one SGR parameter does to the pen, all its attributes in one: the fields that it sets, to
// their values in To.
struct PenChange {
  uint8_t Fields;
  CellPen To;
};

PenChange ChangeOf(const PenProbe& probe, uint32_t parameter) {
  PenChange change{};
  int count = 0;
  const PenEffect* effects = probe.Effects(parameter, &count);
  for (int e = 0; e < count; ++e) {
    VTermValue value = effects[e].Value;
    change.Fields |= ApplyPenAttr(&change.To, effects[e].Attr, &value);
  }
  return change;
}

void ApplyChange(CellPen* pen, const PenChange& change) {
  uint8_t f = change.Fields;
  if ((f & kPenBold) != 0) {
    pen->Bold = change.To.Bold;
  }
  if ((f & kPenUnderline) != 0) {
    pen->Underline = change.To.Underline;
  }
  if ((f & kPenItalic) != 0) {
    pen->Italic = change.To.Italic;
  }
  if ((f & kPenBlink) != 0) {
    pen->Blink = change.To.Blink;
  }
  if ((f & kPenReverse) != 0) {
    pen->Reverse = change.To.Reverse;
  }
  if ((f & kPenStrike) != 0) {
    pen->Strike = change.To.Strike;
  }
  if ((f & kPenForeground) != 0) {
    pen->Foreground = change.To.Foreground;
  }
  if ((f & kPenBackground) != 0) {
    pen->Background = change.To.Background;
  }
}

// A 0-based position at or past either end of a count of rows or columns, as a 1-based CUP
// parameter on the screen.
int OnScreen(int at, int count) { return at < 0 ? 1 : at >= count ? count : at + 1; }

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
  bool Protected;      // the last glyph that the state put was protected (DECSCA)
  bool TextAtOnce;     // text runs go into the cells without the state (PutText)
  // Per code point, how the state puts it (GlyphClass), as the probe found it: zeroed pages,
  // taken up only for the scripts that the child writes.
  ZeroedPages Classes;
  GlyphProbe Glyphs;  // which code points libvterm takes for marks and for wide ones (Cell)
  PenProbe Pens;      // what each common SGR parameter sets
  PenChange PenChanges[PenProbe::kLast + 1];  // the same, each as one change (WriteAhead)
  // The model's own cursor, ahead of the state's: text, CR, LF, CUP and SGR that the model
  // carries out itself move it, and the state's follows at the next write to the state (Settle).
  struct Ahead {
    bool On;
    int Row, Col;
    bool Phantom;            // a wrap is pending: the last glyph, ours, went on the last column
    bool PhantomMaybe;       // the state's own wrap may be pending still (nothing moved the cursor)
    bool EntryPhantomMaybe;  // ...as it may have been when the model's cursor took over
  } Cursor;
  bool PenAhead;  // SGR went into CurrentPen without the state: its pen follows at Settle
  // The last glyph put, when the model put it without the state (libvterm 0.1.4 joins a mark that
  // begins its text to the glyph that it put last, where the cursor stands right after that one).
  struct OwnGlyph {
    bool Valid;
    int Row, Col, Width;
    char Bytes[4];
    uint8_t Length;
  } Own;
  bool Replaying;               // the state writes our last glyph again, into no cell (Replay)
  bool ShiftMaybe;              // a single shift may wait in the state for the next character
  bool LinesMaybeSized;         // a row may be of double width or height
  uint32_t LibraryChangesSeen;  // ModelInput::LibraryChanges at the last write (LaneOpen)
  uint32_t GlyphsPut;           // glyphs that the state put (LibWrite)
  // Where the state put its last glyph: with its cursor still there, its wrap may be pending (it
  // moves the cursor on from a glyph otherwise, and any move ends a pending wrap).
  int StateGlyphRow, StateGlyphCol;
  // The model's reader of the child's bytes, and where it hands them (Feed).
  StreamTracker Reader;
  struct Input final : ModelInput {
    ScreenModel* Model = nullptr;
    void Write(const char* bytes, size_t length) override { Model->WriteAhead(bytes, length); }
    void Text(const char* bytes, size_t length) override { Model->PutText(bytes, length); }
    bool JoinsBefore(const char* bytes, size_t length) override;
    void Repeat(uint32_t count, const char* glyph, uint8_t length) override {
      Model->Repeat(count, glyph, length);
    }
    void Glyph(const char* bytes, size_t length) override {
      Model->Settle(bytes, length);
      Model->KeepCursorOnRow();
      VTermState* state = Model->impl_->State;
      VTermPos pos{};
      vterm_state_get_cursorpos(state, &pos);
      Last.Row = pos.row;
      Last.Col = pos.col;
      Model->LibWrite(bytes, length);
      vterm_state_get_cursorpos(state, &pos);
      Last.RowAfter = pos.row;
      Last.ColAfter = pos.col;
      Last.Seen = true;
    }
    void LineSize(char final) override { Model->SetLineSize(final); }
    GlyphCursor Last{};
  };
  Input Events;
};

// How the state puts a code point (ScreenModel::Impl::Classes), asked of the probe once.
enum GlyphClass : uint8_t { kUnknown, kNarrow, kWide, kMark, kOther };

// The state layer's callbacks: what it puts, moves and erases goes to the grid, and to the ghost
// map as the terminal moves or overwrites cells.
struct ModelCallbacks {
  // The character at bytes (a whole one) is a combining mark.
  static bool Joins(ScreenModel::Impl& m, const char* bytes) {
    if (static_cast<unsigned char>(bytes[0]) < 0x80) {
      return false;
    }
    size_t length = 0;
    uint32_t codePoint = 0;
    return ClassAt(m, bytes, &length, &codePoint) == kMark;
  }

  // The class of the character that begins at bytes (a whole one: the tracker passes whole
  // UTF-8 characters only), its length and its code point.
  static GlyphClass ClassAt(ScreenModel::Impl& m, const char* bytes, size_t* length,
                            uint32_t* codePoint) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    uint32_t value = b[0];
    if (value < 0x80) {
      *length = 1;
      *codePoint = value;
      return kNarrow;
    }
    if (value < 0xe0) {
      *length = 2;
      value = ((value & 0x1fu) << 6) | (b[1] & 0x3fu);
    } else if (value < 0xf0) {
      *length = 3;
      value = ((value & 0x0fu) << 12) | ((b[1] & 0x3fu) << 6) | (b[2] & 0x3fu);
    } else {
      *length = 4;
      value =
          ((value & 0x07u) << 18) | ((b[1] & 0x3fu) << 12) | ((b[2] & 0x3fu) << 6) | (b[3] & 0x3fu);
      if (value > 0x10FFFF) {
        *codePoint = value;
        return kOther;
      }
    }
    *codePoint = value;
    auto* classes = static_cast<uint8_t*>(m.Classes.Data());
    if (classes != nullptr && classes[value] != kUnknown) {
      return static_cast<GlyphClass>(classes[value]);
    }
    return FindClass(m, value);
  }

  // (Out of line: each code point is asked of the probe once.)
  __attribute__((noinline)) static GlyphClass FindClass(ScreenModel::Impl& m, uint32_t value) {
    int width = m.Glyphs.IsMark(value) ? -1 : m.Glyphs.Width(value);
    GlyphClass found = width < 0 ? kMark : width == 1 ? kNarrow : width == 2 ? kWide : kOther;
    auto* classes = static_cast<uint8_t*>(m.Classes.Data());
    if (classes != nullptr) {
      classes[value] = found;
    }
    return found;
  }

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
    m.Own.Valid = false;
    ++m.GlyphsPut;
    m.StateGlyphRow = pos.row;
    m.StateGlyphCol = pos.col;
    if (m.Replaying) {
      return 1;
    }
    uint32_t first = info->chars[0];
    m.Protected = info->protected_cell != 0;
    if (first != 0 && info->chars[1] == 0 && (info->width == 1 || info->width == 2)) {
      m.Grid.PutSingle(pos.row, pos.col, first, info->width == 2, Packed(m), m.Protected);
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
    if (ApplyPenAttr(&m.CurrentPen, attr, value) != 0) {
      m.PenChanged = true;  // packed at its next use: SGR 0 sets every attribute in turn
    }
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

bool ScreenModel::Impl::Input::JoinsBefore(const char* bytes, size_t /*length*/) {
  return ModelCallbacks::Joins(*Model->impl_, bytes);
}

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
  impl_->Events.Model = this;
  impl_->Reader.SetRows(rows);
  impl_->StateGlyphRow = -1;
  impl_->StateGlyphCol = -1;
  impl_->TextAtOnce = true;
  impl_->Classes.Reset(0x110000);  // (without pages, each character is asked of the probe)
  for (uint32_t p = 0; p <= PenProbe::kLast; ++p) {
    impl_->PenChanges[p] = PenProbe::Takes(p) ? ChangeOf(impl_->Pens, p) : PenChange{};
  }
  ghosts_.Resize(rows, cols);
}

void ScreenModel::SetTextAtOnce(bool on) { impl_->TextAtOnce = on; }

namespace {

// How many bytes from the first are ASCII, of at most count: eight at a time while no byte of the
// word has its high bit set.
size_t AsciiRun(const char* bytes, size_t count) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  size_t run = 0;
  while (run + sizeof(uint64_t) <= count) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + run, sizeof word);
    if ((word & kHigh) != 0) {
      break;
    }
    run += sizeof word;
  }
  while (run < count && static_cast<unsigned char>(bytes[run]) < 0x80) {
    ++run;
  }
  return run;
}

// How many bytes from the first are printable ASCII (20 to 7F: the model gets no DEL), of at most
// count: eight at a time while no byte of the word lies below 20 or has its high bit set.
size_t TextRun(const char* bytes, size_t count) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  size_t run = 0;
  while (run + sizeof(uint64_t) <= count) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + run, sizeof word);
    if ((((word - kOnes * 0x20) | word) & kHigh) != 0) {
      break;
    }
    run += sizeof word;
  }
  while (run < count && static_cast<unsigned char>(bytes[run]) >= 0x20 &&
         static_cast<unsigned char>(bytes[run]) < 0x80) {
    ++run;
  }
  return run;
}

// A count in decimal at out; its length.
size_t Decimal(size_t count, char* out) {
  char digits[20];
  size_t n = 0;
  for (; n == 0 || count > 0; count /= 10) {
    digits[n++] = static_cast<char>('0' + count % 10);
  }
  for (size_t k = 0; k < n; ++k) {
    out[k] = digits[n - 1 - k];
  }
  return n;
}

// "ESC [ row ; col H" (CUP, 0-based row and col) into out, which has room for 48 bytes; its
// length.
size_t CursorTo(int row, int col, char* out) {
  out[0] = '\x1b';
  out[1] = '[';
  size_t length = 2 + Decimal(static_cast<size_t>(row) + 1, out + 2);
  out[length++] = ';';
  length += Decimal(static_cast<size_t>(col) + 1, out + length);
  out[length++] = 'H';
  return length;
}

// "ESC [ count C" (CUF) into out, which has room for 16 bytes; its length.
size_t CursorForward(size_t count, char* out) {
  out[0] = '\x1b';
  out[1] = '[';
  size_t length = 2 + Decimal(count, out + 2);
  out[length++] = 'C';
  return length;
}

}  // namespace

// A line feed of the model's own cursor (Impl::Ahead), with the scroll region the whole screen:
// at the bottom the screen scrolls, as the state scrolls it, and the cursor stays.
void ScreenModel::FeedOwn() {
  Impl& m = *impl_;
  if (m.Cursor.Row == rows_ - 1) {
    // (What the state's scroll asks of its callbacks, through vterm_scroll_rect: the rows move
    // up, then the bottom one is erased; on one row, only that.)
    if (rows_ > 1) {
      ModelCallbacks::MoveRect(VTermRect{0, rows_ - 1, 0, cols_}, VTermRect{1, rows_, 0, cols_},
                               this);
    }
    ModelCallbacks::EraseRect(VTermRect{rows_ - 1, rows_, 0, cols_}, 0, this);
  } else {
    ++m.Cursor.Row;
  }
}

// Text that the model puts into the grid itself, from its own cursor on (Impl::Ahead), as
// libvterm 0.1.4's state puts it: printable ASCII up to the last column and past it (a wrap),
// and UTF-8 characters of one or two cells that fit before the last column; none that a
// combining mark behind it joins. Where the next one is none of those, or the state's reading
// is not certain (a wrap that the state may have pending, a row of double size, autowrap that
// may be off or a scroll region), it stops; so it does before a control (the bytes may go on past
// the text). Returns the bytes put.
size_t ScreenModel::PutOwn(const char* bytes, size_t length) {
  Impl& m = *impl_;
  Impl::Ahead& at = m.Cursor;
  const LibraryText& library = m.Events.Library;
  // (A wrap may scroll, which moves the state's record of double rows: the model's scroll does
  // not.)
  bool wraps = !library.NoWrapMaybe && !library.RegionMaybe && !m.LinesMaybeSized;
  int end = wraps ? cols_ : cols_ - 1;  // the columns that take ASCII
  const GridPen pen = ModelCallbacks::Packed(m);
  // The last character above ASCII put (on the row where the cursor is: none wraps behind it)
  size_t highAt = length;
  int highCol = 0;
  size_t k = 0;
  while (k < length && !at.PhantomMaybe && static_cast<unsigned char>(bytes[k]) >= 0x20) {
    if (at.Phantom) {
      // (No wrap behind a character above ASCII on the row: the text goes on to the state from
      // there, see below.)
      if (!wraps || highAt < k) {
        break;
      }
      FeedOwn();
      at.Col = 0;
      at.Phantom = false;
    }
    if (m.LinesMaybeSized && RowWidth(at.Row) != cols_) {
      break;
    }
    int col = at.Col;
    if (static_cast<unsigned char>(bytes[k]) < 0x80) {
      auto most = static_cast<size_t>(end - col);
      size_t run = TextRun(bytes + k, most < length - k ? most : length - k);
      if (run > 0 && k + run < length && ModelCallbacks::Joins(m, bytes + k + run)) {
        --run;
      }
      if (run == 0) {
        break;
      }
      m.Grid.PutAscii(at.Row, col, bytes + k, run, pen, false);
      if (m.DamageWatched) {
        OnDamage(CellRect{at.Row, at.Row + 1, col, col + static_cast<int>(run)});
      }
      m.Own =
          Impl::OwnGlyph{true, at.Row, col + static_cast<int>(run) - 1, 1, {bytes[k + run - 1]}, 1};
      k += run;
      at.Col = col + static_cast<int>(run);
      if (at.Col == cols_) {
        at.Col = cols_ - 1;
        at.Phantom = true;
      }
      continue;
    }
    // UTF-8 characters of one or two cells, one after the other, before the last column; each
    // class is found once (the one behind a character tells whether a mark joins it).
    size_t n = 0;
    uint32_t codePoint = 0;
    GlyphClass glyph = ModelCallbacks::ClassAt(m, bytes + k, &n, &codePoint);
    size_t first = k;
    size_t lastAt = k;
    int lastCol = col;
    int lastWidth = 0;
    // (a character of more than one byte takes no more cells than it has bytes)
    size_t reach = static_cast<size_t>(col) + (length - k);
    GridCell* cells = m.Grid.RowRoom(
        at.Row, col, reach < static_cast<size_t>(cols_ - 1) ? static_cast<int>(reach) : cols_ - 1);
    if (cells == nullptr) {
      break;
    }
    // Each character goes into its cells before the class of the next is found: where that one
    // is a mark, the character is taken back (the state writes its cells again, with the mark).
    const int limit = cols_ - 1;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (;;) {
      if (glyph != kNarrow && glyph != kWide) {
        break;
      }
      bool wide = glyph == kWide;
      int after = col + (wide ? 2 : 1);
      if (after > limit) {
        break;
      }
      ScreenGrid::PutInto(cells + col, true, codePoint, wide, pen, false);
      size_t next = k + n;
      if (next >= length || b[next] < 0x80) {
        lastAt = k;
        lastCol = col;
        lastWidth = after - col;
        col = after;
        k = next;
        break;
      }
      size_t nextLength = 0;
      uint32_t nextPoint = 0;
      GlyphClass nextGlyph = ModelCallbacks::ClassAt(m, bytes + next, &nextLength, &nextPoint);
      if (nextGlyph == kMark) {
        break;
      }
      lastAt = k;
      lastCol = col;
      lastWidth = after - col;
      col = after;
      k = next;
      glyph = nextGlyph;
      n = nextLength;
      codePoint = nextPoint;
    }
    if (k == first) {
      break;
    }
    m.Grid.RowWritten(at.Row, col);
    if (m.DamageWatched) {
      OnDamage(CellRect{at.Row, at.Row + 1, at.Col, col});
    }
    auto lead = static_cast<unsigned char>(bytes[lastAt]);
    auto bytesOfLast = static_cast<uint8_t>(lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4);
    m.Own = Impl::OwnGlyph{true, at.Row, lastCol, lastWidth, {}, bytesOfLast};
    std::memcpy(m.Own.Bytes, bytes + lastAt, bytesOfLast);
    highAt = lastAt;
    highCol = lastCol;
    at.Col = col;
  }
  // libvterm 0.1.4 decodes the printable ASCII that begins a run of text apart from what follows
  // it, and a combining mark that begins what follows joins the letter before it only where the
  // cursor moved on, which it does not on the last column: the letter kept its mark where the run
  // began above ASCII, and lost it where the run began with the letter. So text that goes on to the
  // state after characters above ASCII begins with the last of them, taken back (the state writes
  // its cells again), as it would have in the run as a whole; and the model wraps no row behind
  // one, so that the state reads what follows a wrap as it reads the run whole.
  if (k < length && highAt < k && static_cast<unsigned char>(bytes[k]) >= 0x20 &&
      static_cast<unsigned char>(bytes[k]) < 0x80) {
    k = highAt;
    at.Col = highCol;
    at.Phantom = false;
    m.Own.Valid = false;
  }
  return k;
}

// The middle of a text run that the state writes as the terminal does (ModelInput::Text), whose
// first character went just before it. Without protected characters about and no single shift
// waiting, the model puts what it can itself (PutOwn). Else, and for the rest, the characters
// that fit before the row's last column go into the grid at once, in the pen and protection of
// the state's last glyph, and the state's cursor moves on past them (CUF); the state writes the
// character on the last column and the one that wraps, a combining mark and the character that it
// joins, a character of a width other than one or two cells, and all the rest when its cursor
// stays where none fits (no autowrap, a row of double size). So a character costs a few stores
// instead of the state's work for each glyph.
void ScreenModel::PutText(const char* bytes, size_t length) {
  Impl& m = *impl_;
  size_t at = 0;
  bool own = m.TextAtOnce && !m.Events.Library.ProtectMaybe && !m.ShiftMaybe;
  if (own) {
    EnsureAhead();
    at = PutOwn(bytes, length);
  }
  // The rest, where it holds more than ASCII, goes to the state in one write, as the text would
  // have gone whole: libvterm 0.1.4 reads a write of one character and its marks otherwise than
  // the same characters inside a longer one (on one column, a mark behind a letter that wrapped
  // joined it only there).
  bool moreThanAscii = AsciiRun(bytes + at, length - at) < length - at;
  int stuck = 0;  // characters that the state wrote since some went into the grid
  while (m.TextAtOnce && at < length && !moreThanAscii) {
    Settle(bytes + at, length - at);
    VTermPos pos{};
    vterm_state_get_cursorpos(m.State, &pos);
    // (A wrap may be pending with the cursor on either of the last two columns: the state keeps
    // it on the left half of a wide character that ends on the last one.)
    bool fits =
        pos.row >= 0 && pos.row < rows_ && RowWidth(pos.row) == cols_ && pos.col <= cols_ - 3;
    int last = cols_ - 1;  // the cells before it take characters at once
    int col = pos.col;
    size_t k = at;
    while (fits && k < length && col < last) {
      if (static_cast<unsigned char>(bytes[k]) < 0x80) {
        // An ASCII run, as far as the row allows, but for a character that a mark joins
        size_t most = static_cast<size_t>(last - col);
        size_t run = AsciiRun(bytes + k, most < length - k ? most : length - k);
        if (ModelCallbacks::Joins(m, bytes + k + run)) {
          --run;
        }
        m.Grid.PutAscii(pos.row, col, bytes + k, run, ModelCallbacks::Packed(m), m.Protected);
        col += static_cast<int>(run);
        k += run;
        if (run == 0 || (k < length && static_cast<unsigned char>(bytes[k]) < 0x80)) {
          break;
        }
        continue;
      }
      size_t n = 0;
      uint32_t codePoint = 0;
      GlyphClass glyph = ModelCallbacks::ClassAt(m, bytes + k, &n, &codePoint);
      int width = glyph == kNarrow ? 1 : glyph == kWide ? 2 : 0;
      if (width == 0 || col + width > last || ModelCallbacks::Joins(m, bytes + k + n)) {
        break;
      }
      m.Grid.PutSingle(pos.row, col, codePoint, width == 2, ModelCallbacks::Packed(m), m.Protected);
      col += width;
      k += n;
    }
    if (k > at) {
      if (m.DamageWatched) {
        OnDamage(CellRect{pos.row, pos.row + 1, pos.col, col});
      }
      char forward[16];
      vterm_input_write(m.Term, forward,
                        CursorForward(static_cast<size_t>(col - pos.col), forward));
      at = k;
      stuck = 0;
      continue;
    }
    if (++stuck > 3) {
      break;
    }
    // One character and the marks behind it, in one write: libvterm 0.1.4 joins a mark that a
    // write begins with to the character before only where the cursor moved on from it, which it
    // does not on the last column.
    size_t n = 0;
    uint32_t codePoint = 0;
    ModelCallbacks::ClassAt(m, bytes + at, &n, &codePoint);
    for (size_t mark = 0; at + n < length &&
                          ModelCallbacks::ClassAt(m, bytes + at + n, &mark, &codePoint) == kMark;) {
      n += mark;
    }
    LibWrite(bytes + at, n);
    at += n;
  }
  if (at < length) {
    Settle(bytes + at, length - at);
    LibWrite(bytes + at, length - at);
  }
}

namespace {

// One control sequence of the ones that the model carries out itself (WriteAhead): CSI, up to 16
// parameters of digits each (none missing but for an SGR without any, and for CUP's), then 'm'
// (SGR) or 'H' (CUP). Returns its length, 0 for any other sequence.
struct AheadCsi {
  uint32_t Params[16];
  bool Given[16];
  int Count;
  char Final;
};

size_t ReadAheadCsi(const char* bytes, size_t length, AheadCsi* csi) {
  if (length < 3 || bytes[0] != '\x1b' || bytes[1] != '[') {
    return 0;
  }
  csi->Count = 0;
  uint32_t value = 0;
  bool digits = false;
  for (size_t i = 2; i < length; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      digits = true;
      if (value > 99999) {
        return 0;
      }
    } else if (c == ';' || c == 'm' || c == 'H') {
      if (c != ';' && !digits && csi->Count == 0) {
        csi->Final = static_cast<char>(c);
        return i + 1;  // no parameter at all
      }
      if (csi->Count >= 16) {
        return 0;
      }
      csi->Params[csi->Count] = value;
      csi->Given[csi->Count] = digits;
      ++csi->Count;
      value = 0;
      digits = false;
      if (c != ';') {
        csi->Final = static_cast<char>(c);
        return i + 1;
      }
    } else {
      return 0;
    }
  }
  return 0;
}

// The SGR or CUP that the model carries out itself: every SGR parameter one that the probe knows,
// none missing; CUP with one or two.
bool AheadCsiTaken(const AheadCsi& csi) {
  if (csi.Final == 'H') {
    return csi.Count <= 2;
  }
  for (int k = 0; k < csi.Count; ++k) {
    if (!csi.Given[k] || !PenProbe::Takes(csi.Params[k])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Whether the write goes through the model's own hands (WriteAhead), as far as it holds what the
// model carries out: the library's reading of text did not change since the last write (so the
// record of it holds all through this one), the origin mode is certainly off and no row is of
// double size.
bool ScreenModel::LaneOpen() {
  Impl& m = *impl_;
  bool steady = m.Events.LibraryChanges == m.LibraryChangesSeen;
  m.LibraryChangesSeen = m.Events.LibraryChanges;
  if (!steady || !m.TextAtOnce || cols_ < 4 || m.Events.Library.OriginMaybe) {
    return false;
  }
  if (m.LinesMaybeSized) {
    if (HasDoubleLines()) {
      return false;
    }
    m.LinesMaybeSized = false;
  }
  return true;
}

// Bytes for the state (ModelInput::Write). Printable ASCII, CR, LF, SGR and CUP, the most of what
// a child writes, the model carries out itself, as libvterm 0.1.4's state does them: the glyphs
// into the grid, the cursor its own (Impl::Ahead), the pen by the values that the state's
// callbacks give for each SGR parameter (PenProbe). Anything else, and text or a line feed where
// the state's reading is not certain (another set, insert or newline mode, a scroll region,
// protection, a single shift, a wrap), goes to the state from there on, after it has caught up.
void ScreenModel::WriteAhead(const char* bytes, size_t length) {
  Impl& m = *impl_;
  size_t i = 0;
  if (LaneOpen()) {
    const LibraryText& library = m.Events.Library;
    bool textTaken = LibraryTakesAscii(library) && !library.ProtectMaybe && !m.ShiftMaybe;
    bool feedTaken = !library.RegionMaybe && !library.NewlineMaybe;
    EnsureAhead();
    Impl::Ahead& at = m.Cursor;
    while (i < length) {
      auto c = static_cast<unsigned char>(bytes[i]);
      if (c >= 0x20) {
        // (PutOwn stops before a control, or where it can put no more)
        size_t n = textTaken ? PutOwn(bytes + i, length - i) : 0;
        i += n;
        if (n == 0 || (i < length && static_cast<unsigned char>(bytes[i]) >= 0x20)) {
          break;
        }
        continue;
      }
      if (c == '\r') {
        at.Col = 0;
        at.Phantom = false;
        at.PhantomMaybe = false;
        ++i;
        continue;
      }
      if (c == '\n') {
        if (!feedTaken) {
          break;
        }
        // (at the bottom the cursor stays, and so does a wrap pending, as the state has them)
        if (at.Row < rows_ - 1) {
          at.Phantom = false;
          at.PhantomMaybe = false;
        }
        FeedOwn();
        ++i;
        continue;
      }
      AheadCsi csi;
      size_t n = ReadAheadCsi(bytes + i, length - i, &csi);
      if (n == 0 || !AheadCsiTaken(csi)) {
        break;
      }
      if (csi.Final == 'H') {
        auto place = [](const AheadCsi& s, int k, int count) {
          int v = k < s.Count && s.Given[k] ? static_cast<int>(s.Params[k]) : 1;
          v = v < 1 ? 0 : v - 1;
          return v < count ? v : count - 1;
        };
        at.Row = place(csi, 0, rows_);
        at.Col = place(csi, 1, cols_);
        at.Phantom = false;  // (a CUP ends a pending wrap, where it goes even to the same cell)
        at.PhantomMaybe = false;
      } else {
        if (csi.Count == 0) {
          csi.Params[0] = 0;
          csi.Count = 1;
        }
        for (int k = 0; k < csi.Count; ++k) {
          const PenChange& change = m.PenChanges[csi.Params[k]];
          if (change.Fields != 0) {
            ApplyChange(&m.CurrentPen, change);
            m.PenChanged = true;
          }
        }
        m.PenAhead = true;
      }
      i += n;
    }
  }
  if (i < length) {
    Settle(bytes + i, length - i);
    LibWrite(bytes + i, length - i);
  }
}

// The model's cursor takes over from the state's (Impl::Ahead).
void ScreenModel::EnsureAhead() {
  Impl& m = *impl_;
  if (m.Cursor.On) {
    return;
  }
  VTermPos pos{};
  vterm_state_get_cursorpos(m.State, &pos);
  // (With the last glyph ours, the state put none since, so it has no wrap pending.)
  bool maybe = !m.Own.Valid && pos.row == m.StateGlyphRow && pos.col == m.StateGlyphCol;
  m.Cursor = Impl::Ahead{true, pos.row, pos.col, false, maybe, maybe};
}

// The state catches up with the model before it gets bytes (next, or nullptr when anything may
// follow): its cursor and pending wrap, its pen, and, where it will look at them, the glyph it
// takes for the last one put (a combining mark joins that one) and the sets with which it reads
// text (any change of those). Our last glyph is written by the state again then, into no cell.
void ScreenModel::Settle(const char* next, size_t length) {
  Impl& m = *impl_;
  if (m.Own.Valid) {
    bool looks = next == nullptr;
    for (size_t i = 0; !looks && i < length;) {
      auto c = static_cast<unsigned char>(next[i]);
      if (c == 0x1b || c == 0x0e || c == 0x0f) {
        looks = true;
      } else if (c >= 0xc0) {
        size_t n = 0;
        uint32_t codePoint = 0;
        looks = ModelCallbacks::ClassAt(m, next + i, &n, &codePoint) == kMark;
        i += n;
        continue;
      }
      ++i;
    }
    if (looks) {
      EnsureAhead();
      Replay();  // (the cursor goes back below, which ends any wrap that the glyph left pending)
      m.Cursor.PhantomMaybe = false;
      m.Cursor.EntryPhantomMaybe = true;
      if (m.Cursor.Phantom) {
        m.Cursor.On = false;  // (the state is where the model is: after that glyph)
      }
    }
  }
  if (m.Cursor.On) {
    m.Cursor.On = false;
    VTermPos pos{};
    vterm_state_get_cursorpos(m.State, &pos);
    if (m.Cursor.Phantom) {
      Replay();  // our glyph on the last column: the state then has the wrap pending too
    } else if (!m.Cursor.PhantomMaybe &&
               (m.Cursor.EntryPhantomMaybe || pos.row != m.Cursor.Row || pos.col != m.Cursor.Col)) {
      // (A CUP ends the state's wrap pending, where it goes even to the same cell.)
      char move[48];
      vterm_input_write(m.Term, move, CursorTo(m.Cursor.Row, m.Cursor.Col, move));
    }
  }
  if (m.PenAhead) {
    m.PenAhead = false;
    char sgr[kSgrCapacity];
    uint32_t n = PenSgr(m.CurrentPen, sgr);
    vterm_input_write(m.Term, sgr, n);
  }
}

// The state writes our last glyph again where it went, into no cell (its callbacks pass it over):
// its cursor goes past it and it takes it for the glyph that it put last.
void ScreenModel::Replay() {
  Impl& m = *impl_;
  char move[48];
  vterm_input_write(m.Term, move, CursorTo(m.Own.Row, m.Own.Col, move));
  m.Replaying = true;
  vterm_input_write(m.Term, m.Own.Bytes, m.Own.Length);
  m.Replaying = false;
  m.Own.Valid = false;
}

// A write to the state, which has caught up (Settle). libvterm 0.1.4 keeps a single shift (SS2,
// SS3) until it writes the next character: until then the model leaves text to it.
void ScreenModel::LibWrite(const char* bytes, size_t length) {
  Impl& m = *impl_;
  uint32_t before = m.GlyphsPut;
  vterm_input_write(m.Term, bytes, length);
  bool shift = false;
  for (size_t i = 0; i + 1 < length && !shift; ++i) {
    shift = bytes[i] == '\x1b' && (bytes[i + 1] == 'N' || bytes[i + 1] == 'O');
  }
  if (shift) {
    m.ShiftMaybe = true;
  } else if (m.GlyphsPut != before) {
    m.ShiftMaybe = false;
  }
}

ScreenModel::~ScreenModel() {
  vterm_free(impl_->Term);
  delete impl_;
}

// The child's bytes, as the stream tracker's state machine reads them (the one reader of them,
// which the terminal follows too): the model's library gets what model_input.h describes.
void ScreenModel::Feed(const char* data, size_t length) { Feed(data, length, &impl_->Reader); }

const GlyphCursor& ScreenModel::LastGlyph() const { return impl_->Events.Last; }

void ScreenModel::Feed(const char* data, size_t length, StreamTracker* reader) {
  impl_->Events.Last.Seen = false;
  if (length == 0) {
    return;
  }
  WatchDamage();
  reader->Feed(data, length, &impl_->Events);
  Settle("", 0);
  KeepCursorOnRow();
}

// libvterm 0.1.4 leaves the cursor where it was when its row becomes one of double width (ESC #
// 3, 4, 6), past the half that the row shows; terminals move it to the row's last column, as
// libvterm's own DECRC does. Done at once there, before the chunk's last character, and at the
// end of each write (a line feed onto such a row).
void ScreenModel::KeepCursorOnRow() {
  VTermPos cursor{};
  vterm_state_get_cursorpos(impl_->State, &cursor);
  int shown = RowWidth(cursor.row);
  if (cursor.col >= shown && shown > 0) {
    char back[24];
    int n = std::snprintf(back, sizeof back, "\x1b[%dD", cursor.col - shown + 1);
    vterm_input_write(impl_->Term, back, static_cast<size_t>(n));
  }
}

// REP, carried out here from the character written last (see ClassifyCsi): as libvterm counts
// it, in cells from the cursor up to the row's end, the characters that fit whole; none for a
// combining mark (it takes no cell).
void ScreenModel::Repeat(uint32_t count, const char* glyph, uint8_t length) {
  Impl& m = *impl_;
  uint32_t codePoint = static_cast<unsigned char>(glyph[0]);
  if (length > 1) {
    codepage::DecodeUtf8(glyph, length, &codePoint);
  }
  int64_t width = codePoint < 0x80             ? 1
                  : m.Glyphs.IsMark(codePoint) ? 0
                  : m.Glyphs.IsWide(codePoint) ? 2
                                               : 1;
  if (width == 0) {
    return;
  }
  Settle(glyph, length);
  VTermPos cursor{};
  vterm_state_get_cursorpos(m.State, &cursor);
  int64_t row = RowWidth(cursor.row);
  int64_t col = cursor.col < 0 ? 0 : cursor.col;
  int64_t limit = col + (count == 0 ? 1 : count);
  limit = limit < row ? limit : row;
  int64_t reaching = col < limit ? (limit - col + width - 1) / width : 0;
  int64_t fitting = col < row ? (row - col) / width : 0;
  int64_t times = reaching < fitting ? reaching : fitting;
  char copies[256];
  int64_t perWrite = static_cast<int64_t>(sizeof copies) / length;
  for (int64_t k = 0; k < perWrite && k < times; ++k) {
    std::memcpy(copies + k * length, glyph, length);
  }
  while (times > 0) {
    int64_t n = times < perWrite ? times : perWrite;
    LibWrite(copies, static_cast<size_t>(n * length));
    times -= n;
  }
}

// A row made double or single width or height (ESC # 3 to 6) shows the cells it held, in another
// size; libvterm 0.1.4 reports the whole row damaged, which cleared the marks of our cells there.
// They are kept.
void ScreenModel::SetLineSize(char final) {
  Settle(nullptr, 0);
  impl_->LinesMaybeSized = true;
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->Term), &cursor);
  int row = cursor.row;
  lineMarks_.resize(static_cast<size_t>(cols_));
  for (int col = 0; col < cols_; ++col) {
    lineMarks_[static_cast<size_t>(col)] = ghosts_.At(row, col);
  }
  // libvterm 0.1.4 gives a row of double width half the columns, none on a screen of one column:
  // the cursor there goes to column -1. Such a row stays single (DECSWL ends the sequence).
  char sequence[3] = {'\x1b', '#', cols_ < 2 ? '5' : final};
  vterm_input_write(impl_->Term, sequence, sizeof sequence);
  KeepCursorOnRow();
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
  Settle(nullptr, 0);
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
  m.Events.Library.RegionMaybe = false;
  m.Reader.SetRows(rows);
  m.Reader.ResetScrollRegion();
  n = std::snprintf(move, sizeof move, "\x1b[%d;%dH", OnScreen(cursor.row, rows),
                    OnScreen(cursor.col, cols));
  vterm_input_write(impl_->Term, move, static_cast<size_t>(n));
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
