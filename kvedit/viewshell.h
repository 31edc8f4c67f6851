// What the map view's controller asks of the program around it (IViewShell), as the editor's
// windows: the export dialog 26132 over CGenFolderDlg, the region dialog 26070 over CObjSizeDlg,
// the folder the editor's file dialogs open on, the mission properties sheet and whether the main
// frame is the active window.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "editor/view/viewdoc.h"
#include "editor/view/viewdlg.h"

class CEditDoc;

// Dialog 26132: the model's name, folder and switches; OK lets the model check them (its
// questions go through the editor's message boxes) and closes only when it agrees. Cancel leaves
// the model as it was.
class CExportMapDlg : public wxDialog {
 public:
  // `browseFrom`: the folder the folder browser opens on.
  CExportMapDlg(wxWindow* parent, CGenFolderDlg& model, const std::string& browseFrom);

 private:
  void onBrowse(wxCommandEvent& event);
  void onOk(wxCommandEvent& event);

  CGenFolderDlg& model_;
  std::string browseFrom_;
};

// Dialog 26070: the region's extent read-only and its name, which OK writes into the model.
class CRegionSizeDlg : public wxDialog {
 public:
  CRegionSizeDlg(wxWindow* parent, CObjSizeDlg& model);

 private:
  void onOk(wxCommandEvent& event);

  CObjSizeDlg& model_;
};

class CViewShell : public IViewShell {
 public:
  // `owner`: the dialogs' parent (null: the main frame); `doc`: the view's mission, whose
  // properties sheet 27055 opens (null: none).
  CViewShell(wxWindow* owner, CEditDoc* doc);

  bool ExportDialog(CGenFolderDlg& dialog) override;
  bool RegionSizeDialog(CObjSizeDlg& dialog) override;
  // The editor's folder for opening files; without the editor's application, the last one set.
  std::string OpenFolder() const override;
  void SetOpenFolder(const std::string& folder) override;
  // The mission properties sheet, modal over the main frame; OK takes its title into the
  // mission.
  void MissionProperties() override;
  bool MainFrameActive() const override;

 private:
  wxWindow* parent() const;

  wxWindow* owner_;
  CEditDoc* doc_;
  std::string folder_;
};
