// The terrain brushes: the tool objects that follow the mouse while the user paints terrain and
// show where and what the brush will paint. Classes: CContourObj for contours, 3001 on a single
// square and 3008 on 2 x 2 squares; CStoneObj for stones 3004 and textures 3007; CCrackObj for
// cracks 3006; CEraseObj for erasing 3003. None of them is saved; the view takes their record,
// level and span when painting.
//
// Brushes work in terrain squares (two map cells a side). On Create a brush takes the level bar's
// level (into its record, except the eraser's, and as its level) and its layer value as its span,
// the number of levels it covers. In 2D it shows its picture from the document's cell library
// with a blinking frame over it; in 3D a wire box over its squares and levels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "display/dddisplay.h"
#include "editor/objects/mapobj.h"
#include "media/rle/rle.h"
#include "mediacache/rdbspr.h"

class CCntLib;

// The document's cell image table as the brushes number it: per zoom z 146 entries from
// 1621 + 146 z, first 72 contour entries (the two sets of each level and span, k = 6 l + s less
// one at level 0, entry 2 k + set - 1), then 36 stone entries and 36 crack-block entries (entry
// k). The frames of an entry are its configurations (contours), variants (stones and crack
// blocks) or, for the crack entry of level 0 and span 1, the crack patterns. No frames for an
// index outside the table.
constexpr int kCellImageBase = 1621;
constexpr int kCellImagesPerZoom = 146;
constexpr int kCellImageStones = 1693;
constexpr int kCellImageCracks = 1729;
std::vector<const RleSprite*> CellImageFrames(const CCntLib& lib, int index);

// Terrain tool kinds (the record's int at offset 32) that change the brush picture.
enum : int {
  TOOL_KIND_STONE_RAISED = 1040,   // a stone one level up
  TOOL_KIND_STONE_TALL = 1041,     // a stone one level taller
  TOOL_KIND_CONTOUR_RAISED = 1045,
  TOOL_KIND_CONTOUR_TALL = 1046,   // 1046..1049 one level taller
  TOOL_KIND_CONTOUR_SET2 = 1047,   // the second contour set
  TOOL_KIND_CONTOUR_BLOCK = 1049,  // a 2 x 2 block: its picture is composed
};

class CContourObj : public CMapObj {
 public:
  CContourObj();
  ~CContourObj() override;

  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  int OnMessage(const ObjMsg& msg) override;
  void Draw(IObjView* view, const ObjTick* tick) override;
  // 2D: the brush picture and the frame over it; 3D: the box over the brush.
  int Show(IObjView* view) override;
  // 2D: the brush picture of the level, span, zoom, kind and variant.
  void UpdateImage(IObjView* view) override;
  void Hide(IObjView* view) override;
  // To the square (x, y); (-2, -2) only refreshes the 3D box.
  void MoveTo(int x, int y, IObjView* view) override;
  // 3 when a map cell of the brush lies off the object grid, else 1.
  int CheckPlacement(DdPoint point, int level, IObjView* view) override;
  int IsPlaceable() override { return placement_ == OBJ_PLACE_FREE ? 1 : 0; }
  void UpdateScreenRect(IObjView* view) override;
  void BeginPlacing(IObjView* view) override;
  // Raised: the picture at z 20, the frame at 19.
  void SetRaised(IObjView* view, int on) override;

  // A 2 x 2 contour brush's crack site (class 230): its first cell, and size 0, 1, 2 for spans
  // 1, 2, 3; empty for other brushes.
  ObjRecord MakeSiteRecord() const;

  int Span() const { return span_; }
  // Squares a side: 2 for 3008, else 1.
  int BrushSize() const { return classCode_ == OBJ_CLASS_CONTOUR_TOOL_2X2 ? 2 : 1; }
  // The picture's entry of the cell image table and its frame at the current zoom, level and
  // span; -1 for a brush without one (the eraser, a composed block).
  virtual int ImageIndex() const;
  virtual int ImageFrame() const;
  const CDdSprite& Frame2D() const { return frame_; }
  // The composed picture of a 1049 brush (null otherwise).
  const RleSprite* Composed() const { return composed_.get(); }

 protected:
  // Takes the record (the size of class `cls`) and the level bar's values; `writesLevel` puts
  // the level into the record.
  int createBrush(IMapDoc* doc, int index, const uint8_t* record, size_t length, int cls,
                  bool writesLevel);
  // The brush picture from the cell library, or a composed one.
  void showCellImage(IObjView* view);
  void composeBlock(IObjView* view);
  void freePicture(IObjView* view);
  void buildBox(IObjView* view);
  // The base move to square (x, y) and the 3D box after it; (-2, -2) only refreshes the box.
  void moveBrush(int x, int y, IObjView* view);
  // Level and span changes: the record follows, the box is refreshed, the brush redrawn.
  void followBar(const ObjMsg& msg, bool span);

  int span_ = 0;
  CDdSprite frame_;        // the blinking frame over the brush
  RdbQSpr picture_;        // the frames the 2D picture shows
  RleSpritePtr composed_;  // the composed picture of a 1049 brush
};

class CStoneObj : public CContourObj {
 public:
  // "STONE" + zoom, level, span.
  std::string GetImageName() override;
  int ImageIndex() const override;
  int ImageFrame() const override;
};

class CCrackObj : public CContourObj {
 public:
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  int OnMessage(const ObjMsg& msg) override;
  // Remembers the square it leaves; the record keeps its position.
  void MoveTo(int x, int y, IObjView* view) override;
  // "CRACK" + zoom.
  std::string GetImageName() override;
  int ImageIndex() const override;
  int ImageFrame() const override { return 0; }

  // The square a crack is painted from: set on the button press, and the one left by each move.
  void SetLastCell(DdPoint cell) { last_ = cell; }
  DdPoint LastCell() const { return last_; }

 private:
  DdPoint last_{0, 0};
};

class CEraseObj : public CContourObj {
 public:
  // Takes the 20-byte head; the eraser starts at square (0, 0).
  int Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) override;
  // Only the position moves; the record keeps none.
  void MoveTo(int x, int y, IObjView* view) override;
  // "ERASE" + zoom from the editor's database.
  void UpdateImage(IObjView* view) override;
  int ImageIndex() const override { return -1; }
  int ImageFrame() const override { return -1; }
};
