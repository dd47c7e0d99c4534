// Writes a child output stream of a given size to standard output, for the throughput benchmark
// (the streams: stream_text.h), in writes of 64 KiB and more, the last one cut to fit.
// Usage: stream_gen frames|lines|logs|utf8 BYTES
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "stream_text.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  tolvane::bench::StreamKind kind{};
  if (argc != 3 || !tolvane::bench::StreamKindOf(argv[1], &kind)) {
    (void)std::fprintf(stderr, "usage: stream_gen frames|lines|logs|utf8 BYTES\n");
    return 2;
  }
  long long bytes = std::atoll(argv[2]);
  std::string pending;
  long long written = 0;
  for (long long index = 0; written < bytes; ++index) {
    pending += tolvane::bench::StreamPiece(kind, index);
    if (pending.size() >= 65536 || written + static_cast<long long>(pending.size()) >= bytes) {
      if (written + static_cast<long long>(pending.size()) > bytes) {
        pending.resize(static_cast<size_t>(bytes - written));
      }
      if (!WriteAll(pending)) {
        return 1;
      }
      written += static_cast<long long>(pending.size());
      pending.clear();
    }
  }
  return 0;
}
