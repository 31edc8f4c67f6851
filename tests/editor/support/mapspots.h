// What the map view's tests over a mission share: map pictures of our own for objects and tools
// (a sprite series of one 12 x 12 frame under each name), the client point in the middle of a map
// cell in 2D, and the objects of a class that are placed (the pending tool object left out).
#pragma once

#include <string>
#include <vector>

#include "editor/doc/editdoc.h"
#include "editor/map/editmap.h"
#include "editor/objects/objmanager.h"
#include "tests/mediacache/records.h"

namespace edtest {

inline void PutMapPictures(cRdb32* db, const std::vector<std::string>& names) {
  const mctest::Bytes frame = mctest::sprite(12, 12, 200);
  const mctest::Params size{12, 12, 0, 0, 0, 0};
  db->RecPut(M_SPR, "MAPPICT0", frame.data(), frame.size(), size.v, 0);
  const mctest::Bytes series = mctest::ssprRecord("MAPPICT", 1, 0, 1);
  for (const std::string& name : names)
    db->RecPut(M_SSPR, name.c_str(), series.data(), series.size(), nullptr, 0);
}

inline DdPoint CellCentre(const CEditMap& map, int x, int y) {
  const DdPoint v = map.CellToView({x, y}, MAP_UNIT_CELL);
  const int half = map.GetPixelsPerCell() / 2;
  const DdRect r = map.ViewToScreenRect({v.x, v.y, v.x + 1, v.y + 1});
  return {r.left + half, r.top + half};
}

inline std::vector<CMapObj*> PlacedObjects(CEditDoc& doc, int classCode) {
  std::vector<CMapObj*> out;
  doc.ObjManager()->ForEach([&](CMapObj* o) {
    if (o->ClassCode() == classCode && o != doc.ToolObject()) out.push_back(o);
  });
  return out;
}

}  // namespace edtest
