// The main frame's toolbars: the main toolbar, the document-selector bar (a drop-down list of the
// open documents) and the level bar (the mission view's display buttons and the layer and level
// sliders, both vertical with the higher value at the top). Each is a pane of the frame's
// manager; their buttons send commands to the frame like menu items.
#pragma once

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <string>

#include "editor/shell/docselect.h"

// The main toolbar (bar 27001): new, open, save workspace, options, about.
wxToolBar* CreateMainToolBar(wxWindow* parent, bool large);

class CDocSelectBar : public wxToolBar {
 public:
  CDocSelectBar(wxWindow* parent, bool large);

  // Messages of the workspace tree: an entry added (and selected), removed, selected. The entry
  // of a path is the one storing that path, else the first of its file name.
  void AddDoc(const std::string& path);
  void RemoveDoc(const std::string& path);
  void SelectDoc(const std::string& path);
  // The path of the selected entry; empty without one.
  std::string GetSelectedPath() const { return list_.SelectedPath(); }
  const DocSelectList& Entries() const { return list_; }
  wxChoice* Combo() const { return combo_; }

 private:
  void fill();
  wxChoice* combo_ = nullptr;
  DocSelectList list_;
};

class CLevelBar : public wxPanel {
 public:
  CLevelBar(wxWindow* parent, bool large);

  // Slider values as shown (0 at the bottom); setting a value outside the range puts the slider
  // at its end.
  wxSlider* LevelSlider() const { return level_; }
  wxSlider* LayerSlider() const { return layer_; }
  // Both sliders enabled or disabled.
  void EnableBar(bool enable);
  // Check state of a button (27015, 27016, 27018, 27042, 27032, ...).
  void SetCheck(int id, bool checked);
  bool IsChecked(int id) const;
  wxToolBar* Column(int i) const { return columns_[i]; }

 private:
  wxToolBar* columns_[2] = {nullptr, nullptr};
  wxSlider* layer_ = nullptr;
  wxSlider* level_ = nullptr;
  bool levelOnly_ = false;  // the hidden button 27032
};
