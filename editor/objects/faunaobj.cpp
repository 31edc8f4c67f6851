/*
 * Implements the sea-life objects on one base. CFaunaObj takes the record, keeps X, Y and level at
 * 20, 24 and 28, and handles pictures, clicks, saving and export. Each subclass supplies its
 * record class, tree code, 2D frame and 3D rows through virtual hooks. Fish rows come from kFish
 * and creature rows from the code ranges of kCreatures, and the view's rotation picks the
 * direction.
 */
#include "editor/objects/faunaobj.h"

#include <algorithm>

#include "editor/map/editmap.h"
#include "editor/objects/objview.h"
#include "editor/seams/frame.h"
#include "editor/seams/mapdoc.h"

namespace {

constexpr ObjField kX = objI32(20), kY = objI32(24), kLevel = objI32(28);

// A fish kind's sprite and its frames per direction d: first = step d, last = first + step - 1;
// step 0 with `still`: frames 0..last; neither: the whole sprite.
struct Fish {
  int kind;
  const char* name;
  int step;
  int last;
};
// Kind 231 (step 0, last -1) gives -1..-1, kind 233 gives 0..5, and kind 232 seen from direction 2
// gives 24..35.
constexpr Fish kFish[] = {
    {231, "fish1", 0, -1}, {232, "fish_b", 12, 0}, {233, "fish_gr", 0, 5},
    {234, "scat", 15, 0},  {235, "zmej", 20, 0},
};
// Direction 3 gives shark frames 90..119.
constexpr int kSharkStep = 30;
// The object code that names a shark.
constexpr uint32_t kSharkCode = 230;

// The creature classes: their codes, sprite stem and name ending, the second row's ending, the
// last frame and the 2D frame.
struct Creature {
  int cls;
  int first, count;    // codes first .. first + count - 1
  int numberBase;      // the name's number is code - numberBase
  const char* stem;
  const char* ending;  // after the number
  const char* second;  // row 15: row 14's name + this; null for none
  int last;
};
// Code 243 falls in 242..243, so its number is 243 - 241 = 2, with the stem crab and the ending l;
// row 15 adds _m to that name.
constexpr Creature kCreatures[] = {
    {OBJ_CLASS_CREATURE_A, 242, 2, 241, "crab", "l", "_m", 5},
    {OBJ_CLASS_CREATURE_A, 244, 2, 243, "crab", "b", "_m", 5},
    {OBJ_CLASS_CREATURE_B, 248, 2, 247, "octopus", "", nullptr, 7},
    {OBJ_CLASS_CREATURE_C, 250, 2, 249, "medusa", "", nullptr, 5},
    {OBJ_CLASS_CREATURE_D, 246, 2, 245, "langus", "", "m", 5},
};

// Rotation 1..4 becomes direction 0..3, other values are clamped, and no view gives 0.
int direction(IObjView* view) {
  return view != nullptr ? std::clamp(view->Rotation() - 1, 0, 3) : 0;
}

}  // namespace

// CFaunaObj

int CFaunaObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  // A nonzero answer from ObjTakeRecord gives 0 early. The cell rect comes from X, Y and cells(),
  // and the level from the record's level field.
  if (ObjTakeRecord(params_, record, length, sizeClass()) != 0) return 0;
  classCode_ = params_.ClassCode();
  objectId_ = ((static_cast<uint32_t>(Code()) & 0xFFFF) << 16) |
              (static_cast<uint32_t>(classCode_) & 0xFFFF);
  pos_ = ObjCellRect(params_.Get(kX), params_.Get(kY), cells());
  level_ = ObjRecordLevel(params_.Get(kLevel));
  return CMapObj::Create(doc, index, record, length);
}

std::string CFaunaObj::GetSelectName(int mode) {
  if (mode != MAP_MODE_2D) return CMapObj::GetSelectName(mode);
  return ObjName("SEL_ANT", zoom_, imageSize());
}

// 2D pictures come from the Editor media at frame Frame2D. 3D rows come from NATURE, and only once
// ready3d_ is set.
void CFaunaObj::UpdateImage(IObjView* view) {
  if (view == nullptr || doc_ == nullptr || params_.Empty()) return;
  if (mode_ == MAP_MODE_2D) {
    ObjShowImage2D(sprite_, view, doc_->MediaDb("Editor"), ObjName("ANTURAG", zoom_, imageSize()),
                   Frame2D(), doc_->MediaCache("Editor"));
  } else if (mode_ == MAP_MODE_3D && ready3d_) {
    PlaceSprite3D();
    ObjPlayRows(sprite3d_, doc_->MediaCache("NATURE"), Rows3D(direction(view)));
  }
}

// The base moves first; the arguments then go into X and Y unchanged.
void CFaunaObj::MoveTo(int x, int y, IObjView* view) {
  CMapObj::MoveTo(x, y, view);
  params_.Set(kX, x);
  params_.Set(kY, y);
}

// The answer is always 0. The level field follows the message only while followsLevel_ is set.
int CFaunaObj::OnMessage(const ObjMsg& msg) {
  CMapObj::OnMessage(msg);
  switch (msg.code) {
    case OBJ_MSG_LBUTTONDOWN:
      if (ObjPlacedClick(*this, msg))
        ObjTellClicked(TreeObjectRef{classCode_, Code(), -1, 0}, doc_, level_);
      break;
    case OBJ_MSG_LEVEL:
      if (followsLevel_) params_.Set(kLevel, ObjMsgInt(msg));
      break;
    case OBJ_MSG_SAVE_FIELDS:
      if (MissionSaveContext* ctx = ObjSaveContext(msg); ctx != nullptr && saved_ && !params_.Empty())
        ObjSaveRecord(*ctx, "OBJ_", params_);
      break;
    case OBJ_MSG_EXPORT_D:
      DrawToBitmap(ObjExportBitmap(msg));
      break;
    default:
      break;
  }
  return 0;
}

// CFishObj

ObjRows CFishObj::Rows(int kind, int d) {
  for (const Fish& f : kFish) {
    if (f.kind != kind) continue;
    if (f.step == 0) return {{14, f.name, f.last < 0 ? -1 : 0, f.last}};
    return {{14, f.name, f.step * d, f.step * d + f.step - 1}};
  }
  return {};
}

// The point is ignored; the judgement rests on pos_, the level and the layer.
int CFishObj::CheckPlacement(DdPoint, int level, IObjView* view) {
  placement_ = ObjUnitPlacement(*this, pos_, level, layer_, view);
  return IsPlaceable();
}

std::optional<ObjSpriteList> CFishObj::GetSpriteList(int d, int) {
  return ObjRowList(Rows3D(std::clamp(d, 0, 3)));
}

// CSharkObj

ObjRows CSharkObj::Rows(int d) {
  return {{14, "shark1", kSharkStep * d, kSharkStep * d + kSharkStep - 1}};
}

int CSharkObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  // A failed base create stops here. Without a map the grid is 0×0 and the far corner becomes -1,
  // -1; a 64×64 grid gives 0, 0 .. 63, 63.
  if (CFaunaObj::Create(doc, index, record, length) == 0) return 0;
  // Its kind is 0 in messages, but its name comes from the shark's code.
  objectId_ = (uint32_t{kSharkCode} << 16) | (static_cast<uint32_t>(classCode_) & 0xFFFF);
  // A shark patrols the whole map.
  const DdPoint grid = map_ != nullptr ? map_->GetGridSize() : DdPoint{0, 0};
  params_.Set(OBJ_SHARK_X0, 0);
  params_.Set(OBJ_SHARK_Y0, 0);
  params_.Set(OBJ_SHARK_X1, grid.x - 1);
  params_.Set(OBJ_SHARK_Y1, grid.y - 1);
  return 1;
}

// CCreatureObj

ObjRows CCreatureObj::Rows(int cls, int code) {
  // The first entry whose class matches and whose range holds the code wins. A creature without a
  // second ending gets only row 14.
  for (const Creature& c : kCreatures) {
    if (c.cls != cls || code < c.first || code >= c.first + c.count) continue;
    const std::string name = ObjNameU(c.stem, code - c.numberBase) + c.ending;
    ObjRows rows{{14, name, 0, c.last}};
    if (c.second != nullptr) rows.push_back({15, name + c.second, 0, c.last});
    return rows;
  }
  return {};
}

ObjSpriteList CCreatureObj::GetSpriteList(int cls, int code, int) {
  return ObjRowList(Rows(cls, code));
}

int CCreatureObj::Frame2D() const {
  switch (classCode_) {
    case OBJ_CLASS_CREATURE_A: return 13;
    case OBJ_CLASS_CREATURE_B: return 15;
    case OBJ_CLASS_CREATURE_C: return 16;
    // Class D and any other class take frame 14.
    default: return 14;
  }
}

// A cell off the map marks the off-map state, but the scan finishes that column first. Otherwise
// the cell above must be free, with the level below 5, an aux map and data mode 1, or the level
// state ends the scan. On a free cell, a walker above level 0 needs support, and a covered cell
// blocks. A later off-map cell can overwrite a blocked state.
int CCreatureObj::CheckPlacement(DdPoint, int level, IObjView* view) {
  CEditMap* map = map_;
  CAuxMap* aux = map != nullptr ? map->Aux() : nullptr;
  // Crabs and langustas walk on the ground: above level 0 the terrain must carry them.
  const bool walks = classCode_ == OBJ_CLASS_CREATURE_A || classCode_ == OBJ_CLASS_CREATURE_D;
  int state = OBJ_PLACE_FREE;
  for (int x = pos_.left; x < pos_.right; ++x) {
    for (int y = pos_.top; y < pos_.bottom; ++y) {
      if (map == nullptr || !map->IsCellInside(MAP_MODE_2D, x, y, level)) {
        state = OBJ_PLACE_OFFMAP;
        continue;
      }
      if (ObjStartPointAt(*this, x, y, level, layer_)) state = OBJ_PLACE_BLOCKED;
      if (level < 5 && aux != nullptr && map->DataMode() == 1 &&
          aux->IsFree(x, y, level + 1, MAP_UNIT_CELL)) {
        if (walks && level > 0 && !aux->IsSupported(x, y, level)) state = OBJ_PLACE_BLOCKED;
        if (view != nullptr && view->CoverAt(x, y, level) != 0) state = OBJ_PLACE_BLOCKED;
        continue;
      }
      state = OBJ_PLACE_LEVEL;
      break;
    }
    if (state == OBJ_PLACE_LEVEL || state == OBJ_PLACE_OFFMAP) break;
  }
  placement_ = state;
  return IsPlaceable();
}
