// Message boxes of the sound tool.
#include "kvsound/kvsmsg.h"

#include "kvsound/kvsres.h"
#include "lib/exc/exc.h"
#include "platform/strtable.h"

enum : int { KVS_CAPTION = 30002, KVS_FAILURE = 30100, KVS_ERROR_CODE = 30101 };

int kvsMessage(wxWindow* parent, const wxString& text, long buttons) {
  return wxMessageBox(text, kvsText(KVS_CAPTION), buttons | wxICON_INFORMATION | wxCENTRE, parent);
}

int kvsMessage(wxWindow* parent, int textId, long buttons) {
  return kvsMessage(parent, kvsText(textId), buttons);
}

void kvsErrorBox(const std::string& text) {
  wxMessageBox(kvsWx(text), "Error", wxOK | wxICON_INFORMATION | wxCENTRE);
}

std::string kvsFailureText(int code) {
  std::string text = excErrorText(code);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? kv::stringFormat(KVS_ERROR_CODE, code) : text;
}

void kvsFailureBox(wxWindow* parent, const std::string& what, int code) {
  kvsMessage(parent, kvsWx(kv::stringFormat(KVS_FAILURE, what.c_str(), kvsFailureText(code).c_str())));
}
