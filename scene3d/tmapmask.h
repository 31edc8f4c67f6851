// Terrain cover masks, composed piece images and the cover grid.
//
// A cover mask is a top view of one piece, two bits a pixel (first pixel of a byte in its two
// highest bits): 3 = covers the ground fully, 1 = partly, 0 = not. Masks are drawn once per mesh
// in one offscreen scene and cached on the map by the mesh's face data. A composed image is
// texture A with texture B laid over it (B's key colour transparent); unshaded images are
// shared by every piece with the same texture pair, and a piece covered from above gets a
// private copy darkened through the cover colour tables.
//
// The cover grid has width x height x 5 values (index x + width x (y + height x (level - 1))):
// 0 free, 0xFFFF occupied and fully covered, 0xFFFE partly covered (after the flood also: free
// but enclosed), 0xBFFF occupied otherwise.
#pragma once

#include <cstdint>

#include "mediacache/tmap.h"

struct cScene3D;

constexpr uint16_t TMAP_COVER_FULL = 0xFFFF;
constexpr uint16_t TMAP_COVER_PART = 0xFFFE;
constexpr uint16_t TMAP_COVER_OTHER = 0xBFFF;
constexpr int TMAP_COVER_PLANES = 5;

// Bytes of a mask (and of the scratch mask) of a map with cell size f: 2f rows of 2f pixels.
size_t tmapMaskBytes(int cellSize);
// The pair of a mask at pixel (x, y).
int tmapMaskPair(const uint8_t* mask, int cellSize, int x, int y);

// The colour tables of full and partial cover (256 entries each; null leaves pixels as they are).
void tmapMasksSetTables(const uint8_t* full, const uint8_t* partial);
// Masks every piece and composes every square; -2 when the offscreen scene cannot be made;
// other raised codes are passed on.
void tmapMasksBuild(TMap* map);
// Deletes the offscreen scene; with a map also every mask and composed image (pieces then hold
// none).
void tmapMasksFree(TMap* map);
// Frees the private images of the square's pieces.
void tmapMasksDrop(TMap* map, int sx, int sy);
// Masks the square's pieces again and composes it.
void tmapMasksUpdate(TMap* map, int sx, int sy);
// Gives the piece its cover mask (cached or new). The piece is drawn at the origin; its cell and
// level are restored on every path.
void tmapMaskNode(TMap* map, SceneMeshNode* piece);
// Composes the images of the square's pieces; `scratch` (tmapMaskBytes) receives the cover.
void tmapComposeCell(TMap* map, int sx, int sy, uint8_t* scratch);
// Fills the caller's grid (width x height x 5 values); with `fill`, free cells that cannot be
// reached from the top plane become 0xFFFE.
void tmapCoverGrid(const TMap* map, uint16_t* grid, int fill);
// Flood from (x, y, z) over a w x h x levels grid (index x + w x (y + h x z)): 0 free, positive
// a cost, bit 15 a wall; values at or above 0xC000 also block diagonal steps past them. Steps
// cost 3 (face), 4 (edge), 5 (corner); costs are kept wide and written back held at 0x7FFF.
// A target of -1 is none; with one the fill stops when it is reached. 0, -2 out of memory, -52
// for an empty grid or a start outside it.
int gridFlood3D(uint16_t* grid, int w, int h, int levels, int x, int y, int z, int tx, int ty,
                int tz);

// The offscreen scene while masks exist (null otherwise).
cScene3D* tmapMaskScene();
// Called by tmapMaskNode after drawing, while the piece lies at the origin (tests inject raises
// here); null for none.
using TMapMaskProbe = void (*)(const SceneMeshNode* piece);
void tmapMaskSetProbe(TMapMaskProbe probe);
