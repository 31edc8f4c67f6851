// The custom messages that the core sends to the main frame, which relays them to the workspace
// tree. The wx program implements the sink; tests record the calls. One method per message, named
// after it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/exc/exc.h"

class CDescriptor;
class IMission;
class IMissionDoc;
class ObjRecord;
struct NamedList;
struct PlrData;
struct SprMediaEntry;

// The parameter of the media messages: an entry and its media type (1, 2 or 6).
struct MediaItemRef {
  SprMediaEntry* entry;
  uint8_t type;
};

// The parameter of the AI item messages: a strategy (kind 3) or the arbiter (kind 4) added, or put
// in the place of `replaced`. Pointers stay the sender's.
struct AiItemNote {
  int32_t kind = 0;
  int32_t player = 0;            // 0 for the arbiter
  int32_t key = 0;               // the strategy's key (its side); 0 for the arbiter
  void* object = nullptr;        // PlrData or BossData
  void* replaced = nullptr;      // the object it replaces, or null when it is new
};

// What the preview of the tree bar is to show: an object of a class and subtype (the values A
// and B go to the class's sprite query), whether it stays until another sticky request, the
// default record of the template, and the mission whose media and palette it uses.
struct PreviewRequest {
  int32_t classCode = 0;
  int32_t subtype = 0;
  int32_t valueA = 0;
  int32_t valueB = 0;
  int32_t sticky = 0;
  const ObjRecord* record = nullptr;
  IMission* mission = nullptr;
};

// The object a click on the map points the tree at (the template of its kind): class code, code
// (sub-kind or unit code), variant (-1 none) and player.
struct TreeObjectRef {
  int32_t classCode = 0;
  int32_t code = 0;
  int32_t variant = -1;
  int32_t player = 0;
};

// The 256 colours {red, green, blue, flags} of a palette.
using PaletteEntries = std::array<std::array<uint8_t, 4>, 256>;

// The two corners of the map view's selection box (map cells and levels).
struct SelBoxCorners {
  int32_t x0 = 0, y0 = 0, level0 = 0;
  int32_t x1 = 0, y1 = 0, level1 = 0;
};

class IFrameSink {
 public:
  virtual ~IFrameSink() = default;
  virtual void TreeAdd66(NamedList* taskList, IMissionDoc* doc) = 0;  // a named task list
  virtual void TreeAdd67(NamedList* playList, IMissionDoc* doc) = 0;  // the task-play list
  virtual void TreeAdd68(NamedList* briefList, IMissionDoc* doc) = 0;  // a briefing list
  virtual void TreeMediaAdd(const MediaItemRef& item, IMissionDoc* doc) = 0;
  virtual void TreeMediaDel(const MediaItemRef& item, IMissionDoc* doc) = 0;
  // A strategy or arbiter of the mission added or replaced.
  virtual void TreeAiItem(const AiItemNote& note, IMission* doc) = 0;
  // A compiled strategy for the AI database: the tree's database takes `object` over (it stays
  // the sender's, and is freed, when nothing takes it).
  virtual void TreeAiDbItem(const AiItemNote& note, std::unique_ptr<PlrData>& object) = 0;
  // Posted: the project changed (1 a workspace was read, 35 the AI database).
  virtual void ProjectChanged(int kind) = 0;

  // From the workspace tree.
  virtual void SelectTool(const ObjRecord& record) = 0;  // posted: the sink keeps a copy
  virtual void PreviewObject(const PreviewRequest& request) = 0;  // to the tree bar
  virtual void GotoPlayer(uint32_t sidePlayer) = 0;  // to the active mission view
  virtual void DocSelAdd(const std::string& path) = 0;
  virtual void DocSelRemove(const std::string& path) = 0;
  virtual void DocSelSelect(const std::string& path) = 0;
  virtual void RegionMode(IMission* doc) = 0;
  virtual void ChangeTextureSet(IMission* doc) = 0;
  virtual void DelStartPoint(uint32_t sidePlayer) = 0;

  // The level bar. Its sliders keep level + layer at most 5 and within the placing tool's limits;
  // a refused value changes nothing. With notify the active mission view hears of the change.
  virtual int GetLevel() = 0;
  virtual int GetLayer() = 0;
  virtual void SetLevel(int level, bool notify) = 0;  // also the map objects' WM_SETLEVEL (notify)
  virtual void SetLayer(int layer, bool notify) = 0;  // also the view's WM_SETLAYER (notify)

  // From the mission document and its view: the level bar's buttons, the status panes, the
  // preview, the player and placement dialogs.
  virtual void ResetTool() = 0;  // the tool ended: sliders 0..5, the preview's logo
  virtual void EraserOff() = 0;
  virtual void ShowGridMode(int mode) = 0;  // 1 cells, 2 squares
  virtual void ShowFollow(int on) = 0;
  virtual void ShowLevelOnly(int on) = 0;
  virtual void EnableLevelBar(int enable) = 0;
  // The tree bar's preview shows the request (null: the logo may come back).
  virtual void ShowPreview(const PreviewRequest* request) = 0;
  // The active mission view's player dialog (255 and 0: a new player).
  virtual void AskReplacePlayer(int player, int side) = 0;
  virtual void PlacementDlg(CDescriptor* desc) = 0;
  virtual void ShowSelBox(const SelBoxCorners& box) = 0;
  virtual void MapPanes() = 0;
  virtual void ShowInfo(const std::string& text) = 0;
  // The progress display of a long operation: its text, range, step and the least time between
  // two steps; the status panes come back at the end when asked.
  virtual void BeginProgress(const std::string& text, int range, int step, uint32_t intervalMs,
                             bool restorePanes) = 0;
  virtual void StepProgress() = 0;
  virtual void EndProgress() = 0;

  // Relayed to the workspace tree.
  virtual void TreeSetPath(const char* path) = 0;  // the mission now current
  virtual void TreePlayerDel(uint32_t sidePlayer, IMission* doc) = 0;
  virtual void TreePlayerShow(int player, IMission* doc) = 0;
  // Two players exchange their numbers (one in the low 16 bits of the pair, one in the high).
  virtual void TreePlayerChanged(IMission* doc, uint32_t value, uint32_t pair) = 0;
  virtual void TreeDocClosed(IMission* doc) = 0;
  virtual void TreeRegionDel(void* region, IMission* doc) = 0;
  virtual void TreeDocRenamed(IMission* doc, const std::string& newPath) = 0;
  virtual void TreeObjChanged(const TreeObjectRef& ref, IMission* doc) = 0;
  virtual void TreeRebuild(IMission* doc) = 0;
  virtual void TreeAdd73(IMission* doc) = 0;  // the objectives
  virtual void TreePlayerAdd(uint32_t sidePlayer, bool select, IMission* doc) = 0;
  virtual void TreeAddFile(const std::string& path) = 0;  // a mission opened
  virtual void TreeRegionAdd(void* region, const std::string& name, bool select,
                             IMission* doc) = 0;
  virtual void TreeTextAdd(IMission* doc) = 0;  // the text list
  virtual void TreeRegionName(void* region, const std::string& name, IMission* doc) = 0;
  virtual void TreePalette(IMission* doc) = 0;  // the texture set changed

  // From the mission document: the status bar's first pane, and the active mission's map palette
  // in place of the application's second palette. A frame without them ignores both.
  virtual void SetStatusText(const std::string& /*text*/) {}
  virtual void SetPaletteEntries(const PaletteEntries& /*entries*/) {}

  // From the map view: the cell and level under the pointer for the cursor pane, and whether the
  // level bar's current-level-only button (27032) is down. A frame without the view's window
  // answers neither.
  virtual void CursorPos(int /*x*/, int /*y*/, int /*level*/) {}
  virtual int LevelOnlyButton() { return 0; }
};

// A sink that takes every message and does nothing: test fakes derive from it and record only the
// messages they look at, so a message added here does not touch every fake.
class NullFrameSink : public IFrameSink {
 public:
  void TreeAdd66(NamedList*, IMissionDoc*) override {}
  void TreeAdd67(NamedList*, IMissionDoc*) override {}
  void TreeAdd68(NamedList*, IMissionDoc*) override {}
  void TreeMediaAdd(const MediaItemRef&, IMissionDoc*) override {}
  void TreeMediaDel(const MediaItemRef&, IMissionDoc*) override {}
  void TreeAiItem(const AiItemNote&, IMission*) override {}
  void TreeAiDbItem(const AiItemNote&, std::unique_ptr<PlrData>&) override {}
  void ProjectChanged(int) override {}
  void SelectTool(const ObjRecord&) override {}
  void PreviewObject(const PreviewRequest&) override {}
  void GotoPlayer(uint32_t) override {}
  void DocSelAdd(const std::string&) override {}
  void DocSelRemove(const std::string&) override {}
  void DocSelSelect(const std::string&) override {}
  void RegionMode(IMission*) override {}
  void ChangeTextureSet(IMission*) override {}
  void DelStartPoint(uint32_t) override {}
  int GetLevel() override { return 0; }
  int GetLayer() override { return 0; }
  void SetLevel(int, bool) override {}
  void SetLayer(int, bool) override {}
  void ResetTool() override {}
  void EraserOff() override {}
  void ShowGridMode(int) override {}
  void ShowFollow(int) override {}
  void ShowLevelOnly(int) override {}
  void EnableLevelBar(int) override {}
  void ShowPreview(const PreviewRequest*) override {}
  void AskReplacePlayer(int, int) override {}
  void PlacementDlg(CDescriptor*) override {}
  void ShowSelBox(const SelBoxCorners&) override {}
  void MapPanes() override {}
  void ShowInfo(const std::string&) override {}
  void BeginProgress(const std::string&, int, int, uint32_t, bool) override {}
  void StepProgress() override {}
  void EndProgress() override {}
  void TreeSetPath(const char*) override {}
  void TreePlayerDel(uint32_t, IMission*) override {}
  void TreePlayerShow(int, IMission*) override {}
  void TreePlayerChanged(IMission*, uint32_t, uint32_t) override {}
  void TreeDocClosed(IMission*) override {}
  void TreeRegionDel(void*, IMission*) override {}
  void TreeDocRenamed(IMission*, const std::string&) override {}
  void TreeObjChanged(const TreeObjectRef&, IMission*) override {}
  void TreeRebuild(IMission*) override {}
  void TreeAdd73(IMission*) override {}
  void TreePlayerAdd(uint32_t, bool, IMission*) override {}
  void TreeAddFile(const std::string&) override {}
  void TreeRegionAdd(void*, const std::string&, bool, IMission*) override {}
  void TreeTextAdd(IMission*) override {}
  void TreeRegionName(void*, const std::string&, IMission*) override {}
  void TreePalette(IMission*) override {}
};

// The process's sink; null (the default) sends nothing. FrameSinkSet returns the one replaced.
IFrameSink* FrameSinkGet();
IFrameSink* FrameSinkSet(IFrameSink* sink);

// Sends one message through the sink in a guarded frame of its own: a raised error is swallowed,
// so that one failed send never stops the next.
template <class Send>
void FrameSend(Send&& send) {
  IFrameSink* sink = FrameSinkGet();
  if (sink == nullptr) return;
  excGuardWith(
      [&] {
        send(*sink);
        return 0;
      },
      [](int) { return 0; });
}

// Reads a value from the sink in a guarded frame of its own; `fallback` without a sink or when
// the read raised.
template <class Ask>
int FrameAsk(Ask&& ask, int fallback) {
  IFrameSink* sink = FrameSinkGet();
  if (sink == nullptr) return fallback;
  return excGuardWith([&] { return static_cast<int>(ask(*sink)); },
                      [fallback](int) { return fallback; });
}
