#include "kvedit/dlg_shell.h"

#include "kvedit/dlg_objectives.h"
#include "kvedit/mainframe.h"
#include "kvedit/treeshell.h"

void DlgInstall(CTreeShell& shell) {
  shell.windows.objectives = [](IMission* mission) {
    CObjectivesDlg dialog(MainFrame(), mission);
    dialog.ShowModal();
  };
}
