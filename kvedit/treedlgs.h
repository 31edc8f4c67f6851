// The workspace tree's small dialogs, each with one edit control (26416): the name of a
// workspace folder (26053), the name of a new list, medium or AI object (26080), and a path to
// read (26131).
#pragma once

#include <wx/dialog.h>

#include <string>

class wxTextCtrl;

class CFolderNameDlg : public wxDialog {
 public:
  // With a name, the folder's (to rename it); without one a new folder, captioned string 27156.
  CFolderNameDlg(wxWindow* parent, const std::string* name);
  // The name typed; an empty name is accepted.
  std::string Name() const;
  bool IsNew() const { return new_; }

 private:
  wxTextCtrl* edit() const;
  bool new_;
};

class CItemNameDlg : public wxDialog {
 public:
  // `title` captions the dialog; `sprite` holds a sprite's name to the stricter rule.
  CItemNameDlg(wxWindow* parent, const std::string& name, const wxString& title,
               bool sprite = false);
  std::string Name() const;

 private:
  // OK refuses an empty name (message 31) and one whose first character is a digit (32); the
  // dialog then stays.
  void onOk(wxCommandEvent& event);
  wxTextCtrl* edit() const;
  bool sprite_;
};

class CPathInfoDlg : public wxDialog {
 public:
  // A non-empty caption replaces the template's.
  CPathInfoDlg(wxWindow* parent, const std::string& text, const wxString& caption);
};
