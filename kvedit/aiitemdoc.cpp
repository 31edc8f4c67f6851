#include "kvedit/aiitemdoc.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "ai/ai_obj.h"
#include "editor/doc/aimanager.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/ids.h"
#include "kvedit/mainframe.h"
#include "lib/exc/exc.h"
#include "lib/tbl/sarr.h"
#include "platform/strtable.h"

namespace {

constexpr int kItemMenu = 26138;
constexpr int kTitleFormat = 28412;
constexpr int kSaveFailed = 38;
constexpr int kTempFailed = 14;
constexpr int kCompile = 27209;
// A piece never exceeds what the text control hands over in one go.
constexpr size_t kPieceSize = 4096;

// What the next item document binds (the template passes no argument).
struct Binding {
  CAiDBDoc* db = nullptr;
  PlrData* object = nullptr;
};
Binding* gBinding = nullptr;

// The text in pieces of at most kPieceSize bytes; a raised code frees what was made.
SArrPtr MakePieces(const std::string& text) {
  SArrPtr pieces(sarrCreate(nullptr, 100, 20));
  for (size_t at = 0; at < text.size(); at += kPieceSize) {
    const std::string piece = text.substr(at, kPieceSize);
    const int r = sarrAppend(pieces.get(), piece.c_str());
    if (r < 0) EXC_THROW(r);
  }
  return pieces;
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CAiItemDocument, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CAiItemView, wxView);

// ---- Model ----

CAiItemModel::CAiItemModel(CAiItemDocument* doc, CAiDBDoc* db, PlrData* object)
    : doc_(doc), db_(db), object_(object) {
  db_->RegisterDoc(object_, this);
}

void CAiItemModel::Rebind(void* object, SArr* text, int player) {
  (void)text;  // the pieces are found through the item whenever they are needed
  object_ = static_cast<PlrData*>(object);
  player_ = player;
  doc_->LoadText();
  doc_->UpdateTitle();
}

void CAiItemModel::RenumberPlayer(int a, int b) {
  if (player_ == a) player_ = b;
}

void CAiItemModel::OnCloseDocument() { doc_->CloseByOwner(); }

bool CAiItemModel::SaveModified() { return doc_->saveObject(); }

bool CAiItemModel::OnSaveDocument() { return doc_->saveObject(); }

void CAiItemModel::SetModifiedFlag(bool modified) {
  if (doc_->IsModified() != modified) doc_->Modify(modified);
}

std::string CAiItemModel::Text() const {
  const AiStgEntry* e = db_->FindItem(object_, nullptr);
  std::string text;
  if (e == nullptr || !e->text) return text;
  for (uint32_t i = 0; i < e->text->count; ++i)
    if (e->text->items[i] != nullptr) text += e->text->items[i];
  return text;
}

void CAiItemModel::StoreText(const std::string& text) {
  AiStgEntry* e = db_->FindItem(object_, nullptr);
  if (e == nullptr) return;
  // An item loaded or imported has no pieces yet: they are made here, so the typed text is
  // there when the item is opened again.
  e->text = MakePieces(text);
}

std::string CAiItemModel::Title() const {
  const std::string owner = db_->Title();
  const std::string name = object_ != nullptr ? object_->name() : std::string();
  const char* format = kv::stringText(kTitleFormat);
  if (format == nullptr) return owner + " - " + name;
  const int n = std::snprintf(nullptr, 0, format, owner.c_str(), name.c_str());
  if (n < 0) return owner + " - " + name;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, owner.c_str(), name.c_str());
  out.resize(static_cast<size_t>(n));
  return out;
}

// ---- Document ----

CAiItemView* CAiItemDocument::View() const {
  return dynamic_cast<CAiItemView*>(GetFirstView());
}

bool CAiItemDocument::OnCreate(const wxString& path, long flags) {
  if (gBinding == nullptr || gBinding->db == nullptr || gBinding->object == nullptr) return false;
  model_ = std::make_unique<CAiItemModel>(this, gBinding->db, gBinding->object);
  if (!wxDocument::OnCreate(path, flags)) return false;
  LoadText();
  UpdateTitle();
  return true;
}

void CAiItemDocument::LoadText() {
  if (CAiItemView* view = View(); view && model_) view->SetTextQuietly(model_->Text());
  wxDocument::Modify(false);
}

bool CAiItemDocument::OnCloseDocument() {
  if (model_) model_->Db()->UnregisterDoc(model_->Object());
  const bool closed = wxDocument::OnCloseDocument();
  if (CMainFrame* frame = MainFrame()) frame->ActiveViewOrIdle();
  return closed;
}

void CAiItemDocument::CloseByOwner() {
  closingByOwner_ = true;
  if (wxDocManager* manager = GetDocumentManager()) manager->CloseDocument(this, true);
}

void CAiItemDocument::Modify(bool modified) {
  wxDocument::Modify(modified);
  // Typing marks the database modified at once (it passes its own state back to us).
  if (modified && model_ && !inModify_) {
    inModify_ = true;
    model_->Db()->SetModifiedFlag(true);
    inModify_ = false;
  }
  UpdateTitle();
}

void CAiItemDocument::UpdateTitle() {
  if (!model_) return;
  ScriptDocTitle(this, model_->Title());
}

bool CAiItemDocument::saveObject() {
  if (!model_) return true;
  const std::string text = View() ? View()->TextUtf8() : model_->Text();
  const int code = excGuardWith(
      [&] {
        model_->StoreText(text);
        return 0;
      },
      [](int raised) { return raised != 0 ? raised : -1; });
  if (code == 0 && pending_ && model_->Object() != nullptr) {
    // The compiled events take the place of the item's.
    auto* object = const_cast<PlrData*>(static_cast<const PlrData*>(model_->Object()));
    EventDataFree(object->events);
    object->events = std::move(pending_);
  }
  if (code != 0) {
    if (View() && View()->GetFrame()) View()->GetFrame()->Raise();
    const std::string title = GetTitle().utf8_string();
    ReportError({kSaveFailed, code, 0, title.c_str(), 0});
    return false;
  }
  wxDocument::Modify(false);
  UpdateTitle();
  return true;
}

void CAiItemDocument::Compile() {
  if (compiling_ || !model_) return;
  compiling_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{compiling_};
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  std::string temp = ec ? std::string() : (folder / "_kvXXXXXX").string();
  const int fd = temp.empty() ? -1 : mkstemp(temp.data());
  if (fd < 0) {
    ReportError({kTempFailed, ERR_WRITE, 0, nullptr, 0});
    return;
  }
  close(fd);
  // A write error shows as the compile's own error on the file.
  const std::string text = View() ? View()->TextUtf8() : model_->Text();
  (void)WriteWholeFile(temp.c_str(), text.data(), text.size());
  compileFile(temp);
  std::filesystem::remove(temp, ec);
}

void CAiItemDocument::compileFile(const std::string& path) {
  CAiManager scratch;
  const std::string title = GetTitle().utf8_string();
  scratch.SetDisplayName(title.c_str());
  const auto* object = static_cast<const PlrData*>(model_->Object());
  int kind = AI_RESULT_EVENTS;
  AiCompiled r = scratch.CompileChecked(path.c_str(), object ? object->key() : 0, model_->Player(),
                                        kind, nullptr, true);
  if (r && r.owned.events) {
    if (pending_) EventDataFree(pending_);
    pending_ = std::move(r.owned.events);
    saveObject();
    return;
  }
  const AiCompileError& e = scratch.LastError();
  if (!r && scratch.Rejection() == AI_REJECT_NONE && (e.file == path || e.file == title) &&
      View() != nullptr)
    View()->SelectLine(e.line - 1);
}

// ---- View ----

bool CAiItemView::OnCreate(wxDocument* doc, long flags) {
  if (!CScriptView::OnCreate(doc, flags)) return false;
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { Doc()->Compile(); }, kCompile);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(!Doc()->Compiling()); }, kCompile);
  // Commands the item has nothing for stay enabled and do nothing.
  for (int id : {27211, 27212}) Bind(wxEVT_MENU, [](wxCommandEvent&) {}, id);
  // Close, save and save as act on the database. Posted: closing it closes this window, which
  // must not go while its own handler runs.
  for (int id : {wxID_CLOSE, wxID_SAVE, wxID_SAVEAS})
    Bind(wxEVT_MENU, [](wxCommandEvent& event) {
      const int forward = event.GetId() == wxID_CLOSE ? kvid::kCloseAiDb : kvid::kSaveAiDb;
      if (wxTheApp == nullptr) return;
      wxTheApp->CallAfter([forward] {
        if (CMainFrame* frame = MainFrame()) {
          wxCommandEvent command(wxEVT_MENU, forward);
          frame->GetEventHandler()->ProcessEvent(command);
        }
      });
    }, id);
  return true;
}

wxFrame* CAiItemView::MakeFrame(wxDocument* doc, wxMDIParentFrame* parent) {
  return ScriptChildFrame(doc, this, parent, kItemMenu);
}

// ---- Opening ----

wxDocTemplate* AiItemDocTemplate(wxDocManager* manager) {
  for (wxDocTemplate* tpl : manager->GetTemplatesVector())
    if (tpl->GetDocClassInfo() == wxCLASSINFO(CAiItemDocument)) return tpl;
  return new wxDocTemplate(manager, "AI items", "", "", "", "CEditAiDoc", "CAiItemView",
                           wxCLASSINFO(CAiItemDocument), wxCLASSINFO(CAiItemView),
                           wxTEMPLATE_INVISIBLE);
}

CAiItemDocument* OpenAiDbItemDoc(wxDocManager* manager, CAiDBDoc* db, PlrData* object) {
  if (db == nullptr || object == nullptr) return nullptr;
  const AiStgEntry* entry = db->FindItem(object, nullptr);
  if (entry == nullptr) return nullptr;
  if (entry->doc != nullptr) {
    for (wxDocument* d : manager->GetDocumentsVector()) {
      auto* doc = dynamic_cast<CAiItemDocument*>(d);
      if (doc != nullptr && doc->Model() == entry->doc) {
        if (wxView* view = doc->GetFirstView(); view && view->GetFrame())
          view->GetFrame()->Raise();
        return doc;
      }
    }
  }
  Binding binding{db, object};
  gBinding = &binding;
  wxDocument* made = AiItemDocTemplate(manager)->CreateDocument(wxString(), wxDOC_SILENT);
  gBinding = nullptr;
  return dynamic_cast<CAiItemDocument*>(made);
}
