// The splash window: a borderless picture ("SPLASH" of the Editor database) centred over the
// main frame while the editor starts. It goes at the end of start-up, after 20 seconds, on the
// first key or mouse press (which it eats), or before any box of the editor.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include "media/dib/dib.h"

class CDisplayCanvas;

class CSplashWindow : public wxFrame {
 public:
  // Allows (or not) the next ShowSplash; the main frame's creation enables it.
  static void EnableSplash(bool enable);
  // Shows the picture over the parent: nothing when not enabled or when one is up already. The
  // window takes the picture.
  static void ShowSplash(wxWindow* parent, DibPtr picture);
  // Takes the splash down, when there is one.
  static void HideSplash();
  static CSplashWindow* Current();
  // For the application's event filter: a key or mouse press while the splash is up hides it;
  // true when the event is to be eaten.
  static bool PreTranslate(const wxEvent& event);

  CDisplayCanvas* Canvas() const { return canvas_; }

 private:
  CSplashWindow(wxWindow* parent, DibPtr picture);
  ~CSplashWindow() override;
  void onTimer(wxTimerEvent& event);
  void waitForFirstPaint();

  DibPtr picture_;
  CDisplayCanvas* canvas_ = nullptr;
  wxTimer timer_;
  bool painted_ = false;
};
