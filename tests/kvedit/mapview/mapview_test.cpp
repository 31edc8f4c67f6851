// The mission's map view window over the sample reef: the 2D and 3D views drawn, a template
// chosen then placed with the mouse, a brush drag painting the terrain and undone, the scroll
// bars following a scroll, every kind of scroll by real input with the map and the bars moving
// together, a lost capture ending a drag, an object's context menu drawn on the screen, and the
// map exported as a BMP that the image reader reads back; and the sample reef opened whole, its
// objects on the map.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/map/editmap.h"
#include "editor/objects/objmanager.h"
#include "editor/records/defobj.h"
#include "kvedit/dlg_testrun.h"
#include "kvedit/bars.h"
#include "kvedit/mapview.h"
#include "editor/view/viewdlg.h"
#include "kvedit/missiondoc.h"
#include "kvedit/treebar.h"
#include "editor/doc/wstree.h"
#include "media/img/img.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/screen.h"
#include "tests/editor/support/mapspots.h"

wxApp* GuiTestMakeApp() { return new kvedtest::EditorTestApp; }

namespace {

using kvedtest::App;
namespace fs = std::filesystem;

enum : int { kView3D = 27059, kExport = 27129, kGenerate = 27053 };

class MapViewTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    path = bareReef();
    doc = dynamic_cast<CMissionDocument*>(App().OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    view = dynamic_cast<CMissionView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    GuiPump();
    wnd = view->Window();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(wnd->Opened());
    tick(3);
  }
  void TearDown() override {
    // The test's input ends with it: a button it left down comes up where the pointer was, and
    // the window lets go of the pointer, before the windows close.
    if (wnd != nullptr && leftDown) mouse(wxEVT_LEFT_UP, pointer, false);
    GuiSettleInput();
    if (wnd != nullptr) {
      EXPECT_FALSE(wnd->HasCapture());
    }
    for (wxDocument* d : App().DocManager()->GetDocumentsVector()) d->Modify(false);
    App().DocManager()->CloseDocuments(true);
    kvedtest::EditorTest::TearDown();
  }

  // The sample reef without its objects, so that clicks and brushes meet only terrain: its
  // terrain saved by the mission core as CUSTOM/bare.
  std::string bareReef() {
    const std::string bare = sample.game + "/CUSTOM/bare.nvd";
    CEditDoc core;
    core.SetAutoDelete(false);
    EXPECT_TRUE(core.OnOpenDocument(sample.game + "/CUSTOM/reef.nvd"));
    core.SetConfirmStartDeletion(0);
    std::vector<CMapObj*> all;
    core.ObjManager()->ForEach([&](CMapObj* o) { all.push_back(o); });
    for (CMapObj* o : all)
      if (core.ObjManager()->Holds(o)) core.DeleteMapObject(&o, nullptr);
    EXPECT_EQ(core.ObjManager()->Count(), 0u);
    EXPECT_TRUE(core.OnSaveDocument(bare));
    return bare;
  }

  CEditorView& controller() { return wnd->Controller(); }
  CEditDoc& model() { return *doc->Model(); }
  // A boat at cell (20, 20) on level 4, placed through the view.
  CMapObj* placeBoat() {
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_BOAT);
    r.Set(OBJ_BOAT_X, 20);
    r.Set(OBJ_BOAT_Y, 20);
    r.Set(OBJ_BOAT_LEVEL, 4);
    return model().CreateMapObject(r, &wnd->Link(), 0);
  }

  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      KvMessage t(KV_TICK, ++ticks, 0);
      view->ProcessEvent(t);
    }
  }
  void mouse(const wxEventTypeTag<wxMouseEvent>& type, wxPoint p, bool left) {
    wxMouseEvent e(type);
    e.SetPosition(p);
    e.m_leftDown = left;
    e.SetEventObject(wnd);
    pointer = p;
    leftDown = left;
    wnd->GetEventHandler()->ProcessEvent(e);
  }
  // Moves the pointer there and lets a tick process it.
  void moveTo(wxPoint p, bool left = false) {
    mouse(wxEVT_MOTION, p, left);
    tick();
  }
  bool command(int id) {
    wxCommandEvent c(wxEVT_MENU, id);
    return view->ProcessEvent(c);
  }
  wxPoint at(int x, int y) {
    const DdPoint p = edtest::CellCentre(*model().EditMap(), x, y);
    return {p.x, p.y};
  }
  std::vector<CMapObj*> placed(int classCode) { return edtest::PlacedObjects(model(), classCode); }
  // The 2D terrain of every level, as the grid holds it.
  std::vector<uint16_t> terrain() {
    std::vector<uint16_t> out;
    for (const MapCell& c : model().EditMap()->Aux()->Grid()->cells)
      out.insert(out.end(), {c.bkg, c.txtr, c.cont});
    return out;
  }
  // How many colours the map window's picture shows within the client area.
  size_t colours() {
    const wxImage& picture = wnd->Picture();
    const wxSize c = wnd->GetClientSize();
    std::set<uint32_t> seen;
    for (int y = 0; y < c.y && y < picture.GetHeight(); y += 3)
      for (int x = 0; x < c.x && x < picture.GetWidth(); x += 3)
        seen.insert(uint32_t(picture.GetRed(x, y)) << 16 | uint32_t(picture.GetGreen(x, y)) << 8 |
                    picture.GetBlue(x, y));
    return seen.size();
  }

  std::string path;
  CMissionDocument* doc = nullptr;
  CMissionView* view = nullptr;
  CMapViewWnd* wnd = nullptr;
  int ticks = 0;
  // Where the last mouse event put the pointer, and whether it held the left button.
  wxPoint pointer;
  bool leftDown = false;
};

TEST_F(MapViewTest, TheReefShowsIn2DAndIn3D) {
  EXPECT_EQ(view->DisplayMode(), MAP_MODE_2D);
  EXPECT_EQ(controller().DisplayCreated(), 1);
  EXPECT_GT(colours(), 3u);
  GuiSnapshot(&Frame(), "kvedit_mapview_2d");

  ASSERT_TRUE(command(kView3D));
  tick(2);
  GuiPump();
  EXPECT_EQ(view->DisplayMode(), MAP_MODE_3D);
  EXPECT_GT(colours(), 3u);
  GuiSnapshot(&Frame(), "kvedit_mapview_3d");
  // The 3D view can always be scrolled: both bars are there.
  EXPECT_GT(wnd->GetScrollRange(wxHORIZONTAL), wnd->GetScrollThumb(wxHORIZONTAL));
  EXPECT_GT(wnd->GetScrollRange(wxVERTICAL), wnd->GetScrollThumb(wxVERTICAL));
}

TEST_F(MapViewTest, ATemplateChosenThenClickedOnTheMapPlacesItsObject) {
  ObjRecord boat = DefObjGetRecord(OBJ_CLASS_BOAT);
  // The tree's click on a template: the frame limits the sliders and hands the tool to the view.
  Frame().SelectTool(boat);
  GuiPump();
  ASSERT_NE(model().ToolObject(), nullptr);
  EXPECT_EQ(model().ToolMode(), 1);
  // Boats go into the open water of the top level.
  Frame().SetLevel(4, true);
  ASSERT_EQ(Frame().GetLevel(), 4);

  const wxPoint p = at(20, 20);
  moveTo(p);
  mouse(wxEVT_LEFT_DOWN, p, true);
  mouse(wxEVT_LEFT_UP, p, false);
  GuiPump();  // the placement the view posted to itself
  ASSERT_EQ(placed(OBJ_CLASS_BOAT).size(), 1u);
  EXPECT_TRUE(doc->IsModified());
  const ObjPlacement where = placed(OBJ_CLASS_BOAT).front()->GetPlacement();
  EXPECT_EQ(where.x / 2, 10);
  EXPECT_EQ(where.y / 2, 10);
  // Undo from the menu takes it away again.
  EXPECT_TRUE(command(wxID_UNDO));
  EXPECT_TRUE(placed(OBJ_CLASS_BOAT).empty());
}

// A click on a map object sets the level bar and keeps the keyboard in the map view (not in the
// frame around it, which hands it on), so the arrow keys go on scrolling the map rather than
// walking the workspace tree.
TEST_F(MapViewTest, AClickOnAnObjectKeepsTheFocusInTheView) {
  Frame().SetLevel(4, true);
  CMapObj* boat = placeBoat();
  ASSERT_NE(boat, nullptr);
  const int other = boat->Level() == 1 ? 2 : 1;
  Frame().SetLevel(other, true);
  tick();
  wnd->SetFocus();
  GuiPump();
  ASSERT_EQ(wxWindow::FindFocus(), wnd);

  const wxPoint p = at(boat->GetPlacement().x, boat->GetPlacement().y);
  moveTo(p);
  mouse(wxEVT_LEFT_DOWN, p, true);
  mouse(wxEVT_LEFT_UP, p, false);
  tick();
  GuiPump();
  EXPECT_NE(Frame().GetLevel(), other);  // the click reached the boat
  EXPECT_EQ(wxWindow::FindFocus(), wnd);
  GuiSnapshot(&Frame(), "kvedit_mapview_click_focus");
}

// Waits until the X server has done all this program asked of it (gdk_display_sync, found at run
// time: the tests see no toolkit headers).
void SyncWithServer() {
  using DisplayFn = void* (*)();
  using SyncFn = void (*)(void*);
  static const auto display = reinterpret_cast<DisplayFn>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  static const auto sync = reinterpret_cast<SyncFn>(dlsym(RTLD_DEFAULT, "gdk_display_sync"));
  if (display != nullptr && sync != nullptr && display() != nullptr) sync(display());
}

// Where the screen shows a vertical slider's thumb: the middle of the rows that are mostly unlike
// the slider's background (its corner), as the knob is while the track is a thin line.
int ThumbRow(const wxImage& slider) {
  if (!slider.IsOk()) return -1;
  const unsigned char* bg = slider.GetData();
  int sum = 0, rows = 0;
  for (int y = 0; y < slider.GetHeight(); ++y) {
    int unlike = 0;
    for (int x = 0; x < slider.GetWidth(); ++x) {
      const unsigned char* p = slider.GetData() + 3 * (y * slider.GetWidth() + x);
      unlike += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 24;
    }
    if (unlike * 3 > slider.GetWidth()) {
      sum += y;
      ++rows;
    }
  }
  return rows > 0 ? sum / rows : -1;
}

// A click on empty terrain sets the layer and level sliders to the tool that made it, and the
// screen shows their thumbs there, as a fresh paint of the sliders draws them; a mission's reset
// to the bottom brings them back down on the screen. So too when the mission shows its current
// level only, where the map view redraws at once for the new level. Nothing is refreshed for the
// sliders but that reference paint.
TEST_F(MapViewTest, TheLevelBarsThumbsShowWhatThePickSet) {
  CAuxMap& aux = *model().EditMap()->Aux();
  const int P = aux.PixelsPerSquare();
  const wxSize c = wnd->GetClientSize();
  // A square whose tool lies above the bottom layer and level.
  wxPoint click(-1, -1);
  MapToolPick pick;
  for (int y = 1; y < c.y / P - 1 && click.x < 0; ++y)
    for (int x = 1; x < c.x / P - 1 && click.x < 0; ++x) {
      pick = aux.PickTool(x, y, aux.TopLevelAt({x, y}, MAP_UNIT_SQUARE));
      if (pick.cls != 0 && pick.layer > 0 && pick.level > 0) click = {x * P + P / 2, y * P + P / 2};
    }
  ASSERT_GE(click.x, 0);
  CLevelBar* bar = Frame().LevelBar();
  wxSlider* const sliders[] = {bar->LayerSlider(), bar->LevelSlider()};
  // The thumbs' rows on the screen once the program has drawn all it was going to: each read
  // follows a round trip to the X server (so all the program drew is on the screen), and the rows
  // count once they stayed the same through 20 rounds of the program's events and 300 ms (a
  // thumb drawn right at first may be drawn back where it was by a later paint), and are as
  // `shows` waits for; or a generous while went by. However busy the machine, the program's own
  // rounds are counted, not the time alone.
  using Rows = std::vector<int>;
  auto thumbs = [&](const std::string& name, const std::function<bool(const Rows&)>& shows) {
    Rows rows, before;
    auto since = std::chrono::steady_clock::now();
    int rounds = 0;
    kvedtest::IdleUntil([&] {
      SyncWithServer();
      rows.clear();
      for (wxSlider* s : sliders)
        rows.push_back(
            ThumbRow(GuiReadScreen(wxRect(s->ClientToScreen({0, 0}), s->GetClientSize()))));
      const auto now = std::chrono::steady_clock::now();
      if (rows != before) {
        before = rows;
        since = now;
        rounds = 0;
        return false;
      }
      return ++rounds >= 20 && now - since >= std::chrono::milliseconds(300) && shows(rows);
    });
    if (!name.empty()) kvedtest::ScreenOf(bar, name);
    return rows;
  };
  auto drawn = [](const Rows& rows) { return rows[0] >= 0 && rows[1] >= 0; };
  // The theme's shading of a thumb (a hover, a fade) moves the middle of its rows by a pixel; a
  // thumb left where it was is tens of pixels from where it belongs.
  auto near = [](const Rows& a, const Rows& b) {
    return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2;
  };
  for (const int levelOnly : {0, 1}) {
    SCOPED_TRACE(levelOnly ? "current level only" : "all levels");
    model().SetCurrentLevelOnly(levelOnly);
    const std::string png = levelOnly ? "kvedit_levelbar_levelonly" : "kvedit_levelbar";
    const Rows bottom = thumbs("", drawn);
    ASSERT_EQ(Frame().GetLayer() + Frame().GetLevel(), 0);
    // Both thumbs away from the bottom (the pick's layer and level are both above it).
    auto moved = [&](const Rows& rows) {
      return drawn(rows) && std::abs(rows[0] - bottom[0]) > 2 && std::abs(rows[1] - bottom[1]) > 2;
    };

    moveTo(click);
    mouse(wxEVT_LEFT_DOWN, click, true);
    mouse(wxEVT_LEFT_UP, click, false);
    ASSERT_EQ(Frame().GetLayer(), pick.layer);
    ASSERT_EQ(Frame().GetLevel(), pick.level);
    const Rows shown = thumbs(png + "_pick", moved);
    for (wxSlider* s : sliders) s->Refresh();
    const Rows fresh = thumbs("", moved);
    EXPECT_FALSE(near(fresh, bottom));
    EXPECT_TRUE(near(shown, fresh)) << "the thumbs' rows on the screen (layer, level): " << shown[0]
                                    << ", " << shown[1] << " against " << fresh[0] << ", " << fresh[1];

    Frame().SetLayer(0, true);
    Frame().SetLevel(0, true);
    const Rows reset = thumbs(png + "_reset", [&](const Rows& rows) { return near(rows, bottom); });
    EXPECT_TRUE(near(reset, bottom)) << reset[0] << ", " << reset[1];
  }
}

// The object's context menu as a modder opens it: the pointer rests on a boat until its hint
// shows, then a real right click. The menu's items must be drawn on the screen (its box light
// and lettered where the map was), and Escape closes it.
TEST_F(MapViewTest, TheObjectMenuIsOnTheScreenWhileTheHintShows) {
  Frame().SetLevel(4, true);
  CMapObj* boat = placeBoat();
  ASSERT_NE(boat, nullptr);
  tick();
  GuiPump();
  // The view's clock, as the editor's timer gives it.
  wxTimer ticker;
  ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { tick(); });
  ticker.Start(40);
  wxWindow* hint = wnd->FindWindow("57670");
  ASSERT_NE(hint, nullptr);
  const DdRect box = boat->GetViewRect();
  const wxPoint on = wnd->ClientToScreen(wxPoint((box.left + box.right) / 2,
                                                 (box.top + box.bottom) / 2));
  wxUIActionSimulator user;
  user.MouseMove(on);
  const wxLongLong hintBy = wxGetLocalTimeMillis() + 5000;
  while (!hint->IsShown() && wxGetLocalTimeMillis() < hintBy) GuiPump(1);
  ASSERT_TRUE(hint->IsShown());

  // The menu opens at the boat's lower right corner; its first items lie below and right of it.
  const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
  const wxRect items =
      wxRect(wnd->ClientToScreen(wxPoint(box.right, box.bottom)), wxSize(90, 60)).Intersect(screen);
  const wxImage before = GuiReadScreen(items);
  // Whether most of the items' area turned light, with dark letters on it: the menu's box.
  auto drawn = [&](const wxImage& whole) {
    const wxImage now = whole.GetSubImage(items);
    int light = 0, dark = 0;
    for (int y = 0; y < now.GetHeight(); ++y)
      for (int x = 0; x < now.GetWidth(); ++x) {
        const int sum = now.GetRed(x, y) + now.GetGreen(x, y) + now.GetBlue(x, y);
        const bool changed = now.GetRed(x, y) != before.GetRed(x, y) ||
                             now.GetGreen(x, y) != before.GetGreen(x, y) ||
                             now.GetBlue(x, y) != before.GetBlue(x, y);
        light += changed && sum > 600;
        dark += changed && sum < 200;
      }
    return light > now.GetWidth() * now.GetHeight() / 2 && dark > 20;
  };
  // The screen is read while the menu is up, until its items show or a few seconds went by;
  // then Escape closes it.
  wxImage during;
  bool closed = false;
  const wxLongLong lookUntil = wxGetLocalTimeMillis() + 6000;
  wxTimer look, giveUp;
  // Each look comes a while after the last one ended: a timer always due would keep the toolkit
  // from drawing the menu, its drawing waiting behind timers.
  look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (closed) return;
    during = GuiReadScreen(screen);
    if (!drawn(during) && wxGetLocalTimeMillis() < lookUntil) {
      look.StartOnce(200);
      return;
    }
    closed = true;
    wxUIActionSimulator().Char(WXK_ESCAPE);
  });
  // Should the key not reach the menu, a click far from it closes it.
  giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxUIActionSimulator far;
    far.MouseMove(screen.GetRight() - 5, screen.GetBottom() - 5);
    far.MouseClick();
  });
  look.StartOnce(200);
  giveUp.StartOnce(10000);
  user.MouseClick(wxMOUSE_BTN_RIGHT);
  const wxLongLong until = wxGetLocalTimeMillis() + 12000;
  while (!closed && wxGetLocalTimeMillis() < until) GuiPump(1);
  look.Stop();
  giveUp.Stop();
  ticker.Stop();
  GuiPump(5);
  ASSERT_TRUE(during.IsOk());
  during.SaveFile(GuiPngDir() + "/kvedit_mapview_object_menu_screen.png", wxBITMAP_TYPE_PNG);
  EXPECT_TRUE(drawn(during));
  // Escape chose nothing: the boat stays where it was.
  EXPECT_EQ(placed(OBJ_CLASS_BOAT).size(), 1u);
  EXPECT_EQ(model().ToolMode(), 0);
}

TEST_F(MapViewTest, ABrushDragPaintsTheTerrainAndUndoPutsItBack) {
  const std::vector<uint16_t> before = terrain();
  // Squares under a start point stay: the question whether to delete it is answered No.
  GuiModalAnswers answers([](wxDialog*) { return int(wxID_NO); });
  Frame().SetLevel(0, true);
  // The eraser: a brush of one square.
  ASSERT_TRUE(command(27042));
  ASSERT_NE(model().ToolObject(), nullptr);
  mouse(wxEVT_LEFT_DOWN, at(10, 10), true);
  const std::vector<uint16_t> clicked = terrain();
  for (int x = 12; x <= 30; x += 4) moveTo(at(x, 10), true);
  // The drag paints on from where the click did.
  EXPECT_NE(terrain(), clicked);
  mouse(wxEVT_LEFT_UP, at(30, 10), false);
  const std::vector<uint16_t> painted = terrain();
  EXPECT_NE(painted, before);
  EXPECT_TRUE(doc->IsModified());
  wxUpdateUIEvent undo(wxID_UNDO);
  view->ProcessEvent(undo);
  EXPECT_TRUE(undo.GetEnabled());

  // One undo per painted square; the drag comes back whole.
  for (int i = 0; i < 40 && terrain() != before; ++i) ASSERT_TRUE(command(wxID_UNDO));
  EXPECT_EQ(terrain(), before);
}

TEST_F(MapViewTest, TheScrollBarsFollowAScroll) {
  ASSERT_TRUE(command(kView3D));
  tick();
  const int x = wnd->GetScrollPos(wxHORIZONTAL), y = wnd->GetScrollPos(wxVERTICAL);
  // A line down the horizontal bar, a page down the vertical one.
  wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEDOWN, 0, wxHORIZONTAL);
  line.SetEventObject(wnd);
  wnd->GetEventHandler()->ProcessEvent(line);
  EXPECT_EQ(wnd->GetScrollPos(wxHORIZONTAL), x + 100);
  wxScrollWinEvent page(wxEVT_SCROLLWIN_PAGEDOWN, 0, wxVERTICAL);
  page.SetEventObject(wnd);
  wnd->GetEventHandler()->ProcessEvent(page);
  EXPECT_EQ(wnd->GetScrollPos(wxVERTICAL), y + 1000);

  // The right arrow key held scrolls once a tick, and the bar goes along.
  wxKeyEvent down(wxEVT_KEY_DOWN);
  down.m_keyCode = WXK_RIGHT;
  wnd->GetEventHandler()->ProcessEvent(down);
  ::wxMilliSleep(20);
  tick();
  wxKeyEvent up(wxEVT_KEY_UP);
  up.m_keyCode = WXK_RIGHT;
  wnd->GetEventHandler()->ProcessEvent(up);
  EXPECT_GT(wnd->GetScrollPos(wxHORIZONTAL), x + 100);
}

// A click on empty terrain picks the tool that made it in the tree and leaves the keyboard with
// the map; then every kind of scroll, each by real input through the X server: an arrow key
// pressed a step, the wheel a notch of the page to the power 2/3 (down, and across with Shift or
// sideways), the bar's thumb dragged and its trough clicked, the view's edge reached by a drag,
// and centring. After each the bars stand where the map is, and the picture is the one before
// moved, with what it uncovered drawn as a whole redraw draws it.
TEST_F(MapViewTest, EveryKindOfScrollMovesTheMapAndTheBarsWithIt) {
  CAuxMap& aux = *model().EditMap()->Aux();
  const wxSize c = wnd->GetClientSize();
  ASSERT_GT(aux.GetExtent().x, c.x + 200);
  ASSERT_GT(aux.GetExtent().y, c.y + 200);
  auto origin = [&] { return aux.GetOrigin(); };
  auto shown = [&] { return wnd->Picture().GetSubImage(wxRect(wxPoint(0, 0), c)); };
  auto screen = [&](int x, int y) { return wnd->ClientToScreen(wxPoint(x, y)); };
  wxUIActionSimulator hand;
  // Input reaches the view, and its ticks run, until the map moved (a few seconds at most).
  auto untilMoved = [&] {
    const DdPoint from = origin();
    const wxLongLong until = wxGetLocalTimeMillis() + 5000;
    while (origin().x == from.x && origin().y == from.y && wxGetLocalTimeMillis() < until) {
      GuiPump(1);
      // Two steps of the view's scroll lie 10 ms apart at least.
      ::wxMilliSleep(12);
      tick();
    }
  };
  const wxPoint middle(c.x / 2, c.y / 2);

  // The click, on a square of terrain that a tool of the palette makes.
  const int P = aux.PixelsPerSquare();
  wxPoint click(-1, -1);
  for (int y = 1; y < c.y / P - 1 && click.x < 0; ++y)
    for (int x = 1; x < c.x / P - 1 && click.x < 0; ++x)
      if (aux.PickTool(x, y, aux.TopLevelAt({x, y}, MAP_UNIT_SQUARE)).cls != 0)
        click = wxPoint(x * P + P / 2, y * P + P / 2);
  ASSERT_GE(click.x, 0);
  const WsItem before = Frame().TreeBar()->Model()->Selected();
  // The pointer comes to rest there before the click, as a hand brings it.
  hand.MouseMove(screen(click.x, click.y));
  for (int i = 0; i < 3; ++i) {
    GuiPump(2);
    tick();
  }
  hand.MouseClick();
  for (int i = 0; i < 5; ++i) {
    GuiPump(2);
    tick();
  }
  EXPECT_NE(Frame().TreeBar()->Model()->Selected(), before) << "the pick";
  EXPECT_EQ(wxWindow::FindFocus(), wnd);

  // A press and a release of the key, quicker than a tick.
  auto key = [&](int code) {
    return [&, code] {
      hand.Char(code);
      untilMoved();
    };
  };
  auto wheel = [&](GuiWheel turn, bool shift) {
    return [&, turn, shift] {
      hand.MouseMove(screen(middle.x, middle.y));
      ASSERT_TRUE(GuiTurnWheel(turn, shift));
      untilMoved();
    };
  };
  // The vertical bar lies right of the client area; its thumb covers the client's share of the
  // map.
  auto thumbAt = [&] {
    const int total = wnd->GetScrollRange(wxVERTICAL);
    return wxPoint(c.x + 7, (wnd->GetScrollPos(wxVERTICAL) + c.y / 2) * c.y / total);
  };
  const int notchDown = static_cast<int>(std::pow(c.y, 2.0 / 3)),
            notchAcross = static_cast<int>(std::pow(c.x, 2.0 / 3));
  struct Scroll {
    const char* what;
    std::function<void()> input;
    int sx, sy;  // the direction of the move on each axis
    int step;    // its size (0: any), or with byTicks the size of each of its steps: the
                 // editor's own ticks run beside the test's
    bool byTicks;
  };
  const Scroll scrolls[] = {
      {"Down", key(WXK_DOWN), 0, 1, 12, false},
      {"Right", key(WXK_RIGHT), 1, 0, 12, false},
      {"wheel down", wheel(GuiWheel::Down, false), 0, 1, notchDown, false},
      {"Shift+wheel down", wheel(GuiWheel::Down, true), 1, 0, notchAcross, false},
      {"wheel sideways right", wheel(GuiWheel::Right, false), 1, 0, notchAcross, false},
      {"thumb dragged down",
       [&] {
         const wxPoint thumb = thumbAt();
         hand.MouseMove(screen(thumb.x, thumb.y));
         hand.MouseDown();
         hand.MouseMove(screen(thumb.x, thumb.y + 12));
         untilMoved();
         hand.MouseUp();
         GuiPump();
       },
       0, 1, 0, false},
      {"trough clicked below the thumb",
       [&] {
         hand.MouseMove(screen(c.x + 7, c.y - 4));
         hand.MouseClick();
         untilMoved();
       },
       0, 1, 0, false},
      {"right edge reached by a drag",
       [&] {
         hand.MouseMove(screen(middle.x, middle.y));
         hand.MouseDown();
         hand.MouseMove(screen(c.x - 4, middle.y));
         untilMoved();
         hand.MouseUp();
         GuiPump();
         tick();
       },
       1, 0, 12, true},
      {"Up", key(WXK_UP), 0, -1, 12, false},
      {"Left", key(WXK_LEFT), -1, 0, 12, false},
      {"wheel up", wheel(GuiWheel::Up, false), 0, -1, notchDown, false},
      {"Shift+wheel up", wheel(GuiWheel::Up, true), -1, 0, notchAcross, false},
      {"centred on the far corner",
       [&] {
         const DdPoint cells = aux.GetGridCells();
         controller().CenterOnCell(MAP_MODE_2D, cells.x - 2, cells.y - 2);
         GuiPump();
       },
       1, 1, 0, false},
  };
  for (const Scroll& scroll : scrolls) {
    SCOPED_TRACE(scroll.what);
    const DdPoint from = origin();
    const wxImage was = shown();
    scroll.input();
    GuiPump();
    const DdPoint to = origin(), d{to.x - from.x, to.y - from.y};
    EXPECT_EQ((d.x > 0) - (d.x < 0), scroll.sx) << d.x;
    EXPECT_EQ((d.y > 0) - (d.y < 0), scroll.sy) << d.y;
    const int size = std::abs(d.x + d.y);
    if (scroll.byTicks) {
      EXPECT_EQ(size % scroll.step, 0) << size;
    } else if (scroll.step != 0) {
      EXPECT_NEAR(size, scroll.step, 1);
    }
    EXPECT_EQ(wnd->GetScrollPos(wxHORIZONTAL), to.x);
    EXPECT_EQ(wnd->GetScrollPos(wxVERTICAL), to.y);
    // The picture before, moved.
    const wxImage is = shown();
    int moved = 0;
    for (int y = std::max(0, -d.y); y < c.y && y + d.y < c.y; ++y)
      for (int x = std::max(0, -d.x); x < c.x && x + d.x < c.x; ++x)
        moved += is.GetRed(x, y) != was.GetRed(x + d.x, y + d.y) ||
                 is.GetGreen(x, y) != was.GetGreen(x + d.x, y + d.y) ||
                 is.GetBlue(x, y) != was.GetBlue(x + d.x, y + d.y);
    EXPECT_EQ(moved, 0);
    controller().Redraw();
    GuiPump();
    EXPECT_EQ(kvedtest::DifferentPixels(is, shown()), 0);
  }
  kvedtest::ScreenOf(&Frame(), "kvedit_mapview_scrolled");
}

// A size event that does not change the size leaves the view as it is: a step of the thumb that
// is not a whole square stays where it went, and the bars with it.
TEST_F(MapViewTest, ASizeEventOfTheSameSizeLeavesTheScrolledMapAlone) {
  CAuxMap& aux = *model().EditMap()->Aux();
  wxScrollWinEvent thumb(wxEVT_SCROLLWIN_THUMBTRACK, 2, wxVERTICAL);
  thumb.SetEventObject(wnd);
  wnd->GetEventHandler()->ProcessEvent(thumb);
  GuiPump();
  const wxImage scrolled = wnd->Picture();
  ASSERT_EQ(aux.GetOrigin().y, 2);
  wxSizeEvent same(wnd->GetSize(), wnd->GetId());
  same.SetEventObject(wnd);
  wnd->GetEventHandler()->ProcessEvent(same);
  GuiPump();
  tick();
  EXPECT_EQ(aux.GetOrigin().y, 2);
  EXPECT_EQ(wnd->GetScrollPos(wxVERTICAL), 2);
  EXPECT_EQ(kvedtest::DifferentPixels(scrolled, wnd->Picture()), 0);
}

// Whether the toolkit's scroll bar of the window is in its fine-tune mode, which a thumb held
// still under the pointer for a moment enters (and which changes the bar's look).
bool FineTuning(wxWindow* w, int orient) {
  using StyleOf = void* (*)(void*);
  using HasClass = int (*)(void*, const char*);
  static const auto styleOf =
      reinterpret_cast<StyleOf>(dlsym(RTLD_DEFAULT, "gtk_widget_get_style_context"));
  static const auto hasClass =
      reinterpret_cast<HasClass>(dlsym(RTLD_DEFAULT, "gtk_style_context_has_class"));
  void* bar = w->m_scrollBar[wxWindow::ScrollDirFromOrient(orient)];
  return styleOf != nullptr && hasClass != nullptr && bar != nullptr &&
         hasClass(styleOf(bar), "fine-tune") != 0;
}

// Each bar's thumb dragged a few pixels by the real pointer and held there, as a modder holds it,
// with the view off a square's edge on both axes; then let go. The toolkit lays the window out
// again as the bar leaves its fine-tune mode: the map, its picture and both bars stay where the
// drag left them.
TEST_F(MapViewTest, LettingGoOfAThumbLeavesTheMapAndBothBarsWhereTheDragLeftThem) {
  CAuxMap& aux = *model().EditMap()->Aux();
  const int P = aux.PixelsPerSquare();
  const wxSize c = wnd->GetClientSize();
  ASSERT_GT(aux.GetExtent().x, c.x + 200);
  ASSERT_GT(aux.GetExtent().y, c.y + 200);
  auto shown = [&] { return wnd->Picture().GetSubImage(wxRect(wxPoint(0, 0), c)); };
  auto bars = [&] {
    return std::vector<int>{wnd->GetScrollPos(wxHORIZONTAL), wnd->GetScrollPos(wxVERTICAL)};
  };
  // The toolkit's layouts of the window after the release (counted while the window lives).
  struct Layouts {
    bool released = false;
    int count = 0;
  };
  const auto layouts = std::make_shared<Layouts>();
  wnd->Bind(wxEVT_SIZE, [layouts](wxSizeEvent& e) {
    layouts->count += layouts->released;
    e.Skip();
  });
  wxUIActionSimulator hand;
  for (const int orient : {wxVERTICAL, wxHORIZONTAL}) {
    const bool down = orient == wxVERTICAL;
    SCOPED_TRACE(down ? "vertical bar" : "horizontal bar");
    // 12 pixels into a square on both axes.
    const DdPoint o = aux.GetOrigin();
    controller().OnScrollBy({P + 12 - o.x % P, P + 12 - o.y % P}, true);
    GuiPump();
    ASSERT_EQ(aux.GetOrigin().x % P, 12);
    ASSERT_EQ(aux.GetOrigin().y % P, 12);
    // The thumb's middle: the bars lie right of and below the client area, each thumb covering
    // the client's share of the map.
    const int length = down ? c.y : c.x, total = wnd->GetScrollRange(orient);
    const int along = (wnd->GetScrollPos(orient) + length / 2) * length / total;
    const wxPoint thumb = down ? wxPoint(c.x + 7, along) : wxPoint(along, c.y + 7);
    const wxPoint moved = thumb + (down ? wxPoint(0, 6) : wxPoint(6, 0));
    const DdPoint from = aux.GetOrigin();
    hand.MouseMove(wnd->ClientToScreen(thumb));
    GuiPump();
    hand.MouseDown();
    hand.MouseMove(wnd->ClientToScreen(moved));
    // The map follows the drag, and the held thumb comes to its fine-tune mode.
    auto followed = [&] {
      const DdPoint now = aux.GetOrigin();
      return (down ? now.y - from.y : now.x - from.x) > 0;
    };
    kvedtest::IdleUntil([&] { return followed() && FineTuning(wnd, orient); });
    ASSERT_TRUE(followed());
    ASSERT_TRUE(FineTuning(wnd, orient));
    const DdPoint held = aux.GetOrigin();
    EXPECT_EQ(down ? held.x : held.y, down ? from.x : from.y);
    const std::vector<int> heldBars = bars();
    EXPECT_EQ(heldBars, (std::vector<int>{held.x, held.y}));
    const wxImage heldPicture = shown();

    // Let go: the bar leaves its fine-tune mode and the toolkit lays the window out again.
    layouts->count = 0;
    layouts->released = true;
    hand.MouseUp();
    kvedtest::IdleUntil([&] { return !FineTuning(wnd, orient) && layouts->count > 0; });
    EXPECT_FALSE(FineTuning(wnd, orient));
    GuiPump();
    layouts->released = false;
    kvedtest::ScreenOf(&Frame(), down ? "kvedit_mapview_vertical_thumb_let_go"
                                      : "kvedit_mapview_horizontal_thumb_let_go");
    EXPECT_EQ(aux.GetOrigin().x, held.x);
    EXPECT_EQ(aux.GetOrigin().y, held.y);
    EXPECT_EQ(bars(), heldBars);
    EXPECT_EQ(kvedtest::DifferentPixels(heldPicture, shown()), 0);
  }
}

TEST_F(MapViewTest, ALostCaptureEndsTheDrag) {
  // A selection frame dragged over empty map holds the mouse.
  const wxPoint from = at(4, 4);
  wnd->SetFocus();
  mouse(wxEVT_LEFT_DOWN, from, true);
  moveTo(at(12, 12), true);
  ASSERT_NE(model().ToolObject(), nullptr);
  EXPECT_EQ(model().ToolObject()->ClassCode(), OBJ_CLASS_SELECTION_FRAME);
  EXPECT_TRUE(wnd->HasCapture());
  EXPECT_EQ(controller().EdgeScrolling(), 1);

  wxMouseCaptureLostEvent lost(wnd->GetId());
  lost.SetEventObject(wnd);
  wnd->GetEventHandler()->ProcessEvent(lost);
  EXPECT_FALSE(wnd->HasCapture());
  EXPECT_EQ(model().ToolObject(), nullptr);
  EXPECT_EQ(controller().ButtonDown(), 0);
  EXPECT_EQ(controller().EdgeScrolling(), 0);
  // Moving on makes no new frame.
  moveTo(at(16, 16), true);
  EXPECT_EQ(model().ToolObject(), nullptr);
}

// Map > Generate: when the generation ends the view shows the new map on the screen, without
// the mission being closed and opened again; on the reef and on a new mission of 32 cells.
TEST_F(MapViewTest, AGeneratedMapIsOnTheScreenWhenTheGenerationEnds) {
  GuiModalAnswers answers([](wxDialog* d) {
    if (dynamic_cast<CGenerateDlg*>(d) == nullptr) return wxID_OK;
    dynamic_cast<wxTextCtrl*>(d->FindWindow(26416))->SetValue("2");
    d->SetReturnCode(0);
    GuiClick(d->FindWindow(wxID_OK));
    return d->GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL;
  });
  // The new mission, made as File > New makes it, with the reef's texture set.
  const std::string fresh = sample.game + "/CUSTOM/fresh.nvd";
  {
    NewMapParams params = model().NewParams();
    params.width = params.height = 32;
    params.sourcePath.clear();
    CEditDoc core;
    core.SetAutoDelete(false);
    ASSERT_TRUE(core.OnNewDocument(params));
    ASSERT_TRUE(core.OnSaveDocument(fresh));
    core.OnCloseDocument();
  }
  for (const std::string& mission : {path, fresh}) {
    SCOPED_TRACE(mission);
    if (mission != path) {
      doc = dynamic_cast<CMissionDocument*>(App().OpenDocumentFile(mission));
      ASSERT_NE(doc, nullptr);
      view = dynamic_cast<CMissionView*>(doc->GetFirstView());
      ASSERT_NE(view, nullptr);
      GuiPump();
      wnd = view->Window();
      ASSERT_NE(wnd, nullptr);
      tick(3);
    }
    ASSERT_TRUE(command(kGenerate));
    EXPECT_EQ(edtest::PlacedObjects(model(), OBJ_CLASS_START_POINT).size(), 2u);
    // As the window is left to the event loop and its ticks, until the screen shows a map.
    std::set<uint32_t> seen;
    kvedtest::IdleUntil([&] {
      tick();
      const wxImage shown =
          GuiReadScreen(wxRect(wnd->ClientToScreen(wxPoint(0, 0)), wnd->GetClientSize()));
      seen.clear();
      for (int y = 0; y < shown.GetHeight(); y += 3)
        for (int x = 0; x < shown.GetWidth(); x += 3)
          seen.insert(uint32_t(shown.GetRed(x, y)) << 16 | uint32_t(shown.GetGreen(x, y)) << 8 |
                      shown.GetBlue(x, y));
      return seen.size() > 3;
    });
    const wxImage shown = kvedtest::ScreenOf(
        wnd, mission == path ? "kvedit_mapview_generated" : "kvedit_mapview_generated_new");
    ASSERT_TRUE(shown.IsOk());
    EXPECT_GT(seen.size(), 3u) << "the map is not on the screen";
  }
  // The two generations' dialogs and the save question of the reef, which the first one changed.
  EXPECT_EQ(answers.titles.size(), 3u);
}

TEST_F(MapViewTest, TheExportWritesABmpThatTheImageReaderReadsBack) {
  const std::string folder = sample.tmp.file("pictures");
  GuiModalAnswers answers([&](wxDialog* d) -> int {
    if (dynamic_cast<wxMessageDialogBase*>(d) != nullptr) return wxID_OK;  // make the folder
    dynamic_cast<wxTextCtrl*>(d->FindWindow(CGenFolderDlg::IDC_FOLDER))->SetValue(folder);
    dynamic_cast<wxTextCtrl*>(d->FindWindow(CGenFolderDlg::IDC_NAME))->SetValue("reef");
    d->SetReturnCode(0);
    GuiClick(d->FindWindow(wxID_OK));
    return d->GetReturnCode();
  });
  ASSERT_TRUE(command(kExport));
  const std::string bmp = folder + "/reef.BMP";
  ASSERT_TRUE(fs::exists(bmp));
  DibPtr read(imgGetDibFromFile(bmp.c_str(), 0, 0, 0, 0, IMG_NO_STRETCH, 8, nullptr, 0));
  ASSERT_NE(read, nullptr);
  const DdPoint extent = model().EditMap()->GetExtent(MAP_MODE_2D, controller().Zoom());
  EXPECT_EQ(dibWidth(read.get()), extent.x);
  EXPECT_EQ(std::abs(dibHeight(read.get())), extent.y);
  // The next export proposes the next number.
  EXPECT_EQ(model().ExportOptions().counter, 1u);
}

// The sample reef as the build makes it, objects and all, over the sample game's own map
// pictures: every object gets its 2D picture and the workspace tree lists the mission.
class SampleReefTest : public kvedtest::EditorTest {
 protected:
  void TearDown() override {
    for (wxDocument* d : App().DocManager()->GetDocumentsVector()) d->Modify(false);
    App().DocManager()->CloseDocuments(true);
    kvedtest::EditorTest::TearDown();
  }
  // The items of a type under `from`, depth first.
  std::vector<WsItem> items(const CWorkspaceTree& tree, int type, WsItem from = WS_NONE) {
    std::vector<WsItem> out;
    for (WsItem c : tree.Children(from)) {
      if (tree.Type(c) == type) out.push_back(c);
      for (WsItem d : items(tree, type, c)) out.push_back(d);
    }
    return out;
  }
};

TEST_F(SampleReefTest, TheReefOpensWithItsObjectsPlacedAndTheTreeFilled) {
  ASSERT_TRUE(Start());
  auto* doc =
      dynamic_cast<CMissionDocument*>(App().OpenDocumentFile(sample.game + "/CUSTOM/reef.nvd"));
  ASSERT_NE(doc, nullptr);
  auto* view = dynamic_cast<CMissionView*>(doc->GetFirstView());
  ASSERT_NE(view, nullptr);
  GuiPump(3);
  CMapViewWnd* wnd = view->Window();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(wnd->Opened());
  EXPECT_EQ(wnd->Controller().DisplayCreated(), 1);

  // Decoration, fish, creatures and both start points, each with its picture on the map.
  std::map<int, int> classes;
  std::vector<int> unseen;
  doc->Model()->ObjManager()->ForEach([&](CMapObj* o) {
    ++classes[o->ClassCode()];
    const CDdSprite& s = o->Sprite2D();
    if (s.Item() < 0 || s.Width() <= 0 || s.Height() <= 0) unseen.push_back(o->ClassCode());
  });
  for (int cls : {10, 50, 3002}) EXPECT_GT(classes[cls], 0) << cls;
  EXPECT_EQ(classes[3002], 2);
  EXPECT_TRUE(unseen.empty()) << ::testing::PrintToString(unseen);

  // The tree: the mission's entry with its categories and its two players.
  const CWorkspaceTree& tree = *Frame().TreeBar()->Model();
  const std::vector<WsItem> files = items(tree, WS_FILE);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(tree.Text(files[0]), "reef");
  EXPECT_EQ(items(tree, WS_PLAYER, files[0]).size(), 2u);
  EXPECT_FALSE(items(tree, WS_PALETTE, files[0]).empty());
  EXPECT_FALSE(items(tree, WS_BOAT_T, files[0]).empty());
  GuiSnapshot(&Frame(), "kvedit_mapview_sample_reef");
}

}  // namespace
