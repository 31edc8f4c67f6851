/*
 * Two dialogs for making files. CNewFileDlg offers the kinds a bit mask allows, takes a name and a
 * folder, offers to create a missing folder, resolves the final path against files already on disk
 * and asks before replacing one; GetPath joins the folder, the name and the kind's extension.
 * CNewDlg lists the texture sets found in the game's SYSTEM folder, previews each set's picture in
 * a CViewWnd attached in place of a resource placeholder, and collects an even map size from 10 to
 * 100. Its setup runs under excRun in the constructor, and ShowModal does not open the dialog when
 * that setup failed.
 */
#include "kvedit/dlg_newfile.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <filesystem>

#include "editor/seams/ui.h"
#include "editor/shell/openroute.h"
#include "editor/tools/tools.h"
#include "kvedit/app.h"
#include "kvedit/dlg_sheet.h"
#include "kvedit/resources.h"
#include "kvedit/viewwnd.h"
#include "lib/exc/exc.h"
#include "lib/str/lexcmp.h"
#include "mediacache/rdbload.h"
#include "platform/path.h"

namespace {

constexpr int kDialog = 26055;
constexpr int kList = 26428, kName = 26452, kFolder = 26457, kBrowse = 26456, kAdd = 26458;
constexpr int kColumn = 28004, kBrowseTitle = 28418;
constexpr int kNoName = 28011, kNoFolder = 28010, kMakeFolder = 28052, kMakeFailed = 28053;
constexpr int kMissionKind = 1, kWorkspaceKind = 2;

// Row order matches the bits of kindMask; each row gives its text id, the kind Kind() returns, its
// extension and its icon.
constexpr struct {
  int text, kind;
  const char* extension;
  int icon;
} kRows[] = {{28014, 3, ".flt", 26065}, {28016, 4, ".tct", 26067}, {28015, 5, ".stg", 26066},
             {28013, 6, ".arb", 26062}, {28006, 2, ".wrs", 26060}, {28005, 1, ".nvd", 26059}};

const char* extensionOf(int kind) {
  for (const auto& r : kRows)
    if (r.kind == kind) return r.extension;
  // An unknown kind gets no extension, so GetPath ends at the bare name.
  return "";
}

// The path as it is on disk, when it names a folder there.
bool folderExists(const std::string& folder) {
  std::string found;
  std::error_code ec;
  // The path must resolve and then be a directory; the error_code overload keeps is_directory from
  // throwing.
  return kv::pathResolve(folder, found) == kv::PATH_OK && std::filesystem::is_directory(found, ec);
}

std::string text(wxWindow* d, int id) {
  auto* e = dynamic_cast<wxTextCtrl*>(d->FindWindow(id));
  return e ? e->GetValue().utf8_string() : std::string();
}

}  // namespace

CNewFileDlg::CNewFileDlg(wxWindow* parent, int kindMask, int flags, bool workspaceOpen)
    : flags_(flags), workspaceOpen_(workspaceOpen) {
  kvres::LoadDialog(this, parent, kDialog);
  if (CEditorApp* app = EditorApp()) folder_ = app->GetOpenPath();
  if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(kFolder))) {
    e->SetMaxLength(258);
    e->ChangeValue(wxString::FromUTF8(folder_));
  }
  if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(kName))) e->SetMaxLength(255);
  list_ = dynamic_cast<wxListCtrl*>(FindWindow(kList));
  if (list_ == nullptr) return;
  list_->InsertColumn(0, kvres::Text(kColumn), wxLIST_FORMAT_LEFT, list_->GetClientSize().x);
  auto* images = new wxImageList(16, 16, true);
  for (const auto& r : kRows) {
    wxBitmap icon(kvres::Icon(r.icon));
    // A missing icon is replaced by a blank 16x16 bitmap, so image indices stay equal to kRows
    // indices.
    images->Add(icon.IsOk() ? icon : wxBitmap(16, 16));
  }
  list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
  for (int row = 0; row < 6; ++row)
    if (kindMask & (1 << row)) {
      // The image index is the row in kRows, not the list position; the two differ when the mask
      // skips rows. The item data holds the kind, which the selection handler reads back.
      const long at = list_->InsertItem(list_->GetItemCount(), kvres::Text(kRows[row].text), row);
      list_->SetItemData(at, kRows[row].kind);
    }
  fitListToRows();
  // The first kind offered starts chosen, so that OK never makes a kind the list did not offer.
  if (list_->GetItemCount() > 0) {
    list_->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // kind_ is set directly here instead of depending on a selection event.
    kind_ = static_cast<int>(list_->GetItemData(0));
  }
  if (auto* add = dynamic_cast<wxCheckBox*>(FindWindow(kAdd)))
    if (!workspaceOpen_ || flags_ != 0) {
      add->SetValue(false);
      add->Disable();
    }
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    // GetData is the kind stored with SetItemData.
    onSelect(static_cast<int>(e.GetData()));
  });
  Bind(wxEVT_BUTTON, &CNewFileDlg::onBrowse, this, kBrowse);
  Bind(wxEVT_BUTTON, &CNewFileDlg::onOk, this, wxID_OK);
}

// The list shows every kind it offers without scrolling: its height follows its rows (the
// template's size holds fewer rows of the toolkit's font than there are kinds).
void CNewFileDlg::fitListToRows() {
  const int count = list_->GetItemCount();
  if (count == 0) return;
  wxRect row;
  if (!list_->GetItemRect(0, row) || row.height <= 0) return;
  // The header and frame are what the window has beyond its client area's rows.
  wxRect header;
  // The first row's top is taken as the space above the rows, unless the sub-item rectangle
  // reports a lower top.
  int top = row.y;
  if (list_->GetSubItemRect(0, 0, header) && header.y > top) top = header.y;
  const int frame = list_->GetSize().y - list_->GetClientSize().y;
  // For example, a top of 20, 6 rows of 17, and a frame of 4 give 20 + 102 + 4 + 8 = 134 pixels,
  // with half a row spare.
  const int wanted = std::max(top, 0) + count * row.height + frame + row.height / 2;
  // The list only grows; a template already tall enough is left as it is.
  if (wanted <= list_->GetSize().y) return;
  list_->SetMinSize(wxSize(list_->GetMinSize().x, wanted));
  list_->SetInitialSize(wxSize(list_->GetSize().x, wanted));
  // The dialog is refitted to the list's new minimum size.
  if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
}

// A workspace is not added to a workspace; nor is anything without one, or when the tree adds it.
void CNewFileDlg::onSelect(int kind) {
  kind_ = kind;
  auto* add = dynamic_cast<wxCheckBox*>(FindWindow(kAdd));
  if (add == nullptr) return;
  const bool off = kind == kWorkspaceKind || !workspaceOpen_ || flags_ != 0;
  // Only the workspace kind clears the tick; the other disabled cases were already cleared in the
  // constructor.
  if (off && kind == kWorkspaceKind) add->SetValue(false);
  add->Enable(!off);
}

void CNewFileDlg::onBrowse(wxCommandEvent&) {
  wxDirDialog dialog(this, kvres::Text(kBrowseTitle), wxString::FromUTF8(text(this, kFolder)),
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  if (auto* e = dynamic_cast<wxTextCtrl*>(FindWindow(kFolder))) e->ChangeValue(dialog.GetPath());
}

bool CNewFileDlg::folderReady(const std::string& folder) {
  if (folderExists(folder)) return true;
  if (EditorUi().OkCancel(kvres::Format(kMakeFolder, folder.c_str()).utf8_string()) != Ui::Ok)
    return false;
  std::string path = folder;
  // CreatePath is given the folder with a trailing separator.
  if (path.back() != '/' && path.back() != '\\') path += '/';
  // The folder is checked again afterwards, so a call that reports success without the folder on
  // disk still counts as a failure.
  if (CreatePath(path.c_str()) && folderExists(folder)) return true;
  EditorUi().Message(kvres::Format(kMakeFailed, folder.c_str()).utf8_string(), Ui::Error);
  return false;
}

void CNewFileDlg::onOk(wxCommandEvent&) {
  // The fields are read into members first, so GetPath below uses what was typed.
  name_ = text(this, kName);
  folder_ = text(this, kFolder);
  if (auto* add = dynamic_cast<wxCheckBox*>(FindWindow(kAdd))) add_ = add->GetValue();
  if (name_.empty()) {
    EditorUi().Message(kvres::Text(kNoName).utf8_string(), Ui::Error);
    return;
  }
  if (folder_.empty()) {
    EditorUi().Message(kvres::Text(kNoFolder).utf8_string(), Ui::Error);
    return;
  }
  if (!folderReady(folder_)) return;
  const std::string path = GetPath();
  const SaveName target =
      kind_ == kMissionKind ? MissionSaveNameOnDisk(path) : PlainSaveNameOnDisk(path);
  // Declining leaves the dialog open and target_ unchanged.
  if (!AgreeToReplace(target)) return;
  target_ = target.path;
  // The open path is what the next new-file dialog starts its folder from.
  if (CEditorApp* app = EditorApp()) app->SetOpenPath(target_);
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}

std::string CNewFileDlg::GetPath() const {
  std::string folder = folder_;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  // The name's own extension gives way to the kind's.
  std::string base = name_;
  const size_t slash = base.find_last_of("/\\");
  const size_t dot = base.find_last_of('.');
  // Only a dot after the last slash and not at position 0 counts; "map.v2.txt" becomes "map.v2",
  // "a.b/name" and ".hidden" stay whole, and the kind's extension is added to each.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot > 0)
    base.erase(dot);
  return folder + base + extensionOf(kind_);
}

// ---- New mission ----

namespace {

constexpr int kNewMissionDialog = 26002;
constexpr int kPreview = 26401, kSetList = 26429, kSizeSpin = 26402, kSizeEdit = 26405;
constexpr int kNoSet = 25002, kChangeTitle = 28460, kSetTypeText = 19010, kOtherSetText = 19014;
constexpr int kMinSize = 10, kMaxSize = 100;

bool hasNvdExtension(const std::string& name) {
  // Requiring more than 4 characters means a bare ".nvd" is not a set; the comparison ignores
  // letter case.
  return name.size() > 4 && lexCmpNoCase(name.c_str() + name.size() - 4, ".nvd") == 0;
}

// The file name without its extension.
std::string setName(const std::string& file) {
  const size_t dot = file.rfind('.');
  // Only the last extension is removed: "a.b.nvd" becomes "a.b".
  return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string systemFolder() { return EditorEnvGet().mainPath + "SYSTEM"; }

}  // namespace

std::vector<TextureSetEntry> FindTextureSets(const std::string& folder) {
  std::vector<TextureSetEntry> sets;
  std::string found;
  if (kv::pathResolve(folder, found) != kv::PATH_OK) return sets;
  std::vector<std::string> names;
  std::error_code ec;
  // When the folder cannot be opened, ec is set instead of an exception being thrown.
  for (const auto& e : std::filesystem::directory_iterator(found, ec)) {
    std::error_code kindEc;
    if (e.is_directory(kindEc)) continue;
    const std::string name = e.path().filename().string();
    if (hasNvdExtension(name)) names.push_back(name);
  }
  // The folder's own order is none; by name the list is the same on every run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = found + "/" + name;
    // A file that is no database, or cannot be read, is skipped.
    excGuardWith(
        [&] {
          RdbPtr db = cRdb32::New(path.c_str(), RDB_READ);
          RdbData d = db->RecGet(M_AOBJ, "TEXTURE_DSCR", 0);
          if (!d) return 0;
          // An empty record gives type 0.
          const uint8_t type = d.size() > 0 ? d.data()[0] : 0;
          // Types 0 to 3 each have their own text and every higher type shares one; type 2, for
          // example, takes kSetTypeText + 2.
          const int text = type <= 3 ? kSetTypeText + type : kOtherSetText;
          sets.push_back({name, kvres::Text(text).utf8_string(), type});
          return 0;
        },
        [](int) { return 0; });
  }
  return sets;
}

CNewDlg::CNewDlg(wxWindow* parent, const NewMapParams* current) {
  // The default size when no current mission is given.
  params_.width = params_.height = kMinSize;
  kvres::LoadDialog(this, parent, kNewMissionDialog);
  const int code = excRun([&] { ready_ = start(current); });
  // A failure inside start is reported and leaves the dialog unready instead of leaving the
  // constructor by exception.
  if (code != 0) {
    ExcReport(EXC_HERE, 0, code, "%s", "CNewDlg::Create()");
    ready_ = false;
  }
}

CNewDlg::~CNewDlg() {
  // The preview goes with the dialog's children; it must not draw the freed picture before.
  if (preview_ != nullptr) preview_->SetDib(nullptr);
}

bool CNewDlg::start(const NewMapParams* current) {
  if (current != nullptr) params_ = *current;
  list_ = dynamic_cast<wxComboBox*>(FindWindow(kSetList));
  size_ = dynamic_cast<wxTextCtrl*>(FindWindow(kSizeEdit));
  auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kSizeSpin));
  if (list_ == nullptr || size_ == nullptr || spin == nullptr) return false;
  // The spin counts pairs of cells, so that every step keeps the size even.
  spin->SetRange(kMinSize / 2, kMaxSize / 2);
  spin->SetValue(std::clamp(params_.width, kMinSize, kMaxSize) / 2);
  spin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) {
    size_->ChangeValue(wxString::Format("%d", 2 * e.GetPosition()));
  });
  size_->ChangeValue(wxString::Format("%d", params_.width));
  size_->Bind(wxEVT_KILL_FOCUS, &CNewDlg::onSizeLeft, this);

  preview_ = new CViewWnd(this, wxID_ANY);
  // The view takes the place of the resource's kPreview placeholder; without one, the view is
  // destroyed and start fails.
  if (!wxXmlResource::Get()->AttachUnknownControl(wxString::Format("%d", kPreview), preview_,
                                                  this)) {
    preview_->Destroy();
    preview_ = nullptr;
    return false;
  }
  if (CEditorApp* app = EditorApp())
    preview_->SetPalette(reinterpret_cast<const PalEntry*>(app->PalDoc().data()));
  preview_->CreateDisplay();

  sets_ = FindTextureSets(systemFolder());
  if (sets_.empty()) {
    EditorUi().Message(kvres::Text(kNoSet).utf8_string(), Ui::Error);
    return false;
  }
  int chosen = 0;
  for (size_t i = 0; i < sets_.size(); ++i) {
    list_->Append(wxString::FromUTF8(sets_[i].description));
    // The current mission's set is matched by name without extension, ignoring letter case; with
    // no match the first set stays chosen.
    if (current != nullptr &&
        lexCmpNoCase(setName(sets_[i].file).c_str(), current->textureSet.c_str()) == 0)
      chosen = static_cast<int>(i);
  }
  ShowSet(chosen);
  list_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) { ShowSet(e.GetSelection()); });
  if (current != nullptr) {
    // When an open mission's set is changed, its size cannot be.
    spin->Disable();
    size_->Disable();
    SetTitle(kvres::Text(kChangeTitle));
  }
  Bind(wxEVT_BUTTON, &CNewDlg::onOk, this, wxID_OK);
  return true;
}

int CNewDlg::ShowModal() {
  if (!ready_) return wxID_CANCEL;
  return wxDialog::ShowModal();
}

void CNewDlg::ShowSet(int index) {
  if (index < 0 || static_cast<size_t>(index) >= sets_.size()) return;
  list_->SetSelection(index);
  std::string found;
  if (kv::pathResolve(systemFolder() + "/" + sets_[static_cast<size_t>(index)].file, found) !=
      kv::PATH_OK)
    return;
  excGuardWith(
      [&] {
        RdbPtr db = cRdb32::New(found.c_str(), RDB_READ);
        RdbData picture = rdbGetBmp(db.get(), "DSCRIPTION_MAP", RDB_LOAD_COPY, 1);
        // The preview points at the new picture before the move releases the previous one.
        if (preview_ != nullptr) preview_->SetDib(reinterpret_cast<const Dib*>(picture.data()));
        picture_ = std::move(picture);
        return 0;
      },
      [](int) { return 0; });
}

// Leaving the size: an odd size becomes the next even one.
void CNewDlg::onSizeLeft(wxFocusEvent& event) {
  event.Skip();
  evenSize();
}

void CNewDlg::evenSize() {
  long v = 0;
  if (!size_->GetValue().Strip(wxString::both).ToLong(&v)) return;
  // An odd value is rounded up: 11 becomes 12, and 101 becomes 102, which onOk then rejects.
  if (v % 2 != 0) ++v;
  size_->ChangeValue(wxString::Format("%ld", v));
  if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kSizeSpin)))
    spin->SetValue(static_cast<int>(std::clamp<long>(v, kMinSize, kMaxSize) / 2));
}

void CNewDlg::onOk(wxCommandEvent&) {
  // Enter ends the dialog without leaving the edit: the size is made even here as well.
  evenSize();
  long v = 0;
  // Text that is not a number, or a size outside 10 to 100, shows a warning and keeps the dialog
  // open with focus on the size.
  if (!size_->GetValue().Strip(wxString::both).ToLong(&v) || v < kMinSize || v > kMaxSize) {
    EditorUi().Message(CmdNumberMessage(kMinSize, kMaxSize, true), Ui::Warning);
    size_->SetFocus();
    return;
  }
  const int at = list_->GetSelection();
  // With no selected set the dialog stays open, and no message is shown.
  if (at < 0 || static_cast<size_t>(at) >= sets_.size()) return;
  // Width and height are always set equal.
  params_.width = params_.height = static_cast<int32_t>(v);
  params_.textureSet = setName(sets_[static_cast<size_t>(at)].file);
  SetReturnCode(wxID_OK);
  EndDialog(wxID_OK);
}
