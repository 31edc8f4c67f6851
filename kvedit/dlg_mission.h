// The mission properties sheet: the title and the descriptor's settings for the game on a general
// page (26021) and four track bars on a second page (26069), with OK, Cancel and Apply.
#pragma once

#include <wx/dialog.h>

#include <string>

class IMission;
class wxNotebook;

class CMissionSheet : public wxDialog {
 public:
  // `title` is the mission document's title, which the sheet changes on OK and Apply.
  CMissionSheet(wxWindow* parent, IMission* mission, std::string& title);
  wxWindow* Page(int index) const;

  // OK and Apply write both pages into the mission and mark it modified.
  void Apply();

 private:
  void changed();

  IMission* mission_;
  std::string& title_;
  wxNotebook* book_ = nullptr;
};
