// The item-picking dialog (26048): the open missions' AI items or the AI database's kinds and
// items as a tree whose items carry a check box; a click on the box or the space key checks or
// unchecks the item. The checks live in the picking model, so Cancel simply drops it.
#pragma once

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include <unordered_map>

#include "editor/doc/aitargets.h"

class CPickItemsDlg : public wxDialog {
 public:
  enum { kUnchecked = 0, kChecked = 1 };

  CPickItemsDlg(wxWindow* parent, CPickItems& pick);

  wxTreeCtrl* Tree() const { return tree_; }
  wxTreeItemId ItemOf(WsItem item) const;
  // Checks an unchecked item and unchecks a checked one.
  void Toggle(const wxTreeItemId& id);

 private:
  void fill(WsItem parent, const wxTreeItemId& at);
  void onStateClick(wxTreeEvent& event);
  void onKey(wxTreeEvent& event);

  CPickItems& pick_;
  wxTreeCtrl* tree_ = nullptr;
  std::unordered_map<WsItem, wxTreeItemId> ids_;
};

// Shows the dialog over the main frame: true on OK.
bool ShowPickItems(CPickItems& pick);
