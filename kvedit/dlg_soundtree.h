// The sound tree of the briefing sheet's wave page: the game's sound catalogue with each slot's
// sounds, and first a folder of the mission's own sounds. Each item carries the pair
// (slot, index) of its place: (-1, -1) for the mission folder, (-2, n) for its n-th sound.
#pragma once

#include <wx/treectrl.h>

#include <cstdint>
#include <string>

class IMission;

class CSoundTreeCtrl : public wxTreeCtrl {
 public:
  struct Param {
    int32_t slot = -1, index = -1;
  };

  CSoundTreeCtrl(wxWindow* parent, wxWindowID id);
  // Fills the tree from the sound database at `path` (a database that cannot be read leaves the
  // catalogue without sounds, after its message), then puts the mission's sounds first. False
  // when the database could not be read.
  bool Fill(const std::string& path, IMission* mission);
  Param ItemParam(const wxTreeItemId& item) const;
  // The first item, depth first, whose text is `text` (case-sensitive); invalid when none.
  wxTreeItemId FindText(const wxString& text) const;

 private:
  wxTreeItemId findBelow(const wxTreeItemId& item, const wxString& text) const;
};
