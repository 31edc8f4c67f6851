/*
 * Shows a mission's texts in a virtual two-column list inside an MDI child frame. OpenStringDoc
 * sets the file-scope mission pointer while the invisible template creates the document.
 * CStringDocument::OnCreate binds its CEditStringDoc model to that mission's texts. The view then
 * builds the child frame and the list. The list asks the model for each row's text on demand.
 * Editing goes through a modal dialog straight into the model, and the modified flag lives in the
 * model rather than in wxDocument. Close, save and save-as go to the owner handler first.
 */
#include "kvedit/stringview.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "editor/doc/missiondoc.h"
#include "editor/doc/missiontexts.h"
#include "kvedit/app.h"
#include "kvedit/childframes.h"
#include "kvedit/mainframe.h"
#include "kvedit/resources.h"

namespace {

constexpr int kTemplate = 28165;
constexpr int kEditDialog = 26098;
constexpr int kNumberCtrl = 26504;
constexpr int kTextCtrl = 26503;
constexpr int kColumnNumber = 28130;
constexpr int kColumnText = 28131;
constexpr int kTextsTitle = 28132;
constexpr int kMissingText = 28133;
constexpr int kTitleFormat = 28412;

// The mission the next text-list document binds (the template passes no argument).
IMission* gBinding = nullptr;

// Prefers the editor's main frame. Otherwise it falls back to the top window, but only if that
// window is an MDI parent frame. Returns null when neither is found.
wxMDIParentFrame* ParentFrame() {
  if (CEditorApp* app = EditorApp(); app != nullptr && app->MainFrame() != nullptr)
    return app->MainFrame();
  return wxTheApp ? dynamic_cast<wxMDIParentFrame*>(wxTheApp->GetTopWindow()) : nullptr;
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CStringDocument, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CStringView, wxView);

// ---- Document ----

CStringDocument::~CStringDocument() = default;

bool CStringDocument::OnCreate(const wxString& path, long flags) {
  mission_ = gBinding;
  // Fails when there is no mission or when the model's Bind returns 0.
  if (mission_ == nullptr || model_.Bind(mission_, mission_->Texts()) == 0) return false;
  // The title is set before the base OnCreate creates the view, because the view's frame takes
  // doc->GetTitle() as its caption.
  UpdateTitle();
  return wxDocument::OnCreate(path, flags);
}

void CStringDocument::Modify(bool modified) {
  // The flag is kept in the model instead of in the base class, which matches IsModified reading
  // it back from the model.
  model_.SetModifiedFlag(modified);
  UpdateTitle();
}

wxString CStringDocument::GetUserReadableName() const {
  const std::string mission = mission_ ? mission_->Title() : std::string();
  // Uses an empty mission title when no mission is bound. Both parts are passed as UTF-8 C
  // strings.
  return kvres::Format(kTitleFormat, mission.c_str(), kvres::Text(kTextsTitle).utf8_str().data());
}

void CStringDocument::UpdateTitle() {
  const wxString title = GetUserReadableName();
  SetTitle(title);
  // Each open view's frame caption follows the document title.
  for (wxView* view : GetViewsVector())
    if (view->GetFrame() != nullptr) view->GetFrame()->SetLabel(title);
}

// ---- View ----

bool CStringView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  // The document manager hands the commands to the active view before it acts on them.
  for (int id : {wxID_CLOSE, wxID_SAVE, wxID_SAVEAS})
    Bind(wxEVT_MENU, &CStringView::onDocCommand, this, id);
  wxMDIParentFrame* parent = ParentFrame();
  if (parent == nullptr) return false;
  auto* frame = new CStrChildFrame(doc, this, parent, doc->GetTitle());
  list_ = new CStringList(frame, this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(list_, 1, wxEXPAND);
  frame->SetSizer(sizer);
  SetFrame(frame);
  frame->Show();
  // The column is fitted after Show, once the list has its real client width.
  list_->FitLastColumn();
  return true;
}

void CStringView::OnUpdate(wxView* sender, wxObject* hint) {
  wxView::OnUpdate(sender, hint);
  if (list_ == nullptr) return;
  // The document's rows already end with the row for a new text.
  list_->SetItemCount(static_cast<long>(Doc()->Model().Rows()));
  list_->Refresh();
}

bool CStringView::OnClose(bool deleteWindow) {
  // If the base close refuses, nothing is torn down. Otherwise the view is deactivated and the
  // frame is destroyed and cleared, so it is not used after the close.
  if (!wxView::OnClose(deleteWindow)) return false;
  Activate(false);
  if (deleteWindow && GetFrame() != nullptr) {
    GetFrame()->Destroy();
    SetFrame(nullptr);
  }
  return true;
}

void CStringView::EditItem(long row) {
  CEditStringDoc& model = Doc()->Model();
  if (row < 0 || static_cast<size_t>(row) >= model.Rows()) return;
  // A missing text shows string 28133 in the list; the dialog starts empty for it.
  std::string text = model.RowText(static_cast<size_t>(row));
  // Comparing against the placeholder means that, for example, a row showing string 28133 opens
  // the dialog with an empty text box.
  if (wxString::FromUTF8(text) == kvres::Text(kMissingText)) text.clear();
  CStringEditDlg dialog(wxTheApp->GetTopWindow(), static_cast<size_t>(row), text);
  if (dialog.ShowModal() != wxID_OK) return;
  // Editing the last row can add a row, say from 5 to 6 rows. The count is set again so the new
  // empty row appears.
  model.EditItem(static_cast<size_t>(row), dialog.Text());
  Doc()->UpdateTitle();
  list_->SetItemCount(static_cast<long>(model.Rows()));
  list_->RefreshItem(row);
}

void CStringView::DeleteItem(long row) {
  CEditStringDoc& model = Doc()->Model();
  // The row+1 check rejects the last row. With 5 rows, rows 0 to 3 can be cleared and row 4
  // cannot.
  if (row < 0 || static_cast<size_t>(row) + 1 >= model.Rows()) return;
  model.DeleteItem(static_cast<size_t>(row));
  Doc()->UpdateTitle();
  // The count is not reset here, and only the cleared row is redrawn.
  list_->RefreshItem(row);
}

// ---- List ----

CStringList::CStringList(wxWindow* parent, CStringView* view)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL),
      view_(view),
      missing_(kvres::Text(kMissingText)) {
  // Fixed starting widths of 100 and 200 pixels. FitLastColumn later gives the text column
  // whatever width is left.
  AppendColumn(kvres::Text(kColumnNumber), wxLIST_FORMAT_LEFT, 100);
  AppendColumn(kvres::Text(kColumnText), wxLIST_FORMAT_LEFT, 200);
  SetItemCount(static_cast<long>(view->Doc()->Model().Rows()));
  Bind(wxEVT_KEY_DOWN, &CStringList::onKey, this);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { view_->EditItem(e.GetIndex()); });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // Skip lets the default size handling run before the text column is fitted.
    e.Skip();
    FitLastColumn();
  });
}

void CStringList::FitLastColumn() {
  // For example, with a client width of 350 and a number column of 100, the text column becomes
  // 250. When the result is zero or negative, the width is left as it is.
  const int rest = GetClientSize().x - GetColumnWidth(0);
  if (rest > 0) SetColumnWidth(1, rest);
}

wxString CStringList::OnGetItemText(long item, long column) const {
  // The number column shows the row index itself.
  if (column == 0) return wxString::Format("%ld", item);
  const CEditStringDoc& model = view_->Doc()->Model();
  // An index outside the model's rows shows the missing-text placeholder.
  if (item < 0 || static_cast<size_t>(item) >= model.Rows()) return missing_;
  return wxString::FromUTF8(model.RowText(static_cast<size_t>(item)));
}

void CStringList::onKey(wxKeyEvent& event) {
  const long selected = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      // Enter opens the editor and is consumed without Skip. Delete, by contrast, still passes the
      // key on after clearing the row.
      if (selected >= 0) view_->EditItem(selected);
      return;
    case WXK_DELETE:
      if (selected >= 0) view_->DeleteItem(selected);
      event.Skip();
      return;
    default:
      event.Skip();
  }
}

// ---- Frame ----

CStrChildFrame::CStrChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent,
                               const wxString& title)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, title) {
  Bind(wxEVT_ACTIVATE, &CStrChildFrame::onActivate, this);
  FollowMenusOnClose(this);
}

void CStrChildFrame::onActivate(wxActivateEvent& event) {
  // Skip lets the default MDI activation run alongside the menu changes.
  event.Skip();
  CMainFrame* frame = MainFrame();
  if (frame == nullptr) return;
  if (event.GetActive()) {
    frame->ActiveViewOrIdle();
    // Shows menus of kind kTplString. The document's own list of menus is empty.
    frame->ShowDocMenus(MenuKind(), DocMenus());
  } else {
    frame->HideDocMenus(DocMenus());
  }
}

void CStringView::onDocCommand(wxCommandEvent& event) {
  // Same hand-off as in the sprite view. If the owner does not take the command, Skip passes it to
  // the document manager.
  wxEvtHandler* owner = Doc() ? Doc()->Owner() : nullptr;
  if (owner != nullptr) {
    wxCommandEvent copy(event);
    if (owner->ProcessEvent(copy)) return;
  }
  event.Skip();
}

// ---- Dialog ----

CStringEditDlg::CStringEditDlg(wxWindow* parent, size_t number, const std::string& text) {
  // Both controls are looked up by id after the dialog resource is loaded. A control that is
  // missing is skipped.
  kvres::LoadDialog(this, parent, kEditDialog);
  if (auto* n = dynamic_cast<wxStaticText*>(FindWindow(kNumberCtrl)))
    n->SetLabel(wxString::Format("%zu", number));
  if (auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(kTextCtrl)))
    t->ChangeValue(wxString::FromUTF8(text));
}

std::string CStringEditDlg::Text() const {
  auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(kTextCtrl));
  return t ? t->GetValue().utf8_string() : std::string();
}

// ---- Template ----

wxDocTemplate* StringDocTemplate(wxDocManager* manager) {
  // Walks the manager's template list and reuses any template already registered for
  // CStringDocument.
  for (wxObjectList::compatibility_iterator n = manager->GetTemplates().GetFirst(); n;
       n = n->GetNext()) {
    auto* tpl = static_cast<wxDocTemplate*>(n->GetData());
    if (tpl->GetDocClassInfo() == wxCLASSINFO(CStringDocument)) return tpl;
  }
  return new wxDocTemplate(manager, kvres::Text(kTemplate), "", "", "", "CEditStringDoc",
                           "CStringView", wxCLASSINFO(CStringDocument), wxCLASSINFO(CStringView),
                           wxTEMPLATE_INVISIBLE);
}

CStringDocument* OpenStringDoc(wxDocManager* manager, IMission* mission, wxEvtHandler* owner) {
  if (mission == nullptr) return nullptr;
  if (CMissionTexts* texts = mission->Texts(); texts != nullptr && texts->StringDoc() != nullptr) {
    for (wxDocument* d : manager->GetDocumentsVector()) {
      auto* doc = dynamic_cast<CStringDocument*>(d);
      // A mission's open list is found by comparing each document's model address with the texts'
      // StringDoc.
      if (doc != nullptr && &doc->Model() == texts->StringDoc()) {
        if (wxView* view = doc->GetFirstView(); view && view->GetFrame())
          view->GetFrame()->Raise();
        return doc;
      }
    }
  }
  wxDocTemplate* tpl = StringDocTemplate(manager);
  gBinding = mission;
  // If the model cannot be bound, OnCreate fails, so the result is null and the owner is never
  // set.
  wxDocument* made = tpl->CreateDocument(wxString(), wxDOC_SILENT);
  gBinding = nullptr;
  auto* doc = dynamic_cast<CStringDocument*>(made);
  if (doc == nullptr) return nullptr;
  doc->SetOwner(owner);
  return doc;
}
