// The item-list dialog (26079): one task list or briefing list of a mission as rows of time, kind
// and description, with New, Edit and Delete through the command sheets. It works on a copy and
// writes the list back on OK.
#pragma once

#include <wx/dialog.h>

#include <memory>

#include "editor/doc/itemlist.h"

class IMission;
class wxListCtrl;
class wxListEvent;

class CItemListDlg : public wxDialog {
 public:
  // mode: ITEMLIST_PLAY, ITEMLIST_TASKS or ITEMLIST_BRIEF.
  CItemListDlg(wxWindow* parent, IMission* mission, NamedList* list, int mode);
  ~CItemListDlg() override;
  wxListCtrl* List() const { return list_; }
  const CItemListModel& Model() const { return *model_; }

  void New();
  // The selected row's command; nothing without a selected row.
  void Edit();
  void Delete();

 private:
  void onKey(wxListEvent& event);
  void updateButtons();
  void setRow(long row);
  long selected() const;
  void select(long row);

  IMission* mission_;
  int mode_;
  std::unique_ptr<CItemListModel> model_;
  wxListCtrl* list_ = nullptr;
};
