/*
 * Opens one sprite's script from a mission in an MDI text window that is not tied to a file.
 * OpenSprDoc passes the mission, the media entry and the compile environment through the
 * file-scope binding while the template creates the document. CSprDocument::OnCreate reads that
 * binding into a CSprModel and loads the script. The model later calls back into the document to
 * take the view's text, clear the modified flag, select a line or close the window. Close, save
 * and save-as are handed to the owner first. Saving writes through the model and never asks where
 * to save.
 */
#include "kvedit/sprview.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "editor/doc/media.h"
#include "editor/doc/missiondoc.h"
#include "kvedit/app.h"
#include "kvedit/dlg_objprop.h"
#include "kvedit/ids.h"
#include "kvedit/mainframe.h"
#include "kvedit/resources.h"
#include "platform/strtable.h"

namespace {

constexpr int kTemplate = 28164;  // the invisible template of the sprite scripts
constexpr int kCompile = 27209;
constexpr int kPreview = 27146;
constexpr int kSpriteMenu = 26077;

// What the next sprite document binds (the template passes no argument).
struct Binding {
  IMissionDoc* mission = nullptr;
  SprMediaEntry* entry = nullptr;
  SprCompileEnv env;
};
// Points at a Binding on OpenSprDoc's stack only while CreateDocument runs, and is null at all
// other times.
Binding* gBinding = nullptr;

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CSprDocument, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CSprView, wxView);

// ---- Model ----

CSprModel::CSprModel(CSprDocument* doc, SprMediaEntry* entry, IMissionDoc* mission,
                     SprCompileEnv env)
    : CEditSprDoc(entry, mission, std::move(env)), doc_(doc), entry_(entry), mission_(mission) {}

void CSprModel::OnPreview(wxWindow* parent) {
  if (!CanPreview()) return;
  CSprPreviewDlg dialog(parent, entry_->name, mission_->WorkingDb());
  dialog.ShowModal();
}

// The base close runs first, while this model and its document still exist.
void CSprModel::CloseDocument() {
  CEditSprDoc::CloseDocument();
  // Last: closing the window deletes this model.
  doc_->CloseByOwner();
}

void CSprModel::TakeViewText() { doc_->TakeText(); }

// Modify(false) also resets the model's text and the title, so it runs only when the document is
// actually marked as modified.
void CSprModel::TextSaved() {
  if (doc_->IsModified()) doc_->Modify(false);
}

// The base moves the model's selection first, and the view then selects that line if a view is
// open.
void CSprModel::GotoLine(int line) {
  CEditSprDoc::GotoLine(line);
  if (CSprView* view = doc_->View()) view->SelectLine(SelectedLine());
}

// ---- Document ----

CSprView* CSprDocument::View() const { return dynamic_cast<CSprView*>(GetFirstView()); }

// Fails without a binding, so the template cannot build this document on its own. The script is
// loaded before the base OnCreate creates the view, and the text is pushed in only after that,
// once View() can find the view.
bool CSprDocument::OnCreate(const wxString& path, long flags) {
  if (gBinding == nullptr || gBinding->entry == nullptr) return false;
  model_ = std::make_unique<CSprModel>(this, gBinding->entry, gBinding->mission, gBinding->env);
  model_->LoadScript();
  if (!wxDocument::OnCreate(path, flags)) return false;
  if (CSprView* view = View()) view->SetTextQuietly(model_->Text());
  UpdateTitle();
  return true;
}

// The flag makes a second call a no-op, and OnSaveModified then returns true without storing.
void CSprDocument::CloseByOwner() {
  if (closingByOwner_) return;
  closingByOwner_ = true;
  if (wxDocManager* manager = GetDocumentManager()) manager->CloseDocument(this, true);
}

bool CSprDocument::OnCloseDocument() {
  // The model forgets its entry; its owner's close comes back here only once.
  closingByOwner_ = true;
  if (model_) model_->CloseDocument();
  const bool closed = wxDocument::OnCloseDocument();
  if (CMainFrame* frame = MainFrame()) frame->ActiveViewOrIdle();
  return closed;
}

void CSprDocument::Modify(bool modified) {
  wxDocument::Modify(modified);
  // A save that clears the flag also marks the model's text as unmodified.
  if (model_ && !modified) model_->SetText(model_->Text(), false);
  UpdateTitle();
}

void CSprDocument::TakeText() {
  // Passes IsModified() along, so taking the text does not change whether the script counts as
  // modified.
  if (model_ && View()) model_->SetText(View()->TextUtf8(), IsModified());
}

void CSprDocument::UpdateTitle() {
  if (!model_) return;
  ScriptDocTitle(this, model_->Title());
}

// With no model, saving counts as done. Otherwise any nonzero result from SaveScript counts as
// success.
bool CSprDocument::store() {
  if (!model_) return true;
  return model_->SaveScript() != 0;
}

// ---- View ----

bool CSprView::OnCreate(wxDocument* doc, long flags) {
  if (!CScriptView::OnCreate(doc, flags)) return false;
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    CSprModel* model = Doc()->Model();
    if (model == nullptr) return;
    // Copies the typed text into the model first, so the compile works on what is on screen and
    // not on what was last stored.
    Doc()->TakeText();
    model->OnCompile();
  }, kCompile);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    // Compile stays disabled while a compile is running.
    e.Enable(Doc()->Model() != nullptr && !Doc()->Model()->CompileRunning());
  }, kCompile);
  // The preview shows the compiled sprite through the object preview.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (CSprModel* model = Doc()->Model()) model->OnPreview(GetFrame());
  }, kPreview);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    e.Enable(Doc()->Model() != nullptr && Doc()->Model()->CanPreview());
  }, kPreview);
  // Offered to the mission whatever the script's own state.
  for (int id : {wxID_CLOSE, wxID_SAVE, wxID_SAVEAS}) {
    // Enabling these unconditionally keeps the commands open even when the script itself has
    // nothing to save.
    Bind(wxEVT_MENU, &CSprView::onDocCommand, this, id);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, id);
  }
  return true;
}

wxFrame* CSprView::MakeFrame(wxDocument* doc, wxMDIParentFrame* parent) {
  return ScriptChildFrame(doc, this, parent, kSpriteMenu, kvid::kTplSprite);
}

// The owner gets a copy of the event. If the owner does not handle it, Skip lets the document
// manager's default handling run.
void CSprView::onDocCommand(wxCommandEvent& event) {
  if (wxEvtHandler* owner = Doc()->Owner()) {
    wxCommandEvent copy(event);
    if (owner->ProcessEvent(copy)) return;
  }
  event.Skip();
}

// ---- Opening ----

std::string SprCompilerPath() {
  const std::string beside = kv::programDir() + "respak32";
  if (access(beside.c_str(), X_OK) == 0) return beside;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream folders(path);
    std::string folder;
    // Splits PATH on ':' and skips empty entries. For "/usr/bin::/opt/x" it tries
    // /usr/bin/respak32 and then /opt/x/respak32.
    while (std::getline(folders, folder, ':')) {
      if (folder.empty()) continue;
      const std::string candidate = folder + "/respak32";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  // Starting it then fails, and that failure is reported with the path.
  return beside;
}

SprCompileEnv SprEnv() {
  SprCompileEnv env;
  env.program = SprCompilerPath();
  // Without an editor app, mainPath and instPath keep their defaults.
  if (CEditorApp* app = EditorApp()) {
    env.mainPath = app->GameConfig().MainPath;
    env.instPath = app->GameConfig().InstPath;
  }
  // Answers are queued with CallAfter so they run on the UI thread. With no app, the callback is
  // dropped.
  env.post = [](std::function<void()> f) {
    if (wxTheApp != nullptr) wxTheApp->CallAfter(std::move(f));
  };
  return env;
}

// Reuses a template the manager already holds for CSprDocument, so repeated opens do not add more
// templates.
wxDocTemplate* SprDocTemplate(wxDocManager* manager) {
  for (wxDocTemplate* tpl : manager->GetTemplatesVector())
    if (tpl->GetDocClassInfo() == wxCLASSINFO(CSprDocument)) return tpl;
  return new wxDocTemplate(manager, kvres::Text(kTemplate), "", "", "", "CEditSprDoc", "CSprView",
                           wxCLASSINFO(CSprDocument), wxCLASSINFO(CSprView),
                           wxTEMPLATE_INVISIBLE);
}

CSprDocument* OpenSprDoc(wxDocManager* manager, IMissionDoc* mission, SprMediaEntry* entry,
                         const SprCompileEnv& env, wxEvtHandler* owner) {
  if (entry == nullptr) return nullptr;
  // The entry's doc is compared against each sprite document's model. If one matches, its frame is
  // raised and that document is returned instead of opening a second one. If none matches, a new
  // document is created.
  if (entry->doc != nullptr) {
    for (wxDocument* d : manager->GetDocumentsVector()) {
      auto* doc = dynamic_cast<CSprDocument*>(d);
      if (doc != nullptr && doc->Model() == entry->doc) {
        if (wxView* view = doc->GetFirstView(); view && view->GetFrame())
          view->GetFrame()->Raise();
        return doc;
      }
    }
  }
  Binding binding{mission, entry, env};
  gBinding = &binding;
  // An empty path with wxDOC_SILENT makes the document without a file dialog. A null or non-sprite
  // result is returned as null.
  wxDocument* made = SprDocTemplate(manager)->CreateDocument(wxString(), wxDOC_SILENT);
  gBinding = nullptr;
  auto* doc = dynamic_cast<CSprDocument*>(made);
  if (doc != nullptr) doc->SetOwner(owner);
  return doc;
}
