// The small map: the thumbnail of a mission's terrain that the mission save and the random map
// generator store as the record "SMALL_MAP" (M_AOBJ, unpacked, the whole bitmap block).
//
// The record is an 8-bit bitmap of 139 x 139 pixels (rows bottom-up, 140 bytes each) with the
// 256 colours of the "PALETTE" record (M_BMP) of the palette database. It is a top-down view of
// the terrain rotated by 45 degrees, a diamond with the map's corners at top, bottom and sides:
// the colour of a pixel is that of the highest level drawn there (224, 226, 228, 230, 232, 234
// for levels 0 to 5), and everything outside the diamond is 0.
#pragma once

#include "lib/rdb/rdb.h"
#include "media/dib/dib.h"
#include "mediacache/tmap.h"

constexpr int SMALL_MAP_SIDE = 139;
constexpr const char* SMALL_MAP_RECORD = "SMALL_MAP";

// The small map of the terrain map. Raises -52 for a null map or database, -4 without
// "PALETTE" and -5 for a "PALETTE" that is no paletted bitmap; memory -2.
DibPtr PrepareSmallMap(const TMap* map, cRdb32* paletteDb);

// An 8-bit bitmap of width x height with every pixel 0 and the colours of the bitmap record
// `name` (M_BMP) of the database. Raises -4 when the record is missing, -5 when it has more than
// 8 bits per pixel.
DibPtr MapPaletteDib(cRdb32* db, const char* name, int width, int height);
