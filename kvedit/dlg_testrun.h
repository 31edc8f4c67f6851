// The test-run dialogs (26087 with its three choices and the player, 27014 the player only) and
// the generation dialog (26074). They edit the values they are given by reference; the mission
// document keeps them between runs.
#pragma once

#include <wx/dialog.h>

#include <cstdint>

class CDescriptor;
class wxBitmapComboBox;
class wxSlider;
class wxTextCtrl;

class CTestPlayerDlg : public wxDialog {
 public:
  // `testPlayer`: the slot preselected, and after OK the slot chosen.
  CTestPlayerDlg(wxWindow* parent, const CDescriptor& desc, int32_t& testPlayer);
  wxBitmapComboBox* Players() const { return players_; }

 protected:
  CTestPlayerDlg(wxWindow* parent, int templateId, const CDescriptor& desc, int32_t& testPlayer);
  // Takes the dialog's other values; called by OK before the player is checked.
  virtual void takeValues() {}

 private:
  void onOk(wxCommandEvent& event);
  int32_t& testPlayer_;
  wxBitmapComboBox* players_ = nullptr;
};

class CTestRunDlg : public CTestPlayerDlg {
 public:
  // The three choices are radio positions.
  CTestRunDlg(wxWindow* parent, const CDescriptor& desc, int32_t& first, int32_t& second,
              int32_t& third, int32_t& testPlayer);

 private:
  void takeValues() override;
  int32_t *first_, *second_, *third_;
};

class CGenerateDlg : public wxDialog {
 public:
  CGenerateDlg(wxWindow* parent);
  // After OK: the players (0..8) and the generator's option (0..2).
  int Players() const { return players_; }
  int Option() const { return option_; }

 private:
  void onOk(wxCommandEvent& event);
  int players_ = 0, option_ = 1;
};
