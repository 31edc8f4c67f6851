// The sound tool's templates, pictures and texts.
#include "kvsound/kvsres.h"

#include <wx/xrc/xmlres.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/strtable.h"

namespace {

// One dialog template: the number pages pass to kvsTemplateName and the XRC resource name that
// LoadPanel looks up, which is also the file's base name.
struct Template {
  int id;
  const char* name;
};
// The dialog templates of the tool and their XRC names (one file each, <name>.xrc).
constexpr Template kTemplates[] = {
    {30018, "dlg_30018"}, {30019, "dlg_30019"}, {30021, "dlg_30021"}, {30024, "dlg_30024"}};

// "<path>: <system text>" when the file cannot be opened for reading.
bool readable(const std::string& path, std::string* error) {
  // The file is opened only to test that it can be read; errno is read straight after the failed
  // fopen, so the text is the system's reason for that file.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(f);
  return true;
}

bool picture(const std::string& path, wxImage& image, std::string* error) {
  if (!readable(path, error)) return false;
  // Silences the toolkit's own log report of a bad picture, so the error string is the only
  // report.
  wxLogNull quiet;
  if (!image.LoadFile(kvsWx(path), wxBITMAP_TYPE_PNG)) {
    *error = path + ": not a PNG picture";
    return false;
  }
  return true;
}

void applyTexts(wxWindow* window) {
  auto idOf = [](const wxString& label) -> long {
    long id = 0;
    // "#12" gives 12; "#", "abc" and "#x" give -1, so that label is left alone, and so does "#-5",
    // because only ids of 0 or more are replaced.
    if (label.size() < 2 || label[0] != '#' || !label.Mid(1).ToLong(&id)) return -1;
    return id;
  };
  // A dialog's title is the only text checked on a top-level window; every other window has its
  // label checked.
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) {
    const long id = idOf(top->GetTitle());
    if (id >= 0) top->SetTitle(kvsText(static_cast<int>(id)));
  } else {
    const long id = idOf(window->GetLabel());
    if (id >= 0) window->SetLabel(kvsText(static_cast<int>(id)));
  }
  // Recursion reaches controls nested inside panels and boxes at any depth.
  for (wxWindow* child : window->GetChildren()) applyTexts(child);
}

}  // namespace

wxString kvsWx(const std::string& text) {
  if (text.empty()) return wxString();
  wxString s = wxString::FromUTF8(text.data(), text.size());
  // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so the fallback takes each
  // byte as one character.
  if (s.empty()) s = wxString::From8BitData(text.data(), text.size());
  return s;
}

wxString kvsText(int id) { return kvsWx(kv::stringText(id)); }

const char* kvsTemplateName(int id) {
  for (const Template& t : kTemplates)
    if (t.id == id) return t.name;
  return nullptr;
}

void kvsApplyTexts(wxWindow* window) {
  applyTexts(window);
  // Replaced texts change the controls' lengths, so the sizers are run again to fit them.
  window->Layout();
}

bool KvsResources::Load(const std::string& folder, std::string* error) {
  // The same folder, already loaded, returns at once; another folder, or a load that failed
  // earlier, reloads everything.
  if (loaded_ && folder == folder_) return true;
  // Cleared first, so a failure partway leaves Loaded() false.
  loaded_ = false;
  // A function-local static initialiser, so the handlers are registered once per process.
  static bool handlers = [] {
    wxXmlResource::Get()->InitAllHandlers();
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    return true;
  }();
  (void)handlers;
  wxLogNull quiet;
  for (const Template& t : kTemplates) {
    const std::string path = folder + t.name + ".xrc";
    if (!readable(path, error)) return false;
    // Unloading before loading lets a second load of the same file replace the earlier copy.
    wxXmlResource::Get()->Unload(kvsWx(path));
    if (!wxXmlResource::Get()->Load(kvsWx(path))) {
      *error = path + ": not a template file";
      return false;
    }
  }
  // This order fixes the tree_ slots that Bitmap maps back: 121 is read from bmp_121.png into
  // tree_[1].
  const int tree[4] = {KVS_BMP_WAVE_SELECTED, KVS_BMP_SLOT, KVS_BMP_GROUP, KVS_BMP_WAVE};
  for (int i = 0; i < 4; ++i) {
    wxImage image;
    if (!picture(folder + "bmp_" + std::to_string(tree[i]) + ".png", image, error)) return false;
    tree_[i] = wxBitmap(image);
  }
  wxImage strip, icon, cursor;
  // The checks short-circuit, so the first picture that fails stops the load, and the error names
  // that file.
  if (!picture(folder + "bmp_30027.png", strip, error) ||
      !picture(folder + "ico_30025.png", icon, error) ||
      !picture(folder + "cur_30028.png", cursor, error))
    return false;
  buttons_ = wxBitmap(strip);
  icon_.CopyFromBitmap(wxBitmap(icon));
  dropIcon_.CopyFromBitmap(wxBitmap(cursor));
  // Set only after every file has loaded.
  folder_ = folder;
  loaded_ = true;
  return true;
}

void KvsResources::Release() {
  // After Release, the next Load reads everything again.
  for (wxBitmap& b : tree_) b = wxNullBitmap;
  buttons_ = wxNullBitmap;
  icon_ = wxNullIcon;
  dropIcon_ = wxNullIcon;
  folder_.clear();
  loaded_ = false;
}

const wxBitmap& KvsResources::Bitmap(int id) const {
  switch (id) {
    case KVS_BMP_WAVE_SELECTED: return tree_[0];
    case KVS_BMP_SLOT: return tree_[1];
    case KVS_BMP_GROUP: return tree_[2];
    case KVS_BMP_WAVE: return tree_[3];
    // Any id other than 120..123 gets the button strip.
    default: return buttons_;
  }
}

KvsResources& kvsResources() {
  // Created on first use and shared by every caller.
  static KvsResources resources;
  return resources;
}

std::string kvsResourceFolder() { return kv::programDir() + "resources/kvsound/"; }
