#include "platform/posix/refresh_builder.h"

#include "platform/posix/attribute_sgr.h"
#include "platform/posix/codepage.h"
#include "platform/posix/line_drawing.h"

namespace tolvane::posix {

namespace {

void AppendCodePoint(uint32_t cp, bool utf8Terminal, std::string* text) {
  if (!utf8Terminal) {
    text->push_back(cp >= 0x20 && cp < 0x7f ? static_cast<char>(cp) : '?');
    return;
  }
  char bytes[4];
  uint32_t n = codepage::EncodeUtf8(cp, bytes);
  text->append(bytes, n);
}

// The characters of a model cell: all code points of a narrow or wide one, a blank for an empty
// cell or a right half. A terminal without UTF-8 gets one byte a cell: the cell's first code
// point, a line-drawing character as its byte of the DEC set (the result is then true, as the
// child drew it), anything else outside ASCII as '?'.
bool AppendModelText(const ModelCell& cell, bool utf8Terminal, std::string* text) {
  if (cell.Width == 0 || cell.Chars[0] == 0) {
    text->push_back(' ');
    return false;
  }
  if (!utf8Terminal) {
    if (cell.Width == 2) {
      text->append("??");
      return false;
    }
    char drawn = LineDrawingByte(cell.Chars[0]);
    if (drawn != 0) {
      text->push_back(drawn);
      return true;
    }
    AppendCodePoint(cell.Chars[0], false, text);
    return false;
  }
  for (int i = 0; i < 6 && cell.Chars[i] != 0; ++i) {
    AppendCodePoint(cell.Chars[i], true, text);
  }
  return false;
}

std::string PenSequence(const CellPen& pen) {
  char sgr[kSgrCapacity];
  uint32_t n = PenSgr(pen, sgr);
  return std::string(sgr, n);
}

std::string AttributeSequence(Attribute attribute) {
  char sgr[kSgrCapacity];
  uint32_t n = AttributeSgr(attribute, sgr);
  return std::string(sgr, n);
}

// Adds cells to the runs: one run goes on while the row, the next column and the SGR agree.
void AddPaint(std::vector<PaintRun>* runs, int row, int col, int cells, const std::string& sgr,
              const std::string& text, bool lineDrawing = false) {
  if (!runs->empty()) {
    PaintRun& last = runs->back();
    if (last.Row == row && last.Col + last.Cells == col && last.Sgr == sgr &&
        last.LineDrawing == lineDrawing) {
      last.Cells += cells;
      last.Text += text;
      return;
    }
  }
  runs->push_back(PaintRun{row, col, cells, sgr, text, lineDrawing});
}

ModelCell CellOf(const ScreenModel& model, int row, int col) {
  ModelCell cell{};
  if (!model.Cell(row, col, &cell)) {
    cell.Width = 1;
  }
  return cell;
}

}  // namespace

void ComposeRefresh(const OverlayLayer& overlay, int codePage, bool utf8Terminal,
                    ScreenModel* model, RefreshFrame* frame) {
  GhostMap& ghosts = model->Ghosts();
  int rows = model->Rows() < overlay.Rows() ? model->Rows() : overlay.Rows();
  int cols = model->Cols() < overlay.Cols() ? model->Cols() : overlay.Cols();
  auto ours = [&](int row, int col) { return overlay.At(row, col) != nullptr; };

  // Ghosts first: the terminal holds copies of our cells where the model has the child's.
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      if (ghosts.At(row, col) != GhostMap::kGhost || ours(row, col)) {
        continue;
      }
      ModelCell cell = CellOf(*model, row, col);
      std::string text;
      bool lineDrawing = false;
      int start = col;
      int cells = 1;
      if (cell.Width == 0 && col > 0 && !ours(row, col - 1) &&
          CellOf(*model, row, col - 1).Width == 2) {
        start = col - 1;  // repaint the whole wide character from its left half
        cell = CellOf(*model, row, start);
        cells = 2;
        AppendModelText(cell, utf8Terminal, &text);
      } else if (cell.Width == 2 && col + 1 < cols && !ours(row, col + 1)) {
        cells = 2;
        AppendModelText(cell, utf8Terminal, &text);
      } else {
        text = " ";
        if (cell.Width == 1) {
          text.clear();
          lineDrawing = AppendModelText(cell, utf8Terminal, &text);
        }
      }
      AddPaint(&frame->Ghosts, row, start, cells, PenSequence(cell.Pen), text, lineDrawing);
      for (int k = start; k < start + cells; ++k) {
        ghosts.Set(row, k, GhostMap::kNone);
      }
      col = start + cells - 1;
    }
  }

  // Then our cells, a blank added where an edge cuts a wide character of the model.
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const OverlayCell* cell = overlay.At(row, col);
      if (cell == nullptr) {
        continue;
      }
      ModelCell under = CellOf(*model, row, col);
      if (under.Width == 0 && col > 0 && !ours(row, col - 1)) {
        ModelCell left = CellOf(*model, row, col - 1);
        AddPaint(&frame->Cells, row, col - 1, 1, PenSequence(left.Pen), " ");
        ghosts.Set(row, col - 1, GhostMap::kDrawn);
      }
      std::string text;
      bool lineDrawing = false;
      if (cell->HasCharacter) {
        AppendCodePoint(codepage::ToUnicode(codePage, cell->Character), utf8Terminal, &text);
      } else if (under.Width == 1) {
        lineDrawing = AppendModelText(under, utf8Terminal, &text);
      } else {
        text = " ";
      }
      std::string sgr =
          cell->HasAttribute ? AttributeSequence(cell->Color) : PenSequence(under.Pen);
      AddPaint(&frame->Cells, row, col, 1, sgr, text, lineDrawing);
      ghosts.Set(row, col, GhostMap::kDrawn);
      if (under.Width == 2 && col + 1 < cols && !ours(row, col + 1)) {
        AddPaint(&frame->Cells, row, col + 1, 1, PenSequence(under.Pen), " ");
        ghosts.Set(row, col + 1, GhostMap::kDrawn);
      }
    }
  }
}

}  // namespace tolvane::posix
