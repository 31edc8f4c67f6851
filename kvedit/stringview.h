// The text-list document's window: a mission's texts as a numbered two-column list in an MDI
// child. Return or a double click edits the selected text in dialog 26098, Delete clears it (the
// row keeps its number). Every change is written into the mission at once.
//
// The template (28165) is invisible: the document is opened for a mission (OpenStringDoc), not
// from a file. Close, save and save-as are offered to the mission's own document first.
#pragma once

#include <wx/dialog.h>
#include <wx/docmdi.h>
#include <wx/docview.h>
#include <wx/listctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/doc/stringdoc.h"
#include "kvedit/documents.h"
#include "kvedit/ids.h"
#include "kvedit/mainframe.h"

class IMission;

class CStringDocument : public wxDocument, public IOwnedCaption {
 public:
  CStringDocument() = default;
  ~CStringDocument() override;

  bool OnCreate(const wxString& path, long flags) override;
  // Saving only writes the list into the mission again: there is no file of its own.
  bool Save() override { return model_.WriteBack() != 0; }
  bool SaveAs() override { return model_.WriteBack() != 0; }
  bool OnSaveDocument(const wxString&) override { return model_.WriteBack() != 0; }
  bool OnSaveModified() override { return model_.WriteBack() != 0; }
  void Modify(bool modified) override;
  bool IsModified() const override { return model_.IsModified(); }
  // String 28412 with the mission's title and string 28132.
  wxString GetUserReadableName() const override;
  // The title (and its frames' captions) again from the mission's title.
  void UpdateTitle() override;

  CEditStringDoc& Model() { return model_; }
  IMission* Mission() const { return mission_; }
  // The mission's own document, to which close, save and save-as go first; null for none.
  wxEvtHandler* Owner() const { return owner_; }
  void SetOwner(wxEvtHandler* owner) { owner_ = owner; }

 private:
  friend CStringDocument* OpenStringDoc(wxDocManager*, IMission*, wxEvtHandler*);
  wxDECLARE_DYNAMIC_CLASS(CStringDocument);
  CEditStringDoc model_;
  IMission* mission_ = nullptr;
  wxEvtHandler* owner_ = nullptr;
};

class CStringList;

class CStringView : public wxView {
 public:
  bool OnCreate(wxDocument* doc, long flags) override;
  void OnUpdate(wxView* sender, wxObject* hint = nullptr) override;
  void OnDraw(wxDC*) override {}
  bool OnClose(bool deleteWindow) override;

  CStringDocument* Doc() const { return static_cast<CStringDocument*>(GetDocument()); }
  CStringList* List() const { return list_; }
  // Edits a row's text in dialog 26098; a new text on the last row adds the next empty row.
  void EditItem(long row);
  // Clears a row's text; nothing on the last row.
  void DeleteItem(long row);

 private:
  void onDocCommand(wxCommandEvent& event);
  wxDECLARE_DYNAMIC_CLASS(CStringView);
  CStringList* list_ = nullptr;
};

// The report list: column 0 the number, column 1 the text, supplied on demand.
class CStringList : public wxListCtrl {
 public:
  CStringList(wxWindow* parent, CStringView* view);
  wxString OnGetItemText(long item, long column) const override;
  void FitLastColumn();

 private:
  void onKey(wxKeyEvent& event);
  CStringView* view_;
  wxString missing_;
};

// While active, the main frame shows the text list's File menu and keys.
class CStrChildFrame : public wxDocMDIChildFrame, public IDocWindowMenus {
 public:
  CStrChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, const wxString& title);
  int MenuKind() const override { return kvid::kTplString; }
  std::vector<int> DocMenus() const override { return {}; }

 private:
  void onActivate(wxActivateEvent& event);
};

// Dialog 26098: the text's number (shown) and the text.
class CStringEditDlg : public wxDialog {
 public:
  CStringEditDlg(wxWindow* parent, size_t number, const std::string& text);
  std::string Text() const;
};

// The invisible template 28165 of the text-list documents.
wxDocTemplate* StringDocTemplate(wxDocManager* manager);
// Opens the text list of a mission (the mission's one document when it is already open, which
// is activated). `owner` is the mission's own document. Null when the list could not be bound.
CStringDocument* OpenStringDoc(wxDocManager* manager, IMission* mission,
                               wxEvtHandler* owner = nullptr);
