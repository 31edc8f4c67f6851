// The constants form above an AI item's script: a strategy's (template 26033) enemy side, short
// name, name and flag; an arbiter's (27013) name. Filled from the object, copied back into it
// when the item is saved.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <string>

class CDescriptor;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class CAiConstForm : public wxPanel {
 public:
  // The form of kind 3 (strategy) or 4 (arbiter); null for another kind or without its template.
  static CAiConstForm* Create(wxWindow* parent, int kind);

  // Fills the fields from the object (PlrData for a strategy, BossData for the arbiter). For a
  // strategy the sides come from the AI definitions of the game in `mainPath`; with a mission's
  // descriptor, a side whose player slot is used is marked so.
  void Fill(const void* object, const CDescriptor* desc, const std::string& mainPath);
  // Copies the fields into the object: false, with the message shown and nothing copied, when a
  // name is longer than its field.
  bool SaveToObject(void* object);

  // Called when the user edits a field (not while the form is filled).
  std::function<void()> onChange;

  int Kind() const { return kind_; }
  wxTextCtrl* NameBox() const { return name_; }
  wxTextCtrl* ShortNameBox() const { return shortName_; }
  wxChoice* SideBox() const { return side_; }
  wxCheckBox* FlagBox() const { return flag_; }

 private:
  CAiConstForm() = default;
  static void LimitText(CAiConstForm* form, wxTextCtrl* box, int max);
  void changed();
  int kind_ = 0;
  bool filling_ = false;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* shortName_ = nullptr;
  wxChoice* side_ = nullptr;
  wxCheckBox* flag_ = nullptr;
};
