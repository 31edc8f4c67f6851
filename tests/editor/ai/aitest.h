// The fixture of the AI tests: the editor's texts, its boxes scripted, the frame's messages
// recorded, and a game folder of the test's own where scripts and databases are written.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "editor/doc/aimanager.h"
#include "editor/seams/aiprogress.h"
#include "editor/tools/texts.h"
#include "editor/tools/tools.h"
#include "lib/rdb/rdb.h"
#include "tests/editor/support/missionfake.h"
#include "tests/editor/support/scriptedui.h"
#include "tests/support/testutil.h"

namespace aitest {

class AiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(EditorLoadTexts(&error)) << error;
    oldUi_ = EditorUiSet(&ui);
    oldSink_ = FrameSinkSet(&sink);
    oldProgress_ = AiProgressSet(&progress);
    CAiManager::SetMainPath(dir.path() + "/");
  }
  void TearDown() override {
    EditorUiSet(oldUi_);
    FrameSinkSet(oldSink_);
    AiProgressSet(oldProgress_);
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
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (const auto& s : ui.shown) out.push_back(s.text);
    ui.shown.clear();
    return out;
  }

  kvtest::TempDir dir;
  kvtest::ScriptedUi ui;
  kvtest::TreeSink sink;
  kvtest::FakeProgress progress;

 private:
  Ui* oldUi_ = nullptr;
  IFrameSink* oldSink_ = nullptr;
  IAiProgress* oldProgress_ = nullptr;
};

}  // namespace aitest
