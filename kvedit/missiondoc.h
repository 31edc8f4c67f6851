// The mission's document window: template 28158 over the mission core (CEditDoc). The core keeps
// the path, title and modified flag; the window's document follows them. Saving goes through the
// core's DoSave with the editor's file dialogs, and the recent files are a list of four kept in
// the settings store.
#pragma once

#include <wx/docview.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/doc/editdoc.h"
#include "kvedit/mainframe.h"

class CEditorApp;
class CMissionDocument;

// The core told what its window does: its modified flag shows in the window's title, and the
// workspace tree's save, close and question act on the window's document.
class CWxEditDoc : public CEditDoc {
 public:
  explicit CWxEditDoc(CMissionDocument* owner) : owner_(owner) {}
  void SetModifiedFlag(bool modified = true) override;
  bool SaveModified() override;
  bool SaveDocument() override;
  void CloseDocument() override;

 private:
  CMissionDocument* owner_;
};

class CMissionDocument : public wxDocument {
 public:
  CMissionDocument();
  ~CMissionDocument() override;

  // The mission is read before its window is made: a mission that cannot be read gets no window,
  // is never shown or activated, and leaves with the one box that says why.
  bool OnCreate(const wxString& path, long flags) override;
  bool OnNewDocument() override;
  bool OnOpenDocument(const wxString& path) override;
  bool OnSaveDocument(const wxString& path) override;
  bool OnCloseDocument() override;
  // The core's question: its AI item and sprite documents first, then the user's Yes/No/Cancel.
  bool OnSaveModified() override;
  // The mission's name, as the save question names it: no brackets, no modified mark.
  wxString GetUserReadableName() const override;
  bool Save() override;
  bool SaveAs() override;
  void Modify(bool modified) override;

  CWxEditDoc* Model() const { return model_.get(); }
  // Saves under `path` (empty: the save dialog; Cancel is false) and, with `replace`, makes it
  // the document's path; the recent files take it unless a workspace is open.
  bool DoSave(const std::string& path, bool replace);
  // Command 27277: a copy chosen in the copy-save dialog; path, title and recent files stay.
  bool SaveCopyAs();
  // The window's title, path and modified flag from the core's.
  void SyncFromModel();

 private:
  void onSaveCopy(wxCommandEvent& event);
  // Reads the mission into the core; what the read reports comes in one box, which names the
  // file when the read failed.
  bool load(const wxString& path);
  std::unique_ptr<CWxEditDoc> model_;
  bool syncing_ = false;
  // While the user is asked about the edits: a No leaves the mark as it is.
  bool keepMark_ = false;
  // The path read by OnCreate, which the framework's open then takes as read.
  wxString readFrom_;
  // The core holds a mission: only then is there anything to save or ask about.
  bool loaded_ = false;
  wxDECLARE_DYNAMIC_CLASS(CMissionDocument);
};

// While it lives (one open of a file), a mission asked about its edits is asked once: the tree's
// question before the open and the reopen of the same file take the first answer.
class CMissionQuestionScope {
 public:
  CMissionQuestionScope();
  ~CMissionQuestionScope();
  CMissionQuestionScope(const CMissionQuestionScope&) = delete;
  CMissionQuestionScope& operator=(const CMissionQuestionScope&) = delete;
  static bool Agreed(const CMissionDocument* doc);
  static void NoteAgreed(const CMissionDocument* doc);
  // A document that goes is forgotten by every scope.
  static void Forget(const CMissionDocument* doc);

 private:
  std::vector<const CMissionDocument*> agreed_;
  CMissionQuestionScope* outer_;
};

// The open mission document whose core is `mission`, or null.
CMissionDocument* FindMissionDocument(wxDocManager* manager, const IMission* mission);

// The mission's view (CMissionView) is the map view's, in kvedit/mapview.h.

// The mission template (28158): registered once and named to the application.
wxDocTemplate* MissionDocTemplate(wxDocManager* manager);

// The document manager of the editor: the recent files are four, kept in the settings store on
// every change and left untouched while a workspace is open; a recent-file command opens its
// file as File > Open does.
class CEditorDocManager : public wxDocManager {
 public:
  CEditorDocManager();
  wxFileHistory* OnCreateFileHistory() override;
  void AddFileToHistory(const wxString& file) override;
  void RemoveFileFromHistory(size_t i) override;
  // Closes every document, the newest first: a mission closes its script documents with itself,
  // which the toolkit's own walk over the list does not expect. False when one refused.
  bool CloseAll(bool force);
  // Reads the list from the settings store; writes it back.
  void LoadRecentFiles();
  void SaveRecentFiles();

 private:
  void onRecentFile(wxCommandEvent& event);
};

// The game's folder and the editor's media databases as the mission core finds them.
void InstallEditorEnv(CEditorApp& app);

