/*
 * Builds the one-line reason for a child that did not start, in a buffer of the caller's.
 * DescribeStartFailure picks one of two sources: DescribeSetup when the settings themselves
 * refused the child, DescribePlatform when the start was tried and failed. Both append through
 * Line, which keeps the text within the capacity, and the closing line feed is secured at the end.
 * The settings must still be as they were at the failed start, since the limits, paths and options
 * named in the text are read from them.
 */
#include "supervisor/start_failure.h"

#include "common/text.h"
#include "config/settings.h"
#include "platform/profile.h"

namespace tolvane {

namespace {

// A bounded line under construction.
struct Line {
  char* Out;
  uint32_t Capacity;
  // The length after the latest append, as the append function returned it; DescribeStartFailure
  // reads it to tell whether the buffer is full.
  uint32_t Length;

  Line& operator<<(const char* text) {
    Length = AppendText(Out, Capacity, text);
    return *this;
  }
  Line& operator<<(uint32_t number) {
    Length = AppendNumber(Out, Capacity, number);
    return *this;
  }
};

// "N characters, at most M" for a value that did not fit; a key read through the whole probe
// buffer was at least that long.
void TooLong(Line& line, const char* what, uint32_t length, uint32_t most) {
  line << what << " is too long: " << (length >= kIniFileCapacity - 1 ? "at least " : "") << length
       << " characters, at most " << most << "; a cut one would run something else";
}

void DescribeSetup(Line& line) {
  uint32_t length = settings.ChildSetupLength;
  switch (settings.ChildSetupProblem) {
    case ChildSetup::kRunValueCut:
      // The blank that always follows the command line must fit as well.
      TooLong(line, "the -run: value", length, kCommandLineCapacity - 2);
      return;
    case ChildSetup::kExtraArgsCut:
      TooLong(line, "the -cml: value", length, kExtraArgsCapacity - 1);
      return;
    case ChildSetup::kCommandLineTooLong:
      // Without extra arguments the length includes the blank behind the command line, so one is
      // taken off it and the limit leaves room for blank and terminator. With them the whole line
      // is measured, and only the terminator is set aside.
      if (settings.ExtraArgs[0] == '\0') {
        TooLong(line, settings.RunGiven ? "the -run: value" : "CommandLine in [App's]", length - 1,
                kCommandLineCapacity - 2);
      } else {
        TooLong(line, "the command line with the -cml: arguments", length,
                kCommandLineCapacity - 1);
      }
      return;
    case ChildSetup::kAppDirTooLong:
      TooLong(line, "the directory of the -run: program", length, kAppDirCapacity - 1);
      return;
    case ChildSetup::kCommandLineKeyCut:
      TooLong(line, "CommandLine in [App's]", length, kPathReadCapacity - 1);
      line << " (settings: " << settings.IniFile << ")";
      return;
    case ChildSetup::kAppDirKeyCut:
      TooLong(line, "AppDir in [App's]", length, kPathReadCapacity - 1);
      line << " (settings: " << settings.IniFile << ")";
      return;
    case ChildSetup::kReady:
      return;
  }
}

void DescribePlatform(Line& line, const platform::StartFailure& failure) {
  switch (failure.Error) {
    case platform::StartError::kNoProgram:
      if (settings.RunGiven) {
        line << "no program to run: the -run: value names none";
      } else {
        // The file is looked up again here, to tell a settings file that lacks CommandLine from
        // one that does not exist.
        line << "no program to run: no -run: option and no CommandLine in [App's] of "
             << settings.IniFile
             << (platform::ProfileFileExists(settings.IniFile) ? " (the file exists)"
                                                               : " (no such file)");
      }
      return;
    case platform::StartError::kNotFound:
      line << "program not found: " << failure.Program;
      // LookedIn is filled only for a program that was searched for; when empty, the program text
      // alone is reported as missing.
      if (failure.LookedIn[0] != '\0') {
        line << " (looked for in " << failure.LookedIn << ")";
      } else {
        line << " (no such file)";
      }
      return;
    case platform::StartError::kNotExecutable:
      line << "program cannot run: " << failure.Program << " (" << failure.SystemMessage << ")";
      return;
    case platform::StartError::kNoDirectory:
      line << "directory not found: " << settings.AppDir << " (" << failure.SystemMessage
           << "; the child starts there"
           << (settings.RunGiven ? ", the directory of the -run: program)" : ", AppDir)");
      return;
    case platform::StartError::kOther:
    case platform::StartError::kNone:
      line << "cannot start " << failure.Program << ": " << failure.SystemMessage;
      return;
  }
}

}  // namespace

uint32_t DescribeStartFailure(const platform::StartFailure& failure, char* out, uint32_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  // The append functions are given no position and go on behind the text already in out, so it has
  // to start as an empty string.
  out[0] = '\0';
  Line line{out, capacity, 0};
  line << "\ntolvane: ";
  // The settings' refusal is asked first: RunSupervisor then never calls StartChild, so failure
  // tells nothing about the cause.
  if (settings.ChildSetupCut) {
    DescribeSetup(line);
  } else {
    DescribePlatform(line, failure);
  }
  // The line ends with its line feed even when the cause had to be cut.
  if (capacity >= 2 && line.Length + 1 >= capacity) {
    // With a capacity of 10 a full line has length 9; cutting it to 8 puts the line feed at index
    // 8 and the terminator at 9. A capacity of 1 is kept out because capacity - 2 would wrap.
    line.Length = capacity - 2;
    out[line.Length] = '\0';
  }
  line << "\n";
  return line.Length;
}

}  // namespace tolvane
