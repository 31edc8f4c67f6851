// What the AI and workspace tests share: a mission with a real descriptor and real managers, a
// shell whose dialogs a test scripts, a frame sink that records the messages and relays the
// tree's ones to a tree model (as the main frame does), a progress box that may cancel, and tiny
// AI scripts written into a folder.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/doc/aimanager.h"
#include "editor/doc/media.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/missiontexts.h"
#include "editor/doc/namedlist.h"
#include "editor/doc/wstree.h"
#include "editor/records/descriptor.h"
#include "editor/seams/aiprogress.h"
#include "editor/seams/frame.h"

namespace kvtest {

class FakeMission : public IMission {
 public:
  explicit FakeMission(std::string path) : path_(std::move(path)) {
    ai.Load(this, nullptr);
    tasks.Load(this, nullptr);
    briefs.Load(this, nullptr);
    media.Load(this, nullptr);
  }
  void SetModifiedFlag(bool m) override { modified = m; }
  cRdb32* WorkingDb() override { return nullptr; }
  std::string Title() const override { return "Reef"; }
  std::string Path() const override { return path_; }
  CDescriptor* Descriptor() override { return &desc; }
  CAiManager* AiManager() override { return &ai; }
  CManagerTask* TaskManager() override { return &tasks; }
  CManagerBrief* BriefManager() override { return &briefs; }
  CMediaManager* MediaManager() override { return &media; }
  CMissionTexts* Texts() override { return &texts; }
  bool SaveModified() override { return allowClose; }
  bool SaveDocument() override { return true; }
  void CloseDocument() override {
    ++closed;
    if (onClose) onClose(this);
  }
  void TestRunItem(int type, const std::string& name) override {
    runs.push_back(std::to_string(type) + " " + name);
  }
  void ImportTextList() override {}
  void CloseTextList() override { texts.SetTextList(nullptr); }
  bool HasSelectedRegions() override { return regionsSelected; }

  // A used slot with the side.
  void addPlayer(int slot, int side) { desc.AddPlayer(slot, side, 0, 0, 0, 1, nullptr); }

  CDescriptor desc;
  CAiManager ai;
  CManagerTask tasks;
  CManagerBrief briefs;
  CMediaManager media;
  CMissionTexts texts;
  bool modified = false;
  bool allowClose = true;
  bool regionsSelected = false;
  int closed = 0;
  std::vector<std::string> runs;
  std::function<void(FakeMission*)> onClose;

 private:
  std::string path_;
};

// The shell: dialogs answer from queues (empty: cancelled); documents opened come from the open
// missions; calls are recorded as "<call> <argument>" lines.
class FakeShell : public IWsShell {
 public:
  bool ItemName(int titleId, std::string& name) override;
  bool FolderName(bool isNew, std::string& name) override;
  void PathInfo(const std::string& path, int captionId) override;
  std::vector<std::string> ChooseFiles(const std::string& filter,
                                       const std::string& folder) override;
  void ItemListDialog(IMission*, NamedList* list, int mode) override;
  void ObjectivesDialog(IMission*) override { calls.push_back("objectives"); }
  void PlacementDialog(CDescriptor*) override { calls.push_back("placement"); }
  void ReplacePlayer(int player, int side) override;
  bool PickItems(CPickItems& pick) override;
  bool NewFile(int kindMask) override;
  std::vector<IMission*> OpenMissions() override { return open; }
  IMission* OpenMission(const std::string& path) override;
  CEditTxtDoc* OpenScript(const std::string& path) override;
  void ActivateMission(IMission* m) override;
  void OpenSpriteDoc(IMission*, SprMediaEntry* e) override;
  void OpenTextListDoc(IMission*) override { calls.push_back("textlist"); }
  void OpenAiDbItemDoc(CAiDBDoc*, PlrData*) override { calls.push_back("aidbitem"); }
  void ForwardCommand(int id) override { calls.push_back("forward " + std::to_string(id)); }
  int ActiveMapView() override { return mapView; }
  int Level() override { return level; }
  std::string GetFolder(WsFolder f) override { return folders[f]; }
  void SetFolder(WsFolder f, const std::string& file) override { folders[f] = file; }
  void ResetPreview() override { calls.push_back("preview reset"); }
  void CopyShown(CWorkspaceTree*) override { calls.push_back("copy shown"); }
  void CopyClosed(CWorkspaceTree*) override { calls.push_back("copy closed"); }

  std::vector<IMission*> open;
  std::deque<std::string> names;                 // answers of the name and folder dialogs
  std::deque<std::vector<std::string>> files;    // answers of the file dialogs
  // The pick dialog: what it does with the picker before OK; unset: Cancel.
  std::function<void(CPickItems&)> pick;
  std::function<IMission*(const std::string&)> openMission;
  int mapView = 0;
  int level = 2;
  std::string folders[3];
  std::vector<std::string> calls;
};

// The main frame: records every message as a line and relays the tree's to `tree`.
class TreeSink : public NullFrameSink {
 public:
  void TreeAdd66(NamedList* l, IMissionDoc* d) override;
  void TreeAdd67(NamedList* l, IMissionDoc* d) override;
  void TreeAdd68(NamedList* l, IMissionDoc* d) override;
  void TreeMediaAdd(const MediaItemRef& r, IMissionDoc* d) override;
  void TreeMediaDel(const MediaItemRef& r, IMissionDoc* d) override;
  void TreeAiItem(const AiItemNote& n, IMission* d) override;
  void TreeAiDbItem(const AiItemNote& n, std::unique_ptr<PlrData>& object) override;
  void ProjectChanged(int kind) override { sent.push_back("PROJECT " + std::to_string(kind)); }
  void SelectTool(const ObjRecord& r) override;
  void PreviewObject(const PreviewRequest& r) override;
  void GotoPlayer(uint32_t v) override { sent.push_back("GOTO " + std::to_string(v)); }
  void DocSelAdd(const std::string& p) override { sent.push_back("DOCSEL+ " + p); }
  void DocSelRemove(const std::string& p) override { sent.push_back("DOCSEL- " + p); }
  void DocSelSelect(const std::string& p) override { sent.push_back("DOCSEL= " + p); }
  void RegionMode(IMission*) override { sent.push_back("REGIONMODE"); }
  void ChangeTextureSet(IMission*) override { sent.push_back("TEXTURESET"); }
  void DelStartPoint(uint32_t v) override { sent.push_back("DELSTART " + std::to_string(v)); }

  CWorkspaceTree* tree = nullptr;
  std::vector<std::string> sent;
  std::vector<ObjRecord> tools;
};

// A progress box that counts its steps and may stop the compile or run something inside.
class FakeProgress : public IAiProgress {
 public:
  void Begin(const std::string& n) override { name = n; }
  bool Step(std::string_view, uint32_t, uint32_t s) override {
    steps = s;
    if (inside) inside();
    return cancel;
  }
  void End() override { ended = true; }
  std::string name;
  uint32_t steps = 0;
  bool cancel = false;
  bool ended = false;
  std::function<void()> inside;
};

// AI scripts of one section each.
std::string StrategyScript(const std::string& name, int key);
std::string ArbiterScript(const std::string& name);
// A strategy whose event list has an unknown statement on its third line.
std::string BrokenScript();

}  // namespace kvtest
