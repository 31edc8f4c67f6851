// A child window of the editor's dialogs and bars drawn by the display library: an 8-bit
// windowed display with the application's palette, a scene on it and optionally one bitmap
// drawn centred. The new-mission dialog shows a texture set's bitmap in one; the object preview
// derives from it and places sprite items in its scene.
//
// The display and the scene are the client size + 10 in each direction. A display that cannot
// be made or re-laid out leaves the window blank (not ready); a re-layout that keeps failing is
// retried through posted KV_REDISPLAY messages, at most 10 times in a row. Drawing is suspended
// while the program is not the active one.
#pragma once

#include <functional>

#include "kvedit/canvas.h"
#include "kvedit/messages.h"
#include "media/dib/dib.h"
#include "scene/ddscene.h"

class CViewWnd : public CDisplayCanvas {
 public:
  static constexpr int kControlId = 27157;
  static constexpr int kMargin = 10;     // display size beyond the client area
  static constexpr int kMaxRetries = 10;

  // Made without a display: Create or (for a window standing in a dialog's control) SetPalette
  // and CreateDisplay make it.
  explicit CViewWnd(wxWindow* parent, wxWindowID id = kControlId,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = 0);
  ~CViewWnd() override;

  // A view window at `rect` of `parent` with control id 27157 and the palette's 256 entries
  // (not copied; it must outlive the window), its display made at once.
  static CViewWnd* Create(const wxRect& rect, wxWindow* parent, long style,
                          const PalEntry* palette);

  void SetPalette(const PalEntry* palette) { palette_ = palette; }
  // Makes the display and the scene when there is no display yet; failures are contained.
  void CreateDisplay();
  // Sets the display's mode again for the client size and attaches the scene; true on success
  // and when there is no display.
  bool Relayout();
  // The bitmap drawn centred (not owned; null for none); reloads the palette and repaints.
  void SetDib(const Dib* dib);
  // Renders the scene while drawing is allowed; failures are contained.
  void Present();
  void DestroyDisplay();
  // The program became active or inactive.
  void OnActivateApp(bool active);
  // What a paint draws (the bitmap and the scene), also for tests.
  void Draw();

  DdDisplay* Display() const { return display_; }
  DdScene* Scene() const { return scene_; }
  bool Ready() const { return ready_; }
  bool Active() const { return active_; }
  int Attempts() const { return attempts_; }
  // Whether the main frame is the active window (tests replace it).
  void SetFrameActiveTest(std::function<bool()> test) { frameActive_ = std::move(test); }

 protected:
  void BeforePaint() override { Draw(); }

 private:
  void onSize(wxSizeEvent& event);
  void onRedisplay(KvMessage& event);
  void onActivateApp(wxActivateEvent& event);
  void postRedisplay();
  wxSize displaySize() const;
  bool ensureScreen(const wxSize& size);
  bool frameIsActive() const;

  DdDisplay* display_ = nullptr;
  DdScene* scene_ = nullptr;
  const Dib* dib_ = nullptr;
  const PalEntry* palette_ = nullptr;
  bool active_ = true;
  int attempts_ = 0;
  bool ready_ = false;
  std::function<bool()> frameActive_;
};
