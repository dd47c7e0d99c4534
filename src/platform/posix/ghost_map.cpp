/*
 * Keeps one mark per cell, row by row, for the main and the alternate screen; marks_ belongs to
 * the one in use. Moving marked cells turns their marks into ghosts, which HasGhosts then finds.
 * Until Resize gives the grid a size, every cell lies outside it, where Set does nothing and At
 * reads kNone.
 */
#include "platform/posix/ghost_map.h"

#include <algorithm>

namespace tolvane::posix {

namespace {

std::vector<uint8_t> Resized(const std::vector<uint8_t>& marks, int oldRows, int oldCols, int rows,
                             int cols) {
  std::vector<uint8_t> result(static_cast<size_t>(rows) * cols, GhostMap::kNone);
  for (int r = 0; r < std::min(rows, oldRows); ++r) {
    for (int c = 0; c < std::min(cols, oldCols); ++c) {
      result[static_cast<size_t>(r) * cols + c] = marks[static_cast<size_t>(r) * oldCols + c];
    }
  }
  return result;
}

}  // namespace

void GhostMap::Resize(int rows, int cols) {
  rows = std::max(rows, 0);
  cols = std::max(cols, 0);
  marks_ = Resized(marks_, rows_, cols_, rows, cols);
  // The other screen's grid gets the same size, so that SelectScreen can simply swap the two.
  // rows_ and cols_ change last, as both copies index by the old width.
  otherMarks_ = otherMarks_.empty() ? std::vector<uint8_t>(marks_.size(), kNone)
                                    : Resized(otherMarks_, rows_, cols_, rows, cols);
  rows_ = rows;
  cols_ = cols;
}

void GhostMap::Set(int row, int col, Mark mark) {
  if (row >= 0 && row < rows_ && col >= 0 && col < cols_) {
    marks_[Index(row, col)] = mark;
  }
}

GhostMap::Mark GhostMap::At(int row, int col) const {
  if (row >= 0 && row < rows_ && col >= 0 && col < cols_) {
    return static_cast<Mark>(marks_[Index(row, col)]);
  }
  return kNone;
}

void GhostMap::Move(const CellRect& dest, const CellRect& src) {
  int height = src.Bottom - src.Top;
  int width = src.Right - src.Left;
  if (height <= 0 || width <= 0 || dest.Bottom - dest.Top != height ||
      dest.Right - dest.Left != width) {
    return;
  }
  // Copied out first, since the rectangles may overlap: when rows 1 to 3 move up to 0 to 2, rows 1
  // and 2 are both source and destination. Unmarked cells move too, erasing marks at the
  // destination.
  std::vector<uint8_t> moved(static_cast<size_t>(height) * width, kNone);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      Mark m = At(src.Top + r, src.Left + c);
      moved[static_cast<size_t>(r) * width + c] = m == kNone ? kNone : kGhost;
    }
  }
  Clear(src);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      Set(dest.Top + r, dest.Left + c,
          static_cast<Mark>(moved[static_cast<size_t>(r) * width + c]));
    }
  }
}

void GhostMap::Clear(const CellRect& rect) {
  for (int r = std::max(rect.Top, 0); r < std::min(rect.Bottom, rows_); ++r) {
    for (int c = std::max(rect.Left, 0); c < std::min(rect.Right, cols_); ++c) {
      marks_[Index(r, c)] = kNone;
    }
  }
}

void GhostMap::SelectScreen(bool alternate) {
  if (alternate == alternate_) {
    return;
  }
  std::swap(marks_, otherMarks_);
  // The alternate screen starts without marks; leaving it swaps the main screen's back in.
  if (alternate) {
    std::fill(marks_.begin(), marks_.end(), kNone);
  }
  alternate_ = alternate;
}

bool GhostMap::HasGhosts() const {
  return std::find(marks_.begin(), marks_.end(), kGhost) != marks_.end();
}

}  // namespace tolvane::posix
