// The player dialog (26007): the side, slot, kind and computer strategy of a new or an existing
// player. The mission document reads the values after OK and applies them.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include <string>

class IMission;
class wxBitmapComboBox;
class wxChoice;

// The editor's icon of a player (by side and slot); invalid without the icon list.
wxBitmap PlayerIcon(int side, int slot);
// "Player <slot>: <side's name>" (no name for a side outside 1..3).
wxString PlayerText(int slot, int side);

class CPlayerDlg : public wxDialog {
 public:
  // slot 255 (or side 0): a new player.
  CPlayerDlg(wxWindow* parent, int slot, int side, IMission* mission);

  bool IsNew() const { return new_; }
  int Side() const { return side_; }
  int Slot() const { return slot_; }
  int OpeningSlot() const { return opening_; }
  int Kind() const { return kind_; }
  // Empty for kind 0.
  const std::string& Name() const { return name_; }

  wxBitmapComboBox* Slots() const { return slots_; }

 private:
  void fillSlots(int side);
  void onOk(wxCommandEvent& event);

  IMission* mission_;
  int slot_, opening_, side_;
  bool new_;
  int kind_ = 1;
  std::string name_;
  wxBitmapComboBox* slots_ = nullptr;
  wxChoice *kinds_ = nullptr, *strategies_ = nullptr, *sides_ = nullptr;
};
