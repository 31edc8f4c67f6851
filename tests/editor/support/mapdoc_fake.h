// A map document for the map holders' and map objects' tests, fuzz targets and benchmarks:
// settings a test sets directly, its own undo and redo buffers, object manager, region list, cell
// grid and descriptor, and every request, map-drawing change and object message recorded in order.
// A request named in `raiseIn` raises `raiseCode` (to show what a tool does when the document
// fails it).
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/map/cellgrid.h"
#include "editor/map/cntlib.h"
#include "editor/map/undo.h"
#include "editor/objects/objmanager.h"
#include "editor/objects/regionlist.h"
#include "editor/records/descriptor.h"
#include "editor/seams/mapdoc.h"
#include "lib/exc/exc.h"

namespace edtest {

// Over any document interface that extends IMapDoc (the view's fake document builds on it).
template <class Base = IMapDoc>
class FakeMapDocOf : public Base {
 public:
  struct Call {
    std::string what;  // "SetMapDrawing", "UnfitObjects", "DeleteUnfitObjects", "CreateSiteObject",
                       // "TakeBackObjects" (with the step's object count), "Broadcast"
    std::vector<int> args;
    void* param = nullptr;
  };

  int drawing = 1;
  int gridMode = 0;
  int levelOnly = 0;
  int follow = 0;
  int level = 0;
  CUndoBuffer undo, redo;
  const CCntLib* library = nullptr;
  cRdb32* textures = nullptr;
  cRdb32* palettes = nullptr;  // null: the texture set
  std::vector<Call> calls;
  std::string raiseIn;
  int raiseCode = ERR_INVDATA;
  // Called with every object message, as the objects would receive it.
  std::function<void(int code, void* param)> onBroadcast;

  int MapDrawing() const override { return drawing; }
  void SetMapDrawing(int on) override {
    record("SetMapDrawing", {on});
    drawing = on;
  }
  int GridMode() const override { return gridMode; }
  int CurrentLevelOnly() const override { return levelOnly; }
  int FollowTerrain() const override { return follow; }
  int CurrentLevel() const override { return level; }
  CUndoBuffer* UndoBuffer() override { return &undo; }
  CUndoBuffer* RedoBuffer() override { return &redo; }
  const CCntLib* CellLibrary() const override { return library; }
  cRdb32* TextureDb() const override { return textures; }
  cRdb32* PaletteDb() const override { return palettes != nullptr ? palettes : textures; }
  std::vector<const CMapObj*> UnfitObjects(int x0, int y0, int x1, int y1) override {
    record("UnfitObjects", {x0, y0, x1, y1});
    return {};
  }
  void DeleteUnfitObjects(int x0, int y0, int x1, int y1,
                          const std::vector<const CMapObj*>&) override {
    record("DeleteUnfitObjects", {x0, y0, x1, y1});
  }
  void CreateSiteObject(int x, int y, int lev) override { record("CreateSiteObject", {x, y, lev}); }
  void TakeBackObjects(const UndoStep& step) override {
    record("TakeBackObjects", {static_cast<int>(step.objects.size())});
  }
  void BroadcastObjMsg(int code, void* param) override {
    record("Broadcast", {code}, param);
    if (onBroadcast) onBroadcast(code, param);
  }

  // The calls named `what`, in order.
  std::vector<Call> callsTo(const std::string& what) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }

  // The object layer. The manager and the region list belong to this document.
  CObjManager objects;
  CRegionList regions;
  CCellGrid cellGrid;
  CDescriptor descriptor;
  CEditMap* editMap = nullptr;
  const uint8_t* xlat8 = nullptr;
  const uint8_t* highlight = nullptr;
  int toolMode = 0;
  CMapObj* tool = nullptr;
  bool modified = false;
  int modifiedMarks = 0;
  // Every object message the manager passed on, and what the handler does besides recording it.
  std::vector<ObjMsg> objectMessages;
  std::function<int(const ObjMsg&)> onObjectMessage;
  std::map<std::string, cRdb32*, std::less<>> databases;
  std::map<std::string, RdbCache*, std::less<>> caches;
  RdbCache* textureCache = nullptr;
  std::set<const CMapObj*> linked;  // the objects IsLinked accepts

  FakeMapDocOf() {
    objects.Init(this);
    regions.Init(this);
  }
  ~FakeMapDocOf() override { objects.Destroy(); }

  CObjManager* ObjManager() override { return &objects; }
  CRegionList* RegionList() override { return &regions; }
  CCellGrid* CellGrid() override { return &cellGrid; }
  CDescriptor* Descriptor() override { return &descriptor; }
  CEditMap* EditMap() override { return editMap; }
  const uint8_t* ColourTable(DocColourTable which) const override {
    return which == DOC_COLOURS_HIGHLIGHT ? highlight : xlat8;
  }
  int ToolMode() const override { return toolMode; }
  CMapObj* ToolObject() const override { return tool; }
  int OnObjectMessage(const ObjMsg& msg) override {
    objectMessages.push_back(msg);
    return onObjectMessage ? onObjectMessage(msg) : 0;
  }
  void SetModifiedFlag(bool on) override {
    modified = on;
    ++modifiedMarks;
  }
  bool IsModified() const override { return modified; }
  cRdb32* MediaDb(std::string_view name) override {
    auto it = databases.find(name);
    return it != databases.end() ? it->second : nullptr;
  }
  RdbCache* MediaCache(std::string_view name) override {
    auto it = caches.find(name);
    return it != caches.end() ? it->second : nullptr;
  }
  RdbCache* TextureCache() override { return textureCache; }
  int IsLinked(const CMapObj* object) const override { return linked.count(object) != 0 ? 1 : 0; }
  // The object messages of one code, in order.
  std::vector<ObjMsg> messagesOf(int code) const {
    std::vector<ObjMsg> out;
    for (const ObjMsg& m : objectMessages)
      if (m.code == code) out.push_back(m);
    return out;
  }

 protected:
  void record(const char* what, std::vector<int> args, void* param = nullptr) {
    calls.push_back({what, std::move(args), param});
    if (raiseIn == what) ExcThrow(raiseCode, __FILE__, __LINE__);
  }
};

using FakeMapDoc = FakeMapDocOf<>;

}  // namespace edtest
