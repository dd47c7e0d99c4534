#include "platform/posix/terminal/ghost_map.h"

#include <algorithm>
#include <cstring>

namespace tolvane::posix {

namespace {

std::vector<uint8_t> Resized(const std::vector<uint8_t>& marks, int oldRows, int oldCols, int rows,
                             int cols) {
  std::vector<uint8_t> result(static_cast<size_t>(rows) * cols, GhostMap::kNone);
  if (marks.empty()) {
    return result;
  }
  for (int r = 0; r < std::min(rows, oldRows); ++r) {
    for (int c = 0; c < std::min(cols, oldCols); ++c) {
      result[static_cast<size_t>(r) * cols + c] = marks[static_cast<size_t>(r) * oldCols + c];
    }
  }
  return result;
}

bool InRect(const CellRect& rect, int row, int col) {
  return row >= rect.Top && row < rect.Bottom && col >= rect.Left && col < rect.Right;
}

// A moved mark is a ghost: the terminal holds a copy of our cell there that the child never drew.
void MakeGhosts(uint8_t* marks, int count) {
  for (int i = 0; i < count; ++i) {
    if (marks[i] != GhostMap::kNone) {
      marks[i] = GhostMap::kGhost;
    }
  }
}

}  // namespace

void GhostMap::Resize(int rows, int cols) {
  undoable_ = false;
  rows = std::max(rows, 0);
  cols = std::max(cols, 0);
  for (Screen* screen : {&shown_, &other_}) {
    screen->Marks = Resized(screen->Marks, rows_, cols_, rows, cols);
    // (With no pages to give, no print is kept: our cells are drawn again at each refresh.)
    screen->Prints.Reset(static_cast<size_t>(rows) * static_cast<size_t>(cols) * sizeof(uint64_t));
    screen->RowMarks.assign(static_cast<size_t>(rows), 0);
    screen->Total = 0;
  }
  rows_ = rows;
  cols_ = cols;
  for (Screen* screen : {&shown_, &other_}) {
    for (int r = 0; r < rows_; ++r) {
      CountRow(screen, r);
    }
  }
}

void GhostMap::CountRow(Screen* screen, int row) const {
  const uint8_t* marks = &screen->Marks[static_cast<size_t>(Index(row, 0))];
  int count = 0;
  for (int c = 0; c < cols_; ++c) {
    count += marks[c] != kNone ? 1 : 0;
  }
  screen->Total += count - screen->RowMarks[static_cast<size_t>(row)];
  screen->RowMarks[static_cast<size_t>(row)] = count;
}

void GhostMap::Set(int row, int col, Mark mark) {
  undoable_ = false;
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
    return;
  }
  uint8_t& cell = shown_.Marks[static_cast<size_t>(Index(row, col))];
  int change = (mark != kNone ? 1 : 0) - (cell != kNone ? 1 : 0);
  cell = mark;
  shown_.RowMarks[static_cast<size_t>(row)] += change;
  shown_.Total += change;
}

void GhostMap::SetDrawn(int row, int col, uint64_t print) {
  Set(row, col, kDrawn);
  uint64_t* prints = Prints(&shown_);
  if (row >= 0 && row < rows_ && col >= 0 && col < cols_ && prints != nullptr) {
    prints[Index(row, col)] = print;
  }
}

bool GhostMap::ShowsDrawn(int row, int col, uint64_t print) const {
  const uint64_t* prints = static_cast<const uint64_t*>(shown_.Prints.Data());
  return At(row, col) == kDrawn && prints != nullptr && prints[Index(row, col)] == print;
}

GhostMap::Mark GhostMap::At(int row, int col) const {
  if (row >= 0 && row < rows_ && col >= 0 && col < cols_) {
    return static_cast<Mark>(shown_.Marks[static_cast<size_t>(Index(row, col))]);
  }
  return kNone;
}

bool GhostMap::Inside(const CellRect& rect) const {
  return rect.Top >= 0 && rect.Bottom <= rows_ && rect.Left >= 0 && rect.Right <= cols_;
}

void GhostMap::Move(const CellRect& dest, const CellRect& src) {
  undoable_ = false;
  int height = src.Bottom - src.Top;
  int width = src.Right - src.Left;
  if (height <= 0 || width <= 0 || dest.Bottom - dest.Top != height ||
      dest.Right - dest.Left != width || shown_.Total == 0) {
    return;  // with no mark on the screen a move carries none and uncovers none
  }
  if (Inside(dest) && Inside(src)) {
    MoveRows(dest, src);
  } else {
    MoveCells(dest, src);
  }
}

// Rows are taken in the order that reads each source row before the move writes over it: from
// the bottom when the cells go down, from the top otherwise.
void GhostMap::MoveRows(const CellRect& dest, const CellRect& src) {
  int height = src.Bottom - src.Top;
  int width = src.Right - src.Left;
  bool down = dest.Top > src.Top;
  for (int k = 0; k < height; ++k) {
    int i = down ? height - 1 - k : k;
    int from = src.Top + i;
    int to = dest.Top + i;
    if (shown_.RowMarks[static_cast<size_t>(from)] == 0 &&
        shown_.RowMarks[static_cast<size_t>(to)] == 0) {
      continue;  // nothing to carry and nothing to cover
    }
    uint8_t* source = &shown_.Marks[static_cast<size_t>(Index(from, src.Left))];
    uint8_t* target = &shown_.Marks[static_cast<size_t>(Index(to, dest.Left))];
    std::memmove(target, source, static_cast<size_t>(width));
    MakeGhosts(target, width);
    // What the move uncovered on the source row: all of it, or on a row that is also a
    // destination row the columns left and right of the destination.
    uint8_t* row = &shown_.Marks[static_cast<size_t>(Index(from, 0))];
    if (from >= dest.Top && from < dest.Bottom) {
      for (int c = src.Left; c < std::min(src.Right, dest.Left); ++c) {
        row[c] = kNone;
      }
      for (int c = std::max(src.Left, dest.Right); c < src.Right; ++c) {
        row[c] = kNone;
      }
    } else {
      std::memset(source, kNone, static_cast<size_t>(width));
    }
    CountRow(&shown_, to);
    if (from != to) {
      CountRow(&shown_, from);
    }
  }
}

// A rectangle partly off the screen: cell by cell, in the order that reads every source cell
// before it is written; a source cell off the screen holds no mark.
void GhostMap::MoveCells(const CellRect& dest, const CellRect& src) {
  int height = src.Bottom - src.Top;
  int width = src.Right - src.Left;
  bool down = dest.Top > src.Top;
  bool right = dest.Left > src.Left;
  for (int k = 0; k < height; ++k) {
    int i = down ? height - 1 - k : k;
    for (int m = 0; m < width; ++m) {
      int j = right ? width - 1 - m : m;
      Mark mark = At(src.Top + i, src.Left + j);
      if (!InRect(dest, src.Top + i, src.Left + j)) {
        Set(src.Top + i, src.Left + j, kNone);
      }
      Set(dest.Top + i, dest.Left + j, mark == kNone ? kNone : kGhost);
    }
  }
}

void GhostMap::Clear(const CellRect& rect) {
  undoable_ = false;
  if (shown_.Total == 0) {
    return;
  }
  if (rect.Top <= 0 && rect.Bottom >= rows_ && rect.Left <= 0 && rect.Right >= cols_) {
    // (The vectors keep their room: no allocation after the first time.)
    clearedMarks_ = shown_.Marks;
    clearedRowMarks_ = shown_.RowMarks;
    clearedTotal_ = shown_.Total;
    undoable_ = true;
  }
  int left = std::max(rect.Left, 0);
  int right = std::min(rect.Right, cols_);
  if (left >= right) {
    return;
  }
  for (int r = std::max(rect.Top, 0); r < std::min(rect.Bottom, rows_); ++r) {
    if (shown_.RowMarks[static_cast<size_t>(r)] == 0) {
      continue;
    }
    std::memset(&shown_.Marks[static_cast<size_t>(Index(r, left))], kNone,
                static_cast<size_t>(right - left));
    CountRow(&shown_, r);
  }
}

void GhostMap::UndoWholeClear() {
  if (undoable_) {
    shown_.Marks = clearedMarks_;
    shown_.RowMarks = clearedRowMarks_;
    shown_.Total = clearedTotal_;
    undoable_ = false;
  }
}

void GhostMap::SelectScreen(bool alternate) {
  undoable_ = false;
  if (alternate == alternate_) {
    return;
  }
  std::swap(shown_, other_);
  if (alternate) {
    std::fill(shown_.Marks.begin(), shown_.Marks.end(), kNone);
    std::fill(shown_.RowMarks.begin(), shown_.RowMarks.end(), 0);
    shown_.Total = 0;
  }
  alternate_ = alternate;
}

bool GhostMap::HasGhosts() const {
  if (shown_.Total == 0) {
    return false;
  }
  for (int r = 0; r < rows_; ++r) {
    if (shown_.RowMarks[static_cast<size_t>(r)] != 0) {
      const uint8_t* row = &shown_.Marks[static_cast<size_t>(Index(r, 0))];
      if (std::find(row, row + cols_, kGhost) != row + cols_) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace tolvane::posix
