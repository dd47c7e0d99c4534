#include "platform/posix/terminal/screen_grid.h"

#include <algorithm>
#include <cstring>

namespace tolvane::posix {

static_assert(sizeof(GridCell) == 12, "a cell is a code point and a packed pen");

namespace {

constexpr int kKindShift = 24;
constexpr uint32_t kBold = 1u << 26;
constexpr uint32_t kItalic = 1u << 27;
constexpr uint32_t kBlink = 1u << 28;
constexpr uint32_t kReverse = 1u << 29;
constexpr uint32_t kStrike = 1u << 30;
constexpr int kUnderlineShift = 26;
constexpr size_t kMarksLimitLeast = 256;  // side store entries before the first compaction
constexpr uint32_t kNoEntry = 0xffffffffu;

uint32_t PackColor(const CellColor& color) {
  uint32_t value = 0;
  if (color.Kind == ColorKind::kIndexed) {
    value = color.Index;
  } else if (color.Kind == ColorKind::kRgb) {
    value = (static_cast<uint32_t>(color.Red) << 16) | (static_cast<uint32_t>(color.Green) << 8) |
            color.Blue;
  }
  return value | (static_cast<uint32_t>(color.Kind) << kKindShift);
}

CellColor UnpackColor(uint32_t word) {
  CellColor color{};
  color.Kind = static_cast<ColorKind>((word >> kKindShift) & 3u);
  if (color.Kind == ColorKind::kIndexed) {
    color.Index = static_cast<uint8_t>(word & 0xffu);
  } else if (color.Kind == ColorKind::kRgb) {
    color.Red = static_cast<uint8_t>((word >> 16) & 0xffu);
    color.Green = static_cast<uint8_t>((word >> 8) & 0xffu);
    color.Blue = static_cast<uint8_t>(word & 0xffu);
  }
  return color;
}

GridCell BlankCell(const GridPen& pen) { return GridCell{0, pen.Front, pen.Back & ~kCellFlags}; }

bool SameCell(const GridCell& a, const GridCell& b) {
  return a.Char == b.Char && a.Front == b.Front && a.Back == b.Back;
}

}  // namespace

GridPen PackPen(const CellPen& pen) {
  GridPen packed{};
  packed.Front = PackColor(pen.Foreground) | (pen.Bold ? kBold : 0) | (pen.Italic ? kItalic : 0) |
                 (pen.Blink ? kBlink : 0) | (pen.Reverse ? kReverse : 0) |
                 (pen.Strike ? kStrike : 0);
  packed.Back =
      PackColor(pen.Background) | (static_cast<uint32_t>(pen.Underline & 3u) << kUnderlineShift);
  return packed;
}

CellPen UnpackPen(const GridPen& pen) {
  CellPen result{};
  result.Foreground = UnpackColor(pen.Front);
  result.Background = UnpackColor(pen.Back);
  result.Bold = (pen.Front & kBold) != 0;
  result.Italic = (pen.Front & kItalic) != 0;
  result.Blink = (pen.Front & kBlink) != 0;
  result.Reverse = (pen.Front & kReverse) != 0;
  result.Strike = (pen.Front & kStrike) != 0;
  result.Underline = static_cast<uint8_t>((pen.Back >> kUnderlineShift) & 3u);
  return result;
}

void ScreenGrid::ResizeBuffer(Buffer* buffer, int oldRows, int oldCols, int rows, int cols) {
  const GridCell empty = BlankCell(GridPen{});
  std::vector<std::vector<GridCell>> cells(static_cast<size_t>(rows));
  std::vector<int> filled(static_cast<size_t>(rows), 0);
  std::vector<GridCell> blanks(static_cast<size_t>(rows), empty);
  int kept = std::min(rows, std::min(oldRows, static_cast<int>(buffer->Ring.size())));
  for (int r = 0; r < kept; ++r) {
    auto from = static_cast<size_t>(buffer->Ring[static_cast<size_t>(r)]);
    auto to = static_cast<size_t>(r);
    int oldFilled = buffer->Filled[from];
    blanks[to] = buffer->Blanks[from];
    std::vector<GridCell>& row = cells[to];
    row.swap(buffer->Rows[from]);
    filled[to] = std::min(oldFilled, cols);
    if (cols > oldCols) {
      // The row's blank up to its old end, empty cells past it.
      row.resize(static_cast<size_t>(cols));
      std::fill(row.begin() + oldFilled, row.begin() + oldCols, blanks[to]);
      std::fill(row.begin() + oldCols, row.end(), empty);
      filled[to] = cols;
    } else if (row.size() > static_cast<size_t>(cols)) {
      row.resize(static_cast<size_t>(cols));
    }
  }
  buffer->Rows.swap(cells);
  buffer->Filled.swap(filled);
  buffer->Blanks.swap(blanks);
  buffer->Ring.resize(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    buffer->Ring[static_cast<size_t>(r)] = r;
  }
}

void ScreenGrid::Resize(int rows, int cols) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  ResizeBuffer(&main_, rows_, cols_, rows, cols);
  if (!alt_.Ring.empty()) {
    ResizeBuffer(&alt_, rows_, cols_, rows, cols);
  }
  rows_ = rows;
  cols_ = cols;
  rowScratch_.resize(static_cast<size_t>(cols));
}

// The row's blank, then the cells filled with it so far copied behind them, doubling: a few
// block copies rather than a loop over cells of three words.
void ScreenGrid::FillTo(Buffer* buffer, size_t physical, int end) {
  auto from = static_cast<size_t>(buffer->Filled[physical]);
  auto to = static_cast<size_t>(std::min(end, cols_));
  if (from >= to) {
    return;
  }
  std::vector<GridCell>& row = buffer->Rows[physical];
  if (row.size() < to) {
    // Room as far as asked, at least twice what the row had: a row grows a few times at most.
    row.resize(std::min(static_cast<size_t>(cols_), std::max(to, 2 * row.size())));
  }
  GridCell* cells = row.data();
  cells[from] = buffer->Blanks[physical];
  for (size_t done = from + 1; done < to;) {
    size_t count = std::min(done - from, to - done);
    std::memcpy(cells + done, cells + from, count * sizeof(GridCell));
    done += count;
  }
  buffer->Filled[physical] = static_cast<int>(to);
}

int ScreenGrid::Chars(const GridCell& cell, uint32_t* chars) const {
  if ((cell.Back & kCellMarks) == 0) {
    chars[0] = cell.Char;
    chars[1] = 0;
    return cell.Char != 0 ? 1 : 0;
  }
  const uint32_t* entry = &marks_[static_cast<size_t>(cell.Char) * kCellChars];
  int count = 0;
  for (; count < kCellChars && entry[count] != 0; ++count) {
    chars[count] = entry[count];
  }
  for (int k = count; k < kCellChars; ++k) {
    chars[k] = 0;
  }
  return count;
}

// The side store keeps the marks of cells that are no longer on a screen until it has grown to
// its limit; then the entries that cells still use move to its front (cells that a move copied
// keep sharing one), and the limit becomes twice their number.
void ScreenGrid::CompactMarks() {
  size_t entries = marks_.size() / kCellChars;
  remap_.assign(entries, kNoEntry);
  std::vector<uint32_t> kept;
  kept.reserve(marks_.size() / 2);
  for (Buffer* b : {&main_, &alt_}) {
    for (size_t physical = 0; physical < b->Filled.size(); ++physical) {
      // (The cells past Filled are filled again before any is read.)
      GridCell* cells = b->Rows[physical].data();
      for (int c = 0; c < b->Filled[physical]; ++c) {
        GridCell& cell = cells[c];
        if ((cell.Back & kCellMarks) == 0) {
          continue;
        }
        uint32_t& to = remap_[cell.Char];
        if (to == kNoEntry) {
          to = static_cast<uint32_t>(kept.size() / kCellChars);
          const uint32_t* entry = &marks_[static_cast<size_t>(cell.Char) * kCellChars];
          kept.insert(kept.end(), entry, entry + kCellChars);
        }
        cell.Char = to;
      }
    }
  }
  marks_.swap(kept);
  marksLimit_ = std::max(kMarksLimitLeast, 2 * (marks_.size() / kCellChars));
}

uint32_t ScreenGrid::StoreMarks(const uint32_t* chars, int count) {
  if (marks_.size() / kCellChars >= std::max(marksLimit_, kMarksLimitLeast)) {
    CompactMarks();
  }
  auto index = static_cast<uint32_t>(marks_.size() / kCellChars);
  marks_.insert(marks_.end(), chars, chars + count);
  marks_.insert(marks_.end(), static_cast<size_t>(kCellChars - count), 0);
  return index;
}

void ScreenGrid::Put(int row, int col, const uint32_t* chars, int width, const GridPen& pen,
                     bool isProtected) {
  GridCell* cell = Cell(row, col);
  if (cell == nullptr) {
    return;
  }
  if (width > kFillAhead) {
    // (Cell filled the row that far ahead only.)
    Buffer& b = Shown();
    auto physical = static_cast<size_t>(b.Ring[static_cast<size_t>(row)]);
    FillTo(&b, physical, col + width);
    cell = &b.Rows[physical][static_cast<size_t>(col)];
  }
  int count = 0;
  while (count < kCellChars && chars[count] != 0) {
    ++count;
  }
  uint32_t flags = (isProtected ? kCellProtected : 0) | (width >= 2 ? kCellWide : 0);
  if (count > 1) {
    cell->Char = StoreMarks(chars, count);
    flags |= kCellMarks;
  } else {
    cell->Char = chars[0];
  }
  // The right half only where the row has a column for it; a character that the state takes for
  // wider still (marks that widen it) covers no more than the row holds.
  int halves = 0;
  for (int c = col + 1; c < col + width && c < cols_; ++c) {
    GridCell* half = cell + (c - col);
    half->Char = kRightHalf;
    half->Front = pen.Front;
    half->Back = (pen.Back & ~kCellFlags) | (isProtected ? kCellProtected : 0);
    ++halves;
  }
  cell->Front = pen.Front;
  cell->Back = (pen.Back & ~kCellFlags) | flags | (width >= 2 && halves > 0 ? kCellTwo : 0);
}

GridCell* ScreenGrid::MakeRoom(Buffer* buffer, size_t physical, int col, int end) {
  if (col > buffer->Filled[physical]) {
    FillTo(buffer, physical, col);
  }
  // (Room, not a fill: the writer fills the cells, instead of blanks that it overwrites.)
  auto after = static_cast<size_t>(std::min(end + 1, cols_));
  std::vector<GridCell>& cells = buffer->Rows[physical];
  if (cells.size() < after) {
    cells.resize(std::min(static_cast<size_t>(cols_), std::max(after, 2 * cells.size())));
  }
  return cells.data();
}

void ScreenGrid::FilledTo(Buffer* buffer, size_t physical, int end) {
  if (end < cols_) {
    buffer->Rows[physical][static_cast<size_t>(end)] = buffer->Blanks[physical];
    buffer->Filled[physical] = end + 1;
  } else {
    buffer->Filled[physical] = cols_;
  }
}

void ScreenGrid::PutAscii(int row, int col, const char* bytes, size_t count, const GridPen& pen,
                          bool isProtected) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_ || count == 0) {
    return;
  }
  count = std::min(count, static_cast<size_t>(cols_ - col));
  int end = col + static_cast<int>(count);
  GridCell* cells = RowRoom(row, col, end) + col;
  RowWritten(row, end);  // (every cell up to end is written below)
  uint32_t back = pen.Back | (isProtected ? kCellProtected : 0);
  // Two cells (24 bytes) as three words of 8 bytes: {char, front} {back, char} {front, back}.
  static_assert(sizeof(GridCell) == 12, "a cell is three words of 4 bytes");
  const uint64_t frontHigh = static_cast<uint64_t>(pen.Front) << 32;
  const uint64_t both = pen.Front | (static_cast<uint64_t>(back) << 32);
  auto* out = reinterpret_cast<unsigned char*>(cells);
  size_t k = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; k + 2 <= count; k += 2) {
    uint64_t first = static_cast<unsigned char>(bytes[k]) | frontHigh;
    uint64_t middle =
        back | (static_cast<uint64_t>(static_cast<unsigned char>(bytes[k + 1])) << 32);
    std::memcpy(out, &first, 8);
    std::memcpy(out + 8, &middle, 8);
    std::memcpy(out + 16, &both, 8);
    out += 24;
  }
#endif
  for (; k < count; ++k) {
    cells[k] = GridCell{static_cast<unsigned char>(bytes[k]), pen.Front, back};
  }
}

void ScreenGrid::Move(const GridRect& dest, const GridRect& src) {
  int height = dest.Bottom - dest.Top;
  int width = dest.Right - dest.Left;
  if (height <= 0 || width <= 0) {
    return;
  }
  Buffer& b = Shown();
  if (dest.Left == 0 && dest.Right == cols_ && src.Left == 0 && src.Right == cols_) {
    // Whole rows: the ring's indices rotate over the rows that dest and src span, and the rows
    // that src leaves keep the cells that dest lost (they are erased next, by the caller).
    int top = std::min(dest.Top, src.Top);
    int bottom = std::max(dest.Bottom, src.Bottom);
    auto first = b.Ring.begin() + top;
    auto last = b.Ring.begin() + bottom;
    if (src.Top > dest.Top) {
      std::rotate(first, first + (src.Top - dest.Top), last);
    } else {
      std::rotate(first, last - (dest.Top - src.Top), last);
    }
    return;
  }
  auto copyRow = [this, width](int toRow, int toCol, int fromRow, int fromCol) {
    for (int k = 0; k < width; ++k) {
      rowScratch_[static_cast<size_t>(k)] = *At(fromRow, fromCol + k);
    }
    GridCell* target = Row(toRow) + toCol;
    std::copy(rowScratch_.begin(), rowScratch_.begin() + width, target);
  };
  if (src.Top < dest.Top) {
    for (int r = height - 1; r >= 0; --r) {
      copyRow(dest.Top + r, dest.Left, src.Top + r, src.Left);
    }
  } else {
    for (int r = 0; r < height; ++r) {
      copyRow(dest.Top + r, dest.Left, src.Top + r, src.Left);
    }
  }
}

void ScreenGrid::Erase(const GridRect& rect, const GridPen& pen, bool selective) {
  GridCell blank = BlankCell(pen);
  int left = std::max(rect.Left, 0);
  int right = std::min(rect.Right, cols_);
  if (left >= right) {
    return;
  }
  Buffer& b = Shown();
  for (int r = std::max(rect.Top, 0); r < std::min(rect.Bottom, rows_); ++r) {
    auto physical = static_cast<size_t>(b.Ring[static_cast<size_t>(r)]);
    if (!selective && left == 0 && right == cols_) {
      b.Filled[physical] = 0;  // the whole row: one blank cell stands for it
      b.Blanks[physical] = blank;
      continue;
    }
    if (!selective && right == cols_ && SameCell(blank, b.Blanks[physical])) {
      b.Filled[physical] = std::min(b.Filled[physical], left);  // to its end, with its blank
      continue;
    }
    GridCell* row = Row(r);  // a row's cells lie side by side
    if (!selective) {
      std::fill(row + left, row + right, blank);
      continue;
    }
    for (int c = left; c < right; ++c) {
      if ((row[c].Back & kCellProtected) == 0) {
        row[c] = blank;
      }
    }
  }
}

void ScreenGrid::SelectScreen(bool alternate) {
  if (alternate && alt_.Ring.empty()) {
    ResizeBuffer(&alt_, 0, 0, rows_, cols_);  // shown for the first time: every cell empty
  }
  alternate_ = alternate;
}

void ScreenGrid::ShiftUp(int count, const GridPen& pen) {
  if (count <= 0) {
    return;
  }
  count = std::min(count, rows_);
  Buffer& b = Shown();
  std::rotate(b.Ring.begin(), b.Ring.begin() + count, b.Ring.end());
  Erase(GridRect{rows_ - count, rows_, 0, cols_}, pen, false);
}

int ScreenGrid::BlankTail(int keep) const {
  int row = rows_;
  while (row > keep + 1) {
    bool blank = true;
    for (int c = 0; c < cols_ && blank; ++c) {
      const GridCell* cell = At(row - 1, c);
      blank = cell->Char == 0 && (cell->Back & kCellMarks) == 0;
    }
    if (!blank) {
      break;
    }
    --row;
  }
  return row;
}

}  // namespace tolvane::posix
