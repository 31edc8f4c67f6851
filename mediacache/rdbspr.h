// Sprite-set objects: the records that name other records (frame sequences, direction tables,
// lists, frame lists with masks, image tables) and the sprite and image ribbons, loaded with
// every frame, mask and item they name, ready to draw.
//
// Each loader takes (database, name, ..., flags, raise) with the conventions of rdbload.h: it
// reads its record in place, checks every count and size against the record (-5), loads what
// the record names with the caller's flags (a null frame is -4), and on any raise frees all it
// loaded. With raise 0 a missing record or frame gives null; every other code is raised on.
//
// An object owns the records it loaded and releases them when it is freed; its pointers
// (frames, masks, items) point into those records. Loaders return the object to the caller;
// the rdb...Free functions free an object held in a plain pointer and null the pointer. Objects
// do not change once loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "media/rle/rle.h"
#include "media/rle/rlepart.h"

// The records that M_SSPR and M_IMT records number: prefix + first ... prefix + (first + count - 1),
// the numbers printed with `digits` digits at least.
struct RdbNumbered {
  std::string prefix;
  int digits = 0;
  int16_t first = 0;
  int16_t count = 0;
};

// From an M_SSPR record: its frames.
struct RdbSSpr : RdbNumbered {
  cRdb32* db = nullptr;
  int16_t frameWidth = 0;  // frame 0's full size (low 16 bits); 0 x 0 without frames
  int16_t frameHeight = 0;
  std::vector<const RleSprite*> frames;  // count
  std::vector<RdbData> records;
};

// From an M_MSPR record and a direction mask: the directions d below min(n, 32) whose mask bit
// is set, in ascending order, become the parts k of every frame.
struct RdbMSpr {
  int16_t directions = 0;  // parts per frame: the directions loaded
  int16_t frames = 0;
  int16_t p = 0;
  int16_t q = 0;
  cRdb32* db = nullptr;
  // Part table: frames x directions parts, part [f][k] at f x directions + k, then one part
  // without sprite. A part is {a, b, c} of the record's entry (low 16 bits) and its sprite.
  std::vector<RlePart> entries;
  std::vector<RdbData> records;
};

// From an M_USPR record: any records, each with a value.
struct RdbUSpr {
  int32_t count = 0;
  uint8_t type = 0;  // the list's media type (parameter byte 6)
  cRdb32* db = nullptr;
  int32_t width = 0;  // parameter words 0 and 1 of the first element's record; 0 without one
  int32_t height = 0;
  std::vector<const void*> items;  // count
  std::vector<int32_t> values;     // count
  std::vector<RdbData> records;
};

// The sprites of one M_SPR record (a ribbon, or a single sprite with count 0).
struct RdbQSpr {
  int16_t count = 0;  // parameter word 5
  cRdb32* db = nullptr;
  int16_t width = 0;  // parameter words 0 and 1
  int16_t height = 0;
  // max(1, count) sprites, frame 0 at the record's start and each next one behind the previous.
  std::vector<const RleSprite*> frames;
  RdbData record;
};

// Timed frame lists: from an M_TSPR record (each frame and mask its own record) or an M_RSPR
// record (frames and masks are items of one sprite ribbon and one mask ribbon).
struct RdbTSpr {
  int32_t count = 0;
  cRdb32* db = nullptr;
  uint8_t type = 0;  // M_TSPR or M_RSPR
  int32_t width = 0;
  int32_t height = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t colour = 0;
  int32_t depth = 0;
  // count sprites; an M_RSPR object has max(1, count) slots, frame 0 always set.
  std::vector<const RleSprite*> frames;
  const unsigned char* maskData = nullptr;  // M_RSPR: the mask ribbon's data, or null
  // count masks (null for a frame without one); empty when no frame has a mask.
  std::vector<const unsigned char*> masks;
  std::vector<int32_t> values;  // count
  std::vector<RdbData> records;
};

// From an M_IMT record: its items, of one media type.
struct RdbImt : RdbNumbered {
  cRdb32* db = nullptr;
  uint8_t itemType = 0;
  int16_t width = 0;  // parameter words 0 and 1 of the first item loaded
  int16_t height = 0;
  std::vector<const void*> items;  // count; null for items not loaded
  std::vector<RdbData> records;
};

// An image ribbon of any image type split into its items.
struct RdbQmt {
  int16_t count = 0;  // parameter word 5
  cRdb32* db = nullptr;
  uint8_t itemType = 0;
  int16_t width = 0;  // parameter words 0 and 1
  int16_t height = 0;
  RdbData record;
  // count items: whole Dibs (M_BMP), sprites (M_SPR), or the data behind each u32 size prefix
  // (M_BMT, M_MSK, M_TMSK, M_PIC); sizes[i] is item i's length in bytes.
  std::vector<const unsigned char*> items;
  std::vector<uint32_t> sizes;
};

using RdbSSprPtr = std::unique_ptr<RdbSSpr>;
using RdbMSprPtr = std::unique_ptr<RdbMSpr>;
using RdbUSprPtr = std::unique_ptr<RdbUSpr>;
using RdbQSprPtr = std::unique_ptr<RdbQSpr>;
using RdbTSprPtr = std::unique_ptr<RdbTSpr>;
using RdbImtPtr = std::unique_ptr<RdbImt>;
using RdbQmtPtr = std::unique_ptr<RdbQmt>;

// Negative counts and records shorter than their counts say are -5 in every loader. Counts of 0
// give an object without frames (0 x 0), loading nothing further, except in an M_MSPR record,
// where 0 frames is -5.
RdbSSprPtr rdbSSprLoad(cRdb32* db, const char* name, int flags, int raise);
// A mask without bits, or none below min(n, 32), raises -52.
RdbMSprPtr rdbMSprLoad(cRdb32* db, const char* name, uint32_t mask, int flags, int raise);
// Null database: -52.
RdbUSprPtr rdbUSprLoad(cRdb32* db, const char* name, int flags, int raise);
RdbQSprPtr rdbQSprLoad(cRdb32* db, const char* name, int flags, int raise);
// The sprite ribbon that the M_RSPR record names.
RdbQSprPtr rdbRSprSeqLoad(cRdb32* db, const char* name, int flags, int raise);
// type M_TSPR or M_RSPR (else -52).
RdbTSprPtr rdbTSprLoad(cRdb32* db, const char* name, int type, int flags, int raise);
// With n > 0 and a number list only the listed items are loaded (a number outside the table
// raises -6); otherwise every item.
RdbImtPtr rdbImtLoad(cRdb32* db, const char* name, int flags, int n, const int* numbers,
                     int raise);
// Item types M_BMP, M_SPR, M_BMT, M_MSK, M_TMSK, M_PIC (others: -52). A missing record with raise
// 0 gives null.
RdbQmtPtr rdbQmtLoad(cRdb32* db, const char* name, int itemType, int flags, int raise);

// Item i of the table, null outside 0 ... count - 1.
const void* rdbImtItem(const RdbImt* imt, int i);

// The M_MSPR record's parameter words 1 (frames), 0 (directions), 2 and 3; -4 when missing and
// raise is 0.
int rdbMSprFrames(cRdb32* db, const char* name, int raise);
int rdbMSprDirections(cRdb32* db, const char* name, int raise);
int rdbMSprP(cRdb32* db, const char* name, int raise);
int rdbMSprQ(cRdb32* db, const char* name, int raise);

void rdbSSprFree(RdbSSpr** obj);
void rdbMSprFree(RdbMSpr** obj);
void rdbUSprFree(RdbUSpr** obj);
void rdbQSprFree(RdbQSpr** obj);
void rdbTSprFree(RdbTSpr** obj);
void rdbImtFree(RdbImt** obj);
void rdbQmtFree(RdbQmt** obj);
