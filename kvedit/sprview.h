// The sprite-script document's window: the script of one sprite of a mission in a text window.
// Compile (27209) runs the media compiler on it; its answer comes back on the user-interface
// thread, an error selecting the user's line. Preview (27146) is offered once the working
// database holds the compiled sprite. The template (28164) is invisible: the document is opened
// for a sprite of a mission (OpenSprDoc), not from a file.
#pragma once

#include <wx/docmdi.h>

#include <memory>
#include <string>

#include "editor/doc/sprdoc.h"
#include "kvedit/documents.h"
#include "kvedit/scriptview.h"

class CSprDocument;
class CSprView;

class CSprModel : public CEditSprDoc {
 public:
  CSprModel(CSprDocument* doc, SprMediaEntry* entry, IMissionDoc* mission, SprCompileEnv env);

  // Command 27146: the compiled sprite in the preview dialog (26099), while there is one.
  void OnPreview(wxWindow* parent);
  // The mission closes its sprite documents: the window goes with it.
  void CloseDocument() override;

 protected:
  // Whoever saves the script (this window, the mission's save or close) stores what is typed.
  void TakeViewText() override;
  void TextSaved() override;
  void GotoLine(int line) override;

 private:
  CSprDocument* doc_;
  SprMediaEntry* entry_;
  IMissionDoc* mission_;
};

class CSprDocument : public wxDocument, public IOwnedCaption {
 public:
  bool OnCreate(const wxString& path, long flags) override;
  // Saving stores the script in the working database and never asks.
  bool Save() override { return store(); }
  bool SaveAs() override { return store(); }
  bool OnSaveModified() override { return closingByOwner_ || store(); }
  bool OnCloseDocument() override;
  // Closes the window for the mission that owns the sprite; the mission has had its question.
  void CloseByOwner();
  void Modify(bool modified) override;

  CSprModel* Model() const { return model_.get(); }
  CSprView* View() const;
  // The view's text into the model (kept modified as it is).
  void TakeText();
  void UpdateTitle() override;
  wxEvtHandler* Owner() const { return owner_; }
  void SetOwner(wxEvtHandler* owner) { owner_ = owner; }

 private:
  bool store();
  wxDECLARE_DYNAMIC_CLASS(CSprDocument);
  std::unique_ptr<CSprModel> model_;
  wxEvtHandler* owner_ = nullptr;
  bool closingByOwner_ = false;
};

class CSprView : public CScriptView {
 public:
  bool OnCreate(wxDocument* doc, long flags) override;
  CSprDocument* Doc() const { return static_cast<CSprDocument*>(GetDocument()); }

 protected:
  wxFrame* MakeFrame(wxDocument* doc, wxMDIParentFrame* parent) override;

 private:
  void onDocCommand(wxCommandEvent& event);
  wxDECLARE_DYNAMIC_CLASS(CSprView);
};

// The media compiler: respak32 beside the program, else the first on PATH.
std::string SprCompilerPath();
// The compile's environment of the running editor (answers posted to the user-interface thread).
SprCompileEnv SprEnv();
wxDocTemplate* SprDocTemplate(wxDocManager* manager);
// Opens the script window of a sprite (the open one is activated). Null when it cannot be made.
CSprDocument* OpenSprDoc(wxDocManager* manager, IMissionDoc* mission, SprMediaEntry* entry,
                         const SprCompileEnv& env, wxEvtHandler* owner = nullptr);
