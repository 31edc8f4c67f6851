// The document's object and player operations: deleting (a start point takes its player along),
// lifting for a move, the object commands and the player dialog, and undo and redo of objects.
#include <algorithm>
#include <optional>

#include "editor/doc/editdoc.h"
#include "editor/doc/objclasses.h"
#include "editor/records/defobj.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"
#include "platform/strtable.h"
#include "scene3d/tmapmask.h"

namespace {

enum : int {
  kAskDeleteStart = 28233,
  kPlayerFailed = 53,
};
constexpr int32_t kGateCode = 108;

bool isFauna(int c) {
  return c == OBJ_CLASS_FISH || c == OBJ_CLASS_SHARK ||
         (c >= OBJ_CLASS_CREATURE_A && c <= OBJ_CLASS_CREATURE_D);
}

bool inKind(int kind, int c) {
  switch (kind) {
    case DEL_KIND_BOATS: return c == OBJ_CLASS_BOAT;
    case DEL_KIND_BUILDINGS: return c == OBJ_CLASS_BUILDING;
    case DEL_KIND_ENTOURAGE: return c == OBJ_CLASS_ENTOURAGE;
    case DEL_KIND_FIELDS: return c == OBJ_CLASS_RESOURCE;
    case DEL_KIND_UNITS: return c == OBJ_CLASS_BOAT || c == OBJ_CLASS_BUILDING;
    case DEL_KIND_ALL: return true;
    case DEL_KIND_FAUNA: return isFauna(c);
    default: return false;
  }
}

bool holds(const std::vector<const CMapObj*>& list, const CMapObj* o) {
  return std::find(list.begin(), list.end(), o) != list.end();
}

// Every cell and layer of the grid in [from, to) on levels [firstLevel, lastLevel); the visitor
// reads the cell itself, after whatever the visits before it deleted.
template <class Visit>
void forEachCell(const CCellGrid& grid, DdPoint from, int firstLevel, DdPoint to, int lastLevel,
                 Visit&& visit) {
  for (int x = std::max(0, from.x); x < std::min(to.x, grid.Width()); ++x)
    for (int y = std::max(0, from.y); y < std::min(to.y, grid.Height()); ++y)
      for (int level = std::max(0, firstLevel); level < std::min(lastLevel, 6); ++level)
        for (int layer = 0; layer < CCellGrid::kLayers; ++layer) visit(x, y, level, layer);
}

// A decoration element whose cell lies in [x0, x1) x [y0, y1).
bool entourageIn(const CMapObj* o, int x0, int y0, int x1, int y1) {
  if (o->ClassCode() != OBJ_CLASS_ENTOURAGE) return false;
  const DdRect p = o->GetPosRect();
  return p.left >= x0 && p.left < x1 && p.top >= y0 && p.top < y1;
}

bool isGate(const CMapObj* o) {
  const ObjRecord* r = o != nullptr ? o->GetParams() : nullptr;
  return o != nullptr && o->ClassCode() == OBJ_CLASS_BUILDING && r != nullptr &&
         r->Get(OBJ_BLD_CODE) == kGateCode;
}

int recordPlayer(const CMapObj* o) {
  const ObjRecord* r = o->GetParams();
  return r != nullptr ? r->Player() : -1;
}

}  // namespace

// ---- Placement and deletion ----

int CEditDoc::EndPlacement(IDocView* view, int notify) {
  if (notify) FrameSend([](IFrameSink& s) { s.ResetTool(); });
  const bool eraser = tool_ != nullptr && tool_->ClassCode() == OBJ_CLASS_ERASE_TOOL;
  const bool liftedStart =
      tool_ != nullptr && moving_ && tool_ == liftedStart_.object && placedStarts_.count(tool_) != 0;
  if (liftedStart) {
    putBackLiftedStart(view);
  } else if (tool_ != nullptr && tool_->ClassCode() != OBJ_CLASS_AREA_FRAME) {
    CMapObj* t = tool_;
    if (!DeleteMapObject(&t, view)) return 0;
  }
  if (view != nullptr) view->ReleaseDrag();
  tool_ = nullptr;
  placement_ = 0;
  if (eraser) FrameSend([](IFrameSink& s) { s.EraserOff(); });
  moving_ = 0;
  moveStep_ = false;
  liftedStart_ = {};
  return 1;
}

void CEditDoc::putBackLiftedStart(IDocView* view) {
  CMapObj* o = tool_;
  IObjView* ov = objView(view);
  const ObjRecord& was = liftedStart_.record;
  const ObjPlacement& at = liftedStart_.place;
  // Carried, it followed the level bar and the mouse, and its player's start followed it.
  if (o->GetPlacement().level != at.level)
    o->OnMessage(ObjMsg{ov, nullptr, OBJ_MSG_LEVEL, static_cast<int32_t>(at.level)});
  o->MoveTo(at.x, at.y, ov);
  if (ObjRecord* r = o->EditParams()) {
    r->Set(OBJ_START_X, was.Get(OBJ_START_X));
    r->Set(OBJ_START_Y, was.Get(OBJ_START_Y));
    r->Set(OBJ_START_LEVEL, was.Get(OBJ_START_LEVEL));
  }
  const int slot = recordPlayer(o);
  if (liftedStart_.hasPlayer) {
    const PlayerDesc& p = liftedStart_.player;
    desc_.SetStartPoint(slot, p.StartX(), p.StartY(), p.StartLevel());
  }
  o->EndPlacing(ov);
  // Its cells were freed by the lift.
  swapCells(o, nullptr, o);
  // Nothing changed, so the lift's step goes: an Undo takes back the step before it.
  const UndoStep* newest = undo_.Newest();
  if (moveStep_ && newest != nullptr && newest->cells.empty() && newest->objects.size() == 1 &&
      newest->objects.front().kind == UNDO_OBJ_DELETED &&
      newest->objects.front().data ==
          std::vector<uint8_t>(was.Data(), was.Data() + was.Size()))
    undo_.Pop();
  moveStep_ = false;
}

void CEditDoc::endDeletionStep(bool deleted) {
  // A refused or empty deletion changed nothing: it leaves no step to undo.
  if (!deleted) {
    undo_.DropStep();
    return;
  }
  redo_.Clear();
  undo_.EndStep();
}

void CEditDoc::swapCells(const CMapObj* o, const CMapObj* from, CMapObj* to) {
  if (!cellGrid_) return;
  const ObjPlacement pl = o->GetPlacement();
  const int c = o->GetCellSize();
  for (int x = pl.x; x < pl.x + c; ++x)
    for (int y = pl.y; y < pl.y + c; ++y)
      if (cellGrid_->Get(x, y, pl.level, pl.layer) == from)
        cellGrid_->SetRect(x, y, pl.level, pl.layer, to, 1);
}

int CEditDoc::DeleteMapObject(CMapObj** object, IDocView* view) {
  CMapObj* o = object != nullptr ? *object : nullptr;
  if (o == nullptr || !objects_ || !objects_->Holds(o)) return 0;
  int result = 1;
  if (o->ClassCode() != OBJ_CLASS_START_POINT || placedStarts_.count(o) == 0) {
    if (o->ClassCode() == OBJ_CLASS_REGION) {
      auto* region = static_cast<CRegionBase*>(o);
      const auto& list = regions_.Regions();
      // A pending placement keeps the list as it is, but a region of the list never stays in it
      // once its object is gone.
      if (placement_ == 0 || std::find(list.begin(), list.end(), region) != list.end())
        regions_.Remove(region, objView(view));
    }
    RemoveObject(object, view);
  } else {
    if (confirmStart_ == 1) {
      if (EditorUi().YesNo(kv::stringText(kAskDeleteStart)) != Ui::Yes) return 0;
    } else if (confirmStart_ != 0) {
      return 0;
    }
    const PlayerDesc player = o->GetParams()->StartPlayer();
    const int slot = o->GetParams()->Player();
    const uint32_t sidePlayer =
        static_cast<uint32_t>(player.Side()) << 16 | static_cast<uint32_t>(player.Slot());
    FrameSend([&](IFrameSink& s) { s.TreePlayerDel(sidePlayer, this); });
    removePlayer(slot);
    // A tool of that player goes with him, as the tool it is (RemoveObject forgets it).
    const bool toolGoes = tool_ != nullptr && tool_ != o && recordPlayer(tool_) == slot;
    std::vector<CMapObj*> owned;
    objects_->ForEach([&](CMapObj* other) {
      if (other != o && recordPlayer(other) == slot) owned.push_back(other);
    });
    std::reverse(owned.begin(), owned.end());
    for (CMapObj* other : owned)
      if (objects_->Holds(other)) RemoveObject(&other, view);
    if (toolGoes) {
      tool_ = nullptr;
      placement_ = 0;
    }
    RemoveObject(object, view);
  }
  if (placement_ == 0 && result == 1) SetModifiedFlag(true);
  return result;
}

void CEditDoc::RemoveObject(CMapObj** object, IDocView* view) {
  CMapObj* o = *object;
  const ObjRecord* rec = o->GetParams();
  if (o->ClassCode() != OBJ_CLASS_ENTOURAGE && o != tool_) swapCells(o, o, nullptr);
  if (isGate(o)) {
    if (o != tool_) recordLinks(o);
    RemoveLinks(o, view);
  }
  // A tool object is no part of the mission: a new one was never placed, and a lifted one's
  // deletion is already in its lift's step. Recorded, its undo would make it a placed object.
  if (rec != nullptr && o != tool_)
    recordUndo(rec->Data(), static_cast<int>(rec->Size()), UNDO_OBJ_DELETED);
  if (view != nullptr) o->Hide(objView(view));
  placedStarts_.erase(o);
  if (area_ == o) area_ = nullptr;
  if (marked_ == o) marked_ = nullptr;
  if (linkSource_ == o) linkSource_ = nullptr;
  if (tool_ == o) tool_ = nullptr;
  if (liftedStart_.object == o) liftedStart_ = {};
  objects_->DeleteObject(o);
  *object = nullptr;
}

void CEditDoc::recordLinks(const CMapObj* gate) {
  for (const ObjectLink& l : links_) {
    if ((l.first != gate && l.second != gate) || l.first == nullptr || l.second == nullptr)
      continue;
    uint8_t data[40];
    placementRecord(data, l.first->ClassCode(), l.first->GetPlacement());
    placementRecord(data + 20, l.second->ClassCode(), l.second->GetPlacement());
    recordUndo(data, sizeof data, UNDO_OBJ_LINKED);
  }
}

void CEditDoc::removePlayer(int slot) {
  const PlayerDesc* p = desc_.GetPlayer(slot);
  if (p == nullptr || !(undo_.Recording() || redo_.Recording())) {
    DeletePlayer(slot);
    return;
  }
  RemovedPlayer removed;
  removed.player = *p;
  for (int i = 0; i < DESC_PLAYER_SLOTS; ++i) {
    removed.row[static_cast<size_t>(i)] = desc_.Relation(slot, i);
    removed.column[static_cast<size_t>(i)] = desc_.Relation(i, slot);
    const PlayerDesc* other = desc_.GetPlayer(i);
    removed.numbers[static_cast<size_t>(i)] = other != nullptr ? other->Number() : -1;
  }
  removed.ai = ai_.TakePlayer(slot);
  const int32_t number = nextRemoved_++;
  removedPlayers_.emplace(number, std::move(removed));
  uint8_t data[8];
  kv::putI32(data, OBJ_CLASS_START_POINT);
  kv::putI32(data + 4, number);
  recordUndo(data, sizeof data, UNDO_OBJ_PLAYER);
  DeletePlayer(slot);
}

void CEditDoc::restorePlayer(int32_t number) {
  auto it = removedPlayers_.find(number);
  if (it == removedPlayers_.end()) return;
  RemovedPlayer removed = std::move(it->second);
  removedPlayers_.erase(it);
  // The start point brought the player back from its own record, which an edit of the player
  // may have left behind; his entry is put back whole, at the start the point stands on.
  const int slot = removed.player.Slot();
  PlayerDesc* p = desc_.GetPlayer(slot);
  if (p == nullptr) return;
  PlayerDesc back = removed.player;
  back.SetStart(p->StartX(), p->StartY(), p->StartLevel());
  *p = back;
  for (int i = 0; i < DESC_PLAYER_SLOTS; ++i) {
    desc_.SetRelation(slot, i, removed.row[static_cast<size_t>(i)]);
    desc_.SetRelation(i, slot, removed.column[static_cast<size_t>(i)]);
    PlayerDesc* other = desc_.GetPlayer(i);
    if (other != nullptr && removed.numbers[static_cast<size_t>(i)] >= 0)
      other->SetNumber(removed.numbers[static_cast<size_t>(i)]);
  }
  ai_.PutPlayer(slot, std::move(removed.ai));
}

void CEditDoc::clearHistory() {
  undo_.Clear();
  redo_.Clear();
  removedPlayers_.clear();
}

void CEditDoc::DeletePlayer(int slot) {
  desc_.DeletePlayer(slot);
  ai_.DeletePlayer(slot);
}

CMapObj* CEditDoc::FindStartPoint(int slot) {
  CMapObj* found = nullptr;
  if (objects_)
    objects_->ForEach([&](CMapObj* o) {
      if (o->ClassCode() == OBJ_CLASS_START_POINT && recordPlayer(o) == slot) found = o;
    });
  return found;  // the walk runs newest first: the last one met is the oldest
}

void CEditDoc::DeletePlayerStart(IDocView* view, int slot) {
  undo_.BeginStep();
  CMapObj* start = FindStartPoint(slot);
  endDeletionStep(start != nullptr && DeleteMapObject(&start, view));
}

void CEditDoc::DeleteObjectsOfKind(IDocView* view, int kind) {
  if (!objects_) return;
  undo_.BeginStep();
  int deleted = 0;
  std::vector<CMapObj*> all;
  objects_->ForEach([&](CMapObj* o) { all.push_back(o); });
  // A start point takes its player's other objects along: each is looked up again before use.
  for (CMapObj* o : all) {
    if (!objects_->Holds(o) || !o->Selected() || !inKind(kind, o->ClassCode())) continue;
    CMapObj* p = o;
    if (DeleteMapObject(&p, view)) ++deleted;
  }
  endDeletionStep(deleted > 0);
}

void CEditDoc::DeleteObjectsInCells(DdPoint from, int firstLevel, DdPoint to, int lastLevel,
                                    const std::vector<const CMapObj*>& unfitBefore) {
  if (!cellGrid_) return;
  IDocView* view = FirstView();
  bool refused = false;
  std::vector<CMapObj*> kept;
  forEachCell(*cellGrid_, from, firstLevel, to, lastLevel, [&](int x, int y, int level, int layer) {
    CMapObj* o = cellGrid_->Get(x, y, level, layer);
    if (o == nullptr || std::find(kept.begin(), kept.end(), o) != kept.end()) return;
    const ObjPlacement pl = o->GetPlacement();
    if (o->CheckPlacement({pl.x, pl.y}, pl.level, objView(view)) || holds(unfitBefore, o)) return;
    if (!DeleteMapObject(&o, view)) {
      refused = true;
      kept.push_back(cellGrid_->Get(x, y, level, layer));
    }
  });
  if (!refused) return;
  // The terrain change that buried a kept object is taken back at once.
  undo_.EndStep();
  UndoRedo(view, 1, 0);
}

std::vector<const CMapObj*> CEditDoc::UnfitObjects(int x0, int y0, int x1, int y1) {
  // The same checks as the deletions after the change, on the terrain before it.
  std::vector<const CMapObj*> unfit;
  IObjView* ov = objView(FirstView());
  if (cellGrid_)
    forEachCell(*cellGrid_, {x0, y0}, 0, {x1, y1}, 6, [&](int x, int y, int level, int layer) {
      CMapObj* o = cellGrid_->Get(x, y, level, layer);
      if (o == nullptr || holds(unfit, o)) return;
      const ObjPlacement pl = o->GetPlacement();
      if (!o->CheckPlacement({pl.x, pl.y}, pl.level, ov)) unfit.push_back(o);
    });
  if (objects_)
    objects_->ForEach([&](CMapObj* o) {
      if (entourageIn(o, x0, y0, x1, y1) && EntourageElementState(o, ov) != OBJ_PLACE_FREE)
        unfit.push_back(o);
    });
  return unfit;
}

void CEditDoc::DeleteUnfitObjects(int x0, int y0, int x1, int y1,
                                  const std::vector<const CMapObj*>& unfitBefore) {
  // An object deleted with its player may leave its address in `unfitBefore`; only the undo of a
  // refused deletion makes objects again, and that puts the terrain back as it was, where every
  // element restored at such an address is as fit as it was before.
  DeleteObjectsInCells({x0, y0}, 0, {x1, y1}, 6, unfitBefore);
  DeleteEntourageInRect(x0, y0, x1, y1, unfitBefore);
}

void CEditDoc::DeleteObjectsAt(const DdRect& rect, double z, int classCode) {
  if (!objects_) return;
  std::vector<CMapObj*> hit;
  objects_->ForEach([&](CMapObj* o) {
    if (classCode != 0xFFFFFF && o->ClassCode() != classCode) return;
    const DdRect p = o->GetPosRect();
    if (p.left < rect.left || p.left >= rect.right || p.top < rect.top || p.top >= rect.bottom)
      return;
    if (z != -1 && !(o->GetZ() > z - 0.1 && o->GetZ() < z + 0.1)) return;
    hit.push_back(o);
  });
  IDocView* view = FirstView();
  for (CMapObj* o : hit)
    if (objects_->Holds(o)) DeleteMapObject(&o, view);
}

void CEditDoc::DeleteEntourageAt(int x, int y, int w, int h, double z) {
  DeleteObjectsAt({x, y, x + w, y + h}, z, OBJ_CLASS_ENTOURAGE);
}

// ---- Commands ----

void CEditDoc::OnObjectCommand(int command, IDocView* view) {
  if (view == nullptr) return;
  // The view switches are offered on the map's own menu too, where no object is selected.
  if (command == CMD_OBJ_VIEW_2D) {
    view->ResetDisplay(MAP_MODE_2D, 0);
    return;
  }
  if (command >= CMD_OBJ_VIEW_3D_FIRST && command < CMD_OBJ_VIEW_2D) {
    view->ResetDisplay(MAP_MODE_3D, command - CMD_OBJ_PROPERTIES);
    return;
  }
  CMapObj* o = view->Selection();
  if (o == nullptr || !objects_ || !objects_->Holds(o)) return;
  IObjView* ov = objView(view);
  switch (command) {
    case CMD_OBJ_DELETE:
      undo_.BeginStep();
      endDeletionStep(DeleteMapObject(&o, view) != 0);
      placement_ = 0;
      break;
    case CMD_OBJ_TAKE_TOOL:
      o->OnLeave(ov);
      if (const ObjRecord* r = o->GetParams()) FrameSend([&](IFrameSink& s) { s.SelectTool(*r); });
      ShowObjectInfo(o, 1);
      break;
    case CMD_OBJ_MOVE: {
      const ObjPlacement pl = o->GetPlacement();
      if (o->ClassCode() != OBJ_CLASS_ENTOURAGE) swapCells(o, o, nullptr);
      tool_ = o;
      liftedStart_ = {};
      if (placedStarts_.count(o) != 0 && o->GetParams() != nullptr) {
        liftedStart_.object = o;
        liftedStart_.record = *o->GetParams();
        liftedStart_.place = pl;
        if (const PlayerDesc* p = desc_.GetPlayer(recordPlayer(o))) {
          liftedStart_.player = *p;
          liftedStart_.hasPlayer = true;
        }
      }
      if (const ObjRecord* r = o->GetParams()) {
        undo_.BeginStep();
        // A carried gate keeps its link, which a move ended by deleting it drops.
        if (isGate(o)) recordLinks(o);
        undo_.AddObject(r->Data(), static_cast<int>(r->Size()), UNDO_OBJ_DELETED);
        moveStep_ = undo_.EndStep() != 0;
      }
      redo_.Clear();
      regions_.Deselect(ov);
      placement_ = 1;
      view->CancelTool();
      o->BeginPlacing(ov);
      o->Deactivate(ov);
      ShowObjectInfo(o, 1);
      SetModifiedFlag(true);
      moving_ = 1;
      break;
    }
    case CMD_OBJ_PROPERTIES: {
      ShowObjectInfo(o, 1);
      const int c = o->ClassCode();
      if (c == OBJ_CLASS_START_POINT) {
        const PlayerDesc p = o->GetParams()->StartPlayer();
        EditPlayer(p.Slot(), p.Side(), view);
      } else if (c == OBJ_CLASS_ARTEFACT || c == OBJ_CLASS_CONTAINER || c == OBJ_CLASS_RESOURCE ||
                 c == OBJ_CLASS_BOAT || c == OBJ_CLASS_MINE || c == OBJ_CLASS_BUILDING) {
        const ObjRecord before = *o->GetParams();
        if (IDocShell* shell = DocShellGet(); shell != nullptr && shell->ObjectProperties(o)) {
          if (c == OBJ_CLASS_BOAT || c == OBJ_CLASS_MINE || c == OBJ_CLASS_BUILDING)
            o->CallUpdateImage(ov);
          recordChangedObject(before, o);
          SetModifiedFlag(true);
        }
      }
      FrameSend([](IFrameSink& s) { s.ResetTool(); });
      break;
    }
    default: break;
  }
}

void CEditDoc::EditPlayer(int slot, int side, IDocView* view) {
  IDocShell* shell = DocShellGet();
  int newSlot = slot, newSide = side, kind = 0;
  std::string name;
  if (shell == nullptr || !shell->Player(newSlot, newSide, kind, name)) return;
  if (slot == PLR_NONE || side == 0) {
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_START_POINT);
    r.SetClassCode(OBJ_CLASS_START_POINT);
    r.SetPlayer(newSlot);
    PlayerDesc p = r.StartPlayer();
    p.SetKind(kind);
    p.SetSide(newSide);
    p.SetSlot(newSlot);
    p.SetStart(p.StartX(), p.StartY(), FrameAsk([](IFrameSink& s) { return s.GetLevel(); }, 0));
    r.SetStartPlayer(p);
    CreateMapObject(r, view, 1);
    return;
  }
  broadcast(OBJ_MSG_PASS_BEGIN, {});
  bool changed = false;
  if (desc_.ChangeParamPlayer(slot, newSide, kind) == nullptr) {
    ExcReport(EXC_HERE, 0, 0, "CDescriptor::ChangeParamPlayer() return FALSE src_plr=%u dst_plr=%u",
              static_cast<unsigned>(slot), static_cast<unsigned>(newSlot));
    ReportError({kPlayerFailed, 0, 0, nullptr, 0});
    return;
  }
  changed = true;
  if (newSlot != slot) {
    if (!desc_.ReplacePlayer(slot, newSlot)) {
      ExcReport(EXC_HERE, 0, 0, "CDescriptor::ReplacePlayer() return FALSE src_plr=%u dst_plr=%u",
                static_cast<unsigned>(slot), static_cast<unsigned>(newSlot));
      SetModifiedFlag(true);
      ReportError({kPlayerFailed, 0, 0, nullptr, 0});
      return;
    }
    ai_.SwapPlayers(slot, newSlot);
    broadcast(OBJ_MSG_PLAYER_MOVED, ObjPlayerMove{slot, newSlot, side, newSide});
    broadcast(OBJ_MSG_PLAYER_MOVED, ObjPlayerMove{newSlot, slot, newSide, side});
    const uint32_t sides = static_cast<uint32_t>(newSide) << 16 | static_cast<uint32_t>(side);
    const uint32_t slots = static_cast<uint32_t>(newSlot) << 16 | static_cast<uint32_t>(slot);
    FrameSend([&](IFrameSink& s) { s.TreePlayerChanged(this, sides, slots); });
  }
  if (changed) SetModifiedFlag(true);
}

// ---- Undo and redo ----

void CEditDoc::UndoRedo(IDocView* view, int mode, int record) {
  const bool undo = mode == 1;
  CUndoBuffer& from = undo ? undo_ : redo_;
  CUndoBuffer& to = undo ? redo_ : undo_;
  // While a lifted object is carried, its lift is the newest step and its drop has still to join
  // it: the history stays as it is until the object is dropped or the move ends.
  if (moving_ && tool_ != nullptr) return;
  if (UndoStepPtr step = from.Pop()) {
    std::vector<UndoCell> replaced;
    if (const int code = putBackTerrain(*step, replaced); code != 0) {
      // Terrain the map cannot show is not put back: the step stays where it was, and the
      // mission as it is.
      from.Push(std::move(step));
      map_->ReportRefused(code);
    } else {
      if (record) {
        to.BeginStep();
        for (const UndoCell& c : replaced) to.AddCell(c);
      }
      putBackObjects(view, step->objects, undo);
      if (record) to.EndStep();
      // Whatever the step held, terrain or objects, the mission differs from what was saved. A
      // step taken back without a record is a refused edit's own, which leaves the mission as
      // it was before that edit.
      if (record) SetModifiedFlag(true);
    }
  }
  if (map_ != nullptr && map_->Aux() != nullptr) {
    const int filter = levelOnly_ ? FrameAsk([](IFrameSink& s) { return s.GetLevel(); }, level_) : -1;
    map_->Aux()->Rebuild(filter, nullptr);
  }
  if (view != nullptr && map_ != nullptr) {
    const DdPoint g = map_->GetGridSize();
    view->UpdateCells(0, 0, g.x, g.y);
    view->RenewCoverGrid();
  }
}

int CEditDoc::putBackTerrain(const UndoStep& step, std::vector<UndoCell>& replaced) {
  if (map_ == nullptr || map_->Aux() == nullptr || step.cells.empty()) return 0;
  TMapGrid* grid = map_->Aux()->Grid();
  CUndoBuffer holding;
  holding.BeginStep();
  UndoRestoreCells(step, grid, &holding);
  UndoStepPtr held = holding.TakeStep();
  // The terrain map follows the grid, so that the 3D side and the cover see the old squares.
  // Its mask caches are made anew: the relink drops the squares' cached images unfreed.
  const bool masks = masksBuilt_ != 0 && map_->Map() != nullptr;
  if (masks) tmapMasksFree(map_->Map());
  const int code = excRun([&] { map_->RelinkTerrain(); });
  // The squares the relink wrote before it failed are written again by the views' refresh.
  if (code != 0) UndoRestoreCells(*held, grid, nullptr);
  if (masks) tmapMasksBuild(map_->Map());
  replaced = std::move(held->cells);
  return code;
}

void CEditDoc::putBackObjects(IDocView* view, std::vector<UndoObject>& entries, bool undo) {
  // Deletions ask nothing, and what is put back is never refused, whatever tool is pending; both
  // hold again on every way out.
  struct Restoring {
    CEditDoc& doc;
    explicit Restoring(CEditDoc& d) : doc(d) {
      doc.confirmStart_ = 0;
      doc.restoring_ = true;
    }
    ~Restoring() {
      doc.confirmStart_ = 1;
      doc.restoring_ = false;
    }
    Restoring(const Restoring&) = delete;
    Restoring& operator=(const Restoring&) = delete;
  } restoring(*this);
  auto entryClass = [](const UndoObject& e) {
    return e.data.size() >= 4 ? kv::getI32(e.data.data()) : 0;
  };
  auto applyOne = [&](const UndoObject& e) {
    if (e.kind == UNDO_OBJ_CHANGED) {
      restoreChange(e.data, view);
      return;
    }
    if (e.kind == UNDO_OBJ_DELETED) {
      ObjRecord r;
      const int ok = excGuardWith([&] { return r.Read(e.data.data(), e.data.size()) == 0; },
                                  [](int) { return false; });
      CMapObj* made = ok ? CreateMapObject(r, view, 0) : nullptr;
      // The tree shows what came back, as it shows what went.
      if (made != nullptr && r.ClassCode() == OBJ_CLASS_START_POINT)
        AnnouncePlayer(r.StartPlayer().Slot(), r.StartPlayer().Side());
      else if (made != nullptr && r.ClassCode() == OBJ_CLASS_REGION)
        AnnounceRegion(made);
      return;
    }
    if (e.kind == UNDO_OBJ_PLAYER) {
      if (e.data.size() >= 8) restorePlayer(kv::getI32(e.data.data() + 4));
      return;
    }
    if (e.kind == UNDO_OBJ_LINKED && e.data.size() >= 40 && cellGrid_) {
      const ObjPlacement pa = placementOf(e.data.data());
      const ObjPlacement pb = placementOf(e.data.data() + 20);
      CMapObj* a = cellGrid_->Get(pa.x, pa.y, pa.level, pa.layer);
      CMapObj* b = cellGrid_->Get(pb.x, pb.y, pb.level, pb.layer);
      if (a != b && isGate(a) && isGate(b) && FindLink(a) == nullptr && FindLink(b) == nullptr)
        AddLink(a, b, view);
      return;
    }
    if (e.kind != UNDO_OBJ_CREATED || e.data.size() < 20 || !cellGrid_) return;
    const ObjPlacement pl = placementOf(e.data.data());
    const int cls = entryClass(e);
    CMapObj* o = cls == OBJ_CLASS_ENTOURAGE || cls == OBJ_CLASS_REGION
                     ? findUnplacedAt(cls, pl)
                     : cellGrid_->Get(pl.x, pl.y, pl.level, pl.layer);
    if (o == nullptr) return;
    if (cls == OBJ_CLASS_REGION) FrameSend([&](IFrameSink& s) { s.TreeRegionDel(o, this); });
    DeleteMapObject(&o, view);
  };
  // An entry that cannot be put back (a picture that does not load) is logged; the rest of the
  // step still is.
  auto apply = [&](const UndoObject& e) {
    if (const int code = excRun([&] { applyOne(e); }); code != 0)
      ExcConsume(code, EXC_HERE, "CEditDoc::UndoRedo");
  };
  if (undo) {
    // Start points first: their players come back before the objects that belong to them.
    for (size_t i = entries.size(); i-- > 0;)
      if (entryClass(entries[i]) == OBJ_CLASS_START_POINT) {
        apply(entries[i]);
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      }
  }
  for (size_t i = entries.size(); i-- > 0;) apply(entries[i]);
  entries.clear();
}

void CEditDoc::TakeBackObjects(const UndoStep& step) {
  std::vector<UndoObject> entries = step.objects;
  putBackObjects(FirstView(), entries, true);
}

// ---- Object messages ----

int CEditDoc::OnObjectMessage(const ObjMsg& msg) {
  IDocView* view = nullptr;
  for (IDocView* v : views_)
    if (v->ObjView() == msg.view) view = v;
  switch (msg.code) {
    case OBJ_MSG_HINT_SHOW:
      if (view != nullptr)
        if (const ObjHintInfo* info = ObjMsgParam<ObjHintInfo>(msg)) view->ShowHint(*info);
      ShowObjectInfo(msg.sender, 0);
      break;
    case OBJ_MSG_HINT_HIDE:
      if (view != nullptr) view->HideHint();
      if (objectInfo_) FrameSend([](IFrameSink& s) { s.ShowPreview(nullptr); });
      break;
    case OBJ_MSG_CLICKED: {
      const int player = ObjMsgInt(msg);
      FrameSend([&](IFrameSink& s) { s.TreePlayerShow(player, this); });
      break;
    }
    default:
      break;
  }
  return 0;
}

// ---- Decoration ----

CMapObj* CEditDoc::FindEntourageAt(const ObjPlacement& position) {
  // A decoration element's placement is its own position and height, as its undo entry holds.
  return findUnplacedAt(OBJ_CLASS_ENTOURAGE, position);
}

CMapObj* CEditDoc::findUnplacedAt(int classCode, const ObjPlacement& position) {
  CMapObj* found = nullptr;
  if (objects_)
    objects_->ForEach([&](CMapObj* o) {
      if (found != nullptr || o->ClassCode() != classCode || o == tool_) return;
      const ObjPlacement p = o->GetPlacement();
      if (p.x == position.x && p.y == position.y && p.level == position.level) found = o;
    });
  return found;
}

void CEditDoc::DeleteEntourageInRect(int x0, int y0, int x1, int y1,
                                     const std::vector<const CMapObj*>& unfitBefore) {
  if (!objects_) return;
  IDocView* view = FirstView();
  std::vector<CMapObj*> unfit;
  objects_->ForEach([&](CMapObj* o) {
    if (!entourageIn(o, x0, y0, x1, y1)) return;
    if (EntourageElementState(o, objView(view)) != OBJ_PLACE_FREE && !holds(unfitBefore, o))
      unfit.push_back(o);
  });
  for (CMapObj* o : unfit)
    if (objects_->Holds(o)) DeleteMapObject(&o, view);
}

void CEditDoc::CreateSiteObject(int /*x*/, int /*y*/, int level) {
  // The brush knows the site's cell and size; the level is the one painted.
  ObjRecord r = ContourSiteRecord(tool_);
  if (r.Empty()) return;
  r.Set(OBJ_SITE_LEVEL, level);
  CreateMapObject(r, FirstView(), 0);
}
