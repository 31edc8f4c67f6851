// What stands in for the resource library of the sound tool: the dialog templates (XRC files named
// from their numbers), the pictures (PNG files drawn by resources/kvsound/make_pictures.py) and
// the texts of the string table as the toolkit shows them.
#pragma once

#include <wx/wx.h>

#include <string>

// Pictures by number.
enum : int {
  KVS_BMP_WAVE_SELECTED = 120,
  KVS_BMP_SLOT = 121,
  KVS_BMP_GROUP = 122,
  KVS_BMP_WAVE = 123,
  KVS_ICON = 30025,
  KVS_BMP_BUTTONS = 30027,
  KVS_CURSOR_DROP = 30028,
};

// A text as the toolkit shows it: UTF-8 as such; anything else (record names are bytes the game
// gave them) one character a byte, so that it still shows.
wxString kvsWx(const std::string& text);
// The string table's text of `id`.
wxString kvsText(int id);

// The XRC name of a dialog template ("dlg_30019"), or null for a number the tool has none of.
const char* kvsTemplateName(int id);

// Replaces every label (and the title of a dialog) of the form "#<id>" in the window and all
// windows inside it by the string table's text of <id>, then lays the window out again.
void kvsApplyTexts(wxWindow* window);

class KvsResources {
 public:
  // Loads the templates and pictures of `folder` once. False with "<file>: <system text>" when
  // one cannot be read.
  bool Load(const std::string& folder, std::string* error);
  bool Loaded() const { return loaded_; }
  // Frees the pictures (before the toolkit ends).
  void Release();

  // 120..123 and the button strip.
  const wxBitmap& Bitmap(int id) const;
  const wxIcon& Icon() const { return icon_; }
  // The drop cursor 30028, which a drag shows over a slot that takes the sound.
  const wxIcon& DropIcon() const { return dropIcon_; }

 private:
  bool loaded_ = false;
  std::string folder_;
  wxBitmap tree_[4];
  wxBitmap buttons_;
  wxIcon icon_;
  wxIcon dropIcon_;
};

// The process's resources.
KvsResources& kvsResources();
// Where they are: resources/kvsound/ beside the program.
std::string kvsResourceFolder();
