// A decoration element of the sea floor (class 10): a stone, alga, bulb, base, cover, plant, star
// or coral of an entourage group. It is placed freely (hundredths of a cell) at a height in
// hundredths of a level, resting on the terrain surface, not in a cell. Its pictures come from
// the mission's texture set. All elements of a mission are saved together in one group record
// (code 39 gathers them).
#pragma once

#include <cstdint>
#include <string>

#include "editor/objects/mapobj.h"
#include "editor/objects/objparts.h"

struct Dib;

// Where an element is: its record's three position fields.
struct EntouragePos {
  int32_t x = 0, y = 0, height = 0;
};

class CEntourageObj : public CMapObj {
 public:
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // Clicks, saves (39), the map export (54) and settling on the ground (64), after the base.
  int OnMessage(const ObjMsg& msg) override;
  // 2D: the point lies in the view rect, at any level; 3D: always; never at a negative point.
  int HitTest(DdPoint point, DdRect* out, int level) override;
  void UpdateImage(IObjView* view) override;
  // To the map position under a client point, with the ground's height there.
  void MoveTo(int x, int y, IObjView* view) override;
  // {x, y, height} in the record's units, and the layer.
  ObjPlacement GetPlacement() const override;
  // While it follows the mouse: the state at the client point (see the .cpp).
  int CheckPlacement(DdPoint point, int level, IObjView* view) override;
  int IsPlaceable() override { return placement_ == OBJ_PLACE_FREE ? 1 : 0; }
  // Mode 1: "SEL_ANT" + zoom + size flag.
  std::string GetSelectName(int mode) override;
  // Row 14: the sprite with the variant's frame.
  std::optional<ObjSpriteList> GetSpriteList(int a, int b) override;
  // Nothing: elements draw themselves with DrawIntoDib.
  void DrawToBitmap(Dib* bitmap) override;
  // Centred on its point, with the picture's size.
  void UpdateScreenRect(IObjView* view) override;
  // The height as a level.
  double GetZ() override;
  // Below the other objects of its cell.
  int GetDrawOrder(int kind) override;

  // The current 2D frame into the bitmap at the screen position.
  virtual void DrawIntoDib(Dib* dib);

  // The state of the placed element after a terrain change: 3 off the grid, 2 when not within 5
  // of the ground, 0 on another object's start point at the ground's level, else 1.
  int CheckElement(IObjView* view);
  int IsAt(const EntouragePos& key) const;

  EntouragePos Pos() const;
  int GroupKey() const { return params_.Get(OBJ_ENT_GROUP_KEY); }
  // The variant the tree shows: the frame field, or the one named by the sprite.
  int Variant() const;
  // The level of a height (1/100 level): rounded, 0..5.
  static int LevelOfHeight(double height);
};
