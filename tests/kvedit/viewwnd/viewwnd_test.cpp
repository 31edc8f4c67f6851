// The view window: a bitmap drawn centred through the 8-bit display, the re-layout retries that
// a failing display gets, and drawing across the program's deactivation.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "kvedit/viewwnd.h"
#include "lib/mem/mem.h"
#include "tests/gui/support/gui_test.h"

namespace {

// Colour 0 black, 1 red, 2 green, 3 blue; the rest grey.
std::array<std::array<uint8_t, 4>, 256> TestPalette() {
  std::array<std::array<uint8_t, 4>, 256> pal{};
  for (auto& e : pal) e = {128, 128, 128, 0};
  pal[0] = {0, 0, 0, 0};
  pal[1] = {255, 0, 0, 0};
  pal[2] = {0, 255, 0, 0};
  pal[3] = {0, 0, 255, 0};
  return pal;
}

// A bitmap of w x h in colour 1 with a centre pixel block of colour 3 (4 x 4), stored top-down.
DibPtr Bitmap(int w, int h) {
  auto pal = TestPalette();
  DibPtr dib(dibCreatePal(w, -h, 8, 256, pal.data(), 1));
  unsigned char* bits = dibBits(dib.get());
  const int64_t stride = dibStrideOf(dib.get());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bits[y * stride + x] = (std::abs(x - w / 2) < 2 && std::abs(y - h / 2) < 2) ? 3 : 1;
  return dib;
}

wxColour At(CViewWnd* view, int x, int y) {
  const wxImage& pic = view->Picture();
  return {pic.GetRed(x, y), pic.GetGreen(x, y), pic.GetBlue(x, y)};
}

class ViewWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "View window", wxDefaultPosition, wxSize(320, 260));
    view = CViewWnd::Create(wxRect(10, 10, 200, 150), frame, 0,
                            reinterpret_cast<const PalEntry*>(palette.data()));
    view->SetFrameActiveTest([this] { return frameActive; });
    frame->Show();
    GuiPump();
  }
  void TearDown() override { frame->Destroy(); GuiPump(1); }

  std::array<std::array<uint8_t, 4>, 256> palette = TestPalette();
  wxFrame* frame = nullptr;
  CViewWnd* view = nullptr;
  bool frameActive = true;
};

TEST_F(ViewWndTest, DrawsTheBitmapCentredOverColourZero) {
  ASSERT_TRUE(view->Ready());
  EXPECT_EQ(view->GetId(), 27157);
  const wxSize client = view->GetClientSize();
  DibPtr small = Bitmap(60, 40);
  view->SetDib(small.get());
  view->Draw();
  EXPECT_EQ(At(view, client.x / 2, client.y / 2), wxColour(0, 0, 255));
  EXPECT_EQ(At(view, client.x / 2 - 25, client.y / 2), wxColour(255, 0, 0));
  EXPECT_EQ(At(view, 2, 2), wxColour(0, 0, 0));
  GuiSnapshot(frame, "kvedit_viewwnd_bitmap");

  // Larger than the window: a negative offset, the bitmap's centre still in the window's centre.
  DibPtr large = Bitmap(400, 300);
  view->SetDib(large.get());
  view->Draw();
  EXPECT_EQ(At(view, client.x / 2, client.y / 2), wxColour(0, 0, 255));
  EXPECT_EQ(At(view, 0, 0), wxColour(255, 0, 0));
}

TEST_F(ViewWndTest, FailingRelayoutIsRetriedTenTimesThenLeftUntilTheNextRedisplay) {
  kv::DevFaultPlan& plan = view->Screen()->plan();
  plan.script(kv::DevOp::CreateSurface, kv::DevTarget::any(), {kv::DDERR_OUTOFMEMORY}, true);
  const uint64_t before = view->Screen()->calls(kv::DevOp::CreateSurface);
  wxQueueEvent(view, new KvMessage(KV_REDISPLAY));
  GuiPump(30);
  EXPECT_FALSE(view->Ready());
  EXPECT_EQ(view->Attempts(), 0);  // counter reset after the last retry
  // The first re-layout and ten retries; each mode set stops at its first surface.
  EXPECT_EQ(view->Screen()->calls(kv::DevOp::CreateSurface) - before, 11u);

  // A not-ready window painted while the main frame is inactive starts nothing.
  frameActive = false;
  const uint64_t idle = view->Screen()->calls(kv::DevOp::CreateSurface);
  view->Draw();
  GuiPump(5);
  EXPECT_EQ(view->Screen()->calls(kv::DevOp::CreateSurface), idle);

  // With the main frame active the next paint re-lays the display out once the device recovers.
  plan.clear();
  frameActive = true;
  view->Draw();
  GuiPump(5);
  EXPECT_TRUE(view->Ready());
  EXPECT_EQ(view->Attempts(), 0);
}

TEST_F(ViewWndTest, DeactivationSuspendsDrawingAndActivationResumesTheSameDisplay) {
  DibPtr dib = Bitmap(40, 40);
  view->SetDib(dib.get());
  DdDisplay* display = view->Display();
  view->OnActivateApp(false);
  EXPECT_FALSE(view->Active());
  // A paint while inactive draws and leaves the display suspended again.
  view->Draw();
  EXPECT_FALSE(view->Active());
  const wxSize client = view->GetClientSize();
  EXPECT_EQ(At(view, client.x / 2, client.y / 2), wxColour(0, 0, 255));

  view->OnActivateApp(true);
  EXPECT_TRUE(view->Active());
  EXPECT_EQ(view->Display(), display);
  view->SetDib(nullptr);
  view->Draw();
  EXPECT_EQ(At(view, client.x / 2, client.y / 2), wxColour(0, 0, 0));
}

TEST_F(ViewWndTest, ResizeKeepsDrawingAtTheNewCentre) {
  view->SetSize(300, 200);
  GuiPump();
  EXPECT_TRUE(view->Ready());
  DibPtr dib = Bitmap(20, 20);
  view->SetDib(dib.get());
  view->Draw();
  const wxSize client = view->GetClientSize();
  EXPECT_EQ(At(view, client.x / 2, client.y / 2), wxColour(0, 0, 255));
}

}  // namespace
