// Writes the sample game's texture set: the editor's test texture set (every terrain piece the
// editor and the map generator use), with the description record and the preview picture that
// the new-mission dialog lists texture sets by, and the shade tables a mission loads with it; its
// meshes leave room for the sample mission.
//
//   kv_sample_texset <folder> [name]      writes <folder>/<name>.NVD/.NVX (name: REEF)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "media/dib/dib.h"
#include "tests/editor/support/texset.h"

namespace {

// The meshes cover every corner fully but corner 0 of every fifth one: raised ground can mostly
// be stood on, with holes where the map generator's resource fields fit.
uint8_t Cover(uint16_t word, int corner) {
  return static_cast<uint8_t>(word % 5 == 0 && corner == 0 ? 0 : 0x88);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kv_sample_texset <folder> [name]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const char* name = argc > 2 ? argv[2] : "REEF";
  int code = excRun([&] {
    const std::string path = edtest::WriteTextureSet(folder, name, Cover);
    RdbPtr db = cRdb32::New(path.c_str(), RDB_WRITE);
    // Set type 0: the first byte of the description.
    const unsigned char dscr[4] = {0, 0, 0, 0};
    db->RecPut(M_AOBJ, "TEXTURE_DSCR", dscr, sizeof dscr, nullptr, 0);
    // The preview: 64 x 64 bands of the set's first colours.
    unsigned char colours[256 * 4] = {};
    for (int i = 0; i < 256; ++i) {
      colours[4 * i] = static_cast<unsigned char>(120 + i / 2);      // blue
      colours[4 * i + 1] = static_cast<unsigned char>(60 + i / 3);   // green
      colours[4 * i + 2] = static_cast<unsigned char>(i / 4);        // red
    }
    DibPtr dib(dibCreatePal(64, 64, 8, 256, colours, 1));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        *dibPixelPtr(dib.get(), nullptr, x, y) = static_cast<unsigned char>((x / 8 + y / 8) * 16);
    db->RecPut(M_BMP, "DSCRIPTION_MAP", dib.get(), static_cast<size_t>(dibSize(dib.get())),
               nullptr, 1);
    // The shade tables the editor loads with the set; the sample's terrain keeps its colours
    // under each of them.
    unsigned char same[256];
    for (int b = 0; b < 256; ++b) same[b] = static_cast<unsigned char>(b);
    const int32_t shadeParams[3] = {1, 0, 0};
    for (const char* shade :
         {"PLT_EXPLITE", "PLT_NVD", "PLT_SHAD60", "PLT_SHAD30", "PLT_SHAD40", "PLT_EDIT"})
      db->RecPut(M_PLT, shade, same, sizeof same, shadeParams, 0);
    db->Close();
  });
  if (code != 0) {
    std::fprintf(stderr, "kv_sample_texset: error %d writing %s/%s\n", code, folder.c_str(), name);
    return 1;
  }
  return 0;
}
