// Message boxes of the sound tool.
#include "kvsound/kvsmsg.h"

#include <wx/generic/msgdlgg.h>
#include <wx/settings.h>

#include "kvsound/kvsres.h"
#include "lib/exc/exc.h"
#include "platform/strtable.h"

enum : int { KVS_CAPTION = 30002, KVS_FAILURE = 30100, KVS_ERROR_CODE = 30101 };

namespace {

// A message box at least as wide as its caption: a short text would otherwise make a box whose
// title bar cuts the caption off.
class CaptionedBox : public wxGenericMessageDialog {
 public:
  using wxGenericMessageDialog::wxGenericMessageDialog;
  int ShowModal() override {
    DoCreateMsgdialog();
    const wxSize wanted(CaptionWidth(this, GetTitle()), -1);
    if (GetSize().x < wanted.x) {
      SetMinSize(wanted);
      SetSize(wanted.x, GetSize().y);
      if (HasFlag(wxCENTRE)) Centre();
    }
    return wxMessageDialogBase::ShowModal();
  }
};

int box(wxWindow* parent, const wxString& text, const wxString& caption, long style) {
  CaptionedBox dialog(parent, text, caption, style);
  switch (dialog.ShowModal()) {
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    case wxID_CANCEL: return wxCANCEL;
    default: return wxOK;
  }
}

}  // namespace

int CaptionWidth(wxWindow* window, const wxString& caption) {
  // The title bar's font is a bold one; room is left for its icon and its three buttons.
  const wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
  int width = 0, height = 0;
  window->GetTextExtent(caption, &width, &height, nullptr, nullptr, &bold);
  return width + 160;
}

int kvsMessage(wxWindow* parent, const wxString& text, long buttons) {
  return box(parent, text, kvsText(KVS_CAPTION), buttons | wxICON_INFORMATION | wxCENTRE);
}

int kvsMessage(wxWindow* parent, int textId, long buttons) {
  return kvsMessage(parent, kvsText(textId), buttons);
}

void kvsErrorBox(const std::string& text) {
  box(nullptr, kvsWx(text), "Error", wxOK | wxICON_INFORMATION | wxCENTRE);
}

std::string kvsFailureText(int code) {
  std::string text = excErrorText(code);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? kv::stringFormat(KVS_ERROR_CODE, code) : text;
}

void kvsFailureBox(wxWindow* parent, const std::string& what, int code) {
  kvsMessage(parent, kvsWx(kv::stringFormat(KVS_FAILURE, what.c_str(), kvsFailureText(code).c_str())));
}
