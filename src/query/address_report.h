// Explains one address: what the screen capture cuts out at column DispHdrNodeX of row 2, every
// key of the place table tried in order with the file that answered, and the place and color that
// the status line would show. The core's own CaptureNode does the work.
#pragma once

namespace tolvane::query {

// Writes the report for one screen text; true when it gives a place.
bool ExplainAddress(const char* screenText);

// The line above the reports: where the capture reads.
void DescribeCapture();

}  // namespace tolvane::query
