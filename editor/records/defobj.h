// Default objects: the built-in record of each object class that tools, dialogs and the map
// generator start from; the entourage (decoration) group tables of the terrain sets; the icon
// index of each object kind; the amounts of resource fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/records/objrecord.h"

// The default record of a class, filled from the arguments as the class asks:
//   10 entourage element: subKind = group key, index = variant (see below);
//   20 boat: subKind = unit code, value = level;
//   50 fish, 90 resource, 270..300 creatures: subKind = kind or creature code, value = level
//      (a resource field also gets the first amount of its kind);
//   140 shark: value = level;       230 crack site: value = site size;
//   370 artefact, 420 container: subKind = type (side), value = level;
//   430 mine, 1000 building: subKind = mine or building code, value = level;
//   3001, 3004, 3007, 3008 tools: subKind = tool kind, value = level, index = variant;
//   3002 start point: value = level;      3006 crack tool: index = variant;
//   3005, 3009 frames: the head only;     3011 region: visible.
// Every record has `Player` 255 and `Category` 1 for boats and buildings, else 2. An owned copy;
// empty for a class without a default (3003, 3010 and any code not above).
//
// An entourage element takes its group from the current terrain set's table. A key that is not
// in it is logged ("Out of Range Entourage Group Index ") and group 0 is used; a variant not below
// the group's count is logged ("Out of Range Entourage Index ") and variant 0 is used. Group key
// = the key asked for. Groups of naming flag 0 name one sprite whose frame is the variant; groups
// of flag 1 name one sprite per variant, "%s%u" of the group's name and the variant (frame -1).
ObjRecord DefObjGetRecord(int classCode, int subKind = 0, int value = 0, int index = 0);

// One row of an entourage-group table.
struct EntourageGroup {
  const char* name;
  const char* secondName;  // "" = none
  int32_t key;
  int32_t variantCount;
  int32_t namingFlag;      // 1: each variant is its own sprite "%s%u"; 0: one sprite, a frame each
  int32_t size;            // size value of the group's elements
};
// The texts and icon of a group, in the same order: string ids of the group's name and of a
// variant's label, and the group's icon index.
struct EntourageGroupText {
  int32_t nameId;
  int32_t labelId;
  int32_t icon;
};

constexpr int DEFOBJ_TERRAIN_SETS = 4;

// Makes the tables of terrain set 0..3 current; other values change nothing. Set 0 is current
// at start. The sets all hold the same nine groups.
void DefObjSelectTerrain(int set);
int DefObjCurrentTerrain();
// The current table's rows; null outside 0..DefObjGroupCount()-1.
int DefObjGroupCount();
const EntourageGroup* DefObjGetGroup(int index);
const EntourageGroupText* DefObjGetGroupText(int index);
// Where the group keyed `key` sits in the current table, or -1.
int DefObjFindGroup(int key);
// The variant n (0..count-1) of the key's group whose name "%s%u" (group name, n) is `name`;
// -1 when none or the key is not in the table.
int DefObjFindVariant(int key, std::string_view name);
// The group's icon index; -1 for a key not in the table.
int DefObjGetGroupIcon(int key);

// Icon index of an object kind in the editor's object image list; -1 for a kind without one.
int DefObjGetIconIndex(int classCode, int subKind);

// Amount of a resource field of kind 221 or 222 at resource level 0..2 (the default record takes
// level 0, the map generator all three); 0 for other kinds and levels.
int32_t DefObjResourceAmount(int kind, int level);
