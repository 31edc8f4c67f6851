// The AI-script text document's window: a script file edited as plain text in a styled text
// control. Check (27209) compiles it once and tells what it compiles to; compile and apply
// (27213) puts the compiled object in place of each target; targets (27180) picks them. The text
// is compiled from a temporary copy beside the script, so that unsaved edits count and the file
// stays as saved. An error in the script's own text puts the caret on its line.
#pragma once

#include <wx/docmdi.h>
#include <wx/docview.h>

#include <memory>
#include <string>

#include "editor/doc/aitargets.h"
#include "kvedit/scriptview.h"

class CTxtView;
class CTxtDocument;

// The document without its window, told what the window does.
class CTxtModel : public CEditTxtDoc {
 public:
  CTxtModel(CTxtDocument* doc, std::string path, CWorkspaceTree* tree);
  // Compiles a temporary copy of the text; code 42 is reported when it cannot be written.
  void Compile(bool apply) override;
  bool SaveModified() override;
  bool OnSaveDocument() override;

 protected:
  void GotoError(int line, int column) override;
  bool HasFrame() const override;

 private:
  CTxtDocument* doc_;
};

class CTxtDocument : public wxDocument {
 public:
  CTxtDocument() = default;
  ~CTxtDocument() override;

  // The script is read before its window is made: one that cannot be read gets no window.
  bool OnCreate(const wxString& path, long flags) override;
  bool OnOpenDocument(const wxString& path) override;
  bool OnSaveDocument(const wxString& path) override;
  // The editor's save dialog, which asks before a file is replaced as the write finds it.
  bool SaveAs() override;
  bool OnNewDocument() override;
  bool OnCloseDocument() override;
  void Modify(bool modified) override;

  CTxtModel* Model() const { return model_.get(); }
  CTxtView* View() const;
  wxStyledTextCtrl* Text() const;
  // The icon of a script by its extension (exact case): .arb 26062, .stg 26066, .tct 26067,
  // .flt 26065; 0 for others.
  static int IconFor(const std::string& path);

 private:
  void makeModel(const wxString& path);
  // Reads the file into `read_`; false after the box that names the file and the reason.
  bool read(const wxString& path);
  wxDECLARE_DYNAMIC_CLASS(CTxtDocument);
  std::unique_ptr<CTxtModel> model_;
  // What OnCreate read, and from where, for the framework's open that follows.
  std::string read_;
  wxString readFrom_;
};

class CTxtView : public CScriptView {
 public:
  bool OnCreate(wxDocument* doc, long flags) override;
  CTxtDocument* Doc() const { return static_cast<CTxtDocument*>(GetDocument()); }

 protected:
  wxFrame* MakeFrame(wxDocument* doc, wxMDIParentFrame* parent) override;

 private:
  void onCommand(wxCommandEvent& event);
  void onUpdate(wxUpdateUIEvent& event);
  wxDECLARE_DYNAMIC_CLASS(CTxtView);
};

// The text template (26049) of the script files.
wxDocTemplate* TxtDocTemplate(wxDocManager* manager);
