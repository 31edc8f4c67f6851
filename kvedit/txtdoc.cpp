/*
 * Text documents for AI scripts. OnCreate reads the file before any view exists and keeps the text
 * in `read_`, with the path in `readFrom_`; OnOpenDocument then takes that text instead of reading
 * again, so a script that cannot be read never gets a window. makeModel creates the CTxtModel
 * once, through which the shared script model reaches this document's text control, its save and
 * its error line. Compile writes the current text to a temporary file beside the script, compiles
 * that file and deletes it. CTxtView binds the check, compile-and-apply and targets commands and
 * enables them from the compile state and the open documents.
 */
#include "kvedit/txtdoc.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "editor/seams/ui.h"
#include "editor/shell/openroute.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/childframes.h"
#include "kvedit/controls.h"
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
constexpr int kScriptFilter = 26049;

// This is the model of the main frame's tree bar; it is null while either the frame or the bar is
// missing.
CWorkspaceTree* MainTree() {
  CMainFrame* frame = MainFrame();
  return frame && frame->TreeBar() ? frame->TreeBar()->Model() : nullptr;
}

// Message "The file could not be read: %s".
constexpr int kMsgNotRead = 66;

// Reads a script whole: only a regular file, and only as much as it held when it was opened (a
// FIFO would hold the open, a device would be read for ever). False with the system's reason.
bool ReadScript(const std::string& path, std::string* text, std::string* reason) {
  int fd;
  // An open interrupted by a signal is retried.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  // The descriptor is closed on every return below, the error returns included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
    return false;
  }
  try {
    // A size too large to allocate throws here, and the failure is reported as the out-of-memory
    // reason.
    text->resize(static_cast<size_t>(st.st_size));
  } catch (const std::exception&) {
    *reason = std::strerror(ENOMEM);
    return false;
  }
  size_t done = 0;
  // The loop reads until the buffer is full or the file ends early. For example, if fstat reported
  // 100 bytes but only 60 remain, read returns 0 at done = 60 and the text is cut to 60. Bytes
  // added after fstat are not read.
  while (done < text->size()) {
    const ssize_t r = ::read(fd, text->data() + done, text->size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      *reason = std::strerror(errno);
      return false;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  text->resize(done);
  return true;
}

// A new empty file "_kvXXXXXX" in the script's folder; empty when it cannot be made.
std::string TempBeside(const std::string& script) {
  std::filesystem::path folder = std::filesystem::path(script).parent_path();
  // A bare file name has an empty parent, so the pattern becomes "./_kvXXXXXX". mkstemp fills in
  // the X's in place and creates the file; the descriptor is closed at once and only the name is
  // kept.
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
    // Without a text control the temporary file is written empty.
    const std::string bytes = text ? text->GetText().utf8_string() : std::string();
    // The compile runs only when the write succeeded. The temporary file is removed either way,
    // and a failure to remove it is ignored.
    if (WriteWholeFile(temp.c_str(), bytes.data(), bytes.size()) != 0) code = ERR_WRITE;
    else CompileFile(temp, apply);
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  }
  // Only the failure to make or write the temporary file is reported here.
  if (code != 0) {
    ErrorReport report;
    report.message = kTempFileError;
    ReportError(report);
  }
}

// The call is made on the wxDocument base directly, so it bypasses virtual dispatch.
bool CTxtModel::SaveModified() { return doc_->wxDocument::OnSaveModified(); }
bool CTxtModel::OnSaveDocument() { return doc_->Save(); }

// Only the line is used; the column is ignored.
void CTxtModel::GotoError(int line, int) {
  if (CTxtView* view = doc_->View()) view->SelectLine(line);
}

bool CTxtModel::HasFrame() const { return doc_->View() && doc_->View()->GetFrame(); }

// ---- Document ----

wxIMPLEMENT_DYNAMIC_CLASS(CTxtDocument, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CTxtView, wxView);

CTxtDocument::~CTxtDocument() = default;

// Only the first view counts as the document's view.
CTxtView* CTxtDocument::View() const { return dynamic_cast<CTxtView*>(GetFirstView()); }
wxStyledTextCtrl* CTxtDocument::Text() const { return View() ? View()->Text() : nullptr; }

int CTxtDocument::IconFor(const std::string& path) {
  // The extension is compared with exact case, so "A.STG" gets no icon.
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".arb") return 26062;
  if (ext == ".stg") return 26066;
  if (ext == ".tct") return 26067;
  if (ext == ".flt") return 26065;
  return 0;
}

void CTxtDocument::makeModel(const wxString& path) {
  // The model is made only once; later calls keep the first model and the path it was given.
  if (!model_) model_ = std::make_unique<CTxtModel>(this, path.utf8_string(), MainTree());
}

bool CTxtDocument::OnNewDocument() {
  if (!wxDocument::OnNewDocument()) return false;
  makeModel(GetFilename());
  return true;
}

bool CTxtDocument::read(const wxString& path) {
  std::string reason;
  // The buffer is cleared first, so a failed read leaves no earlier text behind.
  read_.clear();
  if (ReadScript(path.utf8_string(), &read_, &reason)) return true;
  ErrorReport report;
  report.message = kMsgNotRead;
  const std::string file = path.utf8_string();
  // `argument` points into `file`, which stays alive until the message below has been built.
  report.argument = file.c_str();
  EditorUi().Message(ErrorReportText(report) + "\n" + reason, Ui::Error);
  return false;
}

bool CTxtDocument::OnCreate(const wxString& path, long flags) {
  // Only the opening of an existing path is read here. The path is recorded so that OnOpenDocument
  // does not read the file a second time.
  if ((flags & wxDOC_NEW) == 0 && !path.empty()) {
    if (!read(path)) return false;
    readFrom_ = path;
  }
  return wxDocument::OnCreate(path, flags);
}

bool CTxtDocument::OnOpenDocument(const wxString& path) {
  // Text read earlier is used only when the path is the same one OnCreate read. Clearing
  // `readFrom_` means any later open of this document reads the file again.
  const bool done = !readFrom_.empty() && readFrom_ == path;
  readFrom_.clear();
  if (!done && !read(path)) return false;
  // The text is moved out of `read_`, so the buffer keeps no copy once the view has it.
  const std::string text = std::move(read_);
  read_.clear();
  makeModel(path);
  SetFilename(path, true);
  SetDocumentSaved(true);
  if (CTxtView* view = View()) {
    view->SetTextQuietly(text);
    if (wxFrame* frame = dynamic_cast<wxFrame*>(view->GetFrame()))
      if (int icon = IconFor(path.utf8_string())) frame->SetIcon(kvres::Icon(icon));
  }
  // This runs after the text has been loaded, so the loaded text counts as unchanged and the title
  // has no "*".
  Modify(false);
  return true;
}

bool CTxtDocument::OnSaveDocument(const wxString& path) {
  wxStyledTextCtrl* text = Text();
  const std::string bytes = text ? text->GetText().utf8_string() : std::string();
  const std::string target = path.utf8_string();
  // On a failed write the error is reported with ERR_WRITE and the document stays modified.
  if (WriteWholeFile(target.c_str(), bytes.data(), bytes.size()) != 0) {
    ErrorReport report;
    report.errorCode = ERR_WRITE;
    ReportError(report);
    return false;
  }
  Modify(false);
  return true;
}

bool CTxtDocument::SaveAs() {
  const std::string current = GetFilename().utf8_string();
  // The dialog starts in the current file's folder, or in the application's open path when the
  // file has no folder.
  std::string folder = std::filesystem::path(current).parent_path().string();
  if (folder.empty())
    if (CEditorApp* app = EditorApp()) folder = app->GetOpenPath();
  CEditorFileDlg dialog(false, folder, MakeFileFilter(kScriptFilter), MainFrame(), false);
  // Each time the dialog is shown again, it starts from the previous answer, or from the current
  // file when there is none.
  const std::string path = ChooseSavePath(
      [&](const std::string& before) { return dialog.ShowAgain(before.empty() ? current : before); },
      PlainSaveNameOnDisk);
  // An empty path means the dialog was cancelled. On a failed write the document keeps its old
  // name.
  if (path.empty() || !OnSaveDocument(wxString::FromUTF8(path))) return false;
  const wxString saved = wxString::FromUTF8(path);
  SetTitle(wxFileNameFromPath(saved));
  SetFilename(saved, true);
  Modify(false);
  // Only a file that matches this template's filter goes into the recent-files history.
  if (GetDocumentTemplate() != nullptr && GetDocumentTemplate()->FileMatchesTemplate(saved))
    GetDocumentManager()->AddFileToHistory(saved);
  return true;
}

bool CTxtDocument::OnCloseDocument() {
  // The script model is told first, while the views still exist, and then wxDocument closes them.
  if (model_) model_->CEditTxtDoc::OnCloseDocument();
  return wxDocument::OnCloseDocument();
}

void CTxtDocument::Modify(bool modified) {
  wxDocument::Modify(modified);
  // The title ends in "*" while the text is changed.
  wxString title = GetUserReadableName();
  // Any existing "*" is stripped first so that it never doubles. For example, "a.stg*" becomes
  // "a.stg", then "a.stg*" again while the text is modified.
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
  // All three commands are disabled while a compile runs. Check needs nothing more;
  // compile-and-apply and targets also need an open map-template document or an open AI database.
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
  // An already registered template for CTxtDocument is reused, so repeated calls do not add
  // duplicate templates.
  for (wxDocTemplate* tpl : manager->GetTemplatesVector())
    if (tpl->GetDocClassInfo() == wxCLASSINFO(CTxtDocument)) return tpl;
  return new wxDocTemplate(manager, "AI scripts", "*.arb;*.stg;*.tct;*.flt;*.txt", "", "stg",
                           "CEditTxtDoc", "CTxtView", wxCLASSINFO(CTxtDocument),
                           wxCLASSINFO(CTxtView));
}
