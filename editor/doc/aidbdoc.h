// The game's AI database "STRATEGS" (in the installation's SYSTEM folder) as a document: its
// assistant strategies "ASSISTANT" + number, of which those numbered from 100 on are shown in
// three kind folders (their keys 1, 2, 3) and edited; numbers 0..99 are not the editor's, and
// every save keeps them as they were. A save rewrites the file whole, numbering the items from
// 100 over the kinds in order.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "editor/doc/aimanager.h"
#include "editor/doc/wsshell.h"

class CAiDBDoc : public IWsProject {
 public:
  CAiDBDoc() = default;
  // The items go without closing their documents.
  ~CAiDBDoc() override = default;
  CAiDBDoc(const CAiDBDoc&) = delete;
  CAiDBDoc& operator=(const CAiDBDoc&) = delete;

  std::string Path() const override { return path_; }
  bool IsModified() const override { return modified_; }
  void SetModifiedFlag(bool modified) override;
  // The item documents, then the database itself, may close.
  bool SaveModified() override;
  // The item documents are closed.
  void OnCloseDocument() override;

  // Reads the items of the database at `path` (read-only): true, and the main frame is told that
  // the project changed; false after any error.
  bool OnOpenDocument(const std::string& path);
  int ReadItems(cRdb32* db);
  // The tree that shows the database; FillTree puts the root, the three kinds and their items
  // in it (0 when there is no root).
  void SetTree(CWorkspaceTree* tree);
  int FillTree();
  // "<<" + string 28470 + ">>", with a "*" before ">>" while modified.
  std::string Title() const;

  // A new item of the kind; null after a failure (the object is freed).
  PlrData* NewItem(const char* name, int kind, const char* shortName);
  // Takes the object over into the list of its key; with `show`, also into the tree under its
  // kind's folder. Its index, or -1 (the object is freed) when the key is not 1..3.
  int AddItem(std::unique_ptr<PlrData> object, SArrPtr text, bool show);
  // The entry of the old object takes the new one (its document stays open and, with notify, is
  // bound to it).
  void ReplaceItem(std::unique_ptr<PlrData> object, SArrPtr text, const void* oldObject,
                   bool notify);
  void DeleteItem(const void* object, bool closeDoc);
  AiStgEntry* FindItem(const void* object, int* index) const;
  void RegisterDoc(const void* object, IAiItemDoc* doc);
  void UnregisterDoc(const void* object);
  const std::vector<AiStgEntry>& Items(int kind) const;

  // Compiles chosen script files into new items of the kind (a refused or failed file shows its
  // message and the next one is compiled).
  void ImportFiles(int kind);
  // Writes the database: the reserved records copied, the items numbered from 100. True, or false
  // after error 63 was shown; the files at `path` stay as they were unless the whole new pair
  // took their place.
  bool SaveDB(const std::string& path);
  bool OnSaveDocument(const std::string& path);

  int SaveItemDocs();
  int SaveModifiedItemDocs();
  void CloseItemDocs();
  void SetItemDocsModified(bool modified);

 protected:
  // The window program's own save question for the database; without a window it lets it close.
  virtual bool AskSave() { return true; }

 private:
  std::vector<AiStgEntry>* listOf(int key);
  std::string path_;
  bool modified_ = false;
  CWorkspaceTree* tree_ = nullptr;
  std::array<std::vector<AiStgEntry>, 3> items_;
};

// "ASSISTANT": the records of the AI database.
inline constexpr char AIDB_RECORD_PREFIX[] = "ASSISTANT";
// The number of a record name: the nine characters of the prefix, then an unsigned number; a
// name without one counts as 0 (a reserved record).
unsigned AiDbRecordNumber(const char* recordName);
