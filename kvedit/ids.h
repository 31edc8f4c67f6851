// Command, control and resource numbers of KvEdit's windows. The toolkit's ids stop below 32767:
// the framework's own commands (57665 Exit, ...) are the toolkit's stock ids, and File New, File
// Open and the status bar's show/hide command (59393) have names of their own in the menus.
#pragma once

#include <wx/defs.h>
#include <wx/xrc/xmlres.h>

namespace kvid {

// Frame resources and bars.
constexpr int kMainFrame = 28157;     // menu bar, icon
constexpr int kMainToolBar = 27001;   // bar ids double as their show/hide commands
constexpr int kTreeBar = 27002;
constexpr int kDocSelectBar = 27003;
constexpr int kLevelBar = 27006;
inline int StatusBarCommand() { return XRCID("ID_VIEW_STATUS_BAR"); }
constexpr int kBarsPopup = 26018;     // right click on a bar or the frame

// Texts of the stock commands.
constexpr int kFileNewText = 57600;
constexpr int kFileOpenText = 57601;
constexpr int kSaveText = 57603;

// Application commands.
// File New and File Open are the application's, not the document manager's: ids of their own.
inline int FileNew() { return XRCID("ID_FILE_NEW"); }    // text 57600
inline int FileOpen() { return XRCID("ID_FILE_OPEN"); }  // text 57601
constexpr int kAppExit = wxID_EXIT;
constexpr int kSaveWorkspace = 27225;
constexpr int kCloseWorkspace = 27226;
constexpr int kOpenAiDb = 27261;
constexpr int kSaveAiDb = 27262;
constexpr int kCloseAiDb = 27263;
constexpr int kInfo = 27013;
constexpr int kInfoDialog = 26076;
constexpr int kHelp = wxID_HELP_CONTENTS;  // 57670: the help, shown normally
constexpr int kHelpMaximised = 27121;

// Frame commands.
constexpr int kReplacePlayer = 27019;
constexpr int kOptions = 27208;
constexpr int kFormatFont = wxID_SELECT_FONT;
constexpr int kDocSelectCombo = 27155;

// Level bar.
constexpr int kLevelSlider = 27040;
constexpr int kLayerSlider = 27250;
constexpr int kGridCells = 27015;
constexpr int kGridSquares = 27016;
constexpr int kFollow = 27018;
constexpr int kLevelOnly = 27032;
constexpr int kEraser = 27042;
constexpr int kLayerLabel = 27047;
constexpr int kLevelLabel = 27048;

// Status panes.
constexpr int kPaneLayer = 27045;
constexpr int kPaneCursor = 27039;
constexpr int kPaneText = 27038;
constexpr int kPaneInfo = 27159;
constexpr int kPaneSelBox = 27160;

// Document templates: each number names its kind's resource group (File menu, keys, icon).
constexpr int kTplText = 26049;
constexpr int kTplAiItem = 28159;
constexpr int kTplMission = 28158;
constexpr int kTplSprite = 28164;
constexpr int kTplString = 28165;

// Menus of the child frames.
constexpr int kMissionMenus[] = {26135, 26027, 26137};
constexpr int kTextMenu = 26138;
constexpr int kSpriteMenu = 26077;
// The mission window's edit keys (its Edit menu's).
constexpr int kMissionEditKeys = 26135;
// Every menu a document window puts before "&Window".
constexpr int kDocMenus[] = {26135, 26027, 26137, kTextMenu, kSpriteMenu};

// Tree bar.
constexpr int kHideButton = 27080;
constexpr int kPreviewButton = 27081;
constexpr int kPreviewTimer = 27061;
constexpr int kTreeCtrl = 27087;
constexpr int kFloatBar = 59392;

// Options dialog.
constexpr int kOptionsDialog = 26134;
constexpr int kOptReopen = 26458;
constexpr int kOptToolBar = 26465;
constexpr int kOptTreeBar = 26466;
constexpr int kOptDocSelect = 26467;
constexpr int kOptLevelBar = 26468;
constexpr int kOptStatusBar = 26475;

}  // namespace kvid
