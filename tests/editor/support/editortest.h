// The base of the editor's core tests: the editor's texts loaded, its boxes scripted and the main
// frame's messages going to the test's sink; both put back after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/seams/frame.h"
#include "editor/tools/texts.h"
#include "editor/tools/tools.h"
#include "tests/editor/support/scriptedui.h"

namespace kvtest {

template <class Sink>
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(EditorLoadTexts(&error)) << error;
    oldUi_ = EditorUiSet(&ui);
    oldSink_ = FrameSinkSet(&sink);
  }
  void TearDown() override {
    EditorUiSet(oldUi_);
    FrameSinkSet(oldSink_);
  }
  // The texts shown so far, and forgetting them.
  std::vector<std::string> takeShown() {
    std::vector<std::string> out;
    for (const auto& s : ui.shown) out.push_back(s.text);
    ui.shown.clear();
    return out;
  }

  ScriptedUi ui;
  Sink sink;

 private:
  Ui* oldUi_ = nullptr;
  IFrameSink* oldSink_ = nullptr;
};

}  // namespace kvtest
