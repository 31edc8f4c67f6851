// The terrain brushes' pictures and places, and the click on a decoration element.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/objects/entourageobj.h"
#include "editor/objects/toolobj.h"
#include "display/rledraw.h"
#include "media/rle/rle.h"
#include "tests/editor/objects/objfixture.h"

namespace mapobjtest {
namespace {

// Before each brush is created, the helper sets the sink's level bar; the tests then expect the
// brush's Level and Span to match it.
class ToolTest : public ObjTest {
 protected:
  // A brush of the class made with the level bar at `level` and `span`.
  template <class T>
  T* brush(int cls, int level, int span, int kind = 0, int x = 0, int y = 0) {
    sink.level = level;
    sink.layer = span;
    ObjRecord r = record(cls);
    // Only a record long enough for the tool fields gets a position and kind. The eraser's shorter
    // record is checked below to start at (0, 0).
    if (r.Size() >= OBJ_TOOL_SIZE - 4) {
      r.Set(OBJ_TOOL_X, x);
      r.Set(OBJ_TOOL_Y, y);
      r.Set(OBJ_TOOL_KIND, kind);
    }
    auto o = std::make_unique<T>();
    T* raw = o.get();
    // AddObject returns 1 on success. The document owns the object from here, and the raw pointer
    // is used until DeleteObject.
    EXPECT_EQ(doc.objects.AddObject(std::move(o), r.Data(), r.Size(), 0), 1);
    return raw;
  }
};

TEST_F(ToolTest, BrushPicturesByLevelSpanAndKind) {
  struct Case {
    const char* what;
    // An index of -1 marks a composed picture with no single table entry, so the zoom check is
    // skipped. For example, contour level 1 gives 1621 + 14 = 1635.
    int cls, level, span, kind, index;
  } cases[] = {
      {"contour at level 0 (one entry less there)", OBJ_CLASS_CONTOUR_TOOL, 0, 1, 0, 1621},
      {"contour at level 1", OBJ_CLASS_CONTOUR_TOOL, 1, 1, 0, 1621 + 2 * 7},
      {"a raised contour", OBJ_CLASS_CONTOUR_TOOL, 0, 1, TOOL_KIND_CONTOUR_RAISED, 1621 + 2 * 7},
      {"the second set, a level taller", OBJ_CLASS_CONTOUR_TOOL, 2, 1, TOOL_KIND_CONTOUR_SET2,
       1621 + 2 * 14 + 1},
      {"a 2 x 2 block is composed", OBJ_CLASS_CONTOUR_TOOL_2X2, 0, 1, TOOL_KIND_CONTOUR_BLOCK, -1},
      {"stone 1040 at level 2 span 1", OBJ_CLASS_STONE_TOOL, 2, 1, TOOL_KIND_STONE_RAISED, 1693 + 19},
      {"a taller stone", OBJ_CLASS_STONE_TOOL, 1, 1, TOOL_KIND_STONE_TALL, 1693 + 8},
      {"a texture is a level taller", OBJ_CLASS_TEXTURE_TOOL, 0, 1, 0, 1693 + 1},
      {"a crack", OBJ_CLASS_CRACK_TOOL, 3, 1, 0, 1729},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stone and texture tools are built as CStoneObj and cracks as CCrackObj, all used through the
    // CContourObj pointer.
    CContourObj* b = c.cls == OBJ_CLASS_STONE_TOOL || c.cls == OBJ_CLASS_TEXTURE_TOOL
                         ? brush<CStoneObj>(c.cls, c.level, c.span, c.kind)
                     : c.cls == OBJ_CLASS_CRACK_TOOL ? brush<CCrackObj>(c.cls, c.level, c.span, c.kind)
                                                     : brush<CContourObj>(c.cls, c.level, c.span, c.kind);
    EXPECT_EQ(b->ImageIndex(), c.index);
    EXPECT_EQ(b->Level(), c.level);
    EXPECT_EQ(b->Span(), c.span);
    // At zoom 2 the entries are two tables further.
    if (c.index >= 0) {
      // Show picks the entry again for the view's zoom, so 1621 becomes 1621 + 292 = 1913. The
      // zoom is put back to 0 so the next case starts from the base table.
      view.zoom = 2;
      b->Show(&view);
      EXPECT_EQ(b->ImageIndex(), c.index + 2 * 146);
      b->Hide(&view);
      view.zoom = 0;
    }
    doc.objects.DeleteObject(b);
  }
}

TEST_F(ToolTest, AComposedBlockIsFourCellsASideWithTwoOutlines) {
  CContourObj* b = brush<CContourObj>(OBJ_CLASS_CONTOUR_TOOL_2X2, 0, 1, TOOL_KIND_CONTOUR_BLOCK);
  b->Show(&view);
  const RleSprite* pic = b->Composed();
  ASSERT_NE(pic, nullptr);
  const int side = 4 * map.GetPixelsPerCell();
  const RleHeader h = rleReadHeader(pic);
  EXPECT_EQ(h.fullWidth, side);
  EXPECT_EQ(h.fullHeight, side);
  // An 8-bit, 256-colour DIB exactly the block's size receives the drawn sprite at (0, 0).
  DibPtr dib(dibCreate(side, side, 8, 256, 1));
  rleDrawToDib(dib.get(), nullptr, 0, 0, pic);
  // Checks both ends and the middle of the top row and of the left column.
  for (int at : {0, side / 2, side - 1}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(*dibPixelPtr(dib.get(), nullptr, at, 0), 169);  // the outer outline
    EXPECT_EQ(*dibPixelPtr(dib.get(), nullptr, 0, at), 169);
  }
  // One pixel in from the outer outline, at the left middle and near the bottom-right corner.
  EXPECT_EQ(*dibPixelPtr(dib.get(), nullptr, 1, side / 2), 167);  // the inner one
  EXPECT_EQ(*dibPixelPtr(dib.get(), nullptr, side - 2, side - 2), 167);
  b->Hide(&view);
}

TEST_F(ToolTest, BrushPlacesInSquares) {
  // A 2 x 2 brush at square (5, 5) covers map cells 10..13; at the last square it reaches off.
  CContourObj* b = brush<CContourObj>(OBJ_CLASS_CONTOUR_TOOL_2X2, 1, 1, 0, 5, 5);
  EXPECT_EQ(b->GetPosRect(), (DdRect{5, 5, 7, 7}));
  // With square s covering cells 2s..2s+3, square kW/2 - 1 reaches cells kW - 2..kW + 1, while
  // kW/2 - 2 ends at cell kW - 1.
  EXPECT_EQ(b->CheckPlacement({0, 0}, 1, &view), 1);
  b->MoveTo(kW / 2 - 1, 5, &view);
  EXPECT_EQ(b->PlacementState(), OBJ_PLACE_OFFMAP);
  b->MoveTo(kW / 2 - 2, 5, &view);
  EXPECT_EQ(b->PlacementState(), OBJ_PLACE_FREE);

  // The eraser's record is the bare head: it starts at (0, 0) and goes where it is moved.
  CEraseObj* e = brush<CEraseObj>(OBJ_CLASS_ERASE_TOOL, 2, 1);
  EXPECT_EQ(e->GetParams()->Size(), OBJ_ERASE_TOOL_SIZE);
  EXPECT_EQ(e->GetPosRect(), (DdRect{0, 0, 1, 1}));
  EXPECT_EQ(e->Level(), 2);
  e->MoveTo(4, 6, &view);
  EXPECT_EQ(e->GetPosRect(), (DdRect{4, 6, 5, 7}));
}

TEST_F(ToolTest, AClickOnDecorationNamesItsVariantAndTheLevelOfItsHeight) {
  struct Case {
    const char* sprite;
    int frame, height;
    // The variant in OBJCHANGED is the set frame (3) or, with frame -1, depends on the sprite:
    // bulb1 gives 1 and bulb0 gives 0. Heights 96 and 149 both give level 1, and 460 gives level
    // 5.
    std::vector<std::string> want;
  } cases[] = {
      {"bulb1", -1, 96, {"OBJCHANGED 10 1004 1 0", "SETLEVEL 1 1"}},
      {"bulb0", 3, 149, {"OBJCHANGED 10 1004 3 0", "SETLEVEL 1 1"}},
      {"bulb0", -1, 460, {"OBJCHANGED 10 1004 0 0", "SETLEVEL 5 1"}},
  };
  // Switches the view to 3D, where hits are left to the renderer's pick.
  enter3D();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    ObjRecord r = record(OBJ_CLASS_ENTOURAGE);
    r.Set(OBJ_ENT_X, 550);
    r.Set(OBJ_ENT_Y, 550);
    r.Set(OBJ_ENT_HEIGHT, c.height);
    r.SetText(OBJ_ENT_SPRITE, c.sprite);
    r.Set(OBJ_ENT_FRAME, c.frame);
    r.Set(OBJ_ENT_GROUP_KEY, 1004);
    auto o = std::make_unique<CEntourageObj>();
    CEntourageObj* e = o.get();
    ASSERT_EQ(doc.objects.AddObject(std::move(o), r.Data(), r.Size(), 0), 1);
    e->EndPlacing(&view);
    e->Show(&view);  // in 3D every point hits; the renderer's pick decides
    // Clears the sink so that only the click's messages are compared.
    sink.sent.clear();
    e->OnMessage(mouse(OBJ_MSG_LBUTTONDOWN, 5, 5));
    EXPECT_EQ(sink.sent, c.want);
    e->Hide(&view);
    doc.objects.DeleteObject(e);
  }
}

}  // namespace
}  // namespace mapobjtest
