#include "editor/doc/objclasses.h"

#include "editor/objects/mapobj.h"

namespace {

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
  for (const MapObjectClass& c : kClasses)
    if (c.classCode == classCode) return &c;
  return nullptr;
}

std::unique_ptr<CMapObj> NewMapObject(int /*classCode*/) {
  // The object classes come with the map objects.
  return nullptr;
}
