// The mission's load: every record read in a fixed order into a new working state, and the one
// place where a map object comes to life from its record.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "editor/doc/editdoc.h"
#include "editor/doc/objclasses.h"
#include "editor/doc/tempdb.h"
#include "editor/records/defobj.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdbaobj.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"
#include "platform/strtable.h"

namespace {

// Codes of the load's stages (message indexes of the error box).
enum : int {
  kOpenSource = 1,
  kNoTexture = 2,
  kPlayers = 8,
  kObjects = 9,
  kAi = 13,
  kNoTemp = 14,
  kMedia = 15,
  kTasks = 16,
  kObjectives = 17,
  kBriefings = 18,
  // Shown as the message when a stage raised instead of returning a code.
  kRaised = 53,
  kLoadFailed = 61,
  // Raised by CreateMapObject when the descriptor's unit limit is reached.
  kUnitLimit = 67,
};

enum : int {
  // The progress text is chosen by whether a source path is given.
  kProgressNew = 28295,
  kProgressOpen = 28294,
  kUnitLimitText = 28475,
};

constexpr size_t kTitleSize = 260;
// A building whose OBJ_BLD_CODE has this value and whose OBJ_BLD_LINK is not zero gets its link
// restored while loading.
constexpr int32_t kGateCode = 108;
// A fish record whose OBJ_FISH_KIND has this value counts as loaded even when it makes no object.
constexpr int32_t kFishSkipped = 233;

// The classes whose objects do not clear the decoration under them.
bool keepsEntourage(int c) {
  // Checked after an object is placed: every other class clears the decoration under its cells.
  return c == OBJ_CLASS_BOAT || c == OBJ_CLASS_FISH || c == OBJ_CLASS_SHARK ||
         (c >= OBJ_CLASS_CREATURE_A && c <= OBJ_CLASS_CREATURE_D) || c == OBJ_CLASS_ARTEFACT ||
         c == OBJ_CLASS_CONTAINER || c == OBJ_CLASS_MINE;
}

// The record number in a name "OBJ_" + digits; 0 when there is none.
int32_t recordNumber(const char* name) {
  // Only the digits after the first '_' count: "OBJ_12" gives 12, "OBJ_7a" gives 7, and "OBJ_"
  // gives 0.
  const char* digits = std::strchr(name, '_');
  if (digits == nullptr) return 0;
  unsigned long n = 0;
  for (const char* p = digits + 1; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + static_cast<unsigned long>(*p - '0');
    // Values past 2147483647 give 0 rather than wrapping, so "OBJ_3000000000" gives 0.
    if (n > 0x7FFFFFFFul) return 0;
  }
  return static_cast<int32_t>(n);
}

}  // namespace

// ---- Load ----

bool CEditDoc::Load(int /*mode*/) {
  // An empty source path means a new mission: the progress bar gets 21 steps instead of 28.
  const bool fromSource = !newParams_.sourcePath.empty();
  FrameSend([&](IFrameSink& s) {
    s.BeginProgress(kv::stringText(fromSource ? kProgressOpen : kProgressNew), fromSource ? 28 : 21,
                    3, 100, true);
  });
  int code = 0, openCode = 0;
  RdbPtr source;
  // A code raised inside the stages lands in raised. A stage that fails without raising leaves its
  // code in code.
  const int raised = excGuardWith(
      [&] {
        code = loadStages(fromSource ? &source : nullptr, &openCode);
        return 0;
      },
      [&](int c) {
        ExcConsume(c, EXC_HERE, "CEditDoc::Load");
        return c;
      });
  // The source is closed on both success and failure before the progress bar ends.
  source.reset();
  FrameSend([](IFrameSink& s) { s.EndProgress(); });
  if (raised == 0 && code == 0) return true;
  const std::string what = raised != 0 ? EditorErrorString(kRaised) : EditorErrorString(code);
  // A database that does not open says why (damaged, missing, held by another program); a pair
  // held closed by an interrupted save also says which file tells of it and what the modder can
  // do, not only that the mission did not open.
  const int why = raised != 0 ? raised : openCode;
  ReportError({kLoadFailed, why, why, what.c_str(), 0}, DbLastRefusal());
  return false;
}

// The stages in order; a stage runs while no earlier one failed. The source (when one is asked
// for) is opened into `*sourceOut` so that the caller closes it on every way out.
int CEditDoc::loadStages(RdbPtr* sourceOut, int* openCode) {
  auto step = [] { FrameSend([](IFrameSink& s) { s.StepProgress(); }); };
  // Cleared because RestoreLink appends to the list while the objects are read in.
  links_.clear();
  links_.reserve(20);
  cRdb32* source = nullptr;
  if (sourceOut != nullptr) {
    *sourceOut = excGuardWith([&] { return cRdb32::New(newParams_.sourcePath.c_str(), RDB_READ); },
                              [&](int c) {
                                ExcConsume(c, EXC_HERE, "CEditDoc::Load");
                                *openCode = c;
                                return RdbPtr();
                              });
    if (!*sourceOut) return kOpenSource;
    source = sourceOut->get();
    const bool named = excGuardWith(
        [&] {
          // The texture name is read up to its first NUL or the record's end. Any raise here
          // becomes kNoTexture.
          RdbData t = source->RecGet(M_ANY, "TEXTURE", 1);
          const char* p = reinterpret_cast<const char*>(t.data());
          newParams_.textureSet.assign(p, strnlen(p, t.size()));
          return true;
        },
        [](int c) {
          ExcConsume(c, EXC_HERE, "CEditDoc::Load");
          return false;
        });
    if (!named) return kNoTexture;
  }
  step();
  working_ = CreateTempDB(workingName_);
  if (!working_) return kNoTemp;
  step();
  // Tasks and briefings are made each other's peers before either loads.
  tasks_.SetPeer(&briefs_);
  briefs_.SetPeer(&tasks_);
  if (!media_.Load(this, source)) return kMedia;
  if (!tasks_.Load(this, source)) return kTasks;
  if (!briefs_.Load(this, source)) return kBriefings;
  step();
  if (source != nullptr) texts_.SetTextList(rdbSArrLoad(source, TEXT_LIST_NAME, 0));
  if (!LoadObjectives(source)) return kObjectives;
  step();
  // Without a named texture set, neither the textures nor the palette are loaded.
  if (!newParams_.textureSet.empty()) {
    if (int c = LoadTextureSet(nullptr); c != 0) return c;
    if (int c = CreateMapPalette(); c != 0) return c;
  }
  step();
  map_ = std::make_unique<CEditMap>();
  if (int c = map_->Create(this, source, {newParams_.width, newParams_.height}, 1); c != 0)
    return c;
  extent_ = map_->GetExtent(MAP_MODE_2D, 0);
  step();
  objects_ = std::make_unique<CObjManager>();
  objects_->Init(this);
  // Undo and redo take their depth from the editor's environment.
  undo_.SetLimit(EditorEnvGet().undoDepth);
  redo_.SetLimit(EditorEnvGet().undoDepth);
  const DdPoint grid = map_->GetGridSize();
  cellGrid_ = std::make_unique<CCellGrid>();
  // The cell grid is sized to the map grid. It must exist before start points and objects are
  // created, because CreateMapObject writes into it.
  cellGrid_->Create({grid.x, grid.y, 6, 0});
  step();
  if (source == nullptr) {
    if (!desc_.SetMapSize(newParams_.width, newParams_.height)) return kPlayers;
  } else {
    // A raise while loading the descriptor counts as a failed load (kPlayers).
    const int loaded = excGuardWith([&] { return desc_.Load(source); },
                                    [](int c) {
                                      ExcConsume(c, EXC_HERE, "CEditDoc::Load");
                                      return 0;
                                    });
    if (!loaded) return kPlayers;
    uint8_t title[kTitleSize] = {};
    const int64_t n = source->RecGet(M_AOBJ, "TITLE_MISSION", title, sizeof title, 0);
    if (n > 0) {
      const char* p = reinterpret_cast<const char*>(title);
      // n is capped at 259 bytes, and the zero-filled buffer ends the title at its first NUL.
      missionTitle_.assign(p, strnlen(p, std::min<size_t>(static_cast<size_t>(n), kTitleSize - 1)));
    }
  }
  step();
  // A failed AI load returns kAi, but a raised one returns kPlayers.
  const int ai = excGuardWith([&] { return ai_.Load(this, source) ? 0 : kAi; },
                              [](int c) {
                                ExcConsume(c, EXC_HERE, "CEditDoc::Load");
                                return kPlayers;
                              });
  if (ai != 0) return ai;
  regions_.Init(this);
  step();
  // Start points are made from the loaded players before the objects, and only for an opened
  // mission.
  if (source != nullptr) {
    ai_.SyncPlayers(&desc_, 1);
    if (int c = CreateStartPoints(); c != 0) return c;
    if (!LoadObjects(source)) return kObjects;
  }
  step();
  // The new-mission size is taken from the map grid actually created.
  newParams_.width = grid.x;
  newParams_.height = grid.y;
  FrameSend([](IFrameSink& s) { s.MapPanes(); });
  return 0;
}

// ---- Objects from records ----

namespace {

struct LoadWalk {
  CEditDoc* doc;
};

int onObjRecord(RdbData data, uint32_t length, cRdb32*, const char* name, void* user) {
  CEditDoc* doc = static_cast<LoadWalk*>(user)->doc;
  // A record shorter than the object head raises ERR_INVDATA, which LoadObjects catches.
  if (length < OBJ_HEAD_SIZE) EXC_THROW(ERR_INVDATA);
  const int32_t classCode = kv::getI32(data.data());
  if (classCode == OBJ_CLASS_ENTOURAGE) {
    EntourageGroupRecord group;
    group.Read(data.data(), length);
    int result = 0;
    // Each element of a decoration group is created even after one fails; any failure makes the
    // result -10.
    for (int i = 0; i < group.Count(); ++i)
      if (doc->CreateMapObject(group.Element(i), nullptr, 0) == nullptr) result = -10;
    return result;
  }
  // Boat-companion records make no object here.
  if (classCode == OBJ_CLASS_BOAT_COMPANION) return 0;
  ObjRecord record;
  record.Read(data.data(), length);
  CMapObj* object = doc->CreateMapObject(record, nullptr, 0);
  // The fish check comes after creation, so this kind returns 0 whether or not an object was made.
  if (classCode == OBJ_CLASS_FISH && record.Get(OBJ_FISH_KIND) == kFishSkipped) return 0;
  if (object == nullptr) return -10;
  if (classCode == OBJ_CLASS_BUILDING && record.Get(OBJ_BLD_CODE) == kGateCode &&
      record.Get(OBJ_BLD_LINK) != 0)
    doc->RestoreLink(recordNumber(name), object, nullptr);
  return 0;
}

int onRegionRecord(RdbData data, uint32_t length, cRdb32*, const char*, void* user) {
  CEditDoc* doc = static_cast<LoadWalk*>(user)->doc;
  ObjRecord record;
  record.Read(data.data(), length);
  return doc->CreateMapObject(record, nullptr, 0) != nullptr ? 0 : -11;
}

}  // namespace

int CEditDoc::LoadObjects(cRdb32* source) {
  return excGuardWith(
      [&] {
        LoadWalk walk{this};
        // Objects are enumerated before regions. The result is 1 when neither enumeration raised
        // and 0 when one did; the callbacks' negative results go to rdbAObjEnum.
        rdbAObjEnum(source, "OBJ_", onObjRecord, 0, &walk);
        rdbAObjEnum(source, "REGION_", onRegionRecord, 0, &walk);
        return 1;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CEditDoc::LoadObjects");
        return 0;
      });
}

int CEditDoc::CountUnits() {
  int n = 0;
  if (objects_)
    objects_->ForEach([&](CMapObj* o) {
      // Only boats and buildings count as units, and the object held as the pending tool is never
      // counted.
      if (o != tool_ && (o->ClassCode() == OBJ_CLASS_BOAT || o->ClassCode() == OBJ_CLASS_BUILDING))
        ++n;
    });
  return n;
}

int CEditDoc::CreateStartPoints() {
  int result = 0;
  for (int slot = 0; slot < DESC_PLAYER_SLOTS; ++slot) {
    const PlayerDesc* p = desc_.GetPlayer(slot);
    if (p == nullptr) continue;
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_START_POINT);
    r.SetPlayer(p->Slot());
    r.SetStartPlayer(*p);
    // A failed slot makes the result kPlayers, but the remaining slots are still tried.
    if (CreateMapObject(r, nullptr, 0) == nullptr) result = kPlayers;
  }
  return result;
}

void CEditDoc::recordUndo(const void* data, int length, int kind) {
  // Every entry goes into both histories.
  undo_.AddObject(data, length, kind);
  redo_.AddObject(data, length, kind);
}

// The 20-byte entry holds class, x, y, level and layer as 32-bit values; placementOf reads back
// all but the class.
void CEditDoc::placementRecord(uint8_t out[20], int classCode, const ObjPlacement& p) {
  kv::putI32(out, classCode);
  kv::putI32(out + 4, p.x);
  kv::putI32(out + 8, p.y);
  kv::putI32(out + 12, p.level);
  kv::putI32(out + 16, p.layer);
}

ObjPlacement CEditDoc::placementOf(const uint8_t* record) {
  ObjPlacement p;
  p.x = kv::getI32(record + 4);
  p.y = kv::getI32(record + 8);
  p.level = kv::getI32(record + 12);
  p.layer = kv::getI32(record + 16);
  return p;
}

void CEditDoc::recordChangedObject(const ObjRecord& before, const CMapObj* object) {
  const ObjRecord* now = object->GetParams();
  // No step is recorded without current values, without earlier values, or when the bytes are
  // unchanged.
  if (now == nullptr || before.Empty()) return;
  if (now->Bytes() == before.Bytes()) return;
  undo_.BeginStep();
  recordChange(object, before);
  // A new change empties the redo history.
  redo_.Clear();
  undo_.EndStep();
}

void CEditDoc::recordChange(const CMapObj* object, const ObjRecord& record) {
  std::vector<uint8_t> entry(20);
  placementRecord(entry.data(), object->ClassCode(), object->GetPlacement());
  // The change entry is the 20-byte placement followed by the whole earlier record.
  entry.insert(entry.end(), record.Data(), record.Data() + record.Size());
  recordUndo(entry.data(), static_cast<int>(entry.size()), UNDO_OBJ_CHANGED);
}

void CEditDoc::restoreChange(const std::vector<uint8_t>& entry, IDocView* view) {
  // An entry of 20 bytes or fewer carries no record.
  if (entry.size() <= 20 || !cellGrid_) return;
  ObjRecord old;
  if (old.Read(entry.data() + 20, entry.size() - 20) != 0) return;
  const ObjPlacement at = placementOf(entry.data());
  CMapObj* o = cellGrid_->Get(at.x, at.y, at.level, at.layer);
  ObjRecord* now = o != nullptr ? o->EditParams() : nullptr;
  // The object is found by its cell. A different class or record size there leaves everything
  // untouched.
  if (now == nullptr || now->ClassCode() != old.ClassCode() || now->Size() != old.Size()) return;
  // The object stays the one it is (its links, its selection): only its values go back.
  recordChange(o, *now);
  *now = old;
  o->CallUpdateImage(objView(view));
  SetModifiedFlag(true);
}

CMapObj* CEditDoc::CreateMapObject(const ObjRecord& record, IDocView* view, int mode) {
  if (!objects_ || record.Empty()) return nullptr;
  const int classCode = record.ClassCode();
  IObjView* ov = objView(view);

  // The descriptor's unit limit. Undo and redo only put back what was there: they are never
  // refused, whatever the limit or the pending tool.
  const int32_t limit = desc_.UnitLimit();
  // Restoring, mode 1, non-unit categories and a limit of -1 all skip the check. With a limit of
  // 10 and 10 boats and buildings, the object is refused and reported.
  if (!restoring_ && mode != 1 && record.Category() == OBJ_CATEGORY_UNIT && limit != -1 &&
      CountUnits() >= limit) {
    const std::string text = kv::stringFormat(kUnitLimitText, static_cast<int>(limit));
    ReportError({kUnitLimit, 0, 0, text.c_str(), 0});
    return nullptr;
  }

  CMapObj* object = nullptr;
  // A move and its drop are one undo step: the lift's step joins the drop's.
  bool ownStep = false;
  bool addedPlayer = false;
  // In mode 1 a pending tool's placement must end first; if it does not, nothing is made.
  if (tool_ != nullptr && mode == 1 && !EndPlacement(view, 0)) return nullptr;
  // Dropping a moved tool places the tool object itself. The entries of its lift step are moved
  // into the current step, and an own step opens when none is recording.
  if (mode == 0 && moving_ && tool_ != nullptr && !restoring_) {
    UndoStepPtr lifted = moveStep_ ? undo_.Pop() : nullptr;
    moveStep_ = false;
    if (lifted) {
      ownStep = !undo_.Recording();
      if (ownStep) undo_.BeginStep();
      for (const UndoObject& e : lifted->objects)
        undo_.AddObject(e.data.data(), static_cast<int>(e.data.size()), e.kind);
    }
    object = tool_;
    tool_ = nullptr;
    EndPlacement(view, 1);
  } else {
    const MapObjectClass* cls = MapObjectClassOf(classCode);
    if (cls == nullptr) return nullptr;
    // A class with a placement test is refused while the pending tool cannot be placed.
    if (!restoring_ && cls->placementTest && tool_ != nullptr && !tool_->IsPlaceable())
      return nullptr;
    std::unique_ptr<CMapObj> made = NewMapObject(classCode);
    if (!made) return nullptr;
    object = made.get();
    // A record the class refuses (too short for it) makes no object.
    const int created = excGuardWith(
        [&] { return objects_->AddObject(std::move(made), record.Data(), record.Size(), cls->active); },
        [](int c) {
          ExcConsume(c, EXC_HERE, "CEditDoc::CreateMapObject");
          return 0;
        });
    // The object was already handed to the manager, so a refused record is deleted through it.
    if (!created) {
      objects_->DeleteObject(object);
      return nullptr;
    }
    // Only a start point created in mode 0 adds its player; forget deletes that player again.
    if (classCode == OBJ_CLASS_START_POINT && mode == 0)
      addedPlayer = desc_.AddPlayerRecord(record.StartPlayer()) != nullptr;
    if (classCode == OBJ_CLASS_AREA_FRAME) area_ = object;
  }

  // A creation that raises (a picture that does not load, say) leaves nothing behind: the object
  // goes from the manager, the cells and the document's pointers, and a player it brought goes
  // with it. A dropped object's lift stays in its undo step, so Undo brings it back.
  auto forget = [&] {
    // forget does nothing once the manager no longer holds the object.
    if (!objects_->Holds(object)) return;
    swapCells(object, object, nullptr);
    if (classCode == OBJ_CLASS_REGION) {
      const auto& list = regions_.Regions();
      auto* region = static_cast<CRegionBase*>(object);
      if (std::find(list.begin(), list.end(), region) != list.end()) regions_.Remove(region, ov);
    }
    if (addedPlayer) desc_.DeletePlayer(record.StartPlayer().Slot());
    placedStarts_.erase(object);
    if (area_ == object) area_ = nullptr;
    if (marked_ == object) marked_ = nullptr;
    if (linkSource_ == object) linkSource_ = nullptr;
    if (tool_ == object) {
      tool_ = nullptr;
      placement_ = 0;
    }
    objects_->DeleteObject(object);
  };
  return excGuardWith(
      [&]() -> CMapObj* {
        if (view != nullptr) {
          view->SetFocus();
          object->Show(ov);
        }
        // In mode 1 the object becomes the tool: it takes no cells and leaves no undo entry.
        if (mode == 1) {
          tool_ = object;
          placement_ = 1;
          object->BeginPlacing(ov);
          return object;
        }
        if (classCode != OBJ_CLASS_SELECTION_FRAME && classCode != OBJ_CLASS_AREA_FRAME &&
            classCode != OBJ_CLASS_REGION) {
          object->EndPlacing(ov);
          const ObjPlacement pl = object->GetPlacement();
          if (classCode != OBJ_CLASS_ENTOURAGE) {
            const int c = object->GetCellSize();
            // The object covers c×c cells from its corner: with c = 2 at (5,7) it covers x 5..6
            // and y 7..8. Any other object there is deleted, except the tool.
            for (int x = pl.x; x < pl.x + c; ++x)
              for (int y = pl.y; y < pl.y + c; ++y) {
                CMapObj* other = cellGrid_->Get(x, y, pl.level, pl.layer);
                if (other != nullptr && other != tool_ && other != object)
                  DeleteMapObject(&other, view);
              }
            cellGrid_->SetRect(pl.x, pl.y, pl.level, pl.layer, object, c);
            if (!keepsEntourage(classCode)) DeleteEntourageAt(pl.x, pl.y, c, c, pl.level);
          }
          // The descriptor takes the new start point, and the object replaces the lifted tool in
          // the set of placed starts.
          if (classCode == OBJ_CLASS_START_POINT) {
            const int slot = object->GetParams() != nullptr ? object->GetParams()->Player() : -1;
            desc_.SetStartPoint(slot, pl.x, pl.y, pl.level);
            placedStarts_.erase(tool_);
            placedStarts_.insert(object);
          }
          uint8_t placement[20];
          placementRecord(placement, classCode, pl);
          recordUndo(placement, sizeof placement, UNDO_OBJ_CREATED);
        }
        // The own step closes only after the creation's entry has joined it.
        if (ownStep) undo_.EndStep();
        if (classCode == OBJ_CLASS_REGION) {
          // A region made here is a real one: it takes part in saves, and its undo finds it by
          // its corner and level as decoration is found.
          object->EndPlacing(ov);
          regions_.Add(static_cast<CRegionBase*>(object), ov);
          uint8_t placement[20];
          placementRecord(placement, classCode, object->GetPlacement());
          recordUndo(placement, sizeof placement, UNDO_OBJ_CREATED);
        }
        SetModifiedFlag(true);
        return object;
      },
      [&](int code) -> CMapObj* {
        forget();
        if (ownStep) undo_.EndStep();
        // After cleanup the same code is raised again to the caller.
        ExcRaiseCode(code);
        return nullptr;
      });
}

// ---- Links of gates ----

ObjectLink* CEditDoc::FindLinkByNumber(int number) {
  // Matches the first half-made link whose first gate carries this number in OBJ_BLD_LINK.
  for (ObjectLink& l : links_)
    if (l.first != nullptr && l.second == nullptr && l.first->GetParams() != nullptr &&
        l.first->GetParams()->Get(OBJ_BLD_LINK) == number)
      return &l;
  return nullptr;
}

const ObjectLink* CEditDoc::FindLink(const CMapObj* object) const {
  if (object == nullptr) return nullptr;
  for (const ObjectLink& l : links_)
    if (l.first == object || l.second == object) return &l;
  return nullptr;
}

ObjectLink* CEditDoc::FindLink(const CMapObj* object) {
  return const_cast<ObjectLink*>(std::as_const(*this).FindLink(object));
}

int CEditDoc::IsLinked(const CMapObj* object) const { return FindLink(object) != nullptr ? 1 : 0; }

void CEditDoc::RestoreLink(int number, CMapObj* object, IDocView* view) {
  if (ObjectLink* l = FindLinkByNumber(number)) {
    // The second gate with the same number completes the pair and gets its line; otherwise a new
    // half link is opened.
    l->second = object;
    l->line = CreateLinkLine(l->first, object, view);
    return;
  }
  AddLink(object, nullptr, view);
}

void CEditDoc::AddLink(CMapObj* a, CMapObj* b, IDocView* view) {
  ObjectLink l{a, b, nullptr};
  // A line is made only when both ends exist.
  if (a != nullptr && b != nullptr) l.line = CreateLinkLine(a, b, view);
  links_.push_back(l);
}

CMapObj* CEditDoc::CreateLinkLine(CMapObj* a, CMapObj* b, IDocView* view) {
  if (a == nullptr || b == nullptr || !objects_) return nullptr;
  ObjRecord r = ObjRecord::OfClass(OBJ_CLASS_LINK_LINE);
  r.SetPlayer(OBJ_PLAYER_NONE);
  r.SetCategory(OBJ_CATEGORY_OTHER);
  const DdRect ra = a->GetPosRect(), rb = b->GetPosRect();
  // The line runs between the centers of the two rectangles: for left 10 and right 30, x is 20.
  r.Set(OBJ_LINK_X0, (ra.left + ra.right) / 2);
  r.Set(OBJ_LINK_Y0, (ra.top + ra.bottom) / 2);
  r.Set(OBJ_LINK_LEVEL0, static_cast<int32_t>(a->GetZ()));
  r.Set(OBJ_LINK_X1, (rb.left + rb.right) / 2);
  r.Set(OBJ_LINK_Y1, (rb.top + rb.bottom) / 2);
  r.Set(OBJ_LINK_LEVEL1, static_cast<int32_t>(b->GetZ()));
  std::unique_ptr<CMapObj> line = NewMapObject(OBJ_CLASS_LINK_LINE);
  if (!line) return nullptr;
  CMapObj* o = line.get();
  if (!objects_->AddObject(std::move(line), r.Data(), r.Size(), 0)) {
    objects_->DeleteObject(o);
    return nullptr;
  }
  if (view != nullptr) o->Show(objView(view));
  return o;
}

void CEditDoc::RemoveLinks(CMapObj* object, IDocView* view) {
  // Walking backwards keeps erasing from skipping entries.
  for (size_t i = links_.size(); i-- > 0;) {
    ObjectLink& l = links_[i];
    if (l.first != object && l.second != object) continue;
    if (l.line != nullptr) {
      if (view != nullptr) l.line->Hide(objView(view));
      objects_->DeleteObject(l.line);
    }
    links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

CMapObj* CEditDoc::UpdateLink(CMapObj* object, IDocView* view) {
  ObjectLink* l = FindLink(object);
  if (l == nullptr) return nullptr;
  if (l->line != nullptr) {
    if (view != nullptr) l->line->Hide(objView(view));
    objects_->DeleteObject(l->line);
    l->line = nullptr;
  }
  // The old line is always dropped; a new one is made only when both ends can be placed.
  if (l->first != nullptr && l->second != nullptr && l->first->IsPlaceable() &&
      l->second->IsPlaceable())
    l->line = CreateLinkLine(l->first, l->second, view);
  return l->line;
}
