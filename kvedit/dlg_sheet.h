// The sheets that edit one task command (80 bytes) or briefing command (42 bytes): a first page
// for the fields every command has and a page for the fields of its kind. An existing command is
// edited on tabs with OK, Cancel and Apply (the kind fixed); a new one is made in a wizard with
// Back, Next and Finish, the kind page following the kind chosen on the first page. Pages are
// added and removed as the kind changes, so the book carries its own buttons.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor/doc/taskcmd.h"

class IMission;
class wxBookCtrlBase;
class wxBookCtrlEvent;
class wxButton;
class wxChoice;
class CCmdSheet;

// What the sheets return: an edit confirmed, a wizard finished.
constexpr int SHEET_OK = 1;
constexpr int SHEET_FINISHED = 12325;
// The wizard's Back and Next buttons.
constexpr int SHEET_BACK = 12323;
constexpr int SHEET_NEXT = 12324;

// A choice table: a key stored in the command and the string id of its text.
struct CmdChoice {
  uint8_t key;
  int text;
};
using CmdChoices = std::vector<CmdChoice>;
// The position of a key in a table, -1 when it is not there.
int CmdChoiceFind(const CmdChoices& table, int key);

extern const CmdChoices kTaskKinds, kTaskActions, kTaskButtons, kTaskAniModes;

// A name field of a command: at most 31 characters and a NUL, the rest zero.
void CmdPutName(uint8_t* cmd, size_t at, const wxString& name);
std::string CmdGetName(const uint8_t* cmd, size_t at);

// How a control maps to the command's bytes.
struct CmdField {
  enum Type { Unsigned, Signed, Flag, Choice } type;
  int control;
  size_t offset;
  int width = 4;  // bytes of a number or a flag
  int64_t low = INT32_MIN, high = INT32_MAX;  // the range of a number
  const CmdChoices* table = nullptr;          // a choice's keys (Unsigned: none)
};

class CCmdPage : public wxPanel {
 public:
  CCmdPage(CCmdSheet* sheet, int templateId, std::vector<CmdField> fields);
  // Called once its template is loaded: a page adds the controls a template cannot hold.
  virtual void Loaded() {}
  // Shows the command's fields.
  virtual void Open(const uint8_t* cmd);
  // Reads the controls into the command: false, after the range or number message, when a
  // number is refused (nothing is written then).
  virtual bool Write(uint8_t* cmd);
  // Whether the wizard may finish on this page.
  virtual bool CanFinish() const { return true; }
  // Whether the wizard goes on from this page (Next) rather than finishes.
  virtual bool HasNext() const { return false; }

  bool Modified() const { return modified_; }
  void SetModified(bool modified = true);
  int TemplateId() const { return template_; }
  // The tab's text.
  const wxString& Title() const { return title_; }
  void SetTitle(const wxString& title) { title_ = title; }
  wxWindow* Control(int id) const { return FindWindow(id); }
  wxChoice* Choice(int id) const;

 protected:
  // Reads one number of the table; false after its message.
  bool readNumber(const CmdField& field, int64_t* value);
  CCmdSheet* sheet_;
  std::vector<CmdField> fields_;

 private:
  int template_;
  bool modified_ = false;
  wxString title_;
};

class CCmdSheet : public wxDialog {
 public:
  // The pages now in the book, in order.
  const std::vector<CCmdPage*>& Pages() const { return shown_; }
  CCmdPage* Current() const;
  bool IsWizard() const { return wizard_; }
  IMission* Mission() const { return mission_; }
  const uint8_t* Command() const { return cmd_.data(); }
  // The command as the caller keeps it (TaskCmd, BriefCmd: the sheet's size).
  template <class Cmd>
  Cmd CommandAs() const {
    Cmd cmd;
    std::memcpy(cmd.b, cmd_.data(), sizeof cmd.b);
    return cmd;
  }

  // The buttons as the user presses them: OK, Apply, Back, Next, Finish and tab switches.
  void Press(int id);
  bool SelectPage(size_t index);

  // The wizard's buttons follow the page: Back, and Next or Finish enabled (all three stay in
  // place); called by the pages as their controls change.
  void UpdateButtons();
  void PageChanged();

 protected:
  // `kinds`: the kinds the first page offers.
  CCmdSheet(wxWindow* parent, const uint8_t* source, size_t size, IMission* mission,
            const CmdChoices& kinds);
  // Every page is made with the sheet from its template, titled, and lives hidden while it is not
  // in the book.
  CCmdPage* LoadPage(CCmdPage* page, int title);
  // The shared pages: the first page (time and kind, with the colour formats when its template
  // has them), and the lines of the text list with their preview (a briefing's with its checks).
  CCmdPage* FirstPage(int templateId);
  CCmdPage* LinesPage(int templateId, size_t first, size_t count, bool brief,
                      std::vector<CmdField> checks = {});
  // Builds the first page and the kind page of the command; the derived sheet calls it.
  void Build(CCmdPage* first);
  // The kind page of a kind (null for none), and whether the kind wants the extra text-lines
  // page before it.
  virtual CCmdPage* KindPage(int kind) = 0;
  virtual CCmdPage* KindLinesPage(int kind) { (void)kind; return nullptr; }
  // The kind the first page shows (-1 without a selection), and whether it ends on the first page.
  int ChosenKind() const;
  virtual bool EndsOnFirstPage(int kind) const = 0;
  // The bytes every kind has (kind, time and what follows them), before the kind's own.
  virtual size_t CommonSize() const = 0;

  wxBookCtrlBase* Book() const { return book_; }

  std::vector<uint8_t> cmd_;
  CCmdPage* first_ = nullptr;
  const CmdChoices& kinds_;

 private:
  void showKindPage(int kind);
  void insertPage(size_t at, CCmdPage* page);
  void removePage(CCmdPage* page);
  bool leaveFirstPage();
  bool writeAll();
  void onPageChanging(wxBookCtrlEvent& event);

  IMission* mission_;
  bool wizard_;
  wxBookCtrlBase* book_ = nullptr;
  std::vector<CCmdPage*> shown_;
  CCmdPage* kindPage_ = nullptr;
  CCmdPage* linesPage_ = nullptr;
  wxButton *back_ = nullptr, *next_ = nullptr, *finish_ = nullptr, *apply_ = nullptr;
  bool switching_ = false;
};

class CTaskSheet : public CCmdSheet {
 public:
  // Edits a copy of `source`, or makes a new command when it is null.
  CTaskSheet(wxWindow* parent, const TaskCmd* source, IMission* mission);
  TaskCmd Result() const;

 protected:
  CCmdPage* KindPage(int kind) override;
  CCmdPage* KindLinesPage(int kind) override;
  bool EndsOnFirstPage(int kind) const override { return kind == TASK_DEFCONTROL; }
  size_t CommonSize() const override { return TC_COLOURS + 4; }

 private:
  std::vector<CCmdPage*> kindPages_;  // by kind 0..9 (0 and 6 the wave page, 8 none)
  CCmdPage* lines_ = nullptr;
};

// The message of a refused number, as the number edits show it.
std::string CmdNumberMessage(int64_t low, int64_t high, bool ranged);
