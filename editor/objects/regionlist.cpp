/*
 * Keeps the document's regions as non-owning pointers in stacking order, plus the index of the
 * selected one. Clicks are resolved from the top down; a visible region that is hit is moved to
 * the end and selected, and every other path leaves no current region and puts the map panes back
 * in the status bar. Adding, removing and clearing mark the document modified. Region names are
 * read from and written to each region's record, cut to kNameMax.
 */
#include "editor/objects/regionlist.h"

#include <algorithm>

#include "editor/objects/objmanager.h"
#include "editor/objects/objview.h"
#include "editor/seams/mapdoc.h"
#include "platform/strtable.h"

std::string CRegionBase::RegionName() const {
  const ObjRecord* r = GetParams();
  // A region without a record reads as an empty name and as hidden.
  return r != nullptr ? r->GetText(OBJ_REGION_NAME) : std::string();
}

int CRegionBase::RegionVisible() const {
  const ObjRecord* r = GetParams();
  return r != nullptr ? r->Get(OBJ_REGION_VISIBLE) : 0;
}

void CRegionBase::SetRegionName(std::string_view name) {
  // Does nothing while the record is empty, so a region created without a record never gets a
  // name.
  if (!params_.Empty()) params_.SetText(OBJ_REGION_NAME, name.substr(0, CRegionList::kNameMax));
}

void CRegionList::Init(IMapDoc* doc) {
  doc_ = doc;
  regions_.clear();
  // Init forgets the old regions without touching them, since the list never owns them.
  current_ = -1;
}

void CRegionList::Free() {
  regions_.clear();
  current_ = -1;
}

void CRegionList::mapPanes(IObjView* view) const {
  if (view != nullptr) view->SetStatusPanes(nullptr);
}

void CRegionList::modified() const {
  if (doc_ != nullptr) doc_->SetModifiedFlag(true);
}

void CRegionList::Add(CRegionBase* region, IObjView* view) {
  // `current_` is reset before the null check, so Add(nullptr) leaves no selection but still marks
  // the document modified.
  current_ = -1;
  if (region != nullptr) {
    // Only the top entry is deselected, because the current region is always the last one.
    if (!regions_.empty()) regions_.back()->Select(0, view, -1, -1);
    regions_.push_back(region);
    current_ = static_cast<int>(regions_.size()) - 1;
    region->Select(1, view, -1, -1);
  }
  modified();
}

int CRegionList::Deselect(IObjView* view) {
  if (current_ < 0 || current_ >= static_cast<int>(regions_.size())) return 0;
  CRegionBase* region = regions_[static_cast<size_t>(current_)];
  // Cleared before Select runs, so the list holds no current region even when the region refuses
  // to deselect.
  current_ = -1;
  return region->Select(0, view, -1, -1);
}

CRegionBase* CRegionList::SelectAt(int x, int y, IObjView* view) {
  current_ = -1;
  // The hit is found before the top region is deselected. HitKind tests handles only while a
  // region is selected, so this order still lets the top region's handles count.
  const int found = IndexAt(x, y);
  CRegionBase* region = found >= 0 ? regions_[static_cast<size_t>(found)] : nullptr;
  if (!regions_.empty()) regions_.back()->Select(0, view, x, y);
  if (region != nullptr && region->RegionVisible()) {
    // The selected region goes on top, so that further clicks there keep it.
    regions_.erase(regions_.begin() + found);
    regions_.push_back(region);
    current_ = static_cast<int>(regions_.size()) - 1;
    region->Select(1, view, x, y);
  }
  // A miss, or a hit on a hidden region, puts the map panes back.
  if (current_ == -1) mapPanes(view);
  return region;
}

int CRegionList::IndexAt(int x, int y) const {
  // Scans from the end, so the topmost of several overlapping regions wins.
  for (size_t i = regions_.size(); i-- > 0;)
    if (regions_[i]->HitKind(x, y) != 0) return static_cast<int>(i);
  return -1;
}

CRegionBase* CRegionList::RegionAt(int x, int y) const {
  const int i = IndexAt(x, y);
  return i >= 0 ? regions_[static_cast<size_t>(i)] : nullptr;
}

void CRegionList::DispatchAt(const ObjMsg& msg) {
  const MouseRec* m = ObjMsgParam<MouseRec>(msg);
  if (m == nullptr) return;
  CRegionBase* region = RegionAt(m->x, m->y);
  if (region == nullptr) return;
  // Through the manager, so that a region the message makes the document delete outlives it.
  if (CObjManager* manager = region->Owner())
    manager->Deliver(region, msg);
  else
    region->OnMessage(msg);
}

void CRegionList::Remove(CRegionBase* region, IObjView* view) {
  bool removed = false;
  for (size_t i = regions_.size(); i-- > 0;) {
    if (regions_[i] != region) continue;
    // Walking backward means an erase never shifts the entries still to be visited. Duplicate
    // entries of the same region are all removed.
    regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(i));
    removed = true;
    const int at = static_cast<int>(i);
    // Example: with current 3, removing index 1 makes it 2, while removing index 3 leaves no
    // current region.
    if (current_ == at)
      current_ = -1;
    else if (current_ > at)
      --current_;
  }
  if (current_ == -1) mapPanes(view);
  if (removed) modified();
}

void CRegionList::Clear(IObjView* view) {
  regions_.clear();
  current_ = -1;
  mapPanes(view);
  modified();
}

void CRegionList::HideAll(IObjView* view) {
  for (CRegionBase* r : regions_) r->SetHidden(view);
  mapPanes(view);
}

void CRegionList::ShowAll(IObjView* view) {
  for (CRegionBase* r : regions_) r->SetVisible(view);
}

std::string CRegionList::NewName() const {
  // n runs past the number of regions: among as many names plus one, one is free (unless the
  // text cuts them all to one, which then stays).
  std::string name;
  for (size_t n = 0; n <= regions_.size(); ++n) {
    // For example, with two regions this tries n = 0, 1 and 2 and returns the first free name. If
    // all three are taken, it returns the name for n = 2.
    name = kv::stringFormat(28009, static_cast<unsigned>(n)).substr(0, kNameMax);
    if (!NameExists(name)) break;
  }
  return name;
}

int CRegionList::NameExists(std::string_view name) const {
  // Returns 1 or 0 rather than bool; compares whole names exactly.
  for (const CRegionBase* r : regions_)
    if (r->RegionName() == name) return 1;
  return 0;
}
