/*
 * Mirrors a CWorkspaceTree model in a tree control. The constructor fills the control from the
 * model's top level down and registers it as the model's observer; the On* callbacks then apply
 * each change, finding control items through ids_, while every control item carries its model item
 * in a WsTreeData for the way back. Clicks and hovers on labels go to the model, and right clicks
 * show the context menu the model names as a WsMenu. Detach cuts the link and every path checks
 * model_ afterwards. TreeItemPath and CFloatTreeBar build the captions of floating copies.
 */
#include "kvedit/wstreectrl.h"

#include <wx/sizer.h>

#include <algorithm>
#include <iterator>

#include "kvedit/app.h"
#include "kvedit/guard.h"
#include "kvedit/images.h"
#include "kvedit/mainframe.h"
#include "kvedit/messages.h"
#include "kvedit/resources.h"
#include "lib/exc/exc.h"

namespace {

constexpr int kTreeId = 27087;
constexpr int kBackToTree = 27010;
constexpr int kBackToTreeText = 28055;
// Removed from a menu whose WsMenu asks for no scripts.
constexpr int kBriefingScripts[] = {27284, 27285};
constexpr int kFileEntryFormat = 28413;
// Longest path TreeItemPath returns.
constexpr size_t kPathMax = 259;

// The model's item behind a control's item.
class WsTreeData : public wxTreeItemData {
 public:
  // The control owns each instance and deletes it with its item.
  explicit WsTreeData(WsItem item) : item(item) {}
  WsItem item;
};

// The commands of the workspace tree's context menus.
constexpr int kTreeCommands[] = {
    27010, 27063, 27064, 27066, 27067, 27068, 27071, 27072, 27073, 27075, 27104, 27105, 27106,
    27107, 27109, 27110, 27119, 27120, 27126, 27127, 27132, 27133, 27135, 27136, 27137, 27138,
    27141, 27142, 27144, 27145, 27147, 27148, 27149, 27150, 27151, 27152, 27153, 27154, 27173,
    27174, 27175, 27176, 27177, 27178, 27179, 27181, 27182, 27184, 27186, 27187, 27188, 27190,
    27191, 27192, 27193, 27194, 27195, 27196, 27197, 27220, 27221, 27222, 27238, 27239, 27242,
    27264, 27265, 27266, 27267, 27270, 27271, 27272, 27273, 27274, 27284, 27285};

}  // namespace

// Shared by every tree; empty means menus are shown normally.
std::function<void(wxMenu&, const WsMenu&)> CWorkspaceTreeCtrl::menuHook;

// Decoration icons come with the open mission's pictures: an index the list does not hold yet
// shows no icon.
int CWorkspaceTreeCtrl::icon(int index) const {
  const wxImageList* list = GetImageList();
  // With 12 images, indices 12 or -1 both give -1, no icon.
  return list && index >= 0 && index < list->GetImageCount() ? index : -1;
}

CWorkspaceTreeCtrl::CWorkspaceTreeCtrl(wxWindow* parent, CWorkspaceTree* model)
    : wxTreeCtrl(parent, kTreeId, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxBORDER_THEME),
      model_(model) {
  // SetImageList does not take ownership: the list stays the application's.
  if (CEditorApp* app = EditorApp(); app && app->Images()) SetImageList(app->Images()->List());
  // The hidden root stands for WS_NONE, the model's top level.
  AddRoot(wxString());
  if (model_ != nullptr) {
    fill(WS_NONE, GetRootItem());
    model_->SetObserver(this);
  }
  Bind(wxEVT_LEFT_DOWN, &CWorkspaceTreeCtrl::onLeftDown, this);
  Bind(wxEVT_MOTION, &CWorkspaceTreeCtrl::onMotion, this);
  Bind(wxEVT_RIGHT_DOWN, &CWorkspaceTreeCtrl::onRightDown, this);
}

// Unregisters so the model never calls into a destroyed control.
CWorkspaceTreeCtrl::~CWorkspaceTreeCtrl() { Detach(); }

void CWorkspaceTreeCtrl::Detach() {
  if (model_ != nullptr) model_->SetObserver(nullptr);
  model_ = nullptr;
}

void CWorkspaceTreeCtrl::fill(WsItem parent, const wxTreeItemId& at) {
  for (WsItem item : model_->Children(parent)) {
    const wxTreeItemId id = AppendItem(at, wxString::FromUTF8(model_->Text(item)),
                                       icon(model_->Icon(item)), icon(model_->SelIcon(item)),
                                       new WsTreeData(item));
    // Recorded so later model callbacks can find the control item.
    ids_[item] = id;
    fill(item, id);
    // Expanded only after its children are appended, since an item without children cannot expand.
    if (model_->Expanded(item) && ItemHasChildren(id)) Expand(id);
  }
}

wxTreeItemId CWorkspaceTreeCtrl::ItemOf(WsItem item) const {
  // WS_NONE maps to the hidden root; an item this control lacks maps to an invalid id, which the
  // callbacks test.
  if (item == WS_NONE) return GetRootItem();
  auto it = ids_.find(item);
  return it != ids_.end() ? it->second : wxTreeItemId();
}

WsItem CWorkspaceTreeCtrl::ModelItem(const wxTreeItemId& id) const {
  if (!id.IsOk()) return WS_NONE;
  auto* data = static_cast<WsTreeData*>(GetItemData(id));
  // The root carries no data and so maps back to WS_NONE.
  return data ? data->item : WS_NONE;
}

WsItem CWorkspaceTreeCtrl::LabelAt(const wxPoint& point) {
  int flags = 0;
  const wxTreeItemId id = HitTest(point, flags);
  // Only hits on the label count; icons, buttons and indentation give WS_NONE.
  return (flags & wxTREE_HITTEST_ONITEMLABEL) ? ModelItem(id) : WS_NONE;
}

// Erases the whole subtree's entries, children first, matching what Delete removes.
void CWorkspaceTreeCtrl::forget(const wxTreeItemId& id) {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = GetFirstChild(id, cookie); c.IsOk(); c = GetNextChild(id, cookie))
    forget(c);
  ids_.erase(ModelItem(id));
}

void CWorkspaceTreeCtrl::OnInsert(WsItem item, WsItem parent, size_t index) {
  const wxTreeItemId at = ItemOf(parent);
  if (!at.IsOk() || model_ == nullptr) return;
  const size_t count = GetChildrenCount(at, false);
  const wxString text = wxString::FromUTF8(model_->Text(item));
  const int normal = icon(model_->Icon(item)), selected = icon(model_->SelIcon(item));
  // An index at or past the end appends: with 3 children, index 3 or 7 appends and index 1 goes
  // between the first and second.
  const wxTreeItemId id = index >= count
                              ? AppendItem(at, text, normal, selected, new WsTreeData(item))
                              : InsertItem(at, index, text, normal, selected, new WsTreeData(item));
  ids_[item] = id;
}

void CWorkspaceTreeCtrl::OnDelete(WsItem item) {
  const wxTreeItemId id = ItemOf(item);
  // The hidden root is never deleted.
  if (!id.IsOk() || id == GetRootItem()) return;
  // Must run before Delete, because it reads the WsTreeData that Delete destroys.
  forget(id);
  Delete(id);
}

void CWorkspaceTreeCtrl::OnText(WsItem item) {
  const wxTreeItemId id = ItemOf(item);
  if (id.IsOk() && model_ != nullptr) SetItemText(id, wxString::FromUTF8(model_->Text(item)));
  // The sink hears every text change, also for items this control does not show.
  if (textSink_) textSink_();
}

void CWorkspaceTreeCtrl::OnIcon(WsItem item) {
  const wxTreeItemId id = ItemOf(item);
  if (!id.IsOk() || model_ == nullptr) return;
  SetItemImage(id, icon(model_->Icon(item)), wxTreeItemIcon_Normal);
  SetItemImage(id, icon(model_->SelIcon(item)), wxTreeItemIcon_Selected);
}

void CWorkspaceTreeCtrl::OnSelect(WsItem item) {
  const wxTreeItemId id = ItemOf(item);
  // WS_NONE or an unknown item clears the selection.
  if (item == WS_NONE || !id.IsOk()) UnselectAll();
  else SelectItem(id);
}

void CWorkspaceTreeCtrl::OnExpand(WsItem item) {
  const wxTreeItemId id = ItemOf(item);
  if (id.IsOk() && id != GetRootItem() && ItemHasChildren(id)) Expand(id);
}

void CWorkspaceTreeCtrl::OnFirstVisible(WsItem item) {
  const wxTreeItemId id = ItemOf(item);
  if (id.IsOk() && id != GetRootItem()) ScrollTo(id);
}

// ---- Mouse ----

void CWorkspaceTreeCtrl::LeftClickAt(const wxPoint& point) {
  const WsItem item = LabelAt(point);
  if (item == WS_NONE || model_ == nullptr) return;
  // After the control's own handling of the click.
  CallAfter([this, item] {
    if (model_ != nullptr) RunGuarded([&] { model_->LeftClick(item); });
  });
}

void CWorkspaceTreeCtrl::HoverAt(const wxPoint& point) {
  if (model_ != nullptr) RunGuarded([&] { model_->MouseMove(LabelAt(point)); });
}

void CWorkspaceTreeCtrl::RightClickAt(const wxPoint& point) {
  const WsItem item = LabelAt(point);
  if (item == WS_NONE || model_ == nullptr) return;
  const WsMenu which = model_->RightClick(item);
  std::unique_ptr<wxMenu> menu(MakeContextMenu(which));
  if (!menu) return;
  // The hook receives the menu instead of a popup; unique_ptr frees it on return.
  if (menuHook) {
    menuHook(*menu, which);
    return;
  }
  // The commands go through the main frame, which offers them to this tree first.
  wxWindow* owner = wxTheApp->GetTopWindow();
  if (owner == nullptr) owner = this;
  CMainFrame* frame = MainFrame();
  // PopupMenu blocks until the menu closes, so the frame knows the popup's tree only while it is
  // open.
  if (frame != nullptr) frame->SetPopupTree(this);
  owner->PopupMenu(menu.get(), owner->ScreenToClient(ClientToScreen(point)));
  if (frame != nullptr) frame->SetPopupTree(nullptr);
}

void CWorkspaceTreeCtrl::onLeftDown(wxMouseEvent& event) {
  event.Skip();
  LeftClickAt(event.GetPosition());
}

void CWorkspaceTreeCtrl::onMotion(wxMouseEvent& event) {
  event.Skip();
  HoverAt(event.GetPosition());
}

void CWorkspaceTreeCtrl::onRightDown(wxMouseEvent& event) {
  event.Skip();
  RightClickAt(event.GetPosition());
}

wxMenu* CWorkspaceTreeCtrl::MakeContextMenu(const WsMenu& which) {
  // An id of 0 names no resource and starts from an empty menu.
  std::unique_ptr<wxMenu> menu(which.id != 0 ? kvres::LoadPopup(which.id) : nullptr);
  if (!menu) menu = std::make_unique<wxMenu>();
  if (which.withoutScripts) {
    for (int id : kBriefingScripts)
      if (wxMenuItem* item = menu->FindItem(id)) menu->Destroy(item);
  }
  if (which.returnItem) {
    // A separator only when items precede the return item.
    if (menu->GetMenuItemCount() > 0) menu->AppendSeparator();
    menu->Append(kBackToTree, kvres::Text(kBackToTreeText));
  }
  // No separator may be left at either end.
  while (menu->GetMenuItemCount() > 0 && menu->FindItemByPosition(0)->IsSeparator())
    menu->Destroy(menu->FindItemByPosition(0));
  while (menu->GetMenuItemCount() > 0 &&
         menu->FindItemByPosition(menu->GetMenuItemCount() - 1)->IsSeparator())
    menu->Destroy(menu->FindItemByPosition(menu->GetMenuItemCount() - 1));
  if (menu->GetMenuItemCount() == 0) return nullptr;
  return menu.release();
}

bool CWorkspaceTreeCtrl::IsTreeCommand(int id) {
  return std::find(std::begin(kTreeCommands), std::end(kTreeCommands), id) != std::end(kTreeCommands);
}

// ---- Paths and floating bars ----

std::string TreeItemPath(const CWorkspaceTree& tree, WsItem item) {
  std::string path;
  // Walks up through Parent until the top or the first file entry.
  for (WsItem i = item; i != WS_NONE; i = tree.Parent(i)) {
    std::string part = tree.Text(i);
    const bool entry = tree.Type(i) == WS_FILE;
    // The file entry is formatted with string 28413 and ends the walk, so levels above it are left
    // out.
    if (entry) part = kvres::Format(kFileEntryFormat, part.c_str()).utf8_string();
    // Each level is prepended: B under A under file F gives the formatted F, then \A\B.
    path = path.empty() ? part : part + "\\" + path;
    if (entry) break;
  }
  if (path.size() > kPathMax) path.resize(kPathMax);
  return path;
}

CFloatTreeBar::CFloatTreeBar(wxWindow* parent, CWorkspaceTree* copy)
    : wxPanel(parent, wxID_ANY), copy_(copy) {
  tree_ = new CWorkspaceTreeCtrl(this, copy);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tree_, 1, wxEXPAND | wxALL, 2);
  SetSizer(sizer);
  // A text changed: the caption follows, once the change is done.
  tree_->SetTextSink([this] { wxQueueEvent(this, new KvMessage(KV_BARCAPTION)); });
}

std::string CFloatTreeBar::Caption() const {
  // Empty when there is no copy or the copy has no source tree.
  if (copy_ == nullptr || copy_->SourceTree() == nullptr) return std::string();
  return TreeItemPath(*copy_->SourceTree(), copy_->SourceItem());
}
