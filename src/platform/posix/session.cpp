#include "platform/posix/session.h"

#include <unistd.h>

#include <cerrno>

namespace tolvane::posix {

Session& TheSession() {
  static Session session;
  return session;
}

void WriteOutput(Session* session, const char* bytes, size_t length) {
  while (length > 0 && !session->StdoutBroken) {
    ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      session->StdoutBroken = true;  // a closed terminal or pipe: the child's output is dropped
    }
  }
}

}  // namespace tolvane::posix
