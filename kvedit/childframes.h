// The document windows' frames that carry menus into the main frame: while a frame is active the
// main frame shows its document kind's File menu and keys, and the frame's own menus before
// "&Window" (the mission view's frame the mission menus 26135, 26027, 26137, the AI-script text
// frame its script menu 26138) with the status panes of its kind. A frame that goes leaves the
// menus to whatever window is active after it.
#pragma once

#include <wx/docmdi.h>

#include <vector>

#include "kvedit/ids.h"
#include "kvedit/mainframe.h"

class CChildFrame : public wxDocMDIChildFrame, public IDocWindowMenus {
 public:
  CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, const wxString& title);

  int MenuKind() const override { return kvid::kTplMission; }
  std::vector<int> DocMenus() const override;

 private:
  void onActivate(wxActivateEvent& event);
};

// The frame of a text document: while active, the main frame shows the text panes, the File
// menu of the document kind `kind` and the document's menu `menuId`.
class CTxtChildFrame : public wxDocMDIChildFrame, public IDocWindowMenus {
 public:
  CTxtChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, const wxString& title,
                 int menuId = kvid::kTextMenu, int kind = kvid::kTplText);

  int MenuKind() const override { return kind_; }
  std::vector<int> DocMenus() const override { return {menuId_}; }

 private:
  void onActivate(wxActivateEvent& event);
  int menuId_;
  int kind_;
};

// The menus of a document window follow it out: once it is gone they are those of the window
// active then.
void FollowMenusOnClose(wxWindow* frame);
