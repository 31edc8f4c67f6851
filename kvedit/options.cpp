/*
 * Copies six check boxes to and from the dialog's state through one table of control ids in each
 * direction: the reopen option of the copied configuration and the five bar flags.
 */
#include "kvedit/options.h"

#include <wx/checkbox.h>

#include "kvedit/ids.h"
#include "kvedit/resources.h"

namespace {

// The check box with that id among the dialog's windows. Null when the loaded template lacks it or
// it is another kind of control, and then both transfers skip that entry.
wxCheckBox* box(wxWindow* dialog, int id) {
  return dynamic_cast<wxCheckBox*>(dialog->FindWindow(id));
}

}  // namespace

COptionsDlg::COptionsDlg(wxWindow* parent, const AppConfig& config_) : config(config_) {
  kvres::LoadDialog(this, parent, kvid::kOptionsDialog);
}

bool COptionsDlg::TransferDataToWindow() {
  const std::pair<int, int> boxes[] = {
      {kvid::kOptReopen, config.ReopenLast}, {kvid::kOptToolBar, toolBar},
      {kvid::kOptTreeBar, treeBar},          {kvid::kOptDocSelect, docSelect},
      {kvid::kOptLevelBar, levelBar},        {kvid::kOptStatusBar, statusBar}};
  // Any nonzero flag checks its box.
  for (const auto& [id, value] : boxes)
    if (wxCheckBox* b = box(this, id)) b->SetValue(value != 0);
  return true;
}

bool COptionsDlg::TransferDataFromWindow() {
  const std::pair<int, int*> boxes[] = {
      {kvid::kOptReopen, &config.ReopenLast}, {kvid::kOptToolBar, &toolBar},
      {kvid::kOptTreeBar, &treeBar},          {kvid::kOptDocSelect, &docSelect},
      {kvid::kOptLevelBar, &levelBar},        {kvid::kOptStatusBar, &statusBar}};
  // On the way back a checked box stores exactly 1 and an unchecked one 0, whatever the field held
  // before.
  for (const auto& [id, value] : boxes)
    if (wxCheckBox* b = box(this, id)) *value = b->GetValue() ? 1 : 0;
  return true;
}
