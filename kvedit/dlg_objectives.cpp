/*
 * Shows a mission's objectives, an ordered array of indices into its text list, in a three-column
 * list and edits that array in place through Add, Insert, Change and Delete. Add, Insert and
 * Change first run CTextPickDlg to choose a line. The array in the mission texts is the model: the
 * list control holds rows whose texts only setRow fills from the array, so each edit changes the
 * array, then the row count, then repaints the rows whose positions moved. A failed array call
 * returns before the list is touched, and changed_ records each successful edit so that closing
 * marks the mission modified.
 */
#include "kvedit/dlg_objectives.h"

#include <wx/button.h>
#include <wx/listctrl.h>

#include "editor/doc/missiondoc.h"
#include "editor/doc/missiontexts.h"
#include "kvedit/resources.h"
#include "lib/tbl/darr.h"
#include "lib/tbl/sarr.h"

namespace {

constexpr int kPickDialog = 26104;
constexpr int kObjectivesDialog = 26103;
constexpr int kList = 26428;
constexpr int kAdd = 26508;
constexpr int kInsert = 26506;
constexpr int kDelete = 26507;
constexpr int kIndexColumn = 28454;
constexpr int kNumberColumn = 28139;
constexpr int kLineColumn = 28136;
constexpr int kTextColumn = 28138;
constexpr int kPickTitle = 28132;
constexpr int kNoText = 28133;

// Null when the template has no control with that id or it is not a list control; both
// constructors then return early and leave list_ null.
wxListCtrl* listOf(wxWindow* dialog) { return dynamic_cast<wxListCtrl*>(dialog->FindWindow(kList)); }

// The line's text; null when the index lies outside the list or the line is absent.
const char* lineText(const SArr* list, int32_t index) {
  // The unsigned cast runs only once index is known to be non-negative; e.g. index 5 with a count
  // of 5 gives null.
  if (list == nullptr || index < 0 || static_cast<uint32_t>(index) >= list->count) return nullptr;
  return list->items[index];
}

// The last column takes the room the others leave, as a last column sized to its header does
// elsewhere, so that the texts are not cut.
void fillLastColumn(wxListCtrl* list, int least) {
  // The client width minus the width of every other column; e.g. a 400-pixel client with two
  // 50-pixel columns leaves 300 for the last, and a narrower list still gives it `least`.
  const int last = list->GetColumnCount() - 1;
  int rest = list->GetClientSize().x;
  for (int c = 0; c < last; ++c) rest -= list->GetColumnWidth(c);
  list->SetColumnWidth(last, rest > least ? rest : least);
}

wxString number(long n) { return wxString::Format("%ld", n); }

}  // namespace

long DlgSelectedRow(const wxListCtrl* list) {
  // GetNextItem from -1 returns the first selected row, which is the only one in a
  // single-selection list.
  return list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

void DlgSelectRow(wxListCtrl* list, long row) {
  // Null lists and rows outside the list are ignored, so callers may pass -1 or a row past the
  // end.
  if (list == nullptr || row < 0 || row >= list->GetItemCount()) return;
  list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  list->EnsureVisible(row);
}

CTextPickDlg::CTextPickDlg(wxWindow* parent, int selected, const SArr* list,
                           const wxString& columnTitle, const wxString& title) {
  kvres::LoadDialog(this, parent, kPickDialog);
  SetTitle(title);
  list_ = listOf(this);
  if (list_ == nullptr) return;
  list_->InsertColumn(0, kvres::Text(kIndexColumn), wxLIST_FORMAT_LEFT, 50);
  list_->InsertColumn(1, columnTitle, wxLIST_FORMAT_LEFT, 200);
  fillLastColumn(list_, 200);
  if (list != nullptr)
    for (uint32_t i = 0; i < list->count; ++i) {
      // Column 0 shows the row's index, which is the value Chosen later returns, since rows are
      // inserted in order.
      const long row = list_->InsertItem(i, number(i));
      const char* text = list->items[i];
      list_->SetItem(row, 1, text ? wxString::FromUTF8(text) : wxString());
    }
  // A negative preset selects row 0; one past the end is ignored by DlgSelectRow, so OK does
  // nothing until a row is picked.
  DlgSelectRow(list_, selected < 0 ? 0 : selected);
  Bind(wxEVT_BUTTON, &CTextPickDlg::onOk, this, wxID_OK);
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CTextPickDlg::onActivated, this);
}

// Not calling Skip keeps the dialog's own OK handling from closing it, so chosen_ is set only for
// a real row.
void CTextPickDlg::onOk(wxCommandEvent&) {
  const long row = DlgSelectedRow(list_);
  if (row < 0) return;
  chosen_ = static_cast<int>(row);
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

void CTextPickDlg::onActivated(wxListEvent& event) {
  // Activating a row picks it directly, whatever the selection is.
  chosen_ = static_cast<int>(event.GetIndex());
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

CObjectivesDlg::CObjectivesDlg(wxWindow* parent, IMission* mission) : mission_(mission) {
  kvres::LoadDialog(this, parent, kObjectivesDialog);
  list_ = listOf(this);
  if (list_ == nullptr) return;
  list_->InsertColumn(0, kvres::Text(kNumberColumn), wxLIST_FORMAT_LEFT, 50);
  list_->InsertColumn(1, kvres::Text(kLineColumn), wxLIST_FORMAT_LEFT, 50);
  list_->InsertColumn(2, kvres::Text(kTextColumn), wxLIST_FORMAT_LEFT, 200);
  fillLastColumn(list_, 200);
  // One empty row per objective; redraw(0) then fills every column, so all row texts come from
  // setRow alone.
  if (const DArr* objectives = mission_->Texts()->Objectives())
    for (uint32_t i = 0; i < objectives->count; ++i) list_->InsertItem(i, wxString());
  redraw(0);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Add(); }, kAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Insert(); }, kInsert);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Delete(); }, kDelete);
  Bind(wxEVT_BUTTON, &CObjectivesDlg::onClose, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CObjectivesDlg::onClose, this, wxID_CANCEL);
  // Keys pressed inside the list arrive as list events; each is repackaged as a key event that
  // holds only the key code, so that onKey serves both paths.
  list_->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& e) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = e.GetKeyCode();
    onKey(key);
  });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CObjectivesDlg::onActivated, this);
}

void CObjectivesDlg::onKey(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_NUMPAD_ADD: Add(); break;
    case WXK_INSERT: case WXK_NUMPAD_INSERT: Insert(); break;
    case WXK_DELETE: case WXK_NUMPAD_DELETE: Delete(); break;
    // Other keys keep their default list handling.
    default: event.Skip();
  }
}

// Enter on the selected row and a double click on a row; a click outside the rows activates none.
void CObjectivesDlg::onActivated(wxListEvent& event) {
  // Change works on the selected row, so the activated row is selected first.
  select(event.GetIndex());
  Change();
}

// The edits were made in place, so Cancel keeps them as OK does: either way a changed list marks
// the mission modified, or closing would lose them unasked (and OK marks it even unchanged).
void CObjectivesDlg::onClose(wxCommandEvent& event) {
  if (event.GetId() == wxID_OK || changed_) mission_->SetModifiedFlag(true);
  SetReturnCode(event.GetId());
  EndDialog(event.GetId());
}

long CObjectivesDlg::selected() const { return DlgSelectedRow(list_); }

void CObjectivesDlg::select(long row) { DlgSelectRow(list_, row); }

void CObjectivesDlg::setRow(long row) {
  // Column 0 is the row's position, column 1 the stored text-list index, and column 2 that line's
  // text, or the no-text string when the index lies outside the text list; a row past the array's
  // end is left unchanged.
  const DArr* objectives = mission_->Texts()->Objectives();
  int32_t index = 0;
  if (objectives == nullptr || darrGet(objectives, static_cast<uint32_t>(row), &index) < 0) return;
  const char* text = lineText(mission_->Texts()->TextList(), index);
  list_->SetItem(row, 0, number(row));
  list_->SetItem(row, 1, number(index));
  list_->SetItem(row, 2, text ? wxString::FromUTF8(text) : kvres::Text(kNoText));
}

void CObjectivesDlg::redraw(long from) {
  // Only rows at and after `from` move after an insert or delete; a negative `from` starts at 0,
  // as Delete of row 0 passes -1.
  for (long row = from < 0 ? 0 : from; row < list_->GetItemCount(); ++row) setRow(row);
}

int CObjectivesDlg::pick(int initial) {
  CTextPickDlg dialog(this, initial, mission_->Texts()->TextList(), kvres::Text(kTextColumn),
                      kvres::Text(kPickTitle));
  // The index returned is a row of the mission's text list, which is why it can be stored directly
  // as an objective's line.
  return dialog.ShowModal() == wxID_OK ? dialog.Chosen() : -1;
}

void CObjectivesDlg::Add() {
  if (list_ == nullptr) return;
  // pick(-1) preselects row 0 of the text list.
  const int32_t line = pick(-1);
  if (line < 0) return;
  CMissionTexts* texts = mission_->Texts();
  // Ensures the array exists before the first objective; the null check below still covers its
  // absence.
  texts->CreateObjectives();
  DArr* objectives = texts->Objectives();
  if (objectives == nullptr || darrAppend(objectives, &line) < 0) return;
  changed_ = true;
  // The new row is appended at the end, where darrAppend put the line, so only that row needs
  // filling.
  const long row = list_->InsertItem(list_->GetItemCount(), wxString());
  setRow(row);
}

bool CObjectivesDlg::pickForSelected(long* row, int32_t* line) {
  *row = selected();
  const DArr* objectives = mission_->Texts()->Objectives();
  if (*row < 0 || objectives == nullptr) return false;
  int32_t current = 0;
  // The picker opens on the objective's current line, so confirming without moving keeps it;
  // should darrGet fail, current stays 0.
  darrGet(objectives, static_cast<uint32_t>(*row), &current);
  *line = pick(current);
  return *line >= 0;
}

void CObjectivesDlg::Insert() {
  long row = 0;
  int32_t line = 0;
  // The new line goes in before the selected row, at its index; that row and every one after it
  // shift down one, so all are redrawn. With no selection nothing happens, so only Add can fill an
  // empty list.
  if (!pickForSelected(&row, &line) ||
      darrInsert(mission_->Texts()->Objectives(), static_cast<uint32_t>(row), &line) < 0)
    return;
  changed_ = true;
  list_->InsertItem(row, wxString());
  redraw(row);
}

void CObjectivesDlg::Change() {
  long row = 0;
  int32_t line = 0;
  // Overwrites the line in place; no row moves, so only this row is repainted.
  if (!pickForSelected(&row, &line) ||
      darrPut(mission_->Texts()->Objectives(), static_cast<uint32_t>(row), &line) < 0)
    return;
  changed_ = true;
  setRow(row);
}

void CObjectivesDlg::Delete() {
  const long row = selected();
  DArr* objectives = mission_->Texts()->Objectives();
  // With no selection or no array, the array and the list are left as they are.
  if (row < 0 || objectives == nullptr || darrDelete(objectives, static_cast<uint32_t>(row)) < 0)
    return;
  changed_ = true;
  list_->DeleteItem(row);
  // After deleting row 3, row 3 holds what was row 4; redrawing from row 2 to the end renumbers
  // column 0.
  redraw(row - 1);
}
