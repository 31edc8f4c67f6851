#include "kvedit/dlg_itemlist.h"

#include <wx/button.h>
#include <wx/listctrl.h>

#include <cstring>
#include <vector>

#include "editor/doc/missiondoc.h"
#include "kvedit/dlg_objectives.h"
#include "kvedit/dlg_sheet.h"
#include "kvedit/resources.h"

namespace {

constexpr int kDialog = 26079;
constexpr int kList = 26428;
constexpr int kNew = 26476, kEdit = 26477, kDelete = 26478;
constexpr struct {
  int title, width;
} kColumns[] = {{28079, 70}, {28078, 200}, {28080, 400}};  // the time fits this font

// Runs the task sheet on `cmd` (null: a new one). The sheet's result, with the
// command it ends with in `out`.
int runSheet(wxWindow* parent, IMission* mission, const std::vector<uint8_t>* cmd,
             std::vector<uint8_t>& out) {
  TaskCmd source;
  if (cmd) std::memcpy(source.b, cmd->data(), TASK_CMD_SIZE);
  CTaskSheet sheet(parent, cmd ? &source : nullptr, mission);
  const int result = sheet.ShowModal();
  const TaskCmd got = sheet.Result();
  out.assign(got.b, got.b + TASK_CMD_SIZE);
  return result;
}

}  // namespace

CItemListDlg::CItemListDlg(wxWindow* parent, IMission* mission, NamedList* list, int mode)
    : mission_(mission), mode_(mode), model_(std::make_unique<CItemListModel>(mission, list, mode)) {
  kvres::LoadDialog(this, parent, kDialog);
  const std::string title = model_->Title();
  if (!title.empty()) SetTitle(wxString::FromUTF8(title));
  list_ = dynamic_cast<wxListCtrl*>(FindWindow(kList));
  if (list_ == nullptr) return;
  for (int c = 0; c < 3; ++c)
    list_->InsertColumn(c, kvres::Text(kColumns[c].title), wxLIST_FORMAT_LEFT, kColumns[c].width);
  for (size_t row = 0; row < model_->Count(); ++row) {
    list_->InsertItem(static_cast<long>(row), wxString());
    setRow(static_cast<long>(row));
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { New(); }, kNew);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Edit(); }, kEdit);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Delete(); }, kDelete);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    model_->Ok();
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

// Edit and Delete need a selected row. Briefing commands have no sheet yet: a briefing list
// offers Delete only.
void CItemListDlg::updateButtons() {
  const bool any = selected() >= 0;
  const bool sheet = mode_ != ITEMLIST_BRIEF;
  if (wxWindow* b = FindWindow(kNew)) b->Enable(sheet);
  if (wxWindow* b = FindWindow(kEdit)) b->Enable(any && sheet);
  if (wxWindow* b = FindWindow(kDelete)) b->Enable(any);
}

void CItemListDlg::setRow(long row) {
  for (int c = 0; c < 3; ++c)
    list_->SetItem(row, c, wxString::FromUTF8(model_->Text(static_cast<size_t>(row), c)));
}

void CItemListDlg::New() {
  if (list_ == nullptr || mode_ == ITEMLIST_BRIEF) return;
  std::vector<uint8_t> cmd;
  if (runSheet(this, mission_, nullptr, cmd) != SHEET_FINISHED) return;
  const long row = static_cast<long>(model_->New(cmd.data()));
  list_->InsertItem(row, wxString());
  setRow(row);
  select(row);
  updateButtons();
}

void CItemListDlg::Edit() {
  const long row = selected();
  if (row < 0 || mode_ == ITEMLIST_BRIEF) return;
  std::vector<uint8_t> cmd;
  const std::vector<uint8_t> old = model_->Command(static_cast<size_t>(row));
  if (runSheet(this, mission_, &old, cmd) != SHEET_OK) return;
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
  model_->Delete(static_cast<size_t>(row));
  list_->DeleteItem(row);
  updateButtons();
}
