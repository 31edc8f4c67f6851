/*
 * Three modal dialogs, loaded from resource templates, write their choices back through references
 * the caller passes. CTestPlayerDlg lists the descriptor's human players and stores the chosen
 * slot. CTestRunDlg uses it with its own template and adds three radio boxes, whose selections its
 * takeValues copies into the caller's values. CGenerateDlg takes a player count and an option
 * level.
 */
#include "kvedit/dlg_testrun.h"

#include <wx/bmpcbox.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "editor/records/descriptor.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "kvedit/dlg_player.h"
#include "kvedit/dlg_sheet.h"
#include "kvedit/resources.h"

namespace {

constexpr int kTestRunDialog = 26087, kTestPlayerDialog = 27014, kGenerateDialog = 26074;
constexpr int kPlayerBox = 26429;
constexpr int kChoices[3] = {26435, 26439, 26485};
constexpr int kNoPlayer = 52;
// The slot value for no choice; the caller's testPlayer holds it after a refused OK.
constexpr int kNone = 255;
constexpr int kPlayersEdit = 26416, kPlayersSpin = 26402, kOption = 26461;
// The limit of the generate dialog's player count, for both the spin and the typed number.
constexpr int kMaxPlayers = 8;

// Null when the template lacks the control or it is no radio box; callers then skip that value.
wxRadioBox* radio(wxWindow* d, int id) { return dynamic_cast<wxRadioBox*>(d->FindWindow(id)); }

}  // namespace

CTestPlayerDlg::CTestPlayerDlg(wxWindow* parent, const CDescriptor& desc, int32_t& testPlayer)
    : CTestPlayerDlg(parent, kTestPlayerDialog, desc, testPlayer) {}

// The human players (kind 0) of the used slots, in slot order, with the preselected one chosen.
CTestPlayerDlg::CTestPlayerDlg(wxWindow* parent, int templateId, const CDescriptor& desc,
                               int32_t& testPlayer)
    : testPlayer_(testPlayer) {
  kvres::LoadDialog(this, parent, templateId);
  players_ = dynamic_cast<wxBitmapComboBox*>(FindWindow(kPlayerBox));
  // Without a player box, onOk finds no selection and refuses OK.
  if (players_ == nullptr) return;
  for (int slot = 0; slot < DESC_PLAYER_SLOTS; ++slot) {
    const PlayerDesc* p = desc.GetPlayer(slot);
    // Empty slots and players of any kind other than 0 are skipped. The slot number is stored as
    // the item's client data, so a selection maps back to its slot whatever was skipped.
    if (p == nullptr || p->Slot() == PLR_NONE || p->Kind() != 0) continue;
    const int at = players_->Append(PlayerText(p->Slot(), p->Side()),
                                    PlayerIcon(p->Side(), p->Slot()),
                                    reinterpret_cast<void*>(static_cast<intptr_t>(p->Slot())));
    if (p->Slot() == testPlayer_) players_->SetSelection(at);
  }
  Bind(wxEVT_BUTTON, &CTestPlayerDlg::onOk, this, wxID_OK);
}

void CTestPlayerDlg::onOk(wxCommandEvent&) {
  // This runs before the player check, so what it writes stays written even when the dialog then
  // stays open.
  takeValues();
  const int at = players_ ? players_->GetSelection() : wxNOT_FOUND;
  // With no selection the result is kNone, which the check below refuses.
  testPlayer_ = at == wxNOT_FOUND
                    ? kNone
                    : static_cast<int32_t>(reinterpret_cast<intptr_t>(players_->GetClientData(at)));
  if (testPlayer_ == kNone) {
    ReportError({kNoPlayer, 0, 0, nullptr, 0});
    return;
  }
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

CTestRunDlg::CTestRunDlg(wxWindow* parent, const CDescriptor& desc, int32_t& first,
                         int32_t& second, int32_t& third, int32_t& testPlayer)
    : CTestPlayerDlg(parent, kTestRunDialog, desc, testPlayer),
      first_(&first), second_(&second), third_(&third) {
  int32_t* values[3] = {first_, second_, third_};
  // A stored value is applied only when it indexes an existing button: 3 in a box of three buttons
  // leaves the template's choice.
  for (int i = 0; i < 3; ++i)
    if (wxRadioBox* r = radio(this, kChoices[i]))
      if (*values[i] >= 0 && static_cast<unsigned>(*values[i]) < r->GetCount())
        r->SetSelection(*values[i]);
}

void CTestRunDlg::takeValues() {
  int32_t* values[3] = {first_, second_, third_};
  for (int i = 0; i < 3; ++i)
    if (wxRadioBox* r = radio(this, kChoices[i])) *values[i] = r->GetSelection();
}

CGenerateDlg::CGenerateDlg(wxWindow* parent) {
  kvres::LoadDialog(this, parent, kGenerateDialog);
  auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kPlayersEdit));
  auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kPlayersSpin));
  auto* option = dynamic_cast<wxSlider*>(FindWindow(kOption));
  if (edit) edit->ChangeValue(wxString::Format("%d", players_));
  if (spin) {
    // The same range the OK check enforces, 0 to 8.
    spin->SetRange(0, kMaxPlayers);
    spin->SetValue(players_);
    // The spin steps the number in the edit.
    spin->Bind(wxEVT_SPIN, [edit](wxSpinEvent& e) {
      if (edit) edit->ChangeValue(wxString::Format("%d", e.GetPosition()));
    });
  }
  if (option) {
    option->SetRange(0, 2);
    option->SetValue(option_);
  }
  Bind(wxEVT_BUTTON, &CGenerateDlg::onOk, this, wxID_OK);
}

// The player count must be a number from 0 to 8; otherwise the message, and the dialog stays.
void CGenerateDlg::onOk(wxCommandEvent&) {
  auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kPlayersEdit));
  auto* option = dynamic_cast<wxSlider*>(FindWindow(kOption));
  // Surrounding blanks are stripped, so " 5 " reads as 5, while "9" or an empty edit gives the
  // ranged message.
  const wxString text = edit ? edit->GetValue().Strip(wxString::both) : wxString();
  long value = -1;
  if (!text.ToLong(&value) || value < 0 || value > kMaxPlayers) {
    EditorUi().Message(CmdNumberMessage(0, kMaxPlayers, true), Ui::Warning);
    if (edit) edit->SetFocus();
    return;
  }
  players_ = static_cast<int>(value);
  // Without a slider the former option_ stays.
  option_ = option ? option->GetValue() : option_;
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}
