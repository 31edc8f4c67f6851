/*
 * Builds the resource palette's three items: the folder with parent -1, then two resource entries
 * whose parent is the folder's index 0. Each item takes its images from the editor's image lists.
 * GetPaletteRecord turns an entry's key back into a class and subtype and fetches that template's
 * default record.
 */
#include "editor/view/respalette.h"

#include <array>

#include "editor/doc/edimages.h"
#include "editor/records/defobj.h"

namespace {

// The folder shows the image of the pseudo-kind 1093.
constexpr int kFolderKind = 1093;
constexpr int32_t kKinds[] = {221, 222};

ResourcePaletteItem item(int32_t key, int parent, int32_t cls, int32_t subtype) {
  const int image = CEditorImages::ObjectImage(cls, subtype);
  return {key, parent, cls, subtype, image, CEditorImages::SelectedImage(image)};
}

}  // namespace

std::span<const ResourcePaletteItem> ResourcePalette() {
  // The static table is built on the first call; the returned span refers to it.
  static const std::array<ResourcePaletteItem, 3> table = {
      item(RESPAL_FOLDER_KEY, -1, kFolderKind, 0),
      item(ResourcePaletteKey(OBJ_CLASS_RESOURCE, kKinds[0]), 0, OBJ_CLASS_RESOURCE, kKinds[0]),
      item(ResourcePaletteKey(OBJ_CLASS_RESOURCE, kKinds[1]), 0, OBJ_CLASS_RESOURCE, kKinds[1]),
  };
  return table;
}

ObjRecord GetPaletteRecord(int32_t key, int level, int* classCode, int* subtype) {
  if (key == RESPAL_FOLDER_KEY) return {};
  // The casts make the split logical on the bits. Key 14483461 (class 5 | 221 << 16) gives class 5
  // and subtype 221.
  const int cls = static_cast<int>(static_cast<uint32_t>(key) & 0xFFFF);
  const int sub = static_cast<int>(static_cast<uint32_t>(key) >> 16);
  if (classCode != nullptr) *classCode = cls;
  if (subtype != nullptr) *subtype = sub;
  return DefObjGetRecord(cls, sub, level);
}
