// Small windows the editor's bars, views and dialogs share: the file dialogs with their filters,
// and the hint that the mission view shows over an object.
#pragma once

#include <wx/filedlg.h>
#include <wx/window.h>

#include <string>
#include <vector>

// The filter of a document string (string id): its part 3 is the filter's name and part 4 its
// extensions, each "." preceded by "*"; as "name|extensions". A string that is a filter already
// ("name|extensions") is taken as it is. Empty when the string has neither.
std::string MakeFileFilter(int stringId);
// The same of a text whose parts are separated by '\n'.
std::string MakeFileFilterOf(const std::string& documentString);

// The editor's file dialog: files that must exist when opening, the overwrite question when
// saving, several files at once when opening; filter index 1 (the first filter).
class CEditorFileDlg : public wxFileDialog {
 public:
  CEditorFileDlg(bool open, const std::string& folder, const std::string& filter, wxWindow* owner,
                 bool multiple = true);
  // The chosen paths (UTF-8).
  std::vector<std::string> Paths() const;
};

// The save dialog of a mission: one check box (26458) that starts ticked; its state comes back
// with the dialog's result.
class CSaveMapDlg : public CEditorFileDlg {
 public:
  CSaveMapDlg(const std::string& folder, const std::string& filter, wxWindow* owner);
  ~CSaveMapDlg() override;
  bool Checked() const;

 private:
  class Hook;
  Hook* hook_;
};

// The hint over the mission view: the object kind's name in a small framed box below the cursor,
// kept inside the view.
class CHintWnd : public wxWindow {
 public:
  explicit CHintWnd(wxWindow* parent);
  // The kind's name (GetObjectKindText of class, code and sub-code) at the cursor.
  void ShowHint(int classCode, int code, int subCode);
  // The same text at a cursor position given in the parent's client coordinates.
  void ShowHintAt(const wxString& text, const wxPoint& cursor);
  void HideHint();
  const wxString& Text() const { return text_; }

 private:
  void onPaint(wxPaintEvent& event);
  wxString text_;
};
