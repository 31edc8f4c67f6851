/*
 * Builds the briefing sheet's sound tree as plain vectors. The sound database is loaded into
 * SlLists under an exception guard, and the lists are freed again on both paths. The catalogue
 * rows of slSlotRows are then walked in order, and each row becomes a group or a slot item. Each
 * slot gets one child for each non-null name in its list. add appends every item to
 * SoundTree::items, so indices follow creation order, while children and roots hold display order.
 */
#include "editor/tools/soundtree.h"

#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "lib/str/lexcmp.h"
#include "platform/strtable.h"
#include "soundlist/slcatalog.h"
#include "soundlist/sllists.h"

namespace {

enum : int { kReadFailed = 44 };
constexpr size_t kTextMax = 1000;

// Returns the new item's index. With sorted, the item goes before the first sibling whose text
// compares greater without regard to case, so equal texts keep the order they were added in;
// without sorted it goes last.
int add(SoundTree& t, int parent, std::string text, int image, int selected, int32_t slot,
        int32_t index, bool sorted) {
  if (text.size() > kTextMax) text.resize(kTextMax);
  const int id = static_cast<int>(t.items.size());
  SoundTreeItem item;
  item.parent = parent;
  item.text = std::move(text);
  item.image = image;
  item.selectedImage = selected;
  item.slot = slot;
  item.index = index;
  t.items.push_back(std::move(item));
  std::vector<int>& siblings = parent < 0 ? t.roots : t.items[parent].children;
  auto at = siblings.end();
  if (sorted)
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
      if (lexCmpNoCase(t.items[*it].text.c_str(), t.items[id].text.c_str()) > 0) {
        at = it;
        break;
      }
  siblings.insert(at, id);
  return id;
}

}  // namespace

bool SoundTreeFill(const char* path, SoundTree& tree) {
  // Clearing first makes item indices start at 0 even when the tree was filled before.
  tree = SoundTree();
  SlLists lists;
  const int code = excGuardWith(
      [&] {
        RdbPtr db = cRdb32::New(path, RDB_READ);
        if (!db) EXC_THROW(ERR_OPEN);
        if (db->RecChk(M_SAR, SL_DIRECTORY) != 0) EXC_THROW(ERR_NOTFOUND);
        lists.db = db.get();
        slLoadLists(lists);
        // Cleared while db is still in scope, so lists keeps no pointer into a database released
        // at the end of the lambda.
        lists.db = nullptr;
        return 0;
      },
      [](int c) { return c; });
  if (code != 0) {
    slFreeLists(lists);
    ReportError({kReadFailed, code, 0, nullptr, 0});
  }

  // Catalogue rows are numbered from 1; a row's parent is an earlier row.
  std::vector<int> itemOfRow(SL_CATALOGUE_ROWS + 1, -1);
  for (int r = 0; r < SL_CATALOGUE_ROWS; ++r) {
    const SlSlotRow& row = slSlotRows[r];
    // A parent number outside 1..SL_CATALOGUE_ROWS, or one whose row was not placed yet, gives -1,
    // and the row becomes a root.
    const int parent = row.parent > 0 && row.parent <= SL_CATALOGUE_ROWS ? itemOfRow[row.parent]
                                                                          : -1;
    const std::string text = kv::stringText(row.text);
    if (row.slot < 0) {
      itemOfRow[r + 1] =
          add(tree, parent, text, SOUND_TREE_IMG_GROUP, SOUND_TREE_IMG_GROUP, -1, -1, false);
      continue;
    }
    const int item =
        add(tree, parent, text, SOUND_TREE_IMG_SLOT, SOUND_TREE_IMG_SLOT, row.slot, -1, true);
    itemOfRow[r + 1] = item;
    // A slot number at or past SL_SLOTS leaves the slot item without children.
    const SArr* sounds = row.slot < SL_SLOTS ? lists.slots[row.slot].get() : nullptr;
    for (uint32_t i = 0; sounds != nullptr && i < sounds->count; ++i)
      if (sounds->items[i] != nullptr)
        add(tree, item, sounds->items[i], SOUND_TREE_IMG_SOUND_OTHER, SOUND_TREE_IMG_SOUND,
            row.slot, static_cast<int32_t>(i), true);
  }
  slFreeLists(lists);
  return code == 0;
}
