// A start point's record as the tests place one: player `slot` of `side` and `kind`, starting at
// (x, y) on level 0.
#pragma once

#include "editor/records/defobj.h"
#include "editor/records/objrecord.h"

namespace kvtest {

inline ObjRecord StartPointRecord(int slot, int side, int kind, int x, int y) {
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_START_POINT);
  r.SetPlayer(slot);
  PlayerDesc p = r.StartPlayer();
  p.SetSlot(slot);
  p.SetSide(side);
  p.SetKind(kind);
  p.SetStart(x, y, 0);
  r.SetStartPlayer(p);
  return r;
}

}  // namespace kvtest
