/*
 * Builds the item-picking dialog from its template. The picking model's workspace tree is copied
 * depth-first into a tree control, and each control item carries its model item and a check-box
 * state image. A click on the state image or the space key toggles the model's check, then redraws
 * the box from the model. ids_ maps model items back to control items for ItemOf.
 */
#include "kvedit/pickdlg.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>

#include "kvedit/app.h"
#include "kvedit/images.h"
#include "kvedit/mainframe.h"
#include "kvedit/resources.h"

namespace {

constexpr int kDialog = 26048;
constexpr int kTree = 27017;
constexpr int kSide = 16;

// The unchecked and checked boxes as the platform draws them.
wxImageList* MakeStateImages(wxWindow* window) {
  // A masked list of two images added in loop order: index 0 is the unchecked box and index 1 the
  // checked one, matching kUnchecked and kChecked.
  auto* list = new wxImageList(kSide, kSide, true, 2);
  for (int flags : {0, static_cast<int>(wxCONTROL_CHECKED)}) {
    wxBitmap box(kSide, kSide);
    {
      // The memory DC lives in its own block so that it lets go of the bitmap before the list
      // copies it.
      wxMemoryDC dc(box);
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
      wxRendererNative::Get().DrawCheckBox(window, dc, wxRect(1, 1, kSide - 2, kSide - 2), flags);
    }
    list->Add(box);
  }
  return list;
}

// The model's item behind a control's item.
class PickData : public wxTreeItemData {
 public:
  explicit PickData(WsItem item) : item(item) {}
  WsItem item;
};

}  // namespace

CPickItemsDlg::CPickItemsDlg(wxWindow* parent, CPickItems& pick) : pick_(pick) {
  kvres::LoadDialog(this, parent, kDialog);
  tree_ = dynamic_cast<wxTreeCtrl*>(FindWindow(kTree));
  // A template without the tree control leaves the dialog with no items and no handlers bound.
  if (tree_ == nullptr) return;
  // The item icons come from the application's shared list, which SetImageList does not take over.
  // AssignStateImageList below hands the box list to the control, which then owns it.
  if (CEditorApp* app = EditorApp(); app && app->Images()) tree_->SetImageList(app->Images()->List());
  tree_->AssignStateImageList(MakeStateImages(tree_));
  // An empty root item anchors the model's top-level items, which are the children of WS_NONE.
  tree_->AddRoot(wxString());
  fill(WS_NONE, tree_->GetRootItem());
  tree_->ExpandAll();
  tree_->Bind(wxEVT_TREE_STATE_IMAGE_CLICK, &CPickItemsDlg::onStateClick, this);
  tree_->Bind(wxEVT_TREE_KEY_DOWN, &CPickItemsDlg::onKey, this);
}

// Appends each child of `parent` under `at` in the model's order, sets its box from the model and
// records it in ids_, then fills that child's own children beneath it. An item met twice keeps
// only its last control item in ids_.
void CPickItemsDlg::fill(WsItem parent, const wxTreeItemId& at) {
  CWorkspaceTree& model = pick_.Tree();
  const wxImageList* icons = tree_->GetImageList();
  for (WsItem item : model.Children(parent)) {
    // Decoration icons the list does not hold yet show none.
    const int icon = icons && model.Icon(item) >= 0 && model.Icon(item) < icons->GetImageCount()
                         ? model.Icon(item)
                         : -1;
    const wxTreeItemId id =
        tree_->AppendItem(at, wxString::FromUTF8(model.Text(item)), icon, icon, new PickData(item));
    tree_->SetItemState(id, pick_.Checked(item) ? kChecked : kUnchecked);
    ids_[item] = id;
    fill(item, id);
  }
}

// The control item that fill made for `item`, or an invalid id for an item not in the tree.
wxTreeItemId CPickItemsDlg::ItemOf(WsItem item) const {
  auto it = ids_.find(item);
  return it != ids_.end() ? it->second : wxTreeItemId();
}

void CPickItemsDlg::Toggle(const wxTreeItemId& id) {
  // An invalid id (for instance no focused item) or an item without PickData, such as the root,
  // does nothing.
  auto* data = id.IsOk() ? dynamic_cast<PickData*>(tree_->GetItemData(id)) : nullptr;
  if (data == nullptr) return;
  const bool checked = !pick_.Checked(data->item);
  pick_.SetChecked(data->item, checked);
  // The box shows what the model holds, whatever the control did on its own.
  tree_->SetItemState(id, pick_.Checked(data->item) ? kChecked : kUnchecked);
}

void CPickItemsDlg::onStateClick(wxTreeEvent& event) { Toggle(event.GetItem()); }

void CPickItemsDlg::onKey(wxTreeEvent& event) {
  // Space toggles the focused item and is consumed. Every other key goes on to the control's
  // default handling.
  if (event.GetKeyCode() == WXK_SPACE) Toggle(tree_->GetFocusedItem());
  else event.Skip();
}

// Checks toggled in the dialog stay in `pick` whatever the outcome. The result only tells OK apart
// from any other way of closing.
bool ShowPickItems(CPickItems& pick) {
  CPickItemsDlg dialog(MainFrame(), pick);
  return dialog.ShowModal() == wxID_OK;
}
