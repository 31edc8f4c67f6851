/*
 * Context popups are built from a ViewMenuPlan. MakeViewMenu loads the plan's resource, trims it,
 * appends items, fills in help prompts, copies command states from the view and then applies the
 * plan's check marks. ShowViewMenu shows the result, or hands it to the hook when one is set.
 * TrackViewMenu executes the chosen command on the view.
 */
#include "kvedit/viewmenu.h"

#include <utility>

#include "kvedit/resources.h"

namespace {

std::function<int(wxMenu&, const ViewMenuPlan&)>& hook() {
  // There is one hook for the whole process; passing an empty function removes it.
  static std::function<int(wxMenu&, const ViewMenuPlan&)> h;
  return h;
}

}  // namespace

void SetViewMenuHook(std::function<int(wxMenu& menu, const ViewMenuPlan& plan)> h) {
  hook() = std::move(h);
}

std::unique_ptr<wxMenu> MakeViewMenu(const ViewMenuPlan& plan, const CEditorView* view) {
  if (plan.menu == 0) return nullptr;
  std::unique_ptr<wxMenu> menu(kvres::LoadPopup(plan.menu));
  if (!menu) return nullptr;
  // Removal stops early when the menu runs out of items.
  for (int i = 0; i < plan.removeFirst && menu->GetMenuItemCount() > 0; ++i)
    menu->Destroy(menu->FindItemByPosition(0));
  for (int command : plan.removed)
    if (menu->FindItem(command) != nullptr) menu->Destroy(command);
  for (const ViewMenuItem& item : plan.appended) {
    // An item with command 0 stands for a separator.
    if (item.command == 0)
      menu->AppendSeparator();
    else
      menu->Append(item.command, kvres::Text(item.textId), kvres::Prompt(item.command));
  }
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    // A prompt is filled in only where the resource gave no help text.
    if (item->GetHelp().empty()) item->SetHelp(kvres::Prompt(item->GetId()));
    if (view == nullptr) continue;
    const ViewCmdState state = view->Update(item->GetId());
    item->Enable(state.enabled);
    if (item->IsCheckable()) item->Check(state.checked);
  }
  for (const auto& [position, on] : plan.checks) {
    // Positions out of range are skipped. Positions count the items left after removals and
    // appends.
    if (position < 0 || static_cast<size_t>(position) >= menu->GetMenuItemCount()) continue;
    wxMenuItem* item = menu->FindItemByPosition(static_cast<size_t>(position));
    if (item->IsCheckable()) item->Check(on);
  }
  return menu;
}

int ShowViewMenu(wxWindow* window, const ViewMenuPlan& plan, const CEditorView* view) {
  std::unique_ptr<wxMenu> menu = MakeViewMenu(plan, view);
  if (!menu) return 0;
  int chosen = wxID_NONE;
  if (hook())
    chosen = hook()(*menu, plan);
  else if (window != nullptr)
    chosen = window->GetPopupMenuSelectionFromUser(*menu, wxPoint(plan.at.x, plan.at.y));
  // wxID_NONE, which means nothing was chosen, is returned as 0.
  return chosen == wxID_NONE ? 0 : chosen;
}

bool TrackViewMenu(wxWindow* window, CEditorView& view, const ViewMenuPlan& plan) {
  const int command = ShowViewMenu(window, plan, &view);
  if (command == 0) return false;
  view.Execute(command);
  return true;
}
