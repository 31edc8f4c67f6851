/*
 * Builds the left-hand pane: a small header with two buttons, the workspace tree control, and a
 * square preview below it. The bar owns the tree shell and the workspace model. It always keeps
 * the main tree control, and it can swap in a control for an in-place copy of the tree, destroying
 * that control later. Preview requests, the logo and the 200 ms timer ticks all go to one preview
 * model. That model is the preview window unless another one has been set.
 */
#include "kvedit/treebar.h"

#include <wx/sizer.h>
#include <wx/utils.h>

#include "kvedit/app.h"
#include "kvedit/dlg_shell.h"
#include "kvedit/ids.h"
#include "kvedit/images.h"
#include "kvedit/opreview.h"
#include "kvedit/resources.h"
#include "kvedit/treeshell.h"
#include "kvedit/wstreectrl.h"
#include "editor/doc/wstree.h"
#include "lib/exc/exc.h"

namespace {

constexpr int kHideIcon = 26035;
constexpr int kPreviewIcon = 26036;
constexpr int kShowPreviewText = 27081;
constexpr int kHidePreviewText = 27082;
constexpr int kTimerMs = 200;

// If the icon fails to load, a blank 10×10 bitmap is used instead, so the button still appears at
// 16×16.
wxBitmapButton* smallButton(wxWindow* parent, int id, int icon) {
  wxBitmap picture(kvres::Icon(icon));
  if (!picture.IsOk()) picture = wxBitmap(10, 10);
  auto* b = new wxBitmapButton(parent, id, picture, wxDefaultPosition, wxSize(16, 16),
                               wxBU_EXACTFIT | wxBORDER_NONE);
  return b;
}

}  // namespace

CTreeBar::CTreeBar(wxWindow* parent) : wxPanel(parent, kvid::kTreeBar), timer_(this, kvid::kPreviewTimer) {
  hide_ = smallButton(this, kvid::kHideButton, kHideIcon);
  hide_->SetToolTip(kvres::Text(kvid::kHideButton));
  previewButton_ = smallButton(this, kvid::kPreviewButton, kPreviewIcon);
  // The preview starts shown, so the tooltip starts with the hide text.
  previewButton_->SetToolTip(kvres::Text(kHidePreviewText));
  auto* header = new wxBoxSizer(wxHORIZONTAL);
  header->AddStretchSpacer();
  header->Add(previewButton_, 0, wxRIGHT, 2);
  header->Add(hide_, 0, wxRIGHT, 4);

  shell_ = std::make_unique<CTreeShell>();
  // The shell is installed before the model is built on it.
  DlgInstall(*shell_);
  model_ = std::make_unique<CWorkspaceTree>(shell_.get());
  mainTree_ = new CWorkspaceTreeCtrl(this, model_.get());
  tree_ = mainTree_;

  previewArea_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, kPreviewSide));
  preview_ = COView::Create(previewArea_, wxRect(0, 0, kPreviewSide, kPreviewSide));
  preview_->SetMinSize(wxSize(kPreviewSide, kPreviewSide));
  // The preview window itself serves as the default preview model.
  previewModel_ = preview_;
  auto* area = new wxBoxSizer(wxHORIZONTAL);
  area->AddStretchSpacer();
  area->Add(preview_, 0, wxALIGN_CENTRE_VERTICAL);
  area->AddStretchSpacer();
  previewArea_->SetSizer(area);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(header, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
  column->Add(tree_, 1, wxEXPAND);
  column->Add(previewArea_, 0, wxEXPAND | wxTOP, 2);
  SetSizer(column);

  hide_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Hiding the bar is the frame's show/hide command of the bar.
    wxCommandEvent hide(wxEVT_MENU, kvid::kTreeBar);
    hide.SetEventObject(this);
    // Sent to the parent as a menu event with the bar's own id, so it goes through the same path
    // as the frame's show/hide command.
    GetParent()->GetEventHandler()->ProcessEvent(hide);
  });
  previewButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSecondButton(); });
  Bind(wxEVT_TIMER, &CTreeBar::onTimer, this, kvid::kPreviewTimer);
  ShowLogo();
  // The logo is requested first, and only then does the timer start ticking the preview model.
  timer_.Start(kTimerMs);
}

CTreeBar::~CTreeBar() {
  // The timer stops first so no tick reaches the preview model during teardown. The tree controls
  // are detached before the model they view is destroyed.
  timer_.Stop();
  // The copies' windows go with the frame; the model closes its copies without them.
  shell_->SetClosing();
  if (tree_ != mainTree_) tree_->Detach();
  mainTree_->Detach();
  model_.reset();
}

void CTreeBar::showTree(CWorkspaceTreeCtrl* tree) {
  if (tree == tree_) return;
  // The sizer slot is swapped before visibility changes, and Layout then sizes the new control in
  // the old one's place.
  GetSizer()->Replace(tree_, tree);
  tree_->Hide();
  tree_ = tree;
  tree_->Show();
  Layout();
}

void CTreeBar::ShowInPlace(CWorkspaceTree* copy) {
  // Only a copy's control is replaced and destroyed. The main tree control is only ever hidden.
  CWorkspaceTreeCtrl* old = tree_ != mainTree_ ? tree_ : nullptr;
  showTree(new CWorkspaceTreeCtrl(this, copy));
  if (old != nullptr) {
    old->Detach();
    // Destruction is deferred with CallAfter, so the old control is not deleted while its own
    // events are still being handled.
    CallAfter([old] { old->Destroy(); });
  }
}

void CTreeBar::CloseInPlace(CWorkspaceTree* copy) {
  // Ignored when the main tree is showing or when the shown control belongs to a different copy.
  if (tree_ == mainTree_ || tree_->Model() != copy) return;
  CWorkspaceTreeCtrl* old = tree_;
  showTree(mainTree_);
  old->Detach();
  // The copy's own menu may still be on the way out of it.
  CallAfter([old] { old->Destroy(); });
}

CDisplayCanvas* CTreeBar::Preview() const { return preview_; }

void CTreeBar::SetPreviewModel(IPreviewModel* model) {
  // Passing null restores the preview window as the model.
  previewModel_ = model != nullptr ? model : preview_;
}

void CTreeBar::ShowPreview(const PreviewRequest* request) {
  if (previewModel_ != nullptr) previewModel_->Request(request);
}

void CTreeBar::ShowLogo() {
  if (previewModel_ == nullptr) return;
  previewModel_->Logo();
  // Counts only the calls that reached a preview model.
  ++logoShows_;
}

void CTreeBar::SelectDocument(const std::string& path) {
  excGuardQuiet([&] {
    model_->ActivateDoc(path);
    return 0;
  });
}

void CTreeBar::OnSecondButton() {
  second_ = !second_;
  // The tooltip names what the next press does, so while the preview is shown it reads as hide.
  previewButton_->SetToolTip(kvres::Text(second_ ? kHidePreviewText : kShowPreviewText));
  previewArea_->Show(second_);
  Layout();
  // Update repaints the bar at once after the relayout.
  Update();
}

void CTreeBar::onTimer(wxTimerEvent&) {
  if (previewModel_ != nullptr) previewModel_->Tick();
}
