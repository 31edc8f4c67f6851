// The messages that reach map objects: the view, the document and the object manager tell every
// object (a broadcast) or the one under the mouse (a dispatch) what happened, and objects answer
// the document through the manager's Notify with messages of the same form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

class CMapObj;
class EntourageGroupRecord;
class IMapDoc;
class IObjView;
class ObjRecord;
class cRdb32;
struct Dib;

// The message codes. Comments say who sends each and what its parameter is.
enum ObjMsgCode : int {
  OBJ_MSG_TICK = 1,              // view, every tick: ObjTick
  OBJ_MSG_DRAW = 2,              // view after drawing, objects to themselves: none
  OBJ_MSG_LBUTTONDOWN = 3,       // view through Dispatch: MouseRec
  OBJ_MSG_LBUTTONUP = 4,         // MouseRec
  OBJ_MSG_RBUTTONDOWN = 5,       // MouseRec
  OBJ_MSG_RBUTTONUP = 6,         // MouseRec
  OBJ_MSG_MOUSEMOVE = 7,         // MouseRec
  OBJ_MSG_MODE = 8,              // view: display mode in the low 16 bits, rotation in the high
  OBJ_MSG_LEVEL = 9,             // view: the new level
  OBJ_MSG_SAVE_BOATS = 16,       // mission save: MissionSaveContext, per player
  OBJ_MSG_SAVE_BUILDINGS = 17,   // per player
  OBJ_MSG_SAVE_FIELDS = 18,      // resource fields, crack sites and sea life
  OBJ_MSG_HINT_SHOW = 20,        // object to the document: ObjHintInfo
  OBJ_MSG_HINT_HIDE = 21,        // object to the document: the object id
  OBJ_MSG_DESTROYED = 23,        // view, its display goes: none
  OBJ_MSG_LEVEL_FILTER = 24,     // view: the level shown alone, or -1 for all
  OBJ_MSG_SAVE_COMPANIONS = 25,  // per player: each boat's companion record
  OBJ_MSG_CLICKED = 32,          // object to the document: the record's player slot
  OBJ_MSG_PLAYER_SLOT = 34,      // document, a player changed slot: ObjPlayerMove
  OBJ_MSG_ZOOM = 35,             // view: zoom 0..2
  OBJ_MSG_LAYER = 36,            // view: the new layer
  OBJ_MSG_VIEW_MOVED = 38,       // view resized or scrolled: none
  OBJ_MSG_SAVE_ENTOURAGE = 39,   // the decoration elements gather into the group record
  OBJ_MSG_PLAYER_MOVED = 40,     // document, players exchanged: ObjPlayerMove
  OBJ_MSG_LEAVE = 41,            // manager, the pointer left the capturing object (3D): none
  OBJ_MSG_SAVE_REGIONS = 48,     // full saves only
  OBJ_MSG_SAVE_MINES = 49,       // per player
  OBJ_MSG_SAVE_ARTEFACTS = 50,
  OBJ_MSG_SAVE_CONTAINERS = 51,
  OBJ_MSG_SELECT_RECT = 52,  // view: the selection-frame record, or null for every object
  OBJ_MSG_DESELECT = 53,     // view, a click on empty map: int* counter (null counts nothing)
  OBJ_MSG_EXPORT_A = 54,     // 2D map export: the bitmap (the export's second switch)
  OBJ_MSG_EXPORT_B = 55,     // first switch
  OBJ_MSG_EXPORT_C = 56,     // fourth switch
  OBJ_MSG_EXPORT_D = 57,     // third switch
  OBJ_MSG_SETTLE = 64,       // document, the texture set changed: decoration sits on the ground
  OBJ_MSG_PASS_BEGIN = 65,   // document, before a player-move pass: none
};

// Button and key flags of MouseRec (the window system's values; the adapters translate).
enum : int32_t { MOUSE_LEFT = 1, MOUSE_SHIFT = 4, MOUSE_CONTROL = 8 };

// The parameter of the mouse codes 3 to 7: a point in client pixels of the view and the level bar's
// level (-1: any level).
struct MouseRec {
  int32_t reserved = 0;
  int32_t flags = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t level = 0;
};

// GetHintInfo's answer and the parameter of code 20: the object id and the player, the slot in the
// low 16 bits and the player's side in the high 16 bits (side 0 without a player).
struct ObjHintInfo {
  uint32_t id = 0;
  uint32_t player = 0;
};

// The parameter of code 1: the tick count and the clock's time, read once for the whole tick so
// that thousands of objects do not each ask the clock.
struct ObjTick {
  int32_t count = 0;
  uint32_t now = 0;
};

// GetShowParam's answer: what the tree bar's preview needs to show the object.
struct ObjShowParam {
  int32_t idLow = 0;   // the object id's class code
  int32_t idHigh = 0;  // its class-specific subtype
  int32_t colour = 0;  // the player's colour, for the classes that show one
  int32_t player = 0;  // the record's player slot
  int32_t value = 0;   // set by the caller
  const ObjRecord* record = nullptr;
  IMapDoc* doc = nullptr;
};

// The parameter of codes 34 and 40: a player moved from one slot to another.
struct ObjPlayerMove {
  int32_t oldSlot = 0;
  int32_t newSlot = 0;
  int32_t oldSide = 0;
  int32_t newSide = 0;
};

// The parameter of the save codes: where the records go and the numbering.
struct MissionSaveContext {
  cRdb32* db = nullptr;
  int32_t next = 50;    // the record number the next record takes
  int32_t counter = 0;  // per player: the next boat's number; code 39: the elements gathered
  int32_t player = 0;   // the slot of the per-player codes
  EntourageGroupRecord* group = nullptr;  // code 39
};

// GetSpriteList's answer: the sprites of a preview, entry i shown above entry i - 1.
struct ObjSpriteEntry {
  std::string name;               // empty: no sprite
  int32_t first = -1, last = -1;  // both -1: the sprite's whole range
  int32_t period = 0;             // milliseconds per frame
};
using ObjSpriteList = std::array<ObjSpriteEntry, 30>;

// The parameter by code: none, a number, a tick, a mouse record, a hint, a player move, a
// counter, a save context, a record (the selection frame's, or null for all), or the export
// bitmap. A null pointer goes in typed (static_cast<const ObjRecord*>(nullptr)).
using ObjParam = std::variant<std::monostate, int32_t, ObjTick, MouseRec, ObjHintInfo,
                              ObjPlayerMove, int*, MissionSaveContext*, const ObjRecord*, Dib*>;

// A message to a map object. `view` is the view that caused it (null when the document sends
// it); `sender` the object that sends it, null for the view and the document.
struct ObjMsg {
  IObjView* view = nullptr;
  CMapObj* sender = nullptr;
  int code = 0;
  ObjParam param;
};

// The parameter as T, or null when the message carries something else.
template <class T>
const T* ObjMsgParam(const ObjMsg& msg) {
  return std::get_if<T>(&msg.param);
}
// The number parameter; `fallback` when the message carries none.
inline int32_t ObjMsgInt(const ObjMsg& msg, int32_t fallback = 0) {
  const int32_t* v = ObjMsgParam<int32_t>(msg);
  return v != nullptr ? *v : fallback;
}
