// A window that shows a memory display. The window owns a screen of the memory display device
// (32 bits) with one window covering it; the display library draws into displays on that screen,
// and what they present (the screen's changed rectangles) is converted into a bitmap of the
// window's size when the window paints. The splash, the tree bar's preview and, later, the map
// view draw through it.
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
  // The picture as it will be painted: every presented pixel of the screen.
  const wxImage& Picture();

 protected:
  // Runs at the start of each paint; what it presents is painted by the same paint.
  virtual void BeforePaint() {}
  // Runs at the end of each paint that had a picture to show.
  virtual void AfterPaint() {}

 private:
  void onPaint(wxPaintEvent& event);
  // Converts a rectangle of the screen into red, green, blue bytes at `out`, `stride` bytes a row.
  void convertRect(const kv::DevRect& r, unsigned char* out, size_t stride) const;
  // Brings the bitmap of the window's size up to date: made anew (all of it converted) when the
  // window's size changed, else only the pending rectangles inside it converted.
  void updateShown(const kv::DevRect& view);
  // Writes the pending rectangles inside `view` into the shown bitmap's own drawing surface;
  // false where the toolkit keeps none that can be written (then nothing was written).
  bool writeShown(const kv::DevRect& view);
  // Notes a changed rectangle in a list; a long list becomes the rectangle around it.
  static void note(std::vector<kv::DevRect>& list, const kv::DevRect& r);

  std::shared_ptr<kv::DevScreen> screen_;
  kv::DevWindow* window_ = nullptr;
  // What paints show, as large as the part of the screen the window shows. The toolkit keeps it
  // as its own drawing surface: it is only ever drawn on, never written through its pixel data,
  // so no paint converts it whole again.
  wxBitmap shown_;
  std::vector<kv::DevRect> pending_;  // changed since shown_ took them
  // The whole screen for Picture(), made on its first call and kept up to date from then on.
  wxImage picture_;
  std::vector<kv::DevRect> picturePending_;
  bool painting_ = false;
};
