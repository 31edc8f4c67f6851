// Slot lists: loading, saving and editing them.
#include "soundlist/sllists.h"

#include <cstdio>
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/str/lexcmp.h"
#include "mediacache/rdbload.h"
#include "soundlist/slwave.h"

namespace {

// Exact, case-sensitive match. A null list or null item counts as no match.
bool holds(const SArr* a, const char* name) {
  for (uint32_t i = 0; a != nullptr && i < a->count; ++i)
    if (a->items[i] != nullptr && std::strcmp(a->items[i], name) == 0) return true;
  return false;
}

}  // namespace

// For example, slot 7 gives "SND_7".
std::string slListName(unsigned slot) {
  char name[32];
  std::snprintf(name, sizeof name, "%s_%u", "SND", slot);
  return name;
}

void slLoadLists(SlLists& lists) {
  if (lists.db == nullptr) return;
  excGuard(EXC_HERE, "slLoadLists", [&] {
    // Everything is cleared before loading. A raise while reading the directory therefore leaves
    // every slot and the names empty.
    for (SArrPtr& s : lists.slots) s.reset();
    lists.names.reset();
    SArrPtr dir = rdbSArrLoad(lists.db, SL_DIRECTORY, 0);
    if (!dir) dir.reset(sarrCreate(nullptr, 400, 50));
    for (uint32_t i = 0; i < dir->count && i < SL_SLOTS; ++i) {
      const char* item = dir->items[i];
      // Both a null item and the "NO SOUND" marker mean the slot is empty.
      if (item == nullptr || std::strcmp(item, SL_NO_SOUND) == 0) continue;
      // A list that cannot be read leaves its slot empty; the others still load.
      const std::string name = slListName(i);
      excGuardWith([&] { lists.slots[i] = rdbSArrLoad(lists.db, name.c_str(), 1); },
                   [&](int code) { ExcConsume(code, EXC_HERE, "slLoadLists"); });
    }
    lists.names.reset(sarrCreate(nullptr, 100, 50));
    excGuardWith(
        [&] {
          RdbWavListPtr waves = rdbWavList(lists.db, "", 1, 0);
          for (const RdbWavEntry& e : waves->items)
            if (e.name != SL_GAME_SOUND) sarrAppend(lists.names.get(), e.name.c_str());
        },
        [&](int code) {
          // Any partly filled name array is replaced by an empty one, so a failed listing offers
          // no names.
          lists.names.reset(sarrCreate(nullptr, 100, 50));
          ExcConsume(code, EXC_HERE, "slLoadLists");
        });
  });
}

int slSaveLists(SlLists& lists) {
  if (lists.db == nullptr) return 0;
  return excGuard(EXC_HERE, "slSaveLists", [&]() -> int {
    SArrPtr dir(sarrCreate(nullptr, 2999, 10));
    // An empty slot appends a null item so that item i keeps matching slot i. A raise from any
    // list save aborts before the directory is written.
    for (unsigned i = 0; i < SL_SLOTS; ++i) {
      if (!lists.slots[i]) {
        sarrAppend(dir.get(), nullptr);
        continue;
      }
      const std::string name = slListName(i);
      rdbSArrSave(lists.slots[i].get(), lists.db, name.c_str(), 0);
      sarrAppend(dir.get(), name.c_str());
    }
    rdbSArrSave(dir.get(), lists.db, SL_DIRECTORY, 0);
    // A failed flush is raised, so excGuard returns its code.
    const int code = lists.db->Flush();
    if (code != 0) EXC_THROW(code);
    return 0;
  });
}

void slFreeLists(SlLists& lists) {
  for (SArrPtr& s : lists.slots) s.reset();
  lists.names.reset();
}

int slAssign(SlLists& lists, int slot, const char* name) {
  if (slot < 0 || slot >= SL_SLOTS || name == nullptr) return ERR_PARAM;
  return excGuard(EXC_HERE, "slAssign", [&]() -> int {
    SArrPtr& list = lists.slots[slot];
    // The slot's list is made on first assignment. The result is sarrAppend's, the new entry's
    // index.
    if (!list) list.reset(sarrCreate(nullptr, 10, 10));
    return sarrAppend(list.get(), name);
  });
}

int slRemove(SlLists& lists, int slot, int index) {
  if (slot < 0 || slot >= SL_SLOTS || !lists.slots[slot] || index < 0 ||
      static_cast<uint32_t>(index) >= lists.slots[slot]->count)
    return ERR_NOTFOUND;
  sarrDelete(lists.slots[slot].get(), static_cast<uint32_t>(index));
  // An emptied list is freed, so slSaveLists writes a null directory item for the slot.
  if (lists.slots[slot]->count == 0) lists.slots[slot].reset();
  return 0;
}

bool slIsSoundUsed(const SlLists& lists, const char* name) {
  for (const SArrPtr& s : lists.slots)
    if (holds(s.get(), name)) return true;
  return false;
}

void slRemoveSound(SlLists& lists, const char* name) {
  for (SArrPtr& s : lists.slots) {
    if (!s) continue;
    // Walks backwards so that deleting entry i does not shift entries not yet visited.
    for (uint32_t i = s->count; i-- > 0;)
      if (s->items[i] != nullptr && std::strcmp(s->items[i], name) == 0) sarrDelete(s.get(), i);
    if (s->count == 0) s.reset();
  }
}

// Linear search. The first match wins, so a name occurring twice gives its lower index.
int slFindName(const SlLists& lists, const char* name, bool ignoreCase) {
  const SArr* a = lists.names.get();
  for (uint32_t i = 0; a != nullptr && i < a->count; ++i) {
    const char* item = a->items[i];
    if (item != nullptr &&
        (ignoreCase ? lexCmpNoCase(item, name) : std::strcmp(item, name)) == 0)
      return static_cast<int>(i);
  }
  return -1;
}
