// Page 2: sound slots and their sounds.
#include "kvsound/kvsslots.h"

#include <wx/imaglist.h>

#include "kvsound/kvsbutton.h"
#include "kvsound/kvsmsg.h"
#include "kvsound/kvsres.h"
#include "kvsound/sltext.h"
#include "lib/exc/exc.h"
#include "platform/strtable.h"
#include "soundlist/slcatalog.h"
#include "soundlist/snd.h"

// Page 2's template, its controls and buttons, and the texts of its messages and status line.
enum : int {
  KVS_PAGE2 = 30019,
  KVS_TREE = 30032,
  KVS_SOUNDS = 30033,
  KVS_STATUS = 30048,
  KVS_ASSIGN = 30050,
  KVS_REMOVE = 30051,
  KVS_NO_SLOT = 30001,
  KVS_NO_SOUND = 30003,
  KVS_ITEM_AND_NAME = 30103,
};

// Row texts longer than this many bytes are cut before conversion.
constexpr size_t kRowTextMax = 1000;

wxDragResult KvsSlotDrop::OnEnter(wxCoord x, wxCoord y, wxDragResult) {
  return page_->DragOver(wxPoint(x, y));
}

wxDragResult KvsSlotDrop::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  return page_->DragOver(wxPoint(x, y));
}

// The dropped text is ignored: the page assigns its own dragName_.
bool KvsSlotDrop::OnDropText(wxCoord x, wxCoord y, const wxString&) {
  return page_->Drop(wxPoint(x, y));
}

KvsSlotsPage::KvsSlotsPage(wxWindow* parent, SlLists& lists, KvsSheetSink* sheet)
    : lists_(lists), sheet_(sheet) {
  LoadTemplate(parent, KVS_PAGE2);
  kvsApplyTexts(this);
  // wxStaticCast assumes the template supplied these controls.
  tree_ = wxStaticCast(FindWindow(KVS_TREE), wxTreeCtrl);
  sounds_ = wxStaticCast(FindWindow(KVS_SOUNDS), wxListBox);
  status_ = wxStaticCast(FindWindow(KVS_STATUS), wxStaticText);

  // An image list indexes its images in the order they are added: 0 slot, 1 selected wave, 2 wave,
  // 3 group.
  auto* images = new wxImageList(15, 15, true, 4);
  for (int id : {KVS_BMP_SLOT, KVS_BMP_WAVE_SELECTED, KVS_BMP_WAVE, KVS_BMP_GROUP})
    images->Add(kvsResources().Bitmap(id));
  // AssignImageList gives the list to the tree, which deletes it.
  tree_->AssignImageList(images);

  kvsFillNames(sounds_, lists_);
  slTreeBuild();
  drop_ = new KvsSlotDrop(this);
  tree_->SetDropTarget(drop_);
  // Runs a modal, copy-only drag from the sound list, carrying the name as text and showing the
  // drop icon while over the tree.
  runDrag = [](KvsSlotsPage& page) {
    wxTextDataObject data(kvsWx(page.dragName_));
    const wxIcon& over = kvsResources().DropIcon();
    wxDropSource source(data, page.sounds_, over, over, wxNullIcon);
    source.DoDragDrop(wxDrag_CopyOnly);
  };
  slCreateButtons();

  tree_->Bind(wxEVT_TREE_SEL_CHANGED, &KvsSlotsPage::OnSelChanged, this);
  // Focus records which control Play takes its sound from; Skip keeps the default focus handling.
  tree_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    playSource_ = tree_;
    e.Skip();
  });
  sounds_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    playSource_ = sounds_;
    e.Skip();
  });
  sounds_->Bind(wxEVT_MOTION, &KvsSlotsPage::OnListMotion, this);
  Bind(wxEVT_BUTTON, &KvsSlotsPage::OnAssign, this, KVS_ASSIGN);
  Bind(wxEVT_BUTTON, &KvsSlotsPage::OnRemove, this, KVS_REMOVE);
}

// Each text id is converted once per page: cut to kRowTextMax, passed through slStrNoNewlines and
// slCaseConvert, then cached.
const wxString& KvsSlotsPage::RowText(int textId) {
  auto it = rowTexts_.find(textId);
  if (it == rowTexts_.end()) {
    std::string text = kv::stringText(textId);
    if (text.size() > kRowTextMax) text.resize(kRowTextMax);
    it = rowTexts_.emplace(textId, kvsWx(slCaseConvert(slStrNoNewlines(text), SL_CASE_FIRST))).first;
  }
  return it->second;
}

SlItemData* KvsSlotsPage::Data(wxTreeCtrl* tree, const wxTreeItemId& item) {
  return item.IsOk() ? static_cast<SlItemData*>(tree->GetItemData(item)) : nullptr;
}

// Null for a slot outside 0..SL_SLOTS-1, a negative index, an empty slot or an index at or past
// the count.
const char* KvsSlotsPage::Entry(int slot, int index) const {
  if (slot < 0 || slot >= SL_SLOTS || index < 0) return nullptr;
  const SArr* list = lists_.slots[slot].get();
  if (list == nullptr || static_cast<uint32_t>(index) >= list->count) return nullptr;
  return list->items[index];
}

wxTreeItemId KvsSlotsPage::slTreeInsert(const wxTreeItemId& parent, const wxString& text,
                                        SlItemData* data, int image, int selectedImage,
                                        bool hasChildren) {
  wxTreeItemId item;
  // Group rows carry slot -1.
  if (data->slot < 0) {
    // Groups keep the catalogue's order.
    item = tree_->AppendItem(parent, text, image, selectedImage, data);
  } else {
    // Slots and sounds go to their place in the order of their texts, before the first
    // sibling whose text comes later (ignoring case).
    wxTreeItemId before;
    wxTreeItemIdValue cookie;
    // With siblings "Alpha", "beta", "Delta", inserting "Charlie" stops at "Delta" with before =
    // "beta", and InsertItem puts it after "beta". Equal texts go after the existing ones, and a
    // text earlier than every sibling is prepended.
    for (wxTreeItemId c = tree_->GetFirstChild(parent, cookie); c.IsOk();
         c = tree_->GetNextChild(parent, cookie)) {
      if (tree_->GetItemText(c).CmpNoCase(text) > 0) break;
      before = c;
    }
    item = before.IsOk() ? tree_->InsertItem(parent, before, text, image, selectedImage, data)
                         : tree_->PrependItem(parent, text, image, selectedImage, data);
  }
  // Slots get an expander even when they are empty.
  tree_->SetItemHasChildren(item, hasChildren);
  return item;
}

void KvsSlotsPage::slTreeBuild() {
  // While set, OnSelChanged ignores the selection events that inserting and deleting raise.
  rebuilding_ = true;
  // The root is reused if it exists; slTreeClear deletes it, so it is added again.
  const wxTreeItemId root = tree_->GetRootItem().IsOk() ? tree_->GetRootItem() : tree_->AddRoot("");
  // The item of each row: a row's parent is an earlier row, found by its id.
  std::vector<wxTreeItemId> items(SL_CATALOGUE_ROWS);
  for (int i = 0; i < SL_CATALOGUE_ROWS; ++i) {
    const SlSlotRow& row = slSlotRows[i];
    // row.parent is a 1-based row number. It is used only when it names an earlier row, whose item
    // already exists; anything else hangs the row under the root.
    const wxTreeItemId parent =
        row.parent >= 1 && row.parent <= i ? items[row.parent - 1] : root;
    const wxString& text = RowText(row.text);
    if (row.level == SL_GROUP) {
      items[i] = slTreeInsert(parent, text, new SlItemData(-1, -1), SL_IMG_GROUP, SL_IMG_GROUP, true);
      continue;
    }
    // A slot row, then its entries. Each entry's data holds its position in the slot's list, and a
    // null name shows as empty text.
    items[i] = slTreeInsert(parent, text, new SlItemData(row.slot, -1), SL_IMG_SLOT, SL_IMG_SLOT, true);
    const SArr* list = row.slot >= 0 && row.slot < SL_SLOTS ? lists_.slots[row.slot].get() : nullptr;
    for (uint32_t j = 0; list != nullptr && j < list->count; ++j)
      slTreeInsert(items[i], kvsWx(list->items[j] ? list->items[j] : ""),
                   new SlItemData(row.slot, static_cast<int>(j)), SL_IMG_WAVE, SL_IMG_WAVE_SELECTED,
                   false);
  }
  rebuilding_ = false;
}

void KvsSlotsPage::slTreeClear() {
  rebuilding_ = true;
  tree_->DeleteAllItems();
  // The deleted items would leave selected_ naming nothing.
  selected_ = wxTreeItemId();
  rebuilding_ = false;
}

void KvsSlotsPage::ShowItem(const wxTreeItemId& item) {
  const SlItemData* d = Data(tree_, item);
  if (d == nullptr) return;
  // Groups and slots show their own text; a sound shows its slot's text and its name through
  // format 30103.
  if (d->position < 0) {
    status_->SetLabel(tree_->GetItemText(item));
    return;
  }
  const char* name = Entry(d->slot, d->position);
  status_->SetLabel(kvsWx(kv::stringFormat(KVS_ITEM_AND_NAME,
                                           tree_->GetItemText(tree_->GetItemParent(item)).utf8_string().c_str(),
                                           name ? name : "")));
}

void KvsSlotsPage::OnSelChanged(wxTreeEvent& event) {
  if (rebuilding_) return;
  selected_ = event.GetItem();
  ShowItem(selected_);
}

void KvsSlotsPage::AssignTo(const wxTreeItemId& slotItem, const std::string& name) {
  const SlItemData* d = Data(tree_, slotItem);
  // The caller has checked that slotItem is a slot row. A negative result is a failure code;
  // otherwise it is the new entry's position in the slot.
  const int index = kvsCode([&] { return slAssign(lists_, d->slot, name.c_str()); });
  if (index < 0) {
    kvsFailureBox(this, name, index);
    return;
  }
  status_->SetLabel(kvsWx(kv::stringFormat(KVS_ITEM_AND_NAME,
                                           tree_->GetItemText(slotItem).utf8_string().c_str(),
                                           name.c_str())));
  slTreeInsert(slotItem, kvsWx(name), new SlItemData(d->slot, index), SL_IMG_WAVE,
               SL_IMG_WAVE_SELECTED, false);
  tree_->Expand(slotItem);
  // Marks the page changed, which turns Apply on.
  sheet_->PageChanged(this, true);
}

void KvsSlotsPage::OnAssign(wxCommandEvent&) {
  kvsHandle(this, [&] {
    const SlItemData* d = Data(tree_, selected_);
    // Only a slot row can take a sound: not a group, nor a sound inside a slot.
    if (d == nullptr || d->slot == -1 || d->position != -1) {
      kvsMessage(this, KVS_NO_SLOT);
      return;
    }
    // With no list selection, GetSelection gives -1 and kvsName gives null.
    const char* name = kvsName(lists_, sounds_->GetSelection());
    if (name == nullptr) {
      kvsMessage(this, KVS_NO_SOUND);
      return;
    }
    AssignTo(selected_, name);
  });
}

void KvsSlotsPage::OnRemove(wxCommandEvent&) {
  kvsHandle(this, [&] {
    const SlItemData* d = Data(tree_, selected_);
    // Only sound rows (position not -1) can be removed.
    if (d == nullptr || d->position == -1) return;
    const int slot = d->slot, position = d->position;
    // A nonzero code leaves the tree as it was.
    if (kvsCode([&] { return slRemove(lists_, slot, position); }) != 0) return;
    // The entries behind the removed one moved up by one.
    const wxTreeItemId removed = selected_, parent = tree_->GetItemParent(removed);
    if (lists_.slots[slot]) {
      wxTreeItemIdValue cookie;
      for (wxTreeItemId c = tree_->GetFirstChild(parent, cookie); c.IsOk();
           c = tree_->GetNextChild(parent, cookie)) {
        SlItemData* cd = Data(tree_, c);
        // Removing position 1 of 0,1,2,3 renumbers 2 to 1 and 3 to 2, so the rows keep matching
        // the list.
        if (c != removed && cd != nullptr && cd->position > position) --cd->position;
      }
    }
    // Cleared before the item goes, then taken from whatever the tree selects after the deletion.
    selected_ = wxTreeItemId();
    tree_->Delete(removed);
    selected_ = tree_->GetSelection();
    sheet_->PageChanged(this, true);
  });
}

void KvsSlotsPage::OnListMotion(wxMouseEvent& event) {
  event.Skip();
  // A drag starts only on motion with the left button alone down, with a sound selected and no
  // drag already running.
  const bool leftOnly = event.LeftIsDown() && !event.MiddleIsDown() && !event.RightIsDown();
  const char* name = kvsName(lists_, sounds_->GetSelection());
  if (!leftOnly || dragging_ || name == nullptr) return;
  // dragging_ stops the drag starting again inside DoDragDrop's loop, and tells DragOver and Drop
  // that the drag came from this page.
  dragging_ = true;
  dragName_ = name;
  runDrag(*this);
  dragging_ = false;
}

wxDragResult KvsSlotsPage::DragOver(const wxPoint& point) {
  // Drags that did not start on this page are refused.
  if (!dragging_) return wxDragNone;
  int flags = 0;
  const wxTreeItemId item = tree_->HitTest(point, flags);
  if (!item.IsOk()) return wxDragNone;
  // Selecting the hovered row also runs OnSelChanged, which updates selected_ and the status line.
  tree_->SelectItem(item);
  const SlItemData* d = Data(tree_, item);
  return d != nullptr && d->slot != -1 && d->position == -1 ? wxDragCopy : wxDragNone;
}

bool KvsSlotsPage::Drop(const wxPoint& point) {
  if (!dragging_) return false;
  int flags = 0;
  const wxTreeItemId item = tree_->HitTest(point, flags);
  const SlItemData* d = Data(tree_, item);
  if (d == nullptr || d->slot == -1 || d->position != -1) return false;
  kvsHandle(this, [&] { AssignTo(item, dragName_); });
  return true;
}

void KvsSlotsPage::PlayFromSource() {
  std::string name;
  // A sound from the list may take any voice, while a tree entry uses only the current voice.
  int first = 0, last = SND_VOICES - 1;
  if (playSource_ == tree_) {
    const SlItemData* d = Data(tree_, selected_);
    const char* entry = d != nullptr ? Entry(d->slot, d->position) : nullptr;
    if (entry != nullptr) name = entry;
    first = last = CurrentVoice();
  } else if (playSource_ == sounds_) {
    if (const char* sound = kvsName(lists_, sounds_->GetSelection())) name = sound;
  }
  // No name, or a failed load, leaves the page idle without calling the player.
  SndSourcePtr source = name.empty() ? nullptr : LoadSound(lists_.db, name);
  if (!source) {
    SetState(KVS_IDLE);
    return;
  }
  // Started handles a negative result by staying idle.
  Started(sndPlay(source, 0, SND_NO_DOUBLE, 0, 0, first, last));
}

void KvsSlotsPage::Save() {
  const int code = kvsCode([&] { return slSaveLists(lists_); });
  if (code != 0) kvsFailureBox(this, SL_DIRECTORY, code);
}

void KvsSlotsPage::OnSetActive() {
  // Imports, renames and deletions of the wave page show here.
  kvsFillNames(sounds_, lists_);
  // Rebuilt in full, so the tree matches lists_ after the wave page has changed it.
  slTreeClear();
  slTreeBuild();
  sheet_->PageChanged(this, false);
  // The player is set up on each activation and shut down on leaving or Cancel.
  PlayerUp();
  SetState(KVS_IDLE);
  slUpdateButtons();
}

void KvsSlotsPage::OnKillActive() {
  // The voice is stopped before the lists are saved and the player is shut down.
  StopVoice();
  Save();
  PlayerDown();
  sheet_->PageChanged(this, false);
}

void KvsSlotsPage::OnApply() { Save(); }

void KvsSlotsPage::OnQueryCancel() {
  StopVoice();
  PlayerDown();
}
