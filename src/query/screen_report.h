// -screen and -probe: what a screen shows on the node rows, where its addresses start, what the
// capture at the DispHdrNodeX in force cuts out, which DispHdrNodeX would capture both rows, and
// the place that each row would get.
#pragma once

#include <string>
#include <vector>

namespace tolvane::query {

// A screen as rows of cells in the console's code page, each row exactly Width cells.
struct ScreenText {
  std::vector<std::string> Rows;
  int Width;
};

// Reads a saved screen: plain text, one line a row (as tmux capture-pane -p writes it, or a copy
// of a Windows console), in the terminal's characters. The width is columns when given, else the
// longest line and at least 80. False with error set when the file cannot be read.
bool ReadSavedScreen(const char* file, int columns, bool columnsGiven, ScreenText* screen,
                     std::string* error);

// Makes every row of the screen width cells: cut, or padded with blanks.
void SetScreenWidth(ScreenText* screen, int width);

// Writes the report of rows 2 and 3; true when the DispHdrNodeX in force captures the address of
// row 2 whole, and that of row 3 when row 3 shows one.
bool ReportScreen(const ScreenText& screen);

}  // namespace tolvane::query
