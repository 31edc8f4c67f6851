/*
 * Keeps a stacking order for the MDI document windows and uses it to save and restore their layout
 * between runs. CWindowStack records the active child on every idle pass and drops windows that
 * are gone, so TopFirst can list the windows from the top down. SaveWindows walks that list, keeps
 * only mission and text documents with their path and placement, and writes them as one block to
 * the settings store. RestoreWindows reads the block back and passes a FrameLayoutRestore to
 * ::RestoreWindows, which finds or opens each document and places its window, bottom first.
 */
#include "kvedit/layout.h"

#include <wx/docmdi.h>

#include <algorithm>

#include "editor/doc/wstree.h"
#include "editor/shell/profile.h"
#include "kvedit/app.h"
#include "kvedit/mainframe.h"
#include "kvedit/missiondoc.h"
#include "kvedit/treebar.h"
#include "kvedit/txtdoc.h"
#include "lib/exc/exc.h"
#include "platform/settings.h"

// ---- Stacking order ----

CWindowStack::CWindowStack(wxMDIParentFrame* frame) : frame_(frame) {
  // Skip lets the frame's own idle handlers run too; running Note after each batch of events means
  // every change of the active window gets recorded.
  frame_->Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    event.Skip();
    Note();
  });
}

// Only direct children of the client window that are MDI child frames and are not being deleted,
// in the order the client window lists them.
std::vector<wxMDIChildFrame*> CWindowStack::children() const {
  std::vector<wxMDIChildFrame*> out;
  if (wxWindow* client = frame_->GetClientWindow())
    for (wxWindow* w : client->GetChildren())
      if (auto* child = dynamic_cast<wxMDIChildFrame*>(w); child && !child->IsBeingDeleted())
        out.push_back(child);
  return out;
}

void CWindowStack::Note() {
  const std::vector<wxMDIChildFrame*> live = children();
  // recent_ is only compared against the live list and never dereferenced, so a destroyed window's
  // pointer is dropped here without being touched.
  std::erase_if(recent_, [&](wxWindow* w) {
    return std::find(live.begin(), live.end(), w) == live.end();
  });
  wxMDIChildFrame* active = frame_->GetActiveChild();
  // When there is no active window, or the active one is not live, the order stays as it is.
  if (active == nullptr || std::find(live.begin(), live.end(), active) == live.end()) return;
  // Moves the active window to the front: for example, [A, B, C] with C active becomes [C, A, B].
  std::erase(recent_, active);
  recent_.insert(recent_.begin(), active);
}

std::vector<wxMDIChildFrame*> CWindowStack::TopFirst() {
  // Note runs first, so the window active right now is on top and every entry left in recent_ is a
  // live MDI child, which the cast below relies on.
  Note();
  std::vector<wxMDIChildFrame*> out;
  for (wxWindow* w : recent_) out.push_back(static_cast<wxMDIChildFrame*>(w));
  const std::vector<wxMDIChildFrame*> live = children();
  // Windows never seen active come after the noted ones, taken from the end of the child list
  // back, so children that come later in that list lie higher.
  for (auto it = live.rbegin(); it != live.rend(); ++it)
    if (std::find(recent_.begin(), recent_.end(), *it) == recent_.end()) out.push_back(*it);
  return out;
}

// ---- Save and restore ----

namespace {

WindowPlacement PlacementOf(wxMDIChildFrame* child) {
  WindowPlacement p;
  // Place treats 3 as maximized; 2 is iconized and 1 is a normal window.
  p.showCmd = child->IsMaximized() ? 3 : child->IsIconized() ? 2 : 1;
  const wxRect r = child->GetRect();
  p.left = r.x;
  p.top = r.y;
  // Right and bottom are one past the window: x 10 with width 300 gives right 310.
  p.right = r.x + r.width;
  p.bottom = r.y + r.height;
  return p;
}

class FrameLayoutRestore : public ILayoutRestore {
 public:
  FrameLayoutRestore(CEditorApp& app, CWorkspaceTree* tree) : app_(app), tree_(tree) {}

  void* FindMission(const std::string& path) override {
    for (wxDocument* d : app_.DocManager()->GetDocumentsVector())
      if (auto* m = dynamic_cast<CMissionDocument*>(d); m && m->Model()->PathName() == path)
        return m;
    return nullptr;
  }
  void* FindText(const std::string& path) override {
    for (wxDocument* d : app_.DocManager()->GetDocumentsVector())
      if (auto* t = dynamic_cast<CTxtDocument*>(d); t && t->GetFilename().utf8_string() == path)
        return t;
    return nullptr;
  }
  // True only when a workspace is open, a tree is present and the path names a file item in that
  // tree.
  bool WorkspaceLists(const std::string& path) override {
    if (!app_.IsWorkspaceOpen() || tree_ == nullptr) return false;
    const WsItem item = tree_->FindItemByName(path);
    return item != WS_NONE && tree_->Type(item) == WS_FILE;
  }
  void* OpenMission(const std::string& path) override {
    // The workspace stays the project while its mission opens.
    WsOpenGuard guard;
    return dynamic_cast<CMissionDocument*>(app_.OpenDocumentFile(path));
  }
  // Scripts open through the tree model; the toolkit document is then found by comparing models.
  void* OpenText(const std::string& path) override {
    if (tree_ == nullptr) return nullptr;
    CEditTxtDoc* model = tree_->OpenScriptByName(path);
    if (model == nullptr) return nullptr;
    for (wxDocument* d : app_.DocManager()->GetDocumentsVector())
      if (auto* t = dynamic_cast<CTxtDocument*>(d); t && t->Model() == model) return t;
    return nullptr;
  }
  // A maximized window keeps its toolkit size; otherwise the stored rectangle is applied only when
  // it is not empty, so left 10 with right 10 leaves the size unchanged.
  void Place(void* document, const WindowPlacement& p) override {
    wxView* view = static_cast<wxDocument*>(document)->GetFirstView();
    auto* child = view ? dynamic_cast<wxMDIChildFrame*>(view->GetFrame()) : nullptr;
    if (child == nullptr) return;
    if (p.showCmd == 3) {
      child->Maximize();
    } else {
      child->Restore();
      if (p.right > p.left && p.bottom > p.top)
        child->SetSize(p.left, p.top, p.right - p.left, p.bottom - p.top);
    }
    // Placed in order from the bottom up, so the last one placed ends on top.
    child->Activate();
  }

 private:
  CEditorApp& app_;
  CWorkspaceTree* tree_;
};

}  // namespace

void CMainFrame::SaveWindows() {
  // An exception thrown inside the lambda comes back as a nonzero code instead of leaving the
  // method.
  const int code = excGuardWith(
      [&] {
        std::vector<LayoutWindow> windows;
        // Windows are stored top first, in the order TopFirst returns them.
        for (wxMDIChildFrame* child : windowStack_->TopFirst()) {
          auto* docChild = dynamic_cast<wxDocMDIChildFrame*>(child);
          wxDocument* doc = docChild ? docChild->GetDocument() : nullptr;
          LayoutWindow w;
          if (auto* m = dynamic_cast<CMissionDocument*>(doc)) {
            w.kind = WINDOW_KIND_MISSION;
            w.path = m->Model()->PathName();
          } else if (auto* t = dynamic_cast<CTxtDocument*>(doc)) {
            w.kind = WINDOW_KIND_TEXT;
            w.path = t->GetFilename().utf8_string();
          } else {
            continue;
          }
          w.placement = PlacementOf(child);
          windows.push_back(std::move(w));
        }
        // A nonzero write result is raised so that it reaches the same error path as any other
        // failure.
        const int r = WriteWindowsConfig(kv::settingsStore(), SaveWindowsBlock(windows));
        if (r != 0) EXC_THROW(r);
        return 0;
      },
      [](int raised) { return raised; });
  // The layout stored before stays when this one could not be written.
  if (code != 0) ExcConsume(code, EXC_HERE, "CMainFrame::SaveWindows");
}

void CMainFrame::SaveLayoutOnClose() {
  SaveWindows();
  // Set to 1 when a project is open or any live child window exists, whatever kind of document it
  // shows.
  app_->Config().DocsOpenAtExit =
      app_->Project() != nullptr || !windowStack_->TopFirst().empty() ? 1 : 0;
}

void CMainFrame::RestoreWindows() {
  std::vector<uint8_t> block;
  // When nothing is stored, or the block is empty, the current windows are left as they are.
  if (!ReadWindowsConfig(kv::settingsStore(), &block) || block.empty()) return;
  // A project reopened just before is in the tree only once its posted notice is handled.
  if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
  // Without a tree bar the model is null, and script windows can then be neither listed nor
  // opened.
  FrameLayoutRestore target(*app_, treeBar_ ? treeBar_->Model() : nullptr);
  ::RestoreWindows(block.data(), block.size(), target);
  // Records the window that ended up active as the top of the stack.
  windowStack_->Note();
}
