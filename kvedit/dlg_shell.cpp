#include "kvedit/dlg_shell.h"

#include "kvedit/dlg_itemlist.h"
#include "kvedit/dlg_objectives.h"
#include "kvedit/mainframe.h"
#include "kvedit/treeshell.h"

void DlgInstall(CTreeShell& shell) {
  shell.windows.itemList = [](IMission* mission, NamedList* list, int mode) {
    CItemListDlg dialog(MainFrame(), mission, list, mode);
    dialog.ShowModal();
  };
  shell.windows.objectives = [](IMission* mission) {
    CObjectivesDlg dialog(MainFrame(), mission);
    dialog.ShowModal();
  };
}
