/*
 * Holds an AI database document as three lists of strategy entries, one for each kind 1 to 3; each
 * entry owns its object and optional text and may point at an open item document. Opening keeps
 * only records numbered kFirstItem or above, and FillTree and AddItem mirror the lists in the
 * workspace tree. Saving builds a temporary database. It first copies the reserved records
 * unchanged from the existing file, then renumbers every entry from kFirstItem in list order, and
 * finally puts the result in the target's place. Item documents are registered for each object,
 * and save, close and the modified flag are passed on to them.
 */
#include "editor/doc/aidbdoc.h"

#include <cstdio>

#include "ai/ai_aiobj.h"
#include "editor/doc/tempdb.h"
#include "editor/doc/wstree.h"
#include "editor/seams/frame.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "platform/strtable.h"

namespace {

// kTitle and kFilterStrategies are string-table ids for kv::stringText; the rest are error codes
// raised or passed to ReportError.
enum : int {
  kTitle = 28470,
  kFilterStrategies = 26044,
  kSaveFailed = 63,
  kNotWritten = 53,
  kNotCopied = 24,
  kReadFailed = 13,
};
// Records numbered below this are reserved: ReadItems leaves them out of the lists, and SaveDB
// copies them over unchanged.
constexpr unsigned kFirstItem = 100;
constexpr int kPackMethod = 1;

// A raised code ends the step: the code, or 0.
template <class Body>
int attempt(const char* what, Body&& body) {
  // The raised code is consumed and returned; a raised 0 becomes ERR_UNKNOWN, so a failed step
  // never reads as success.
  return excGuardWith(
      [&] {
        body();
        return 0;
      },
      [what](int code) {
        ExcConsume(code, EXC_HERE, what);
        return code != 0 ? code : ERR_UNKNOWN;
      });
}

}  // namespace

unsigned AiDbRecordNumber(const char* recordName) {
  char prefix[10];
  unsigned number = 0;
  // A null name, or one where sscanf does not fill both the prefix and the number, gives 0, which
  // is below kFirstItem, so such records count as reserved.
  if (recordName == nullptr || std::sscanf(recordName, "%9s%u", prefix, &number) != 2) return 0;
  return number;
}

std::vector<AiStgEntry>* CAiDBDoc::listOf(int key) {
  // Kinds 1 to 3 map to lists 0 to 2; any other key gives null, which callers treat as rejection.
  return key >= 1 && key <= 3 ? &items_[key - 1] : nullptr;
}

const std::vector<AiStgEntry>& CAiDBDoc::Items(int kind) const {
  static const std::vector<AiStgEntry> none;
  // Other kinds get one shared empty vector, so callers need no check.
  return kind >= 1 && kind <= 3 ? items_[kind - 1] : none;
}

std::string CAiDBDoc::Title() const {
  // For example "<<" + title + "*>>" while modified, without the star otherwise.
  return std::string("<<") + kv::stringText(kTitle) + (modified_ ? "*" : "") + ">>";
}

void CAiDBDoc::SetModifiedFlag(bool modified) {
  // The tree title refresh and the push to item documents happen only on a real change.
  if (modified == modified_) return;
  modified_ = modified;
  if (tree_ != nullptr) tree_->UpdateAiDBTitle();
  SetItemDocsModified(modified);
}

// ---- Opening ----

bool CAiDBDoc::OnOpenDocument(const std::string& path) {
  int read = 0;
  const int code = attempt("CAiDBDoc::OnOpenDocument", [&] {
    RdbPtr db = cRdb32::New(path.c_str(), RDB_READ);
    read = ReadItems(db.get());
    db->Close();
  });
  // The path is taken only when the database opened and ReadItems returned 1; a raised code or a
  // failed read leaves path_ as it was.
  if (code != 0 || read == 0) return false;
  path_ = path;
  FrameSend([](IFrameSink& s) { s.ProjectChanged(WS_MODE_AIDB); });
  return true;
}

int CAiDBDoc::ReadItems(cRdb32* db) {
  return excGuardWith(
      [&] {
        for (int kind = 1; kind <= 3; ++kind) {
          items_[kind - 1].reserve(20);
          for (const AiStgListItem& r : CreateAssistantList(db, kind, -1)) {
            if (AiDbRecordNumber(r.recordName) < kFirstItem) continue;
            // AddItem gives -1 for a null object or a key outside 1 to 3; kReadFailed is then
            // consumed below and ReadItems returns 0.
            if (AddItem(LoadPlrEdit(db, r.recordName), SArrPtr(), false) < 0)
              EXC_THROW(kReadFailed);
          }
        }
        return 1;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CAiDBDoc::ReadItems");
        return 0;
      });
}

void CAiDBDoc::SetTree(CWorkspaceTree* tree) {
  tree_ = tree;
  if (tree_ != nullptr) tree_->SetDocument(this);
}

int CAiDBDoc::FillTree() {
  if (tree_ == nullptr) return 0;
  const WsItem root = tree_->InsertAiDBRoot();
  // Without a tree or a root item, nothing is inserted and 0 is returned.
  if (root == WS_NONE) return 0;
  for (int kind = 1; kind <= 3; ++kind) {
    const WsItem folder = tree_->InsertAiCategory(root, kind);
    for (const AiStgEntry& e : items_[kind - 1])
      if (e.object) tree_->InsertAiItem(folder, e.object.get());
  }
  tree_->Expand(root);
  return 1;
}

// ---- Items ----

PlrData* CAiDBDoc::NewItem(const char* name, int kind, const char* shortName) {
  return excGuardWith(
      [&]() -> PlrData* {
        std::vector<AiStgEntry>* l = listOf(kind);
        if (l == nullptr) EXC_THROW(ERR_PARAM);
        std::unique_ptr<PlrData> obj = PlrDataCreate(name, kind, shortName, -1);
        obj->SetMainEnemy(1, 255);
        PlrData* raw = obj.get();
        AiStgEntry e;
        e.object = std::move(obj);
        l->push_back(std::move(e));
        // The pointer stays valid as long as its entry exists, because vector growth moves the
        // unique_ptr and not the PlrData.
        return raw;
      },
      [](int code) -> PlrData* {
        ExcConsume(code, EXC_HERE, "CAiDBDoc::NewItem");
        return nullptr;
      });
}

int CAiDBDoc::AddItem(std::unique_ptr<PlrData> object, SArrPtr text, bool show) {
  // The list is chosen by the object's own key, not by a parameter.
  std::vector<AiStgEntry>* l = object ? listOf(object->key()) : nullptr;
  if (l == nullptr) return -1;
  PlrData* raw = object.get();
  AiStgEntry e;
  e.object = std::move(object);
  e.text = std::move(text);
  l->push_back(std::move(e));
  if (show && tree_ != nullptr) {
    const WsItem folder = tree_->FindAiCategory(raw->key());
    if (folder != WS_NONE) {
      tree_->InsertAiItem(folder, raw);
      tree_->Expand(folder);
    }
  }
  // The index is within the list of the object's kind.
  return static_cast<int>(l->size() - 1);
}

AiStgEntry* CAiDBDoc::FindItem(const void* object, int* index) const {
  if (index != nullptr) *index = -1;
  if (object == nullptr) return nullptr;
  const auto* obj = static_cast<const PlrData*>(object);
  const int key = obj->key();
  // Only the list of the object's own key is searched, matching by address, so the pointer must
  // point at a PlrData.
  if (key < 1 || key > 3) return nullptr;
  const std::vector<AiStgEntry>& l = items_[key - 1];
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].object.get() == object) {
      if (index != nullptr) *index = static_cast<int>(i);
      return const_cast<AiStgEntry*>(&l[i]);
    }
  return nullptr;
}

void CAiDBDoc::ReplaceItem(std::unique_ptr<PlrData> object, SArrPtr text, const void* oldObject,
                           bool notify) {
  AiStgEntry* e = FindItem(oldObject, nullptr);
  if (e == nullptr || !object) return;
  e->object = std::move(object);
  e->text = std::move(text);
  // An open item document is rebound to the new object and text only when notify is set.
  if (notify && e->doc != nullptr) e->doc->Rebind(e->object.get(), e->text.get(), 255);
}

void CAiDBDoc::DeleteItem(const void* object, bool closeDoc) {
  int index = -1;
  AiStgEntry* e = FindItem(object, &index);
  if (e == nullptr) return;
  const int key = e->object->key();
  if (closeDoc && e->doc != nullptr) e->doc->OnCloseDocument();
  std::vector<AiStgEntry>& l = items_[key - 1];
  // index comes from FindItem and is a position in this same key's list.
  l.erase(l.begin() + index);
}

void CAiDBDoc::RegisterDoc(const void* object, IAiItemDoc* doc) {
  if (AiStgEntry* e = FindItem(object, nullptr)) e->doc = doc;
}

void CAiDBDoc::UnregisterDoc(const void* object) { RegisterDoc(object, nullptr); }

// ---- Import ----

void CAiDBDoc::ImportFiles(int kind) {
  IWsShell* shell = tree_ != nullptr ? tree_->Shell() : nullptr;
  if (shell == nullptr) return;
  // Each chosen file is compiled here, and only a resulting strategy is moved out of it into the
  // lists.
  CAiManager scratch;
  const std::vector<std::string> files = shell->ChooseFiles(
      kv::stringText(kFilterStrategies), shell->GetFolder(WS_FOLDER_IMPORT_AI));
  for (const std::string& f : files) {
    // The import folder follows each file, so the next dialog opens where the last file came from.
    shell->SetFolder(WS_FOLDER_IMPORT_AI, f);
    int made = AI_RESULT_STRATEGY;
    AiCompiled r = scratch.CompileChecked(f.c_str(), kind, 255, made, nullptr, false);
    // A file that does not compile to a strategy is skipped without a message.
    if (!r.strategy()) continue;
    if (AddItem(std::move(r.owned.strategy), SArrPtr(), true) < 0) continue;
    if (tree_ != nullptr) tree_->Expand(tree_->FindAiCategory(kind));
    SetModifiedFlag(true);
  }
}

// ---- Saving ----

bool CAiDBDoc::SaveDB(const std::string& path) {
  std::string tempName, refusal;
  RdbPtr temp = CreateTempDB(tempName);
  // A temporary database that could not be created sets kNotWritten, and every later step that
  // checks error is skipped.
  int error = temp ? 0 : kNotWritten;
  int systemError = 0;

  // The reserved records, unchanged; one that cannot be carried over stops the save.
  if (error == 0) {
    const int code = attempt("CAiDBDoc::SaveDB", [&] {
      RdbPtr db = cRdb32::New(path.c_str(), RDB_READ);
      for (int kind = 1; kind <= 3; ++kind)
        for (const AiStgListItem& r : CreateAssistantList(db.get(), kind, -1)) {
          if (AiDbRecordNumber(r.recordName) >= kFirstItem) continue;
          std::unique_ptr<PlrData> obj = LoadPlrEdit(db.get(), r.recordName);
          if (!obj) EXC_THROW(ERR_NOTFOUND);
          SavePlrEdit(temp.get(), r.recordName, obj.get(), kPackMethod);
        }
      db->Close();
    });
    // A database not written yet has nothing to carry over.
    if (code != 0 && code != ERR_FILE_NOT_FOUND) error = kNotWritten;
  }
  if (error == 0) {
    const int code = attempt("CAiDBDoc::SaveDB", [&] {
      // Numbers run on across all three lists: two kind-1 entries and one kind-2 entry get 100,
      // 101 and 102; entries without an object take no number.
      unsigned number = kFirstItem;
      for (const auto& list : items_)
        for (const AiStgEntry& e : list) {
          if (!e.object) continue;
          char name[32];
          std::snprintf(name, sizeof name, "%s%03u", AIDB_RECORD_PREFIX, number++);
          if (SavePlrEdit(temp.get(), name, e.object.get(), kPackMethod) != 0)
            EXC_THROW(kNotWritten);
        }
    });
    if (code != 0) error = kNotWritten;
  }
  // The temporary database is closed whatever happened before, and a close that returns 0 counts
  // as a write failure.
  if (CloseTempDB(temp) == 0 && error == 0) error = kNotWritten;
  if (error == 0) {
    // Both files take the target's place together, or neither does.
    systemError = ReplaceDbPair(tempName, path, &refusal);
    if (systemError != 0) error = kNotCopied;
  }
  // The temporary file is deleted whatever the outcome.
  DeleteTempDB(tempName);
  if (error == 0) {
    SetModifiedFlag(false);
    return true;
  }
  // For a failed replacement the system error is reported and the last field is 0; for other
  // failures that field holds the internal code.
  ReportError({kSaveFailed, 0, systemError, path.c_str(), error == kNotCopied ? 0 : error},
              refusal);
  return false;
}

bool CAiDBDoc::OnSaveDocument(const std::string& path) {
  // If any item document fails to save, the save stops before the database is touched.
  if (!SaveItemDocs()) return false;
  if (!SaveDB(path)) return false;
  SetModifiedFlag(false);
  SetItemDocsModified(false);
  path_ = path;
  return true;
}

bool CAiDBDoc::SaveModified() {
  if (!SaveModifiedItemDocs()) return false;
  if (!AskSave()) return false;
  SetItemDocsModified(false);
  return true;
}

void CAiDBDoc::OnCloseDocument() {
  // The tree is detached only while it still shows this document.
  if (tree_ != nullptr && tree_->Project() == this) tree_->SetDocument(nullptr);
  CloseItemDocs();
}

// ---- Item documents ----

int CAiDBDoc::SaveItemDocs() {
  for (const auto& list : items_)
    for (const AiStgEntry& e : list)
      if (e.doc != nullptr && !e.doc->OnSaveDocument()) return 0;
  return 1;
}

int CAiDBDoc::SaveModifiedItemDocs() {
  for (const auto& list : items_)
    for (const AiStgEntry& e : list)
      if (e.doc != nullptr && !e.doc->SaveModified()) return 0;
  return 1;
}

void CAiDBDoc::CloseItemDocs() {
  for (auto& list : items_)
    for (AiStgEntry& e : list)
      if (IAiItemDoc* doc = e.doc) {
        // The entry is cleared before the close call, so it no longer points at a document that is
        // closing.
        e.doc = nullptr;
        doc->OnCloseDocument();
      }
}

void CAiDBDoc::SetItemDocsModified(bool modified) {
  for (const auto& list : items_)
    for (const AiStgEntry& e : list)
      if (e.doc != nullptr) e.doc->SetModifiedFlag(modified);
}
