// Page 3 of the sheet: the WAV files of a folder and the sounds of the database; import, rename,
// delete, the folder choice and playing files and sounds.
#pragma once

#include <wx/wx.h>

#include <string>
#include <vector>

#include "kvsound/kvspage.h"
#include "soundlist/slstart.h"
#include "soundlist/snd.h"

// The rename dialog (template 30024): the old name, and an edit for the new one.
class KvsRenameDialog : public wxDialog {
 public:
  KvsRenameDialog(wxWindow* parent, const std::string& oldName);
  wxTextCtrl* NewName() const { return edit_; }
  // The new name as typed (after OK).
  std::string Name() const;

 private:
  wxTextCtrl* edit_ = nullptr;
};

class KvsWavesPage : public KvsPlayPage {
 public:
  KvsWavesPage(wxWindow* parent, SlTool& tool, KvsSheetSink* sheet);
  ~KvsWavesPage() override;

  wxListBox* Files() const { return files_; }
  wxListBox* Sounds() const { return sounds_; }
  wxStaticText* Folder() const { return folder_; }
  const std::vector<std::string>& FileNames() const { return fileNames_; }
  const SndObject* FileSound() const { return fileSound_; }

  void OnSetActive() override;
  void OnKillActive() override;
  void OnQueryCancel() override;

  // The files of `folder` whose names end in ".wav" in any case, hidden ones too, in the order of
  // their names (ignoring case).
  static std::vector<std::string> slListDir(const std::string& folder);

 private:
  void FillFiles();
  void FillSounds();
  // The entries of a list that are selected, in list order; and the one it works on alone (the
  // last one clicked while selected, else the first selected, else none).
  static std::vector<int> Selected(wxListBox* list);
  static int Focused(wxListBox* list, int caret);
  void Import(const std::vector<int>& entries);
  void slImportSelected();
  void slDeleteSelected();
  void Rename();
  void ChooseFolder();
  void FreeFileSound();

  void PlayFromSource() override;
  void OnStop() override;
  void OnPlayEnd() override;

  SlTool& tool_;
  KvsSheetSink* sheet_;
  wxListBox* files_ = nullptr;
  wxListBox* sounds_ = nullptr;
  wxStaticText* folder_ = nullptr;
  wxWindow* playSource_ = nullptr;  // the file list or the sound list, whichever had the focus last
  std::vector<std::string> fileNames_;
  int filesCaret_ = -1, soundsCaret_ = -1;
  SndObject* fileSound_ = nullptr;
};
