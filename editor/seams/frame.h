// The custom messages that the core sends to the main frame, which relays them to the workspace
// tree. The wx program implements the sink; tests record the calls. One method per message, named
// after it.
#pragma once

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

  // The messages below have empty defaults, so that a sink records only those it is about.
  // From the mission document and its view: the level bar, the status panes, the preview.
  virtual void ResetTool() {}  // the tool ended: sliders 0..5
  virtual void SetLevel(int /*level*/) {}
  virtual void SetLayer(int /*layer*/) {}
  virtual void EraserOff() {}
  virtual void ShowGridMode(int /*mode*/) {}  // 1 cells, 2 squares
  virtual void ShowFollow(int /*on*/) {}
  virtual void ShowLevelOnly(int /*on*/) {}
  virtual void EnableLevelBar(int /*enable*/) {}
  // The tree bar's preview shows the request (null: the logo may come back).
  virtual void ShowPreview(const PreviewRequest* /*request*/) {}
  // The active mission view's player dialog (255 and 0: a new player).
  virtual void AskReplacePlayer(int /*player*/, int /*side*/) {}
  virtual void PlacementDlg(CDescriptor* /*desc*/) {}
  virtual void ShowSelBox(const SelBoxCorners& /*box*/) {}
  virtual void MapPanes() {}
  virtual void ShowInfo(const std::string& /*text*/) {}
  // The progress display of a long operation: its text, range, step and the least time between
  // two steps; the status panes come back at the end when asked.
  virtual void BeginProgress(const std::string& /*text*/, int /*range*/, int /*step*/,
                             uint32_t /*intervalMs*/, bool /*restorePanes*/) {}
  virtual void StepProgress() {}
  virtual void EndProgress() {}

  // Relayed to the workspace tree.
  virtual void TreeSetPath(const char* /*path*/) {}  // the mission now current
  virtual void TreePlayerDel(uint32_t /*sidePlayer*/, IMission* /*doc*/) {}
  virtual void TreePlayerShow(int /*player*/, IMission* /*doc*/) {}
  // Two players exchange their numbers (one in the low 16 bits of the pair, one in the high).
  virtual void TreePlayerChanged(IMission* /*doc*/, uint32_t /*value*/, uint32_t /*pair*/) {}
  virtual void TreeDocClosed(IMission* /*doc*/) {}
  virtual void TreeRegionDel(void* /*region*/, IMission* /*doc*/) {}
  virtual void TreeDocRenamed(IMission* /*doc*/, const std::string& /*newPath*/) {}
  virtual void TreeObjChanged(const TreeObjectRef& /*ref*/, IMission* /*doc*/) {}
  virtual void TreeRebuild(IMission* /*doc*/) {}
  virtual void TreeAdd73(IMission* /*doc*/) {}  // the objectives
  virtual void TreePlayerAdd(uint32_t /*sidePlayer*/, bool /*select*/, IMission* /*doc*/) {}
  virtual void TreeAddFile(const std::string& /*path*/) {}  // a mission opened
  virtual void TreeRegionAdd(void* /*region*/, const std::string& /*name*/, bool /*select*/,
                             IMission* /*doc*/) {}
  virtual void TreeTextAdd(IMission* /*doc*/) {}  // the text list
  virtual void TreeRegionName(void* /*region*/, const std::string& /*name*/, IMission* /*doc*/) {}
  virtual void TreePalette(IMission* /*doc*/) {}  // the texture set changed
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
