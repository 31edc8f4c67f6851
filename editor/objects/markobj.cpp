/*
 * Map markers that stand for places rather than units: a player's start point, a crack site, the
 * rubber band of a rectangle selection, a zoom-aware area frame and the line joining two linked
 * gates. Each class's Create copies its record into params_ and fills classCode_, level_ and
 * sometimes pos_ before the base CMapObj::Create. Show builds a scene item (a frame item, a line
 * callback item or a 3D line), and Hide deletes it. MoveTo and SetZoom write the record, then call
 * refresh, which rebuilds screen_ through the virtual UpdateScreenRect and resizes and moves that
 * item.
 */
#include "editor/objects/markobj.h"

#include <algorithm>
#include <cstdlib>

#include "editor/map/editmap.h"
#include "editor/objects/objview.h"
#include "editor/records/descriptor.h"
#include "editor/seams/mapdoc.h"
#include "scene3d/scene3d.h"

namespace {

constexpr int kFrameZ = 10;
constexpr int kLineZ = 50;
constexpr uint8_t kLineColour = 167;
constexpr uint8_t kLine3dColour = 191;
constexpr uint32_t kLine3dPattern = 0x88888888u;
constexpr float kLineRaise = 3.0f;
constexpr int kLogoFrames = 20;

DdScene* scene2d(IObjView* view) { return view != nullptr ? view->Scene2D() : nullptr; }

// The record's rectangle with its corners put in order.
DdRect frameRect(const ObjRecord& r, int factor) {
  const int x0 = ObjCoord(r.Get(OBJ_FRAME_X0) / factor), x1 = ObjCoord(r.Get(OBJ_FRAME_X1) / factor);
  const int y0 = ObjCoord(r.Get(OBJ_FRAME_Y0) / factor), y1 = ObjCoord(r.Get(OBJ_FRAME_Y1) / factor);
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace

// CPlaceObj

int CPlaceObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  // A record the class cannot take ends Create with 0 before the base Create runs. A start point
  // fills one cell at its record's position.
  if (ObjTakeRecord(params_, record, length, OBJ_CLASS_START_POINT) != 0) return 0;
  classCode_ = params_.ClassCode();
  objectId_ = OBJ_CLASS_START_POINT;
  pos_ = ObjCellRect(params_.Get(OBJ_START_X), params_.Get(OBJ_START_Y), 1);
  level_ = ObjRecordLevel(params_.Get(OBJ_START_LEVEL));
  return CMapObj::Create(doc, index, record, length);
}

ObjRows CPlaceObj::Rows(int side, int slot) {
  return {{14, "3D_STARTPOINT", slot, slot},
          {15, ObjName("3D_STARTLOGO_", side), 0, kLogoFrames}};
}

// The side chooses the picture, and the record's player is handed to ObjShowImage2D separately.
std::string CPlaceObj::GetImageName() {
  return ObjName("PLACE", zoom_, params_.Get(OBJ_START_SIDE), SizeFlag());
}

// 2D draws the named image from the editor media, and 3D plays the start-point and logo rows on
// sprite3d_. In 3D nothing happens until ready3d_ is set.
void CPlaceObj::UpdateImage(IObjView* view) {
  if (view == nullptr || doc_ == nullptr) return;
  if (mode_ == MAP_MODE_2D) {
    ObjShowImage2D(sprite_, view, doc_->MediaDb("Editor"), GetImageName(), params_.Player(),
                   doc_->MediaCache("Editor"));
  } else if (mode_ == MAP_MODE_3D && ready3d_) {
    PlaceSprite3D();
    ObjPlayRows(sprite3d_, doc_->MediaCache("Editor"),
                Rows(params_.Get(OBJ_START_SIDE), params_.Player()));
  }
}

// The record is written before the base MoveTo, and the descriptor's start point is updated last,
// at the object's current level_.
void CPlaceObj::MoveTo(int x, int y, IObjView* view) {
  params_.Set(OBJ_START_X, x);
  params_.Set(OBJ_START_Y, y);
  CMapObj::MoveTo(x, y, view);
  if (doc_ != nullptr && doc_->Descriptor() != nullptr)
    doc_->Descriptor()->SetStartPoint(params_.Player(), x, y, level_);
}

std::optional<ObjSpriteList> CPlaceObj::GetSpriteList(int side, int player) {
  return ObjRowList(Rows(side, player));
}

ObjShowParam CPlaceObj::GetShowParam() {
  ObjShowParam p = CMapObj::GetShowParam();
  p.colour = params_.Get(OBJ_START_SIDE);
  return p;
}

// The base handler sees every message first. A level change is written only while followsLevel_ is
// set.
int CPlaceObj::OnMessage(const ObjMsg& msg) {
  CMapObj::OnMessage(msg);
  switch (msg.code) {
    case OBJ_MSG_LEVEL:
      if (followsLevel_) params_.Set(OBJ_START_LEVEL, ObjMsgInt(msg));
      break;
    case OBJ_MSG_PLAYER_MOVED: {
      const ObjPlayerMove* p = ObjMsgParam<ObjPlayerMove>(msg);
      // Once changedInPass_ is set, further player moves are ignored. In an exchange, the start
      // point that went from slot 1 to 2 is therefore not sent back by the following 2-to-1
      // message. A start point with no record is never moved.
      if (p == nullptr || changedInPass_ || params_.Empty() || params_.Player() != p->oldSlot)
        break;
      changedInPass_ = 1;
      params_.SetPlayer(p->newSlot);
      // The new slot's descriptor entry, when there is one, gives the start point its player data,
      // and the document is marked modified. The picture is then rebuilt and drawn in the view
      // that sent the message.
      if (doc_ != nullptr) {
        doc_->SetModifiedFlag(true);
        if (const PlayerDesc* d =
                doc_->Descriptor() != nullptr ? doc_->Descriptor()->GetPlayer(p->newSlot) : nullptr)
          params_.SetStartPlayer(*d);
      }
      CallUpdateImage(msg.view);
      Draw(msg.view, nullptr);
      break;
    }
    case OBJ_MSG_EXPORT_B:
      DrawToBitmap(ObjExportBitmap(msg));
      break;
    default:
      break;
  }
  return 0;
}

// CSiteObj

int CSiteObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  // A site takes its single cell and level from the record in the same way as a start point.
  if (ObjTakeRecord(params_, record, length, OBJ_CLASS_CRACK_SITE) != 0) return 0;
  classCode_ = params_.ClassCode();
  objectId_ = OBJ_CLASS_CRACK_SITE;
  pos_ = ObjCellRect(params_.Get(OBJ_SITE_X), params_.Get(OBJ_SITE_Y), 1);
  level_ = ObjRecordLevel(params_.Get(OBJ_SITE_LEVEL));
  return CMapObj::Create(doc, index, record, length);
}

// The base handler is not called. Fields go into the save context only when saved_ is set and the
// message carries a MissionSaveContext.
int CSiteObj::OnMessage(const ObjMsg& msg) {
  MissionSaveContext* ctx = ObjSaveContext(msg);
  if (msg.code == OBJ_MSG_SAVE_FIELDS && saved_ && ctx != nullptr)
    ObjSaveRecord(*ctx, "OBJ_", params_);
  return 0;
}

// Only the display mode is kept, because a site has no scene item to create.
int CSiteObj::Show(IObjView* view) {
  if (view != nullptr) mode_ = view->DisplayMode();
  return 0;
}

void CSiteObj::Hide(IObjView*) {}

// The point argument is ignored, and the test uses pos_. Without a map, map data or an inside
// cell, the result is off the map.
int CSiteObj::CheckPlacement(DdPoint, int level, IObjView*) {
  int state = OBJ_PLACE_OFFMAP;
  if (map_ != nullptr && map_->Aux() != nullptr &&
      map_->IsCellInside(MAP_MODE_2D, pos_.left, pos_.top, level)) {
    // A crack block: an edge piece of configuration 1 whose look is 10 or more.
    const uint16_t cont = map_->GetCellInfo(pos_.left / 2, pos_.top / 2, level);
    state = (cont & 0x2000) != 0 && (cont & 0xF0) >= 0xA0 && (cont & 0xF) == 1
                ? OBJ_PLACE_FREE
                : OBJ_PLACE_BLOCKED;
  }
  // The state is stored so that IsPlaceable can answer from it. It returns 1 only for a free
  // square.
  placement_ = state;
  return IsPlaceable();
}

// CSelFrameObj

CSelFrameObj::~CSelFrameObj() = default;

int CSelFrameObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  if (ObjTakeRecord(params_, record, length, OBJ_CLASS_SELECTION_FRAME) != 0) return 0;
  classCode_ = OBJ_CLASS_SELECTION_FRAME;
  level_ = ObjRecordLevel(params_.Get(OBJ_FRAME_LEVEL));
  return CMapObj::Create(doc, index, record, length);
}

// A frame item is created only in 2D, with a 2D scene, and when none exists yet, so a repeated
// Show adds no second item. refresh sizes and places it at once and returns the creation result.
int CSelFrameObj::Show(IObjView* view) {
  if (view == nullptr) return 0;
  mode_ = view->DisplayMode();
  DdScene* s = view->Scene2D();
  if (mode_ != MAP_MODE_2D || s == nullptr || item_ >= 0) return 0;
  zoom_ = view->Zoom();
  int32_t id = -1;
  const int r = ddItemCreateFrame(s, &id, kFrameZ, kObjFrameStyles, ObjFrameStyles());
  item_ = id;
  shown_ = 1;
  refresh(view);
  return r;
}

// item_ is reset even when no scene was there to delete from, so the next Show creates a fresh
// item.
void CSelFrameObj::freeItem(IObjView* view) {
  if (item_ >= 0 && scene2d(view) != nullptr) ddItemDelete(scene2d(view), item_);
  item_ = -1;
}

void CSelFrameObj::Hide(IObjView* view) {
  freeItem(view);
  CMapObj::Hide(view);
}

// The selection frame's record is already in screen pixels, so the factor is 1.
void CSelFrameObj::UpdateScreenRect(IObjView*) { screen_ = frameRect(params_, 1); }

// UpdateScreenRect is virtual, so a CAreaObj refreshed here uses its zoom factor. The rect is
// recomputed even while hidden, and only the item update waits for shown_.
void CSelFrameObj::refresh(IObjView* view) {
  UpdateScreenRect(view);
  DdScene* s = scene2d(view);
  if (!shown_ || s == nullptr || item_ < 0) return;
  ddItemSetSize(s, item_, screen_.width(), screen_.height());
  Draw(view, nullptr);
}

void CSelFrameObj::Draw(IObjView* view, const ObjTick* tick) {
  DdScene* s = scene2d(view);
  if (!shown_ || mode_ != MAP_MODE_2D || s == nullptr || item_ < 0) return;
  // A draw without a tick moves the item with -2, the same value ShowVisual uses, and a tick draw
  // uses -1.
  ddItemMove(s, item_, tick == nullptr ? -2 : -1, screen_.left, screen_.top);
}

// Only the second corner follows the mouse, and the first stays where the drag began.
void CSelFrameObj::MoveTo(int x, int y, IObjView* view) {
  params_.Set(OBJ_FRAME_X1, x);
  params_.Set(OBJ_FRAME_Y1, y);
  refresh(view);
}

void CSelFrameObj::SetZoom(int zoom, IObjView* view) {
  zoom_ = zoom;
  refresh(view);
}

void CSelFrameObj::ShowVisual(IObjView* view) {
  if (item_ >= 0 && scene2d(view) != nullptr)
    ddItemMove(scene2d(view), item_, -2, screen_.left, screen_.top);
}

void CSelFrameObj::HideVisual(IObjView* view) {
  if (item_ >= 0 && scene2d(view) != nullptr) ddItemHide(scene2d(view), item_);
}

int CSelFrameObj::GetDrawOrder(int) { return kFrameZ; }

// Level and layer messages both write the frame's level field.
int CSelFrameObj::OnMessage(const ObjMsg& msg) {
  CMapObj::OnMessage(msg);
  if (msg.code == OBJ_MSG_LEVEL || msg.code == OBJ_MSG_LAYER)
    params_.Set(OBJ_FRAME_LEVEL, ObjMsgInt(msg));
  return 0;
}

// CAreaObj

int CAreaObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  // The second corner lies 8 cells from the first along each axis. With 16 pixels per cell, X0 =
  // 40 gives X1 = 168. Without map data c is 0 and the frame starts empty.
  if (ObjTakeRecord(params_, record, length, OBJ_CLASS_AREA_FRAME) != 0) return 0;
  map_ = doc != nullptr ? doc->EditMap() : nullptr;
  classCode_ = OBJ_CLASS_SELECTION_FRAME;
  level_ = ObjRecordLevel(params_.Get(OBJ_FRAME_LEVEL));
  const int c = map_ != nullptr && map_->Aux() != nullptr ? map_->GetPixelsPerCell() : 0;
  params_.Set(OBJ_FRAME_X1, params_.Get(OBJ_FRAME_X0) + 8 * c);
  params_.Set(OBJ_FRAME_Y1, params_.Get(OBJ_FRAME_Y0) + 8 * c);
  return CMapObj::Create(doc, index, record, length);
}

int CAreaObj::Show(IObjView* view) {
  if (view == nullptr || view->DisplayMode() != MAP_MODE_2D) return CSelFrameObj::Show(view);
  // The creator gave pixels of its zoom; the record keeps them at zoom 0, once.
  if (!scaled_) {
    const int f = Factor(view->Zoom());
    for (ObjField fd : {OBJ_FRAME_X0, OBJ_FRAME_Y0, OBJ_FRAME_X1, OBJ_FRAME_Y1})
      params_.Set(fd, ObjCoord(int64_t{params_.Get(fd)} * f));
    scaled_ = 1;
  }
  return CSelFrameObj::Show(view);
}

// The zoom-0 record is divided by the factor of the zoom stored in CSelFrameObj::Show or SetZoom.
void CAreaObj::UpdateScreenRect(IObjView*) { screen_ = frameRect(params_, Factor(zoom_)); }

// The mouse gives pixels at the current zoom, and they are stored at zoom 0. At zoom 1, x = 50 is
// stored as 100 and shown again at 50.
void CAreaObj::MoveTo(int x, int y, IObjView* view) {
  params_.Set(OBJ_FRAME_X1, x * Factor(zoom_));
  params_.Set(OBJ_FRAME_Y1, y * Factor(zoom_));
  refresh(view);
}

// CLinkObj

CLinkObj::~CLinkObj() = default;

// Both levels pass through ObjRecordLevel, and only the first end's level becomes level_.
int CLinkObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  if (ObjTakeRecord(params_, record, length, OBJ_CLASS_LINK_LINE) != 0) return 0;
  classCode_ = OBJ_CLASS_LINK_LINE;
  level_ = ObjRecordLevel(params_.Get(OBJ_LINK_LEVEL0));
  ObjRecordLevel(params_.Get(OBJ_LINK_LEVEL1));
  return CMapObj::Create(doc, index, record, length);
}

// 3D multiplies cells by 10. In 2D, with 16 pixels per cell, ends x 2 and 5 give screen_ 32..81,
// and the line is drawn from 32 to 80. Without map data every coordinate is 0.
void CLinkObj::UpdateScreenRect(IObjView*) {
  const int x0 = ObjCoord(params_.Get(OBJ_LINK_X0)), y0 = ObjCoord(params_.Get(OBJ_LINK_Y0));
  const int x1 = ObjCoord(params_.Get(OBJ_LINK_X1)), y1 = ObjCoord(params_.Get(OBJ_LINK_Y1));
  if (mode_ == MAP_MODE_3D) {
    screen_ = {x0 * 10, y0 * 10, x1 * 10, y1 * 10};
    return;
  }
  const int c = map_ != nullptr && map_->Aux() != nullptr ? map_->GetPixelsPerCell() : 0;
  screen_ = {x0 * c, y0 * c, x1 * c + 1, y1 * c + 1};
  line_ = {kLineColour, screen_.left, screen_.top, screen_.right - 1, screen_.bottom - 1};
}

// The callback item spans the line's bounding box, |80 - 32| + 1 = 49 pixels in the example. abs
// allows the far end to lie left of or above the first.
void CLinkObj::refresh(IObjView* view) {
  UpdateScreenRect(view);
  DdScene* s = scene2d(view);
  if (!shown_ || mode_ != MAP_MODE_2D || s == nullptr || item_ < 0) return;
  ddItemSetSize(s, item_, std::abs(line_.x1 - line_.x0) + 1, std::abs(line_.y1 - line_.y0) + 1);
  Draw(view, nullptr);
}

int CLinkObj::Show(IObjView* view) {
  if (view == nullptr) return 0;
  mode_ = view->DisplayMode();
  if (mode_ == MAP_MODE_2D && view->Scene2D() != nullptr && item_ < 0) {
    zoom_ = view->Zoom();
    int32_t id = -1;
    const int r = ddItemCreateCallback(view->Scene2D(), &id, kLineZ, ddLineItemDraw, 0, 0, &line_);
    item_ = id;
    shown_ = 1;
    refresh(view);
    return r;
  }
  cScene3D* s = view->Scene3D();
  // Each end is raised kLineRaise above its level's height. line3d_ is kept only when the scene
  // reports success and a valid index, but shown_ is set either way.
  if (mode_ == MAP_MODE_3D && s != nullptr && line3d_ < 0) {
    UpdateScreenRect(view);
    const float z0 = static_cast<float>(params_.Get(OBJ_LINK_LEVEL0)) * kLevelUnits + kLineRaise;
    const float z1 = static_cast<float>(params_.Get(OBJ_LINK_LEVEL1)) * kLevelUnits + kLineRaise;
    int32_t index = -1;
    if (s->ObjAddLine(&index, static_cast<float>(screen_.left), static_cast<float>(screen_.top),
                      z0, static_cast<float>(screen_.right), static_cast<float>(screen_.bottom),
                      z1, 2, kLine3dColour, 0, nullptr, kLine3dPattern) == 0 &&
        index >= 0) {
      line3d_ = index;
      s->ObjShow(line3d_, 0);
    }
    shown_ = 1;
  }
  return 0;
}

// The 2D item and the 3D line are each deleted only in a view that still has their scene. Both
// handles are cleared regardless, so the next Show builds them anew.
void CLinkObj::Hide(IObjView* view) {
  if (item_ >= 0 && scene2d(view) != nullptr) ddItemDelete(scene2d(view), item_);
  item_ = -1;
  if (line3d_ >= 0 && view != nullptr && view->Scene3D() != nullptr)
    view->Scene3D()->ObjDel(line3d_);
  line3d_ = -1;
  CMapObj::Hide(view);
}

void CLinkObj::Draw(IObjView* view, const ObjTick*) {
  DdScene* s = scene2d(view);
  if (!shown_ || mode_ != MAP_MODE_2D || s == nullptr || item_ < 0) return;
  // The item is placed at the top-left of the line's box, the lesser of each pair of ends.
  ddItemMove(s, item_, 0, std::min(line_.x0, line_.x1), std::min(line_.y0, line_.y1));
}

// In 3D the line's end does not follow the mouse.
void CLinkObj::MoveTo(int x, int y, IObjView* view) {
  if (mode_ != MAP_MODE_2D) return;
  params_.Set(OBJ_LINK_X1, x);
  params_.Set(OBJ_LINK_Y1, y);
  refresh(view);
}

// A hidden line ignores zoom changes and picks up the view's zoom at its next Show.
void CLinkObj::SetZoom(int zoom, IObjView* view) {
  if (!shown_) return;
  zoom_ = zoom;
  refresh(view);
}
