// The game's sound slots as the tool shows them: a built-in catalogue of groups and slots in
// tree order. Each row names its parent row (0 for a root), and a slot row its slot number; texts
// are string ids.
#pragma once

#include <cstdint>

struct SlSlotRow {
  int32_t id;      // 1.., the row's position + 1
  int32_t level;   // SL_GROUP or SL_SLOT
  int32_t parent;  // id of the parent row (an earlier group), 0 for a root
  int32_t item;    // 0 in the table; the tree keeps its items elsewhere
  int32_t slot;    // -1 for a group, else the slot number 1..1208
  int32_t text;    // string id
};

enum : int32_t { SL_GROUP = 1, SL_SLOT = 2 };
constexpr int SL_CATALOGUE_ROWS = 1354;
constexpr int SL_SLOT_MAX = 1208;

extern const SlSlotRow slSlotRows[SL_CATALOGUE_ROWS];
