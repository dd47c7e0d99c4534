// Writes a child output stream of a given size to standard output, for the throughput benchmark:
//   frames: full-screen frames of an 80x24 screen, each row a cursor move, a color change and 80
//           characters, with node addresses at column 44 of rows 2 and 3, counted from 0 (no
//           newline, no scroll);
//   lines:  the numbers from 1 on, one per line, as seq writes them (the screen scrolls);
//   logs:   72-column log lines, a time stamp and a level in colors of their own (SGR), the
//           screen scrolling;
//   utf8:   lines of Cyrillic and CJK text (two and three bytes a character, CJK two cells wide),
//           the screen scrolling.
// Usage: stream_gen frames|lines|logs|utf8 BYTES
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kRows = 24;
constexpr int kCols = 80;
constexpr int kAddressColumn = 44;

bool WriteAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) {
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Number(long long value) {
  char text[24];
  int length = std::snprintf(text, sizeof text, "%lld", value);
  return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// One row of a frame (row counted from 1, as the cursor moves count): letters that change with
// the frame, an address on the rows 2 and 3 counted from 0.
std::string FrameRow(long long frame, int row) {
  std::string text;
  text.reserve(kCols);
  for (int col = 0; col < kCols; ++col) {
    text += static_cast<char>('a' + (frame + row + col) % 26);
  }
  const char* address = row == 3 ? "2:5020/1042     " : (row == 4 ? "1:234/56        " : nullptr);
  if (address != nullptr) {
    text.replace(kAddressColumn, std::strlen(address), address);
  }
  return text;
}

// Writes chunks from next() until bytes are written, the last chunk cut to fit.
template <typename Next>
bool WriteStream(long long bytes, Next next) {
  std::string pending;
  long long written = 0;
  while (written < bytes) {
    pending += next();
    if (pending.size() >= 65536 || written + static_cast<long long>(pending.size()) >= bytes) {
      if (written + static_cast<long long>(pending.size()) > bytes) {
        pending.resize(static_cast<size_t>(bytes - written));
      }
      if (!WriteAll(pending)) {
        return false;
      }
      written += static_cast<long long>(pending.size());
      pending.clear();
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  auto is = [argc, argv](const char* name) { return argc == 3 && std::strcmp(argv[1], name) == 0; };
  if (!is("frames") && !is("lines") && !is("logs") && !is("utf8")) {
    (void)std::fprintf(stderr, "usage: stream_gen frames|lines|logs|utf8 BYTES\n");
    return 2;
  }
  long long bytes = std::atoll(argv[2]);
  bool ok = false;
  if (is("logs")) {
    long long number = 0;
    ok = WriteStream(bytes, [&number] {
      ++number;
      static const char* const kLevels[] = {"\x1b[32mINFO \x1b[0m", "\x1b[33mWARN \x1b[0m",
                                            "\x1b[1;31mERROR\x1b[0m", "\x1b[36mDEBUG\x1b[0m"};
      std::string line = "\x1b[2m12:" + Number(10 + number % 50) + ":" + Number(10 + number % 49) +
                         "\x1b[0m " + kLevels[number % 4] + " request " + Number(number) +
                         " served in " + Number(number % 997) + " ms ";
      while (line.size() < 72 + 30) {  // 72 columns shown, the SGR bytes besides
        line += static_cast<char>('a' + line.size() % 26);
      }
      return line + "\r\n";
    });
  } else if (is("utf8")) {
    long long number = 0;
    ok = WriteStream(bytes, [&number] {
      ++number;
      // 20 Cyrillic letters (2 bytes each) and 20 CJK characters (3 bytes, 2 cells): 60 cells.
      std::string line;
      for (int k = 0; k < 20; ++k) {
        line += (number + k) % 2 == 0 ? "\xd0\xb4" : "\xd0\xbc";
      }
      line += ' ';
      for (int k = 0; k < 20; ++k) {
        line += (number + k) % 3 == 0 ? "\xe6\x97\xa5" : "\xe6\x9c\xac";
      }
      return line + "\r\n";
    });
  } else if (is("lines")) {
    long long number = 0;
    ok = WriteStream(bytes, [&number] { return Number(++number) + "\n"; });
  } else {
    long long frame = 0;
    ok = WriteStream(bytes, [&frame] {
      std::string text;
      for (int row = 1; row <= kRows; ++row) {
        text += "\x1b[" + Number(row) + ";1H\x1b[0;3" + Number((frame + row) % 8) + ";4" +
                Number((frame + row + 3) % 8) + "m" + FrameRow(frame, row);
      }
      ++frame;
      return text;
    });
  }
  return ok ? 0 : 1;
}
