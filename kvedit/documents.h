// The document templates of the script windows and the windows the workspace tree opens through
// its shell (script files, text lists), set up once the main frame exists.
#pragma once

class CEditorApp;

void RegisterDocuments(CEditorApp& app);

// A document whose caption names the mission or the AI database it belongs to, with that owner's
// mark: the owner has it titled again when the mark changes.
class IOwnedCaption {
 public:
  virtual ~IOwnedCaption() = default;
  virtual void UpdateTitle() = 0;
};
