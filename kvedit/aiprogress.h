// The progress box of an AI compile (dialog 26046): modeless, over the main window, with the name
// being compiled, the file being read, the compiler's count and the number of steps. Every other
// window of the program is disabled while it is up, so that nothing the user does during a
// compile can close the document whose manager is compiling; each step lets the toolkit's events
// run, and Cancel asks the compile to stop.
#pragma once

#include <wx/dialog.h>
#include <wx/utils.h>

#include <memory>

#include "editor/seams/aiprogress.h"

class CAiProgressDlg : public IAiProgress {
 public:
  CAiProgressDlg() = default;
  ~CAiProgressDlg() override;

  void Begin(const std::string& name) override;
  bool Step(std::string_view file, uint32_t number, uint32_t steps) override;
  void End() override;

  wxDialog* Dialog() const { return dialog_; }
  bool BreakRequested() const { return break_; }

 private:
  wxDialog* dialog_ = nullptr;
  std::unique_ptr<wxWindowDisabler> disabler_;
  uint32_t steps_ = 0;
  bool break_ = false;
};

// The program's progress box, installed while the editor runs.
CAiProgressDlg& AppAiProgress();
