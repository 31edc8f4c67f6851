// Typed loaders of media records: raw records (images, sprites, masks, colour tables, any
// data), their parameter words, sounds and lists. The sprite-set objects built from several
// records are in rdbspr.h, the cache over all of them in rdbcache.h.
//
// Conventions of every loader here and in rdbspr.h:
// - raise: passed to the database; with 0 a missing record gives an empty result instead of -4.
// - flags: RDB_LOAD_COPY asks rdbGet (and the frames of the sprite-set loaders) for a private
//   copy, RDB_LOAD_COPY_RAW asks rdbAnyLoad, rdbPltLoad and rdbWavLoad for one. Without it a
//   record comes in place: a pointer into the database's view for an unpacked record (valid
//   while the record is neither replaced nor deleted and the database is open; it survives the
//   database growing) or a block the database unpacked into. RdbData frees what it owns.
// - What a loader reads is checked before it is handed out: bitmaps with dibCheck, sprites with
//   rleCheck, sounds of form 1 against their head, arrays by their restore. Bad data raises -5
//   and leaves nothing allocated.
// - Every loader is guarded: a raise frees what it took and goes on to the caller's frame; with no
//   frame the loader returns its empty result (or the code, for integer results).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/rdb/rdb.h"
#include "lib/tbl/darr.h"
#include "lib/tbl/sarr.h"

enum : int {
  RDB_LOAD_COPY = 2,      // rdbGet and the frames of the sprite-set loaders: a private copy
  RDB_LOAD_COPY_RAW = 4,  // rdbAnyLoad, rdbPltLoad, rdbWavLoad: a private copy
};

// 16-bit word `word` (0..5) of a record's three parameters, sign-extended.
int rdbParamWord(const int32_t params[3], int word);
// The 12 parameter bytes of a record, little-endian, as the layouts number them.
void rdbParamBytes(const int32_t params[3], unsigned char out[12]);

// The record of that type and name; a copy when flags hold RDB_LOAD_COPY. M_BMP records are
// checked as Dibs, M_SPR records as a sprite (the first of a ribbon). Null database: -52.
RdbData rdbGet(cRdb32* db, int type, const char* name, int flags, int raise);
RdbData rdbGetBmp(cRdb32* db, const char* name, int flags, int raise);
RdbData rdbGetPic(cRdb32* db, const char* name, int flags, int raise);
RdbData rdbGetSpr(cRdb32* db, const char* name, int flags, int raise);
RdbData rdbGetTMsk(cRdb32* db, const char* name, int flags, int raise);
// M_ANY records; a copy with RDB_LOAD_COPY_RAW.
RdbData rdbAnyLoad(cRdb32* db, const char* name, int flags, int raise);
// M_PLT colour tables (parameter word 0 tables of 256 bytes, all inside the record, else -5); a
// copy with RDB_LOAD_COPY_RAW.
RdbData rdbPltLoad(cRdb32* db, const char* name, int flags, int raise);

// Parameter word `word` (0..5) of the record, sign-extended. A missing record gives -4 if raise
// is 0.
int rdbParamGet(cRdb32* db, int type, const char* name, int word, int raise);
// Parameter word 0, 1 or 4 of the record (for images: width, height, transparent colour),
// sign-extended; a missing record gives -4 if raise is 0.
int rdbParam0(cRdb32* db, int type, const char* name, int raise);
int rdbParam1(cRdb32* db, int type, const char* name, int raise);
int rdbParam4(cRdb32* db, int type, const char* name, int raise);

// Item `index` of a run of `length` bytes from `first`, where each item is a u32 size followed
// by that many data bytes; returns the item's data, or null when `first` is null, index < 0 or
// index >= count. A size that runs past the chain's length on the way raises -5.
const unsigned char* rdbSeqItem(const unsigned char* first, size_t length, int count, int index);
// Checks that `count` size-prefixed items lie inside `length` bytes (-5 otherwise; a negative
// count is -5).
void rdbSeqCheck(const unsigned char* first, size_t length, int count);

// Sounds (M_WAV): parameter word 0 is the form. Form 1 is the parsed sound (head and samples,
// media/wav/wav.h; use wavSamples or wavReadStored for the samples), checked against its head;
// any other form is a whole WAV file. A copy with RDB_LOAD_COPY_RAW; the head's data-pointer
// field stays 0 in copies too.
RdbData rdbWavLoad(cRdb32* db, const char* name, int flags, int raise);
// The form, or -4 when the record is missing and raise is 0.
int rdbWavParam(cRdb32* db, const char* name, int raise);
// Stores `size` bytes as the M_WAV record with parameters {form, 0, 0} and the pack method.
// Returns 1; null data, database or name raises -6.
int rdbWavSave(const void* data, size_t size, int form, cRdb32* db, const char* name,
               int method);
// Reads a WAV file, whole for form 0 and parsed for any other form, and stores it with
// rdbWavSave. Returns 1; a null path, database or name raises -6; file and parse errors pass on.
int rdbWavImport(const char* path, int form, cRdb32* db, const char* name, int method);

// Lists: M_DAR records hold a packed DArr, M_SAR records a packed SArr, both with parameters
// {count, 0, 0}. The loads give a new array, or null when the record is missing and raise is 0.
DArrPtr rdbDArrLoad(cRdb32* db, const char* name, int raise);
SArrPtr rdbSArrLoad(cRdb32* db, const char* name, int raise);
// Pack and store; 1. Raises -52 if the array, database or name is null or the array has no
// element storage.
int rdbDArrSave(const DArr* array, cRdb32* db, const char* name, int method);
int rdbSArrSave(const SArr* array, cRdb32* db, const char* name, int method);

// M_3DX mesh records (the terrain pieces' meshes), in place.
RdbData rdb3dxGet(cRdb32* db, const char* name, int raise);
