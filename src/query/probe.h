// -probe: runs the child of the settings unseen, on a screen of its own, and reports what
// -screen reports from what it shows, sampled while it runs; the child is ended at the end.
#pragma once

namespace tolvane::query {

// Runs the child for seconds on a screen columns wide; returns the exit status of the query:
// 0 when DispHdrNodeX captured the addresses of every sample, 1 when it did not or the child
// would not start, 2 when no unseen screen can be had here.
int ProbeChild(double seconds, int columns);

}  // namespace tolvane::query
