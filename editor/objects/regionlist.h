// The document's regions in stacking order (the last is on top) with the one currently selected.
// Regions are map objects owned by the object manager; the list only refers to them and decides
// which region a click selects: the selected region always moves to the top.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/objects/mapobj.h"

class IMapDoc;
class IObjView;

// What the region list asks of a region (class 3011); the region objects implement it.
class CRegionBase : public CMapObj {
 public:
  // The drag kind of the handle or frame under a client point (0: none); a region is hit where
  // it is not 0.
  virtual int HitKind(int x, int y) = 0;
  // Selects (on 1) or deselects the region; (x, y) is the client point of the click, or -1, -1.
  virtual int Select(int on, IObjView* view, int x, int y) = 0;
  // Shows the region (visible flag 1) or hides it (0).
  virtual void SetVisible(IObjView* view) = 0;
  virtual void SetHidden(IObjView* view) = 0;

  // The record's name (at most 14 characters) and visible flag.
  std::string RegionName() const;
  int RegionVisible() const;
  // A new name, cut to 14 characters (the region extent dialog).
  void SetRegionName(std::string_view name);
};

class CRegionList {
 public:
  // Names are at most this long, to fit the record's field with its NUL.
  static constexpr size_t kNameMax = 14;

  void Init(IMapDoc* doc);
  void Free();
  // Appends a region and selects it (the one on top before is deselected); the document is
  // marked modified.
  void Add(CRegionBase* region, IObjView* view);
  // Deselects the current region; its answer, 0 when none was current.
  int Deselect(IObjView* view);
  // A click: the top region under the point moves to the top and is selected when it is
  // visible. Returns that region even when hidden; callers skip a hidden one.
  CRegionBase* SelectAt(int x, int y, IObjView* view);
  CRegionBase* RegionAt(int x, int y) const;
  // The last region whose handles or frame lie under the point; -1 when none.
  int IndexAt(int x, int y) const;
  // A mouse message (param MouseRec) to the region under its point.
  void DispatchAt(const ObjMsg& msg);
  // Takes every entry of the region out; the current index follows its region (-1 when it was
  // the region). The document is marked modified when anything went.
  void Remove(CRegionBase* region, IObjView* view);
  void Clear(IObjView* view);
  void HideAll(IObjView* view);
  void ShowAll(IObjView* view);
  // The first name from string 28009 with n = 0, 1, 2 ... that no region carries, cut to
  // kNameMax characters.
  std::string NewName() const;
  int NameExists(std::string_view name) const;

  int Current() const { return current_; }
  const std::vector<CRegionBase*>& Regions() const { return regions_; }

 private:
  void mapPanes(IObjView* view) const;
  void modified() const;

  // Pointer-sized entries; the order is the stacking order.
  std::vector<CRegionBase*> regions_;
  int current_ = -1;
  IMapDoc* doc_ = nullptr;
};
