// A grid of child controls in typed columns under a header, with drawn grid lines. The parent
// fills it column by column and cell by cell; clicks on cells arrive at the parent as KV_FIELDPOS,
// choices from a column's popup menu as KV_FIELDSEL (event id: the control or command id; int:
// row * 65536 + column).
#pragma once

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

wxDECLARE_EVENT(KV_FIELDPOS, wxCommandEvent);
wxDECLARE_EVENT(KV_FIELDSEL, wxCommandEvent);

enum FieldType : int {
  FIELD_STATIC = 1,  // a text, or a picture with FIELD_IMAGE in its style
  FIELD_EDIT = 2,
  FIELD_COMBO = 3,
  FIELD_BUTTON = 4,
  FIELD_BITMAP = 5,  // a button showing a picture (and its text)
  FIELD_POPUP = 6,   // a button that opens the column's menu
};
// Style bits of a static column that show the cell's picture in place of its text.
constexpr long FIELD_IMAGE = 0xE;

// What a bitmap or popup column carries: its first picture and its drawing style; a popup
// column's fill callback gets the menu (emptied) and the side of the row it opens for.
struct FieldExtra {
  int bitmap = 0;
  int drawStyle = 0;
  std::function<void(wxMenu& menu, int side)> fill;
};

struct FieldCell {
  wxString text;
  wxWindow* control = nullptr;
};

struct FieldColumn {
  int type = FIELD_STATIC;
  long style = 0;
  int flag = 0;
  int width = 0;
  std::vector<FieldCell> cells;
  FieldExtra extra;
  std::unique_ptr<wxMenu> menu;
};

class CViewField : public wxPanel {
 public:
  static constexpr int kFirstId = 10001;

  CViewField(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
  ~CViewField() override;

  void AddHeaderItem(int position, int width, const wxString& text);
  int AddColumn(int width, int type, long style, int flag, const FieldExtra* extra = nullptr);
  // A cell in the next row of the column; `picture` is shown by picture statics.
  wxWindow* AddCell(int column, const wxString& text, const wxBitmap& picture = wxNullBitmap);
  wxWindow* GetCell(int column, int row) const;
  // A cell's text and, for button and picture cells, its picture (invalid: none).
  void SetCellText(int column, int row, const wxString& text);
  void SetCellPicture(int column, int row, const wxBitmap& picture);
  bool CellHasPicture(int column, int row) const;
  void ClearColumn(int column);
  void RemoveColumn(int column);
  void ClearAll();
  void RemoveAll();

  int Columns() const { return static_cast<int>(columns_.size()); }
  int Rows(int column) const;
  int RowHeight() const { return rowHeight_; }
  int ColumnX(int column) const;
  const FieldColumn& Column(int column) const { return columns_[static_cast<size_t>(column)]; }

  bool grid = true;
  // The side to fill a popup with for a row (unset: 1).
  std::function<int(int row)> rowSide;
  // Tests: called with the filled popup in place of showing it.
  std::function<void(wxMenu& menu)> popupHook;

  // The grid lines, in the grid area's coordinates.
  void DrawGrid(wxDC& dc) const;
  wxWindow* GridArea() const { return area_; }

 private:
  void onCellCommand(wxCommandEvent& event);
  void onMenu(wxCommandEvent& event);
  void notify(const wxEventType& type, int id, int row, int column);
  void layoutHeader();

  struct HeaderItem {
    int width;
    wxString text;
  };
  class Header;
  Header* header_ = nullptr;
  wxWindow* area_ = nullptr;
  std::vector<HeaderItem> headerItems_;
  std::vector<FieldColumn> columns_;
  int nextId_ = kFirstId - 1;
  int rowHeight_ = 0;
  int popupColumn_ = -1, popupRow_ = -1;
  wxColour gridColour_;
};
