#include "kvedit/childframes.h"

#include "kvedit/controls.h"
#include "kvedit/ids.h"
#include "kvedit/mainframe.h"
#include "kvedit/resources.h"

namespace {

constexpr int kMissionIcon = 26059;

// A new child starts at the size of the area it opens in: at GTK's default 20x20 its window's
// scroll bars would have no room until the first layout, and GTK complains.
wxSize ChildSize(wxMDIParentFrame* parent) {
  wxWindow* area = parent != nullptr ? parent->GetClientWindow() : nullptr;
  return area != nullptr ? area->GetClientSize() : wxDefaultSize;
}

}  // namespace

void FollowMenusOnClose(wxWindow* frame) {
  frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != frame) return;
    // The window still counts as active while it goes: the menus are settled once it is gone.
    if (CMainFrame* main = MainFrame(); main != nullptr && !main->IsBeingDeleted())
      main->CallAfter(&CMainFrame::SyncDocMenus);
  });
}

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent,
                         const wxString& title)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, title, wxDefaultPosition, ChildSize(parent)) {
  SetIcon(kvres::Icon(kMissionIcon));
  // The edit keys act on the mission wherever the focus is inside its window.
  SetAcceleratorTable(kvres::Accelerators(kvid::kMissionEditKeys));
  Bind(wxEVT_ACTIVATE, &CChildFrame::onActivate, this);
  FollowMenusOnClose(this);
}

std::vector<int> CChildFrame::DocMenus() const {
  return std::vector<int>(std::begin(kvid::kMissionMenus), std::end(kvid::kMissionMenus));
}

void CChildFrame::onActivate(wxActivateEvent& event) {
  event.Skip();
  CMainFrame* frame = MainFrame();
  if (frame == nullptr) return;
  if (event.GetActive()) {
    // A window the document area has just taken is laid out before the panes are written and
    // the view draws; its own windows take their sizes first, or the toolkit would lay them out
    // at the size they were made with, too small for the map view's scroll bars.
    SendSizeEvent();
    LayOutNow(this);
    frame->ShowDocMenus(MenuKind(), DocMenus());
    if (auto* view = dynamic_cast<IMapViewInfo*>(GetView())) view->OnFrameActivated();
  } else {
    frame->ActiveViewOrIdle();
    frame->HideDocMenus(DocMenus());
  }
}

CTxtChildFrame::CTxtChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent,
                               const wxString& title, int menuId, int kind)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, title, wxDefaultPosition, ChildSize(parent)),
      menuId_(menuId),
      kind_(kind) {
  Bind(wxEVT_ACTIVATE, &CTxtChildFrame::onActivate, this);
  FollowMenusOnClose(this);
}

void CTxtChildFrame::onActivate(wxActivateEvent& event) {
  event.Skip();
  CMainFrame* frame = MainFrame();
  if (frame == nullptr) return;
  if (event.GetActive()) {
    frame->SetTextPanes();
    frame->ShowDocMenus(MenuKind(), DocMenus());
  } else {
    frame->ActiveViewOrIdle();
    frame->HideDocMenus(DocMenus());
  }
}
