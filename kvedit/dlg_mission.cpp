/*
 * Builds the mission properties sheet in code: a notebook with two pages loaded from resource
 * panels, and OK, Cancel and Apply buttons beneath it. The constructor loads the title and the
 * CDescriptor settings into the controls, and any control event on either page only enables Apply.
 * Apply reads the controls back into the descriptor and the title reference, marks the mission
 * modified and disables Apply again. OK runs Apply and then ends the dialog, and Cancel writes
 * nothing. Page 0 is the general page and page 1 the slider page, in the order they are added.
 */
#include "kvedit/dlg_mission.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "editor/doc/missiondoc.h"
#include "editor/records/descriptor.h"
#include "kvedit/resources.h"

namespace {

constexpr int kGeneralPage = 26021, kSliderPage = 26069;
constexpr int kCaption = 28021, kNoLimit = 28474;
constexpr int kTitle = 26442, kChoice = 26435, kLimit = 26429, kSized = 26475;
constexpr int kSliders[4] = {26461, 26462, 26463, 26464};
// The offered unit limits in list order; -1 is shown with the no-limit text and is stored as -1.
constexpr int32_t kLimits[] = {100, 150, 200, -1};
constexpr uint32_t kSizedBit = 0x200;
// Apply stores one of these whole values instead of toggling kSizedBit alone; the ticked value has
// bit 0x200 set and the unticked one does not, so reopening the sheet shows the same tick.
constexpr uint32_t kVersionTicked = 0x8f000205, kVersionUnticked = 0x8f000405;
constexpr size_t kTitleMax = 259;  // the stored title holds 260 characters with its end

// The check boxes and the descriptor's options they show.
struct OptionBox {
  int control;
  int (CDescriptor::*get)() const;
  void (CDescriptor::*set)(int);
};
const OptionBox kOptions[] = {{26458, &CDescriptor::OptionB, &CDescriptor::SetOptionB},
                              {26466, &CDescriptor::OptionC, &CDescriptor::SetOptionC},
                              {26467, &CDescriptor::OptionD, &CDescriptor::SetOptionD},
                              {26468, &CDescriptor::OptionA, &CDescriptor::SetOptionA}};

template <class T>
T* control(wxWindow* page, int id) {
  // Gives null when the page lacks the id or the window is of another type; every use checks the
  // result, so a missing control is simply skipped.
  return dynamic_cast<T*>(page->FindWindow(id));
}

}  // namespace

CMissionSheet::CMissionSheet(wxWindow* parent, IMission* mission, std::string& title)
    : wxDialog(parent, wxID_ANY, kvres::Text(kCaption)), mission_(mission), title_(title) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  book_ = new wxNotebook(this, wxID_ANY);
  sizer->Add(book_, 1, wxEXPAND | wxALL, 8);
  const CDescriptor& desc = *mission_->Descriptor();

  auto* general = new wxPanel;
  wxXmlResource::Get()->LoadPanel(general, book_, wxString::FromUTF8(kvres::DialogName(kGeneralPage)));
  book_->AddPage(general, kvres::Text(kGeneralPage));
  if (auto* e = control<wxTextCtrl>(general, kTitle)) {
    e->SetMaxLength(kTitleMax);
    e->ChangeValue(wxString::FromUTF8(title_));
  }
  if (auto* r = control<wxRadioBox>(general, kChoice))
    if (static_cast<unsigned>(desc.ChoiceIndex()) < r->GetCount()) r->SetSelection(desc.ChoiceIndex());
  for (const OptionBox& o : kOptions)
    if (auto* c = control<wxCheckBox>(general, o.control)) c->SetValue((desc.*o.get)() != 0);
  if (auto* c = control<wxCheckBox>(general, kSized)) c->SetValue((desc.Version() & kSizedBit) != 0);
  if (auto* c = control<wxChoice>(general, kLimit)) {
    int at = 0;
    for (int i = 0; i < 4; ++i) {
      c->Append(kLimits[i] < 0 ? kvres::Text(kNoLimit) : wxString::Format("%u", kLimits[i]));
      // Matching is exact: a stored limit of 150 selects index 1.
      if (kLimits[i] == desc.UnitLimit()) at = i;
    }
    c->SetSelection(at);  // a limit not offered shows the first
  }

  auto* sliders = new wxPanel;
  wxXmlResource::Get()->LoadPanel(sliders, book_, wxString::FromUTF8(kvres::DialogName(kSliderPage)));
  book_->AddPage(sliders, kvres::Text(kSliderPage));
  for (int i = 0; i < 4; ++i)
    if (auto* s = control<wxSlider>(sliders, kSliders[i])) {
      // Every slider takes a value from 0 to 2.
      s->SetRange(0, 2);
      s->SetValue(desc.Slider(i));
    }

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto add = [&](int id, const wxString& label) {
    auto* b = new wxButton(this, id, label);
    buttons->Add(b, 0, wxLEFT, 6);
    return b;
  };
  add(wxID_OK, "OK")->SetDefault();
  add(wxID_CANCEL, "Cancel");
  // Apply starts disabled because the controls still match the descriptor.
  add(wxID_APPLY, "&Apply")->Disable();
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(sizer);

  // Any change of a control enables Apply.
  for (wxWindow* page : {static_cast<wxWindow*>(general), static_cast<wxWindow*>(sliders)}) {
    // Command events from the controls propagate to their page, so one binding per event type
    // covers every control on it; the fills above use ChangeValue or come before these bindings.
    page->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { changed(); });
    page->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { changed(); });
    page->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { changed(); });
    page->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { changed(); });
    page->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { changed(); });
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Apply(); }, wxID_APPLY);
  // OK applies even while Apply is disabled, so it writes the controls whether or not anything
  // changed.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    Apply();
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
  }, wxID_OK);
}

wxWindow* CMissionSheet::Page(int index) const { return book_->GetPage(static_cast<size_t>(index)); }

void CMissionSheet::changed() {
  if (wxWindow* apply = FindWindow(wxID_APPLY)) apply->Enable();
}

void CMissionSheet::Apply() {
  CDescriptor& desc = *mission_->Descriptor();
  wxWindow* general = Page(0);
  if (auto* c = control<wxChoice>(general, kLimit))
    if (c->GetSelection() >= 0) desc.SetUnitLimit(kLimits[c->GetSelection()]);
  if (auto* e = control<wxTextCtrl>(general, kTitle)) title_ = e->GetValue().utf8_string();
  if (auto* r = control<wxRadioBox>(general, kChoice)) desc.SetChoiceIndex(r->GetSelection());
  for (const OptionBox& o : kOptions)
    if (auto* c = control<wxCheckBox>(general, o.control)) (desc.*o.set)(c->GetValue() ? 1 : 0);
  if (auto* c = control<wxCheckBox>(general, kSized))
    desc.SetVersion(c->GetValue() ? kVersionTicked : kVersionUnticked);
  for (int i = 0; i < 4; ++i)
    if (auto* s = control<wxSlider>(Page(1), kSliders[i])) desc.SetSlider(i, s->GetValue());
  // The mission is marked modified on every Apply, even when no control changed.
  mission_->SetModifiedFlag(true);
  if (wxWindow* apply = FindWindow(wxID_APPLY)) apply->Disable();
}
