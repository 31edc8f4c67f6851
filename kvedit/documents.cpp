/*
 * Registers the editor's document templates with the document manager, installs the mission
 * document shell and puts the recent-file history into the main frame's first menu. It then gives
 * the workspace tree shell its window callbacks, each opening or finding documents through the
 * same manager. Every callback holds the raw manager pointer, so the manager has to stay alive as
 * long as the shell can call them.
 */
#include "kvedit/documents.h"

#include "editor/doc/missiondoc.h"

#include "kvedit/aiitemdoc.h"
#include "kvedit/app.h"
#include "kvedit/mainframe.h"
#include "kvedit/missiondoc.h"
#include "kvedit/missionshell.h"
#include "kvedit/pickdlg.h"
#include "kvedit/sprview.h"
#include "kvedit/stringview.h"
#include "kvedit/treebar.h"
#include "kvedit/treeshell.h"
#include "kvedit/txtdoc.h"

void RegisterDocuments(CEditorApp& app) {
  wxDocManager* manager = app.DocManager();
  // Without a document manager nothing is registered and the tree shell gets no callbacks.
  if (manager == nullptr) return;
  TxtDocTemplate(manager);
  InstallEditorEnv(app);
  // The mission template is also handed to the application as its map template.
  app.SetMapTemplate(MissionDocTemplate(manager));
  DocShellSet(&MissionDocShell());
  StringDocTemplate(manager);
  SprDocTemplate(manager);
  AiItemDocTemplate(manager);
  CMainFrame* frame = app.MainFrame();
  // Only the editor's own manager subclass keeps a recent-file list; any other manager skips the
  // history step.
  if (auto* editor = dynamic_cast<CEditorDocManager*>(manager)) {
    editor->LoadRecentFiles();
    // The history goes into the first menu, and only when the frame has a menu bar with at least
    // one menu.
    if (frame != nullptr && frame->GetMenuBar() != nullptr && frame->GetMenuBar()->GetMenuCount() > 0) {
      editor->FileHistoryUseMenu(frame->GetMenuBar()->GetMenu(0));
      editor->FileHistoryAddFilesToMenu();
    }
  }
  // With no frame, tree bar or shell, the templates stay registered but the tree gets none of the
  // callbacks below.
  CTreeShell* shell = frame && frame->TreeBar() ? frame->TreeBar()->Shell() : nullptr;
  if (shell == nullptr) return;
  shell->windows.textListDoc = [manager](IMission* mission) {
    OpenStringDoc(manager, mission, FindMissionDocument(manager, mission));
  };
  shell->windows.spriteDoc = [manager](IMission* mission, SprMediaEntry* entry) {
    OpenSprDoc(manager, mission, entry, SprEnv(), FindMissionDocument(manager, mission));
  };
  shell->windows.aiDbItemDoc = [manager](CAiDBDoc* db, PlrData* object) {
    OpenAiDbItemDoc(manager, db, object);
  };
  shell->windows.aiItemDoc = [manager](IMission* mission, int kind, int player, void* object) {
    OpenMissionAiItemDoc(manager, mission, kind, player, object);
  };
  shell->windows.pickItems = [](CPickItems& pick) { return ShowPickItems(pick); };
  shell->windows.newFile = [](int kindMask) { return EditorNewFile(kindMask, 1, false); };
  // The path is opened silently; the script model comes back only when the created document is a
  // text document, and null otherwise, including when creation returned null.
  shell->windows.openScript = [manager](const std::string& path) -> CEditTxtDoc* {
    wxDocument* doc = manager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
    auto* txt = dynamic_cast<CTxtDocument*>(doc);
    return txt ? txt->Model() : nullptr;
  };
}
