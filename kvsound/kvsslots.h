// Page 2 of the sheet: the slot tree built from the catalogue, the sounds of the database, assign
// by button or by dragging a sound onto a slot, remove, and playing what is selected.
#pragma once

#include <wx/dnd.h>
#include <wx/treectrl.h>
#include <wx/wx.h>

#include <functional>
#include <map>
#include <string>

#include "kvsound/kvspage.h"
#include "soundlist/sllists.h"

// The data of a tree item: its slot (-1 for a group) and its position in the slot's list (-1 for
// a group or slot item).
class SlItemData : public wxTreeItemData {
 public:
  SlItemData(int slot, int position) : slot(slot), position(position) {}
  int32_t slot;
  int32_t position;
};

// Images of the tree, in the order of its image list.
enum : int { SL_IMG_SLOT = 0, SL_IMG_WAVE_SELECTED = 1, SL_IMG_WAVE = 2, SL_IMG_GROUP = 3 };

class KvsSlotsPage;

// The tree's side of a drag: a sound over a slot item may be dropped there.
class KvsSlotDrop : public wxTextDropTarget {
 public:
  explicit KvsSlotDrop(KvsSlotsPage* page) : page_(page) {}
  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
  bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override;

 private:
  KvsSlotsPage* page_;
};

class KvsSlotsPage : public KvsPlayPage {
 public:
  KvsSlotsPage(wxWindow* parent, SlLists& lists, KvsSheetSink* sheet);

  wxTreeCtrl* Tree() const { return tree_; }
  wxListBox* Sounds() const { return sounds_; }
  wxStaticText* Status() const { return status_; }
  KvsSlotDrop* DropTarget() const { return drop_; }

  void OnSetActive() override;
  void OnKillActive() override;
  void OnApply() override;
  void OnQueryCancel() override;

  void slTreeBuild();
  void slTreeClear();

  // A drag over the tree at a point of the tree: selects the item under it and tells whether a
  // drop there would assign (copy) or not (none). Nothing while no drag of ours runs.
  wxDragResult DragOver(const wxPoint& point);
  // A drop at a point of the tree: assigns the dragged sound when it lies on a slot item.
  bool Drop(const wxPoint& point);
  bool Dragging() const { return dragging_; }
  // Runs the drag that the sound list starts; by default the toolkit's drag and drop, with the
  // sound's name as text and the drop cursor's picture over a slot. Tests put their own here.
  std::function<void(KvsSlotsPage&)> runDrag;

 private:
  wxTreeItemId slTreeInsert(const wxTreeItemId& parent, const wxString& text,
                            SlItemData* data, int image, int selectedImage, bool hasChildren);
  const wxString& RowText(int textId);
  static SlItemData* Data(wxTreeCtrl* tree, const wxTreeItemId& item);
  // The slot's list entry `index` (null when there is none).
  const char* Entry(int slot, int index) const;
  void AssignTo(const wxTreeItemId& slotItem, const std::string& name);
  void ShowItem(const wxTreeItemId& item);
  void Save();

  void OnSelChanged(wxTreeEvent&);
  void OnAssign(wxCommandEvent&);
  void OnRemove(wxCommandEvent&);
  void OnListMotion(wxMouseEvent&);
  void PlayFromSource() override;

  SlLists& lists_;
  KvsSheetSink* sheet_;
  wxTreeCtrl* tree_ = nullptr;
  wxListBox* sounds_ = nullptr;
  wxStaticText* status_ = nullptr;
  KvsSlotDrop* drop_ = nullptr;
  wxWindow* playSource_ = nullptr;  // the tree or the list, whichever had the focus last
  wxTreeItemId selected_;
  bool rebuilding_ = false;
  bool dragging_ = false;
  std::string dragName_;
  std::map<int, wxString> rowTexts_;
};
