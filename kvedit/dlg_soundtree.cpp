/*
 * Builds the sound picker tree. Fill reads the catalogue into a SoundTree model, mirrors it under
 * a hidden root by recursion, then inserts a folder of the mission's sounds at the top. Every item
 * carries a ParamData holding its (slot, index), which ItemParam reads back; FindText searches the
 * items by text.
 */
#include "kvedit/dlg_soundtree.h"

#include "editor/doc/media.h"
#include "editor/doc/missiondoc.h"
#include "editor/tools/soundtree.h"
#include "kvedit/resources.h"

namespace {

constexpr int kMissionFolder = 28152;
constexpr int kSounds = 2;  // the media manager's sound list

// Once attached, the tree owns it; ItemParam recovers its Param with dynamic_cast.
class ParamData : public wxTreeItemData {
 public:
  explicit ParamData(CSoundTreeCtrl::Param p) : param(p) {}
  CSoundTreeCtrl::Param param;
};

}  // namespace

CSoundTreeCtrl::CSoundTreeCtrl(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxSize(260, 220),
                 wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE) {}

bool CSoundTreeCtrl::Fill(const std::string& path, IMission* mission) {
  DeleteAllItems();
  const wxTreeItemId root = AddRoot(wxString());
  SoundTree tree;
  // The result is only returned; the model is mirrored whatever the read left in it.
  const bool read = SoundTreeFill(path.c_str(), tree);
  // The model's items in the order shown, each under its parent.
  std::vector<wxTreeItemId> ids(tree.items.size());
  // A generic lambda gets itself as `self` to recurse. Each item is appended before its children,
  // so ids[at] exists as their parent: with roots {0} and item 0's children {1, 2}, item 0 goes
  // under the root, then 1 and 2 under it.
  auto add = [&](auto& self, int at, const wxTreeItemId& parent) -> void {
    const SoundTreeItem& item = tree.items[static_cast<size_t>(at)];
    ids[static_cast<size_t>(at)] = AppendItem(parent, wxString::FromUTF8(item.text), -1, -1,
                                              new ParamData({item.slot, item.index}));
    for (int child : item.children) self(self, child, ids[static_cast<size_t>(at)]);
  };
  for (int at : tree.roots) add(add, at, root);
  // Inserted at position 0, so the folder comes first though it is added last; it is there even
  // without a mission.
  const wxTreeItemId folder =
      InsertItem(root, 0, kvres::Text(kMissionFolder), -1, -1, new ParamData({-1, -1}));
  if (mission != nullptr)
    if (const auto* sounds = mission->MediaManager()->List(kSounds)) {
      // Indices count from 1, since ++n comes first: the first sound gets (-2, 1).
      int32_t n = 0;
      for (const auto& e : *sounds)
        AppendItem(folder, wxString::FromUTF8(e->name), -1, -1, new ParamData({-2, ++n}));
    }
  return read;
}

CSoundTreeCtrl::Param CSoundTreeCtrl::ItemParam(const wxTreeItemId& item) const {
  // An invalid item, or one without ParamData, gives the default (-1, -1), the same pair as the
  // mission folder.
  const auto* data = item.IsOk() ? dynamic_cast<ParamData*>(GetItemData(item)) : nullptr;
  return data ? data->param : Param();
}

wxTreeItemId CSoundTreeCtrl::findBelow(const wxTreeItemId& parent, const wxString& text) const {
  wxTreeItemIdValue cookie;
  // Pre-order: a child is compared, then its whole subtree is searched, before the next sibling.
  for (wxTreeItemId c = GetFirstChild(parent, cookie); c.IsOk(); c = GetNextChild(parent, cookie)) {
    if (GetItemText(c) == text) return c;
    const wxTreeItemId below = findBelow(c, text);
    if (below.IsOk()) return below;
  }
  return wxTreeItemId();
}

wxTreeItemId CSoundTreeCtrl::FindText(const wxString& text) const {
  const wxTreeItemId root = GetRootItem();
  return root.IsOk() ? findBelow(root, text) : wxTreeItemId();
}
