// Page 3: wave records.
#include "kvsound/kvswaves.h"

#include <wx/dirdlg.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <filesystem>

#include "kvsound/kvsbutton.h"
#include "kvsound/kvsmsg.h"
#include "kvsound/kvsres.h"
#include "lib/exc/exc.h"
#include "lib/str/lexcmp.h"
#include "platform/strtable.h"
#include "soundlist/slwave.h"

enum : int {
  KVS_PAGE3 = 30021,
  KVS_RENAME_DLG = 30024,
  KVS_FILES = 30033,
  KVS_SOUND_LIST = 30034,
  KVS_DELETE_ALL = 30039,
  KVS_IMPORT_ALL = 30040,
  KVS_RENAME = 30041,
  KVS_FOLDER = 30043,
  KVS_CHOOSE = 30044,
  KVS_IMPORT = 30045,
  KVS_DELETE = 30046,
  KVS_NEW_NAME = 30053,
  KVS_OLD_NAME = 30054,
  KVS_ASK_USED = 30005,
  KVS_NOTHING_TO_RENAME = 30011,
  KVS_CHOOSE_TITLE = 30017,
  KVS_NAME_TAKEN = 30102,
};

constexpr unsigned kNameMax = 256;

KvsRenameDialog::KvsRenameDialog(wxWindow* parent, const std::string& oldName) {
  const char* name = kvsTemplateName(KVS_RENAME_DLG);
  if (name == nullptr || !wxXmlResource::Get()->LoadDialog(this, parent, name))
    Create(parent, wxID_ANY, kvsText(30140));
  kvsApplyTexts(this);
  // The old name is shown only when the template has that control.
  if (auto* old = wxDynamicCast(FindWindow(KVS_OLD_NAME), wxStaticText)) old->SetLabel(kvsWx(oldName));
  edit_ = wxDynamicCast(FindWindow(KVS_NEW_NAME), wxTextCtrl);
  // With no template, or one lacking the edit, a plain text control is made, so edit_ is never
  // null after construction.
  if (edit_ == nullptr) edit_ = new wxTextCtrl(this, KVS_NEW_NAME);
  edit_->SetMaxLength(kNameMax);
  edit_->SetFocus();
  Fit();
  CentreOnParent();
}

std::string KvsRenameDialog::Name() const {
  std::string name = edit_->GetValue().utf8_string();
  // At most 256 characters, cut between characters.
  if (name.size() > kNameMax) {
    size_t cut = kNameMax;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

KvsWavesPage::KvsWavesPage(wxWindow* parent, SlTool& tool, KvsSheetSink* sheet)
    : tool_(tool), sheet_(sheet) {
  LoadTemplate(parent, KVS_PAGE3);
  kvsApplyTexts(this);
  files_ = wxStaticCast(FindWindow(KVS_FILES), wxListBox);
  sounds_ = wxStaticCast(FindWindow(KVS_SOUND_LIST), wxListBox);
  folder_ = wxStaticCast(FindWindow(KVS_FOLDER), wxStaticText);
  FillFiles();
  FillSounds();
  slCreateButtons();

  for (wxListBox* list : {files_, sounds_}) {
    // Focus decides what Play acts on. Skip lets the list's own focus handling go on.
    list->Bind(wxEVT_SET_FOCUS, [this, list](wxFocusEvent& e) {
      playSource_ = list;
      e.Skip();
    });
  }
  // The caret is the entry clicked last. Focused prefers it while that entry is still selected.
  files_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { filesCaret_ = e.GetSelection(); });
  sounds_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) { soundsCaret_ = e.GetSelection(); });
  // Turns a member function into a handler that runs it under kvsHandle. A double click in a list
  // does the same as its button.
  auto handle = [this](void (KvsWavesPage::*what)()) {
    return [this, what](wxCommandEvent&) { kvsHandle(this, [&] { (this->*what)(); }); };
  };
  files_->Bind(wxEVT_LISTBOX_DCLICK, handle(&KvsWavesPage::slImportSelected));
  sounds_->Bind(wxEVT_LISTBOX_DCLICK, handle(&KvsWavesPage::slDeleteSelected));
  Bind(wxEVT_BUTTON, handle(&KvsWavesPage::slImportSelected), KVS_IMPORT);
  Bind(wxEVT_BUTTON, handle(&KvsWavesPage::slDeleteSelected), KVS_DELETE);
  Bind(wxEVT_BUTTON, handle(&KvsWavesPage::Rename), KVS_RENAME);
  Bind(wxEVT_BUTTON, handle(&KvsWavesPage::ChooseFolder), KVS_CHOOSE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Builds every file index from 0 to count-1.
    std::vector<int> all(files_->GetCount());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    kvsHandle(this, [&] { Import(all); });
  }, KVS_IMPORT_ALL);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    for (unsigned i = 0; i < sounds_->GetCount(); ++i) sounds_->SetSelection(static_cast<int>(i));
    kvsHandle(this, [&] { slDeleteSelected(); });
  }, KVS_DELETE_ALL);
}

KvsWavesPage::~KvsWavesPage() {
  // The player first: no voice may still play the file when it goes.
  PlayerDown();
  FreeFileSound();
}

std::vector<std::string> KvsWavesPage::slListDir(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // An empty folder means the current folder. An iteration error ends the listing and keeps the
  // names found so far, while an entry whose type cannot be read is skipped.
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    std::string name = it->path().filename().string();
    if (name.size() >= 4 && lexCmpNoCase(name.c_str() + name.size() - 4, ".wav") == 0)
      names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = lexCmpNoCase(a.c_str(), b.c_str());
    // Names that are equal apart from case fall back to byte order, so "A.wav" comes before
    // "a.wav" and the order is always the same.
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

void KvsWavesPage::FillFiles() {
  folder_->SetLabel(kvsWx(tool_.wavFolder));
  folder_->SetToolTip(kvsWx(tool_.wavFolder));
  fileNames_ = slListDir(tool_.wavFolder);
  files_->Clear();
  wxArrayString items;
  for (const std::string& f : fileNames_) items.Add(kvsWx(f));
  files_->Append(items);
  // The caret is cleared because its index referred to the old listing.
  filesCaret_ = -1;
}

void KvsWavesPage::FillSounds() {
  kvsFillNames(sounds_, tool_.lists);
  soundsCaret_ = -1;
}

std::vector<int> KvsWavesPage::Selected(wxListBox* list) {
  wxArrayInt selections;
  list->GetSelections(selections);
  std::vector<int> v(selections.begin(), selections.end());
  std::sort(v.begin(), v.end());
  return v;
}

int KvsWavesPage::Focused(wxListBox* list, int caret) {
  if (caret >= 0 && static_cast<unsigned>(caret) < list->GetCount() && list->IsSelected(caret))
    return caret;
  const std::vector<int> selected = Selected(list);
  return selected.empty() ? -1 : selected.front();
}

void KvsWavesPage::Import(const std::vector<int>& entries) {
  bool imported = false;
  for (int i : entries) {
    // Out-of-range indexes are skipped. A result of 1 is neither shown in the list nor reported.
    if (i < 0 || static_cast<size_t>(i) >= fileNames_.size()) continue;
    const std::string& file = fileNames_[static_cast<size_t>(i)];
    const int code = kvsCode([&] { return slImportFile(tool_.lists, tool_.wavFolder, file); });
    if (code == 0) {
      sounds_->Append(kvsWx(slSoundName(file)));
      imported = true;
    } else if (code != 1) {
      kvsFailureBox(this, file, code);
    }
  }
  // The page's changes hold at once, as its deletions and renames do (they save the lists).
  if (!imported) return;
  // The database is flushed only when at least one file was imported.
  const int code = kvsCode([&] { return tool_.db->Flush(); });
  if (code != 0) kvsFailureBox(this, SL_DATABASE, code);
}

void KvsWavesPage::slImportSelected() { Import(Selected(files_)); }

void KvsWavesPage::slDeleteSelected() {
  std::vector<std::string> names;
  for (int i : Selected(sounds_))
    if (const char* name = kvsName(tool_.lists, i)) names.emplace_back(name);
  if (names.empty()) return;
  const int code = kvsCode([&] {
    return slDeleteSounds(tool_.lists, names, [this](const std::string&) {
      return kvsMessage(this, KVS_ASK_USED, wxYES_NO) == wxYES;
    });
  });
  // The list is refilled even after a failure, so it matches what was actually deleted.
  FillSounds();
  if (code != 0) kvsFailureBox(this, SL_DIRECTORY, code);
}

void KvsWavesPage::Rename() {
  if (sounds_->GetCount() == 0) {
    kvsMessage(this, KVS_NOTHING_TO_RENAME);
    return;
  }
  // With nothing selected, the first sound is renamed.
  const char* focused = kvsName(tool_.lists, std::max(Focused(sounds_, soundsCaret_), 0));
  if (focused == nullptr) return;
  const std::string oldName = focused;
  std::string newName;
  {
    // The dialog is closed at the end of this scope, before the rename and any message.
    KvsRenameDialog dialog(this, oldName);
    if (dialog.ShowModal() != wxID_OK) return;
    newName = dialog.Name();
  }
  const int code = kvsCode([&] { return slRenameSound(tool_.lists, oldName, newName); });
  FillSounds();
  if (code == ERR_DUPKEY)
    kvsMessage(this, kvsWx(kv::stringFormat(KVS_NAME_TAKEN, newName.c_str())));
  else if (code != 0)
    kvsFailureBox(this, oldName, code);
}

void KvsWavesPage::ChooseFolder() {
  std::string path;
  {
    wxDirDialog dialog(this, kvsText(KVS_CHOOSE_TITLE), kvsWx(tool_.wavFolder),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    path = dialog.GetPath().utf8_string();
  }
  if (path.empty()) return;
  // PlayFromSource builds a file's path as wavFolder + file, so the folder must end in '/'.
  if (path.back() != '/') path += '/';
  tool_.wavFolder = path;
  FillFiles();
}

void KvsWavesPage::FreeFileSound() {
  sndObjFree(fileSound_);
  fileSound_ = nullptr;
}

void KvsWavesPage::PlayFromSource() {
  if (playSource_ == files_) {
    const int at = Focused(files_, filesCaret_);
    if (at < 0) return;
    const std::string& file = fileNames_[static_cast<size_t>(at)];
    const std::string path = tool_.wavFolder + file;
    // The previous file sound is freed before a new one is loaded. A load that leaves no sound but
    // returns code 0 is reported as ERR_INVDATA.
    FreeFileSound();
    const int code = excRun([&] { fileSound_ = sndObjFromFile(path.c_str()); });
    if (fileSound_ == nullptr) {
      // The page stays as it was; the user learns why nothing plays.
      kvsFailureBox(this, file, code != 0 ? code : ERR_INVDATA);
      return;
    }
    Started(sndObjPlay(fileSound_, 0, 0, 0, 0, 0, SND_VOICES - 1));
    return;
  }
  if (playSource_ == sounds_) {
    const char* name = kvsName(tool_.lists, Focused(sounds_, soundsCaret_));
    // An unknown name or a sound that cannot be loaded returns the page to idle without playing.
    SndSourcePtr source = name != nullptr ? LoadSound(tool_.lists.db, name) : nullptr;
    if (!source) {
      SetState(KVS_IDLE);
      return;
    }
    Started(sndPlay(source, 0, SND_NO_DOUBLE, 0, 0, 0, SND_VOICES - 1));
    return;
  }
  SetState(KVS_IDLE);
}

void KvsWavesPage::OnStop() {
  // The file sound is freed once playing is stopped or ends, as well as on page exit.
  StopVoice();
  FreeFileSound();
}

void KvsWavesPage::OnPlayEnd() {
  FreeFileSound();
  SetState(KVS_IDLE);
}

void KvsWavesPage::OnSetActive() {
  SetState(KVS_IDLE);
  PlayerUp();
  sheet_->PageChanged(this, false);
  slUpdateButtons();
}

void KvsWavesPage::OnKillActive() {
  // Leaving the page stops playback and frees the file sound exactly as cancelling does.
  OnQueryCancel();
  sheet_->PageChanged(this, false);
}

void KvsWavesPage::OnQueryCancel() {
  StopVoice();
  FreeFileSound();
  PlayerDown();
}
