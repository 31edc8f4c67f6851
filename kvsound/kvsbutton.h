// The play, stop and pause buttons: each shows a 25 x 21 cell of the button strip 30027, from
// its row for the normal, pressed or disabled state, and sends wxEVT_BUTTON with its id when
// clicked (or Space or Enter while it has the focus).
#pragma once

#include <wx/wx.h>

// Columns of the strip.
enum : int { KVS_CELL_STOP = 50, KVS_CELL_PLAY = 75, KVS_CELL_PAUSE = 150 };
constexpr int KVS_CELL_W = 25, KVS_CELL_H = 21;

class KvsStripButton : public wxControl {
 public:
  KvsStripButton(wxWindow* parent, wxWindowID id, const wxBitmap& strip, int column,
                 const wxString& tip);

  bool Enable(bool enable = true) override;
  bool Pressed() const { return pressed_; }
  // The strip row shown now: 0 normal, 21 pressed, 42 disabled.
  int Row() const;

 protected:
  wxSize DoGetBestSize() const override { return FromDIP(wxSize(KVS_CELL_W, KVS_CELL_H)); }

 private:
  void slDrawButton(wxPaintEvent&);
  void OnLeftDown(wxMouseEvent&);
  void OnLeftUp(wxMouseEvent&);
  void OnCaptureLost(wxMouseCaptureLostEvent&);
  void OnKey(wxKeyEvent&);
  void Click();

  wxBitmap cells_[3];
  bool pressed_ = false;
};
