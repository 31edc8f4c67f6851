// The main frame: its relays to the active mission view, status pane sets, progress gauge, the
// child frames' menus, the options dialog, the tree bar's width, the level bar and the
// document selector.
#include <gtest/gtest.h>

#include <wx/aui/aui.h>
#include <wx/checkbox.h>
#include <wx/fontdlg.h>
#include <wx/statusbr.h>
#include <wx/stockitem.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "editor/records/defobj.h"
#include "editor/records/objrecord.h"
#include "kvedit/bars.h"
#include "kvedit/canvas.h"
#include "kvedit/childframes.h"
#include "kvedit/ids.h"
#include "kvedit/messages.h"
#include "kvedit/resources.h"
#include "kvedit/treebar.h"
#include "kvedit/viewmenu.h"
#include "kvedit/wstreectrl.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/fakemission.h"
#include "tests/kvedit/support/keys.h"
#include "tests/kvedit/support/screen.h"

wxApp* GuiTestMakeApp() { return new kvedtest::EditorTestApp; }

namespace {

using kvedtest::App;
using kvedtest::EditorTest;
using kvedtest::FakeMissions;
using kvedtest::RecordingView;

constexpr char kMission[] = "/game/CUSTOM/reef.nvd";

class FrameTest : public kvedtest::MissionTest {
 protected:
  // An open mission that the workspace tree regards as current.
  RecordingView* CurrentMission() {
    missions = std::make_unique<FakeMissions>();
    RecordingView* view = missions->Open(kMission);
    Frame().SetCurrentPath(kMission);
    return view;
  }
};

// What the preview model of the tree bar was asked.
struct RecordingPreview : IPreviewModel {
  void Request(const PreviewRequest* r) override { requests.push_back(r); }
  void Logo() override { ++logos; }
  void Tick() override {}
  std::vector<const PreviewRequest*> requests;
  int logos = 0;
};

TEST_F(FrameTest, ASelectedToolWithoutACurrentMissionOnlyLimitsTheSliders) {
  Frame().ResetTool();
  Frame().SetLevel(2, true);
  ASSERT_EQ(Frame().GetLevel(), 2);
  missions = std::make_unique<FakeMissions>();
  RecordingView* view = missions->Open(kMission);  // open, but not the tree's current mission
  Frame().SelectTool(DefObjGetRecord(3006));       // crack tool: layer 1..1, level 0..0
  GuiPump(2);
  EXPECT_EQ(Frame().GetLevel(), 0);
  EXPECT_EQ(Frame().GetLayer(), 1);
  EXPECT_TRUE(view->got.empty());
}

TEST_F(FrameTest, MessagesReachTheActiveMissionViewAndThePreview) {
  RecordingView* view = CurrentMission();
  RecordingPreview preview;
  Frame().TreeBar()->SetPreviewModel(&preview);
  struct Case {
    const char* what;
    std::function<void()> send;
    const char* name;  // what the view gets; null: nothing
    int64_t w, l;
    int tool;
  } cases[] = {
      {"WM_SELECTTOOL",
       [&] {
         Frame().SelectTool(DefObjGetRecord(3002));
         GuiPump(2);
       },
       "WM_SETTOOL", 0, 0, 3002},
      {"WM_GOTOPLAYER", [&] { Frame().GotoPlayer(0x20003); }, "WM_GOTOPLAYER", 0, 0x20003, 0},
      {"WM_DELSTARTPOINT", [&] { Frame().DelStartPoint(0x10002); }, "WM_DELSTARTPOINT", 0,
       0x10002, 0},
      {"WM_ASKREPLACEPLAYER",
       [&] { Frame().AskReplacePlayer(3, 2); }, "WM_REPLACEPLAYER", 3, 2, 0},
      {"command 27019",
       [&] {
         wxCommandEvent c(wxEVT_MENU, kvid::kReplacePlayer);
         Frame().GetEventHandler()->ProcessEvent(c);
       },
       "WM_REPLACEPLAYER", 255, 0, 0},
      {"WM_SETLEVEL", [&] { Frame().SetLevel(3, true); }, "WM_LEVELCHANGED", 0, 3, 0},
      {"WM_SETLAYER", [&] { Frame().SetLayer(2, true); }, "WM_LAYERCHANGED", 0, 2, 0},
      {"WM_SHOWPREVIEW", [&] { Frame().ShowPreview(nullptr); }, nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->got.clear();
    c.send();
    if (c.name == nullptr) {
      EXPECT_TRUE(view->got.empty());
      continue;
    }
    ASSERT_EQ(view->got.size(), 1u);
    EXPECT_EQ(view->got[0].name, c.name);
    EXPECT_EQ(view->got[0].w, c.w);
    EXPECT_EQ(view->got[0].l, c.l);
    EXPECT_EQ(view->got[0].tool, c.tool);
  }
  ASSERT_EQ(preview.requests.size(), 1u);
  EXPECT_EQ(preview.requests[0], nullptr);
  Frame().ResetTool();  // the logo, and the preview model hears of it
  EXPECT_EQ(preview.logos, 1);
  Frame().TreeBar()->SetPreviewModel(nullptr);
}

TEST_F(FrameTest, APostedToolCarriesItsOwnCopy) {
  RecordingView* view = CurrentMission();
  {
    ObjRecord tool = DefObjGetRecord(3002);
    Frame().SelectTool(tool);
    tool = DefObjGetRecord(3005);  // the sender's record changes before the post is handled
  }
  GuiPump(3);
  ASSERT_EQ(view->got.size(), 1u);
  EXPECT_EQ(view->got[0].tool, 3002);
  EXPECT_EQ(Frame().Limits(), (SliderLimits{0, 0, 0, 5}));
}

TEST_F(FrameTest, PaneSetsHaveTheirFields) {
  struct Case {
    std::function<void()> set;
    int kind;
    std::vector<int> ids;
  } cases[] = {
      {[&] { Frame().SetIdlePanes(); }, 1, {0}},
      {[&] { Frame().SetMapPanes(); }, 2, {0, kvid::kPaneLayer, kvid::kPaneCursor}},
      {[&] { Frame().SetTextPanes(); }, 4, {0, kvid::kPaneText, -1, -2, -3}},
      {[&] { Frame().SetSelectPanes(); }, 5,
       {0, kvid::kPaneInfo, kvid::kPaneSelBox, kvid::kPaneLayer, kvid::kPaneCursor}},
  };
  wxStatusBar* bar = Frame().GetStatusBar();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    c.set();
    EXPECT_EQ(Frame().GetPaneSet(), c.kind);
    EXPECT_EQ(Frame().PaneIds(), c.ids);
    EXPECT_EQ(bar->GetFieldsCount(), static_cast<int>(c.ids.size()));
    EXPECT_EQ(bar->GetStatusText(0), "Ready");
  }
  // Pane set 5 carries the layer, the cursor and the selection box.
  Frame().ShowCursorPos(12, 7);
  Frame().ShowSelBox({10, 8, 1, 4, 2, 3});
  Frame().ShowInfo("Boat");
  EXPECT_EQ(bar->GetStatusText(Frame().PaneIndex(kvid::kPaneCursor)), "x 12  y 7  level 0");
  EXPECT_EQ(bar->GetStatusText(Frame().PaneIndex(kvid::kPaneSelBox)), "4, 2 level 1: 6 x 6, 2 levels");
  EXPECT_EQ(bar->GetStatusText(Frame().PaneIndex(kvid::kPaneLayer)), "Layer 0");
  EXPECT_EQ(bar->GetStatusText(Frame().PaneIndex(kvid::kPaneInfo)), "Boat");
  Frame().ShowCursorPos(-1, -1);
  EXPECT_EQ(bar->GetStatusText(Frame().PaneIndex(kvid::kPaneCursor)), "-");
  // The selection box switches to set 5 once.
  Frame().SetMapPanes();
  Frame().ShowSelBox({0, 0, 0, 1, 1, 0});
  EXPECT_EQ(Frame().GetPaneSet(), 5);
  GuiSnapshot(bar, "kvedit_status_select");
}

TEST_F(FrameTest, TheGaugeComesAndGoes) {
  Frame().SetMapPanes();
  Frame().BeginProgress(std::string("Generating"), 4, 1, 0, true);
  wxGauge* gauge = Frame().Progress();
  ASSERT_NE(gauge, nullptr);
  wxRect field;
  Frame().GetStatusBar()->GetFieldRect(1, field);
  EXPECT_TRUE(field.Contains(gauge->GetRect()));
  for (int i = 0; i < 3; ++i) Frame().StepProgress();
  EXPECT_EQ(gauge->GetValue(), 3);
  GuiSnapshot(Frame().GetStatusBar(), "kvedit_status_progress");
  Frame().EndProgress();
  EXPECT_EQ(Frame().Progress(), nullptr);
  EXPECT_EQ(Frame().GetPaneSet(), 2);
  EXPECT_EQ(Frame().GetStatusBar()->GetFieldsCount(), 3);
  Frame().StepProgress();  // nothing without a gauge
}

std::vector<std::string> menuLabels(wxMenuBar* bar) {
  std::vector<std::string> labels;
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) labels.push_back(bar->GetMenuLabel(i).utf8_string());
  return labels;
}

int keyCommand(wxWindow* from, int key) { return kvedtest::CtrlKeyCommand(from, key); }

bool fileMenuHas(CMainFrame& frame, int id) {
  return frame.GetMenuBar()->GetMenu(0)->FindItem(id) != nullptr;
}

TEST_F(FrameTest, ChildFramesPutTheirMenusBeforeWindow) {
  missions = std::make_unique<FakeMissions>();
  RecordingView* mapView = missions->Open(kMission);
  RecordingView* textView = missions->Open("/game/CUSTOM/arb.arb");
  auto* map = new CChildFrame(mapView->GetDocument(), mapView, &Frame(), "reef");
  auto* text = new CTxtChildFrame(textView->GetDocument(), textView, &Frame(), "arb");
  auto activate = [](wxWindow* w, bool on) {
    wxActivateEvent e(wxEVT_ACTIVATE, on);
    w->GetEventHandler()->ProcessEvent(e);
  };
  const std::vector<std::string> bare = {"&File", "&View", "&Window", "&Help"};
  EXPECT_FALSE(fileMenuHas(Frame(), wxID_SAVE));
  EXPECT_EQ(keyCommand(&Frame(), 'S'), -1);
  EXPECT_EQ(keyCommand(&Frame(), 'N'), kvid::FileNew());

  activate(map, true);
  const std::vector<std::string> withMission = {"&File", "&View", "&Edit", "&Map", "M&ission",
                                                "&Window", "&Help"};
  EXPECT_EQ(menuLabels(Frame().GetMenuBar()), withMission);
  // The mission's File menu and keys: its save commands, the recent files kept.
  EXPECT_EQ(Frame().FileMenuKind(), kvid::kTplMission);
  for (int id : {int(wxID_CLOSE), int(wxID_SAVE), int(wxID_SAVEAS), 27277, kvid::FileNew(),
                 kvid::FileOpen()})
    EXPECT_TRUE(fileMenuHas(Frame(), id)) << id;
  EXPECT_EQ(keyCommand(map, 'S'), wxID_SAVE);
  EXPECT_EQ(keyCommand(map, 'O'), kvid::FileOpen());
  // The edit keys wherever the focus is inside the mission's window.
  EXPECT_EQ(keyCommand(map, 'Z'), wxID_UNDO);
  EXPECT_EQ(keyCommand(map, 'Y'), wxID_REDO);
  // Each menu of the bar has a key of its own.
  std::set<wxChar> keys;
  for (const std::string& label : withMission)
    EXPECT_TRUE(keys.insert(wxToupper(label[label.find('&') + 1])).second) << label;

  activate(map, true);  // once only
  EXPECT_EQ(menuLabels(Frame().GetMenuBar()), withMission);
  activate(map, false);
  activate(text, true);
  const std::vector<std::string> withScript = {"&File", "&View", "&Script", "&Window", "&Help"};
  EXPECT_EQ(menuLabels(Frame().GetMenuBar()), withScript);
  EXPECT_EQ(Frame().GetPaneSet(), CMainFrame::kTextPanes);
  EXPECT_EQ(Frame().FileMenuKind(), kvid::kTplText);
  EXPECT_TRUE(fileMenuHas(Frame(), wxID_SAVE));
  EXPECT_FALSE(fileMenuHas(Frame(), 27277));
  activate(text, false);
  EXPECT_EQ(menuLabels(Frame().GetMenuBar()), bare);
  EXPECT_FALSE(fileMenuHas(Frame(), wxID_SAVE));
  map->Destroy();
  text->Destroy();
  GuiPump(3);
}

// The last window goes without being told it is no longer active: its menus go with it.
TEST_F(FrameTest, TheMenusGoWithTheLastWindowThatBroughtThem) {
  missions = std::make_unique<FakeMissions>();
  RecordingView* mapView = missions->Open(kMission);
  auto* map = new CChildFrame(mapView->GetDocument(), mapView, &Frame(), "reef");
  wxActivateEvent on(wxEVT_ACTIVATE, true);
  map->GetEventHandler()->ProcessEvent(on);
  ASSERT_EQ(menuLabels(Frame().GetMenuBar()).size(), 7u);
  map->Destroy();
  GuiPump(3);
  EXPECT_EQ(menuLabels(Frame().GetMenuBar()),
            (std::vector<std::string>{"&File", "&View", "&Window", "&Help"}));
  EXPECT_EQ(Frame().FileMenuKind(), kvid::kMainFrame);
  EXPECT_FALSE(fileMenuHas(Frame(), wxID_SAVE));
  EXPECT_EQ(keyCommand(&Frame(), 'S'), -1);
  EXPECT_EQ(Frame().GetTitle(), "KvEdit");
}

wxCheckBox* box(wxDialog* d, int id) { return dynamic_cast<wxCheckBox*>(d->FindWindow(id)); }

TEST_F(FrameTest, OptionsCancelChangesNothingAndAHiddenBarShowsUnticked) {
  App().Config().ReopenLast = 1;
  auto run = [&](std::function<int(wxDialog*)> answer) {
    GuiModalAnswers answers(answer);
    wxCommandEvent c(wxEVT_MENU, kvid::kOptions);
    Frame().GetEventHandler()->ProcessEvent(c);
    return answers.titles.size();
  };
  // Everything unticked, then Cancel.
  EXPECT_EQ(run([](wxDialog* d) {
              for (int id : {kvid::kOptReopen, kvid::kOptToolBar, kvid::kOptTreeBar,
                             kvid::kOptDocSelect, kvid::kOptLevelBar, kvid::kOptStatusBar})
                box(d, id)->SetValue(false);
              return wxID_CANCEL;
            }),
            1u);
  EXPECT_EQ(App().Config().ReopenLast, 1);
  for (int id : {kvid::kMainToolBar, kvid::kTreeBar, kvid::kDocSelectBar, kvid::kLevelBar,
                 kvid::StatusBarCommand()})
    EXPECT_TRUE(Frame().IsBarShown(id)) << id;
  // The status bar hidden with OK goes at once ...
  run([](wxDialog* d) {
    EXPECT_TRUE(box(d, kvid::kOptStatusBar)->GetValue());
    GuiSnapshotDialog(d, "kvedit_options");
    box(d, kvid::kOptStatusBar)->SetValue(false);
    box(d, kvid::kOptReopen)->SetValue(false);
    return wxID_OK;
  });
  EXPECT_FALSE(Frame().IsBarShown(kvid::StatusBarCommand()));
  EXPECT_TRUE(Frame().IsBarShown(kvid::kLevelBar));
  EXPECT_EQ(App().Config().ReopenLast, 0);
  // ... and the dialog shows its box unticked next time.
  bool ticked = true;
  run([&](wxDialog* d) {
    ticked = box(d, kvid::kOptStatusBar)->GetValue();
    return wxID_CANCEL;
  });
  EXPECT_FALSE(ticked);
}

// The mouse drags the tree bar's sizing edge by `dx` pixels, as the frame receives it.
void DragSizingEdge(CMainFrame& frame, int dx) {
  CTreeBar* bar = frame.TreeBar();
  const int x = bar->GetPosition().x + bar->GetSize().GetWidth() + 2;
  const int y = bar->GetPosition().y + bar->GetSize().GetHeight() / 2;
  auto mouse = [&](wxEventType type, int at, bool down) {
    wxMouseEvent e(type);
    e.m_x = at;
    e.m_y = y;
    e.m_leftDown = down;
    e.SetEventObject(&frame);
    frame.GetEventHandler()->ProcessEvent(e);
  };
  mouse(wxEVT_LEFT_DOWN, x, true);
  mouse(wxEVT_MOTION, x + dx / 2, true);
  mouse(wxEVT_MOTION, x + dx, true);
  mouse(wxEVT_LEFT_UP, x + dx, false);
  GuiPump(3);
}

// The width the user drags the bar to is its width at the next start, also when the frame's
// first layout (before it is maximised) is too narrow for it; a start without a drag keeps it.
TEST_F(FrameTest, TheTreeBarsDraggedWidthIsItsWidthAtTheNextStart) {
  // The frame sized as the start maximises it, and on the screen at that size: its bars laid
  // out in it (the tree bar taller) and the status bar at its foot drawn.
  auto maximise = [&] {
    const int tall = Frame().TreeBar()->GetSize().GetHeight();
    Frame().SetSize(1500, 1100);
    EXPECT_TRUE(kvedtest::IdleUntil([&] {
      return Frame().TreeBar()->GetSize().GetHeight() > tall &&
             kvedtest::ShownOnScreen(Frame().GetStatusBar());
    }));
  };
  maximise();
  const int before = Frame().TreeBar()->GetSize().GetWidth();
  DragSizingEdge(Frame(), 40);
  const int dragged = Frame().TreeBar()->GetSize().GetWidth();
  EXPECT_NEAR(dragged, before + 40, 4);
  EXPECT_EQ(App().Config().TreeBarWidth, dragged);
  // Wider than a third of the frame's first layout.
  App().Config().TreeBarWidth = 417;
  ASSERT_EQ(App().WriteProfile(), 0);
  App().Stop();
  ASSERT_TRUE(Start());
  maximise();
  EXPECT_EQ(Frame().TreeBar()->GetSize().GetWidth(), 417);
  EXPECT_EQ(App().Config().TreeBarWidth, 417);
  // A click that drags nothing keeps the width.
  DragSizingEdge(Frame(), 0);
  EXPECT_EQ(App().Config().TreeBarWidth, 417);
}

TEST_F(FrameTest, TheTreeBarsButtonsHideThePreviewAndTheBar) {
  CTreeBar* bar = Frame().TreeBar();
  EXPECT_EQ(bar->PreviewButton()->GetToolTipText(), "Hide the preview");
  EXPECT_EQ(bar->HideButton()->GetToolTipText(), "Hide");
  GuiClick(bar->PreviewButton());
  GuiPump(2);
  EXPECT_FALSE(bar->PreviewShown());
  EXPECT_FALSE(bar->Preview()->IsShownOnScreen());
  EXPECT_EQ(bar->PreviewButton()->GetToolTipText(), "Show the preview");
  // The tree takes the whole bar.
  const wxRect tree = bar->Tree()->GetRect();
  EXPECT_GE(tree.GetBottom(), bar->GetClientSize().GetHeight() - 4);
  GuiSnapshot(bar, "kvedit_treebar_nopreview");
  GuiClick(bar->HideButton());
  EXPECT_FALSE(Frame().IsBarShown(kvid::kTreeBar));
  Frame().ShowBar(kvid::kTreeBar, true);
  GuiClick(bar->PreviewButton());
  EXPECT_TRUE(bar->PreviewShown());
}

TEST_F(FrameTest, TheFontIsKeptAndTheScriptViewsAreTold) {
  missions = std::make_unique<FakeMissions>();
  RecordingView* map = missions->Open(kMission);
  auto* script = new wxDocument;  // a script document: of no mission template
  script->SetFilename("/game/CUSTOM/arb.arb");
  App().DocManager()->AddDocument(script);
  auto* text = new RecordingView;
  text->SetDocument(script);
  GuiModalAnswers answers([](wxDialog* d) {
    auto* fonts = dynamic_cast<wxFontDialog*>(d);
    if (fonts) fonts->GetFontData().SetChosenFont(wxFont(wxFontInfo(12).FaceName("Sans").Bold()));
    return fonts ? wxID_OK : wxID_CANCEL;
  });
  wxCommandEvent command(wxEVT_MENU, kvid::kFormatFont);
  Frame().GetEventHandler()->ProcessEvent(command);
  EXPECT_EQ(App().Config().TextFace(), "Sans");
  EXPECT_EQ(App().Config().TextHeight(), 240);
  EXPECT_EQ(App().Config().TextEffects() & 1u, 1u);
  ASSERT_EQ(text->got.size(), 1u);
  EXPECT_EQ(text->got[0].name, "WM_FONTCHANGED");
  EXPECT_TRUE(map->got.empty());
  delete text;  // the document goes with its view
}

TEST_F(FrameTest, TheLayerGivesWayToTheLevel) {
  RecordingView* view = CurrentMission();
  Frame().ResetTool();
  Frame().SetLevel(4, true);
  view->got.clear();
  // The user drags the layer slider to 3: 4 + 3 is more than 5, so the layer becomes 1.
  wxSlider* layer = Frame().LevelBar()->LayerSlider();
  layer->SetValue(3);
  wxCommandEvent drag(wxEVT_SLIDER, kvid::kLayerSlider);
  drag.SetEventObject(layer);
  layer->GetEventHandler()->ProcessEvent(drag);
  EXPECT_EQ(Frame().GetLayer(), 1);
  EXPECT_EQ(Frame().GetLevel(), 4);
  ASSERT_FALSE(view->got.empty());
  EXPECT_EQ(view->got.back().name, "WM_LAYERCHANGED");
  EXPECT_EQ(view->got.back().l, 1);
}

TEST_F(FrameTest, TheLevelSliderStopsAtFour) {
  RecordingView* view = CurrentMission();
  Frame().ResetTool();
  Frame().SetLayer(0, false);
  view->got.clear();
  Frame().SetLevel(5, true);  // WM_SETLEVEL with 5: allowed by the limits, beyond the slider
  EXPECT_EQ(Frame().GetLevel(), 4);
  ASSERT_EQ(view->got.size(), 1u);
  EXPECT_EQ(view->got[0].l, 4);
  // With the layer at 3, level 3 is refused and nothing moves.
  Frame().SetLevel(0, false);
  Frame().SetLayer(3, false);
  Frame().SetLevel(3, true);
  EXPECT_EQ(Frame().GetLevel(), 0);
}

TEST_F(FrameTest, LevelBarButtonsFollowTheMissionsMessages) {
  CLevelBar* bar = Frame().LevelBar();
  Frame().ShowGridMode(2);
  EXPECT_FALSE(bar->IsChecked(kvid::kGridCells));
  EXPECT_TRUE(bar->IsChecked(kvid::kGridSquares));
  Frame().ShowGridMode(1);
  EXPECT_TRUE(bar->IsChecked(kvid::kGridCells));
  EXPECT_FALSE(bar->IsChecked(kvid::kGridSquares));
  Frame().ShowFollow(1);
  Frame().ShowLevelOnly(1);
  EXPECT_TRUE(bar->IsChecked(kvid::kFollow));
  EXPECT_TRUE(bar->IsChecked(kvid::kLevelOnly));
  bar->SetCheck(kvid::kEraser, true);
  Frame().EraserOff();
  EXPECT_FALSE(bar->IsChecked(kvid::kEraser));
  Frame().EnableLevelBar(0);
  EXPECT_FALSE(bar->LevelSlider()->IsEnabled());
  EXPECT_FALSE(bar->LayerSlider()->IsEnabled());
  Frame().EnableLevelBar(1);
  GuiSnapshot(bar, "kvedit_levelbar");
}

TEST_F(FrameTest, TheSelectorFindsEntriesByTheirPaths) {
  CDocSelectBar* bar = Frame().DocSelectBar();
  for (const char* path : {"/a/map.nvd", "/b/map.nvd", "/c/map2.nvd"}) Frame().DocSelAdd(path);
  EXPECT_EQ(bar->Combo()->GetCount(), 3u);
  EXPECT_EQ(bar->Combo()->GetString(1), "map");
  Frame().DocSelRemove("/b/map.nvd");
  EXPECT_EQ(bar->Entries().Items()[1].path, "/c/map2.nvd");
  Frame().DocSelSelect("/c/map2.nvd");
  Frame().DocSelSelect("/a/map.nvd");
  EXPECT_EQ(bar->Combo()->GetSelection(), 0);
  EXPECT_EQ(bar->GetSelectedPath(), "/a/map.nvd");
  GuiSnapshot(bar, "kvedit_docselect");
}

// The status bar's first pane while the pointer goes over menus, driven as the toolkit does: a
// menu opens, its items are highlighted one after another, it closes; each event goes to the
// menu, then to the window it belongs to and that window's top-level window.
TEST_F(FrameTest, AHighlightedMenuItemShowsItsPromptAndAClosedMenuTheIdleText) {
  missions = std::make_unique<FakeMissions>();
  RecordingView* mapView = missions->Open(kMission);
  auto* child = new CChildFrame(mapView->GetDocument(), mapView, &Frame(), "reef");
  wxActivateEvent on(wxEVT_ACTIVATE, true);
  child->GetEventHandler()->ProcessEvent(on);
  Frame().SetMapPanes();
  // The map's own window inside the mission's, where its popups open.
  auto* map = new wxWindow(child, wxID_ANY);
  ViewMenuPlan mapPlan, objectPlan;
  mapPlan.menu = CEditorView::MENU_MAP;
  objectPlan.menu = CEditorView::MENU_OBJECT;
  std::unique_ptr<wxMenu> mapMenu = MakeViewMenu(mapPlan);
  std::unique_ptr<wxMenu> objectMenu = MakeViewMenu(objectPlan);
  std::unique_ptr<wxMenu> barsMenu(kvres::LoadPopup(kvid::kBarsPopup));
  wxMenuBar* bar = Frame().GetMenuBar();
  auto barMenu = [&](const char* title) { return bar->GetMenu(bar->FindMenu(title)); };
  wxStatusBar* status = Frame().GetStatusBar();
  const struct {
    const char* what;
    wxMenu* menu;
    wxWindow* window;  // null: the menu bar's
    int id;
    wxString prompt;
  } cases[] = {
      {"Map > Generate", barMenu("Map"), nullptr, 27053,
       "Makes a new map of terrain, resource fields and decoration"},
      {"Edit > Delete the selected boats", barMenu("Edit"), nullptr, 27163,
       "Deletes the boats among the selected objects"},
      {"File > New", barMenu("File"), nullptr, kvid::FileNew(),
       "Makes a new mission, workspace or AI script"},
      {"File > Save", barMenu("File"), nullptr, wxID_SAVE, "Saves the active document"},
      {"File > Save as (stock)", barMenu("File"), nullptr, wxID_SAVEAS,
       wxGetStockHelpString(wxID_SAVEAS)},
      {"Edit > Undo (stock)", barMenu("Edit"), nullptr, wxID_UNDO, wxGetStockHelpString(wxID_UNDO)},
      {"the map's popup: Zoom in", mapMenu.get(), map, 27051, "Shows the map larger"},
      {"the object's popup: Move", objectMenu.get(), map, 27022,
       "Lifts the object to place it elsewhere"},
      {"the bars' popup: Workspace", barsMenu.get(), &Frame(), 27002,
       "Shows or hides the workspace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.menu, nullptr);
    ASSERT_NE(c.menu->FindItem(c.id), nullptr);
    wxWindow* window = c.window != nullptr ? c.window : c.menu->GetWindow();
    const bool popup = c.window != nullptr;
    auto send = [&](wxEventType type, int id) {
      wxMenuEvent e(type, id, c.menu);
      wxMenuBase::ProcessMenuEvent(c.menu, e, window);
    };
    status->SetStatusText("Working", 0);
    send(wxEVT_MENU_OPEN, popup ? wxID_ANY : 0);
    send(wxEVT_MENU_HIGHLIGHT, c.id);
    EXPECT_FALSE(c.prompt.empty());
    EXPECT_EQ(status->GetStatusText(0), c.prompt);
    send(wxEVT_MENU_CLOSE, popup ? wxID_ANY : 0);
    EXPECT_EQ(status->GetStatusText(0), "Ready");
  }
  // The other panes keep what they show.
  EXPECT_EQ(status->GetFieldsCount(), 3);
  child->Destroy();
  GuiPump(3);
}

// Every item of every menu resource has a prompt to show.
TEST_F(FrameTest, EveryMenuItemHasAPrompt) {
  std::ifstream file(kvres::Folder() + "menus.xrc");
  std::stringstream text;
  text << file.rdbuf();
  const std::string xrc = text.str();
  const std::regex name("name=\"menu(bar)?_([0-9]+)\"");
  int menus = 0;
  auto check = [](const wxMenu& menu, const std::string& where, auto& self) -> void {
    for (const wxMenuItem* item : menu.GetMenuItems()) {
      if (item->IsSeparator()) continue;
      if (item->IsSubMenu()) {
        self(*item->GetSubMenu(), where, self);
        continue;
      }
      EXPECT_FALSE(CMainFrame::MenuPrompt(&menu, item->GetId()).empty())
          << where << ": " << item->GetItemLabelText().utf8_string();
    }
  };
  for (std::sregex_iterator it(xrc.begin(), xrc.end(), name), end; it != end; ++it) {
    const int id = std::stoi((*it)[2]);
    ++menus;
    if ((*it)[1].matched) {
      std::unique_ptr<wxMenuBar> menuBar(kvres::LoadMenuBar(id));
      ASSERT_NE(menuBar, nullptr) << id;
      for (size_t i = 0; i < menuBar->GetMenuCount(); ++i)
        check(*menuBar->GetMenu(i), "menu bar " + std::to_string(id), check);
    } else {
      std::unique_ptr<wxMenu> menu(kvres::LoadPopup(id));
      ASSERT_NE(menu, nullptr) << id;
      check(*menu, "menu " + std::to_string(id), check);
    }
  }
  EXPECT_GT(menus, 30);
}

}  // namespace
