// What the map holders (editor/map: CEditMap, CAuxMap, CMap3D) read of the mission document and
// ask of it. The mission document implements it; tests use a fake that records every request
// (tests/editor/support/mapdoc_fake.h). A plain interface of getters and requests: the holders
// keep no document state of their own.
#pragma once

#include <cstdint>

class CCntLib;
class CUndoBuffer;
class cRdb32;
struct Dib;

// The parameter of the 2D map export's object messages (codes 54..57): the objects draw
// themselves into the bitmap.
struct MapExportParam {
  int32_t reserved[3] = {0, 0, 0};
  Dib* bitmap = nullptr;
};

// Object message codes the map holders send.
enum : int {
  MAP_MSG_EXPORT_A = 54,  // sent when the export's second switch is set
  MAP_MSG_EXPORT_B = 55,  // first switch
  MAP_MSG_EXPORT_C = 56,  // fourth switch
  MAP_MSG_EXPORT_D = 57,  // third switch
};

class IMapDoc {
 public:
  virtual ~IMapDoc() = default;

  // The map-drawing flag: while it is 0 the 2D map draws nothing (the terrain tools clear it
  // while they rewrite several squares).
  virtual int MapDrawing() const = 0;
  virtual void SetMapDrawing(int on) = 0;
  // Display settings of the map view: the grid mode (1 the grid of map cells, 2 the grid of
  // terrain squares, anything else none), the current-level-only switch and the follow-terrain
  // switch (3D picks take the ground under the pointer instead of the current level's plane).
  virtual int GridMode() const = 0;
  virtual int CurrentLevelOnly() const = 0;
  virtual int FollowTerrain() const = 0;
  // The level (0..5) chosen in the main frame's level bar.
  virtual int CurrentLevel() const = 0;

  // The document's undo and redo buffers; never null.
  virtual CUndoBuffer* UndoBuffer() = 0;
  virtual CUndoBuffer* RedoBuffer() = 0;
  // The cell library of the texture set, with images; null while none is loaded (the 2D map then
  // draws nothing and its height image stays empty).
  virtual const CCntLib* CellLibrary() const = 0;
  // The texture set's database (textures and meshes of the terrain map, and the "PALETTE" record
  // the 2D export takes its colours from) and the database whose "PALETTE" colours the small map.
  virtual cRdb32* TextureDb() const = 0;
  virtual cRdb32* PaletteDb() const = 0;

  // Requests.
  // Deletes the objects in the rectangle of map cells x0..x1, y0..y1 (levels 0..5) that no longer
  // fit the terrain, and the decoration groups there that no longer fit.
  virtual void DeleteUnfitObjects(int x0, int y0, int x1, int y1) = 0;
  // Creates the crack-site object of a 2 x 2 contour whose first square is (x, y) on the level.
  virtual void CreateSiteObject(int x, int y, int level) = 0;
  // Sends an object message to every map object (no view, no sender).
  virtual void BroadcastObjMsg(int code, void* param) = 0;
};

// The level filter the 2D map draws with: the current level while the current-level-only switch
// is on, else -1 (all levels).
inline int MapLevelFilter(const IMapDoc& doc) {
  return doc.CurrentLevelOnly() ? doc.CurrentLevel() : -1;
}
