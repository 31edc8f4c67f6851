// Terrain map: the M_TMAP record, the slot table with its pieces and the editing grid.
#include "mediacache/tmap.h"

#include <algorithm>
#include <cstdio>

#include "lib/exc/exc.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"

namespace {

constexpr int MAX_PIECES = 32767;  // the record counts pieces in an i16

// Sides must be even, from 2 up to TMAP_MAX_SIDE, because each slot covers a 2 x 2 block of cells;
// a side of 6 gives 3 slot columns or rows.
bool sideOk(int v) { return v >= 2 && v <= TMAP_MAX_SIDE && v % 2 == 0; }

// Slots run level by level, then by row, then by column, with each coordinate halved. Example:
// width 8, height 6 gives 4 columns and 3 rows per level, so (x 5, y 3, level 1) is 2 + (1 + 1 x
// 3) x 4 = 18.
int slotOf(const TMap& m, int x, int y, int level) {
  return x / 2 + (y / 2 + level * (m.height / 2)) * (m.width / 2);
}

bool insideMap(const TMap& m, int x, int y, int level) {
  return x >= 0 && x < m.width && y >= 0 && y < m.height && level >= 0 && level < TMAP_LEVELS;
}

// "PREFIX" + the record number in three digits at least.
std::string recordName(const char* prefix, unsigned number) {
  char buf[32];
  // Only the low 15 bits are printed, padded to three digits: 5 and 0x8005 both give "MAPTXTR005",
  // and 1234 gives "MAPTXTR1234".
  int n = std::snprintf(buf, sizeof buf, "%s%03u", prefix, number & 0x7FFFu);
  return std::string(buf, static_cast<size_t>(n));
}

// A texture of the map's texture database, read once per map.
const TMapRecord& textureRecord(TMap& m, const std::string& name) {
  // Each name is read once, then served from the name cache.
  if (auto it = m.textures.find(name); it != m.textures.end()) return it->second;
  TMapRecord r;
  int32_t params[3];
  // The key colour is parameter word 4 of the picture record.
  m.textureDb->RecGetParam(M_PIC, name.c_str(), params, 1);
  r.keyColour = static_cast<uint8_t>(rdbParamWord(params, 4));
  r.data = rdbGetPic(m.textureDb, name.c_str(), 0, 1);
  const uint64_t side = 2 * uint64_t{m.cellSize};
  // The picture must hold at least (2 x cellSize)^2 bytes; cellSize 16 needs 1024. A short picture
  // raises before anything is cached, so a later call reads it again.
  if (r.data.size() < side * side) EXC_THROW(ERR_INVDATA);
  return m.textures.emplace(name, std::move(r)).first->second;
}

// A mesh of the map's mesh database, checked and read once per map.
const TMapRecord& meshRecord(TMap& m, const std::string& name) {
  if (auto it = m.meshes.find(name); it != m.meshes.end()) return it->second;
  TMapRecord r;
  r.data = rdb3dxGet(m.meshDb, name.c_str(), 1);
  // The mesh is checked before it is cached, so every cached mesh has passed tmapMeshCheck.
  tmapMeshCheck(r.data.data(), r.data.size());
  return m.meshes.emplace(name, std::move(r)).first->second;
}

// A numbered record ("MAPTXTR" or "MAPMESH" + number & 0x7FFF), found by its number once read.
template <class Load>
const TMapRecord& numberedRecord(TMap& m, std::unordered_map<uint16_t, const TMapRecord*>& byNumber,
                                 const char* prefix, unsigned number, Load&& load) {
  // The key drops bit 15, as recordName does, so numbers that differ only in that bit share one
  // record.
  const auto n = static_cast<uint16_t>(number & 0x7FFF);
  if (auto it = byNumber.find(n); it != byNumber.end()) return *it->second;
  const std::string name = recordName(prefix, number);
  try {
    const TMapRecord& r = load(m, name);
    // The number cache holds a pointer to the entry in the name cache; the record is not copied.
    byNumber.emplace(n, &r);
    return r;
  } catch (...) {
    // The raise carries a code only: the map keeps the name for whoever tells the user.
    m.failedRecord = name;
    throw;
  }
}

void setTextureA(SceneMeshNode& node, const TMapRecord& r) { node.textureA = r.data.data(); }
// Only the second texture carries the key colour; the first one does not.
void setTextureB(SceneMeshNode& node, const TMapRecord& r) {
  node.textureB = r.data.data();
  node.keyColour = r.keyColour;
}

// A null name leaves that texture as it was. If B raises, A has already been set on the node.
void loadTextures(TMap& m, SceneMeshNode& node, const char* a, const char* b) {
  if (a != nullptr) setTextureA(node, textureRecord(m, a));
  if (b != nullptr) setTextureB(node, textureRecord(m, b));
}

void setMesh(SceneMeshNode& node, const TMapRecord& r) { tmapNodeMesh(&node, r.data.data()); }

void loadMesh(TMap& m, SceneMeshNode& node, const char* name) { setMesh(node, meshRecord(m, name)); }

// A clear node of the map's store. Allocation happens here only, so that giving a node back
// never can fail.
SceneMeshNode* takeNode(TMap& m) {
  // A reused node is reset to a default SceneMeshNode, so no field of its earlier piece remains.
  if (!m.freeNodes.empty()) {
    SceneMeshNode* n = m.freeNodes.back();
    m.freeNodes.pop_back();
    *n = SceneMeshNode{};
    return n;
  }
  if (m.lastBlockUsed == m.lastBlockSize) {
    // Block sizes run 64, 128, 256 and so on up to 4096; after that every block holds 4096 nodes.
    const size_t size = std::min<size_t>(m.lastBlockSize == 0 ? 64 : 2 * m.lastBlockSize, 4096);
    // Each earlier block holds at most 4096 nodes, so this reserves room for every node that could
    // ever be given back. The push_back in giveNode then never reallocates, and never fails.
    m.freeNodes.reserve(m.nodeBlocks.size() * 4096 + size);
    m.nodeBlocks.reserve(m.nodeBlocks.size() + 1);
    m.nodeBlocks.push_back(std::make_unique<SceneMeshNode[]>(size));
    m.lastBlockSize = size;
    m.lastBlockUsed = 0;
  }
  // This hands out the next unused node of the newest block.
  return &m.nodeBlocks.back()[m.lastBlockUsed++];
}

void giveNode(TMap& m, SceneMeshNode* n) {
  // A null node is ignored, so giving back an empty slot does nothing.
  if (n != nullptr) m.freeNodes.push_back(n);
}

// A node taken from the store, given back unless it is released into a slot.
class NodeLease {
 public:
  // If a load raises while the lease is held, the destructor returns the node to the store and the
  // slot keeps its old piece.
  explicit NodeLease(TMap& m) : m_(m), n_(takeNode(m)) {}
  ~NodeLease() { giveNode(m_, n_); }
  NodeLease(const NodeLease&) = delete;
  NodeLease& operator=(const NodeLease&) = delete;
  SceneMeshNode* operator->() const { return n_; }
  SceneMeshNode& operator*() const { return *n_; }
  // Puts the node into the slot; the slot's old piece goes back to the store.
  void into(SceneMeshNode*& slot) {
    giveNode(m_, slot);
    slot = n_;
    // With the pointer nulled, the destructor's giveNode does nothing.
    n_ = nullptr;
  }

 private:
  TMap& m_;
  SceneMeshNode* n_;
};

// A new piece with its records loaded, into the slot of (x, y, level); the old piece stays until
// the new one is whole.
void buildNode(TMap& m, int x, int y, int level, unsigned textureA, unsigned textureB,
               unsigned mesh) {
  // Every record is loaded before into() runs, so a failed load leaves the slot's old piece in
  // place.
  NodeLease node(m);
  node->x = static_cast<int16_t>(x);
  node->y = static_cast<int16_t>(y);
  node->level = static_cast<int16_t>(level);
  // The numbers are stored as given, bit 15 included, while the record lookup masks that bit off.
  node->textureANumber = static_cast<uint16_t>(textureA);
  node->textureBNumber = static_cast<uint16_t>(textureB);
  // This must be set before setMesh, because tmapNodeMesh reads node.mesh to derive the span.
  node->mesh = static_cast<uint16_t>(mesh);
  // A texture number of 0 means no texture. The mesh is loaded whatever its number.
  if (textureA != 0)
    setTextureA(*node, numberedRecord(m, m.textureByNumber, "MAPTXTR", textureA, textureRecord));
  if (textureB != 0)
    setTextureB(*node, numberedRecord(m, m.textureByNumber, "MAPTXTR", textureB, textureRecord));
  setMesh(*node, numberedRecord(m, m.meshByNumber, "MAPMESH", mesh, meshRecord));
  node.into(m.slots[static_cast<size_t>(slotOf(m, x, y, level))]);
}

// An empty map with its border textures.
TMapPtr newMap(int width, int height, cRdb32* textureDb, cRdb32* meshDb, int cellSize) {
  auto m = std::make_unique<TMap>();
  m->width = static_cast<int16_t>(width);
  m->height = static_cast<int16_t>(height);
  m->cellSize = static_cast<uint8_t>(cellSize);
  m->textureDb = textureDb;
  m->meshDb = meshDb;
  // Example: an 8 x 6 map has 4 x 3 slots per level; every slot starts out null.
  m->slotCount = (width / 2) * (height / 2) * TMAP_LEVELS;
  m->slots.resize(static_cast<size_t>(m->slotCount));
  // Border textures BRDTXTR000 and up are read at once. A raise here frees the half-built map
  // through its unique_ptr.
  for (int k = 0; k < TMAP_BORDERS; ++k)
    m->border[k] = textureRecord(*m, recordName("BRDTXTR", static_cast<unsigned>(k))).data.data();
  return m;
}

// Pieces are visited in slot order: by level, then row, then column. tmapSave writes its entries
// in this order.
template <class Fn>
void eachNode(const TMap& m, Fn&& fn) {
  for (const SceneMeshNode* slot : m.slots)
    if (slot != nullptr) fn(*slot);
}

}  // namespace

// The parameter bytes hold an i16 piece count at byte 0, an i16 width at 2, an i16 height at 4,
// then bytes 6, 7 (cellSize) and 8 (version). The piece count is returned.
int tmapGetInfo(cRdb32* db, const char* name, int* width, int* height, int* byte6, int* cellSize,
                int* version) {
  return excGuard(EXC_HERE, "tmapGetInfo", [&] {
    if (db == nullptr) EXC_THROW(ERR_PARAM);
    int32_t params[3];
    db->RecGetParam(M_TMAP, name, params, 1);
    unsigned char b[12];
    rdbParamBytes(params, b);
    if (width != nullptr) *width = kv::getI16(b + 2);
    if (height != nullptr) *height = kv::getI16(b + 4);
    if (byte6 != nullptr) *byte6 = b[6];
    if (cellSize != nullptr) *cellSize = b[7];
    if (version != nullptr) *version = b[8];
    return static_cast<int>(kv::getI16(b));
  });
}

TMapPtr tmapCreate(int width, int height, cRdb32* textureDb, cRdb32* meshDb, int cellSize) {
  return excGuard(EXC_HERE, "tmapCreate", [&] {
    if (textureDb == nullptr || meshDb == nullptr || !sideOk(width) || !sideOk(height) ||
        cellSize < 0 || cellSize > 255)
      EXC_THROW(ERR_PARAM);
    return newMap(width, height, textureDb, meshDb, cellSize);
  });
}

TMapPtr tmapLoad(cRdb32* db, const char* name, cRdb32* textureDb, cRdb32* meshDb,
                 const TMapProgress& progress) {
  return excGuard(EXC_HERE, "tmapLoad", [&] {
    int width = 0, height = 0, cellSize = 0, version = 0;
    const int pieces = tmapGetInfo(db, name, &width, &height, nullptr, &cellSize, &version);
    if (pieces < 0) EXC_THROW(ERR_INVDATA);
    // Progress first receives minus the total, then each index from 0 to pieces - 1.
    if (progress) progress(-pieces);
    if (!sideOk(width) || !sideOk(height)) EXC_THROW(ERR_INVDATA);
    // A null texture database defaults to the map's own database, and a null mesh database to the
    // texture database.
    if (textureDb == nullptr) textureDb = db;
    if (meshDb == nullptr) meshDb = textureDb;
    TMapPtr m = newMap(width, height, textureDb, meshDb, cellSize);
    if (version < TMAP_VERSION) EXC_THROW(ERR_INVDATA);
    RdbData rec = db->RecGet(M_TMAP, name, 1);
    // The product is taken in 64 bits; the record must hold pieces x TMAP_ENTRY bytes.
    if (uint64_t{TMAP_ENTRY} * static_cast<uint64_t>(pieces) > rec.size()) EXC_THROW(ERR_INVDATA);
    for (int i = 0; i < pieces; ++i) {
      const unsigned char* e = rec.data() + static_cast<size_t>(TMAP_ENTRY) * i;
      // An entry holds level, x and y bytes, then u16 numbers for texture A, texture B and the
      // mesh. If two entries name the same slot, the later one replaces the earlier.
      const int level = e[0], x = e[1], y = e[2];
      if (!insideMap(*m, x, y, level)) EXC_THROW(ERR_INVDATA);
      buildNode(*m, x, y, level, kv::getU16(e + 3), kv::getU16(e + 5), kv::getU16(e + 7));
      if (progress) progress(i);
    }
    return m;
  });
}

void tmapSave(const TMap* map, cRdb32* db, const char* name, int method) {
  excGuard(EXC_HERE, "tmapSave", [&] {
    if (map == nullptr || db == nullptr) EXC_THROW(ERR_PARAM);
    // The count comes from the same walk that fills the entries, so the buffer is filled exactly.
    const int n = tmapCellCount(map);
    if (n < 1) EXC_THROW(ERR_LENGTH);
    // The record stores its count as an i16, hence the limit of MAX_PIECES.
    if (n > MAX_PIECES) EXC_THROW(ERR_TOOLONG);
    std::vector<unsigned char> data(static_cast<size_t>(n) * TMAP_ENTRY);
    unsigned char* e = data.data();
    bool meshless = false;
    eachNode(*map, [&](const SceneMeshNode& node) {
      meshless = meshless || node.mesh == 0;
      e[0] = static_cast<unsigned char>(node.level);
      e[1] = static_cast<unsigned char>(node.x);
      e[2] = static_cast<unsigned char>(node.y);
      kv::putU16(e + 3, node.textureANumber);
      kv::putU16(e + 5, node.textureBNumber);
      kv::putU16(e + 7, node.mesh);
      e += TMAP_ENTRY;
    });
    // A piece whose mesh number is 0 stops the save before anything is written.
    if (meshless) EXC_THROW(ERR_INVDATA);
    unsigned char b[12] = {};
    kv::putI16(b, static_cast<int16_t>(n));
    kv::putI16(b + 2, map->width);
    kv::putI16(b + 4, map->height);
    b[6] = 8;
    b[7] = map->cellSize;
    b[8] = TMAP_VERSION;
    // The 12 parameter bytes are read back as three i32, in the layout that tmapGetInfo reads.
    const int32_t params[3] = {kv::getI32(b), kv::getI32(b + 4), kv::getI32(b + 8)};
    db->RecPut(M_TMAP, name, data.data(), data.size(), params, method);
  });
}

TMapPtr tmapCopy(const TMap* map, cRdb32* textureDb, cRdb32* meshDb,
                 const TMapProgress& progress) {
  return excGuard(EXC_HERE, "tmapCopy", [&] {
    if (map == nullptr || textureDb == nullptr) EXC_THROW(ERR_PARAM);
    // Each piece is rebuilt from its numbers, so its records are read from the new databases and
    // not shared with the source map.
    TMapPtr m = tmapCreate(map->width, map->height, textureDb,
                           meshDb != nullptr ? meshDb : textureDb, map->cellSize);
    if (progress) progress(-tmapCellCount(map));
    int k = 0;
    eachNode(*map, [&](const SceneMeshNode& node) {
      tmapSetCell(m.get(), node.x, node.y, node.level,
                  node.textureANumber | uint32_t{node.textureBNumber} << 16, node.mesh);
      if (progress) progress(k++);
    });
    return m;
  });
}

void tmapFree(TMap** map) {
  if (map == nullptr) return;
  delete *map;
  *map = nullptr;
}

int tmapCellCount(const TMap* map) {
  if (map == nullptr) return 0;
  int n = 0;
  // This walks every slot, so its cost grows with the map's area and level count, not with the
  // number of pieces.
  eachNode(*map, [&](const SceneMeshNode&) { ++n; });
  return n;
}

void tmapSetCell(TMap* map, int x, int y, int level, uint32_t textures, int mesh) {
  excGuard(EXC_HERE, "tmapSetCell", [&] {
    // Mesh numbers whose low 15 bits are 0 are rejected; record numbers ignore bit 15.
    if (map == nullptr || !insideMap(*map, x, y, level) || (mesh & 0x7FFF) == 0)
      EXC_THROW(ERR_PARAM);
    buildNode(*map, x, y, level, textures & 0xFFFF, textures >> 16,
              static_cast<unsigned>(mesh) & 0xFFFF);
  });
}

void tmapClearCell(TMap* map, int x, int y, int level) {
  excGuard(EXC_HERE, "tmapClearCell", [&] {
    if (map == nullptr || !insideMap(*map, x, y, level)) EXC_THROW(ERR_PARAM);
    SceneMeshNode*& slot = map->slots[static_cast<size_t>(slotOf(*map, x, y, level))];
    // The old piece goes back to the store; clearing an empty slot is allowed.
    giveNode(*map, slot);
    slot = nullptr;
  });
}

void tmapCellLoadTex(TMap* map, SceneMeshNode* node, const char* textureA, const char* textureB) {
  excGuard(EXC_HERE, "tmapCellLoadTex", [&] {
    if (map == nullptr || node == nullptr) EXC_THROW(ERR_PARAM);
    // Records are found by name through the name cache only. The node's number fields and slot are
    // left unchanged.
    loadTextures(*map, *node, textureA, textureB);
  });
}

void tmapCellLoadMesh(TMap* map, SceneMeshNode* node, const char* mesh) {
  excGuard(EXC_HERE, "tmapCellLoadMesh", [&] {
    if (map == nullptr || node == nullptr || mesh == nullptr) EXC_THROW(ERR_PARAM);
    loadMesh(*map, *node, mesh);
  });
}

// --- the editing grid ------------------------------------------------------------------------

TMapGridPtr tmapGridAlloc(int width, int height) {
  return excGuard(EXC_HERE, "tmapGridAlloc", [&] {
    if (width < 1 || height < 1) EXC_THROW(ERR_PARAM);
    auto grid = std::make_unique<TMapGrid>();
    grid->width = width;
    grid->height = height;
    // Grid sizes are counted in slots, and each of the TMAP_LEVELS levels gets its own plane.
    grid->cells.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * TMAP_LEVELS);
    return grid;
  });
}

void tmapGridFree(TMapGrid** grid) {
  if (grid == nullptr) return;
  delete *grid;
  *grid = nullptr;
}

TMapGridPtr tmapGridBuild(const TMap* map) {
  return excGuard(EXC_HERE, "tmapGridBuild", [&] {
    if (map == nullptr) EXC_THROW(ERR_PARAM);
    // The grid has one cell per slot: width / 2 by height / 2.
    TMapGridPtr grid = tmapGridAlloc(map->width / 2, map->height / 2);
    tmapGridFill(map, grid.get());
    return grid;
  });
}

void tmapGridFill(const TMap* map, TMapGrid* grid) {
  excGuard(EXC_HERE, "tmapGridFill", [&] {
    if (map == nullptr || grid == nullptr) EXC_THROW(ERR_PARAM);
    // Filled apart and swapped in whole: a raise leaves the caller's grid as it was.
    TMapGrid fresh;
    // The size is taken from the caller's grid; a piece outside it raises ERR_INVDATA.
    fresh.width = grid->width;
    fresh.height = grid->height;
    fresh.cells.resize(grid->cells.size());
    eachNode(*map, [&](const SceneMeshNode& node) {
      if (node.mesh == 0) EXC_THROW(ERR_INVDATA);
      // The span, bits 8 to 11 of the mesh number, is how many levels the piece fills downward
      // from its own level. A span of 0 writes no cell.
      const int gx = node.x / 2, gy = node.y / 2, span = (node.mesh >> 8) & 15;
      for (int j = 0; j < span; ++j) {
        const int level = node.level - j;
        if (gx < 0 || gx >= fresh.width || gy < 0 || gy >= fresh.height || level < 0 ||
            level >= TMAP_LEVELS)
          EXC_THROW(ERR_INVDATA);
        MapCell& c = fresh.at(gx, gy, level);
        c.bkg = node.textureANumber;
        c.txtr = node.textureBNumber;
        // Only the top cell keeps the span. Example: mesh 0x0305 at level 3 writes 0x0305 at level
        // 3 and 0x0005 at levels 2 and 1.
        c.cont = static_cast<uint16_t>((node.mesh & ~0x0F00) | (j == 0 ? span << 8 : 0));
      }
    });
    grid->cells.swap(fresh.cells);
  });
}

void tmapGridApplyRect(TMap* map, const TMapGrid* grid, int x, int y, int w, int h, int level) {
  excGuard(EXC_HERE, "tmapGridApplyRect", [&] {
    if (map == nullptr || grid == nullptr || level < 0 || level >= TMAP_LEVELS)
      EXC_THROW(ERR_PARAM);
    const TMapGrid& g = *grid;
    // The sums are taken in 64 bits so that x + w cannot overflow. The rectangle is clipped to the
    // grid, and negative starts are clipped to 0.
    const int64_t x1 = std::min<int64_t>(int64_t{x} + w, g.width);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + h, g.height);
    for (int64_t sy = std::max(y, 0); sy < y1; ++sy) {
      for (int64_t sx = std::max(x, 0); sx < x1; ++sx) {
        const MapCell& c = g.at(static_cast<int>(sx), static_cast<int>(sy), level);
        // Grid cell (sx, sy) maps to map cell (2sx, 2sy). A cell outside the map raises in
        // tmapSetCell.
        const int cx = static_cast<int>(2 * sx), cy = static_cast<int>(2 * sy);
        // Only cells that carry a span are set. Lower cells of a tall piece clear their slot, so a
        // grid from tmapGridFill rebuilds each piece at its top level. A raise leaves the cells
        // already applied as they are.
        if (c.cont != 0 && ((c.cont >> 8) & 15) != 0)
          tmapSetCell(map, cx, cy, level, c.bkg | uint32_t{c.txtr} << 16, c.cont);
        else
          tmapClearCell(map, cx, cy, level);
      }
    }
  });
}

void tmapGridApply(TMap* map, const TMapGrid* grid) {
  excGuard(EXC_HERE, "tmapGridApply", [&] {
    if (map == nullptr || grid == nullptr) EXC_THROW(ERR_PARAM);
    // Levels are applied in ascending order, each over the whole grid.
    for (int level = 0; level < TMAP_LEVELS; ++level)
      tmapGridApplyRect(map, grid, 0, 0, grid->width, grid->height, level);
  });
}

void tmapMeshCheck(const unsigned char* p, size_t size) {
  if (p == nullptr || size < TMAP_MESH_HEAD) EXC_THROW(ERR_INVDATA);
  // The header starts with u16 vertex and face counts. The vertices follow it, then the faces.
  const uint32_t v = kv::getU16(p), f = kv::getU16(p + 2);
  if (f > TMAP_MAX_FACES || TMAP_MESH_HEAD + TMAP_VERTEX * v + TMAP_FACE * f > size)
    EXC_THROW(ERR_INVDATA);
  const unsigned char* faces = p + TMAP_MESH_HEAD + TMAP_VERTEX * v;
  for (uint32_t i = 0; i < f; ++i) {
    const unsigned char* face = faces + TMAP_FACE * i;
    // Face bytes 1 to 3 are vertex indices and must be below the vertex count; byte 0 is not
    // checked.
    if (face[1] >= v || face[2] >= v || face[3] >= v) EXC_THROW(ERR_INVDATA);
  }
}

void tmapNodeMesh(SceneMeshNode* nodePtr, const unsigned char* p) {
  SceneMeshNode& node = *nodePtr;
  node.vertexCount = kv::getU16(p);
  node.faceCount = kv::getU16(p + 2);
  node.vertices = p + TMAP_MESH_HEAD;
  node.faces = node.vertices + TMAP_VERTEX * static_cast<size_t>(node.vertexCount);
  // Four i32 cover values follow the counts, at bytes 4 to 19.
  for (int i = 0; i < 4; ++i) node.cover[i] = kv::getI32(p + 4 + 4 * i);
  // A piece of span 0 marked as ground draws no level rather than wrapping to 255.
  const int span = ((node.mesh >> 8) & 15) - ((node.mesh >> 12) & 1);
  node.span = static_cast<uint8_t>(std::max(span, 0));
}

