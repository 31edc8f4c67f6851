// Sea life on the map, owned by no player: fish shoals (CFishObj, class 50), sharks (CSharkObj,
// 140) and the sea-bottom creatures (CCreatureObj: crabs 270, octopuses 280, medusas 290 and
// langustas 300). They share the 2D picture family "ANTURAG", their 3D sprites come from the
// "NATURE" media, and they are saved with the resource fields (code 18).
#pragma once

#include <cstdint>
#include <string>

#include "editor/objects/mapobj.h"
#include "editor/objects/objparts.h"

// What the three classes share: the record's position at 20 / 24 / 28, the pictures, the click,
// the level while placing, the save and the map export.
class CFaunaObj : public CMapObj {
 public:
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // After the base: clicks, level changes while placing, the save (18), the map export (57).
  int OnMessage(const ObjMsg& msg) override;
  void UpdateImage(IObjView* view) override;
  void MoveTo(int x, int y, IObjView* view) override;
  int IsPlaceable() override { return placement_ == OBJ_PLACE_FREE ? 1 : 0; }
  // Mode 1: "SEL_ANT" + zoom + the picture's size flag.
  std::string GetSelectName(int mode) override;

  // The 3D rows seen from direction d (0..3).
  virtual ObjRows Rows3D(int d) const = 0;
  // The kind or creature code the tree selects after a click (0 for sharks).
  virtual int Code() const = 0;
  // The 2D picture's frame: the kind's icon.
  virtual int Frame2D() const = 0;

 protected:
  // The class whose record size the object takes.
  virtual int sizeClass() const = 0;
  // The size flag of the 2D picture (creatures always take one cell).
  virtual int imageSize() const { return SizeFlag(); }
  // The cells the object takes: 1, or 2 for a size flag of 1.
  virtual int cells() const { return SizeFlag() == 1 ? 2 : 1; }
};

class CFishObj : public CFaunaObj {
 public:
  int CheckPlacement(DdPoint point, int level, IObjView* view) override;
  // (direction, -): row 14 with the frames of the direction.
  std::optional<ObjSpriteList> GetSpriteList(int direction, int b) override;
  ObjRows Rows3D(int d) const override { return Rows(Code(), d); }
  int Code() const override { return params_.Get(OBJ_FISH_KIND); }
  int Frame2D() const override { return 12; }

  // Row 14 of a fish kind (231..235) seen from direction d; none for another kind.
  static ObjRows Rows(int kind, int d);

 protected:
  int sizeClass() const override { return OBJ_CLASS_FISH; }
};

class CSharkObj : public CFishObj {
 public:
  // The patrol rectangle becomes the whole object grid.
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  ObjRows Rows3D(int d) const override { return Rows(d); }
  int Code() const override { return 0; }

  // Row 14 of a shark seen from direction d.
  static ObjRows Rows(int d);

 protected:
  int sizeClass() const override { return OBJ_CLASS_SHARK; }
};

class CCreatureObj : public CFaunaObj {
 public:
  using CMapObj::GetSpriteList;
  int CheckPlacement(DdPoint point, int level, IObjView* view) override;
  ObjRows Rows3D(int) const override { return Rows(classCode_, Code()); }
  int Code() const override { return params_.Get(OBJ_CREATURE_CODE); }
  int Frame2D() const override;

  // The preview of a creature class and code (the direction does not change it).
  static ObjSpriteList GetSpriteList(int cls, int code, int direction);
  // Rows 14 and 15 of a creature class and code; none for a code the class does not have.
  static ObjRows Rows(int cls, int code);

 protected:
  // The four classes' records are alike.
  int sizeClass() const override { return OBJ_CLASS_CREATURE_A; }
  int imageSize() const override { return 0; }
  int cells() const override { return 1; }
};
