/*
 * Builds the main frame's bars from bitmap strips. A shared helper adds a run of buttons: each
 * shows one cell of a strip and takes its tooltip and status prompt from the string table, and an
 * id of zero becomes a separator. The document selector keeps a DocSelectList as its model and
 * rebuilds its drop-down from it after each change. The level bar puts two vertical button columns
 * above the layer and level sliders, and keeps one hidden check state in a field of its own.
 */
#include "kvedit/bars.h"

#include <wx/sizer.h>

#include "kvedit/ids.h"
#include "kvedit/resources.h"

namespace {

// One button of a bar; an id of 0 marks a separator, whose other fields are not read.
struct Tool {
  int id;
  wxItemKind kind;
  int text = 0;  // the command's text when it is not the id's
};

// cells[i] is the strip cell of tools[i], and a separator's cell is never read, so -1 marks it; n
// counts entries of both arrays.
void addTools(wxToolBar* bar, const wxBitmap& strip, const Tool* tools, const int* cells, int n) {
  for (int i = 0; i < n; ++i) {
    const Tool& t = tools[i];
    if (t.id == 0) {
      bar->AddSeparator();
      continue;
    }
    wxBitmap cell = kvres::StripCell(strip, cells[i]);
    if (!cell.IsOk()) cell = wxBitmap(16, 16);  // a missing picture leaves a blank button
    // One text id gives both the tooltip and the long help, e.g. the open button uses
    // kFileOpenText instead of its command id.
    const int text = t.text != 0 ? t.text : t.id;
    bar->AddTool(t.id, wxString(), cell, kvres::ToolTip(text), t.kind);
    bar->SetToolLongHelp(t.id, kvres::Prompt(text));
  }
}

}  // namespace

wxToolBar* CreateMainToolBar(wxWindow* parent, bool large) {
  auto* bar = new wxToolBar(parent, kvid::kMainToolBar, wxDefaultPosition, wxDefaultSize,
                            wxTB_FLAT | wxTB_NODIVIDER | wxTB_HORIZONTAL);
  // The same cell numbers are used with either strip, so only the picture size changes with
  // `large`.
  const wxBitmap strip = kvres::Bitmap(large ? 28159 : 28157);
  const Tool tools[] = {{kvid::FileNew(), wxITEM_NORMAL, kvid::kFileNewText},
                        {kvid::FileOpen(), wxITEM_NORMAL, kvid::kFileOpenText},
                        // Save acts on the active document, as File > Save does.
                        {0, wxITEM_SEPARATOR},           {wxID_SAVE, wxITEM_NORMAL, kvid::kSaveText},
                        {0, wxITEM_SEPARATOR},           {kvid::kOptions, wxITEM_NORMAL},
                        {kvid::kInfo, wxITEM_NORMAL}};
  // Cells line up with tools one by one: the separators at positions 2 and 4 take -1, so Save
  // shows cell 2 and Options cell 3.
  const int cells[] = {0, 1, -1, 2, -1, 3, 4};
  addTools(bar, strip, tools, cells, 7);
  bar->Realize();
  return bar;
}

// ---- Document selector ----

CDocSelectBar::CDocSelectBar(wxWindow* parent, bool large)
    : wxToolBar(parent, kvid::kDocSelectBar, wxDefaultPosition, wxDefaultSize,
                wxTB_FLAT | wxTB_NODIVIDER | wxTB_HORIZONTAL) {
  const wxBitmap strip = kvres::Bitmap(large ? 28161 : 26019);
  const Tool tools[] = {{kvid::FileOpen(), wxITEM_NORMAL, kvid::kFileOpenText},
                        {kvid::kSaveWorkspace, wxITEM_NORMAL},
                        {kvid::kCloseWorkspace, wxITEM_NORMAL}};
  const int cells[] = {0, 1, 2};
  addTools(this, strip, tools, cells, 3);
  AddSeparator();
  // As wide as 40 average characters of the bar's font.
  combo_ = new wxChoice(this, kvid::kDocSelectCombo, wxDefaultPosition,
                        wxSize(GetCharWidth() * 40, -1));
  AddControl(combo_);
  Realize();
}

void CDocSelectBar::fill() {
  combo_->Clear();
  // The choice is rebuilt whole from the list, so its indexes match the list's items one to one,
  // which SelectDoc relies on.
  for (const DocSelectList::Item& item : list_.Items()) combo_->Append(wxString::FromUTF8(item.text));
  combo_->SetSelection(list_.Selection());
}

void CDocSelectBar::AddDoc(const std::string& path) {
  list_.Add(path);
  fill();
}

void CDocSelectBar::RemoveDoc(const std::string& path) {
  // A negative result means no entry matched; then the choice is left as it is.
  if (list_.Remove(path) >= 0) fill();
}

void CDocSelectBar::SelectDoc(const std::string& path) {
  // Only the selection moves and the entries stay, so no refill is needed.
  if (list_.Select(path) >= 0) combo_->SetSelection(list_.Selection());
}

// ---- Level bar ----

CLevelBar::CLevelBar(wxWindow* parent, bool large) : wxPanel(parent, kvid::kLevelBar) {
  const wxBitmap strip = kvres::Bitmap(large ? 28160 : 26005);
  // Two columns of buttons in pairs: grid modes, zoom, 2D and 3D, rotation, follow terrain and
  // all levels, the eraser (and the hidden current-level-only switch beside it).
  const Tool left[] = {{kvid::kGridCells, wxITEM_CHECK}, {27051, wxITEM_NORMAL},
                       {27058, wxITEM_CHECK},            {27057, wxITEM_NORMAL},
                       {kvid::kFollow, wxITEM_CHECK},    {kvid::kEraser, wxITEM_CHECK}};
  // The left column takes the even cells and the right the odd ones, so pairs sit side by side,
  // e.g. cell 0 of kGridCells beside cell 1 of kGridSquares.
  const int leftCells[] = {0, 2, 4, 6, 8, 10};
  const Tool right[] = {{kvid::kGridSquares, wxITEM_CHECK}, {27052, wxITEM_NORMAL},
                        {27059, wxITEM_CHECK},              {27056, wxITEM_NORMAL},
                        {27230, wxITEM_CHECK}};
  const int rightCells[] = {1, 3, 5, 7, 9};
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // Column 0 gets the six left buttons and column 1 the five right ones.
  for (int c = 0; c < 2; ++c) {
    columns_[c] = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTB_FLAT | wxTB_NODIVIDER | wxTB_VERTICAL);
    if (c == 0) addTools(columns_[c], strip, left, leftCells, 6);
    else addTools(columns_[c], strip, right, rightCells, 5);
    columns_[c]->Realize();
    buttons->Add(columns_[c], 0, wxALIGN_TOP);
  }

  auto* layerLabel = new wxStaticText(this, kvid::kLayerLabel, kvres::Text(kvid::kLayerLabel),
                                      wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
  // Layer runs 0 to 5 and level 0 to 4; wxSL_INVERSE puts the higher value at the top.
  layer_ = new wxSlider(this, kvid::kLayerSlider, 0, 0, 5, wxDefaultPosition, wxSize(40, 80),
                        wxSL_VERTICAL | wxSL_INVERSE | wxSL_AUTOTICKS | wxSL_BOTH);
  auto* levelLabel = new wxStaticText(this, kvid::kLevelLabel, kvres::Text(kvid::kLevelLabel),
                                      wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
  level_ = new wxSlider(this, kvid::kLevelSlider, 0, 0, 4, wxDefaultPosition, wxSize(40, 150),
                        wxSL_VERTICAL | wxSL_INVERSE | wxSL_AUTOTICKS | wxSL_BOTH);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(buttons, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, 2);
  column->Add(layerLabel, 0, wxEXPAND | wxTOP, 10);
  column->Add(layer_, 0, wxALIGN_CENTRE_HORIZONTAL);
  column->Add(levelLabel, 0, wxEXPAND | wxTOP, 10);
  // Only the level slider has a stretch factor, so any extra height goes to it.
  column->Add(level_, 1, wxALIGN_CENTRE_HORIZONTAL | wxBOTTOM, 4);
  SetSizerAndFit(column);
}

void CLevelBar::EnableBar(bool enable) {
  layer_->Enable(enable);
  level_->Enable(enable);
}

void CLevelBar::SetCheck(int id, bool checked) {
  // kLevelOnly has no button in either column; its state lives only in levelOnly_.
  if (id == kvid::kLevelOnly) {
    levelOnly_ = checked;
    return;
  }
  // An id found in neither column is ignored.
  for (wxToolBar* column : columns_)
    if (column->FindById(id) != nullptr) column->ToggleTool(id, checked);
}

bool CLevelBar::IsChecked(int id) const {
  if (id == kvid::kLevelOnly) return levelOnly_;
  for (wxToolBar* column : columns_)
    if (column->FindById(id) != nullptr) return column->GetToolState(id);
  // An id no column holds reads as unchecked.
  return false;
}
