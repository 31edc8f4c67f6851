// The AI item document's window: a strategy or the arbiter of a mission, or an item of the AI
// database, edited as its constants (a form on top) and its script text (below). The document
// has no file: saving keeps the text with the item (its text pieces) and the constants in the
// object, and marks the owner (the mission or the database) modified, which writes the item when
// it is saved itself. Typing marks the owner modified at once; loading and a font change do not.
// The template (28159) is invisible: the document is opened for an item (OpenAiItemDoc), not from
// a file.
#pragma once

#include <wx/docmdi.h>

#include <memory>
#include <string>

#include "ai/ai_obj.h"
#include "editor/doc/aidbdoc.h"
#include "kvedit/documents.h"
#include "kvedit/scriptview.h"

class CAiConstForm;
class CAiItemDocument;
class CAiItemView;
class IMission;

// What an item document is opened for.
struct AiDocBind {
  enum : int { kMission = 0, kDatabase = 1 };
  int ownerType = kDatabase;
  int kind = 3;                 // 3 strategy (PlrData), 4 arbiter (BossData)
  void* object = nullptr;
  IMission* mission = nullptr;  // owner type 0
  CAiDBDoc* db = nullptr;       // owner type 1
  int key = 0;
  int player = 255;
};

// What the owner sees of the document.
class CAiItemModel : public IAiItemDoc {
 public:
  // Registers the document with its owner.
  CAiItemModel(CAiItemDocument* doc, const AiDocBind& bind);

  const void* Object() const override { return bind_.object; }
  int Player() const override { return bind_.player; }
  void Rebind(void* object, SArr* text, int player) override;
  void RenumberPlayer(int a, int b) override;
  void OnCloseDocument() override;
  bool SaveModified() override;
  bool OnSaveDocument() override;
  void SetModifiedFlag(bool modified) override;

  const AiDocBind& Bind() const { return bind_; }
  int Kind() const { return bind_.kind; }
  void Unregister();
  void MarkOwnerModified();
  // The text of the item's pieces; empty when it has none.
  std::string Text() const;
  // Keeps `text` as the item's pieces; an item without pieces gets them here.
  void StoreText(const std::string& text);
  std::string Title() const;
  // The events of the object (a strategy's or the arbiter's).
  std::unique_ptr<EventData>* Events() const;

 private:
  SArr* pieces() const;
  CAiItemDocument* doc_;
  AiDocBind bind_;
};

class CAiItemDocument : public wxDocument, public IOwnedCaption {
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
  void UpdateTitle() override;
  // The owner closes the document: nothing is written back.
  void CloseByOwner();
  // Loads the item's constants and text into the window without marking anything modified.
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
  // The constants form; null for an item without one.
  CAiConstForm* Form() const { return form_; }

 protected:
  wxFrame* MakeFrame(wxDocument* doc, wxMDIParentFrame* parent) override;

 private:
  // Close, save and save as act on the owner.
  void forwardToOwner(int id);
  CAiConstForm* form_ = nullptr;
  wxDECLARE_DYNAMIC_CLASS(CAiItemView);
};

wxDocTemplate* AiItemDocTemplate(wxDocManager* manager);
// Opens the window of an item (the open one is brought forward). Null when it cannot be made.
CAiItemDocument* OpenAiItemDoc(wxDocManager* manager, const AiDocBind& bind);
CAiItemDocument* OpenAiDbItemDoc(wxDocManager* manager, CAiDBDoc* db, PlrData* object);
// A strategy (kind 3) or the arbiter (4) of a mission.
CAiItemDocument* OpenMissionAiItemDoc(wxDocManager* manager, IMission* mission, int kind,
                                      int player, void* object);
