// The two small dialogs of the map view's commands, as models: the window program shows them
// over these and calls OnOk when the user presses OK.
//
// CGenFolderDlg (dialog 26132) exports the map as a bitmap: a folder, a file name and four
// switches of what the objects draw into the picture. Its OK checks the folder and the name,
// offers to make a missing folder, asks before a file is replaced, and gives the full path.
//
// CObjSizeDlg (dialog 26070) shows a region's extent, read-only, and edits its name.
#pragma once

#include <cstddef>
#include <string>

#include "editor/map/auxmap.h"
#include "editor/records/objrecord.h"

class Ui;

class CGenFolderDlg {
 public:
  // Controls.
  enum : int {
    IDD = 26132,
    IDC_NAME = 26452,
    IDC_FOLDER = 26457,
    IDC_BROWSE = 26456,
    IDC_UNITS = 26591,       // switch 0
    IDC_DECORATION = 26590,  // switch 1
    IDC_SEA_LIFE = 26593,    // switch 2
    IDC_RESOURCES = 26592,   // switch 3
  };
  // Texts shown and asked.
  enum : int {
    STR_NO_FOLDER = 28010,
    STR_NO_NAME = 28011,
    STR_MAKE_FOLDER = 28052,    // "%s": the folder
    STR_FOLDER_FAILED = 28053,  // "%s": the folder
    STR_BROWSE_TITLE = 28418,
  };
  static constexpr size_t kNameMax = 255;
  static constexpr size_t kFolderMax = 258;

  // As the dialog opens: the folder the file dialogs open on, the name "gmap" and the counter,
  // the options' switches.
  CGenFolderDlg(const std::string& openFolder, const MapExportOptions& options);

  std::string name;
  std::string folder;
  MapExportOptions options;
  // Set by a successful OnOk.
  std::string fullPath;

  // OK: true when the dialog may close, with the full path set; false keeps it open after the
  // user was told why (an empty folder or name, a folder that is missing and not made, a file
  // the user does not want replaced).
  bool OnOk(Ui& ui);
};

class CObjSizeDlg {
 public:
  enum : int {
    IDD = 26070,
    IDC_X = 26469,
    IDC_Y = 26470,
    IDC_LEVEL = 26473,
    IDC_WIDTH = 26405,
    IDC_HEIGHT = 26406,
    IDC_LEVELS = 26471,
    IDC_NAME = 26472,
  };
  // The longest name the record holds.
  static constexpr size_t kNameMax = 14;

  // The region's record: its corner, extent and levels as unsigned numbers, and its name.
  explicit CObjSizeDlg(const ObjRecord& region);

  // Shown read-only.
  std::string x, y, level, width, height, levels;
  std::string name;

  // OK: the name (cut to kNameMax characters) into the record; the numbers stay as they are.
  void OnOk();
  const ObjRecord& Record() const { return record_; }

 private:
  ObjRecord record_;
};
