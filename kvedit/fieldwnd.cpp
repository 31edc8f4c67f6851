/*
 * Implements the cell table: a panel with a drawn header strip above a child area, where each cell
 * is a real child control placed by its column's offset and its row index. Columns are added first
 * and cells are appended per column, so row r of column c sits at x = sum of the earlier widths, y
 * = r * rowHeight_. Cell clicks pass through onCellCommand, which either forwards them to the
 * parent as KV_FIELDPOS or, for popup columns, refills and shows the column's menu. The menu's
 * choice comes back through onMenu and is forwarded as KV_FIELDSEL.
 */
#include "kvedit/fieldwnd.h"

#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "kvedit/guard.h"
#include "kvedit/resources.h"

wxDEFINE_EVENT(KV_FIELDPOS, wxCommandEvent);
wxDEFINE_EVENT(KV_FIELDSEL, wxCommandEvent);

namespace {

// Push, bitmap and popup cells draw themselves, so that they keep their picture and text at the
// height of a table row (the toolkit's buttons do not shrink that far).
class FieldButton : public wxControl {
 public:
  // A left press alone fires wxEVT_BUTTON, so a click counts on mouse-down, with no release
  // needed; a disabled button swallows the press. Being a command event, it propagates up to the
  // CViewField's handler.
  FieldButton(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos,
              const wxSize& size)
      : wxControl(parent, id, pos, size, wxBORDER_NONE) {
    SetLabel(text);
    // Paint background style lets the buffered paint DC draw the whole face without a system erase
    // first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &FieldButton::onPaint, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
      if (!IsEnabled()) return;
      wxCommandEvent click(wxEVT_BUTTON, GetId());
      click.SetEventObject(this);
      ProcessWindowEvent(click);
    });
  }
  void SetPicture(const wxBitmap& picture) {
    picture_ = picture;
    Refresh();
  }
  const wxBitmap& Picture() const { return picture_; }
  // The best size is the size given at creation, so sizers never grow the cell beyond its row.
  wxSize DoGetBestSize() const override { return GetSize(); }

 private:
  void onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxRect r(GetClientSize());
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    const int state = IsEnabled() ? 0 : static_cast<int>(wxCONTROL_DISABLED);
    wxRendererNative::Get().DrawPushButton(this, dc, r, state);
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(IsEnabled() ? wxSYS_COLOUR_BTNTEXT
                                                                 : wxSYS_COLOUR_GRAYTEXT));
    const wxString text = GetLabel();
    // Picture and text are centred as one block with a 4-pixel gap: a 40-pixel cell with a
    // 16-pixel picture and 8-pixel text starts at x = (40-16-4-8)/2 = 6; when the block is wider
    // than the cell, x stays at 2.
    const int pw = picture_.IsOk() ? picture_.GetWidth() : 0;
    const int tw = text.empty() ? 0 : dc.GetTextExtent(text).x;
    const int gap = pw > 0 && tw > 0 ? 4 : 0;
    int x = std::max(2, (r.width - pw - gap - tw) / 2);
    if (pw > 0) {
      const wxBitmap shown = IsEnabled() ? picture_ : picture_.ConvertToDisabled();
      dc.DrawBitmap(shown, x, (r.height - picture_.GetHeight()) / 2, true);
      x += pw + gap;
    }
    if (tw > 0) dc.DrawText(text, x, (r.height - dc.GetTextExtent(text).y) / 2);
  }

  wxBitmap picture_;
};

}  // namespace

// Draws each header item as a native header button, left to right, at the widths given to
// AddHeaderItem; those widths are kept apart from the column widths.
class CViewField::Header : public wxWindow {
 public:
  explicit Header(CViewField* owner) : wxWindow(owner, wxID_ANY), owner_(owner) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC dc(this);
      dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
      dc.Clear();
      dc.SetFont(GetFont());
      int x = 0;
      for (const HeaderItem& item : owner_->headerItems_) {
        const wxRect r(x, 0, item.width, GetClientSize().y);
        wxRendererNative::Get().DrawHeaderButton(this, dc, r);
        dc.DrawLabel(item.text, r, wxALIGN_CENTRE);
        x += item.width;
      }
    });
  }

 private:
  CViewField* owner_;
};

CViewField::CViewField(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxBORDER_SUNKEN | wxCLIP_CHILDREN | wxTAB_TRAVERSAL,
              "CVIEWFIELD"),
      gridColour_(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)) {
  SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  // While the constructor runs, grid still holds its default true, so the row gets one extra pixel
  // for its line; later changes to grid affect cell sizes and drawing but not this height.
  rowHeight_ = parent->ConvertDialogToPixels(wxSize(0, 12)).y + (grid ? 1 : 0);
  header_ = new Header(this);
  header_->SetFont(GetFont());
  area_ = new wxWindow(this, wxID_ANY);
  area_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The area paints only its background and the grid lines; the cells are child controls that
  // paint themselves on top.
  area_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(area_);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    DrawGrid(dc);
  });
  // Header and area follow the panel's size; Skip lets the panel's default size handling run as
  // well.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    layoutHeader();
    e.Skip();
  });
  Bind(wxEVT_BUTTON, &CViewField::onCellCommand, this);
  Bind(wxEVT_MENU, &CViewField::onMenu, this);
  layoutHeader();
}

CViewField::~CViewField() { RemoveAll(); }

void CViewField::layoutHeader() {
  const wxSize client = GetClientSize();
  // The header is one text line plus 8 pixels high; the area takes the rest, kept at least 1 pixel
  // so a collapsed panel never gives a child zero or negative height.
  const int h = std::max(GetCharHeight() + 8, 1);
  header_->SetSize(0, 0, client.x, h);
  area_->SetSize(0, h, client.x, std::max(client.y - h, 1));
  header_->Refresh();
}

void CViewField::AddHeaderItem(int position, int width, const wxString& text) {
  // The position is clamped into 0..size: a negative position inserts at the front, one past the
  // end appends.
  const size_t at = std::min(static_cast<size_t>(std::max(position, 0)), headerItems_.size());
  headerItems_.insert(headerItems_.begin() + static_cast<long>(at), {width, text});
  header_->Refresh();
}

int CViewField::AddColumn(int width, int type, long style, int flag, const FieldExtra* extra) {
  FieldColumn column;
  column.type = type;
  column.style = style;
  column.flag = flag;
  column.width = width;
  // Extra data is copied only for bitmap and popup columns; each popup column owns its own menu,
  // which is emptied and refilled every time it opens.
  if (extra != nullptr && (type == FIELD_BITMAP || type == FIELD_POPUP)) column.extra = *extra;
  if (type == FIELD_POPUP) column.menu = std::make_unique<wxMenu>();
  columns_.push_back(std::move(column));
  return Columns() - 1;
}

int CViewField::ColumnX(int column) const {
  int x = 0;
  // Sums the widths of the columns before `column`; asking for one past the last column gives the
  // total width, e.g. widths 40 and 60 with column 2 give 100, which DrawGrid uses.
  for (int c = 0; c < column && c < Columns(); ++c) x += columns_[static_cast<size_t>(c)].width;
  return x;
}

int CViewField::Rows(int column) const {
  if (column < 0 || column >= Columns()) return 0;
  return static_cast<int>(columns_[static_cast<size_t>(column)].cells.size());
}

wxWindow* CViewField::AddCell(int column, const wxString& text, const wxBitmap& picture) {
  if (column < 0 || column >= Columns()) return nullptr;
  FieldColumn& col = columns_[static_cast<size_t>(column)];
  // A new cell goes below the column's existing cells; with grid on it is one pixel narrower and
  // shorter, leaving room for the lines on its right and bottom.
  const wxPoint pos(ColumnX(column), static_cast<int>(col.cells.size()) * rowHeight_);
  const wxSize size(col.width - (grid ? 1 : 0), rowHeight_ - (grid ? 1 : 0));
  // Ids count up from kFirstId and are not reused, even after cells are cleared.
  const int id = ++nextId_;
  wxWindow* control = nullptr;
  switch (col.type) {
    case FIELD_STATIC:
      // FIELD_IMAGE is a mask of several bits, and only a style with all of them set shows a
      // picture.
      if ((col.style & FIELD_IMAGE) == FIELD_IMAGE) {
        control = new wxStaticBitmap(area_, id, picture, pos, size, wxALIGN_CENTRE);
      } else {
        // The lowest style bit centres the text horizontally.
        const long align = (col.style & 1) != 0 ? wxALIGN_CENTRE_HORIZONTAL : wxALIGN_LEFT;
        // A label is as high as its text, so it is centred in the row by hand.
        const int h = std::min(size.y, GetCharHeight() + 2);
        // For example, a 25-pixel row with a 15-pixel label places the label 5 pixels below the
        // row's top.
        control = new wxStaticText(area_, id, text, wxPoint(pos.x, pos.y + (size.y - h) / 2),
                                   wxSize(size.x, h), align | wxST_NO_AUTORESIZE);
      }
      break;
    case FIELD_EDIT:
      control = new wxTextCtrl(area_, id, text, pos, size);
      break;
    case FIELD_COMBO:
      control = new wxComboBox(area_, id, text, pos, size, 0, nullptr, wxCB_DROPDOWN);
      break;
    // Button, bitmap and popup columns, and any other type value, get a self-drawn button; a
    // bitmap column's picture comes from its extra.bitmap, and 0 leaves it without one.
    default: {
      auto* button = new FieldButton(area_, id, text, pos, size);
      if (col.type == FIELD_BITMAP && col.extra.bitmap != 0)
        button->SetPicture(kvres::Bitmap(col.extra.bitmap));
      control = button;
      break;
    }
  }
  control->SetFont(GetFont());
  // The text is kept beside the control so the table keeps the value it was given.
  col.cells.push_back({text, control});
  area_->Refresh();
  return control;
}

wxWindow* CViewField::GetCell(int column, int row) const {
  // Rows() gives 0 for a bad column, so an out-of-range column or row both give null.
  if (row < 0 || row >= Rows(column)) return nullptr;
  return columns_[static_cast<size_t>(column)].cells[static_cast<size_t>(row)].control;
}

void CViewField::SetCellText(int column, int row, const wxString& text) {
  wxWindow* control = GetCell(column, row);
  if (control == nullptr) return;
  columns_[static_cast<size_t>(column)].cells[static_cast<size_t>(row)].text = text;
  control->SetLabel(text);
  control->Refresh();
}

void CViewField::SetCellPicture(int column, int row, const wxBitmap& picture) {
  wxWindow* control = GetCell(column, row);
  // Only self-drawn buttons and static bitmaps take a picture; other cells and missing cells
  // ignore the call.
  if (auto* button = dynamic_cast<FieldButton*>(control)) button->SetPicture(picture);
  else if (auto* still = dynamic_cast<wxStaticBitmap*>(control)) still->SetBitmap(picture);
}

bool CViewField::CellHasPicture(int column, int row) const {
  wxWindow* control = GetCell(column, row);
  if (auto* button = dynamic_cast<FieldButton*>(control)) return button->Picture().IsOk();
  if (auto* still = dynamic_cast<wxStaticBitmap*>(control)) return still->GetBitmap().IsOk();
  return false;
}

void CViewField::ClearColumn(int column) {
  if (column < 0 || column >= Columns()) return;
  // Every control is destroyed before the list is cleared, so no pointer to a destroyed control
  // stays in the column.
  for (FieldCell& cell : columns_[static_cast<size_t>(column)].cells) cell.control->Destroy();
  columns_[static_cast<size_t>(column)].cells.clear();
  area_->Refresh();
}

void CViewField::RemoveColumn(int column) {
  if (column < 0 || column >= Columns()) return;
  ClearColumn(column);
  // Indices of the later columns drop by one.
  columns_.erase(columns_.begin() + column);
}

void CViewField::ClearAll() {
  for (int c = 0; c < Columns(); ++c) ClearColumn(c);
}

void CViewField::RemoveAll() {
  while (Columns() > 0) RemoveColumn(Columns() - 1);
}

void CViewField::DrawGrid(wxDC& dc) const {
  if (!grid || columns_.empty()) return;
  dc.SetPen(wxPen(gridColour_, 1, wxPENSTYLE_SOLID));
  // The row count comes from the first column only; each line is drawn one pixel left of or above
  // the boundary, in the gap AddCell leaves, and vertical lines end at that column's last row.
  const int rows = Rows(0);
  const int total = ColumnX(Columns());
  int x = 0;
  for (const FieldColumn& col : columns_) {
    x += col.width;
    dc.DrawLine(x - 1, 0, x - 1, rows * rowHeight_);
  }
  for (int k = 1; k <= rows; ++k) dc.DrawLine(0, k * rowHeight_ - 1, total, k * rowHeight_ - 1);
}

void CViewField::onCellCommand(wxCommandEvent& event) {
  // A linear search over all cells finds the clicked control; commands that come from no cell are
  // skipped on.
  auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
  for (int c = 0; c < Columns(); ++c) {
    FieldColumn& col = columns_[static_cast<size_t>(c)];
    for (int r = 0; r < Rows(c); ++r) {
      if (col.cells[static_cast<size_t>(r)].control != control) continue;
      // A disabled cell takes no clicks, however the command reached it.
      if (!control->IsEnabled()) return;
      if (col.type != FIELD_POPUP) return notify(KV_FIELDPOS, control->GetId(), r, c);
      // The row and column are remembered so the menu's later command can be reported against
      // them.
      popupColumn_ = c;
      popupRow_ = r;
      // Without rowSide, every row fills its popup for side 1.
      const int side = rowSide ? rowSide(r) : 1;
      // The menu is emptied on every open, so the fill callback builds it fresh for this row's
      // side.
      while (col.menu->GetMenuItemCount() > 0)
        col.menu->Destroy(col.menu->FindItemByPosition(0));
      if (col.extra.fill) RunGuarded([&] { col.extra.fill(*col.menu, side); });
      // With popupHook set, the filled menu is handed over instead of shown, so no modal popup
      // runs.
      if (popupHook) {
        popupHook(*col.menu);
      } else {
        const wxRect at = control->GetRect();
        // The control's bottom-left is in area coordinates; adding the area's offset under the
        // header converts it to panel coordinates, so the menu opens just below the cell.
        PopupMenu(col.menu.get(), area_->GetPosition() + at.GetBottomLeft());
      }
      return;
    }
  }
  event.Skip();
}

void CViewField::onMenu(wxCommandEvent& event) {
  // Menu commands are reported only after a popup has opened at least once; before that they pass
  // on.
  if (popupColumn_ < 0) return event.Skip();
  notify(KV_FIELDSEL, event.GetId(), popupRow_, popupColumn_);
}

void CViewField::notify(const wxEventType& type, int id, int row, int column) {
  wxCommandEvent event(type, id);
  event.SetEventObject(this);
  // Row and column are packed as row * 65536 + column: row 3, column 2 gives 196610, which the
  // parent splits again with / 65536 and % 65536.
  event.SetInt(row * 65536 + column);
  // An error raised by the parent's handler ends there; the table goes on.
  RunGuarded([&] { GetParent()->GetEventHandler()->ProcessEvent(event); });
}
