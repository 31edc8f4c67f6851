// The options dialog (26134): whether the last file reopens at start-up, and which of the main
// frame's five bars are shown. It works on a copy of the configuration and on five flags the
// frame fills before showing it; the frame takes back the flags and the reopen option on OK.
#pragma once

#include <wx/dialog.h>

#include "editor/shell/appconfig.h"

class COptionsDlg : public wxDialog {
 public:
  COptionsDlg(wxWindow* parent, const AppConfig& config);

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

  AppConfig config;
  // 1 = shown, for the main toolbar, the workspace tree, the document selector, the level bar and
  // the status bar.
  int toolBar = 0, treeBar = 0, docSelect = 0, levelBar = 0, statusBar = 0;
};
