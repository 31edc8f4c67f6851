// The terrain map: pieces of terrain, each covering a square of 2 x 2 map cells on one of six
// levels, with a mesh (an M_3DX record) and at most two textures (M_PIC records). Stored as one
// M_TMAP record (the editor names it "3D_MAP"); in memory a TMap with a slot per square and
// level; for editing a TMapGrid of plain words per square and level.
//
// Record M_TMAP, little-endian. Parameters (12 bytes): i16 piece count, i16 width and i16 height
// in cells, u8 8, u8 cell size, u8 version (5), 3 zero bytes. Data: piece count entries of 9
// bytes in slot order: u8 level, u8 cell x, u8 cell y, u16 texture A, u16 texture B, u16 mesh
// word. Texture n is the M_PIC record "MAPTXTR" + (n & 0x7FFF) in three digits at least (0: no
// texture; bit 15 is kept in the map but names nothing), the mesh the M_3DX record "MAPMESH" +
// (mesh word & 0x7FFF). Mesh word bits 8-11: the level span (levels reached downward from the
// piece's own); bit 12: the span drawn is one less and the piece counts as ground; bit 13: a
// contour piece; bit 14: a special piece without cover.
//
// A map loads each texture and mesh record once, however many pieces use it, and releases them
// all when it is freed, so a record's address stands for it while the map lives (one texture
// pair shares one composed image even when its records are packed). Cell coordinates are bytes
// in the record, so maps are 2 to 256 cells wide and high, in even numbers.
//
// Every operation is guarded: a raise releases what the operation allocated; a load or copy that
// fails leaves no map.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/rdb/rdb.h"
#include "lib/tbl/darr.h"

constexpr int TMAP_LEVELS = 6;
constexpr int TMAP_MAX_SIDE = 256;
constexpr int TMAP_BORDERS = 16;
constexpr int TMAP_ENTRY = 9;
constexpr int TMAP_VERSION = 5;
constexpr size_t TMAP_MESH_HEAD = 20;   // u16 vertices, u16 faces, four i32 cover words
constexpr size_t TMAP_VERTEX = 12;      // f32 x, y, z
constexpr size_t TMAP_FACE = 28;        // u8 flags, u8 x 3 vertex indices, i32 x 6 texture (u, v)
constexpr int TMAP_MAX_FACES = 256;

// One terrain piece in memory.
struct SceneMeshNode {
  SceneMeshNode* next = nullptr;  // the scene's list of nodes to draw
  int16_t x = 0;                  // cell coordinates
  int16_t y = 0;
  int16_t level = 0;
  uint8_t keyColour = 0;          // texture B's transparent colour (its parameter word 4)
  void* image = nullptr;          // the composed texture; owned by the cover masks
  const unsigned char* textureA = nullptr;  // M_PIC data, (2 x cell size)^2 bytes, or null
  const unsigned char* textureB = nullptr;
  void* coverMask = nullptr;      // owned by the cover masks
  int32_t vertexCount = 0;
  const unsigned char* vertices = nullptr;  // into the mesh record: f32 x, y, z each
  int32_t faceCount = 0;
  const unsigned char* faces = nullptr;     // into the mesh record: 28 bytes each
  int32_t cover[4] = {};
  int32_t render[3] = {};         // the renderer's working values, the last its depth key
  uint8_t span = 0;               // levels drawn: ((mesh >> 8) & 15) - ((mesh >> 12) & 1)
  uint16_t textureANumber = 0;
  uint16_t textureBNumber = 0;
  uint16_t mesh = 0;
};

// A record a map loaded, with what the loads need of its parameters.
struct TMapRecord {
  RdbData data;
  uint8_t keyColour = 0;
};

struct TMap {
  int16_t width = 0;   // in cells
  int16_t height = 0;
  uint8_t cellSize = 0;
  cRdb32* textureDb = nullptr;  // not owned
  cRdb32* meshDb = nullptr;
  const unsigned char* border[TMAP_BORDERS] = {};  // "BRDTXTR000" ... "BRDTXTR015"
  DArr* maskCache = nullptr;    // owned by the cover masks, freed there before the map
  DArr* imageCache = nullptr;
  int32_t slotCount = 0;        // (width / 2) x (height / 2) x 6
  // Slot of square (x / 2, y / 2) on a level: x / 2 + (y / 2 + level x (height / 2)) x (width / 2);
  // the piece, or null. Pieces live in the map's node store below.
  std::vector<SceneMeshNode*> slots;
  // Every record loaded for the map, by name: textures (with the border textures) and meshes;
  // and the numbered ones by record number (0..32767), for the pieces.
  std::unordered_map<std::string, TMapRecord> textures;
  std::unordered_map<std::string, TMapRecord> meshes;
  std::unordered_map<uint16_t, const TMapRecord*> textureByNumber;
  std::unordered_map<uint16_t, const TMapRecord*> meshByNumber;
  // The node store: blocks of nodes (each twice the last, up to 4096), the nodes used of the
  // last block, and the nodes given back, reused first (room for all of them is kept).
  std::vector<std::unique_ptr<SceneMeshNode[]>> nodeBlocks;
  size_t lastBlockSize = 0;
  size_t lastBlockUsed = 0;
  std::vector<SceneMeshNode*> freeNodes;
  // The texture or mesh record a piece last failed to load ("MAPTXTR012"); whoever reports the
  // failure clears it.
  std::string failedRecord;
};
using TMapPtr = std::unique_ptr<TMap>;

// A square's words on one level: bkg = texture A, txtr = texture B, cont = mesh word. In a grid
// the span bits of cont stand only on the piece's own level; the levels below it reaches get the
// same bkg and txtr and cont without span bits. A cont of 0, or without span bits, is empty.
struct MapCell {
  uint16_t bkg = 0;
  uint16_t txtr = 0;
  uint16_t cont = 0;
};

struct TMapGrid {
  int32_t width = 0;   // in squares
  int32_t height = 0;
  std::vector<MapCell> cells;  // x + (y + level x height) x width
  MapCell& at(int x, int y, int level) { return cells[offset(x, y, level)]; }
  const MapCell& at(int x, int y, int level) const { return cells[offset(x, y, level)]; }
  size_t offset(int x, int y, int level) const {
    return static_cast<size_t>(x + (int64_t{y} + int64_t{level} * height) * width);
  }
};
using TMapGridPtr = std::unique_ptr<TMapGrid>;

// Called with -(piece count) first, then with each piece's number.
using TMapProgress = std::function<void(int)>;

// The record's parameters: returns the piece count; width, height and, when asked, byte 6, the
// cell size and the version go to the out arguments. A missing record raises -4.
int tmapGetInfo(cRdb32* db, const char* name, int* width, int* height, int* byte6, int* cellSize,
                int* version);
// An empty map with its border textures loaded. Both databases are required; width and height
// must be even and 2..256 (-52).
TMapPtr tmapCreate(int width, int height, cRdb32* textureDb, cRdb32* meshDb, int cellSize);
// The map of the record. A null texture database means `db`, a null mesh database the texture
// database. -5 for a record below version 5, a size that is not even and 2..256, data shorter
// than the pieces, a piece outside the map or its levels, a texture or mesh that does not fit
// (see tmapCellLoadTex, tmapCellLoadMesh). A later piece in the same slot replaces an earlier.
TMapPtr tmapLoad(cRdb32* db, const char* name, cRdb32* textureDb, cRdb32* meshDb,
                 const TMapProgress& progress = {});
// Writes the record; -52 without map or database, -51 for a map without pieces, -3 for more
// than 32,767 pieces, -5 for a piece without mesh word; nothing is written then.
void tmapSave(const TMap* map, cRdb32* db, const char* name, int method);
// The same pieces loaded from other databases (a null mesh database: the texture database);
// called with -(pieces) and then 0, 1, 2, ...
TMapPtr tmapCopy(const TMap* map, cRdb32* textureDb, cRdb32* meshDb,
                 const TMapProgress& progress = {});
// Frees the map and its records and nulls the variable; a null map is accepted.
void tmapFree(TMap** map);
// Filled slots; 0 for a null map.
int tmapCellCount(const TMap* map);
// Replaces the piece of (x, y, level): texture A is the low 16 bits of `textures`, texture B the
// high 16. The new piece is loaded first, so a failure leaves the old one. -52 for a position
// outside the map, a level outside 0..5 or a mesh number 0.
void tmapSetCell(TMap* map, int x, int y, int level, uint32_t textures, int mesh);
// Empties the slot of (x, y, level); -52 outside the map.
void tmapClearCell(TMap* map, int x, int y, int level);
// Load a node's textures (a texture must hold (2 x cell size)^2 bytes, else -5; texture B also
// gives the key colour) and its mesh (20 + 12 v + 28 f bytes with f <= 256 and every vertex
// index below v, else -5). Each record is read once per map.
void tmapCellLoadTex(TMap* map, SceneMeshNode* node, const char* textureA, const char* textureB);
void tmapCellLoadMesh(TMap* map, SceneMeshNode* node, const char* mesh);
// The mesh rules of tmapCellLoadMesh for a record in memory: -5 unless it holds 20 + 12 v + 28 f
// bytes with f <= 256 and every face's vertex indices below v.
void tmapMeshCheck(const unsigned char* data, size_t size);
// Points the node at a checked mesh record: its vertices, faces and cover words, and the span
// drawn by the node's mesh word (set that first).
void tmapNodeMesh(SceneMeshNode* node, const unsigned char* data);

// A zero-filled grid of width x height squares, both at least 1 (-52).
TMapGridPtr tmapGridAlloc(int width, int height);
void tmapGridFree(TMapGrid** grid);
// A grid of the map's squares, filled from it.
TMapGridPtr tmapGridBuild(const TMap* map);
// Rewrites the whole grid from the map; on a raise (-5 for a piece without mesh word, or one
// whose span reaches outside the grid or below level 0) the grid is left as it was.
void tmapGridFill(const TMap* map, TMapGrid* grid);
// Writes the squares (x, y, w, h) of one level of the grid into the map: a cell with a cont and
// span bits sets the piece, any other clears the slot. Squares outside the grid are skipped.
void tmapGridApplyRect(TMap* map, const TMapGrid* grid, int x, int y, int w, int h, int level);
// tmapGridApplyRect over the whole grid, levels 0 to 5.
void tmapGridApply(TMap* map, const TMapGrid* grid);
