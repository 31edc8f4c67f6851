// The map view's context menus: a plan of the controller (CEditorView::OnContextMenu) made into
// the popup it describes, over the menu resources 26073, 26017, 26022 and 26016, and shown.
#pragma once

#include <wx/menu.h>
#include <wx/window.h>

#include <functional>
#include <memory>

#include "editor/view/editview.h"

// The popup of a plan: the first submenu of its menu without the first `removeFirst` items and
// the `removed` commands, with the `appended` items (texts from the string table) and the check
// marks by position. With a view, each command's item is enabled and checked as the view's
// Update says (the plan's check marks go over them). Null when the plan names no menu or its
// resource is missing.
std::unique_ptr<wxMenu> MakeViewMenu(const ViewMenuPlan& plan, const CEditorView* view = nullptr);

// Shows the plan's popup at its client point of `window` and gives the command chosen, 0 when
// none (or no menu).
int ShowViewMenu(wxWindow* window, const ViewMenuPlan& plan, const CEditorView* view = nullptr);

// Shows the plan's popup and lets the view execute the command chosen; false when none was.
bool TrackViewMenu(wxWindow* window, CEditorView& view, const ViewMenuPlan& plan);

// While set, ShowViewMenu hands the built menu to it instead of showing it, and gives back its
// answer (tests choose commands so; a popup cannot be captured).
void SetViewMenuHook(std::function<int(wxMenu& menu, const ViewMenuPlan& plan)> hook);
