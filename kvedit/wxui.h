// The editor's questions and messages as message boxes and file dialogs. Every box hides the
// splash window first.
#pragma once

#include <wx/window.h>

#include "editor/seams/ui.h"

class WxUi : public Ui {
 public:
  void Message(const std::string& text, Icon icon) override;
  Answer YesNo(const std::string& text) override;
  Answer YesNoCancel(const std::string& text) override;
  Answer OkCancel(const std::string& text) override;
  std::string ChooseFile(bool save, const std::string& title, const std::string& filter,
                         const std::string& initialPath) override;
};

// The owner of the editor's boxes: the main window when there is one.
wxWindow* BoxOwner();
