// The owner-drawn buttons of the player.
#include "kvsound/kvsbutton.h"

#include <wx/dcbuffer.h>

// Row r's cell is taken at x = column, y = r * 21; column 75, row 1 is the 25 x 21 rectangle at
// (75, 21). A cell outside the strip stays invalid and draws nothing.
KvsStripButton::KvsStripButton(wxWindow* parent, wxWindowID id, const wxBitmap& strip, int column,
                               const wxString& tip) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, wxDefaultPosition, wxSize(KVS_CELL_W, KVS_CELL_H), wxBORDER_NONE);
  for (int row = 0; row < 3; ++row) {
    const wxRect cell(column, row * KVS_CELL_H, KVS_CELL_W, KVS_CELL_H);
    if (strip.IsOk() && wxRect(0, 0, strip.GetWidth(), strip.GetHeight()).Contains(cell))
      cells_[row] = strip.GetSubBitmap(cell);
  }
  SetToolTip(tip);
  SetMinSize(wxSize(KVS_CELL_W, KVS_CELL_H));
  Bind(wxEVT_PAINT, &KvsStripButton::slDrawButton, this);
  Bind(wxEVT_LEFT_DOWN, &KvsStripButton::OnLeftDown, this);
  // A double click counts as a press, so quick repeated clicks are not lost.
  Bind(wxEVT_LEFT_DCLICK, &KvsStripButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &KvsStripButton::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &KvsStripButton::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &KvsStripButton::OnKey, this);
}

int KvsStripButton::Row() const {
  // Disabled wins over pressed.
  if (!IsThisEnabled()) return 2 * KVS_CELL_H;
  return pressed_ ? KVS_CELL_H : 0;
}

bool KvsStripButton::Enable(bool enable) {
  // Disabling drops a press under way and its capture, so a later release cannot click.
  if (!enable && pressed_) {
    pressed_ = false;
    if (HasCapture()) ReleaseMouse();
  }
  const bool changed = wxControl::Enable(enable);
  Refresh();
  return changed;
}

void KvsStripButton::slDrawButton(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(GetParent()->GetBackgroundColour());
  dc.Clear();
  // Row() divided by the cell height gives the index 0 to 2.
  const wxBitmap& cell = cells_[Row() / KVS_CELL_H];
  if (cell.IsOk()) dc.DrawBitmap(cell, 0, 0);
}

void KvsStripButton::OnLeftDown(wxMouseEvent&) {
  if (!IsThisEnabled()) return;
  pressed_ = true;
  // Capture makes the release reach OnLeftUp even outside the button.
  if (!HasCapture()) CaptureMouse();
  Refresh();
}

void KvsStripButton::OnLeftUp(wxMouseEvent& event) {
  if (!pressed_) return;
  pressed_ = false;
  if (HasCapture()) ReleaseMouse();
  Refresh();
  // Released outside the button: the press ends without a click.
  if (GetClientRect().Contains(event.GetPosition())) Click();
}

// The press is cancelled without a click.
void KvsStripButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  pressed_ = false;
  Refresh();
}

void KvsStripButton::OnKey(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
    Click();
  else
    event.Skip();
}

void KvsStripButton::Click() {
  // A disabled button never sends; the event goes through this window's handlers at once.
  if (!IsThisEnabled()) return;
  wxCommandEvent click(wxEVT_BUTTON, GetId());
  click.SetEventObject(this);
  ProcessWindowEvent(click);
}
