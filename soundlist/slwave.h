// Wave records of the sound database: listing, deleting and renaming them, and the wave page's
// operations on them (import of WAV files, deletion, renaming), which keep the slot lists and the
// sound names in step.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "soundlist/sllists.h"

// Deletes the M_WAV record of that name (nothing when there is none).
void rdbWavDel(cRdb32* db, const char* name);
// Renames an M_WAV record: 1; 0 when the old one is missing and `raise` is 0. A record of the new
// name raises -61 and nothing changes.
int rdbWavRen(cRdb32* db, const char* oldName, const char* newName, int raise);

struct RdbWavEntry {
  std::string name;
  RdbData record;  // as rdbWavLoad gave it
};
struct RdbWavList {
  int form = 0;
  cRdb32* db = nullptr;
  std::vector<RdbWavEntry> items;  // empty when no record matched
};
using RdbWavListPtr = std::unique_ptr<RdbWavList>;

// The M_WAV records whose names begin with `prefix` (empty: all) and whose form is `form`, in the
// database's key order, each loaded with rdbWavLoad(loadFlags). A null database raises -52. Any
// raise frees what was loaded and goes on to the caller; the result is then null.
RdbWavListPtr rdbWavList(cRdb32* db, const char* prefix, int form, int loadFlags);
// Frees the records and the list; the pointer becomes null.
void rdbWavListFree(RdbWavListPtr& list);

// The record name of a WAV file: its file name without the extension.
std::string slSoundName(const std::string& file);
// Imports `folder` + `file` as a form-1 record named slSoundName(file), unless the sound names
// hold that name ignoring case. Returns 0 when imported (the name is then appended to the sound
// names), 1 when skipped, or the failure's code (nothing is added).
int slImportFile(SlLists& lists, const std::string& folder, const std::string& file);
// Imports the files in their order; one result each.
std::vector<int> slImportFiles(SlLists& lists, const std::string& folder,
                               const std::vector<std::string>& files);

// Asked for a sound that a slot list holds: true deletes it.
using SlAskUsed = std::function<bool(const std::string& name)>;
// Deletes the named sounds, each once, in their order: a sound some slot uses is kept unless
// `askUsed` agrees. A deleted sound leaves every slot list and the sound names, and its record
// goes. Then the lists are saved: their code (0), or the first failure's.
int slDeleteSounds(SlLists& lists, const std::vector<std::string>& names, const SlAskUsed& askUsed);
// Renames a sound as typed. An empty or blank new name does nothing (0). A new name that another
// sound bears, ignoring case, is refused with -61 (nothing changes). Otherwise the record is
// renamed (a missing one changes nothing in the database), the sound names drop the old name and
// append the new one, every slot entry of the old name takes the new one, and the lists are saved.
// Returns 0 or the failure's code.
int slRenameSound(SlLists& lists, const std::string& oldName, const std::string& newName);
