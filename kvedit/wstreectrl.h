// The workspace tree control: a tree control that mirrors the workspace tree model (items, texts,
// icons, selection, expansion) and hands it the user's clicks on item labels, the hover, and the
// right clicks whose context menus it shows. The main frame offers the tree's commands to the
// model before anything else (CMainFrame::TryBefore). Copies of a branch are controls of their
// own over the copy's model: in the tree bar in place of the tree, or in a floating bar.
#pragma once

#include <wx/panel.h>
#include <wx/treectrl.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "editor/doc/wstree.h"

class CWorkspaceTreeCtrl : public wxTreeCtrl, public IWsTreeObserver {
 public:
  CWorkspaceTreeCtrl(wxWindow* parent, CWorkspaceTree* model);
  ~CWorkspaceTreeCtrl() override;

  CWorkspaceTree* Model() const { return model_; }
  // The control no longer speaks to its model (which is going away).
  void Detach();
  wxTreeItemId ItemOf(WsItem item) const;
  WsItem ModelItem(const wxTreeItemId& id) const;
  // The item whose label lies at the point (client coordinates); none on an icon, a button or
  // empty space.
  WsItem LabelAt(const wxPoint& point);

  // The context menu the model names for an item: the first menu of its resource, without the
  // briefing-script items for briefings, with "back to the whole tree" in an in-place copy. Null
  // when it has no items.
  static wxMenu* MakeContextMenu(const WsMenu& menu);
  // Whether a command is the tree's (the context-menu commands).
  static bool IsTreeCommand(int id);
  // While set, context menus go to it instead of being shown (the tests look at them so).
  static std::function<void(wxMenu& menu, const WsMenu& which)> menuHook;

  // The model's changes.
  void OnInsert(WsItem item, WsItem parent, size_t index) override;
  void OnDelete(WsItem item) override;
  void OnText(WsItem item) override;
  void OnIcon(WsItem item) override;
  void OnSelect(WsItem item) override;
  void OnExpand(WsItem item) override;
  void OnFirstVisible(WsItem item) override;

  // Called when the text of an item changed (a floating bar recomputes its caption).
  void SetTextSink(std::function<void()> sink) { textSink_ = std::move(sink); }

  // The mouse as the control's handlers take it (the tests send the same).
  void LeftClickAt(const wxPoint& point);
  void HoverAt(const wxPoint& point);
  void RightClickAt(const wxPoint& point);

 private:
  void fill(WsItem parent, const wxTreeItemId& at);
  int icon(int index) const;
  void forget(const wxTreeItemId& id);
  void onLeftDown(wxMouseEvent& event);
  void onMotion(wxMouseEvent& event);
  void onRightDown(wxMouseEvent& event);

  CWorkspaceTree* model_;
  std::unordered_map<WsItem, wxTreeItemId> ids_;
  std::function<void()> textSink_;
};

// "outer\...\item": the texts from the item up to (and with) its mission's file entry, which
// shows as string 28413 of its text; at most 259 characters.
std::string TreeItemPath(const CWorkspaceTree& tree, WsItem item);

// A floating bar that shows a copy of one branch of the tree, captioned with the branch's path.
class CFloatTreeBar : public wxPanel {
 public:
  CFloatTreeBar(wxWindow* parent, CWorkspaceTree* copy);
  CWorkspaceTreeCtrl* Tree() const { return tree_; }
  CWorkspaceTree* Copy() const { return copy_; }
  std::string Caption() const;

 private:
  CWorkspaceTree* copy_;
  CWorkspaceTreeCtrl* tree_;
};
