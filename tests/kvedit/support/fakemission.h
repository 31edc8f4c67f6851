// A stand-in for an open mission in the editor's window tests: a document of the mission
// template whose view records every message the main frame sends it.
#pragma once

#include <wx/docview.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/records/objrecord.h"
#include "kvedit/app.h"
#include "kvedit/messages.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"

namespace kvedtest {

class RecordingView : public wxView {
 public:
  struct Got {
    std::string name;
    int64_t w, l;
    int tool;        // class code of a tool handed over
    ObjRecord record;  // and its record
  };
  RecordingView() {
    for (size_t i = 0; i < kKvMessageCount; ++i)
      Bind(*kKvMessages[i].type, [this, i](KvMessage& e) {
        const ObjRecord* tool = e.GetEventType() == KV_SETTOOL ? e.Pointer<ObjRecord>() : nullptr;
        got.push_back({kKvMessages[i].name, e.W(), e.L(), tool ? tool->ClassCode() : 0,
                       tool ? *tool : ObjRecord()});
      });
  }
  void OnDraw(wxDC*) override {}
  std::vector<Got> got;
};

// An open mission: a document of the mission template with a real descriptor and managers.
class MissionDoc : public wxDocument, public kvtest::FakeMission {
 public:
  explicit MissionDoc(const std::string& path) : kvtest::FakeMission(path) {}
};

// The mission template (made the application's) and missions of it, gone with the object.
class FakeMissions {
 public:
  FakeMissions()
      : tpl_(new wxDocTemplate(app()->DocManager(), "Mission", "*.nvd", "", "nvd", "Mission",
                               "Mission view", nullptr, nullptr)) {
    app()->SetMapTemplate(tpl_);
  }
  ~FakeMissions() {
    // A document goes with its last view.
    for (RecordingView* view : views_) delete view;
    app()->SetMapTemplate(nullptr);
    delete tpl_;
  }
  // An open mission of that path; its view records the frame's messages.
  RecordingView* Open(const std::string& path) {
    auto* doc = new MissionDoc(path);
    doc->SetFilename(wxString::FromUTF8(path));
    doc->SetDocumentTemplate(tpl_);
    app()->DocManager()->AddDocument(doc);
    auto* view = new RecordingView;
    view->SetDocument(doc);
    views_.push_back(view);
    return view;
  }
  wxDocTemplate* Template() const { return tpl_; }
  static MissionDoc* Mission(RecordingView* view) {
    return static_cast<MissionDoc*>(view->GetDocument());
  }

 private:
  static CEditorApp* app() { return EditorApp(); }
  wxDocTemplate* tpl_;
  std::vector<RecordingView*> views_;
};

// The editor started, with room for open missions, which go before the editor stops.
class MissionTest : public EditorTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
  void TearDown() override {
    missions.reset();
    EditorTest::TearDown();
  }
  std::unique_ptr<FakeMissions> missions;
};

}  // namespace kvedtest
