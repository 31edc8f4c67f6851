/*
 * Builds the default record of each object class fresh on every call, from a class switch. The
 * head gets no owner and a category, then the class fields are filled from subKind, value and
 * index. Entourage elements instead come from the group table of the current terrain set, which
 * DefObjSelectTerrain picks through the file-wide g_terrain; the group, text, variant and icon
 * lookups all read that same table. Object icon indexes and resource amounts come from small fixed
 * tables.
 */
#include "editor/records/defobj.h"

#include <algorithm>
#include <span>
#include <string>

#include "lib/exc/exc.h"

namespace {

// The nine groups that every terrain set offers; the four sets share this one table.
constexpr EntourageGroup kGroups[] = {
    {"stone_c", "", 1001, 16, 0, 2000}, {"alga", "", 1003, 8, 1, 1000},
    {"bulb", "", 1004, 2, 1, 1000},     {"alga_t", "", 1005, 16, 0, 1000},
    {"base", "", 1006, 8, 0, 2000},     {"cover", "", 1007, 7, 0, 3000},
    {"pl", "", 1008, 7, 0, 1000},       {"star", "stars", 1009, 7, 0, 1000},
    {"coral", "", 1010, 16, 0, 2000},
};
// Row i gives the texts and icon of kGroups row i; the static_assert keeps the two tables the same
// length.
constexpr EntourageGroupText kGroupTexts[] = {
    {28267, 28268, 19}, {28262, 28270, 20}, {28269, 28271, 21},
    {28272, 28270, 22}, {28273, 28270, 23}, {28276, 28270, 24},
    {28432, 28270, 25}, {28277, 28278, 26}, {28279, 28280, 27},
};
static_assert(std::size(kGroups) == std::size(kGroupTexts));

struct TerrainTables {
  std::span<const EntourageGroup> groups;
  std::span<const EntourageGroupText> texts;
};
// Every terrain set points at the same two tables, so switching sets changes no lookup result.
constexpr TerrainTables kTerrain[DEFOBJ_TERRAIN_SETS] = {
    {kGroups, kGroupTexts}, {kGroups, kGroupTexts}, {kGroups, kGroupTexts}, {kGroups, kGroupTexts}};

// Changed only by DefObjSelectTerrain, which accepts 0..3, so current() never indexes outside
// kTerrain.
int g_terrain = 0;

const TerrainTables& current() { return kTerrain[g_terrain]; }

// Resource amounts by kind and resource level.
struct AmountRow {
  int kind;
  int32_t amounts[3];
};
// Kind 222 at level 1 gives 100000; kind 221 at level 2 gives 110000.
constexpr AmountRow kAmounts[] = {{221, {50000, 80000, 110000}}, {222, {50000, 100000, 150000}}};

// Building codes whose objects take 2 x 2 cells.
constexpr int kLargeBuildings[] = {50, 51, 52, 53, 55, 59, 60, 61, 65, 67, 72, 77, 80, 82,
                                   83, 91, 92, 93, 95, 96, 98, 99, 100, 108, 109, 110, 112, 115};

// A linear search of the list: code 50 is large, code 54 is not.
bool isLargeBuilding(int code) {
  return std::find(std::begin(kLargeBuildings), std::end(kLargeBuildings), code) !=
         std::end(kLargeBuildings);
}

std::string variantName(const char* base, int variant) {
  // The variant is printed unsigned after the base: "alga" and 3 give "alga3".
  return std::string(base) + std::to_string(static_cast<unsigned>(variant));
}

ObjRecord entourageElement(int key, int variant) {
  ObjRecord r = ObjRecord::OfClass(OBJ_CLASS_ENTOURAGE);
  r.SetPlayer(OBJ_PLAYER_NONE);
  r.SetCategory(OBJ_CATEGORY_OTHER);
  const std::span<const EntourageGroup> groups = current().groups;
  int g = DefObjFindGroup(key);
  // DefObjFindGroup gives -1 for an unknown key, which is logged and replaced by group 0
  // ("stone_c"); the element still records the key asked for.
  if (g < 0 || g >= static_cast<int>(groups.size())) {
    ExcReport("DefObj", __LINE__, 0, 0, "Out of Range Entourage Group Index %d", g);
    g = 0;
  }
  const EntourageGroup& group = groups[static_cast<size_t>(g)];
  // The "bulb" group has 2 variants, so variant 2 is logged and becomes 0.
  if (variant < 0 || variant >= group.variantCount) {
    ExcReport("DefObj", __LINE__, 0, 0, "Out of Range Entourage Index %d", variant);
    variant = 0;
  }
  r.Set(OBJ_ENT_GROUP_KEY, key);
  r.Set(OBJ_ENT_GROUP_SIZE, group.size);
  // Flag 0 names one sprite and shows the variant as its frame: key 1001 with variant 5 gives
  // "stone_c" at frame 5 and an empty second name.
  if (group.namingFlag == 0) {
    r.SetText(OBJ_ENT_SPRITE, group.name);
    r.SetText(OBJ_ENT_SPRITE2, group.secondName);
    r.Set(OBJ_ENT_FRAME, variant);
  } else {
    // Flag 1 names one sprite per variant, with frame -1: key 1003 with variant 5 gives "alga5".
    r.Set(OBJ_ENT_FRAME, -1);
    r.SetText(OBJ_ENT_SPRITE, variantName(group.name, variant));
    // The second name is added only when the group has one: key 1009 with variant 2 gives "star2"
    // and "stars2".
    if (*group.secondName != '\0')
      r.SetText(OBJ_ENT_SPRITE2, variantName(group.secondName, variant));
  }
  return r;
}

}  // namespace

ObjRecord DefObjGetRecord(int classCode, int subKind, int value, int index) {
  // Entourage elements take subKind as the group key and index as the variant.
  if (classCode == OBJ_CLASS_ENTOURAGE) return entourageElement(subKind, index);
  switch (classCode) {
    case OBJ_CLASS_BOAT: case OBJ_CLASS_FISH: case OBJ_CLASS_RESOURCE: case OBJ_CLASS_SHARK:
    case OBJ_CLASS_CRACK_SITE: case OBJ_CLASS_CREATURE_A: case OBJ_CLASS_CREATURE_B:
    case OBJ_CLASS_CREATURE_C: case OBJ_CLASS_CREATURE_D: case OBJ_CLASS_ARTEFACT:
    case OBJ_CLASS_CONTAINER: case OBJ_CLASS_MINE: case OBJ_CLASS_BUILDING:
    case OBJ_CLASS_CONTOUR_TOOL: case OBJ_CLASS_START_POINT: case OBJ_CLASS_STONE_TOOL:
    case OBJ_CLASS_SELECTION_FRAME: case OBJ_CLASS_CRACK_TOOL: case OBJ_CLASS_TEXTURE_TOOL:
    case OBJ_CLASS_CONTOUR_TOOL_2X2: case OBJ_CLASS_AREA_FRAME: case OBJ_CLASS_REGION:
      break;
    default:
      return ObjRecord();  // no default: erase tool, 3010, companions, unknown codes
  }
  ObjRecord r = ObjRecord::OfClass(classCode);
  r.SetPlayer(OBJ_PLAYER_NONE);
  // Boats and buildings are units; every other class gets the other category.
  const bool unit = classCode == OBJ_CLASS_BOAT || classCode == OBJ_CLASS_BUILDING;
  r.SetCategory(unit ? OBJ_CATEGORY_UNIT : OBJ_CATEGORY_OTHER);
  switch (classCode) {
    case OBJ_CLASS_BOAT:
      r.Set(OBJ_BOAT_UNIT, subKind);
      r.Set(OBJ_BOAT_LEVEL, value);
      r.Set(OBJ_BOAT_VALUE38, 100);
      r.Set(OBJ_BOAT_VALUE50, 1);
      r.Set(OBJ_BOAT_FLAG69, 1);
      break;
    case OBJ_CLASS_FISH:
      r.Set(OBJ_FISH_KIND, subKind);
      r.Set(OBJ_FISH_LEVEL, value);
      break;
    case OBJ_CLASS_RESOURCE:
      r.Set(OBJ_RES_KIND, subKind);
      r.Set(OBJ_RES_LEVEL, value);
      // The level 0 amount: 50000 for kinds 221 and 222, and 0 for any other kind.
      r.Set(OBJ_RES_AMOUNT, DefObjResourceAmount(subKind, 0));
      break;
    case OBJ_CLASS_SHARK:
      r.Set(OBJ_SHARK_LEVEL, value);
      break;
    case OBJ_CLASS_CRACK_SITE:
      r.Set(OBJ_SITE_SIZE, value);
      r.Set(OBJ_SITE_VALUE44, 2);
      r.Set(OBJ_SITE_VALUE48, 5);
      break;
    case OBJ_CLASS_CREATURE_A: case OBJ_CLASS_CREATURE_B: case OBJ_CLASS_CREATURE_C:
    case OBJ_CLASS_CREATURE_D:
      r.Set(OBJ_CREATURE_CODE, subKind);
      r.Set(OBJ_CREATURE_LEVEL, value);
      break;
    case OBJ_CLASS_ARTEFACT:
      r.Set(OBJ_ART_TYPE, subKind);
      r.Set(OBJ_ART_LEVEL, value);
      r.Set(OBJ_ART_CODE, 253);
      r.Set(OBJ_ART_NUMBER, 1);
      break;
    case OBJ_CLASS_CONTAINER:
      r.Set(OBJ_CONT_TYPE, subKind);
      r.Set(OBJ_CONT_LEVEL, value);
      r.Set(OBJ_CONT_CODE, 254);
      r.Set(OBJ_CONT_AMOUNT, 20000);
      break;
    case OBJ_CLASS_MINE:
      r.Set(OBJ_MINE_CODE, subKind);
      r.Set(OBJ_MINE_LEVEL, value);
      r.Set(OBJ_MINE_VALUE67, -1);
      break;
    case OBJ_CLASS_BUILDING:
      r.Set(OBJ_BLD_CODE, subKind);
      r.Set(OBJ_BLD_LEVEL, value);
      // The size flag is 1 for codes in kLargeBuildings, so code 50 gets 1 and code 54 gets 0.
      r.SetSizeFlag(isLargeBuilding(subKind) ? 1 : 0);
      r.Set(OBJ_BLD_VALUE36, -1);
      r.Set(OBJ_BLD_COLOUR_PLAYER, 255);
      r.Set(OBJ_BLD_VALUE63, 100);
      r.Set(OBJ_BLD_VALUE67, 100);
      break;
    case OBJ_CLASS_CONTOUR_TOOL: case OBJ_CLASS_STONE_TOOL: case OBJ_CLASS_TEXTURE_TOOL:
    case OBJ_CLASS_CONTOUR_TOOL_2X2:
      r.Set(OBJ_TOOL_LEVEL, value);
      r.Set(OBJ_TOOL_KIND, subKind);
      r.Set(OBJ_TOOL_VARIANT, index);
      break;
    case OBJ_CLASS_START_POINT: {
      // The start point keeps a PlayerDesc of kind 1 that starts at cell 0, 0 on the requested
      // level, with its tail filled before it is stored.
      PlayerDesc p;
      p.SetKind(1);
      p.SetStart(0, 0, value);
      p.FillTail();
      r.SetStartPlayer(p);
      break;
    }
    case OBJ_CLASS_CRACK_TOOL:
      r.Set(OBJ_CRACK_VARIANT, index);
      break;
    case OBJ_CLASS_REGION:
      r.Set(OBJ_REGION_VISIBLE, 1);
      break;
    default:
      break;  // the frames: the head only
  }
  return r;
}

void DefObjSelectTerrain(int set) {
  // A set outside 0..3 leaves the current one in place.
  if (set >= 0 && set < DEFOBJ_TERRAIN_SETS) g_terrain = set;
}

int DefObjCurrentTerrain() { return g_terrain; }

int DefObjGroupCount() { return static_cast<int>(current().groups.size()); }

const EntourageGroup* DefObjGetGroup(int index) {
  // Returns null for the -1 of an unknown key, so the chained lookups below need no check of their
  // own.
  if (index < 0 || index >= DefObjGroupCount()) return nullptr;
  return &current().groups[static_cast<size_t>(index)];
}

const EntourageGroupText* DefObjGetGroupText(int index) {
  if (index < 0 || index >= DefObjGroupCount()) return nullptr;
  return &current().texts[static_cast<size_t>(index)];
}

int DefObjFindGroup(int key) {
  const std::span<const EntourageGroup> groups = current().groups;
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i].key == key) return static_cast<int>(i);
  return -1;
}

// Rebuilds each variant's name from the group's first name and compares: key 1003 with "alga4"
// gives 4, while "alga8" gives -1 because the group has 8 variants.
int DefObjFindVariant(int key, std::string_view name) {
  const EntourageGroup* g = DefObjGetGroup(DefObjFindGroup(key));
  if (g == nullptr) return -1;
  for (int n = 0; n < g->variantCount; ++n)
    if (variantName(g->name, n) == name) return n;
  return -1;
}

int DefObjGetGroupIcon(int key) {
  // An unknown key makes DefObjFindGroup return -1 and DefObjGetGroupText null, so the result is
  // -1.
  const EntourageGroupText* t = DefObjGetGroupText(DefObjFindGroup(key));
  return t != nullptr ? t->icon : -1;
}

int DefObjGetIconIndex(int classCode, int subKind) {
  struct Row {
    int classCode, subKind, icon;  // subKind -1: any
  };
  // The first matching row wins, and -1 in subKind matches any sub-kind: (3006, anything) gives 6,
  // (3001, 1047) gives 2 and (3001, 1045) gives -1.
  static constexpr Row kIcons[] = {
      {270, 1050, 13}, {280, 1052, 15}, {290, 1053, 16}, {300, 1051, 14}, {1090, -1, 0},
      {1091, -1, 11},  {1092, -1, 17},  {1093, -1, 18},  {3001, 1044, 1}, {3001, 1047, 2},
      {3001, 1048, 3}, {3004, 1040, 4}, {3004, 1041, 5}, {3006, -1, 6},   {3007, -1, 7},
      {3008, -1, 8},   {3010, -1, 12},
  };
  // Entourage elements take the icon of their group, keyed by subKind.
  if (classCode == OBJ_CLASS_ENTOURAGE) return DefObjGetGroupIcon(subKind);
  for (const Row& r : kIcons)
    if (r.classCode == classCode && (r.subKind == -1 || r.subKind == subKind)) return r.icon;
  return -1;
}

int32_t DefObjResourceAmount(int kind, int level) {
  // Levels outside 0..2 give 0 before the table is read.
  if (level < 0 || level > 2) return 0;
  for (const AmountRow& r : kAmounts)
    if (r.kind == kind) return r.amounts[level];
  return 0;
}
