// The application object of KvEdit: start-up (string table, installation settings, log, profile,
// the main frame with the editor's databases and palettes), the guarded dispatch of every event,
// the crash box, the 40 ms tick, the application's commands and the profile written at exit.
#pragma once

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/timer.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "editor/shell/appconfig.h"
#include "lib/cfg/gameconfig.h"
#include "lib/rdb/rdb.h"
#include "platform/memdev.h"

struct RdbCache;
class CMainFrame;
class CEditorImageList;
class IWsProject;
class WxUi;

// Exit status of a start that failed (a box told why).
constexpr int KVEDIT_EXIT_START_FAILED = 2;
// Exit status after the crash box.
constexpr int KVEDIT_EXIT_CRASHED = 3;

class CEditorApp : public wxApp {
 public:
  CEditorApp();
  ~CEditorApp() override;

  bool OnInit() override;
  int OnExit() override;
  int OnRun() override;
  // Every handler runs in a guarded frame of its own: a raised code ends that event only.
  void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor,
                        wxEvent& event) const override;
  // The splash window's filter: a key or mouse press while it is up hides it and is eaten.
  int FilterEvent(wxEvent& event) override;

  // The command line: "--help", "--quit-after-start", then files opened as File Open does.
  struct Options {
    bool help = false;
    bool quitAfterStart = false;
    std::vector<std::string> files;
    std::string error;  // an option not known
  };
  static Options ParseCommandLine(int argc, char** argv);
  static const char* Usage();

  // The start: string table and resources, installation settings, log, profile, the main frame.
  // False after the box that tells why (the program then ends). OnInit runs it with the command
  // line; Stop undoes it (the frame, the databases, the log), as the end of the program does.
  bool Start(const Options& options);
  void Stop();

  // ---- Editor-wide resources (Part of the main frame's creation) ----
  // Each shows its error box and returns false on failure.
  bool OpenEditorDB();
  bool OpenMediaDBs();
  bool CreatePalettes();
  bool CreateImageLists();

  cRdb32* DbEditor() const { return dbEditor_.get(); }
  cRdb32* DbNature() const { return dbNature_.get(); }
  cRdb32* DbObject() const { return dbObject_.get(); }
  cRdb32* DbBoat() const { return dbBoat_.get(); }
  cRdb32* DbOther() const { return dbOther_.get(); }
  cRdb32* DbInter() const { return dbInter_.get(); }
  cRdb32* DbControlG() const { return dbControlG_.get(); }
  RdbCache* CacheEditor() const { return cacheEditor_; }
  RdbCache* CacheNature() const { return cacheNature_; }
  RdbCache* CacheObject() const { return cacheObject_; }
  RdbCache* CacheBoat() const { return cacheBoat_; }
  RdbCache* CacheOther() const { return cacheOther_; }
  RdbCache* CacheControlG() const { return cacheControlG_; }
  // The two application palettes: the first as built from PAL_APP, the second the one the
  // active mission changes entry by entry.
  const std::array<std::array<uint8_t, 4>, 256>& PalApp() const { return palApp_; }
  const std::array<std::array<uint8_t, 4>, 256>& PalDoc() const { return palDoc_; }
  void SetPaletteEntries(const std::array<std::array<uint8_t, 4>, 256>& entries);
  CEditorImageList* Images() const { return images_.get(); }

  cGameConfig& GameConfig() { return gameConfig_; }
  AppConfig& Config() { return profile_.config; }
  EditorProfile& Profile() { return profile_; }
  CMainFrame* MainFrame() const { return frame_; }
  // The mission documents' template (registered by the documents' code); null while none.
  wxDocTemplate* MapTemplate() const { return mapTemplate_; }
  void SetMapTemplate(wxDocTemplate* tpl) { mapTemplate_ = tpl; }
  wxDocManager* DocManager() const { return docManager_.get(); }
  WxUi* Ui() const { return ui_.get(); }

  // The initial folders of the file dialogs: a chosen file's folder is kept.
  std::string GetOpenPath() const;
  void SetOpenPath(const std::string& file);
  void SetImportAiPath(const std::string& file);
  void SetMediaPath(const std::string& file);

  // Files, as File Open opens them: a workspace (.wrs) or the AI database (a "STRATEGS" .nvd)
  // becomes the project, anything else a document of its template. The document, or null (also
  // for a project: `opened` tells then).
  wxDocument* OpenDocumentFile(const std::string& path, bool* opened = nullptr);
  wxDocument* OpenByTemplate(const std::string& path);
  // The project: the workspace or the AI database, or null.
  IWsProject* Project() const { return project_.get(); }
  bool IsWorkspaceOpen() const;
  bool IsAiDBOpen() const;
  // The workspace tree's mode (0 without a tree).
  int TreeMode() const;

  // The tick: counted every 40 ms; sent to the active view while the main frame is active.
  int TickCount() const { return tickCount_; }
  void OnTick();

  // The first recent file, when documents were open at the last exit.
  void ReopenLastFile();

  // Writes the profile (folders and configuration): 0 or the store's code.
  int WriteProfile();

  // The main frame is being deleted (its destructor tells): the application lets go of it.
  void FrameDestroyed(CMainFrame* frame);

 private:
  bool startUp();
  bool checkPaths();
  void readProfile();
  void closeResources();
  void onFileNew(wxCommandEvent&);
  void onFileOpen(wxCommandEvent&);
  void onInfo(wxCommandEvent&);
  void onExit(wxCommandEvent&);
  void onTimer(wxTimerEvent&);
  void onSaveProject(wxCommandEvent&);
  void onCloseProject(wxCommandEvent&);
  void onOpenAiDb(wxCommandEvent&);
  void closeProject();
  void detachProject();

  Options options_;
  std::unique_ptr<WxUi> ui_;
  std::unique_ptr<wxDocManager> docManager_;
  std::unique_ptr<IWsProject> project_;
  CMainFrame* frame_ = nullptr;
  wxDocTemplate* mapTemplate_ = nullptr;
  cGameConfig gameConfig_;
  EditorProfile profile_;

  RdbPtr dbEditor_, dbNature_, dbObject_, dbBoat_, dbOther_, dbInter_, dbControlG_;
  RdbCache* cacheEditor_ = nullptr;
  RdbCache* cacheNature_ = nullptr;
  RdbCache* cacheObject_ = nullptr;
  RdbCache* cacheBoat_ = nullptr;
  RdbCache* cacheOther_ = nullptr;
  RdbCache* cacheControlG_ = nullptr;
  std::array<std::array<uint8_t, 4>, 256> palApp_{};
  std::array<std::array<uint8_t, 4>, 256> palDoc_{};
  std::unique_ptr<CEditorImageList> images_;

  wxTimer tick_;
  bool ticking_ = false;  // the tick is armed again after each one until Stop
  int tickCount_ = 0;
  bool logOpen_ = false;
};

// The application, or null when the running app is not KvEdit's (a test's own).
CEditorApp* EditorApp();
