// The new-file dialog (26055): the kind of file to make, its name and folder, and whether the
// workspace takes it.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxListCtrl;

class CNewFileDlg : public wxDialog {
 public:
  // Bit i of `kindMask` offers row i: fleet, tactic, strategy and arbiter scripts, workspace,
  // mission. `flags` non-zero: the workspace tree asks and adds the file itself.
  // `workspaceOpen`: whether there is a workspace to add the file to.
  CNewFileDlg(wxWindow* parent, int kindMask, int flags, bool workspaceOpen);

  // 1 mission, 2 workspace, 3 fleet, 4 tactic, 5 strategy, 6 arbiter.
  int Kind() const { return kind_; }
  bool AddToWorkspace() const { return add_; }
  // The folder, the name without its own extension, and the kind's extension.
  std::string GetPath() const;
  wxListCtrl* Kinds() const { return list_; }

 private:
  void onSelect(int kind);
  void onBrowse(wxCommandEvent& event);
  void onOk(wxCommandEvent& event);
  // True when the folder is there or was made; false keeps the dialog.
  bool folderReady(const std::string& folder);

  int flags_;
  bool workspaceOpen_;
  int kind_ = 1;
  bool add_ = false;
  std::string name_, folder_;
  wxListCtrl* list_ = nullptr;
};
