// What the workspace tree's model reaches of the program: its dialogs, the file dialogs, the open
// missions and scripts, the main frame and the windows of its copies. The windows that other
// parts of the editor bring (item lists, objectives, placement, target picking, new files, the
// script, sprite, text-list and AI-item documents) are set in `windows` once they exist; until
// then their commands do nothing and show disabled.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/doc/wsshell.h"

class wxDocument;

// The open mission behind a document of the mission template, or null.
IMission* MissionOf(wxDocument* doc);

class CTreeShell : public IWsShell {
 public:
  struct Windows {
    std::function<void(IMission*, NamedList*, int)> itemList;
    std::function<void(IMission*)> objectives;
    std::function<void(CDescriptor*)> placement;
    std::function<bool(CPickItems&)> pickItems;
    std::function<bool(int)> newFile;
    std::function<CEditTxtDoc*(const std::string&)> openScript;
    std::function<void(IMission*, SprMediaEntry*)> spriteDoc;
    std::function<void(IMission*)> textListDoc;
    std::function<void(CAiDBDoc*, PlrData*)> aiDbItemDoc;
    std::function<void(IMission*, int, int, void*)> aiItemDoc;
  };
  Windows windows;

  // Whether a command needs a window that is not there yet.
  bool Waits(int id) const;
  // Once the program ends, copies closing make no windows go.
  void SetClosing() { closing_ = true; }

  bool ItemName(int titleId, std::string& name) override;
  bool FolderName(bool isNew, std::string& name) override;
  void PathInfo(const std::string& path, int captionId) override;
  std::vector<std::string> ChooseFiles(const std::string& filter,
                                       const std::string& folder) override;
  void ItemListDialog(IMission* mission, NamedList* list, int mode) override;
  void ObjectivesDialog(IMission* mission) override;
  void PlacementDialog(CDescriptor* desc) override;
  void ReplacePlayer(int player, int side) override;
  bool PickItems(CPickItems& pick) override;
  bool NewFile(int kindMask) override;
  std::vector<IMission*> OpenMissions() override;
  IMission* OpenMission(const std::string& path) override;
  CEditTxtDoc* OpenScript(const std::string& path) override;
  void ActivateMission(IMission* mission) override;
  void OpenSpriteDoc(IMission* mission, SprMediaEntry* entry) override;
  void OpenTextListDoc(IMission* mission) override;
  void OpenAiDbItemDoc(CAiDBDoc* db, PlrData* object) override;
  void OpenAiItemDoc(IMission* mission, int kind, int player, void* object) override;
  void ForwardCommand(int id) override;
  int ActiveMapView() override;
  int Level() override;
  std::string GetFolder(WsFolder folder) override;
  void SetFolder(WsFolder folder, const std::string& file) override;
  void ResetPreview() override;
  void CopyShown(CWorkspaceTree* copy) override;
  void CopyClosed(CWorkspaceTree* copy) override;

 private:
  bool closing_ = false;
};
