// The resource palette: a folder of the workspace tree (and of the briefing sheet's tree) with the
// two kinds of resource field a modder places from it. The table says what is inserted; the
// window program inserts it, with the texts of the editor's tools, and keeps the items' handles.
#pragma once

#include <cstdint>
#include <span>

#include "editor/records/objrecord.h"

// The key of the folder; the entries' keys pack the class in the low 16 bits and the subtype in
// the high 16 bits.
constexpr int32_t RESPAL_FOLDER_KEY = -1;
// The workspace tree's item type of every palette item.
constexpr int RESPAL_ITEM_TYPE = 65;
// The tree's category label type of the folder's text.
constexpr int RESPAL_FOLDER_LABEL = 22;

struct ResourcePaletteItem {
  int32_t key;
  int parent;  // index of the parent in the table; -1: under the tree's parent item
  int32_t classCode;
  int32_t subtype;
  int image;     // in the editor's icon list
  int selImage;  // the selected image
};

// The folder first, then its entries, in insertion order (each inserted last under its parent).
std::span<const ResourcePaletteItem> ResourcePalette();

constexpr int32_t ResourcePaletteKey(int32_t classCode, int32_t subtype) {
  return static_cast<int32_t>((static_cast<uint32_t>(classCode) & 0xFFFF) |
                              (static_cast<uint32_t>(subtype) << 16));
}

// The record an item's key places: for the folder's key (or an item without data) an empty
// record; otherwise the class and subtype into *classCode and *subtype and the template's
// default record at the level.
ObjRecord GetPaletteRecord(int32_t key, int level, int* classCode, int* subtype);
