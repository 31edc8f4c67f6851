/*
 * Edits a mission's player placement as a table in a CViewField, working through a CPlacementModel
 * built from the target descriptor; model_.Ok receives the target and doc_ when OK is pressed. The
 * constructor loads the template, caches the start pictures, adds the field with its five fixed
 * columns, then calls buildRows. buildRows calls buildModeColumns, which calls refresh. Clicks and
 * popup choices in the field arrive as KV_FIELDPOS and KV_FIELDSEL events; each goes to the model
 * and ends in refresh. A new choice in the mode box rebuilds only the columns from COL_RELATES on.
 */
#include "kvedit/dlg_placement.h"

#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <cstdio>
#include <cstdlib>

#include "kvedit/app.h"
#include "kvedit/controls.h"
#include "kvedit/fieldwnd.h"
#include "kvedit/images.h"
#include "kvedit/resources.h"

namespace {

// Resource ids of the template, bitmaps and texts. The three side names lie at kSideNames to
// kSideNames + 2, so side s takes kSideNames + s - 1.
constexpr int kDialog = 26015;
constexpr int kRelatedBitmap = 26040, kRelatesBitmap = 26041, kMarkBitmap = 26042;
constexpr int kPictureFrame = 26043;
constexpr int kSlotText = 28231, kSideNames = 28352, kHuman = 28381, kComputer = 28382;
constexpr int kTeamText = 28384;
constexpr int kHeadSelect = 28383, kHeadStart = 28375, kHeadSide = 28380, kHeadKind = 28376,
              kHeadRelations = 28378;
constexpr long kButtonStyle = 11, kPictureStyle = 0x20E, kCentred = 1;
constexpr int kTeamDrawStyle = 7;
// The table's widths are laid out on a grid 360 units wide.
constexpr int kGridUnits = 360;

// The start picture of a side's slot: the sprite "PLACE_0<side>0<slot>" of the Editor database
// centred on the picture frame, index 255 see-through. The see-through pixels are told by their
// index, not by a colour: every other index shows whatever its colour, the eight player colours
// (magenta among them) included. Invalid when the sprite is missing.
wxBitmap LoadStartPicture(int side, int slot) {
  CEditorApp* app = EditorApp();
  if (app == nullptr || app->DbEditor() == nullptr) return wxBitmap();
  char name[32];
  // Side 2 and slot 5 give PLACE_02005: a zero, the side, a zero and the slot in two digits.
  std::snprintf(name, sizeof name, "%s%d%d%d%02d", "PLACE_", 0, side, 0, slot);
  DibPtr dib = LoadSpriteDib(name, app->DbEditor(), app->DbEditor());
  wxBitmap frame = kvres::Bitmap(kPictureFrame);
  if (!dib || !frame.IsOk()) return wxBitmap();
  // The height is taken as its absolute value, so a negative stored height gives the same size. An
  // empty sprite or one over 4096 pixels gives no picture.
  const int w = dibWidth(dib.get()), h = std::abs(dibHeight(dib.get()));
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return wxBitmap();
  wxImage picture = frame.ConvertToImage();
  // The sprite is centred, so a 40-pixel sprite on a 64-pixel frame starts at 12. A sprite larger
  // than the frame gets a negative offset, and its edges are clipped below.
  const int left = (picture.GetWidth() - w) / 2, top = (picture.GetHeight() - h) / 2;
  const unsigned char* colours = dibColors(dib.get());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int i = *dibPixelPtr(dib.get(), nullptr, x, y);
      const int px = left + x, py = top + y;
      if (i == 255 || px < 0 || py < 0 || px >= picture.GetWidth() || py >= picture.GetHeight())
        continue;
      // A palette entry is four bytes with blue first, so red is read at 4 * i + 2.
      picture.SetRGB(px, py, colours[4 * i + 2], colours[4 * i + 1], colours[4 * i]);
    }
  }
  return wxBitmap(picture);
}

}  // namespace

CPlacementDlg::CPlacementDlg(wxWindow* parent, CDescriptor* target, IPlayerExchange* doc)
    : target_(target), doc_(doc), model_(*target) {
  kvres::LoadDialog(this, parent, kDialog);
  mode_ = dynamic_cast<wxChoice*>(FindWindow(kModeBox));
  // Without the mode choice or a sizer, the dialog stays as its template loaded it, with no table
  // and no handlers bound.
  if (mode_ == nullptr || GetSizer() == nullptr) return;
  mode_->SetSelection(model_.Mode());
  // Pictures are stored side-major at (side - 1) * DESC_PLAYER_SLOTS + slot, the same index
  // startPicture reads. With eight slots, side 3 slot 2 lands at 18.
  for (int side = 1; side <= 3; ++side)
    for (int slot = 0; slot < DESC_PLAYER_SLOTS; ++slot)
      pictures_[static_cast<size_t>((side - 1) * DESC_PLAYER_SLOTS + slot)] =
          LoadStartPicture(side, slot);

  // The size is given in dialog units, so it follows the dialog font. px() later scales by this
  // field's client width.
  const wxSize size = ConvertDialogToPixels(wxSize(367, 165));
  field_ = new CViewField(this, kField, wxDefaultPosition, size);
  field_->SetMinSize(size);
  GetSizer()->Insert(1, field_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
  // Gives the side of a row's player, or 1 when the row has no slot or the slot has no player.
  field_->rowSide = [this](int row) {
    const int slot = model_.RowSlot(row);
    const PlayerDesc* p = slot < 0 ? nullptr : model_.Copy().GetPlayer(slot);
    return p != nullptr ? static_cast<int>(p->Side()) : 1;
  };

  // Header widths are grid units turned into pixels; px(30) on a 720-pixel-wide field gives 60.
  field_->AddHeaderItem(0, px(30), kvres::Text(kHeadSelect));
  field_->AddHeaderItem(1, px(81), kvres::Text(kHeadStart));
  field_->AddHeaderItem(2, px(95), kvres::Text(kHeadSide));
  field_->AddHeaderItem(3, px(100), kvres::Text(kHeadKind));
  field_->AddHeaderItem(4, px(50), kvres::Text(kHeadRelations));
  FieldExtra slots;
  slots.drawStyle = kButtonStyle;
  // Slot popup: slot i takes menu id i + 1, and shows its start picture for the given side when
  // one loaded.
  slots.fill = [this](wxMenu& menu, int side) {
    for (int i = 0; i < DESC_PLAYER_SLOTS; ++i) {
      auto* item = new wxMenuItem(&menu, i + 1, slotText(i));
      if (startPicture(side, i).IsOk()) item->SetBitmap(startPicture(side, i));
      AppendWithPicture(menu, item);
    }
  };
  FieldExtra kinds;
  kinds.drawStyle = kButtonStyle;
  kinds.fill = [](wxMenu& menu, int) {
    menu.Append(CPlacementModel::KIND_HUMAN_ID, kvres::Text(kHuman));
    menu.Append(CPlacementModel::KIND_COMPUTER_ID, kvres::Text(kComputer));
  };
  FieldExtra mark;
  mark.drawStyle = kButtonStyle;
  // The fixed columns in order: selection marker, start picture, slot popup, side name and kind
  // popup. refresh fills them by these indexes.
  field_->AddColumn(px(30), FIELD_BITMAP, kButtonStyle, 0, &mark);
  field_->AddColumn(px(13), FIELD_STATIC, kPictureStyle, 1);
  field_->AddColumn(px(68), FIELD_POPUP, kButtonStyle, 0, &slots);
  field_->AddColumn(px(95), FIELD_STATIC, kCentred, 0);
  field_->AddColumn(px(100), FIELD_POPUP, kButtonStyle, 0, &kinds);
  buildRows();

  Bind(KV_FIELDPOS, &CPlacementDlg::onPos, this);
  Bind(KV_FIELDSEL, &CPlacementDlg::onSel, this);
  mode_->Bind(wxEVT_CHOICE, &CPlacementDlg::onMode, this);
  Bind(wxEVT_BUTTON, &CPlacementDlg::onOk, this, wxID_OK);
  Fit();
  Centre();
}

// Integer scaling with truncation: width * client width / 360. On a 500-pixel field, px(13) is 18.
int CPlacementDlg::px(int width) const {
  return width * field_->GetClientSize().x / kGridUnits;
}

// An out-of-range side or slot gets a static empty bitmap, so the returned reference stays valid.
const wxBitmap& CPlacementDlg::startPicture(int side, int slot) const {
  static const wxBitmap none;
  if (side < 1 || side > 3 || slot < 0 || slot >= DESC_PLAYER_SLOTS) return none;
  return pictures_[static_cast<size_t>((side - 1) * DESC_PLAYER_SLOTS + slot)];
}

wxString CPlacementDlg::slotText(int slot) const {
  return kvres::Text(kSlotText) + wxString::Format("%u", static_cast<unsigned>(slot));
}

// One cell per column for each used slot; the contents come from refresh().
void CPlacementDlg::buildRows() {
  // Only columns 0 to COL_KIND are cleared and refilled here. The mode columns get their cells in
  // buildModeColumns.
  for (int c = 0; c <= CPlacementModel::COL_KIND; ++c) field_->ClearColumn(c);
  for (int r = 0; r < model_.Rows(); ++r)
    for (int c = 0; c <= CPlacementModel::COL_KIND; ++c) field_->AddCell(c, wxString());
  buildModeColumns();
}

void CPlacementDlg::buildModeColumns() {
  // Removes every column from COL_RELATES on, so a mode switch never stacks the old mode's columns
  // next to the new ones.
  while (field_->Columns() > CPlacementModel::COL_RELATES)
    field_->RemoveColumn(field_->Columns() - 1);
  FieldExtra extra;
  extra.drawStyle = kButtonStyle;
  // Teams mode gets one 50-unit column with the team drawing style. The relations mode gets two
  // 25-unit columns, which refresh fills as COL_RELATES and COL_RELATED.
  if (model_.Mode() == CPlacementModel::MODE_TEAMS) {
    extra.drawStyle = kTeamDrawStyle;
    field_->AddColumn(px(50), FIELD_BITMAP, kButtonStyle, 0, &extra);
  } else {
    field_->AddColumn(px(25), FIELD_BITMAP, kButtonStyle, 0, &extra);
    field_->AddColumn(px(25), FIELD_BITMAP, kButtonStyle, 0, &extra);
  }
  for (int c = CPlacementModel::COL_RELATES; c < field_->Columns(); ++c)
    for (int r = 0; r < model_.Rows(); ++r) field_->AddCell(c, wxString());
  refresh();
}

// Every cell from the copy: the marker, the start picture, slot, side and kind, and the mode
// columns for the selected row.
void CPlacementDlg::refresh() {
  const bool teams = model_.Mode() == CPlacementModel::MODE_TEAMS;
  for (int r = 0; r < model_.Rows(); ++r) {
    const PlayerDesc* p = model_.Copy().GetPlayer(model_.RowSlot(r));
    if (p == nullptr) continue;
    const int side = p->Side(), slot = model_.RowSlot(r);
    const bool selected = r == model_.Selected();
    // Only the selected row shows the marker; every other row gets an empty bitmap.
    field_->SetCellPicture(0, r, selected ? kvres::Bitmap(kMarkBitmap) : wxBitmap());
    field_->SetCellPicture(1, r, startPicture(side, slot));
    field_->SetCellText(CPlacementModel::COL_SLOT, r, slotText(slot));
    field_->SetCellText(3, r, side >= 1 && side <= 3 ? kvres::Text(kSideNames + side - 1)
                                                     : wxString());
    // Kind 0 shows as human; any other kind shows as computer.
    field_->SetCellText(CPlacementModel::COL_KIND, r,
                        kvres::Text(p->Kind() == 0 ? kHuman : kComputer));
    // In teams mode, COL_RELATES carries the team text and the row's letter, and the relation
    // marks are skipped.
    if (teams) {
      field_->SetCellText(CPlacementModel::COL_RELATES, r,
                          kvres::Text(kTeamText) + " " + wxString(model_.TeamLetter(r)));
      continue;
    }
    // Each relation column shows its bitmap where the model marks the row. Both cells are disabled
    // on the selected row.
    for (const int c : {int{CPlacementModel::COL_RELATES}, int{CPlacementModel::COL_RELATED}}) {
      const int bitmap = c == CPlacementModel::COL_RELATES ? kRelatesBitmap : kRelatedBitmap;
      field_->SetCellPicture(c, r, model_.RelationMark(c, r) ? kvres::Bitmap(bitmap) : wxBitmap());
      if (wxWindow* cell = field_->GetCell(c, r)) {
        cell->Enable(!selected);
        cell->Refresh();
      }
    }
  }
  field_->GridArea()->Refresh();
}

void CPlacementDlg::onPos(wxCommandEvent& event) {
  // The event's int packs two values, the low 16 bits and the bits above them: 0x00030002 gives 2
  // and 3.
  model_.Click(event.GetInt() & 0xFFFF, event.GetInt() >> 16);
  refresh();
}

void CPlacementDlg::onSel(wxCommandEvent& event) {
  model_.Choose(event.GetInt() & 0xFFFF, event.GetInt() >> 16, event.GetId());
  refresh();
}

void CPlacementDlg::onMode(wxCommandEvent&) {
  // The selection is saved before SetMode and restored after the columns are rebuilt, so the
  // marker stays on the same row.
  const int selected = model_.Selected();
  model_.SetMode(mode_->GetSelection() == 1 ? CPlacementModel::MODE_TEAMS
                                            : CPlacementModel::MODE_RELATIONS);
  buildModeColumns();
  model_.SelectRow(selected);
  refresh();
}

// Ends the dialog with wxID_OK, then hands the target and doc_ to model_.Ok.
void CPlacementDlg::onOk(wxCommandEvent&) {
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
  model_.Ok(*target_, doc_);
}
