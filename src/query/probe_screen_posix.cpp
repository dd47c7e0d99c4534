/*
 * Keeps one screen model for the whole process, which output is fed into and rows are read from as
 * code page text. Opening replaces an earlier model; without one, feeding does nothing and a row
 * is empty.
 */
#include <memory>

#include "platform/portable/codepage.h"
#include "platform/posix/terminal/screen_model.h"
#include "query/probe_screen.h"

namespace tolvane::query {

namespace {

std::unique_ptr<posix::ScreenModel> model;

}  // namespace

void OpenProbeScreen(int rows, int columns) {
  model = std::make_unique<posix::ScreenModel>(rows, columns);
}

void FeedProbeScreen(const char* data, size_t length) {
  if (model) {
    model->Feed(data, length);
  }
}

std::string ProbeScreenRow(int row) {
  std::string cells;
  if (!model) {
    return cells;
  }
  int page = codepage::Active();
  for (int column = 0; column < model->Cols(); ++column) {
    posix::ModelCell cell{};
    if (!model->Cell(row, column, &cell)) {
      break;
    }
    // Each cell gives exactly one byte, so an index into the string is also the screen column.
    cells += cell.Width != 1 ? '?' : static_cast<char>(codepage::FromUnicode(page, cell.Chars[0]));
  }
  return cells;
}

void CloseProbeScreen() { model.reset(); }

}  // namespace tolvane::query
