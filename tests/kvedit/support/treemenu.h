// A command of a workspace tree item's context menu, chosen as a user chooses it, for the window
// tests that drive the tree bar.
#pragma once

#include <wx/event.h>
#include <wx/menu.h>

#include "kvedit/mainframe.h"
#include "kvedit/wstreectrl.h"
#include "tests/gui/support/gui_test.h"

namespace kvedtest {

// The right click at `at` (the tree control's client point) builds the menu, which is looked at,
// not popped up; the command, when the menu holds it enabled, goes through the main frame as a
// chosen menu item does. False when the menu does not offer it enabled.
inline bool ChooseTreeMenuCommand(CMainFrame& frame, CWorkspaceTreeCtrl& tree, const wxPoint& at,
                                  int id) {
  bool offered = false;
  CWorkspaceTreeCtrl::menuHook = [&](wxMenu& menu, const WsMenu&) {
    offered = menu.FindItem(id) != nullptr;
  };
  tree.RightClickAt(at);
  CWorkspaceTreeCtrl::menuHook = nullptr;
  if (!offered) return false;
  frame.SetPopupTree(&tree);
  wxUpdateUIEvent update(id);
  frame.GetEventHandler()->ProcessEvent(update);
  if (update.GetEnabled()) {
    wxCommandEvent command(wxEVT_MENU, id);
    frame.GetEventHandler()->ProcessEvent(command);
  }
  frame.SetPopupTree(nullptr);
  GuiPump(3);
  return update.GetEnabled();
}

}  // namespace kvedtest
