// The property dialogs of a map object, each with the object's moving preview: boats, mines and
// buildings (26009: name, colour player, owner among the players of its side), resource fields (26075: amount),
// artefacts (27278: picture, name, text) and containers (27283: content, name, amount, owner).
// OK writes the values into the object's record; the mission document then rebuilds the
// object's picture and marks itself modified.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "editor/records/objrecord.h"

class CMapObj;
class cRdb32;
class COView;
class wxBitmapComboBox;
class wxButton;
class wxSpinButton;
class wxStaticText;
class wxTextCtrl;
struct RdbImt;

// The dialog that fits the object's class, run modally; true when it ended with OK (the record
// then holds the values). False at once for an object of another class or without a record.
bool ObjectPropertiesDialog(wxWindow* parent, CMapObj* object);

// What the three dialogs share: the object, its record, the preview and the title.
class CObjDlgBase : public wxDialog {
 public:
  COView* Preview() const { return preview_; }
  wxStaticText* Title() const { return title_; }

 protected:
  CObjDlgBase(wxWindow* parent, int templateId, CMapObj* object);
  // The preview of a copy of the record through a temporary object of the class, from the
  // class's database, at the offset.
  void showPreview(const ObjRecord& record, int offsetY);
  // Used slots of the descriptor whose side is `side` into the list, the slot `selected` chosen;
  // the list is disabled with at most one entry.
  void fillOwners(wxBitmapComboBox* list, int side, int selected);
  // The slot of the list's choice; 255 without one.
  static int chosenSlot(wxBitmapComboBox* list);
  // A text field of the record as shown, and the text to write back: the record's own bytes
  // while the shown text is unchanged.
  wxString fieldText(ObjField field) const;
  std::string textToStore(ObjField field, const wxString& shown) const;
  // The edit's whole number within low..high; a warning and the edit focused when not.
  static bool readNumber(wxTextCtrl* edit, int low, int high, int* value);

  CMapObj* object_;
  ObjRecord record_;  // the object's record as it opened
  COView* preview_ = nullptr;
  wxStaticText* title_ = nullptr;
};

// Boats, mines and buildings.
class CObjPropDlg : public CObjDlgBase {
 public:
  CObjPropDlg(wxWindow* parent, CMapObj* object);

  int Side() const { return side_; }
  int ColourPlayer() const { return colour_; }
  // The owner list's choice; OK makes it the record's owner.
  int Owner() const { return owner_; }
  wxBitmapComboBox* Owners() const { return owners_; }
  wxBitmapComboBox* Colours() const { return colours_; }

 private:
  void onColour();
  void onOwner();
  // The owner `slot` chosen: a colour that followed the owner follows it on.
  void followOwner(int slot);
  void onOk(wxCommandEvent& event);
  ObjRecord previewRecord() const;

  int side_ = 0, colour_ = 0, owner_ = 255;
  wxTextCtrl* name_ = nullptr;
  wxBitmapComboBox* owners_ = nullptr;
  wxBitmapComboBox* colours_ = nullptr;
};

// Resource fields.
class CFieldPropDlg : public CObjDlgBase {
 public:
  CFieldPropDlg(wxWindow* parent, CMapObj* object);

  int Maximum() const { return max_; }
  wxSpinButton* Spin() const { return spin_; }

 private:
  void onOk(wxCommandEvent& event);

  int max_ = 0;
  wxTextCtrl* amount_ = nullptr;
  wxSpinButton* spin_ = nullptr;
};

// Artefacts and containers.
class CArtefactDlg : public CObjDlgBase {
 public:
  static constexpr int kFirstCommand = 2000;

  CArtefactDlg(wxWindow* parent, CMapObj* object);

  bool Container() const { return container_; }
  // False when the picture table could not be loaded: the controls stay empty and OK is off.
  bool TableLoaded() const { return table_ != nullptr; }
  // The artefact number (1..20) or the content kind (0, 222, 221) chosen.
  int Choice() const { return choice_; }
  // The picture index the button shows; -1 for none.
  int Picture() const { return picture_; }
  wxString Label() const;
  // The menu command 2000 + i: artefact number i, or the content at position i.
  void Choose(int command);

 private:
  void refreshButton();
  void onButton();
  void onOk(wxCommandEvent& event);
  wxBitmap tablePicture(int index) const;
  wxString choiceText(int value) const;

  bool container_;
  const RdbImt* table_ = nullptr;
  int choice_ = 0;
  int picture_ = -1;
  wxButton* button_ = nullptr;
  wxStaticText* label_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* value_ = nullptr;  // the artefact's text or the container's amount
  wxBitmapComboBox* owners_ = nullptr;
};

// The sprite document's preview (26099): the compiled sprite of that name from the database.
class CSprPreviewDlg : public wxDialog {
 public:
  CSprPreviewDlg(wxWindow* parent, const std::string& sprite, cRdb32* db);
  COView* Preview() const { return preview_; }

 private:
  COView* preview_ = nullptr;
};
