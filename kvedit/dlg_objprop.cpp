/*
 * Picks a modal property dialog for a map object by its class, and on OK writes the edited values
 * into the object's record. Every dialog but the sprite preview derives from CObjDlgBase, which
 * copies the record as it opened into record_; the controls show that copy, while each onOk writes
 * through EditParams to the object's own record. The base class draws previews by building a
 * temporary object from a record and passing its sprite list to the preview view; it also fills
 * owner lists and converts texts between the record's bytes and wx strings. CObjPropDlg edits
 * boats, mines and buildings, CFieldPropDlg resource amounts, and CArtefactDlg artefacts and
 * containers from a picture table; CSprPreviewDlg only shows one sprite.
 */
#include "kvedit/dlg_objprop.h"

#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "editor/doc/objclasses.h"
#include "editor/objects/mapobj.h"
#include "editor/objects/objparts.h"
#include "editor/records/defobj.h"
#include "editor/records/descriptor.h"
#include "editor/records/objnames.h"
#include "editor/seams/mapdoc.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/controls.h"
#include "kvedit/dlg_player.h"
#include "kvedit/dlg_sheet.h"
#include "kvedit/images.h"
#include "kvedit/opreview.h"
#include "kvedit/resources.h"
#include "lib/exc/exc.h"
#include "mediacache/rdbcache.h"
#include "mediacache/rdbspr.h"
#include "platform/strtable.h"

namespace {

enum : int {
  kObjDialog = 26009,
  kFieldDialog = 26075,
  kArtefactDialog = 27278,
  kContainerDialog = 27283,
  kSprPreviewDialog = 26099,
};
enum : int {
  kPreviewPanel = 26412,
  kTitle = 26605,
  kName = 26455,
  kOwners = 26429,
  kColours = 26430,
  kAmount = 26474,
  kSpin = 26402,
  kLabel = 27282,
  kText = 26416,
  kPicture = 27279,
};
enum : int { kColourText = 28467, kNoContentText = 28477 };
constexpr int kNameMax = 14;
constexpr int kArtefactTextMax = 259;
constexpr int kArtefacts = 20;
constexpr int kSpinStep = 100;
constexpr int kContainerMinimum = 10;
// Content kinds in menu order: position i is both the menu command offset and the picture-table
// index, and the value 0 means no content.
constexpr int kContents[] = {0, 222, 221};

// The database each class previews from and its picture's offset.
struct PreviewRow {
  const char* db;
  int offsetY;
};
PreviewRow previewRow(int cls) {
  switch (cls) {
    case OBJ_CLASS_BOAT: return {"BOAT", -10};
    case OBJ_CLASS_BUILDING: return {"OBJECT", -10};
    case OBJ_CLASS_ARTEFACT:
    case OBJ_CLASS_CONTAINER: return {"OTHER", -10};
    default: return {"OTHER", 0};
  }
}

// Maps a preview database name to the application's database; any name other than BOAT or OBJECT
// gets the OTHER database, and null comes back without an application.
cRdb32* appDb(const char* name) {
  CEditorApp* app = EditorApp();
  if (app == nullptr) return nullptr;
  const std::string n = name;
  return n == "BOAT" ? app->DbBoat() : n == "OBJECT" ? app->DbObject() : app->DbOther();
}

// The fields of the three classes of the object dialog.
struct ObjFields {
  ObjField type, colour, name;
};
ObjFields objFields(int cls) {
  // Boats and mines have their own fields; every other class, buildings included, uses the
  // building fields.
  switch (cls) {
    case OBJ_CLASS_BOAT: return {OBJ_BOAT_UNIT, OBJ_BOAT_COLOUR_PLAYER, OBJ_BOAT_NAME};
    case OBJ_CLASS_MINE: return {OBJ_MINE_CODE, OBJ_MINE_COLOUR_PLAYER, OBJ_MINE_NAME};
    default: return {OBJ_BLD_CODE, OBJ_BLD_COLOUR_PLAYER, OBJ_BLD_NAME};
  }
}

wxString fromBytes(const std::string& s) {
  wxString w = wxString::FromUTF8(s);
  // A non-empty input that FromUTF8 turns into an empty string is not valid UTF-8, so it is read
  // as 8-bit bytes instead; an empty input stays empty.
  return w.empty() && !s.empty() ? wxString::From8BitData(s.data(), s.size()) : w;
}

// A name of the string table: first letter upper case, the rest lower case, no line breaks.
wxString nameText(int id) {
  std::string t = kv::stringText(id);
  strConvCase(t, 2);
  strNewlineToSpace(t);
  return fromBytes(t);
}

wxString resourceName(int kind) {
  std::string text;
  GetObjectKindText(OBJ_CLASS_RESOURCE, kind, 0, text);
  return fromBytes(text);
}

// An 8-bit bitmap of a picture table as a picture; invalid for another depth.
wxBitmap dibPicture(const Dib* dib) {
  // Only 8-bit palette bitmaps are converted, and either side outside 1..4096 is refused before an
  // image is allocated.
  if (dib == nullptr || dibBitCount(dib) != 8) return wxBitmap();
  const int w = dibWidth(dib), h = static_cast<int>(dibRows(dib));
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return wxBitmap();
  const unsigned char* colours = dibColors(dib);
  const uint32_t count = dibNumColors(dib);
  wxImage image(w, h);
  unsigned char* rgb = image.GetData();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, rgb += 3) {
      const int i = imgGetPixel8(dib, x, y);
      // Each palette entry takes four bytes with red last of the three colours used, so entry 3
      // reads red, green and blue from bytes 14, 13 and 12; a pixel index past the palette leaves
      // that pixel as the new image had it.
      if (i < 0 || static_cast<uint32_t>(i) >= count) continue;
      rgb[0] = colours[4 * i + 2];
      rgb[1] = colours[4 * i + 1];
      rgb[2] = colours[4 * i];
    }
  return wxBitmap(image);
}

COView* makePreview(wxWindow* dialog) {
  wxWindow* panel = dialog->FindWindow(kPreviewPanel);
  if (panel == nullptr) return nullptr;
  // The view fills the template's preview panel; without that panel the dialog has no preview, and
  // showPreview returns at once.
  return COView::Create(panel, wxRect(wxPoint(0, 0), panel->GetClientSize()));
}

}  // namespace

bool ObjectPropertiesDialog(wxWindow* parent, CMapObj* object) {
  if (object == nullptr || object->GetParams() == nullptr) return false;
  std::unique_ptr<wxDialog> dialog;
  switch (object->ClassCode()) {
    case OBJ_CLASS_BOAT:
    case OBJ_CLASS_MINE:
    case OBJ_CLASS_BUILDING: dialog = std::make_unique<CObjPropDlg>(parent, object); break;
    case OBJ_CLASS_RESOURCE: dialog = std::make_unique<CFieldPropDlg>(parent, object); break;
    case OBJ_CLASS_ARTEFACT:
    case OBJ_CLASS_CONTAINER: dialog = std::make_unique<CArtefactDlg>(parent, object); break;
    default: return false;
  }
  // The unique_ptr destroys the dialog once ShowModal returns.
  return dialog->ShowModal() == wxID_OK;
}

// ---- CObjDlgBase ----

CObjDlgBase::CObjDlgBase(wxWindow* parent, int templateId, CMapObj* object)
    : object_(object), record_(object->GetParams() ? *object->GetParams() : ObjRecord()) {
  // The template must be loaded before FindWindow can find the title and the preview panel.
  kvres::LoadDialog(this, parent, templateId);
  title_ = dynamic_cast<wxStaticText*>(FindWindow(kTitle));
  preview_ = makePreview(this);
}

void CObjDlgBase::showPreview(const ObjRecord& record, int offsetY) {
  if (preview_ == nullptr || record.Empty()) return;
  std::unique_ptr<CMapObj> temp = NewMapObject(record.ClassCode());
  if (!temp) return;
  std::optional<ObjSpriteList> list;
  // Never placed: it only answers which sprites its record shows.
  excRun([&] {
    if (temp->Create(object_->Doc(), 0, record.Data(), record.Size()) != 0)
      list = temp->GetSpriteList(0, 0);
  });
  if (!list) return;
  const DdPoint offset{0, offsetY};
  // The database and the offset both follow the record's class, through previewRow.
  preview_->SetSprite(appDb(previewRow(record.ClassCode()).db), &offset, M_RSPR, *list);
}

void CObjDlgBase::fillOwners(wxBitmapComboBox* list, int side, int selected) {
  list->Clear();
  const CDescriptor* desc = object_->Doc() != nullptr ? object_->Doc()->Descriptor() : nullptr;
  for (int slot = 0; desc != nullptr && slot < DESC_PLAYER_SLOTS; ++slot) {
    const PlayerDesc* p = desc->GetPlayer(slot);
    if (p == nullptr || p->Slot() == PLR_NONE || p->Side() != side) continue;
    // Each entry's client data is the slot number itself, which chosenSlot casts back; skipped
    // slots make an entry's position differ from its slot.
    const int at = list->Append(PlayerText(slot, side), PlayerIcon(side, slot),
                                reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
    if (slot == selected) list->SetSelection(at);
  }
  list->Enable(list->GetCount() > 1);
}

int CObjDlgBase::chosenSlot(wxBitmapComboBox* list) {
  const int at = list != nullptr ? list->GetSelection() : wxNOT_FOUND;
  if (at == wxNOT_FOUND) return OBJ_PLAYER_NONE;
  return static_cast<int>(reinterpret_cast<intptr_t>(list->GetClientData(at)));
}

wxString CObjDlgBase::fieldText(ObjField field) const { return fromBytes(record_.GetText(field)); }

std::string CObjDlgBase::textToStore(ObjField field, const wxString& shown) const {
  // A stored text that is not UTF-8 keeps its bytes unless the user changed it.
  if (shown == fieldText(field)) return record_.GetText(field);
  // Cut where the field ends, never inside a character.
  std::string text = shown.utf8_string();
  size_t end = std::min<size_t>(text.size(), field.size - 1u);
  // Keeps at most field.size - 1 bytes and steps back off continuation bytes (10xxxxxx); e.g. with
  // size 14 and a two-byte character at bytes 12 and 13, the cut moves from 13 to 12.
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  text.resize(end);
  return text;
}

bool CObjDlgBase::readNumber(wxTextCtrl* edit, int low, int high, int* value) {
  long long v = 0;
  const wxString text = edit->GetValue().Strip(wxString::both);
  // Blanks at both ends are stripped; any other non-digit makes ToLongLong fail. Reading a long
  // long lets a value beyond int range meet the bounds check before the narrowing cast.
  const bool number = !text.empty() && text.ToLongLong(&v);
  if (number && v >= low && v <= high) {
    *value = static_cast<int>(v);
    return true;
  }
  // The message states the bounds and whether the text was a number at all.
  EditorUi().Message(CmdNumberMessage(low, high, number), Ui::Warning);
  edit->SetFocus();
  edit->SelectAll();
  return false;
}

// ---- CObjPropDlg ----

CObjPropDlg::CObjPropDlg(wxWindow* parent, CMapObj* object)
    : CObjDlgBase(parent, kObjDialog, object) {
  name_ = dynamic_cast<wxTextCtrl*>(FindWindow(kName));
  owners_ = dynamic_cast<wxBitmapComboBox*>(FindWindow(kOwners));
  colours_ = dynamic_cast<wxBitmapComboBox*>(FindWindow(kColours));
  // Without its controls or a record the dialog stays empty, and onOk then writes nothing.
  if (!name_ || !owners_ || !colours_ || record_.Empty()) return;
  const ObjFields f = objFields(record_.ClassCode());
  owner_ = record_.Player();
  side_ = ObjPlayerSide(object_->Doc(), owner_);
  colour_ = record_.Get(f.colour);
  if (title_ != nullptr)
    title_->SetLabel(fromBytes(BriefObjectName(static_cast<uint32_t>(record_.Get(f.type)),
                                               static_cast<uint8_t>(side_))));
  name_->SetMaxLength(kNameMax);
  name_->ChangeValue(fieldText(f.name));
  fillOwners(owners_, side_, owner_);
  // Colours are listed for every slot in slot order, so a colour's position equals its slot, which
  // followOwner relies on when it selects by slot.
  for (int i = 0; i < DESC_PLAYER_SLOTS; ++i) {
    colours_->Append(kvres::Format(kColourText, i), PlayerIcon(side_, i),
                     reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    if (i == colour_) colours_->SetSelection(i);
  }
  showPreview(previewRecord(), previewRow(record_.ClassCode()).offsetY);
  colours_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { onColour(); });
  owners_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { onOwner(); });
  Bind(wxEVT_BUTTON, &CObjPropDlg::onOk, this, wxID_OK);
}

ObjRecord CObjPropDlg::previewRecord() const {
  // The preview shows the colour chosen so far, while record_ keeps the opening values that
  // fieldText compares against.
  ObjRecord r = record_;
  r.Set(objFields(r.ClassCode()).colour, colour_);
  return r;
}

void CObjPropDlg::onColour() {
  const int at = colours_->GetSelection();
  if (at == wxNOT_FOUND) return;
  colour_ = static_cast<int>(reinterpret_cast<intptr_t>(colours_->GetClientData(at)));
  showPreview(previewRecord(), previewRow(record_.ClassCode()).offsetY);
}

void CObjPropDlg::onOwner() {
  followOwner(chosenSlot(owners_));
}

void CObjPropDlg::followOwner(int slot) {
  // An owner the list does not hold (a slot without a player) stays as it is.
  if (slot == OBJ_PLAYER_NONE || slot == owner_) return;
  // Objects are placed in their owner's colour: one that wore its owner's colour wears the new
  // owner's, as the player exchange does.
  if (colour_ == owner_ && slot < static_cast<int>(colours_->GetCount())) {
    // E.g. an owner 2 object in colour 2 moved to slot 5 takes colour 5; one in colour 3 keeps
    // colour 3.
    colour_ = slot;
    colours_->SetSelection(slot);
    showPreview(previewRecord(), previewRow(record_.ClassCode()).offsetY);
  }
  owner_ = slot;
}

void CObjPropDlg::onOk(wxCommandEvent&) {
  ObjRecord* r = object_->EditParams();
  if (r != nullptr && name_ != nullptr && owners_ != nullptr && colours_ != nullptr &&
      !record_.Empty()) {
    // The list offers only players of the object's side, so its type stays one of that side.
    followOwner(chosenSlot(owners_));
    const ObjFields f = objFields(r->ClassCode());
    r->SetPlayer(owner_);
    r->Set(f.colour, colour_);
    r->SetText(f.name, textToStore(f.name, name_->GetValue()));
  }
  // OK closes the dialog even when nothing could be written.
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

// ---- CFieldPropDlg ----

CFieldPropDlg::CFieldPropDlg(wxWindow* parent, CMapObj* object)
    : CObjDlgBase(parent, kFieldDialog, object) {
  amount_ = dynamic_cast<wxTextCtrl*>(FindWindow(kAmount));
  spin_ = dynamic_cast<wxSpinButton*>(FindWindow(kSpin));
  if (!amount_ || !spin_ || record_.Empty()) return;
  const int kind = record_.Get(OBJ_RES_KIND);
  // The kind's maximum bounds the spin range, the arrow steps and the check on OK.
  max_ = DefObjResourceAmount(kind, 2);
  const int amount = record_.Get(OBJ_RES_AMOUNT);
  amount_->ChangeValue(wxString::Format("%d", amount));
  if (title_ != nullptr) title_->SetLabel(resourceName(kind));
  spin_->SetRange(0, max_);
  // A stored amount outside the range is shown as it is in the edit; only the spin position is
  // clamped.
  spin_->SetValue(std::clamp(amount, 0, max_));
  // Each press of the arrows moves the amount by 100 within the range.
  auto step = [this](wxSpinEvent& e, int by) {
    // Veto stops the spin button's own change; the step starts from the edit's text instead, so
    // typed numbers and arrows stay in step. E.g. text 950 with a maximum of 1000 gives 1000 on
    // up, and text that is not a number counts as 0, so up gives 100.
    e.Veto();
    long long v = 0;
    if (!amount_->GetValue().ToLongLong(&v)) v = 0;
    const int next = static_cast<int>(std::clamp<long long>(v + by, 0, max_));
    spin_->SetValue(next);
    amount_->ChangeValue(wxString::Format("%d", next));
  };
  spin_->Bind(wxEVT_SPIN_UP, [step](wxSpinEvent& e) { step(e, kSpinStep); });
  spin_->Bind(wxEVT_SPIN_DOWN, [step](wxSpinEvent& e) { step(e, -kSpinStep); });
  showPreview(record_, previewRow(OBJ_CLASS_RESOURCE).offsetY);
  Bind(wxEVT_BUTTON, &CFieldPropDlg::onOk, this, wxID_OK);
}

// GCC 12 at -O2 warns wrongly (-Wdangling-pointer) that `amount` may dangle in here, whatever
// form the read takes; the number lives on the stack for the whole function.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
void CFieldPropDlg::onOk(wxCommandEvent&) {
  int amount = 0;
  // An amount outside 0..max_ keeps the dialog open with the edit focused.
  if (amount_ == nullptr || !readNumber(amount_, 0, max_, &amount)) return;
  if (ObjRecord* r = object_->EditParams()) r->Set(OBJ_RES_AMOUNT, amount);
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

// ---- CArtefactDlg ----

CArtefactDlg::CArtefactDlg(wxWindow* parent, CMapObj* object)
    : CObjDlgBase(parent,
                  object->ClassCode() == OBJ_CLASS_CONTAINER ? kContainerDialog : kArtefactDialog,
                  object),
      container_(object->ClassCode() == OBJ_CLASS_CONTAINER) {
  button_ = dynamic_cast<wxButton*>(FindWindow(kPicture));
  label_ = dynamic_cast<wxStaticText*>(FindWindow(kLabel));
  name_ = dynamic_cast<wxTextCtrl*>(FindWindow(kName));
  value_ = dynamic_cast<wxTextCtrl*>(FindWindow(kText));
  owners_ = dynamic_cast<wxBitmapComboBox*>(FindWindow(kOwners));
  Bind(wxEVT_BUTTON, &CArtefactDlg::onOk, this, wxID_OK);
  CEditorApp* app = EditorApp();
  // Containers read their pictures from the editor cache and artefacts from the control cache,
  // each from its own table.
  RdbCache* cache = app == nullptr ? nullptr
                    : container_   ? app->CacheEditor()
                                   : app->CacheControlG();
  const char* tableName = container_ ? "CONTAINER_ART" : "ARTEFACT";
  excRun([&] {
    table_ = static_cast<const RdbImt*>(rdbCacheGet(cache, M_IMT, tableName, -1, 0, 1));
  });
  // Without its pictures the dialog would write empty controls over the record: it offers
  // nothing to write.
  if (table_ == nullptr || !button_ || !label_ || !name_ || !value_ || record_.Empty()) {
    // Clearing table_ makes TableLoaded false and turns Choose, onButton and onOk into no-ops.
    table_ = nullptr;
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->Disable();
    return;
  }
  name_->SetMaxLength(kNameMax);
  if (container_) {
    name_->ChangeValue(fieldText(OBJ_CONT_NAME));
    choice_ = record_.Get(OBJ_CONT_CONTENT);
    value_->ChangeValue(wxString::Format("%d", record_.Get(OBJ_CONT_AMOUNT)));
    // The container's type field serves as the side for the owner list.
    if (owners_ != nullptr) fillOwners(owners_, record_.Get(OBJ_CONT_TYPE), record_.Player());
  } else {
    name_->ChangeValue(fieldText(OBJ_ART_NAME));
    choice_ = record_.Get(OBJ_ART_NUMBER);
    // A multi-line edit takes no length limit of its own.
    value_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
      // The limit counts characters; longer text is cut back and the caret moved to the end.
      if (value_->GetValue().length() <= kArtefactTextMax) return;
      value_->ChangeValue(value_->GetValue().Left(kArtefactTextMax));
      value_->SetInsertionPointEnd();
    });
    // ChangeValue sends no text event, so a stored text longer than the limit is shown whole, and
    // textToStore keeps it as long as it is unchanged.
    value_->ChangeValue(fieldText(OBJ_ART_TEXT));
  }
  if (title_ != nullptr) title_->SetLabel(wxString());
  refreshButton();
  showPreview(record_, previewRow(record_.ClassCode()).offsetY);
  button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onButton(); });
  // Commands 2000 to 2021 cover both menus: offsets 0 to 2 for contents, 1 to 20 for artefacts.
  Bind(
      wxEVT_MENU, [this](wxCommandEvent& e) { Choose(e.GetId()); }, kFirstCommand,
      kFirstCommand + 21);
}

wxString CArtefactDlg::Label() const { return label_ != nullptr ? label_->GetLabel() : wxString(); }

wxBitmap CArtefactDlg::tablePicture(int index) const {
  // Sprite items are drawn with the application palette and bitmap items through dibPicture;
  // another item type, or an index the table lacks, gives an invalid bitmap.
  const void* item = table_ != nullptr ? rdbImtItem(table_, index) : nullptr;
  if (item == nullptr) return wxBitmap();
  CEditorApp* app = EditorApp();
  if (table_->itemType == M_SPR && app != nullptr)
    return SpriteToBitmap(app->PalApp(), static_cast<const RleSprite*>(item));
  if (table_->itemType == M_BMP) return dibPicture(static_cast<const Dib*>(item));
  return wxBitmap();
}

wxString CArtefactDlg::choiceText(int value) const {
  if (!container_) return nameText(GetArtifactNameId(value));
  return value == 0 ? kvres::Text(kNoContentText) : resourceName(value);
}

void CArtefactDlg::refreshButton() {
  if (container_) {
    const auto* at = std::find(std::begin(kContents), std::end(kContents), choice_);
    // The picture is the position of choice_ in kContents, 0 for a kind not listed; e.g. choice
    // 221 gives picture 2, and the label follows that position.
    picture_ = at != std::end(kContents) ? static_cast<int>(at - std::begin(kContents)) : 0;
    label_->SetLabel(choiceText(kContents[picture_]));
    long long amount = 0;
    if (!value_->GetValue().ToLongLong(&amount)) amount = 0;
    if (choice_ != 0) {
      // Content with an amount of 0 is raised to the minimum of 10 so that the range check on OK
      // can pass; no content forces 0 and disables the edit, and OK then writes 0.
      if (amount == 0) value_->ChangeValue(wxString::Format("%d", kContainerMinimum));
      value_->Enable();
    } else {
      value_->ChangeValue("0");
      value_->Disable();
    }
  } else {
    // Artefact numbers start at 1 and pictures at 0, so artefact 5 shows picture 4.
    picture_ = choice_ - 1;
    label_->SetLabel(choiceText(choice_));
  }
  const wxBitmap picture = tablePicture(picture_);
  button_->SetBitmap(picture.IsOk() ? picture : wxBitmap(1, 1));
  // The label's text, and so its width, may have changed.
  Layout();
}

void CArtefactDlg::Choose(int command) {
  if (table_ == nullptr) return;
  const int i = command - kFirstCommand;
  if (container_) {
    // Offsets outside the class's range are ignored: 0 to 2 for contents, 1 to 20 for artefacts.
    if (i < 0 || i >= static_cast<int>(std::size(kContents))) return;
    choice_ = kContents[i];
  } else {
    if (i < 1 || i > kArtefacts) return;
    choice_ = i;
  }
  refreshButton();
}

void CArtefactDlg::onButton() {
  if (table_ == nullptr) return;
  CImageMenu menu;
  menu.CreateImageList(32, 32);
  if (container_) {
    for (int i = 0; i < static_cast<int>(std::size(kContents)); ++i) {
      const wxBitmap picture = tablePicture(i);
      // Each item's id is kFirstCommand plus the offset that Choose expects, so the menu event
      // handler bound in the constructor applies the pick.
      menu.AddItem(choiceText(kContents[i]), kFirstCommand + i, &picture, *wxWHITE);
    }
  } else {
    for (int i = 1; i <= kArtefacts; ++i) {
      const wxBitmap picture = tablePicture(i - 1);
      menu.AddItem(choiceText(i), kFirstCommand + i, &picture, *wxWHITE);
    }
  }
  const wxRect r = button_->GetRect();
  // The menu opens below the button's bottom-left corner.
  PopupMenu(&menu, r.GetLeft(), r.GetBottom());
}

void CArtefactDlg::onOk(wxCommandEvent&) {
  // Nothing was loaded into the controls: the record stays as it was.
  ObjRecord* r = object_->EditParams();
  if (table_ == nullptr || r == nullptr) return;
  if (container_) {
    int amount = 0;
    // The amount is checked only when there is content, from 10 up to that kind's maximum;
    // otherwise 0 is written.
    if (choice_ != 0 &&
        !readNumber(value_, kContainerMinimum, DefObjResourceAmount(choice_, 0), &amount))
      return;
    r->SetText(OBJ_CONT_NAME, textToStore(OBJ_CONT_NAME, name_->GetValue()));
    r->Set(OBJ_CONT_CONTENT, choice_);
    r->Set(OBJ_CONT_AMOUNT, amount);
    // With no owner chosen, or no owner list, chosenSlot gives OBJ_PLAYER_NONE, and that is
    // written.
    r->SetPlayer(chosenSlot(owners_));
  } else {
    r->SetText(OBJ_ART_NAME, textToStore(OBJ_ART_NAME, name_->GetValue()));
    r->Set(OBJ_ART_NUMBER, choice_);
    r->SetText(OBJ_ART_TEXT, textToStore(OBJ_ART_TEXT, value_->GetValue()));
  }
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

// ---- CSprPreviewDlg ----

CSprPreviewDlg::CSprPreviewDlg(wxWindow* parent, const std::string& sprite, cRdb32* db) {
  kvres::LoadDialog(this, parent, kSprPreviewDialog);
  preview_ = makePreview(this);
  if (preview_ == nullptr || db == nullptr) return;
  ObjSpriteList list{};
  // Only the first entry of the sprite list gets a name; the others stay empty.
  list[0].name = sprite;
  const DdPoint origin{0, 0};
  preview_->SetSprite(db, &origin, M_QSPR, list);
}
