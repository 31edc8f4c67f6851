// The editor started on the sample game with a small mission of our own on a texture set of our
// own, saved by the mission core, to open and look at; every document closed again after the test.
#pragma once

#include <wx/filehistory.h>

#include <string>
#include <vector>

#include "editor/doc/editdoc.h"
#include "kvedit/missiondoc.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/support/testutil.h"

namespace kvedtest {

class SmallMissionTest : public EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    edtest::WriteMissionTextureSet(sample.game + "/SYSTEM", "TEXSET");
    reef = missions.file("reef.nvd");
    CEditDoc core;
    core.SetAutoDelete(false);
    ASSERT_TRUE(core.OnNewDocument(edtest::NewMission(16, 16)));
    ASSERT_TRUE(core.OnSaveDocument(reef));
  }
  void TearDown() override {
    for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
    App().DocManager()->CloseDocuments(true);
    EditorTest::TearDown();
  }
  // Opens a file as File > Open does and lets its window settle; the mission, or null.
  CMissionDocument* Open(const std::string& path) {
    auto* doc = dynamic_cast<CMissionDocument*>(App().OpenDocumentFile(path));
    GuiPump();
    return doc;
  }
  // The recent files, newest first.
  std::vector<std::string> Recent() {
    std::vector<std::string> files;
    wxFileHistory* h = App().DocManager()->GetFileHistory();
    for (size_t i = 0; h && i < h->GetCount(); ++i)
      files.push_back(h->GetHistoryFile(i).utf8_string());
    return files;
  }

  kvtest::TempDir missions;
  std::string reef;  // the mission, as the core was given its name (it wrote "reef.NVD")
};

}  // namespace kvedtest
