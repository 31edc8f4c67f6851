// Wave records and the wave page's operations.
#include "soundlist/slwave.h"

#include <cstring>
#include <set>

#include "lib/exc/exc.h"
#include "lib/str/lexcmp.h"
#include "mediacache/rdbload.h"

// A null database raises ERR_PARAM inside the guard, before the record is looked up.
void rdbWavDel(cRdb32* db, const char* name) {
  excGuard(EXC_HERE, "rdbWavDel", [&] {
    if (db == nullptr) EXC_THROW(ERR_PARAM);
    db->RecDel(M_WAV, name);
  });
}

// Gives back RecRen's result unchanged through the guard. With `raise` 0, a missing old record
// comes back as 0 and is not raised.
int rdbWavRen(cRdb32* db, const char* oldName, const char* newName, int raise) {
  return excGuard(EXC_HERE, "rdbWavRen", [&]() -> int {
    if (db == nullptr) EXC_THROW(ERR_PARAM);
    return db->RecRen(M_WAV, oldName, newName, raise);
  });
}

RdbWavListPtr rdbWavList(cRdb32* db, const char* prefix, int form, int loadFlags) {
  return excGuard(EXC_HERE, "rdbWavList", [&]() -> RdbWavListPtr {
    if (db == nullptr) EXC_THROW(ERR_PARAM);
    auto list = std::make_unique<RdbWavList>();
    list->form = form;
    list->db = db;
    // A null prefix counts as the empty one, so the pattern then matches every M_WAV name; ToBeg
    // installs the filter, and RecNameGetNext yields only names that pass it.
    std::string pattern = rdbKeyPattern(M_WAV, prefix == nullptr ? "" : prefix);
    db->ToBeg(rdbKeyFilter, pattern.data());
    // The name lives in the database's key buffer: copied before the record is read.
    for (const char* n = db->RecNameGetNext(); n != nullptr; n = db->RecNameGetNext()) {
      std::string name = n;
      // The form is checked before loading, so records of another form are skipped without paying
      // for rdbWavLoad.
      if (rdbWavParam(db, name.c_str(), 1) != form) continue;
      RdbData record = rdbWavLoad(db, name.c_str(), loadFlags, 1);
      list->items.push_back({std::move(name), std::move(record)});
    }
    return list;
  });
}

void rdbWavListFree(RdbWavListPtr& list) { list.reset(); }

// Cuts at the last dot only: "door.wav" gives "door", "a.b.wav" gives "a.b", and a name without a
// dot stays as it is.
std::string slSoundName(const std::string& file) {
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

int slImportFile(SlLists& lists, const std::string& folder, const std::string& file) {
  const std::string name = slSoundName(file);
  // The check runs outside the guard, so a name already present returns 1 without touching the
  // database.
  if (slFindName(lists, name.c_str(), true) >= 0) return 1;
  return excGuard(EXC_HERE, "slImportFile", [&]() -> int {
    const std::string path = folder + file;
    rdbWavImport(path.c_str(), 1, lists.db, name.c_str(), 0);
    // Only a sound that now has its record is offered.
    if (!lists.names) lists.names.reset(sarrCreate(nullptr, 100, 50));
    // Reached only when rdbWavImport returned without raising, so a failed import never adds a
    // name.
    sarrAppend(lists.names.get(), name.c_str());
    return 0;
  });
}

std::vector<int> slImportFiles(SlLists& lists, const std::string& folder,
                               const std::vector<std::string>& files) {
  std::vector<int> codes;
  // Each file sees the names appended by the files before it: "a.wav" then "a.mp3" both map to
  // "a", so the second returns 1.
  for (const std::string& f : files) codes.push_back(slImportFile(lists, folder, f));
  return codes;
}

int slDeleteSounds(SlLists& lists, const std::vector<std::string>& names, const SlAskUsed& askUsed) {
  return excGuard(EXC_HERE, "slDeleteSounds", [&]() -> int {
    std::set<std::string> done;
    for (const std::string& name : names) {
      // The set drops only exact repeats; names that differ in case are each handled.
      if (!done.insert(name).second) continue;
      // With no `askUsed`, or one that returns false, a sound in use is left untouched and the
      // loop goes on.
      if (slIsSoundUsed(lists, name.c_str()) && !(askUsed && askUsed(name))) continue;
      // The record first: when it cannot go, the lists keep naming it.
      rdbWavDel(lists.db, name.c_str());
      slRemoveSound(lists, name.c_str());
      const int at = slFindName(lists, name.c_str(), false);
      if (at >= 0) sarrDelete(lists.names.get(), static_cast<uint32_t>(at));
    }
    // The lists are saved once, after the loop, even when every name was skipped.
    const int code = slSaveLists(lists);
    if (code != 0) EXC_THROW(code);
    return 0;
  });
}

int slRenameSound(SlLists& lists, const std::string& oldName, const std::string& newName) {
  // Both "" and "   " give npos here, so nothing is checked or changed.
  if (newName.find_first_not_of(' ') == std::string::npos) return 0;
  return excGuard(EXC_HERE, "slRenameSound", [&]() -> int {
    // Another sound of that name, whatever its case, would be two names for the game's lookup.
    for (uint32_t i = 0; lists.names && i < lists.names->count; ++i) {
      const char* item = lists.names->items[i];
      if (item != nullptr && oldName != item && lexCmpNoCase(item, newName.c_str()) == 0)
        EXC_THROW(ERR_DUPKEY);
    }
    // `raise` 0: a missing record returns 0 without raising, and the lists below are still
    // updated.
    rdbWavRen(lists.db, oldName.c_str(), newName.c_str(), 0);
    const int at = slFindName(lists, oldName.c_str(), false);
    if (at >= 0) sarrDelete(lists.names.get(), static_cast<uint32_t>(at));
    if (!lists.names) lists.names.reset(sarrCreate(nullptr, 100, 50));
    // The new name goes to the end of the sound names, not to the old name's place.
    sarrAppend(lists.names.get(), newName.c_str());
    for (SArrPtr& s : lists.slots)
      for (uint32_t i = 0; s && i < s->count; ++i)
        if (s->items[i] != nullptr && oldName == s->items[i]) sarrPut(s.get(), i, newName.c_str());
    const int code = slSaveLists(lists);
    if (code != 0) EXC_THROW(code);
    return 0;
  });
}
