// A building (class 1000): its record holds the building code, owner, position and colour
// player. Its 3D picture is built from up to four rows of the "OBJECT" media named by the
// code and the owner's side: the side's base (row 15), the body (14), the id in the colour
// player's colours (13) and an animation (12). Buildings of codes 57 and 94 stand on resource
// fields of kind 221, codes 79 and 97 on fields of kind 222, and then take the cell's upper
// object layer. Gates (code 108) can be linked in pairs; the document keeps the links.
#pragma once

#include <cstdint>
#include <string>

#include "editor/objects/mapobj.h"
#include "editor/objects/objparts.h"

// A frame range of the body and animation tables.
struct BuildFrames {
  int32_t first = 0, last = 0;
  bool operator==(const BuildFrames&) const = default;
};

// The tables of building codes 50..115 and sides 1..3 (direction d 0..3 of the 3D view).
// The stem of the building's sprites; null for a code and side without a 3D picture.
const char* BuildStem(int code, int side);
// Whether the stem has an animation sprite ("_ani").
bool BuildAnimated(int code, int side);
// The frame of the side's base sprite (row 15), by the building code alone; -1 outside.
int BuildBaseFrame(int code);
// The body's and the animation's frames; {0, 0} outside the tables.
BuildFrames BuildBodyFrames(int code, int side, int d);
BuildFrames BuildAniFrames(int code, int side, int d);
// The side's base sprite: "tlo_sha_ws", "tlo_sha_bo", "tlo_sha_si"; empty for another side.
const char* BuildBaseSprite(int side);

enum : int { BUILD_GATE = 108 };

class CBuildObj : public CMapObj {
 public:
  // Field 36 of its record becomes -1; codes 57, 79, 94 and 97 take the upper layer.
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // Clicks, the link cursor of gates, level changes while placing, saves (17), player
  // exchanges and the map export.
  int OnMessage(const ObjMsg& msg) override;
  void UpdateImage(IObjView* view) override;
  void MoveTo(int x, int y, IObjView* view) override;
  // The base check, then the resource field under buildings that need one.
  int CheckPlacement(DdPoint point, int level, IObjView* view) override;
  int IsPlaceable() override { return placement_ == OBJ_PLACE_FREE ? 1 : 0; }
  // (direction, -): the body, id and animation rows.
  std::optional<ObjSpriteList> GetSpriteList(int direction, int b) override;
  ObjShowParam GetShowParam() override;

  // The 3D rows of a building code, side, colour player and direction (with the base row).
  static ObjRows Rows(int code, int side, int colourPlayer, int d);

  int BuildingCode() const { return params_.Get(OBJ_BLD_CODE); }
  int Side() const { return ObjPlayerSide(doc_, params_.Player()); }
  // The resource kind a building code must stand on; 0 for none.
  static int NeededField(int code);

 private:
  void saveBuilding(MissionSaveContext& ctx);
  void linkCursor(const ObjMsg& msg);
};
