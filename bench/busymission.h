// A busy mission at the largest size the new-map dialog offers: eight players, each with its
// fleet, and the map filled with decoration, sea life and resource fields, as the benchmarks and
// the timing script open and save it. The objects are copies of a few records (or of the objects a
// generated mission already holds) spread over the map's cells, so the same mission is made on
// every run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor/doc/editdoc.h"
#include "editor/records/defobj.h"
#include "editor/records/descriptor.h"
#include "editor/records/objrecord.h"

namespace busymission {

inline constexpr int kSize = 100;      // the largest map of the new-map dialog
inline constexpr int kPlayers = 8;
inline constexpr int kObjects = 7400;  // as many as a busy mission of that size holds

// The record's position set to the cell (x, y): whole cells for the classes that stand on one,
// the middle of the cell for decoration (hundredths of a cell); a shark's patrol moves with it.
// False for a class that has no position here.
inline bool Place(ObjRecord& r, int x, int y) {
  switch (r.ClassCode()) {
    case OBJ_CLASS_ENTOURAGE:
      r.Set(OBJ_ENT_X, 100 * x + 50);
      r.Set(OBJ_ENT_Y, 100 * y + 50);
      return true;
    case OBJ_CLASS_BOAT:
      r.Set(OBJ_BOAT_X, x);
      r.Set(OBJ_BOAT_Y, y);
      return true;
    case OBJ_CLASS_SHARK: {
      const int32_t dx = x - r.Get(OBJ_SHARK_X), dy = y - r.Get(OBJ_SHARK_Y);
      r.Set(OBJ_SHARK_X0, r.Get(OBJ_SHARK_X0) + dx);
      r.Set(OBJ_SHARK_Y0, r.Get(OBJ_SHARK_Y0) + dy);
      r.Set(OBJ_SHARK_X1, r.Get(OBJ_SHARK_X1) + dx);
      r.Set(OBJ_SHARK_Y1, r.Get(OBJ_SHARK_Y1) + dy);
      r.Set(OBJ_SHARK_X, x);
      r.Set(OBJ_SHARK_Y, y);
      return true;
    }
    case OBJ_CLASS_FISH:
    case OBJ_CLASS_RESOURCE:
    case OBJ_CLASS_CRACK_SITE:
    case OBJ_CLASS_CREATURE_A:
    case OBJ_CLASS_CREATURE_B:
    case OBJ_CLASS_CREATURE_C:
    case OBJ_CLASS_CREATURE_D:
      // Fish, fields, sites and creatures keep their position in the same two fields.
      r.Set(OBJ_FISH_X, x);
      r.Set(OBJ_FISH_Y, y);
      return true;
    default:
      return false;
  }
}

// Players in the eight slots that are free, their start points spread over the map.
inline void AddPlayers(CEditDoc& doc) {
  for (int slot = 0; slot < kPlayers; ++slot) {
    if (doc.Descriptor()->GetPlayer(slot) != nullptr) continue;
    doc.Descriptor()->AddPlayer(slot, slot % 4 + 1, 10 + 25 * (slot % 4), 20 + 50 * (slot / 4), 4,
                                1, nullptr);
  }
}

// The mix of the busy missions: mostly decoration, some sea life and resource fields, and boats
// (whose player Fill sets).
inline std::vector<ObjRecord> Templates() {
  std::vector<ObjRecord> templates;
  for (int cls : {OBJ_CLASS_ENTOURAGE, OBJ_CLASS_ENTOURAGE, OBJ_CLASS_ENTOURAGE,
                  OBJ_CLASS_ENTOURAGE, OBJ_CLASS_ENTOURAGE, OBJ_CLASS_ENTOURAGE, OBJ_CLASS_FISH,
                  OBJ_CLASS_SHARK, OBJ_CLASS_RESOURCE, OBJ_CLASS_BOAT}) {
    ObjRecord r = DefObjGetRecord(cls);
    if (cls != OBJ_CLASS_BOAT) r.SetPlayer(OBJ_PLAYER_NONE);
    templates.push_back(r);
  }
  return templates;
}

// Adds copies of the templates (one class of each may stand beside the others on a cell) over the
// map's cells, in turn, until the document holds `total` objects; every player gets boats of the
// boat template among them. Returns the number of objects the document holds.
inline int Fill(CEditDoc& doc, const std::vector<ObjRecord>& templates, int total) {
  int count = static_cast<int>(doc.ObjManager()->Count());
  if (templates.empty()) return count;
  // A fixed walk over the cells that leaves neighbours apart: a step prime to the cell count.
  const int cells = kSize * kSize;
  int cell = 0, next = 0;
  for (int tries = 0; count < total && tries < 4 * total; ++tries) {
    ObjRecord r = templates[static_cast<size_t>(next++) % templates.size()];
    cell = (cell + 7919) % cells;
    if (r.ClassCode() == OBJ_CLASS_BOAT) r.SetPlayer(tries % kPlayers);
    if (!Place(r, cell % kSize, cell / kSize)) continue;
    if (doc.CreateMapObject(r, nullptr, 0) != nullptr) ++count;
  }
  return count;
}

}  // namespace busymission
