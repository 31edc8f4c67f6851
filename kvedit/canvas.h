// A window that shows a memory display. The window owns a screen of the memory display device
// (32 bits) with one window covering it; the display library draws into displays on that screen,
// and what they present (the screen's changed rectangles) is converted into the window's picture
// and painted. The splash, the tree bar's preview and, later, the map view draw through it.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/window.h>

#include <memory>
#include <vector>

#include "display/dddisplay.h"
#include "platform/memdev.h"

class CDisplayCanvas : public wxWindow {
 public:
  CDisplayCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0);
  ~CDisplayCanvas() override;

  // A new screen of width x height (the old one and what was drawn go); false when it cannot be
  // made.
  bool MakeScreen(int width, int height);
  const std::shared_ptr<kv::DevScreen>& Screen() const { return screen_; }
  kv::DevWindow* DevWin() const { return window_; }
  // A display on the screen with an 8-bit work surface as large as the screen and the palette
  // (count entries from index 0); null when it cannot be made (the code is in *code).
  DdDisplayPtr MakeDisplay(const PalEntry* palette, int count, int* code = nullptr);

  // Takes a rectangle of the screen (or all of it) into the picture and repaints it. Presents of
  // the screen are taken by themselves.
  void Take(const kv::DevRect& rect);
  void TakeAll();
  // The picture as it will be painted (pending rectangles taken first).
  const wxImage& Picture();

 protected:
  // Runs at the start of each paint; what it presents is painted by the same paint.
  virtual void BeforePaint() {}
  // Runs at the end of each paint that had a picture to show.
  virtual void AfterPaint() {}

 private:
  void onPaint(wxPaintEvent& event);
  // Converts the pending rectangles into the picture: all of them, or only their parts inside
  // `within` (the rest stays pending until it is seen).
  void convertPending(const kv::DevRect* within = nullptr);
  void convertRect(const kv::DevRect& r);
  // Copies a converted rectangle of the picture into the bitmap that paints show.
  void copyToShown(const kv::DevRect& r);

  std::shared_ptr<kv::DevScreen> screen_;
  kv::DevWindow* window_ = nullptr;
  wxImage picture_;
  wxBitmap shown_;
  std::vector<kv::DevRect> pending_;
  bool painting_ = false;
};
