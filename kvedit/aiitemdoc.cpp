/*
 * Implements a wx document and view for editing the text of one AI item, a strategy or an arbiter,
 * owned by either an open mission or an AI database. CAiItemModel holds the binding: it registers
 * with the owner when made, reads and writes the item's text as pieces found afresh through the
 * owner, and relays mark changes both ways. OpenAiItemDoc reuses an open document with the same
 * binding or creates one through an invisible template, handing the binding over in gBinding.
 * Saving stores the text in the owner's item; Compile writes the text to a temporary file,
 * compiles it, and on success saves with the compiled events replacing the item's.
 */
#include "kvedit/aiitemdoc.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <wx/sizer.h>

#include "ai/ai_obj.h"
#include "editor/doc/aimanager.h"
#include "editor/doc/missiondoc.h"
#include "editor/seams/frame.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/dlg_constants.h"
#include "kvedit/ids.h"
#include "kvedit/mainframe.h"
#include "kvedit/missiondoc.h"
#include "kvedit/resources.h"
#include "lib/exc/exc.h"
#include "lib/tbl/sarr.h"
#include "platform/strtable.h"

namespace {

constexpr int kTemplate = 28159;  // the invisible template of the AI items
// Menu id given to ScriptChildFrame; kTitleFormat is a printf format fed the owner's title and
// then the item's name.
constexpr int kItemMenu = 26138;
constexpr int kTitleFormat = 28412;
// kSaveFailed and kTempFailed lead the ReportError records of saveObject and Compile.
constexpr int kSaveFailed = 38;
constexpr int kTempFailed = 14;
// The command bound to Compile in CAiItemView::OnCreate.
constexpr int kCompile = 27209;
// A piece never exceeds what the text control hands over in one go.
constexpr size_t kPieceSize = 4096;

// What the next item document binds (the template passes no argument).
const AiDocBind* gBinding = nullptr;

// The text in pieces of at most kPieceSize bytes; a raised code frees what was made.
SArrPtr MakePieces(const std::string& text) {
  // SArrPtr owns the array, so when EXC_THROW leaves the loop the pieces appended so far go with
  // it.
  SArrPtr pieces(sarrCreate(nullptr, 100, 20));
  // For a 9000-byte text the pieces start at 0, 4096 and 8192 and hold 4096, 4096 and 808 bytes;
  // an empty text gives an array with no pieces.
  for (size_t at = 0; at < text.size(); at += kPieceSize) {
    const std::string piece = text.substr(at, kPieceSize);
    const int r = sarrAppend(pieces.get(), piece.c_str());
    // A negative append result raises instead of returning a partial text.
    if (r < 0) EXC_THROW(r);
  }
  return pieces;
}

}  // namespace

// The template builds both classes by their class info, which these macros register.
wxIMPLEMENT_DYNAMIC_CLASS(CAiItemDocument, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CAiItemView, wxView);

// ---- Model ----

CAiItemModel::CAiItemModel(CAiItemDocument* doc, const AiDocBind& bind) : doc_(doc), bind_(bind) {
  // Paired with Unregister, which OnCloseDocument calls, so the owner stops reaching this model
  // once the document closes.
  if (bind_.ownerType == AiDocBind::kMission) bind_.mission->AiManager()->AddAiDoc(this);
  else bind_.db->RegisterDoc(bind_.object, this);
}

void CAiItemModel::Unregister() {
  if (bind_.ownerType == AiDocBind::kMission) bind_.mission->AiManager()->RemoveAiDoc(this);
  else bind_.db->UnregisterDoc(bind_.object);
}

void CAiItemModel::MarkOwnerModified() {
  if (bind_.ownerType == AiDocBind::kMission) bind_.mission->SetModifiedFlag(true);
  else bind_.db->SetModifiedFlag(true);
}

// The owner calls this when the item's object is replaced; the text and caption are reloaded from
// the new object.
void CAiItemModel::Rebind(void* object, SArr* text, int player) {
  (void)text;  // the pieces are found through the item whenever they are needed
  bind_.object = object;
  bind_.player = player;
  doc_->LoadText();
  doc_->UpdateTitle();
}

// Only a document bound to player a moves to b; any other player is left alone.
void CAiItemModel::RenumberPlayer(int a, int b) {
  if (bind_.player == a) bind_.player = b;
}

void CAiItemModel::OnCloseDocument() { doc_->CloseByOwner(); }

// False keeps the owner's save or close from going on, for instance when the constants form
// refuses.
bool CAiItemModel::SaveModified() { return doc_->saveObject(); }

bool CAiItemModel::OnSaveDocument() { return doc_->saveObject(); }

// An unchanged mark only refreshes the caption; a changed one goes through Modify, which refreshes
// it as well.
void CAiItemModel::SetModifiedFlag(bool modified) {
  if (doc_->IsModified() != modified) doc_->Modify(modified);
  // The owner tells its items after its own mark changed: their captions show that mark.
  else doc_->UpdateTitle();
}

// Looked up on every call rather than kept, since StoreText and the owner replace the pieces
// array; null when the item is no longer found.
SArr* CAiItemModel::pieces() const {
  if (bind_.ownerType == AiDocBind::kDatabase) {
    const AiStgEntry* e = bind_.db->FindItem(bind_.object, nullptr);
    return e != nullptr ? e->text.get() : nullptr;
  }
  CAiManager* ai = bind_.mission->AiManager();
  if (bind_.kind == AI_RESULT_ARBITER) return ai->ArbiterText();
  const AiStgEntry* e = ai->FindEntry(bind_.player, bind_.object, nullptr);
  return e != nullptr ? e->text.get() : nullptr;
}

std::string CAiItemModel::Text() const {
  const SArr* text = pieces();
  std::string out;
  if (text == nullptr) return out;
  // Pieces are joined in order and null entries are skipped; no pieces array gives an empty
  // string.
  for (uint32_t i = 0; i < text->count; ++i)
    if (text->items[i] != nullptr) out += text->items[i];
  return out;
}

void CAiItemModel::StoreText(const std::string& text) {
  // An item loaded or imported has no pieces yet: they are made here, so the typed text is
  // there when the item is opened again.
  if (bind_.ownerType == AiDocBind::kDatabase) {
    // An item no longer in the database drops the text without an error.
    if (AiStgEntry* e = bind_.db->FindItem(bind_.object, nullptr)) e->text = MakePieces(text);
    return;
  }
  CAiManager* ai = bind_.mission->AiManager();
  if (bind_.kind == AI_RESULT_ARBITER) {
    // The arbiter's text is stored only while the manager's arbiter is still this object.
    if (ai->Arbiter() == bind_.object) ai->SetArbiterText(MakePieces(text));
    return;
  }
  if (AiStgEntry* e = ai->FindEntry(bind_.player, bind_.object, nullptr)) e->text = MakePieces(text);
}

// Gives the address of the object's events pointer, so saveObject can free and replace them in
// place; the arbiter kind is a BossData, every other kind a PlrData.
std::unique_ptr<EventData>* CAiItemModel::Events() const {
  if (bind_.object == nullptr) return nullptr;
  if (bind_.kind == AI_RESULT_ARBITER) return &static_cast<BossData*>(bind_.object)->events;
  return &static_cast<PlrData*>(bind_.object)->events;
}

std::string CAiItemModel::Title() const {
  const std::string owner =
      bind_.ownerType == AiDocBind::kMission ? bind_.mission->Title() : bind_.db->Title();
  std::string name;
  if (bind_.object != nullptr)
    name = bind_.kind == AI_RESULT_ARBITER ? static_cast<const BossData*>(bind_.object)->name()
                                           : static_cast<const PlrData*>(bind_.object)->name();
  const char* format = kv::stringText(kTitleFormat);
  if (format == nullptr) return owner + " - " + name;
  // The first call only measures: with owner "M1", name "A" and format "%s: %s", n is 5, the
  // buffer gets 6 bytes for the terminator, and the resize cuts it off again.
  const int n = std::snprintf(nullptr, 0, format, owner.c_str(), name.c_str());
  if (n < 0) return owner + " - " + name;
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, owner.c_str(), name.c_str());
  out.resize(static_cast<size_t>(n));
  return out;
}

// ---- Document ----

CAiItemView* CAiItemDocument::View() const {
  // Null when the document has no view yet or its first view is of another class.
  return dynamic_cast<CAiItemView*>(GetFirstView());
}

// Creation works only through OpenAiItemDoc, which sets gBinding; the owner pointer that matches
// ownerType must be set too.
bool CAiItemDocument::OnCreate(const wxString& path, long flags) {
  if (gBinding == nullptr || gBinding->object == nullptr) return false;
  const bool mission = gBinding->ownerType == AiDocBind::kMission;
  if (mission ? gBinding->mission == nullptr : gBinding->db == nullptr) return false;
  // The binding is copied, and made before wxDocument::OnCreate, whose view creation lets
  // CAiItemView::OnCreate find the model for its form.
  model_ = std::make_unique<CAiItemModel>(this, *gBinding);
  if (!wxDocument::OnCreate(path, flags)) return false;
  LoadText();
  UpdateTitle();
  return true;
}

void CAiItemDocument::LoadText() {
  CAiItemView* view = View();
  if (view != nullptr && model_) {
    if (CAiConstForm* form = view->Form()) {
      const AiDocBind& b = model_->Bind();
      // Only a mission gives the form a descriptor; a database item is filled without one.
      const CDescriptor* desc = b.ownerType == AiDocBind::kMission ? b.mission->Descriptor() : nullptr;
      CEditorApp* app = EditorApp();
      form->Fill(b.object, desc, app ? std::string(app->GameConfig().MainPath) : std::string());
    }
    view->SetTextQuietly(model_->Text());
  }
  // The base Modify is called so that loading neither marks the owner nor counts as an edit.
  wxDocument::Modify(false);
}

bool CAiItemDocument::OnCloseDocument() {
  // Unregistered before the base close, while the model still exists.
  if (model_) model_->Unregister();
  const bool closed = wxDocument::OnCloseDocument();
  if (CMainFrame* frame = MainFrame()) frame->ActiveViewOrIdle();
  return closed;
}

void CAiItemDocument::CloseByOwner() {
  closingByOwner_ = true;
  // Passing true closes the document even when its save prompt is refused.
  if (wxDocManager* manager = GetDocumentManager()) manager->CloseDocument(this, true);
}

void CAiItemDocument::Modify(bool modified) {
  wxDocument::Modify(modified);
  // Typing marks the owner modified at once (it passes its own state back to us).
  if (modified && model_ && !inModify_) {
    inModify_ = true;
    model_->MarkOwnerModified();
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
  CAiItemView* view = View();
  // A constants form whose fields do not fit refuses (its message is shown): the owner stays
  // open rather than losing what was typed.
  if (view != nullptr && view->Form() != nullptr && model_->Bind().object != nullptr &&
      !view->Form()->SaveToObject(model_->Bind().object)) {
    if (view->GetFrame()) view->GetFrame()->Raise();
    return false;
  }
  // Without a view the stored text is written back unchanged.
  const std::string text = view ? view->TextUtf8() : model_->Text();
  // Any raised code becomes the result; a raised 0 is turned into -1 so a failure never reads as
  // success.
  const int code = excGuardWith(
      [&] {
        model_->StoreText(text);
        return 0;
      },
      [](int raised) { return raised != 0 ? raised : -1; });
  // Compiled events are taken only after the text was stored; with no events slot they stay
  // pending for the next save.
  if (code == 0 && pending_) {
    // The compiled events take the place of the item's.
    if (std::unique_ptr<EventData>* events = model_->Events()) {
      EventDataFree(*events);
      *events = std::move(pending_);
      // The owner writes the new events only when it knows it changed.
      model_->MarkOwnerModified();
    }
  }
  if (code != 0) {
    if (view && view->GetFrame()) view->GetFrame()->Raise();
    const std::string title = GetTitle().utf8_string();
    ReportError({kSaveFailed, code, 0, title.c_str(), 0});
    return false;
  }
  const AiDocBind& b = model_->Bind();
  // Only a mission strategy is renamed in the tree; arbiters and database items skip this step.
  if (b.ownerType == AiDocBind::kMission && b.kind == AI_RESULT_STRATEGY) {
    // The tree shows the strategy under its (maybe new) name. The note names the object as the
    // one it replaces, so the tree renames its item instead of adding a second one.
    auto* strategy = static_cast<PlrData*>(b.object);
    AiItemNote note;
    note.kind = AI_RESULT_STRATEGY;
    note.player = b.player;
    note.key = strategy->key();
    note.object = strategy;
    note.replaced = strategy;
    FrameSend([&](IFrameSink& s) { s.TreeAiItem(note, b.mission); });
    b.mission->AiManager()->OnStrategAdded(b.player, strategy, 1);
  }
  // The base Modify clears the mark without telling the owner, which saves on its own.
  wxDocument::Modify(false);
  UpdateTitle();
  return true;
}

void CAiItemDocument::Compile() {
  // compiling_ blocks a second compile while one runs (its menu entry is also disabled), and Done
  // clears it on every return.
  if (compiling_ || !model_) return;
  compiling_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{compiling_};
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  std::string temp = ec ? std::string() : (folder / "_kvXXXXXX").string();
  // mkstemp replaces the X characters in temp in place, so temp then names the file it made; the
  // descriptor is closed at once and the file is written by name.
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
  // Passing ec makes a failed removal quiet instead of raising.
  std::filesystem::remove(temp, ec);
}

void CAiItemDocument::compileFile(const std::string& path) {
  // A mission's item compiles through the mission's manager, a database item through its own.
  CAiManager scratch;
  const AiDocBind& b = model_->Bind();
  CAiManager& manager = b.ownerType == AiDocBind::kMission ? *b.mission->AiManager() : scratch;
  const std::string title = GetTitle().utf8_string();
  manager.SetDisplayName(title.c_str());
  // A strategy compiles under its current key, which may differ from the key recorded when the
  // document opened.
  const int key = b.kind == AI_RESULT_STRATEGY && b.object != nullptr
                      ? static_cast<const PlrData*>(b.object)->key()
                      : b.key;
  int kind = AI_RESULT_EVENTS;
  AiCompiled r = manager.CompileChecked(path.c_str(), key, b.player, kind, nullptr, true);
  // A success with events goes straight to saveObject, which puts them in place of the item's own.
  if (r && r.owned.events) {
    if (pending_) EventDataFree(pending_);
    pending_ = std::move(r.owned.events);
    saveObject();
    return;
  }
  const AiCompileError& e = manager.LastError();
  // Errors are 1-based lines; the cursor moves only when the error is in the compiled file itself,
  // either by the temp path or by the title given as display name.
  if (!r && manager.Rejection() == AI_REJECT_NONE && (e.file == path || e.file == title) &&
      View() != nullptr)
    View()->SelectLine(e.line - 1);
}

// ---- View ----

bool CAiItemView::OnCreate(wxDocument* doc, long flags) {
  if (!CScriptView::OnCreate(doc, flags)) return false;
  // The constants on top, the text below.
  if (CAiItemModel* model = Doc()->Model(); model != nullptr && GetFrame() != nullptr) {
    // The form comes from the item's kind; without it the text fills the frame alone.
    form_ = CAiConstForm::Create(GetFrame(), model->Kind());
    auto* box = new wxBoxSizer(wxVERTICAL);
    if (form_ != nullptr) {
      form_->onChange = [this] {
        // The first form change marks the document, and through Modify the owner; later changes
        // find it already marked.
        if (!Doc()->IsModified()) Doc()->Modify(true);
      };
      box->Add(form_, 0, wxEXPAND);
    }
    box->Add(Text(), 1, wxEXPAND);
    GetFrame()->SetSizer(box);
    GetFrame()->Layout();
  }
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { Doc()->Compile(); }, kCompile);
  // The compile entry is disabled while a compile runs, matching the guard in Compile.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(!Doc()->Compiling()); }, kCompile);
  // Commands the item has nothing for stay enabled and do nothing.
  for (int id : {27211, 27212}) Bind(wxEVT_MENU, [](wxCommandEvent&) {}, id);
  // Offered to the owner whatever the item's own state.
  for (int id : {wxID_CLOSE, wxID_SAVE, wxID_SAVEAS}) {
    // The id is read from the event, so one handler serves close, save and save as.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { forwardToOwner(event.GetId()); }, id);
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, id);
  }
  return true;
}

void CAiItemView::forwardToOwner(int id) {
  CAiItemModel* model = Doc()->Model();
  if (model == nullptr || wxTheApp == nullptr) return;
  // Posted: closing the owner closes this window, which must not go while its own handler runs.
  if (model->Bind().ownerType == AiDocBind::kDatabase) {
    // A database owner has only close and save commands: save as forwards as a plain save.
    const int forward = id == wxID_CLOSE ? kvid::kCloseAiDb : kvid::kSaveAiDb;
    wxTheApp->CallAfter([forward] {
      if (CMainFrame* frame = MainFrame()) {
        wxCommandEvent command(wxEVT_MENU, forward);
        frame->GetEventHandler()->ProcessEvent(command);
      }
    });
    return;
  }
  IMission* mission = model->Bind().mission;
  wxDocManager* manager = Doc()->GetDocumentManager();
  // The manager pointer and mission are captured by value, since this document may be gone when
  // the call runs.
  wxTheApp->CallAfter([id, mission, manager] {
    if (manager == nullptr) return;
    // The mission may have gone meanwhile: it is looked up again.
    for (wxDocument* d : manager->GetDocumentsVector()) {
      auto* m = dynamic_cast<CMissionDocument*>(d);
      if (m == nullptr || static_cast<IMission*>(m->Model()) != mission) continue;
      // Any id other than close or save reaches here only as save as.
      if (id == wxID_CLOSE) manager->CloseDocument(m);
      else if (id == wxID_SAVE) m->Save();
      else m->SaveAs();
      return;
    }
  });
}

wxFrame* CAiItemView::MakeFrame(wxDocument* doc, wxMDIParentFrame* parent) {
  return ScriptChildFrame(doc, this, parent, kItemMenu, kvid::kTplAiItem);
}

// ---- Opening ----

wxDocTemplate* AiItemDocTemplate(wxDocManager* manager) {
  // The template is made once per manager and found again later by the document's class info.
  for (wxDocTemplate* tpl : manager->GetTemplatesVector())
    if (tpl->GetDocClassInfo() == wxCLASSINFO(CAiItemDocument)) return tpl;
  return new wxDocTemplate(manager, kvres::Text(kTemplate), "", "", "", "CEditAiDoc", "CAiItemView",
                           wxCLASSINFO(CAiItemDocument), wxCLASSINFO(CAiItemView),
                           wxTEMPLATE_INVISIBLE);
}

CAiItemDocument* OpenAiItemDoc(wxDocManager* manager, const AiDocBind& bind) {
  if (manager == nullptr || bind.object == nullptr) return nullptr;
  for (wxDocument* d : manager->GetDocumentsVector()) {
    auto* doc = dynamic_cast<CAiItemDocument*>(d);
    if (doc == nullptr || doc->Model() == nullptr) continue;
    const AiDocBind& b = doc->Model()->Bind();
    // Two bindings name the same document only when the object, owner type, mission and database
    // all match.
    if (b.object != bind.object || b.ownerType != bind.ownerType || b.mission != bind.mission ||
        b.db != bind.db)
      continue;
    if (wxView* view = doc->GetFirstView(); view && view->GetFrame()) {
      if (auto* child = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) child->Activate();
      else view->GetFrame()->Raise();
    }
    return doc;
  }
  // gBinding points at the caller's binding only during CreateDocument, which reaches
  // CAiItemDocument::OnCreate; it is cleared before bind can go out of scope.
  gBinding = &bind;
  wxDocument* made = AiItemDocTemplate(manager)->CreateDocument(wxString(), wxDOC_SILENT);
  gBinding = nullptr;
  // Null when OnCreate refused the binding.
  return dynamic_cast<CAiItemDocument*>(made);
}

CAiItemDocument* OpenAiDbItemDoc(wxDocManager* manager, CAiDBDoc* db, PlrData* object) {
  // Only a strategy the database still holds can be opened.
  if (db == nullptr || object == nullptr || db->FindItem(object, nullptr) == nullptr) return nullptr;
  AiDocBind bind;
  bind.ownerType = AiDocBind::kDatabase;
  bind.kind = AI_RESULT_STRATEGY;
  bind.object = object;
  bind.db = db;
  bind.key = object->key();
  return OpenAiItemDoc(manager, bind);
}

CAiItemDocument* OpenMissionAiItemDoc(wxDocManager* manager, IMission* mission, int kind,
                                      int player, void* object) {
  if (mission == nullptr || object == nullptr) return nullptr;
  CAiManager* ai = mission->AiManager();
  // An arbiter must be the manager's current one; any other kind must be a strategy found for this
  // player.
  if (kind == AI_RESULT_ARBITER ? ai->Arbiter() != object
                                : kind != AI_RESULT_STRATEGY ||
                                      ai->FindEntry(player, object, nullptr) == nullptr)
    return nullptr;
  AiDocBind bind;
  bind.ownerType = AiDocBind::kMission;
  bind.kind = kind;
  bind.object = object;
  bind.mission = mission;
  // An arbiter belongs to no player, so it is always bound to player 0; only a strategy gets a
  // key.
  bind.player = kind == AI_RESULT_ARBITER ? 0 : player;
  bind.key = kind == AI_RESULT_STRATEGY ? static_cast<PlrData*>(object)->key() : 0;
  return OpenAiItemDoc(manager, bind);
}
