// A shell for the workspace fuzz targets: it lists the open missions (the tests' mission, with a
// real descriptor and managers) and answers every dialog with Cancel.
#pragma once

#include <string>
#include <vector>

#include "editor/doc/wsshell.h"
#include "tests/editor/support/missionfake.h"

// Every method other than OpenMissions does nothing or returns false, an empty value, nullptr or
// 0, so nothing reached through this shell picks, names, opens or shows anything.
class FuzzShell : public IWsShell {
 public:
  bool ItemName(int, std::string&) override { return false; }
  bool FolderName(bool, std::string&) override { return false; }
  void PathInfo(const std::string&, int) override {}
  std::vector<std::string> ChooseFiles(const std::string&, const std::string&) override {
    return {};
  }
  void ItemListDialog(IMission*, NamedList*, int) override {}
  void ObjectivesDialog(IMission*) override {}
  void PlacementDialog(CDescriptor*) override {}
  void ReplacePlayer(int, int) override {}
  bool PickItems(CPickItems&) override { return false; }
  bool NewFile(int) override { return false; }
  // Returns the vector by value, so a caller gets its own copy and cannot change the list kept
  // here.
  std::vector<IMission*> OpenMissions() override { return open; }
  // No path opens a mission or a script: both lookups give nullptr whatever the name.
  IMission* OpenMission(const std::string&) override { return nullptr; }
  CEditTxtDoc* OpenScript(const std::string&) override { return nullptr; }
  void ActivateMission(IMission*) override {}
  void OpenSpriteDoc(IMission*, SprMediaEntry*) override {}
  void OpenTextListDoc(IMission*) override {}
  void OpenAiDbItemDoc(CAiDBDoc*, PlrData*) override {}
  void ForwardCommand(int) override {}
  int ActiveMapView() override { return 0; }
  int Level() override { return 0; }
  // Every folder kind reads as the empty string, and SetFolder drops what it is given.
  std::string GetFolder(WsFolder) override { return std::string(); }
  void SetFolder(WsFolder, const std::string&) override {}
  void ResetPreview() override {}
  void CopyShown(CWorkspaceTree*) override {}
  void CopyClosed(CWorkspaceTree*) override {}

  // Filled by the fuzz target itself; ws_file.cpp never fills it, so there OpenMissions answers
  // with an empty list.
  std::vector<IMission*> open;
};
