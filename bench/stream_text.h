// The child output streams of the throughput benchmarks, chunk by chunk (stream_gen writes them,
// model_bench feeds them to the screen model alone).
//   frames: full-screen frames of an 80x24 screen, each row a cursor move, a color change and 80
//           characters, with node addresses at column 44 of rows 2 and 3, counted from 0 (no
//           newline, no scroll);
//   lines:  the numbers from 1 on, one per line, as seq writes them (the screen scrolls);
//   logs:   72-column log lines, a time stamp and a level in colors of their own (SGR), the
//           screen scrolling;
//   utf8:   lines of Cyrillic and CJK text (two and three bytes a character, CJK two cells wide),
//           the screen scrolling.
#pragma once

#include <string>

namespace tolvane::bench {

enum class StreamKind { kFrames, kLines, kLogs, kUtf8 };

// The kind named frames, lines, logs or utf8; false for any other name.
bool StreamKindOf(const char* name, StreamKind* kind);

// The next piece of a stream (a frame or a line); `index` counts the pieces from 0.
std::string StreamPiece(StreamKind kind, long long index);

// The first `bytes` bytes of a stream, whole (for streams that fit in memory).
std::string StreamText(StreamKind kind, long long bytes);

}  // namespace tolvane::bench
