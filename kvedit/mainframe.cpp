/*
 * Acts as the editor's MDI main frame: it builds the menus, the docked bars and the status panes,
 * and passes commands and notices between the workspace tree, the level bar and the active mission
 * view. Tree commands are routed to the tree model in TryBefore, while slider moves and many other
 * calls become KvMessage events sent synchronously to the mission view whose file is the tree's
 * current path. paneSet_ and paneIds_ map pane ids to status fields; a progress gauge takes these
 * fields over until EndProgress. Menus replaced at run time wait in retired_ until the next idle
 * pass. OnCreate must succeed before the bars exist, and every bar pointer is checked before use.
 */
#include "kvedit/mainframe.h"

#include "kvedit/missiondoc.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filehistory.h>
#include <wx/fontdlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>

#include "editor/doc/aidbdoc.h"
#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "editor/records/objrecord.h"
#include "editor/seams/clock.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/bars.h"
#include "kvedit/controls.h"
#include "kvedit/guard.h"
#include "kvedit/ids.h"
#include "kvedit/mapview.h"
#include "kvedit/messages.h"
#include "kvedit/options.h"
#include "kvedit/resources.h"
#include "kvedit/splash.h"
#include "kvedit/treebar.h"
#include "kvedit/treeshell.h"
#include "kvedit/wstreectrl.h"
#include "lib/exc/exc.h"
#include "mediacache/rdbload.h"

namespace {

// Strings of the status panes.
constexpr int kIdleText = 57345;
constexpr int kLayerFormat = 28419;
constexpr int kCursorFormat = 28051;
constexpr int kNoCursor = 28298;
constexpr int kSelBoxFormat = 28050;
constexpr int kTextPosFormat = 28417;
// The tree bar's failure.
constexpr int kNoImages = 25007;
constexpr int kErrorCaption = 28243;
// Error box message of a palette that cannot be made.
constexpr int kMsgPalette = 57;

constexpr int kProgressWidth = 210;
// Pane widths: as wide as their texts in the toolkit's font.
constexpr int kLayerWidth = 80;
constexpr int kCursorWidth = 140;
constexpr int kTextPosWidth = 160;
constexpr int kInfoWidth = 160;
constexpr int kSelBoxWidth = 220;
constexpr char kWindowMenu[] = "&Window";

// Docking-manager names of the bar panes. Any other id gets an empty name that no pane carries, so
// IsBarShown returns false for it and ShowBar does nothing.
const char* paneName(int id) {
  switch (id) {
    case kvid::kMainToolBar: return "toolbar";
    case kvid::kTreeBar: return "treebar";
    case kvid::kDocSelectBar: return "docselect";
    case kvid::kLevelBar: return "levelbar";
    default: return "";
  }
}

}  // namespace

wxFont TextFormatFont(const AppConfig& config) {
  // The configured height is in twentieths of a point: 240 gives 12 points, and any value below 20
  // still gives 1 point. Effect bit 0 means bold and bit 1 means italic.
  const int points = std::max(1, config.TextHeight() / 20);
  const uint32_t effects = config.TextEffects();
  return wxFont(wxFontInfo(points)
                    .FaceName(wxString::FromUTF8(config.TextFace()))
                    .Bold((effects & 1) != 0)
                    .Italic((effects & 2) != 0));
}

void SetTextFormatFont(AppConfig& config, const wxFont& font) {
  // The inverse of TextFormatFont: 12 points are stored as 240, and any weight from bold up counts
  // as bold.
  config.SetTextFont(font.GetFaceName().utf8_string(), font.GetPointSize() * 20,
                     font.GetWeight() >= wxFONTWEIGHT_BOLD, font.GetStyle() == wxFONTSTYLE_ITALIC);
}

CMainFrame* MainFrame() {
  CEditorApp* app = EditorApp();
  return app ? app->MainFrame() : nullptr;
}

// The toolkit's own Window menu is turned off; AddDocMenu looks for the menu labelled "&Window"
// that the resource menu bar provides.
CMainFrame::CMainFrame(wxDocManager* manager, CEditorApp* app)
    : wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "KvEdit", wxDefaultPosition,
                          wxSize(1024, 768), wxDEFAULT_FRAME_STYLE | wxFRAME_NO_WINDOW_MENU),
      app_(app) {
  Bind(KV_SELECTTOOL, &CMainFrame::onSelectTool, this);
  Bind(KV_PROJECTCHANGED, &CMainFrame::onProjectChanged, this);
  aui_.Bind(wxEVT_AUI_PANE_CLOSE, &CMainFrame::onPaneClose, this);
  Bind(wxEVT_SLIDER, &CMainFrame::onSliderScrolled, this, kvid::kLevelSlider);
  Bind(wxEVT_SLIDER, &CMainFrame::onSliderScrolled, this, kvid::kLayerSlider);
  // The bar commands and the status-bar command share one toggle handler and one check-state
  // updater.
  for (int id : {kvid::kMainToolBar, kvid::kTreeBar, kvid::kDocSelectBar, kvid::kLevelBar,
                 kvid::StatusBarCommand()}) {
    Bind(wxEVT_MENU, &CMainFrame::onBarToggle, this, id);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::onBarToggleUpdate, this, id);
  }
  Bind(wxEVT_MENU, &CMainFrame::onOptions, this, kvid::kOptions);
  Bind(wxEVT_MENU, &CMainFrame::onFont, this, kvid::kFormatFont);
  Bind(wxEVT_MENU, &CMainFrame::onReplacePlayer, this, kvid::kReplacePlayer);
  Bind(wxEVT_CHOICE, &CMainFrame::onDocSelected, this, kvid::kDocSelectCombo);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::onClose, this);
  Bind(wxEVT_IDLE, &CMainFrame::onIdleIndicators, this);
  // Menu events of popups reach the frame too: the toolkit hands what their window leaves to its
  // top-level window.
  Bind(wxEVT_MENU_HIGHLIGHT, &CMainFrame::onMenuHighlight, this);
  Bind(wxEVT_MENU_CLOSE, &CMainFrame::onMenuClose, this);
  windowStack_ = std::make_unique<CWindowStack>(this);
  // Document tabs show only while at least one live MDI child exists; this is checked again on
  // every idle pass.
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    event.Skip();
    bool windows = false;
    if (wxWindow* area = GetClientWindow())
      for (wxWindow* w : area->GetChildren())
        windows = windows || (dynamic_cast<wxMDIChildFrame*>(w) && !w->IsBeingDeleted());
    ShowDocumentTabs(GetClientWindow(), windows);
  });
  for (int id : {kvid::kPaneText, kvid::kPaneCursor})
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(true); }, id);
  // The sliders are usable only while a mission view is active, since that view is the only
  // receiver of their values.
  for (int id : {kvid::kLevelSlider, kvid::kLayerSlider})
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(GetActiveMapView() != nullptr); },
         id);
}

// The app is told first; the gauge and the docking manager are taken down before the frame goes;
// menus retired since the last idle pass are freed here.
CMainFrame::~CMainFrame() {
  if (app_ != nullptr) app_->FrameDestroyed(this);
  EndProgress();
  aui_.UnInit();
  for (wxMenu* menu : retired_) delete menu;
}

// Each step depends on the ones before it: the splash needs the Editor database, and the image
// lists need the palettes. Any failure returns false, and no bars are built.
bool CMainFrame::OnCreate() {
  if (wxMenuBar* menu = kvres::LoadMenuBar(kvid::kMainFrame)) SetMenuBar(menu);
  fileMenu_ = kvid::kMainFrame;
  SetAcceleratorTable(kvres::Accelerators(kvid::kMainFrame));
  SetIcon(kvres::Icon(kvid::kMainFrame));
  if (!app_->OpenEditorDB()) return false;
  // The splash, when the Editor database holds its picture.
  excGuardQuiet([&] {
    RdbData record = rdbGetBmp(app_->DbEditor(), "SPLASH", RDB_LOAD_COPY, 1);
    // The record's bytes are copied into a buffer owned by the DibPtr that the splash window takes
    // over.
    DibPtr picture(static_cast<Dib*>(memAlloc(record.size())));
    std::memcpy(picture.get(), record.data(), record.size());
    CSplashWindow::EnableSplash(true);
    CSplashWindow::ShowSplash(this, std::move(picture));
    return 0;
  });
  if (!app_->OpenMediaDBs()) return false;
  if (!app_->CreatePalettes()) {
    ReportError({kMsgPalette, 0, 0, nullptr, 0});
    return false;
  }
  // The status bar has to exist before SetIdlePanes lays out its fields.
  CreateStatusBar(1);
  SetIdlePanes();
  if (!app_->CreateImageLists()) {
    // The splash is hidden first so it cannot cover the error box.
    CSplashWindow::HideSplash();
    wxMessageBox(kvres::Text(kNoImages), kvres::Text(kErrorCaption), wxOK | wxICON_ERROR, nullptr);
    return false;
  }
  buildBars();
  return true;
}

void CMainFrame::buildBars() {
  // Large bar pictures are used from 120 DPI up.
  const bool large = GetDPI().x >= 120;
  aui_.SetManagedWindow(this);
  toolBar_ = CreateMainToolBar(this, large);
  docSelect_ = new CDocSelectBar(this, large);
  levelBar_ = new CLevelBar(this, large);
  treeBar_ = new CTreeBar(this);
  // The docking manager handles the frame's mouse and size first (and keeps an MDI frame's size
  // to itself); these look on and let it go on.
  aui_.Bind(wxEVT_LEFT_DOWN, &CMainFrame::onSashDown, this);
  aui_.Bind(wxEVT_LEFT_UP, &CMainFrame::onSashUp, this);
  aui_.Bind(wxEVT_SIZE, &CMainFrame::onFrameSize, this);
  for (wxWindow* bar : {static_cast<wxWindow*>(toolBar_), static_cast<wxWindow*>(docSelect_),
                        static_cast<wxWindow*>(levelBar_)})
    bar->Bind(wxEVT_CONTEXT_MENU, &CMainFrame::onContextMenu, this);
  GetStatusBar()->Bind(wxEVT_CONTEXT_MENU, &CMainFrame::onContextMenu, this);

  // The toolbars dock at the top, the tree bar on the left, the level bar on the right.
  aui_.AddPane(toolBar_, wxAuiPaneInfo().Name(paneName(kvid::kMainToolBar)).ToolbarPane().Top()
                             .Row(0).Position(0).Gripper().LeftDockable(false)
                             .RightDockable(false).BottomDockable(false));
  aui_.AddPane(docSelect_, wxAuiPaneInfo().Name(paneName(kvid::kDocSelectBar)).ToolbarPane()
                               .Top().Row(0).Position(1).Gripper().LeftDockable(false)
                               .RightDockable(false).BottomDockable(false));
  // The tree bar starts at the configured width; applyTreeBarWidth later keeps it there.
  aui_.AddPane(treeBar_, wxAuiPaneInfo().Name(paneName(kvid::kTreeBar)).Left().Layer(1)
                             .BestSize(app_->Config().TreeBarWidth, -1).MinSize(60, 100)
                             .CaptionVisible(false).CloseButton(false).Gripper(false)
                             .TopDockable(false).BottomDockable(false).RightDockable(false));
  aui_.AddPane(levelBar_, wxAuiPaneInfo().Name(paneName(kvid::kLevelBar)).Right().Layer(1)
                              .CaptionVisible(false).CloseButton(false).Fixed()
                              .TopDockable(false).BottomDockable(false).LeftDockable(false)
                              .Floatable(false));
  // The MDI client area fills the centre; Update applies all the panes at once.
  aui_.AddPane(GetClientWindow(), wxAuiPaneInfo().Name("documents").CenterPane());
  aui_.Update();
}

bool CMainFrame::TryBefore(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  // The frame's own posted messages are handled by the frame alone and are not offered to the
  // active child first.
  if ((type == KV_SELECTTOOL || type == KV_PROJECTCHANGED) && TryHereOnly(event)) return true;
  // Menu commands and UI updates with tree ids go to the tree before the document routing of the
  // base class.
  if ((type == wxEVT_MENU || type == wxEVT_UPDATE_UI) && routeToTree(event)) return true;
  return wxDocMDIParentFrame::TryBefore(event);
}

// Commands are offered to the workspace tree first: to the tree whose context menu is up, else
// to the one shown in the tree bar.
bool CMainFrame::routeToTree(wxEvent& event) {
  // Only ids the tree control reports as its own are routed here, and only once a tree bar exists.
  if (treeBar_ == nullptr || !CWorkspaceTreeCtrl::IsTreeCommand(event.GetId())) return false;
  CWorkspaceTreeCtrl* tree = popupTree_ != nullptr ? popupTree_ : treeBar_->Tree();
  CWorkspaceTree* model = tree ? tree->Model() : nullptr;
  if (model == nullptr) return false;
  const int id = event.GetId();
  if (event.GetEventType() == wxEVT_UPDATE_UI) {
    auto& update = static_cast<wxUpdateUIEvent&>(event);
    // Enabled only when the tree shell is not waiting on this command and the model accepts it for
    // its context item.
    update.Enable(!treeBar_->Shell()->Waits(id) && model->Update(id, model->ContextItem()));
    return true;
  }
  // The event counts as handled even when the model does nothing with it, so it never reaches the
  // documents.
  RunGuarded([&] { model->Execute(id, model->ContextItem()); });
  return true;
}

CWorkspaceTree* CMainFrame::treeModel() const { return treeBar_ ? treeBar_->Model() : nullptr; }

// ---- Sliders ----

int CMainFrame::GetLevel() { return levelBar_ ? levelBar_->LevelSlider()->GetValue() : 0; }

// With no level bar, both the level and the layer read as 0.
int CMainFrame::GetLayer() { return levelBar_ ? levelBar_->LayerSlider()->GetValue() : 0; }

// A value the program gives a slider. The toolkit moves the thumb only when it next lays the
// window out, after the redraw it asked for; anything that paints the window at once before that
// (the status bar showing the new text, the map view redrawing for the new level) would draw the
// thumb where it was and spend the redraw, and the slider would show the old value until the
// pointer passed over it. So the window is laid out at once.
static void setSlider(wxSlider* slider, int value) {
  slider->SetValue(value);
  LayOutNow(slider);
}

void CMainFrame::SetLevel(int value, bool notify) {
  // The value is refused when it is not accepted together with the current layer.
  // ShowCursorPos(-2, -2) reprints the stored cursor position with the new level.
  if (!levelBar_ || !LevelAccepted(limits_, value, GetLayer())) return;
  setSlider(levelBar_->LevelSlider(), value);
  if (notify) notifyView(KV_LEVELCHANGED, GetLevel());
  ShowCursorPos(-2, -2);
}

void CMainFrame::SetLayer(int value, bool notify) {
  // As with SetLevel, a layer not accepted together with the current level leaves the slider
  // alone.
  if (!levelBar_ || !LayerAccepted(value, GetLevel())) return;
  setSlider(levelBar_->LayerSlider(), value);
  if (notify) notifyView(KV_LAYERCHANGED, GetLayer());
  ShowLayer(GetLayer());
}

// The keyboard to the view's map window: its frame would hand it on to another control (the
// workspace tree), whose arrow keys then walk the tree instead of scrolling the map.
static void focusMapView(wxView* view) {
  // Prefers the mission view's map window; for other views it falls back to the view's frame.
  auto* mission = dynamic_cast<CMissionView*>(view);
  wxWindow* w = mission != nullptr && mission->Window() != nullptr ? mission->Window()
                : view != nullptr                                ? view->GetFrame()
                                                                 : nullptr;
  if (w != nullptr) w->SetFocus();
}

// The slider's value (read back from it) to the active mission view, which then has the focus.
void CMainFrame::notifyView(const wxEventTypeTag<KvMessage>& type, int value) {
  KvMessage message(type, 0, value);
  // Without an active mission view the value goes nowhere and focus is not moved.
  if (!SendToMapView(message)) return;
  // Later, not from inside the toolkit's own activation and focus handling (a mission's frame
  // coming to the front), where a focus change breaks it.
  CallAfter([this] { focusMapView(GetActiveMapView()); });
}

void CMainFrame::ClampSliders() {
  // Brings each slider back inside limits_: with levelMax 3 a level of 5 becomes 3, and the view
  // is told. SetLevel and SetLayer can still refuse the value.
  if (GetLevel() > limits_.levelMax) SetLevel(limits_.levelMax, true);
  else if (GetLevel() < limits_.levelMin) SetLevel(limits_.levelMin, true);
  if (GetLayer() > limits_.layerMax) SetLayer(limits_.layerMax, true);
  else if (GetLayer() < limits_.layerMin) SetLayer(limits_.layerMin, true);
}

void CMainFrame::ApplyTool(const ObjRecord& record) {
  // The limits come from the tool record's class and kind and are applied before the view gets the
  // tool, so the view never sees a level outside them.
  ToolSliderLimits(record.ClassCode(), record.Get(OBJ_TOOL_KIND), &limits_);
  ClampSliders();
  KvMessage message(KV_SETTOOL);
  // The message carries only a pointer; this works because SendToMapView handles it before
  // returning.
  message.SetPointer(&record);
  SendToMapView(message);
}

void CMainFrame::ResetTool() {
  if (treeBar_) treeBar_->ShowLogo();
  // With no tool chosen, the sliders get their full range back.
  limits_ = FullSliderLimits();
  ClampSliders();
}

void CMainFrame::onSelectTool(KvMessage& event) {
  // The record is the copy stored by SelectTool; the result is set even when no copy came with the
  // event.
  if (const ObjRecord* record = event.Copy<ObjRecord>()) ApplyTool(*record);
  event.SetResult(1);
}

void CMainFrame::SelectTool(const ObjRecord& record) {
  // Posted: the event keeps its own copy of the template's record, whatever its sender does
  // with the record before the post is handled.
  KvMessage message(KV_SELECTTOOL);
  message.SetCopy(record);
  // A clone is queued, and the toolkit then owns it; the local message goes out of scope.
  wxQueueEvent(this, message.Clone());
}

void CMainFrame::ProjectChanged(int kind) { wxQueueEvent(this, new KvMessage(KV_PROJECTCHANGED, 0, kind)); }

void CMainFrame::onProjectChanged(KvMessage& event) {
  IWsProject* project = app_->Project();
  // Kind 1 rebuilds a workspace's tree and kind 35 refills an AI database's tree, each only when
  // the open project is of that type; any other kind is ignored.
  if (event.L() == 1) {
    if (auto* workspace = dynamic_cast<CWorkspaceDoc*>(project)) workspace->RebuildTree();
  } else if (event.L() == 35) {
    if (auto* db = dynamic_cast<CAiDBDoc*>(project)) db->FillTree();
  }
}

void CMainFrame::onSliderScrolled(wxCommandEvent&) {
  // A slider moved by the user does nothing without a mission view.
  wxView* view = GetActiveMapView();
  if (view == nullptr) return;
  ClampSliders();
  // Level and layer together may not pass 5: level 3 with layer 4 sets the layer to 2.
  if (GetLevel() + GetLayer() > 5) SetLayer(5 - GetLevel(), true);
  KvMessage level(KV_LEVELCHANGED, 0, GetLevel());
  SendToMapView(level);
  ShowCursorPos(-2, -2);
  KvMessage layer(KV_LAYERCHANGED, 0, GetLayer());
  SendToMapView(layer);
  ShowLayer(GetLayer());
  focusMapView(view);
}

// ---- Status panes ----

void CMainFrame::setPanes(int kind, const std::vector<int>& ids, const std::vector<int>& widths) {
  // paneSet_ lets RestorePanes rebuild this set later, and paneIds_ maps each pane id to its field
  // index. A width of -1 stretches that field.
  paneSet_ = kind;
  paneIds_ = ids;
  wxStatusBar* bar = GetStatusBar();
  if (bar == nullptr) return;
  bar->SetFieldsCount(static_cast<int>(widths.size()), widths.data());
  for (size_t i = 0; i < widths.size(); ++i) bar->SetStatusText(wxString(), static_cast<int>(i));
  // Every field is cleared, and field 0 then gets the idle text.
  bar->SetStatusText(kvres::Text(kIdleText), 0);
}

namespace {

// The string holding a command's texts: its own number for the editor's commands, which lie above
// the toolkit's ids; the commands with names of their own have theirs.
int commandText(int id) {
  // Ids above wxID_HIGHEST are their own string numbers; toolkit ids without a name of their own
  // give 0, which skips the resource lookup.
  if (id == kvid::FileNew()) return kvid::kFileNewText;
  if (id == kvid::FileOpen()) return kvid::kFileOpenText;
  if (id == wxID_SAVE) return kvid::kSaveText;
  return id > wxID_HIGHEST ? id : 0;
}

}  // namespace

wxString CMainFrame::MenuPrompt(const wxMenu* menu, int id) {
  // These ids stand for no command, so nothing is shown for them.
  if (id == wxID_SEPARATOR || id == wxID_NONE || id == wxID_ANY) return wxString();
  // A recent file shows where it is: the menu names it without its folder.
  if (id >= wxID_FILE1 && id <= wxID_FILE9) {
    CMainFrame* frame = MainFrame();
    wxDocManager* manager = frame != nullptr ? frame->GetDocumentManager() : nullptr;
    wxFileHistory* history = manager != nullptr ? manager->GetFileHistory() : nullptr;
    // wxID_FILE1 is entry 0; an entry past the end of the history falls through to the other
    // sources.
    const size_t n = static_cast<size_t>(id - wxID_FILE1);
    if (history != nullptr && n < history->GetCount()) return history->GetHistoryFile(n);
  }
  // The resource prompt comes before the item's help text, and an empty prompt falls back to that
  // help.
  if (const int text = commandText(id); text != 0) {
    const wxString prompt = kvres::Prompt(text);
    if (!prompt.empty()) return prompt;
  }
  const wxMenuItem* item = menu != nullptr ? menu->FindItem(id) : nullptr;
  if (item == nullptr || item->IsSeparator() || item->IsSubMenu()) return wxString();
  return item->GetHelp();
}

void CMainFrame::onMenuHighlight(wxMenuEvent& event) {
  wxStatusBar* bar = GetStatusBar();
  // The progress display owns the panes while it runs.
  if (bar == nullptr || progress_ != nullptr) return;
  const wxMenu* menu = event.GetMenu();
  // A highlight that does not name its menu is looked up in the menu bar.
  if (menu == nullptr && GetMenuBar() != nullptr) {
    wxMenu* found = nullptr;
    GetMenuBar()->FindItem(event.GetMenuId(), &found);
    menu = found;
  }
  bar->SetStatusText(MenuPrompt(menu, event.GetMenuId()), 0);
}

void CMainFrame::onMenuClose(wxMenuEvent&) {
  wxStatusBar* bar = GetStatusBar();
  if (bar == nullptr || progress_ != nullptr) return;
  bar->SetStatusText(kvres::Text(kIdleText), 0);
}

// One stretched field that holds only the idle text or a prompt.
void CMainFrame::SetIdlePanes() { setPanes(kIdlePanes, {0}, {-1}); }

void CMainFrame::SetMapPanes() {
  setPanes(kMapPanes, {0, kvid::kPaneLayer, kvid::kPaneCursor}, {-1, kLayerWidth, kCursorWidth});
  ShowLayer(GetLayer());
  ShowCursorPos(-2, -2);
}

void CMainFrame::SetTextPanes() {
  // Then the caps-lock, num-lock and scroll-lock indicators.
  setPanes(kTextPanes, {0, kvid::kPaneText, -1, -2, -3}, {-1, kTextPosWidth, 40, 40, 40});
}

void CMainFrame::SetSelectPanes() {
  setPanes(kSelectPanes, {0, kvid::kPaneInfo, kvid::kPaneSelBox, kvid::kPaneLayer, kvid::kPaneCursor},
           {-1, kInfoWidth, kSelBoxWidth, kLayerWidth, kCursorWidth});
  ShowLayer(GetLayer());
  ShowCursorPos(-2, -2);
  // The selection box field starts empty until ShowSelBox fills it.
  writePane(kvid::kPaneSelBox, wxString());
}

void CMainFrame::RestorePanes() {
  // Used after a progress display, whose two fields replace whatever set was showing.
  switch (paneSet_) {
    case kIdlePanes: SetIdlePanes(); break;
    case kMapPanes: SetMapPanes(); break;
    case kTextPanes: SetTextPanes(); break;
    case kSelectPanes: SetSelectPanes(); break;
    default: break;
  }
}

// -1 when the current set has no such pane, so writePane then does nothing, for example ShowLayer
// while the idle panes show.
int CMainFrame::PaneIndex(int id) const {
  for (size_t i = 0; i < paneIds_.size(); ++i)
    if (paneIds_[i] == id) return static_cast<int>(i);
  return -1;
}

void CMainFrame::writePane(int id, const wxString& text) {
  const int i = PaneIndex(id);
  if (i >= 0 && GetStatusBar() && i < GetStatusBar()->GetFieldsCount())
    GetStatusBar()->SetStatusText(text, i);
}

void CMainFrame::ShowCursorPos(int x, int y) {
  // -1 and -2 are not stored as coordinates: (-1, -1) shows the no-cursor text, and (-2, -2)
  // reprints the stored position. A mixed call such as (5, -2) stores x = 5 and keeps y.
  if (x != -1 && x != -2) cursorX_ = x;
  if (y != -1 && y != -2) cursorY_ = y;
  if (x == -1 && y == -1) writePane(kvid::kPaneCursor, kvres::Text(kNoCursor));
  else writePane(kvid::kPaneCursor, kvres::Format(kCursorFormat, cursorX_, cursorY_, GetLevel()));
}

// The level argument is ignored; the pane always shows the slider's level.
void CMainFrame::CursorPos(int x, int y, int /*level*/) { ShowCursorPos(x, y); }

int CMainFrame::LevelOnlyButton() {
  return levelBar_ != nullptr && levelBar_->IsChecked(kvid::kLevelOnly) ? 1 : 0;
}

void CMainFrame::ShowLayer(int value) { writePane(kvid::kPaneLayer, kvres::Format(kLayerFormat, value)); }

void CMainFrame::ShowSelBox(const SelBoxCorners& box) {
  if (paneSet_ != kSelectPanes) SetSelectPanes();
  // The corners are put in order: (10, 4) to (2, 8) gives left 2, top 4, width 8, height 4. The
  // level span is level1 - level0 and keeps its sign.
  const int left = std::min(box.x0, box.x1), top = std::min(box.y0, box.y1);
  const int width = std::abs(box.x1 - box.x0), height = std::abs(box.y1 - box.y0);
  writePane(kvid::kPaneSelBox, kvres::Format(kSelBoxFormat, left, top, box.level0, width, height,
                                             box.level1 - box.level0));
}

void CMainFrame::ShowInfo(const std::string& text) {
  writePane(kvid::kPaneInfo, wxString::FromUTF8(text));
}

void CMainFrame::ShowTextPos(int line, int column) {
  writePane(kvid::kPaneText, kvres::Format(kTextPosFormat, line, column));
}

void CMainFrame::onIdleIndicators(wxIdleEvent& event) {
  event.Skip();
  // Menus replaced by setFileMenu are freed here, after the menu handling that replaced them has
  // returned.
  for (wxMenu* menu : retired_) delete menu;
  retired_.clear();
  // The title is checked on every idle pass; UpdateTitle sets it only when it changes.
  UpdateTitle();
  if (paneSet_ != kTextPanes || GetStatusBar() == nullptr) return;
  const struct {
    int id;
    wxKeyCode key;
    const char* text;
  } keys[] = {{-1, WXK_CAPITAL, "CAP"}, {-2, WXK_NUMLOCK, "NUM"}, {-3, WXK_SCROLL, "SCRL"}};
  for (const auto& k : keys) {
    bool on = false;
    {
      // Silences toolkit errors where a key's state cannot be read; the key then counts as off.
      wxLogNull quiet;
      on = wxGetKeyState(k.key);
    }
    writePane(k.id, on ? wxString(k.text) : wxString());
  }
}

// ---- Progress ----

void CMainFrame::BeginProgress(const wxString& text, int range, int step, unsigned intervalMs,
                               bool restorePanes) {
  // Any previous gauge goes first. Two fields follow: the text plus 8 pixels, and the gauge.
  // paneIds_ {0, 0} makes every named pane miss, so writePane leaves the gauge's fields alone.
  EndProgress();
  wxStatusBar* bar = GetStatusBar();
  if (bar == nullptr) return;
  stepMs_ = intervalMs;
  restorePanes_ = restorePanes;
  lastStep_ = ClockGet().Milliseconds();
  const int widths[] = {bar->GetTextExtent(text).GetWidth() + 8, kProgressWidth};
  paneIds_ = {0, 0};
  bar->SetFieldsCount(2, widths);
  bar->SetStatusText(text, 0);
  bar->SetStatusText(wxString(), 1);
  wxRect rect;
  bar->GetFieldRect(1, rect);
  rect.Deflate(2);
  // The range travels as a 16-bit value.
  progress_ = new wxGauge(bar, 1, range & 0xFFFF, rect.GetPosition(), rect.GetSize());
  // The step per call is kept in the gauge's client data.
  progress_->SetClientData(reinterpret_cast<void*>(static_cast<intptr_t>(step)));
}

void CMainFrame::BeginProgress(const std::string& text, int range, int step, uint32_t intervalMs,
                               bool restorePanes) {
  BeginProgress(wxString::FromUTF8(text), range, step, intervalMs, restorePanes);
}

void CMainFrame::StepProgress() {
  if (progress_ == nullptr) return;
  const uint32_t entered = ClockGet().Milliseconds();
  // Pending windows repaint; no input is taken meanwhile.
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
  // Unsigned subtraction keeps the difference right across a wrap of the millisecond clock.
  const uint32_t passed = entered - lastStep_;
  // Steps are spread to at least the interval apart: with 100 ms set and 30 ms passed, it sleeps
  // 70 ms.
  if (passed < stepMs_) wxMilliSleep(stepMs_ - passed);
  lastStep_ = entered;
  const int step = static_cast<int>(reinterpret_cast<intptr_t>(progress_->GetClientData()));
  // The value stops at the range and does not wrap.
  progress_->SetValue(std::min(progress_->GetRange(), progress_->GetValue() + step));
}

void CMainFrame::EndProgress() {
  if (progress_ == nullptr) return;
  progress_->Destroy();
  progress_ = nullptr;
  // Without restorePanes the two progress fields remain, and field 0 gets the idle text.
  if (restorePanes_) RestorePanes();
  if (GetStatusBar()) GetStatusBar()->SetStatusText(kvres::Text(kIdleText), 0);
}

// ---- Documents and menus ----

std::string CMainFrame::CurrentPath() const {
  CWorkspaceTree* model = treeModel();
  return model ? model->CurrentPath() : std::string();
}

void CMainFrame::SetCurrentPath(const std::string& path) {
  if (CWorkspaceTree* model = treeModel()) model->SetCurrentPath(path.c_str(), false);
}

wxDocument* CMainFrame::GetActiveMapDoc() const {
  // The active mission is the open mission document whose file name equals the tree's current
  // path, not the active MDI child; an empty path gives none.
  wxDocTemplate* missions = app_ ? app_->MapTemplate() : nullptr;
  const std::string current = CurrentPath();
  if (missions == nullptr || current.empty() || GetDocumentManager() == nullptr) return nullptr;
  for (wxDocument* doc : GetDocumentManager()->GetDocumentsVector()) {
    if (doc->GetDocumentTemplate() == missions && doc->GetFilename().utf8_string() == current)
      return doc;
  }
  return nullptr;
}

wxView* CMainFrame::GetActiveMapView() const {
  wxDocument* doc = GetActiveMapDoc();
  return doc ? doc->GetFirstView() : nullptr;
}

wxView* CMainFrame::ActiveViewOrIdle() {
  wxView* view = GetActiveMapView();
  // Without a mission view, the map panes go back to the idle set.
  if (view == nullptr) SetIdlePanes();
  return view;
}

bool CMainFrame::SendToMapView(KvMessage& message) {
  wxView* view = GetActiveMapView();
  if (view == nullptr) return false;
  // Sent at once under a guard; true only means a view existed, not that it handled the message.
  RunGuarded([&] { view->ProcessEvent(message); });
  return true;
}

void CMainFrame::AddDocMenu(int id) {
  wxMenuBar* bar = GetMenuBar();
  if (bar == nullptr) return;
  int window = -1;
  // Document menus go just before the Window menu; without one, nothing is added.
  for (size_t i = 0; i < bar->GetMenuCount(); ++i)
    if (bar->GetMenuLabel(i) == kWindowMenu) window = static_cast<int>(i);
  if (window < 0) return;
  wxString caption;
  wxMenu* popup = kvres::LoadPopup(id, &caption);
  if (popup == nullptr) return;
  // A menu with the same caption is already present, so the new popup is dropped.
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
    if (bar->GetMenuLabel(i) == caption) {
      delete popup;
      return;
    }
  }
  bar->Insert(static_cast<size_t>(window), popup, caption);
  bar->Refresh();
}

void CMainFrame::RemoveDocMenu(int id) {
  wxMenuBar* bar = GetMenuBar();
  if (bar == nullptr) return;
  wxString caption;
  // The popup is loaded only to learn its caption; the first menu with that caption is removed and
  // freed.
  delete kvres::LoadPopup(id, &caption);
  if (caption.empty()) return;
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
    if (bar->GetMenuLabel(i) == caption) {
      delete bar->Remove(i);
      bar->Refresh();
      return;
    }
  }
}

void CMainFrame::setFileMenu(int kind) {
  wxMenuBar* bar = GetMenuBar();
  // Only the first menu of the bar is swapped, and only when the kind changes.
  if (kind == fileMenu_ || bar == nullptr || bar->GetMenuCount() == 0) return;
  wxString caption;
  wxMenu* menu = nullptr;
  if (kind == kvid::kMainFrame) {
    // For the main frame, its file menu is the first menu of a freshly loaded menu bar, which is
    // freed after the menu is taken out.
    std::unique_ptr<wxMenuBar> own(kvres::LoadMenuBar(kind));
    if (own && own->GetMenuCount() > 0) {
      caption = own->GetMenuLabel(0);
      menu = own->Remove(0);
    }
  } else {
    menu = kvres::LoadPopup(kind, &caption);
  }
  if (menu == nullptr) return;
  wxFileHistory* history = GetDocumentManager() ? GetDocumentManager()->GetFileHistory() : nullptr;
  wxMenu* old = bar->GetMenu(0);
  // The recent-files list moves to the new menu when it was shown in the old one.
  const bool listed = history != nullptr && history->GetMenus().Member(old);
  if (listed) history->RemoveMenu(old);
  bar->Replace(0, menu, caption);
  // The old menu may still be handling the command that caused this swap, so it is freed at the
  // next idle pass instead of here.
  retired_.push_back(old);
  if (listed) {
    history->UseMenu(menu);
    history->AddFilesToMenu(menu);
  }
  fileMenu_ = kind;
}

void CMainFrame::ShowDocMenus(int kind, const std::vector<int>& menus) {
  setFileMenu(kind);
  SetAcceleratorTable(kvres::Accelerators(kind));
  // Document menus this window does not use are removed before its own menus are added.
  for (int id : kvid::kDocMenus)
    if (std::find(menus.begin(), menus.end(), id) == menus.end()) RemoveDocMenu(id);
  for (int id : menus) AddDocMenu(id);
  UpdateTitle();
}

void CMainFrame::HideDocMenus(const std::vector<int>& menus) {
  for (int id : menus) RemoveDocMenu(id);
  setFileMenu(kvid::kMainFrame);
  SetAcceleratorTable(kvres::Accelerators(kvid::kMainFrame));
  UpdateTitle();
}

void CMainFrame::SyncDocMenus() {
  // A window gone from the document area: the area is laid out before anything paints it.
  LayOutNow(this);
  wxMDIChildFrame* child = GetActiveChild();
  // A window being deleted counts as none, so the frame's own menus come back.
  if (child != nullptr && child->IsBeingDeleted()) child = nullptr;
  if (auto* window = dynamic_cast<IDocWindowMenus*>(child)) {
    ShowDocMenus(window->MenuKind(), window->DocMenus());
    return;
  }
  ShowDocMenus(kvid::kMainFrame, {});
  // Also puts the status bar back to the idle panes when no mission is current.
  ActiveViewOrIdle();
}

void CMainFrame::UpdateTitle() {
  wxString title = "KvEdit";
  wxMDIChildFrame* child = GetActiveChild();
  // The title names the active child's document, trimmed, and stays "KvEdit" when there is none.
  auto* frame = child != nullptr && !child->IsBeingDeleted()
                    ? dynamic_cast<wxDocMDIChildFrame*>(child) : nullptr;
  if (frame != nullptr && frame->GetDocument() != nullptr) {
    wxString name = frame->GetDocument()->GetTitle();
    name.Trim();
    if (!name.empty()) title += " - " + name;
  }
  if (GetTitle() != title) SetTitle(title);
}

void CMainFrame::SendTick(int count) {
  // Ticks go only while the frame is active, and to the active child's view, which is not
  // necessarily a mission view.
  if (!IsActive()) return;
  auto* child = dynamic_cast<wxDocMDIChildFrame*>(GetActiveChild());
  wxView* view = child ? child->GetView() : nullptr;
  if (view == nullptr) return;
  KvMessage tick(KV_TICK, count, 0);
  RunGuarded([&] { view->ProcessEvent(tick); });
}

// ---- Bars ----

bool CMainFrame::IsBarShown(int id) const {
  // The status bar is checked directly; the other bars through their docking panes.
  if (id == kvid::StatusBarCommand()) return GetStatusBar() && GetStatusBar()->IsShown();
  wxAuiPaneInfo& pane = const_cast<wxAuiManager&>(aui_).GetPane(paneName(id));
  return pane.IsOk() && pane.IsShown();
}

void CMainFrame::ShowBar(int id, bool show) {
  if (id == kvid::StatusBarCommand()) {
    if (GetStatusBar() == nullptr) return;
    GetStatusBar()->Show(show);
    // The frame lays itself out again so the client area takes or gives up the bar's room.
    SendSizeEvent();
    return;
  }
  wxAuiPaneInfo& pane = aui_.GetPane(paneName(id));
  if (!pane.IsOk()) return;
  pane.Show(show);
  aui_.Update();
}

void CMainFrame::onBarToggle(wxCommandEvent& event) {
  ShowBar(event.GetId(), !IsBarShown(event.GetId()));
}

void CMainFrame::onBarToggleUpdate(wxUpdateUIEvent& event) {
  event.Check(IsBarShown(event.GetId()));
}

void CMainFrame::onContextMenu(wxContextMenuEvent& event) {
  std::unique_ptr<wxMenu> popup(kvres::LoadPopup(kvid::kBarsPopup));
  if (!popup) return;
  wxPoint at = event.GetPosition();
  // The default position, used when the menu comes from the keyboard, is kept as it is; any other
  // position is converted to client coordinates.
  at = at == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(at);
  PopupMenu(popup.get(), at);
}

void CMainFrame::onSashDown(wxMouseEvent& event) {
  event.Skip();
  // The width at the press, or -1 without a tree bar, so a release with no recorded press changes
  // nothing.
  widthAtPress_ = treeBar_ != nullptr ? treeBar_->GetSize().GetWidth() : -1;
}

// The docking manager has resized the bar by the time the call comes.
void CMainFrame::onSashUp(wxMouseEvent& event) {
  event.Skip();
  const int before = widthAtPress_;
  widthAtPress_ = -1;
  // Read after the docking manager's resize: only a changed width of a docked, shown bar is saved
  // to the configuration.
  CallAfter([this, before] {
    if (treeBar_ == nullptr || before < 0) return;
    const int width = treeBar_->GetSize().GetWidth();
    wxAuiPaneInfo& pane = aui_.GetPane(treeBar_);
    if (width != before && width > 0 && pane.IsOk() && pane.IsDocked() && pane.IsShown())
      app_->Config().TreeBarWidth = width;
  });
}

void CMainFrame::onFrameSize(wxSizeEvent& event) {
  event.Skip();
  // After the frame's size changes, the configured tree-bar width is put back once the docking
  // manager has laid things out.
  CallAfter([this] { applyTreeBarWidth(); });
}

void CMainFrame::applyTreeBarWidth() {
  if (treeBar_ == nullptr || app_ == nullptr) return;
  const int want = app_->Config().TreeBarWidth;
  wxAuiPaneInfo& pane = aui_.GetPane(treeBar_);
  if (want <= 0 || !pane.IsOk() || !pane.IsDocked() || !pane.IsShown()) return;
  // The dock's size is the bar's width and its borders; the perspective carries it.
  const wxString key = wxString::Format("dock_size(%d,%d,%d)=", pane.dock_direction,
                                        pane.dock_layer, pane.dock_row);
  // The dock size in the perspective is moved by the difference: wanting 200 with 180 present
  // turns dock_size 185 into 205. A second round corrects what the first left over, and it stops
  // early when the widths match or the entry cannot be found or read.
  for (int round = 0; round < 2; ++round) {
    const int have = treeBar_->GetSize().GetWidth();
    if (have == want) return;
    wxString perspective = aui_.SavePerspective();
    const int at = perspective.Find(key);
    if (at == wxNOT_FOUND) return;
    const size_t from = static_cast<size_t>(at) + key.size();
    size_t to = from;
    while (to < perspective.size() && wxIsdigit(perspective[to])) ++to;
    long size = 0;
    if (!perspective.Mid(from, to - from).ToLong(&size)) return;
    perspective.replace(from, to - from, wxString::Format("%ld", size + (want - have)));
    aui_.LoadPerspective(perspective, true);
  }
}

void CMainFrame::onOptions(wxCommandEvent&) {
  COptionsDlg dialog(this, app_->Config());
  dialog.toolBar = IsBarShown(kvid::kMainToolBar);
  dialog.treeBar = IsBarShown(kvid::kTreeBar);
  dialog.docSelect = IsBarShown(kvid::kDocSelectBar);
  dialog.levelBar = IsBarShown(kvid::kLevelBar);
  dialog.statusBar = IsBarShown(kvid::StatusBarCommand());
  // The boxes are filled before the dialog shows and read back after it: whoever ends it.
  dialog.TransferDataToWindow();
  if (dialog.ShowModal() != wxID_OK) return;
  dialog.TransferDataFromWindow();
  ShowBar(kvid::kMainToolBar, dialog.toolBar != 0);
  ShowBar(kvid::kTreeBar, dialog.treeBar != 0);
  ShowBar(kvid::kDocSelectBar, dialog.docSelect != 0);
  ShowBar(kvid::kLevelBar, dialog.levelBar != 0);
  ShowBar(kvid::StatusBarCommand(), dialog.statusBar != 0);
  // Of the dialog's configuration, only ReopenLast is copied back.
  app_->Config().ReopenLast = dialog.config.ReopenLast;
}

void CMainFrame::onReplacePlayer(wxCommandEvent&) { AskReplacePlayer(255, 0); }

void CMainFrame::onFont(wxCommandEvent&) {
  AppConfig& config = app_->Config();
  wxFontData data;
  data.SetInitialFont(TextFormatFont(config));
  // Effects are off in the dialog; only the face, size, bold and italic are kept.
  data.EnableEffects(false);
  wxFontDialog dialog(this, data);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxFont chosen = dialog.GetFontData().GetChosenFont();
  if (!chosen.IsOk()) return;
  SetTextFormatFont(config, chosen);
  // Every view of the script documents takes the format.
  wxDocTemplate* missions = app_->MapTemplate();
  for (wxDocument* doc : GetDocumentManager()->GetDocumentsVector()) {
    // Mission documents are skipped; every view of every other document gets the change notice.
    if (doc->GetDocumentTemplate() == missions) continue;
    for (wxView* view : doc->GetViewsVector()) {
      KvMessage changed(KV_FONTCHANGED);
      RunGuarded([&] { view->ProcessEvent(changed); });
    }
  }
}

void CMainFrame::onDocSelected(wxCommandEvent&) {
  if (treeBar_ && docSelect_) treeBar_->SelectDocument(docSelect_->GetSelectedPath());
}

void CMainFrame::onClose(wxCloseEvent& event) {
  // The layout is saved while all the windows still exist.
  SaveLayoutOnClose();
  // The documents close here, the newest first, before the toolkit's own walk finds them.
  if (auto* manager = dynamic_cast<CEditorDocManager*>(GetDocumentManager());
      manager != nullptr && !manager->CloseAll(!event.CanVeto())) {
    event.Veto();
    return;
  }
  event.Skip();
}

// ---- Messages ----

void CMainFrame::EraserOff() {
  if (levelBar_) levelBar_->SetCheck(kvid::kEraser, false);
}

void CMainFrame::ShowGridMode(int mode) {
  if (!levelBar_) return;
  // Mode 1 checks cells and mode 2 checks squares; any other mode leaves both unchecked.
  levelBar_->SetCheck(kvid::kGridCells, mode == 1);
  levelBar_->SetCheck(kvid::kGridSquares, mode == 2);
}

void CMainFrame::ShowFollow(int on) {
  if (levelBar_) levelBar_->SetCheck(kvid::kFollow, on != 0);
}

void CMainFrame::ShowLevelOnly(int on) {
  if (levelBar_) levelBar_->SetCheck(kvid::kLevelOnly, on != 0);
}

void CMainFrame::EnableLevelBar(int enable) {
  if (levelBar_) levelBar_->EnableBar(enable != 0);
}

void CMainFrame::AskReplacePlayer(int player, int side) {
  KvMessage message(KV_REPLACEPLAYER, player, side);
  SendToMapView(message);
}

void CMainFrame::DocSelAdd(const std::string& path) {
  if (docSelect_) docSelect_->AddDoc(path);
}

void CMainFrame::DocSelRemove(const std::string& path) {
  if (docSelect_) docSelect_->RemoveDoc(path);
}

void CMainFrame::DocSelSelect(const std::string& path) {
  if (docSelect_) docSelect_->SelectDoc(path);
}

void CMainFrame::PlacementDlg(CDescriptor* desc) {
  if (treeBar_) treeBar_->Shell()->PlacementDialog(desc);
}

void CMainFrame::PreviewObject(const PreviewRequest& request) {
  if (treeBar_) treeBar_->ShowPreview(&request);
}

void CMainFrame::ShowPreview(const PreviewRequest* request) {
  if (treeBar_) treeBar_->ShowPreview(request);
}

void CMainFrame::GotoPlayer(uint32_t sidePlayer) {
  KvMessage message(KV_GOTOPLAYER, 0, sidePlayer);
  SendToMapView(message);
}

void CMainFrame::RegionMode(IMission* doc) {
  KvMessage message(KV_REGIONMODE);
  message.SetPointer(doc);
  SendToMapView(message);
}

void CMainFrame::ChangeTextureSet(IMission* doc) {
  KvMessage message(KV_CHANGETEXTURESET);
  message.SetPointer(doc);
  SendToMapView(message);
}

void CMainFrame::DelStartPoint(uint32_t sidePlayer) {
  KvMessage message(KV_DELSTARTPOINT, 0, sidePlayer);
  SendToMapView(message);
}

// ---- Relays to the workspace tree: each in a guarded frame of its own ----

namespace {

template <class F>
void relay(CWorkspaceTree* model, F&& f) {
  // Without a tree model the notice is dropped; each relay runs under a guard of its own.
  if (model != nullptr) RunGuarded([&] { f(*model); });
}

}  // namespace

void CMainFrame::TreeAdd66(NamedList* list, IMissionDoc* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnAdd66(list, doc); });
}
void CMainFrame::TreeAdd67(NamedList* list, IMissionDoc* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnAdd67(list, doc); });
}
void CMainFrame::TreeAdd68(NamedList* list, IMissionDoc* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnAdd68(list, doc); });
}
void CMainFrame::TreeMediaAdd(const MediaItemRef& item, IMissionDoc* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnMediaAdd(item, doc); });
}
void CMainFrame::TreeMediaDel(const MediaItemRef& item, IMissionDoc* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnMediaDel(item, doc); });
}
void CMainFrame::TreeAiItem(const AiItemNote& note, IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnAiItem(note, doc); });
}
void CMainFrame::TreeAiDbItem(const AiItemNote& note, std::unique_ptr<PlrData>& object) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnAiDbItem(note, object); });
}
void CMainFrame::TreeSetPath(const char* path) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnSetPath(path); });
}
void CMainFrame::TreePlayerDel(uint32_t sidePlayer, IMission* doc) {
  // Only the low 16 bits of sidePlayer reach the tree.
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnPlayerDel(sidePlayer & 0xFFFF, doc); });
}
void CMainFrame::TreePlayerShow(int player, IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnPlayerShow(player, doc); });
}
void CMainFrame::TreePlayerChanged(IMission* doc, uint32_t value, uint32_t pair) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnPlayerChanged(doc, value, pair); });
}
void CMainFrame::TreeDocClosed(IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnDocClosed(doc); });
}
void CMainFrame::TreeRegionDel(void* region, IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnRegionDel(region, doc); });
}
void CMainFrame::TreeDocRenamed(IMission* doc, const std::string& newPath) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnDocRenamed(doc, newPath); });
}
void CMainFrame::TreeObjChanged(const TreeObjectRef& ref, IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) {
    t.OnObjChanged(ref.classCode, ref.code, ref.variant, ref.player, doc);
  });
}
void CMainFrame::TreeRebuild(IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnRebuild(doc); });
}
void CMainFrame::TreeAdd73(IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnAdd73(doc); });
}
void CMainFrame::TreePlayerAdd(uint32_t sidePlayer, bool select, IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnPlayerAdd(sidePlayer, select, doc); });
}
void CMainFrame::TreeAddFile(const std::string& path) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnAddFile(path); });
}
void CMainFrame::TreeRegionAdd(void* region, const std::string& name, bool select,
                               IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnRegionAdd(region, name, select, doc); });
}
void CMainFrame::TreeTextAdd(IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnTextAdd(doc); });
}
void CMainFrame::TreeRegionName(void* region, const std::string& name, IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnRegionName(region, name, doc); });
}
void CMainFrame::TreePalette(IMission* doc) {
  relay(treeModel(), [&](CWorkspaceTree& t) { t.OnPalette(doc); });
}

// ---- Windows of the tree's copies ----

void CMainFrame::ShowCopy(CWorkspaceTree* copy) {
  // In-place copies show inside the tree bar; other copies each get a floating pane.
  if (copy->IsInPlaceCopy()) {
    if (treeBar_) treeBar_->ShowInPlace(copy);
    return;
  }
  auto* bar = new CFloatTreeBar(this, copy);
  floats_.push_back(bar);
  // The counter gives each floating pane a unique name for the docking manager.
  static int serial = 0;
  aui_.AddPane(bar, wxAuiPaneInfo()
                        .Name(wxString::Format("treecopy%d", ++serial))
                        .Caption(wxString::FromUTF8(bar->Caption()))
                        .Float()
                        .FloatingPosition(ClientToScreen(wxPoint(10, 10)))
                        .FloatingSize(wxSize(190, 190))
                        .Dockable(false)
                        .CloseButton(true));
  // The pane caption follows the bar's caption whenever the bar reports a change.
  bar->Bind(KV_BARCAPTION, [this, bar](KvMessage&) {
    wxAuiPaneInfo& pane = aui_.GetPane(bar);
    if (!pane.IsOk()) return;
    pane.Caption(wxString::FromUTF8(bar->Caption()));
    aui_.Update();
  });
  aui_.Update();
}

void CMainFrame::CloseCopyWindow(CWorkspaceTree* copy) {
  if (copy->IsInPlaceCopy()) {
    if (treeBar_) treeBar_->CloseInPlace(copy);
    return;
  }
  for (auto it = floats_.begin(); it != floats_.end(); ++it) {
    CFloatTreeBar* bar = *it;
    if (bar->Copy() != copy) continue;
    // The loop returns at once after erasing, so the invalidated iterator is never used again.
    floats_.erase(it);
    bar->Tree()->Detach();
    aui_.DetachPane(bar);
    bar->Hide();
    aui_.Update();
    // The bar is hidden and detached now and destroyed later, outside the event that is closing
    // it.
    CallAfter([bar] { bar->Destroy(); });
    return;
  }
}

void CMainFrame::onPaneClose(wxAuiManagerEvent& event) {
  auto* bar = dynamic_cast<CFloatTreeBar*>(event.GetPane()->window);
  // Panes other than floating tree copies close the usual way.
  if (bar == nullptr) {
    event.Skip();
    return;
  }
  // The copy closes through its tree, which takes its bar down.
  event.Veto();
  CWorkspaceTree* copy = bar->Copy();
  if (copy && copy->SourceTree()) copy->SourceTree()->CloseCopy(copy);
}

void CMainFrame::SetStatusText(const std::string& text) {
  if (GetStatusBar() != nullptr) GetStatusBar()->SetStatusText(wxString::FromUTF8(text), 0);
}

void CMainFrame::SetPaletteEntries(const PaletteEntries& entries) {
  if (app_ != nullptr) app_->SetPaletteEntries(entries);
}
