// The document windows' frames that carry menus into the main frame: the mission view's frame
// puts the mission menus (26135, 26027, 26137) before "&Window" while it is active, the AI-script
// text frame its script menu (26138) and the text panes of the status bar.
#pragma once

#include <wx/docmdi.h>

#include "kvedit/ids.h"

class CChildFrame : public wxDocMDIChildFrame {
 public:
  CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, const wxString& title);

 private:
  void onActivate(wxActivateEvent& event);
};

// The frame of a text document: while active, the main frame shows the text panes and the
// document's menu `menuId`.
class CTxtChildFrame : public wxDocMDIChildFrame {
 public:
  CTxtChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, const wxString& title,
                 int menuId = kvid::kTextMenu);

 private:
  void onActivate(wxActivateEvent& event);
  int menuId_;
};
