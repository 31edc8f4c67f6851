/*
 * Runs the object preview window. COView keeps kSlots sprite slots drawn into its scene, a
 * one-shot timer that advances animated frames, and a CPreviewModel, made on first use, that turns
 * requests into sprite lists. SetSprite frees the old slots, loads each named entry on its own
 * layer and draws once. Each tick runs Step, then armTimer, which re-arms the timer for the
 * soonest wait of any moving sprite and lets it lapse when none moves. PreviewSpriteQuery gives
 * the model a list for an object class, either from class tables or by creating a map object from
 * its record.
 */
#include "kvedit/opreview.h"

#include <algorithm>

#include "editor/doc/missiondoc.h"
#include "editor/doc/objclasses.h"
#include "editor/objects/buildobj.h"
#include "editor/objects/faunaobj.h"
#include "editor/objects/mapobj.h"
#include "editor/records/defobj.h"
#include "editor/seams/clock.h"
#include "editor/seams/mapdoc.h"
#include "kvedit/app.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"

namespace {

// Reads the application's palette bytes as entries; null when there is no application.
const PalEntry* appPalette() {
  CEditorApp* app = EditorApp();
  return app != nullptr ? reinterpret_cast<const PalEntry*>(app->PalApp().data()) : nullptr;
}

// Maps a name to one of five application databases; any other name, a null name or a missing
// application gives null.
cRdb32* appDatabase(const char* name) {
  CEditorApp* app = EditorApp();
  if (app == nullptr || name == nullptr) return nullptr;
  const std::string n = name;
  if (n == "Editor") return app->DbEditor();
  if (n == "NATURE") return app->DbNature();
  if (n == "OBJECT") return app->DbObject();
  if (n == "BOAT") return app->DbBoat();
  if (n == "OTHER") return app->DbOther();
  return nullptr;
}

}  // namespace

COView::COView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : CViewWnd(parent, id, pos, size, wxBORDER_SUNKEN), timer_(this, kTimerId) {
  Bind(wxEVT_TIMER, &COView::onTimer, this, kTimerId);
  Bind(wxEVT_SIZE, &COView::onSize, this);
}

COView::~COView() {
  // The timer stops before the sprites are freed, so no tick reaches a half-cleared view.
  timer_.Stop();
  ClearSprite();
}

COView* COView::Create(wxWindow* parent, const wxRect& rect, const PalEntry* palette) {
  auto* view = new COView(parent, kControlId, rect.GetPosition(), rect.GetSize());
  // A null palette falls back to the application's, and the display exists before any sprite is
  // set.
  view->SetPalette(palette != nullptr ? palette : appPalette());
  view->CreateDisplay();
  return view;
}

void COView::SetSprite(cRdb32* db, const DdPoint* offset, int mediaType,
                       const ObjSpriteList& list, const uint8_t* colourTable) {
  // A null offset keeps the previous one. The timer starts only if it is idle, and the old sprites
  // are cleared after the display is made, before the new ones load.
  if (offset != nullptr) offset_ = *offset;
  if (!timer_.IsRunning()) timer_.StartOnce(kTimerMs);
  CreateDisplay();
  Refresh(false);
  ClearSprite();
  DdScene* scene = Scene();
  if (scene == nullptr) return;
  // A sprite that cannot be loaded ends the list; those loaded before it stay on show.
  excRun([&] {
    for (size_t i = 0; i < list.size(); ++i) {
      const ObjSpriteEntry& e = list[i];
      // An empty name leaves its slot empty, so slot indices stay in step with the list's entries.
      if (e.name.empty()) continue;
      auto sprite = std::make_unique<CDdSprite>();
      const int layer = LayerOf(static_cast<int>(i));
      sprite->AddToScene(scene, layer, mediaType);
      // The sprite frees its item when the load raises.
      struct Drop {
        CDdSprite* s;
        DdScene* scene;
        ~Drop() {
          if (s != nullptr) s->Free(scene);
        }
      } drop{sprite.get(), scene};
      sprite->Load(scene, db, mediaType, 0, e.name.c_str(), layer);
      // Cleared right after a successful load, so leaving the iteration does not free a sprite
      // that loaded.
      drop.s = nullptr;
      // M_RSPR sprites keep their own period.
      if (mediaType != M_RSPR) sprite->SetPeriod(e.period);
      // Setting either bound limits the frames, and the sprite starts on the first one.
      if (e.first != -1 || e.last != -1) {
        sprite->SetRange(e.first, e.last);
        sprite->SetCurrent(e.first);
      }
      // A negative item means the sprite has no item in the scene, so the colour table and the
      // show are skipped.
      if (colourTable != nullptr && sprite->Item() >= 0)
        ddItemSetXlat(scene, sprite->Item(), colourTable, nullptr);
      if (sprite->Item() >= 0) ddItemShow(scene, sprite->Item());
      sprites_[i] = std::move(sprite);
    }
  });
  // Places every new sprite at once instead of waiting for the timer.
  Step(0);
}

// A sprite with at most one frame, or with a one-frame range, never needs another frame step.
bool COView::still(const CDdSprite& s) {
  return s.FrameCount() <= 1 || s.First() == s.Last();
}

// Forgets every placement and frees each slot. A free that raises is reported, and the slot is
// dropped anyway.
void COView::ClearSprite() {
  placed_ = {};
  for (auto& s : sprites_) {
    if (!s) continue;
    const int r = excRun([&] { s->Free(Scene()); });
    if (r != 0) ExcReport(EXC_HERE, 0, r, "%s", "COView::ClearSprite()");
    s.reset();
  }
}

void COView::Step(uint32_t now) {
  DdScene* scene = Scene();
  if (!Ready() || scene == nullptr) return;
  const wxSize client = GetClientSize();
  excRun([&] {
    for (size_t i = 0; i < sprites_.size(); ++i) {
      const auto& s = sprites_[i];
      if (!s) continue;
      // Centres each sprite in the client area, shifted by offset_. For example, a client of
      // 200×100, offset (10,0) and a 40×20 sprite give (100+10-20, 50+0-10) = (90,40).
      const DdPoint at{client.x / 2 + offset_.x - s->Width() / 2,
                       client.y / 2 + offset_.y - s->Height() / 2};
      // A picture of one frame, already where it belongs, has nothing to change.
      if (still(*s) && placed_[i] && placed_[i]->x == at.x && placed_[i]->y == at.y) continue;
      s->NextFrame(scene, now, at);
      placed_[i] = at;
    }
  });
  // redraws_ counts the steps in which the scene asked for a redraw.
  if (scene->redraw != 0) ++redraws_;
  Present();
}

// Takes the smallest WaitAt among the sprites that still move; a still sprite that is already
// placed is skipped. Waits of 30 and 120 give 30, which is raised to kTimerMs if that is larger.
void COView::armTimer(uint32_t now) {
  uint32_t wait = 0;
  bool any = false;
  for (size_t i = 0; i < sprites_.size(); ++i) {
    const auto& s = sprites_[i];
    if (!s || (still(*s) && placed_[i])) continue;
    const uint32_t w = s->WaitAt(now);
    wait = any ? std::min(wait, w) : w;
    any = true;
  }
  // Nothing that moves: the next SetSprite starts the timer again.
  if (!any) return;
  timer_.StartOnce(static_cast<int>(std::max<uint32_t>(wait, kTimerMs)));
}

// Entry 0 takes kLayerBase + kSlots - 1 and entry kSlots - 1 takes kLayerBase, so each slot has a
// layer of its own.
int COView::LayerOf(int entry) {
  // The scene draws lower z values over higher ones: later entries take lower values.
  return kLayerBase + kSlots - 1 - entry;
}

const CDdSprite* COView::Sprite(int i) const {
  // Out-of-range indices give null, as empty slots do.
  return i >= 0 && i < kSlots ? sprites_[static_cast<size_t>(i)].get() : nullptr;
}

int COView::SpriteCount() const {
  return static_cast<int>(std::count_if(sprites_.begin(), sprites_.end(),
                                        [](const auto& s) { return s != nullptr; }));
}

void COView::TimerStep(uint32_t now) {
  Step(now);
  armTimer(now);
}

void COView::onTimer(wxTimerEvent&) {
  const uint32_t now = ClockGet().Milliseconds();
  // A clock reading of 0 is passed on as 1, which keeps timer steps apart from the Step(0) calls
  // made by SetSprite and on resize.
  TimerStep(now != 0 ? now : 1);
}

void COView::onSize(wxSizeEvent& event) {
  event.Skip();
  // After the view window has laid its display out again.
  CallAfter([this] {
    Step(0);
    Refresh(false);
  });
}

CPreviewModel& COView::model() {
  // Made on first use with this view, PreviewSpriteQuery and appDatabase; Request, Logo and Tick
  // all go through it.
  if (!model_) model_ = std::make_unique<CPreviewModel>(*this, PreviewSpriteQuery, appDatabase);
  return *model_;
}

void COView::Request(const PreviewRequest* request) { model().Request(request); }
void COView::Logo() { model().ShowLogo(); }
void COView::Tick() { model().OnTimer(); }

void COView::ShowLogo() {
  cRdb32* editor = appDatabase("Editor");
  // Without the Editor database the view is only cleared.
  if (editor == nullptr) return ClearSprite();
  ObjSpriteList list{};
  list[0].name = "LOGO";
  // The logo's list names no period: it changes frames at the sprites' usual pace, not at every
  // step of the timer.
  list[0].period = CDdSprite::kDefaultPeriod;
  const DdPoint origin{0, 0};
  SetSprite(editor, &origin, M_SSPR, list);
  // logoShows_ counts how often the logo was shown.
  ++logoShows_;
}

void COView::ShowSprite(const PreviewSprite& s) {
  const DdPoint offset{s.offsetX, s.offsetY};
  SetSprite(s.db, &offset, s.mediaType, s.list);
}

std::optional<ObjSpriteList> PreviewSpriteQuery(const PreviewQuery& q) {
  switch (q.classCode) {
    // Building and creature classes get their lists from their own tables and never reach the
    // map-object path below; a building's rows numbered 15 are left out.
    case OBJ_CLASS_BUILDING: {
      // The side is the query's: a template's object has no owner in a mission.
      ObjRows rows = CBuildObj::Rows(q.subtype, q.a, q.b, 0);
      std::erase_if(rows, [](const ObjRow& r) { return r.row == 15; });
      return ObjRowList(rows);
    }
    case OBJ_CLASS_CREATURE_A:
    case OBJ_CLASS_CREATURE_B:
    case OBJ_CLASS_CREATURE_C:
    case OBJ_CLASS_CREATURE_D:
      return CCreatureObj::GetSpriteList(q.classCode, q.subtype, 0);
    default:
      break;
  }
  // Other classes start from the query's record when one is given. Otherwise they start from the
  // class default, with subtype and player colour filled in for the classes that need them.
  ObjRecord rec = q.record != nullptr ? *q.record : DefObjGetRecord(q.classCode, q.subtype);
  if (q.record == nullptr) {
    switch (q.classCode) {
      case OBJ_CLASS_BOAT:
        rec.Set(OBJ_BOAT_UNIT, q.subtype);
        rec.Set(OBJ_BOAT_COLOUR_PLAYER, q.b);
        break;
      case OBJ_CLASS_MINE:
        rec.Set(OBJ_MINE_CODE, q.subtype);
        rec.Set(OBJ_MINE_COLOUR_PLAYER, q.b);
        break;
      case OBJ_CLASS_CONTAINER: rec.Set(OBJ_CONT_TYPE, q.subtype); break;
      case OBJ_CLASS_ARTEFACT: rec.Set(OBJ_ART_TYPE, q.subtype); break;
      default: break;
    }
  }
  std::unique_ptr<CMapObj> object = NewMapObject(q.classCode);
  // No list when the class has no map object or the record is empty.
  if (!object || rec.Empty()) return std::nullopt;
  std::optional<ObjSpriteList> list;
  // A list comes only from a Create that returns non-zero; a raise inside leaves the list empty.
  excRun([&] {
    if (object->Create(dynamic_cast<IMapDoc*>(q.mission), 0, rec.Data(), rec.Size()) != 0)
      list = object->GetSpriteList(q.subtype, q.b);
  });
  return list;
}
