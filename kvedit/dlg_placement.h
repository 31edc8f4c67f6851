// The placement dialog (26015): a mission's players as a table of which slot each takes, its
// start picture, side and kind, and the relations between players or their teams. Edits go to a
// copy; OK writes it to the descriptor and tells the mission which players moved.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include <array>

#include "editor/shell/placement.h"

class CViewField;
class wxChoice;

class CPlacementDlg : public wxDialog {
 public:
  static constexpr int kField = 27079, kModeBox = 26451;

  // `doc` (may be null) is told of the moves on OK.
  CPlacementDlg(wxWindow* parent, CDescriptor* target, IPlayerExchange* doc);

  CPlacementModel& Model() { return model_; }
  CViewField* Field() const { return field_; }

 private:
  void buildRows();
  void buildModeColumns();
  void refresh();
  void onPos(wxCommandEvent& event);
  void onSel(wxCommandEvent& event);
  void onMode(wxCommandEvent& event);
  void onOk(wxCommandEvent& event);
  int px(int width) const;
  const wxBitmap& startPicture(int side, int slot) const;
  wxString slotText(int slot) const;

  CDescriptor* target_;
  IPlayerExchange* doc_;
  CPlacementModel model_;
  CViewField* field_ = nullptr;
  wxChoice* mode_ = nullptr;
  // Side-major: side 1 slots 0..7, side 2, side 3.
  std::array<wxBitmap, 24> pictures_;
};
