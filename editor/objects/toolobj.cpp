/*
 * Implements the terrain brushes. CellImageFrames turns a flat index into frames of the document's
 * cell library, and every brush except the eraser finds its 2D picture there. A contour brush of
 * kind 1049 instead composes four crack frames into a framed palette bitmap. In 2D a blinking
 * frame sits over the picture (not for 3008 or the eraser); in 3D a wire box covers the brush's
 * squares from its level up its span. Level and layer messages update level or span, then call the
 * virtual MoveTo with (-2, -2) and redraw, so each subclass keeps its own record rule.
 */
#include "editor/objects/toolobj.h"

#include <algorithm>

#include "display/dibdraw.h"
#include "display/rledraw.h"
#include "editor/map/cntlib.h"
#include "editor/map/editmap.h"
#include "editor/map/map3d.h"
#include "editor/map/smallmap.h"
#include "editor/objects/objparts.h"
#include "editor/objects/objview.h"
#include "editor/records/defobj.h"
#include "editor/seams/frame.h"
#include "editor/seams/mapdoc.h"
#include "scene/ddscene.h"

namespace {

constexpr int kRaisedPicture = 20;
constexpr int kRaisedFrame = 19;
constexpr int kFrameLayer = 18;
constexpr int kContourEntries = 72;  // two sets of 36 levels and spans
constexpr int kPieceEntries = 36;
constexpr uint8_t kOuterColour = 169;
constexpr uint8_t kInnerColour = 167;

// Entry k of a level-and-span table: k = 6 l + s, less one at level 0 (spans 1..6 there).
void levelSpan(int k, int* level, int* span) {
  *level = k / 6;
  *span = k % 6 + (*level == 0 ? 1 : 0);
}
// Inverse of levelSpan: level 2 and span 3 give 15, and levelSpan(15) gives back level 2 and span
// 3; level 0 and span 6 give 5.
int levelSpanEntry(int level, int span) { return 6 * level + span - (level == 0 ? 1 : 0); }

template <class Image>
std::vector<const RleSprite*> framesOf(int count, Image&& image) {
  // Collects frames until the first null, so count is only an upper bound on the result.
  std::vector<const RleSprite*> out;
  for (int i = 0; i < count; ++i) {
    const RleSprite* s = image(i);
    if (s == nullptr) break;
    out.push_back(s);
  }
  return out;
}

int levelBar() {
  // Asks the frame's level bar, with 0 as the fallback value.
  return FrameAsk([](IFrameSink& s) { return s.GetLevel(); }, 0);
}
int layerBar() {
  return FrameAsk([](IFrameSink& s) { return s.GetLayer(); }, 0);
}

}  // namespace

std::vector<const RleSprite*> CellImageFrames(const CCntLib& lib, int index) {
  if (index < kCellImageBase) return {};
  // Index 1621 + 146 * 2 + 10 = 1923 gives zoom 2 and k 10: contour entry 5 (level 0, span 6), set
  // 1.
  const int zoom = (index - kCellImageBase) / kCellImagesPerZoom;
  int k = (index - kCellImageBase) % kCellImagesPerZoom;
  // A zoom the library lacks yields no frames.
  if (zoom >= CCntLib::kZooms) return {};
  int level = 0, span = 0;
  if (k < kContourEntries) {
    levelSpan(k / 2, &level, &span);
    // The library numbers sets from 1 and configurations from 1, hence k % 2 + 1 and c + 1.
    const int set = k % 2 + 1;
    return framesOf(CCntLib::kConfigs,
                    [&](int c) { return lib.ContourImage(c + 1, zoom, level, span, set); });
  }
  k -= kContourEntries;
  if (k < kPieceEntries) {
    // Stone entries are numbered directly by levelSpan, without the factor of two the contours
    // have.
    levelSpan(k, &level, &span);
    return framesOf(CCntLib::kStones, [&](int v) { return lib.StoneImage(v, level, span, zoom); });
  }
  k -= kPieceEntries;
  if (k < kPieceEntries) {
    levelSpan(k, &level, &span);
    // The crack entry of level 0 and span 1 holds one picture per crack pattern.
    return framesOf(16, [&](int v) { return lib.CrackImage(v, level, span, zoom); });
  }
  return {};
}

// CContourObj

CContourObj::CContourObj() = default;
CContourObj::~CContourObj() = default;

int CContourObj::createBrush(IMapDoc* doc, int index, const uint8_t* record, size_t length,
                             int cls, bool writesLevel) {
  // A record that cannot be taken leaves the object uncreated and returns 0.
  if (ObjTakeRecord(params_, record, length, cls) != 0) return 0;
  classCode_ = params_.ClassCode();
  // Unlike a resource field, a brush id holds only the class code.
  objectId_ = static_cast<uint32_t>(classCode_) & 0xFFFF;
  posUnit_ = MAP_UNIT_SQUARE;
  // Level comes from the level bar and span from the layer bar, whatever the record holds.
  level_ = levelBar();
  span_ = layerBar();
  int x = 0, y = 0;
  // The eraser writes no level and keeps x and y at 0, so it starts at square (0, 0).
  if (writesLevel) {
    params_.Set(OBJ_TOOL_LEVEL, level_);
    x = params_.Get(OBJ_TOOL_X);
    y = params_.Get(OBJ_TOOL_Y);
  }
  pos_ = ObjCellRect(x, y, BrushSize());
  return CMapObj::Create(doc, index, record, length);
}

int CContourObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  return createBrush(doc, index, record, length, OBJ_CLASS_CONTOUR_TOOL, true);
}

int CContourObj::ImageIndex() const {
  const int kind = params_.Get(OBJ_TOOL_KIND);
  // A block brush has no library entry; UpdateImage composes its picture instead.
  if (kind == TOOL_KIND_CONTOUR_BLOCK) return -1;
  int level = level_, span = span_;
  if (kind == TOOL_KIND_CONTOUR_RAISED) ++level;
  if (kind >= TOOL_KIND_CONTOUR_TALL && kind <= TOOL_KIND_CONTOUR_BLOCK) ++span;
  const int set = kind == TOOL_KIND_CONTOUR_SET2 ? 1 : 0;
  // Zoom 1, level 1, span 2 and a kind none of the checks above match give 1621 + 146 + 2 * 8 + 0
  // = 1783.
  return kCellImageBase + kCellImagesPerZoom * zoom_ + 2 * levelSpanEntry(level, span) + set;
}

// Contour pictures always show frame 0 of a valid entry.
int CContourObj::ImageFrame() const { return ImageIndex() >= 0 ? 0 : -1; }

void CContourObj::UpdateImage(IObjView* view) {
  if (mode_ != MAP_MODE_2D || view == nullptr || view->Scene2D() == nullptr) return;
  // Only the 3001 and 3008 classes compose a block; any other brush of that kind goes through
  // showCellImage, whose -1 index hides it.
  if (params_.Get(OBJ_TOOL_KIND) == TOOL_KIND_CONTOUR_BLOCK &&
      (classCode_ == OBJ_CLASS_CONTOUR_TOOL || classCode_ == OBJ_CLASS_CONTOUR_TOOL_2X2))
    composeBlock(view);
  else
    showCellImage(view);
}

void CContourObj::showCellImage(IObjView* view) {
  const CCntLib* lib = doc_ != nullptr ? doc_->CellLibrary() : nullptr;
  std::vector<const RleSprite*> frames;
  if (lib != nullptr) frames = CellImageFrames(*lib, ImageIndex());
  DdScene* s = view->Scene2D();
  // No frames (index -1 or out of the table): the existing item is hidden and picture_ is left as
  // it was.
  if (frames.empty()) {
    if (sprite_.Item() >= 0) ddItemHide(s, sprite_.Item());
    return;
  }
  // The picture's size is the first frame's full size.
  const RleHeader h = rleReadHeader(frames[0]);
  picture_.frames = std::move(frames);
  picture_.count = static_cast<int16_t>(picture_.frames.size());
  picture_.width = static_cast<int16_t>(h.fullWidth);
  picture_.height = static_cast<int16_t>(h.fullHeight);
  sprite_.Attach(s, &picture_, -1);
  // Negative frames are clamped to 0; the range pins the sprite to that one frame.
  const int f = std::max(0, ImageFrame());
  sprite_.SetRange(f, f);
  sprite_.SetCurrent(f);
}

void CContourObj::composeBlock(IObjView* view) {
  const CCntLib* lib = doc_ != nullptr ? doc_->CellLibrary() : nullptr;
  // c is pixels per map cell; a 2 x 2 block spans four cells a side, hence side 4 c.
  const int c = map_ != nullptr && map_->Aux() != nullptr ? map_->GetPixelsPerCell() : 0;
  if (lib == nullptr || c <= 0) return;
  const int side = 4 * c;
  DibPtr dib = MapPaletteDib(doc_->PaletteDb(), "PALETTE", side, side);
  const int level = level_, span = span_ + 1;
  const int variant = params_.Get(OBJ_TOOL_VARIANT);
  // Zoom 0, level 0, span_ 0 and variant 0 give 1729 + 0 + 1 = 1730, which CellImageFrames reads
  // as crack entry k 1.
  const int index = kCellImageCracks + kCellImagesPerZoom * zoom_ + levelSpanEntry(level, span) +
                    (variant + 1);
  const std::vector<const RleSprite*> frames = CellImageFrames(*lib, index);
  // The quarters are filled top-left, bottom-left, bottom-right, then top-right; frames past four
  // are ignored.
  const DdPoint at[4] = {{0, 0}, {0, 2 * c}, {2 * c, 2 * c}, {2 * c, 0}};
  for (size_t i = 0; i < frames.size() && i < 4; ++i)
    rleDrawToDib(dib.get(), nullptr, at[i].x, at[i].y, frames[i]);
  // Two outlines: the outer colour on the edge, the inner colour one pixel in.
  dibFrame(dib.get(), nullptr, 0, 0, side, side, kOuterColour, 0);
  dibFrame(dib.get(), nullptr, 1, 1, side - 2, side - 2, kInnerColour, 0);
  RleSprite* packed = nullptr;
  // If packing fails the sprite keeps its previous picture.
  if (rlePack(&packed, dib.get(), nullptr, 0) != 0 || packed == nullptr) return;
  RleSpritePtr made(packed);
  picture_.frames = {made.get()};
  picture_.count = 1;
  picture_.width = static_cast<int16_t>(side);
  picture_.height = static_cast<int16_t>(side);
  sprite_.Attach(view->Scene2D(), &picture_, -1);
  sprite_.SetRange(0, 0);
  sprite_.SetCurrent(0);
  // The item shows the new picture now: the old one may go.
  composed_ = std::move(made);
}

// Drops the frame list and the composed picture; Hide calls it only after the base has hidden the
// sprite.
void CContourObj::freePicture(IObjView*) {
  picture_.frames.clear();
  picture_.count = 0;
  composed_.reset();
}

int CContourObj::Show(IObjView* view) {
  if (view == nullptr) return 0;
  // 3D skips the base Show entirely: only the box is built, and 0 is returned.
  if (view->DisplayMode() == MAP_MODE_3D) {
    mode_ = MAP_MODE_3D;
    shown_ = 1;
    buildBox(view);
    return 0;
  }
  const int r = CMapObj::Show(view);
  DdScene* s = view->Scene2D();
  // The 3008 brush and the eraser get no blinking frame.
  if (mode_ != MAP_MODE_2D || s == nullptr || classCode_ == OBJ_CLASS_CONTOUR_TOOL_2X2 ||
      classCode_ == OBJ_CLASS_ERASE_TOOL)
    return r;
  frame_.AddToScene(s, kFrameLayer, M_SSPR);
  if (cRdb32* editor = doc_ != nullptr ? doc_->MediaDb("Editor") : nullptr)
    frame_.Load(s, editor, M_SSPR, 0, ObjNameU("RECT", zoom_).c_str(), -1);
  frame_.SetPeriod(500);
  // A brush that follows the level is lifted above the map at once.
  if (followsLevel_) SetRaised(view, 1);
  return r;
}

void CContourObj::Hide(IObjView* view) {
  if (mode_ == MAP_MODE_2D) frame_.Free(view != nullptr ? view->Scene2D() : nullptr);
  CMapObj::Hide(view);
  freePicture(view);
}

void CContourObj::buildBox(IObjView* view) {
  HideBox3D(view);
  cScene3D* s = view != nullptr ? view->Scene3D() : nullptr;
  if (s == nullptr) return;
  // Positions are in squares of two cells, so square coordinates scale by 2 kCellUnits; the box
  // rises span_ levels from level_.
  const float sq = 2 * kCellUnits;
  const float z = static_cast<float>(level_) * kLevelUnits;
  const float corner[6] = {static_cast<float>(pos_.left) * sq,  static_cast<float>(pos_.top) * sq,
                           z,
                           static_cast<float>(pos_.right) * sq, static_cast<float>(pos_.bottom) * sq,
                           z};
  box_ = std::make_unique<CBox3D>();
  box_->Build(s, corner, static_cast<float>(span_) * kLevelUnits);
}

void CContourObj::moveBrush(int x, int y, IObjView* view) {
  // The (-2, -2) sentinel moves nothing; it only rebuilds a shown 3D box.
  if (x == -2 && y == -2) {
    if (mode_ == MAP_MODE_3D && shown_) buildBox(view);
    return;
  }
  CMapObj::MoveTo(x, y, view);
  if (view != nullptr && view->DisplayMode() == MAP_MODE_3D && shown_) buildBox(view);
}

void CContourObj::MoveTo(int x, int y, IObjView* view) {
  // The record keeps the square, except for the sentinel.
  if (x != -2 || y != -2) {
    params_.Set(OBJ_TOOL_X, x);
    params_.Set(OBJ_TOOL_Y, y);
  }
  moveBrush(x, y, view);
}

int CContourObj::CheckPlacement(DdPoint, int, IObjView*) {
  int state = OBJ_PLACE_FREE;
  // pos_ is in squares, so map cells run from 2 left to 2 right - 1; the inner break and the outer
  // loop's condition stop at the first cell off the grid.
  for (int x = 2 * pos_.left; x < 2 * pos_.right && state == OBJ_PLACE_FREE; ++x)
    for (int y = 2 * pos_.top; y < 2 * pos_.bottom; ++y)
      if (map_ == nullptr || !map_->IsCellInside(mode_, x, y, level_)) {
        state = OBJ_PLACE_OFFMAP;
        break;
      }
  placement_ = state;
  return IsPlaceable();
}

void CContourObj::UpdateScreenRect(IObjView*) {
  if (map_ == nullptr || map_->Aux() == nullptr) return;
  const DdPoint p = map_->CellToView({pos_.left, pos_.top}, MAP_UNIT_SQUARE);
  // Width in pixels is squares × 2 cells × pixels per cell.
  const int w = (pos_.right - pos_.left) * 2 * map_->GetPixelsPerCell();
  const int h = (pos_.bottom - pos_.top) * 2 * map_->GetPixelsPerCell();
  screen_ = map_->ViewToScreenRect({p.x, p.y, p.x + w, p.y + h});
}

void CContourObj::Draw(IObjView* view, const ObjTick* tick) {
  CMapObj::Draw(view, tick);
  if (!shown_ || mode_ != MAP_MODE_2D || view == nullptr) return;
  // The frame animates at the screen rect's corner; a null tick passes time 0.
  frame_.NextFrame(view->Scene2D(), tick != nullptr ? tick->now : 0,
                   {screen_.left, screen_.top});
}

void CContourObj::BeginPlacing(IObjView* view) {
  CMapObj::BeginPlacing(view);
  hovered_ = 0;
}

void CContourObj::SetRaised(IObjView* view, int on) {
  DdScene* s = view != nullptr ? view->Scene2D() : nullptr;
  // Only raising in 2D with a scene is handled here; lowering and 3D go to the base.
  if (on != 1 || mode_ != MAP_MODE_2D || s == nullptr) {
    CMapObj::SetRaised(view, on);
    return;
  }
  if (sprite_.Item() >= 0) {
    sprite_.SetLayer(kRaisedPicture);
    ddItemSetZ(s, sprite_.Item(), kRaisedPicture);
  }
  if (frame_.Item() >= 0) {
    frame_.SetLayer(kRaisedFrame);
    ddItemSetZ(s, frame_.Item(), kRaisedFrame);
  }
}

void CContourObj::followBar(const ObjMsg& msg, bool span) {
  const int v = ObjMsgInt(msg);
  if (span) {
    span_ = v;
  } else {
    level_ = v;
    // The eraser's record holds no level, so only its level_ changes.
    if (classCode_ != OBJ_CLASS_ERASE_TOOL) params_.Set(OBJ_TOOL_LEVEL, v);
  }
  // Virtual: each subclass's MoveTo sees the sentinel, leaves its position and record alone, and
  // refreshes the 3D box.
  MoveTo(-2, -2, msg.view);
  Draw(msg.view, nullptr);
}

int CContourObj::OnMessage(const ObjMsg& msg) {
  CMapObj::OnMessage(msg);
  if (msg.code == OBJ_MSG_LEVEL || msg.code == OBJ_MSG_LAYER)
    followBar(msg, msg.code == OBJ_MSG_LAYER);
  return 0;
}

ObjRecord CContourObj::MakeSiteRecord() const {
  if (classCode_ != OBJ_CLASS_CONTOUR_TOOL_2X2) return {};
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_CRACK_SITE);
  // Site coordinates are map cells, so the brush square is doubled.
  r.Set(OBJ_SITE_X, 2 * params_.Get(OBJ_TOOL_X));
  r.Set(OBJ_SITE_Y, 2 * params_.Get(OBJ_TOOL_Y));
  // Spans outside 1..3 leave the default record's size.
  if (span_ >= 1 && span_ <= 3) r.Set(OBJ_SITE_SIZE, span_ - 1);
  return r;
}

// CStoneObj

int CStoneObj::ImageIndex() const {
  const int kind = params_.Get(OBJ_TOOL_KIND);
  int level = level_, span = span_;
  // A texture brush is one span taller than a stone brush.
  if (classCode_ == OBJ_CLASS_TEXTURE_TOOL) ++span;
  if (kind == TOOL_KIND_STONE_RAISED) ++level;
  if (kind == TOOL_KIND_STONE_TALL) ++span;
  // Zoom 0, level 1, span 1 and kind 1040 give 1693 + 0 + 13 = 1706.
  return kCellImageStones + kCellImagesPerZoom * zoom_ + levelSpanEntry(level, span);
}

// Stones show the record's variant as their frame.
int CStoneObj::ImageFrame() const { return params_.Get(OBJ_TOOL_VARIANT); }

std::string CStoneObj::GetImageName() {
  return ObjNameU(ObjNameU(ObjNameU("STONE", zoom_), level_), span_);
}

// CCrackObj

int CCrackObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  return createBrush(doc, index, record, length, OBJ_CLASS_CRACK_TOOL, true);
}

int CCrackObj::OnMessage(const ObjMsg& msg) {
  // Layer changes skip followBar, so a crack brush keeps the span it took at Create.
  if (msg.code == OBJ_MSG_LAYER) return CMapObj::OnMessage(msg);
  return CContourObj::OnMessage(msg);
}

void CCrackObj::MoveTo(int x, int y, IObjView* view) {
  // pos_ still holds the old square here, before moveBrush moves it; the record is not updated.
  if (x != -2 || y != -2) last_ = {pos_.left, pos_.top};
  moveBrush(x, y, view);
}

std::string CCrackObj::GetImageName() { return ObjNameU("CRACK", zoom_); }

// Always the first crack entry (level 0, span 1), whose frames are the crack patterns.
int CCrackObj::ImageIndex() const { return kCellImageCracks + kCellImagesPerZoom * zoom_; }

// CEraseObj

int CEraseObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  // Without a level write the record stays untouched and the eraser starts at square (0, 0).
  return createBrush(doc, index, record, length, OBJ_CLASS_ERASE_TOOL, false);
}

void CEraseObj::MoveTo(int x, int y, IObjView* view) { moveBrush(x, y, view); }

void CEraseObj::UpdateImage(IObjView* view) {
  cRdb32* editor = doc_ != nullptr ? doc_->MediaDb("Editor") : nullptr;
  if (mode_ != MAP_MODE_2D || view == nullptr || editor == nullptr) return;
  // The eraser's picture comes from the editor database by name, not from the cell library.
  sprite_.Load(view->Scene2D(), editor, M_SSPR, 0, ObjNameU("ERASE", zoom_).c_str(), -1);
  sprite_.SetPeriod(500);
}
