// A test fixture that starts every core test from the program's start state on a blank screen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "config/settings.h"
#include "display/node_capture.h"
#include "display/status_line.h"
#include "support/fake_platform.h"
#include "support/temp_files.h"

namespace tolvane::fake {

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    ResetSettings();
    ResetLineMemory();
    ResetStatusLine();
  }

  // Writes the main settings file and makes it settings.IniFile.
  void MainFile(const std::string& content) {
    CopyText(settings.IniFile, files.Write("city.ini", content).c_str());
  }
  // Writes the additional settings file and makes it settings.AddIniFile.
  void AddFile(const std::string& content) {
    CopyText(settings.AddIniFile, files.Write("add.ini", content).c_str());
  }
  // "main" or "add" for a file name that a read used.
  std::string Which(const std::string& file) const {
    return file == settings.IniFile ? "main" : file == settings.AddIniFile ? "add" : file;
  }

  TempDir files;
};

}  // namespace tolvane::fake
