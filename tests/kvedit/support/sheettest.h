// What the tests of the command sheets share: a mission with a working database of its own, and
// the user's hand on a sheet's current page (choices, checks, which buttons are offered, the
// tabs) with a picture that waits for the buttons' fade.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/doc/tempdb.h"
#include "kvedit/dlg_sheet.h"
#include "tests/editor/support/missionfake.h"
#include "tests/gui/support/gui_test.h"
#include "tests/kvedit/support/screen.h"

namespace kvedtest {

// A mission with a working database of its own.
class WorkMission : public kvtest::FakeMission {
 public:
  WorkMission() : kvtest::FakeMission("/game/CUSTOM/reef.nvd"), db(CreateTempDB(name)) {}
  ~WorkMission() override {
    CloseTempDB(db);
    DeleteTempDB(name);
  }
  cRdb32* WorkingDb() override { return db.get(); }
  std::string name;
  RdbPtr db;
};

// A control of the sheet's current page.
template <class T>
T* SheetControl(CCmdSheet& s, int id) {
  return dynamic_cast<T*>(s.Current()->FindWindow(id));
}

// A control's command event with its value, as the user's change sends it.
inline void SheetSend(wxWindow* c, wxEventType type, int value) {
  wxCommandEvent e(type, c->GetId());
  e.SetEventObject(c);
  e.SetInt(value);
  c->GetEventHandler()->ProcessEvent(e);
}

// The user picks entry `at` of a choice box of the current page.
inline void SheetChoose(CCmdSheet& s, int id, int at) {
  auto* c = SheetControl<wxChoice>(s, id);
  c->SetSelection(at);
  SheetSend(c, wxEVT_CHOICE, at);
}

// The user sets or clears a check box of the current page.
inline void SheetTick(CCmdSheet& s, int id, bool on) {
  auto* c = SheetControl<wxCheckBox>(s, id);
  c->SetValue(on);
  SheetSend(c, wxEVT_CHECKBOX, on);
}

// Whether a button of the sheet is offered (shown and enabled).
inline bool SheetOffers(CCmdSheet& s, int id) {
  wxWindow* w = s.FindWindow(id);
  return w && w->IsShown() && w->IsEnabled();
}

inline std::vector<std::string> SheetTabs(CCmdSheet& s) {
  std::vector<std::string> out;
  for (CCmdPage* p : s.Pages()) out.push_back(p->Title().utf8_string());
  return out;
}

// The user presses Escape in the sheet shown modally, once it is on the screen, after `before`
// (what the user does first). The code the sheet ended with, or 0 when it stayed open through a
// generous while.
inline int SheetEscape(CCmdSheet& sheet, const std::function<void()>& before = {}) {
  wxTimer press;
  const wxLongLong until = wxGetLocalTimeMillis() + 30000;
  bool pressed = false;
  press.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!sheet.IsModal()) return;
    if (wxGetLocalTimeMillis() >= until) {
      sheet.EndModal(0);
      return;
    }
    if (!pressed && ShownOnScreen(&sheet)) {
      pressed = true;
      if (before) before();
      wxYield();
      // A real key press on the display, with the pointer over the sheet.
      wxUIActionSimulator user;
      const wxRect r = sheet.GetScreenRect();
      user.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
      wxYield();
      user.Char(WXK_ESCAPE);
    }
    // The next look waits a while: a timer always due would keep the toolkit from drawing.
    press.StartOnce(100);
  });
  press.StartOnce(100);
  GuiModalShownByTest shown;
  return sheet.ShowModal();
}

// The toolkit fades buttons between enabled and disabled; the picture waits for the fade.
inline void SheetSnapshot(wxWindow* w, const std::string& name) {
  for (int i = 0; i < 30; ++i) GuiPump(1), wxMilliSleep(10);
  GuiSnapshot(w, name);
}

}  // namespace kvedtest
