// The AI item document's window for the items of the AI database: the item's script text in a
// text window. The document has no file: saving keeps the text with the item (its text pieces)
// and marks the database modified, which writes the item when it is saved itself. Typing marks
// the database modified at once; loading and a font change do not. The template (28159) is
// invisible: the document is opened for an item (OpenAiDbItemDoc), not from a file.
#pragma once

#include <wx/docmdi.h>

#include <memory>
#include <string>

#include "ai/ai_obj.h"
#include "editor/doc/aidbdoc.h"
#include "kvedit/scriptview.h"

class CAiItemDocument;
class CAiItemView;

// What the owner sees of the document.
class CAiItemModel : public IAiItemDoc {
 public:
  CAiItemModel(CAiItemDocument* doc, CAiDBDoc* db, PlrData* object);

  const void* Object() const override { return object_; }
  int Player() const override { return player_; }
  void Rebind(void* object, SArr* text, int player) override;
  void RenumberPlayer(int a, int b) override;
  void OnCloseDocument() override;
  bool SaveModified() override;
  bool OnSaveDocument() override;
  void SetModifiedFlag(bool modified) override;

  CAiDBDoc* Db() const { return db_; }
  // The text of the item's pieces; empty when it has none.
  std::string Text() const;
  // Keeps `text` as the item's pieces; an item without pieces gets them here.
  void StoreText(const std::string& text);
  std::string Title() const;

 private:
  CAiItemDocument* doc_;
  CAiDBDoc* db_;
  PlrData* object_;
  int player_ = 255;
};

class CAiItemDocument : public wxDocument {
 public:
  bool OnCreate(const wxString& path, long flags) override;
  // Saving writes into the item and never asks.
  bool Save() override { return saveObject(); }
  bool SaveAs() override { return saveObject(); }
  bool OnSaveModified() override { return closingByOwner_ || saveObject(); }
  bool OnCloseDocument() override;
  void Modify(bool modified) override;

  CAiItemModel* Model() const { return model_.get(); }
  CAiItemView* View() const;
  void UpdateTitle();
  // The owner closes the document: nothing is written back.
  void CloseByOwner();
  // Loads the item's text into the window without marking anything modified.
  void LoadText();
  // Compiles the text into the item's events (kept at once); an error in the text itself
  // selects its line. Nothing while this document compiles already.
  void Compile();
  bool Compiling() const { return compiling_; }

 private:
  friend class CAiItemModel;
  bool saveObject();
  void compileFile(const std::string& path);
  wxDECLARE_DYNAMIC_CLASS(CAiItemDocument);
  std::unique_ptr<CAiItemModel> model_;
  bool closingByOwner_ = false;
  bool inModify_ = false;
  bool compiling_ = false;
  std::unique_ptr<EventData> pending_;
};

class CAiItemView : public CScriptView {
 public:
  bool OnCreate(wxDocument* doc, long flags) override;
  CAiItemDocument* Doc() const { return static_cast<CAiItemDocument*>(GetDocument()); }

 protected:
  wxFrame* MakeFrame(wxDocument* doc, wxMDIParentFrame* parent) override;

 private:
  wxDECLARE_DYNAMIC_CLASS(CAiItemView);
};

wxDocTemplate* AiItemDocTemplate(wxDocManager* manager);
// Opens the window of an item of the AI database (the open one is brought forward). Null when it
// cannot be made.
CAiItemDocument* OpenAiDbItemDoc(wxDocManager* manager, CAiDBDoc* db, PlrData* object);
