// What the workspace tree's model reaches outside itself: the tree control that mirrors it (an
// observer), the project document it shows, and the window program's shell (dialogs, file
// choices, documents opened and activated, tree copies shown in windows). The wx program
// implements them; tests fake them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CAiDBDoc;
class CDescriptor;
class CEditTxtDoc;
class CPickItems;
class CWorkspaceTree;
class IMission;
struct NamedList;
struct PlrData;
struct SprMediaEntry;

// An item of the tree: a stable id, never reused while the tree lives; 0 is none (and, as a
// parent, the top level).
using WsItem = uint32_t;
constexpr WsItem WS_NONE = 0;

// The tree control mirrors the model through these calls, made after each change.
class IWsTreeObserver {
 public:
  virtual ~IWsTreeObserver() = default;
  // A new item at `index` among the children of `parent`; its text and icons are the model's.
  virtual void OnInsert(WsItem item, WsItem parent, size_t index) = 0;
  // The item goes with all its children (they get no calls of their own).
  virtual void OnDelete(WsItem item) = 0;
  virtual void OnText(WsItem item) = 0;
  virtual void OnIcon(WsItem item) = 0;
  virtual void OnSelect(WsItem item) = 0;
  virtual void OnExpand(WsItem item) = 0;
  virtual void OnFirstVisible(WsItem item) = 0;
};

// The project the tree shows: the workspace document (mode 1) or the AI database (mode 35).
class IWsProject {
 public:
  virtual ~IWsProject() = default;
  virtual std::string Path() const = 0;
  virtual bool IsModified() const = 0;
  virtual void SetModifiedFlag(bool modified) = 0;
  // The save question: false when the user refuses to let it close.
  virtual bool SaveModified() = 0;
  virtual void OnCloseDocument() = 0;
};

// Folders the application remembers for its file dialogs.
enum WsFolder { WS_FOLDER_OPEN, WS_FOLDER_MEDIA, WS_FOLDER_IMPORT_AI };

class IWsShell {
 public:
  virtual ~IWsShell() = default;

  // ---- Dialogs (false or empty when cancelled) ----
  // The name dialog (title: a string id); it keeps itself open for a name the rules refuse.
  virtual bool ItemName(int titleId, std::string& name) = 0;
  // The folder-name dialog: a new folder, or the new name of an existing one.
  virtual bool FolderName(bool isNew, std::string& name) = 0;
  // The dialog that shows a path (caption: a string id, 0 none).
  virtual void PathInfo(const std::string& path, int captionId) = 0;
  // An open-file dialog with multiple selection; filter as "Name|*.ext|Name|*.ext".
  virtual std::vector<std::string> ChooseFiles(const std::string& filter,
                                               const std::string& folder) = 0;
  virtual void ItemListDialog(IMission* mission, NamedList* list, int mode) = 0;
  virtual void ObjectivesDialog(IMission* mission) = 0;
  // The placement dialog over a mission's descriptor.
  virtual void PlacementDialog(CDescriptor* desc) = 0;
  // The player dialog of the active mission view (255 and 0: a new player).
  virtual void ReplacePlayer(int player, int side) = 0;
  // The item-picking dialog of an AI script's compile targets: true on OK.
  virtual bool PickItems(CPickItems& pick) = 0;
  // The new-file dialog (kind mask 0x0F or 0x2F): true when a file was made.
  virtual bool NewFile(int kindMask) = 0;

  // ---- Documents ----
  // The open missions, in the order of the document list.
  virtual std::vector<IMission*> OpenMissions() = 0;
  // Opens a file through the application (a mission, a script); null when nothing opened.
  virtual IMission* OpenMission(const std::string& path) = 0;
  virtual CEditTxtDoc* OpenScript(const std::string& path) = 0;
  // Brings every frame of the mission's views to the top.
  virtual void ActivateMission(IMission* mission) = 0;
  // Activates the open document of the item, or opens one.
  virtual void OpenSpriteDoc(IMission* mission, SprMediaEntry* entry) = 0;
  virtual void OpenTextListDoc(IMission* mission) = 0;
  virtual void OpenAiDbItemDoc(CAiDBDoc* db, PlrData* object) = 0;
  // A mission's strategy (kind 3, with its player) or arbiter (kind 4) in its item document.
  virtual void OpenAiItemDoc(IMission* mission, int kind, int player, void* object) {
    (void)mission, (void)kind, (void)player, (void)object;
  }
  // A command sent on to the active child frame.
  virtual void ForwardCommand(int id) = 0;
  // The active mission view's display mode (1 the 2D map), 0 when no mission map view is active.
  virtual int ActiveMapView() = 0;
  // The level of the level bar.
  virtual int Level() = 0;
  virtual std::string GetFolder(WsFolder folder) = 0;
  // Remembers the folder of `file`.
  virtual void SetFolder(WsFolder folder, const std::string& file) = 0;
  // The tree bar's preview shows its logo again.
  virtual void ResetPreview() = 0;

  // ---- Tree copies ----
  // A copy was made (floating: in a floating bar of its own; else in place of its source) or
  // closed; the shell makes or destroys its window.
  virtual void CopyShown(CWorkspaceTree* copy) = 0;
  virtual void CopyClosed(CWorkspaceTree* copy) = 0;
};
