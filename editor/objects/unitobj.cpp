/*
 * Map objects for boats, mines, containers and artefacts, all run by CShipObj's code and told
 * apart by the Layout that each class's layout() returns. The Layout says where the record keeps
 * the type code, position, level and colour player, which media holds the 3D rows, and how clicks
 * and player exchanges are handled. Create copies the record into params_ and derives the id, cell
 * rectangle and level from it. UpdateImage then draws either a named 2D picture or the 3D rows
 * from Rows3D. OnMessage handles clicks, level and player changes and the export, and passes save
 * messages to the virtual save, which each subclass narrows to its own save pass.
 */
#include "editor/objects/unitobj.h"

#include <array>

#include "editor/objects/objview.h"
#include "editor/seams/frame.h"
#include "editor/seams/mapdoc.h"

namespace {

// The 3D sprites of unit codes 1..40.
constexpr std::array<const char*, 41> kUnitNames = {
    "",     "sent", "hunt", "crui", "dcbo", "minl", "rai1", "rpl1", "ltr1", "wor",  "term",
    "libe", "cpl1", "ckil", "dest", "hcru", "inva", "ldef", "rai2", "rpl2", "ltr2", "dol",
    "phan", "aven", "cpl2", "cll",  "trn",  "sss",  "ppr",  "rep",  "shs",  "dre",  "esc",
    "baa",  "usu",  "gmv",  "epr",  "scou", "fla1", "fla2", "fla3"};

constexpr int kAnimatedWorker = 9;     // frames 0..13
constexpr int kAnimatedDolphin = 21;   // frames 0..18
constexpr int kHullFrames = 18;        // the second hull's last frame

// The mines' sprites.
struct MineSprite {
  int code;
  const char* name;
};
// Looked up by code in MineRows; a code not listed gives no rows and an empty 3D name.
constexpr MineSprite kMines[] = {{166, "mine"}, {167, "lassn"}, {175, "beacon"}, {189, "akmine"}};
// The one mine code whose 3D rows lack the coloured row 12.
constexpr int kBeacon = 175;

// Picks a for type 1, b for 2, c for 3 and "" for any other type, so container type 2 gives
// "cont2" and artefact type 5 an empty name.
const char* byType(int type, const char* a, const char* b, const char* c) {
  return type == 1 ? a : type == 2 ? b : type == 3 ? c : "";
}

constexpr ObjField kBoatColour = OBJ_BOAT_COLOUR_PLAYER;
constexpr ObjField kMineColour = OBJ_MINE_COLOUR_PLAYER;
// Passed as GetShowParam's value by the layouts that have no colour field.
constexpr ObjField kCodeField = objI32(20);  // 254 for containers, 253 for artefacts

}  // namespace

// CShipObj

const CShipObj::Layout& CShipObj::layout() const {
  // Built once, on the first call. The fields in order are class, type, x, y, level, colour field,
  // 3D media, log name, follows player exchanges and base click handling, so a boat follows player
  // exchanges but stops after its own click handling.
  static const Layout l{OBJ_CLASS_BOAT, OBJ_BOAT_UNIT, OBJ_BOAT_X, OBJ_BOAT_Y,
                        OBJ_BOAT_LEVEL, &kBoatColour, "BOAT",    "CShipObj",
                        true,           false};
  return l;
}

int CShipObj::ColourPlayer() const {
  // Containers and artefacts have a null colour field and get 0.
  return layout().colour != nullptr ? params_.Get(*layout().colour) : 0;
}

int CShipObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  const Layout& l = layout();
  // A nonzero result from ObjTakeRecord skips the base Create and returns 0.
  if (ObjTakeRecord(params_, record, length, l.cls) != 0) return 0;
  classCode_ = params_.ClassCode();
  // Type code in the high 16 bits, class code in the low 16: a boat of unit 9 in class 20 gets
  // 0x00090014.
  objectId_ = (static_cast<uint32_t>(TypeCode()) << 16) | (static_cast<uint32_t>(classCode_) & 0xFFFF);
  // Size flag 1 makes the object cover 2 cells from its x, y; any other value covers 1.
  pos_ = ObjCellRect(params_.Get(l.x), params_.Get(l.y), params_.SizeFlag() == 1 ? 2 : 1);
  level_ = ObjRecordLevel(params_.Get(l.level));
  // The base Create runs last, after the fields above are set from the record.
  return CMapObj::Create(doc, index, record, length);
}

const char* CShipObj::UnitName(int unit) {
  // Code 0 maps to the table's empty first entry, and codes outside 1..40 give "" here, so
  // UnitRows treats both as having no rows.
  return unit >= 1 && unit < static_cast<int>(kUnitNames.size())
             ? kUnitNames[static_cast<size_t>(unit)]
             : "";
}

ObjRows CShipObj::UnitRows(int unit, int colourPlayer) {
  const std::string main = UnitName(unit);
  if (main.empty()) return {};
  // Only units 9 and 21 play a frame range (0..13 and 0..18); every other unit stays on frame 0.
  const int last = unit == kAnimatedWorker ? 13 : unit == kAnimatedDolphin ? 18 : 0;
  // For unit 9 with colour player 2, this gives row 14 "wor" and row 12 ObjNameU("wor", 2), both
  // over frames 0..13.
  ObjRows rows{{14, main, 0, last}, {12, ObjNameU(main, colourPlayer), 0, last}};
  // Units 11 and 22 get a third row with their second hull, played over frames 0..18.
  if (unit == 11) rows.push_back({13, "libeb", 0, kHullFrames});
  if (unit == 22) rows.push_back({13, "phanb", 0, kHullFrames});
  return rows;
}

std::string CShipObj::GetUnitSpriteName(int mode, int type, int, int side, int zoom,
                                        int sizeFlag) {
  // The colour-player argument is not used; the 2D name comes from "SHIP" with zoom, side and size
  // flag.
  if (mode == MAP_MODE_2D) return ObjName("SHIP", zoom, side, sizeFlag);
  return UnitName(type);
}

ObjRows CShipObj::Rows3D() const { return UnitRows(TypeCode(), ColourPlayer()); }

void CShipObj::UpdateImage(IObjView* view) {
  // Nothing is drawn without a view, a document or a taken record.
  if (view == nullptr || doc_ == nullptr || params_.Empty()) return;
  if (mode_ == MAP_MODE_2D) {
    // frame2D picks the picture's frame: a boat's or mine's colour player, a container's owner, or
    // an artefact's type minus one.
    ObjShowImage2D(sprite_, view, doc_->MediaDb("Editor"),
                   GetUnitSpriteName(MAP_MODE_2D, TypeCode(), ColourPlayer(), Side(), zoom_,
                                     SizeFlag()),
                   frame2D(), doc_->MediaCache("Editor"));
  } else if (mode_ == MAP_MODE_3D && ready3d_) {
    // 3D is drawn only once ready3d_ is set; the sprite is placed before the rows start playing
    // from the layout's media.
    PlaceSprite3D();
    ObjPlayRows(sprite3d_, doc_->MediaCache(layout().cache), Rows3D());
  }
}

void CShipObj::MoveTo(int x, int y, IObjView* view) {
  // The base moves the object first; the record then takes the new x, y so a later save writes the
  // moved position.
  CMapObj::MoveTo(x, y, view);
  params_.Set(layout().x, x);
  params_.Set(layout().y, y);
}

int CShipObj::CheckPlacement(DdPoint, int level, IObjView* view) {
  // The point argument is ignored: the check uses the object's cell rectangle pos_, and only
  // OBJ_PLACE_FREE makes IsPlaceable return 1.
  placement_ = ObjUnitPlacement(*this, pos_, level, layer_, view);
  return IsPlaceable();
}

std::optional<ObjSpriteList> CShipObj::GetSpriteList(int, int) { return ObjRowList(Rows3D()); }

ObjShowParam CShipObj::GetShowParam() {
  ObjShowParam p = CMapObj::GetShowParam();
  // Classes without a colour field pass record field 20 as the value instead.
  ObjShowOwner(p, doc_, params_, classCode_, layout().logName,
               layout().colour != nullptr ? ColourPlayer() : params_.Get(kCodeField));
  return p;
}

bool CShipObj::save(int code, MissionSaveContext& ctx) {
  // Another player's boat writes nothing but still answers true to the boats and companions
  // passes, so OnMessage ends the message there; other codes go on to the base.
  if (params_.Player() != ctx.player) return code == OBJ_MSG_SAVE_BOATS || code == OBJ_MSG_SAVE_COMPANIONS;
  if (code == OBJ_MSG_SAVE_BOATS) {
    // Both number fields take the running counter, which then advances: with counter 0, the first
    // own boat saved gets 0 and the next gets 1.
    params_.Set(OBJ_BOAT_NUMBER, ctx.counter);
    params_.Set(OBJ_BOAT_NUMBER2, ctx.counter);
    ObjSaveRecord(ctx, "OBJ_", params_);
    ++ctx.counter;
    return true;
  }
  if (code == OBJ_MSG_SAVE_COMPANIONS) {
    // The head is the boat's, with its own class and category.
    ObjRecord c = ObjRecord::OfClass(OBJ_CLASS_BOAT_COMPANION);
    std::copy(params_.Data(), params_.Data() + OBJ_HEAD_SIZE, c.Data());
    c.SetClassCode(OBJ_CLASS_BOAT_COMPANION);
    c.SetCategory(OBJ_CATEGORY_UNIT);
    // The companion refers to the boat by the number the boats pass stored in the record, so it
    // matches the saved boat only when that pass ran first.
    const int number = params_.Get(OBJ_BOAT_NUMBER);
    c.Set(OBJ_COMP_BOAT_NUMBER, number);
    c.Set(OBJ_COMP_VALUE24, 1);
    c.Set(OBJ_COMP_VALUE28, 1);
    c.Set(OBJ_COMP_VALUE32, 0);
    c.Set(OBJ_COMP_BOAT_NUMBER2, number);
    ObjSaveRecord(ctx, "OBJ_", c);
    return true;
  }
  return false;
}

int CShipObj::OnMessage(const ObjMsg& msg) {
  const Layout& l = layout();
  switch (msg.code) {
    case OBJ_MSG_LBUTTONDOWN: {
      const MouseRec* m = ObjMsgParam<MouseRec>(msg);
      // Without mouse data, on an already selected object, or with shift held, the click goes to
      // the base handling untouched.
      if (m == nullptr || Selected() || (m->flags & MOUSE_SHIFT) != 0) break;
      // A false from ObjPlacedClick ends the message with 0.
      if (!ObjPlacedClick(*this, msg)) return 0;
      ObjTellClicked({classCode_, TypeCode(), -1, clickPlayer()}, doc_, level_);
      // Boats and mines stop here; containers and artefacts go on to the base handling.
      if (!l.baseAfterClick) return 0;
      break;
    }
    case OBJ_MSG_LEVEL:
      // The record's level follows the message only while followsLevel_ is set.
      if (followsLevel_) params_.Set(l.level, ObjMsgInt(msg));
      break;
    case OBJ_MSG_PLAYER_MOVED:
      // Artefacts ignore player exchanges; the others redraw only when ObjFollowPlayer reports a
      // change.
      if (l.followsPlayers && ObjFollowPlayer(params_, &changedInPass_, msg, l.colour)) {
        CallUpdateImage(msg.view);
        Draw(msg.view, nullptr);
      }
      break;
    case OBJ_MSG_EXPORT_B:
      DrawToBitmap(ObjExportBitmap(msg));
      break;
    default:
      // A save message is taken only when saved_ is set, the record is not empty and save accepts
      // the code; otherwise the base handles it.
      if (MissionSaveContext* ctx = ObjSaveContext(msg); ctx != nullptr && saved_ &&
                                                           !params_.Empty() &&
                                                           save(msg.code, *ctx))
        return 0;
      break;
  }
  return CMapObj::OnMessage(msg);
}

// CMineObj

const CShipObj::Layout& CMineObj::layout() const {
  // A mine keeps its mine code in the type field, has its own colour field, and draws its 3D rows
  // from the "OTHER" media.
  static const Layout l{OBJ_CLASS_MINE, OBJ_MINE_CODE,  OBJ_MINE_X, OBJ_MINE_Y,
                        OBJ_MINE_LEVEL, &kMineColour,   "OTHER",    "CMineObj",
                        true,           false};
  return l;
}

// Mine rows name whole sprites with no frame range: 166 gives row 14 "mine" and row 12 its
// coloured name, 175 gives only row 14 "beacon", and any code not listed gives no rows.
ObjRows CMineObj::MineRows(int code, int colourPlayer) {
  for (const MineSprite& m : kMines) {
    if (m.code != code) continue;
    ObjRows rows{{14, m.name}};
    if (code != kBeacon) rows.push_back({12, ObjNameU(m.name, colourPlayer)});
    return rows;
  }
  return {};
}

std::string CMineObj::GetUnitSpriteName(int mode, int type, int, int side, int zoom,
                                        int sizeFlag) {
  if (mode == MAP_MODE_2D) return ObjName("MINE", zoom, side, sizeFlag);
  // The 3D name is row 14's, taken with colour player 0; "" for an unlisted code.
  const ObjRows rows = MineRows(type, 0);
  return rows.empty() ? std::string() : rows[0].name;
}

ObjRows CMineObj::Rows3D() const { return MineRows(TypeCode(), ColourPlayer()); }

bool CMineObj::save(int code, MissionSaveContext& ctx) {
  // Only the mines pass is taken; it answers true for every mine but writes only the saving
  // player's.
  if (code != OBJ_MSG_SAVE_MINES) return false;
  if (params_.Player() == ctx.player) ObjSaveRecord(ctx, "OBJ_", params_);
  return true;
}

// CContainerObj

const CShipObj::Layout& CContainerObj::layout() const {
  // Containers have no colour field, continue to the base click handling and log under "CShipObj".
  static const Layout l{OBJ_CLASS_CONTAINER, OBJ_CONT_TYPE, OBJ_CONT_X, OBJ_CONT_Y,
                        OBJ_CONT_LEVEL,      nullptr,       "OTHER",    "CShipObj",
                        true,                true};
  return l;
}

std::string CContainerObj::GetUnitSpriteName(int mode, int type, int, int, int zoom, int) {
  // The 2D picture depends only on zoom; side and size flag are ignored.
  if (mode == MAP_MODE_2D) return ObjName("CONTAINER", zoom);
  return byType(type, "cont1", "cont2", "cont3");
}

ObjRows CContainerObj::Rows3D() const {
  return {{14, byType(TypeCode(), "cont1", "cont2", "cont3"), 0, 0}};
}

ObjHintInfo CContainerObj::GetHintInfo() {
  // The second value keeps objectId_'s type half and puts the owner in the low 16 bits: id
  // 0x000201A4 with player 3 gives 0x00020003.
  return {objectId_, (objectId_ & 0xFFFF0000u) | (static_cast<uint32_t>(params_.Player()) & 0xFFFF)};
}

bool CContainerObj::save(int code, MissionSaveContext& ctx) {
  // Containers are written in the containers pass whatever their owner.
  if (code != OBJ_MSG_SAVE_CONTAINERS) return false;
  ObjSaveRecord(ctx, "OBJ_", params_);
  return true;
}

// CArtifactObj

const CShipObj::Layout& CArtifactObj::layout() const {
  // Artefacts are the one class here that ignores player exchanges.
  static const Layout l{OBJ_CLASS_ARTEFACT, OBJ_ART_TYPE, OBJ_ART_X, OBJ_ART_Y,
                        OBJ_ART_LEVEL,      nullptr,      "OTHER",   "CShipObj",
                        false,              true};
  return l;
}

std::string CArtifactObj::GetUnitSpriteName(int mode, int type, int, int, int zoom, int) {
  // The 2D picture depends only on zoom; the 3D name follows the type.
  if (mode == MAP_MODE_2D) return ObjName("ARTIFACT", zoom);
  return byType(type, "contw", "contb", "conts");
}

ObjRows CArtifactObj::Rows3D() const {
  return {{14, byType(TypeCode(), "contw", "contb", "conts"), 0, 0}};
}

ObjHintInfo CArtifactObj::GetHintInfo() {
  // Same split as the container hint: the type half of the id, with the owner in the low half.
  return {objectId_, (objectId_ & 0xFFFF0000u) | (static_cast<uint32_t>(params_.Player()) & 0xFFFF)};
}

bool CArtifactObj::save(int code, MissionSaveContext& ctx) {
  // Artefacts are written in the artefacts pass whatever their owner.
  if (code != OBJ_MSG_SAVE_ARTEFACTS) return false;
  ObjSaveRecord(ctx, "OBJ_", params_);
  return true;
}
