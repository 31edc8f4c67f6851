// The editor's main window: an MDI frame whose creation opens the editor's databases and palettes
// and builds the bars (main toolbar, document selector, level bar, workspace tree bar, status
// bar). It keeps the level and layer sliders within the current tool's limits, shows cursor,
// layer, selection and info texts in the status panes, runs the progress gauge of long document
// operations, relays the editor's messages between documents, views and the workspace tree, and
// puts the active child frame's menus into its menu bar.
#pragma once

#include <wx/aui/aui.h>
#include <wx/docmdi.h>
#include <wx/gauge.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/seams/frame.h"
#include "editor/shell/appconfig.h"
#include "editor/shell/levels.h"
#include "kvedit/layout.h"
#include "kvedit/messages.h"

class CEditorApp;
class CDocSelectBar;
class CFloatTreeBar;
class CLevelBar;
class CTreeBar;
class CWorkspaceTree;
class CWorkspaceTreeCtrl;
class ObjRecord;
class wxToolBar;

// What the frame asks of a mission view beyond its messages: its display mode (1 the 2D map, 2
// the 3D view). The mission view implements it.
class IMapViewInfo {
 public:
  virtual ~IMapViewInfo() = default;
  virtual int DisplayMode() const = 0;
  // Its frame became the active one: the document sets the main frame up, the view its status
  // panes.
  virtual void OnFrameActivated() {}
};

// A document window's menus: the document kind (its template's number, naming its File menu and
// keys) and the menus it puts before "&Window" while it is active.
class IDocWindowMenus {
 public:
  virtual ~IDocWindowMenus() = default;
  virtual int MenuKind() const = 0;
  virtual std::vector<int> DocMenus() const = 0;
};

// The script views' font as the configuration keeps it (face, height in twips, bold, italic), and
// back.
wxFont TextFormatFont(const AppConfig& config);
void SetTextFormatFont(AppConfig& config, const wxFont& font);

class CMainFrame : public wxDocMDIParentFrame, public IFrameSink {
 public:
  // Pane sets of the status bar.
  enum PaneSet { kIdlePanes = 1, kMapPanes = 2, kTextPanes = 4, kSelectPanes = 5 };

  CMainFrame(wxDocManager* manager, CEditorApp* app);
  ~CMainFrame() override;

  // The rest of the creation: the editor's databases (with the splash), the palettes, the status
  // bar and the bars. False after the failing step's box.
  bool OnCreate();

  // ---- Sliders (values as shown: the higher the nearer the top) ----
  int GetLevel() override;
  int GetLayer() override;
  void SetLevel(int value, bool notify) override;
  void SetLayer(int value, bool notify) override;
  void ClampSliders();
  const SliderLimits& Limits() const { return limits_; }
  // A placing tool chosen (the template's record, posted as WM_SELECTTOOL): the limits of its
  // class, the sliders clamped, the tool handed to the active mission view.
  void ApplyTool(const ObjRecord& record);

  // ---- Status panes ----
  void SetIdlePanes();
  void SetMapPanes();
  void SetTextPanes();
  void SetSelectPanes();
  void RestorePanes();
  int GetPaneSet() const { return paneSet_; }
  // The status prompt of a menu command of `menu`: the first line of the command's text in the
  // string table, else the item's own help (the toolkit's stock items); a recent file's full
  // path; empty without any.
  static wxString MenuPrompt(const wxMenu* menu, int id);
  // Field index of a pane id of the current set; -1 when the set has none.
  int PaneIndex(int id) const;
  const std::vector<int>& PaneIds() const { return paneIds_; }
  void ShowCursorPos(int x, int y);
  void ShowLayer(int value);
  void ShowTextPos(int line, int column);

  // ---- Progress ----
  void BeginProgress(const wxString& text, int range, int step, unsigned intervalMs,
                     bool restorePanes);
  wxGauge* Progress() const { return progress_; }

  // ---- Documents and menus ----
  // The mission document whose path is the workspace tree's current path, and its first view.
  wxDocument* GetActiveMapDoc() const;
  wxView* GetActiveMapView() const;
  wxView* ActiveViewOrIdle();
  // The workspace tree's current path (the mission it regards as current).
  std::string CurrentPath() const;
  void SetCurrentPath(const std::string& path);
  // The first popup of the menu resource goes into the menu bar before "&Window" (once), or
  // out of it again.
  void AddDocMenu(int id);
  void RemoveDocMenu(int id);
  // The active document window's kind: its File menu (with the recent files) in place of the
  // frame's, its keys, and its `menus` before "&Window"; other document menus go.
  void ShowDocMenus(int kind, const std::vector<int>& menus);
  // A document window no longer active: its menus go, the frame's File menu and keys come back.
  void HideDocMenus(const std::vector<int>& menus);
  // The menus follow the window that is active now, the frame's own when none is (after a
  // document window went, which tells nobody it stopped being active).
  void SyncDocMenus();
  // The kind whose File menu the bar shows (the frame's own: 28157).
  int FileMenuKind() const { return fileMenu_; }
  // The caption: the program's name, then the active document's title as its frame shows it.
  void UpdateTitle();
  // The tick to the active view of the active child frame, while this frame is active.
  void SendTick(int count);

  // ---- Bars ----
  wxAuiManager& Aui() { return aui_; }
  wxToolBar* MainToolBar() const { return toolBar_; }
  CDocSelectBar* DocSelectBar() const { return docSelect_; }
  CLevelBar* LevelBar() const { return levelBar_; }
  CTreeBar* TreeBar() const { return treeBar_; }
  bool IsBarShown(int id) const;
  void ShowBar(int id, bool show);
  // The windows of the tree's copies: in place of the tree, or a floating bar each.
  void ShowCopy(CWorkspaceTree* copy);
  void CloseCopyWindow(CWorkspaceTree* copy);
  const std::vector<CFloatTreeBar*>& FloatingBars() const { return floats_; }
  // The tree whose context menu is up: its commands are its own.
  void SetPopupTree(CWorkspaceTreeCtrl* tree) { popupTree_ = tree; }

  // ---- Messages to the frame (IFrameSink) ----
  // The mission's text in the status bar's first pane; its map palette as the application's
  // second palette.
  using wxDocMDIParentFrame::SetStatusText;
  void SetStatusText(const std::string& text) override;
  void SetPaletteEntries(const PaletteEntries& entries) override;
  // Relayed to the workspace tree.
  void TreeAdd66(NamedList* taskList, IMissionDoc* doc) override;
  void TreeAdd67(NamedList* playList, IMissionDoc* doc) override;
  void TreeAdd68(NamedList* briefList, IMissionDoc* doc) override;
  void TreeMediaAdd(const MediaItemRef& item, IMissionDoc* doc) override;
  void TreeMediaDel(const MediaItemRef& item, IMissionDoc* doc) override;
  void TreeAiItem(const AiItemNote& note, IMission* doc) override;
  void TreeAiDbItem(const AiItemNote& note, std::unique_ptr<PlrData>& object) override;
  void TreeSetPath(const char* path) override;
  void TreePlayerDel(uint32_t sidePlayer, IMission* doc) override;
  void TreePlayerShow(int player, IMission* doc) override;
  void TreePlayerChanged(IMission* doc, uint32_t value, uint32_t pair) override;
  void TreeDocClosed(IMission* doc) override;
  void TreeRegionDel(void* region, IMission* doc) override;
  void TreeDocRenamed(IMission* doc, const std::string& newPath) override;
  void TreeObjChanged(const TreeObjectRef& ref, IMission* doc) override;
  void TreeRebuild(IMission* doc) override;
  void TreeAdd73(IMission* doc) override;
  void TreePlayerAdd(uint32_t sidePlayer, bool select, IMission* doc) override;
  void TreeAddFile(const std::string& path) override;
  void TreeRegionAdd(void* region, const std::string& name, bool select, IMission* doc) override;
  void TreeTextAdd(IMission* doc) override;
  void TreeRegionName(void* region, const std::string& name, IMission* doc) override;
  void TreePalette(IMission* doc) override;
  // Posted to the frame itself.
  void ProjectChanged(int kind) override;
  void SelectTool(const ObjRecord& record) override;
  // To the tree bar's preview.
  void PreviewObject(const PreviewRequest& request) override;
  void ShowPreview(const PreviewRequest* request) override;
  // To the active mission view.
  void GotoPlayer(uint32_t sidePlayer) override;
  void RegionMode(IMission* doc) override;
  void ChangeTextureSet(IMission* doc) override;
  void DelStartPoint(uint32_t sidePlayer) override;
  void AskReplacePlayer(int player, int side) override;
  // The frame's own: level bar, status panes, progress, placement dialog.
  void ResetTool() override;
  void EraserOff() override;
  void ShowGridMode(int mode) override;
  void ShowFollow(int on) override;
  void ShowLevelOnly(int on) override;
  void EnableLevelBar(int enable) override;
  void PlacementDlg(CDescriptor* desc) override;
  void ShowSelBox(const SelBoxCorners& box) override;
  void MapPanes() override { SetMapPanes(); }
  void ShowInfo(const std::string& text) override;
  // From the map view: the cell under the pointer into the cursor pane, and the level bar's
  // current-level-only button.
  void CursorPos(int x, int y, int level) override;
  int LevelOnlyButton() override;
  void BeginProgress(const std::string& text, int range, int step, uint32_t intervalMs,
                     bool restorePanes) override;
  void StepProgress() override;
  void EndProgress() override;
  void DocSelAdd(const std::string& path) override;
  void DocSelRemove(const std::string& path) override;
  void DocSelSelect(const std::string& path) override;

  // ---- Window layout (kvedit/layout.cpp) ----
  // At close: the layout, and whether documents or a project were open.
  void SaveLayoutOnClose();
  void SaveWindows();
  // At the end of start-up: the stored windows reopened where the workspace or the tree finds
  // them, placed from the bottom up.
  void RestoreWindows();
  CWindowStack& WindowStack() { return *windowStack_; }

  // Sends a message to the active mission view inside a guarded frame; false when there is none.
  bool SendToMapView(KvMessage& message);

 protected:
  // The frame's own messages are the frame's, before any view sees them.
  bool TryBefore(wxEvent& event) override;

 private:
  void buildBars();
  void setPanes(int kind, const std::vector<int>& ids, const std::vector<int>& widths);
  void writePane(int id, const wxString& text);
  void onSliderScrolled(wxCommandEvent& event);
  void onSelectTool(KvMessage& event);
  void onProjectChanged(KvMessage& event);
  void onPaneClose(wxAuiManagerEvent& event);
  bool routeToTree(wxEvent& event);
  void notifyView(const wxEventTypeTag<KvMessage>& type, int value);
  CWorkspaceTree* treeModel() const;
  void onBarToggle(wxCommandEvent& event);
  void onBarToggleUpdate(wxUpdateUIEvent& event);
  void onOptions(wxCommandEvent& event);
  void onReplacePlayer(wxCommandEvent& event);
  void onFont(wxCommandEvent& event);
  void onDocSelected(wxCommandEvent& event);
  void onClose(wxCloseEvent& event);
  void onContextMenu(wxContextMenuEvent& event);
  // Any highlighted item of the menu bar or of a popup shows its prompt in the first pane; a
  // closed menu leaves the idle text there.
  void onMenuHighlight(wxMenuEvent& event);
  void onMenuClose(wxMenuEvent& event);
  void onIdleIndicators(wxIdleEvent& event);
  void setFileMenu(int kind);
  // The tree bar's width: the one the user drags its sizing edge to is kept, and the kept one
  // is given back whenever the frame's size changes (the docking layout clamps a dock to a
  // third of the frame it first lays out, before the frame is maximised).
  void onSashDown(wxMouseEvent& event);
  void onSashUp(wxMouseEvent& event);
  void onFrameSize(wxSizeEvent& event);
  void applyTreeBarWidth();

  CEditorApp* app_;
  wxAuiManager aui_;
  wxToolBar* toolBar_ = nullptr;
  CDocSelectBar* docSelect_ = nullptr;
  CLevelBar* levelBar_ = nullptr;
  CTreeBar* treeBar_ = nullptr;
  int widthAtPress_ = -1;

  int cursorX_ = 0, cursorY_ = 0;
  int paneSet_ = 0;
  std::vector<int> paneIds_;
  SliderLimits limits_;

  wxGauge* progress_ = nullptr;
  unsigned stepMs_ = 0;
  bool restorePanes_ = false;
  uint32_t lastStep_ = 0;

  std::vector<CFloatTreeBar*> floats_;
  CWorkspaceTreeCtrl* popupTree_ = nullptr;
  std::unique_ptr<CWindowStack> windowStack_;
  int fileMenu_ = 0;
  // File menus taken out of the bar: a command of one may still be running.
  std::vector<wxMenu*> retired_;
};

// The main frame of the running editor, or null.
CMainFrame* MainFrame();
