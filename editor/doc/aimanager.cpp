/*
 * Keeps a mission's computer players: one arbiter and, per player slot, a list of strategies that
 * is made on first use, plus a pointer to the current strategy and the record name it goes by.
 * Load reads the arbiter and appends each player's strategies. Save writes them under names built
 * from their list positions and gives the current strategy its written name, which SyncPlayers
 * mode 2 then copies into the descriptor; mode 1 finds the current strategies again after a load.
 * Open item documents are held as raw pointers in docs_, and each is closed before the object it
 * edits is deleted. Compile runs the script compiler against a scratch store under a process-wide
 * flag, and can move the strategy or arbiter it makes into the manager.
 */
#include "editor/doc/aimanager.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ai/ai_aiobj.h"
#include "ai/ai_out.h"
#include "editor/doc/missiondoc.h"
#include "editor/records/descriptor.h"
#include "editor/seams/aiprogress.h"
#include "editor/seams/frame.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "lib/str/lexcmp.h"
#include "lib/str/str.h"
#include "platform/strtable.h"
#include "platform/tempdir.h"

namespace {

// String-table ids for kv::stringText and kv::stringFormat. kKindFirst and kSideFirst start runs
// that AiKindName and AiSideName index by kind and by key.
enum : int {
  kCompileError = 28334,
  kKindRefused = 28336,
  kKindOther = 28338,
  kKindFirst = 28339,
  kKeyRefused = 28351,
  kSideFirst = 28352,
  kSideMore = 28099,
  kKindMessage = 28402,
  kUserBreak = 28459,
};

// The arbiter's record name. Every record this file writes uses kPackMethod.
constexpr const char* kArbiterRecord = "AIBOSS";
constexpr int kPackMethod = 1;

// One compile at a time in the whole program: a compile started from the progress box's events
// is refused.
bool g_compileRunning = false;
// Shared by every manager and set through SetMainPath. Compile appends "EDITOR/" and "CUSTOM/" to
// it directly, so it must end with a separator.
std::string g_mainPath;

// Each per-player array is indexed only after this check, or after a caller has already made it.
bool validPlayer(int player) { return player >= 0 && player < AI_PLAYER_SLOTS; }

// Where the editor's compiles put a database that a script writes (`create`, `append`): a folder
// of their own in the process's private temporary folder, removed with what is in it when the
// compile ends. The editor takes only the object a compile hands back; a whole database written
// by a script would land wherever the script names (the editor's start folder for a bare name)
// and stay there. A database opened only for reading is the script's own and is opened in place.
class ScratchStore : public AiStore {
 public:
  ScratchStore() : inner_(AiRdbStoreNew()) {}
  // The inner store is closed and released before the folder is removed, so nothing in the folder
  // is still open when it goes.
  ~ScratchStore() override {
    excRun([&] { inner_->Close(); });
    inner_.reset();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  // Read-only opens use the script's own path. Any other mode makes the private folder once per
  // compile (mode 0700), raising ERR_OPEN when no name is given or mkdir fails. Later opens reuse
  // that folder.
  std::string Open(const char* path, int mode, int compactOnClose) override {
    if (mode == AI_DB_OPEN) return inner_->Open(path, mode, compactOnClose);
    if (folder_.empty()) {
      std::string folder = kv::privateTempName("_kvai");
      if (folder.empty() || ::mkdir(folder.c_str(), 0700) != 0) EXC_THROW(ERR_OPEN);
      folder_ = folder;
    }
    // The script's name for the database, without its folders (either separator).
    std::string name = path != nullptr ? path : "";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // Only the last path component is kept: "maps\x.db" becomes "x.db", while "dir/" leaves an
    // empty name and becomes "AI".
    if (name.empty() || name == "." || name == "..") name = "AI";
    return inner_->Open((folder_ + "/" + name).c_str(), mode, compactOnClose);
  }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  uint32_t Put(int type, const std::string& name, std::span<const unsigned char> data,
               const int32_t params[3], int method) override {
    return inner_->Put(type, name, data, params, method);
  }
  bool Exists(int type, const std::string& name) override { return inner_->Exists(type, name); }

 private:
  std::unique_ptr<AiStore> inner_;
  std::string folder_;
};

// Runs `body`; a raise is logged under the operation's name and raised again.
template <class Body>
auto logged(const char* what, Body&& body) -> decltype(body()) {
  using R = decltype(body());
  // The handler logs the code under `what`, then raises the same code again through ExcRaiseCode,
  // so callers still see the failure.
  return excGuardWith(std::forward<Body>(body), [what](int code) {
    ExcReport(EXC_HERE, 0, code, "%s", what);
    return excFailValue<R>(ExcRaiseCode(code));
  });
}

// Runs `body`; a raise is consumed and gives `failed`.
template <class Body, class R>
R caught(const char* what, R failed, Body&& body) {
  // The raise is consumed and logged, and `failed` is moved out as the result.
  return excGuardWith(std::forward<Body>(body), [&](int code) -> R {
    ExcConsume(code, EXC_HERE, what);
    return std::move(failed);
  });
}

// Compares a compile error's file name with the script path without regard to case.
bool sameNoCase(const std::string& a, const std::string& b) {
  return lexCmpNoCase(a.c_str(), b.c_str()) == 0;
}

}  // namespace

CAiManager::CAiManager() = default;

// The arbiter's document and then each strategy's document are closed before their objects are
// freed.
CAiManager::~CAiManager() {
  DeleteArbiter();
  DeleteListStrategs();
}

// Null for a slot out of range and for a list that has not been made yet.
std::vector<AiStgEntry>* CAiManager::list(int player) const {
  return validPlayer(player) ? lists_[player].get() : nullptr;
}

// Raises ERR_PARAM for a bad slot, so every caller of makeList can raise.
std::vector<AiStgEntry>& CAiManager::makeList(int player) {
  if (!validPlayer(player)) EXC_THROW(ERR_PARAM);
  if (!lists_[player]) {
    lists_[player] = std::make_unique<std::vector<AiStgEntry>>();
    lists_[player]->reserve(20);
  }
  return *lists_[player];
}

// ---- Load and save ----

int CAiManager::Load(IMission* owner, cRdb32* db) {
  // The owner is stored even without a database. With a null db, nothing is read and the result is
  // 1.
  owner_ = owner;
  if (db == nullptr) return 1;
  // A failed arbiter read is consumed and leaves no arbiter. Text pieces are never stored, so any
  // old ones are dropped.
  arbiter_ = caught("CAiManager::Load", std::unique_ptr<BossData>(),
                    [&] { return LoadBossEdit(db, kArbiterRecord); });
  arbiterText_.reset();
  return LoadStrategs(db);
}

int CAiManager::LoadStrategs(cRdb32* db) {
  // Entries are appended to lists that may already exist, and a record that loads as null is
  // skipped. No current strategy is chosen here; SyncPlayers mode 1 does that.
  const int ok = caught("CAiManager::LoadStrategs", 0, [&] {
    for (int p = 0; p < AI_PLAYER_SLOTS; ++p) {
      const AiStgList records = CreateStrategList(db, p, -1);
      for (const AiStgListItem& r : records) {
        std::unique_ptr<PlrData> obj = LoadPlrEdit(db, r.recordName);
        if (!obj) continue;
        AiStgEntry e;
        e.object = std::move(obj);
        makeList(p).push_back(std::move(e));
      }
    }
    return 1;
  });
  // A raise anywhere drops every player's list, including those read before the failure.
  if (ok == 0)
    for (int p = 0; p < AI_PLAYER_SLOTS; ++p) {
      lists_[p].reset();
      clearCurrent(p);
    }
  return ok;
}

// A raise while writing the arbiter returns 0 before any strategy is written.
int CAiManager::Save(cRdb32* db) {
  const int ok = caught("CAiManager::Save", 0, [&] {
    if (arbiter_) SaveBossEdit(db, kArbiterRecord, arbiter_.get(), kPackMethod);
    return 1;
  });
  if (ok == 0) return 0;
  return SaveStrategs(db);
}

int CAiManager::SaveStrategs(cRdb32* db) {
  CDescriptor* desc = owner_ != nullptr ? owner_->Descriptor() : nullptr;
  int result = 1;
  for (int p = 0; p < AI_PLAYER_SLOTS; ++p) {
    std::vector<AiStgEntry>* l = list(p);
    // A player is skipped when it has no list, when there is no descriptor, or when the descriptor
    // has no record for its slot.
    if (l == nullptr || desc == nullptr || desc->GetPlayer(p) == nullptr) continue;
    for (size_t i = 0; i < l->size(); ++i) {
      const PlrData* obj = (*l)[i].object.get();
      if (obj == nullptr) continue;
      // The name depends only on player and position, so an entry's record name changes when
      // entries before it are deleted.
      const std::string name = GetStrategName(p, static_cast<int>(i));
      const int code = caught("CAiManager::SaveStrategs", -1, [&] {
        return SavePlrEdit(db, name.c_str(), obj, kPackMethod);
      });
      // A non-zero code, or -1 from a caught raise, stops this player's remaining strategies and
      // makes the result 0; the next player is still written.
      if (code != 0) {
        result = 0;
        break;
      }
      // Keeps the current strategy's name equal to what was just written, for SyncPlayers mode 2.
      if (obj == current_[p]) currentName_[p] = name;
    }
  }
  return result;
}

// AI blocks are cleared and counted again in every mode, and only mode 2 adds any. Any other mode
// ends with a block count of 0.
void CAiManager::SyncPlayers(CDescriptor* desc, int mode) {
  if (desc == nullptr) return;
  desc->ClearAiBlocks();
  int blocks = 0;
  for (int slot = 0; slot < DESC_PLAYER_SLOTS; ++slot) {
    PlayerDesc* rec = desc->GetPlayer(slot);
    if (rec == nullptr) continue;
    // The descriptor's record index and the record's own player slot can differ, so the lists are
    // indexed by rec->Slot().
    const int p = rec->Slot();
    if (!validPlayer(p)) continue;
    if (mode == 1) {
      const std::string name = rec->Name();
      if (name.empty()) continue;
      // A name that matches no position clears the current strategy and its name.
      current_[p] = FindStrategByRecordName(p, name);
      currentName_[p] = current_[p] != nullptr ? name : std::string();
    } else if (mode == 2) {
      // Blocks are numbered in record order over the players that have a current strategy. For
      // example, current strategies only in records 0 and 3 give blocks 0 and 1, and a count of 2.
      if (current_[p] != nullptr) {
        rec->SetName(currentName_[p]);
        rec->SetAiBlock(blocks);
        desc->SetAiBlock(blocks, current_[p]->name(), rec->Slot(), rec->Kind());
        ++blocks;
      } else {
        rec->SetName("");
      }
    }
  }
  desc->SetAiBlockCount(blocks);
}

// ---- Strategies and the arbiter ----

PlrData* CAiManager::CreateNewStrateg(const char* name, int player, int key,
                                      const char* shortName) {
  // A bad slot raises from makeList; the raise is logged and raised again.
  return logged("CAiManager::CreateNewStrateg()", [&] {
    std::vector<AiStgEntry>& l = makeList(player);
    std::unique_ptr<PlrData> obj = PlrDataCreate(name, key, shortName, -1);
    // The flag byte shown by the item's check box, and the side value of a new item.
    obj->SetMainEnemy(1, 255);
    PlrData* raw = obj.get();
    AiStgEntry e;
    e.object = std::move(obj);
    l.push_back(std::move(e));
    if (l.size() == 1) current_[player] = raw;
    return raw;
  });
}

// The new object is made before the old arbiter's document is closed, so a failed create leaves
// the old arbiter and its window as they were.
BossData* CAiManager::CreateArbitr(const char* name) {
  return logged("CAiManager::CreateArbitr()", [&] {
    std::unique_ptr<BossData> obj = BossDataCreate(name, 1);
    closeArbiterDoc();
    arbiter_ = std::move(obj);
    arbiterText_.reset();
    return arbiter_.get();
  });
}

// Does no bounds check; callers pass a slot that is already valid.
void CAiManager::clearCurrent(int player) {
  current_[player] = nullptr;
  currentName_[player].clear();
}

// The list must exist and the index must be in range. The document is closed before the erase, so
// it never refers to a freed object.
void CAiManager::deleteEntry(int player, int index, bool closeDoc) {
  std::vector<AiStgEntry>& l = *lists_[player];
  AiStgEntry& e = l[index];
  if (closeDoc)
    if (IAiItemDoc* doc = FindAiDoc(e.object.get())) CloseAiDoc(doc);
  if (e.object.get() == current_[player] && e.object) clearCurrent(player);
  l.erase(l.begin() + index);
}

// FindEntry gives null for a bad slot, a missing list or a null object, and then nothing is
// deleted.
void CAiManager::DeleteStrateg(int player, const void* object, bool closeDoc) {
  logged("CAiManager::DeleteStrateg()", [&] {
    int index = -1;
    if (FindEntry(player, object, &index) != nullptr) deleteEntry(player, index, closeDoc);
    return 0;
  });
}

// An index equal to the size appends. The old document is found before deleteEntry runs with
// closeDoc false, so it stays open. If the replaced entry was current, it stops being current, and
// the new one becomes current only when the list then holds a single entry.
void CAiManager::ReplaceStrateg(int player, AiStgEntry entry, int index, bool notify) {
  std::vector<AiStgEntry>& l = makeList(player);
  if (index < 0 || static_cast<size_t>(index) > l.size()) return;
  IAiItemDoc* doc = nullptr;
  if (static_cast<size_t>(index) < l.size()) {
    doc = FindAiDoc(l[index].object.get());
    deleteEntry(player, index, false);
  }
  // The raw pointers are taken before the entry is moved into the vector, so the rebind below can
  // use them.
  PlrData* obj = entry.object.get();
  SArr* text = entry.text.get();
  l.insert(l.begin() + index, std::move(entry));
  if (l.size() == 1) current_[player] = obj;
  if (notify && doc != nullptr) doc->Rebind(obj, text, player);
}

// Entries are removed from the front, closing each one's document, and then the list itself is
// dropped.
void CAiManager::DeletePlayer(int player) {
  logged("CAiManager::DeletePlayer()", [&] {
    if (list(player) == nullptr) return 0;
    while (!lists_[player]->empty()) deleteEntry(player, 0, true);
    lists_[player].reset();
    clearCurrent(player);
    return 0;
  });
}

// The documents are gathered first and closed afterwards. The current index is read before
// clearCurrent, and moving the list out leaves the slot with no list.
CAiManager::TakenPlayer CAiManager::TakePlayer(int player) {
  TakenPlayer taken;
  if (list(player) == nullptr) return taken;
  std::vector<IAiItemDoc*> open;
  for (AiStgEntry& e : *lists_[player])
    if (IAiItemDoc* doc = FindAiDoc(e.object.get())) open.push_back(doc);
  for (IAiItemDoc* doc : open) CloseAiDoc(doc);
  taken.current = GetCurrentStrategIndex(player);
  taken.currentName = currentName_[player];
  taken.list = std::move(lists_[player]);
  clearCurrent(player);
  return taken;
}

// The player's present list is deleted first. SetCurrentStrateg sets a position name, which is
// then replaced by the taken name, the one the strategy was saved under. A taken index of -1
// leaves no current strategy.
void CAiManager::PutPlayer(int player, TakenPlayer taken) {
  if (!validPlayer(player)) return;
  DeletePlayer(player);
  lists_[player] = std::move(taken.list);
  cursor_[player] = 0;
  if (list(player) == nullptr) return;
  SetCurrentStrateg(player, taken.current);
  if (current_[player] != nullptr) currentName_[player] = taken.currentName;
}

// A raise is only reported and not raised again, since the destructor calls this.
void CAiManager::DeleteListStrategs() {
  excGuardWith(
      [&] {
        for (int p = 0; p < AI_PLAYER_SLOTS; ++p) DeletePlayer(p);
        return 0;
      },
      [](int code) {
        ExcReport(EXC_HERE, 0, code, "%s", "CAiManager::DeleteListStrategs()");
        return 0;
      });
}

void CAiManager::closeArbiterDoc() {
  // The window of the arbiter goes before the object it edits.
  if (arbiter_)
    if (IAiItemDoc* doc = FindAiDoc(arbiter_.get())) CloseAiDoc(doc);
}

void CAiManager::DeleteArbiter() {
  closeArbiterDoc();
  arbiter_.reset();
  arbiterText_.reset();
}

void CAiManager::ResetStrategIter(int player) {
  if (validPlayer(player)) cursor_[player] = 0;
}

// The cursor moves past each entry returned. GetStrategIterPos then gives that entry's index, or
// -1 before the first call.
AiStgEntry* CAiManager::NextEntry(int player) {
  std::vector<AiStgEntry>* l = list(player);
  if (l == nullptr || cursor_[player] >= static_cast<int>(l->size())) return nullptr;
  return &(*l)[cursor_[player]++];
}

PlrData* CAiManager::NextStrateg(int player) {
  AiStgEntry* e = NextEntry(player);
  return e != nullptr ? e->object.get() : nullptr;
}

int CAiManager::GetStrategIterPos(int player) const {
  return list(player) != nullptr ? cursor_[player] - 1 : -1;
}

AiStgEntry* CAiManager::GetEntryAt(int player, int index) const {
  std::vector<AiStgEntry>* l = list(player);
  if (l == nullptr || index < 0 || index >= static_cast<int>(l->size())) return nullptr;
  return &(*l)[index];
}

PlrData* CAiManager::GetStrategAt(int player, int index) const {
  AiStgEntry* e = GetEntryAt(player, index);
  return e != nullptr ? e->object.get() : nullptr;
}

// Matches by pointer identity. When nothing is found, *index is set to -1.
AiStgEntry* CAiManager::FindEntry(int player, const void* object, int* index) const {
  std::vector<AiStgEntry>* l = list(player);
  for (size_t i = 0; l != nullptr && object != nullptr && i < l->size(); ++i)
    if ((*l)[i].object.get() == object) {
      if (index != nullptr) *index = static_cast<int>(i);
      return &(*l)[i];
    }
  if (index != nullptr) *index = -1;
  return nullptr;
}

int CAiManager::StrategCount(int player) const {
  std::vector<AiStgEntry>* l = list(player);
  return l != nullptr ? static_cast<int>(l->size()) : 0;
}

std::string CAiManager::GetStrategName(int player, int index) {
  return ::GetStrategName(player, index);
}

// Compares `name` against the position names, so it gives the position whose generated name is
// `name`. A name for position 4 gives 4, and any other name gives -1.
int CAiManager::FindStrategByName(int player, std::string_view name) const {
  for (int i = 0; i < StrategCount(player); ++i)
    if (GetStrategName(player, i) == name) return i;
  return -1;
}

PlrData* CAiManager::FindStrategByRecordName(int player, std::string_view name) const {
  if (name.empty()) return nullptr;
  return GetStrategAt(player, FindStrategByName(player, name));
}

// -1 when there is no current strategy, or when the current one is no longer in the list.
int CAiManager::GetCurrentStrategIndex(int player) const {
  if (!validPlayer(player) || current_[player] == nullptr) return -1;
  int index = -1;
  FindEntry(player, current_[player], &index);
  return index;
}

void CAiManager::SetCurrentStrateg(int player, int index) {
  if (!validPlayer(player)) return;
  PlrData* strategy = GetStrategAt(player, index);
  if (strategy == nullptr) {
    clearCurrent(player);
    return;
  }
  current_[player] = strategy;
  currentName_[player] = GetStrategName(player, index);
}

PlrData* CAiManager::CurrentStrateg(int player) const {
  return validPlayer(player) ? current_[player] : nullptr;
}

const std::string& CAiManager::CurrentName(int player) const {
  // A static empty string, so the returned reference stays valid for a bad slot.
  static const std::string none;
  return validPlayer(player) ? currentName_[player] : none;
}

// Whole lists are swapped, including a null one. Each document's player is read before it is
// renumbered, so it moves exactly once.
void CAiManager::SwapPlayers(int a, int b) {
  if (!validPlayer(a) || !validPlayer(b) || a == b) return;
  std::swap(lists_[a], lists_[b]);
  std::swap(cursor_[a], cursor_[b]);
  // The current strategy and the name it was saved under belong to the list.
  std::swap(current_[a], current_[b]);
  std::swap(currentName_[a], currentName_[b]);
  for (IAiItemDoc* doc : docs_) {
    const int p = doc->Player();
    if (p == a)
      doc->RenumberPlayer(a, b);
    else if (p == b)
      doc->RenumberPlayer(b, a);
  }
}

// ---- AI item documents ----

void CAiManager::AddAiDoc(IAiItemDoc* doc) {
  // Null and duplicate documents are ignored.
  if (doc != nullptr && std::find(docs_.begin(), docs_.end(), doc) == docs_.end())
    docs_.push_back(doc);
}

void CAiManager::RemoveAiDoc(IAiItemDoc* doc) {
  docs_.erase(std::remove(docs_.begin(), docs_.end(), doc), docs_.end());
}

IAiItemDoc* CAiManager::FindAiDoc(const void* object) const {
  for (IAiItemDoc* doc : docs_)
    if (object != nullptr && doc->Object() == object) return doc;
  return nullptr;
}

// A document that already removed itself while closing is not found again by RemoveAiDoc, so
// removing it twice is harmless.
void CAiManager::CloseAiDoc(IAiItemDoc* doc) {
  if (doc == nullptr) return;
  doc->OnCloseDocument();
  RemoveAiDoc(doc);
}

void CAiManager::CloseAiDocs() {
  // Each document removes itself while it closes.
  const std::vector<IAiItemDoc*> docs = docs_;
  for (IAiItemDoc* doc : docs) CloseAiDoc(doc);
}

// Iterates over a copy because a document can leave docs_ while it saves. The first refusal
// returns 0, and the remaining documents are not asked.
int CAiManager::SaveModifiedAiDocs() {
  const std::vector<IAiItemDoc*> docs = docs_;
  for (IAiItemDoc* doc : docs)
    if (!doc->SaveModified()) return 0;
  return 1;
}

int CAiManager::SaveAiDocs() {
  const std::vector<IAiItemDoc*> docs = docs_;
  for (IAiItemDoc* doc : docs)
    if (!doc->OnSaveDocument()) return 0;
  return 1;
}

void CAiManager::SetAiDocsModified(bool modified) {
  for (IAiItemDoc* doc : docs_) doc->SetModifiedFlag(modified);
}

// The arbiter is announced first, then each player's strategies in slot and list order, each
// followed by OnStrategAdded with flag 1.
void CAiManager::AnnounceItems() {
  if (arbiter_) {
    AiItemNote note;
    note.kind = AI_RESULT_ARBITER;
    note.object = arbiter_.get();
    FrameSend([&](IFrameSink& s) { s.TreeAiItem(note, owner_); });
  }
  for (int p = 0; p < AI_PLAYER_SLOTS; ++p)
    for (int i = 0; i < StrategCount(p); ++i) {
      PlrData* obj = GetStrategAt(p, i);
      if (obj == nullptr) continue;
      AiItemNote note;
      note.kind = AI_RESULT_STRATEGY;
      note.player = p;
      note.key = obj->key();
      note.object = obj;
      FrameSend([&](IFrameSink& s) { s.TreeAiItem(note, owner_); });
      OnStrategAdded(p, obj, 1);
    }
}

void CAiManager::OnStrategAdded(int, PlrData*, int) {}

// ---- Compiling ----

void CAiManager::SetMainPath(const std::string& mainPath) { g_mainPath = mainPath; }

bool CAiManager::CompileRunning() { return g_compileRunning; }

void CAiManager::SetDisplayName(const char* name) { displayName_ = name != nullptr ? name : ""; }

// The Running guard resets the flag and the display name on every exit, including unwinding from a
// raise.
AiCompiled CAiManager::Compile(const char* scriptPath, int& kind, int key, int player,
                               const void* oldObject, bool apply) {
  AiCompiled out;
  if (g_compileRunning) return out;
  g_compileRunning = true;
  struct Running {
    CAiManager* m;
    ~Running() {
      g_compileRunning = false;
      m->displayName_.clear();
    }
  } running{this};

  AiCompileOptions options;
  // The last error and rejection describe only this compile.
  error_ = AiCompileError();
  rejection_ = AI_REJECT_NONE;
  options.mainPath = pathNoSlash(g_mainPath);
  options.incPath = pathNoSlash(g_mainPath + "EDITOR/");
  options.mapsPath = pathNoSlash(g_mainPath + "CUSTOM/");

  const std::string path = scriptPath != nullptr ? scriptPath : "";
  IAiProgress* progress = AiProgressGet();
  uint32_t steps = 0;
  // The scratch store lives for the rest of the compile; its destructor removes the folder once
  // Compile returns.
  ScratchStore scratch;
  AiCompileSetup setup;
  setup.store = &scratch;
  if (progress != nullptr) {
    progress->Begin(!displayName_.empty() ? displayName_ : path);
    // The counter grows by one per callback. The callback returns 1 when Step returns true, and 0
    // otherwise.
    setup.progress = [&](const AiProgress& p) {
      return progress->Step(p.file, static_cast<uint32_t>(p.line), ++steps) ? 1 : 0;
    };
  }
  AiCompileError error;
  AiCompileResult result = AiScriptCompile(scriptPath, &options, &error, setup);
  if (progress != nullptr) progress->End();

  if (result.kind == AI_RESULT_FAILED) {
    error_ = error;
    // When the error names the script itself, the display name shown at Begin is put in its place.
    if (!displayName_.empty() && sameNoCase(error_.file, path)) error_.file = displayName_;
    ShowAiCompileError(error_);
    return out;
  }
  // `kind` reports the kind made even when nothing is applied.
  const int expected = kind;
  kind = result.kind;
  out.kind = result.kind;
  // out.object points into `result`, which moves into out.owned at the end. If the strategy or
  // arbiter was moved into the manager, out.object still points at it while owned holds nothing
  // for it.
  switch (result.kind) {
    case AI_RESULT_FLEET: out.object = result.fleet.get(); break;
    case AI_RESULT_TACTIC: out.object = result.tactic.get(); break;
    case AI_RESULT_STRATEGY: out.object = result.strategy.get(); break;
    case AI_RESULT_ARBITER: out.object = result.arbiter.get(); break;
    case AI_RESULT_EVENTS: out.object = result.events.get(); break;
    case AI_RESULT_STRINGS: out.object = result.strings.get(); break;
    case AI_RESULT_UPDATES:
    case AI_RESULT_VIDEOS: out.object = result.list.get(); break;
    default: break;
  }
  // Stored only when a strategy was both expected and made, its key matches and the slot is valid;
  // otherwise the object stays in owned.
  if (apply && expected == AI_RESULT_STRATEGY && result.kind == AI_RESULT_STRATEGY &&
      result.strategy->key() == key && validPlayer(player)) {
    std::vector<AiStgEntry>& l = makeList(player);
    AiStgEntry e;
    e.object = std::move(result.strategy);
    int index = -1;
    // If oldObject is in the list, the new strategy takes its place and its open document is
    // rebound. Otherwise the strategy is appended.
    if (oldObject != nullptr && FindEntry(player, oldObject, &index) != nullptr) {
      ReplaceStrateg(player, std::move(e), index, true);
    } else {
      PlrData* obj = e.object.get();
      l.push_back(std::move(e));
      if (l.size() == 1) {
        current_[player] = obj;
        if (obj == nullptr) currentName_[player].clear();
      }
    }
  } else if (apply && expected == AI_RESULT_ARBITER && result.kind == AI_RESULT_ARBITER) {
    // The old arbiter's document is closed before the object it edits is replaced.
    closeArbiterDoc();
    arbiter_ = std::move(result.arbiter);
    arbiterText_.reset();
  }
  out.owned = std::move(result);
  return out;
}

AiCompiled CAiManager::CompileChecked(const char* scriptPath, int key, int player, int& kind,
                                      const void* oldObject, bool apply) {
  if (g_compileRunning) return AiCompiled();
  // Kept because Compile overwrites `kind` with the kind made.
  const int expected = kind;
  AiCompiled r = Compile(scriptPath, kind, key, player, oldObject, apply);
  if (!r) return r;
  std::string text;
  // Compile applies a result only when its kind and key match, so a refused result was never
  // stored. Returning an empty value destroys r, and with it the object in owned.
  if (r.kind == expected) {
    if (r.kind != AI_RESULT_STRATEGY || r.strategy()->key() == key) return r;
    text = kv::stringFormat(kKeyRefused, AiSideName(r.strategy()->key()).c_str(),
                            AiSideName(key).c_str());
    rejection_ = AI_REJECT_KEY;
  } else {
    text = kv::stringFormat(kKindRefused, AiKindName(r.kind).c_str(), AiKindName(expected).c_str());
    rejection_ = AI_REJECT_KIND;
  }
  EditorUi().Message(text, Ui::Error);
  return AiCompiled();
}

// ---- Messages ----

void ShowAiCompileError(const AiCompileError& error) {
  // For example, a code of 512 is shown as 300.
  const int code = std::clamp(error.code, -300, 300);
  std::string line = error.lineText;
  // A carriage return at the line's end (or before a last character) is cut.
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  else if (line.size() >= 2 && line[line.size() - 2] == '\r')
    line.erase(line.size() - 2, 1);
  // A break by the user gets only a warning, with no code or line.
  if (code == ERR_BREAK) {
    EditorUi().Message(kv::stringText(kUserBreak), Ui::Warning);
    return;
  }
  EditorUi().Message(kv::stringFormat(kCompileError, code, excErrorText(code), error.file.c_str(),
                                      error.line - 1, line.c_str()),
                     Ui::Error);
}

void ShowAiKindMessage(int kind) {
  EditorUi().Message(kv::stringFormat(kKindMessage, AiKindName(kind).c_str()), Ui::Information);
}

// Kind 3 gives kKindFirst + 2. Kind 0 or 6 gives kKindOther.
std::string AiKindName(int kind) {
  return kv::stringText(kind >= 1 && kind <= 5 ? kKindFirst + kind - 1 : kKindOther);
}

// Key 2 gives kSideFirst + 1, key 5 gives kSideMore + 1, and key 0 gives an empty string.
std::string AiSideName(int key) {
  if (key < 1) return std::string();
  return kv::stringText(key <= 3 ? kSideFirst + key - 1 : kSideMore + key - 4);
}
