/*
 * Builds the one Session on the first TheSession call; later calls return that same object.
 */
#include "platform/posix/session.h"

namespace tolvane::posix {

Session& TheSession() {
  static Session session;
  return session;
}

}  // namespace tolvane::posix
