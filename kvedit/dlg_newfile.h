// The new-file dialog (26055): the kind of file to make, its name and folder, and whether the
// workspace takes it; and the new-mission dialog (26002): the texture set and the map size.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/doc/editdoc.h"
#include "lib/rdb/rdb.h"

class CViewWnd;
class wxComboBox;
class wxListCtrl;
class wxTextCtrl;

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
  // After OK: the path the file is written under, as it is on disk (a file there of another
  // letter case is the one replaced).
  const std::string& Target() const { return target_; }
  wxListCtrl* Kinds() const { return list_; }

 private:
  void onSelect(int kind);
  void onBrowse(wxCommandEvent& event);
  void onOk(wxCommandEvent& event);
  void fitListToRows();
  // True when the folder is there or was made; false keeps the dialog.
  bool folderReady(const std::string& folder);

  int flags_;
  bool workspaceOpen_;
  int kind_ = 1;
  bool add_ = false;
  std::string name_, folder_, target_;
  wxListCtrl* list_ = nullptr;
};

// A texture set of the game's SYSTEM folder as the new-mission dialog lists it.
struct TextureSetEntry {
  std::string file;         // file name with its extension, as the folder spells it
  std::string description;  // the text of its set type
  uint8_t type = 0;         // first byte of its "TEXTURE_DSCR"
};

// The "*.nvd" of `folder` (in any letter case, by name) that hold "TEXTURE_DSCR"; a file that
// cannot be read is skipped.
std::vector<TextureSetEntry> FindTextureSets(const std::string& folder);

// The new-mission dialog (26002): the texture set, shown by its picture, and the map size. With
// the parameters of an open mission it changes that mission's set: the size is fixed.
class CNewDlg : public wxDialog {
 public:
  // `current`: the open mission's parameters, or null for a new mission.
  CNewDlg(wxWindow* parent, const NewMapParams* current);
  ~CNewDlg() override;

  // Without a texture set (message 25002) or after a failed start the dialog is not shown and
  // ends with Cancel.
  int ShowModal() override;
  // After OK: the size (height = width) and the chosen set's name without extension.
  const NewMapParams& Params() const { return params_; }
  const std::vector<TextureSetEntry>& Sets() const { return sets_; }
  // Selects set `index` and shows its "DSCRIPTION_MAP"; a set that cannot be read keeps the
  // picture shown.
  void ShowSet(int index);
  CViewWnd* Preview() const { return preview_; }
  wxComboBox* SetList() const { return list_; }
  wxTextCtrl* SizeEdit() const { return size_; }

 private:
  bool start(const NewMapParams* current);
  void onSizeLeft(wxFocusEvent& event);
  void evenSize();
  void onOk(wxCommandEvent& event);

  NewMapParams params_;
  std::vector<TextureSetEntry> sets_;
  RdbData picture_;
  CViewWnd* preview_ = nullptr;
  wxComboBox* list_ = nullptr;
  wxTextCtrl* size_ = nullptr;
  bool ready_ = false;
};
