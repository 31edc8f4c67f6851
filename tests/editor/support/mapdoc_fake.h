// A map document for the map holders' tests, fuzz target and benchmark: settings a test sets
// directly, its own undo and redo buffers, and every request and map-drawing change recorded in
// order. A request named in `raiseIn` raises `raiseCode` (to show what a tool does when the
// document fails it).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/map/cntlib.h"
#include "editor/map/undo.h"
#include "editor/seams/mapdoc.h"
#include "lib/exc/exc.h"

namespace edtest {

class FakeMapDoc : public IMapDoc {
 public:
  struct Call {
    std::string what;  // "SetMapDrawing", "DeleteUnfitObjects", "CreateSiteObject", "Broadcast"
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
  void DeleteUnfitObjects(int x0, int y0, int x1, int y1) override {
    record("DeleteUnfitObjects", {x0, y0, x1, y1});
  }
  void CreateSiteObject(int x, int y, int lev) override { record("CreateSiteObject", {x, y, lev}); }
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

 private:
  void record(const char* what, std::vector<int> args, void* param = nullptr) {
    calls.push_back({what, std::move(args), param});
    if (raiseIn == what) ExcThrow(raiseCode, __FILE__, __LINE__);
  }
};

}  // namespace edtest
