/*
 * Shows one task or briefing list of a mission in a three-column list control and keeps it in step
 * with a CItemListModel, which holds the data. The constructor creates the rows from the model,
 * and every change goes to the model first and the list second. New, Edit and Delete run the
 * matching command sheet, pass its command bytes to the model, and mirror the row index the model
 * returns. runSheet picks the sheet type by mode and copies commands between byte vectors and each
 * sheet's fixed-size command struct. OK calls the model's Ok before ending the dialog.
 */
#include "kvedit/dlg_itemlist.h"

#include <wx/button.h>
#include <wx/listctrl.h>

#include <cstring>
#include <vector>

#include "editor/doc/missiondoc.h"
#include "kvedit/dlg_objectives.h"
#include "kvedit/dlg_brief.h"
#include "kvedit/dlg_sheet.h"
#include "kvedit/resources.h"

namespace {

constexpr int kDialog = 26079;
constexpr int kList = 26428;
constexpr int kNew = 26476, kEdit = 26477, kDelete = 26478;
constexpr struct {
  int title, width;
} kColumns[] = {{28079, 70}, {28078, 200}, {28080, 400}};  // the time fits this font

// Runs the sheet of the commands (`Cmd`) on `cmd` (null: a new one). The sheet's result, with
// the command it ends with in `out`.
template <class Sheet, class Cmd>
int runSheet(wxWindow* parent, IMission* mission, const std::vector<uint8_t>* cmd,
             std::vector<uint8_t>& out) {
  Cmd source;
  // The stored command is copied as exactly sizeof source.b bytes, so the vector must hold at
  // least that many.
  if (cmd) std::memcpy(source.b, cmd->data(), sizeof source.b);
  Sheet sheet(parent, cmd ? &source : nullptr, mission);
  const int result = sheet.ShowModal();
  const Cmd got = sheet.Result();
  // The sheet's command is copied out even when the sheet was cancelled; callers check the
  // returned code before they use `out`.
  out.assign(got.b, got.b + sizeof got.b);
  return result;
}

// Task lists edit their commands with the task sheet, briefing lists with the briefing sheet.
int runSheet(int mode, wxWindow* parent, IMission* mission, const std::vector<uint8_t>* cmd,
             std::vector<uint8_t>& out) {
  if (mode == ITEMLIST_BRIEF) return runSheet<CBriefSheet, BriefCmd>(parent, mission, cmd, out);
  // Every mode other than ITEMLIST_BRIEF, ITEMLIST_PLAY included, uses the task sheet.
  return runSheet<CTaskSheet, TaskCmd>(parent, mission, cmd, out);
}

}  // namespace

CItemListDlg::CItemListDlg(wxWindow* parent, IMission* mission, NamedList* list, int mode)
    : mission_(mission), mode_(mode), model_(std::make_unique<CItemListModel>(mission, list, mode)) {
  kvres::LoadDialog(this, parent, kDialog);
  const std::string title = model_->Title();
  if (!title.empty()) SetTitle(wxString::FromUTF8(title));
  list_ = dynamic_cast<wxListCtrl*>(FindWindow(kList));
  // Without the list control none of the handlers below are bound.
  if (list_ == nullptr) return;
  for (int c = 0; c < 3; ++c)
    list_->InsertColumn(c, kvres::Text(kColumns[c].title), wxLIST_FORMAT_LEFT, kColumns[c].width);
  // Rows are inserted empty in model order, and setRow then fills each column from the model.
  for (size_t row = 0; row < model_->Count(); ++row) {
    list_->InsertItem(static_cast<long>(row), wxString());
    setRow(static_cast<long>(row));
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { New(); }, kNew);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Edit(); }, kEdit);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Delete(); }, kDelete);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    model_->Ok();
    // Ok runs before the dialog ends, so the list is written before ShowModal returns to the
    // caller.
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
  }, wxID_OK);
  list_->Bind(wxEVT_LIST_KEY_DOWN, &CItemListDlg::onKey, this);
  // Enter and a double click on a row edit it.
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
    select(e.GetIndex());
    Edit();
  });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    updateButtons();
    // Skip lets the list control's own selection handling go on.
    e.Skip();
  });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) {
    updateButtons();
    e.Skip();
  });
  updateButtons();
}

CItemListDlg::~CItemListDlg() = default;

void CItemListDlg::onKey(wxListEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_NUMPAD_ADD: New(); break;
    case WXK_DELETE: case WXK_NUMPAD_DELETE: Delete(); break;
    default: event.Skip();
  }
}

long CItemListDlg::selected() const { return DlgSelectedRow(list_); }

void CItemListDlg::select(long row) { DlgSelectRow(list_, row); }

// Edit and Delete need a selected row.
void CItemListDlg::updateButtons() {
  const bool any = selected() >= 0;
  if (wxWindow* b = FindWindow(kEdit)) b->Enable(any);
  if (wxWindow* b = FindWindow(kDelete)) b->Enable(any);
}

void CItemListDlg::setRow(long row) {
  for (int c = 0; c < 3; ++c)
    list_->SetItem(row, c, wxString::FromUTF8(model_->Text(static_cast<size_t>(row), c)));
}

void CItemListDlg::New() {
  if (list_ == nullptr) return;
  std::vector<uint8_t> cmd;
  // New accepts only SHEET_FINISHED, while Edit accepts SHEET_OK; a sheet closed any other way
  // changes nothing.
  if (runSheet(mode_, this, mission_, nullptr, cmd) != SHEET_FINISHED) return;
  // The model returns the index it placed the command at, which need not be the end, and the list
  // row is inserted at that same index.
  const long row = static_cast<long>(model_->New(cmd.data()));
  list_->InsertItem(row, wxString());
  setRow(row);
  select(row);
  updateButtons();
}

void CItemListDlg::Edit() {
  const long row = selected();
  if (row < 0) return;
  std::vector<uint8_t> cmd;
  const std::vector<uint8_t> old = model_->Command(static_cast<size_t>(row));
  if (runSheet(mode_, this, mission_, &old, cmd) != SHEET_OK) return;
  // Editing can move a command; for example, if the model returns 0 for row 2, list row 2 is
  // deleted and an empty row is inserted at 0 for setRow to fill, so list and model indices stay
  // equal.
  const long to = static_cast<long>(model_->Edit(static_cast<size_t>(row), cmd.data()));
  if (to != row) {
    list_->DeleteItem(row);
    list_->InsertItem(to, wxString());
  }
  setRow(to);
  select(to);
  updateButtons();
}

void CItemListDlg::Delete() {
  const long row = selected();
  if (row < 0) return;
  // The model drops the row first, so both have the same rows after the list's removal.
  model_->Delete(static_cast<size_t>(row));
  list_->DeleteItem(row);
  // updateButtons reads the selection again once the row is gone.
  updateButtons();
}
