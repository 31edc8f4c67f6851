// The map-object classes a record's class code makes, and what the document does with each: the
// placement test (while a tool object is pending, an object is made only where the tool may be
// placed) and whether the object manager activates it.
#pragma once

#include <memory>

#include "editor/records/objrecord.h"

class CMapObj;
class IObjView;

struct MapObjectClass {
  int classCode;
  bool placementTest;
  bool active;
};

// Null for a class code that makes no object from a record (60, 3013 and every unknown code).
const MapObjectClass* MapObjectClassOf(int classCode);
// A new, empty object of the class (3013 too: the document draws link lines); null for a code
// without a class.
std::unique_ptr<CMapObj> NewMapObject(int classCode);

// How a placed decoration element (class 10) stands after a terrain change: OBJ_PLACE_FREE when it
// still fits, another placement state when not; OBJ_PLACE_FREE for any other object.
int EntourageElementState(CMapObj* object, IObjView* view);
// The crack-site record (class 230) a 2 x 2 contour brush makes where it paints; empty for any
// other object.
ObjRecord ContourSiteRecord(const CMapObj* tool);
