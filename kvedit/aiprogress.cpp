/*
 * Shows the progress box of a compile. Begin builds and shows it with every other window disabled,
 * each Step updates its labels and lets pending events run, and End, also run on destruction,
 * takes it down. Cancel and the close box only set the break flag that Step returns.
 */
#include "kvedit/aiprogress.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include "kvedit/resources.h"
#include "kvedit/wxui.h"

namespace {

constexpr int kDialog = 26046;
constexpr int kName = 26452;
constexpr int kFile = 26453;
constexpr int kNumber = 26587;
constexpr int kSteps = 26588;

// Only a static text is changed, and only when its label differs, so a label that stays the same
// is not set again on each step.
void SetText(wxWindow* dialog, int id, const wxString& text) {
  if (auto* t = dynamic_cast<wxStaticText*>(dialog->FindWindow(id)); t && t->GetLabel() != text)
    t->SetLabel(text);
}

}  // namespace

CAiProgressDlg::~CAiProgressDlg() { End(); }

void CAiProgressDlg::Begin(const std::string& name) {
  End();
  steps_ = 0;
  break_ = false;
  dialog_ = new wxDialog;
  // When the dialog cannot be loaded it is dropped; Step then returns false at once, so no break
  // is ever reported.
  if (!kvres::LoadDialog(dialog_, BoxOwner(), kDialog)) {
    delete dialog_;
    dialog_ = nullptr;
    return;
  }
  SetText(dialog_, kName, wxString::FromUTF8(name));
  dialog_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { break_ = true; }, wxID_CANCEL);
  // A close box is a Cancel too; the dialog goes only at the end of the compile.
  dialog_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    break_ = true;
    e.Veto();
  });
  dialog_->Show();
  disabler_ = std::make_unique<wxWindowDisabler>(dialog_);
}

bool CAiProgressDlg::Step(std::string_view file, uint32_t number, uint32_t) {
  if (dialog_ == nullptr) return false;
  if (!file.empty()) SetText(dialog_, kFile, wxString::FromUTF8(file.data(), file.size()));
  ++steps_;
  SetText(dialog_, kSteps, wxString::Format("%u", steps_));
  SetText(dialog_, kNumber, wxString::Format("%u", number));
  if (break_) return true;
  // Only the dialog takes input meanwhile: the other windows are disabled.
  if (wxTheApp != nullptr) wxTheApp->Yield(true);
  return break_;
}

void CAiProgressDlg::End() {
  disabler_.reset();
  if (dialog_ != nullptr) {
    dialog_->Destroy();
    dialog_ = nullptr;
  }
}

CAiProgressDlg& AppAiProgress() {
  static CAiProgressDlg progress;
  return progress;
}
