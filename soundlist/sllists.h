// The sound database's slot lists: which wave records each of the game's sound slots plays.
//
// Records (media database, all stored unpacked):
//   "SOUNDLIST" (M_SAR): the directory; item i stands for slot i. A slot with a list holds the
//     name of its list record "SND_<i>", a slot without one a null item. The tool writes exactly
//     3000 items; other writers put "NO SOUND" for an empty slot. Readers treat both a null item
//     and "NO SOUND" as an empty slot; every other text, even "", means SND_<i> is there.
//   "SND_<n>" (M_SAR): the wave record names of slot n in the order they were assigned; a name may
//     occur more than once. Lists of slots that became empty stay in the database unreferenced.
//   Wave records (M_WAV) of form 1 are the sounds; "~#SOUND_MENU#~" is the game's own and is never
//   offered.
#pragma once

#include <string>

#include "lib/rdb/rdb.h"
#include "lib/tbl/sarr.h"

constexpr int SL_SLOTS = 3000;
inline constexpr char SL_DIRECTORY[] = "SOUNDLIST";
inline constexpr char SL_NO_SOUND[] = "NO SOUND";
inline constexpr char SL_GAME_SOUND[] = "~#SOUND_MENU#~";

// The lists in memory and the sound names the pages offer, over an open database (not owned).
struct SlLists {
  cRdb32* db = nullptr;
  SArrPtr slots[SL_SLOTS];  // null or the slot's names
  SArrPtr names;            // form-1 wave records in the database's key order
};

// "SND_<slot>".
std::string slListName(unsigned slot);

// Reads the lists and the sound names. A missing directory gives empty lists, a list that cannot
// be loaded leaves its slot empty, directory items from 3000 on are ignored; a failed listing of
// the wave records leaves the names empty. A directory that is there but damaged raises its code
// (-5) and leaves every slot empty. Nothing happens without a database.
void slLoadLists(SlLists& lists);
// Writes every slot's list as SND_<n>, then the directory of 3000 items, then makes the database
// durable. 0, or the code of the first failure; the lists in memory stay as they are either way,
// for another try.
int slSaveLists(SlLists& lists);
// Frees the slot lists and the sound names.
void slFreeLists(SlLists& lists);

// Appends the name to the slot's list (made with room for 10 when the slot had none), also when
// the list holds it already: the new entry's index, or -52 for a slot outside 0..2999 or no name.
int slAssign(SlLists& lists, int slot, const char* name);
// Removes entry `index` of the slot's list; a list left empty is freed. 0, or -4 when there is no
// such entry.
int slRemove(SlLists& lists, int slot, int index);

// Whether any slot list holds the name.
bool slIsSoundUsed(const SlLists& lists, const char* name);
// Removes every entry of the name from every slot list; lists left empty are freed.
void slRemoveSound(SlLists& lists, const char* name);
// Index of the name in the sound names, compared exactly or ignoring ASCII case; -1 when absent.
int slFindName(const SlLists& lists, const char* name, bool ignoreCase);
