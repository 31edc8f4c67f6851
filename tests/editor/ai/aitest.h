// The fixture of the AI tests: the editor's texts, its boxes scripted, the frame's messages
// recorded, and a game folder of the test's own where scripts and databases are written.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "editor/doc/aimanager.h"
#include "editor/seams/aiprogress.h"
#include "lib/rdb/rdb.h"
#include "tests/editor/support/editortest.h"
#include "tests/editor/support/missionfake.h"
#include "tests/support/testutil.h"

namespace aitest {

class AiTest : public kvtest::EditorTest<kvtest::TreeSink> {
 protected:
  void SetUp() override {
    kvtest::EditorTest<kvtest::TreeSink>::SetUp();
    oldProgress_ = AiProgressSet(&progress);
    CAiManager::SetMainPath(dir.path() + "/");
  }
  void TearDown() override {
    AiProgressSet(oldProgress_);
    kvtest::EditorTest<kvtest::TreeSink>::TearDown();
  }
  // Writes a script into the folder: its path.
  std::string script(const std::string& name, const std::string& text) {
    const std::string path = dir.file(name);
    kvtest::writeFile(path, text);
    return path;
  }
  RdbPtr newDb(const std::string& name) {
    return cRdb32::New(dir.file(name).c_str(), RDB_CREATE);
  }
  RdbPtr openDb(const std::string& name) {
    return cRdb32::New(dir.file(name).c_str(), RDB_READ);
  }

  kvtest::TempDir dir;
  kvtest::FakeProgress progress;

 private:
  IAiProgress* oldProgress_ = nullptr;
};

}  // namespace aitest
