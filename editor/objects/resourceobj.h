// A resource field (class 90): a deposit of one resource kind (221, 222 or 224) with an amount,
// on one cell. Certain buildings must stand on a field of the matching kind.
#pragma once

#include <cstdint>
#include <string>

#include "editor/objects/mapobj.h"
#include "editor/objects/objparts.h"

class CResourceObj : public CMapObj {
 public:
  // A field always takes one cell: its size flag becomes 0.
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // After the base: clicks, level changes while placing, the save (18), the map export (56).
  int OnMessage(const ObjMsg& msg) override;
  void UpdateImage(IObjView* view) override;
  void MoveTo(int x, int y, IObjView* view) override;
  int IsPlaceable() override { return placement_ == OBJ_PLACE_FREE ? 1 : 0; }
  // Row 14: the 3D sprite, whole.
  std::optional<ObjSpriteList> GetSpriteList(int a, int b) override;

  int Kind() const { return params_.Get(OBJ_RES_KIND); }
  // "CORRIUM" (221) or "METAL" (222, 224); empty for another kind.
  static const char* Stem2D(int kind);
  // "rc276_c0", "rmeta_c0", "term0"; empty for another kind.
  static const char* Sprite3D(int kind);
  // Kind 224 takes its sprite from the mission's texture set, the others from "OTHER".
  static bool FromTextureSet(int kind) { return kind == 224; }
};
