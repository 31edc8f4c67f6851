/*
 * Implements the shared script view. OnCreate builds the child frame through the subclass's
 * MakeFrame, puts a styled text control in it, then binds typing, font-change and tick handlers.
 * tracking_ decides whether a text change marks the document modified. It is off while text is
 * loaded or restyled, and it first turns on at the end of OnCreate.
 */
#include "kvedit/scriptview.h"

#include <wx/docmdi.h>

#include "kvedit/app.h"
#include "kvedit/childframes.h"
#include "kvedit/mainframe.h"

// The title, with "*" while the document is modified, goes to the document and to the frame of
// every view that has one.
void ScriptDocTitle(wxDocument* doc, const std::string& title) {
  wxString text = wxString::FromUTF8(title);
  if (doc->IsModified()) text += "*";
  doc->SetTitle(text);
  for (wxView* view : doc->GetViewsVector())
    if (view->GetFrame() != nullptr) view->GetFrame()->SetLabel(text);
}

wxFrame* ScriptChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, int menuId,
                         int kind) {
  return new CTxtChildFrame(doc, view, parent, doc->GetTitle(), menuId, kind);
}

bool CScriptView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  wxMDIParentFrame* parent = MainFrame();
  // The parent is the main frame, or else the application's top window when it is an MDI parent
  // frame. Without either, the view is not created.
  if (parent == nullptr && wxTheApp != nullptr)
    parent = dynamic_cast<wxMDIParentFrame*>(wxTheApp->GetTopWindow());
  if (parent == nullptr) return false;
  wxFrame* frame = MakeFrame(doc, parent);
  text_ = new wxStyledTextCtrl(frame, wxID_ANY);
  // Only insertions and deletions raise modified events, so restyling never reaches onChange.
  text_->SetModEventMask(wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT);
  // Margin 1 is hidden and the text starts 4 pixels in.
  text_->SetMarginWidth(1, 0);
  text_->SetMarginLeft(4);
  text_->Bind(wxEVT_STC_MODIFIED, &CScriptView::onChange, this);
  Bind(KV_FONTCHANGED, [this](KvMessage&) { ApplyFont(); });
  Bind(KV_TICK, &CScriptView::onTick, this);
  SetFrame(frame);
  ApplyFont();
  // Tracking starts only after ApplyFont, so building the view never marks the document modified.
  tracking_ = true;
  frame->Show();
  return true;
}

bool CScriptView::OnClose(bool deleteWindow) {
  if (!wxView::OnClose(deleteWindow)) return false;
  Activate(false);
  // The frame is destroyed only when the window is to be deleted. The view then drops its pointer
  // so that later GetFrame calls see null.
  if (deleteWindow && GetFrame() != nullptr) {
    GetFrame()->Destroy();
    SetFrame(nullptr);
  }
  return true;
}

void CScriptView::SetTextQuietly(const std::string& text) {
  // With tracking off, loading raises no modified mark. Clearing the undo history keeps undo from
  // going back past the loaded text, and the save point marks the text unchanged for the control.
  tracking_ = false;
  text_->SetText(wxString::FromUTF8(text.data(), text.size()));
  text_->EmptyUndoBuffer();
  text_->SetSavePoint();
  tracking_ = true;
}

void CScriptView::ApplyFont() {
  CEditorApp* app = EditorApp();
  if (text_ == nullptr || app == nullptr) return;
  // The earlier state is restored rather than forced on, so the call from OnCreate leaves tracking
  // off.
  const bool was = tracking_;
  tracking_ = false;
  const wxFont font = TextFormatFont(app->Config());
  // An invalid font leaves the styles as they are, but the undo history is still cleared.
  if (font.IsOk()) {
    text_->StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    text_->StyleClearAll();
  }
  text_->EmptyUndoBuffer();
  tracking_ = was;
}

void CScriptView::SelectLine(int line) {
  if (text_ == nullptr || line < 0) return;
  const int from = text_->PositionFromLine(line);
  const int to = line + 1 < text_->GetLineCount() ? text_->PositionFromLine(line + 1)
                                                  : text_->GetLength();
  text_->GotoLine(line);
  text_->SetSelection(from, to);
  text_->EnsureCaretVisible();
}

void CScriptView::onChange(wxStyledTextEvent& event) {
  // Only the first tracked change after an unmodified state calls Modify; Skip lets the control's
  // other handlers see the change.
  event.Skip();
  if (tracking_ && GetDocument() != nullptr && !GetDocument()->IsModified())
    GetDocument()->Modify(true);
}

void CScriptView::onTick(KvMessage&) {
  CMainFrame* frame = MainFrame();
  if (frame == nullptr || text_ == nullptr) return;
  // Reports the 1-based line and column of the selection's end (the caret when nothing is
  // selected), with the column counted in the control's positions from the line's start.
  const int end = text_->GetSelectionEnd();
  const int line = text_->LineFromPosition(end);
  frame->ShowTextPos(line + 1, end - text_->PositionFromLine(line) + 1);
}
