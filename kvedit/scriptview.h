// What the script windows share: a styled text control holding plain text in an MDI child, the
// application's text format on a font change, the caret's line and column on the tick, and the
// document marked modified by typing (not by loading or a font change).
#pragma once

#include <wx/docview.h>
#include <wx/mdi.h>
#include <wx/stc/stc.h>

#include <string>

#include "kvedit/messages.h"

// The child frame of a script document: while active, the main frame shows the text panes and
// the document's own menu `menuId` with the File menu and keys of the document kind `kind`.
wxFrame* ScriptChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, int menuId,
                         int kind);

// Titles a script document and its frames: `title`, with "*" while the document is modified.
void ScriptDocTitle(wxDocument* doc, const std::string& title);

class CScriptView : public wxView {
 public:
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnDraw(wxDC*) override {}
  bool OnClose(bool deleteWindow) override;

  wxStyledTextCtrl* Text() const { return text_; }
  std::string TextUtf8() const { return text_ ? text_->GetText().utf8_string() : std::string(); }
  // The text without marking the document modified (loading).
  void SetTextQuietly(const std::string& text);
  // The application's text format over the whole text; the undo history goes, the modified
  // state stays.
  void ApplyFont();
  // Selects line `line` (0-based) from its start to the next line's start.
  void SelectLine(int line);

 protected:
  // The child frame of the window.
  virtual wxFrame* MakeFrame(wxDocument* doc, wxMDIParentFrame* parent) = 0;

 private:
  void onChange(wxStyledTextEvent& event);
  void onTick(KvMessage& event);
  wxStyledTextCtrl* text_ = nullptr;
  bool tracking_ = false;
};
