/*
 * Maps a record's class code to the map object that stands for it. A table holds, for each code,
 * whether placement is tested while a tool is pending and whether the object manager activates the
 * object, and a switch makes the object itself. Every code in the table has a case in the switch.
 * 3013 has a case but no table entry, so MapObjectClassOf gives null for it while NewMapObject
 * still makes a CLinkObj. The two helpers reach one class's behaviour through a CMapObj pointer,
 * so callers need not name the class.
 */
#include "editor/doc/objclasses.h"

#include "editor/objects/buildobj.h"
#include "editor/objects/entourageobj.h"
#include "editor/objects/faunaobj.h"
#include "editor/objects/mapobj.h"
#include "editor/objects/markobj.h"
#include "editor/objects/regionobj.h"
#include "editor/objects/resourceobj.h"
#include "editor/objects/toolobj.h"
#include "editor/objects/unitobj.h"

namespace {

// Fields in order: class code, placement test, active. Example: 3002 is not placement-tested but
// is activated, and 230 is neither.
const MapObjectClass kClasses[] = {
    {10, true, true},     {20, true, true},     {50, true, true},     {90, true, true},
    {140, true, true},    {230, false, false},  {270, true, true},    {280, true, true},
    {290, true, true},    {300, true, true},    {370, true, true},    {420, true, true},
    {430, true, true},    {1000, true, true},   {3001, false, false}, {3002, false, true},
    {3003, false, false}, {3004, false, false}, {3005, false, false}, {3006, false, false},
    {3007, false, false}, {3008, false, false}, {3009, false, false}, {3011, false, true},
};

}  // namespace

const MapObjectClass* MapObjectClassOf(int classCode) {
  // Linear search over the table; a code that is not listed, such as 60, gives null.
  for (const MapObjectClass& c : kClasses)
    if (c.classCode == classCode) return &c;
  return nullptr;
}

std::unique_ptr<CMapObj> NewMapObject(int classCode) {
  // Several codes share a class: 270 to 300 all make a CCreatureObj, 3001 and 3008 a CContourObj,
  // and 3004 and 3007 a CStoneObj. The code itself is not passed to the new object.
  switch (classCode) {
    case 10: return std::make_unique<CEntourageObj>();
    case 20: return std::make_unique<CShipObj>();
    case 50: return std::make_unique<CFishObj>();
    case 90: return std::make_unique<CResourceObj>();
    case 140: return std::make_unique<CSharkObj>();
    case 230: return std::make_unique<CSiteObj>();
    case 270:
    case 280:
    case 290:
    case 300: return std::make_unique<CCreatureObj>();
    case 370: return std::make_unique<CArtifactObj>();
    case 420: return std::make_unique<CContainerObj>();
    case 430: return std::make_unique<CMineObj>();
    case 1000: return std::make_unique<CBuildObj>();
    case 3001:
    case 3008: return std::make_unique<CContourObj>();
    case 3002: return std::make_unique<CPlaceObj>();
    case 3003: return std::make_unique<CEraseObj>();
    case 3004:
    case 3007: return std::make_unique<CStoneObj>();
    case 3005: return std::make_unique<CSelFrameObj>();
    case 3006: return std::make_unique<CCrackObj>();
    case 3009: return std::make_unique<CAreaObj>();
    case 3011: return std::make_unique<CRegionObj>();
    case 3013: return std::make_unique<CLinkObj>();
    default: return nullptr;
  }
}

int EntourageElementState(CMapObj* object, IObjView* view) {
  // dynamic_cast selects decoration elements. A null object or one of any other class gets
  // OBJ_PLACE_FREE, so callers can run this over every object.
  if (auto* e = dynamic_cast<CEntourageObj*>(object)) return e->CheckElement(view);
  return OBJ_PLACE_FREE;
}

ObjRecord ContourSiteRecord(const CMapObj* tool) {
  // Any other object, null included, gives a default-constructed record.
  if (auto* c = dynamic_cast<const CContourObj*>(tool)) return c->MakeSiteRecord();
  return {};
}
