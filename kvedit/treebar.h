// The workspace tree bar: the pane on the left of the main frame holding the workspace tree and,
// below it, the 128-pixel preview of the object or template last touched. Two small buttons in
// its corner hide the bar (27080) and show or hide the preview (27081). The main frame keeps its
// docked width (TreeBarWidth).
#pragma once

#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

class CDisplayCanvas;
class COView;
class CTreeShell;
class CWorkspaceTree;
class CWorkspaceTreeCtrl;
struct PreviewRequest;

// What decides what the preview shows (the mission document's preview state machine): the
// requests of the tree and of the documents, the logo, and the bar's 200 ms timer reach it.
class IPreviewModel {
 public:
  virtual ~IPreviewModel() = default;
  virtual void Request(const PreviewRequest* request) = 0;  // null: the logo may come back
  virtual void Logo() = 0;
  virtual void Tick() = 0;
};

class CTreeBar : public wxPanel {
 public:
  static constexpr int kPreviewSide = 128;

  explicit CTreeBar(wxWindow* parent);
  ~CTreeBar() override;

  // The workspace tree: its model (which the bar owns, with the model's shell) and the control
  // shown (the tree's, or an in-place copy's).
  CWorkspaceTree* Model() const { return model_.get(); }
  CTreeShell* Shell() const { return shell_.get(); }
  CWorkspaceTreeCtrl* MainTree() const { return mainTree_; }
  CWorkspaceTreeCtrl* Tree() const { return tree_; }
  // An in-place copy takes the tree's place; closed, the tree comes back.
  void ShowInPlace(CWorkspaceTree* copy);
  void CloseInPlace(CWorkspaceTree* copy);
  CDisplayCanvas* Preview() const;
  COView* PreviewView() const { return preview_; }
  bool PreviewShown() const { return second_; }

  // The preview: requests, the logo and the timer go to the preview model, which is the preview
  // window itself unless another is set (null gives the window back its own).
  void SetPreviewModel(IPreviewModel* model);
  void ShowPreview(const PreviewRequest* request);
  // The "LOGO" sprite of the Editor database, through the preview model.
  void ShowLogo();
  int LogoShows() const { return logoShows_; }

  // The document-selector bar's choice: the tree activates that document.
  void SelectDocument(const std::string& path);

  // Button 27081: the preview shown or hidden, the tool text switched.
  void OnSecondButton();
  wxBitmapButton* HideButton() const { return hide_; }
  wxBitmapButton* PreviewButton() const { return previewButton_; }

 private:
  void onTimer(wxTimerEvent& event);

  void showTree(CWorkspaceTreeCtrl* tree);

  std::unique_ptr<CTreeShell> shell_;
  std::unique_ptr<CWorkspaceTree> model_;
  CWorkspaceTreeCtrl* mainTree_ = nullptr;
  CWorkspaceTreeCtrl* tree_ = nullptr;
  wxBitmapButton* hide_ = nullptr;
  wxBitmapButton* previewButton_ = nullptr;
  COView* preview_ = nullptr;
  wxWindow* previewArea_ = nullptr;
  IPreviewModel* previewModel_ = nullptr;
  bool second_ = true;
  int logoShows_ = 0;
  wxTimer timer_;
};
