/*
 * Helpers for the editor's small windows. Document strings become file-dialog filters whose
 * pattern letters match either case, and the file dialogs use those filters; the save dialog adds
 * a customize hook with one check box. The hint window sizes itself to its text before painting
 * it, the bitmap combo keeps a value per item index, and menu pictures get a colour made
 * see-through. On GTK some functions call toolkit routines looked up by name once per process,
 * skipping the call when a lookup fails; elsewhere those calls do nothing.
 */
#include "kvedit/controls.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/filedlgcustomize.h>
#include <wx/settings.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

#include "editor/shell/hint.h"
#include "editor/tools/tools.h"
#include "kvedit/resources.h"
#include "platform/strtable.h"

namespace {

// The toolkit refuses window ids above 32767: the hint's number 57670 is its window name.
constexpr char kHintName[] = "57670";
constexpr int kSaveAllText = 26608;

// Splits on '\n' into at least one part: "a\n\nb" gives {"a","","b"}, and a trailing newline
// yields an empty last part.
std::vector<std::string> parts(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

}  // namespace

std::string MakeFileFilterOf(const std::string& documentString) {
  // A filter written out already ("name|extensions") serves as it is.
  if (documentString.find('|') != std::string::npos &&
      documentString.find('\n') == std::string::npos)
    return documentString;
  const std::vector<std::string> p = parts(documentString);
  // Fewer than five parts, or an empty name or extension list, yields "", which callers get as no
  // filter.
  if (p.size() < 5 || p[3].empty() || p[4].empty()) return std::string();
  std::string extensions;
  // Each '.' gets a '*' before it: ".nvd;.nvm" becomes "*.nvd;*.nvm", so "x\ny\nz\nMissions\n.nvd"
  // returns "Missions|*.nvd".
  for (char c : p[4]) {
    if (c == '.') extensions += '*';
    extensions += c;
  }
  return p[3] + "|" + extensions;
}

std::string MakeFileFilter(int stringId) { return MakeFileFilterOf(kv::stringText(stringId)); }

std::string CaseFreeFilter(const std::string& filter) {
  std::string out;
  bool pattern = false;  // the parts alternate: name, patterns, name, patterns ...
  for (char c : filter) {
    // Only ASCII letters are folded; every other byte, UTF-8 sequences included, passes through
    // unchanged.
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Each '|' switches between name and pattern, so only pattern letters are bracketed: "Maps
    // (*.NVD)|*.nvd" becomes "Maps (*.NVD)|*.[nN][vV][dD]", with the name left as written.
    if (c == '|') {
      pattern = !pattern;
      out += c;
    } else if (pattern && lower >= 'a' && lower <= 'z') {
      out += '[';
      out += lower;
      out += static_cast<char>(lower - 'a' + 'A');
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

CEditorFileDlg::CEditorFileDlg(bool open, const std::string& folder, const std::string& filter,
                               wxWindow* owner, bool multiple)
    : wxFileDialog(owner, wxString(), wxString::FromUTF8(folder), wxString(),
                   wxString::FromUTF8(CaseFreeFilter(filter)),
                   open ? wxFD_OPEN | wxFD_FILE_MUST_EXIST | (multiple ? wxFD_MULTIPLE : 0)
                        : wxFD_SAVE) {
  // Starts on the first filter of the list.
  SetFilterIndex(0);
}

std::vector<std::string> CEditorFileDlg::Paths() const {
  std::vector<std::string> out;
  // Open dialogs made with `multiple` read every chosen file; save dialogs and single opens give
  // exactly one path.
  if (HasFlag(wxFD_MULTIPLE)) {
    wxArrayString paths;
    GetPaths(paths);
    for (const wxString& p : paths) out.push_back(p.utf8_string());
  } else {
    out.push_back(GetPath().utf8_string());
  }
  return out;
}

std::string CEditorFileDlg::ShowAgain(const std::string& before) {
  // SetPath sets both folder and file name, so the dialog reopens on the path of the refused save.
  if (!before.empty()) SetPath(wxString::FromUTF8(before));
  if (ShowModal() != wxID_OK) return std::string();
  const std::vector<std::string> paths = Paths();
  return paths.empty() ? std::string() : paths.front();
}

// The customize machinery calls AddCustomControls before showing and
// TransferDataFromCustomControls when the dialog is accepted; checked_ stays true until then.
class CSaveMapDlg::Hook : public wxFileDialogCustomizeHook {
 public:
  void AddCustomControls(wxFileDialogCustomize& customizer) override {
    box_ = customizer.AddCheckBox(kvres::Text(kSaveAllText));
    box_->SetValue(true);
  }
  // The null test covers a transfer without the box having been added.
  void TransferDataFromCustomControls() override { checked_ = box_ && box_->GetValue(); }
  bool checked_ = true;

 private:
  wxFileDialogCheckBox* box_ = nullptr;
};

CSaveMapDlg::CSaveMapDlg(const std::string& folder, const std::string& filter, wxWindow* owner)
    : CEditorFileDlg(false, folder, filter, owner, false), hook_(new Hook) {
  // The dialog keeps only a reference to the hook, so hook_ must live until the destructor deletes
  // it.
  SetCustomizeHook(*hook_);
}

CSaveMapDlg::~CSaveMapDlg() { delete hook_; }

bool CSaveMapDlg::Checked() const { return hook_->checked_; }

CHintWnd::CHintWnd(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, kHintName) {
  // Starts hidden; only ShowHintAt shows it.
  Hide();
  SetBackgroundColour(wxColour(255, 255, 215));
  SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  Bind(wxEVT_PAINT, &CHintWnd::onPaint, this);
}

void CHintWnd::ShowHint(uint32_t objectId, uint32_t hintValue) {
  std::string text;
  GetObjectHintText(objectId, hintValue, text);
  // Newlines become spaces because onPaint draws a single line.
  strNewlineToSpace(text);
  // The mouse position comes in screen coordinates; ShowHintAt expects the parent's client
  // coordinates.
  const wxPoint cursor = GetParent()->ScreenToClient(wxGetMousePosition());
  ShowHintAt(wxString::FromUTF8(text), cursor);
}

void CHintWnd::ShowHintAt(const wxString& text, const wxPoint& cursor) {
  text_ = text;
  // Measured with the window's own font, the one onPaint draws with, so the box fits its text.
  const wxSize extent = GetTextExtent(text_);
  const wxSize client = GetParent()->GetClientSize();
  // PlaceHint gets the text size, the cursor, the system cursor height and the parent's client
  // size, and returns the box's place and size in the parent.
  const HintRect r = PlaceHint(extent.x, extent.y, cursor.x, cursor.y,
                               wxSystemSettings::GetMetric(wxSYS_CURSOR_Y, this), client.x,
                               client.y);
  SetSize(r.x, r.y, r.width, r.height);
  Show();
  // Refresh repaints a box that was already visible with other text.
  Refresh();
}

void CHintWnd::HideHint() {
  // Clearing the text lets Text() return empty while the hint is hidden.
  text_.clear();
  Hide();
}

void CHintWnd::onPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(wxBrush(GetBackgroundColour()));
  // A black one-pixel frame filled with the background colour over the whole client area.
  dc.DrawRectangle(0, 0, size.x, size.y);
  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxTRANSPARENT);
  const wxSize extent = dc.GetTextExtent(text_);
  // Text starts 5 px from the left and is centred vertically: a 20-pixel box with 14-pixel text
  // draws it at y 3.
  dc.DrawText(text_, 5, (size.y - extent.y) / 2);
}

CImageCombo::CImageCombo(wxWindow* parent, wxWindowID id, wxImageList* images)
    : wxBitmapComboBox(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                       wxCB_READONLY),
      images_(images) {}

int CImageCombo::AddItem(const Item& item) {
  const wxString text = (item.mask & kText) ? item.text : wxString();
  wxBitmap picture;
  // A picture is taken only when kImage is set, an image list exists and the index lies in it;
  // otherwise the item is appended as text only.
  if ((item.mask & kImage) && images_ != nullptr && item.image >= 0 &&
      item.image < images_->GetImageCount())
    picture = images_->GetBitmap(item.image);
  const int index = picture.IsOk() ? Append(text, picture) : Append(text);
  if (index >= 0) {
    // values_ is indexed like the items and grows to index+1, so each value sits at the position
    // Append returned.
    if (static_cast<size_t>(index) >= values_.size()) values_.resize(index + 1);
    values_[index] = item.value;
  }
  return index;
}

intptr_t CImageCombo::GetItemValue(int index) const {
  // Out-of-range indices, wxNOT_FOUND included, read as 0.
  return index >= 0 && static_cast<size_t>(index) < values_.size() ? values_[index] : 0;
}

// Only records the size; AddItem scales each picture to it.
void CImageMenu::CreateImageList(int width, int height) { size_ = wxSize(width, height); }

wxMenuItem* AppendWithPicture(wxMenu& menu, wxMenuItem* item) {
  const bool picture = item->GetBitmap().IsOk();
  menu.Append(item);
#ifdef __WXGTK__
  // The toolkit makes the item an image item only when it has a picture; GTK then shows the
  // picture only where the desktop asks for menu pictures, which by default it does not. The
  // call is looked up in the toolkit's library, which is loaded already.
  using AlwaysShow = void (*)(void*, int);
  // Static, so the lookup runs once per process; a null result skips the call.
  static const auto always = reinterpret_cast<AlwaysShow>(
      dlsym(RTLD_DEFAULT, "gtk_image_menu_item_set_always_show_image"));
  // Only items with a picture are told to show it, and a null native item is skipped.
  if (picture && always != nullptr && item->GetMenuItem() != nullptr)
    always(item->GetMenuItem(), 1);
#else
  (void)picture;
#endif
  return item;
}

void ShowDocumentTabs(wxWindow* documentArea, bool show) {
#ifdef __WXGTK__
  // The area is the toolkit's notebook; its calls are looked up in the loaded library, as above.
  using NotebookType = unsigned long (*)();
  using IsA = int (*)(void*, unsigned long);
  using GetTabs = int (*)(void*);
  using SetTabs = void (*)(void*, int);
  static const auto type = reinterpret_cast<NotebookType>(dlsym(RTLD_DEFAULT, "gtk_notebook_get_type"));
  static const auto isA = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
  static const auto get = reinterpret_cast<GetTabs>(dlsym(RTLD_DEFAULT, "gtk_notebook_get_show_tabs"));
  static const auto set = reinterpret_cast<SetTabs>(dlsym(RTLD_DEFAULT, "gtk_notebook_set_show_tabs"));
  void* notebook = documentArea != nullptr ? documentArea->GetHandle() : nullptr;
  // Nothing happens unless every routine was found and the handle passes the GType check for a
  // notebook, so an area of another kind is left alone.
  if (notebook == nullptr || type == nullptr || isA == nullptr || get == nullptr || set == nullptr ||
      !isA(notebook, type()))
    return;
  // The state is set only when it differs from `show`.
  if ((get(notebook) != 0) != show) set(notebook, show ? 1 : 0);
#else
  (void)documentArea;
  (void)show;
#endif
}

void LayOutNow(wxWindow* window) {
#ifdef __WXGTK__
  using CheckResize = void (*)(void*);
  static const auto check =
      reinterpret_cast<CheckResize>(dlsym(RTLD_DEFAULT, "gtk_container_check_resize"));
  wxWindow* top = window != nullptr ? wxGetTopLevelParent(window) : nullptr;
  // Runs the toolkit's pending resize of the whole top-level window at once.
  if (check != nullptr && top != nullptr && top->GetHandle() != nullptr) check(top->GetHandle());
#else
  (void)window;
#endif
}

wxMenuItem* CImageMenu::AddItem(const wxString& text, int id, const wxBitmap* picture,
                                const wxColour& transparent) {
  auto* item = new wxMenuItem(this, id, text);
  if (picture != nullptr && picture->IsOk()) {
    // The picture's own see-through pixels stay so, and those of the given colour join them.
    wxImage image = picture->ConvertToImage();
    image.InitAlpha();
    const unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    // Only exact matches turn transparent: with (255,0,255), a pixel of (254,0,255) stays visible.
    const unsigned char r = transparent.Red(), g = transparent.Green(), b = transparent.Blue();
    // rgb advances three bytes per pixel while alpha is indexed one byte per pixel.
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, rgb += 3)
      if (rgb[0] == r && rgb[1] == g && rgb[2] == b) alpha[i] = 0;
    // Scaling comes after the colour pass, so the comparison sees the picture's own pixels; a
    // 32x32 picture becomes 16x16 with the default size.
    if (image.GetSize() != size_) image.Rescale(size_.x, size_.y);
    item->SetBitmap(wxBitmap(image));
  }
  return AppendWithPicture(*this, item);
}

CFlatButton::CFlatButton(wxWindow* parent, wxWindowID id, const wxString& label, int style)
    : wxButton(parent, id, label, wxDefaultPosition, wxDefaultSize,
               (style & kFlat) ? wxBORDER_NONE : 0),
      style_(style) {
  // The colour before any hover, which onLeave restores.
  normal_ = GetForegroundColour();
  if (style_ & kUnderline) {
    wxFont font = GetFont();
    font.SetUnderlined(true);
    SetFont(font);
  }
  Bind(wxEVT_ENTER_WINDOW, &CFlatButton::onEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &CFlatButton::onLeave, this);
}

void CFlatButton::SetBitmapId(int id) { SetPicture(id != 0 ? kvres::Bitmap(id) : wxBitmap()); }

void CFlatButton::SetPicture(const wxBitmap& picture) {
  // kImageText puts the picture left of the text; otherwise it sits above the text.
  SetBitmap(picture, (style_ & kImageText) ? wxLEFT : wxTOP);
}

void CFlatButton::onEnter(wxMouseEvent& event) {
  // Skip lets the toolkit's own hover handling run as well.
  event.Skip();
  hover_ = true;
  // The link colour is used only when kLink and kImageText are both set.
  if ((style_ & kLink) && (style_ & kImageText))
    SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT));
  Refresh();
}

void CFlatButton::onLeave(wxMouseEvent& event) {
  event.Skip();
  hover_ = false;
  // Restored whatever the style, since onEnter may have changed it.
  SetForegroundColour(normal_);
  Refresh();
}
