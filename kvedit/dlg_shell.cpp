/*
 * Installs the shell's dialog callbacks. Each builds its dialog over the main frame and runs it
 * modally; the placement callback first looks for the open mission that owns the descriptor.
 */
#include "kvedit/dlg_shell.h"

#include "editor/doc/missiondoc.h"

#include "kvedit/dlg_itemlist.h"
#include "kvedit/dlg_objectives.h"
#include "kvedit/dlg_placement.h"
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
  // The shell is captured by reference, so it must outlive its callbacks; the open missions are
  // read at each call.
  shell.windows.placement = [&shell](CDescriptor* desc) {
    // The mission whose descriptor it is hears of the moves.
    IPlayerExchange* doc = nullptr;
    // The scan does not stop at a match, so the last mission whose descriptor matches decides;
    // with no match, or one that is no IPlayerExchange, the dialog gets null.
    for (IMission* m : shell.OpenMissions())
      if (m->Descriptor() == desc) doc = dynamic_cast<IPlayerExchange*>(m);
    CPlacementDlg dialog(MainFrame(), desc, doc);
    dialog.ShowModal();
  };
}
