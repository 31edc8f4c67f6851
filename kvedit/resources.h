// KvEdit's resources by number, in place of the resource library: dialog templates and menus are
// XRC objects named from their numbers (dialog 26055 is "dlg_26055", menu 26051 "menu_26051",
// the main menu bar "menubar_28157"), pictures are PNG files drawn by our script (bitmaps
// "bmp_<n>.png", icons "ico_<n>.png", cursors "cur_<n>.png"), texts come from the string table.
// All of them lie in the folder "resources/kvedit" beside the program, or in $KV_EDIT_RES.
#pragma once

#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/string.h>

#include <string>

namespace kvres {

// The folder of the resources (with a trailing '/').
std::string Folder();

// Loads every XRC file of the folder once; false with a message when the folder or a file cannot
// be read.
bool Load(std::string* error);

// XRC names of resource numbers.
std::string DialogName(int id);
std::string MenuName(int id);
std::string MenuBarName(int id);

// The main menu bar of a frame resource (28157); null when it is missing.
wxMenuBar* LoadMenuBar(int id);
// A menu resource as a popup: its first submenu, detached, with that submenu's caption; null when
// the resource is missing. The caller owns the menu.
wxMenu* LoadPopup(int id, wxString* caption = nullptr);
// The accelerator table of a resource group: the main frame's (28157), a document kind's (28158
// mission, 26049 AI script, 28159 AI item, 28164 sprite script, 28165 text list: the keys of its
// File menu) and the mission window's edit keys (26135, its Edit menu's). Empty for any other.
wxAcceleratorTable Accelerators(int id);
// Creates `dialog` from the template of that number; false when it is missing.
bool LoadDialog(wxDialog* dialog, wxWindow* parent, int id);

// Pictures by number; an invalid picture when the file is missing.
wxBitmap Bitmap(int id);
wxIcon Icon(int id);
// The cursor (hot spot in its middle); wxNullCursor when missing.
wxCursor Cursor(int id);
// Cell `index` of a toolbar strip of square cells as high as the strip.
wxBitmap StripCell(const wxBitmap& strip, int index);

// A text of the string table as a wxString (from UTF-8); empty when missing.
wxString Text(int id);
// The text formatted (printf) with the arguments, from UTF-8.
wxString Format(int id, ...);
// The two parts of a command's text "status prompt\ntool tip".
wxString Prompt(int id);
wxString ToolTip(int id);

}  // namespace kvres
