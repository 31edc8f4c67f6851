// What the map-object classes share: taking a stored record of a class's fixed size, naming and
// storing their mission records, their owner's side, the messages after a click, their 2D picture
// and 3D sprite rows, and the placement check of boats, mines, containers, artefacts and fish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/dddisplay.h"
#include "editor/map/mapview.h"
#include "editor/objects/objmsg.h"
#include "editor/records/objrecord.h"

class CDdSprite;
class CMapObj;
class IMapDoc;
class IObjView;
class cRdb32;
class cSceneSprite;
struct Dib;
struct RdbCache;
struct TreeObjectRef;

// Takes the class's fixed size (ObjRecordSize(cls)) of a stored record into `params`. A record
// shorter than that raises -5 (returned when no frame is linked) and leaves `params` as it was;
// 0 on success. The class code stays the record's.
int ObjTakeRecord(ObjRecord& params, const uint8_t* record, size_t length, int cls);

// A level read from a record: 0..5, else -5 is raised (the drawing order and the grid take
// nothing else).
int ObjRecordLevel(int32_t level);

// "%s%08u" of a prefix ("OBJ_", "REGION_") and a record number.
std::string ObjRecordName(const char* prefix, int32_t number);
// Stores the bytes as an M_AOBJ record named by the prefix and the context's next number, with
// the pack method; the next number goes up by one. A database error is raised.
void ObjSaveRecord(MissionSaveContext& ctx, const char* prefix, const unsigned char* data,
                   size_t size, int method = 0);
inline void ObjSaveRecord(MissionSaveContext& ctx, const char* prefix, const ObjRecord& r) {
  ObjSaveRecord(ctx, prefix, r.Data(), r.Size());
}

// The `Side` byte of the player of a slot; 0 without a document or such a player.
int ObjPlayerSide(IMapDoc* doc, int slot);

// After a click on a placed object: the tree selects its template (WM_TREE_OBJCHANGED), then the
// level bar takes the level (WM_SETLEVEL); a raise in either is dropped.
void ObjTellClicked(const TreeObjectRef& ref, IMapDoc* doc, int level);

// The save context a save message carries; null for another parameter.
MissionSaveContext* ObjSaveContext(const ObjMsg& msg);
// Whether a message is a click (code 3) on a placed object: not selected, without Shift, on the
// object at any level, and the object selectable.
bool ObjPlacedClick(CMapObj& self, const ObjMsg& msg);
// A player exchange (code 40, once per pass): when the record's owner is the old slot it takes
// the new one, and so does the colour player in `colour` (null: the class has none) when it was
// the old slot too. True when the record changed.
bool ObjFollowPlayer(ObjRecord& params, int* changedInPass, const ObjMsg& msg,
                     const ObjField* colour);
// The show record of an owned object: the owner's side as the colour and `value` (its colour
// player, or the code of field 20) in the player field, the preview's second value; the value
// field stays the caller's. An owner slot without a player in the descriptor is logged
// ("<logName>::GetShowParam() - player doesn't exist", then the slot and the class code) and
// shows side 0.
void ObjShowOwner(ObjShowParam& p, IMapDoc* doc, const ObjRecord& r, int cls, const char* logName,
                  int value);
// The export bitmap of codes 54..57; null for another parameter.
Dib* ObjExportBitmap(const ObjMsg& msg);

// A stored position far off any map is held within +-2^20 cells, so that the map holder's pixel
// and scene arithmetic on it cannot overflow; the record keeps what it holds.
constexpr int64_t kObjCoordLimit = int64_t{1} << 20;
int ObjCoord(int64_t v);
// The rectangle of n x n cells from (x, y), its corner held as ObjCoord does.
DdRect ObjCellRect(int64_t x, int64_t y, int n);

// The map view of the object view, for the map holder's conversions.
MapView ObjMapView(IObjView* view);

// One row of a 3D picture: the row, its sprite, and its frame range (first -1: the whole
// sprite). An empty name is no sprite.
struct ObjRow {
  int row = 0;
  std::string name;
  int32_t first = -1, last = -1;
  bool operator==(const ObjRow&) const = default;
};
using ObjRows = std::vector<ObjRow>;

// Loads the rows from the cache (M_RSPR), sets their ranges and plays them from now. A row whose
// sprite is missing or whose range does not fit the sprite is left as it loaded (or empty).
void ObjPlayRows(cSceneSprite& sprite, RdbCache* cache, const ObjRows& rows);
// The preview list of the rows: entry i is row i.
ObjSpriteList ObjRowList(const ObjRows& rows);

// The 2D picture: the sequence `name` of the database (M_SSPR), standing on one frame. A frame
// below 0 is frame 0. With the database's media cache, objects of one kind share one loaded
// sequence.
void ObjShowImage2D(CDdSprite& sprite, IObjView* view, cRdb32* db, const std::string& name,
                    int frame, RdbCache* cache = nullptr);

// The placement state of a unit (boat, mine, container, artefact, fish, shark) over the cells
// of `pos` at the level, in the object's layer: 3 partly off the map; 2 at level 5, without the
// 2D map's data or under terrain; 0 on another object's start point or a covered cell; else 1.
int ObjUnitPlacement(const CMapObj& self, const DdRect& pos, int level, int layer,
                     IObjView* view);
// Whether the cell grid holds a start point other than `self` at the cell, level and layer.
bool ObjStartPointAt(const CMapObj& self, int x, int y, int level, int layer);

// The styles of the frame items of selection, area and region frames: 32 frames, each a solid
// line of colour 167.
struct DdFrameStyle;
constexpr int kObjFrameStyles = 32;
const DdFrameStyle* ObjFrameStyles();

// Names of "%s%d", "%s%d%d", "%s%d%d%d" and "%s%u".
std::string ObjName(const char* stem, int a);
std::string ObjName(const char* stem, int a, int b);
std::string ObjName(const char* stem, int a, int b, int c);
std::string ObjNameU(const std::string& stem, int a);
