// Object records: the records of media type M_AOBJ (12), which hold the packed AI objects and
// the player-profile records, read, written and enumerated by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/rdb/rdb.h"

// rdbAObjLoad flags.
enum : int { RDB_AOBJ_COPY = 1 };  // always a new buffer, never a pointer into the view

// The record's unpacked data; empty when it is missing and raise-if-missing is 0.
RdbData rdbAObjLoad(cRdb32* db, const char* name, int flags, int raiseIfMissing);

// Called for each record with its data (the callback owns it), its unpacked length, the
// database, its name and the user data; a non-zero result stops the walk and is raised.
using RdbAObjEnumFn = int (*)(RdbData data, uint32_t length, cRdb32* db, const char* name,
                              void* user);
// Visits the M_AOBJ records whose name begins with `prefix` (empty or null: all), in key order
// (shorter names first), loading each with `flags`. Returns the number visited. A null callback
// raises -52.
int rdbAObjEnum(cRdb32* db, const char* prefix, RdbAObjEnumFn callback, int flags, void* user);

// Unpacked length of the record; -4 when missing and raise-if-missing is 0.
int64_t rdbAObjLen(cRdb32* db, const char* name, int raiseIfMissing);
// The low and the high 16 bits of the record's first parameter; the record must exist. 0.
int rdbAObjParam(cRdb32* db, const char* name, int* low, int* high);
// Stores the record with parameters 0, 0, 0 and the pack method (records up to 31 bytes are
// stored unpacked). 0.
int rdbAObjSave(cRdb32* db, const char* name, const void* data, size_t length, int method);

// Every function is guarded; when a raise finds no outer frame, the load returns an empty
// result and the others return the code, or -1 for a code that is not negative (so that a
// count is never mistaken for it).
