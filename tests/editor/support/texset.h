// The test texture set: a small media database that stands in for a texture set and for the
// editor's image database, made by our own code. It holds
//   "PALETTE", "PAL_APP" (M_BMP, 1 x 1 with 256 colours: see PaletteColour, PalAppColour),
//   "2D_CLT", "CLR_COVER" (M_ANY: kBands, kCover),
//   the sprite sequences (M_SSPR, frames M_SPR of 40, 20 and 10 pixels for zooms 0, 1, 2, each
//   one colour with a transparent top-left pixel, see the colour functions below) "DOWN" + z,
//   "CONTUR" + z + "00" + set index 0..1 (15 frames), "STONE" + z + "00" (10), "CRACK" + z (16),
//   the border textures "BRDTXTR000".."BRDTXTR015",
//   a one-triangle mesh "MAPMESH" + word (M_3DX) for every cont word in ContWords and a
//   texture "MAPTXTR" + word (M_PIC, 64 x 64 bytes) for every word in TextureWords: everything the
//   word builders give for levels 0..5, spans up to the top level, the sets and variants the
//   editor and the generator use (a contour texture also with the editor's odd images), with
//   every configuration and look of the edge words.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "tests/support/testutil.h"

namespace edtest {

// Writes the whole set into a new database pair `folder`/`name`; returns the pair's path (the
// database is closed).
std::string WriteTextureSet(const std::string& folder, const char* name = "TEXSET");

// A texture set in a temporary folder of its own, removed with it.
struct TextureSet {
  kvtest::TempDir dir;
  std::string path = WriteTextureSet(dir.path());
};

// One set for the whole test program, for tests that only read it (made on first use, removed
// at exit).
const std::string& SharedTextureSet();

// What the set holds.
extern const uint8_t kBands[15];  // "2D_CLT": colour of height band b
extern const uint8_t kCover[5];   // "CLR_COVER": the colours replacing 43, 41, 42, 62, 64
const std::set<uint16_t>& ContWords();
const std::set<uint16_t>& TextureWords();
// The low byte of cover word `corner` of mesh `word`: bit 7 set when (word + corner) is odd.
uint8_t CoverByte(uint16_t word, int corner);
// Palette entries {blue, green, red, 0}.
uint32_t PalAppColour(int index);
uint32_t PaletteColour(int index);
// The colours of the sequences' frames (before "CLR_COVER" replaces any).
int DownColour(int zoom);
int ContourColour(int set, int frame);  // set 0 or 1
int StoneColour(int frame);
int CrackColour(int frame);

}  // namespace edtest
