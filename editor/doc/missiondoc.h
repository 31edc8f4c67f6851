// What the managers of a mission, its text list and its script documents reach of the mission
// document: the modified flag, the working database and the title. The mission document
// implements it; tests fake it.
#pragma once

#include <string>

class cRdb32;

class IMissionDoc {
 public:
  virtual ~IMissionDoc() = default;
  // Every change of a manager marks the mission modified.
  virtual void SetModifiedFlag(bool modified = true) = 0;
  // The document's working database (a temporary pair that lives as long as the document): where
  // its media and their scripts are kept while it is edited. Null while there is none.
  virtual cRdb32* WorkingDb() = 0;
  // The mission's title, as the script documents show it in theirs.
  virtual std::string Title() const = 0;
};

class CAiManager;
class CDescriptor;
class CManagerBrief;
class CManagerTask;
class CMediaManager;
class CMissionTexts;

// What the AI manager and the workspace tree reach of an open mission: its path, descriptor and
// managers, and the few document operations the tree's commands start. The mission document
// implements it; tests fake it.
class IMission : public IMissionDoc {
 public:
  // The mission's file (the .NVD path it was opened from or saved to); names compare byte for
  // byte.
  virtual std::string Path() const = 0;
  virtual CDescriptor* Descriptor() = 0;
  virtual CAiManager* AiManager() = 0;
  virtual CManagerTask* TaskManager() = 0;
  virtual CManagerBrief* BriefManager() = 0;
  virtual CMediaManager* MediaManager() = 0;
  virtual CMissionTexts* Texts() = 0;

  // The document's own save question (false when the user refuses to let it close), its save
  // under its own path (false when it failed), and its closing.
  virtual bool SaveModified() = 0;
  virtual bool SaveDocument() = 0;
  virtual void CloseDocument() = 0;

  // A test run of one task list (type 2 the task play, 3 another list).
  virtual void TestRunItem(int type, const std::string& listName) = 0;
  // The text list: the import with its file dialog, and closing it with its document.
  virtual void ImportTextList() = 0;
  virtual void CloseTextList() = 0;
  // Whether the map has regions selected.
  virtual bool HasSelectedRegions() = 0;
  // Whether a tool object is being placed: hovering other objects then previews nothing.
  virtual bool PlacementPending() const { return false; }
};
