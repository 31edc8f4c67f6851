// A test that writes the editor's log to a file of its own and reads it back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lib/exc/exc.h"
#include "tests/support/testutil.h"

namespace edtest {

class LogFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ExcLogOpen(1, log.c_str(), 0), 0); }
  void TearDown() override { ExcLogClose(); }
  // Closes the log and gives what it holds.
  std::string logged() {
    ExcLogClose();
    return kvtest::readFile(log);
  }
  kvtest::TempDir dir;
  std::string log = dir.file("KvEdit.log");
};

}  // namespace edtest
