/*
 * Builds and drives a resource field on the map. Create reads the record, forces a one-cell size,
 * packs an object id from kind and class code, and takes cell and level from the record.
 * UpdateImage picks the picture by display mode: a 2D image from the "Editor" media database by
 * stem, zoom and size flag, or in 3D the row-14 sprite from the texture cache (kind 224) or the
 * "OTHER" cache. MoveTo and OnMessage keep the record's position and level in step with the
 * object, so a save writes where the field now stands.
 */
#include "editor/objects/resourceobj.h"

#include "editor/objects/objview.h"
#include "editor/seams/frame.h"
#include "editor/seams/mapdoc.h"
#include "scene3d/scene3d.h"

const char* CResourceObj::Stem2D(int kind) {
  return kind == 221 ? "CORRIUM" : kind == 222 || kind == 224 ? "METAL" : "";
}

const char* CResourceObj::Sprite3D(int kind) {
  return kind == 221 ? "rc276_c0" : kind == 222 ? "rmeta_c0" : kind == 224 ? "term0" : "";
}

int CResourceObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  if (ObjTakeRecord(params_, record, length, OBJ_CLASS_RESOURCE) != 0) return 0;
  params_.SetSizeFlag(0);
  classCode_ = params_.ClassCode();
  // Kind goes in the high 16 bits and the class code in the low 16: kind 222 with a class code of
  // 90 gives (222 << 16) | 90.
  objectId_ = ((static_cast<uint32_t>(Kind()) & 0xFFFF) << 16) |
              (static_cast<uint32_t>(classCode_) & 0xFFFF);
  pos_ = ObjCellRect(params_.Get(OBJ_RES_X), params_.Get(OBJ_RES_Y), 1);
  level_ = ObjRecordLevel(params_.Get(OBJ_RES_LEVEL));
  // The base Create runs only after pos_ and level_ are set from the record.
  return CMapObj::Create(doc, index, record, length);
}

void CResourceObj::UpdateImage(IObjView* view) {
  if (view == nullptr || doc_ == nullptr || params_.Empty()) return;
  const int kind = Kind();
  if (mode_ == MAP_MODE_2D) {
    const std::string stem = Stem2D(kind);
    // A kind other than 221, 222 or 224 has an empty stem, so no 2D image is shown.
    if (!stem.empty())
      ObjShowImage2D(sprite_, view, doc_->MediaDb("Editor"),
                     ObjName(stem.c_str(), zoom_, SizeFlag()), 0, doc_->MediaCache("Editor"));
  } else if (mode_ == MAP_MODE_3D && ready3d_) {
    PlaceSprite3D();
    if (cScene3D* s = view->Scene3D()) s->ObjSetParent(sprite3d_.GetObj(), -1);
    ObjPlayRows(sprite3d_, FromTextureSet(kind) ? doc_->TextureCache() : doc_->MediaCache("OTHER"),
                {{14, Sprite3D(kind)}});
  }
}

void CResourceObj::MoveTo(int x, int y, IObjView* view) {
  // The base moves the object first; the record then takes the new cell so the save writes it.
  CMapObj::MoveTo(x, y, view);
  params_.Set(OBJ_RES_X, x);
  params_.Set(OBJ_RES_Y, y);
}

std::optional<ObjSpriteList> CResourceObj::GetSpriteList(int, int) {
  return ObjRowList({{14, Sprite3D(Kind())}});
}

int CResourceObj::OnMessage(const ObjMsg& msg) {
  CMapObj::OnMessage(msg);
  switch (msg.code) {
    case OBJ_MSG_LEVEL:
      // The level follows the bar only while followsLevel_ is set.
      if (followsLevel_) params_.Set(OBJ_RES_LEVEL, ObjMsgInt(msg));
      break;
    case OBJ_MSG_LBUTTONDOWN:
      if (ObjPlacedClick(*this, msg))
        ObjTellClicked({OBJ_CLASS_RESOURCE, Kind(), -1, 0}, doc_, level_);
      break;
    case OBJ_MSG_SAVE_FIELDS:
      // Written under the "OBJ_" prefix only for a saved field with a non-empty record.
      if (MissionSaveContext* ctx = ObjSaveContext(msg); ctx != nullptr && saved_ && !params_.Empty())
        ObjSaveRecord(*ctx, "OBJ_", params_);
      break;
    case OBJ_MSG_EXPORT_C:
      DrawToBitmap(ObjExportBitmap(msg));
      break;
    default:
      break;
  }
  return 0;
}
