// The things a player owns or finds on the sea floor: boats (CShipObj, class 20), mines and
// beacons (CMineObj, 430), containers (CContainerObj, 420) and artefacts (CArtifactObj, 370).
// Each keeps its record with a type code and a position, shows a 2D picture of the editor's
// database and 3D rows chosen by the type code and its colour player (boats from the "BOAT"
// media, the others from "OTHER"), takes only free cells, follows player exchanges and saves its
// record as an "OBJ_" record: boats and mines per player, containers and artefacts whatever
// their owner.
#pragma once

#include <cstdint>
#include <string>

#include "editor/objects/mapobj.h"
#include "editor/objects/objparts.h"

class CShipObj : public CMapObj {
 public:
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // Clicks, level changes while placing, player exchanges, the map export and the saves.
  int OnMessage(const ObjMsg& msg) override;
  void UpdateImage(IObjView* view) override;
  // The base move; the record keeps the position.
  void MoveTo(int x, int y, IObjView* view) override;
  int CheckPlacement(DdPoint point, int level, IObjView* view) override;
  int IsPlaceable() override { return placement_ == OBJ_PLACE_FREE ? 1 : 0; }
  // The 3D rows with their frames (the arguments are not used).
  std::optional<ObjSpriteList> GetSpriteList(int a, int b) override;
  // The owner's side as the colour, the colour player (or field 20) as the value.
  ObjShowParam GetShowParam() override;

  // Mode 1: the 2D picture's name; other modes: the main 3D sprite's.
  virtual std::string GetUnitSpriteName(int mode, int type, int colourPlayer, int side, int zoom,
                                        int sizeFlag);
  // The 3D rows of the record.
  virtual ObjRows Rows3D() const;

  // The rows of a boat of a unit code (1..40) and colour player: row 14 the unit's sprite, 12 the
  // same with the colour player's number, 13 a second hull for units 11 and 22.
  static ObjRows UnitRows(int unit, int colourPlayer);
  // The 3D sprite name of a unit code; empty for another code.
  static const char* UnitName(int unit);

  // Record fields as the class keeps them.
  int TypeCode() const { return params_.Get(layout().type); }
  int ColourPlayer() const;
  int Side() const { return ObjPlayerSide(doc_, params_.Player()); }

 protected:
  // Where a class keeps its fields, and what it is.
  struct Layout {
    int cls;                // the class whose record size it takes
    ObjField type, x, y, level;
    const ObjField* colour;  // null: no colour player
    const char* cache;       // the 3D rows' media
    const char* logName;     // in the GetShowParam log
    bool followsPlayers;     // reacts to player exchanges
    bool baseAfterClick;     // the base click handling follows its own
  };
  virtual const Layout& layout() const;
  // The 2D picture's frame.
  virtual int frame2D() const { return ColourPlayer(); }
  // What the tree selects after a click: the owner, or 0 for containers and artefacts.
  virtual int clickPlayer() const { return params_.Player(); }
  // Writes the record for a save message; false when the code is not the class's.
  virtual bool save(int code, MissionSaveContext& ctx);
};

class CMineObj : public CShipObj {
 public:
  std::string GetUnitSpriteName(int mode, int type, int colourPlayer, int side, int zoom,
                                int sizeFlag) override;
  ObjRows Rows3D() const override;
  // Row 14 the mine's sprite (166 mine, 167 lassn, 175 beacon, 189 akmine), 12 the same with
  // the colour player's number except for beacons; whole sprites.
  static ObjRows MineRows(int code, int colourPlayer);

 protected:
  const Layout& layout() const override;
  bool save(int code, MissionSaveContext& ctx) override;
};

class CContainerObj : public CShipObj {
 public:
  std::string GetUnitSpriteName(int mode, int type, int colourPlayer, int side, int zoom,
                                int sizeFlag) override;
  ObjRows Rows3D() const override;
  // {object id, object id with the owner slot in the low 16 bits}.
  ObjHintInfo GetHintInfo() override;

 protected:
  const Layout& layout() const override;
  int frame2D() const override { return params_.Player(); }
  int clickPlayer() const override { return 0; }
  bool save(int code, MissionSaveContext& ctx) override;
};

class CArtifactObj : public CShipObj {
 public:
  std::string GetUnitSpriteName(int mode, int type, int colourPlayer, int side, int zoom,
                                int sizeFlag) override;
  ObjRows Rows3D() const override;
  ObjHintInfo GetHintInfo() override;

 protected:
  const Layout& layout() const override;
  int frame2D() const override { return TypeCode() - 1; }
  int clickPlayer() const override { return 0; }
  bool save(int code, MissionSaveContext& ctx) override;
};
