/*
 * Turns object kinds, tree item types, script kinds, civilisations and file extensions into fixed
 * indices of the workspace tree's icon list, falling back to the generic icon or to 0 when a value
 * has no image of its own.
 */
#include "editor/doc/edimages.h"

#include "editor/records/defobj.h"

int CEditorImages::ObjectImage(int classCode, int subKind) {
  const int index = DefObjGetIconIndex(classCode, subKind);
  // A negative lookup result means the kind has no icon; otherwise the object icons start at 64,
  // so lookup index 3 gives image 67.
  return index < 0 ? DefaultImage() : index + 64;
}

int CEditorImages::ItemImage(int itemType, int i, int j) {
  switch (itemType) {
    case 5: return 0;
    case 6: return 1;
    case 14: return 2;
    case 12: return 3;
    case 7:
    // Both types share one grid of eight images per i: i 1 and j 2 give 2 + 8 - 4 = 6.
    case 11: return j + 8 * i - 4;
    case 9: return i + 27;
    case 8: return i + 30;
    case 10: return i + 33;
    case 15: return 37;
    case 16: return 38;
    case 17: return 39;
    default: return DefaultImage();
  }
}

int CEditorImages::ScriptImage(int kind) {
  switch (kind) {
    case 3: return 58;
    case 4: return 57;
    case 5: return 56;
    case 6: return 55;
    default: return 0;
  }
}

int CEditorImages::TaskImage(int itemType) {
  static const int images[] = {40, 41, 42, 44, 0, 45, 46, 47, 48, 49, 43};  // types 18..28
  // Type 22 gives 0, like any type outside the table; type 21 gives images[3], which is 44.
  return itemType >= 18 && itemType <= 28 ? images[itemType - 18] : 0;
}

int CEditorImages::AiImage(int itemType) {
  switch (itemType) {
    case 54: return 52;
    case 55: return 53;
    case 56: return 51;
    case 60: return 50;
    default: return 0;
  }
}

int CEditorImages::CivImage(int civ) { return civ >= 1 && civ <= 3 ? 60 + civ : 0; }

int ScriptKindOfPath(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder, so "a.b/file" has no extension and gives
  // 0; the extension kept includes its dot.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return 0;
  const std::string_view ext = path.substr(dot);
  if (ext == ".flt") return 3;
  if (ext == ".tct") return 4;
  if (ext == ".stg") return 5;
  if (ext == ".arb") return 6;
  return 0;
}
