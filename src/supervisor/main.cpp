/*
 * Hands the arguments to the platform, then returns the supervisor's result as exit code.
 */
#include "platform/system.h"
#include "supervisor/supervisor.h"

int main(int argc, char** argv) {
  tolvane::platform::InitProgram(argc, argv);
  return tolvane::RunSupervisor();
}
