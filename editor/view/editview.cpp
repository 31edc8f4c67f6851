// The map view: display, scenes, display modes, the tick, scrolling, zoom and drawing.
#include "editor/view/editview.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "display/ddblit.h"
#include "editor/map/editmap.h"
#include "editor/objects/objmanager.h"
#include "editor/seams/clock.h"
#include "editor/seams/frame.h"
#include "lib/exc/exc.h"
#include "platform/memdev.h"
#include "scene3d/scene3d.h"
#include "scene3d/tmapmask.h"

namespace {

// Example: a 640-pixel client gives workW_ 644 and a world width of int(644 * 0.15208948) = 97
// units.
constexpr double kWorldPerPixel = 0.15208948;  // 3D world units across per work-surface pixel
// World width factors indexed by the clamped zoom_ in 3D: zoom 2 shows 2.5 times the width of zoom
// 0.
constexpr double kZoom3D[3] = {1.0, 1.5, 2.5};
constexpr double kRoot2 = 1.414213562373;
// The number of consecutive failed resizes that post a redisplay before the count is reset and no
// further redisplay is posted.
constexpr int kRedisplayRetries = 10;
constexpr int kEdge = 20;        // pixels from an edge that scroll
constexpr int kStep2D = 12;      // pixels per edge-scroll step
constexpr int kStep3D = 100;     // scroll units per step in 3D
constexpr uint32_t kStepGap = 10;  // ms between two steps at least

// The scroll bit of an arrow key; 0 for another key.
int keyBit(int key) {
  switch (key) {
    case VIEW_KEY_LEFT: return VIEW_SCROLL_LEFT;
    case VIEW_KEY_UP: return VIEW_SCROLL_UP;
    case VIEW_KEY_RIGHT: return VIEW_SCROLL_RIGHT;
    case VIEW_KEY_DOWN: return VIEW_SCROLL_DOWN;
    default: return 0;
  }
}

// A palette for a document that has none yet: every entry black.
const PalEntry* blackPalette() {
  // Zero-initialised once and shared by every view.
  static const PalEntry p[256] = {};
  return p;
}

// A display made or resized keeps the system colours, and the pixel format, of the process's
// default screen: while it lives the view's own screen is that screen, whoever asked (the
// window's start, a generation, a change of texture set, a resize).
class OnScreen {
 public:
  // The given screen becomes the default for the object's scope, and the one before is restored
  // when the scope ends; a null screen leaves the default as it is.
  explicit OnScreen(const std::shared_ptr<kv::DevScreen>& screen) : before_(kv::devDefaultScreen()) {
    if (screen) kv::devSetDefaultScreen(screen);
  }
  ~OnScreen() { kv::devSetDefaultScreen(before_); }
  OnScreen(const OnScreen&) = delete;
  OnScreen& operator=(const OnScreen&) = delete;

 private:
  std::shared_ptr<kv::DevScreen> before_;
};

}  // namespace

// Runs body under the exception guard and drops the code, so a handler stops where it failed and
// no failure leaves the view.
template <class Body>
void CEditorView::guarded(Body&& body) {
  excGuardWith(
      [&] {
        body();
        return 0;
      },
      [](int) { return 0; });
}

// A null shell is replaced with the view's own noShell_, so shell_ is never null.
CEditorView::CEditorView(IViewDoc* doc, IViewHost* host, IViewShell* shell)
    : doc_(doc), host_(host), shell_(shell != nullptr ? shell : &noShell_) {}

// The display goes first, while the map still exists. The refresh callback that captures this is
// then cleared, so the map cannot call into a destroyed view.
CEditorView::~CEditorView() {
  excRun([&] { DestroyDisplay(); });
  if (CEditMap* map = Map()) map->SetRefresh(nullptr);
  // The window is destroyed by the screen that created it, after the display that used it.
  if (window_ != nullptr) screen_->destroyWindow(window_);
}

CEditMap* CEditorView::Map() const { return doc_ != nullptr ? doc_->EditMap() : nullptr; }

// Negative client sizes from the host count as 0.
DdPoint CEditorView::client() const {
  const DdPoint c = host_->ClientSize();
  return {std::max(c.x, 0), std::max(c.y, 0)};
}

// A snapshot of the current raw pointers and sizes for map calls; it owns nothing.
MapView CEditorView::View() const {
  const DdPoint c = client();
  MapView v;
  v.display = display_.get();
  v.scene = scene2d_.get();
  v.scene3d = scene3d_.get();
  v.zoom = zoom_;
  v.width = c.x;
  v.height = c.y;
  v.levelFilter = GetLevelFilter();
  v.rotation = rotation_;
  return v;
}

// The document's current level is the fallback when the frame gives no level bar answer.
int CEditorView::BarLevel() const {
  const int fallback = doc_->CurrentLevel();
  return FrameAsk([](IFrameSink& s) { return s.GetLevel(); }, fallback);
}

int CEditorView::BarLayer() const {
  return FrameAsk([](IFrameSink& s) { return s.GetLayer(); }, 0);
}

// -1 stands for all levels.
int CEditorView::GetLevelFilter() const { return doc_->CurrentLevelOnly() ? BarLevel() : -1; }

// Example: total 2000x1500 in an 800x600 client gives limits 1200x900; a map smaller than the
// client gives 0.
DdPoint CEditorView::ScrollLimit() const {
  const DdPoint c = client();
  return {std::max(total_.x - c.x, 0), std::max(total_.y - c.y, 0)};
}

void CEditorView::Broadcast(int code, ObjParam param) {
  doc_->ObjManager()->Broadcast(ObjMsg{this, nullptr, code, std::move(param)});
}

void CEditorView::Redraw() {
  host_->Invalidate();
  host_->Update();
}

// ---- Cover grid and mask caches ------------------------------------------------------------

void CEditorView::RebuildCoverGrid() { buildCover(); }

// Const so that CoverAt can rebuild lazily, which makes the cache members mutable. The layout runs
// x fastest, then y, then TMAP_COVER_PLANES planes of coverW_ times coverH_ cells.
void CEditorView::buildCover() const {
  coverStale_ = false;
  const TMap* map = Map() != nullptr ? Map()->Map() : nullptr;
  if (map == nullptr) {
    cover_.clear();
    coverW_ = coverH_ = 0;
    return;
  }
  coverW_ = map->width;
  coverH_ = map->height;
  cover_.assign(static_cast<size_t>(coverW_) * coverH_ * TMAP_COVER_PLANES, 0);
  tmapCoverGrid(map, cover_.data(), 1);
}

int CEditorView::CoverAt(int x, int y, int level) const {
  if (coverStale_) buildCover();
  if (x < 0 || y < 0 || level < 0 || x >= coverW_ || y >= coverH_ || level >= TMAP_COVER_PLANES)
    return 0;
  // Example: with coverW_ 64 and coverH_ 48, (3, 2, 1) reads index 3 + 64 * (2 + 48 * 1) = 3203,
  // and the stored value is read as a signed 16-bit number.
  return static_cast<int16_t>(cover_[static_cast<size_t>(x) +
                                     static_cast<size_t>(coverW_) * (y + static_cast<size_t>(coverH_) * level)]);
}

// The built flag lives in the document, so all its views share one mask set. Building is skipped
// when it is already done or no terrain is loaded.
void CEditorView::buildMasks() {
  if (doc_->MasksBuilt() || Map() == nullptr || Map()->Map() == nullptr) return;
  tmapMasksBuild(Map()->Map());
  doc_->SetMasksBuilt(1);
}

void CEditorView::freeMasks() {
  if (!doc_->MasksBuilt()) return;
  tmapMasksFree(Map() != nullptr ? Map()->Map() : nullptr);
  doc_->SetMasksBuilt(0);
}

// The square reach box is clamped to the grid; e.g. (1, 1) with reach 2 on a 64-wide grid covers
// 0..3 on each axis. Masks of the box are dropped before the 3D cells are rebuilt and recomputed
// after, so they follow the new terrain.
void CEditorView::UpdateCells(int x, int y, int reachX, int reachY) {
  CEditMap* map = Map();
  if (map == nullptr || map->Aux() == nullptr || map->Map() == nullptr) return;
  const TMapGrid* grid = map->Aux()->Grid();
  const int x0 = std::max(x - reachX, 0), y0 = std::max(y - reachY, 0);
  const int x1 = std::min(x + reachX, grid->width - 1), y1 = std::min(y + reachY, grid->height - 1);
  if (x0 > x1 || y0 > y1) return;
  const bool masks = doc_->MasksBuilt() != 0;
  if (masks)
    for (int sy = y0; sy <= y1; ++sy)
      for (int sx = x0; sx <= x1; ++sx) tmapMasksDrop(map->Map(), sx, sy);
  map->UpdateCells3D(x0, y0, x1 - x0 + 1, y1 - y0 + 1, -1);
  if (masks)
    for (int sy = y0; sy <= y1; ++sy)
      for (int sx = x0; sx <= x1; ++sx) tmapMasksUpdate(map->Map(), sx, sy);
}

// ---- Life ------------------------------------------------------------------------------------

void CEditorView::OnInitialUpdate() {
  guarded([&] {
    // The mask tables are set from the document before any mask can be built.
    tmapMasksSetTables(doc_->CoverTable(0), doc_->CoverTable(1));
    RebuildCoverGrid();
    // Every terrain tool refreshes the 3D side of the squares it changed and the cover grid.
    if (CEditMap* map = Map())
      map->SetRefresh([this](int x, int y, int reach) {
        UpdateCells(x, y, reach, reach);
        coverStale_ = true;
      });
    CreateDisplay(MAP_MODE_2D);
    // Posted rather than called, so the document fills its tree when the event comes back through
    // OnEvent.
    host_->Post(ViewProjectChanged{});
  });
}

void CEditorView::CreateDisplay(int mode) {
  buildMasks();
  const DdPoint c = client();
  workW_ = c.x + 4;
  workH_ = c.y;
  workBits_ = 8;
  // The view keeps the first default screen it sees and reuses it for its window and every later
  // resize.
  if (!screen_) screen_ = kv::devDefaultScreen();
  if (window_ == nullptr)
    window_ = screen_->createWindow({0, 0, c.x, c.y});
  else
    window_->move({0, 0, c.x, c.y});
  const PalEntry* pal = doc_->Palette() != nullptr ? doc_->Palette() : blackPalette();
  DdDisplay* d = nullptr;
  const OnScreen onScreen(screen_);
  // On failure displayCreated_ stays 0, and OnDraw turns that into a posted redisplay while the
  // main frame is active.
  const int r = excGuardWith(
      [&] {
        return ddInit(&d, window_, displayFlags_ | DD_MODE_SERIALIZE, 0, 0, workBits_, workW_,
                      workH_, pal, 0, 256);
      },
      [](int code) { return code != 0 ? code : -1; });
  if (r != 0 || d == nullptr) {
    displayCreated_ = 0;
    return;
  }
  display_.reset(d);
  // The mode is entered only now, because SetDisplayMode returns at once while display_ holds no
  // display.
  SetDisplayMode(mode, rotation_);
  if (CEditMap* map = Map()) map->Aux()->SetViewSize(c.x, c.y, scene2d_.get(), zoom_);
  Broadcast(OBJ_MSG_VIEW_MOVED);
  displayCreated_ = 1;
}

// Objects are told first, while the scenes still exist; leave2D and leave3D each act only when
// their own mode is current.
void CEditorView::DestroyDisplay() {
  if (doc_->ObjManager() != nullptr) Broadcast(OBJ_MSG_DESTROYED);
  freeMasks();
  leave2D();
  leave3D();
  display_.reset();
  displayCreated_ = 0;
}

void CEditorView::OnDestroy() {
  guarded([&] {
    DestroyDisplay();
    cover_.clear();
    coverW_ = coverH_ = 0;
    coverStale_ = false;
  });
}

// ---- Display modes ----------------------------------------------------------------------------

void CEditorView::SetDisplayMode(int mode, int rotation) {
  // Nothing happens until a display with a work surface exists. prevMode_ lets scrollSizes convert
  // the centre between 2D and 3D units.
  if (!display_ || !display_->work) return;
  prevMode_ = mode_;
  if (mode == MAP_MODE_2D) {
    leave3D();
    enter2D();
  } else if (mode == MAP_MODE_3D) {
    regionMode_ = 0;
    if (mode_ == MAP_MODE_2D) {
      leave2D();
      // The 3D map takes the terrain the 2D tools changed.
      freeMasks();
      Map()->RelinkTerrain();
      buildMasks();
    }
    enter3D(rotation);
  }
  ApplyZoom();
}

// A 2D scene already made by enter3D is kept.
void CEditorView::enter2D() {
  if (!scene2d_) {
    DdScene* s = nullptr;
    ddSceneCreate(&s, display_.get());
    scene2d_.reset(s);
  }
  mode_ = MAP_MODE_2D;
  scrollSizes(MAP_MODE_2D, prevMode_);
  Broadcast(OBJ_MSG_MODE, MAP_MODE_2D);
}

void CEditorView::leave2D() {
  // The mode is cleared and broadcast before the scene is released.
  if (mode_ != MAP_MODE_2D) return;
  mode_ = 0;
  Broadcast(OBJ_MSG_MODE, 0);
  scene2d_.reset();
}

void CEditorView::setupScene3D(bool ex) {
  worldW_ = static_cast<int>(workW_ * kWorldPerPixel);
  // The height keeps the surface's aspect: 644x480 with a width of 97 gives 480 * 97 / 644 = 72.
  worldH_ = workW_ > 0 ? workH_ * worldW_ / workW_ : 0;
  const double hw = worldW_ / 2.0, hh = worldH_ / 2.0;
  // The first setup after entering 3D uses SetupEx with 10.0 and CMapObj::kLevelUnits as extra
  // arguments; a resize uses the plain Setup.
  if (ex)
    scene3d_->SetupEx(display_.get(), 0, 0, workW_, workH_, -hw, hw, -hh, hh, 10.0,
                      static_cast<double>(CMapObj::kLevelUnits));
  else
    scene3d_->Setup(display_.get(), 0, 0, workW_, workH_, -hw, hw, -hh, hh);
  // A document with an 8-bit translation table is shown on an 8-bit screen.
  if (const uint8_t* xlat = doc_->ColourTable(DOC_COLOURS_XLAT8)) scene3d_->translation = xlat;
}

void CEditorView::enter3D(int rotation) {
  if (!display_ || !display_->work) return;
  // The renderer is built only when coming from another mode. Entering 3D while already there only
  // changes the rotation and rescrolls.
  if (mode_ != MAP_MODE_3D) {
    auto scene = std::make_unique<cScene3D>();
    scene->Init();
    scene3d_ = std::move(scene);
    setupScene3D(true);
    if (!scene2d_) {
      DdScene* s = nullptr;
      ddSceneCreate(&s, display_.get());
      scene2d_.reset(s);
    }
    // The 3D renderer is attached to the 2D display scene, which is made here if 2D never ran.
    scene3d_->Attach(scene2d_.get());
    buildMasks();
    const ViewShades shades = doc_->Shades();
    scene3d_->shade = shades.shade;
    scene3d_->shadeRows = shades.shadeRows;
    scene3d_->fogTable = shades.fog;
    Map()->Map3D()->BindScene(scene3d_.get());
  }
  mode_ = MAP_MODE_3D;
  rotation_ = rotation;
  scrollSizes(MAP_MODE_3D, prevMode_);
  Broadcast(OBJ_MSG_DESELECT, static_cast<int*>(nullptr));
  // The rotation goes in the high 16 bits of the mode message: rotation 3 sends 0x30000 |
  // MAP_MODE_3D.
  Broadcast(OBJ_MSG_MODE, static_cast<int32_t>((static_cast<uint32_t>(rotation) << 16) |
                                               MAP_MODE_3D));
}

void CEditorView::leave3D() {
  if (mode_ != MAP_MODE_3D) return;
  mode_ = 0;
  Broadcast(OBJ_MSG_MODE, 0);
  // The renderer goes first: it unhooks itself from the display scene.
  scene3d_->Free();
  scene3d_.reset();
  scene2d_.reset();
}

// In 2D the scroll range is the map extent. In 3D it is ten units for each extent unit plus one
// client size on each axis.
void CEditorView::scrollSizes(int mode, int from) {
  const DdPoint c = client();
  CEditMap* map = Map();
  if (mode == MAP_MODE_2D) {
    total_ = map->GetExtent(MAP_MODE_2D, 0);
    host_->SetScrollSizes(total_, {128, 128}, {4, 4});
    map->Aux()->SetViewSize(c.x, c.y, scene2d_.get(), zoom_);
    if (from == MAP_MODE_3D) {
      // Example: a 3D centre of (1234, 567) becomes ceil(123.4 - 0.5) = 123 and ceil(56.7 - 0.5) =
      // 57, which rounds to the nearest 2D unit.
      centre_.x = std::ceil(centre_.x / 10 - 0.5f);
      centre_.y = std::ceil(centre_.y / 10 - 0.5f);
    }
  } else {
    const DdPoint e = map->GetExtent(MAP_MODE_3D, 0);
    total_ = {e.x * 10 + c.x, e.y * 10 + c.y};
    host_->SetScrollSizes(total_, {1000, 1000}, {100, 100});
    if (from == MAP_MODE_2D) {
      centre_.x *= 10;
      centre_.y *= 10;
    }
  }
  centre_.mode = mode;
  centre_.rotation = rotation_;
  CenterOnPoint(centre_);
}

// In 2D the map applies zoom_ to the scene and gives the zoomed extent. The scroll position is
// then recomputed for that extent, and objects get OBJ_MSG_ZOOM.
void CEditorView::ApplyZoom() {
  CEditMap* map = Map();
  if (mode_ == MAP_MODE_2D) {
    map->Aux()->SetZoom(scene2d_.get(), zoom_);
    total_ = map->GetExtent(MAP_MODE_2D, zoom_);
    host_->SetScrollSizes(total_, {128, 128}, {4, 4});
    setScrollPos(map->GetScrollPos(MAP_MODE_2D, total_, View()));
    Broadcast(OBJ_MSG_ZOOM, zoom_);
    Redraw();
  } else if (mode_ == MAP_MODE_3D && scene3d_) {
    // A zoom_ outside 0..2 uses the nearest factor.
    const int z = std::clamp(zoom_, 0, 2);
    worldW_ = static_cast<int>(workW_ * kWorldPerPixel * kZoom3D[z]);
    worldH_ = workW_ > 0 ? workH_ * worldW_ / workW_ : 0;
    scene3d_->SetWorldRect(-worldW_ / 2.0, worldW_ / 2.0, -worldH_ / 2.0, worldH_ / 2.0);
    float ex = 0, ey = 0, ez = 0;
    scene3d_->GetEyePos(&ex, &ey, &ez);
    const int h = worldH_;
    // The near and far planes follow the eye height ez and half the world height.
    scene3d_->SetNear(static_cast<float>((ez - 49.83) * kRoot2 - h / 2 - h / 10));
    scene3d_->SetFar(static_cast<float>(ez * kRoot2 + h / 2 + 9.965999793052674));
    // With prevMode_ equal to mode_, scrollSizes keeps the centre's units as they are.
    prevMode_ = mode_;
    const MapPointF c = map->GetViewCentre(mode_, rotation_, View());
    centre_ = {mode_, rotation_, c.x, c.y, 0};
    scrollSizes(MAP_MODE_3D, prevMode_);
    Redraw();
  }
}

void CEditorView::ResetDisplay(int mode, int rotation) {
  guarded([&] {
    // The centre is taken in the old mode and rotation before switching, so scrollSizes can
    // convert it to the new mode.
    const MapPointF c = Map()->GetViewCentre(mode_, rotation_, View());
    centre_ = {mode_, rotation_, c.x, c.y, 0};
    SetDisplayMode(mode, rotation);
  });
}

// ---- Centring and scrolling ---------------------------------------------------------------------

void CEditorView::centreScrollPos() {
  // In 3D the map places the scroll position within the scroll limit; in 2D it uses the whole
  // extent.
  const DdPoint range = mode_ == MAP_MODE_3D ? ScrollLimit() : total_;
  setScrollPos(Map()->GetScrollPos(mode_, range, View()));
}

void CEditorView::setScrollPos(DdPoint pos) {
  // A map narrower than the client lies centred at a negative origin; its bars stay at 0.
  const DdPoint limit = ScrollLimit();
  host_->SetScrollPos({std::clamp(pos.x, 0, limit.x), std::clamp(pos.y, 0, limit.y)});
}

void CEditorView::CenterOnPoint(const ViewCentre& centre) {
  Map()->CenterOnPoint(centre.mode, centre.rotation, centre.x, centre.y, View());
  centreScrollPos();
  Broadcast(OBJ_MSG_VIEW_MOVED);
}

void CEditorView::CenterOnCell(int mode, int x, int y) {
  Map()->CenterOnCell(mode, rotation_, x, y, View());
  centreScrollPos();
  Broadcast(OBJ_MSG_VIEW_MOVED);
  Redraw();
}

// Returns 0 without moving when a 2D map fits the client on an axis that delta moves, and 1
// otherwise. With doScroll false the view still broadcasts, reapplies the mouse and redraws.
int CEditorView::OnScrollBy(DdPoint delta, bool doScroll) {
  CEditMap* map = Map();
  const DdPoint c = client();
  if (mode_ == MAP_MODE_2D) {
    const DdPoint e = map->GetExtent(MAP_MODE_2D, 0);
    if ((e.x <= c.x && delta.x != 0) || (e.y <= c.y && delta.y != 0)) return 0;
  }
  const DdPoint pos = host_->ScrollPos(), limit = ScrollLimit();
  // Example: position 100 with delta -150 clamps to 0, so the map scrolls by -100 rather than
  // -150.
  const DdPoint to{std::clamp(pos.x + delta.x, 0, limit.x), std::clamp(pos.y + delta.y, 0, limit.y)};
  if (doScroll) {
    if (to.x != pos.x || to.y != pos.y) host_->SetScrollPos(to);
    map->ScrollBy(mode_, {to.x - pos.x, to.y - pos.y}, limit, View());
  }
  Broadcast(OBJ_MSG_VIEW_MOVED);
  // The pointer now lies over another map point, so the last mouse state is applied again.
  ProcessingMouse(lastFlags_, lastX_, lastY_);
  if (mode_ == MAP_MODE_3D) {
    Redraw();
    if (scene3d_) scene3d_->Update();
    if (display_) ddFlip(display_.get(), 0, 0);
  } else if (scene2d_) {
    ddSceneRender(scene2d_.get());
  }
  return 1;
}

// ---- Size, drawing and the tick ----------------------------------------------------------------

void CEditorView::resizeSurfaces() {
  if (!display_) return;
  const DdPoint c = client();
  // Any throw from the window move or ddSetMode makes the result false.
  const bool ok = excGuardWith(
      [&] {
        workW_ = c.x + 4;
        workH_ = c.y;
        workBits_ = 8;
        if (window_ != nullptr) window_->move({0, 0, c.x, c.y});
        const PalEntry* pal = doc_->Palette() != nullptr ? doc_->Palette() : blackPalette();
        const OnScreen onScreen(screen_);
        ddSetMode(display_.get(), displayFlags_ | DD_MODE_SERIALIZE, 0, 0, workBits_, workW_, workH_,
                  pal, 0, 256);
        return true;
      },
      [](int) { return false; });
  if (!ok) {
    // Up to kRedisplayRetries failures in a row each post a redisplay with the screen mode's size.
    // The next failure posts nothing and starts the count again.
    if (redisplayRetries_ < kRedisplayRetries) {
      displayCreated_ = 0;
      ++redisplayRetries_;
      const kv::DevMode m = screen_ ? screen_->mode() : kv::DevMode{};
      host_->Post(ViewRedisplay{m.width, m.height});
    } else {
      redisplayRetries_ = 0;
    }
    return;
  }
  redisplayRetries_ = 0;
  displayCreated_ = 1;
  // The 2D scene is reattached to the resized display, and the 3D scene is set up again with the
  // plain Setup.
  if (scene2d_) ddSceneAttach(scene2d_.get(), display_.get());
  if (mode_ == MAP_MODE_3D && scene3d_) setupScene3D(false);
}

void CEditorView::OnSize() {
  guarded([&] {
    resizeSurfaces();
    // Without a display or an entered mode there is nothing to re-centre.
    if (!displayCreated_ || mode_ == 0) return;
    const DdPoint c = client();
    Map()->Aux()->SetViewSize(c.x, c.y, scene2d_.get(), zoom_);
    centreScrollPos();
    Broadcast(OBJ_MSG_VIEW_MOVED);
    ApplyZoom();
  });
}

void CEditorView::OnDraw() {
  guarded([&] {
    // active_ is read first: an inactive view is resumed only for this draw and suspended again
    // after it.
    const int wasActive = active_;
    if (mode_ == 0) return;
    // A missing display is retried from here only while the main frame is active, with the retry
    // count reset.
    if (!displayCreated_ && shell_->MainFrameActive()) {
      redisplayRetries_ = 0;
      host_->Post(ViewRedisplay{});
    }
    if (!display_ || !displayCreated_) return;
    // The inner guard lets the suspend below run even when rendering fails.
    guarded([&] {
      active_ = 1;
      ddResume(display_.get());
      if (scene3d_) scene3d_->Invalidate();
      const DdPoint c = client();
      Map()->Render(DibRect{0, 0, c.x, c.y}, GetLevelFilter(), mode_, View());
      Broadcast(OBJ_MSG_DRAW);
      // An inactive view draws into its work surface only; activation presents it.
      if (wasActive && mode_ != MAP_MODE_3D) {
        // In 3D the frame is presented by OnTick instead.
        if (scene2d_) {
          ddSceneRender(scene2d_.get());
        } else {
          if (scene3d_) scene3d_->Update();
          ddFlip(display_.get(), 0, 0);
        }
      }
    });
    // Put back as it was before this draw.
    if (!wasActive) {
      active_ = 0;
      ddSuspend(display_.get());
    }
  });
}

void CEditorView::ClearSurface() {
  if (!display_) return;
  const DdPoint c = client();
  // Fills 10 pixels past the client on each axis with colour 0.
  ddFillRect(display_.get(), 0, 0, c.x + 10, c.y + 10, 0);
}

void CEditorView::BroadcastMode() { Broadcast(OBJ_MSG_MODE, mode_); }

void CEditorView::OnTick(uint32_t tickCount) {
  guarded([&] {
    // The stored pointer state is processed once per tick, and only when it differs from what was
    // last processed.
    if (curX_ != lastX_ || curY_ != lastY_ || curFlags_ != lastFlags_) {
      lastX_ = curX_;
      lastY_ = curY_;
      lastFlags_ = curFlags_;
      ProcessingMouse(lastFlags_, lastX_, lastY_);
    }
    // One reading of the clock serves every object and the edge scroll of this tick.
    const uint32_t now = ClockGet().Milliseconds();
    // Each object receives the tick count together with the single clock reading taken above.
    Broadcast(OBJ_MSG_TICK, ObjTick{static_cast<int32_t>(tickCount), now});
    if (edgeScroll_) {
      const DdPoint c = client();
      const int x = lastX_, y = lastY_;
      // With edge scroll on, the bits are recomputed each tick and replace any arrow-key bits.
      scrollBits_ = 0;
      if (x >= 0 && x <= kEdge) scrollBits_ |= VIEW_SCROLL_LEFT;
      if (y >= 0 && y <= kEdge) scrollBits_ |= VIEW_SCROLL_UP;
      // Example: with a client 800 wide, x 790 lies within 780..800 and scrolls right.
      if (x >= c.x - kEdge && x <= c.x) scrollBits_ |= VIEW_SCROLL_RIGHT;
      if (y >= c.y - kEdge && y <= c.y) scrollBits_ |= VIEW_SCROLL_DOWN;
    }
    // Steps are at least kStepGap ms apart. When both bits of an axis are set, right wins over
    // left and down over up.
    if (scrollBits_ != 0 && ClockElapsed(now, lastEdgeScroll_, kStepGap)) {
      const int step = mode_ == MAP_MODE_3D ? kStep3D : kStep2D;
      DdPoint d{0, 0};
      if (scrollBits_ & VIEW_SCROLL_LEFT) d.x = -step;
      if (scrollBits_ & VIEW_SCROLL_RIGHT) d.x = step;
      if (scrollBits_ & VIEW_SCROLL_UP) d.y = -step;
      if (scrollBits_ & VIEW_SCROLL_DOWN) d.y = step;
      OnScrollBy(d, true);
      lastEdgeScroll_ = now;
      // Keys let go before this step lose their bits now that they moved the view once, and the
      // press tracking starts afresh.
      scrollBits_ &= ~keysLetGo_;
      keysPressed_ = keysLetGo_ = 0;
    }
    // A suspended display draws nothing. Otherwise 2D renders its scene, and 3D updates the
    // renderer and flips.
    if (!display_ || ddSuspended(display_.get())) return;
    if (mode_ == MAP_MODE_2D) {
      if (scene2d_) ddSceneRender(scene2d_.get());
      return;
    }
    if (scene3d_) scene3d_->Update();
    ddFlip(display_.get(), 0, 0);
  });
}

void CEditorView::OnKeyDown(int key) {
  // A key other than an arrow gives bit 0 and changes nothing.
  const int bit = keyBit(key);
  scrollBits_ |= bit;
  keysPressed_ |= bit;
  keysLetGo_ &= ~bit;
}

void CEditorView::OnKeyUp(int key) {
  const int bit = keyBit(key);
  // A key let go before a tick moved the view for it keeps its bit until that step: every press
  // moves the view.
  if (keysPressed_ & bit) keysLetGo_ |= bit;
  else scrollBits_ &= ~bit;
}

// ---- Level, layer, palette, focus, activation -------------------------------------------------

void CEditorView::OnLevelChanged(int level) {
  guarded([&] {
    Broadcast(OBJ_MSG_LEVEL, level);
    // The level change alters what is shown only under the current-level filter, so only then is
    // the aux map rebuilt and the view redrawn.
    if (doc_->CurrentLevelOnly()) {
      Broadcast(OBJ_MSG_LEVEL_FILTER, level);
      Map()->Aux()->Rebuild(level, nullptr);
      Redraw();
    }
    // The document's level is set after the objects have heard of the change.
    doc_->SetCurrentLevel(level);
  });
}

void CEditorView::OnLayerChanged(int layer) {
  guarded([&] {
    Broadcast(OBJ_MSG_LAYER, layer);
    doc_->SetCurrentLayer(layer);
  });
}

int CEditorView::OnPaletteChanged(bool activeDoc) {
  guarded([&] {
    // Only the active document's palette is loaded into the display; the result is 1 in every
    // case.
    if (!display_ || !activeDoc || doc_->Palette() == nullptr) return;
    ddSetPalette(display_.get(), doc_->Palette(), 0, 256);
    doc_->RedrawViews();
  });
  return 1;
}

void CEditorView::OnActivateApp(bool active) {
  guarded([&] {
    // active_ is recorded even without a display, so OnDraw knows whether to present.
    active_ = active ? 1 : 0;
    if (!display_) return;
    if (active) {
      ddResume(display_.get());
      if (scene3d_) scene3d_->Invalidate();
    } else {
      ddSuspend(display_.get());
    }
  });
}

void CEditorView::OnSetFocus() {
  guarded([&] {
    focused_ = true;
    host_->ReleaseConfine();
    confined_ = false;
    buttonDown_ = 0;
    // Another document may have used the shared mask tables and caches.
    tmapMasksSetTables(doc_->CoverTable(0), doc_->CoverTable(1));
    // Rebuilding makes the masks match this document's map under the tables set just above.
    if (doc_->MasksBuilt()) {
      freeMasks();
      buildMasks();
    }
  });
}

void CEditorView::OnKillFocus() {
  guarded([&] {
    focused_ = false;
    host_->ReleaseConfine();
    confined_ = false;
    buttonDown_ = 0;
    if (host_->HasMouseCapture()) host_->ReleaseMouse();
    objectCursor_ = 0;
    // Losing focus drops confinement, capture, the object cursor and every held tool. A selection
    // frame or region still being placed is ended with false.
    tools_.ReleaseAll(*this);
    const CMapObj* tool = doc_->ToolObject();
    if (tool != nullptr && (tool->ClassCode() == OBJ_CLASS_SELECTION_FRAME ||
                            tool->ClassCode() == OBJ_CLASS_REGION))
      EndPlacement(false);
  });
}

// ---- Status bar ---------------------------------------------------------------------------------

SelBoxCorners RegionCorners(const ObjRecord& r) {
  // The region record's two corners, each given as x, y and level.
  return {r.Get(OBJ_REGION_X0), r.Get(OBJ_REGION_Y0), r.Get(OBJ_REGION_LEVEL0),
          r.Get(OBJ_REGION_X1), r.Get(OBJ_REGION_Y1), r.Get(OBJ_REGION_LEVEL1)};
}

void CEditorView::SetStatusPanes(const ObjRecord* region) {
  if (region != nullptr) {
    // Copied unless it already is selectedRegion_, so UpdateStatusBar can pass the member back in.
    if (region != &selectedRegion_) selectedRegion_ = *region;
    const ObjRecord shown = selectedRegion_;
    FrameSend([&](IFrameSink& s) {
      s.ShowSelBox(RegionCorners(shown));
      s.ShowInfo(shown.GetText(OBJ_REGION_NAME));
    });
    // 5 marks the region panes and 2 the map panes; UpdateStatusBar shows whichever was set last.
    statusSet_ = 5;
  } else {
    FrameSend([](IFrameSink& s) { s.MapPanes(); });
    statusSet_ = 2;
  }
}

void CEditorView::UpdateStatusBar() {
  guarded([&] { SetStatusPanes(statusSet_ == 5 ? &selectedRegion_ : nullptr); });
}

// ---- Events the view posted to itself -------------------------------------------------------

void CEditorView::OnEvent(const ViewEvent& event) {
  guarded([&] {
    // A redisplay reruns OnSize and then repaints. A cursor event stores the cursor and sets the
    // host's cursor when CursorFor gives an id.
    if (const auto* p = std::get_if<ViewPlaceObject>(&event)) {
      PlaceObject(p->record);
    } else if (std::holds_alternative<ViewRedisplay>(event)) {
      OnSize();
      host_->Update();
      if (display_) host_->Invalidate();
    } else if (std::holds_alternative<ViewProjectChanged>(event)) {
      doc_->FillTree();
    } else if (const auto* c = std::get_if<ViewSetCursor>(&event)) {
      objectCursor_ = c->cursor;
      // A negative id leaves the host's cursor as it is.
      const int id = CursorFor(true);
      if (id >= 0) host_->SetCursor(id);
    }
  });
}
