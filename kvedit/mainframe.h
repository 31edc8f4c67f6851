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

#include <string>
#include <vector>

#include "editor/seams/frame.h"
#include "editor/shell/levels.h"

class CEditorApp;
class CDocSelectBar;
class CLevelBar;
class CTreeBar;
class KvMessage;
class ObjRecord;
class wxToolBar;

// The two corners of a selection box (map cells and levels), as the mission view reports it.
struct SelBoxCorners {
  int x0 = 0, y0 = 0, level0 = 0;
  int x1 = 0, y1 = 0, level1 = 0;
};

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
  int GetLevel() const;
  int GetLayer() const;
  void SetLevel(int value, bool notify);
  void SetLayer(int value, bool notify);
  void ClampSliders();
  const SliderLimits& Limits() const { return limits_; }
  // A placing tool chosen (the template's record): the limits of its class, the sliders clamped,
  // the tool handed to the active mission view.
  void SelectTool(const ObjRecord& record);
  // The tool reset: preview logo, both ranges 0..5, sliders clamped.
  void ResetTool();

  // ---- Status panes ----
  void SetIdlePanes();
  void SetMapPanes();
  void SetTextPanes();
  void SetSelectPanes();
  void RestorePanes();
  int GetPaneSet() const { return paneSet_; }
  // Field index of a pane id of the current set; -1 when the set has none.
  int PaneIndex(int id) const;
  const std::vector<int>& PaneIds() const { return paneIds_; }
  void ShowCursorPos(int x, int y);
  void ShowLayer(int value);
  void ShowSelBox(const SelBoxCorners& box);
  void ShowInfo(const wxString& text);
  void ShowTextPos(int line, int column);

  // ---- Progress ----
  void BeginProgress(const wxString& text, int range, int step, unsigned intervalMs,
                     bool restorePanes);
  void StepProgress();
  void EndProgress();
  wxGauge* Progress() const { return progress_; }

  // ---- Documents and menus ----
  // The mission document whose path is the workspace tree's current path, and its first view.
  wxDocument* GetActiveMapDoc() const;
  wxView* GetActiveMapView() const;
  wxView* ActiveViewOrIdle();
  // The workspace tree's current path (the mission it regards as current).
  const std::string& CurrentPath() const { return currentPath_; }
  void SetCurrentPath(const std::string& path) { currentPath_ = path; }
  // The first popup of the menu resource goes into the menu bar before "&Window" (once), or
  // out of it again.
  void AddDocMenu(int id);
  void RemoveDocMenu(int id);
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

  // ---- Messages to the frame (IFrameSink) ----
  void TreeAdd66(NamedList* taskList, IMissionDoc* doc) override;
  void TreeAdd67(NamedList* playList, IMissionDoc* doc) override;
  void TreeAdd68(NamedList* briefList, IMissionDoc* doc) override;
  void TreeMediaAdd(const MediaItemRef& item, IMissionDoc* doc) override;
  void TreeMediaDel(const MediaItemRef& item, IMissionDoc* doc) override;
  // Messages of the mission document to the level bar.
  void EraserOff();
  void ShowGridMode(int mode);
  void ShowFollow(int on);
  void ShowLevelOnly(int on);
  void EnableLevelBar(int enable);
  void AskReplacePlayer(int player, int side);
  void MapPanes() { SetMapPanes(); }
  void DocSelAdd(const std::string& path);
  void DocSelRemove(const std::string& path);
  void DocSelSelect(const std::string& path);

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
  void onBarToggle(wxCommandEvent& event);
  void onBarToggleUpdate(wxUpdateUIEvent& event);
  void onOptions(wxCommandEvent& event);
  void onReplacePlayer(wxCommandEvent& event);
  void onDocSelected(wxCommandEvent& event);
  void onClose(wxCloseEvent& event);
  void onContextMenu(wxContextMenuEvent& event);
  void onIdleIndicators(wxIdleEvent& event);
  void onTreeBarWidth(int width);

  CEditorApp* app_;
  wxAuiManager aui_;
  wxToolBar* toolBar_ = nullptr;
  CDocSelectBar* docSelect_ = nullptr;
  CLevelBar* levelBar_ = nullptr;
  CTreeBar* treeBar_ = nullptr;

  int cursorX_ = 0, cursorY_ = 0;
  int paneSet_ = 0;
  std::vector<int> paneIds_;
  SliderLimits limits_;

  wxGauge* progress_ = nullptr;
  unsigned stepMs_ = 0;
  bool restorePanes_ = false;
  uint32_t lastStep_ = 0;

  std::string currentPath_;
};

// The main frame of the running editor, or null.
CMainFrame* MainFrame();
