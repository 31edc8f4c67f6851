// The sheet that edits one briefing command (42 bytes): the first page with time and kind, and the
// page of its kind: a wave chosen from the game's sound catalogue and the mission's sounds, the
// lines of the text list with two checks, or an animation chosen among the object templates,
// the faces and the mission's sprites. A stop has no page of its own. It runs like the task
// sheet: tabs for an existing command, a wizard for a new one.
#pragma once

#include "kvedit/dlg_sheet.h"

// The briefing kinds: 1 wave, 2 text, 3 animation, 4 stop.
extern const CmdChoices kBriefKinds;

class CBriefSheet : public CCmdSheet {
 public:
  // Edits a copy of `source`, or makes a new command when it is null.
  CBriefSheet(wxWindow* parent, const BriefCmd* source, IMission* mission);
  BriefCmd Result() const;

 protected:
  CCmdPage* KindPage(int kind) override;
  bool EndsOnFirstPage(int kind) const override { return kind == BRIEF_STOP; }
  size_t CommonSize() const override { return BC_TIME + 4; }

 private:
  CCmdPage *wave_ = nullptr, *text_ = nullptr, *ani_ = nullptr;
};
