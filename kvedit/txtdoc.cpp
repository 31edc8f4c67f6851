#include "kvedit/txtdoc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/childframes.h"
#include "kvedit/ids.h"
#include "kvedit/mainframe.h"
#include "kvedit/resources.h"
#include "kvedit/treebar.h"
#include "lib/exc/exc.h"

namespace {

constexpr int kCheck = 27209;
constexpr int kCompileApply = 27213;
constexpr int kTargets = 27180;
constexpr int kTempFileError = 42;

CWorkspaceTree* MainTree() {
  CMainFrame* frame = MainFrame();
  return frame && frame->TreeBar() ? frame->TreeBar()->Model() : nullptr;
}

std::string ReadAll(const std::string& path, bool* ok) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  *ok = f != nullptr;
  if (f == nullptr) return text;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  *ok = !std::ferror(f);
  std::fclose(f);
  return text;
}

// A new empty file "_kvXXXXXX" in the script's folder; empty when it cannot be made.
std::string TempBeside(const std::string& script) {
  std::filesystem::path folder = std::filesystem::path(script).parent_path();
  std::string pattern = (folder.empty() ? std::string(".") : folder.string()) + "/_kvXXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return {};
  close(fd);
  return pattern;
}

}  // namespace

// ---- Model ----

CTxtModel::CTxtModel(CTxtDocument* doc, std::string path, CWorkspaceTree* tree)
    : CEditTxtDoc(std::move(path), tree), doc_(doc) {}

void CTxtModel::Compile(bool apply) {
  const std::string temp = TempBeside(Path());
  int code = 0;
  if (temp.empty()) {
    code = ERR_WRITE;
  } else {
    wxStyledTextCtrl* text = doc_->Text();
    const std::string bytes = text ? text->GetText().utf8_string() : std::string();
    if (WriteWholeFile(temp.c_str(), bytes.data(), bytes.size()) != 0) code = ERR_WRITE;
    else CompileFile(temp, apply);
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  }
  if (code != 0) {
    ErrorReport report;
    report.message = kTempFileError;
    ReportError(report);
  }
}

bool CTxtModel::SaveModified() { return doc_->wxDocument::OnSaveModified(); }
bool CTxtModel::OnSaveDocument() { return doc_->Save(); }

void CTxtModel::GotoError(int line, int) {
  if (CTxtView* view = doc_->View()) view->SelectLine(line);
}

bool CTxtModel::HasFrame() const { return doc_->View() && doc_->View()->GetFrame(); }

// ---- Document ----

wxIMPLEMENT_DYNAMIC_CLASS(CTxtDocument, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CTxtView, wxView);

CTxtDocument::~CTxtDocument() = default;

CTxtView* CTxtDocument::View() const { return dynamic_cast<CTxtView*>(GetFirstView()); }
wxStyledTextCtrl* CTxtDocument::Text() const { return View() ? View()->Text() : nullptr; }

int CTxtDocument::IconFor(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".arb") return 26062;
  if (ext == ".stg") return 26066;
  if (ext == ".tct") return 26067;
  if (ext == ".flt") return 26065;
  return 0;
}

void CTxtDocument::makeModel(const wxString& path) {
  if (!model_) model_ = std::make_unique<CTxtModel>(this, path.utf8_string(), MainTree());
}

bool CTxtDocument::OnNewDocument() {
  if (!wxDocument::OnNewDocument()) return false;
  makeModel(GetFilename());
  return true;
}

bool CTxtDocument::OnOpenDocument(const wxString& path) {
  bool ok = false;
  const std::string text = ReadAll(path.utf8_string(), &ok);
  if (!ok) {
    ErrorReport report;
    report.errorCode = ERR_READ;
    ReportError(report);
    return false;
  }
  makeModel(path);
  SetFilename(path, true);
  SetDocumentSaved(true);
  if (CTxtView* view = View()) {
    view->SetTextQuietly(text);
    if (wxFrame* frame = dynamic_cast<wxFrame*>(view->GetFrame()))
      if (int icon = IconFor(path.utf8_string())) frame->SetIcon(kvres::Icon(icon));
  }
  Modify(false);
  return true;
}

bool CTxtDocument::OnSaveDocument(const wxString& path) {
  wxStyledTextCtrl* text = Text();
  const std::string bytes = text ? text->GetText().utf8_string() : std::string();
  const std::string target = path.utf8_string();
  if (WriteWholeFile(target.c_str(), bytes.data(), bytes.size()) != 0) {
    ErrorReport report;
    report.errorCode = ERR_WRITE;
    ReportError(report);
    return false;
  }
  Modify(false);
  return true;
}

bool CTxtDocument::OnCloseDocument() {
  if (model_) model_->CEditTxtDoc::OnCloseDocument();
  return wxDocument::OnCloseDocument();
}

void CTxtDocument::Modify(bool modified) {
  wxDocument::Modify(modified);
  // The title ends in "*" while the text is changed.
  wxString title = GetUserReadableName();
  if (title.EndsWith("*")) title.RemoveLast();
  if (modified) title += "*";
  SetTitle(title);
  for (wxView* view : GetViewsVector())
    if (view->GetFrame() != nullptr) view->GetFrame()->SetLabel(title);
}

// ---- View ----

bool CTxtView::OnCreate(wxDocument* doc, long flags) {
  if (!CScriptView::OnCreate(doc, flags)) return false;
  for (int id : {kCheck, kCompileApply, kTargets}) {
    Bind(wxEVT_MENU, &CTxtView::onCommand, this, id);
    Bind(wxEVT_UPDATE_UI, &CTxtView::onUpdate, this, id);
  }
  return true;
}

wxFrame* CTxtView::MakeFrame(wxDocument* doc, wxMDIParentFrame* parent) {
  return new CTxtChildFrame(doc, this, parent, doc->GetTitle());
}

void CTxtView::onCommand(wxCommandEvent& event) {
  CTxtModel* model = Doc()->Model();
  if (model == nullptr) return;
  if (event.GetId() == kCheck) model->Compile(false);
  else if (event.GetId() == kCompileApply) model->Compile(true);
  else model->OnPickItems();
}

void CTxtView::onUpdate(wxUpdateUIEvent& event) {
  bool enable = !CEditTxtDoc::CompileRunning();
  if (enable && event.GetId() != kCheck) {
    CEditorApp* app = EditorApp();
    bool mission = false;
    if (app != nullptr && app->DocManager() != nullptr && app->MapTemplate() != nullptr)
      for (wxDocument* d : app->DocManager()->GetDocumentsVector())
        mission = mission || d->GetDocumentTemplate() == app->MapTemplate();
    enable = mission || (app != nullptr && app->IsAiDBOpen());
  }
  event.Enable(enable);
}

// ---- Template ----

wxDocTemplate* TxtDocTemplate(wxDocManager* manager) {
  for (wxDocTemplate* tpl : manager->GetTemplatesVector())
    if (tpl->GetDocClassInfo() == wxCLASSINFO(CTxtDocument)) return tpl;
  return new wxDocTemplate(manager, "AI scripts", "*.arb;*.stg;*.tct;*.flt;*.txt", "", "stg",
                           "CEditTxtDoc", "CTxtView", wxCLASSINFO(CTxtDocument),
                           wxCLASSINFO(CTxtView));
}
