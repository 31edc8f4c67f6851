#include "kvedit/missionshell.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "kvedit/app.h"
#include "kvedit/controls.h"
#include "kvedit/dlg_testrun.h"
#include "kvedit/mainframe.h"
#include "kvedit/stringview.h"

namespace {

constexpr int kMissionFilter = 28158;

std::string OpenFolder() {
  CEditorApp* app = EditorApp();
  return app != nullptr ? app->GetOpenPath() : std::string();
}

class WxDocShell : public IDocShell {
 public:
  bool SaveCopy(std::string& path, int& fullSave) override {
    CSaveMapDlg dialog(OpenFolder(), MakeFileFilter(kMissionFilter), MainFrame());
    if (dialog.ShowModal() != wxID_OK) return false;
    const std::vector<std::string> paths = dialog.Paths();
    if (paths.empty()) return false;
    path = paths.front();
    fullSave = dialog.Checked() ? 1 : 0;
    return true;
  }
  bool TestRun(CEditDoc& doc, TestRunOptions& options, bool playerOnly) override {
    if (playerOnly) {
      CTestPlayerDlg dialog(MainFrame(), *doc.Descriptor(), options.testPlayer);
      return dialog.ShowModal() == wxID_OK;
    }
    CTestRunDlg dialog(MainFrame(), *doc.Descriptor(), options.first, options.second,
                       options.third, options.testPlayer);
    return dialog.ShowModal() == wxID_OK;
  }
  // The generation, new-texture-set, player, property and import dialogs are not windows yet:
  // each is cancelled.
  bool Generate(int&, int&) override { return false; }
  bool NewTextureSet(std::string&) override { return false; }
  bool Player(int&, int&, int&, std::string&) override { return false; }
  bool ObjectProperties(CMapObj*) override { return false; }
  bool ImportFile(std::string&, bool&) override { return false; }
  void CloseStringDoc(CEditStringDoc* doc) override {
    CEditorApp* app = EditorApp();
    if (app == nullptr || app->DocManager() == nullptr) return;
    for (wxDocument* d : app->DocManager()->GetDocumentsVector()) {
      auto* list = dynamic_cast<CStringDocument*>(d);
      if (list != nullptr && &list->Model() == doc) {
        list->DeleteAllViews();
        return;
      }
    }
  }
};

}  // namespace

IDocShell& MissionDocShell() {
  static WxDocShell shell;
  return shell;
}
