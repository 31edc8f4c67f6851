/*
 * Edits one fixed-size command record through a dialog of pages. CCmdSheet owns the working bytes
 * cmd_, and each CCmdPage ties controls to byte offsets through CmdField entries. Open fills the
 * controls from the bytes; Write stores them back only when every number reads. The first page
 * holds time and kind, and the kind picks a lines page and a kind page that showKindPage places
 * after it. A new command runs as a wizard with Back, Next and Finish; an existing one runs as a
 * tabbed notebook with OK and Apply. CTaskSheet builds all its pages once, hidden, and maps the
 * task kinds onto them.
 */
#include "kvedit/dlg_sheet.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstring>

#include "editor/doc/media.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/missiontexts.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "kvedit/resources.h"
#include "lib/tbl/sarr.h"
#include "platform/bytes.h"

namespace {

// Caption, format and message text ids. kMissingSound and kMissingPicture are the error numbers
// CNamePage reports for a stored name its box does not offer.
constexpr int kNewCaption = 28096;
constexpr int kEditCaption = 28097;
constexpr int kColourFormat = 28098;
constexpr int kLinesTitle = 28127;
constexpr int kNumberText = 61712;
constexpr int kRangeText = 61713;
constexpr int kMissingSound = 46;
constexpr int kMissingPicture = 58;

// The controls every page shares.
constexpr int kTime = 26479, kKind = 26481, kBox1 = 26429, kBox2 = 26430, kPreview = 26505;
constexpr int kCheck1 = 26466, kCheck2 = 26458, kCheck3 = 26465;
// The first page's four colour boxes; box i is stored in the byte at TC_COLOURS + i.
constexpr int kColourBoxes[4] = {26480, 26432, 26436, 26438};

// Media types of the media manager's lists.
constexpr int kPictures = 1, kSounds = 2;

wxString decimal(int64_t v) { return wxString::Format("%lld", static_cast<long long>(v)); }

// A one-byte field reads as 0 to 255, and any other width reads four bytes. Four 0xFF bytes read
// as -1 when Signed and as 4294967295 otherwise.
int64_t getField(const uint8_t* cmd, const CmdField& f) {
  switch (f.width) {
    case 1: return cmd[f.offset];
    default:
      return f.type == CmdField::Signed ? int64_t{kv::getI32(cmd + f.offset)}
                                        : int64_t{kv::getU32(cmd + f.offset)};
  }
}

// Four-byte fields are stored through uint32_t: -1 goes in as four 0xFF bytes and reads back as -1
// from a Signed field.
void putField(uint8_t* cmd, const CmdField& f, int64_t v) {
  if (f.width == 1) cmd[f.offset] = static_cast<uint8_t>(v);
  else kv::putU32(cmd + f.offset, static_cast<uint32_t>(v));
}

void putName(uint8_t* cmd, size_t at, const wxString& name) { CmdPutName(cmd, at, name); }
std::string getName(const uint8_t* cmd, size_t at) { return CmdGetName(cmd, at); }

// Entries follow the table's order, so a box position is the table index that keyAt and
// CmdChoiceFind use.
void fillTable(wxChoice* box, const CmdChoices& table) {
  box->Clear();
  for (const CmdChoice& c : table) box->Append(kvres::Text(c.text));
}

// A stored key of 0 selects the first entry (unless 0 is itself a key); an unknown key none.
void selectKey(wxChoice* box, const CmdChoices& table, int key) {
  // With kTaskActions (keys 1 to 3), a stored 0 selects position 0 and a stored 7 selects nothing.
  // With kTaskButtons, key 0 is found directly at position 0.
  int at = CmdChoiceFind(table, key);
  if (at < 0 && key == 0) at = 0;
  box->SetSelection(at < 0 ? wxNOT_FOUND : at);
}

int keyAt(const wxChoice* box, const CmdChoices& table) {
  // No selection, or a position past the table, gives key 0.
  const int at = box->GetSelection();
  return at >= 0 && static_cast<size_t>(at) < table.size() ? table[at].key : 0;
}

// A `from` above `to` leaves the box empty, as numbers(box, 0, -1) does for an empty text list.
void numbers(wxChoice* box, int from, int to) {
  box->Clear();
  for (int i = from; i <= to; ++i) box->Append(decimal(i));
}

const SArr* textList(IMission* m) { return m ? m->Texts()->TextList() : nullptr; }

// Selects the entry named `name` (exact, without regard to case); a missing non-empty name shows
// the error with the name and selects the first entry. True when it was missing.
bool selectName(wxChoice* box, const std::string& name, int error) {
  // The comparison ignores case, so a stored name in other case matches, and Write then stores the
  // entry's own spelling.
  for (unsigned i = 0; i < box->GetCount(); ++i)
    if (box->GetString(i).IsSameAs(wxString::FromUTF8(name), false)) {
      box->SetSelection(static_cast<int>(i));
      return false;
    }
  if (!name.empty()) ReportError({error, 0, 0, name.c_str(), 0});
  box->SetSelection(box->GetCount() > 0 ? 0 : wxNOT_FOUND);
  return !name.empty();
}

}  // namespace

const CmdChoices kTaskKinds = {{1, 28099}, {2, 28100}, {3, 28101}, {4, 28102}, {5, 28103},
                               {6, 28104}, {7, 28105}, {8, 28106}, {9, 28107}};
const CmdChoices kTaskActions = {{1, 28116}, {2, 28117}, {3, 28118}};
const CmdChoices kTaskButtons = {{0, 28112}, {1, 28113}, {2, 28114}, {3, 28115}, {4, 28479}};
const CmdChoices kTaskAniModes = {{0, 28141}, {1, 28142}, {2, 28143}};

// A name field through the commands' own name rule (31 characters and a NUL, zero filled).
void CmdPutName(uint8_t* cmd, size_t at, const wxString& name) {
  // All CMD_NAME_FIELD bytes are copied from the field object, so the bytes after the name are
  // overwritten too.
  CmdBytes<CMD_NAME_FIELD> field;
  field.setText(0, name.utf8_string());
  std::memcpy(cmd + at, field.b, CMD_NAME_FIELD);
}

// Copies the CMD_NAME_FIELD bytes at `at` into a field object and returns its text.
std::string CmdGetName(const uint8_t* cmd, size_t at) {
  CmdBytes<CMD_NAME_FIELD> field;
  std::memcpy(field.b, cmd + at, CMD_NAME_FIELD);
  return field.text(0);
}

int CmdChoiceFind(const CmdChoices& table, int key) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].key == key) return static_cast<int>(i);
  return -1;
}

// An unranged field gets the plain number message; a ranged one gets the message with both bounds.
std::string CmdNumberMessage(int64_t low, int64_t high, bool ranged) {
  if (!ranged) return kvres::Text(kNumberText).utf8_string();
  return kvres::Format(kRangeText, static_cast<long long>(low), static_cast<long long>(high))
      .utf8_string();
}

// ---- Pages ----

CCmdPage::CCmdPage(CCmdSheet* sheet, int templateId, std::vector<CmdField> fields)
    : sheet_(sheet), fields_(std::move(fields)), template_(templateId) {}

wxChoice* CCmdPage::Choice(int id) const { return dynamic_cast<wxChoice*>(FindWindow(id)); }

// Stores the flag, then lets the sheet recount Apply and the wizard buttons.
void CCmdPage::SetModified(bool modified) {
  modified_ = modified;
  sheet_->PageChanged();
}

// Missing controls, and controls of another class, are skipped. A Choice field's key is the single
// byte at its offset.
void CCmdPage::Open(const uint8_t* cmd) {
  for (const CmdField& f : fields_) {
    wxWindow* w = FindWindow(f.control);
    if (w == nullptr) continue;
    switch (f.type) {
      case CmdField::Unsigned:
      case CmdField::Signed:
        if (auto* e = dynamic_cast<wxTextCtrl*>(w)) e->ChangeValue(decimal(getField(cmd, f)));
        break;
      case CmdField::Flag:
        if (auto* c = dynamic_cast<wxCheckBox*>(w)) c->SetValue(cmd[f.offset] != 0);
        break;
      case CmdField::Choice:
        if (auto* c = dynamic_cast<wxChoice*>(w)) {
          fillTable(c, *f.table);
          selectKey(c, *f.table, cmd[f.offset]);
        }
        break;
    }
  }
}

bool CCmdPage::readNumber(const CmdField& f, int64_t* value) {
  auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(f.control));
  if (e == nullptr) return false;
  const std::string text = e->GetValue().Strip(wxString::both).utf8_string();
  // A field counts as ranged when either bound differs from INT32_MIN or INT32_MAX. An unranged
  // Unsigned field accepts 0 to UINT32_MAX; an unranged Signed field accepts the int32 range.
  const bool ranged = f.low != INT32_MIN || f.high != INT32_MAX;
  const int64_t low = f.type == CmdField::Unsigned && !ranged ? 0 : f.low;
  const int64_t high = f.type == CmdField::Unsigned && !ranged ? UINT32_MAX : f.high;
  size_t used = 0;
  long long v = 0;
  bool ok = !text.empty();
  if (ok) {
    try {
      v = std::stoll(text, &used, 10);
    } catch (...) {
      ok = false;
    }
  }
  // stoll must use the whole trimmed text: for "12a" it stops after 2 of 3 characters, and the
  // number is refused.
  ok = ok && used == text.size();
  if (ok && v >= low && v <= high) {
    *value = v;
    return true;
  }
  // The bounds are shown only for a ranged field whose text parsed: "20000" in a 0 to 10000 field
  // names the range, while "abc" gets the plain message. Focus then returns to the control with
  // its text selected.
  EditorUi().Message(CmdNumberMessage(low, high, ok && ranged), Ui::Warning);
  e->SetFocus();
  e->SelectAll();
  return false;
}

// Every field is read first and written only after all have read, so a refused number leaves cmd
// untouched.
bool CCmdPage::Write(uint8_t* cmd) {
  std::vector<std::pair<const CmdField*, int64_t>> values;
  for (const CmdField& f : fields_) {
    wxWindow* w = FindWindow(f.control);
    if (w == nullptr) continue;
    int64_t v = 0;
    switch (f.type) {
      case CmdField::Unsigned:
      case CmdField::Signed:
        if (!readNumber(f, &v)) return false;
        break;
      // A Flag writes 1 or 0 from its checkbox; a Choice writes the key of its position.
      case CmdField::Flag: v = dynamic_cast<wxCheckBox*>(w)->GetValue() ? 1 : 0; break;
      case CmdField::Choice: v = keyAt(dynamic_cast<wxChoice*>(w), *f.table); break;
    }
    values.emplace_back(&f, v);
  }
  for (const auto& [f, v] : values) putField(cmd, *f, v);
  return true;
}

namespace {

using F = CmdField;

// Any change of a control marks the page modified.
void watch(CCmdPage* page) {
  page->Bind(wxEVT_TEXT, [page](wxCommandEvent& e) {
    page->SetModified();
    e.Skip();
  });
  page->Bind(wxEVT_CHOICE, [page](wxCommandEvent& e) {
    page->SetModified();
    e.Skip();
  });
  page->Bind(wxEVT_CHECKBOX, [page](wxCommandEvent& e) {
    page->SetModified();
    e.Skip();
  });
}

// X, Y, width and height from `x` on; the button's have ranges.
std::vector<CmdField> windowFields(size_t x, bool ranged) {
  if (!ranged)
    return {{F::Signed, 26496, x}, {F::Signed, 26497, x + 4}, {F::Signed, 26498, x + 8},
            {F::Signed, 26499, x + 12}};
  return {{F::Signed, 26496, x, 4, 0, 10000},
          {F::Signed, 26497, x + 4, 4, 0, 10000},
          {F::Signed, 26498, x + 8, 4, 145, 800},
          {F::Signed, 26499, x + 12, 4, 40, 600}};
}

// A page whose window size is raised to a least width and height when it opens.
class CWindowPage : public CCmdPage {
 public:
  CWindowPage(CCmdSheet* s, int tpl, std::vector<CmdField> f, size_t w, size_t h, int32_t wMin,
              int32_t hMin)
      : CCmdPage(s, tpl, std::move(f)), w_(w), h_(h), wMin_(wMin), hMin_(hMin) {}
  // Raises the minimums on a copy, so cmd keeps its stored size until Write: a stored width of 0
  // with a minimum of 100 shows 100. A minimum of INT32_MIN never raises anything.
  void Open(const uint8_t* cmd) override {
    uint8_t copy[TASK_CMD_SIZE];
    std::memcpy(copy, cmd, TASK_CMD_SIZE);
    if (kv::getI32(copy + w_) < wMin_) kv::putI32(copy + w_, wMin_);
    if (kv::getI32(copy + h_) < hMin_) kv::putI32(copy + h_, hMin_);
    CCmdPage::Open(copy);
  }

 private:
  size_t w_, h_;
  int32_t wMin_, hMin_;
};

// The first page: time and kind (task commands also the four colour formats, which the
// briefing's template does not have).
class CFirstPage : public CCmdPage {
 public:
  // Time is a four-byte unsigned field at TC_TIME. The kind is a one-byte choice at TC_KIND from
  // the sheet's kind table.
  CFirstPage(CCmdSheet* s, int tpl, const CmdChoices& kinds)
      : CCmdPage(s, tpl, {{F::Unsigned, kTime, TC_TIME, 4},
                          {F::Choice, kKind, TC_KIND, 1, 0, 0, &kinds}}),
        kinds_(kinds) {}
  void Open(const uint8_t* cmd) override {
    CCmdPage::Open(cmd);
    // The kind's position, or the first when it is not in the table.
    if (wxChoice* kind = Choice(kKind)) {
      // Unlike selectKey, an unknown kind falls back to the first entry. The box is enabled only
      // in the wizard.
      const int at = CmdChoiceFind(kinds_, cmd[TC_KIND]);
      kind->SetSelection(at < 0 ? 0 : at);
      kind->Enable(sheet_->IsWizard());
    }
    for (int i = 0; i < 4; ++i)
      if (wxChoice* box = Choice(kColourBoxes[i])) {
        box->Clear();
        box->Append(kvres::Format(kColourFormat, 1));
        box->Append(kvres::Format(kColourFormat, 2));
        // Byte 0 or 1 selects its entry; any larger value selects none.
        const int at = cmd[TC_COLOURS + i];
        box->SetSelection(at < 2 ? at : wxNOT_FOUND);
      }
  }
  bool Write(uint8_t* cmd) override {
    // The kind byte is saved before the base Write so it can be put back outside the wizard.
    const uint8_t kind = cmd[TC_KIND];
    if (!CCmdPage::Write(cmd)) return false;
    if (!sheet_->IsWizard()) cmd[TC_KIND] = kind;  // fixed while editing
    // A colour box with no selection writes 0.
    for (int i = 0; i < 4; ++i)
      if (wxChoice* box = Choice(kColourBoxes[i]))
        cmd[TC_COLOURS + i] = static_cast<uint8_t>(box->GetSelection() < 0 ? 0 : box->GetSelection());
    return true;
  }

 private:
  const CmdChoices& kinds_;
};

void followCheck1(CCmdPage* page);

// The lines of "DESCRIPTION" a text window shows, with a preview. A briefing's text page also
// has the two checks, the second meaningful only with the first.
class CLinesPage : public CCmdPage {
 public:
  // first and count are the offsets of the four-byte first line and line count. brief marks a
  // briefing's page, which has no Next and ends the wizard.
  CLinesPage(CCmdSheet* s, int tpl, size_t first, size_t count, bool brief,
             std::vector<CmdField> checks = {})
      : CCmdPage(s, tpl, std::move(checks)), first_(first), count_(count), brief_(brief) {
    // A new first line refills the counts to what fits. Any choice redraws the preview and the
    // wizard buttons.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
      if (e.GetId() == kBox1) fillCounts(0);
      preview();
      sheet_->UpdateButtons();
      e.Skip();
    });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
      followCheck1(this);
      e.Skip();
    }, kCheck1);
  }
  bool HasNext() const override { return !brief_; }
  // A briefing's page can finish only once a first line is chosen.
  bool CanFinish() const override { return !brief_ || Choice(kBox1)->GetSelection() >= 0; }
  void Open(const uint8_t* cmd) override {
    CCmdPage::Open(cmd);
    wxChoice* first = Choice(kBox1);
    first->Clear();
    if (const SArr* list = textList(sheet_->Mission())) {
      // The first-line box offers 0 to count - 1; a stored index past the end selects none.
      numbers(first, 0, static_cast<int>(list->count) - 1);
      const uint32_t at = kv::getU32(cmd + first_);
      first->SetSelection(at < list->count ? static_cast<int>(at) : wxNOT_FOUND);
    }
    // The count box is emptied first, so fillCounts falls back to the stored count rather than a
    // previous selection.
    Choice(kBox2)->Clear();
    fillCounts(kv::getU32(cmd + count_));
    preview();
    followCheck1(this);
  }
  bool Write(uint8_t* cmd) override {
    if (!CCmdPage::Write(cmd)) return false;
    // No first line writes -1. The count written is the position plus one, so no count writes 0.
    kv::putI32(cmd + first_, Choice(kBox1)->GetSelection());
    kv::putI32(cmd + count_, Choice(kBox2)->GetSelection() + 1);
    return true;
  }

 protected:
  // Refills the counts 1 to n - f; keeps the count chosen (or the stored one) when it fits.
  void fillCounts(uint32_t stored) {
    wxChoice* first = Choice(kBox1);
    wxChoice* count = Choice(kBox2);
    const int f = first->GetSelection();
    // A briefing with no first line keeps its count box as it is.
    if (brief_ && f < 0) return;
    // The count kept is the current choice plus one, or the stored count when nothing is chosen.
    const int64_t remembered = count->GetSelection() >= 0 ? count->GetSelection() + 1 : stored;
    const SArr* list = textList(sheet_->Mission());
    const int n = list ? static_cast<int>(list->count) : 0;
    numbers(count, 1, n - (f < 0 ? 0 : f));
    const int64_t want = remembered - 1;
    const int entries = static_cast<int>(count->GetCount());
    if (want >= 0 && want < entries) count->SetSelection(static_cast<int>(want));
    else if (entries > 0) count->SetSelection(brief_ ? 0 : entries - 1);
  }
  void preview() {
    const SArr* list = textList(sheet_->Mission());
    const int f = Choice(kBox1)->GetSelection();
    const int c = Choice(kBox2)->GetSelection() + 1;
    wxString text;
    // Shows lines f to f + c - 1, skipping any past the list's end or without text.
    if (list != nullptr && f >= 0)
      for (int i = f; i < f + c; ++i)
        if (static_cast<uint32_t>(i) < list->count && list->items[i] != nullptr)
          text << wxString::FromUTF8(list->items[i]) << "\n";  // one line each
    if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(kPreview))) e->ChangeValue(text);
  }

 private:
  size_t first_, count_;
  bool brief_;
};

// Check 2 is only meaningful while check 1 is set.
void followCheck1(CCmdPage* page) {
  auto* c1 = dynamic_cast<wxCheckBox*>(page->FindWindow(kCheck1));
  auto* c2 = dynamic_cast<wxCheckBox*>(page->FindWindow(kCheck2));
  if (c1 == nullptr || c2 == nullptr) return;
  // Clearing check 1 also clears check 2, and check 2 is enabled only while check 1 is set.
  if (!c1->GetValue()) c2->SetValue(false);
  c2->Enable(c1->GetValue());
}

class CTaskWindowPage : public CWindowPage {
 public:
  // The window's width and height are raised to at least 100 when the page opens.
  explicit CTaskWindowPage(CCmdSheet* s)
      : CWindowPage(s, 26095, fields(), TC_TW_W, TC_TW_H, 100, 100) {
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
      followCheck1(this);
      e.Skip();
    }, kCheck1);
  }
  void Open(const uint8_t* cmd) override {
    CWindowPage::Open(cmd);
    wxChoice* line = Choice(kBox2);
    line->Clear();
    if (const SArr* list = textList(sheet_->Mission())) {
      numbers(line, 0, static_cast<int>(list->count) - 1);
      const int32_t at = kv::getI32(cmd + TC_TW_LINE);
      // The line index is signed. A negative index, or one past the list, selects none, and no
      // selection writes -1.
      line->SetSelection(at >= 0 && static_cast<uint32_t>(at) < list->count ? at : wxNOT_FOUND);
    }
    followCheck1(this);
  }
  bool Write(uint8_t* cmd) override {
    if (!CWindowPage::Write(cmd)) return false;
    kv::putI32(cmd + TC_TW_LINE, Choice(kBox2)->GetSelection());
    return true;
  }

 private:
  static std::vector<CmdField> fields() {
    // The ID at TC_TW_ID is limited to 0 to 100. The window rectangle follows from TC_TW_X,
    // unranged.
    std::vector<CmdField> f = {{F::Choice, kBox1, TC_TW_ACTION, 1, 0, 0, &kTaskActions},
                               {F::Flag, kCheck1, TC_TW_CHECK1, 1},
                               {F::Flag, kCheck2, TC_TW_CHECK2, 1},
                               {F::Flag, kCheck3, TC_TW_CHECK3, 1},
                               {F::Signed, 26495, TC_TW_ID, 4, 0, 100},
                               {F::Signed, 26500, TC_TW_VALUE1, 4},
                               {F::Signed, 26501, TC_TW_VALUE2, 4}};
    for (const CmdField& w : windowFields(TC_TW_X, false)) f.push_back(w);
    return f;
  }
};

// Pages of names: the wave page (sounds) and the list-header page (a picture and a sound).
class CNamePage : public CCmdPage {
 public:
  // One name box: its control, the name's offset in the command, fixed names listed before the
  // media names, the media list type and the error number.
  struct Box {
    int control;
    size_t offset;
    std::vector<const char*> fixed;
    int type;   // media list
    int error;  // shown for a stored name that is not offered
  };
  CNamePage(CCmdSheet* s, int tpl, std::vector<Box> boxes)
      : CCmdPage(s, tpl, {}), boxes_(std::move(boxes)) {
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
      sheet_->UpdateButtons();
      e.Skip();
    });
  }
  // Finishing needs a name chosen in the first box.
  bool CanFinish() const override { return Choice(boxes_[0].control)->GetSelection() >= 0; }
  void Open(const uint8_t* cmd) override {
    for (const Box& b : boxes_) {
      wxChoice* box = Choice(b.control);
      box->Clear();
      for (const char* n : b.fixed) box->Append(n);
      if (IMission* m = sheet_->Mission())
        if (const auto* list = m->MediaManager()->List(b.type))
          for (const auto& e : *list) box->Append(wxString::FromUTF8(e->name));
      // A stored name that is not offered is reported and replaced by the first entry. The page is
      // marked modified because what it shows now differs from the bytes.
      if (selectName(box, getName(cmd, b.offset), b.error)) SetModified();
    }
  }
  bool Write(uint8_t* cmd) override {
    // Writes each box's shown text; a box with no selection writes an empty name.
    for (const Box& b : boxes_) putName(cmd, b.offset, Choice(b.control)->GetStringSelection());
    return true;
  }

 private:
  std::vector<Box> boxes_;
};

class CTaskAniPage : public CCmdPage {
 public:
  explicit CTaskAniPage(CCmdSheet* s)
      : CCmdPage(s, 26105, {{F::Choice, kBox1, TC_ANI_ACTION, 1, 0, 0, &kTaskActions},
                            {F::Choice, 26460, TC_ANI_MODE, 1, 0, 0, &kTaskAniModes},
                            {F::Signed, 26495, TC_ANI_ID, 4},
                            {F::Signed, 26509, TC_ANI_X1, 4, 0, 10000},
                            {F::Signed, 26420, TC_ANI_Y1, 4, 0, 10000},
                            {F::Signed, 26422, TC_ANI_X2, 4, 0, 10000},
                            {F::Signed, 26421, TC_ANI_Y2, 4, 0, 10000},
                            {F::Signed, 26425, TC_ANI_PARAMA, 4},
                            {F::Signed, 26424, TC_ANI_PARAMB, 4},
                            {F::Signed, 26423, TC_ANI_FRAME, 4},
                            {F::Flag, kCheck2, TC_ANI_FLAG, 1}}) {}
  // The sprite box lists the three fixed names, then the mission's sprites in the media manager's
  // order from ResetSprites on.
  void Open(const uint8_t* cmd) override {
    CCmdPage::Open(cmd);
    wxChoice* box = Choice(kBox2);
    box->Clear();
    for (const char* n : {"DEFAULT_WS_ANIMATED", "DEFAULT_BO_ANIMATED", "DEFAULT_SI_ANIMATED"})
      box->Append(n);
    if (IMission* m = sheet_->Mission()) {
      CMediaManager* media = m->MediaManager();
      media->ResetSprites();
      for (const char* n = media->NextSprite(); n != nullptr; n = media->NextSprite())
        box->Append(wxString::FromUTF8(n));
    }
    // A sprite that is not offered quietly gives way to the first entry.
    const int at = box->FindString(wxString::FromUTF8(getName(cmd, TC_ANI_SPRITE)), true);
    // This match is case-sensitive, unlike selectName.
    box->SetSelection(at == wxNOT_FOUND ? 0 : at);
  }
  bool Write(uint8_t* cmd) override {
    if (!CCmdPage::Write(cmd)) return false;
    putName(cmd, TC_ANI_SPRITE, Choice(kBox2)->GetStringSelection());
    return true;
  }
};

}  // namespace

// ---- The sheet ----

CCmdSheet::CCmdSheet(wxWindow* parent, const uint8_t* source, size_t size, IMission* mission,
                     const CmdChoices& kinds)
    : wxDialog(parent, wxID_ANY, kvres::Text(source ? kEditCaption : kNewCaption)),
      cmd_(size, 0),
      kinds_(kinds),
      mission_(mission),
      wizard_(source == nullptr) {
  // A source is copied into cmd_. Without one, cmd_ stays zeroed and the sheet runs as a wizard.
  if (source) std::memcpy(cmd_.data(), source, size);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The wizard uses a simplebook, which shows no tabs, so its pages change only through the
  // buttons.
  if (wizard_) book_ = new wxSimplebook(this, wxID_ANY);
  else book_ = new wxNotebook(this, wxID_ANY);
  sizer->Add(book_, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto add = [&](int id, const wxString& label) {
    auto* b = new wxButton(this, id, label);
    buttons->Add(b, 0, wxLEFT, 6);
    b->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { Press(id); });
    return b;
  };
  if (wizard_) {
    back_ = add(SHEET_BACK, "< &Back");
    next_ = add(SHEET_NEXT, "&Next >");
    finish_ = add(SHEET_FINISHED, "&Finish");
    add(wxID_CANCEL, "Cancel");
  } else {
    add(wxID_OK, "OK")->SetDefault();
    add(wxID_CANCEL, "Cancel");
    apply_ = add(wxID_APPLY, "&Apply");
    // Apply stays disabled until PageChanged finds a modified page.
    apply_->Disable();
  }
  sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(sizer);
  book_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &CCmdSheet::onPageChanging, this);
}

CCmdPage* CCmdSheet::LoadPage(CCmdPage* page, int title) {
  // The title is set first. The page's controls then load from the resource template named by its
  // template id, with the book as parent, and stay hidden until insertPage puts the page in the
  // book.
  page->SetTitle(kvres::Text(title));
  wxXmlResource::Get()->LoadPanel(page, Book(), wxString::FromUTF8(kvres::DialogName(page->TemplateId())));
  page->Loaded();
  watch(page);
  page->Hide();
  return page;
}

CCmdPage* CCmdSheet::FirstPage(int templateId) { return new CFirstPage(this, templateId, kinds_); }

CCmdPage* CCmdSheet::LinesPage(int templateId, size_t first, size_t count, bool brief,
                               std::vector<CmdField> checks) {
  return new CLinesPage(this, templateId, first, count, brief, std::move(checks));
}

int CCmdSheet::ChosenKind() const {
  const wxChoice* kind = first_ ? first_->Choice(kKind) : nullptr;
  const int at = kind ? kind->GetSelection() : -1;
  // Gives -1 when there is no first page, no selection, or a position past the table.
  return at < 0 || static_cast<size_t>(at) >= kinds_.size() ? -1 : kinds_[at].key;
}

void CCmdSheet::Build(CCmdPage* first) {
  first_ = first;
  // In a wizard the kind box leads the buttons.
  first_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
    UpdateButtons();
    e.Skip();
  });
  first_->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
    UpdateButtons();
    e.Skip();
  });
  insertPage(0, first_);
  first_->Open(cmd_.data());
  // Byte 0 of the command is read as the kind that picks the lines page and the kind page.
  showKindPage(cmd_[0]);
  book_->SetSelection(0);
  // The second tab of a command with text lines is titled by its lines.
  if (!wizard_ && linesPage_ != nullptr) book_->SetPageText(1, kvres::Text(kLinesTitle));
  // The dialog's size hints are set once the starting pages are in the book.
  GetSizer()->SetSizeHints(this);
  UpdateButtons();
}

CCmdPage* CCmdSheet::Current() const {
  const int at = book_->GetSelection();
  // shown_ follows the book's page order, so the selection index picks the page object.
  return at >= 0 && static_cast<size_t>(at) < shown_.size() ? shown_[at] : nullptr;
}

void CCmdSheet::insertPage(size_t at, CCmdPage* page) {
  page->Show();  // the toolkit's tabs will not select a hidden page
  book_->InsertPage(at, page, page->Title());
  shown_.insert(shown_.begin() + static_cast<long>(at), page);
}

void CCmdSheet::removePage(CCmdPage* page) {
  for (size_t i = 0; i < shown_.size(); ++i)
    if (shown_[i] == page) {
      // RemovePage takes the page out of the book without destroying it, so it stays hidden for
      // reuse when its kind returns.
      book_->RemovePage(i);
      page->Hide();
      shown_.erase(shown_.begin() + static_cast<long>(i));
      return;
    }
}

// The lines page always goes at index 1, after the first page; the kind page goes at the end. A
// page newly inserted is opened from cmd_, while a page that stays keeps its controls.
void CCmdSheet::showKindPage(int kind) {
  CCmdPage* lines = KindLinesPage(kind);
  if (lines != linesPage_) {
    if (linesPage_) removePage(linesPage_);
    linesPage_ = lines;
    if (linesPage_) {
      insertPage(1, linesPage_);
      linesPage_->Open(cmd_.data());
    }
  }
  // A kind with no page, such as one ending on the first page, leaves only the first page and any
  // lines page.
  CCmdPage* page = KindPage(kind);
  if (page == kindPage_) return;
  if (kindPage_) removePage(kindPage_);
  kindPage_ = page;
  if (kindPage_) {
    insertPage(shown_.size(), kindPage_);
    kindPage_->Open(cmd_.data());
  }
}

// In the wizard another kind starts from zero again, so that nothing a page of the kind left
// behind stays in the command (or shows on the new kind's page).
bool CCmdSheet::leaveFirstPage() {
  const uint8_t kind = cmd_[0];
  if (!first_->Write(cmd_.data())) return false;
  // Example: if the kind byte changes and CommonSize() is 8 in a 64-byte command, bytes 8 to 63
  // become zero. Outside the wizard nothing is cleared.
  if (wizard_ && cmd_[0] != kind && CommonSize() < cmd_.size())
    std::memset(cmd_.data() + CommonSize(), 0, cmd_.size() - CommonSize());
  showKindPage(cmd_[0]);
  return true;
}

bool CCmdSheet::writeAll() {
  // The first page writes first, since its kind decides which pages are shown. A page that refuses
  // is brought to the front.
  if (!first_->Write(cmd_.data())) {
    book_->SetSelection(0);
    return false;
  }
  for (CCmdPage* page : shown_)
    if (page != first_ && !page->Write(cmd_.data())) {
      SelectPage(static_cast<size_t>(std::find(shown_.begin(), shown_.end(), page) - shown_.begin()));
      return false;
    }
  return true;
}

bool CCmdSheet::SelectPage(size_t index) {
  // Refuses an index past the pages, or the page already shown.
  if (index >= shown_.size() || static_cast<int>(index) == book_->GetSelection()) return false;
  // switching_ makes onPageChanging ignore any changing event this switch raises.
  switching_ = true;
  book_->ChangeSelection(index);
  switching_ = false;
  UpdateButtons();
  return true;
}

// A tab switch away from the first page reads it (and may change the kind page); a number it
// refuses keeps it.
void CCmdSheet::onPageChanging(wxBookCtrlEvent& e) {
  if (switching_) return;
  // Only leaving the first page is checked; the switch is vetoed when a number on it is refused.
  if (e.GetOldSelection() == 0 && !leaveFirstPage()) e.Veto();
}

void CCmdSheet::Press(int id) {
  CCmdPage* page = Current();
  // A selection of -1 turns into the largest size_t, which SelectPage refuses as out of range.
  const size_t at = static_cast<size_t>(book_->GetSelection());
  switch (id) {
    case wxID_OK:
      if (!writeAll()) return;
      SetReturnCode(SHEET_OK);
      EndDialog(SHEET_OK);
      return;
    case wxID_APPLY:
      // Apply writes every page and clears their modified flags, which disables Apply again
      // through PageChanged.
      if (!writeAll()) return;
      for (CCmdPage* p : shown_) p->SetModified(false);
      return;
    case SHEET_BACK:
      // Back moves without writing the current page.
      if (at > 0) SelectPage(at - 1);
      return;
    case SHEET_NEXT:
      // Next from the first page goes through leaveFirstPage, which may swap in other kind pages
      // before at + 1 is selected.
      if (page == first_) {
        if (!leaveFirstPage()) return;
      } else if (page == nullptr || !page->Write(cmd_.data())) {
        return;
      }
      SelectPage(at + 1);
      return;
    case SHEET_FINISHED:
      if (page == first_) {
        if (!leaveFirstPage()) return;
      } else if (page == nullptr || !page->Write(cmd_.data())) {
        return;
      }
      SetReturnCode(SHEET_FINISHED);
      EndDialog(SHEET_FINISHED);
      return;
    case wxID_CANCEL:
      SetReturnCode(wxID_CANCEL);
      EndDialog(wxID_CANCEL);
      return;
    default:
      // Any other id is taken as a page index.
      if (id >= 0) SelectPage(static_cast<size_t>(id));
  }
}

void CCmdSheet::PageChanged() {
  if (apply_) {
    bool any = false;
    // Apply is enabled while any shown page is modified; apply_ exists only outside the wizard.
    for (CCmdPage* p : shown_) any = any || p->Modified();
    apply_->Enable(any);
  }
  UpdateButtons();
}

void CCmdSheet::UpdateButtons() {
  if (!wizard_) return;
  CCmdPage* page = Current();
  if (page == nullptr) return;
  // The toolkit forgets the focus of a button it disables: it is taken before.
  wxWindow* focus = FindFocus();
  if (page == first_) {
    // On the first page, Next needs a chosen kind that does not end there, and Finish needs one
    // that does. Back is always off.
    const int kind = ChosenKind();
    back_->Disable();
    const bool finish = kind >= 0 && EndsOnFirstPage(kind);
    next_->Enable(kind >= 0 && !finish);
    finish_->Enable(finish);
  } else {
    back_->Enable();
    next_->Enable(page->HasNext());
    // On other pages, Next follows HasNext; otherwise Finish depends on whether the page allows
    // it.
    finish_->Enable(!page->HasNext() && page->CanFinish());
  }
  // A button that has just been pressed keeps the focus when it turns disabled (Next on the last
  // page, Back on the first), and a disabled window hears no keys: Escape would no longer reach
  // the wizard. The focus goes on to the button that leads on.
  const bool stuck = focus != nullptr && !focus->IsEnabled() &&
                     (focus == back_ || focus == next_ || focus == finish_);
  if (stuck) {
    // Focus goes to the first enabled button among Next, Finish and Cancel.
    for (wxWindow* b : {static_cast<wxWindow*>(next_), static_cast<wxWindow*>(finish_),
                        FindWindow(wxID_CANCEL)})
      if (b != nullptr && b->IsEnabled()) {
        b->SetFocus();
        break;
      }
  }
}

// ---- The task sheet ----

CTaskSheet::CTaskSheet(wxWindow* parent, const TaskCmd* source, IMission* mission)
    : CCmdSheet(parent, source ? source->b : nullptr, TASK_CMD_SIZE, mission, kTaskKinds) {
  // Every page is made with the sheet and lives hidden while it is not in the book.
  auto load = [this](CCmdPage* page, int title) { return LoadPage(page, title); };
  // The wave page serves two kinds, at indexes 0 and 6 of kindPages_.
  CCmdPage* wave = load(new CNamePage(this, 26086, {{kBox1, TC_WAVE_SOUND, {"DEFAULT_BIP"}, kSounds,
                                                    kMissingSound}}), 28104);
  // kindPages_ is indexed by the kind key, from 0 to 9.
  kindPages_ = {
      wave,
      load(new CWindowPage(this, 26092,
                           [] {
                             // The button page's window fields are ranged, and its size is raised
                             // to at least 145 by 40.
                             std::vector<CmdField> f = {
                                 {F::Choice, kBox1, TC_BUT_BUTTON, 1, 0, 0, &kTaskButtons},
                                 {F::Choice, kBox2, TC_BUT_ACTION, 1, 0, 0, &kTaskActions}};
                             for (const CmdField& w : windowFields(TC_BUT_X, true)) f.push_back(w);
                             return f;
                           }(),
                           TC_BUT_W, TC_BUT_H, 145, 40), 28099),
      load(new CCmdPage(this, 26093, {{F::Choice, kBox1, TC_SW_ACTION, 1, 0, 0, &kTaskActions},
                                      {F::Signed, 26502, TC_SW_A}, {F::Signed, 26419, TC_SW_B},
                                      {F::Signed, 26489, TC_SW_A + 4}, {F::Signed, 26492, TC_SW_B + 4},
                                      {F::Signed, 26490, TC_SW_A + 8}, {F::Signed, 26493, TC_SW_B + 8},
                                      {F::Signed, 26491, TC_SW_A + 12},
                                      {F::Signed, 26494, TC_SW_B + 12}}), 28100),
      nullptr, nullptr,  // 3 and 4 below
      load(new CTaskWindowPage(this), 28103),
      wave,
      load(new CTaskAniPage(this), 28105),
      nullptr,  // 8 ends on the first page
      load(new CNamePage(this, 26090,
                         {{kBox1, TC_HEAD_PICTURE,
                           {"DEFAULT_WS", "DEFAULT_BO", "DEFAULT_SI", "DEFAULT_WS_ANIMATED",
                            "DEFAULT_BO_ANIMATED", "DEFAULT_SI_ANIMATED"},
                           kPictures, kMissingPicture},
                          {kBox2, TC_HEAD_SOUND, {"DEFAULT_WS", "DEFAULT_BO", "DEFAULT_SI"}, kSounds,
                           kMissingSound}}), 28107),
  };
  auto window = [] {
    std::vector<CmdField> f = {{F::Choice, kBox2, TC_WIN_ACTION, 1, 0, 0, &kTaskActions}};
    for (const CmdField& w : windowFields(TC_WIN_X, false)) f.push_back(w);
    return f;
  };
  // Kinds 3 and 4 use the same template on separate pages: 3 raises the size to at least 100 by
  // 100, while 4 leaves it as stored.
  kindPages_[3] = load(new CWindowPage(this, 26094, window(), TC_WIN_W, TC_WIN_H, 100, 100), 28101);
  kindPages_[4] = load(new CWindowPage(this, 26094, window(), TC_WIN_W, TC_WIN_H, INT32_MIN,
                                       INT32_MIN), 28102);
  // The text lines page is not a briefing page, so it has Next and takes the last count when the
  // stored one does not fit.
  lines_ = load(LinesPage(26100, TC_TXT_FIRST, TC_TXT_COUNT, false), 28127);
  // Build comes last because it calls KindPage and KindLinesPage, which read the pages made above.
  Build(load(FirstPage(26085), 28097));
}

TaskCmd CTaskSheet::Result() const { return CommandAs<TaskCmd>(); }

CCmdPage* CTaskSheet::KindPage(int kind) {
  // Kinds 1 to 9, except 6, use their own entry; 8 has none and ends on the first page. Kind 6,
  // kind 0 and any other value get the wave page.
  if (kind >= 1 && kind <= 9 && kind != 6) return kindPages_[kind];
  return kindPages_[0];
}

// Only TASK_TEXT has a lines page.
CCmdPage* CTaskSheet::KindLinesPage(int kind) { return kind == TASK_TEXT ? lines_ : nullptr; }
