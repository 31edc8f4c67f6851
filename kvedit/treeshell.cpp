/*
 * CTreeShell answers the workspace tree's requests to the rest of the editor. Naming and path
 * dialogs are shown modally over the main frame and change the caller's string only on OK.
 * Commands that need a window from elsewhere go through the callbacks in `windows`; an empty
 * callback makes the call do nothing or answer false, and Waits reports this per command id. Open
 * missions are found through the application's document manager, with MissionOf mapping each
 * document to its mission. Copy windows are shown and closed through the main frame until
 * SetClosing is called.
 */
#include "kvedit/treeshell.h"

#include <wx/docmdi.h>

#include "editor/doc/missiondoc.h"
#include "kvedit/app.h"
#include "kvedit/controls.h"
#include "kvedit/mainframe.h"
#include "kvedit/missiondoc.h"
#include "kvedit/resources.h"
#include "kvedit/treebar.h"
#include "kvedit/treedlgs.h"

namespace {

// The new sprite's name follows the sprite rule.
constexpr int kNewSpriteTitle = 28129;

}  // namespace

// The mission document keeps its core beside it; a document may also be a mission itself.
IMission* MissionOf(wxDocument* doc) {
  // A mission document gives its model; any other document is tried as a mission itself, and a
  // null document or one that is neither gives null.
  if (auto* mission = dynamic_cast<CMissionDocument*>(doc)) return mission->Model();
  return dynamic_cast<IMission*>(doc);
}

bool CTreeShell::Waits(int id) const {
  // Each case lists the command ids that depend on one callback, and the answer is true while that
  // callback is empty. For example, 27110 waits until `windows.placement` is set. Ids not listed
  // never wait.
  switch (id) {
    case 27136: case 27238: case 27153: return !windows.itemList;
    case 27149: return !windows.objectives;
    case 27110: case 27120: return !windows.placement;
    case 27187: return !windows.pickItems;
    case 27191: case 27196: return !windows.newFile;
    case 27181: return !windows.openScript;
    case 27145: return !windows.spriteDoc;
    case 27273: return !windows.textListDoc;
    case 27266: return !windows.aiDbItemDoc;
    case 27073: case 27151: return !windows.aiItemDoc;
    default: return false;
  }
}

bool CTreeShell::ItemName(int titleId, std::string& name) {
  // The sprite rule is switched on only for the new-sprite title; every other title uses the plain
  // rule.
  CItemNameDlg dialog(MainFrame(), name, kvres::Text(titleId), titleId == kNewSpriteTitle);
  // On Cancel `name` is left as it was.
  if (dialog.ShowModal() != wxID_OK) return false;
  name = dialog.Name();
  return true;
}

bool CTreeShell::FolderName(bool isNew, std::string& name) {
  // A new folder passes no name, so the dialog starts empty; a rename starts from the current
  // name.
  CFolderNameDlg dialog(MainFrame(), isNew ? nullptr : &name);
  if (dialog.ShowModal() != wxID_OK) return false;
  name = dialog.Name();
  return true;
}

void CTreeShell::PathInfo(const std::string& path, int captionId) {
  // A caption id of 0 passes an empty caption, so the dialog keeps its template's caption.
  CPathInfoDlg dialog(MainFrame(), path, captionId != 0 ? kvres::Text(captionId) : wxString());
  dialog.ShowModal();
}

std::vector<std::string> CTreeShell::ChooseFiles(const std::string& filter,
                                                 const std::string& folder) {
  CEditorFileDlg dialog(true, folder, filter, MainFrame());
  // Cancel gives an empty list, the same as choosing nothing.
  if (dialog.ShowModal() != wxID_OK) return {};
  return dialog.Paths();
}

void CTreeShell::ItemListDialog(IMission* mission, NamedList* list, int mode) {
  if (windows.itemList) windows.itemList(mission, list, mode);
}

void CTreeShell::ObjectivesDialog(IMission* mission) {
  if (windows.objectives) windows.objectives(mission);
}

void CTreeShell::PlacementDialog(CDescriptor* desc) {
  if (windows.placement) windows.placement(desc);
}

void CTreeShell::ReplacePlayer(int player, int side) {
  if (CMainFrame* frame = MainFrame()) frame->AskReplacePlayer(player, side);
}

// False both when no callback is set and when the callback declines.
bool CTreeShell::PickItems(CPickItems& pick) { return windows.pickItems && windows.pickItems(pick); }

bool CTreeShell::NewFile(int kindMask) { return windows.newFile && windows.newFile(kindMask); }

std::vector<IMission*> CTreeShell::OpenMissions() {
  std::vector<IMission*> open;
  CEditorApp* app = EditorApp();
  // Without an application or a document manager there are no open missions.
  if (app == nullptr || app->DocManager() == nullptr) return open;
  for (wxDocument* doc : app->DocManager()->GetDocumentsVector())
    if (IMission* m = MissionOf(doc)) open.push_back(m);
  return open;
}

IMission* CTreeShell::OpenMission(const std::string& path) {
  CEditorApp* app = EditorApp();
  // A null document from the open also maps to null through MissionOf.
  return app ? MissionOf(app->OpenDocumentFile(path)) : nullptr;
}

CEditTxtDoc* CTreeShell::OpenScript(const std::string& path) {
  return windows.openScript ? windows.openScript(path) : nullptr;
}

void CTreeShell::ActivateMission(IMission* mission) {
  CEditorApp* app = EditorApp();
  if (app == nullptr || app->DocManager() == nullptr) return;
  for (wxDocument* doc : app->DocManager()->GetDocumentsVector()) {
    if (MissionOf(doc) != mission) continue;
    // Every view of every document holding this mission is brought forward: MDI children are
    // activated and any other frame is raised.
    for (wxView* view : doc->GetViewsVector()) {
      if (auto* child = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) child->Activate();
      else if (wxWindow* frame = view->GetFrame()) frame->Raise();
    }
  }
}

void CTreeShell::OpenSpriteDoc(IMission* mission, SprMediaEntry* entry) {
  if (windows.spriteDoc) windows.spriteDoc(mission, entry);
}

void CTreeShell::OpenTextListDoc(IMission* mission) {
  if (windows.textListDoc) windows.textListDoc(mission);
}

void CTreeShell::OpenAiDbItemDoc(CAiDBDoc* db, PlrData* object) {
  if (windows.aiDbItemDoc) windows.aiDbItemDoc(db, object);
}

void CTreeShell::OpenAiItemDoc(IMission* mission, int kind, int player, void* object) {
  if (windows.aiItemDoc) windows.aiItemDoc(mission, kind, player, object);
}

void CTreeShell::ForwardCommand(int id) {
  CMainFrame* frame = MainFrame();
  // With no active child the command is dropped.
  wxMDIChildFrame* child = frame ? frame->GetActiveChild() : nullptr;
  if (child == nullptr) return;
  wxCommandEvent command(wxEVT_MENU, id);
  command.SetEventObject(child);
  // The event is handled only by the child's own handler chain; it is not passed up to the main
  // frame.
  child->GetEventHandler()->ProcessEventLocally(command);
}

int CTreeShell::ActiveMapView() {
  CMainFrame* frame = MainFrame();
  wxView* view = frame ? frame->GetActiveMapView() : nullptr;
  if (view == nullptr) return 0;
  if (auto* info = dynamic_cast<IMapViewInfo*>(view)) return info->DisplayMode();
  // 0 means no map view. A view that reports its display mode gives that mode, and any other map
  // view gives 1.
  return 1;
}

int CTreeShell::Level() {
  CMainFrame* frame = MainFrame();
  return frame ? frame->GetLevel() : 0;
}

std::string CTreeShell::GetFolder(WsFolder folder) {
  CEditorApp* app = EditorApp();
  if (app == nullptr) return std::string();
  // Only the media and AI-import folders have their own setting; every other folder shares the
  // application's open path.
  switch (folder) {
    case WS_FOLDER_MEDIA: return app->Profile().mediaPath;
    case WS_FOLDER_IMPORT_AI: return app->Profile().importAiPath;
    default: return app->GetOpenPath();
  }
}

void CTreeShell::SetFolder(WsFolder folder, const std::string& file) {
  CEditorApp* app = EditorApp();
  if (app == nullptr) return;
  switch (folder) {
    case WS_FOLDER_MEDIA: app->SetMediaPath(file); break;
    case WS_FOLDER_IMPORT_AI: app->SetImportAiPath(file); break;
    default: app->SetOpenPath(file); break;
  }
}

void CTreeShell::ResetPreview() {
  if (CMainFrame* frame = MainFrame(); frame && frame->TreeBar()) frame->TreeBar()->ShowLogo();
}

void CTreeShell::CopyShown(CWorkspaceTree* copy) {
  // After SetClosing, copies that close or show no longer touch the main frame's windows.
  if (CMainFrame* frame = MainFrame(); frame && !closing_) frame->ShowCopy(copy);
}

void CTreeShell::CopyClosed(CWorkspaceTree* copy) {
  if (CMainFrame* frame = MainFrame(); frame && !closing_) frame->CloseCopyWindow(copy);
}
