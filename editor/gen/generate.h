// The random map generator: builds a whole mission into a fresh mission database from a map size,
// a player count and a seed: terrain on six levels, fair start points, resource fields,
// decoration (entourage) and sea life, plus the records that go with them (descriptor, title,
// texture-set name, terrain map, small map).
//
// Generation is a search. Terrain and start points are made again and again from the random
// source (RandomBelow, seeded with the parameters' seed) for a time budget of 50 ms read from the
// editor's clock (ClockGet), each complete attempt is scored, and the best is finished and saved.
// The same parameters, seed and clock give the same records, byte for byte.
//
// Sizes: the parameters give the map in map cells, w x h (even, 2..256). The terrain grid has a
// square per 2 x 2 cells, W x H = w/2 x h/2 squares on 6 levels. The terrain field works on
// squares; starts, resource sites, decoration and sea life work on cells (FW x FH = 2W x 2H).
//
// Every step is a public member so that it can be run on a hand-made field; a run uses Generate
// (or PlaceEntourage alone, for new decoration on an existing map).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "editor/map/cellgrid.h"
#include "editor/map/cntlib.h"
#include "editor/records/descriptor.h"
#include "editor/records/objrecord.h"
#include "lib/rdb/rdb.h"
#include "mediacache/tmap.h"

class CGenerate;

// Told after every step of a run; its result is ignored.
using GenProgress = void (*)(CGenerate* generator, int value);

// What a run is asked for.
struct GenParam {
  int32_t seed = 0;
  std::string targetPath;          // the mission database to create
  std::string textureSet;          // its name, stored as "TEXTURE"
  int32_t width = 0;               // map size in cells
  int32_t height = 0;
  int32_t players = 0;             // 0..8
  cRdb32* textureDb = nullptr;     // textures of the terrain map, "PALETTE" of the small map
  cRdb32* meshDb = nullptr;        // the meshes "MAPMESH" + word, "2D_CLT", "CLR_COVER"
  int32_t zoneTags = 5;            // terrain field: zone tags (also the highest level raised)
  int32_t targetShare = 55;        // percent of raised ground aimed at
  int32_t kinds = 3;               // random kinds thrown over the field
  uint8_t resourceLevel = 1;       // 0..2: how many resource sites and how rich
  GenProgress progress = nullptr;
  // The cell library of meshDb, loaded already (Load without render): used as it is rather than
  // loaded again by every run. Null: each run loads its own.
  const CCntLib* cellLibrary = nullptr;
};

// Square of a zone: flags (1 inside: the eight squares around are of the zone; 2 on a plateau:
// besides, more than 3 of them hold an inner contour piece; 4 all 8 do) and whether a later step
// consumed it.
struct GenSquare {
  uint8_t flags = 0;
  uint8_t used = 0;
  int32_t square = 0;
};

enum : uint8_t { GEN_INSIDE = 1, GEN_PLATEAU = 2, GEN_PLATEAU_ALL = 4 };

// A zone of the terrain field. Pass 0: squares of one random kind with a random tag. Pass 1: the
// squares of one connected terrain piece on one level.
struct GenZone {
  int32_t kind = 0;      // pass 0: the kind; pass 1: the level 0..5
  uint8_t bottom = 0;    // pass 1: lowest level of the piece
  int32_t tag = 0;       // pass 0: 1..tags; pass 1: top level of the piece
  int32_t position = 0;  // pass 1: 4 the piece's top, 1 its bottom, 2 between, 0 no piece
  int32_t cls = 0;       // pass 1: 1 a solid block, 2 another piece, 0 no piece
  int32_t squares = 0;
  std::vector<GenSquare> list;
  std::vector<int32_t> neighbours;  // indexes of zones touching this one
};

// The working field: squares of the terrain (passes 0 and 1) or cells (placement).
struct GenField {
  int32_t fw = 0, fh = 0, n = 0;
  int32_t tags = 0, share = 0, kinds = 0;
  int32_t key = 0;       // the key kind chosen by pass 0
  int32_t layers = 0;    // zone-map layers: 1 in pass 0, 8 in pass 1 (one per level)
  std::vector<uint8_t> kind;     // a byte per square
  std::vector<int32_t> zoneMap;  // layers x n; -1 no zone
  std::vector<GenZone> zones;
  int32_t& zoneAt(int layer, int square) { return zoneMap[static_cast<size_t>(layer) * n + square]; }
};

// A start window: its free-cell counts on levels 0..3, score and cell rectangle (inclusive), and
// once a player has it, the player's colour slot and side.
struct GenWindow {
  uint16_t slot = 0;
  uint16_t side = 0;
  std::array<int32_t, 4> free{};    // cells of value 1
  std::array<int32_t, 4> blocks{};  // cells of value 4
  int32_t score = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t cx() const { return x0 + (x1 - x0) / 2; }
  int32_t cy() const { return y0 + (y1 - y0) / 2; }
};

// Amount classes of a resource site.
enum : uint8_t { GEN_NEAR_START = 0, GEN_BETWEEN = 1, GEN_SPREAD = 2 };
constexpr int GEN_RES_GOLD = 221;
constexpr int GEN_RES_OTHER = 222;

struct GenSite {
  int16_t x = 0, y = 0, level = 0;
  int32_t reserved = 0;
  int32_t kind = 0;          // GEN_RES_GOLD or GEN_RES_OTHER
  uint8_t amountClass = 0;
};

struct GenCandidate {
  int16_t x = 0, y = 0, level = 0;
  int32_t weight = 0;
  bool used = false;
};

struct GenPoint {
  int32_t x = 0, y = 0;
};

// One attempt's result.
struct GenAttempt {
  int32_t sites = 0;
  int32_t players = 0;
  int32_t spread = 0;
  int32_t windowValue = 0;
  std::vector<GenWindow> windows;
  std::vector<GenSite> siteList;
  void Clear() {
    sites = players = spread = windowValue = 0;
    windows.clear();
    siteList.clear();
  }
};

// A cell of the flat-cell map that decoration is placed by.
struct GenFlatCell {
  uint8_t mixed = 0;      // its 20 x 20 pixel block is not uniform
  uint8_t cls = 0;        // 4 all neighbours of its value, 8 the lower-right one, else 0
  int32_t value = 0;      // the block's value, 255 when mixed
  int32_t group = -1;     // group key placed on it
  int32_t region = -1;
};

struct GenFlatRegion {
  int32_t value = 0;
  int32_t inside = 0;     // cells of class 4
  int32_t edge = 0;       // cells of class 8
  std::vector<int32_t> cells;
};

// Log places of the output functions.
constexpr const char* GEN_CREATE_MAP = "CGenerate::CreateMap";
constexpr const char* GEN_SAVE_MAP = "CGenerate::SaveMap";
constexpr const char* GEN_SAVE_OBJ = "CGenerate::_saveObj";
constexpr const char* GEN_CREATE_FIELD = "CGenerate::CteateField";

// String of the generated mission's title.
constexpr int GEN_TITLE_STRING = 9003;
constexpr size_t GEN_NAME_RECORD_SIZE = 260;  // "TITLE_MISSION" and "TEXTURE"
constexpr int GEN_FIRST_OBJECT = 50;
constexpr int GEN_BUDGET_MS = 50;
constexpr int GEN_LEVELS = 6;
constexpr int GEN_COVER_LEVELS = 5;
constexpr int GEN_PIXELS = 40;  // contour-image pixels per square (20 per cell)
constexpr int GEN_TAG_LIMIT = 256;  // zone tags are taken within +-256

// Told after every terrain write of the field steps: the square and top level written, the piece
// put (or, with `removal`, the one removed) and the rules' answer. For checking the rules' work
// in tests.
using GenTerrainProbe = void (*)(void* user, const TMapGrid* grid, int x, int y, int level,
                                 const MapCell& surface, int removal, int done);

class CGenerate {
 public:
  CGenerate();
  ~CGenerate();
  CGenerate(const CGenerate&) = delete;
  CGenerate& operator=(const CGenerate&) = delete;

  // ---- Runs ----
  // 1 when a mission was written to the target path, 0 otherwise (the target was not made, no
  // attempt placed every player, or the save failed; the log says which). Errors the steps raise
  // outside the output functions are raised on to the caller.
  int Generate(const GenParam& param);
  // New decoration alone over the current terrain and contour image (count is not used).
  void PlaceEntourage(int count);
  void Progress();

  // Gives the generator a map it does not own (the entourage run on an open mission, hand-made
  // fields in tests), a target database and a contour image (W x 40 by H x 40 bytes).
  void UseMaps(TMapGrid* grid, TMap* map);
  void UseTarget(cRdb32* target);
  void UseContourImage(std::vector<uint8_t> image, int width, int height);
  void SetTerrainProbe(GenTerrainProbe probe, void* user);

  // ---- Maps ----
  int BuildMaps();
  void DropMaps();
  void DropBestMaps();
  void KeepMaps();
  void RestoreBest();
  void FreeMaps();

  // 1 when `attempt` replaces `best`: every asked player placed, and either no best yet or a
  // strictly greater value (window value + 290 x spread; with a window value of 0 and players,
  // each side adds its windows' scores).
  static int Score(const GenAttempt& attempt, const GenAttempt& best, int players, int bestExists);

  // ---- Output ----
  int CreateMap();
  int SaveMap();
  int _saveObj(cRdb32* db);
  // Stores a record as "OBJ_" + the running object number (eight digits), then counts on.
  void WriteObj(const void* record, size_t length);

  // ---- Terrain field ----
  int CteateField(int width, int height, int tags, int share, int kinds, int pass);
  void FreeField();
  void FreeZoneList();
  void InitNeighbours(int width);
  // Squares around a square inside the field: the row above (left to right), the same row (left,
  // right), the row below (left to right).
  int Around(int square, int out[8]) const;
  // Squares around a square by its position class (0..3 corners top-left, top-right,
  // bottom-right, bottom-left; 4..7 edges top, right, bottom, left; 8 inside), going once round
  // the square clockwise from the top-left: 3, 5 or 8 of them.
  int Neighbours(int square, int width, int out[8], int* cls);
  int NewZone(int kind, int tag);
  void ZoneAddSquare(int zone, int square, int layer);
  void ZoneLink(int zone, int other);
  void ZoneRemove(int zone, int keep, int replacement);
  int ZoneMerge(int target, int source, int layer, int keep);
  // Index of a weighted pick from `draws` draws over the weights, or -1 when they sum to 0.
  static int WeightedPick(std::span<const int32_t> weights, int draws);
  void PutTerrain(int x, int y, int level, int height, int side, int type, int variant);
  void PutCrackLine(int x1, int y1, int x2, int y2, int skip, int variant);
  void ClearTerrain(int x, int y, int level, int side);
  int Connected(int x1, int y1, int x2, int y2, int level, int side) const;
  int PieceInfo(int x, int y, int level, int* bottom, int* top, int* cls) const;

  void RandomKinds();
  void GrowZones();
  void ZoneBorders(int terrainTest);
  int ChooseKey();
  void AbsorbSmallZones(int key, int maxSquares);
  int AbsorbZone(int zone, int key);
  void RaiseZones(int key);
  void LevelZones();
  void TrimRaised();
  void AddHills();
  void DressPlateaus();
  // 1 when the zone's squares fill their bounding rectangle exactly.
  int ZoneRect(int zone, int* x0, int* y0, int* x1, int* y1) const;
  int CornerHeight(int level, int x, int y) const;
  void DressFloor(int stones, int cracks);

  // ---- Placement ----
  static int CountSites(int w, int h, int players, int resourceLevel, int* count, int* pairs);
  // Cover values of the current terrain map for `levels` planes (those past the map's five are 0).
  std::vector<int16_t> CoverFromMap(int levels) const;
  int BuildFreeGrid(int fw, int fh, int levels);
  void WindowStats(GenWindow& window) const;
  int PlaceStarts(int players, int ww, int wh, int step, int margin, std::vector<GenPoint>& starts,
                  GenAttempt& attempt);
  int PlaceSites(int fw, int fh, int count, int pairs, int players,
                 const std::vector<GenPoint>& starts, int levels, GenAttempt& attempt);
  int SiteClearance(int x, int y, const std::vector<GenSite>& sites) const;
  void PlaceResources(const GenAttempt& best);
  void DrawContours();
  void FlatCells();
  void FlatRegions();
  void EntourageBegin();
  void EntourageAdd(int x, int y, int key, int variant);
  void EntourageWrite();
  int PixelHeight(int px, int py) const;
  void PlaceFauna(int fw, int fh, int levels, int count);
  void AddFauna(int x, int y, int level);

  // ---- State, for the caller and for tests ----
  const GenParam& Param() const { return param_; }
  GenParam& Param() { return param_; }
  GenField& Field() { return field_; }
  TMapGrid* Grid() const { return grid_; }
  TMap* Map() const { return map_; }
  TMapGrid* BestGrid() const { return bestGrid_; }
  cRdb32* Target() const { return target_; }
  CDescriptor& Descriptor() { return desc_; }
  CCntLib& CellLibrary() { return cntLib_; }
  std::vector<int16_t>& FreeGrid() { return free_; }
  std::vector<uint16_t>& Occupancy() { return occupancy_; }
  const std::vector<uint8_t>& ContourImage() const { return contour_; }
  const std::vector<GenFlatCell>& FlatCellMap() const { return flat_; }
  const std::vector<GenFlatRegion>& FlatRegionList() const { return regions_; }
  const EntourageGroupRecord& EntourageRecord() const { return entourage_; }
  int ObjectNumber() const { return objNumber_; }
  // Attempts begun by the last run.
  int Attempts() const { return attempts_; }

 private:
  struct Pieces;  // decoration placed so far (entourage)

  int buildMaps(bool progress);
  void storeObj(const void* record, size_t length, int method);
  // Side of ClearTerrain's automatic choice.
  int sideAt(int x, int y, int level) const;
  void probe(int x, int y, int level, const MapCell& surface, int removal, int done);
  int layerOf(const GenZone& z) const;
  bool inField(int x, int y) const { return x >= 0 && y >= 0 && x < field_.fw && y < field_.fh; }
  int16_t freeAt(int level, int x, int y) const;
  int attemptRun(std::vector<GenPoint>& starts, GenAttempt& attempt, int count, int pairs,
                 int stones, int cracks);
  void placeBases(Pieces& pieces);
  void baseRing(Pieces& pieces, int x, int y);
  void placeSlopes();
  void placePlateaus(Pieces& pieces);
  bool flatFree(int x, int y) const;
  bool lowestAround(int x, int y, bool needFree);

  GenParam param_;
  // Current and best maps; the owned ones are held below, borrowed ones only here.
  TMapGrid* grid_ = nullptr;
  TMap* map_ = nullptr;
  TMapGrid* bestGrid_ = nullptr;
  TMap* bestMap_ = nullptr;
  TMapGridPtr gridOwn_, bestGridOwn_;
  TMapPtr mapOwn_, bestMapOwn_;
  cRdb32* target_ = nullptr;
  RdbPtr targetOwn_;

  CDescriptor desc_;
  CCellGrid cellGrid_;
  CCntLib cntLib_;
  int32_t mapW_ = 0, mapH_ = 0;
  std::string textureSet_;
  std::vector<uint8_t> contour_;
  int32_t contourW_ = 0, contourH_ = 0;
  int32_t objNumber_ = GEN_FIRST_OBJECT;
  int32_t attempts_ = 0;

  GenField field_;
  int32_t nbWidth_ = -1;
  std::array<std::vector<std::array<int8_t, 2>>, 9> nbTable_;

  std::vector<int16_t> free_;          // free grid of the attempt: 5 planes of fw x fh
  std::vector<uint16_t> occupancy_;    // cover of the final terrain with its flood
  std::vector<GenCandidate> candidates_;
  std::vector<GenFlatCell> flat_;
  std::vector<GenFlatRegion> regions_;
  EntourageGroupRecord entourage_;

  GenTerrainProbe probe_ = nullptr;
  void* probeUser_ = nullptr;
};
