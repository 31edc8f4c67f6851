#include "kvedit/childframes.h"

#include "kvedit/ids.h"
#include "kvedit/mainframe.h"
#include "kvedit/resources.h"

namespace {

constexpr int kMissionIcon = 26059;

}  // namespace

CChildFrame::CChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent,
                         const wxString& title)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, title) {
  SetIcon(kvres::Icon(kMissionIcon));
  Bind(wxEVT_ACTIVATE, &CChildFrame::onActivate, this);
}

void CChildFrame::onActivate(wxActivateEvent& event) {
  event.Skip();
  CMainFrame* frame = MainFrame();
  if (frame == nullptr) return;
  if (event.GetActive()) {
    for (int id : kvid::kMissionMenus) frame->AddDocMenu(id);
    if (auto* view = dynamic_cast<IMapViewInfo*>(GetView())) view->OnFrameActivated();
  } else {
    frame->ActiveViewOrIdle();
    for (int id : kvid::kMissionMenus) frame->RemoveDocMenu(id);
  }
}

CTxtChildFrame::CTxtChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent,
                               const wxString& title, int menuId)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, title), menuId_(menuId) {
  Bind(wxEVT_ACTIVATE, &CTxtChildFrame::onActivate, this);
}

void CTxtChildFrame::onActivate(wxActivateEvent& event) {
  event.Skip();
  CMainFrame* frame = MainFrame();
  if (frame == nullptr) return;
  if (event.GetActive()) {
    frame->SetTextPanes();
    frame->AddDocMenu(menuId_);
  } else {
    frame->ActiveViewOrIdle();
    frame->RemoveDocMenu(menuId_);
  }
}
