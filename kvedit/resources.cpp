/*
 * Finds KvEdit's numbered resources in the resource folder. Dialogs and menus come through
 * wxXmlResource once Load has read every XRC file of the folder. PNG pictures are read on demand
 * from files named by prefix and number, accelerators come from a fixed switch, and texts come
 * from the string table. The loaders silence wx logging, so a missing resource shows only as a
 * null, invalid or empty result.
 */
#include "kvedit/resources.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "kvedit/ids.h"
#include "platform/strtable.h"

namespace kvres {

namespace {

// For example, prefix "bmp_" and id 7 give Folder() followed by "bmp_7.png".
wxString path(const char* prefix, int id) {
  return wxString::FromUTF8(Folder() + prefix + std::to_string(id) + ".png");
}

wxImage image(const char* prefix, int id) {
  // The PNG handler is registered on first use, so pictures load even when no image handlers were
  // added at start-up.
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxImage img;
  const wxString file = path(prefix, id);
  // A missing file is skipped and a failed load is silenced; either way the image returned is
  // invalid.
  if (wxFileName::FileExists(file)) {
    wxLogNull quiet;
    img.LoadFile(file, wxBITMAP_TYPE_PNG);
  }
  return img;
}

}  // namespace

std::string Folder() {
  const char* env = std::getenv("KV_EDIT_RES");
  // $KV_EDIT_RES wins when it is set and non-empty; otherwise the folder beside the program is
  // used.
  std::string folder = (env && *env) ? std::string(env) : kv::programDir() + "resources/kvedit";
  // The trailing '/' lets callers append file names directly.
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool Load(std::string* error) {
  // After one full success, later calls return true at once. A failure marks nothing, so a later
  // call scans the folder again.
  static bool loaded = false;
  if (loaded) return true;
  wxXmlResource* res = wxXmlResource::Get();
  res->InitAllHandlers();
  const wxString folder = wxString::FromUTF8(Folder());
  wxDir dir(folder);
  if (!wxDir::Exists(folder) || !dir.IsOpened()) {
    *error = "the resource folder " + Folder() + " cannot be read";
    return false;
  }
  wxString name;
  // Only *.xrc files directly in the folder are read. The first that fails stops the scan, and the
  // files loaded before it are not unloaded here.
  for (bool more = dir.GetFirst(&name, "*.xrc", wxDIR_FILES); more; more = dir.GetNext(&name)) {
    wxLogNull quiet;
    if (!res->Load(folder + name)) {
      *error = "the resource file " + Folder() + name.utf8_string() + " cannot be read";
      return false;
    }
  }
  loaded = true;
  return true;
}

std::string DialogName(int id) { return "dlg_" + std::to_string(id); }
std::string MenuName(int id) { return "menu_" + std::to_string(id); }
std::string MenuBarName(int id) { return "menubar_" + std::to_string(id); }

wxMenuBar* LoadMenuBar(int id) {
  wxLogNull quiet;
  return wxXmlResource::Get()->LoadMenuBar(nullptr, wxString::FromUTF8(MenuBarName(id)));
}

wxMenu* LoadPopup(int id, wxString* caption) {
  wxLogNull quiet;
  // Popup menus are stored as menu bars. The first menu is removed from the bar so that it
  // survives deleting the bar, and the caller owns it. A bar with no menus gives null and leaves
  // `caption` untouched.
  wxMenuBar* bar = wxXmlResource::Get()->LoadMenuBar(nullptr, wxString::FromUTF8(MenuName(id)));
  if (bar == nullptr) return nullptr;
  wxMenu* menu = nullptr;
  if (bar->GetMenuCount() > 0) {
    if (caption) *caption = bar->GetMenuLabel(0);
    menu = bar->Remove(0);
  }
  delete bar;
  return menu;
}

wxAcceleratorTable Accelerators(int id) {
  std::vector<wxAcceleratorEntry> keys;
  // Every shortcut is Ctrl plus a letter.
  auto key = [&](int code, int command) { keys.emplace_back(wxACCEL_CTRL, code, command); };
  switch (id) {
    case kvid::kMainFrame:
      key('N', kvid::FileNew());
      key('O', kvid::FileOpen());
      break;
    // The document kinds get the main frame's keys plus Ctrl+S.
    case 28158: case 26049: case 28159: case 28164: case 28165:
      key('N', kvid::FileNew());
      key('O', kvid::FileOpen());
      key('S', wxID_SAVE);
      break;
    case 26135:
      key('Z', wxID_UNDO);
      key('Y', wxID_REDO);
      key('A', wxID_SELECTALL);
      break;
    default: break;
  }
  // With no keys, a default table is returned rather than one built from an empty array.
  return keys.empty() ? wxAcceleratorTable()
                      : wxAcceleratorTable(static_cast<int>(keys.size()), keys.data());
}

bool LoadDialog(wxDialog* dialog, wxWindow* parent, int id) {
  wxLogNull quiet;
  return wxXmlResource::Get()->LoadDialog(dialog, parent, wxString::FromUTF8(DialogName(id)));
}

wxBitmap Bitmap(int id) {
  wxImage img = image("bmp_", id);
  return img.IsOk() ? wxBitmap(img) : wxBitmap();
}

wxIcon Icon(int id) {
  wxImage img = image("ico_", id);
  wxIcon icon;
  if (img.IsOk()) icon.CopyFromBitmap(wxBitmap(img));
  return icon;
}

wxCursor Cursor(int id) {
  wxImage img = image("cur_", id);
  if (!img.IsOk()) return wxNullCursor;
  // For a 32 by 32 picture the hot spot is (16, 16); odd sizes round down, so a width of 15 gives
  // 7.
  img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, img.GetWidth() / 2);
  img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, img.GetHeight() / 2);
  return wxCursor(img);
}

wxBitmap StripCell(const wxBitmap& strip, int index) {
  // Cells are squares as wide as the strip is high. In a strip 16 high and 80 wide, index 4 covers
  // x 64 to 79, while index 5 fails because 6 × 16 > 80. A failing index, a negative index or an
  // invalid strip gives an invalid bitmap.
  const int side = strip.IsOk() ? strip.GetHeight() : 0;
  if (side <= 0 || index < 0 || (index + 1) * side > strip.GetWidth()) return wxBitmap();
  return strip.GetSubBitmap(wxRect(index * side, 0, side, side));
}

wxString Text(int id) { return wxString::FromUTF8(kv::stringText(id)); }

wxString Format(int id, ...) {
  va_list args;
  va_start(args, id);
  // The caller's arguments reach kv::vformatText as a va_list, which is ended before the result is
  // converted.
  std::string text = kv::vformatText(kv::stringText(id), args);
  va_end(args);
  return wxString::FromUTF8(text);
}

// The text before the first newline, or the whole text when it has none.
wxString Prompt(int id) { return Text(id).BeforeFirst('\n'); }

wxString ToolTip(int id) {
  const wxString text = Text(id);
  // Without a newline the tool tip is the whole text, the same as Prompt, so a one-part text
  // serves both.
  return text.Contains("\n") ? text.AfterFirst('\n') : text;
}

}  // namespace kvres
