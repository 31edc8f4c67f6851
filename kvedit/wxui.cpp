#include "kvedit/wxui.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include <filesystem>
#include <system_error>

#include "kvedit/controls.h"
#include "kvedit/resources.h"
#include "kvedit/splash.h"
#include "platform/path.h"

namespace {

constexpr int kErrorCaption = 28243;

long iconStyle(Ui::Icon icon) {
  switch (icon) {
    case Ui::Warning: return wxICON_WARNING;
    case Ui::Error: return wxICON_ERROR;
    case Ui::Question: return wxICON_QUESTION;
    default: return wxICON_INFORMATION;
  }
}

wxString caption(long style) {
  wxString text = (style & wxICON_ERROR) ? kvres::Text(kErrorCaption) : wxString();
  return text.empty() ? wxString("KvEdit") : text;
}

int box(const std::string& text, long style) {
  CSplashWindow::HideSplash();
  wxMessageDialog dialog(BoxOwner(), wxString::FromUTF8(text), caption(style), style);
  return dialog.ShowModal();
}

}  // namespace

wxWindow* BoxOwner() {
  wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  return top && top->IsShown() ? top : nullptr;
}

void WxUi::Message(const std::string& text, Icon icon) { box(text, wxOK | iconStyle(icon)); }

Ui::Answer WxUi::YesNo(const std::string& text) {
  return box(text, wxYES_NO | wxICON_QUESTION) == wxID_YES ? Yes : No;
}

Ui::Answer WxUi::YesNoCancel(const std::string& text) {
  switch (box(text, wxYES_NO | wxCANCEL | wxICON_QUESTION)) {
    case wxID_YES: return Yes;
    case wxID_NO: return No;
    default: return Cancel;
  }
}

Ui::Answer WxUi::OkCancel(const std::string& text) {
  return box(text, wxOK | wxCANCEL | wxICON_QUESTION) == wxID_OK ? Ok : Cancel;
}

std::string WxUi::ChooseFile(bool save, const std::string& title, const std::string& filter,
                             const std::string& initialPath) {
  CSplashWindow::HideSplash();
  // A folder opens the dialog in it without a name; a file's path (a name given before) in its
  // folder with that name. The name is given once the dialog stands: given to its constructor it
  // would take the pattern of the first filter as its extension.
  std::string found;
  std::error_code ec;
  const bool folder = kv::pathResolve(initialPath, found) == kv::PATH_OK &&
                      std::filesystem::is_directory(found, ec);
  const std::string start =
      folder ? initialPath : wxFileName(wxString::FromUTF8(initialPath)).GetPath().utf8_string();
  CEditorFileDlg dialog(!save, start, filter, BoxOwner(), false);
  if (!title.empty()) dialog.SetTitle(wxString::FromUTF8(title));
  return dialog.ShowAgain(folder ? std::string() : initialPath);
}
