// Why a program cannot start on POSIX, found the way exec would find it.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace tolvane::posix {

// The program path as exec sees it before the child changes its directory: a relative path with a
// '/' taken from the current directory, a bare name unchanged (searched in PATH).
std::string ProgramPath(const std::string& program);

// Fills failure for the errno of a failed start: the change into the directory (inDirectory) or
// the exec of program (as the argument list names it).
void ExplainStartError(int error, bool inDirectory, const std::string& program,
                       platform::StartFailure* failure);

// The checks that a start makes, without starting anything: the program found as execvp finds
// it (in PATH when it has no '/'), executable, and the directory (empty: the current one) there.
// Returns true when all of them pass; otherwise failure says why.
bool CheckProgram(const std::vector<std::string>& args, const std::string& directory,
                  platform::StartFailure* failure);

}  // namespace tolvane::posix
