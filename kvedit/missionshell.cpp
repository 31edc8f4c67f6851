/*
 * Gives the mission core its dialogs through one static WxDocShell. Its methods run a modal dialog
 * over the main frame, return the chosen values through their reference arguments, and return
 * false on Cancel. Dialogs that act on the current mission find it with ActiveMissionDocument.
 * File > New goes through EditorNewFile, which picks EditorNewMap, NewWorkspace or NewAiScript by
 * the dialog's kind. A new mission is built in a throwaway core, saved and closed before it is
 * added to the workspace tree or opened.
 */
#include "kvedit/missionshell.h"

#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "editor/seams/ui.h"
#include "editor/shell/openroute.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/controls.h"
#include "kvedit/dlg_mission.h"
#include "kvedit/dlg_newfile.h"
#include "kvedit/dlg_objprop.h"
#include "kvedit/dlg_player.h"
#include "kvedit/dlg_testrun.h"
#include "kvedit/mainframe.h"
#include "kvedit/missiondoc.h"
#include "kvedit/resources.h"
#include "kvedit/stringview.h"
#include "kvedit/treebar.h"

namespace {

constexpr int kMissionFilter = 28158;
constexpr int kTextListFilter = 26141;
constexpr int kAppendText = 27276;
constexpr int kInWorkspace = 50;  // message: the workspace lists the path already

// The folder the open and save dialogs start in: the application's last open path, or an empty
// string when there is no application.
std::string OpenFolder() {
  CEditorApp* app = EditorApp();
  return app != nullptr ? app->GetOpenPath() : std::string();
}

// A function-local static, so the function set by MissionShellSetObjectProperties lasts across
// calls; while it is empty, ObjectProperties uses the editor's own dialog.
std::function<bool(CMapObj*)>& ObjectPropertiesWindow() {
  static std::function<bool(CMapObj*)> open;
  return open;
}

// The text-list import's open dialog: one text file and the append box, which starts cleared.
class CImportListDlg : public CEditorFileDlg {
 public:
  // The hook is a member, so it lives as long as the dialog that calls it, and its value can still
  // be read after ShowModal returns.
  explicit CImportListDlg(wxWindow* owner)
      : CEditorFileDlg(true, OpenFolder(), MakeFileFilter(kTextListFilter), owner, false) {
    SetCustomizeHook(hook_);
  }
  bool Append() const { return hook_.append; }

 private:
  struct Hook : wxFileDialogCustomizeHook {
    void AddCustomControls(wxFileDialogCustomize& customizer) override {
      box = customizer.AddCheckBox(kvres::Text(kAppendText));
    }
    // Read when the dialog is accepted; a box that was never created counts as unchecked, so
    // Append stays false.
    void TransferDataFromCustomControls() override { append = box != nullptr && box->GetValue(); }
    wxFileDialogCheckBox* box = nullptr;
    bool append = false;
  };
  Hook hook_;
};

class WxDocShell : public IDocShell {
 public:
  // ChooseSavePath gets the path through the dialog's ShowAgain and MissionSaveNameOnDisk. An
  // empty result counts as a cancel and leaves fullSave untouched; otherwise fullSave is 1 only
  // when the dialog's box was checked.
  bool SaveCopy(std::string& path, int& fullSave) override {
    CSaveMapDlg dialog(OpenFolder(), MakeFileFilter(kMissionFilter), MainFrame());
    path = ChooseSavePath(
        [&](const std::string& before) { return dialog.ShowAgain(before); },
        MissionSaveNameOnDisk);
    if (path.empty()) return false;
    fullSave = dialog.Checked() ? 1 : 0;
    return true;
  }
  // With playerOnly only the test-player dialog shows. Both dialogs get the fields of options
  // directly; the return says only whether OK was pressed.
  bool TestRun(CEditDoc& doc, TestRunOptions& options, bool playerOnly) override {
    if (playerOnly) {
      CTestPlayerDlg dialog(MainFrame(), *doc.Descriptor(), options.testPlayer);
      return dialog.ShowModal() == wxID_OK;
    }
    CTestRunDlg dialog(MainFrame(), *doc.Descriptor(), options.first, options.second,
                       options.third, options.testPlayer);
    return dialog.ShowModal() == wxID_OK;
  }
  bool Generate(int& players, int& option) override {
    CGenerateDlg dialog(MainFrame());
    if (dialog.ShowModal() != wxID_OK) return false;
    players = dialog.Players();
    option = dialog.Option();
    return true;
  }
  // The texture-set change of the active mission: the dialog starts on its set, size fixed.
  bool NewTextureSet(std::string& name) override {
    CMissionDocument* doc = ActiveMissionDocument();
    if (doc == nullptr) return false;
    // The dialog starts from the core's NewParams, passed by pointer, and only its chosen texture
    // set is handed back.
    CNewDlg dialog(MainFrame(), &doc->Model()->NewParams());
    if (dialog.ShowModal() != wxID_OK) return false;
    name = dialog.Params().textureSet;
    return true;
  }
  // The player dialog over the active mission, which is the one whose view asks.
  bool Player(int& slot, int& side, int& kind, std::string& name) override {
    CMissionDocument* doc = ActiveMissionDocument();
    if (doc == nullptr) return false;
    CPlayerDlg dialog(MainFrame(), slot, side, doc->Model());
    if (dialog.ShowModal() != wxID_OK) return false;
    slot = dialog.Slot();
    side = dialog.Side();
    kind = dialog.Kind();
    name = dialog.Name();
    return true;
  }
  bool ObjectProperties(CMapObj* object) override {
    const auto& open = ObjectPropertiesWindow();
    // A hook set through MissionShellSetObjectProperties takes precedence over the editor's
    // dialog.
    return open ? open(object) : ObjectPropertiesDialog(MainFrame(), object);
  }
  bool ImportFile(std::string& path, bool& append) override {
    CImportListDlg dialog(MainFrame());
    if (dialog.ShowModal() != wxID_OK) return false;
    // Only the first chosen path counts. An empty list or an empty first path is treated as a
    // cancel, and the open folder then follows the chosen file.
    const std::vector<std::string> paths = dialog.Paths();
    if (paths.empty() || paths.front().empty()) return false;
    path = paths.front();
    append = dialog.Append();
    if (CEditorApp* app = EditorApp()) app->SetOpenPath(path);
    return true;
  }
  // Matches the string document by the address of its core and deletes all its views. Only the
  // first match is touched; with no match, or with no manager, nothing happens.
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

// The open workspace's tree model. It is null when no workspace is open or the main frame has no
// tree bar, and callers take null to mean the file stays out of any workspace.
CWorkspaceTree* WorkspaceTree() {
  CEditorApp* app = EditorApp();
  CMainFrame* frame = MainFrame();
  if (app == nullptr || !app->IsWorkspaceOpen() || frame == nullptr || !frame->TreeBar())
    return nullptr;
  return frame->TreeBar()->Model();
}

// Writes an empty workspace file and opens it; a write error returns false before anything opens.
// OpenDocumentFile can report the file as opened through `opened` while returning no document, and
// that also counts as success.
bool NewWorkspace(const std::string& path) {
  const std::vector<unsigned char> bytes = WsFileWrite(std::vector<CSaveItem>{});
  if (WriteWholeFile(path.c_str(), bytes.data(), bytes.size()) != 0) return false;
  bool opened = false;
  CEditorApp* app = EditorApp();
  return app != nullptr && (app->OpenDocumentFile(path, &opened) != nullptr || opened);
}

// Writes a zero-byte script. In a workspace it goes into the tree and is not opened; when no
// workspace is open, it falls back to being opened as a document.
bool NewAiScript(const std::string& path, bool addToWorkspace) {
  if (WriteWholeFile(path.c_str(), "", 0) != 0) return false;
  if (CWorkspaceTree* tree = addToWorkspace ? WorkspaceTree() : nullptr) {
    tree->AddNewScript(path);
    return true;
  }
  CEditorApp* app = EditorApp();
  return app != nullptr && app->OpenDocumentFile(path) != nullptr;
}

}  // namespace

IDocShell& MissionDocShell() {
  static WxDocShell shell;
  return shell;
}

void MissionShellSetObjectProperties(std::function<bool(CMapObj*)> open) {
  ObjectPropertiesWindow() = std::move(open);
}

// The manager's current document when it is a mission; otherwise the document of the main frame's
// active child, which covers a mission whose frame has just been activated.
CMissionDocument* ActiveMissionDocument() {
  CEditorApp* app = EditorApp();
  wxDocManager* manager = app != nullptr ? app->DocManager() : nullptr;
  if (manager == nullptr) return nullptr;
  if (auto* doc = dynamic_cast<CMissionDocument*>(manager->GetCurrentDocument())) return doc;
  // The view is made current when its frame is activated; the active child says so at once.
  CMainFrame* frame = MainFrame();
  auto* child = frame != nullptr ? dynamic_cast<wxDocChildFrameAnyBase*>(frame->GetActiveChild())
                                 : nullptr;
  return child != nullptr ? dynamic_cast<CMissionDocument*>(child->GetDocument()) : nullptr;
}

void MissionPropertiesSheet(CEditDoc& doc, wxWindow* parent) {
  if (doc.Descriptor() == nullptr) return;
  // The sheet edits this local copy of the title, so SetMissionTitle is called only when the title
  // actually changed.
  std::string title = doc.MissionTitle();
  CMissionSheet sheet(parent != nullptr ? parent : MainFrame(), &doc, title);
  sheet.ShowModal();
  // OK and Apply write the title; Cancel after Apply keeps what was applied.
  if (title != doc.MissionTitle()) doc.SetMissionTitle(title);
}

bool EditorNewFile(int kindMask, int flags, bool openAfter, std::string* path) {
  CEditorApp* app = EditorApp();
  // The dialog is told whether a workspace is open.
  CNewFileDlg dialog(MainFrame(), kindMask, flags, app != nullptr && app->IsWorkspaceOpen());
  if (dialog.ShowModal() != wxID_OK) return false;
  const std::string file = dialog.Target();
  if (path != nullptr) *path = file;
  // The tree asks for a file of its workspace: the file goes into it.
  const bool add = dialog.AddToWorkspace() || flags != 0;
  // Kind 1 makes a mission, 2 a workspace, and 3 to 6 a script; any other kind returns false.
  switch (dialog.Kind()) {
    case 1:
      // A mission added to the workspace is not opened. For example, openAfter true with flags 1
      // gives add true, so EditorNewMap gets openAfter false.
      return EditorNewMap(file, openAfter && !add, add);
    case 2:
      return NewWorkspace(file);
    case 3:
    case 4:
    case 5:
    case 6:
      return NewAiScript(file, add);
    default:
      return false;
  }
}

bool EditorNewMap(const std::string& path, bool openAfter, bool addToWorkspace) {
  CWorkspaceTree* tree = addToWorkspace ? WorkspaceTree() : nullptr;
  // A path the workspace already lists is refused with a message before the new-mission dialog
  // shows.
  if (tree != nullptr && tree->FindItemByName(path) != WS_NONE) {
    ReportError({kInWorkspace, 0, 0, path.c_str(), 0});
    return false;
  }
  CNewDlg dialog(MainFrame(), nullptr);
  if (dialog.ShowModal() != wxID_OK) return false;
  // The core is told whether a workspace is open before the new mission is made.
  if (CEditorApp* app = EditorApp()) CEditDoc::SetWorkspaceOpen(app->IsWorkspaceOpen());
  {
    // A stack core that does not auto-delete lives only for make, save and close, and the busy
    // cursor lasts to the end of the block. A failed save still closes the core before returning
    // false.
    CEditDoc doc;
    doc.SetAutoDelete(false);
    wxBusyCursor wait;
    if (!doc.OnNewDocument(dialog.Params())) return false;
    const bool saved = doc.OnSaveDocument(path);
    doc.OnCloseDocument();
    if (!saved) return false;
  }
  // The file is put in the tree and opened only after it exists on disk.
  if (tree != nullptr) tree->AddNewMission(path);
  if (openAfter) {
    CEditorApp* app = EditorApp();
    if (app == nullptr || app->OpenDocumentFile(path) == nullptr) return false;
  }
  return true;
}
