// The layout of the document windows kept between runs: which mission and script windows were
// open at exit, in their stacking order, with their placement; given back at the next start.
//
// The toolkit keeps no stacking order of the document windows, so the frame keeps its own: the
// window that becomes active goes on top.
#pragma once

#include <vector>

class wxMDIChildFrame;
class wxMDIParentFrame;
class wxWindow;

class CWindowStack {
 public:
  explicit CWindowStack(wxMDIParentFrame* frame);
  CWindowStack(const CWindowStack&) = delete;
  CWindowStack& operator=(const CWindowStack&) = delete;

  // Puts the active window on top and forgets those that are gone.
  void Note();
  // The document windows from the top of the stacking order down; windows never seen active
  // lie below the others, the newest higher.
  std::vector<wxMDIChildFrame*> TopFirst();

 private:
  std::vector<wxMDIChildFrame*> children() const;
  wxMDIParentFrame* frame_;
  std::vector<wxWindow*> recent_;  // top first; compared only, never used once gone
};
