// Keys as the toolkit takes them before a window sees them as characters: the accelerator tables
// from the focused window up to its top-level window, the first that holds the key sending its
// command to its own window.
#pragma once

#include <wx/accel.h>
#include <wx/event.h>
#include <wx/window.h>

namespace kvedtest {

// The command the tables give Ctrl+`key` from `from` upwards, and the window whose table holds
// it; -1 when none does.
inline int CtrlKeyCommand(wxWindow* from, int key, wxWindow** owner = nullptr) {
  wxKeyEvent press(wxEVT_KEY_DOWN);
  press.m_keyCode = key;
  press.SetControlDown(true);
  for (wxWindow* w = from; w != nullptr; w = w->GetParent()) {
    if (const wxAcceleratorTable* table = w->GetAcceleratorTable(); table && table->IsOk()) {
      if (const int command = table->GetCommand(press); command != -1) {
        if (owner) *owner = w;
        return command;
      }
    }
    if (w->IsTopLevel()) break;
  }
  return -1;
}

// Ctrl+`key` pressed with the focus in `from`: the command event the toolkit makes of it, sent
// where the toolkit sends it. False when no table holds the key.
inline bool PressCtrlKey(wxWindow* from, int key) {
  wxWindow* owner = nullptr;
  const int command = CtrlKeyCommand(from, key, &owner);
  if (command == -1) return false;
  wxCommandEvent event(wxEVT_MENU, command);
  event.SetEventObject(owner);
  owner->HandleWindowEvent(event);
  return true;
}

}  // namespace kvedtest
