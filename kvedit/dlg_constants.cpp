/*
 * Builds the panel that edits an AI object's constants: kind 3 (PlrData) gets name, short name,
 * side and flag controls; kind 4 (BossData) only a name. Create loads the panel from the
 * resources, finds its controls and binds their change events. Fill copies an object into the
 * controls with filling_ set, so onChange stays quiet. SaveToObject checks the lengths and writes
 * back; when a text is too long it shows a message, focuses the box and returns false.
 */
#include "kvedit/dlg_constants.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "ai/ai_obj.h"
#include "editor/records/descriptor.h"
#include "editor/seams/ui.h"
#include "editor/tools/aidfn.h"
#include "editor/tools/tools.h"
#include "kvedit/resources.h"

namespace {

enum : int {
  kStrategyForm = 26033,
  kArbiterForm = 27013,
  kName = 26442,
  kShortName = 26443,
  kSide = 26444,
  kFlag = 26445,
  kUsedSide = 28458,
  kTooLong = 61715,
  kSidesSection = 2,
};
constexpr int kNameMax = 63;
constexpr int kShortNameMax = 11;

// Controls are found by window name, the decimal id as text, such as "26442" for the name box.
template <class T>
T* Control(wxWindow* form, int id) {
  return dynamic_cast<T*>(form->FindWindow(wxString::Format("%d", id)));
}

// The field's text, or false after the message when it does not fit.
bool Checked(wxTextCtrl* box, int max, std::string* out) {
  *out = box->GetValue().utf8_string();
  // The length is counted in UTF-8 bytes: 40 two-byte letters make 80 and exceed 63.
  if (static_cast<int>(out->size()) <= max) return true;
  box->SetFocus();
  EditorUi().Message(kvres::Format(kTooLong, max).utf8_string(), Ui::Warning);
  return false;
}

}  // namespace

// A name box holds no more letters than its field: a longer text (typed or pasted) is cut.
void CAiConstForm::LimitText(CAiConstForm* form, wxTextCtrl* box, int max) {
  // ChangeValue sends no text event, so the cut does not re-enter this handler.
  box->Bind(wxEVT_TEXT, [form, box, max](wxCommandEvent&) {
    const wxString text = box->GetValue();
    if (static_cast<int>(text.length()) > max) {
      box->ChangeValue(text.Left(max));
      box->SetInsertionPointEnd();
    }
    form->changed();
  });
}

CAiConstForm* CAiConstForm::Create(wxWindow* parent, int kind) {
  // Kinds other than 3 and 4 get no form.
  if (kind != 3 && kind != 4) return nullptr;
  auto* form = new CAiConstForm;
  const std::string name = kvres::DialogName(kind == 3 ? kStrategyForm : kArbiterForm);
  if (!wxXmlResource::Get()->LoadPanel(form, parent, name)) {
    // The load failed, so the panel never became a window and a plain delete frees it.
    delete form;
    return nullptr;
  }
  form->kind_ = kind;
  form->name_ = Control<wxTextCtrl>(form, kName);
  if (kind == 3) {
    form->shortName_ = Control<wxTextCtrl>(form, kShortName);
    form->side_ = Control<wxChoice>(form, kSide);
    form->flag_ = Control<wxCheckBox>(form, kFlag);
  }
  if (form->name_ == nullptr || (kind == 3 && (form->shortName_ == nullptr ||
                                               form->side_ == nullptr || form->flag_ == nullptr))) {
    // After a successful load the panel is a window of its parent, so Destroy removes it.
    form->Destroy();
    return nullptr;
  }
  LimitText(form, form->name_, kNameMax);
  if (kind == 3) {
    LimitText(form, form->shortName_, kShortNameMax);
    form->side_->Bind(wxEVT_CHOICE, [form](wxCommandEvent&) { form->changed(); });
    form->flag_->Bind(wxEVT_CHECKBOX, [form](wxCommandEvent&) { form->changed(); });
  }
  return form;
}

void CAiConstForm::changed() {
  if (!filling_ && onChange) onChange();
}

void CAiConstForm::Fill(const void* object, const CDescriptor* desc, const std::string& mainPath) {
  if (object == nullptr) return;
  filling_ = true;
  if (kind_ == 4) {
    name_->ChangeValue(wxString::FromUTF8(static_cast<const BossData*>(object)->name()));
    filling_ = false;
    return;
  }
  const auto* strategy = static_cast<const PlrData*>(object);
  name_->ChangeValue(wxString::FromUTF8(strategy->name()));
  shortName_->ChangeValue(wxString::FromUTF8(strategy->shortName()));
  flag_->SetValue(strategy->flagByte() != 0);
  side_->Clear();
  const std::vector<AiDfnEntry> sides =
      LoadAiScriptDfn(kSidesSection, mainPath).value_or(std::vector<AiDfnEntry>());
  for (const AiDfnEntry& e : sides) {
    wxString text = wxString::FromUTF8(e.name);
    // A side that already has a player in the descriptor is shown with the kUsedSide text but can
    // still be chosen.
    if (desc != nullptr && desc->GetPlayer(e.value) != nullptr)
      text = kvres::Format(kUsedSide, static_cast<const char*>(e.name.c_str()));
    // Each entry keeps its side value as client data, which SaveToObject reads back.
    side_->Append(text, reinterpret_cast<void*>(static_cast<intptr_t>(e.value)));
  }
  // A side value that is not found (negative index) selects the first entry.
  if (!sides.empty()) side_->SetSelection(std::max(0, FindDfnIndex(sides, strategy->sideValue())));
  filling_ = false;
}

bool CAiConstForm::SaveToObject(void* object) {
  if (object == nullptr) return true;
  std::string name, shortName;
  // Both lengths are checked before anything is written, so a refused save leaves the object
  // unchanged.
  if (!Checked(name_, kNameMax, &name)) return false;
  if (kind_ == 4) {
    static_cast<BossData*>(object)->SetName(name);
    return true;
  }
  if (!Checked(shortName_, kShortNameMax, &shortName)) return false;
  auto* strategy = static_cast<PlrData*>(object);
  strategy->SetShortName(shortName);
  strategy->SetName(name);
  strategy->SetFlagByte(flag_->GetValue() ? 1 : 0);
  // With no selection, the stored side value is kept.
  if (const int at = side_->GetSelection(); at != wxNOT_FOUND)
    strategy->SetSideValue(
        static_cast<int32_t>(reinterpret_cast<intptr_t>(side_->GetClientData(at))));
  return true;
}
