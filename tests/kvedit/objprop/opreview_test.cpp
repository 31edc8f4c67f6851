// The object preview: later entries drawn above earlier ones, a second list replacing the first,
// whole and fixed frame ranges, a missing sprite ending the list; the tree bar's logo and a
// template's preview drawn through it.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "editor/records/objrecord.h"
#include "editor/seams/frame.h"
#include "kvedit/opreview.h"
#include "kvedit/treebar.h"
#include "tests/kvedit/objprop/objprop_fixture.h"
#include "tests/kvedit/support/screen.h"

namespace {

using objproptest::ObjPropTest;
using objproptest::putRibbon;

// Colour 0 black; 10 + k a colour of its own for each k.
std::array<std::array<uint8_t, 4>, 256> TestPalette() {
  std::array<std::array<uint8_t, 4>, 256> pal{};
  for (int i = 1; i < 256; ++i)
    pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                   static_cast<uint8_t>(i * 7), 0};
  return pal;
}

class OViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "BIG" 20 x 20 in colour 10, "SMALL" 8 x 8 in colour 20, "FIVE" five 8 x 8 frames.
    putRibbon(db.get(), "BIG", 1, 20, 20, 10);
    putRibbon(db.get(), "SMALL", 1, 8, 8, 20);
    putRibbon(db.get(), "FIVE", 5, 8, 8, 30);
    frame = new wxFrame(nullptr, wxID_ANY, "Preview", wxDefaultPosition, wxSize(260, 220));
    view = COView::Create(frame, wxRect(10, 10, 160, 120),
                          reinterpret_cast<const PalEntry*>(palette.data()));
    frame->Show();
    GuiPump();
  }
  void TearDown() override {
    frame->Destroy();
    GuiPump(1);
  }
  // The colour index whose palette entry the preview's centre shows.
  int CentreIndex() {
    view->Draw();
    const wxImage& pic = view->Picture();
    const wxSize c = view->GetClientSize();
    const int x = c.x / 2 + 2, y = c.y / 2 + 2;
    for (int i = 0; i < 256; ++i) {
      const auto& e = palette[static_cast<size_t>(i)];
      if (pic.GetRed(x, y) == e[0] && pic.GetGreen(x, y) == e[1] && pic.GetBlue(x, y) == e[2])
        return i;
    }
    return -1;
  }
  static ObjSpriteList List(std::initializer_list<std::pair<int, const char*>> entries) {
    ObjSpriteList l{};
    for (const auto& [i, name] : entries) l[static_cast<size_t>(i)].name = name;
    return l;
  }

  std::array<std::array<uint8_t, 4>, 256> palette = TestPalette();
  mctest::TestDb db{"PREVIEW"};
  wxFrame* frame = nullptr;
  COView* view = nullptr;
};

TEST_F(OViewTest, LaterEntriesLieAboveEarlierOnesAndASecondListReplacesTheFirst) {
  // Entry 14 (the small sprite) is drawn over entry 12 (the big one) at the centre.
  const DdPoint offset{0, 0};
  view->SetSprite(db.get(), &offset, M_QSPR, List({{14, "SMALL"}, {12, "BIG"}}));
  ASSERT_NE(view->Sprite(12), nullptr);
  ASSERT_NE(view->Sprite(14), nullptr);
  EXPECT_EQ(view->Sprite(12)->Layer(), COView::LayerOf(12));
  EXPECT_LT(view->Sprite(14)->Layer(), view->Sprite(12)->Layer());
  EXPECT_TRUE(view->TimerRunning());
  EXPECT_EQ(CentreIndex(), 20);
  GuiSnapshot(frame, "kvedit_opreview_layers");

  // The same entries the other way round: the big one covers the small one.
  view->SetSprite(db.get(), nullptr, M_QSPR, List({{12, "SMALL"}, {14, "BIG"}}));
  EXPECT_EQ(CentreIndex(), 10);
  // A second list keeps nothing of the first.
  view->SetSprite(db.get(), nullptr, M_QSPR, List({{3, "SMALL"}}));
  EXPECT_EQ(view->SpriteCount(), 1);
  EXPECT_EQ(view->Sprite(12), nullptr);
  EXPECT_EQ(view->Sprite(14), nullptr);
  EXPECT_EQ(CentreIndex(), 20);
}

TEST_F(OViewTest, AWholeRangePlaysEveryFrameAndAFixedOneStays) {
  ObjSpriteList l = List({{12, "FIVE"}, {13, "FIVE"}});
  l[13].first = l[13].last = 3;
  l[12].period = l[13].period = 40;
  view->SetSprite(db.get(), nullptr, M_QSPR, l);
  const CDdSprite* whole = view->Sprite(12);
  const CDdSprite* fixed = view->Sprite(13);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(whole->Period(), 40);
  std::set<int> wholeFrames, fixedFrames;
  for (int step = 0; step < 12; ++step) {
    wholeFrames.insert(whole->Current());
    fixedFrames.insert(fixed->Current());
    view->Step(0);
  }
  EXPECT_GE(wholeFrames.size(), 5u);
  EXPECT_EQ(fixedFrames, std::set<int>{3});
  // The fixed entry shows frame 3's colour: 30 + 3.
  EXPECT_EQ(CentreIndex(), 33);
}

TEST_F(OViewTest, AMissingSpriteEndsTheListAndKeepsThoseBefore) {
  view->SetSprite(db.get(), nullptr, M_QSPR,
                  List({{12, "BIG"}, {13, "NOSUCH"}, {14, "SMALL"}}));
  EXPECT_NE(view->Sprite(12), nullptr);
  EXPECT_EQ(view->Sprite(13), nullptr);
  EXPECT_EQ(view->Sprite(14), nullptr);
  EXPECT_EQ(CentreIndex(), 10);
  // The offset moves the pictures: the centre now shows the background.
  const DdPoint away{60, 0};
  view->SetSprite(db.get(), &away, M_QSPR, List({{12, "BIG"}}));
  EXPECT_EQ(view->Offset().x, 60);
  EXPECT_EQ(CentreIndex(), 0);
}

// The tree bar draws the logo and a template's preview with the preview window.
TEST_F(ObjPropTest, TheTreeBarShowsTheLogoAndATemplatesPreview) {
  AddObjectSprites();
  ASSERT_TRUE(Start());
  CTreeBar* bar = Frame().TreeBar();
  COView* view = bar->PreviewView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->Sprite(0), nullptr);
  EXPECT_EQ(view->Sprite(0)->Name(), "LOGO");
  EXPECT_EQ(view->Sprite(0)->Type(), M_SSPR);
  wxImage logo;
  kvedtest::IdleUntil([&] {
    logo = kvedtest::ScreenOf(view, "kvedit_treebar_logo_screen");
    return kvedtest::LitPixels(logo) > 100;
  });
  EXPECT_GT(kvedtest::LitPixels(logo), 100) << "the logo is not on the screen";

  // A boat template of unit 1 for side 1 in player 3's colours.
  PreviewRequest r;
  r.classCode = OBJ_CLASS_BOAT;
  r.subtype = 1;
  r.valueA = 1;
  r.valueB = 3;
  r.sticky = 1;
  bar->ShowPreview(&r);
  GuiPump(3);
  ASSERT_NE(view->Sprite(14), nullptr);
  ASSERT_NE(view->Sprite(12), nullptr);
  EXPECT_EQ(view->Sprite(14)->Name(), "sent");
  EXPECT_EQ(view->Sprite(12)->Name(), "sent3");
  EXPECT_EQ(view->Sprite(0), nullptr);
  EXPECT_EQ(view->Offset().y, -10);
  // On the screen, as the bar is left alone: the boat, not the logo.
  wxImage boat;
  kvedtest::IdleUntil([&] {
    boat = kvedtest::ScreenOf(view, "kvedit_treebar_boat_screen");
    return kvedtest::DifferentPixels(logo, boat) > 100;
  });
  EXPECT_GT(kvedtest::DifferentPixels(logo, boat), 100) << "the screen still shows the logo";
  GuiSnapshot(bar, "kvedit_treebar_boat_preview");

  // A class without a preview shows the logo again.
  r.classCode = OBJ_CLASS_CONTOUR_TOOL;
  bar->ShowPreview(&r);
  ASSERT_NE(view->Sprite(0), nullptr);
  EXPECT_EQ(view->Sprite(0)->Name(), "LOGO");
  EXPECT_EQ(view->SpriteCount(), 1);
}

// The preview, left alone, wakes and redraws only when a sprite's next frame is due: a few times
// a second for a sprite of several frames, never again for the sample's logo of one frame, not
// at every step the timer could make.
TEST_F(ObjPropTest, ThePreviewRestsBetweenItsFrames) {
  AddTo("OTHER", [](cRdb32* db) { putRibbon(db, "FIVE", 5, 8, 8, 30); });
  ASSERT_TRUE(Start());
  COView* view = Frame().TreeBar()->PreviewView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->Sprite(0), nullptr);
  ASSERT_EQ(view->Sprite(0)->Name(), "LOGO");
  // One second of the timer, each step when the last one asked for it; the steps and redraws.
  auto second = [&] {
    uint32_t now = 100000;
    const uint32_t end = now + 1000;
    int steps = 0;
    const int before = view->Redraws();
    while (now < end) {
      view->TimerStep(now);
      ++steps;
      const int wait = view->NextStepMs();
      if (wait < 0) break;
      EXPECT_GT(wait, 0);
      now += static_cast<uint32_t>(wait);
    }
    return std::pair<int, int>{steps, view->Redraws() - before};
  };
  const auto [logoSteps, logoRedraws] = second();
  EXPECT_LE(logoSteps, 8);
  EXPECT_LE(logoRedraws, 1);
  // Five frames at 40 ms each: about 25 steps, each a new frame.
  ObjSpriteList list{};
  list[12].name = "FIVE";
  list[12].period = 40;
  view->SetSprite(kvedtest::App().DbOther(), nullptr, M_QSPR, list);
  const auto [steps, redraws] = second();
  EXPECT_LE(steps, 30);
  EXPECT_GE(redraws, 20);
}

}  // namespace
