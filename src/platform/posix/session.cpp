#include "platform/posix/session.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace tolvane::posix {

namespace {

// Writes as much as the terminal takes now; returns how much, and marks a real error.
size_t WriteSome(Session* session, const char* bytes, size_t length) {
  size_t done = 0;
  while (done < length && !session->StdoutBroken) {
    ssize_t n = write(STDOUT_FILENO, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;  // a non-blocking terminal that is full: the rest waits
    } else {
      session->StdoutBroken = true;  // the terminal or the pipe is gone
      session->OutputError = n < 0 ? errno : EIO;
    }
  }
  return done;
}

}  // namespace

Session& TheSession() {
  static Session session;
  return session;
}

void WriteOutput(Session* session, const char* bytes, size_t length) {
  if (session->StdoutBroken || length == 0) {
    return;
  }
  if (!session->OutQueue.empty()) {
    session->OutQueue.append(bytes, length);
    return;
  }
  size_t done = WriteSome(session, bytes, length);
  if (done < length && !session->StdoutBroken) {
    session->OutQueue.append(bytes + done, length - done);
  }
}

bool SendQueuedOutput(Session* session) {
  if (session->StdoutBroken) {
    session->OutQueue.clear();
    return true;
  }
  size_t done = WriteSome(session, session->OutQueue.data(), session->OutQueue.size());
  session->OutQueue.erase(0, done);
  if (session->StdoutBroken) {
    session->OutQueue.clear();
  }
  return session->OutQueue.empty();
}

void FlushOutput(Session* session) {
  while (!SendQueuedOutput(session)) {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, -1) < 0 && errno != EINTR) {
      session->StdoutBroken = true;
      session->OutputError = errno;
    }
  }
}

bool FlushOutputFor(Session* session, int64_t milliseconds) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!SendQueuedOutput(session)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= milliseconds) {
      return false;
    }
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, static_cast<int>(milliseconds - spent)) < 0 && errno != EINTR) {
      session->StdoutBroken = true;
      session->OutputError = errno;
    }
  }
  return true;
}

}  // namespace tolvane::posix
