/*
 * Sets up three resource dialogs that share one edit control id: a folder name, an item name that
 * is checked on OK, and a read-only-style path or info text. The folder dialog takes a null name
 * to mean a new folder. The item dialog keeps itself open until the name is accepted.
 */
#include "kvedit/treedlgs.h"

#include <wx/textctrl.h>

#include "editor/tools/tools.h"
#include "kvedit/resources.h"

namespace {

constexpr int kFolderDialog = 26053;
constexpr int kNameDialog = 26080;
constexpr int kPathDialog = 26131;
constexpr int kEdit = 26416;
constexpr int kNewFolderCaption = 27156;

// Returns null when the dialog has no control with that id, and textOf then gives an empty string.
wxTextCtrl* editOf(const wxWindow* dialog) {
  return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kEdit));
}

std::string textOf(const wxWindow* dialog) {
  wxTextCtrl* e = editOf(dialog);
  return e ? e->GetValue().utf8_string() : std::string();
}

}  // namespace

CFolderNameDlg::CFolderNameDlg(wxWindow* parent, const std::string* name) : new_(name == nullptr) {
  kvres::LoadDialog(this, parent, kFolderDialog);
  // A null name means a new folder. The caption changes and the box is left empty.
  if (new_) SetTitle(kvres::Text(kNewFolderCaption));
  else if (wxTextCtrl* e = edit()) e->ChangeValue(wxString::FromUTF8(*name));
}

wxTextCtrl* CFolderNameDlg::edit() const { return editOf(this); }
std::string CFolderNameDlg::Name() const { return textOf(this); }

CItemNameDlg::CItemNameDlg(wxWindow* parent, const std::string& name, const wxString& title,
                           bool sprite)
    : sprite_(sprite) {
  kvres::LoadDialog(this, parent, kNameDialog);
  SetTitle(title);
  if (wxTextCtrl* e = edit()) e->ChangeValue(wxString::FromUTF8(name));
  // OK is handled here instead of by the default handler, so a rejected name keeps the dialog
  // open.
  Bind(wxEVT_BUTTON, &CItemNameDlg::onOk, this, wxID_OK);
}

wxTextCtrl* CItemNameDlg::edit() const { return editOf(this); }
std::string CItemNameDlg::Name() const { return textOf(this); }

void CItemNameDlg::onOk(wxCommandEvent&) {
  // The check receives the sprite flag and the dialog's title along with the name.
  if (!ItemNameAccepted(Name(), sprite_, GetTitle().utf8_string())) return;
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

CPathInfoDlg::CPathInfoDlg(wxWindow* parent, const std::string& text, const wxString& caption) {
  kvres::LoadDialog(this, parent, kPathDialog);
  // An empty caption keeps the title from the dialog resource.
  if (!caption.empty()) SetTitle(caption);
  if (wxTextCtrl* e = editOf(this)) e->ChangeValue(wxString::FromUTF8(text));
}
