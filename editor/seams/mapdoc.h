// What the map holders (editor/map: CEditMap, CAuxMap, CMap3D) and the map objects
// (editor/objects) read of the mission document and ask of it. The mission document implements
// it; tests use a fake that records every request (tests/editor/support/mapdoc_fake.h). A plain
// interface of getters and requests: the holders and objects keep no document state of their own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/objects/objmsg.h"

class CCellGrid;
class CCntLib;
class CDescriptor;
class CEditMap;
class CMapObj;
class CObjManager;
class CRegionList;
class CUndoBuffer;
struct UndoStep;
class cRdb32;
struct Dib;
struct RdbCache;

// The parameter of the 2D map export's object messages (codes 54..57): the objects draw
// themselves into the bitmap.
struct MapExportParam {
  int32_t reserved[3] = {0, 0, 0};
  Dib* bitmap = nullptr;
};

// Object message codes the map holders send.
enum : int {
  MAP_MSG_EXPORT_A = OBJ_MSG_EXPORT_A,  // sent when the export's second switch is set
  MAP_MSG_EXPORT_B = OBJ_MSG_EXPORT_B,  // first switch
  MAP_MSG_EXPORT_C = OBJ_MSG_EXPORT_C,  // fourth switch
  MAP_MSG_EXPORT_D = OBJ_MSG_EXPORT_D,  // third switch
};

// The document's colour tables (256 bytes each) that objects give their 3D pictures.
enum DocColourTable : int {
  DOC_COLOURS_XLAT8 = 0,     // the 8-bit colour translation; null when the screen is deeper
  DOC_COLOURS_HIGHLIGHT = 1, // selected decoration
};

class IMission;

class IMapDoc {
 public:
  virtual ~IMapDoc() = default;

  // The mission document the main frame's tree messages name (null: none, as in a map without a
  // document around it).
  virtual IMission* Mission() { return nullptr; }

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
  // Over map cells x0..x1, y0..y1 (levels 0..5): the objects and decoration elements that the
  // terrain there refuses already. A terrain tool notes them before its change, so that the
  // change deletes only what it made unfit.
  virtual std::vector<const CMapObj*> UnfitObjects(int x0, int y0, int x1, int y1) = 0;
  // Over the same cells, removes the objects and decoration groups that the terrain there no
  // longer allows, but those in `unfitBefore`.
  virtual void DeleteUnfitObjects(int x0, int y0, int x1, int y1,
                                  const std::vector<const CMapObj*>& unfitBefore) = 0;
  // Creates the crack-site object of a 2 x 2 contour whose first square is (x, y) on the level.
  virtual void CreateSiteObject(int x, int y, int level) = 0;
  // Puts back, unrecorded, the objects of an undo step that an operation raising part way took
  // back (created ones go, deleted ones come back), as an undo of the step would.
  virtual void TakeBackObjects(const UndoStep& step) = 0;
  // Sends an object message to every map object (no view, no sender).
  virtual void BroadcastObjMsg(int code, void* param) = 0;

  // The map objects: their manager, the region list, the object grid of the cells, the mission's
  // descriptor with its players, and the map holder; never null while the mission is loaded.
  virtual CObjManager* ObjManager() = 0;
  virtual CRegionList* RegionList() = 0;
  virtual CCellGrid* CellGrid() = 0;
  virtual CDescriptor* Descriptor() = 0;
  virtual CEditMap* EditMap() = 0;
  virtual const uint8_t* ColourTable(DocColourTable which) const = 0;
  // The placing state: the tool mode (0 none, 1 a tool object is placed, 2 a link is made) and
  // the tool object, null when none.
  virtual int ToolMode() const = 0;
  virtual CMapObj* ToolObject() const = 0;
  // The object messages the manager's Notify passes on (kind 1): hints shown and hidden (20, 21),
  // an object clicked (32), the right button (5). The answer is the handler's.
  virtual int OnObjectMessage(const ObjMsg& msg) = 0;
  // The modified flag of the mission.
  virtual void SetModifiedFlag(bool modified) = 0;
  virtual bool IsModified() const = 0;
  // The editor's media databases by name ("Editor", "NATURE", "OBJECT", "BOAT", "OTHER") and their
  // media caches; null for a name the editor does not open.
  virtual cRdb32* MediaDb(std::string_view name) = 0;
  virtual RdbCache* MediaCache(std::string_view name) = 0;

  // For the map objects: the media cache over the texture set (TextureDb), null while none is
  // loaded; and whether an object (a gate) is in a link of the link list, also a half link.
  virtual RdbCache* TextureCache() = 0;
  virtual int IsLinked(const CMapObj* object) const = 0;
};

// The level filter the 2D map draws with: the current level while the current-level-only switch
// is on, else -1 (all levels).
inline int MapLevelFilter(const IMapDoc& doc) {
  return doc.CurrentLevelOnly() ? doc.CurrentLevel() : -1;
}
