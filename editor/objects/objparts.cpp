/*
 * Shared helpers for the map-object classes. They cover reading a class's fixed-size record,
 * checking its level, naming and storing mission records, finding an owner's side, sending the
 * post-click frame messages, pulling typed parameters out of messages, clamping far-off positions,
 * and loading 2D pictures and 3D sprite rows. They also provide the cell-by-cell placement test
 * used for units. The functions share no state apart from the frame-style table, which is built
 * once, and the save context's running record number.
 */
#include "editor/objects/objparts.h"

#include "mediacache/rdbcache.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "editor/map/cellgrid.h"
#include "editor/map/editmap.h"
#include "editor/objects/ddsprite.h"
#include "editor/objects/mapobj.h"
#include "editor/objects/objview.h"
#include "editor/records/descriptor.h"
#include "editor/seams/clock.h"
#include "editor/seams/frame.h"
#include "editor/seams/mapdoc.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdbaobj.h"
#include "scene/ddscene.h"
#include "scene3d/s3dsprite.h"

int ObjTakeRecord(ObjRecord& params, const uint8_t* record, size_t length, int cls) {
  const size_t size = ObjRecordSize(cls);
  // Checks the size before copying anything, so a short record raises and leaves `params`
  // untouched.
  if (record == nullptr || size == 0 || length < size) return EXC_RAISE(ERR_INVDATA);
  // The record is built in a fresh local and moved in only after the copy, so `params` never holds
  // a half-filled record.
  ObjRecord r = ObjRecord::OfClass(cls);
  std::memcpy(r.Data(), record, size);
  params = std::move(r);
  return 0;
}

int ObjRecordLevel(int32_t level) {
  // Throws rather than clamping, so a record whose level is out of range fails its whole Create.
  if (level < 0 || level > 5) EXC_THROW(ERR_INVDATA);
  return level;
}

std::string ObjRecordName(const char* prefix, int32_t number) {
  char name[64];
  // Zero-padded to eight digits, so prefix "OBJ_" and number 12 give "OBJ_00000012". A negative
  // number goes through uint32_t and prints as ten digits: -1 gives "4294967295". snprintf cuts
  // anything past 63 characters.
  std::snprintf(name, sizeof name, "%s%08u", prefix, static_cast<uint32_t>(number));
  return name;
}

void ObjSaveRecord(MissionSaveContext& ctx, const char* prefix, const unsigned char* data,
                   size_t size, int method) {
  if (ctx.db == nullptr) EXC_THROW(ERR_PARAM);
  // The record is named from the current `next`, and `next` is bumped only after rdbAObjSave
  // returns. A throw therefore leaves the number unused for the next try.
  rdbAObjSave(ctx.db, ObjRecordName(prefix, ctx.next).c_str(), data, size, method);
  ++ctx.next;
}

int ObjPlayerSide(IMapDoc* doc, int slot) {
  if (doc == nullptr || doc->Descriptor() == nullptr) return 0;
  const PlayerDesc* p = doc->Descriptor()->GetPlayer(slot);
  return p != nullptr ? p->Side() : 0;
}

void ObjTellClicked(const TreeObjectRef& ref, IMapDoc* doc, int level) {
  // The tree message goes first and the level message second. Each lambda runs in its own
  // FrameSend.
  FrameSend([&](IFrameSink& s) { s.TreeObjChanged(ref, doc != nullptr ? doc->Mission() : nullptr); });
  FrameSend([level](IFrameSink& s) { s.SetLevel(level, true); });
}

MissionSaveContext* ObjSaveContext(const ObjMsg& msg) {
  MissionSaveContext* const* ctx = ObjMsgParam<MissionSaveContext*>(msg);
  return ctx != nullptr ? *ctx : nullptr;
}

bool ObjPlacedClick(CMapObj& self, const ObjMsg& msg) {
  const MouseRec* m = ObjMsgParam<MouseRec>(msg);
  // The `&&` chain puts the message code and the null check ahead of any read through `m`. It
  // calls HitTest only once the cheap flag tests pass, and asks Selectable() last.
  return msg.code == OBJ_MSG_LBUTTONDOWN && m != nullptr && !self.Selected() &&
         (m->flags & MOUSE_SHIFT) == 0 && self.HitTest({m->x, m->y}, nullptr, -1) != 0 &&
         self.Selectable();
}

bool ObjFollowPlayer(ObjRecord& params, int* changedInPass, const ObjMsg& msg,
                     const ObjField* colour) {
  const ObjPlayerMove* p = ObjMsgParam<ObjPlayerMove>(msg);
  // `*changedInPass` stops a second record in the same pass from reacting to the same exchange.
  if (p == nullptr || *changedInPass || params.Empty() || params.Player() != p->oldSlot)
    return false;
  *changedInPass = 1;
  // The colour player moves only when it equals the old slot. A colour player that pointed at some
  // other slot stays as it was.
  if (colour != nullptr && params.Get(*colour) == p->oldSlot) params.Set(*colour, p->newSlot);
  params.SetPlayer(p->newSlot);
  return true;
}

void ObjShowOwner(ObjShowParam& p, IMapDoc* doc, const ObjRecord& r, int cls, const char* logName,
                  int value) {
  const int slot = r.Player();
  const CDescriptor* d = doc != nullptr ? doc->Descriptor() : nullptr;
  // OBJ_PLAYER_NONE is never checked against the descriptor. A missing descriptor counts as a
  // missing player.
  if (slot != OBJ_PLAYER_NONE && (d == nullptr || d->GetPlayer(slot) == nullptr)) {
    ExcReport(EXC_HERE, 0, 0, "%s::GetShowParam() - player doesn't exist", logName);
    ExcReport(EXC_HERE, 0, 0, "player=%u, type=%u", static_cast<unsigned>(slot),
              static_cast<unsigned>(cls));
  }
  // Runs even after the log, so a missing player shows side 0 instead of stopping the preview.
  p.colour = ObjPlayerSide(doc, slot);
  p.player = value;
}

Dib* ObjExportBitmap(const ObjMsg& msg) {
  Dib* const* d = ObjMsgParam<Dib*>(msg);
  return d != nullptr ? *d : nullptr;
}

int ObjCoord(int64_t v) {
  // For example, 5,000,000 becomes 1,048,576 and -3 stays -3.
  return static_cast<int>(std::clamp(v, -kObjCoordLimit, kObjCoordLimit));
}

DdRect ObjCellRect(int64_t x, int64_t y, int n) {
  const int cx = ObjCoord(x), cy = ObjCoord(y);
  // Only the corner is clamped, so the far edge may reach up to n past the limit.
  return {cx, cy, cx + n, cy + n};
}

MapView ObjMapView(IObjView* view) {
  MapView v;
  if (view == nullptr) return v;
  v.scene = view->Scene2D();
  v.scene3d = view->Scene3D();
  v.zoom = view->Zoom();
  v.rotation = view->Rotation();
  v.levelFilter = view->LevelFilter();
  return v;
}

void ObjPlayRows(cSceneSprite& sprite, RdbCache* cache, const ObjRows& rows) {
  // The clock is read once, so every row starts playing at the same moment.
  const int32_t now = static_cast<int32_t>(ClockGet().Milliseconds());
  for (const ObjRow& r : rows) {
    if (r.name.empty() || cache == nullptr) continue;
    // A row whose sprite fails to load is skipped and never gets a range or Play call.
    if (sprite.LoadRow(r.row, cache, r.name.c_str(), M_RSPR) != 0) continue;
    if (r.first >= 0) sprite.SetRange(r.row, r.first, r.last, 0);
    sprite.Play(r.row, now);
  }
}

ObjSpriteList ObjRowList(const ObjRows& rows) {
  ObjSpriteList list{};
  for (const ObjRow& r : rows) {
    // Entries are indexed by row number. A row outside the fixed list size, or without a name, is
    // dropped, and rows left unfilled keep the list's default entries.
    if (r.row < 0 || r.row >= static_cast<int>(list.size()) || r.name.empty()) continue;
    ObjSpriteEntry& e = list[static_cast<size_t>(r.row)];
    e.name = r.name;
    e.first = r.first;
    // A `last` is kept only when `first` gives a range. Otherwise both end at -1, meaning the
    // whole sprite.
    e.last = r.first >= 0 ? r.last : -1;
  }
  return list;
}

void ObjShowImage2D(CDdSprite& sprite, IObjView* view, cRdb32* db, const std::string& name,
                    int frame, RdbCache* cache) {
  if (view == nullptr || db == nullptr || name.empty()) return;
  // The shared load is used only when the cache belongs to this very database. Any other cache
  // falls back to a private load from `db`.
  if (cache != nullptr && cache->db == db)
    sprite.LoadShared(view->Scene2D(), cache, name.c_str(), -1);
  else
    sprite.Load(view->Scene2D(), db, M_SSPR, 0, name.c_str(), -1);
  if (frame < 0) frame = 0;
  // A one-frame range plus SetCurrent keeps the picture standing still on `frame`.
  sprite.SetRange(frame, frame);
  sprite.SetCurrent(frame);
}

bool ObjStartPointAt(const CMapObj& self, int x, int y, int level, int layer) {
  IMapDoc* doc = self.Doc();
  const CCellGrid* grid = doc != nullptr ? doc->CellGrid() : nullptr;
  const CMapObj* other = grid != nullptr ? grid->Get(x, y, level, layer) : nullptr;
  // Excluding `self` means an object standing on its own start-point cell is not blocked by
  // itself.
  return other != nullptr && other != &self && other->ClassCode() == OBJ_CLASS_START_POINT;
}

int ObjUnitPlacement(const CMapObj& self, const DdRect& pos, int level, int layer,
                     IObjView* view) {
  CEditMap* map = self.Map();
  CAuxMap* aux = map != nullptr ? map->Aux() : nullptr;
  int state = OBJ_PLACE_FREE;
  for (int x = pos.left; x < pos.right; ++x) {
    for (int y = pos.top; y < pos.bottom; ++y) {
      // An off-map cell does not stop the scan; the remaining cells of the column are still
      // checked.
      if (map == nullptr || !map->IsCellInside(MAP_MODE_2D, x, y, level)) {
        state = OBJ_PLACE_OFFMAP;
        continue;
      }
      // A level of 5 or more fails at once, because the check needs the cell at level + 1 to be
      // free.
      if (level >= 5 || aux == nullptr || map->DataMode() != 1 ||
          !aux->IsFree(x, y, level + 1, MAP_UNIT_CELL)) {
        state = OBJ_PLACE_LEVEL;
        break;
      }
      // A blocked cell is recorded and the scan goes on, so a later off-map or level cell can
      // still replace the result.
      if (ObjStartPointAt(self, x, y, level, layer) ||
          (view != nullptr && view->CoverAt(x, y, level) != 0))
        state = OBJ_PLACE_BLOCKED;
    }
    // Stops the column loop once a level failure or an off-map cell has been recorded.
    if (state == OBJ_PLACE_LEVEL || state == OBJ_PLACE_OFFMAP) break;
  }
  return state;
}

const DdFrameStyle* ObjFrameStyles() {
  // The lambda runs once, on the first call; later calls return the same table.
  static const auto styles = [] {
    std::array<DdFrameStyle, kObjFrameStyles> a{};
    for (DdFrameStyle& st : a) st.colour = 167;
    return a;
  }();
  return styles.data();
}

std::string ObjName(const char* stem, int a) { return stem + std::to_string(a); }

std::string ObjName(const char* stem, int a, int b) {
  return stem + std::to_string(a) + std::to_string(b);
}

std::string ObjName(const char* stem, int a, int b, int c) {
  return stem + std::to_string(a) + std::to_string(b) + std::to_string(c);
}

std::string ObjNameU(const std::string& stem, int a) {
  // The cast prints a negative as unsigned: stem "X" with -1 gives "X4294967295".
  return stem + std::to_string(static_cast<uint32_t>(a));
}
