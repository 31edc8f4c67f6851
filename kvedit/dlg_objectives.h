// The text-choice dialog (26104), which picks one line of a text list, and the objectives dialog
// (26103), which edits a mission's objectives: an ordered list of lines of its text list.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

class IMission;
class wxListCtrl;
class wxListEvent;
struct SArr;

// The selected row of a single-selection list, -1 for none; selecting (and focusing) a row that
// is there.
long DlgSelectedRow(const wxListCtrl* list);
void DlgSelectRow(wxListCtrl* list, long row);

class CTextPickDlg : public wxDialog {
 public:
  // `selected` is the row chosen at the start (row 0 when negative, none when past the list);
  // `list` may be null (an empty list that cannot be confirmed).
  CTextPickDlg(wxWindow* parent, int selected, const SArr* list, const wxString& columnTitle,
               const wxString& title);
  // After OK: the index of the line picked.
  int Chosen() const { return chosen_; }
  wxListCtrl* List() const { return list_; }

 private:
  // OK without a picked row keeps the dialog open.
  void onOk(wxCommandEvent& event);
  void onActivated(wxListEvent& event);
  wxListCtrl* list_ = nullptr;
  int chosen_ = -1;
};

class CObjectivesDlg : public wxDialog {
 public:
  CObjectivesDlg(wxWindow* parent, IMission* mission);
  wxListCtrl* List() const { return list_; }

  // The commands, as the buttons, keys and double clicks start them; without a selected row
  // Insert, Change and Delete do nothing.
  void Add();
  void Insert();
  void Change();
  void Delete();

 private:
  void onKey(wxKeyEvent& event);
  void onActivated(wxListEvent& event);
  void onClose(wxCommandEvent& event);
  // The texts of the rows from `from` to the end, after a change of the list.
  void redraw(long from);
  void setRow(long row);
  long selected() const;
  // Runs the text-choice dialog; the line chosen, or -1 when cancelled.
  int pick(int initial);
  // The selected row and the line picked for it; false without either.
  bool pickForSelected(long* row, int32_t* line);
  void select(long row);

  IMission* mission_;
  wxListCtrl* list_ = nullptr;
  bool changed_ = false;
};
