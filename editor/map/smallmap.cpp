/*
 * Draws the terrain map's mesh nodes top-down into a 140 x 140 colour buffer with a 3D renderer,
 * then copies a diamond of that buffer into an 8-bit bitmap that carries the palette database's
 * colours. MapPaletteDib makes the zeroed paletted bitmap, and PrepareSmallMap renders the map and
 * fills that bitmap row by row.
 */
#include "editor/map/smallmap.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "lib/exc/exc.h"
#include "mediacache/rdbload.h"
#include "scene3d/scene3d.h"

namespace {

constexpr int kBuffer = 140;     // the scene's square buffer
constexpr int kMiddle = 69;      // the diamond's middle column and row
constexpr double kHalfDiagonal = 7.071068;  // half the diagonal of a map cell, in world units
constexpr int kBackground = 224;
constexpr uint8_t kLevelColours[6] = {224, 226, 228, 230, 232, 234};
constexpr int kTopDown = 8;      // the top-down variant of view 0

}  // namespace

DibPtr MapPaletteDib(cRdb32* db, const char* name, int width, int height) {
  return excGuard(EXC_HERE, "MapPaletteDib", [&] {
    RdbData pal = rdbGetBmp(db, name, 0, 1);
    const Dib* p = reinterpret_cast<const Dib*>(pal.data());
    if (dibBitCount(p) > 8) EXC_THROW(ERR_INVDATA);
    // The buffer holds 256 entries of 4 bytes. A palette of 16 colours copies 64 bytes and leaves
    // the other 240 entries zero.
    unsigned char colours[1024] = {};
    std::memcpy(colours, dibColors(p),
                std::min<size_t>(4 * size_t{dibNumColors(p)}, sizeof colours));
    return DibPtr(dibCreatePal(width, height, 8, 256, colours, 1));
  });
}

DibPtr PrepareSmallMap(const TMap* map, cRdb32* paletteDb) {
  return excGuard(EXC_HERE, "PrepareSmallMap", [&] {
    if (map == nullptr || paletteDb == nullptr) EXC_THROW(ERR_PARAM);
    const double w = map->width, h = map->height;
    auto scene = std::make_unique<cScene3D>();
    scene->Init();
    scene->SetupEx(nullptr, 0, 0, kBuffer, kBuffer, -w * kHalfDiagonal, w * kHalfDiagonal,
                   -h * kHalfDiagonal, h * kHalfDiagonal, 10.0, S3D_LEVEL_HEIGHT);
    scene->background = kBackground;
    scene->renderKind = S3D_KIND_THUMB;
    std::copy(std::begin(kLevelColours), std::end(kLevelColours), scene->levelColour);
    for (SceneMeshNode* n : map->slots)
      if (n != nullptr) scene->PushNode(n);
    // w * 5 and h * 5 are half the map's width and height in world units, at 10 units per map
    // cell.
    scene->SetView(kTopDown, w * 5, h * 5);
    scene->Clear();
    scene->DrawNodes();

    DibPtr dib = MapPaletteDib(paletteDb, "PALETTE", SMALL_MAP_SIDE, SMALL_MAP_SIDE);
    for (int r = 0; r < SMALL_MAP_SIDE; ++r) {
      // Row r spans columns 69 - reach to 69 + reach. Rows 0 and 138 copy only column 69, and row
      // 69 copies all 139 columns. Pixels outside that span stay 0.
      const int reach = r <= kMiddle ? r : 2 * kMiddle - r;
      const int from = kMiddle - reach, to = kMiddle + reach;
      std::memcpy(dibPixelPtr(dib.get(), nullptr, from, r),
                  scene->colour + static_cast<size_t>(r) * kBuffer + from,
                  static_cast<size_t>(to - from + 1));
    }
    return dib;
  });
}
